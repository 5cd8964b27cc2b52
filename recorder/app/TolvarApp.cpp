#include "TolvarApp.h"

#include <sched.h>

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

#include "AboutDlg.h"
#include "Card.h"
#include "ChildFrame.h"
#include "Clock.h"
#include "CodePage.h"
#include "CommandIds.h"
#include "CommonDialogs.h"
#include "DlgRecordingOptions.h"
#include "CardFactory.h"
#include "CompanionPrograms.h"
#include "CrashHandler.h"
#include "DataFile.h"
#include "DesktopFiles.h"
#include "DlgVersionTracking.h"
#include "ReleaseNotes.h"
#include "DocTemplate.h"
#include "KXDLL.h"
#include "Launcher.h"
#include "Log.h"
#include "MainFrame.h"
#include "MessageBox.h"
#include "MessageBus.h"
#include "NotifyCode.h"
#include "Paths.h"
#include "RecorderDialogs.h"
#include "QtText.h"
#include "DlgCANController.h"
#include "RecorderGlobals.h"
#include "Resources.h"
#include "SoundInput.h"
#include "TextUtil.h"
#include "TolvarAutomation.h"
#include "TolvarDoc.h"
#include "TolvarIds.h"
#include "ZavaVoz4Services.h"
#include "ViewFormDsp.h"
#include "ViewTabelle.h"

#ifndef TOLVAR_PRODUCT_VERSION
#define TOLVAR_PRODUCT_VERSION "Unknown"
#endif

std::string g_szProgramDir;
bool g_bEnglish = false;
bool g_bTremwelRunning = false;

namespace {

const char* const kPluginFiles[PLUGIN_COUNT] = {
    "dt.dll",        "TelemeterUSB1.dll", "dtvtbs.dll", "qzdsp.dll", "tbx27.dll",
    "nolar.dll",     "demo.dll",          "mgc.dll",    "mc.dll",    "canvector.dll",
    "cankvaser.dll", "voza.dll",          "flx.dll"};

const char* const kConfigFilter = "Tolvar File (*.tvr)|*.tvr||";
// How long the start waits for the display's window (Autostart Skorva).
constexpr int kDisplayStartWaitMs = 20000;

// Affinity mask of the first processor this process may run on (the system's "first
// processor" is processor 0, which a restricted process may not have).
std::uint64_t FirstProcessorMask() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    for (int cpu = 0; cpu < 64; ++cpu)
      if (CPU_ISSET(cpu, &set)) return std::uint64_t{1} << cpu;
  return 1;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const std::size_t n = std::char_traits<char>::length(prefix);
  return text.size() >= n && fw::EqualNoCase(std::string_view(text).substr(0, n), prefix);
}

}  // namespace

const char* PluginFileName(PluginId id) {
  return id >= 0 && id < PLUGIN_COUNT ? kPluginFiles[id] : "";
}

namespace {

// What the cards and the sound input tell or ask, as message boxes of this program.
bool ShowCardMessage(const CCardMessage& message) {
  unsigned type = fw::MB_ICONINFORMATION;
  switch (message.kind) {
    case CCardMessage::kError: type = fw::MB_ICONERROR; break;
    case CCardMessage::kWarning: type = fw::MB_ICONWARNING; break;
    case CCardMessage::kInformation: type = fw::MB_ICONINFORMATION; break;
    // A card's question keeps things as they are by default (a data file, say).
    case CCardMessage::kQuestion:
      type = fw::MB_YESNO | fw::MB_ICONQUESTION | fw::MB_DEFBUTTON2 | fw::MB_TOPMOST;
      break;
  }
  return fw::MessageBox(nullptr, message.text, message.caption, type) == fw::IDYES;
}

void ShowSoundMessage(const std::string& text, const std::string& caption) {
  fw::MessageBox(nullptr, text, caption, fw::MB_OK);
}

}  // namespace

// ---------------------------------------------------------------------------------------

CTolvarApp::CTolvarApp() : fw::App("Tolvar") {
  RegisterCardWindows();
  CCard::SetMessageHandler(ShowCardMessage);
  CSoundInput::SetMessageHandler(ShowSoundMessage);
  MapCommand(fw::ID_FILE_NEW, [this] { OnNewConfiguration(); });
  MapUpdateCommandUI(fw::ID_FILE_NEW, [this](fw::CmdUI* ui) { ui->Enable(!IsAnyMeasuring()); });
  MapCommand(fw::ID_FILE_OPEN, [this] { OnOpenConfiguration(); });
  MapUpdateCommandUI(fw::ID_FILE_OPEN, [this](fw::CmdUI* ui) { ui->Enable(!IsAnyMeasuring()); });
  MapCommand(ID_FILE_OPEN_SECOND, [this] { OnOpenSecondConfiguration(); });
  MapUpdateCommandUI(ID_FILE_OPEN_SECOND, [this](fw::CmdUI* ui) { ui->Enable(!IsAnyMeasuring()); });
  MapCommand(fw::ID_APP_ABOUT, [this] { OnAppAbout(); });
  MapCommand(ID_SENVIK, [this] { OnSenvik(); });
  MapCommand(ID_SHOW_PARAMETERS, [this] { OnShowParameters(); });
  MapUpdateCommandUI(ID_SHOW_PARAMETERS,
                     [this](fw::CmdUI* ui) { ui->SetCheck(m_bShowParameters ? 1 : 0); });
  MapCommand(ID_AUTOSTART_SKORVA, [this] { m_bAutostartSkorva = !m_bAutostartSkorva; });
  MapUpdateCommandUI(ID_AUTOSTART_SKORVA,
                     [this](fw::CmdUI* ui) { ui->SetCheck(m_bAutostartSkorva ? 1 : 0); });
  MapCommand(ID_AUTOSTART_TREMWEL, [this] { m_bAutostartTremwel = !m_bAutostartTremwel; });
  MapUpdateCommandUI(ID_AUTOSTART_TREMWEL,
                     [this](fw::CmdUI* ui) { ui->SetCheck(m_bAutostartTremwel ? 1 : 0); });
  MapCommand(ID_SELECT_HARDWARE, [] {});
  MapCommand(ID_MGC_TOOL, [this] { OnMgcTool(); });
  MapUpdateCommandUI(ID_MGC_TOOL, [this](fw::CmdUI* ui) {
    ui->Show(m_nCardType == CardType::Mgc);
    ui->Enable(m_nCardType == CardType::Mgc && !IsAnyMeasuring());
  });
  MapCommand(ID_VERSION_TRACKING, [this] { OnVersionTracking(); });
  // The Hardware menu without a configuration (none open yet, or an open was refused):
  // the card type is chosen and a configuration of it begins.
  for (int id : CTolvarDoc::CardTypeCommands()) {
    MapCommand(id,
               [this, id] { OnSelectCardWithoutConfiguration(CTolvarDoc::CardTypeOfCommand(id)); });
    MapUpdateCommandUI(id, [this, id](fw::CmdUI* ui) {
      ui->SetCheck(CTolvarDoc::CardTypeOfCommand(id) == m_nCardType ? 1 : 0);
    });
  }
  MapCommand(ID_AUTOSTART_TOLVAR, [this] { OnAutostartTolvar(); });
  MapCommand(ID_CAN_CONTROLLER, [this] { OnCanController(); });
  MapUpdateCommandUI(ID_CAN_CONTROLLER, [this](fw::CmdUI* ui) { ui->Enable(!IsAnyMeasuring()); });
  // Which text of a signal-database entry names an imported CAN channel.
  MapCommand(ID_IMPORT_SENSOR_NAME, [] { g_bImportCANName = false; });
  MapUpdateCommandUI(ID_IMPORT_SENSOR_NAME,
                     [](fw::CmdUI* ui) { ui->SetCheck(g_bImportCANName ? 0 : 1); });
  MapCommand(ID_IMPORT_COMMENT_NAME, [] { g_bImportCANName = true; });
  MapUpdateCommandUI(ID_IMPORT_COMMENT_NAME,
                     [](fw::CmdUI* ui) { ui->SetCheck(g_bImportCANName ? 1 : 0); });
}

bool CTolvarApp::OnCanController() {
  if (m_nCardType == CardType::Multichoice || m_nCardType == CardType::ZavaVoz4) {
    CDlgCANUsbDelay dlg(DialogOwner());
    dlg.m_strDelay = g_strCanUsbDelay;
    dlg.m_strBitRate1 = g_strCANBitrate1;
    dlg.m_strBitRate2 = g_strCANBitrate2;
    if (dlg.DoModal() != fw::IDOK) return false;
    g_strCanUsbDelay = dlg.m_strDelay;
    g_strCANBitrate1 = dlg.m_strBitRate1;
    g_strCANBitrate2 = dlg.m_strBitRate2;
    return true;
  }
  CDlgCANController dlg(DialogOwner());
  dlg.m_strBitRate1 = g_strCANBitrate1;
  dlg.m_strBitRate2 = g_strCANBitrate2;
  dlg.m_bModules1 = g_bCANModulEnable1;
  dlg.m_bModules2 = g_bCANModulEnable2;
  if (dlg.DoModal() != fw::IDOK) return false;
  g_strCANBitrate1 = dlg.m_strBitRate1;
  g_strCANBitrate2 = dlg.m_strBitRate2;
  g_bCANModulEnable1 = dlg.m_bModules1;
  g_bCANModulEnable2 = dlg.m_bModules2;
  // The settings are part of the CAN card's configuration text.
  if (CTolvarDoc* doc = m_pMainFrame ? m_pMainFrame->GetActiveDoc() : nullptr)
    doc->SetModifiedFlag(true);
  return true;
}

void CTolvarApp::OnSelectCardWithoutConfiguration(int cardType) {
  if (!CCardFactory::IsRegistered(cardType)) {
    fw::MessageBox(IDS_CARD_NOT_AVAILABLE, fw::MB_OK | fw::MB_ICONINFORMATION);
    return;
  }
  m_nAutostartTolvar = 0;
  m_nCardType = cardType;
  if (cardType == CardType::ZavaVoz4) LoadVozaPlugin();
  fw::App::OnFileNew();
  // The device's set-up, as the menu gives it in a configuration.
  if (CTolvarDoc* doc = m_pMainFrame ? m_pMainFrame->GetActiveDoc() : nullptr)
    doc->OnSelectCardType(cardType);
}

CTolvarApp::~CTolvarApp() {
  CCard::SetMessageHandler(nullptr);
  CSoundInput::SetMessageHandler(nullptr);
  // VOZA.DLL goes last: the cards of the closed configurations are deleted after
  // ExitInstance and still free the recorder's panel through it.
  g_hVozaDll.Free();
}

CTolvarApp* CTolvarApp::Get() { return dynamic_cast<CTolvarApp*>(fw::App::Current()); }

void CTolvarApp::OnAutostartTolvar() {
  CDlgTolvarAutostart dlg(DialogOwner());
  // Any other stored value starts without storing, as the start-up reads it.
  dlg.m_nMode = m_nAutostartTolvar == 0 || m_nAutostartTolvar == 1 ? m_nAutostartTolvar : 2;
  dlg.m_strDocument = m_strAutostartTolvarDoc;
  if (dlg.DoModal() != fw::IDOK || dlg.m_nMode < 0) return;
  m_nAutostartTolvar = dlg.m_nMode;
  m_strAutostartTolvarDoc = dlg.m_strDocument;
}

// ---------------------------------------------------------------------------------------
// Start-up

bool CTolvarApp::InitInstance() {
  // 1. A recorder runs already: it comes to the front, this one ends (writing nothing).
  if (!ActivatePreviousInstance()) return false;
  // 2.-3. The window class is the main frame's name on the message bus; sockets need no
  // initialisation here.
  m_bClassRegistered = true;
  // 4.-6. Settings, language.
  SetRegistryKey("QZ");
  g_bEnglish = SetUILanguage();
  ReadSettings();
  // 7.-8. Installed plug-ins, crash report beside the program.
  ScanPlugins();
  fw::SetCrashReportFile("Tolvar.Klg");
  // 9.-11.
  g_bTremwelRunning = fw::FindWindow("TremwelWnd") != 0;
  // Best effort: a refused mask is logged by the layer and changes nothing.
  fw::SetProcessAffinityMask(FirstProcessorMask());
  g_nBroadcastMsg = fw::RegisterWindowMessage(NOTIFY_MESSAGE_NAME);
  // 12.-13.
  g_szProgramDir = fw::Utf8ToCp1252(fw::ProgramFolder()) + "/";
  ReadProductVersion();
  m_strStoredVersion = GetProfileString("Einstellungen", "Version", "0.00");
  fw::SetCrashReportVersion(g_strProductVersion);
  fw::SetCrashReportInfo(g_szZavaVoz4Info, g_szVozaScanListing);
  // 14.-16.
  LoadStdProfileSettings(4);
  g_bImportCANName = GetProfileInt("Einstellungen", "ImportCANName", 0) != 0;
  m_strHelpFile = g_szProgramDir + fw::LoadString(IDS_HELP_FILE);
  m_strLastPathTvr = GetProfileString("Einstellungen", "LastPathTvr", "");
  if (m_strLastPathTvr.empty()) m_strLastPathTvr = g_szProgramDir;

  // 17. Two templates of the one configuration document: the control form (the file
  // type) and the channel table, which every configuration opens beside its form.
  auto form = [] { return std::make_unique<CViewFormDsp>(); };
  auto table = [] { return std::make_unique<CViewTabelle>(); };
  auto makeDoc = [] { return std::make_unique<CTolvarDoc>(); };
  auto makeFrame = [] { return std::make_unique<CChildFrame>(); };
  m_pFormTemplate = AddDocTemplate(new fw::DocTemplate(IDR_TOLVARTYPE, makeDoc, makeFrame, form));
  m_pTableTemplate = AddDocTemplate(new fw::DocTemplate(IDR_TABLETYPE, makeDoc, makeFrame, table));
  // 18. The automation object: without a session bus the recorder goes on without it.
  m_pAutomation = std::make_unique<CTolvarAutomation>();
  if (std::string why; !m_pAutomation->Register(&why)) {
    fw::LogLine("no automation object: %s", why.c_str());
    m_pAutomation.reset();
  }

  // 19. The main frame.
  m_pMainFrame = std::make_unique<CMainFrame>();
  if (!m_pMainFrame->LoadFrame(IDR_MAINFRAME, fw::WS_OVERLAPPEDWINDOW | fw::FWS_ADDTOTITLE)) {
    fw::LogLine("the main window could not be created");
    m_pMainFrame.reset();
    return false;
  }
  SetMainWnd(m_pMainFrame.get());
  g_hMainWnd = m_pMainFrame->GetSafeHwnd();
  m_pMainFrame->DragAcceptFiles(true);
  RegisterShellFileTypes();

  // A chapter 10 recording without its header: the user may pick the ".khd" the card kept
  // in the medium's folder.
  CDataFile::SetCh10HeaderChooser([] {
    fw::FileDialog dlg(true, "khd", "*.khd", fw::OFN_HIDEREADONLY | fw::OFN_FILEMUSTEXIST,
                       "ch10 configuration (*.khd)|*.khd||");
    dlg.SetInitialDir(ZavaVoz4MediaFolder());
    return dlg.DoModal() == fw::IDOK ? dlg.GetPathName() : std::string();
  });

  // 20.-21.
  if (m_nCardType == CardType::ZavaVoz4) LoadVozaPlugin();
  std::string reason;
  if (m_bAutostartSkorva) {
    const int pid = StartCompanionProgram("Skorva", {}, &reason);
    // The configuration opened below tells the display its layout: the display must be
    // there to hear it.
    if (pid < 0)
      fw::LogLine("Skorva: %s", reason.c_str());
    else if (!fw::WaitForProgramWindow(pid, "SkorvaWnd", kDisplayStartWaitMs))
      fw::LogLine("Skorva: no window after %d ms; the recorder goes on", kDisplayStartWaitMs);
  }
  if (m_bAutostartTremwel && StartCompanionProgram("Tremwel", {}, &reason) < 0)
    fw::LogLine("Tremwel: %s", reason.c_str());

  // 22.-23. What to open. A run that starts and ends by itself is known before anything
  // might ask.
  for (std::size_t i = 1; i < GetArgs().size(); ++i)
    ParseOwnSwitch(GetArgs()[i], &m_nStartValue, &m_nExitValue, &m_strDest);
  if (IsUnattendedRun()) fw::SetUnattended(true);
  const fw::CommandLineInfo info = ParseTolvarCommandLine();
  if (!ChooseWhatToOpen(info)) {
    if (info.shellCommand == fw::CommandLineInfo::FileOpen) {
      fw::LogLine("%s could not be opened: %s", fw::Cp1252ToUtf8(info.fileName).c_str(),
                  fw::Cp1252ToUtf8(WhyNoMeasurement()).c_str());
      SetExitCode(kExitNotStarted);
    }
    return false;
  }

  // 24. The command line's own switches. A configuration never holds the MGC amplifiers'
  // channels: a start from the command line reads them first.
  if (m_nStartValue != 0 && m_nCardType == CardType::Mgc)
    m_pMainFrame->PostMessage(fw::WM_COMMAND, ID_MGC_READ, 0);
  if (m_nStartValue == 1) m_pMainFrame->PostMessage(fw::WM_COMMAND, ID_START_WITHOUT_STORING, 0);
  if (m_nStartValue == 2) m_pMainFrame->PostMessage(fw::WM_COMMAND, ID_START_MEASUREMENT, 0);
  // A start the rules drop silently would leave such a run waiting for ever.
  if (IsUnattendedRun()) m_pMainFrame->PostMessage(WM_CHECK_UNATTENDED_START, 0, 0);

  // 25.-29.
  g_nSoundDevice = GetProfileInt("Einstellungen", "SoundDevice", -1);
  m_pMainFrame->ShowWithStoredPlacement();
  m_pMainFrame->UpdateWindow();
  m_pMainFrame->PostMessage(WM_INIT_HARDWARE_MENU, 0, 0);
  KX_Register(KXCLIENT_RECORDER, m_pMainFrame->GetSafeHwnd());
  if (m_strStoredVersion != g_strProductVersion)
    m_pMainFrame->PostMessage(fw::WM_COMMAND, ID_VERSION_TRACKING, 0);
  m_pMainFrame->PostMessage(WM_BRING_TO_FRONT, 0, 0);
  return true;
}

void CTolvarApp::RegisterShellFileTypes() {
  // The configuration's file type with its print command, as a desktop entry and a MIME
  // type of the user's desktop.
  fw::DesktopFileType type;
  type.id = "qz-tolvar";
  type.name = "Tolvar";
  type.comment = g_bEnglish ? "Measurement data recorder" : "Messdatenerfassung";
  type.executable = fw::ProgramPath();
  type.mimeType = "application/x-qz-tolvar";
  type.typeComment = m_pFormTemplate->GetDocString(fw::DocTemplate::regFileTypeName);
  type.extension = m_pFormTemplate->GetDocString(fw::DocTemplate::filterExt);
  type.printSwitch = "/p";
  type.iconResource = IDR_MAINFRAME;
  if (std::string why; !fw::RegisterDesktopFileType(type, &why))
    fw::LogLine("the desktop entry of the configurations was not written: %s", why.c_str());
}

bool CTolvarApp::ChooseWhatToOpen(const fw::CommandLineInfo& info) {
  if (m_nAutostartTolvar != 0) {
    fw::Sleep(500);
    m_nOpenMode = kOpenReplace;
    OpenDocumentFile(m_strAutostartTolvarDoc);
    m_pMainFrame->PostMessage(
        fw::WM_COMMAND, m_nAutostartTolvar == 1 ? ID_START_MEASUREMENT : ID_START_WITHOUT_STORING,
        0);
    return true;
  }
  if (info.shellCommand != fw::CommandLineInfo::FileNew) return ProcessShellCommand(info);
  const std::string recent = GetRecentFileList() ? GetRecentFileList()->GetEntry(0) : std::string();
  if (!recent.empty() && OpenDocumentFile(recent)) return true;
  return ProcessShellCommand(info);
}

fw::CommandLineInfo CTolvarApp::ParseTolvarCommandLine() const {
  fw::CommandLineInfo info = ParseCommandLine();
  // A switch of our own is never the configuration file, also where the layer's rules
  // would take "/dest=/data/run" for a path.
  if (!info.fileName.empty() && ParseOwnSwitch(info.fileName, nullptr, nullptr, nullptr)) {
    info.fileName.clear();
    if (info.shellCommand == fw::CommandLineInfo::FileOpen)
      info.shellCommand = fw::CommandLineInfo::FileNew;
    for (const std::string& a : info.args) {
      const bool layerSwitch =
          a.size() > 1 && (a[0] == '-' || (a[0] == '/' && a.find('/', 1) == std::string::npos));
      if (layerSwitch || ParseOwnSwitch(a, nullptr, nullptr, nullptr)) continue;
      info.fileName = a;
      if (info.shellCommand == fw::CommandLineInfo::FileNew)
        info.shellCommand = fw::CommandLineInfo::FileOpen;
      break;
    }
  }
  return info;
}

bool CTolvarApp::ParseOwnSwitch(const std::string& arg, int* start, int* exit, std::string* dest) {
  if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) return false;
  const std::string rest = arg.substr(1);
  if (StartsWithNoCase(rest, "start=")) {
    if (start) *start = AtoiC(std::string_view(rest).substr(6));
    return true;
  }
  if (StartsWithNoCase(rest, "exit=")) {
    if (exit) *exit = AtoiC(std::string_view(rest).substr(5));
    return true;
  }
  if (StartsWithNoCase(rest, "dest=")) {
    if (dest) *dest = rest.substr(5);
    return true;
  }
  return false;
}

bool CTolvarApp::ActivatePreviousInstance() {
  return fw::App::ActivatePreviousInstance("TolvarWnd");
}

bool CTolvarApp::SetUILanguage() {
  SelectUiLanguage();
  const std::string letter = fw::LoadString(IDS_LANGUAGE_LETTER);
  return letter.empty() || letter[0] != 'D';
}

void CTolvarApp::ReadSettings() {
  m_bAutostartSkorva = GetProfileInt("Einstellungen", "AutostartSkorva", 0) != 0;
  m_bAutostartTremwel = GetProfileInt("Einstellungen", "AutostartTremwel", 0) != 0;
  g_strCanUsbDelay = GetProfileString("Einstellungen", "CanUsbDelay", "0");
  m_nAutostartTolvar = GetProfileInt("Einstellungen", "AutostartTolvar", 0);
  m_strAutostartTolvarDoc = GetProfileString("Einstellungen", "AutostartTolvarDoc", "");
  m_nCardType = GetProfileInt("HardWare", "Card", CardType::None);
}

void CTolvarApp::ScanPlugins() {
  int found = 0;
  bool voza = false;
  for (int i = 0; i < PLUGIN_COUNT; ++i) {
    m_bPluginPresent[i] = !fw::Library::Locate(kPluginFiles[i]).empty();
    if (m_bPluginPresent[i]) {
      ++found;
      if (i == PLUGIN_VOZA) voza = true;
    }
  }
  // The telemetry plug-in is a DT board of its own name.
  if (m_bPluginPresent[PLUGIN_TELEMETER]) m_bPluginPresent[PLUGIN_DT] = true;
  g_bVideoProgramPresent = IsCompanionProgramPresent("Lorcam");
  if (found == 1 && voza) m_nCardType = CardType::ZavaVoz4;
}

void CTolvarApp::ReadProductVersion() {
  g_strProductVersion = "Unknown";
  // The version block of the program file is the version the build gave it.
  const std::string built = TOLVAR_PRODUCT_VERSION;
  if (!built.empty()) g_strProductVersion = built;
}

// ---------------------------------------------------------------------------------------
// A run that ends by itself

std::string CTolvarApp::WhyNoMeasurement() const {
  const bool english = fw::GetUiLanguage() == fw::Language::English;
  auto text = [english](const char* de, const char* en) { return std::string(english ? en : de); };
  CTolvarDoc* doc = m_pMainFrame ? m_pMainFrame->GetActiveDoc() : nullptr;
  if (m_nCardType == 0)
    return text("kein Ger\xE4t gew\xE4hlt (Men\xFC Hardware)", "no device chosen (Hardware menu)");
  if (!doc)
    return text(
        "keine Einstellung ge\xF6"
        "ffnet",
        "no configuration open");
  if (!doc->GetCard())
    return text("die Einstellung hat kein Ger\xE4t", "the configuration has no device");
  if (g_bTremwelRunning) return text("Tremwel l\xE4uft", "Tremwel is running");
  if (!m_pMainFrame->AreModulesProgrammed())
    return text("die Module sind nicht programmiert", "the modules are not programmed");
  if (doc->GetCard()->m_bHasReadyMode && !doc->GetCard()->m_bReadyState && m_nStartValue == 2)
    return text("das Ger\xE4t ist nicht messbereit", "the device is not ready");
  return text("siehe die Meldungen davor", "see the messages before");
}

void CTolvarApp::CheckUnattendedStart() {
  if (m_nMeasurementsStarted > 0) return;
  // A start that waits for the video program is still on its way.
  for (CTolvarDoc* doc : GetDocuments())
    if (doc->IsBusy()) {
      QTimer::singleShot(200, [] {
        if (CTolvarApp* app = CTolvarApp::Get()) app->CheckUnattendedStart();
      });
      return;
    }
  fw::LogLine("the measurement was not started: %s", fw::Cp1252ToUtf8(WhyNoMeasurement()).c_str());
  SetExitCode(kExitNotStarted);
  QCoreApplication::exit(0);
}

void CTolvarApp::NoteMeasurementFailed(const std::string& reason) {
  if (m_nExitValue != 1) return;
  fw::LogLine("the measurement failed: %s", fw::Cp1252ToUtf8(reason).c_str());
  SetExitCode(kExitFailed);
}

// ---------------------------------------------------------------------------------------
// Shut-down

void CTolvarApp::StopAllMeasurements() {
  // The program may end by a quit request (remote code 22, the box, a signal) while the
  // acquisition thread writes: the data file gets its header and is closed before the
  // card goes, so nothing written is lost.
  for (CTolvarDoc* doc : GetDocuments()) {
    CCard* card = doc->GetCard();
    if (!card || !card->IsRunning()) continue;
    fw::LogLine("the measurement still running is stopped before the program ends");
    card->ClearRunning();
    card->Stop();
    BroadcastNotify(NOTIFY_STOPPED);
    KX_Run(false);
  }
}

int CTolvarApp::ExitInstance() {
  StopAllMeasurements();
  // The configurations close first: they keep their options in the profile.
  CloseAllDocuments(true);
  m_pAutomation.reset();
  if (m_pMainFrame && m_pMainFrame->IsCreated()) m_pMainFrame->DestroyWindow();
  g_hMainWnd = 0;
  BroadcastNotify(NOTIFY_QUIT);
  WriteSettings();
  m_bClassRegistered = false;
  return fw::App::ExitInstance();
}

void CTolvarApp::WriteSettings() {
  WriteProfileInt("HardWare", "Card", m_nCardType);
  WriteProfileInt("Einstellungen", "AutostartSkorva", m_bAutostartSkorva ? 1 : 0);
  WriteProfileInt("Einstellungen", "AutostartTremwel", m_bAutostartTremwel ? 1 : 0);
  WriteProfileString("Einstellungen", "LastPathTvr", m_strLastPathTvr);
  WriteProfileString("Einstellungen", "Version", g_strProductVersion);
  WriteProfileInt("Einstellungen", "SoundDevice", g_nSoundDevice);
  WriteProfileString("Einstellungen", "CanUsbDelay", g_strCanUsbDelay);
  WriteProfileInt("Einstellungen", "ImportCANName", g_bImportCANName ? 1 : 0);
  WriteProfileInt("Einstellungen", "AutostartTolvar", m_nAutostartTolvar);
  WriteProfileString("Einstellungen", "AutostartTolvarDoc", m_strAutostartTolvarDoc);
}

// ---------------------------------------------------------------------------------------
// Documents

std::vector<CTolvarDoc*> CTolvarApp::GetDocuments() const {
  std::vector<CTolvarDoc*> out;
  for (const auto& t : GetDocTemplates())
    for (fw::Document* d : t->GetDocuments())
      if (auto* doc = dynamic_cast<CTolvarDoc*>(d)) out.push_back(doc);
  return out;
}

bool CTolvarApp::IsAnyMeasuring() const { return GetMeasuringDocument() != nullptr; }

CTolvarDoc* CTolvarApp::GetMeasuringDocument() const {
  for (CTolvarDoc* doc : GetDocuments())
    if (doc->IsMeasuring() || doc->IsBusy()) return doc;
  return nullptr;
}

bool CTolvarApp::CanReplaceConfigurations() const {
  if (!IsAnyMeasuring()) return true;
  fw::MessageBox(IDS_MEASUREMENT_RUNNING, fw::MB_OK | fw::MB_ICONEXCLAMATION);
  return false;
}

fw::Document* CTolvarApp::OpenDocumentFile(const std::string& path) {
  if (!CanReplaceConfigurations()) return nullptr;
  if (m_nOpenMode == kOpenSecond) {
    if (GetOpenDocumentCount() >= 2) {
      fw::MessageBox(IDS_TWO_DOCUMENTS, fw::MB_OK | fw::MB_ICONEXCLAMATION);
      return nullptr;
    }
  } else {
    CloseAllDocuments(false);
  }
  return fw::App::OpenDocumentFile(path);
}

void CTolvarApp::ArrangeDocuments(const fw::Rect& rect) {
  const std::vector<CTolvarDoc*> docs = GetDocuments();
  if (docs.empty()) return;
  if (docs.size() == 1) {
    docs[0]->ArrangeViews(rect);
    return;
  }
  const int half = (rect.bottom - rect.top) / 2;
  docs[0]->ArrangeViews(fw::Rect(rect.left, rect.top, rect.right, half));
  docs[1]->ArrangeViews(fw::Rect(rect.left, half, rect.right, rect.bottom - rect.top));
}

// ---------------------------------------------------------------------------------------
// Commands

void CTolvarApp::OnNewConfiguration() {
  if (!CanReplaceConfigurations()) return;
  // Cancel keeps everything as it is.
  if (!SaveAllModified()) return;
  CTolvarDoc* doc = m_pMainFrame ? m_pMainFrame->GetActiveDoc() : nullptr;
  if (!doc) {
    fw::App::OnFileNew();
    return;
  }
  doc->DeleteContents();
  doc->SetPathName(fw::LoadString(IDS_NEW_FILE_NAME), false);
  doc->SetModifiedFlag(false);
  PostToMainWnd(WM_INIT_HARDWARE_MENU);
}

std::string CTolvarApp::AskConfigurationPath() {
  fw::FileDialog dlg(true, "tvr", {}, fw::OFN_HIDEREADONLY | fw::OFN_FILEMUSTEXIST, kConfigFilter,
                     GetMainWnd());
  dlg.SetInitialDir(m_strLastPathTvr);
  if (dlg.DoModal() != fw::IDOK) return {};
  return dlg.GetPathName();
}

void CTolvarApp::OnOpenConfiguration() {
  if (!CanReplaceConfigurations()) return;
  // Opening replaces the open configurations without a further question, so a Cancel
  // here must keep them.
  if (!SaveAllModified()) return;
  const std::string path = AskConfigurationPath();
  if (path.empty()) return;
  m_nOpenMode = kOpenReplace;
  OpenDocumentFile(path);
  m_strLastPathTvr = GetFolderPart(path);
}

void CTolvarApp::OnOpenSecondConfiguration() {
  if (!CanReplaceConfigurations()) return;
  const std::string path = AskConfigurationPath();
  if (path.empty()) return;
  m_nOpenMode = kOpenSecond;
  OpenDocumentFile(path);
  m_strLastPathTvr = GetFolderPart(path);
}

void CTolvarApp::OnAppAbout() {
  CAboutDlg dlg;
  dlg.DoModal();
}

void CTolvarApp::OnSenvik() {
  if (fw::FindWindow("SenvikWnd")) return;
  std::string reason;
  if (StartCompanionProgram("Senvik", {}, &reason) < 0) fw::LogLine("Senvik: %s", reason.c_str());
}

void CTolvarApp::OnShowParameters() {
  m_bShowParameters = !m_bShowParameters;
  if (m_pMainFrame) m_pMainFrame->ArrangeWindows();
}

void CTolvarApp::OnMgcTool() {
  std::string reason;
  if (StartFixedProgram("c:\\mgctool\\mgcconf.exe", {"MGC"}, &reason) < 0)
    fw::LogLine("mgcconf: %s", reason.c_str());
}

void CTolvarApp::OnVersionTracking() {
  const std::string stored = GetProfileString("Einstellungen", "Version", "0.00");
  CDlgVersionTracking dlg(GetMainWnd());
  if (!SelectReleaseNotes(LoadTolvarReleaseNotes(g_bEnglish), stored, g_strProductVersion,
                          &dlg.m_strText, &dlg.m_strCaption))
    return;
  dlg.DoModal();
}

/*
 * Starts and ends the display. The start settles profile, language and version, stops if a running
 * instance takes over, and otherwise creates the main frame, registers it with the link and builds
 * the channel list. The end destroys the frame and stores the product version, which the next
 * start compares with its own to decide whether to post the version-tracking command.
 */
#include "SkorvaApp.h"

#include "AboutDlg.h"
#include "ChannelSnapshot.h"
#include "CommandIds.h"
#include "CrashHandler.h"
#include "DesktopFiles.h"
#include "KXDLL.h"
#include "KanalInfo.h"
#include "Log.h"
#include "MainFrame.h"
#include "NotifyCode.h"
#include "Paths.h"
#include "ReleaseNotes.h"
#include "Resources.h"
#include "SkorvaGlobals.h"
#include "SkorvaIds.h"
#include "SplashWnd.h"

#ifndef SKORVA_PRODUCT_VERSION
#define SKORVA_PRODUCT_VERSION ""
#endif

namespace {
constexpr const char* kSection = "Einstellungen";
}

CSkorvaApp::CSkorvaApp() : fw::App("Skorva") {
  MapCommand(fw::ID_APP_ABOUT, [this] { OnAppAbout(); });
}

CSkorvaApp::~CSkorvaApp() = default;

CSkorvaApp* CSkorvaApp::Get() { return dynamic_cast<CSkorvaApp*>(fw::App::Current()); }

std::string CSkorvaApp::ProfileFileFor(const std::string& programDir) {
  const std::string drive = fw::NativePath("D:");
  // The added slash keeps the match to whole path parts: with drive "D:", "D:/Skorva" matches but
  // "D:x" does not. An empty result makes InitInstance use the registry key.
  const bool onD = programDir == drive || programDir.rfind(drive + "/", 0) == 0;
  return onD ? fw::JoinPath(programDir, "Skorva.ini") : std::string();
}

bool CSkorvaApp::InitInstance() {
  g_nBroadcastMsg = fw::RegisterWindowMessage(NOTIFY_MESSAGE_NAME);
  g_strProgramDir = fw::ProgramFolder();
  fw::SetCrashReportFile("Skorva.Klg");
  const std::string ini = ProfileFileFor(g_strProgramDir);
  // The profile's place must be set before the first GetProfileString below.
  if (!ini.empty())
    SetProfileFile(ini);
  else
    SetRegistryKey("QZ");
  g_bEnglish = SelectUILanguage();
  ReadProductVersion();
  fw::SetCrashReportVersion(g_strProductVersion);
  m_strStoredVersion = GetProfileString(kSection, "Version", "0.00");
  // A file on the command line is not opened; only the splash choice counts.
  m_bShowSplash = ParseCommandLine().showSplash;
  CSplashWnd::EnableSplashScreen(m_bShowSplash);
  if (!ActivateRunningInstance()) return false;

  RegisterDocumentType();
  // The frame stays in a local until its window exists, so after a failed LoadFrame m_pMainFrame
  // is still null and ExitInstance skips it.
  auto frame = std::make_unique<CMainFrame>();
  if (!frame->LoadFrame(IDR_MAINFRAME, fw::WS_OVERLAPPEDWINDOW | fw::FWS_ADDTOTITLE)) return false;
  m_pMainFrame = std::move(frame);
  m_bClassRegistered = true;
  SetMainWnd(m_pMainFrame.get());
  m_pMainFrame->ActivateFrame(fw::SW_SHOW);
  // Needs the window handle, hence after LoadFrame.
  KX_Register(KXCLIENT_DISPLAY, m_pMainFrame->GetSafeHwnd());
  BuildChannelList(1);
  // Posted, not sent, so the command runs from the message loop once the start is complete.
  if (m_strStoredVersion != g_strProductVersion)
    m_pMainFrame->PostMessage(fw::WM_COMMAND, ID_VERSION_TRACKING, 0);
  return true;
}

void CSkorvaApp::RegisterDocumentType() {
  fw::DesktopFileType type;
  type.id = "qz-skorva";
  type.name = "Skorva";
  type.comment = g_bEnglish ? "Real-time display of measurements" : "Echtzeitanzeige von Messdaten";
  type.executable = fw::ProgramPath();
  type.mimeType = "application/x-qz-skorva";
  type.typeComment = "Skorva.Document";
  type.extension = ".skv";
  type.iconResource = IDR_MAINFRAME;
  // A failure is only logged; the start goes on without the desktop entry.
  if (std::string why; !fw::RegisterDesktopFileType(type, &why))
    fw::LogLine("display: the desktop entry of the layouts was not written: %s", why.c_str());
}

int CSkorvaApp::ExitInstance() {
  KX_Skorva(false);
  if (m_pMainFrame) {
    // Its placement and palettes go into the profile before the version does.
    if (m_pMainFrame->IsCreated()) m_pMainFrame->DestroyWindow();
    m_pMainFrame.reset();
  }
  m_bClassRegistered = false;
  // Written only here, so m_strStoredVersion and the profile keep the previous version throughout
  // the session.
  WriteProfileString(kSection, "Version", g_strProductVersion);
  return fw::App::ExitInstance();
}

bool CSkorvaApp::ActivateRunningInstance() {
  return fw::App::ActivatePreviousInstance("SkorvaWnd");
}

bool CSkorvaApp::SelectUILanguage() {
  SelectUiLanguage();
  const std::string letter = fw::LoadString(IDS_LANGUAGE_LETTER);
  // Any letter but 'D', or a missing string, selects English.
  return letter.empty() || letter[0] != 'D';
}

void CSkorvaApp::ReadProductVersion() {
  const std::string version = SKORVA_PRODUCT_VERSION;
  g_strProductVersion = version.empty() ? "Unknown" : version;
  SetProductVersion(g_strProductVersion);
}

void CSkorvaApp::BuildChannelList(int keep) {
  const bool replaced = BuildKanalListe(keep != 0);
  // The channel table shows the new names and ranges whether or not the list was replaced.
  if (m_pMainFrame) m_pMainFrame->FillKanalTabelle();
  // With the list kept, snapshot and views hold on to their values.
  if (!replaced) return;
  // The values and link channels of before belong to another layout.
  GetCycleSnapshot().Reset();
  if (m_pMainFrame) m_pMainFrame->ResetViews();
}

void CSkorvaApp::LoadReleaseNotes(std::string& text) const {
  text = LoadSkorvaReleaseNotes(g_bEnglish);
}

// A message the splash takes does not reach the base class.
bool CSkorvaApp::PreTranslateMessage(fw::Msg& msg) {
  // The splash takes the key or click that hides it.
  return CSplashWnd::PreTranslateAppMessage(msg) || fw::App::PreTranslateMessage(msg);
}

void CSkorvaApp::OnAppAbout() {
  CAboutDlg dlg;
  dlg.DoModal();
}

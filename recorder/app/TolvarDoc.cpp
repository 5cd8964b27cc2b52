/*
 * Implements one open configuration, tying together its file, its views and the card object that
 * measures, and mapping menu commands onto them. The card type lives in the application and is
 * shared by the open configurations; CreateCard turns it into this document's card, which can be
 * null and is tested before use. Changes reach the windows as UpdateAllViews hints, and work that
 * must wait for the message loop is posted to the main window. Many commands that edit the card
 * first test for a running measurement, because the acquisition thread uses the card. Release runs
 * once, before the card is destroyed.
 */
#include "TolvarDoc.h"

#include <QEventLoop>

#include <cstring>
#include <unistd.h>

#include "AnalysisHandOver.h"
#include "Archive.h"
#include "CanCardServices.h"
#include "Card.h"
#include "CardFactory.h"
#include "CardWindows.h"
#include "DlgDVM.h"
#include "DlgRecordingOptions.h"
#include "CmdTarget.h"
#include "CodePage.h"
#include "CommandIds.h"
#include "DlgWaitMessage.h"
#include "DocTemplate.h"
#include "FormView.h"
#include "Frame.h"
#include "KXDLL.h"
#include "Log.h"
#include "MainFrame.h"
#include "MessageBox.h"
#include "MessageBus.h"
#include "NotifyCode.h"
#include "RecorderDialogs.h"
#include "RecorderGlobals.h"
#include "Resources.h"
#include "TextArchive.h"
#include "TolvarApp.h"
#include "TolvarIds.h"
#include "View.h"
#include "WndCANViewer.h"
#include "WndNavigator.h"
#include "ZavaVoz4Services.h"

// Set by ArrangeViews from the placed control form; 0 until the first layout.
int g_nControlFormWidth = 0;

namespace {

// One row ties a menu command to a card type. The constructor, CardTypeOfCommand and
// CardTypeCommands walk the same table, so a new card type needs one row here and a case in
// OnSelectCardType.
struct CardCommand {
  int command;
  int cardType;
};
// The Hardware menu's entries.
const CardCommand kCardCommands[] = {{ID_CARD_QZDSP, CardType::Dsp},
                                     {ID_CARD_QZDSP32, CardType::Dsp32},
                                     {ID_CARD_TBX27, CardType::Tbx27},
                                     {ID_CARD_NOLAR, CardType::Nolar},
                                     {ID_CARD_DT, CardType::Dt},
                                     {ID_CARD_DTVTBS, CardType::DtVtbs},
                                     {ID_CARD_MULTICHOICE, CardType::Multichoice},
                                     {ID_CARD_MGC, CardType::Mgc},
                                     {ID_CARD_DEMO, CardType::Demo},
                                     {ID_CARD_CANKVASER, CardType::CanKvaser},
                                     {ID_CARD_FLEXRAY, CardType::FlexRay},
                                     {ID_CARD_CANVECTOR, CardType::CanVector},
                                     {ID_CARD_ZAVAVOZ4, CardType::ZavaVoz4}};

CTolvarApp* App() { return CTolvarApp::Get(); }
int AppCardType() { return App() ? App()->m_nCardType : CardType::None; }
// Asks across all open configurations, while IsMeasuring asks only this document's card. Whatever
// touches process-wide state, such as the card type or the published channels, needs this wider
// test.
bool AnyMeasuring() { return App() && App()->IsAnyMeasuring(); }

void ShowText(const std::string& text) {
  fw::MessageBox(text, fw::MB_OK | fw::MB_ICONEXCLAMATION | fw::MB_TOPMOST);
}

}  // namespace

CTolvarDoc::CTolvarDoc() {
  if (fw::App* app = fw::App::Current()) {
    // The member's present value is passed as the default, so a profile without this entry leaves
    // the initial path in place. Release writes the same five entries back.
    m_strZarveskPath = app->GetProfileString("Einstellungen", "ZarveskPath", m_strZarveskPath);
    m_strSkorvaPath = app->GetProfileString("Einstellungen", "Skorva", m_strSkorvaPath);
    m_bFourPointInput = app->GetProfileInt("Einstellungen", "VierPktEingabe", 0) != 0;
    m_nDataLossTimeout = app->GetProfileInt("Einstellungen", "Timeout", 20);
    m_bFitWindow = app->GetProfileInt("Einstellungen", "AutoFit", 1) != 0;
  }
  g_bVideoRecording = false;

  MapCommand(ID_START_MEASUREMENT, [this] { OnStartMeasurement(); });
  MapUpdateCommandUI(ID_START_MEASUREMENT, [this](fw::CmdUI* ui) { OnUpdateStart(ui); });
  MapCommand(ID_START_PLAIN, [this] { StartMeasurement(); });
  MapUpdateCommandUI(ID_START_PLAIN, [this](fw::CmdUI* ui) { OnUpdateStartPlain(ui); });
  MapCommand(ID_START_WITHOUT_STORING, [this] { OnStartWithoutStoring(); });
  MapUpdateCommandUI(ID_START_WITHOUT_STORING,
                     [this](fw::CmdUI* ui) { OnUpdateStartWithoutStoring(ui); });
  MapCommand(ID_STOP_MEASUREMENT, [this] { OnStopMeasurement(); });
  MapUpdateCommandUI(ID_STOP_MEASUREMENT, [this](fw::CmdUI* ui) { OnUpdateStop(ui); });
  MapCommand(ID_READY, [this] { OnReady(); });
  MapUpdateCommandUI(ID_READY, [this](fw::CmdUI* ui) { OnUpdateReady(ui); });
  MapCommand(ID_CALIBRATION_MODE, [this] { OnCalibrationMode(); });
  // Calibration mode shares the enabling rule of the ready command; a change to OnUpdateReady
  // affects both.
  MapUpdateCommandUI(ID_CALIBRATION_MODE, [this](fw::CmdUI* ui) { OnUpdateReady(ui); });
  MapCommand(ID_VIDEO_RECORDER, [this] { OnVideoRecorder(); });
  MapUpdateCommandUI(ID_VIDEO_RECORDER, [this](fw::CmdUI* ui) { OnUpdateVideoRecorder(ui); });
  MapCommand(ID_CHECK_CONFIGURATION, [this] { CheckConfiguration(); });
  MapOptionCommands();
  MapCanCommands();
  MapZavaVoz4Commands();
  MapMgcCommands();
  MapViewerCommands();
  MapConversionCommands();
  MapAnalysisCommands();
  MapToolCommands();
  MapProgramCommands();
  // The card type is copied into the command's lambda, which outlives the loop. The update handler
  // needs no copy, since it finds the type again from the command number.
  for (const CardCommand& c : kCardCommands) {
    MapCommand(c.command, [this, type = c.cardType] { OnSelectCardType(type); });
    MapUpdateCommandUI(c.command, [this](fw::CmdUI* ui) { OnUpdateCardType(ui); });
  }
}

void CTolvarDoc::ShowSelectCardMessage() {
  std::string text = fw::LoadString(IDS_SELECT_CARD);
  // A new user learns where the demonstration configuration lies.
  const std::string sample = g_szProgramDir + "Demo.tvr";
  CTolvarApp* app = App();
  // The hint is added only when the demo plug-in is present and the sample can be read. The path
  // is Windows-1252 inside the program and is converted for the file system call alone; the
  // message gets it unconverted.
  if (app && app->m_bPluginPresent[PLUGIN_DEMO] &&
      ::access(fw::Cp1252ToUtf8(sample).c_str(), R_OK) == 0) {
    std::string where = fw::LoadString(IDS_SAMPLE_CONFIG);
    if (const std::size_t mark = where.find("%s"); mark != std::string::npos)
      where.replace(mark, 2, sample);
    text += "\n\n" + where;
  }
  fw::MessageBox(text, fw::MB_OK | fw::MB_ICONINFORMATION | fw::MB_TOPMOST);
}

CTolvarDoc::~CTolvarDoc() {
  // Someone may still sit in a nested event loop on behalf of this document. The flag goes down
  // before the loop is told to quit, so code coming back from the loop can tell that the document
  // is gone.
  if (m_pWait) {
    m_pWait->alive = false;
    if (m_pWait->loop) m_pWait->loop->quit();
  }
  Release();
  // A card that still measures (the program ends abnormally) is stopped by the card's own
  // destructor, which waits for the acquisition thread.
  m_pCard.reset();
}

void CTolvarDoc::Release() {
  // OnCloseDocument calls this first and the destructor calls it again. Without the flag the ready
  // code would go out twice, and the late second write could overwrite settings changed in
  // between.
  if (m_bReleased) return;
  m_bReleased = true;
  CloseErrorList();
  // The viewer's replay and log end before the card goes; the navigator saves its marks.
  CloseCANViewer();
  m_pNavigator.reset();
  m_pMnrPos.reset();
  BroadcastNotify(NOTIFY_READY, 0);
  if (fw::App* app = fw::App::Current()) {
    // Each document holds its own copy of these program-wide settings, so with two configurations
    // open the one released last decides what stays in the profile.
    app->WriteProfileString("Einstellungen", "ZarveskPath", m_strZarveskPath);
    app->WriteProfileString("Einstellungen", "Skorva", m_strSkorvaPath);
    app->WriteProfileInt("Einstellungen", "VierPktEingabe", m_bFourPointInput ? 1 : 0);
    app->WriteProfileInt("Einstellungen", "Timeout", m_nDataLossTimeout);
    app->WriteProfileInt("Einstellungen", "AutoFit", m_bFitWindow ? 1 : 0);
  }
}

// ---------------------------------------------------------------------------------------
// The card

bool CTolvarDoc::CreateCard() {
  // The CAN viewer is closed before its card is replaced, the same order as in Release. While this
  // card measures, the viewer is left open.
  if (!IsMeasuring()) CloseCANViewer();
  std::string reason;
  const int type = AppCardType();
  // A new ZAVaVoz 4 card shows one module group at a time; every other card type all blocks.
  m_bModuleTabs = type == CardType::ZavaVoz4;
  // The factory works on m_pCard itself. When it refuses, the reason goes to the log and the
  // caller gets false, with the module tabs flag above already set for the new type.
  if (!CCardFactory::Replace(m_pCard, type, &reason)) {
    fw::LogLine("%s", reason.c_str());
    return false;
  }
  // A ZAVaVoz 4 card whose plug-in could not be bound is no card.
  if (m_pCard && type == CardType::ZavaVoz4) {
    // Either a loaded driver or a bound plug-in is enough to keep the card; it is deleted only
    // when both are missing. The function still returns true then, so callers must test m_pCard
    // and not rely on the result.
    const CZavaVoz4Services* voza = ZavaVoz4ServicesOf(m_pCard.get());
    if (!m_pCard->IsDriverLoaded() && !(voza && voza->IsPluginBound()))
      CCardFactory::Delete(m_pCard);
  }
  if (CCanCardServices* can = CanCardServicesOf(m_pCard.get())) {
    // The callback holds a bare pointer to this document. That holds because the document owns the
    // card and resets it in its destructor, so the card does not outlive the document.
    can->SetTakeFoundModules([this] { TakeFoundCANModules(false); });
    UpdateAllViews(nullptr, HINT_NEW_CARD);
  }
  return true;
}

bool CTolvarDoc::DeleteCard() {
  if (!IsMeasuring()) CloseCANViewer();
  std::string reason;
  // False means that the factory kept the card. DeleteContents relies on this and makes a new card
  // only after a successful delete.
  if (!CCardFactory::Delete(m_pCard, &reason)) {
    fw::LogLine("%s", reason.c_str());
    return false;
  }
  return true;
}

bool CTolvarDoc::IsMeasuring() const { return m_pCard && m_pCard->IsRunning(); }
// This and the tests below ask for the application's card type, not for the card object; they can
// be true while m_pCard is null.
bool CTolvarDoc::IsCANCard() const {
  return AppCardType() == CardType::CanVector || AppCardType() == CardType::CanKvaser;
}
bool CTolvarDoc::IsMultichoiceCard() const { return AppCardType() == CardType::Multichoice; }
bool CTolvarDoc::IsFlexRayCard() const { return AppCardType() == CardType::FlexRay; }
bool CTolvarDoc::IsZavaVoz4Card() const { return AppCardType() == CardType::ZavaVoz4; }

int CTolvarDoc::GetModuleCount() {
  // The configured modules of the ZAVaVoz 4 card (the card base counts its table blocks).
  const CZavaVoz4Services* voza = IsZavaVoz4Card() ? ZavaVoz4ServicesOf(m_pCard.get()) : nullptr;
  return voza ? voza->GetModuleCount() : 0;
}

void CTolvarDoc::TakeFoundCANModules(bool cancelled) {
  CCanCardServices* can = CanCardServicesOf(m_pCard.get());
  // A cancelled scan leaves the table as it was, and so does a result that arrives after a
  // measurement has started or the card has changed to another type.
  if (cancelled || !can || IsMeasuring()) return;
  can->MergeScannedModules(true, true);
  SetModifiedFlag(true);
  UpdateAllViews(nullptr, HINT_REFRESH);
}

void CTolvarDoc::TakeFoundScanModules(int mode) {
  CZavaVoz4Services* voza = ZavaVoz4ServicesOf(m_pCard.get());
  if (!voza || IsMeasuring()) return;
  // Mode 0 merges the modules found into the table. Mode 1 takes over the connection settings,
  // which must happen before Reconnect so that the new connection is the one tried, and then scans
  // again. Either way the document counts as modified and the module tabs are refreshed at the
  // end.
  if (mode == 0) {
    voza->MergeScannedModules(true, true);
    SetModifiedFlag(true);
    UpdateAllViews(nullptr, HINT_REFRESH);
  } else if (mode == 1) {
    voza->TakeConnectionSettings();
    if (!voza->Reconnect())
      fw::LogLine("the ZAVaVoz 4 device could not be reached with the new connection");
    voza->ScanModules(true);
    SetModifiedFlag(true);
    UpdateAllViews(nullptr, HINT_REFRESH);
    UpdateAllViews(nullptr, HINT_CARD_TYPE);
  }
  UpdateAllViews(nullptr, HINT_MODULE_TABS);
}

void CTolvarDoc::MapZavaVoz4Commands() {
  // Shown by the main frame's rule for the card types that have it.
  auto idle = [this](fw::CmdUI* ui) {
    const bool shown = CMainFrame::IsCardCommandShown(ui->GetID(), AppCardType());
    ui->Show(shown);
    ui->Enable(shown && m_pCard && !IsMeasuring());
  };
  MapCommand(ID_MODULES_AMONG, [this] {
    m_bModuleTabs = !m_bModuleTabs;
    UpdateAllViews(nullptr, HINT_MODULE_TABS);
  });
  MapUpdateCommandUI(ID_MODULES_AMONG, [this, idle](fw::CmdUI* ui) {
    idle(ui);
    // The check mark is the reverse of the flag: it is set when all module groups stand in one
    // table and cleared when each has its tab.
    ui->SetCheck(m_bModuleTabs ? 0 : 1);
  });
  // 32952: the main window fits the table of the module group shown.
  MapCommand(ID_FIT_WINDOW, [this] {
    m_bFitWindow = !m_bFitWindow;
    // Only switching the option on refreshes the views, so that the window is fitted at once.
    // Switching it off leaves the window as it is.
    if (m_bFitWindow) UpdateAllViews(nullptr, HINT_REFRESH);
  });
  MapUpdateCommandUI(ID_FIT_WINDOW, [this](fw::CmdUI* ui) {
    ui->Enable(IsZavaVoz4Card());
    ui->SetCheck(m_bFitWindow ? 1 : 0);
  });
  // The table's optional columns and its sensor mode: the sections are built afresh.
  MapCommand(ID_OPTIONAL_COLUMNS, [this] {
    CZavaVoz4Services* voza = ZavaVoz4ServicesOf(m_pCard.get());
    // The order of the tests matters: the column editor opens only with a suitable card that is
    // not measuring, and its false result ends the command without marking the document as
    // modified.
    if (!voza || IsMeasuring() || !voza->EditOptionalColumns()) return;
    SetModifiedFlag(true);
    UpdateAllViews(nullptr, HINT_REFRESH);
  });
  MapUpdateCommandUI(ID_OPTIONAL_COLUMNS, [this](fw::CmdUI* ui) {
    ui->Enable(IsZavaVoz4Card() && m_pCard && !IsMeasuring());
  });
  MapCommand(ID_SENSOR_MODE, [this] {
    CZavaVoz4Services* voza = ZavaVoz4ServicesOf(m_pCard.get());
    if (!voza || IsMeasuring()) return;
    // The mode changes first and the table is rebuilt after it, so that the sections are made for
    // the new mode before the views are refreshed.
    m_pCard->ToggleSensorMode();
    voza->RebuildTable();
    SetModifiedFlag(true);
    UpdateAllViews(nullptr, HINT_REFRESH);
  });
  MapUpdateCommandUI(ID_SENSOR_MODE, [this](fw::CmdUI* ui) {
    ui->Enable(IsZavaVoz4Card() && m_pCard && !IsMeasuring());
    ui->SetCheck(m_pCard && m_pCard->m_bSensorMode ? 1 : 0);
  });
  MapCommand(ID_VOZA_TAKE_MODULES, [this] { TakeFoundScanModules(0); });
  MapCommand(ID_VOZA_TAKE_CONNECTION, [this] { TakeFoundScanModules(1); });
  MapCommand(ID_VOZA_SET_IP_ADDRESS, [this] { SetModuleIPAddress(); });
}

void CTolvarDoc::SetModuleIPAddress() {
  CZavaVoz4Services* voza = ZavaVoz4ServicesOf(m_pCard.get());
  if (!voza) return;
  // Without a recorder text there is nothing to address, so the user gets a message and the editor
  // is not opened.
  if (voza->GetRecorderText().empty()) {
    fw::MessageBox(IDS_NO_LMF, fw::MB_OK | fw::MB_ICONEXCLAMATION);
    return;
  }
  if (voza->EditModuleIPAddress())
    fw::MessageBox("You must cycle power off and on to make new ip adress valid",
                   fw::MB_OK | fw::MB_ICONINFORMATION);
}

int CTolvarDoc::CardTypeOfCommand(int command) {
  for (const CardCommand& c : kCardCommands)
    if (c.command == command) return c.cardType;
  return 0;
}

std::vector<int> CTolvarDoc::CardTypeCommands() {
  std::vector<int> ids;
  for (const CardCommand& c : kCardCommands) ids.push_back(c.command);
  return ids;
}

void CTolvarDoc::OnUpdateCardType(fw::CmdUI* ui) {
  // The check follows the application's card type, so it is the same whichever configuration is
  // active. The entry is disabled while any of them measures, because the type is shared.
  ui->SetCheck(CardTypeOfCommand(ui->GetID()) == AppCardType() ? 1 : 0);
  ui->Enable(!AnyMeasuring());
}

void CTolvarDoc::OnSelectCardType(int cardType) {
  CTolvarApp* app = App();
  if (!app) return;
  // Choosing a card by hand ends the recorder's autostart option. This comes before the checks, so
  // a choice refused below clears it as well.
  app->m_nAutostartTolvar = 0;
  // The acquisition thread works on the card while any configuration measures.
  if (AnyMeasuring()) {
    fw::MessageBox(IDS_MEASUREMENT_RUNNING, fw::MB_OK | fw::MB_ICONEXCLAMATION);
    return;
  }
  if (!CCardFactory::IsRegistered(cardType)) {
    fw::MessageBox(IDS_CARD_NOT_AVAILABLE, fw::MB_OK | fw::MB_ICONINFORMATION);
    return;
  }
  // The plug-in has to be loaded before the card is made, because CreateCard deletes a ZAVaVoz 4
  // card that has neither a driver nor a bound plug-in.
  if (cardType == CardType::ZavaVoz4) LoadVozaPlugin();
  // Choosing the type already in use keeps the card and goes straight to its set-up below. For
  // another type the application's value must change first, since CreateCard reads the type from
  // there.
  if (cardType != app->m_nCardType) {
    fw::MessageBox(IDS_CONFIG_LOST, fw::MB_OK | fw::MB_ICONINFORMATION);
    app->m_nCardType = cardType;
    CreateCard();
  }
  switch (cardType) {
    case CardType::Dsp:
    case CardType::Tbx27:
    case CardType::Nolar:
    case CardType::Dsp32:
      // For these types the set-up's answer is not used: the card and its type stay even when the
      // dialog is cancelled.
      if (m_pCard) m_pCard->SetupHardware();
      UpdateAllViews(nullptr, HINT_REFRESH);
      break;
    case CardType::Dt:
    case CardType::DtVtbs:
    case CardType::Multichoice:
    case CardType::Mgc:
    case CardType::Demo:
    case CardType::CanKvaser:
    case CardType::FlexRay: {
      // The set-up decides: taken over (the card is made anew with it) or cancelled
      // (no card, no card type).
      const bool taken = m_pCard && m_pCard->SetupHardware();
      if (taken) {
        CreateCard();
      } else {
        DeleteCard();
        app->m_nCardType = CardType::None;
      }
      if (cardType == CardType::Mgc || cardType == CardType::Demo ||
          cardType == CardType::CanKvaser || cardType == CardType::FlexRay) {
        UpdateAllViews(nullptr, HINT_CARD_TYPE);
        UpdateAllViews(nullptr, HINT_NEW_CARD);
      } else {
        UpdateAllViews(nullptr, HINT_REFRESH);
      }
      break;
    }
    case CardType::CanVector:
      UpdateAllViews(nullptr, HINT_CARD_TYPE);
      UpdateAllViews(nullptr, HINT_NEW_CARD);
      break;
    case CardType::ZavaVoz4:
      // The choice is written and saved at once for this type, without waiting for the program's
      // end.
      app->WriteProfileInt("HardWare", "Card", CardType::ZavaVoz4);
      app->SaveProfile();
      UpdateAllViews(nullptr, HINT_REFRESH);
      break;
    default: break;
  }
}

// ---------------------------------------------------------------------------------------
// The framework's document

void CTolvarDoc::OpenTableFrame() {
  CTolvarApp* app = App();
  fw::DocTemplate* table = app ? app->GetTableTemplate() : nullptr;
  if (!table) return;
  // The frame may fail to be created; the configuration then goes on with the control form alone.
  if (fw::FrameWnd* frame = table->CreateNewFrame(this)) table->InitialUpdateFrame(frame, this);
}

bool CTolvarDoc::OnNewDocument() {
  if (!fw::Document::OnNewDocument()) return false;
  // The table window must exist before the new-card hint goes out below, or it would miss it.
  // Without a card type the user only gets a message; the document is still opened.
  OpenTableFrame();
  if (AppCardType() == CardType::None) ShowSelectCardMessage();
  CreateCard();
  UpdateAllViews(nullptr, HINT_NEW_CARD);
  if (AppCardType() == CardType::ZavaVoz4) {
    CZavaVoz4Services* voza = ZavaVoz4ServicesOf(m_pCard.get());
    // A card that already knows modules is not scanned again. The scan is posted, so it starts
    // from the message loop after this function has returned.
    if (voza && voza->GetScannedModuleCount() == 0)
      PostToMainWnd(fw::WM_COMMAND, ID_SCAN_HARDWARE, 0);
  }
  PostToMainWnd(WM_INIT_HARDWARE_MENU);
  return true;
}

bool CTolvarDoc::OnOpenDocument(const std::string& path) {
  if (!fw::Document::OnOpenDocument(path)) return false;
  // Serialize makes a card when there is none, so a null card after loading means that none could
  // be made for the program's card type. The file is then refused, with its path put into the
  // message.
  if (!m_pCard) {
    std::string text = fw::LoadString(IDS_CHECK_FILE);
    const std::size_t mark = text.find("%s");
    if (mark != std::string::npos) text.replace(mark, 2, path);
    ShowText(text);
    return false;
  }
  // Recordings that a killed or crashed recorder left unfinished are finished, so that
  // every reader opens them (nothing else of the folder is touched).
  if (!AnyMeasuring()) m_pCard->FinishUnfinishedFiles();
  int count = 0;
  std::string message;
  // The result and message are not used here. Problems are shown by CheckConfiguration, which is
  // posted below and repeats the preparation once the windows are there.
  m_pCard->PrepareChannels(count, message, false);
  UpdateAllViews(nullptr, HINT_MODULE_TABS);
  BroadcastNotifyText(NOTIFY_CONFIG_OPENED, path);
  OpenTableFrame();
  UpdateAllViews(nullptr, HINT_NEW_CARD);
  PostToMainWnd(WM_INIT_HARDWARE_MENU);
  PostToMainWnd(fw::WM_COMMAND, ID_CHECK_CONFIGURATION, 0);
  BroadcastNotify(NOTIFY_CHANNELS, 1);
  return true;
}

bool CTolvarDoc::TakeFormValues() {
  // The flag is cleared, the views take the hint, and a view that refuses a value sets the flag
  // again. This works only because UpdateAllViews has reached the views by the time it returns.
  m_bFormRejected = false;
  UpdateAllViews(nullptr, HINT_FORM_TO_CARD);
  return !m_bFormRejected;
}

bool CTolvarDoc::OnSaveDocument(const std::string& path) {
  // A value the form refused is not saved as the old one.
  if (!TakeFormValues()) return false;
  BroadcastNotifyText(NOTIFY_CONFIG_SAVED, path);
  return fw::Document::OnSaveDocument(path);
}

bool CTolvarDoc::SaveModified() {
  // Closing takes the card away; while any configuration measures the acquisition
  // tables and the link belong to that measurement (the program's own end stops it
  // first). A recording on the device's own media alone has no thread on the card.
  CTolvarDoc* measuring = App() ? App()->GetMeasuringDocument() : nullptr;
  if (measuring && !measuring->GetCard()->RecordsOnDevice()) {
    fw::MessageBox(IDS_MEASUREMENT_RUNNING, fw::MB_OK | fw::MB_ICONEXCLAMATION);
    return false;
  }
  return fw::Document::SaveModified();
}

void CTolvarDoc::OnCloseDocument() {
  // The options and code 23 go while the program still runs (the document itself is
  // deleted after the event).
  Release();
  fw::Document::OnCloseDocument();
}

void CTolvarDoc::Serialize(fw::Archive& ar) {
  // The card reads and writes the configuration itself, so one must exist before either direction.
  // If none can be made, loading takes nothing in and saving writes nothing.
  if (!m_pCard) CreateCard();
  if (ar.IsLoading()) {
    // A configuration being loaded ends a running video hand-shake.
    if (fw::Hwnd lorcam = fw::FindWindow({}, "Lorcam")) fw::PostMessage(lorcam, fw::WM_CLOSE, 0, 0);
    g_bVideoRecording = false;
    if (!m_pCard) return;
    // The card works on a text archive of its own: loading hands it the file's whole text, and
    // saving collects the whole text before it is written in one piece.
    StringArchive text(ar.GetText());
    m_pCard->Serialize(text);
    return;
  }
  if (!m_pCard) return;
  StringArchive text;
  m_pCard->Serialize(text);
  ar.WriteString(text.Text());
}

void CTolvarDoc::DeleteContents() {
  if (m_pCard) {
    const int type = AppCardType();
    // Cards of these three types are kept and only lose their channels. For every other type the
    // card is deleted and made anew, and if the factory refuses the deletion the old card stays.
    if (type == CardType::ZavaVoz4 || type == CardType::CanVector || type == CardType::CanKvaser) {
      m_pCard->ClearChannels();
      UpdateAllViews(nullptr, HINT_MODULE_TABS);
    } else if (DeleteCard()) {
      CreateCard();
    }
    UpdateAllViews(nullptr, HINT_REFRESH);
  }
  CloseErrorList();
  CloseCANViewer();
}

// ---------------------------------------------------------------------------------------
// Layout

void CTolvarDoc::ArrangeViews(const fw::Rect& rect) {
  const std::vector<fw::ViewBase*>& views = GetViews();
  int formHeight = 0;
  bool showParameters = App() ? App()->m_bShowParameters : true;
  // Views are told apart by position: the first is the control form, the second the channel table
  // that OpenTableFrame adds after it. Further views are left where they are.
  for (std::size_t i = 0; i < views.size() && i < 2; ++i) {
    fw::ViewBase* view = views[i];
    fw::FrameWnd* frame = view->GetParentFrame();
    if (!frame) continue;
    if (i == 0) {
      auto* form = dynamic_cast<fw::FormView*>(view);
      const fw::Size size = form ? form->GetTotalSize() : fw::Size();
      // The frame is given the form's full size and then fitted around it, so its real height is
      // known only afterwards. It is read back for placing the table, with the form's own size as
      // the fallback when the frame reports nothing.
      frame->MoveWindow(rect.left, rect.top, size.cx, size.cy);
      if (form) form->ResizeParentToFit(false);
      fw::Rect placed;
      frame->GetWindowRect(&placed);
      formHeight = placed.Height() > 0 ? placed.Height() : size.cy;
      g_nControlFormWidth = placed.Width() > 0 ? placed.Width() : size.cx;
    } else {
      const int width = rect.right - rect.left - 5;
      // In an area of 1000 by 700 at 0, 0 with a form 200 high, the table goes to 0, 210 with a
      // size of 995 by 485 and so ends at 695, 5 above the lower edge. With the form hidden it
      // starts at 0 and is 695 high.
      if (showParameters)
        frame->MoveWindow(0, formHeight + rect.top + 10, width,
                          (rect.bottom - rect.top) - formHeight - 15);
      else
        frame->MoveWindow(0, rect.top, width, rect.bottom - rect.top - 5);
      frame->SetWindowPos(fw::wndTop, 0, 0, 0, 0,
                          fw::SWP_NOMOVE | fw::SWP_NOSIZE | fw::SWP_NOACTIVATE);
    }
  }
}

void CTolvarDoc::CheckConfiguration() {
  // The check publishes the channels: never while any configuration measures.
  if (!m_pCard || AnyMeasuring()) return;
  // An older list is closed first, so that a configuration that now passes leaves no outdated
  // errors on the screen. True from PrepareChannels means nothing to report; otherwise the list
  // goes before the single message.
  CloseErrorList();
  int count = 0;
  std::string message;
  if (m_pCard->PrepareChannels(count, message, false)) return;
  PostToMainWnd(WM_BRING_TO_FRONT);
  if (!m_pCard->m_ErrorList.empty())
    ShowErrorList();
  else if (!message.empty())
    ShowText(message);
}

void CTolvarDoc::ShowErrorList() {
  if (!m_pCard) return;
  if (!m_pErrorList) {
    // The window comes from a registered factory on first use and is then kept and refilled. With
    // no factory, or when it makes no window, nothing is shown.
    const auto& make = GetCardWindowFactories().errorList;
    if (!make || !(m_pErrorList = make())) return;
  }
  m_pErrorList->FillList(m_pCard->m_ErrorList, m_pCard->m_WarningList);
  m_pErrorList->ShowList();
}

void CTolvarDoc::CloseErrorList() {
  if (!m_pErrorList) return;
  m_pErrorList->CloseList();
  m_pErrorList.reset();
}

void CTolvarDoc::DeleteChannels(int channel) {
  // The acquisition thread reads the records while it measures.
  if (!m_pCard || m_pCard->IsRunning()) return;
  std::vector<int> rows;
  // A selection takes precedence and the channel argument is then ignored. The argument counts
  // only when nothing is selected, and a channel without a record ends the command before any
  // question is asked.
  if (m_pCard->GetSelectedChannels(rows) > 0) {
    if (fw::MessageBox(3092, fw::MB_YESNO | fw::MB_ICONQUESTION) != fw::IDYES) return;
    for (int r : rows) m_pCard->ToggleChannelSelection(r, fw::MK_CONTROL);  // the selection goes
    // The rows are cleared in reverse: 2, 5 and 7 go as 7, 5, 2. Row numbers still to come then
    // stay right even if clearing a row moves those behind it.
    for (auto r = rows.rbegin(); r != rows.rend(); ++r) m_pCard->ClearChannel(*r);
  } else {
    if (!m_pCard->GetChanDef(channel)) return;
    if (fw::MessageBox(3132, fw::MB_YESNO | fw::MB_ICONQUESTION) != fw::IDYES) return;
    m_pCard->ClearChannel(channel);
  }
  SetModifiedFlag(true);
  UpdateAllViews(nullptr, HINT_REFRESH);
}

// ---------------------------------------------------------------------------------------
// Option commands

void CTolvarDoc::MapOptionCommands() {
  MapCommand(ID_DATA_LOSS_TIMEOUT, [this] { OnDataLossTimeout(); });
  MapCommand(ID_AUTOSTART_ZARVESK, [this] { OnZarveskAutostart(); });
  // The acquisition thread reads the analysis settings while it measures.
  MapUpdateCommandUI(ID_AUTOSTART_ZARVESK,
                     [this](fw::CmdUI* ui) { ui->Enable(m_pCard && !IsMeasuring()); });
  // Shown for the card types that have them (the main frame's rule).
  MapCommand(ID_MEASUREMENT_COMMENT, [this] {
    if (m_pCard) m_pCard->ShowCommentEditor();
  });
  MapCommand(ID_MODULE_WINDOW, [this] {
    if (m_pCard) m_pCard->ShowModuleWindow();
  });
  MapCommand(ID_DVM, [this] { OpenDvm(0); });
  // The GPS channels of the card types that record them (the main frame's rule shows it).
  MapCommand(ID_INCLUDE_GPS, [this] {
    if (!m_pCard || IsMeasuring()) return;
    m_pCard->ToggleGPS();
    SetModifiedFlag(true);
    UpdateAllViews(nullptr, HINT_MODULE_TABS);
    UpdateAllViews(nullptr, HINT_REFRESH);
  });
  MapUpdateCommandUI(ID_INCLUDE_GPS, [this](fw::CmdUI* ui) {
    const bool shown = CMainFrame::IsCardCommandShown(ID_INCLUDE_GPS, AppCardType());
    ui->Show(shown);
    ui->Enable(shown && m_pCard && !AnyMeasuring());
    ui->SetCheck(shown && m_pCard && m_pCard->bIncludeGPS ? 1 : 0);
  });
  MapUpdateCommandUI(ID_DVM, [this](fw::CmdUI* ui) { ui->Enable(CanOpenDvm()); });
}

bool CTolvarDoc::CanOpenDvm() const {
  // The CAN and ZAVaVoz 4 cards have no single values to show.
  const int type = AppCardType();
  return m_pCard && type != CardType::CanVector && type != CardType::CanKvaser &&
         type != CardType::ZavaVoz4 && !AnyMeasuring();
}

void CTolvarDoc::OpenDvm(int channel) {
  // The enabling rule is applied again here, because the function can be called with a channel
  // from elsewhere than the menu entry, which passes 0.
  if (!CanOpenDvm()) return;
  CCard& card = *m_pCard;
  if (!card.LoadSingleValueDriver()) {
    fw::LogLine("the voltmeter: the card has no single-value reading");
    return;
  }
  {
    // The plug-in is the voltmeter's while it is open: no start may bind it meanwhile.
    BusyScope busy(*this);
    // The inner block destroys the dialog before UnloadDriver runs, so the window never outlives
    // the driver it reads from.
    CDlgDVM dlg(card, channel, DialogOwner());
    dlg.DoModal();
  }
  card.UnloadDriver();
}

void CTolvarDoc::OnDataLossTimeout() {
  CDlgDataLossTimeout dlg(DialogOwner());
  // The dialog's value is unsigned, and a negative setting would turn into a huge number. A stored
  // 0 or -5 is therefore shown as 1, and that 1 is kept if the user confirms. The profile gets the
  // value in Release.
  dlg.m_nTimeout = static_cast<unsigned>(m_nDataLossTimeout > 0 ? m_nDataLossTimeout : 1);
  if (dlg.DoModal() == fw::IDOK) m_nDataLossTimeout = static_cast<int>(dlg.m_nTimeout);
}

void CTolvarDoc::OnZarveskAutostart() {
  if (!m_pCard || IsMeasuring()) return;
  CCard& card = *m_pCard;
  CDlgZarveskAutostart dlg(DialogOwner());
  dlg.m_nStartCondition = card.ZarveskAutoStart;
  dlg.m_strDocument = card.ZarveskFileName;
  dlg.m_bPlayVideo = card.ZarveskPlayVideo ? 1 : 0;
  if (dlg.DoModal() != fw::IDOK) return;
  // A start condition outside 0 to 2 is dropped and the card keeps its old one, while the document
  // name and the video option are taken over in any case.
  if (dlg.m_nStartCondition >= 0 && dlg.m_nStartCondition <= 2)
    card.ZarveskAutoStart = dlg.m_nStartCondition;
  card.ZarveskFileName = dlg.m_strDocument;
  card.ZarveskPlayVideo = dlg.m_bPlayVideo != 0;
  SetModifiedFlag(true);
}

// ---------------------------------------------------------------------------------------
// Remote codes

void CTolvarDoc::WriteAnalogOut(int channel, double volts) {
  // This and the calls below pass a remote request on to the card and do nothing when there is
  // none. ReadDigitalIn then answers 0, which a caller cannot tell from an input that reads 0.
  if (m_pCard) m_pCard->WriteAnalogOut(channel, volts);
}
void CTolvarDoc::WriteDigitalOut(int channel, int value) {
  if (m_pCard) m_pCard->WriteDigitalOut(channel, value);
}
int CTolvarDoc::ReadDigitalIn(int channel) { return m_pCard ? m_pCard->ReadDigitalIn(channel) : 0; }
void CTolvarDoc::SetOption(int value) {
  if (m_pCard) m_pCard->SetOption(value);
}
void CTolvarDoc::ShowChannel(int mode, int channel) {
  if (m_pCard) m_pCard->ShowChannel(mode, channel);
}

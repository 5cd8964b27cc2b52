/*
 * Runs the recorder's main window: it passes messages and commands to the active configuration,
 * watches running measurements and keeps the window's place between runs. The constructor binds
 * ids to handlers, and those that need a document look it up afresh at each call. OnCreate builds
 * the bars and starts a one-second timer that drives the status text, the blinking button and the
 * data-loss watchdog. Timers and the remote box post measurement starts as commands instead of
 * calling the document. DestroyWindow stores the placement only once ShowWithStoredPlacement has
 * run.
 */
#include "MainFrame.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>

#include "AcqTables.h"
#include "App.h"
#include "Card.h"
#include "CommandIds.h"
#include "DlgAutostart.h"
#include "DlgMicLevel.h"
#include "KXDLL.h"
#include "Log.h"
#include "Menu.h"
#include "MessageBox.h"
#include "NotifyCode.h"
#include "RecorderGlobals.h"
#include "RemoteControlBox.h"
#include "Resources.h"
#include "SoundInput.h"
#include "TextUtil.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"
#include "TolvarIds.h"
#include "View.h"
#include "ZavaVoz4Services.h"

bool g_bPlatformNT = true;

const fw::Rect CMainFrame::kDefaultRect(10, 10, 500, 400);

namespace {

constexpr const char* kSection = "Window size";
// What the profile holds when the program never ran.
constexpr const char* kRectDefaultText = "0000,0000,0763,0407";

// Ties a card command of the hardware menu to the plug-in it needs. OnInitHardwareMenu removes the
// commands whose plug-in is absent; a plug-in with two commands, such as PLUGIN_DSP, takes two
// rows.
struct HardwareEntry {
  PluginId plugin;
  int command;
};
const HardwareEntry kHardwareEntries[] = {
    {PLUGIN_DSP, ID_CARD_QZDSP},           {PLUGIN_DSP, ID_CARD_QZDSP32},
    {PLUGIN_TBX27, ID_CARD_TBX27},         {PLUGIN_DT, ID_CARD_DT},
    {PLUGIN_DTVTBS, ID_CARD_DTVTBS},       {PLUGIN_NOLAR, ID_CARD_NOLAR},
    {PLUGIN_DEMO, ID_CARD_DEMO},           {PLUGIN_MGC, ID_CARD_MGC},
    {PLUGIN_MC, ID_CARD_MULTICHOICE},      {PLUGIN_CANVECTOR, ID_CARD_CANVECTOR},
    {PLUGIN_CANKVASER, ID_CARD_CANKVASER}, {PLUGIN_VOZA, ID_CARD_ZAVAVOZ4},
    {PLUGIN_FLEXRAY, ID_CARD_FLEXRAY}};

CTolvarApp* App() { return CTolvarApp::Get(); }

// The size a first start gives the window: the control form and a good part of the
// channel table beside and below it.
constexpr int kFirstStartWidth = 1024;
constexpr int kFirstStartHeight = 720;

// Menu entries and tool-bar buttons of card families, and the card types that show them
// (the rules of the document's commands; a later handler of the document answers first).
const int kCardCommandIds[] = {
    ID_MGC_READ,      ID_SCAN_HARDWARE,  ID_SCAN_HARDWARE2,      ID_PROGRAM_MODULES,
    ID_CAN_VIEWER,    ID_FREE_CAN_TABLE, ID_MODULE_WINDOW,       ID_NAVIGATOR,
    ID_AUTO_ZERO,     ID_INCLUDE_GPS,    ID_MEASUREMENT_COMMENT, ID_TEST_CAN_MESSAGE,
    ID_MODULES_AMONG, ID_PLAY_CH10};

}  // namespace

// Decides from the card type alone. An id without a case counts as shown, so a new card command
// needs a case here and an entry in kCardCommandIds before it can be hidden.
bool CMainFrame::IsCardCommandShown(int id, int type) {
  using namespace CardType;
  const bool can = type == CanVector || type == CanKvaser;
  switch (id) {
    case ID_MGC_READ: return type == Mgc;
    case ID_SCAN_HARDWARE:
    case ID_SCAN_HARDWARE2:
    case ID_PROGRAM_MODULES: return can || type == ZavaVoz4;
    // The MGC and Multichoice cards show it while their CAN mode is on; those card
    // classes bring that rule with them.
    case ID_CAN_VIEWER: return can;
    case ID_FREE_CAN_TABLE: return can;
    case ID_MODULE_WINDOW:
    case ID_AUTO_ZERO:
    case ID_MEASUREMENT_COMMENT:
    case ID_MODULES_AMONG:
    case ID_PLAY_CH10: return type == ZavaVoz4;
    case ID_INCLUDE_GPS: return type == Multichoice || type == ZavaVoz4 || type == FlexRay;
    case ID_NAVIGATOR:  // reached from the menu and the views, never from the tool bar
    case ID_TEST_CAN_MESSAGE: return false;
    default: return true;
  }
}

// The lambdas run long after construction, at times when no document, card or application may
// exist, so each one that needs such an object tests for it first.
CMainFrame::CMainFrame() {
  MapMessage(WM_INIT_HARDWARE_MENU,
             [this](fw::WParam, fw::LParam) { return OnInitHardwareMenu(); });
  MapMessage(WM_MODIFIED, [this](fw::WParam, fw::LParam) -> fw::LResult {
    if (CTolvarDoc* doc = GetActiveDoc()) doc->SetModifiedFlag(true);
    return 0;
  });
  MapMessage(WM_BRING_TO_FRONT, [this](fw::WParam, fw::LParam) { return OnBringToFront(); });
  // A CAN viewer closed itself (lParam: its window): its document deletes it.
  MapMessage(WM_CAN_VIEWER_CLOSED, [](fw::WParam, fw::LParam viewer) -> fw::LResult {
    if (CTolvarApp* app = App())
      for (CTolvarDoc* doc : app->GetDocuments())
        doc->OnCANViewerClosed(static_cast<fw::Hwnd>(viewer));
    return 0;
  });
  MapMessage(WM_VIDEO_SWITCH, [this](fw::WParam, fw::LParam) -> fw::LResult {
    // The video recorder switch of the active configuration, under its own rule.
    SendCommand(ID_VIDEO_RECORDER);
    return 0;
  });
  MapMessage(WM_SHOW_CHANNEL, [this](fw::WParam mode, fw::LParam channel) -> fw::LResult {
    if (CTolvarDoc* doc = GetActiveDoc())
      doc->ShowChannel(static_cast<int>(mode), static_cast<int>(channel));
    return 0;
  });
  MapMessage(WM_PROGRAMMING_STATE, [this](fw::WParam w, fw::LParam) -> fw::LResult {
    // A wParam of 1 reports modules that still wait for programming; any other value counts as
    // programmed.
    SetModulesProgrammed(w != 1);
    return 0;
  });
  MapMessage(WM_ADD_MARKER, [this](fw::WParam, fw::LParam) -> fw::LResult {
    if (CTolvarDoc* doc = GetActiveDoc(); doc && doc->GetCard()) doc->GetCard()->AddMarker();
    return 0;
  });
  MapMessage(WM_TAKE_COMMENT, [this](fw::WParam, fw::LParam) -> fw::LResult {
    if (CTolvarDoc* doc = GetActiveDoc(); doc && doc->GetCard()) doc->GetCard()->TakeCommentText();
    return 0;
  });
  MapMessage(WM_EXCOMMAND, [this](fw::WParam w, fw::LParam l) { return OnExternalCommand(w, l); });
  MapMessage(WM_CHECK_UNATTENDED_START, [](fw::WParam, fw::LParam) -> fw::LResult {
    if (CTolvarApp* app = App()) app->CheckUnattendedStart();
    return 0;
  });

  // The remote control box stays off: its command is never enabled, and the stored
  // "Remote" value is not applied at start.
  MapCommand(ID_REMOTE_BOX, [this] { OnRemoteBoxCommand(); });
  MapUpdateCommandUI(ID_REMOTE_BOX, [this](fw::CmdUI* ui) {
    ui->Enable(false);
    ui->SetCheck(m_bRemoteBoxOn ? 1 : 0);
  });
  MapCommand(ID_CAN_RAW, [this] { OnCanRaw(); });
  MapUpdateCommandUI(ID_CAN_RAW, [this](fw::CmdUI* ui) {
    ui->Enable(GetActiveDoc() != nullptr && App() && App()->m_nCardType == CardType::ZavaVoz4);
    ui->SetCheck(g_bCANRawRecording ? 1 : 0);
  });
  MapCommand(ID_TIMED_RESTART_SETTINGS, [this] { OnTimedRestartSettings(); });
  MapCommand(ID_SOUND_RECORDER, [this] { OnSoundRecorder(); });
  MapUpdateCommandUI(ID_SOUND_RECORDER, [this](fw::CmdUI* ui) {
    CTolvarDoc* doc = GetActiveDoc();
    // Locked while any configuration measures, not just the active one.
    ui->Enable(doc && doc->GetCard() && App() && !App()->IsAnyMeasuring());
    ui->SetCheck(g_bSoundRecorder ? 1 : 0);
  });
  // Commands of card families are hidden for the card types that do not have them.
  for (int id : kCardCommandIds) {
    // The id is captured by value, since the loop variable no longer exists when the handler runs.
    MapUpdateCommandUI(id, [id](fw::CmdUI* ui) {
      const bool shown = IsCardCommandShown(id, App() ? App()->m_nCardType : 0);
      ui->Show(shown);
      // A command that fits the card but has no handler at the moment stays visible and grey.
      ui->Enable(shown && ui->HandlerFound());
    });
  }
  MapCommand(ID_SOUND_LEVEL, [this] { OnSoundLevel(); });
  MapCommand(ID_TIMED_RESTART, [this] { OnTimedRestart(); });
  // The check mark covers both states of the timed restart, waiting for its settings (1) and set
  // up (2).
  MapUpdateCommandUI(ID_TIMED_RESTART,
                     [this](fw::CmdUI* ui) { ui->SetCheck(m_nTimedRestartState != 0 ? 1 : 0); });
}

CMainFrame::~CMainFrame() { m_pRemoteBox.reset(); }

bool CMainFrame::PreCreateWindow(fw::CreateStruct& cs) {
  cs.className = "TolvarWnd";
  return fw::MdiFrameWnd::PreCreateWindow(cs);
}

int CMainFrame::OnCreate() {
  if (fw::App* app = fw::App::Current()) {
    g_bCANRawRecording = app->GetProfileInt(kSection, "CanRaw", 0) != 0;
    // "Remote" is read and kept for the next save, but the box starts off.
    (void)app->GetProfileInt(kSection, "Remote", 0);
  }
  if (fw::MdiFrameWnd::OnCreate() == -1) return -1;
  SetMdiClientBackground(fw::GetSysColor(fw::COLOR_BTNFACE));
  if (!m_wndToolBar.CreateEx(this, fw::TBSTYLE_FLAT,
                             fw::WS_CHILD | fw::WS_VISIBLE | fw::CBRS_TOP | fw::CBRS_GRIPPER |
                                 fw::CBRS_TOOLTIPS | fw::CBRS_FLYBY | fw::CBRS_SIZE_DYNAMIC) ||
      !m_wndToolBar.LoadToolBar(IDR_MAINFRAME)) {
    fw::LogLine("the tool bar could not be created");
    return -1;
  }
  // The blinking twin of the programming button shows only while modules wait.
  m_wndToolBar.HideButton(ID_PROGRAM_MODULES_BLINK, true);
  static const int kIndicators[] = {fw::ID_SEPARATOR, fw::ID_INDICATOR_CAPS, fw::ID_INDICATOR_NUM,
                                    fw::ID_INDICATOR_SCRL};
  if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(kIndicators, 4)) {
    fw::LogLine("the status bar could not be created");
    return -1;
  }
  EnableDocking(fw::CBRS_ALIGN_ANY);
  m_wndToolBar.EnableDocking(fw::CBRS_ALIGN_ANY);
  DockControlBar(&m_wndToolBar);
  g_bPlatformNT = true;
  // OnDeviceTimer counts these ticks as seconds for the data-loss timeout, so another interval
  // would change what that timeout means.
  SetTimer(kTimerDevice, 1000);
  // Focus changes of the whole program: the layer has no message for them.
  if (auto* gui = qobject_cast<QGuiApplication*>(QGuiApplication::instance()); gui && Widget()) {
    // Widget() is the context object: Qt drops the connection when it is destroyed, so the lambda
    // is not called through a stale pointer afterwards.
    QObject::connect(
        gui, &QGuiApplication::applicationStateChanged, Widget(),
        [this](Qt::ApplicationState state) { OnActivateApp(state == Qt::ApplicationActive); });
  }
  return 0;
}

// Saves the window state and settings while the window still exists, then lets the base class
// destroy it. A frame that was never created skips the saving, so the profile keeps its values.
bool CMainFrame::DestroyWindow() {
  if (IsCreated()) {
    SetRemoteBox(false);
    KillTimer(kTimerDevice);
    KillTimer(kTimerRestart);
    fw::App* app = fw::App::Current();
    fw::WindowPlacement wp;
    // Without the m_bPlacementRestored test, a frame that ends before its stored placement was
    // applied would overwrite the profile with its creation size.
    if (app && m_bPlacementRestored && GetWindowPlacement(&wp)) {
      int maximized = 0, icon = 0;
      if (wp.showCmd == fw::SW_SHOWMAXIMIZED) {
        maximized = 1;
      } else if (wp.showCmd == fw::SW_SHOWMINIMIZED || wp.showCmd == fw::SW_MINIMIZE ||
                 wp.showCmd == fw::SW_SHOWMINNOACTIVE) {
        // For a minimized window this records what it would return to, so one minimized from full
        // size opens maximized at the next start.
        maximized = (wp.flags & fw::WPF_RESTORETOMAXIMIZED) ? 1 : 0;
        icon = 1;
      }
      // The normal position is the restored rectangle even while the window is maximized or
      // minimized, so the next start has a size to return to.
      const fw::Rect& r = wp.rcNormalPosition;
      app->WriteProfileString(kSection, "Rechteck",
                              FormatC("%04d %04d %04d %04d", r.left, r.top, r.right, r.bottom));
      app->WriteProfileInt(kSection, "icon", icon);
      app->WriteProfileInt(kSection, "maximized", maximized);
    }
    if (app) {
      app->WriteProfileInt(kSection, "Remote", m_bRemoteBoxOn ? 1 : 0);
      app->WriteProfileInt(kSection, "CanRaw", g_bCANRawRecording ? 1 : 0);
    }
  }
  // Users of the global handle must not find a destroyed window. The comparison leaves the handle
  // alone if it names another one.
  if (g_hMainWnd == GetSafeHwnd()) g_hMainWnd = 0;
  return fw::MdiFrameWnd::DestroyWindow();
}

// ---------------------------------------------------------------------------------------
// Placement and layout

bool CMainFrame::ParsePlacementRect(const std::string& text, fw::Rect* rect) {
  // The result is written at the very end, so a refused text leaves the caller's rectangle
  // untouched. For example 10, 10, 510, 410 passes, while 500, 10, 10, 410 is refused because its
  // right edge lies left of its left edge.
  fw::Rect r;
  if (!fw::RectFromText(text, &r)) return false;
  // The limit applies to each edge, so width and height stay at or below 64,000 and cannot
  // overflow an int.
  constexpr int kLimit = 32000;
  for (int v : {r.left, r.top, r.right, r.bottom})
    if (v < -kLimit || v > kLimit) return false;
  if (r.right <= r.left || r.bottom <= r.top) return false;
  *rect = r;
  return true;
}

// Picks one of three rectangles: a centred one when the profile holds none, the stored one when it
// is usable, and kDefaultRect when it is not or when there is no application object.
void CMainFrame::ShowWithStoredPlacement() {
  fw::App* app = fw::App::Current();
  fw::Rect r = kDefaultRect;
  bool maximized = false;
  if (app && app->GetProfileString(kSection, "Rechteck", "").empty()) {
    // The first start: in the middle of the screen, large enough for the form and table.
    const fw::Rect area = fw::GetWorkArea(fw::Rect(0, 0, 1, 1));
    // The 40 leaves a margin on small screens: a work area of 1024 by 768 gives a window of 984 by
    // 720.
    r = fw::CentreOnScreen(std::min(kFirstStartWidth, area.Width() - 40),
                           std::min(kFirstStartHeight, area.Height() - 40), area.TopLeft());
  } else if (app) {
    const std::string text = app->GetProfileString(kSection, "Rechteck", kRectDefaultText);
    if (!text.empty() && !ParsePlacementRect(text, &r)) {
      fw::LogLine("the stored window rectangle \"%s\" is not usable; the default is taken",
                  text.c_str());
      r = kDefaultRect;
    }
    (void)app->GetProfileInt(kSection, "icon", 0);
    maximized = app->GetProfileInt(kSection, "maximized", 0) != 0;
  }
  fw::WindowPlacement wp;
  wp.flags = maximized ? fw::WPF_RESTORETOMAXIMIZED : fw::WPF_SETMINPOSITION;
  // The stored icon value has no influence here: a program closed while minimized opens normal or
  // maximized.
  wp.showCmd = maximized ? fw::SW_SHOWMAXIMIZED : fw::SW_SHOWNORMAL;
  wp.ptMinPosition = fw::Point(0, 0);
  wp.rcNormalPosition = r;
  SetWindowPlacement(&wp);
  // From here on DestroyWindow may store the placement.
  m_bPlacementRestored = true;
}

void CMainFrame::OnSize(unsigned type, int cx, int cy) {
  fw::MdiFrameWnd::OnSize(type, cx, cy);
  ArrangeWindows();
}

// Size messages can come before the client window or the application exists; the call then does
// nothing. The area handed on starts at 0,0 because child windows are placed relative to the
// client window.
void CMainFrame::ArrangeWindows() {
  CTolvarApp* app = App();
  fw::Wnd* client = GetMdiClient();
  if (!app || !client || !client->IsCreated()) return;
  const fw::Rect r = client->GetClientRect();
  app->ArrangeDocuments(fw::Rect(0, 0, r.Width(), r.Height()));
}

// Null when no child is active, when it has no view, or when its document is of another class;
// callers must test the result.
CTolvarDoc* CMainFrame::GetActiveDoc() const {
  fw::MdiChildWnd* child = MDIGetActive();
  if (!child) return nullptr;
  fw::ViewBase* view = child->GetActiveView();
  return view ? dynamic_cast<CTolvarDoc*>(view->GetDocument()) : nullptr;
}

// ---------------------------------------------------------------------------------------
// Messages

fw::LResult CMainFrame::OnInitHardwareMenu() {
  RecalcLayout();
  ArrangeWindows();
  CTolvarApp* app = App();
  fw::Menu* bar = GetMenu();
  // Submenus are counted from 0, so this is the fourth one of the bar. If the order of the menus
  // changes, this number must follow.
  fw::Menu* hardware = bar ? bar->GetSubMenu(3) : nullptr;
  // Returning here leaves m_bMenusPruned unset, so a later message can still do the pruning.
  if (!app || !hardware) return 0;
  for (const HardwareEntry& e : kHardwareEntries)
    if (!app->m_bPluginPresent[e.plugin]) hardware->DeleteMenu(e.command, fw::MF_BYCOMMAND);
  hardware->DeleteMenu(ID_CARD_VOZASYSTEMS, fw::MF_BYCOMMAND);
  if (app->m_bPluginPresent[PLUGIN_TELEMETER])
    hardware->ModifyMenu(ID_CARD_DT, fw::MF_BYCOMMAND | fw::MF_STRING, ID_CARD_DT, "TelemeterUSB1");
  // Done once, for the card type set at that moment; the handler does not put entries back if the
  // type changes afterwards.
  if (!m_bMenusPruned) {
    // The CAN controller settings belong to the card types with CAN ports.
    m_bMenusPruned = true;
    const int type = app->m_nCardType;
    if (type != CardType::Multichoice && type != CardType::CanVector && type != CardType::CanKvaser)
      bar->DeleteMenu(ID_CAN_CONTROLLER, fw::MF_BYCOMMAND);
    if (type != CardType::CanVector && type != CardType::CanKvaser)
      bar->DeleteMenu(ID_CAN_TRIGGER_MODULE, fw::MF_BYCOMMAND);
    if (type != CardType::ZavaVoz4) bar->DeleteMenu(ID_DATA_LOSS_TIMEOUT, fw::MF_BYCOMMAND);
  }
  return 0;
}

fw::LResult CMainFrame::OnBringToFront() {
  // The layer's front request shows, restores and raises the frame with what it holds.
  return fw::MdiFrameWnd::DefWindowProc(fw::WM_FW_BRINGTOFRONT, 0, 0);
}

// Records whether modules still wait for programming; OnDeviceTimer does the blinking from that
// flag. A repeated "not programmed" report returns early.
void CMainFrame::SetModulesProgrammed(bool programmed) {
  const bool notProgrammed = !programmed;
  if (notProgrammed && m_bModulesNotProgrammed) return;
  m_bModulesNotProgrammed = notProgrammed;
  // Blinking can end in either phase, so both buttons are set explicitly: the twin hidden, the
  // normal one visible.
  if (!notProgrammed) {
    m_wndToolBar.HideButton(ID_PROGRAM_MODULES_BLINK, true);
    m_wndToolBar.HideButton(ID_PROGRAM_MODULES, false);
  }
}

// Acts when the program loses the focus, and leaves the published channels alone while any
// configuration measures.
void CMainFrame::OnActivateApp(bool active) {
  if (active) return;
  CTolvarDoc* doc = GetActiveDoc();
  CTolvarApp* app = App();
  if (!doc || !doc->GetCard() || (app && app->IsAnyMeasuring())) return;
  // The display shows what the configuration holds now.
  doc->GetCard()->PublishChannels();
  // Sent after publishing, so that a receiver that reads at once finds the new channels.
  BroadcastNotify(NOTIFY_CHANNELS, 1);
}

// Each early return keeps the window open. The question about unprogrammed modules comes first, so
// answering no leaves a cell edit untouched; the edit is ended before the check for a running
// measurement, which may still refuse the close.
void CMainFrame::OnClose() {
  CTolvarApp* app = App();
  if (CTolvarDoc* doc = GetActiveDoc()) {
    if (m_bModulesNotProgrammed &&
        fw::MessageBox(IDS_MODULES_NOT_PROGRAMMED, fw::MB_YESNO | fw::MB_ICONQUESTION) != fw::IDYES)
      return;
    if (doc->GetCard()) doc->GetCard()->EndCellEdit(true);
  }
  // Any configuration that measures keeps the program open (one recording on the
  // device's own media alone excepted: no acquisition thread works on the card then).
  if (CTolvarDoc* measuring = app ? app->GetMeasuringDocument() : nullptr) {
    if (!measuring->GetCard()->RecordsOnDevice()) {
      fw::MessageBox(IDS_MEASUREMENT_RUNNING, fw::MB_OK | fw::MB_ICONEXCLAMATION);
      return;
    }
  }
  fw::MdiFrameWnd::OnClose();
}

// ---------------------------------------------------------------------------------------
// Timers

void CMainFrame::OnTimer(std::uintptr_t id) {
  switch (id) {
    case kTimerDevice: OnDeviceTimer(); break;
    case kTimerRestart:
      // Refused by the start's rule while a measurement runs.
      PostMessage(fw::WM_COMMAND, ID_START_MEASUREMENT, 0);
      break;
    case kTimerRemoteBox: OnRemoteBoxTick(); break;
    // Timers with other ids are left to the base class.
    default: fw::MdiFrameWnd::OnTimer(id);
  }
}

// Follows the measuring document, which need not be the active one. m_bMeasurementMessage
// remembers that the text in the status bar came from here, so it is cleared once at the end and
// later messages of others are not wiped each second.
void CMainFrame::ShowMeasurementMessage() {
  CTolvarApp* app = App();
  CTolvarDoc* doc = app ? app->GetMeasuringDocument() : nullptr;
  CCard* card = doc ? doc->GetCard() : nullptr;
  if (!card || !card->IsRunning()) {
    if (m_bMeasurementMessage) SetMessageText("");
    m_bMeasurementMessage = false;
    return;
  }
  // The card's own state text (what the display shows of it), else that it measures.
  std::string state = card->GetStatusText();
  if (state.empty()) state = fw::LoadString(IDS_MEASURING);
  const std::string file = card->GetDataFileName();
  std::string text = state;
  if (!file.empty()) {
    text = fw::LoadString(IDS_MEASURING_FILE);
    // The parts fill the marks in order, state first and file name second: with a pattern of "%s:
    // %s", "Running" and "a.dat" give "Running: a.dat". A pattern with one mark shows just the
    // state.
    for (const std::string* part : {static_cast<const std::string*>(&state), &file})
      if (const std::size_t mark = text.find("%s"); mark != std::string::npos)
        text.replace(mark, 2, *part);
  }
  m_bMeasurementMessage = true;
  // The comparison avoids setting an unchanged text again at each tick.
  if (m_wndStatusBar.IsCreated() && m_wndStatusBar.GetPaneText(0) != text) SetMessageText(text);
}

// Updates the status text for every card type, then splits by type: FlexRay and CAN cards go
// straight to the watchdog, ZavaVoz4 also gets the blinking button and the state text, and other
// cards stop here.
void CMainFrame::OnDeviceTimer() {
  ShowMeasurementMessage();
  CTolvarApp* app = App();
  // The FlexRay and CAN cards' frames follow their bus: when the bus brings nothing (it
  // stopped, or never carries the CAN trigger identifier), the watchdog ends it.
  if (app && (app->m_nCardType == CardType::FlexRay || app->m_nCardType == CardType::CanVector ||
              app->m_nCardType == CardType::CanKvaser)) {
    WatchForDataLoss();
    return;
  }
  if (!app || app->m_nCardType != CardType::ZavaVoz4) return;
  if (m_bModulesNotProgrammed) {
    // The phase flips at each tick and the two buttons are hidden in turn, so one of them stays
    // visible and a full blink takes two seconds.
    m_bBlinkPhase = !m_bBlinkPhase;
    m_wndToolBar.HideButton(ID_PROGRAM_MODULES_BLINK, !m_bBlinkPhase);
    m_wndToolBar.HideButton(ID_PROGRAM_MODULES, m_bBlinkPhase);
  }
  CTolvarDoc* doc = GetActiveDoc();
  CCard* card = doc ? doc->GetCard() : nullptr;
  if (!card || !card->IsRunning()) {
    // The watchdog counts only while samples are expected.
    m_nDataLossSeconds = 0;
    return;
  }
  KX_SetState(card->GetStatusText().c_str());
  CZavaVoz4Services* voza = ZavaVoz4ServicesOf(card);
  // In these two cases a lack of samples does not stop the measurement.
  if (card->StorageMode == 2 || (voza && voza->IsBusOnly())) return;
  WatchForDataLoss();
}

// Expects one call per second. A tick that finds samples starts the count again; with a timeout of
// 5, the fifth silent tick in a row stops the card.
void CMainFrame::WatchForDataLoss() {
  CTolvarDoc* doc = GetActiveDoc();
  CCard* card = doc ? doc->GetCard() : nullptr;
  if (!card || !card->IsRunning()) {
    m_nDataLossSeconds = 0;
    return;
  }
  // The count is at least 1 after this, so a timeout of 0 or less never matches and the watchdog
  // stays off.
  ++m_nDataLossSeconds;
  if (g_nSamplesReceived.load() != 0) {
    // Set back to 0 so that the next tick sees only samples that arrived in between.
    g_nSamplesReceived = 0;
    m_nDataLossSeconds = 0;
  } else if (m_nDataLossSeconds == doc->m_nDataLossTimeout) {
    fw::LogLine("no samples for %d s; the measurement is stopped", m_nDataLossSeconds);
    card->StopOnDataLoss();
    card->ClearRunning();
  }
}

// The state is 0 for off, 1 for waiting for its settings and 2 for set up. This command leads from
// 0 to 1 and from 2 back to 0, ending the timer; in state 1 it changes nothing.
// OnTimedRestartSettings makes the step from 1 to 2.
void CMainFrame::OnTimedRestart() {
  if (m_nTimedRestartState == 2) {
    KillTimer(kTimerRestart);
    m_nTimedRestartState = 0;
  } else {
    m_nTimedRestartState = 1;
  }
}

namespace {
// Shared by all frames. While it is empty, OnTimedRestartSettings opens CDlgAutostart instead.
CMainFrame::RestartDelayAsker g_restartDelayAsker;
}

void CMainFrame::SetRestartDelayAsker(RestartDelayAsker asker) {
  g_restartDelayAsker = std::move(asker);
}

void CMainFrame::OnTimedRestartSettings() {
  if (m_nTimedRestartState != 1) return;
  // Set before the question is asked, so the same command arriving while the dialog is open is
  // ignored by the test above.
  m_nTimedRestartState = 2;
  int seconds = 0;
  bool ok = false;
  if (g_restartDelayAsker) {
    ok = g_restartDelayAsker(&seconds);
  } else {
    CDlgAutostart dlg(this);
    ok = dlg.DoModal() == fw::IDOK;
    seconds = dlg.m_nDelay;
  }
  // Cancel leaves the state running without a timer until 32879 switches it off.
  if (!ok || seconds <= 0) return;
  PostMessage(fw::WM_COMMAND, ID_START_MEASUREMENT, 0);
  // The first start was posted just now, so the timer delivers the following ones. The dialog's
  // longest delay of 86,400 s gives 86,400,000 ms, which fits the unsigned type.
  SetTimer(kTimerRestart, static_cast<unsigned>(seconds) * 1000u);
}

// Each refusal returns before the switch is flipped, so g_bSoundRecorder keeps its value. A
// negative g_nSoundDevice means that there is no device.
void CMainFrame::OnSoundRecorder() {
  CTolvarDoc* doc = GetActiveDoc();
  CCard* card = doc ? doc->GetCard() : nullptr;
  if (!card) return;
  if (g_nSoundDevice < 0) {
    fw::MessageBox(IDS_NO_SOUND_DEVICE, fw::MB_OK | fw::MB_ICONEXCLAMATION);
    return;
  }
  if (g_bSequentialMeasurement && card->AutoRestart) {
    fw::MessageBox(IDS_SOUND_SEQUENTIAL, fw::MB_OK | fw::MB_ICONEXCLAMATION);
    return;
  }
  g_bSoundRecorder = !g_bSoundRecorder;
}

void CMainFrame::OnSoundLevel() {
  fw::App* app = fw::App::Current();
  if (!app) return;
  CDlgMicLevel dlg(GetSoundInput(), this);
  // The dialog counts in the opposite direction to the profile: a stored 30 appears as 70, and the
  // same subtraction turns it back when saving. Clamping keeps a hand-edited profile value within
  // 0 to 100.
  dlg.m_nLevel = 100 - std::clamp(app->GetProfileInt("Einstellungen", "MicLevel", 100), 0, 100);
  dlg.DoModal();
  // Stored whatever DoModal returned.
  app->WriteProfileInt("Einstellungen", "MicLevel", 100 - std::clamp(dlg.m_nLevel, 0, 100));
}

void CMainFrame::OnCanRaw() { g_bCANRawRecording = !g_bCANRawRecording; }

// ---------------------------------------------------------------------------------------
// The remote control box

void CMainFrame::OnRemoteBoxCommand() { SetRemoteBox(!m_bRemoteBoxOn); }

void CMainFrame::SetRemoteBox(bool on) {
  // A call that changes nothing returns here, so the port is not opened a second time and
  // DestroyWindow can switch the box off without asking whether it was on.
  if (on == m_bRemoteBoxOn) return;
  if (on) {
    m_pRemoteBox = std::make_unique<CRemoteControlBox>(OpenRemoteBoxPort());
    SetTimer(kTimerRemoteBox, 100);
  } else {
    // The timer ends before the box is freed; should a tick still arrive, OnRemoteBoxTick finds a
    // null pointer and returns.
    KillTimer(kTimerRemoteBox);
    m_pRemoteBox.reset();
  }
  m_bRemoteBoxOn = on;
}

void CMainFrame::OnRemoteBoxTick() {
  if (!m_pRemoteBox) return;
  CTolvarDoc* doc = GetActiveDoc();
  // The box learns whether a configuration is open and whether it measures, and answers with at
  // most one action per tick.
  switch (m_pRemoteBox->Tick(doc != nullptr, doc && doc->IsMeasuring())) {
    case CRemoteControlBox::Action::Start:
      PostMessage(fw::WM_COMMAND, ID_START_MEASUREMENT, 0);
      break;
    case CRemoteControlBox::Action::Stop:
      PostMessage(fw::WM_COMMAND, ID_STOP_MEASUREMENT, 0);
      break;
    // A configuration that has no file yet is not saved. The lines are dropped while the box still
    // exists, before the shutdown is requested.
    case CRemoteControlBox::Action::Shutdown: {
      // The configuration goes to its file before the machine goes down.
      if (doc && !doc->GetPathName().empty()) doc->DoSave(doc->GetPathName(), true);
      m_pRemoteBox->DropLines();
      std::string reason;
      if (!RequestSystemShutdown(&reason)) fw::LogLine("shutdown refused: %s", reason.c_str());
      // The program also ends when the shutdown was refused; the log then holds the reason.
      fw::MsgQueue::Current().Quit();
      break;
    }
    case CRemoteControlBox::Action::None: break;
  }
}

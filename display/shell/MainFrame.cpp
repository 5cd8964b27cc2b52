/*
 * Runs the display's main window: it builds the bars, the channel table and the data windows, and
 * reacts to the recorder. A timer drives UpdateCycle, which lets the windows read the link while
 * m_bRunning is set. The recorder's broadcast codes arrive in OnBroadcast, which switches that
 * flag, rebuilds channels and saves or opens the layout beside a configuration. User commands are
 * mapped once in the constructor, and their enabling is computed from the same flags. The data
 * windows stand in m_pFrames without gaps, and each window's own index must match its place there.
 */
#include "MainFrame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <thread>

#include "App.h"
#include "ChannelSnapshot.h"
#include "ChildFrame.h"
#include "CommandIds.h"
#include "CommonDialogs.h"
#include "Dialog.h"
#include "DlgDefaultColors.h"
#include "DlgKanalTabelle.h"
#include "SplashWnd.h"
#include "DlgVersionTracking.h"
#include "KXDLL.h"
#include "KanalInfo.h"
#include "Launcher.h"
#include "LayoutPath.h"
#include "Log.h"
#include "Menu.h"
#include "MessageBox.h"
#include "MessageBus.h"
#include "NotifyCode.h"
#include "Paths.h"
#include "ReleaseNotes.h"
#include "Resources.h"
#include "ShellHooks.h"
#include "SkorvaApp.h"
#include "SkorvaGlobals.h"
#include "SkorvaIds.h"

namespace {

constexpr const char* kSection = "Einstellungen";
constexpr const char* kWindowSection = "Window size";
constexpr const char* kLineDefault =
    "8388608,4129020,48636,16579584,12402495,8273853,16515261,16515072,0,0,0,0,0,16777215,15790320,"
    "12632256";
constexpr const char* kKombiDefault =
    "8257536,4129020,48636,16579584,12402495,8273853,16515261,16515072";
// Doubles as the mark of a layout that has no file yet: OnLayoutSave compares the document name
// with it and asks for a file name when they are equal.
constexpr const char* kUntitled = "Unbenannt.skv";
constexpr std::uintptr_t kCycleTimer = 1;
constexpr int kFirstStartWidth = 1024;
constexpr int kFirstStartHeight = 720;

// Without an application object there is no profile, and the default is returned.
std::string ProfileValue(const char* section, const char* key, const std::string& def) {
  fw::App* app = fw::App::Current();
  return app ? app->GetProfileString(section, key, def) : def;
}

// The link's command text, copied (it lies in shared memory another program writes).
std::string ReadCommandText() {
  const char* text = KX_ReadCommand();
  // The length is limited to 256 because the other program may leave the text without a
  // terminating zero while it writes.
  return text ? std::string(text, strnlen(text, 256)) : std::string();
}

// True for regular files only; a folder of that name counts as missing.
bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Four integers separated by blanks ("%04d %04d %04d %04d"); false for anything else or
// for a rectangle that is turned inside out.
bool ParseRechteck(const std::string& text, fw::Rect* r) {
  long long v[4];
  const char* p = text.c_str();
  for (long long& value : v) {
    while (*p == ' ') ++p;
    char* end = nullptr;
    // Base 10 is needed because the stored numbers have leading zeros: "0010" must give 10, not 8.
    value = std::strtoll(p, &end, 10);
    if (end == p) return false;
    // The clamp keeps the later conversion to int exact and bounds even a number that overflowed
    // in strtoll.
    value = std::clamp(value, -32768LL, 32767LL);
    p = end;
  }
  // A rectangle without width or height is refused too, so the window cannot come up with no area.
  if (v[2] <= v[0] || v[3] <= v[1]) return false;
  *r = fw::Rect(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                static_cast<int>(v[3]));
  return true;
}

}  // namespace

CMainFrame::CMainFrame() {
  m_LinePalette.ReadProfileText(ProfileValue(kSection, "DefaulKanalFarben", kLineDefault));
  // The stored combination palette has sixteen entries; its default lists eight, the
  // rest being the line default's.
  m_KombiPalette.ReadProfileText(kLineDefault);
  m_KombiPalette.ReadProfileText(ProfileValue(kSection, "DefaultKombiFarben", kKombiDefault));
  m_strLastFolder = ProfileValue(kSection, "LastSkvPath", "");
  // Has to come before MapCommands, which maps a handler to this number. The number is given out
  // at run time and is zero until it is registered.
  if (!g_nBroadcastMsg) g_nBroadcastMsg = fw::RegisterWindowMessage(NOTIFY_MESSAGE_NAME);
  MapCommands();
}

CMainFrame::~CMainFrame() {
  if (fw::App* app = fw::App::Current()) {
    app->WriteProfileString(kSection, "DefaulKanalFarben", m_LinePalette.FormatProfileText());
    app->WriteProfileString(kSection, "DefaultKombiFarben", m_KombiPalette.FormatProfileText());
    app->WriteProfileString(kSection, "LastSkvPath", m_strLastFolder);
  }
  m_pKanalTabelle.reset();
}

// Null when there is no application, or when its main window is not of this class.
CMainFrame* CMainFrame::Get() {
  fw::App* app = fw::App::Current();
  return app ? dynamic_cast<CMainFrame*>(app->GetMainWnd()) : nullptr;
}

// ---------------------------------------------------------------------------------------
// Creation and destruction

bool CMainFrame::PreCreateWindow(fw::CreateStruct& cs) {
  cs.className = "SkorvaWnd";
  // Only UpdateTitle sets the title.
  cs.style &= ~fw::FWS_ADDTOTITLE;
  return fw::MdiFrameWnd::PreCreateWindow(cs);
}

// Returning -1 at any step makes the creation of the window fail. The bars and the first data
// window are required, while the channel table and the recorder bar may be absent, so code that
// uses those two has to check for them.
int CMainFrame::OnCreate() {
  if (fw::MdiFrameWnd::OnCreate() == -1) return -1;
  const std::uint32_t barStyle = fw::WS_CHILD | fw::WS_VISIBLE | fw::CBRS_TOP | fw::CBRS_GRIPPER |
                                 fw::CBRS_TOOLTIPS | fw::CBRS_FLYBY;
  if (!m_wndToolBar.CreateEx(this, fw::TBSTYLE_FLAT, barStyle) ||
      !m_wndToolBar.LoadToolBar(IDR_MAINFRAME)) {
    fw::LogLine("display: the tool bar could not be made");
    return -1;
  }
  static const int kIndicators[] = {fw::ID_SEPARATOR, ID_INDICATOR_STATE, ID_INDICATOR_DATAFILE,
                                    ID_INDICATOR_TRIGGER};
  if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(kIndicators, 4)) {
    fw::LogLine("display: the status bar could not be made");
    return -1;
  }
  // Pane 0 is the separator. Pane 1 later takes the state text from UpdateCycle, pane 2 the data
  // file and pane 3 the trigger state from OnBroadcast.
  for (int i = 1; i <= 3; ++i) {
    m_wndStatusBar.SetPaneInfo(i, kIndicators[i], fw::SBPS_NORMAL, 200);
    m_wndStatusBar.SetPaneText(i, "");
  }
  EnableDocking(fw::CBRS_ALIGN_ANY);
  m_wndToolBar.EnableDocking(fw::CBRS_ALIGN_ANY);
  DockControlBar(&m_wndToolBar);
  // The combined page's bar, when its part brings its resource: docked, then hidden.
  if (fw::FindToolbar(IDR_RECORDERBAR)) {
    if (!m_wndRecorderBar.CreateEx(this, fw::TBSTYLE_FLAT, barStyle, {}, IDR_RECORDERBAR) ||
        !m_wndRecorderBar.LoadToolBar(IDR_RECORDERBAR))
      return -1;
    m_wndRecorderBar.EnableDocking(fw::CBRS_ALIGN_ANY);
    DockControlBar(&m_wndRecorderBar);
    ShowControlBar(&m_wndRecorderBar, false);
    // Tells the WM_SHOW_RECORDER_BAR handler that the bar exists. Without it that handler would
    // show a bar that was never created.
    m_bRecorderBar = true;
  }

  {
    auto table = std::make_unique<CDlgKanalTabelle>(this);
    if (table->Create(this)) {
      // Ownership is taken only after the window exists, so a non-null m_pKanalTabelle means that
      // Create succeeded.
      m_pKanalTabelle = std::move(table);
      PlaceKanalTabelle();
      FillKanalTabelle();
      m_pKanalTabelle->ShowWindow(m_bKanalTabelleShown ? fw::SW_SHOWNOACTIVATE : fw::SW_HIDE);
    }
  }

  // The MDI frame learns its own menu when it lays itself out; the first child, made
  // before that would happen, would otherwise take the menu bar away.
  fw::MdiFrameWnd::RecalcLayout();
  CChildFrame* first = CreateRecorder(0);
  if (!first) return -1;
  fw::Rect client = GetMdiClient()->GetClientRect();
  // Sets the size the window returns to when it is no longer maximized. The left 150 pixels stay
  // free for the channel table, which PlaceKanalTabelle makes 150 wide: a client area of 1000 by
  // 600 gives a window of 850 by 550.
  first->MoveWindow(150, client.top, std::max(100, client.Width() - 150),
                    std::max(100, client.Height() - 50));
  first->MDIMaximize();

  CSplashWnd::ShowSplashScreen(this);
  SetTimer(kCycleTimer, kCycleMs);
  // Taken from the link because a measurement may already be running when the display starts, and
  // its start code would then have been missed.
  m_bRunning = KX_IsRunning();
  m_bCommandsFree = true;
  RefreshViews();
  return 0;
}

void CMainFrame::OnDestroy() {
  // The splash it owns goes first (a program ended within its second).
  CSplashWnd::HideSplashScreen();
  KillTimer(kCycleTimer);
  // The placement and the bar state are read from live windows, so both are stored before anything
  // below is destroyed.
  WritePlacement();
  SaveBarState(kSection);
  RemoveAllRecorders();
  if (m_pKanalTabelle) m_pKanalTabelle->DestroyWindow();
  fw::MdiFrameWnd::OnDestroy();
}

void CMainFrame::WritePlacement() {
  fw::App* app = fw::App::Current();
  fw::WindowPlacement wp;
  if (!app || !GetWindowPlacement(&wp)) return;
  // A minimized window is still recorded as maximized when it would return to that state, so both
  // values can be 1. ActivateFrame reads back only "maximized", so the program does not start as
  // an icon.
  const bool iconic = wp.showCmd == fw::SW_SHOWMINIMIZED || wp.showCmd == fw::SW_SHOWMINNOACTIVE ||
                      wp.showCmd == fw::SW_MINIMIZE;
  const bool maximized =
      wp.showCmd == fw::SW_SHOWMAXIMIZED || (iconic && (wp.flags & fw::WPF_RESTORETOMAXIMIZED));
  // The normal rectangle is stored even while the window is maximized, so the size to return to is
  // not lost.
  const fw::Rect& r = wp.rcNormalPosition;
  char text[64];
  std::snprintf(text, sizeof text, "%04d %04d %04d %04d", r.left, r.top, r.right, r.bottom);
  app->WriteProfileString(kWindowSection, "Rechteck", text);
  app->WriteProfileInt(kWindowSection, "icon", iconic ? 1 : 0);
  app->WriteProfileInt(kWindowSection, "maximized", maximized ? 1 : 0);
}

// The first call ignores showCmd and restores the stored placement instead; later calls only pass
// showCmd on.
void CMainFrame::ActivateFrame(int showCmd) {
  if (!m_bFirstActivation) {
    ShowWindow(showCmd);
    return;
  }
  m_bFirstActivation = false;
  fw::WindowPlacement wp;
  const std::string stored = ProfileValue(kWindowSection, "Rechteck", "");
  if (stored.empty()) {
    // The first start: in the middle of the screen, large enough for a data window beside
    // the channel table and the status bar's panes.
    const fw::Rect area = fw::GetWorkArea(fw::Rect(0, 0, 1, 1));
    // The margin of 40 keeps the window inside small screens: a work area of 1920 by 1080 gives
    // 1024 by 720, one of 1000 by 700 gives 960 by 660.
    wp.rcNormalPosition =
        fw::CentreOnScreen(std::min(kFirstStartWidth, area.Width() - 40),
                           std::min(kFirstStartHeight, area.Height() - 40), area.TopLeft());
  } else if (!ParseRechteck(stored, &wp.rcNormalPosition)) {
    // Reached only when a stored text exists but cannot be used as a rectangle.
    wp.rcNormalPosition = fw::Rect(10, 10, 500, 400);
  }
  fw::App* app = fw::App::Current();
  const int maximized = app ? app->GetProfileInt(kWindowSection, "maximized", 0) : 0;
  wp.ptMinPosition = fw::Point(0, 0);
  wp.ptMaxPosition = fw::Point(-1, -1);
  if (maximized) {
    wp.flags = fw::WPF_RESTORETOMAXIMIZED;
    wp.showCmd = fw::SW_SHOWMAXIMIZED;
  } else {
    wp.flags = fw::WPF_SETMINPOSITION;
    wp.showCmd = fw::SW_SHOWNORMAL;
  }
  SetWindowPlacement(&wp);
  UpdateWindow();
  // OnMove shifts the channel table by the difference from this point, so it has to match the
  // window's position after the placement.
  m_ptClientOrigin = ClientOrigin();
}

void CMainFrame::OnClose() {
  // While the recorder's window exists the display refuses to close, before it asks about changes.
  // WM_QUIT_DISPLAY does not come through here, as it destroys the window directly.
  if (fw::FindWindow("TolvarWnd")) {
    fw::MessageBox(this, fw::LoadString(IDS_CANT_CLOSE), {}, fw::MB_OK | fw::MB_ICONINFORMATION);
    return;
  }
  if (m_bModified) {
    const int answer =
        fw::MessageBox(this, FillText(fw::LoadString(IDS_SAVE_CHANGES), {m_strDocumentName}, "s"),
                       {}, fw::MB_YESNOCANCEL | fw::MB_ICONQUESTION);
    if (answer == fw::IDCANCEL) return;
    // A layout that could not be written keeps the program open, so the changes are not lost.
    if (answer == fw::IDYES && !SaveLayout()) return;
  }
  DestroyWindow();
}

// ---------------------------------------------------------------------------------------
// Frames

CChildFrame* CMainFrame::GetFrame(int index) const {
  // Any index is allowed; one out of range gives null.
  return index >= 0 && index < m_nFrames ? m_pFrames[static_cast<std::size_t>(index)] : nullptr;
}

CChildFrame* CMainFrame::CreateRecorder(int viewType) {
  if (m_nFrames >= kMaxFrames) return nullptr;
  std::unique_ptr<CChildFrame> frame = NewWindowOfKind(viewType);
  // Kind 0 falls back to a plain frame, so OnCreate and OnLayoutNew get their first window even
  // when no kind is registered. For other kinds an unknown type fails.
  if (!frame && viewType == 0) frame = std::make_unique<CChildFrame>();
  if (!frame) return nullptr;
  // On failure the unique_ptr still owns the frame and deletes it, and the list has not been
  // changed yet.
  if (!frame->LoadFrame(IDR_SKORVATYPE, fw::WS_OVERLAPPEDWINDOW, this)) {
    fw::LogLine("display: a window of view type %d could not be made", viewType);
    return nullptr;
  }
  // From here the frame deletes itself with its window, and m_pFrames holds only plain pointers.
  // Deleting through the list would free a frame twice.
  CChildFrame* f = frame.release();
  f->SetAutoDelete(true);
  f->SetIndex(m_nFrames);
  // Entered before the initial update, so code run by that update already finds the frame in the
  // list. With three windows open, the new one gets index 3 and the count becomes 4.
  m_pFrames[static_cast<std::size_t>(m_nFrames++)] = f;
  f->InitialUpdateFrame(nullptr, true);
  return f;
}

void CMainFrame::RemoveAllRecorders() {
  // The list is copied and emptied before any window goes. A ForgetRecorder call during the
  // destruction then finds nothing and cannot shift entries under the loop, and no other method
  // meets a frame that is half destroyed.
  std::array<CChildFrame*, kMaxFrames> frames = m_pFrames;
  const int n = m_nFrames;
  m_pFrames.fill(nullptr);
  m_nFrames = 0;
  m_nNextIndex = -1;
  for (int i = 0; i < n; ++i)
    if (CChildFrame* f = frames[static_cast<std::size_t>(i)]) f->MDIDestroy();
}

void CMainFrame::ForgetRecorder(CChildFrame* frame) {
  for (int i = 0; i < m_nFrames; ++i) {
    if (m_pFrames[static_cast<std::size_t>(i)] != frame) continue;
    // Closes the gap and renumbers: forgetting B in A, B, C, D moves C to 1 and D to 2, clears
    // slot 3 and leaves a count of 3. A frame that is not in the list changes nothing.
    for (int j = i; j + 1 < m_nFrames; ++j) {
      m_pFrames[static_cast<std::size_t>(j)] = m_pFrames[static_cast<std::size_t>(j + 1)];
      m_pFrames[static_cast<std::size_t>(j)]->SetIndex(j);
    }
    m_pFrames[static_cast<std::size_t>(--m_nFrames)] = nullptr;
    return;
  }
}

void CMainFrame::RemoveRecorder(int index) {
  CChildFrame* f = GetFrame(index);
  if (!f) return;
  // Taken out of the list first, because the pointer is no longer valid once MDIDestroy has run.
  ForgetRecorder(f);
  f->MDIDestroy();
}

void CMainFrame::RefreshViews() {
  for (int i = 0; i < m_nFrames; ++i) {
    CChildFrame* f = m_pFrames[static_cast<std::size_t>(i)];
    // Channels are looked up again before the redraw, which happens at once because of
    // RDW_UPDATENOW. The other order would paint with list positions from before.
    f->ResolveKanaele();
    if (CChildWndDataView* v = f->GetView())
      v->RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_UPDATENOW | fw::RDW_ERASE);
  }
}

void CMainFrame::ResetViews() {
  // The windows are reset only after their channels have been resolved against the current list.
  RefreshViews();
  for (int i = 0; i < m_nFrames; ++i) m_pFrames[static_cast<std::size_t>(i)]->Reset();
}

void CMainFrame::AddWindow(int viewType) {
  if (m_nFrames >= kMaxFrames || !IsWindowKindRegistered(viewType)) return;
  // Every add command lets F8 start again with the first window.
  if (CreateRecorder(viewType)) m_nNextIndex = -1;
}

void CMainFrame::OnNextRecorder() {
  if (m_nFrames == 0) return;
  // Starts at -1, so three windows come up as 0, 1, 2 and then 0 again. An index left too high
  // after windows were removed also wraps to 0.
  if (++m_nNextIndex >= m_nFrames) m_nNextIndex = 0;
  CChildFrame* f = m_pFrames[static_cast<std::size_t>(m_nNextIndex)];
  f->MDIActivate();
  f->MDIMaximize();
}

void CMainFrame::OnAddRecorderMenu() {
  fw::Menu menu;
  if (!menu.LoadMenu(IDR_ADDRECORDER)) return;
  fw::Menu* popup = menu.GetSubMenu(0);
  fw::Point pt;
  fw::GetCursorPos(&pt);
  if (popup)
    popup->TrackPopupMenu(fw::TPM_LEFTALIGN | fw::TPM_RIGHTBUTTON, pt.x - 80, pt.y + 10,
                          GetTopLevelParent());
}

void CMainFrame::OnArrange(unsigned how) {
  // The table lies over the left of the client area as a window of its own, and tiling does not
  // leave room for it.
  if (m_bKanalTabelleShown) ToggleKanalTabelle();
  MDITile(how);
}

// ---------------------------------------------------------------------------------------
// Layout document

bool CMainFrame::SaveLayout() {
  const auto& save = GetShellHooks().saveLayout;
  // Without a hook this counts as a failed save, so OnClose keeps the program open when the user
  // wanted to save.
  return save && save(*this);
}

bool CMainFrame::LoadLayout(const std::string& path, bool report) {
  const auto& load = GetShellHooks().loadLayout;
  if (!load) {
    // The windows are removed even though nothing can be loaded. OpenConfigurationLayout then sees
    // false and starts a new layout with one window.
    RemoveAllRecorders();
    return false;
  }
  return load(*this, path, report);
}

void CMainFrame::OnLayoutNew() {
  RemoveAllRecorders();
  // The application object rebuilds the list itself when there is one. Otherwise it is built here,
  // and the snapshot and windows are reset only if that succeeded.
  if (CSkorvaApp* app = CSkorvaApp::Get())
    app->BuildChannelList(1);
  else if (BuildKanalListe(true)) {
    GetCycleSnapshot().Reset();
    ResetViews();
  }
  FillKanalTabelle();
  m_strDocumentName = kUntitled;
  m_bModified = false;
  UpdateTitle();
  m_nNextIndex = -1;
  CreateRecorder(0);
}

void CMainFrame::OnLayoutOpen() {
  if (m_bModified) {
    // The system asks this in German in both languages.
    const int answer = fw::MessageBox(this,
                                      FillText("M\xF6"
                                               "chten sie die \xC4nderungen in %s abspeichern?",
                                               {m_strDocumentName}, "s"),
                                      {}, fw::MB_YESNOCANCEL | fw::MB_ICONQUESTION);
    if (answer == fw::IDCANCEL) return;
    if (answer == fw::IDYES) {
      SaveLayout();
      return;
    }
  }
  fw::FileDialog dlg(true, "skv", "*.skv", fw::OFN_HIDEREADONLY | fw::OFN_FILEMUSTEXIST,
                     "Skorva Files (*.skv)|*.skv||", this);
  dlg.SetInitialDir(m_strLastFolder);
  if (dlg.DoModal() == fw::IDOK) {
    LoadLayout(dlg.GetPathName(), true);
    // Runs whether or not the load succeeded, so the windows now present are resolved and redrawn.
    RefreshViews();
  }
  m_nNextIndex = -1;
  UpdateTitle();
}

void CMainFrame::OnLayoutSave() {
  if (m_strDocumentName != kUntitled)
    SaveLayout();
  else
    OnLayoutSaveAs();
}

void CMainFrame::OnLayoutSaveAs() {
  fw::FileDialog dlg(false, "skv", "*.skv", fw::OFN_HIDEREADONLY | fw::OFN_OVERWRITEPROMPT,
                     "Skorva Files (*.skv)|*.skv||", this);
  dlg.SetInitialDir(m_strLastFolder);
  if (dlg.DoModal() != fw::IDOK) return;
  // Set before SaveLayout, which gets only the frame and takes its target from the document path.
  m_strDocumentPath = dlg.GetPathName();
  m_strDocumentName = dlg.GetFileName();
  SaveLayout();
  UpdateTitle();
}

void CMainFrame::UpdateTitle() {
  SetTitle("Skorva - " + m_strDocumentName);
  OnUpdateFrameTitle(false);
}

// ---------------------------------------------------------------------------------------
// Channel table

void CMainFrame::FillKanalTabelle() {
  // The cast gives null for a missing table as well, so this may be called at any time.
  if (auto* table = dynamic_cast<CDlgKanalTabelle*>(m_pKanalTabelle.get())) table->FillList();
}

void CMainFrame::PlaceKanalTabelle() {
  if (!m_pKanalTabelle) return;
  fw::Rect client = GetClientRect();
  // The table is placed in screen coordinates, so it does not follow the main window by itself;
  // OnMove carries it along from the origin remembered here.
  ClientToScreen(&client);
  m_ptClientOrigin = client.TopLeft();
  m_pKanalTabelle->MoveWindow(client.left, client.top + 30, 150,
                              std::max(50, client.Height() - 50));
}

void CMainFrame::ShowKanalTabelle(bool show) {
  // The flag changes even when there is no table, and OnCreate uses it to decide whether the new
  // table is shown.
  m_bKanalTabelleShown = show;
  if (m_pKanalTabelle) m_pKanalTabelle->ShowWindow(show ? fw::SW_SHOW : fw::SW_HIDE);
}

void CMainFrame::ToggleKanalTabelle() { ShowKanalTabelle(!m_bKanalTabelleShown); }

void CMainFrame::OnMove(int x, int y) {
  fw::MdiFrameWnd::OnMove(x, y);
  // Moves can arrive during creation, before the table has been made.
  if (!m_pKanalTabelle) return;
  const fw::Point origin = ClientOrigin();
  fw::Rect r;
  m_pKanalTabelle->GetWindowRect(&r);
  // Moving by the difference keeps the place the user gave the table: when the origin goes from
  // (100, 100) to (130, 90), the table moves 30 to the right and 10 up.
  m_pKanalTabelle->MoveWindow(r.left + origin.x - m_ptClientOrigin.x,
                              r.top + origin.y - m_ptClientOrigin.y, r.Width(), r.Height());
  m_ptClientOrigin = origin;
}

fw::Point CMainFrame::ClientOrigin() const {
  fw::Point origin(0, 0);
  ClientToScreen(&origin);
  return origin;
}

// ---------------------------------------------------------------------------------------
// The cycle

void CMainFrame::OnTimer(std::uintptr_t) { UpdateCycle(); }

void CMainFrame::ReadFromLink() {
  CChannelSnapshot& snapshot = GetCycleSnapshot();
  // Every window updates between Freeze and Defrost, so they all work from the same state of the
  // snapshot. The two calls belong together; a return between them would leave it frozen.
  snapshot.Freeze();
  for (int i = 0; i < m_nFrames; ++i)
    if (CChildFrame* f = m_pFrames[static_cast<std::size_t>(i)]) f->UpdateFromLink();
  snapshot.Defrost();
}

// Frees the commands again when a start request gets no answer. Normally the recorder's started or
// stopped code does this; without this check a lost answer would leave start and stop disabled.
void CMainFrame::CheckOutstandingRequest() {
  if (m_bCommandsFree) return;
  const auto now = std::chrono::steady_clock::now();
  // The cycle comes more often than the check is needed, so the window search runs at most once a
  // second.
  if (now - m_tLastCheck < std::chrono::seconds(1)) return;
  m_tLastCheck = now;
  // Time alone does not release the commands: if the link says that a measurement runs, the
  // started code is still awaited.
  const bool unanswered =
      now - m_tAsked >= std::chrono::milliseconds(kAnswerWaitMs) && !KX_IsRunning();
  // A different window, or none, means that the recorder asked has gone and its answer will not
  // come. If none was found when asking, the values stay equal and the waiting time decides.
  if (fw::FindWindow("TolvarWnd") != m_hAskedRecorder || unanswered) m_bCommandsFree = true;
}

void CMainFrame::UpdateCycle() {
  CheckOutstandingRequest();
  if (m_bRunning) ReadFromLink();
  // The state text is read on every cycle, also when nothing is running, while the windows read
  // only during a measurement.
  const char* state = KX_GetState();
  std::string text = state ? std::string(state, strnlen(state, 256)) : std::string();
  // The pane is set only on a change, so it is not repainted with the same text each cycle.
  if (text != m_strShownState) {
    m_strShownState = text;
    m_wndStatusBar.SetPaneText(1, text);
  }
}

// ---------------------------------------------------------------------------------------
// The recorder's messages

void CMainFrame::OnBroadcast(int code, fw::LParam lParam) {
  // The sender goes on first (it may still be writing what this code announces).
  std::this_thread::yield();
  switch (code) {
    case NOTIFY_STARTED:
      // The channels are resolved before m_bRunning lets the next cycle read values for them.
      RefreshViews();
      m_bRunning = true;
      m_bCommandsFree = true;
      m_wndToolBar.OnUpdateCmdUI(this);
      PostMessage(WM_TO_FOREGROUND);
      ShowNormalWhenIconic();
      // The handler shows the bar only while nothing runs. As m_bRunning is already set, this call
      // hides it despite the 1.
      SendMessage(WM_SHOW_RECORDER_BAR, 1, 0);
      break;
    case NOTIFY_STOPPED:
      // What the recorder wrote since the last cycle (at the end of a measurement, its last
      // values) is taken before the windows stop reading. A stop request is followed by a
      // second code once the acquisition has ended, which takes the rest.
      ReadFromLink();
      m_bRunning = false;
      m_bCommandsFree = true;
      m_wndToolBar.OnUpdateCmdUI(this);
      break;
    case NOTIFY_DATAFILE:
      m_strDataFile = ReadCommandText();
      // Only the pane gets the short text; m_strDataFile keeps the full path, which
      // OnOfflineAnalysis passes on.
      m_wndStatusBar.SetPaneText(2, ShortenDataFileText(m_strDataFile));
      break;
    case NOTIFY_STATE: {
      static const int kStateText[] = {IDS_STATE_OFF, IDS_STATE_RUNNING, IDS_STATE_START_TRIGGER,
                                       IDS_STATE_STOP_TRIGGER, IDS_STATE_WAIT_TRIGGER};
      // lParam is the index into kStateText, so a new state needs both an entry there and a higher
      // bound here. Other values clear the pane.
      const bool known = lParam >= 0 && lParam <= 4;
      m_wndStatusBar.SetPaneText(3, known ? fw::LoadString(kStateText[lParam]) : std::string());
      if (lParam == RECORDER_STATE_START_TRIGGER)
        for (int i = 0; i < m_nFrames; ++i)
          m_pFrames[static_cast<std::size_t>(i)]->OnStartTrigger();
      break;
    }
    case NOTIFY_CONFIG_SAVED: {
      std::string path;
      // A text that names no file gives no layout to write.
      if (!DeriveLayoutPath(ReadCommandText(), &path)) break;
      // The layout beside the configuration is the user's: while ours belongs to no known
      // configuration, it is opened rather than overwritten.
      if (m_bLayoutUnknown && !IsBackupName(path) && FileExists(fw::NativePath(path))) {
        OpenConfigurationLayout(path);
        break;
      }
      // SaveLayout writes to m_strDocumentPath, so the path is exchanged even for a backup and put
      // back afterwards. With run.skv open, saving Backup1.tvr writes Backup1.skv and run.skv
      // stays the document.
      const std::string previous = m_strDocumentPath;
      m_strDocumentPath = path;
      m_bModified = false;
      SaveLayout();
      // The recorder's backup copies get their layout, but stay no document of ours.
      if (IsBackupName(path))
        m_strDocumentPath = previous;
      else
        m_bLayoutUnknown = false;
      m_strDocumentName = m_strDocumentPath;
      UpdateTitle();
      break;
    }
    case NOTIFY_CONFIG_OPENED: {
      // One copy serves the check, the log line and the derived path. Reading the shared text
      // again could give a different one after the check has passed.
      const std::string text = ReadCommandText();
      // Overwritten before we got to it: the configuration is unknown, and the layout shown
      // stays as it is (no new empty one).
      if (!IsConfigurationPath(text)) {
        fw::LogLine("display: code 9 without a configuration path (\"%s\"): layout kept",
                    text.c_str());
        m_bLayoutUnknown = true;
        break;
      }
      std::string path;
      if (DeriveLayoutPath(text, &path)) OpenConfigurationLayout(path);
      break;
    }
    case NOTIFY_NOT_RUNNING: m_bRunning = false; break;
    case NOTIFY_CHANNELS:
      // The windows' channel records hold positions in the list, which a rebuild can make wrong.
      // The views must therefore be resolved again before they read or draw.
      if (CSkorvaApp* app = CSkorvaApp::Get())
        app->BuildChannelList(lParam != 0 ? 1 : 0);
      else if (BuildKanalListe(lParam != 0)) {
        GetCycleSnapshot().Reset();
        ResetViews();
      }
      FillKanalTabelle();
      RefreshViews();
      break;
    case NOTIFY_REFRESH: ResetViews(); break;
    case NOTIFY_QUIT:
      // The program ends as through its exit, without the questions of closing (which
      // would refuse while the recorder's window still exists).
      PostMessage(WM_QUIT_DISPLAY);
      break;
    case NOTIFY_SHOW:
      PostMessage(WM_TO_FOREGROUND);
      ShowNormalWhenIconic();
      break;
    case NOTIFY_READY:
      m_bReady = lParam != 0;
      // Once set it stays set. CanStart respects the ready flag only from then on, so a recorder
      // that never reports ready does not block the start commands.
      if (m_bReady) m_bReadySeen = true;
      break;
    default: break;
  }
}

void CMainFrame::OpenConfigurationLayout(const std::string& path) {
  m_bLayoutUnknown = false;
  // Set before loading and kept if that fails, so the new layout made then is already tied to the
  // file beside the configuration.
  m_strDocumentPath = path;
  // No message is shown on failure, because a configuration without a layout is an ordinary case
  // that ends in a new layout.
  if (LoadLayout(path, false)) {
    std::string project, test, file;
    SplitProjectPath(path, &project, &test, &file);
    m_strDocumentName = FillText(fw::LoadString(IDS_PROJECT_TITLE), {project, test, file}, "s");
    UpdateTitle();
  } else {
    OnLayoutNew();
  }
  // Comes last so that it covers both branches: whatever was just opened or made counts as
  // unchanged.
  m_bModified = false;
}

bool CMainFrame::CanStart() const {
  // A start needs three things: no measurement running, no request still waiting for its answer,
  // and a recorder that is ready if it has ever reported so.
  return !m_bRunning && m_bCommandsFree && (!m_bReadySeen || m_bReady);
}

void CMainFrame::Broadcast(int code) {
  fw::BroadcastMessage(g_nBroadcastMsg, static_cast<fw::WParam>(code), 0);
}

void CMainFrame::BringToFront() {
  ShowWindow(fw::SW_SHOW);
  BringWindowToTop();
  SetForegroundWindow();
}

void CMainFrame::ShowNormalWhenIconic() {
  if (IsIconic()) ShowWindow(fw::SW_RESTORE);
}

// ---------------------------------------------------------------------------------------
// Commands

void CMainFrame::MapCommands() {
  using fw::CmdUI;
  // The switch is read each time the command is updated, so toggling ID_PROTECT takes effect
  // without mapping anything again.
  const auto editing = [](CmdUI* ui) { ui->Enable(g_bEditAllowed); };
  MapCommand(ID_LAYOUT_NEW, [this] { OnLayoutNew(); });
  MapUpdateCommandUI(ID_LAYOUT_NEW, editing);
  MapCommand(ID_LAYOUT_OPEN, [this] { OnLayoutOpen(); });
  MapUpdateCommandUI(ID_LAYOUT_OPEN, [](CmdUI* ui) {
    ui->Enable(g_bEditAllowed && static_cast<bool>(GetShellHooks().loadLayout));
  });
  MapCommand(ID_LAYOUT_SAVE, [this] { OnLayoutSave(); });
  MapCommand(ID_LAYOUT_SAVE_AS, [this] { OnLayoutSaveAs(); });
  const auto saving = [this](CmdUI* ui) {
    ui->Enable(m_nFrames > 0 && g_bEditAllowed && static_cast<bool>(GetShellHooks().saveLayout));
  };
  MapUpdateCommandUI(ID_LAYOUT_SAVE, saving);
  MapUpdateCommandUI(ID_LAYOUT_SAVE_AS, saving);
  MapCommand(ID_PROTECT, [] { g_bEditAllowed = !g_bEditAllowed; });
  // The check mark means protected, the opposite of g_bEditAllowed.
  MapUpdateCommandUI(ID_PROTECT, [](CmdUI* ui) { ui->SetCheck(g_bEditAllowed ? 0 : 1); });
  MapCommand(ID_KANALTABELLE, [this] { ToggleKanalTabelle(); });
  MapUpdateCommandUI(ID_KANALTABELLE, [this](CmdUI* ui) {
    ui->Enable(g_bEditAllowed && m_pKanalTabelle != nullptr);
    ui->SetCheck(m_bKanalTabelleShown ? 1 : 0);
  });
  MapMessage(WM_KANALTABELLE_CLOSED, [this](fw::WParam, fw::LParam) -> fw::LResult {
    ToggleKanalTabelle();
    return 0;
  });
  MapCommand(ID_ADD_RECORDER, [this] { OnAddRecorderMenu(); });
  MapUpdateCommandUI(ID_ADD_RECORDER, editing);
  // The distance from the first id is the view type, so ID_ADD_SYNCHRON makes type 0 and the next
  // id type 1. The ids have to stay consecutive and in the order of the types.
  MapCommandRange(ID_ADD_SYNCHRON, ID_ADD_FFT, [this](int id) { AddWindow(id - ID_ADD_SYNCHRON); });
  MapUpdateCommandUIRange(ID_ADD_SYNCHRON, ID_ADD_FFT, [](CmdUI* ui) {
    ui->Enable(IsWindowKindRegistered(ui->GetID() - ID_ADD_SYNCHRON));
  });
  MapCommand(ID_TILE_HORZ, [this] { OnArrange(fw::MDITILE_HORIZONTAL); });
  MapCommand(ID_TILE_VERT, [this] { OnArrange(fw::MDITILE_VERTICAL); });
  MapUpdateCommandUI(ID_TILE_HORZ, editing);
  MapUpdateCommandUI(ID_TILE_VERT, editing);
  MapCommand(ID_NEXT_RECORDER, [this] { OnNextRecorder(); });
  MapUpdateCommandUI(ID_NEXT_RECORDER, [this](CmdUI* ui) { ui->Enable(m_nFrames > 0); });

  const auto request = [this](int code) {
    // Cleared before the broadcast, as are the window and time noted. If the answer came first and
    // this line ran later, it would undo the release and leave the commands disabled until the
    // check steps in.
    m_bCommandsFree = false;
    m_hAskedRecorder = fw::FindWindow("TolvarWnd");
    m_tAsked = std::chrono::steady_clock::now();
    Broadcast(code);
  };
  // The helper is captured by value, because it is a local of MapCommands and the handler is
  // called long after that has returned.
  MapCommand(ID_MEAS_START, [request] { request(NOTIFY_START); });
  MapCommand(ID_MEAS_START_NOSTORE, [request] { request(NOTIFY_START_NO_STORE); });
  MapUpdateCommandUI(ID_MEAS_START, [this](CmdUI* ui) { ui->Enable(CanStart()); });
  MapUpdateCommandUI(ID_MEAS_START_NOSTORE, [this](CmdUI* ui) { ui->Enable(CanStart()); });
  MapCommand(ID_MEAS_STOP, [this] {
    // A stop does not wait for an answer, so it can be sent again while the measurement still
    // runs.
    m_bCommandsFree = true;
    Broadcast(NOTIFY_STOP);
  });
  MapUpdateCommandUI(ID_MEAS_STOP,
                     [this](CmdUI* ui) { ui->Enable(m_bRunning && m_bCommandsFree); });
  MapCommand(ID_TO_CONFIG, [this] { Broadcast(NOTIFY_SHOW_RECORDER); });
  MapCommand(ID_OFFLINE_ANALYSIS, [this] { OnOfflineAnalysis(); });
  MapCommand(ID_VERSION_TRACKING, [this] { OnVersionTracking(); });

  MapCommand(ID_DEFAULT_COLORS, [this] {
    CDlgDefaultColors dlg(this);
    dlg.SetFromPalette(m_LinePalette);
    // The dialog works on its own copy, and the palette changes only on OK.
    if (dlg.DoModal() == fw::IDOK) dlg.CopyToPalette(m_LinePalette);
  });
  MapCommand(ID_DEFAULT_COLORS_KOMBI, [this] {
    // Every change goes into the palette at once.
    CDlgColorPalette dlg(m_KombiPalette, this);
    dlg.DoModal();
  });
  MapCommand(ID_FULL_SCREEN, [this] { SetFullScreen(!IsFullScreen()); });
  MapUpdateCommandUI(ID_FULL_SCREEN, [this](CmdUI* ui) { ui->SetCheck(IsFullScreen() ? 1 : 0); });
  MapCommand(fw::ID_HELP, [this] { OnHelp(); });
  // The file is looked for at each update, so help becomes available as soon as the file is there.
  MapUpdateCommandUI(fw::ID_HELP, [this](CmdUI* ui) { ui->Enable(FileExists(HelpFilePath())); });

  MapMessage(WM_QUIT_DISPLAY, [this](fw::WParam, fw::LParam) -> fw::LResult {
    DestroyWindow();
    return 0;
  });
  MapMessage(WM_TO_FOREGROUND, [this](fw::WParam, fw::LParam) -> fw::LResult {
    BringToFront();
    return 0;
  });
  MapMessage(WM_SHOW_RECORDER_BAR, [this](fw::WParam show, fw::LParam) -> fw::LResult {
    if (m_bRecorderBar) ShowControlBar(&m_wndRecorderBar, show != 0 && !m_bRunning);
    return 0;
  });
  MapMessage(g_nBroadcastMsg, [this](fw::WParam code, fw::LParam lParam) -> fw::LResult {
    OnBroadcast(static_cast<int>(code), lParam);
    return 0;
  });
}

std::string CMainFrame::GetAnalysisProgram() const {
  // A path in the profile takes precedence; otherwise the program is expected in this program's
  // own folder.
  return ProfileValue(kSection, "ZarveskPath", fw::JoinPath(fw::ProgramFolder(), "Zarvesk"));
}

void CMainFrame::OnOfflineAnalysis() {
  // A running analysis program is offered the data file and brought forward; otherwise it is
  // started with the file as its argument.
  const fw::Hwnd zarvesk = fw::FindWindow("ZarveskWnd");
  if (!zarvesk) {
    // By its absolute path with the data file as one argument: the file name comes from
    // another program and is never read by a shell.
    std::vector<std::string> args;
    // Without a data file it starts with no argument at all rather than with an empty one.
    if (!m_strDataFile.empty()) args.push_back(m_strDataFile);
    std::string reason;
    const std::string program = fw::NativePath(GetAnalysisProgram());
    if (fw::StartProgram(program, args, &reason) < 0)
      fw::LogLine("display: the analysis program %s did not start: %s", program.c_str(),
                  reason.c_str());
    return;
  }
  if (!m_strDataFile.empty() && fw::MessageBox(this, fw::LoadString(IDS_TRANSFER_ZARVESK), {},
                                               fw::MB_YESNO | fw::MB_ICONQUESTION) == fw::IDYES) {
    // The text is written before the broadcast, since the code only announces it and the receiver
    // has to find it already there.
    KX_WriteCommand(m_strDataFile.c_str());
    fw::BroadcastMessage(g_nBroadcastMsg, NOTIFY_ANALYSE, 0);
  }
  // Done whatever the user answered, and also when there was no file to offer.
  fw::PostMessage(zarvesk, fw::WM_FW_BRINGTOFRONT, 0, 0);
}

void CMainFrame::OnVersionTracking() {
  CSkorvaApp* app = CSkorvaApp::Get();
  std::string notes, text, caption;
  if (app)
    app->LoadReleaseNotes(notes);
  else
    notes = LoadSkorvaReleaseNotes(g_bEnglish);
  // Without an application object "0.00" stands in for the stored version. When nothing is
  // selected, no dialog appears.
  if (!SelectReleaseNotes(notes, app ? app->GetStoredVersion() : "0.00", g_strProductVersion, &text,
                          &caption))
    return;
  CDlgVersionTracking dlg(this);
  dlg.m_strText = text;
  dlg.m_strCaption = caption;
  dlg.DoModal();
}

std::string CMainFrame::HelpFilePath() const {
  // The file name is a string resource, so it is looked up on each call rather than fixed in the
  // code.
  return fw::JoinPath(fw::ProgramFolder(), fw::LoadString(IDS_HELP_FILE));
}

void CMainFrame::OnHelp() {
  const std::string help = HelpFilePath();
  static const char* const kViewer = "/usr/bin/xdg-open";
  std::string reason;
  // The tests stop at the first failure, so reason stays empty in the log when the help file or
  // the viewer is missing, and is filled only by a failed start.
  if (!FileExists(help) || !FileExists(kViewer) || fw::StartProgram(kViewer, {help}, &reason) < 0)
    fw::LogLine("display: the help file %s cannot be shown %s", help.c_str(), reason.c_str());
}

/*
 * Ties a CAN card, a table of identifiers, a recording file and a replay thread together in one
 * window. A 100 ms timer on the child pane fetches new frames from the card. OnLogTimer passes
 * them first to the recording and then to the table, which PaintTable draws as newest frames or as
 * statistics. Replay and CAN-out frames go the other way through SendFrame, which shares
 * m_CardLock with the log calls. Recording and replay exclude each other, and Shutdown ends all of
 * this before the window is destroyed.
 */
#include "WndCANViewer.h"

#include <algorithm>

#include "CanFrameFile.h"
#include "CanPlayFilter.h"
#include "Card.h"
#include "CommonDialogs.h"
#include "Dc.h"
#include "DialogSupport.h"
#include "DlgCANOut.h"
#include "DlgCANViewerProps.h"
#include "Log.h"
#include "Menu.h"
#include "MessageBox.h"
#include "RecorderGlobals.h"
#include "Resources.h"
#include "TextUtil.h"
#include "TolvarCanViewIds.h"

namespace {

constexpr const char* kSection = "WndCANViewer";
// The window placement has its own section, apart from the settings in kSection.
constexpr const char* kPlacementSection = "WndCANView";
constexpr std::uintptr_t kLogTimer = 2;
constexpr int kRowHeight = 15;
// The card delivers at most this many frames a call.
constexpr int kLogFrames = 16384;
// The main window: the viewer closed (lParam: the viewer's handle).
constexpr std::uint32_t kViewerClosed = fw::WM_USER + 14;

// The slow-motion divider is the program's, whichever viewer set it last.
int g_nTimeDivider = 1;

}  // namespace

// The client area: the table or the statistics, scrolled by rows.
class CWndCANViewer::CPane : public fw::Wnd {
public:
  explicit CPane(CWndCANViewer& viewer) : viewer_(viewer) {}

protected:
  void OnPaint() override {
    fw::PaintDc dc(this);
    viewer_.PaintTable(&dc, GetClientRect());
  }
  // Needed for the statistics, which draw text without filling behind it. The table mode fills its
  // own rows and asks for repaints without erasing, which avoids flicker at ten repaints a second.
  bool OnEraseBkgnd(fw::Dc* dc) override {
    dc->FillSolidRect(GetClientRect(), fw::RGB(255, 255, 255));
    return true;
  }
  void OnTimer(std::uintptr_t id) override {
    if (id == kLogTimer) viewer_.OnLogTimer();
  }
  void OnVScroll(unsigned code, unsigned pos, fw::Wnd*) override { viewer_.ScrollRows(code, pos); }
  void OnContextMenu(fw::Wnd*, fw::Point screenPt) override { viewer_.ShowModeMenu(screenPt); }

private:
  CWndCANViewer& viewer_;
};

// Loads the settings and binds the commands; the window itself comes later from CreateViewer. The
// card is kept as a plain pointer and may be null, so its users test it first.
CWndCANViewer::CWndCANViewer(CCard* card) : m_pCard(card) {
  using dialogs::GetProfileInt;
  using dialogs::GetProfileString;
  Settings& s = m_Settings;
  s.strPlayFile = GetProfileString(kSection, "PlayFile", "");
  s.bPlayLoop = GetProfileInt(kSection, "PlayLoop", 0) != 0;
  // Out-of-range values in the profile are pulled into 1 to 100, so 0 becomes 1 and 250 becomes
  // 100. Creating a viewer also resets the shared divider to the stored one.
  g_nTimeDivider = std::clamp(GetProfileInt(kSection, "TimeDivider", 1), 1, 100);
  s.nTimeDivider = g_nTimeDivider;
  s.nFilterMode = std::clamp(GetProfileInt(kSection, "FilterMode", 0), 0, 2);
  s.strFilter = GetProfileString(kSection, "FilterStr", "");
  s.bTimeMode = GetProfileInt(kSection, "TimeMode", 0) != 0;
  s.strVonZeit = GetProfileString(kSection, "vonZeit", "");
  s.strBisZeit = GetProfileString(kSection, "bisZeit", "");
  s.strRecordFile = GetProfileString(kSection, "RecordFile", "");
  // GetLog receives just a pointer and no capacity, so the buffer must hold the largest delivery,
  // kLogFrames, from the start.
  m_LogBuffer.resize(kLogFrames);
  m_Font.CreateFont(13, 0, 0, 0, fw::FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Courier New");

  MapCommand(ID_CANVIEW_TABLE, [this] { OnViewMode(0); });
  MapUpdateCommandUI(ID_CANVIEW_TABLE,
                     [this](fw::CmdUI* ui) { ui->SetCheck(m_nViewMode == 0 ? 1 : 0); });
  MapCommand(ID_CANVIEW_STATISTICS, [this] { OnViewMode(1); });
  MapUpdateCommandUI(ID_CANVIEW_STATISTICS,
                     [this](fw::CmdUI* ui) { ui->SetCheck(m_nViewMode == 1 ? 1 : 0); });
  // The enable rules below keep recording and replay apart: Record needs both idle, Play is off
  // during a recording, and Play stays enabled in a paused replay because it then resumes.
  MapCommand(ID_CANVIEW_RECORD, [this] { OnRecord(); });
  MapUpdateCommandUI(ID_CANVIEW_RECORD, [this](fw::CmdUI* ui) {
    ui->Enable(!m_bRecording && GetPlayState() == CCANReplay::kStopped);
  });
  MapCommand(ID_CANVIEW_STOP_RECORD, [this] { OnStopRecord(); });
  MapUpdateCommandUI(ID_CANVIEW_STOP_RECORD, [this](fw::CmdUI* ui) {
    ui->Enable(m_bRecording && GetPlayState() == CCANReplay::kStopped);
  });
  MapCommand(ID_CANVIEW_PLAY, [this] { OnPlay(); });
  MapUpdateCommandUI(ID_CANVIEW_PLAY, [this](fw::CmdUI* ui) {
    ui->Enable(!m_bRecording && GetPlayState() != CCANReplay::kPlaying);
  });
  // A paused replay can be stopped too.
  MapCommand(ID_CANVIEW_STOP, [this] { OnStopReplay(); });
  MapUpdateCommandUI(ID_CANVIEW_STOP, [this](fw::CmdUI* ui) {
    ui->Enable(!m_bRecording && GetPlayState() != CCANReplay::kStopped);
  });
  MapCommand(ID_CANVIEW_PAUSE, [this] { OnPause(); });
  MapUpdateCommandUI(ID_CANVIEW_PAUSE, [this](fw::CmdUI* ui) {
    ui->Enable(!m_bRecording && GetPlayState() == CCANReplay::kPlaying);
  });
  MapCommand(ID_CANVIEW_CANOUT, [this] { OnCanOut(); });
  MapCommand(ID_CANVIEW_EXPORT, [this] { OnExport(); });
  MapCommand(ID_CANVIEW_PROPERTIES, [this] { OnProperties(); });
  MapCommand(ID_CANVIEW_CLEAR, [this] { OnClearTable(); });

  // The thread of the replay that ended is joined; the message may come after a new
  // replay began, which it leaves alone.
  MapMessage(WM_CANVIEW_REPLAY_END, [this](fw::WParam, fw::LParam) -> fw::LResult {
    if (m_pReplay && m_pReplay->GetState() == CCANReplay::kStopped) m_pReplay->Stop();
    return 0;
  });
  MapMessage(WM_CANOUT_SEND, [this](fw::WParam, fw::LParam l) -> fw::LResult {
    // The lParam is the address of the dialog itself, so this message has to be sent and not
    // posted: the dialog must still exist while its values are read.
    const auto* dlg = reinterpret_cast<const CDlgCANOut*>(l);
    std::uint32_t id = 0;
    int dlc = 0;
    std::uint8_t data[8];
    if (!dlg || !dlg->GetFrame(id, dlc, data)) return 0;
    SendFrame(id, dlc, data);
    // 1 tells the dialog that its values formed a frame; it doesn't say that a card took it.
    return 1;
  });
}

// Shutdown comes first because it needs the window for the timer and the placement. After OnClose
// it runs a second time here, which its own checks allow.
CWndCANViewer::~CWndCANViewer() {
  Shutdown();
  WriteSettings();
  if (IsCreated()) DestroyWindow();
}

void CWndCANViewer::WriteSettings() const {
  using dialogs::WriteProfileInt;
  using dialogs::WriteProfileString;
  const Settings& s = m_Settings;
  WriteProfileString(kSection, "PlayFile", s.strPlayFile);
  WriteProfileInt(kSection, "PlayLoop", s.bPlayLoop ? 1 : 0);
  // Writes the shared divider and not this viewer's copy, so a value set in another viewer isn't
  // overwritten with an older one.
  WriteProfileInt(kSection, "TimeDivider", g_nTimeDivider);
  WriteProfileInt(kSection, "FilterMode", s.nFilterMode);
  WriteProfileString(kSection, "FilterStr", s.strFilter);
  WriteProfileInt(kSection, "TimeMode", s.bTimeMode ? 1 : 0);
  WriteProfileString(kSection, "vonZeit", s.strVonZeit);
  WriteProfileString(kSection, "bisZeit", s.strBisZeit);
  WriteProfileString(kSection, "RecordFile", s.strRecordFile);
}

bool CWndCANViewer::CreateViewer(fw::Wnd* owner) {
  fw::Rect place(100, 100, 500, 400);
  fw::RectFromText(dialogs::GetProfileString(kPlacementSection, "pos", "100,100,500,400"), &place);
  // A stored rectangle too small to use is replaced by the default: 90 by 300 falls back, 100 by
  // 80 is kept. KeepOnScreen then handles a place outside the screen.
  if (place.Width() < 100 || place.Height() < 80) place = fw::Rect(100, 100, 500, 400);
  if (!Create("CANViewer", fw::WS_OVERLAPPEDWINDOW, fw::KeepOnScreen(place), owner)) return false;
  ShowWindow(fw::SW_SHOW);
  return true;
}

// A missing log doesn't make the creation fail: the window opens all the same and PaintTable shows
// the message in place of the table. -1 is returned just for a failed frame, pane or tool bar.
int CWndCANViewer::OnCreate() {
  if (fw::FrameWnd::OnCreate() == -1) return -1;
  m_pPane = std::make_unique<CPane>(*this);
  if (!m_pPane->Create(this, fw::Rect(), fw::WS_CHILD | fw::WS_VISIBLE, fw::IDW_PANE_FIRST))
    return -1;
  // Every command has its button: the tool bar is always there.
  if (!m_wndToolBar.CreateEx(
          this, fw::TBSTYLE_FLAT,
          fw::WS_CHILD | fw::WS_VISIBLE | fw::CBRS_TOP | fw::CBRS_TOOLTIPS | fw::CBRS_FLYBY) ||
      !m_wndToolBar.LoadToolBar(IDR_CANVIEWER))
    return -1;
  DockControlBar(&m_wndToolBar);
  // The pane was created with an empty rectangle; the layout gives it the area left beside the
  // tool bar.
  RecalcLayout();
  m_Table.Clear();
  bool started = false;
  if (m_pCard) {
    std::lock_guard<std::mutex> lock(m_CardLock);
    started = m_pCard->StartLog();
  }
  m_bLogging = started;
  // Also true without a card, since started is then still false.
  m_bLogFailed = !started;
  if (started) {
    // Ten ticks of 100 ms make the statistics window one second long, which is what lets its
    // counts be shown as messages per second.
    m_nCountdown = 10;
    m_pPane->SetTimer(kLogTimer, 100);
  } else {
    fw::LogLine("CANViewer: %s", fw::LoadString(IDS_CANVIEW_NO_LOG).c_str());
    // The plug-in may be half bound: nothing stays loaded.
    if (m_pCard) {
      std::lock_guard<std::mutex> lock(m_CardLock);
      m_pCard->StopLog();
    }
  }
  return 0;
}

// Without a replay object the state is kStopped, so callers needn't test m_pReplay.
int CWndCANViewer::GetPlayState() const {
  return m_pReplay ? m_pReplay->GetState() : CCANReplay::kStopped;
}

void CWndCANViewer::SetReplayClock(CCANReplayClock* clock) {
  m_pClock = clock ? clock : &m_SteadyClock;
}

// Runs on the window's thread for CAN-out and on the replay thread during a replay, so the lock
// keeps it from meeting GetLog or StopLog inside the card. The length is limited to the 8 data
// bytes of a frame: 12 goes out as 8.
void CWndCANViewer::SendFrame(std::uint32_t idWord, int length, const std::uint8_t* data) {
  if (!m_pCard) return;
  std::lock_guard<std::mutex> lock(m_CardLock);
  m_pCard->SendCan(static_cast<int>(idWord), std::clamp(length, 0, 8), data);
}

// The replay ends first, and no lock is held while its thread is waited for: that thread may be in
// SendFrame waiting for m_CardLock, and holding it here would block both for good. Afterwards
// nothing sends any more and the log can be stopped.
void CWndCANViewer::Shutdown() {
  if (m_pReplay) {
    m_pReplay->Stop();
    m_pReplay.reset();
  }
  if (m_pPane && m_pPane->IsCreated()) m_pPane->KillTimer(kLogTimer);
  if (m_bLogging && m_pCard) {
    std::lock_guard<std::mutex> lock(m_CardLock);
    m_pCard->StopLog();
  }
  // Cleared even without a card, so a repeated call skips StopLog and a late timer tick returns at
  // once.
  m_bLogging = false;
  if (m_bRecording) OnStopRecord();
  // The placement is stored on the first call only, as m_bShutDown is set below.
  if (!m_bShutDown && IsCreated()) {
    fw::Rect r;
    GetWindowRect(&r);
    dialogs::WriteProfileString(kPlacementSection, "pos", fw::RectToText(r));
  }
  m_bShutDown = true;
}

void CWndCANViewer::OnClose() {
  // A paused replay refuses the close as well, since it isn't kStopped. A running recording
  // doesn't: Shutdown ends it.
  if (GetPlayState() != CCANReplay::kStopped) {
    fw::MessageBox(this, fw::LoadString(IDS_CANVIEW_STOP_REPLAY), "CANViewer",
                   fw::MB_OK | fw::MB_ICONEXCLAMATION);
    return;
  }
  Shutdown();
  ShowWindow(fw::SW_HIDE);
  // The document deletes the viewer once this message is over.
  if (fw::FrameWnd* main = fw::GetMainWnd(); main && main != this)
    main->PostMessage(kViewerClosed, 0, static_cast<fw::LParam>(GetSafeHwnd()));
}

// ---- the log --------------------------------------------------------------------------------

void CWndCANViewer::OnLogTimer() {
  if (!m_bLogging || !m_pCard) return;
  int n = 0;
  {
    // The lock covers just the fetch. Writing the file and updating the table happen outside it,
    // so a slow disk doesn't delay the frames of a replay.
    std::lock_guard<std::mutex> lock(m_CardLock);
    // A negative result counts as no frames.
    n = std::clamp(m_pCard->GetLog(m_LogBuffer.data()), 0, kLogFrames);
  }
  if (m_bRecording && n > 0) {
    // The frames go to disk as the bytes of CCANFrame, one after the other without a header, so
    // changing that struct changes the recording format.
    if (m_RecordFile.Write(m_LogBuffer.data(), static_cast<std::size_t>(n) * sizeof(CCANFrame))) {
      m_nRecorded += n;
    } else {
      // The error text is fetched before OnStopRecord closes the file. The recording ends before
      // the message box opens, because timer ticks arriving while the box is up would otherwise
      // try to write again and open more boxes.
      const std::string why = m_RecordFile.GetErrorText();
      OnStopRecord();
      fw::MessageBox(this, FormatC(fw::LoadString(IDS_CANVIEW_RECORD_FAILED).c_str(), why.c_str()),
                     "CANViewer", fw::MB_OK | fw::MB_ICONEXCLAMATION);
    }
  }
  if (m_nViewMode == 0) {
    m_Table.TakeNewest(m_LogBuffer.data(), n);
    if (n > 0) m_pPane->Invalidate(false);
  } else {
    // Counting goes on with every tick, but the pane is repainted just once per closed window, so
    // the figures stay still for a second.
    m_Table.Count(m_LogBuffer.data(), n);
    // The window closes here, whether or not the window is painted.
    if (--m_nCountdown <= 0) {
      m_Table.CloseWindow();
      m_nCountdown = 10;
      m_pPane->Invalidate(true);
    }
  }
  // The title is set only when the number of dropped frames has changed, not at each tick.
  if (m_Table.GetDropped() != m_nDroppedShown) UpdateTitle();
}

void CWndCANViewer::UpdateTitle() {
  m_nDroppedShown = m_Table.GetDropped();
  SetWindowText(m_nDroppedShown == 0
                    ? std::string("CANViewer")
                    : FormatC(fw::LoadString(IDS_CANVIEW_DROPPED).c_str(),
                              static_cast<long long>(m_nDroppedShown), m_Table.GetCount()));
}

// ---- drawing and scrolling -------------------------------------------------------------------

void CWndCANViewer::PaintTable(fw::Dc* dc, const fw::Rect& client) {
  dc->SelectObject(m_Font);
  dc->SetBkMode(fw::TRANSPARENT);
  dc->SetTextColor(fw::RGB(0, 0, 0));
  // At least 1, so that paging still moves in a very low window. A height of 100 gives 6 rows.
  m_nPageRows = std::max(1, client.Height() / kRowHeight);
  const int count = m_Table.GetCount();
  // The table may have become shorter since the last scrolling, so the first row is brought back
  // into range before it is used as an index.
  m_nFirstRow = std::clamp(m_nFirstRow, 0, std::max(0, count - 1));
  if (m_bLogFailed) {
    dc->SetTextAlign(fw::TA_LEFT | fw::TA_TOP);
    dc->TextOut(10, 2, fw::LoadString(IDS_CANVIEW_NO_LOG));
  } else if (m_nViewMode == 0) {
    dc->SetTextAlign(fw::TA_RIGHT | fw::TA_TOP);
    // One row more than the full ones, for the part of a row at the lower edge.
    for (int k = m_nFirstRow; k < m_nFirstRow + m_nPageRows + 1; ++k) {
      const int top = (k - m_nFirstRow) * kRowHeight + 2;
      // Strips beyond the last entry are filled too, since without erasing old text would remain
      // there. The colour follows the entry number k, so an entry keeps its shade while scrolling.
      dc->FillSolidRect(fw::Rect(0, top, client.right, top + kRowHeight),
                        k % 2 ? fw::RGB(248, 248, 248) : fw::RGB(255, 255, 255));
      if (k >= count) continue;
      const CCANIdStat& e = m_Table.At(k);
      dc->TextOut(80, top, CCANIdTable::TimeText(e));
      dc->TextOut(250, top, CCANIdTable::IdText(e));
      // The length field comes from the frame and may exceed 8; only 8 data bytes are shown.
      const int bytes = static_cast<int>(std::min<std::uint32_t>(e.frame.nLength, 8));
      for (int i = 0; i < bytes; ++i) dc->TextOut(300 + 20 * i, top, CCANIdTable::ByteText(e, i));
    }
  } else {
    dc->SetTextAlign(fw::TA_LEFT | fw::TA_TOP);
    dc->TextOut(10, 0, "CANid   Botschaften/sec Jitter msec");
    int y = kRowHeight;
    for (int k = m_nFirstRow; k < count; ++k, y += kRowHeight)
      dc->TextOut(10, y, CCANIdTable::StatisticsLine(m_Table.At(k)));
    // The sum stands below the last entry and covers the whole table, not just the rows scrolled
    // into view.
    dc->TextOut(10, y + 2 * kRowHeight, CCANIdTable::SumLine(m_Table.SumPerSecond()));
  }
  fw::ScrollInfo si;
  si.fMask = fw::SIF_RANGE | fw::SIF_PAGE | fw::SIF_POS;
  si.nMin = 0;
  si.nMax = count;
  si.nPage = static_cast<unsigned>(m_nPageRows);
  si.nPos = m_nFirstRow;
  // The position the scroll bar settled on is taken back, so that bar and first row agree.
  m_nFirstRow = m_pPane->SetScrollInfo(fw::SB_VERT, si);
}

void CWndCANViewer::ScrollRows(unsigned code, unsigned pos) {
  int p = m_nFirstRow;
  switch (code) {
    case fw::SB_LINEUP: --p; break;
    case fw::SB_LINEDOWN: ++p; break;
    case fw::SB_PAGEUP: p -= m_nPageRows; break;
    case fw::SB_PAGEDOWN: p += m_nPageRows; break;
    case fw::SB_TOP: p = 0; break;
    // One past the last entry; the clamp below turns 20 entries into row 19, and an empty table
    // into row 0.
    case fw::SB_BOTTOM: p = m_Table.GetCount(); break;
    case fw::SB_THUMBTRACK:
    case fw::SB_THUMBPOSITION: p = static_cast<int>(pos); break;
    default: return;
  }
  m_nFirstRow = std::clamp(p, 0, std::max(0, m_Table.GetCount() - 1));
  m_pPane->Invalidate(true);
}

void CWndCANViewer::ShowModeMenu(fw::Point screenPt) {
  fw::Menu menu;
  if (!menu.LoadMenu(IDR_CANVIEWER)) return;
  if (fw::Menu* modes = menu.GetSubMenu(0))
    modes->TrackPopupMenu(fw::TPM_RIGHTBUTTON, screenPt.x, screenPt.y, this);
}

// ---- commands --------------------------------------------------------------------------------

void CWndCANViewer::OnViewMode(int mode) {
  m_nViewMode = mode;
  // Statistics start with a fresh full second. Without the new countdown the first window could be
  // as short as one tick and show too few messages.
  if (mode == 1) {
    m_nCountdown = 10;
    m_Table.ResetStatistics();
  }
  m_pPane->Invalidate(true);
}

void CWndCANViewer::OnRecord() {
  // The same conditions as for the enabled button, tested again for calls that come another way.
  if (m_bRecording || GetPlayState() != CCANReplay::kStopped) return;
  if (m_Settings.strRecordFile.empty()) {
    fw::MessageBox(this, fw::LoadString(IDS_CANVIEW_NO_RECORD_FILE), "CANViewer",
                   fw::MB_OK | fw::MB_ICONEXCLAMATION);
    return;
  }
  // modeCreate starts the file anew, so an earlier recording under this name is replaced.
  if (!m_RecordFile.Open(m_Settings.strRecordFile,
                         CFile64::modeCreate | CFile64::modeWrite | CFile64::shareDenyWrite)) {
    fw::MessageBox(this,
                   FormatC(fw::LoadString(IDS_CANVIEW_RECORD_FAILED).c_str(),
                           m_RecordFile.GetErrorText().c_str()),
                   "CANViewer", fw::MB_OK | fw::MB_ICONEXCLAMATION);
    return;
  }
  m_nRecorded = 0;
  m_bRecording = true;
}

void CWndCANViewer::OnStopRecord() {
  if (!m_bRecording) return;
  // Reset before closing; a second call does nothing, so the error path and Shutdown may both come
  // here.
  m_bRecording = false;
  m_RecordFile.Close();
}

// Reads, then filters, then cuts to the time window, changing frames in place. After false the
// vector may be filled in part and must not be replayed.
bool CWndCANViewer::LoadReplayFrames(std::vector<CCANFrame>& frames) {
  std::int64_t leftover = 0;
  std::string reason;
  if (!ReadKcnFile(m_Settings.strPlayFile, frames, leftover, reason)) {
    fw::LogLine("CANViewer: %s", reason.c_str());
    fw::MessageBox(this, fw::LoadString(IDS_CANVIEW_BAD_PLAY_FILE) + "\n" + reason, "CANViewer",
                   fw::MB_OK | fw::MB_ICONEXCLAMATION);
    return false;
  }
  // Bytes that make no whole frame are reported, but the frames before them are still used.
  if (leftover > 0)
    fw::MessageBox(this,
                   FormatC(fw::LoadString(IDS_CANVIEW_LEFTOVER).c_str(),
                           m_Settings.strPlayFile.c_str(), static_cast<long long>(leftover)),
                   "CANViewer", fw::MB_OK | fw::MB_ICONINFORMATION);
  // The play filter: identifiers, then the time window.
  m_Settings.strFilter = CCANPlayFilter::RemoveBlanks(m_Settings.strFilter);
  // In mode 0 the filter text isn't parsed, so a faulty one does no harm until a filter mode is
  // chosen.
  if (m_Settings.nFilterMode != 0) {
    CCANPlayFilter filter;
    if (!filter.Parse(m_Settings.strFilter, reason)) {
      fw::MessageBox(this, FormatC(fw::LoadString(IDS_CANVIEW_BAD_FILTER).c_str(), reason.c_str()),
                     "CANViewer", fw::MB_OK | fw::MB_ICONEXCLAMATION);
      return false;
    }
    filter.Apply(frames, m_Settings.nFilterMode);
  }
  if (m_Settings.bTimeMode) {
    double from = 0, to = 0;
    if (!ParseSeconds(m_Settings.strVonZeit, from) || !ParseSeconds(m_Settings.strBisZeit, to)) {
      fw::MessageBox(this, fw::LoadString(IDS_CANVIEW_BAD_TIME), "CANViewer",
                     fw::MB_OK | fw::MB_ICONEXCLAMATION);
      return false;
    }
    ApplyTimeWindow(frames, from, to);
  }
  return true;
}

void CWndCANViewer::OnPlay() {
  if (m_bRecording) return;
  // Resuming continues with the frames already loaded; a changed file or filter takes effect after
  // a stop and a new start.
  if (m_pReplay && m_pReplay->GetState() == CCANReplay::kPaused) {
    m_pReplay->Resume();
    return;
  }
  if (GetPlayState() != CCANReplay::kStopped) return;
  std::vector<CCANFrame> frames;
  if (!LoadReplayFrames(frames)) return;
  // An earlier replay is stopped at this point and is replaced by the new object, which begins its
  // count of sent frames anew.
  m_pReplay = std::make_unique<CCANReplay>(*m_pClock);
  // The end callback takes the window handle and not this, and posts so that the replay thread
  // never waits for the window. The send callback does use this, so Shutdown must end the thread
  // before the viewer goes.
  const fw::Hwnd self = GetSafeHwnd();
  m_pReplay->Start(
      std::move(frames), g_nTimeDivider = std::clamp(m_Settings.nTimeDivider, 1, 100),
      m_Settings.bPlayLoop,
      [this](const CCANFrame& f) { SendFrame(f.nId, static_cast<int>(f.nLength), f.data); },
      [self] { fw::PostMessage(self, WM_CANVIEW_REPLAY_END, 0, 0); });
}

void CWndCANViewer::OnStopReplay() {
  if (!m_pReplay) return;
  // The object is kept after the stop, so GetReplaySent still answers with the last count.
  m_pReplay->Stop();
}

void CWndCANViewer::OnPause() {
  if (m_pReplay) m_pReplay->Pause();
}

void CWndCANViewer::OnCanOut() {
  CDlgCANOut dlg(this);
  dlg.m_pViewer = this;
  // If the table already holds the identifier shown in the dialog, its newest data bytes become
  // the starting values.
  std::uint64_t id = 0;
  if (dlg.ParseText(dlg.m_strId, id))
    if (const CCANIdStat* e = m_Table.Find(static_cast<std::uint32_t>(id)))
      dlg.SetBytes(e->frame.data);
  dlg.DoModal();
}

void CWndCANViewer::OnExport() {
  fw::FileDialog dlg(false, "log", {}, fw::OFN_OVERWRITEPROMPT | fw::OFN_HIDEREADONLY,
                     "Textdatei (*.txt)|*.txt||", this);
  if (dlg.DoModal() != fw::IDOK) return;
  CFile64 file;
  if (!file.Open(dlg.GetPathName(), CFile64::modeCreate | CFile64::modeWrite)) return;
  // Built after the file dialog has closed, from the table as it is then, and in the form of the
  // current view mode.
  const std::string text = m_Table.ExportText(m_nViewMode);
  file.Write(text.data(), text.size());
  file.Close();
  m_pPane->Invalidate(true);
}

void CWndCANViewer::OnProperties() {
  CDlgCANViewerProps dlg(this);
  dlg.m_Settings = m_Settings;
  // The dialog works on a copy, so Cancel changes nothing. The divider comes from the shared
  // value, which another viewer may have changed since this one read its settings.
  dlg.m_Settings.nTimeDivider = g_nTimeDivider;
  if (dlg.DoModal() != fw::IDOK) return;
  m_Settings = dlg.m_Settings;
  g_nTimeDivider = m_Settings.nTimeDivider;
}

void CWndCANViewer::OnClearTable() {
  m_Table.Clear();
  // Rows scrolled to before the clearing no longer exist, so the view returns to the top.
  m_nFirstRow = 0;
  UpdateTitle();
  m_pPane->Invalidate(true);
}

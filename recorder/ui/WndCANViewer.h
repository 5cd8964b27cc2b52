// CWndCANViewer: the top-level window of the CAN traffic of the configuration's card while
// no measurement needs the bus. It shows the newest frame of every identifier (table mode)
// or per identifier the messages per second and the jitter of their spacing (statistics
// mode), records the traffic into a ".kcn" file and replays such a file onto the bus on a
// thread of its own (CCANReplay) with the identifier filter, time window, slow motion and
// loop of its properties (dialog 188); frames are composed and sent with the CAN-out
// dialog 102.
//
// It reaches the hardware only through the card: StartLog when it opens, GetLog every
// 100 ms, SendCan for each sent frame, StopLog when it closes. Those calls come from the
// window's thread and the replay thread and are made under one lock.
//
// Closing asks the document (WM_USER+14 to the main window) to delete it; the document's
// CloseCANViewer stops a replay, the log and the recording first, also when the
// configuration is closed or its card replaced while a replay runs.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CanIdTable.h"
#include "CanReplay.h"
#include "File64.h"
#include "Frame.h"
#include "ToolBar.h"

class CCard;
class CDlgCANOut;

// Posted by the replay thread when its last pass ended.
inline constexpr std::uint32_t WM_CANVIEW_REPLAY_END = 0x0400 + 0x140;
// Sent by the CAN-out dialog (lParam: the dialog): one frame of its values goes out.
inline constexpr std::uint32_t WM_CANOUT_SEND = 0x0400 + 19;

class CWndCANViewer : public fw::FrameWnd {
public:
  // The nine settings of section "WndCANViewer", read here and written by the destructor.
  struct Settings {
    std::string strPlayFile;
    bool bPlayLoop = false;
    int nTimeDivider = 1;
    int nFilterMode = 0;  // 0 none, 1 only the listed identifiers, 2 all but them
    std::string strFilter;
    bool bTimeMode = false;
    std::string strVonZeit, strBisZeit;
    std::string strRecordFile;
  };

  explicit CWndCANViewer(CCard* card);
  ~CWndCANViewer() override;

  // The frame "CANViewer" at its stored place, shown.
  bool CreateViewer(fw::Wnd* owner);

  Settings m_Settings;

  // ---- what the document and the tests see
  int GetViewMode() const { return m_nViewMode; }
  int GetPlayState() const;
  bool IsRecording() const { return m_bRecording; }
  bool IsLogging() const { return m_bLogging; }
  const CCANIdTable& GetTable() const { return m_Table; }
  std::int64_t GetRecordedFrames() const { return m_nRecorded; }
  std::int64_t GetReplaySent() const { return m_pReplay ? m_pReplay->GetSent() : 0; }
  // Replays use this clock (tests pass one of their own; null: the machine's).
  void SetReplayClock(CCANReplayClock* clock);
  // Stops a replay and waits for its thread, ends the log and the recording, keeps the
  // placement. Nothing is left running on the card afterwards.
  void Shutdown();
  // One frame to the bus through the card (any thread).
  void SendFrame(std::uint32_t idWord, int length, const std::uint8_t* data);
  // The frames a replay would send now (the play file through filter and time window);
  // false with the message shown when they cannot be had.
  bool LoadReplayFrames(std::vector<CCANFrame>& frames);

  // ---- the pane's part
  void PaintTable(fw::Dc* dc, const fw::Rect& client);
  void OnLogTimer();
  void ScrollRows(unsigned code, unsigned pos);
  void ShowModeMenu(fw::Point screenPt);

protected:
  int OnCreate() override;
  void OnClose() override;

private:
  class CPane;

  void OnViewMode(int mode);
  void OnRecord();
  void OnStopRecord();
  void OnPlay();
  void OnStopReplay();
  void OnPause();
  void OnCanOut();
  void OnExport();
  void OnProperties();
  void OnClearTable();
  void UpdateTitle();
  void WriteSettings() const;

  CCard* m_pCard;
  std::mutex m_CardLock;  // the card's plug-in calls (window thread and replay thread)
  std::unique_ptr<CPane> m_pPane;
  fw::ToolBar m_wndToolBar;
  fw::Font m_Font;
  CCANIdTable m_Table;
  std::vector<CCANFrame> m_LogBuffer;
  int m_nViewMode = 0;
  int m_nCountdown = 10;  // timer ticks to the end of the statistics window
  bool m_bLogging = false;
  bool m_bLogFailed = false;
  bool m_bRecording = false;
  CFile64 m_RecordFile;
  std::int64_t m_nRecorded = 0;
  int m_nFirstRow = 0;
  int m_nPageRows = 1;
  std::int64_t m_nDroppedShown = 0;
  CSteadyReplayClock m_SteadyClock;
  CCANReplayClock* m_pClock = &m_SteadyClock;
  std::unique_ptr<CCANReplay> m_pReplay;
  bool m_bShutDown = false;
};

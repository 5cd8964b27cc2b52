// The CAN viewer and the navigator in the recorder of the test's own process, on the
// offscreen platform: the viewer of a CAN Vector configuration over the real CANVector.so
// on the simulated CAN bus (its call log shows what reached the plug-in), replays with
// filter and time window, a configuration closed during a replay, CAN out once and
// periodic, recording and the properties' conversion; the navigator's marks placed by
// drops and right clicks, saved and read again, and a click asking for a channel.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "AppTest.h"
#include "BusCards.h"
#include "CanFrameFile.h"
#include "CanIdTable.h"
#include "CanReplay.h"
#include "Card.h"
#include "DataExchange.h"
#include "DlgCANOut.h"
#include "DlgCANViewerProps.h"
#include "DlgRecordingOptions.h"
#include "DragDrop.h"
#include "MainFrame.h"
#include "Paths.h"
#include "QtTestSupport.h"
#include "RecorderGlobals.h"
#include "SimCanBus.h"
#include "SimStandIn.h"
#include "TestWorld.h"
#include "TolvarApp.h"
#include "TolvarCanViewIds.h"
#include "TolvarDialogIds.h"
#include "TolvarDoc.h"
#include "TolvarIds.h"
#include "WndCANViewer.h"
#include "WndNavigator.h"

namespace {

// Two ports and no messages, so with this bus frames reach the log or the table just when a test
// sends them. Tests that want traffic write their own text over the file.
const char* const kBus = "port Vector:VN1630A Kanal 1\nport Vector:VN1630A Kanal 2\n";

// The data bytes count up from the first one, and all eight are filled whatever the length:
// CanFrame(0x100, t, 0x10, 2) holds 10 to 17 but is sent as "10 11". Times are ticks of 10
// microseconds, so 100 ticks are 1 ms.
CCANFrame CanFrame(std::uint32_t id, std::uint32_t time, std::uint8_t first, int length = 8) {
  CCANFrame f{};
  f.nId = id;
  f.nLength = static_cast<std::uint32_t>(length);
  f.nTime = time;
  for (int i = 0; i < 8; ++i) f.data[i] = static_cast<std::uint8_t>(first + i);
  return f;
}

// Copies the frames as they lie in memory, 20 bytes each, which is right only as long as CCANFrame
// has exactly that size and no padding. The tail adds bytes of 0x11 after the last frame, a broken
// end for the reader to report. A failed write ends this helper but not the test that called it.
void WriteKcn(const std::string& path, const std::vector<CCANFrame>& frames, std::size_t tail = 0) {
  std::string bytes(frames.size() * 20 + tail, '\x11');
  std::memcpy(bytes.data(), frames.data(), frames.size() * 20);
  ASSERT_TRUE(qztest::WriteFile(path, bytes));
}

// A clock that moves on by what is slept: replays take no time.
class InstantClock : public CCANReplayClock {
public:
  std::uint64_t NowMicros() override { return now; }
  void Sleep(std::uint64_t us) override { now += us; }
  // Each spin moves the time on by one microsecond, so a loop that spins until a given time comes
  // to its end. With a clock standing still it would run for good.
  void Spin() override { ++now; }
  std::uint64_t now = 0;
};

// Sends what a pressed button sends and returns when the dialog has handled it, so the caller can
// check the result in its next statement. Setting a check mark is a step of its own and goes
// before the click.
void Click(fw::Wnd& dlg, int id) {
  dlg.SendMessage(fw::WM_COMMAND, static_cast<fw::WParam>(id), 0);
}

// Gives each test a bus file and a plug-in log in the test's folder, passed on through the
// environment. Both are in place before a card exists, so a test that wants another bus has to
// overwrite busFile before it calls StartCanApp.
class CanViewer : public apptest::Recorder {
protected:
  void SetUp() override {
    apptest::Recorder::SetUp();
    // The registration holds for the whole process while SetUp runs once per test, hence the
    // static flag.
    static bool registered = false;
    if (!registered) RegisterBusCards();
    registered = true;
    busFile = dir + "/bus.txt";
    ASSERT_TRUE(qztest::WriteFile(busFile, kBus));
    ::setenv(qzsim::CanBusScenario::kEnvironment, busFile.c_str(), 1);
    ::setenv("QZSIM_LOG_DIR", dir.c_str(), 1);
    ::unsetenv("QZSIM_CANVECTOR_OPTIONS");
    logPath = dir + "/CANVECTOR.log";
  }
  void TearDown() override {
    // The base closes first, so the environment variables stay set until it has finished.
    apptest::Recorder::TearDown();
    ::unsetenv(qzsim::CanBusScenario::kEnvironment);
    ::unsetenv("QZSIM_LOG_DIR");
  }
  // Returns null when a step fails, so callers assert on the result before they go on. The card
  // type has to be set before CreateCard, which makes the card of that type, and the views are
  // told of the new card afterwards.
  CCard* StartCanApp() {
    if (!StartApp({MakeConfiguration("can")})) return nullptr;
    app->m_nCardType = CardType::CanVector;
    if (!ActiveDoc()->CreateCard()) return nullptr;
    ActiveDoc()->UpdateAllViews(nullptr, HINT_NEW_CARD);
    return Card();
  }
  // Returns what the document holds after the command: a new viewer, the one already open, or null
  // when none could be opened. The command goes through the main window, as from its menu.
  CWndCANViewer* OpenViewer() {
    Frame()->SendCommand(ID_CAN_VIEWER);
    qztest::ProcessEvents(50);
    return ActiveDoc()->GetCANViewer();
  }
  // Reads the whole log again on each call, which lets WaitUntil poll it. The counts add up over a
  // test: after a replay of four frames, one of two more gives six. logPath is a member so that a
  // test can turn to the log of another plug-in.
  std::vector<qztest::SimLogEntry> Entries(const std::string& kind) const {
    std::vector<qztest::SimLogEntry> out;
    for (auto& e : qztest::ReadSimLog(logPath))
      if (e.kind == kind) out.push_back(e);
    return out;
  }
  std::string busFile, logPath;
};

TEST_F(CanViewer, OpensOnceLogsAndGoesThroughItsDocument) {
  ASSERT_NE(StartCanApp(), nullptr);
  CWndCANViewer* viewer = OpenViewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->IsLogging());
  EXPECT_EQ(viewer->GetWindowText(), "CANViewer");
  EXPECT_EQ(Entries("startlog").size(), 1u);
  EXPECT_FALSE(ActiveDoc()->IsMeasurementReady()) << "no start while the viewer holds the bus";
  EXPECT_FALSE(Frame()->QueryCommandEnabled(ID_CAN_VIEWER, true)) << "offered while none is open";
  EXPECT_EQ(OpenViewer(), viewer) << "one viewer per configuration";
  EXPECT_EQ(Entries("startlog").size(), 1u);

  viewer->SendMessage(fw::WM_CLOSE);
  // The document may let go of the viewer only after the close message has been handled, so its
  // pointer is polled and not read once.
  EXPECT_TRUE(qztest::WaitUntil([&] { return ActiveDoc()->GetCANViewer() == nullptr; }));
  EXPECT_EQ(Entries("stoplog").size(), 1u);
  EXPECT_TRUE(ActiveDoc()->IsMeasurementReady());
  // Closing the viewer ends the log and also unloads the driver, which leaves the bus free for a
  // measurement.
  EXPECT_FALSE(Card()->IsDriverLoaded());
}

TEST_F(CanViewer, ReplaysTheFileThroughFilterAndTimeWindow) {
  ASSERT_NE(StartCanApp(), nullptr);
  CWndCANViewer* viewer = OpenViewer();
  ASSERT_NE(viewer, nullptr);
  InstantClock clock;
  viewer->SetReplayClock(&clock);
  const std::string path = dir + "/replay.kcn";
  // Identifier 0 is a frame like any other; the file ends in 7 bytes of no frame.
  WriteKcn(path,
           {CanFrame(0x100, 0xFFFFFF00u, 0x10, 2), CanFrame(0, 0xFFFFFF64u, 0x20),
            CanFrame(0x80000123u, 0x4u, 0x30, 8), CanFrame(0x200, 0x68u, 0x40),
            CanFrame(0x101, 0xCCu, 0x50, 1)},
           7);
  viewer->m_Settings.strPlayFile = path;
  // Mode 2 leaves out what the filter names, mode 1 lets just that through. The x marks a
  // hexadecimal number, so of the five frames 0x200 is dropped and four go out.
  viewer->m_Settings.nFilterMode = 2;
  viewer->m_Settings.strFilter = "x200";
  dialogs.Clear();
  viewer->SendCommand(ID_CANVIEW_PLAY);
  // The odd bytes at the end are reported, yet the whole frames before them are still replayed.
  EXPECT_NE(dialogs.LastText().find("7 bytes"), std::string::npos) << dialogs.LastText();
  ASSERT_TRUE(qztest::WaitUntil([&] {
    // Both conditions are needed, as the state is also kStopped before the replay gets going. At
    // least four, not exactly four, lets a frame too many end the wait and fail at the count
    // below.
    return viewer->GetPlayState() == CCANReplay::kStopped && Entries("sendcan").size() >= 4;
  }));
  std::vector<qztest::SimLogEntry> sent = Entries("sendcan");
  ASSERT_EQ(sent.size(), 4u);
  // The log writes identifiers as signed 32-bit numbers. The extended frame has bit 31 set, so
  // 0x80000123 appears as -2147483357.
  const long long ids[] = {0x100, 0, static_cast<std::int32_t>(0x80000123u), 0x101};
  const char* data[] = {"10 11", "20 21 22 23 24 25 26 27", "30 31 32 33 34 35 36 37", "50"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(sent[i].Int("port"), 1);
    EXPECT_EQ(sent[i].Int("id"), ids[i]) << i;
    EXPECT_EQ(sent[i].Get("data"), data[i]) << i;
  }

  // The time window: from 1.5 ms to 3.5 ms after the first frame, across the stamp's wrap.
  viewer->m_Settings.nFilterMode = 0;
  viewer->m_Settings.bTimeMode = true;
  // The limits are in seconds, and a decimal comma is read like a point. The frames lie at 0, 1,
  // 2, 3 and 4 ms: 0xFFFFFFC8 is 200 ticks after 0xFFFFFF00, and 0x2C is 300 ticks after it, past
  // the wrap. Between 1.5 and 3.5 ms lie identifiers 3 and 4.
  viewer->m_Settings.strVonZeit = "0,0015";
  viewer->m_Settings.strBisZeit = "0.0035";
  WriteKcn(path, {CanFrame(1, 0xFFFFFF00u, 1), CanFrame(2, 0xFFFFFF64u, 2),
                  CanFrame(3, 0xFFFFFFC8u, 3), CanFrame(4, 0x2Cu, 4), CanFrame(5, 0x90u, 5)});
  viewer->SendCommand(ID_CANVIEW_PLAY);
  ASSERT_TRUE(qztest::WaitUntil([&] {
    return viewer->GetPlayState() == CCANReplay::kStopped && Entries("sendcan").size() >= 6;
  })) << viewer->GetPlayState()
      << " " << Entries("sendcan").size() << " " << dialogs.LastText();
  sent = Entries("sendcan");
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_EQ(sent[4].Int("id"), 3);
  EXPECT_EQ(sent[5].Int("id"), 4);

  // A file that is not there, and a filter that cannot be read.
  viewer->m_Settings.strPlayFile = dir + "/none.kcn";
  viewer->SendCommand(ID_CANVIEW_PLAY);
  // The text is Latin-1, where \xFC is the u umlaut. Searching backwards from position 0 and
  // expecting 0 checks that the message begins with these words.
  EXPECT_EQ(dialogs.LastText().rfind("ung\xFCltiger Filename f\xFCr Ausgabe", 0), 0u)
      << dialogs.LastText();
  viewer->m_Settings.strPlayFile = path;
  viewer->m_Settings.nFilterMode = 1;
  viewer->m_Settings.strFilter = "12a";
  viewer->SendCommand(ID_CANVIEW_PLAY);
  // Without a leading x the filter is read as decimal, so the letter is refused. Its position
  // counts from 1.
  EXPECT_NE(dialogs.LastText().find("character 3 ('a')"), std::string::npos) << dialogs.LastText();
  EXPECT_EQ(viewer->GetPlayState(), CCANReplay::kStopped);
  // Still the six frames of the two replays before: both refusals come before anything is sent.
  EXPECT_EQ(Entries("sendcan").size(), 6u);
}

TEST_F(CanViewer, ClosingDuringAReplayIsRefusedAndReplacingTheCardStopsIt) {
  ASSERT_NE(StartCanApp(), nullptr);
  CWndCANViewer* viewer = OpenViewer();
  ASSERT_NE(viewer, nullptr);
  const std::string path = dir + "/long.kcn";
  // The second frame comes 1000 s after the first, at 1:100.
  WriteKcn(path, {CanFrame(0x100, 0, 1), CanFrame(0x101, 100000000u, 2)});
  // No InstantClock is set here. The replay runs on real time, so that it is caught waiting for
  // its second frame and the log stays at one entry.
  viewer->m_Settings.strPlayFile = path;
  viewer->m_Settings.nTimeDivider = 100;
  viewer->m_Settings.bPlayLoop = true;
  viewer->SendCommand(ID_CANVIEW_PLAY);
  ASSERT_TRUE(qztest::WaitUntil([&] { return Entries("sendcan").size() == 1; }));
  EXPECT_EQ(viewer->GetPlayState(), CCANReplay::kPlaying);
  viewer->SendCommand(ID_CANVIEW_PAUSE);
  EXPECT_EQ(viewer->GetPlayState(), CCANReplay::kPaused);
  dialogs.Clear();
  viewer->SendMessage(fw::WM_CLOSE);
  // A paused replay counts as running: the viewer asks for it to be stopped and stays open.
  EXPECT_EQ(dialogs.LastText(), "Wiedergabe stoppen!");
  qztest::ProcessEvents(50);
  EXPECT_EQ(ActiveDoc()->GetCANViewer(), viewer);
  // Play during a pause goes on with the same replay and does not begin again, or the first frame
  // would be logged a second time.
  viewer->SendCommand(ID_CANVIEW_PLAY);
  EXPECT_EQ(viewer->GetPlayState(), CCANReplay::kPlaying);

  // A new card for the configuration: the replay and the log end first, at once.
  const auto before = std::chrono::steady_clock::now();
  // Unlike the close message, a change of card is not refused by a running replay: the viewer goes
  // together with the old card.
  app->m_nCardType = CardType::CanKvaser;
  ASSERT_TRUE(ActiveDoc()->CreateCard());
  // The limit is far below the wait for the second frame, so it holds only if the waiting replay
  // is woken up and not waited out.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
  EXPECT_EQ(ActiveDoc()->GetCANViewer(), nullptr);
  EXPECT_EQ(Entries("stoplog").size(), 1u);
  EXPECT_EQ(Entries("sendcan").size(), 1u);

  // The program ends (its configuration closes) during a replay: the same, on the card
  // now there (its plug-in logs apart).
  logPath = dir + "/CANKVASER.log";
  viewer = OpenViewer();
  ASSERT_NE(viewer, nullptr);
  viewer->m_Settings.strPlayFile = path;
  viewer->SendCommand(ID_CANVIEW_PLAY);
  ASSERT_TRUE(qztest::WaitUntil([&] { return Entries("sendcan").size() == 1; }));
  // An unmodified document closes without the question whether to save it.
  ActiveDoc()->SetModifiedFlag(false);
  FinishApp();
  EXPECT_EQ(Entries("stoplog").size(), 1u);
  EXPECT_EQ(Entries("sendcan").size(), 1u);
}

TEST_F(CanViewer, CanOutSendsOnceAndCountsThroughABitField) {
  ASSERT_NE(StartCanApp(), nullptr);
  CWndCANViewer* viewer = OpenViewer();
  ASSERT_NE(viewer, nullptr);
  // Shows that the function for the dialog ran at all. Without it a dialog that never opened would
  // leave the checks inside undone and unnoticed.
  bool driven = false;
  // Has to be set up before the command, since the command returns only when the modal dialog has
  // ended.
  qztest::OnNextModalDialog([&](fw::Dialog& d) {
    auto* dlg = dynamic_cast<CDlgCANOut*>(&d);
    ASSERT_NE(dlg, nullptr);
    driven = true;
    dlg->SetDlgItemText(IDC_CANOUT_ID, "256");
    dlg->SetDlgItemText(IDC_CANOUT_DLC, "4");
    const char* bytes[] = {"1", "2", "3", "4", "", "", "", ""};
    // The control numbers of bytes 1 to 7 follow one another, that of byte 8 stands apart. The
    // bytes past the length of 4 are left empty.
    for (int i = 0; i < 8; ++i)
      dlg->SetDlgItemText(i < 7 ? IDC_CANOUT_BYTE1 + i : IDC_CANOUT_BYTE8, bytes[i]);
    Click(*dlg, IDC_CANOUT_START);  // once
    // Hex: the identifier and the bytes are written anew, the last value keeps its text.
    dlg->CheckDlgButton(IDC_CANOUT_HEX, 1);
    dlg->CheckDlgButton(IDC_CANOUT_DEC, 0);
    Click(*dlg, IDC_CANOUT_HEX);
    // The conversion rewrites 256 as 100 and pads bytes to two digits, so "2" becomes "02".
    EXPECT_EQ(dlg->GetDlgItemText(IDC_CANOUT_ID), "100");
    EXPECT_EQ(dlg->GetDlgItemText(IDC_CANOUT_BYTE1 + 1), "02");
    // Byte 2 counts 0 to 3 every 10 ms; a field past the frame is refused first.
    dlg->SetDlgItemText(IDC_CANOUT_STARTBIT, "30");
    // Four bytes have bits 0 to 31. Eight bits from bit 30 would reach bit 37, so Start sends
    // nothing and names the start bit.
    dlg->SetDlgItemText(IDC_CANOUT_LENGTH, "8");
    dlg->SetDlgItemText(IDC_CANOUT_FROM, "0");
    dlg->SetDlgItemText(IDC_CANOUT_TO, "3");
    dlg->SetDlgItemText(IDC_CANOUT_DELTA, "1");
    dlg->SetDlgItemText(IDC_CANOUT_MSEC, "10");
    dlg->CheckDlgButton(IDC_CANOUT_CYCLIC, 1);
    dialogs.Clear();
    Click(*dlg, IDC_CANOUT_START);
    EXPECT_FALSE(dlg->IsRunning());
    EXPECT_NE(dialogs.LastText().find("start bit 30"), std::string::npos) << dialogs.LastText();
    // Bits 8 to 15 are the second byte, so the counter overwrites the 02 and leaves the other
    // three bytes alone.
    dlg->SetDlgItemText(IDC_CANOUT_STARTBIT, "8");
    Click(*dlg, IDC_CANOUT_START);
    EXPECT_TRUE(dlg->IsRunning());
    // One frame from the single sending and six from the periodic one. More may go out before Stop
    // takes hold, so just the first seven are compared.
    EXPECT_TRUE(qztest::WaitUntil([&] { return Entries("sendcan").size() >= 7; }));
    Click(*dlg, IDC_CANOUT_STOP);
    dlg->EndDialog(fw::IDOK);
  });
  viewer->SendCommand(ID_CANVIEW_CANOUT);
  ASSERT_TRUE(driven);
  const std::vector<qztest::SimLogEntry> sent = Entries("sendcan");
  ASSERT_GE(sent.size(), 7u);
  EXPECT_EQ(sent[0].Int("id"), 256);
  EXPECT_EQ(sent[0].Int("length"), 4);
  EXPECT_EQ(sent[0].Get("data"), "01 02 03 04");
  // The count includes its upper limit and then starts again at the lower one: 0, 1, 2, 3, 0, 1.
  const char* counted[] = {"01 00 03 04", "01 01 03 04", "01 02 03 04",
                           "01 03 03 04", "01 00 03 04", "01 01 03 04"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(sent[1 + i].Get("data"), counted[i]) << i;
}

TEST_F(CanViewer, RecordsIntoItsFileAndRefusesWithoutOne) {
  ASSERT_NE(StartCanApp(), nullptr);
  CWndCANViewer* viewer = OpenViewer();
  ASSERT_NE(viewer, nullptr);
  viewer->m_Settings.strRecordFile.clear();
  dialogs.Clear();
  viewer->SendCommand(ID_CANVIEW_RECORD);
  // Without a file name recording does not start, and the message points to the properties.
  EXPECT_EQ(dialogs.LastText(), "Filename in Eigenschaftsdialog definieren");
  EXPECT_FALSE(viewer->IsRecording());
  const std::string path = dir + "/rec.kcn";
  viewer->m_Settings.strRecordFile = path;
  viewer->SendCommand(ID_CANVIEW_RECORD);
  EXPECT_TRUE(viewer->IsRecording());
  // What is sent comes back in the log when the bus loops frames back; either way the file
  // holds whole frames, and no replay can start while recording.
  const std::uint8_t data[2] = {0xAB, 0xCD};
  viewer->SendFrame(0x321, 2, data);
  // Gives the viewer time to fetch frames from the log and write them.
  qztest::ProcessEvents(400);
  EXPECT_FALSE(viewer->GetPlayState() == CCANReplay::kPlaying);
  // Recording is stopped before the file is read, so that nothing is still being written to it.
  viewer->SendCommand(ID_CANVIEW_STOP_RECORD);
  EXPECT_FALSE(viewer->IsRecording());
  std::vector<CCANFrame> frames;
  // Starts at a value that is not expected, so the 0 checked below must come from the reader.
  std::int64_t leftover = -1;
  std::string reason;
  ASSERT_TRUE(ReadKcnFile(path, frames, leftover, reason)) << reason;
  EXPECT_EQ(leftover, 0);
  // Compared with the viewer's own count and not with a fixed number, which would depend on
  // whether the bus loops frames back.
  EXPECT_EQ(static_cast<std::int64_t>(frames.size()), viewer->GetRecordedFrames());
}

TEST_F(CanViewer, PropertiesConvertBesideTheRecordAndRefuseWhatTheyCannotRead) {
  ASSERT_TRUE(StartApp({MakeConfiguration("props")}));
  const std::string record = dir + "/conv.kcn";
  WriteKcn(record, {CanFrame(0x10, 1000, 0), CanFrame(0x11, 1100, 8)}, 5);
  const std::string text = dir + "/conv.txt";
  ASSERT_TRUE(qztest::WriteFile(text, "keep"));
  CDlgCANViewerProps props;
  // Answers are queued before the call that asks. With No, the text file that is already there
  // keeps its contents.
  dialogs.AnswerNext(fw::IDNO);
  EXPECT_FALSE(props.ConvertToText(record));
  EXPECT_EQ(qztest::ReadFile(text), "keep");
  dialogs.AnswerNext(fw::IDYES);
  EXPECT_TRUE(props.ConvertToText(record));
  // Times are in seconds from the first frame: 1100 less 1000 is 100 ticks, or 0.001000 s. The
  // identifier stands in hexadecimal and again in decimal with a d.
  EXPECT_EQ(qztest::ReadFile(text),
            "       0.000000   10   16d    00 01 02 03 04 05 06 07\n"
            "       0.001000   11   17d    08 09 0a 0b 0c 0d 0e 0f\n");
  EXPECT_NE(dialogs.LastText().find("5"), std::string::npos);
  // A record named like its text is never written over.
  const std::string odd = dir + "/odd.txt";
  WriteKcn(odd, {CanFrame(1, 0, 0)});
  EXPECT_FALSE(props.ConvertToText(odd));
  // The text would get the record's own name, so the conversion is refused and the one frame of 20
  // bytes is still there.
  EXPECT_EQ(qztest::ReadFile(odd).size(), 20u);

  // OK with a filter it cannot read stays open.
  bool refused = false;
  qztest::OnNextModalDialog([&](fw::Dialog& d) {
    d.SetDlgItemText(IDC_CANPROP_FILTER, "170-200\r\n220;x640-x740 q");
    // Setting a button this way does not clear its neighbour, so Off is unchecked by hand before
    // Only is checked.
    d.CheckDlgButton(IDC_CANPROP_FILTER_OFF, 0);
    d.CheckDlgButton(IDC_CANPROP_FILTER_ONLY, 1);
    dialogs.Clear();
    Click(d, fw::IDOK);
    // Exactly one message and a dialog still on the screen mean that this OK was refused. Only the
    // second OK may end DoModal.
    refused = dialogs.MessageBoxCount() == 1 && d.IsWindowVisible();
    d.SetDlgItemText(IDC_CANPROP_FILTER, "170 - 200\r\n220;x640-x740");
    d.SetDlgItemText(IDC_CANPROP_DIVIDER, "100");
    Click(d, fw::IDOK);
  });
  CDlgCANViewerProps dlg;
  ASSERT_EQ(dlg.DoModal(), fw::IDOK);
  EXPECT_TRUE(refused);
  EXPECT_EQ(dlg.m_Settings.nFilterMode, 1);
  // The blanks around the dash are gone, while the line break and the semicolon stay as typed.
  EXPECT_EQ(dlg.m_Settings.strFilter, "170-200\r\n220;x640-x740");
  EXPECT_EQ(dlg.m_Settings.nTimeDivider, 100);
}

// ---- With the bus's traffic ----------------------------------------------------------------

// Free messages on port 1: identifier 0 every 10 ms, 0x123 every 20 ms, an extended one
// every 50 ms.
const char* const kTraffic =
    "port Vector:VN1630A Kanal 1\n"
    "message 1 0 2 10 AA 55\n"
    "message 1 0x123 8 20 01 02 03 04 05 06 07 08\n"
    "message 1 0x18FF0001 3 50 C1 C2 C3\n";

TEST_F(CanViewer, LiveTableStatisticsAndRecordingOfTheBusTraffic) {
  ASSERT_TRUE(qztest::WriteFile(busFile, kTraffic));
  // The stamps pass their 32-bit wrap a few seconds in.
  ::setenv("QZSIM_CANVECTOR_OPTIONS", "--stamp-start 4294900000", 1);
  ASSERT_NE(StartCanApp(), nullptr);
  CWndCANViewer* viewer = OpenViewer();
  ASSERT_NE(viewer, nullptr);
  const std::string path = dir + "/live.kcn";
  viewer->m_Settings.strRecordFile = path;
  // Recording starts before the waits below, so that the wrap of the stamps falls into the file.
  viewer->SendCommand(ID_CANVIEW_RECORD);
  ASSERT_TRUE(qztest::WaitUntil([&] { return viewer->GetTable().GetCount() == 3; }, 10000));
  const CCANIdStat* zero = viewer->GetTable().Find(0);
  // The table is searched by the bare identifier, while the frame stored there keeps bit 31 as the
  // mark of an extended one.
  const CCANIdStat* ext = viewer->GetTable().Find(0x18FF0001);
  ASSERT_TRUE(zero && ext) << "identifier 0 is shown";
  EXPECT_EQ(zero->frame.nLength, 2u);
  EXPECT_EQ(zero->frame.data[0], 0xAA);
  EXPECT_EQ(ext->frame.data[2], 0xC3);
  EXPECT_EQ(ext->frame.nId, 0x80000000u | 0x18FF0001u);

  // Statistics: the window closes every second whether painted or not; the stamps are the
  // bus's, so the spacing has no jitter and the rates keep their ratio.
  viewer->SendCommand(ID_CANVIEW_STATISTICS);
  EXPECT_EQ(viewer->GetViewMode(), 1);
  ASSERT_TRUE(qztest::WaitUntil(
      [&] {
        const CCANIdStat* a = viewer->GetTable().Find(0);
        return a && a->perSecond > 0 && viewer->GetTable().Find(0x123)->perSecond > 0;
      },
      10000));
  // Longer than the one-second window, so the rates compared below come from a window that was
  // closed with the traffic already running.
  qztest::ProcessEvents(1200);
  const CCANIdStat* a = viewer->GetTable().Find(0);
  const CCANIdStat* b = viewer->GetTable().Find(0x123);
  // About 100 frames a second for identifier 0 and 50 for 0x123. The tolerance allows for frames
  // that fall just inside or outside the window.
  EXPECT_NEAR(a->perSecond, 2 * b->perSecond, 3) << a->perSecond << " " << b->perSecond;
  EXPECT_DOUBLE_EQ(a->jitter, 0.0);
  EXPECT_DOUBLE_EQ(b->jitter, 0.0);
  // The sum and its parts are read without processing events in between, so they belong to the
  // same window.
  EXPECT_EQ(viewer->GetTable().SumPerSecond(),
            a->perSecond + b->perSecond + viewer->GetTable().Find(0x18FF0001)->perSecond);
  // The export of the statistics, sorted by identifier, ends in the sum.
  const std::string exported = dir + "/stats.txt";
  dialogs.ChooseFiles({exported});
  viewer->SendCommand(ID_CANVIEW_EXPORT);
  const std::string text = qztest::ReadFile(exported);
  EXPECT_EQ(text.rfind("   0 ...", 0), 0u) << text;
  // The export writes identifiers in decimal, right-aligned to four places: 0x123 is " 291".
  EXPECT_NE(text.find("\n 291 ..."), std::string::npos) << text;
  EXPECT_NE(text.find("\nSumme... "), std::string::npos) << text;

  viewer->SendCommand(ID_CANVIEW_STOP_RECORD);
  ASSERT_FALSE(viewer->IsRecording());
  std::vector<CCANFrame> frames;
  std::int64_t leftover = -1;
  std::string reason;
  ASSERT_TRUE(ReadKcnFile(path, frames, leftover, reason)) << reason;
  EXPECT_EQ(static_cast<std::int64_t>(frames.size()), viewer->GetRecordedFrames());
  EXPECT_EQ(qztest::ReadFile(path).size(), frames.size() * 20);
  // Makes sure that the loop below has something to check. The three messages together give about
  // 170 frames a second.
  ASSERT_GT(frames.size(), 50u);
  // The frames as the bus sent them: 0x123 every 2000 ticks, across the wrap.
  std::uint32_t last = 0;
  bool seen = false, wrapped = false;
  int gaps = 0;
  for (const CCANFrame& f : frames) {
    if (f.nId != 0x123) continue;
    EXPECT_EQ(f.nLength, 8u);
    EXPECT_EQ(f.data[7], 8);
    if (seen) {
      // The subtraction is done modulo 2^32 and so holds across the wrap: from 0xFFFFFFF0 to 1984
      // it gives 2000. A stamp smaller than the one before it is the sign that the wrap was
      // passed.
      EXPECT_EQ(static_cast<std::uint32_t>(f.nTime - last), 2000u);
      wrapped |= f.nTime < last;
      ++gaps;
    }
    seen = true;
    last = f.nTime;
  }
  EXPECT_GT(gaps, 20);
  EXPECT_TRUE(wrapped) << "the recording passes the stamps' wrap";
  ::unsetenv("QZSIM_CANVECTOR_OPTIONS");
}

TEST_F(CanViewer, IdentifiersBeyondTheTableAreCountedAsDropped) {
  std::string bus = "port Vector:VN1630A Kanal 1\n";
  // One identifier more than the table can hold, each sent once a second. Whichever arrives last
  // finds no room and is counted as dropped.
  for (int id = 1; id <= CCANIdTable::kMaxIds + 1; ++id)
    bus += "message 1 " + std::to_string(id) + " 1 1000 01\n";
  ASSERT_TRUE(qztest::WriteFile(busFile, bus));
  ASSERT_NE(StartCanApp(), nullptr);
  CWndCANViewer* viewer = OpenViewer();
  ASSERT_NE(viewer, nullptr);
  ASSERT_TRUE(qztest::WaitUntil([&] { return viewer->GetTable().GetDropped() > 0; }, 20000));
  EXPECT_EQ(viewer->GetTable().GetCount(), CCANIdTable::kMaxIds);
  EXPECT_NE(viewer->GetWindowText().find("8192"), std::string::npos) << viewer->GetWindowText();
  viewer->SendCommand(ID_CANVIEW_CLEAR);
  // Clearing also takes the note about the full table out of the title. It is checked at once,
  // before new traffic can fill the table again.
  EXPECT_EQ(viewer->GetWindowText(), "CANViewer");
}

TEST_F(CanViewer, AReplayComesBackThroughTheBusIntoTheTable) {
  ASSERT_NE(StartCanApp(), nullptr);
  CWndCANViewer* viewer = OpenViewer();
  ASSERT_NE(viewer, nullptr);
  InstantClock clock;
  viewer->SetReplayClock(&clock);
  const std::string path = dir + "/back.kcn";
  WriteKcn(path, {CanFrame(0x7E0, 0, 0x11, 3), CanFrame(0x80000000u | 0x1ABCDEF, 500, 0x22),
                  CanFrame(0x7E0, 1000, 0x33, 3)});
  viewer->m_Settings.strPlayFile = path;
  viewer->SendCommand(ID_CANVIEW_PLAY);
  ASSERT_TRUE(qztest::WaitUntil([&] { return viewer->GetTable().GetCount() == 2; }, 10000));
  // Two identifiers are in the table after the second frame already. The table keeps the latest
  // frame of an identifier, so the third has arrived when the first byte has changed from 0x11 to
  // 0x33.
  ASSERT_TRUE(qztest::WaitUntil([&] {
    const CCANIdStat* e = viewer->GetTable().Find(0x7E0);
    return e && e->frame.data[0] == 0x33;
  }));
  EXPECT_EQ(viewer->GetTable().Find(0x7E0)->frame.nLength, 3u);
  EXPECT_EQ(viewer->GetTable().Find(0x1ABCDEF)->frame.data[7], 0x29);

  // CAN out opens with the data of the table's frame of its identifier (2016 = 0x7E0).
  app->WriteProfileString("DlgExportAscii", "CANid", "2016");
  // The profile is written before the dialog opens and reads it. With this setting the bytes are
  // shown in decimal: 0x33 is 51, and 0x35, two bytes on, is 53.
  app->WriteProfileInt("DlgExportAscii", "Dez", 0);
  std::string first, third;
  qztest::OnNextModalDialog([&](fw::Dialog& d) {
    first = d.GetDlgItemText(IDC_CANOUT_BYTE1);
    third = d.GetDlgItemText(IDC_CANOUT_BYTE1 + 2);
    d.EndDialog(fw::IDCANCEL);
  });
  viewer->SendCommand(ID_CANVIEW_CANOUT);
  EXPECT_EQ(first, "51");
  EXPECT_EQ(third, "53");
}

// ---- The navigator ----------------------------------------------------------------------------

TEST(NavigatorMarks, FileLinesAreReadAsFarAsTheyGo) {
  const std::string text =
      "7,0.5,1.5,0,Front axle\r\n"
      "8,-1,3,0\n"
      "garbage\n"
      "9,0.1\n"
      "10,1e-1,2.5,0,Na\x01me  \n"
      "11,0,2,0," +
      std::string(400, 'x') + "\n12,0,1,0;rest";
  const std::vector<CNavMark> marks = ReadMarks(text);
  // Of the seven lines, "garbage" and the one without a second coordinate are skipped, and reading
  // goes on after them.
  ASSERT_EQ(marks.size(), 5u);
  EXPECT_EQ(marks[0].nNumber, 7);
  EXPECT_FLOAT_EQ(marks[0].x, 0.5f);
  EXPECT_FLOAT_EQ(marks[0].y, 1.5f);
  EXPECT_EQ(marks[0].strName, "Front axle");
  EXPECT_EQ(marks[1].strName, "");
  EXPECT_FLOAT_EQ(marks[1].y, 3.0f);
  // The control character inside the name and the blanks after it are removed.
  EXPECT_EQ(marks[2].strName, "Name");
  EXPECT_EQ(marks[3].strName.size(), kMaxMarkName);
  EXPECT_EQ(marks[4].nNumber, 12);
  EXPECT_EQ(marks[4].strName, "");
  // Lines are written with a plain line feed, and an empty name keeps the comma before it.
  EXPECT_EQ(WriteMarks({marks[0], marks[1]}), "7,0.5,1.5,0,Front axle\n8,-1,3,0,\n");
}

TEST_F(CanViewer, NavigatorMarksFromDropsAndClicksAreKept) {
  ASSERT_TRUE(StartApp({MakeConfiguration("nav")}));
  // A mark file the user had: one mark, one damaged line.
  ASSERT_EQ(std::system(("mkdir -p '" + fw::UserDataFolder() + "'").c_str()), 0);
  // The file has to be there before the navigator opens, since that is when it is read.
  ASSERT_TRUE(qztest::WriteFile(CWndNavigator::MarksPath(), "5,0,2,0,Centre\nx\n"));
  Frame()->SendCommand(ID_NAVIGATOR);
  CWndNavigator* nav = ActiveDoc()->GetNavigator();
  ASSERT_NE(nav, nullptr);
  ASSERT_NE(ActiveDoc()->GetMnrPos(), nullptr);
  EXPECT_EQ(ActiveDoc()->GetMnrPos()->GetWindowText(), "MNR Pos");
  EXPECT_EQ(nav->GetWindowText(), "Navigator");
  nav->MoveWindow(100, 100, 400, 300);
  qztest::ProcessEvents(50);
  nav->UpdateWindow();
  ASSERT_EQ(nav->Marks().size(), 1u);
  const fw::Rect client = nav->GetClientRect();
  const fw::Point centre = nav->PixelOf(nav->Marks()[0]);
  EXPECT_EQ(centre.x, client.Width() / 2);
  EXPECT_EQ(centre.y, client.Height() / 2);
  // Across the window x runs from -1 to 1, and down it y runs from 1 to 3. The mark at 0,2 is
  // therefore in the centre, and -1,1 is the top left corner.
  EXPECT_EQ(nav->PixelOf(CNavMark{-1, 1, 0, 0, {}}), fw::Point(0, 0));
  EXPECT_EQ(nav->PixelOf(CNavMark{1, 3, 0, 0, {}}), fw::Point(client.Width(), client.Height()));

  // Drops: a measuring-point text places its mark, as a copy; others place nothing.
  auto drop = [&](const std::string& text, fw::Point at) {
    fw::DataObject data;
    data.SetText(text);
    return fw::DeliverDrop(nav, data, at, fw::DROPEFFECT_COPY | fw::DROPEFFECT_MOVE);
  };
  EXPECT_EQ(drop("MSL:\tMnr:42\tName:Oil temp\tUnit:C\t", fw::Point(40, 30)), fw::DROPEFFECT_COPY);
  EXPECT_EQ(drop("SEN:\tMnr:43\tName:x\t", fw::Point(60, 30)), fw::DROPEFFECT_NONE);
  EXPECT_EQ(drop("msl:\tName:no number\t", fw::Point(80, 30)), fw::DROPEFFECT_NONE);
  ASSERT_EQ(nav->Marks().size(), 2u);
  EXPECT_EQ(nav->Marks()[1].nNumber, 42);
  EXPECT_EQ(nav->Marks()[1].strName, "Oil temp");
  // The drop point is turned into the mark's own units and back again, and must come out at the
  // same pixel.
  EXPECT_EQ(nav->PixelOf(nav->Marks()[1]), fw::Point(40, 30));

  // A right click on a mark renumbers it; elsewhere it places a new one.
  auto answer = [](const char* number) {
    // Fills in the number dialog that opens next, so it is called before the click that opens it.
    qztest::OnNextModalDialog([number](fw::Dialog& d) {
      d.SetDlgItemText(IDC_MNR_NUMBER, number);
      d.SendMessage(fw::WM_COMMAND, fw::IDOK, 0);
    });
  };
  answer("77");
  fw::Point screen(41, 31);
  // A context menu message carries screen coordinates, unlike the button messages further down,
  // which carry those of the window. The point is one pixel off the mark and still hits it.
  nav->ClientToScreen(&screen);
  nav->SendMessage(fw::WM_CONTEXTMENU, nav->GetSafeHwnd(), fw::MakePointLParam(screen));
  ASSERT_EQ(nav->Marks().size(), 2u);
  EXPECT_EQ(nav->Marks()[1].nNumber, 77);
  answer("9");
  nav->EditMarkAt(fw::Point(200, 100));
  ASSERT_EQ(nav->Marks().size(), 3u);
  EXPECT_EQ(nav->Marks()[2].nNumber, 9);
  EXPECT_EQ(nav->PixelOf(nav->Marks()[2]), fw::Point(200, 100));

  // A click on a mark asks the main window for the measuring point's channel.
  std::vector<std::pair<fw::WParam, fw::LParam>> shown;
  Frame()->MapMessage(WM_SHOW_CHANNEL, [&](fw::WParam w, fw::LParam l) -> fw::LResult {
    shown.emplace_back(w, l);
    return 0;
  });
  // The first click lies close to the renumbered mark, the second where there is none. So just one
  // message is expected, with the new number 77.
  nav->SendMessage(fw::WM_LBUTTONUP, 0, fw::MakePointLParam(fw::Point(42, 29)));
  nav->SendMessage(fw::WM_LBUTTONUP, 0, fw::MakePointLParam(fw::Point(300, 10)));
  ASSERT_TRUE(qztest::WaitUntil([&] { return !shown.empty(); }));
  // A wrong second message would arrive in this time and show in the count.
  qztest::ProcessEvents(50);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, 2u);
  EXPECT_EQ(shown[0].second, 77);

  // Closing hides it; the command shows the same one; the file is written when it goes.
  nav->SendMessage(fw::WM_CLOSE);
  EXPECT_FALSE(nav->IsWindowVisible());
  Frame()->SendCommand(ID_NAVIGATOR);
  EXPECT_EQ(ActiveDoc()->GetNavigator(), nav);
  EXPECT_TRUE(nav->IsWindowVisible());
  // The file is still as the test wrote it, damaged line included, although the marks in the
  // window have changed.
  EXPECT_EQ(qztest::ReadFile(CWndNavigator::MarksPath()), "5,0,2,0,Centre\nx\n");
  ActiveDoc()->SetModifiedFlag(false);
  FinishApp();
  // A new navigator reads the file that the closed one has written, with the number changed by the
  // right click and the name from the drop.
  CWndNavigator again;
  ASSERT_EQ(again.Marks().size(), 3u);
  EXPECT_EQ(again.Marks()[1].nNumber, 77);
  EXPECT_EQ(again.Marks()[1].strName, "Oil temp");
  EXPECT_EQ(again.Marks()[2].nNumber, 9);
}

}  // namespace

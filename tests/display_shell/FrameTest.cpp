// The display's application and main frame inside the test's process, with the link
// feeder playing the recorder: start-up as the display client, the 10 ms cycle over the
// snapshot, the recorder's broadcast codes and their effects, the commands sent back,
// the frame table, closing, the analysis program, version tracking and the settings.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <numeric>

#include <QApplication>
#include <QTimer>

#include "ChannelSnapshot.h"
#include "CommandIds.h"
#include "DlgVersionTracking.h"
#include "KXDLL.h"
#include "KanalInfo.h"
#include "LayoutPath.h"
#include "LinkFeeder.h"
#include "MessageBus.h"
#include "NotifyCode.h"
#include "Paths.h"
#include "Profile.h"
#include "QtTestSupport.h"
#include "Resources.h"
#include "ShellHooks.h"
#include "ShellRun.h"
#include "SkorvaGlobals.h"
#include "SkorvaIds.h"
#include "TestWorld.h"

using namespace shelltest;
using qztest::FeedChannel;
using qztest::FeedWave;
using qztest::LinkFeeder;

namespace {

// Runs the whole display in-process against a feeder that plays the recorder, so control passes
// both ways through posted codes and the link's shared state. Counter and Digital describe the
// channels to publish; Shell opens the feeder before a test starts the display, sends codes and
// records those that come back. Posted codes arrive through the event loop, so checks follow a
// Settle or wait for a condition. Tests change hooks and the stored profile, which SetUp clears
// before the next one.
FeedChannel Counter(const char* mnr, int pchan, double offset = 0.0) {
  FeedChannel c;
  c.mnr = mnr;
  c.name = std::string("Kanal ") + mnr;
  c.unit = "V";
  c.pchan = pchan;
  c.wave = FeedWave::Count;
  c.offset = offset;
  return c;
}

// Starts from Counter, so name, unit and number are formed as for the other channels. The mask
// then decides which bits become list entries: 0x5 gives Bit 0 and Bit 2.
FeedChannel Digital(const char* mnr, int pchan, int mask) {
  FeedChannel c = Counter(mnr, pchan);
  c.digMsk = mask;
  c.wave = FeedWave::Digital;
  c.frequency = 10;
  return c;
}

// The display is not started here: a test makes its own SkorvaRun after it has set the hooks,
// language or profile values that have to be in place at start-up. As a local of the test body the
// run ends before TearDown closes the feeder.
class Shell : public ::testing::Test {
protected:
  void SetUp() override {
    ClearHooks();
    ClearProfile();
    KX_Run(false);  // an earlier test's measurement ends with it
    ASSERT_TRUE(feeder.Open(&reason)) << reason;
    // Gathers the codes that reach the recorder's side; Received searches this record.
    feeder.SetBroadcastHandler([this](int code, std::int64_t l) { codes.emplace_back(code, l); });
    feeder.SetChannels({Counter("1", 1)});
    // The channels are laid out before a display exists, so a run finds a list of one entry when
    // it starts.
    feeder.Publish(false);
  }
  void TearDown() override {
    // A test may have closed the feeder already, as the one about closing with changes does, so a
    // second close must do no harm.
    feeder.Close();
    ClearHooks();
  }
  // Posts code to every window (the display's too) and lets it arrive.
  void Send(int code, std::int64_t lParam = 0, const std::string& text = {}) {
    feeder.Broadcast(code, lParam, text);
    Settle();
  }
  // The record is not emptied between checks: true means that the code came at some time in this
  // test, not since the last command.
  bool Received(int code) const {
    for (const auto& c : codes)
      if (c.first == code) return true;
    return false;
  }
  std::string Pane(SkorvaRun& run, int i) { return run.frame().GetStatusBarCtrl().GetPaneText(i); }
  bool Enabled(SkorvaRun& run, int id) { return run.frame().QueryCommandEnabled(id, true); }
  void Command(SkorvaRun& run, int id) {
    // SendMessage runs the handler at once; Settle then lets arrive what the handler has posted,
    // such as a request to the recorder.
    run.frame().SendMessage(fw::WM_COMMAND, static_cast<fw::WParam>(id), 0);
    Settle();
  }

  LinkFeeder feeder;
  std::string reason;
  std::vector<std::pair<int, std::int64_t>> codes;
  // Stands in for the user at message boxes: AnswerNext fixes the answer beforehand, so a box
  // cannot hold up the test.
  qztest::DialogRecorder dialogs;
};

}  // namespace

TEST_F(Shell, StartsAsTheDisplayClientWithOneWindowAndEndsCleanly) {
  // Checked before the run exists, so that the later true can be put down to the display's
  // registration.
  EXPECT_FALSE(KX_IsSkorvaThere());
  SkorvaRun run;
  ASSERT_TRUE(run.ok);
  CMainFrame& f = run.frame();
  EXPECT_EQ(fw::FindWindow("SkorvaWnd"), f.GetSafeHwnd());
  EXPECT_TRUE(KX_IsSkorvaThere()) << "registered as client 0";
  EXPECT_EQ(g_nBroadcastMsg, fw::RegisterWindowMessage("Skorva"));
  EXPECT_EQ(g_strProgramDir, fw::ProgramFolder());
  EXPECT_EQ(g_strProductVersion, "1.00");
  EXPECT_EQ(g_KanalListe.GetSize(), 1);
  EXPECT_EQ(f.GetWindowText(), "Skorva");
  EXPECT_EQ(f.GetDocumentName(), "Unbenannt.skv");
  // Without data window kinds the base frame holds the place of the first window.
  ASSERT_EQ(f.GetFrameCount(), 1);
  EXPECT_EQ(f.GetFrame(0)->GetViewType(), -1);
  EXPECT_EQ(f.GetFrame(0)->GetIndex(), 0);
  // No data window kinds are registered in this test, so the command would have nothing to create.
  EXPECT_FALSE(Enabled(run, ID_ADD_SCOPE));
  EXPECT_FALSE(Enabled(run, ID_LAYOUT_SAVE)) << "no layout document part yet";
  EXPECT_TRUE(Enabled(run, ID_KANALTABELLE)) << "the channel table is always there";
  EXPECT_TRUE(Enabled(run, ID_LAYOUT_NEW));
  EXPECT_NE(f.GetMenu(), nullptr) << "the main menu stays when the first window comes";
  EXPECT_EQ(dialogs.MessageBoxCount(), 0u) << "a first start shows no release notes";

  // Ends the run here and not at the end of the scope, because the registration must be gone and
  // the profile written before both are checked.
  run.Stop();
  EXPECT_FALSE(KX_IsSkorvaThere());
  const std::string profile = ProfileText();
  EXPECT_NE(profile.find("Version=1.00"), std::string::npos) << profile;
  // The comma belongs to the search text: more colours follow, and a longer number that merely
  // begins with the same digits would not match.
  EXPECT_NE(profile.find("DefaulKanalFarben=8388608,"), std::string::npos);
  EXPECT_NE(profile.find("DefaultKombiFarben=8257536,"), std::string::npos);
  EXPECT_NE(profile.find("Rechteck="), std::string::npos);
}

// Three windows read one channel at different speeds. Each must end up with the same 40 * 37 =
// 1480 values in the order written, whichever of them was created first.
TEST_F(Shell, EveryWindowGetsEveryValueOnceInEitherOrder) {
  RegisterProbeKinds();
  SkorvaRun run;
  ASSERT_TRUE(run.ok);
  CMainFrame& f = run.frame();
  Send(NOTIFY_CHANNELS, 0);
  feeder.Start();
  // Windows read only while the frame is running, so the test waits for that state before it
  // counts values.
  ASSERT_TRUE(qztest::WaitUntil([&] { return f.IsRunning(); }));

  for (int order = 0; order < 2; ++order) {
    f.RemoveAllRecorders();
    const int takes[3] = {7, 19, -1};  // at most 7, about half of the 37 per cycle, all
    std::vector<ProbeView*> probes;
    for (int i = 0; i < 3; ++i) {
      ProbeView* p = ProbeOf(f.CreateRecorder(0));
      ASSERT_NE(p, nullptr);
      p->kanaele = {0};
      // The second pass reverses the rates to -1, 19, 7, so the window that takes everything is
      // created first instead of last.
      p->take = takes[order == 0 ? i : 2 - i];
      probes.push_back(p);
    }
    // The cycles of this test, not the timer's, so that the counts per cycle are known.
    const std::int64_t first = feeder.GetWritten();
    for (int cycle = 0; cycle < 40; ++cycle) {
      feeder.Write(37);
      f.UpdateCycle();
      // However little the windows take, the snapshot has emptied the link for client 0; a slow
      // window does not hold back the link's read position.
      EXPECT_EQ(KX_CheckChanEx(KXCLIENT_DISPLAY, 0), 0)
          << "client 0 stands at the frozen write position";
    }
    const std::size_t total = 40 * 37;
    // Cycles without new values work off the backlog. The window that takes at most 7 per cycle
    // has had no more than 40 * 7 = 280 values, so at least 1200 are left and need 172 or more
    // cycles. The bound of 400 ends the loop when values are missing.
    for (int cycle = 0;
         cycle < 400 &&
         probes[0]->got[0].size() + probes[1]->got[0].size() + probes[2]->got[0].size() < 3 * total;
         ++cycle)
      f.UpdateCycle();
    for (ProbeView* p : probes) {
      const std::vector<float>& got = p->got[0];
      ASSERT_EQ(got.size(), total) << "take " << p->take << " order " << order;
      // Compared position by position from first on, so a doubled or swapped value is found even
      // when the count fits.
      for (std::size_t n = 0; n < total; ++n)
        ASSERT_EQ(got[n], feeder.GetValue(0, first + static_cast<std::int64_t>(n)))
            << "value " << n;
    }
  }
}

TEST_F(Shell, TheTimerRunsTheCycleWhileTheRecorderMeasures) {
  RegisterProbeKinds();
  SkorvaRun run;
  ASSERT_TRUE(run.ok);
  ProbeView* p = ProbeOf(run.frame().GetFrame(0));
  ASSERT_NE(p, nullptr);
  p->kanaele = {0};
  feeder.Write(50);
  // Spans several of the 10 ms cycles, so a display that reads without running would be caught.
  Settle(60);
  EXPECT_EQ(p->cycles, 0) << "not running: no reads";
  feeder.Start();
  feeder.Write(50);
  // What the link held before the start is read too: client 0 had not taken it.
  ASSERT_TRUE(qztest::WaitUntil([&] { return p->got[0].size() >= 100; }));
  const int cycles = p->cycles;
  feeder.Write(50);
  ASSERT_TRUE(qztest::WaitUntil([&] { return p->got[0].size() >= 150; }));
  // The wait would also accept more than 150 values; the exact count shows that none was delivered
  // twice.
  EXPECT_EQ(p->got[0].size(), 150u);
  EXPECT_GT(p->cycles, cycles);
  KX_SetState("Messung 3");
  EXPECT_TRUE(qztest::WaitUntil([&] { return Pane(run, 1) == "Messung 3"; }))
      << "pane 1 follows the link's state";
}

TEST_F(Shell, ChannelListRebuiltOnCodes11And12WithDigitalBits) {
  RegisterProbeKinds();
  SkorvaRun run;
  ASSERT_TRUE(run.ok);
  CMainFrame& f = run.frame();
  ProbeView* p = ProbeOf(f.GetFrame(0));
  ASSERT_NE(p, nullptr);
  // Start-up may have reset the view already, so later counts are compared with this value and not
  // with zero.
  const int resets = p->resets;
  // Three link channels make four list entries, because the mask 0x5 turns the digital channel
  // into two.
  feeder.SetChannels({Counter("1", 1), Digital("2", 2, 0x5), Counter("3", 3, 1000.0)});
  feeder.Publish(true);  // 10, 11 (0), 12, 13
  Settle(50);
  ASSERT_EQ(g_KanalListe.GetSize(), 4);
  EXPECT_EQ(g_KanalListe[1].GetName(), "Bit 0");
  EXPECT_EQ(g_KanalListe[2].GetName(), "Bit 2");
  EXPECT_EQ(g_KanalListe[3].GetMnr(), "3");
  EXPECT_EQ(g_KanalListe[3].GetLinkChan(), 2);
  EXPECT_GE(p->resets, resets + 2) << "replaced by code 11, reset again by code 12";
  EXPECT_GE(p->resolves, 1);

  // Entry 3 lies behind the expanded bits: it reads link channel 2, not 3.
  p->kanaele = {3};
  feeder.Start();
  feeder.Write(20);
  ASSERT_TRUE(qztest::WaitUntil([&] { return p->got[3].size() >= 20; }));
  // The offset 1000 plus count 0: the value comes from channel 3, and it is the first one of the
  // new publication, so nothing before it was lost.
  EXPECT_EQ(p->got[3][0], 1000.0f);

  // A rename with code 11 and lParam 1 keeps the list and the windows as they are.
  const int before = p->resets;
  // The new name goes into the link first, since the code that follows carries no text.
  KX_SetChanName(0, "Neu");
  Send(NOTIFY_CHANNELS, 1);
  EXPECT_EQ(g_KanalListe[0].GetName(), "Neu");
  EXPECT_EQ(p->resets, before);
  Send(NOTIFY_REFRESH);
  EXPECT_EQ(p->resets, before + 1);
}

// Steps through the three things that decide about the start commands: a request still waiting for
// its answer, a measurement that runs, and the recorder's ready reports. Each part leaves the
// state from which the next one begins, so the order of the steps matters.
TEST_F(Shell, RecorderStateCodesAndTheStartRule) {
  RegisterProbeKinds();
  SkorvaRun run;
  ASSERT_TRUE(run.ok);
  CMainFrame& f = run.frame();
  EXPECT_TRUE(Enabled(run, ID_MEAS_START));
  EXPECT_TRUE(Enabled(run, ID_MEAS_START_NOSTORE));
  EXPECT_FALSE(Enabled(run, ID_MEAS_STOP));

  // Start asks the recorder with code 3; the start and stop commands wait for its answer.
  Command(run, ID_MEAS_START);
  EXPECT_TRUE(qztest::WaitUntil([&] { return Received(NOTIFY_START); }));
  EXPECT_FALSE(Enabled(run, ID_MEAS_START));
  EXPECT_FALSE(Enabled(run, ID_MEAS_START_NOSTORE));
  EXPECT_FALSE(Enabled(run, ID_MEAS_STOP));
  // Minimised first, so that a restored window can be traced to the code sent next.
  f.ShowWindow(fw::SW_MINIMIZE);
  Settle();
  ASSERT_TRUE(f.IsIconic());
  Send(NOTIFY_SHOW);
  EXPECT_TRUE(qztest::WaitUntil([&] { return !f.IsIconic(); })) << "code 15 shows the window";
  EXPECT_FALSE(Enabled(run, ID_MEAS_START)) << "code 15 leaves the start state alone";
  // Minimised again, because code 15 has just restored the window and code 1 has to do so by
  // itself.
  f.ShowWindow(fw::SW_MINIMIZE);
  Settle();

  feeder.Start();  // code 1
  Settle();
  EXPECT_TRUE(qztest::WaitUntil([&] { return !f.IsIconic(); })) << "code 1 shows the window";
  EXPECT_TRUE(f.IsRunning());
  // Code 1 is the answer the start request was waiting for. It frees the commands, and the running
  // state then leaves stop enabled and start disabled.
  EXPECT_TRUE(f.AreCommandsFree());
  EXPECT_FALSE(Enabled(run, ID_MEAS_START));
  EXPECT_TRUE(Enabled(run, ID_MEAS_STOP));
  Command(run, ID_MEAS_STOP);
  EXPECT_TRUE(qztest::WaitUntil([&] { return Received(NOTIFY_STOP); }));
  // The command only sent a request. The display's state changes with the feeder's report, so the
  // test has to stop the feeder itself.
  feeder.Stop();  // code 2
  Settle();
  EXPECT_FALSE(f.IsRunning());
  EXPECT_TRUE(Enabled(run, ID_MEAS_START));

  Command(run, ID_MEAS_START_NOSTORE);
  EXPECT_TRUE(qztest::WaitUntil([&] { return Received(NOTIFY_START_NO_STORE); }));
  // Answers the open start request. Without it the start commands would stay disabled, and the
  // ready checks below could not tell why.
  Send(NOTIFY_STOPPED);
  Command(run, ID_TO_CONFIG);
  EXPECT_TRUE(qztest::WaitUntil([&] { return Received(NOTIFY_SHOW_RECORDER); }));

  // Code 23: once a ready report came, only ready mode enables the start commands.
  Send(NOTIFY_READY, 0);
  EXPECT_TRUE(Enabled(run, ID_MEAS_START)) << "no ready report with lParam 1 yet";
  // The turning point: the report with 0 before it left the start enabled, while the same report
  // after it disables the start.
  Send(NOTIFY_READY, 1);
  EXPECT_TRUE(Enabled(run, ID_MEAS_START));
  Send(NOTIFY_READY, 0);
  EXPECT_FALSE(Enabled(run, ID_MEAS_START));
  EXPECT_TRUE(f.IsReadySeen());
  Send(NOTIFY_READY, 1);
  EXPECT_TRUE(Enabled(run, ID_MEAS_START));

  // Code 10 ends the reads as well.
  feeder.Start();
  Settle();
  // The feeder has not stopped measuring; the code alone ends the running state in the display.
  Send(NOTIFY_NOT_RUNNING);
  EXPECT_FALSE(f.IsRunning());
}

TEST_F(Shell, DataFileAndTriggerStateInTheStatusBar) {
  // Set before the run, because the language is taken from the settings at start-up and an English
  // text is compared below.
  SetLanguageValue(1);
  RegisterProbeKinds();
  SkorvaRun run;
  ASSERT_TRUE(run.ok);
  ASSERT_TRUE(g_bEnglish);
  CMainFrame& f = run.frame();
  const std::string path = "C:\\Messungen\\Projekt\\Versuch_0001.kdt_xy";  // 40 characters
  Send(NOTIFY_DATAFILE, 0, path);
  EXPECT_EQ(f.GetDataFileText(), path);
  // Of the 40 characters the first 10 go and three dots take their place, which gives 33 and keeps
  // the file name at the end visible. The 8 characters of kurz.kdt below pass unchanged.
  EXPECT_EQ(Pane(run, 2), "..." + path.substr(10));
  Send(NOTIFY_DATAFILE, 0, "kurz.kdt");
  EXPECT_EQ(Pane(run, 2), "kurz.kdt");

  const struct {
    int lParam;
    int string;
  } states[] = {{0, IDS_STATE_OFF},
                {1, IDS_STATE_RUNNING},
                {2, IDS_STATE_START_TRIGGER},
                {3, IDS_STATE_STOP_TRIGGER},
                {4, IDS_STATE_WAIT_TRIGGER}};
  for (const auto& s : states) {
    Send(NOTIFY_STATE, s.lParam);
    EXPECT_EQ(Pane(run, 3), fw::LoadString(s.string)) << s.lParam;
  }
  EXPECT_EQ(Pane(run, 3), "Waiting for start trigger");
  // A state outside the table clears the pane, so the text of state 4 does not stay behind.
  Send(NOTIFY_STATE, 9);
  EXPECT_EQ(Pane(run, 3), "");

  // The start trigger reaches every window.
  f.CreateRecorder(5);
  // The loop above has already sent the trigger states to the first window, so its count is
  // compared with a value taken now. The second window is new and can be checked against 1.
  const int before0 = ProbeOf(f.GetFrame(0))->triggers;
  Send(NOTIFY_STATE, RECORDER_STATE_START_TRIGGER);
  EXPECT_EQ(ProbeOf(f.GetFrame(0))->triggers, before0 + 1);
  EXPECT_EQ(ProbeOf(f.GetFrame(1))->triggers, 1);
}

TEST_F(Shell, Codes8And9FollowTheConfigurationPath) {
  SetLanguageValue(1);
  std::vector<std::string> saved, loaded;
  bool loadSucceeds = true;
  // The hooks take the place of file access and note the paths, so the folders named here need not
  // exist. This one is given no path: it reads the frame's document path at the moment of the
  // call.
  GetShellHooks().saveLayout = [&](CMainFrame& fr) {
    saved.push_back(fr.GetDocumentPath());
    return true;
  };
  GetShellHooks().loadLayout = [&](CMainFrame&, const std::string& path, bool report) {
    EXPECT_FALSE(report) << "code 9 reports no failure";
    loaded.push_back(path);
    return loadSucceeds;
  };
  SkorvaRun run;
  ASSERT_TRUE(run.ok);
  CMainFrame& f = run.frame();

  f.MarkLayoutModified();
  // The dot in the folder v1.2 starts no extension. The file name run has none, so .skv is
  // appended; cutting at the last dot would give C:\Data\v1.skv.
  Send(NOTIFY_CONFIG_SAVED, 0, "C:\\Data\\v1.2\\run");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0], "C:\\Data\\v1.2\\run.skv");
  EXPECT_EQ(f.GetDocumentPath(), "C:\\Data\\v1.2\\run.skv");
  EXPECT_EQ(f.GetWindowText(), "Skorva - C:\\Data\\v1.2\\run.skv");
  EXPECT_FALSE(f.IsModified());

  // A backup copy gets its layout, and the document stays the previous one.
  Send(NOTIFY_CONFIG_SAVED, 0, "C:\\Data\\Backup_1.tvr");
  // The hook notes the document path during the save, so the frame must carry Backup_1.skv while
  // saving and go back to run.skv afterwards, as the checks below require.
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[1], "C:\\Data\\Backup_1.skv");
  EXPECT_EQ(f.GetDocumentPath(), "C:\\Data\\v1.2\\run.skv");
  EXPECT_EQ(f.GetWindowText(), "Skorva - C:\\Data\\v1.2\\run.skv");

  // A text that names no file saves nothing.
  Send(NOTIFY_CONFIG_SAVED, 0, "C:\\Data\\");
  EXPECT_EQ(saved.size(), 2u);

  f.MarkLayoutModified();
  Send(NOTIFY_CONFIG_OPENED, 0, "C:\\Proj\\Test7\\run.tvr");
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0], "C:\\Proj\\Test7\\run.skv");
  // After opening, the title is built from the end of the path: the folder of the file, Test7, is
  // the test and the one above it, Proj, the project. After a save it showed the full path.
  EXPECT_EQ(f.GetWindowText(), "Skorva - Project:Proj    Test:Test7    File:run.skv");
  EXPECT_FALSE(f.IsModified());

  // A layout that cannot be read gives a new one with one window, without a message.
  loadSucceeds = false;
  // A second window and the modified mark give the fallback something to undo: afterwards there is
  // one window and no change.
  f.CreateRecorder(0);
  f.MarkLayoutModified();
  Send(NOTIFY_CONFIG_OPENED, 0, "/home/u/versuch.tvr");
  EXPECT_EQ(loaded.back(), "/home/u/versuch.skv");
  // The path is taken over although the layout could not be read, while the title shows the
  // default name; the two need not agree here.
  EXPECT_EQ(f.GetDocumentPath(), "/home/u/versuch.skv");
  EXPECT_EQ(f.GetWindowText(), "Skorva - Unbenannt.skv");
  EXPECT_EQ(f.GetFrameCount(), 1);
  EXPECT_FALSE(f.IsModified());
  EXPECT_EQ(dialogs.MessageBoxCount(), 0u);
}

// Both notices are posted through the one command text before the display takes either,
// as when the display is slow: code 9 then reads the data-file path.
TEST_F(Shell, ALateCode9KeepsTheLayoutAndNeverSavesOverTheUsersOne) {
  std::vector<std::string> saved, loaded;
  GetShellHooks().saveLayout = [&](CMainFrame& fr) {
    saved.push_back(fr.GetDocumentPath());
    return true;
  };
  GetShellHooks().loadLayout = [&](CMainFrame&, const std::string& path, bool) {
    loaded.push_back(path);
    return true;
  };
  SkorvaRun run;
  ASSERT_TRUE(run.ok);
  CMainFrame& f = run.frame();
  f.CreateRecorder(0);
  f.CreateRecorder(1);
  const int frames = f.GetFrameCount();
  const std::string before = f.GetDocumentPath();

  const std::string dir = qztest::MakeTempDir("latecode9");
  const std::string config = fw::JoinPath(dir, "run.tvr");
  const std::string layout = fw::JoinPath(dir, "run.skv");
  // The layout has to exist on disk: because it lies beside the configuration, the save notice
  // further down is expected to open it and not to write over it.
  std::FILE* file = std::fopen(layout.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs("the user's layout\n", file);
  std::fclose(file);

  // Broadcast is called directly, since Send would settle between the two notices and the display
  // would then read each text in its turn.
  ASSERT_GT(feeder.Broadcast(NOTIFY_CONFIG_OPENED, 0, config), 0);
  ASSERT_GT(feeder.Broadcast(NOTIFY_DATAFILE, 0, fw::JoinPath(dir, "run_0001.kdt")), 0);
  Settle();
  // Code 9 finds run_0001.kdt, the path of a data file, so it loads nothing and leaves the windows
  // and the document as they were.
  EXPECT_TRUE(loaded.empty()) << loaded.front();
  EXPECT_EQ(f.GetFrameCount(), frames) << "no new empty layout";
  EXPECT_EQ(f.GetDocumentPath(), before);
  EXPECT_EQ(Pane(run, 2), ShortenDataFileText(fw::JoinPath(dir, "run_0001.kdt")));

  // Saving the configuration opens the user's layout beside it instead of writing over it.
  Send(NOTIFY_CONFIG_SAVED, 0, config);
  EXPECT_TRUE(saved.empty());
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0], layout);
  // The layout beside the configuration is now the open document, which is why the same notice,
  // sent again below, saves where the first one loaded.
  EXPECT_EQ(f.GetDocumentPath(), layout);

  // From then on, saves write the layout as before.
  Send(NOTIFY_CONFIG_SAVED, 0, config);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0], layout);
}

TEST_F(Shell, TheFrameTableHolds32AndRenumbersWhenOneCloses) {
  RegisterProbeKinds();
  SkorvaRun run;
  ASSERT_TRUE(run.ok);
  CMainFrame& f = run.frame();
  // The start window takes one place, so 31 of the 40 additions fit and the other 9 are refused.
  // The command is computed from the view kind, so the add commands must have consecutive numbers
  // in the order of the kinds.
  for (int i = 0; i < 40; ++i) Command(run, ID_ADD_SYNCHRON + i % kViewTypeCount);
  ASSERT_EQ(f.GetFrameCount(), CMainFrame::kMaxFrames) << "additions beyond 32 are refused";
  for (int i = 0; i < f.GetFrameCount(); ++i) EXPECT_EQ(f.GetFrame(i)->GetIndex(), i);
  EXPECT_EQ(f.GetFrame(1)->GetViewType(), 0) << "the first add after the start window";
  EXPECT_EQ(f.GetFrame(2)->GetViewType(), 1);

  // Closing the second window moves the later ones down.
  CChildFrame* third = f.GetFrame(2);
  f.GetFrame(1)->SendMessage(fw::WM_CLOSE, 0, 0);
  Settle();
  // With 31 windows left, 30 is the last valid index and 31 gives null. The pointer third shows
  // that the same window moved from place 2 to place 1 and was not made anew.
  ASSERT_EQ(f.GetFrameCount(), 31);
  EXPECT_EQ(f.GetFrame(1), third);
  EXPECT_EQ(third->GetIndex(), 1);
  EXPECT_EQ(f.GetFrame(30)->GetIndex(), 30);
  EXPECT_EQ(f.GetFrame(31), nullptr);

  // F8 maximises the windows in turn.
  Command(run, ID_NEXT_RECORDER);
  Command(run, ID_NEXT_RECORDER);
  bool maximized = false;
  // Two steps end at window 1, so the first one went to window 0 and the turn follows the table.
  EXPECT_EQ(f.MDIGetActive(&maximized), f.GetFrame(1));
  EXPECT_TRUE(maximized);

  // New: one window again.
  Command(run, ID_LAYOUT_NEW);
  EXPECT_EQ(f.GetFrameCount(), 1);
  Settle();
}

TEST_F(Shell, ProtectLocksTheLayoutCommands) {
  RegisterProbeKinds();
  SkorvaRun run;
  ASSERT_TRUE(run.ok);
  Command(run, ID_PROTECT);
  EXPECT_FALSE(g_bEditAllowed);
  for (int id : {ID_LAYOUT_NEW, ID_ADD_RECORDER, ID_TILE_HORZ, ID_TILE_VERT})
    EXPECT_FALSE(Enabled(run, id)) << id;
  fw::CmdUI ui(ID_PROTECT);
  // The update request fills ui with the state a menu entry would show. The fallback -1 means that
  // no check state was set at all, which differs from an unchecked 0.
  run.frame().OnCmdMsg(ID_PROTECT, fw::CN_UPDATE_COMMAND_UI, &ui);
  EXPECT_EQ(ui.Check().value_or(-1), 1) << "checked while locked";
  // The same command unlocks again. This also puts the global flag back, which would otherwise
  // stay off for later tests.
  Command(run, ID_PROTECT);
  EXPECT_TRUE(g_bEditAllowed);
  EXPECT_TRUE(Enabled(run, ID_LAYOUT_NEW));
}

// Closing meets two obstacles in turn: while a recorder's window exists it is refused outright,
// and after that a changed layout leads to a question. The save hook's result is switched during
// the test to show both outcomes of a yes.
TEST_F(Shell, ClosingWhileTheRecorderRunsOrWithChanges) {
  bool saveWorks = false;
  int saves = 0;
  GetShellHooks().saveLayout = [&](CMainFrame&) {
    ++saves;
    return saveWorks;
  };
  SkorvaRun run;
  ASSERT_TRUE(run.ok);
  CMainFrame& f = run.frame();
  f.SendMessage(fw::WM_CLOSE, 0, 0);
  Settle();
  ASSERT_EQ(dialogs.MessageBoxCount(), 1u);
  EXPECT_EQ(dialogs.LastText(), fw::LoadString(IDS_CANT_CLOSE));
  EXPECT_TRUE(f.IsCreated()) << "the recorder's window exists";

  // With the recorder's window gone the refusal no longer applies, and the question about changes
  // can come up.
  feeder.Close();
  f.MarkLayoutModified();
  dialogs.Clear();
  dialogs.AnswerNext(fw::IDCANCEL);
  f.SendMessage(fw::WM_CLOSE, 0, 0);
  EXPECT_EQ(dialogs.LastText(), FillText(fw::LoadString(IDS_SAVE_CHANGES), {"Unbenannt.skv"}, "s"));
  EXPECT_TRUE(f.IsCreated());
  // Yes with a layout that cannot be written keeps the program open with its changes.
  dialogs.AnswerNext(fw::IDYES);
  f.SendMessage(fw::WM_CLOSE, 0, 0);
  // One and not two: the cancelled attempt before did not call the save hook.
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(f.IsCreated());
  saveWorks = true;
  dialogs.AnswerNext(fw::IDYES);
  f.SendMessage(fw::WM_CLOSE, 0, 0);
  EXPECT_EQ(saves, 2);
  EXPECT_FALSE(f.IsCreated());
}

TEST_F(Shell, Code14EndsTheDisplayEvenWhileTheRecorderRuns) {
  SkorvaRun run;
  ASSERT_TRUE(run.ok);
  // With the feeder open and the layout changed, both obstacles of an ordinary close are in place
  // when the code arrives.
  run.frame().MarkLayoutModified();
  Send(NOTIFY_QUIT);
  EXPECT_TRUE(qztest::WaitUntil([&] { return !run.frame().IsCreated(); }));
  EXPECT_EQ(dialogs.MessageBoxCount(), 0u) << "no question, no refusal";
}

TEST_F(Shell, OfflineAnalysisStartsTheProgramWithTheFileAsOneArgument) {
  SkorvaRun run;
  ASSERT_TRUE(run.ok);
  // The started program is told through the environment where to write down its arguments. The
  // variable is set before the start, because a new process gets the environment as it is at that
  // time.
  const std::string record = fw::JoinPath(qztest::MakeTempDir("zarvesk"), "args.txt");
  ::setenv("QZ_ZARVESK_RECORD", record.c_str(), 1);
  // The program to start is taken from this setting, so the test needs no installed analysis
  // program.
  run.app().WriteProfileString("Einstellungen", "ZarveskPath",
                               fw::JoinPath(fw::ProgramFolder(), "qz_zarvesk_standin"));
  // A name that a command line would have split and run.
  const std::string file = "C:\\Daten\\a \"b\"; $(touch x) `y` & z.kdt";
  Send(NOTIFY_DATAFILE, 0, file);
  Command(run, ID_OFFLINE_ANALYSIS);
  ASSERT_TRUE(qztest::WaitUntil([&] { return !qztest::ReadFile(record).empty(); }));
  // The first line is the number of arguments. A 1 shows that blanks, quotes and shell characters
  // arrived inside one argument and that no shell took the name apart.
  EXPECT_EQ(qztest::ReadFile(record), "1\n" + file + "\n");
  EXPECT_EQ(dialogs.MessageBoxCount(), 0u);
  ::unsetenv("QZ_ZARVESK_RECORD");
}

TEST_F(Shell, OfflineAnalysisHandsTheFileToARunningAnalysisProgram) {
  SkorvaRun run;
  ASSERT_TRUE(run.ok);
  int fronts = 0;
  // A window handle with this class name is enough to pass for a running analysis program; its
  // callback counts the requests to come forward.
  fw::Hwnd zarvesk = fw::CreateWindowHandle(
      [&](std::uint32_t m, fw::WParam, fw::LParam) -> fw::LResult {
        if (m == fw::WM_FW_BRINGTOFRONT) ++fronts;
        return 0;
      },
      fw::WindowInfo{"ZarveskWnd", "Zarvesk", true});
  ASSERT_NE(zarvesk, 0u);
  std::string handed;
  // The text is read as soon as the code arrives, since the link holds one command text and a
  // later notice would overwrite it.
  feeder.SetBroadcastHandler([&](int code, std::int64_t) {
    if (code == NOTIFY_ANALYSE) handed = KX_ReadCommand();
  });

  // Without a data file nothing is asked; the program still comes forward.
  Command(run, ID_OFFLINE_ANALYSIS);
  EXPECT_TRUE(qztest::WaitUntil([&] { return fronts == 1; }));
  EXPECT_EQ(dialogs.MessageBoxCount(), 0u);

  Send(NOTIFY_DATAFILE, 0, "/data/run_0001.kdt");
  dialogs.AnswerNext(fw::IDNO);
  Command(run, ID_OFFLINE_ANALYSIS);
  EXPECT_EQ(dialogs.LastText(), fw::LoadString(IDS_TRANSFER_ZARVESK));
  EXPECT_TRUE(qztest::WaitUntil([&] { return fronts == 2; }));
  // The answer no keeps the file back but still brings the program forward: fronts has grown to 2
  // while nothing was handed over.
  EXPECT_EQ(handed, "");
  dialogs.AnswerNext(fw::IDYES);
  Command(run, ID_OFFLINE_ANALYSIS);
  EXPECT_TRUE(qztest::WaitUntil([&] { return handed == "/data/run_0001.kdt"; }));
  // The callback refers to fronts, so the window is destroyed while that variable still exists.
  fw::DestroyWindowHandle(zarvesk);
}

TEST_F(Shell, VersionTrackingAfterAnUpdateAndOnRequest) {
  {
    // Stored before the run is made, because start-up compares the version in the profile with the
    // program's own.
    fw::Profile p("Skorva");
    p.WriteString("Einstellungen", "Version", "0.50");
    ASSERT_TRUE(p.Save());
  }
  // Every version dialog that opens is read and closed.
  std::vector<std::string> captions, texts;
  QTimer closer;
  // The dialog is modal and runs its own event loop. The timer's calls arrive through that loop,
  // so this is where it can be read and closed while the test itself waits.
  QObject::connect(&closer, &QTimer::timeout, [&] {
    // The timer also fires while no dialog or one of another kind is open; the cast then gives
    // null and the turn is skipped.
    auto* d =
        dynamic_cast<CDlgVersionTracking*>(fw::Wnd::FromWidget(QApplication::activeModalWidget()));
    if (!d) return;
    captions.push_back(d->m_strCaption);
    texts.push_back(d->m_strText);
    d->EndDialog(fw::IDOK);
  });
  closer.start(10);
  SkorvaRun run;
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.app().GetStoredVersion(), "0.50");
  // The start posted the command: the notes newer than 0.50, with their caption.
  ASSERT_TRUE(qztest::WaitUntil([&] { return captions.size() == 1; }));
  EXPECT_EQ(captions[0], "\xC4nderung seit Version 0.50");
  EXPECT_NE(texts[0].find("- Version 1.00\r\n"), std::string::npos);

  // And on request.
  Command(run, ID_VERSION_TRACKING);
  ASSERT_TRUE(qztest::WaitUntil([&] { return captions.size() == 2; }));
  // Still counted from 0.50: the version found at the start stays the base for the whole run,
  // although the profile holds 1.00 once the run has ended.
  EXPECT_EQ(captions[1], "\xC4nderung seit Version 0.50");
  closer.stop();
  run.Stop();
  EXPECT_NE(ProfileText().find("Version=1.00"), std::string::npos);
}

TEST_F(Shell, LanguageAndSettingsKeptBetweenRuns) {
  SetLanguageValue(0);
  {
    // The inner scope ends the first run, which stores its settings; the second run below has to
    // read them back from the profile.
    SkorvaRun run;
    ASSERT_TRUE(run.ok);
    EXPECT_FALSE(g_bEnglish);
    EXPECT_EQ(fw::LoadString(IDS_LANGUAGE_LETTER), "D");
    run.frame().GetLinePalette().SetColor(3, fw::RGB(1, 2, 3));
    run.frame().SetLastFolder("/home/u/layouts");
    // Inside the offscreen platform's 800 x 600 screen (larger placements are fitted to it)
    // and wider than the bars' least width.
    run.frame().MoveWindow(10, 20, 780, 560);
    Settle();
  }
  SetLanguageValue(1);
  SkorvaRun run;
  ASSERT_TRUE(run.ok);
  EXPECT_TRUE(g_bEnglish);
  EXPECT_EQ(fw::LoadString(IDS_HELP_FILE), "Skorvae.hlp");
  // Palette, folder and placement are kept although the language was changed between the runs.
  EXPECT_EQ(run.frame().GetLinePalette().GetColor(3), fw::RGB(1, 2, 3));
  EXPECT_EQ(run.frame().GetLastFolder(), "/home/u/layouts");
  fw::WindowPlacement wp;
  ASSERT_TRUE(run.frame().GetWindowPlacement(&wp));
  // MoveWindow takes a position and a size, the rectangle holds edges: 10 + 780 = 790 and 20 + 560
  // = 580.
  EXPECT_EQ(wp.rcNormalPosition, fw::Rect(10, 20, 790, 580));
}

namespace {

TEST_F(Shell, AStartThatNoRecorderHeardIsFreeAgainOnceARecorderRuns) {
  feeder.Close();  // no recorder's window
  SkorvaRun run;
  ASSERT_TRUE(run.ok);
  CMainFrame& f = run.frame();
  ASSERT_TRUE(Enabled(run, ID_MEAS_START));
  Command(run, ID_MEAS_START);
  EXPECT_FALSE(Enabled(run, ID_MEAS_START)) << "the request waits for an answer";
  // A recorder comes: it never heard the request, so the command can act again.
  ASSERT_TRUE(feeder.Open(&reason)) << reason;
  // The test sends no start or stop code here, so the release has to come from the cycle, which
  // notices that a recorder has appeared.
  EXPECT_TRUE(qztest::WaitUntil([&] {
    f.UpdateCycle();
    Settle(5);
    return Enabled(run, ID_MEAS_START);
  }));
  // The recorder that was asked goes away without an answer: free again as well.
  Command(run, ID_MEAS_START_NOSTORE);
  EXPECT_FALSE(Enabled(run, ID_MEAS_START));
  feeder.Close();
  EXPECT_TRUE(qztest::WaitUntil([&] {
    f.UpdateCycle();
    Settle(5);
    return Enabled(run, ID_MEAS_START);
  }));
  ASSERT_TRUE(feeder.Open(&reason)) << reason;
}

TEST_F(Shell, ViewCommandsToggleTheMainBarsWhileADataWindowIsActive) {
  SkorvaRun run;
  ASSERT_TRUE(run.ok);
  CMainFrame& f = run.frame();
  fw::MdiChildWnd* child = f.MDIGetActive();
  ASSERT_NE(child, nullptr) << "the line recorder is active";
  // The two arrays belong together by index: each command toggles the bar at the same place.
  fw::Wnd* bars[] = {&f.GetToolBarCtrl(), &f.GetStatusBarCtrl()};
  const int commands[] = {fw::ID_VIEW_TOOLBAR, fw::ID_VIEW_STATUS_BAR};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(commands[i]);
    EXPECT_TRUE(Enabled(run, commands[i]));
    ASSERT_TRUE(f.IsBarShown(bars[i]));
    Command(run, commands[i]);
    EXPECT_FALSE(f.IsBarShown(bars[i]));
    // The active data window has bars of its own, so a command that ended there would hide those
    // instead of the frame's.
    for (fw::Wnd* own : child->Bars())
      EXPECT_TRUE(child->IsBarShown(own)) << "the window's bars stay";
    // The same command shows the bar again, so it is a toggle and the next turn of the loop starts
    // with everything visible.
    Command(run, commands[i]);
    EXPECT_TRUE(f.IsBarShown(bars[i]));
  }
}

TEST_F(Shell, TheFirstStartCentresAUsefulWindowOnTheScreen) {
  // No stored placement at all (the tests' world stores one).
  fw::Profile p = fw::Profile::FromFile(fw::JoinPath(fw::ConfigFolder(), "Skorva.ini"));
  p.Remove("Window size", "Rechteck");
  ASSERT_TRUE(p.Save());
  SkorvaRun run;
  ASSERT_TRUE(run.ok);
  fw::WindowPlacement wp;
  ASSERT_TRUE(run.frame().GetWindowPlacement(&wp));
  const fw::Rect area = fw::GetWorkArea(wp.rcNormalPosition);
  const fw::Rect& r = wp.rcNormalPosition;
  EXPECT_TRUE(r.left >= area.left && r.top >= area.top && r.right <= area.right &&
              r.bottom <= area.bottom)
      << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  // The tolerance of 2 allows for halving odd sums, which can move a middle by a pixel.
  EXPECT_NEAR((r.left + r.right) / 2, (area.left + area.right) / 2, 2);
  EXPECT_NEAR((r.top + r.bottom) / 2, (area.top + area.bottom) / 2, 2);
  // On a narrow screen the least width follows the work area: 800 pixels ask for 700, 640 pixels
  // for 600.
  EXPECT_GE(r.Width(), std::min(700, area.Width() - 40)) << "not the small default";
}

}  // namespace

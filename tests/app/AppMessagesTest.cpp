// The code table of the broadcast "Skorva" and WM_EXCOMMAND, sent by an outside program
// (qz_app_probe) to the recorder running in the test's process: every code has its
// effect on the configuration and its card, codes outside the table do nothing, and a
// path or value that a code must not take is refused.
#include <sys/stat.h>

#include <algorithm>

#include <QTimer>

#include "AcqTables.h"
#include "AnalogOutTickLog.h"
#include "AppTest.h"
#include "Card.h"
#include "KXDLL.h"
#include "MainFrame.h"
#include "MessageBus.h"
#include "NotifyCode.h"
#include "RecorderGlobals.h"
#include "TestWorld.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"

namespace apptest {
namespace {

using qztest::CAppTestCard;
using qztest::WaitUntil;

constexpr long long kFailed = -999999;

class Messages : public Recorder {
protected:
  void SetUp() override {
    Recorder::SetUp();
    config = MakeConfiguration("run", 600.0);
    ASSERT_TRUE(qztest::ConfigureTestPlugin(true));
    ASSERT_TRUE(StartApp({config}));
    ASSERT_NE(Card(), nullptr);
    std::string reason;
    ASSERT_TRUE(probe.Start("qz_app_probe", {}, &reason)) << reason;
    ASSERT_FALSE(probe.WaitForLine("ready", 10000, Pump).empty());
  }
  void TearDown() override {
    if (Card() && Card()->IsRunning()) {
      ActiveDoc()->OnStopMeasurement();
      WaitForRunning(false);
    }
    probe.Send("quit");
    probe.Wait(5000, Pump);
    Recorder::TearDown();
  }

  void Text(const std::string& text) {
    probe.Send("text " + text);
    ASSERT_FALSE(probe.WaitForLine("text", 10000, Pump).empty());
  }
  // Sends the code to the recorder's window and gives its result.
  long long Send(int code, long long lParam = 0) {
    probe.Send("send " + std::to_string(code) + " " + std::to_string(lParam));
    const std::string line = probe.WaitForLine("result", 40000, Pump);
    if (line.empty() || line == "result failed") return kFailed;
    return std::stoll(line.substr(7));
  }
  bool Ex(const std::string& what) {
    probe.Send("ex " + what);
    return probe.WaitForLine("ex", 40000, Pump) == "ex 1";
  }
  CAppTestCard* TestCard() const { return dynamic_cast<CAppTestCard*>(Card()); }
  bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
  }

  std::string config;
  qztest::ChildProgram probe;
};

TEST_F(Messages, OutputAndInputCodesReachTheCardInTheirRanges) {
  CAppTestCard* card = TestCard();
  ASSERT_NE(card, nullptr);
  CAnalogOutTickLog& ticks = Frame()->GetTickLog();
  ticks.Clear();
  for (int code = NOTIFY_ANALOG_OUT; code <= NOTIFY_OPTION; ++code) {
    card->m_Calls.clear();
    const long long result = Send(code, 7);
    ASSERT_EQ(card->m_Calls.size(), 1u) << "code " << code;
    const CAppTestCard::Call& call = card->m_Calls[0];
    if (code <= 65) {
      EXPECT_EQ(call.what, "analog");
      EXPECT_EQ(call.channel, code - 50);
      EXPECT_EQ(call.value, -5.0);
      EXPECT_EQ(result, 0);
    } else if (code <= 97) {
      EXPECT_EQ(call.what, "digital");
      EXPECT_EQ(call.channel, code - 34);
      EXPECT_EQ(call.value, 7);
    } else if (code <= 129) {
      EXPECT_EQ(call.what, "input");
      EXPECT_EQ(call.channel, code - 2);
      EXPECT_EQ(result, 1000 + code - 2) << "the input's value is the answer";
    } else {
      EXPECT_EQ(call.what, "option");
      EXPECT_EQ(call.value, 7);
    }
  }
  EXPECT_EQ(ticks.GetCount(), 16u) << "one tick entry per analog-output code";
  // Codes outside the table, the recorder's own codes and values beyond an int do nothing.
  card->m_Calls.clear();
  for (int code :
       {0, 24, 30, 49, 131, 200, 65535, -1, 1, 2, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 23})
    EXPECT_EQ(Send(code), 0) << "code " << code;
  EXPECT_EQ(Send(66, 1LL << 40), 0);
  EXPECT_EQ(Send(130, -(1LL << 40)), 0);
  EXPECT_TRUE(card->m_Calls.empty());
  EXPECT_TRUE(Frame()->IsCreated());
  EXPECT_EQ(ActiveDoc()->GetPathName(), config);
}

TEST_F(Messages, StartStopAndTheDataFileCodes) {
  // 3 starts when idle: the display hears 1 and 23 with 0, the link runs.
  watcher.Clear();
  EXPECT_EQ(Send(NOTIFY_START), 0);
  ASSERT_TRUE(WaitForRunning(true)) << dialogs.LastText();
  EXPECT_TRUE(WaitUntil([&] { return watcher.Has(NOTIFY_STARTED); }));
  EXPECT_TRUE(KX_IsRunning());
  // 3 again while measuring changes nothing.
  CCard* card = Card();
  EXPECT_EQ(Send(NOTIFY_START), 0);
  EXPECT_TRUE(card->IsRunning());
  EXPECT_EQ(card->GetDataFileName(), dir + "/run.kdt");
  // 18 while measuring: the file named in the command text takes over.
  const std::string second = dir + "/second.kdt";
  Text(second);
  EXPECT_EQ(Send(NOTIFY_NEW_FILE), 1);
  // The thread has taken the new file over when it stores frames into it.
  EXPECT_TRUE(WaitUntil([&] {
    return card->IsStoringToFile() && card->GetDataFileName() == second &&
           g_Acq.nFramesInFile.load() > 0;
  }));
  EXPECT_TRUE(Exists(second));
  // 19: the file is closed, storing pauses.
  EXPECT_EQ(Send(NOTIFY_CLOSE_FILE), 0);
  EXPECT_TRUE(WaitUntil([&] { return !card->IsStoringToFile(); }));
  // 4: the tick log goes to the user's data folder, the measurement stops.
  Frame()->GetTickLog().Clear();
  Frame()->GetTickLog().Append(5);
  Frame()->GetTickLog().Append(9);
  EXPECT_EQ(Send(NOTIFY_STOP), 0);
  EXPECT_TRUE(WaitForRunning(false));
  EXPECT_TRUE(WaitUntil([&] { return !KX_IsRunning(); }));
  const std::string timing = qztest::ReadFile(CAnalogOutTickLog::DefaultPath());
  EXPECT_EQ(timing, std::string("\x05\x00\x04\x00", 4));
  EXPECT_TRUE(Exists(dir + "/run.kdt"));
}

TEST_F(Messages, StartWithoutStoringWritesNoFile) {
  Frame()->GetTickLog().Append(100);
  EXPECT_EQ(Send(NOTIFY_START_NO_STORE), 0);
  ASSERT_TRUE(WaitForRunning(true)) << dialogs.LastText();
  EXPECT_EQ(Card()->StorageMode, 0);
  EXPECT_EQ(Frame()->GetTickLog().GetCount(), 0u) << "17 clears the tick log";
  // A second 17 while measuring leaves the running measurement alone.
  Card()->StorageMode = 0;
  EXPECT_EQ(Send(NOTIFY_START_NO_STORE), 0);
  ActiveDoc()->OnStopMeasurement();
  ASSERT_TRUE(WaitForRunning(false));
  EXPECT_FALSE(Exists(dir + "/run.kdt"));
}

TEST_F(Messages, NewFileWhileIdleWaitsForTheStartWithoutStoring) {
  const std::string next = dir + "/waited.kdt";
  Text(next);
  // While code 18 waits, the display's start without storing arrives.
  const std::uint32_t msg = g_nBroadcastMsg;
  const fw::Hwnd frame = Frame()->GetSafeHwnd();
  QTimer::singleShot(300, [msg, frame] { fw::PostMessage(frame, msg, NOTIFY_START_NO_STORE, 0); });
  EXPECT_EQ(Send(NOTIFY_NEW_FILE), 1);
  EXPECT_TRUE(Card()->IsRunning());
  EXPECT_FALSE(ActiveDoc()->IsWaitingForStart());
  EXPECT_TRUE(WaitUntil([&] { return Exists(next); }));
}

TEST_F(Messages, ShowRecorderBringsTheWindowToTheFront) {
  Frame()->ShowWindow(fw::SW_MINIMIZE);
  ASSERT_TRUE(WaitUntil([&] { return Frame()->IsIconic(); }, 2000));
  EXPECT_EQ(Send(NOTIFY_SHOW_RECORDER), 0);
  EXPECT_TRUE(WaitUntil([&] { return !Frame()->IsIconic(); }));
}

TEST_F(Messages, ConfigurationCodesTakeOnlyTvrPathsAndNeverWhileMeasuring) {
  const std::string other = MakeConfiguration("other");
  // 20 opens, replacing the open configuration.
  Text(other);
  EXPECT_EQ(Send(NOTIFY_OPEN_CONFIG), 0);
  ASSERT_TRUE(WaitUntil([&] { return ActiveDoc() && ActiveDoc()->GetPathName() == other; }));
  EXPECT_EQ(app->GetOpenDocumentCount(), 1);
  // 21 saves the active configuration under the text.
  const std::string saved = dir + "/saved.tvr";
  Text(saved);
  EXPECT_EQ(Send(NOTIFY_SAVE_CONFIG), 0);
  EXPECT_TRUE(Exists(saved));
  EXPECT_EQ(ActiveDoc()->GetPathName(), saved);
  // Anything but a ".tvr" file is refused.
  const std::string victim = dir + "/notes.txt";
  ASSERT_TRUE(qztest::WriteFile(victim, "keep me"));
  for (const std::string& bad :
       {victim, dir + "/.tvr", std::string("x\x01.tvr"), dir + "/a.tvrx"}) {
    Text(bad);
    EXPECT_EQ(Send(NOTIFY_SAVE_CONFIG), 0);
    EXPECT_EQ(Send(NOTIFY_OPEN_CONFIG), 0);
    EXPECT_EQ(ActiveDoc()->GetPathName(), saved) << bad;
  }
  EXPECT_EQ(qztest::ReadFile(victim), "keep me");
  // While a measurement runs neither opens nor saves.
  ASSERT_TRUE(ActiveDoc()->StartMeasurement());
  CCard* card = Card();
  Text(config);
  EXPECT_EQ(Send(NOTIFY_OPEN_CONFIG), 0);
  const std::string during = dir + "/during.tvr";
  Text(during);
  EXPECT_EQ(Send(NOTIFY_SAVE_CONFIG), 0);
  EXPECT_FALSE(Exists(during));
  Ex("load " + config);  // the link does not look at the answer
  EXPECT_EQ(Card(), card);
  EXPECT_EQ(ActiveDoc()->GetPathName(), saved);
  EXPECT_TRUE(card->IsRunning());
}

TEST_F(Messages, OutsideProgramsStartAndStopThroughTheLink) {
  // WM_EXCOMMAND 2: folder and name of the data file.
  const std::string folder = qztest::MakeTempDir("data");
  EXPECT_TRUE(Ex("path " + folder + "/Lauf###"));
  EXPECT_EQ(Card()->MessPath, folder + "/");
  EXPECT_EQ(Card()->MessDatei, "Lauf###");
  EXPECT_TRUE(Ex("path C:\\Messung\\Versuch"));
  EXPECT_EQ(Card()->MessPath, "C:\\Messung\\");
  EXPECT_EQ(Card()->MessDatei, "Versuch");
  EXPECT_TRUE(Ex("path " + folder + "/ex"));
  // 3 and 4: the start and the stop of the configuration.
  watcher.Clear();
  EXPECT_TRUE(Ex("start"));
  ASSERT_TRUE(WaitForRunning(true)) << dialogs.LastText();
  qztest::ProcessEvents(300);
  EXPECT_TRUE(Ex("stop"));
  ASSERT_TRUE(WaitForRunning(false));
  ASSERT_TRUE(WaitUntil([&] { return !Card()->IsDataFileOpen(); }));
  const std::string data = qztest::ReadFile(folder + "/ex.kdt");
  ASSERT_GT(data.size(), 32u);
  EXPECT_NE(data.find("endheader:"), std::string::npos);
  std::vector<int> seen = watcher.Codes();
  auto pos = [&](int code) { return std::find(seen.begin(), seen.end(), code) - seen.begin(); };
  EXPECT_LT(pos(NOTIFY_STARTED), pos(NOTIFY_STOPPED));
  // 1 opens a configuration, a path that is no ".tvr" not.
  const std::string other = MakeConfiguration("other");
  const std::string open = ActiveDoc()->GetPathName();
  Ex("load " + dir + "/other.kdt");
  EXPECT_EQ(ActiveDoc()->GetPathName(), open);
  EXPECT_TRUE(Ex("load " + other));
  EXPECT_TRUE(WaitUntil([&] { return ActiveDoc() && ActiveDoc()->GetPathName() == other; }));
}

TEST(ConfigPaths, OnlyTvrFilesWithoutControlCharacters) {
  struct Case {
    const char* path;
    bool ok;
  };
  const Case cases[] = {{"/data/a.tvr", true},
                        {"C:\\Versuch\\Lauf 1.TVR", true},
                        {"a.tvr", true},
                        {"/data/a.kdt", false},
                        {"/data/.tvr", false},
                        {"C:\\.tvr", false},
                        {"c:.tvr", false},
                        {".tvr", false},
                        {"", false},
                        {"/data/a.tvr\n", false},
                        {"/data/a\tb.tvr", false},
                        {"/data/a.tvr.sh", false}};
  for (const Case& c : cases) EXPECT_EQ(CMainFrame::IsAcceptableConfigPath(c.path), c.ok) << c.path;
  EXPECT_FALSE(CMainFrame::IsAcceptableConfigPath(std::string(300, 'a') + ".tvr"));
}

}  // namespace
}  // namespace apptest

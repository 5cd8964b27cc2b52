// The recorder as a program (tolvar_testcard: Tolvar with the test card as card type 6),
// with outside programs on the other side: the command line's start and exit, the quit
// code, a quit request while code 18 waits, and the companion programs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "AppTestSupport.h"
#include "Launcher.h"
#include "MessageBus.h"
#include "Paths.h"
#include "SimStandIn.h"
#include "TestWorld.h"

namespace {

using qztest::ChildProgram;

bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 10000) {
  for (int waited = 0; !pred(); waited += 10) {
    if (waited > timeoutMs) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class Program : public ::testing::Test {
protected:
  void SetUp() override {
    dir = qztest::MakeTempDir("prog");
    ::unlink((fw::ConfigFolder() + "/Tolvar.ini").c_str());
    ASSERT_TRUE(qztest::WriteRecorderProfile(6));
    std::string reason;
    ASSERT_TRUE(probe.Start("qz_app_probe", {}, &reason)) << reason;
    ASSERT_FALSE(probe.WaitForLine("ready").empty());
  }
  void TearDown() override {
    recorder.Kill();
    probe.Send("quit");
    probe.Wait(5000);
  }

  std::string Config(const std::string& name, double seconds) {
    const std::string path = dir + "/" + name + ".tvr";
    EXPECT_TRUE(qztest::WriteTestConfiguration(path, dir, name, seconds));
    return path;
  }
  bool StartRecorder(const std::vector<std::string>& args) {
    std::string reason;
    const bool ok = recorder.Start("tolvar_testcard", args, &reason);
    EXPECT_TRUE(ok) << reason;
    return ok;
  }
  // Codes the probe has seen, in order.
  std::vector<int> Seen() {
    std::string line;
    while (probe.TryReadLine(line)) {}
    std::vector<int> codes;
    for (const std::string& l : probe.Lines())
      if (l.rfind("got ", 0) == 0) codes.push_back(std::stoi(l.substr(4)));
    return codes;
  }
  bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
  }

  std::string dir;
  ChildProgram probe;
  ChildProgram recorder;
};

TEST_F(Program, StartTwoAndExitOneRecordsAndEnds) {
  const std::string cfg = Config("run", 1.0);
  ASSERT_TRUE(StartRecorder({cfg, "-start=2", "/EXIT=1"}));
  EXPECT_EQ(recorder.Wait(60000), 0) << "the program ends by itself after the measurement";
  const std::string data = qztest::ReadFile(dir + "/run.kdt");
  ASSERT_GT(data.size(), 32u);
  EXPECT_EQ(data.compare(0, 6, "PELN64"), 0);
  EXPECT_NE(data.find("endheader:"), std::string::npos);
  ASSERT_TRUE(WaitUntil([&] {
    std::vector<int> s = Seen();
    return std::find(s.begin(), s.end(), 14) != s.end();
  }));
  // Opened (9), started (1), stopped (2), quit (14), in this order.
  const std::vector<int> seen = Seen();
  auto pos = [&](int code) { return std::find(seen.begin(), seen.end(), code) - seen.begin(); };
  EXPECT_LT(pos(9), pos(1));
  EXPECT_LT(pos(1), pos(2));
  EXPECT_LT(pos(2), pos(14));
}

TEST_F(Program, TheQuitCodeEndsTheProgram) {
  ASSERT_TRUE(StartRecorder({Config("idle", 1.0)}));
  ASSERT_NE(fw::WaitForWindow("TolvarWnd", {}, 20000), 0u);
  // The window exists before the configuration is opened; wait for the opening.
  ASSERT_FALSE(probe.WaitForLine("got 11 1", 20000).empty());
  probe.Send("send 22 0");
  EXPECT_EQ(probe.WaitForLine("result", 20000), "result 0");
  EXPECT_EQ(recorder.Wait(20000), 0);
  EXPECT_FALSE(probe.WaitForLine("got 14", 5000).empty());
}

TEST_F(Program, AQuitRequestEndsTheWaitOfCodeEighteen) {
  ASSERT_TRUE(StartRecorder({Config("idle", 1.0)}));
  ASSERT_FALSE(probe.WaitForLine("got 11 1", 20000).empty());
  probe.Send("text " + dir + "/never.kdt");
  ASSERT_FALSE(probe.WaitForLine("text").empty());
  probe.Send("send 18 0");
  // The second program asks the recorder to quit while the first one waits.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ChildProgram other;
  ASSERT_TRUE(other.Start("qz_app_probe"));
  ASSERT_FALSE(other.WaitForLine("ready").empty());
  other.Send("post 22 0");
  EXPECT_EQ(other.WaitForLine("posted"), "posted 1");
  EXPECT_EQ(probe.WaitForLine("result", 20000), "result 0")
      << "the wait reports that no file was switched";
  EXPECT_EQ(recorder.Wait(20000), 0) << "and the quit request still ends the program";
  EXPECT_FALSE(Exists(dir + "/never.kdt"));
  other.Send("quit");
  other.Wait();
}

TEST_F(Program, CompanionProgramsStartFromTheirFolderOrAreAbsent) {
  const std::string logs = qztest::MakeTempDir("logs");
  qztest::SetStandInLogFolder(logs);
  // Tremwel from the program folder (where the suite installs it).
  ASSERT_TRUE(qztest::WriteRecorderProfile(6, {{"Einstellungen", "AutostartTremwel", "1"}}));
  ASSERT_TRUE(StartRecorder({Config("a", 1.0)}));
  EXPECT_NE(fw::WaitForWindow("TremwelWnd", "Tremwel", 20000), 0u);
  probe.Send("send 22 0");
  EXPECT_EQ(recorder.Wait(20000), 0);
  qztest::StopStandIns(logs);
  // A folder without the programs: nothing is started, the recorder runs all the same.
  const std::string empty = qztest::MakeTempDir("none");
  ASSERT_TRUE(qztest::WriteRecorderProfile(6, {{"Einstellungen", "AutostartTremwel", "1"},
                                               {"Einstellungen", "CompanionFolder", empty}}));
  ASSERT_TRUE(StartRecorder({Config("b", 1.0)}));
  ASSERT_FALSE(probe.WaitForLine("got 11 1", 20000).empty());
  EXPECT_EQ(fw::WaitForWindow("TremwelWnd", "Tremwel", 1000), 0u);
  probe.Send("send 22 0");
  EXPECT_EQ(recorder.Wait(20000), 0);
  qztest::StopStandIns(logs);
}

TEST_F(Program, ARunningTremwelKeepsTheStartCommandsOff) {
  qztest::StandIn tremwel("Tremwel");
  ASSERT_TRUE(tremwel.Start());
  ASSERT_NE(tremwel.WaitForWindow(), 0u);
  // A run that starts and ends by itself does not wait when its start is refused: it ends
  // with the status of a measurement that did not start.
  ASSERT_TRUE(StartRecorder({Config("blocked", 1.0), "-start=2", "-exit=1"}));
  EXPECT_EQ(recorder.Wait(20000), 2);
  EXPECT_FALSE(Exists(dir + "/blocked.kdt"));
  EXPECT_EQ(tremwel.Stop(), 0);
}

}  // namespace

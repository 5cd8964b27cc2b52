// A measurement of the recorder as a program (tolvar_testcard: Tolvar with the test card
// as card type 6), started and stopped from outside by each way outside programs have:
// the command line, the link's plain functions EX_Start / EX_Stop (qz_app_probe) and the
// automation object on D-Bus. Each gives a complete data file, and the display stand-in
// (Dravlon) hears the broadcast codes in the recorder's order. The test runs under a
// session bus of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <algorithm>
#include <functional>
#include <thread>

#include "AppTestSupport.h"
#include "NotifyCode.h"
#include "Paths.h"
#include "QtTestSupport.h"
#include "SimStandIn.h"
#include "TestWorld.h"

namespace {

using qztest::ChildProgram;

class Program : public ::testing::Test {
protected:
  void SetUp() override {
    dir = qztest::MakeTempDir("measure");
    ::unlink((fw::ConfigFolder() + "/Tolvar.ini").c_str());
    ASSERT_TRUE(qztest::WriteRecorderProfile(6));
    // Measurements last until they are stopped (or their duration has passed).
    ::setenv("QZ_TESTPLUGIN_PACED", "1", 1);
    std::string reason;
    ASSERT_TRUE(display.Start({}, &reason)) << reason;
    ASSERT_NE(display.WaitForWindow(), 0u);
  }
  void TearDown() override {
    recorder.Kill();
    display.Stop();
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
  std::vector<int> Heard() {
    std::vector<int> codes;
    for (const auto& e : display.Entries("broadcast"))
      codes.push_back(static_cast<int>(e.Int("code")));
    return codes;
  }
  bool WaitHeard(int code, int count = 1, int timeoutMs = 20000) {
    return qztest::WaitUntil(
        [&] {
          const auto codes = Heard();
          return std::count(codes.begin(), codes.end(), code) >= count;
        },
        timeoutMs);
  }
  void ExpectCompleteFile(const std::string& path, long long frames = -1) {
    qztest::DataFileSummary file;
    std::string why;
    ASSERT_TRUE(qztest::ReadCompleteDataFile(path, &file, &why)) << why;
    EXPECT_EQ(file.channels, 2);
    if (frames >= 0) {
      EXPECT_EQ(file.frames, frames);
    }
  }
  void ExpectCodesInOrder() {
    std::string why;
    EXPECT_TRUE(qztest::MeasurementCodesInOrder(Heard(), true, &why)) << why;
  }

  std::string dir;
  qztest::StandIn display{"Dravlon"};
  ChildProgram recorder;
};

// The automation object's answer, or nothing for an error reply.
std::optional<bool> Call(const char* method, const QVariantList& args = {}) {
  QDBusMessage call =
      QDBusMessage::createMethodCall("Tolvar.Document", "/Document", "Tolvar.Document", method);
  call.setArguments(args);
  const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, 30000);
  if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().size() != 1)
    return std::nullopt;
  return answer.arguments().at(0).toBool();
}

bool WaitForService() {
  return qztest::WaitUntil(
      [] {
        return QDBusConnection::sessionBus()
            .interface()
            ->isServiceRegistered("Tolvar.Document")
            .value();
      },
      20000);
}

TEST_F(Program, TheCommandLineRecordsTheWholeDurationAndEnds) {
  const std::string cfg = Config("line", 1.0);
  ASSERT_TRUE(StartRecorder({cfg, "-start=2", "-exit=1"}));
  EXPECT_EQ(recorder.Wait(30000), 0);
  ExpectCompleteFile(dir + "/line.kdt", 20);  // 1 s at 0.05 s
  ASSERT_TRUE(WaitHeard(NOTIFY_QUIT));
  ExpectCodesInOrder();
  EXPECT_EQ(Heard().back(), NOTIFY_QUIT) << "the quit code comes last";
}

TEST_F(Program, TheLinksPlainFunctionsStartAndStop) {
  const std::string cfg = Config("plain", 600.0);
  ASSERT_TRUE(StartRecorder({cfg}));
  ChildProgram probe;
  std::string reason;
  ASSERT_TRUE(probe.Start("qz_app_probe", {}, &reason)) << reason;
  ASSERT_FALSE(probe.WaitForLine("ready").empty());
  // The start reaches the recorder once it has registered with the link.
  bool taken = false;
  for (int attempt = 0; attempt < 100 && !taken; ++attempt) {
    probe.Send("ex start");
    taken = probe.WaitForLine("ex", 20000) == "ex 1";
    if (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(taken);
  ASSERT_TRUE(WaitHeard(NOTIFY_STARTED));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  probe.Send("ex stop");
  EXPECT_EQ(probe.WaitForLine("ex", 20000), "ex 1");
  ASSERT_TRUE(WaitHeard(NOTIFY_STOPPED, 2));
  probe.Send("quit");
  probe.Wait(5000);
  recorder.Kill();
  ExpectCompleteFile(dir + "/plain.kdt");
  ExpectCodesInOrder();
}

TEST_F(Program, TheAutomationObjectLoadsStartsAndStops) {
  if (!qztest::OwnSessionBus()) GTEST_SKIP() << qztest::NoSessionBusReason();
  qztest::SetStandInLogFolder(dir);  // the analysis program CallZarvesk starts
  ASSERT_TRUE(StartRecorder({}));
  ASSERT_TRUE(WaitForService());
  // Only ".tvr" files are opened.
  EXPECT_EQ(Call("LoadConfiguration", {QString::fromStdString(dir + "/notes.txt")}), false);
  EXPECT_EQ(Call("LoadConfiguration", {42}), std::nullopt)
      << "a wrong signature gets an error reply";
  EXPECT_EQ(Call("Launch"), std::nullopt);
  const std::string cfg = Config("auto", 600.0);
  EXPECT_EQ(Call("LoadConfiguration", {QString::fromStdString(cfg)}), true);
  ASSERT_TRUE(WaitHeard(NOTIFY_CONFIG_OPENED));
  EXPECT_EQ(Call("Stop"), false) << "nothing measures yet";
  EXPECT_EQ(Call("IsMeasurementReady"), true);
  EXPECT_EQ(Call("Start"), true);
  ASSERT_TRUE(WaitHeard(NOTIFY_STARTED));
  // Measuring: not ready, no second start, no other configuration.
  EXPECT_EQ(Call("IsMeasurementReady"), false);
  EXPECT_EQ(Call("Start"), false);
  EXPECT_EQ(Call("LoadConfiguration", {QString::fromStdString(Config("other", 1.0))}), false);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(Call("Stop"), true);
  ASSERT_TRUE(WaitHeard(NOTIFY_STOPPED, 2));
  EXPECT_TRUE(qztest::WaitUntil([&] { return Call("IsMeasurementReady") == true; }, 10000));
  EXPECT_EQ(Call("CallZarvesk"), true);
  // The offline analysis started the analysis program with the data file.
  qztest::StandIn zarvesk("Zarvesk");
  ASSERT_TRUE(zarvesk.Adopt(qztest::StandInLogPath(dir, "Zarvesk")));
  qztest::SimLogEntry start;
  ASSERT_TRUE(zarvesk.WaitForEntry("start", {}, 10000, &start));
  EXPECT_EQ(start.Get("arg1"), dir + "/auto.kdt");
  EXPECT_EQ(zarvesk.Stop(), 0);
  recorder.Kill();
  ExpectCompleteFile(dir + "/auto.kdt");
  ExpectCodesInOrder();
}

}  // namespace

// The program Skorva as a process next to the link feeder: one instance only, the display
// client of the link whose 10 ms cycle keeps up with the recorder's writes, its settings
// in the profile or, on drive D:, beside the program, and its end on code 14.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Clock.h"
#include "KXDLL.h"
#include "Launcher.h"
#include "LinkFeeder.h"
#include "MessageBus.h"
#include "NotifyCode.h"
#include "Paths.h"
#include "TestWorld.h"

namespace {

std::string Skorva() { return fw::JoinPath(fw::ProgramFolder(), "Skorva"); }

bool WaitFor(const std::function<bool()>& pred, int timeoutMs) {
  const std::uint32_t until = fw::GetTickCount() + static_cast<std::uint32_t>(timeoutMs);
  while (!pred()) {
    if (static_cast<int>(until - fw::GetTickCount()) <= 0) return false;
    fw::Sleep(10);
  }
  return true;
}

class Program : public ::testing::Test {
protected:
  void SetUp() override {
    std::remove(fw::JoinPath(fw::ConfigFolder(), "Skorva.ini").c_str());
    ASSERT_TRUE(
        feeder.Start({"--rate", "2000", "--channel", "mnr=1,name=Zaehler,wave=count", "--channel",
                      "mnr=2,name=Bits,mask=0x5,wave=digital,freq=10", "--stdin"},
                     &reason))
        << reason;
    ASSERT_NE(feeder.WaitForLine("ready"), "");
    ASSERT_TRUE(feeder.Send("publish"));
    ASSERT_NE(feeder.WaitForLine("ok publish"), "");
  }
  void TearDown() override {
    if (pid > 0 && fw::WaitForProgram(pid, 0) < 0) {
      feeder.Send("broadcast 14");
      if (fw::WaitForProgram(pid, 10000) < 0) ::kill(pid, SIGKILL);
    }
    feeder.Send("quit");
    feeder.Wait();
  }
  // Starts Skorva from program and waits for its main window.
  fw::Hwnd StartSkorva(const std::string& program) {
    pid = fw::StartProgram(program, {}, &reason);
    EXPECT_GT(pid, 0) << reason;
    return fw::WaitForWindow("SkorvaWnd", "", 30000);
  }

  qztest::FeederProcess feeder;
  std::string reason;
  int pid = -1;
};

}  // namespace

TEST_F(Program, SingleInstanceDisplayClientThatKeepsUpAndQuitsOnCode14) {
  const fw::Hwnd main = StartSkorva(Skorva());
  ASSERT_NE(main, 0u);
  EXPECT_TRUE(WaitFor([] { return KX_IsSkorvaThere(); }, 10000)) << "registered as client 0";

  // A second start finds the first and ends at once; the first stays.
  const int second = fw::StartProgram(Skorva(), {}, &reason);
  ASSERT_GT(second, 0) << reason;
  EXPECT_EQ(fw::WaitForProgram(second, 30000), 0);
  EXPECT_TRUE(fw::IsWindow(main));
  EXPECT_EQ(fw::FindWindow("SkorvaWnd"), main);

  // While the recorder measures, the display's cycle reads everything client 0 gets.
  ASSERT_TRUE(feeder.Send("start"));
  ASSERT_NE(feeder.WaitForLine("ok start"), "");
  ASSERT_TRUE(feeder.Send("run 1"));
  ASSERT_NE(feeder.WaitForLine("ok run", 20000), "");
  EXPECT_TRUE(WaitFor(
      [] {
        return KX_CheckChanEx(KXCLIENT_DISPLAY, 0) == 0 && KX_CheckChanEx(KXCLIENT_DISPLAY, 1) == 0;
      },
      10000))
      << "still waiting: " << KX_CheckChanEx(KXCLIENT_DISPLAY, 0);

  // Code 15 brings it forward; code 14 ends it as its exit would.
  ASSERT_TRUE(feeder.Send("broadcast 15"));
  ASSERT_TRUE(feeder.Send("broadcast 14"));
  EXPECT_EQ(fw::WaitForProgram(pid, 20000), 0);
  pid = -1;
  EXPECT_FALSE(KX_IsSkorvaThere());
  EXPECT_FALSE(fw::IsWindow(main));
  const std::string profile = qztest::ReadFile(fw::JoinPath(fw::ConfigFolder(), "Skorva.ini"));
  EXPECT_NE(profile.find("Version=1.00"), std::string::npos) << profile;
  EXPECT_NE(profile.find("Rechteck="), std::string::npos);
}

TEST_F(Program, OnDriveDTheSettingsLiveBesideTheProgram) {
  // The program folder with the libraries the program loads beside itself.
  const std::filesystem::path folder = fw::NativePath("D:\\Skorva");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::filesystem::path bin = fw::ProgramFolder();
  std::filesystem::copy_file(bin / "Skorva", folder / "Skorva");
  for (const auto& e : std::filesystem::directory_iterator(bin))
    if (e.path().extension() == ".so" && (e.path().filename().string().rfind("libqz_", 0) == 0 ||
                                          e.path().filename() == "libKXDLL.so"))
      std::filesystem::copy_file(e.path(), folder / e.path().filename());

  ASSERT_NE(StartSkorva((folder / "Skorva").string()), 0u);
  ASSERT_TRUE(feeder.Send("broadcast 14"));
  EXPECT_EQ(fw::WaitForProgram(pid, 20000), 0);
  pid = -1;
  EXPECT_NE(qztest::ReadFile((folder / "Skorva.ini").string()).find("Version=1.00"),
            std::string::npos);
  EXPECT_EQ(qztest::ReadFile(fw::JoinPath(fw::ConfigFolder(), "Skorva.ini")), "")
      << "the profile stays untouched";
  std::filesystem::remove_all(folder);
}

TEST_F(Program, WithoutADisplayItRunsWithoutWindowsAndSaysSoInOneLine) {
  // Neither a platform nor a display given: the program chooses the offscreen platform.
  const std::string err = qztest::MakeTempDir("nodisplay") + "/stderr.txt";
  pid = fw::StartProgram(
      "/bin/sh",
      {"-c", "exec env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY \"$0\" 2>\"$1\"", Skorva(),
       err},
      &reason);
  ASSERT_GT(pid, 0) << reason;
  ASSERT_NE(fw::WaitForWindow("SkorvaWnd", "", 30000), 0u) << qztest::ReadFile(err);
  ASSERT_TRUE(feeder.Send("broadcast 14"));
  EXPECT_EQ(fw::WaitForProgram(pid, 20000), 0) << qztest::ReadFile(err);
  pid = -1;
  const std::string text = qztest::ReadFile(err);
  EXPECT_NE(text.find("Skorva: no display (DISPLAY, WAYLAND_DISPLAY): running without windows\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("could not connect to display"), std::string::npos) << text;
}

// The display stopped (SIGSTOP) while the recorder writes more than the link's ring holds:
// once it goes on it is told how many values it lost and logs them with the exact count,
// and what it received and what it lost make up what was written.
TEST_F(Program, StoppedLongerThanTheRingItLogsTheExactLoss) {
  const std::string err = qztest::MakeTempDir("stall") + "/stderr.txt";
  pid = fw::StartProgram("/bin/sh", {"-c", "exec \"$0\" 2>\"$1\"", Skorva(), err}, &reason);
  ASSERT_GT(pid, 0) << reason;
  ASSERT_NE(fw::WaitForWindow("SkorvaWnd", "", 30000), 0u) << qztest::ReadFile(err);
  ASSERT_TRUE(feeder.Send("start"));
  ASSERT_NE(feeder.WaitForLine("ok start"), "");
  auto write = [&](std::int64_t n) {
    ASSERT_TRUE(feeder.Send("write " + std::to_string(n)));
    ASSERT_NE(feeder.WaitForLine("ok write", 120000), "");
    ASSERT_TRUE(WaitFor([] { return KX_CheckChanEx(KXCLIENT_DISPLAY, 0) == 0; }, 30000))
        << "the display did not catch up";
  };
  auto state = [&] {
    const std::string stat = qztest::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
  };
  write(1000);
  ASSERT_EQ(::kill(pid, SIGSTOP), 0);
  ASSERT_TRUE(WaitFor([&] { return state() == 'T'; }, 30000));
  const std::int64_t cap = ((67109320 - 2280 * 2) / 4) / 2;  // the ring of each of 2 channels
  const std::int64_t stall = cap + 500000;
  ASSERT_TRUE(feeder.Send("write " + std::to_string(stall)));
  ASSERT_NE(feeder.WaitForLine("ok write", 120000), "");
  ASSERT_EQ(::kill(pid, SIGCONT), 0);
  ASSERT_TRUE(WaitFor([] { return KX_CheckChanEx(KXCLIENT_DISPLAY, 0) == 0; }, 30000));
  write(1000);
  ASSERT_TRUE(feeder.Send("broadcast 14"));
  ASSERT_EQ(fw::WaitForProgram(pid, 20000), 0) << qztest::ReadFile(err);
  pid = -1;

  // The ring shows all but its oldest value; of those the display takes the newest
  // million it holds in one cycle.
  const std::string log = qztest::ReadFile(err);
  const std::int64_t lost = stall - 1000000;
  EXPECT_NE(
      log.find("link channel 0 (Mnr \"1\", \"Zaehler\") lost " + std::to_string(lost) + " values"),
      std::string::npos)
      << log;
  EXPECT_NE(
      log.find("channel 0 (Mnr \"1\") received " + std::to_string(2000 + stall - lost) + " values"),
      std::string::npos)
      << log;
}

// Starting programs: by absolute path only, arguments passed as they are, no descriptors
// handed on; waiting for a program and for its window.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "Launcher.h"
#include "Paths.h"
#include "Peers.h"
#include "TestWorld.h"

namespace {

// Tests starting and waiting with children that are mostly this test program itself, run again in
// a role named on its command line. A child reports through its exit code, a file or its window,
// so each test waits for that before it judges. StartProgram answers a refusal with -1 and a
// reason; WaitForProgram gives the exit code, or -1 when the time is up or there is no such child
// to wait for.
TEST(Launcher, RefusesWhatIsNotAnAbsolutePathToAProgram) {
  const std::string folder = qztest::MakeTempDir("launch");
  ASSERT_TRUE(qztest::WriteFile(folder + "/plain.txt", "text"));
  struct Case {
    std::string program;
    const char* because;
  };
  // A folder usually has execute permission as well, so that alone must not make it a program.
  const Case cases[] = {
      {"", "absolute"},
      {"sh", "absolute"},  // never looked up on PATH
      {"bin/sh", "absolute"},
      {"./sh", "absolute"},
      {folder + "/missing", "No such file"},
      {folder + "/plain.txt", "not an executable"},
      {folder, "not an executable"},
  };
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_EQ(fw::StartProgram(c.program, {}, &reason), -1) << c.program;
    // The reason is checked too, so a refusal on the wrong ground does not pass.
    EXPECT_NE(reason.find(c.because), std::string::npos) << c.program << ": " << reason;
  }
}

TEST(Launcher, ArgumentsArriveLiterallyWithoutAShell) {
  const std::string folder = qztest::MakeTempDir("args");
  const std::string out = folder + "/args.txt";
  const std::string marker = folder + "/shell-ran";
  // A shell would change or split these. The bytes of the last one are not valid UTF-8 and must
  // arrive unconverted.
  const std::vector<std::string> args = {"a;b",
                                         "$(touch " + marker + ")",
                                         "`touch " + marker + "`",
                                         "x && touch " + marker,
                                         "with space",
                                         "*",
                                         "'quoted'",
                                         "\"dq\"",
                                         "",
                                         "\xe4\xf6\xfc"};
  std::vector<std::string> all = {"--child", "argdump", out};
  all.insert(all.end(), args.begin(), args.end());
  std::string reason;
  int pid = fw::StartProgram(fw::ProgramPath(), all, &reason);
  ASSERT_GT(pid, 0) << reason;
  // Waiting first makes sure that the child has finished writing the file.
  ASSERT_EQ(fw::WaitForProgram(pid, 10000), 0);
  std::string want;
  // One line for each argument, so the empty one must appear as an empty line and cannot be
  // dropped unnoticed.
  for (const std::string& a : args) want += a + "\n";
  EXPECT_EQ(qztest::ReadFile(out), want);
  EXPECT_NE(::access(marker.c_str(), F_OK), 0) << "no shell may have run";
}

TEST(Launcher, ChildKeepsNoDescriptorsOfOurs) {
  // Opened without close-on-exec, as a careless library might.
  int fd = ::open("/dev/null", O_RDONLY);
  // 0 to 2 are the standard streams; the test is about a descriptor beyond them.
  ASSERT_GE(fd, 3);
  int pid = qztest::StartChild("fdcheck", {std::to_string(fd)});
  EXPECT_EQ(fw::WaitForProgram(pid, 10000), 0);
  ::close(fd);
}

TEST(Launcher, WaitForProgramReportsExitCodeSignalAndTimeOut) {
  int pid = qztest::StartChild("exitcode", {"3"});
  EXPECT_EQ(fw::WaitForProgram(pid, 10000), 3);

  // A program that ends while nobody waits is reaped at once (no zombie stays) and still
  // reports its code to a later wait.
  int first = qztest::StartChild("exitcode", {"5"});
  const std::string stat = "/proc/" + std::to_string(first) + "/stat";
  EXPECT_TRUE(qztest::WaitUntil([&] { return ::access(stat.c_str(), F_OK) != 0; }))
      << "the ended child was reaped: " << qztest::ReadFile(stat);
  EXPECT_EQ(fw::WaitForProgram(first, 10000), 5);

  int sleeper = qztest::StartChild("sleeper");
  auto start = std::chrono::steady_clock::now();
  // A time-out leaves the child running, so it still has to be killed below.
  EXPECT_EQ(fw::WaitForProgram(sleeper, 100), -1);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  qztest::KillChild(sleeper);
  EXPECT_EQ(fw::WaitForProgram(sleeper, 100), -1) << "already reaped";
  EXPECT_EQ(fw::WaitForProgram(1, 0), -1) << "not our child";
}

TEST(Launcher, WaitForWindowSeesTheStartedProgram) {
  auto start = std::chrono::steady_clock::now();
  // Without such a window the call uses its full time and then returns 0.
  EXPECT_EQ(fw::WaitForWindow("QzTestLaunched", "", 150), 0u);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));

  int pid = qztest::StartChild("buspeer", {"QzTestLaunched", "launched", "0", "serve"});
  ASSERT_GT(pid, 0);
  fw::Hwnd h = fw::WaitForWindow("QzTestLaunched", "launched", 10000);
  EXPECT_NE(h, 0u);
  // The process id in the handle, from bit 9 up, shows that the window belongs to this child.
  EXPECT_EQ(static_cast<int>((h & 0x7FFFFFFFu) >> 9), pid);
  ASSERT_TRUE(fw::PostMessage(h, peer::kQuit, 0, 0));
  EXPECT_EQ(fw::WaitForProgram(pid, 10000), 0);
}

}  // namespace

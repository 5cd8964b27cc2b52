// The crash report of the real recorder program: Tolvar runs with the demonstration
// configuration, its main thread gets SIGSEGV, and "Tolvar.Klg" beside the program gains
// one readable report whose call stack names the program's own functions from its
// address map "Tolvar.trp".
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "MessageBus.h"
#include "Paths.h"
#include "Profile.h"
#include "TestWorld.h"

extern char** environ;

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  return lines;
}

// The state letter of a thread's stat file ('S' asleep, 'R' running), or '?'.
char ThreadState(const std::string& stat) {
  const std::string text = qztest::ReadFile(stat);
  const std::size_t paren = text.rfind(')');
  return paren == std::string::npos || paren + 2 >= text.size() ? '?' : text[paren + 2];
}

TEST(TolvarCrash, ASignalToTheMainThreadAppendsAReadableReportWithNamedFrames) {
  const std::string bin = fw::ProgramFolder();
  const std::string program = bin + "/Tolvar";
  if (::access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "no Tolvar in " << bin;
  {
    fw::Profile profile("Tolvar");
    profile.WriteInt("HardWare", "Card", 6);
    ASSERT_TRUE(profile.Save());
  }
  const std::string report = bin + "/Tolvar.Klg";
  const std::size_t before = qztest::ReadFile(report).size();

  // Under AddressSanitizer the program must let its own handler take the signal.
  std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
  if (asan.find("allow_user_segv_handler") == std::string::npos) {
    asan += std::string(asan.empty() ? "" : ":") +
            "allow_user_segv_handler=1:handle_abort=0:abort_on_error=0";
    ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
  }
  const std::string config = bin + "/Demo.tvr";
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(config.c_str()),
                             nullptr};
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  // Up: its main window is on the message bus (a loaded machine, or a sanitizer build, may
  // take long to get there) ...
  fw::Hwnd wnd = 0;
  for (int waited = 0; waited < 60000 && !wnd; waited += 20) {
    wnd = fw::FindWindow("TolvarWnd");
    if (!wnd) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(wnd, 0u);
  // ... and idle: its window handled a message posted after what its start posted itself,
  // so that its main thread waits in the event loop, not deep inside the start.
  const std::uint32_t ping = fw::RegisterWindowMessage("QZ crash test ping");
  for (int i = 0; i < 2; ++i) EXPECT_GE(fw::BroadcastMessageAndWait(ping, 0, 0, 30000), 1);
  // Its timers still draw now and then, and a loaded machine draws slowly: the signal goes
  // once the main thread is seen asleep in the event loop's wait twice in a row, not in the
  // middle of a drawing whose frames would fill the report's call stack.
  const std::string stat =
      "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat";
  for (int waited = 0, asleep = 0; waited < 30000 && asleep < 2; waited += 5) {
    asleep = ThreadState(stat) == 'S' ? asleep + 1 : 0;
    if (asleep < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The main thread's id is the process id.
  ASSERT_EQ(::syscall(SYS_tgkill, pid, pid, SIGSEGV), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // Ended by the signal (under AddressSanitizer its runtime, chained after the report,
  // exits with a failure instead).
  EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) ||
              (WIFEXITED(status) && WEXITSTATUS(status) != 0))
      << "status " << status;

  const std::string all = qztest::ReadFile(report);
  ASSERT_GT(all.size(), before) << "no report appended to " << report;
  const std::string text = all.substr(before);
  const std::vector<std::string> lines = Lines(text);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind("=============Tolvar 1.00=============", 0), 0u) << lines[0];
  EXPECT_NE(text.find("Exception code: 0000000B SIGSEGV"), std::string::npos) << text;
  for (const char* reg : {"\r\nRAX:", "\r\nR15:", "\r\nCS:RIP:", "\r\nSS:RSP:", "\r\nFlags:"})
    EXPECT_NE(text.find(reg), std::string::npos) << reg;
  const std::size_t stack = text.find("Call stack:\r\n");
  ASSERT_NE(stack, std::string::npos) << text;
  // The event loop runs under main: the program's own frame is named from its map.
  EXPECT_NE(text.find(" main + Offset:", stack), std::string::npos) << text;
}

}  // namespace

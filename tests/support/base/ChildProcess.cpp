/*
 * Lets one test executable act as both the test runner and its own child processes. Static
 * registrations fill a table of roles before main() runs; main() then either calls the role named
 * after "--child" or runs the tests. StartChild() and RunChildUnderXvfb() build exactly that
 * command line, the first directly and the second through a shell.
 */
#include "ChildProcess.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <signal.h>
#include <sys/wait.h>
#include <thread>

#include "Launcher.h"
#include "Paths.h"

namespace qztest {

namespace {

// The local static is built on first use, because registrations run during static initialization,
// whose order across source files is not fixed.
std::map<std::string, ChildRole>& Roles() {
  static std::map<std::string, ChildRole> roles;
  return roles;
}

}  // namespace

// A second registration under the same name replaces the first.
RegisterChildRole::RegisterChildRole(const char* name, ChildRole role) { Roles()[name] = role; }

int StartChild(const std::string& role, const std::vector<std::string>& args) {
  std::vector<std::string> all{"--child", role};
  all.insert(all.end(), args.begin(), args.end());
  std::string reason;
  int pid = fw::StartProgram(fw::ProgramPath(), all, &reason);
  if (pid < 0) ADD_FAILURE() << "cannot start child " << role << ": " << reason;
  return pid;
}

void KillChild(int pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  fw::WaitForProgram(pid, 10000);
}

int WaitChild(int pid, int timeoutMs) { return fw::WaitForProgram(pid, timeoutMs); }

bool WaitUntil(const std::function<bool()>& pred, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Tested before the deadline, so the condition is checked at least once even with a timeout of
    // 0.
    if (pred()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

namespace {

// One word for the shell, whatever it holds.
std::string ShellWord(const std::string& s) {
  // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped quote
  // added and the word reopened: it's becomes 'it'\''s'.
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

bool HaveXvfbRun() { return std::system("command -v xvfb-run >/dev/null 2>&1") == 0; }

int RunChildUnderXvfb(const std::string& role, const std::vector<std::string>& args,
                      const std::string& screen, const std::string& logPath) {
  std::string cmd = "xvfb-run -a -s " + ShellWord("-screen 0 " + screen) +
                    " env QT_QPA_PLATFORM=xcb " + ShellWord(fw::ProgramPath()) + " --child " +
                    ShellWord(role);
  for (const std::string& a : args) cmd += " " + ShellWord(a);
  cmd += " > " + ShellWord(logPath) + " 2>&1";
  const int status = std::system(cmd.c_str());
  // A shell ended by a signal has no exit code and gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qztest

int main(int argc, char** argv) {
  // Decided before GoogleTest sees the arguments, so a child never runs tests and its role gets
  // everything after the role name.
  if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
    auto& roles = qztest::Roles();
    auto it = roles.find(argv[2]);
    if (it == roles.end()) {
      std::fprintf(stderr, "unknown child role %s\n", argv[2]);
      return 127;
    }
    std::vector<std::string> args(argv + 3, argv + argc);
    return it->second(args);
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// Tests with several processes: the test program starts itself again with
// "--child <role> args..." and runs the role instead of the tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qztest {

using ChildRole = int (*)(const std::vector<std::string>& args);

struct RegisterChildRole {
  RegisterChildRole(const char* name, ChildRole role);
};

// Defines a child role: QZ_CHILD_ROLE(peer) { ...; return exitCode; }
#define QZ_CHILD_ROLE(name)                                                    \
  static int name##_childRole(const std::vector<std::string>& args);           \
  static ::qztest::RegisterChildRole name##_childReg(#name, name##_childRole); \
  static int name##_childRole([[maybe_unused]] const std::vector<std::string>& args)

// Starts this program as a child in the role; returns its process id or -1.
int StartChild(const std::string& role, const std::vector<std::string>& args = {});
// Ends a child with SIGKILL and reaps it.
void KillChild(int pid);
// Waits for a child to end by itself; its exit code or -1.
int WaitChild(int pid, int timeoutMs = 10000);
// Whether xvfb-run is installed (tests of real windows skip without it).
bool HaveXvfbRun();
// Runs this program as the child in role under xvfb-run: a new X server with one screen
// of the given geometry ("1024x768x24"), the xcb platform, all output into logPath.
// Returns the exit code of the run (not 0 also when no X server could be started).
int RunChildUnderXvfb(const std::string& role, const std::vector<std::string>& args,
                      const std::string& screen, const std::string& logPath);
// Polls pred every few milliseconds until it holds or timeoutMs passed.
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 10000);

}  // namespace qztest

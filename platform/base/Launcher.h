// Starting other programs: always by absolute path with an argument vector, never through
// a shell or a search path.
#pragma once

#include <string>
#include <vector>

#include "MessageBus.h"

namespace fw {

// Starts program (an absolute path) with args (not including argv[0]). The child does not
// keep the caller's descriptors. Returns the process id, or -1 with the reason.
int StartProgram(const std::string& program, const std::vector<std::string>& args,
                 std::string* reason = nullptr);
// Waits until a reachable window of that class (and title, when given) appears on the
// message bus; returns it, or 0 after timeoutMs.
Hwnd WaitForWindow(const std::string& className, const std::string& title, int timeoutMs);
// Waits until the started program pid shows a window of that class (a running instance's
// window counts: a second instance may end and leave the first one's); 0 when the
// program ended without one or after timeoutMs.
Hwnd WaitForProgramWindow(int pid, const std::string& className, int timeoutMs);
// Waits for a started child; returns its exit code, or -1 on time-out (<0 waits for ever)
// or when it was ended by a signal.
int WaitForProgram(int pid, int timeoutMs);

}  // namespace fw

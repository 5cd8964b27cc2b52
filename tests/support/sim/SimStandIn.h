// Tests with the stand-ins of the outside programs (sim/: Lorcam, Tremwel, Senvik,
// Dravlon, Zarvesk): start one, wait for its window, read what it received, stop it.
//
//   qztest::StandIn lorcam("Lorcam");
//   ASSERT_TRUE(lorcam.Start({"--fps", "30"}));
//   fw::Hwnd w = lorcam.WaitForWindow();
//   ... the program under test talks to it ...
//   EXPECT_TRUE(lorcam.WaitForEntry("video", [](auto& e) { return e.Int("wParam") == 0; }));
//   EXPECT_EQ(lorcam.Stop(), 0);
//
// Stand-ins that the program under test starts itself find their log folder and options
// in the environment, which SetStandInLogFolder / SetStandInOptions set for this process
// and everything it starts from then on.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "MessageBus.h"

namespace qztest {

// One line of a stand-in's log: its kind ("start", "window", "broadcast", "video",
// "answer", "dbus", "close", "end", ...) and its values, texts unquoted (UTF-8).
struct SimLogEntry {
  std::string kind;
  std::map<std::string, std::string> values;
  std::string line;  // as written

  bool Has(const std::string& key) const { return values.count(key) != 0; }
  std::string Get(const std::string& key) const;  // "" when absent
  // A whole number (decimal or 0x hexadecimal); otherwise when absent or not a number.
  long long Int(const std::string& key, long long otherwise = -1) const;
};

using SimLogPredicate = std::function<bool(const SimLogEntry&)>;

// Complete lines only: a last line still being written is left out.
std::vector<SimLogEntry> ParseSimLog(const std::string& text);
std::vector<SimLogEntry> ReadSimLog(const std::string& path);
// Waits until the log at path holds an entry of that kind for which pred holds (any when
// pred is empty); the entry goes to found.
bool WaitForSimLogEntry(const std::string& path, const std::string& kind,
                        const SimLogPredicate& pred = {}, int timeoutMs = 10000,
                        SimLogEntry* found = nullptr);

// The stand-in in the program folder, its window class and its title.
std::string StandInPath(const std::string& program);
std::string StandInClass(const std::string& program);  // "LorcamWnd"
std::string StandInTitle(const std::string& program);  // "Lorcam"

// For stand-ins started by the program under test: each logs to folder/<program>.log
// (QZSIM_LOG_DIR) and takes the options (QZSIM_<PROGRAM>_OPTIONS, "" removes them).
void SetStandInLogFolder(const std::string& folder);
std::string StandInLogPath(const std::string& folder, const std::string& program);
void SetStandInOptions(const std::string& program, const std::string& options);

class StandIn {
public:
  explicit StandIn(std::string program);
  ~StandIn();  // stops it
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  // Starts the stand-in by absolute path with a log file of its own; args are its options
  // followed by what the program is given. False with the reason.
  bool Start(const std::vector<std::string>& args = {}, std::string* reason = nullptr);
  // Takes over a stand-in that the program under test started, from its log (see
  // SetStandInLogFolder), so that the test can wait for it, read it and stop it.
  bool Adopt(const std::string& logPath, int timeoutMs = 10000);
  // Waits until its window is on the message bus; 0 after the time-out.
  fw::Hwnd WaitForWindow(int timeoutMs = 10000);
  fw::Hwnd Window() const { return hwnd_; }

  std::vector<SimLogEntry> Log() const { return ReadSimLog(logPath_); }
  std::vector<SimLogEntry> Entries(const std::string& kind) const;
  bool WaitForEntry(const std::string& kind, const SimLogPredicate& pred = {},
                    int timeoutMs = 10000, SimLogEntry* found = nullptr) const {
    return WaitForSimLogEntry(logPath_, kind, pred, timeoutMs, found);
  }
  // Waits for it to end by itself; its exit code (0 for an adopted one that logged its
  // end), or -1.
  int Wait(int timeoutMs = 10000);
  // Posts WM_CLOSE to its window and waits; then SIGTERM, then SIGKILL. Its exit code, or
  // -1 when it had to be killed (or was never started).
  int Stop(int timeoutMs = 5000);

  int Pid() const { return pid_; }
  const std::string& LogPath() const { return logPath_; }
  const std::string& Program() const { return program_; }

private:
  int WaitEnded(int timeoutMs);

  std::string program_;
  std::string logPath_;
  int pid_ = -1;
  bool adopted_ = false;  // not our child: its status is not ours to take
  fw::Hwnd hwnd_ = 0;
};

// Stops every stand-in that logs into folder and is still running (what the program under
// test started and left behind); returns how many it stopped.
int StopStandIns(const std::string& folder);

// Tests that link qz_simbus run under a session bus of their own (dbus-run-session).
// False when dbus-run-session is not there; the reason says why.
bool OwnSessionBus();
std::string NoSessionBusReason();

}  // namespace qztest

// Child processes for the link tests: the library attaches when it is loaded, before
// main, so a second participant of the link has to be a real second process.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace kxtest {

class ChildProcess {
public:
  ChildProcess() = default;
  ~ChildProcess();  // kills a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts program with args; env entries "NAME=value" replace or add to our environment.
  // Standard output and error are captured.
  bool Start(const std::string& program, const std::vector<std::string>& args,
             const std::vector<std::string>& env = {}, std::string* reason = nullptr);
  // The next line of standard output without its line feed; false at the end or time-out.
  bool ReadLine(std::string& line, int timeoutMs);
  // Waits for the end and collects the rest of both outputs. Returns the exit status, or
  // -1 when the child had to be killed after the time-out or ended by a signal.
  int Wait(int timeoutMs);
  void Kill();

  const std::string& Out() const { return out_; }  // what ReadLine has not taken
  const std::string& Err() const { return err_; }
  pid_t Pid() const { return pid_; }

private:
  void Drain(int timeoutMs);
  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  std::string out_;
  std::string err_;
};

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};
// Runs to the end (killed after timeoutMs).
RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const std::vector<std::string>& env = {}, int timeoutMs = 60000);

// This test executable, for re-running it in a child role.
std::string Self();
// A program built into the program folder beside the tests.
std::string Program(const std::string& name);

}  // namespace kxtest

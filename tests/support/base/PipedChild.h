// A program that a test starts with its standard input and output on pipes: lines to
// send, lines to read (kept in Lines()), its exit status. Started by absolute path with an
// argument vector; it keeps none of the test's other descriptors.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qztest {

class PipedChild {
public:
  PipedChild() = default;
  ~PipedChild();  // kills a child still running
  PipedChild(const PipedChild&) = delete;
  PipedChild& operator=(const PipedChild&) = delete;

  // Its standard error joins its output (Lines()) in the starts that follow.
  void CaptureErrors(bool on = true) { m_bErrorsToo = on; }
  // path: absolute. False, with the reason, when it cannot be started.
  bool StartPath(const std::string& path, const std::vector<std::string>& args,
                 std::string* reason = nullptr);
  // One line to its standard input, written whole.
  bool Send(const std::string& line);
  void CloseInput();
  // The next line of its output; false at its end or after timeoutMs (0: only what has
  // arrived).
  bool ReadLine(std::string& line, int timeoutMs = 10000);
  bool TryReadLine(std::string& line) { return ReadLine(line, 0); }
  // Reads lines until one starts with prefix, running pump between reads (an event loop
  // of the test's own); that line, or "" after timeoutMs.
  std::string WaitForLine(const std::string& prefix, int timeoutMs = 10000,
                          const std::function<void()>& pump = {});
  // Every line read so far.
  const std::vector<std::string>& Lines() const { return m_lines; }
  // Whether it still runs (reaps it when it ended).
  bool Running();
  // Its input closed, its exit status; -1 when it had to be killed after timeoutMs or
  // ended by a signal. pump runs while waiting. What it wrote before it ended joins Lines().
  int Wait(int timeoutMs = 10000, const std::function<void()>& pump = {});
  void Kill();
  int Pid() const { return m_pid; }

private:
  void CloseOutput();
  int m_pid = -1;
  int m_inFd = -1;
  int m_outFd = -1;
  int m_status = -1;
  bool m_bErrorsToo = false;
  std::string m_pending;
  std::vector<std::string> m_lines;
};

}  // namespace qztest

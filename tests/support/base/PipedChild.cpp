/*
 * Runs a child program with pipes on its standard input and output and exchanges whole lines with
 * it. StartPath() sets up the pipes and the process; Send() writes, while ReadLine() collects
 * bytes in m_pending and cuts lines from them, recording each in m_lines. WaitForLine() and Wait()
 * are built on ReadLine(), and Running() is where the exit code is collected. A process is reaped
 * once, in Running() or Kill(), and m_pid becomes -1 at that point.
 */
#include "PipedChild.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

extern char** environ;

namespace qztest {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as waiting forever.
int MsLeft(Clock::time_point end) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

PipedChild::~PipedChild() { Kill(); }

bool PipedChild::StartPath(const std::string& path, const std::vector<std::string>& args,
                           std::string* reason) {
  // An object holds one child at a time, so starting again ends the previous one.
  Kill();
  // A child that ended must give a failed Send, not end the test with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  // Close-on-exec keeps these ends out of other programs started meanwhile; a stray copy of a
  // write end would stop the reader from seeing the end of the stream. The dup2 copies made for
  // the child do not carry the flag.
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) {
    if (reason) *reason = std::strerror(errno);
    return false;
  }
  if (::pipe2(out, O_CLOEXEC) != 0) {
    if (reason) *reason = std::strerror(errno);
    ::close(in[0]);
    ::close(in[1]);
    return false;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (m_bErrorsToo) posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  // Must follow the dup2 actions, since they run in order and the pipe ends being copied are
  // normally among the descriptors closed here.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = -1;
  // posix_spawn returns the error number itself, so the message is built from e and not from
  // errno.
  const int e = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (e != 0) {
    if (reason) *reason = path + ": " + std::strerror(e);
    ::close(in[1]);
    ::close(out[0]);
    return false;
  }
  m_pid = pid;
  m_inFd = in[1];
  m_outFd = out[0];
  m_status = -1;
  m_pending.clear();
  m_lines.clear();
  return true;
}

bool PipedChild::Send(const std::string& line) {
  if (m_inFd < 0) return false;
  const std::string all = line + "\n";
  std::size_t done = 0;
  // A pipe may take only part of a long line, so writing goes on from what was accepted.
  while (done < all.size()) {
    const ssize_t w = ::write(m_inFd, all.data() + done, all.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<std::size_t>(w);
  }
  return true;
}

void PipedChild::CloseInput() {
  if (m_inFd >= 0) ::close(m_inFd);
  m_inFd = -1;
}

void PipedChild::CloseOutput() {
  if (m_outFd >= 0) ::close(m_outFd);
  m_outFd = -1;
}

bool PipedChild::ReadLine(std::string& line, int timeoutMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    // Buffered text is searched first, so lines that arrived together are returned one per call,
    // even with a timeout of 0 or after the output was closed. Text without a final newline stays
    // in m_pending.
    const std::size_t nl = m_pending.find('\n');
    if (nl != std::string::npos) {
      line = m_pending.substr(0, nl);
      m_pending.erase(0, nl + 1);
      m_lines.push_back(line);
      return true;
    }
    if (m_outFd < 0) return false;
    pollfd p{m_outFd, POLLIN, 0};
    const int r = ::poll(&p, 1, MsLeft(end));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    char buffer[4096];
    const ssize_t got = ::read(m_outFd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // At end of stream the descriptor is closed and the loop goes round again, where the check of
    // m_outFd returns false.
    if (got <= 0) {
      CloseOutput();
      continue;
    }
    m_pending.append(buffer, static_cast<std::size_t>(got));
  }
}

std::string PipedChild::WaitForLine(const std::string& prefix, int timeoutMs,
                                    const std::function<void()>& pump) {
  const auto end = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  std::string line;
  for (;;) {
    // With a pump, read only what has arrived and let the pump run in between.
    while (ReadLine(line, pump ? 0 : MsLeft(end)))
      if (line.compare(0, prefix.size(), prefix) == 0) return line;
    // Lines that do not match are consumed, though m_lines keeps them. With a pump, an ended
    // output does not cut the wait short; it lasts until the deadline.
    if (Clock::now() >= end) return {};
    if (pump)
      pump();
    else if (m_outFd < 0)
      return {};  // its output ended
  }
}

bool PipedChild::Running() {
  if (m_pid <= 0) return false;
  int status = 0;
  // WNOHANG gives 0 while the child lives. Otherwise the exit code is saved and the id dropped, so
  // that a later Kill() cannot signal an unrelated process that got the same number. A child ended
  // by a signal leaves -1.
  const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
  if (r == 0) return true;
  m_status = r == m_pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  m_pid = -1;
  return false;
}

int PipedChild::Wait(int timeoutMs, const std::function<void()>& pump) {
  // Closing the input first gives a child that reads to the end of its input the signal to finish.
  CloseInput();
  const auto end = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  std::string line;
  while (Running()) {
    if (Clock::now() > end) {
      Kill();
      return -1;
    }
    // A full pipe would hold the child up.
    while (ReadLine(line, 0)) {}
    if (pump)
      pump();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // What it wrote before it ended joins Lines().
  while (ReadLine(line, 0)) {}
  return m_status;
}

void PipedChild::Kill() {
  CloseInput();
  if (m_pid > 0) {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    // Forgotten once reaped, so a second Kill(), such as the destructor's, does nothing more.
    m_pid = -1;
    m_status = -1;
  }
  CloseOutput();
}

}  // namespace qztest

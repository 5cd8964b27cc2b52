/*
 * Starts a program with both outputs piped back, gathers their text in two buffers and reaps the
 * child. Start sets pid_ and the two descriptors; ReadLine and Drain then poll the open pipes
 * against a fixed deadline and hand ready ones to ReadSome. Wait drains before it reaps, so a
 * child that writes more than a pipe holds is not left blocked. Run chains these steps for callers
 * that need just the final result.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Paths.h"

extern char** environ;

namespace kxtest {

namespace {

using Clock = std::chrono::steady_clock;

int LeftMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // Clamped because poll takes a negative time-out as "wait for ever"; with 0 a passed deadline
  // still gets one look at the pipes.
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Reads what is there; false at the end of the stream.
bool ReadSome(int& fd, std::string& into) {
  char buf[4096];
  ssize_t n = ::read(fd, buf, sizeof buf);
  if (n > 0) {
    into.append(buf, static_cast<std::size_t>(n));
    return true;
  }
  // An interrupted read is not the end: the descriptor stays open and the caller polls again.
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  ::close(fd);
  // The caller's own member is changed through the reference, so the pipe drops out of later polls
  // and the destructor does not close it twice.
  fd = -1;
  return false;
}

}  // namespace

ChildProcess::~ChildProcess() {
  Kill();
  if (outFd_ >= 0) ::close(outFd_);
  if (errFd_ >= 0) ::close(errFd_);
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, std::string* reason) {
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    if (reason) *reason = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  std::vector<std::string> envStore;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const std::string& over : env) {
      // The key keeps its '=', so "PATH=/x" replaces "PATH=..." but leaves "PATHEXT=..." alone.
      std::string key = over.substr(0, over.find('=') + 1);
      if (entry.compare(0, key.size(), key) == 0) replaced = true;
    }
    if (!replaced) envStore.push_back(entry);
  }
  for (const std::string& over : env) envStore.push_back(over);
  // Pointers are taken once envStore is complete, as growing it would move the strings and leave
  // them dangling.
  std::vector<char*> envp;
  for (std::string& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStore{program};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 survive exec while the O_CLOEXEC originals close. With our write ends
  // closed below too, the stream can end when the child does.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  // posix_spawn returns its error number, so the text comes from rc and not from errno.
  if (rc != 0) {
    ::close(out[0]);
    ::close(err[0]);
    pid_ = -1;
    if (reason) *reason = "cannot start " + program + ": " + std::strerror(rc);
    return false;
  }
  outFd_ = out[0];
  errFd_ = err[0];
  return true;
}

bool ChildProcess::ReadLine(std::string& line, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Buffered text is searched before polling, so lines that arrived together are still handed
    // out after the pipe has closed. A last piece without a line feed stays in out_.
    std::size_t nl = out_.find('\n');
    if (nl != std::string::npos) {
      line = out_.substr(0, nl);
      out_.erase(0, nl + 1);
      return true;
    }
    if (outFd_ < 0) return false;
    // Standard error is emptied here as well, or a child filling that pipe would block before
    // writing the awaited line.
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    int r = ::poll(fds, errFd_ >= 0 ? 2 : 1, LeftMs(deadline));
    if (r == 0) return false;
    // After EINTR both revents are still 0, so nothing is read and the loop polls again with the
    // time left.
    if (r < 0 && errno != EINTR) return false;
    if (fds[0].revents) ReadSome(outFd_, out_);
    if (errFd_ >= 0 && fds[1].revents) ReadSome(errFd_, err_);
  }
}

void ChildProcess::Drain(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (outFd_ >= 0 || errFd_ >= 0) {
    pollfd fds[2];
    int n = 0;
    int* which[2];
    std::string* into[2];
    if (outFd_ >= 0) {
      fds[n] = {outFd_, POLLIN, 0};
      which[n] = &outFd_;
      into[n++] = &out_;
    }
    if (errFd_ >= 0) {
      fds[n] = {errFd_, POLLIN, 0};
      which[n] = &errFd_;
      into[n++] = &err_;
    }
    int r = ::poll(fds, static_cast<nfds_t>(n), LeftMs(deadline));
    if (r == 0) return;
    if (r < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < n; ++i)
      if (fds[i].revents) ReadSome(*which[i], *into[i]);
  }
}

int ChildProcess::Wait(int timeoutMs) {
  // No child to wait for, as after Kill() or an earlier Wait(); the pipes are not read then.
  if (pid_ < 0) return -1;
  Drain(timeoutMs);
  if (outFd_ >= 0 || errFd_ >= 0) ::kill(pid_, SIGKILL);  // still running at the time-out
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
  pid_ = -1;
  // Picks up what was still in the pipes at a kill, with a limit because a grandchild may hold
  // them open.
  Drain(1000);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ChildProcess::Kill() {
  if (pid_ < 0) return;
  ::kill(pid_, SIGKILL);
  int status;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
  // Once reaped, the number may go to another process, so it must not be signalled again.
  pid_ = -1;
}

RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const std::vector<std::string>& env, int timeoutMs) {
  RunResult result;
  ChildProcess child;
  // On a failed start, err holds the reason and status stays -1.
  if (!child.Start(program, args, env, &result.err)) return result;
  result.status = child.Wait(timeoutMs);
  result.out = child.Out();
  result.err = child.Err();
  return result;
}

std::string Self() { return fw::ProgramPath(); }
std::string Program(const std::string& name) { return fw::JoinPath(fw::ProgramFolder(), name); }

}  // namespace kxtest

#include "Launcher.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fw {

namespace {

void SetReason(std::string* reason, const std::string& text) {
  if (reason) *reason = text;
}

// Children started here: each one is waited for by a small thread of its own, so that a
// program that ends is reaped at once (no zombie is left, whoever asks after it); its
// status waits here for a later WaitForProgram. Statuses nobody asks for are kept for
// the last few hundred children only.
struct Children {
  std::mutex m;
  std::condition_variable ended_cv;
  std::map<int, int> ended;  // pid -> wait status
  std::deque<int> order;     // pids in the order they ended
};

Children& TheChildren() {
  static Children* c = new Children;
  return *c;
}

void ReapInBackground(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    Children& c = TheChildren();
    std::lock_guard<std::mutex> lock(c.m);
    c.ended[pid] = r == pid ? status : -1;
    c.order.push_back(pid);
    while (c.order.size() > 256) {
      c.ended.erase(c.order.front());
      c.order.pop_front();
    }
    c.ended_cv.notify_all();
  }).detach();
}

int ExitCode(int status) { return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

int StartProgram(const std::string& program, const std::vector<std::string>& args,
                 std::string* reason) {
  if (program.empty() || program[0] != '/') {
    SetReason(reason, "\"" + program +
                          "\" is not an absolute path; programs are started by full path only");
    return -1;
  }
  struct stat st;
  if (::stat(program.c_str(), &st) != 0) {
    SetReason(reason, program + ": " + std::strerror(errno));
    return -1;
  }
  if (!S_ISREG(st.st_mode) || ::access(program.c_str(), X_OK) != 0) {
    SetReason(reason, program + ": not an executable file");
    return -1;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // Only standard input, output and error go to the child, whoever opened the rest.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  int e = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (e != 0) {
    SetReason(reason, program + ": " + std::strerror(e));
    return -1;
  }
  ReapInBackground(pid);
  return pid;
}

Hwnd WaitForWindow(const std::string& className, const std::string& title, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (Hwnd h = FindWindow(className, title)) return h;
    if (std::chrono::steady_clock::now() >= deadline) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

Hwnd WaitForProgramWindow(int pid, const std::string& className, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  Children& c = TheChildren();
  for (;;) {
    if (Hwnd h = FindWindow(className, "")) return h;
    bool ended = false;
    {
      std::lock_guard<std::mutex> lock(c.m);
      ended = c.ended.count(pid) != 0;
    }
    // One more look: a second instance ends once it handed over to the first one's window.
    if (ended) return FindWindow(className, "");
    if (std::chrono::steady_clock::now() >= deadline) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int WaitForProgram(int pid, int timeoutMs) {
  if (pid <= 0) return -1;
  Children& c = TheChildren();
  std::unique_lock<std::mutex> lock(c.m);
  auto done = [&] { return c.ended.count(pid) != 0; };
  if (timeoutMs < 0)
    c.ended_cv.wait(lock, done);
  else if (!c.ended_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), done))
    return -1;
  const int status = c.ended[pid];
  c.ended.erase(pid);
  c.order.erase(std::remove(c.order.begin(), c.order.end(), pid), c.order.end());
  return ExitCode(status);
}

}  // namespace fw

#include "Launcher.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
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

// Children started here: the ones that ended are reaped on every start, so that programs
// started and never waited for leave no zombies; their status waits here for a later
// WaitForProgram.
struct Children {
  std::mutex m;
  std::set<int> running;
  std::map<int, int> ended;  // pid -> wait status
};

Children& TheChildren() {
  static Children* c = new Children;
  return *c;
}

void ReapEnded() {
  Children& c = TheChildren();
  std::lock_guard<std::mutex> lock(c.m);
  for (auto it = c.running.begin(); it != c.running.end();) {
    int status = 0;
    pid_t r = ::waitpid(*it, &status, WNOHANG);
    if (r == *it) {
      c.ended[*it] = status;
      it = c.running.erase(it);
    } else if (r < 0 && errno == ECHILD) {
      it = c.running.erase(it);
    } else {
      ++it;
    }
  }
}

int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

int StartProgram(const std::string& program, const std::vector<std::string>& args,
                 std::string* reason) {
  ReapEnded();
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
  Children& c = TheChildren();
  std::lock_guard<std::mutex> lock(c.m);
  c.running.insert(pid);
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

int WaitForProgram(int pid, int timeoutMs) {
  if (pid <= 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int pause = 1;
  Children& c = TheChildren();
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(c.m);
      auto it = c.ended.find(pid);
      if (it != c.ended.end()) {
        int status = it->second;
        c.ended.erase(it);
        return ExitCode(status);
      }
      int status = 0;
      pid_t r = ::waitpid(pid, &status, WNOHANG);
      if (r == pid) {
        c.running.erase(pid);
        return ExitCode(status);
      }
      if (r < 0) {
        c.running.erase(pid);
        return -1;  // not our child, or reaped elsewhere
      }
    }
    if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    if (pause < 20) pause *= 2;
  }
}

}  // namespace fw

/*
 * Gives the program its time readings, sleeping, thread priorities and processor affinity on top
 * of Linux calls. Counter and tick count both derive from one monotonic nanosecond reading, so
 * setting the wall clock does not shift them. Priority requests end in one nice-value call on a
 * kernel thread id. Failures come back as false, and two process-wide flags limit their logging to
 * one line each.
 */
#include "Clock.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "Log.h"

namespace fw {

namespace {

std::int64_t NowNs() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Thread priorities as nice values: Linux keeps a nice value per thread.
int NiceOf(ThreadPriority p) {
  switch (p) {
    case ThreadPriority::Idle: return 19;
    case ThreadPriority::Lowest: return 10;
    case ThreadPriority::BelowNormal: return 5;
    case ThreadPriority::Normal: return 0;
    case ThreadPriority::AboveNormal: return -5;
    case ThreadPriority::Highest: return -10;
    case ThreadPriority::TimeCritical: return -20;
  }
  // Reached only by a value outside the enumeration, which is treated as Normal.
  return 0;
}

std::atomic<bool> loggedPriority{false};
std::atomic<bool> loggedAffinity{false};

bool SetNice(pid_t tid, ThreadPriority p) {
  // Negative nice values normally need a privilege or a raised resource limit, so AboveNormal and
  // higher can fail for an ordinary user.
  if (::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceOf(p)) == 0) return true;
  if (!loggedPriority.exchange(true))
    LogLine("thread priority not applied (%s); running at the normal priority",
            std::strerror(errno));
  return false;
}

// The kernel id of another thread: its CPU-time clock id carries it (the kernel's
// encoding ~tid << 3 | 6 for a per-thread scheduler clock).
pid_t TidOf(pthread_t thread) {
  clockid_t clock;
  if (::pthread_getcpuclockid(thread, &clock) != 0) return -1;
  auto bits = static_cast<unsigned>(clock);
  if ((bits & 7u) != 6u) return -1;
  // The shift fills the top three bits with zeros and the inversion turns them to ones, so the
  // mask removes them: clock id -8002 gives 1000.
  auto tid = static_cast<pid_t>((~(bits >> 3)) & 0x1FFFFFFFu);
  struct stat st;
  std::string task = "/proc/self/task/" + std::to_string(tid);
  if (tid <= 0 || ::stat(task.c_str(), &st) != 0) return -1;
  return tid;
}

}  // namespace

std::int64_t QueryPerformanceCounter() { return NowNs(); }

std::int64_t QueryPerformanceFrequency() { return 1000000000; }

// Wraps to 0 after 2^32 ms, about 49.7 days; take differences in unsigned 32-bit arithmetic.
std::uint32_t GetTickCount() { return static_cast<std::uint32_t>(NowNs() / 1000000); }

void Sleep(std::uint32_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
  // A signal ends the call early with the remaining time stored in ts, so the loop sleeps only the
  // rest.
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

bool SetCurrentThreadPriority(ThreadPriority priority) { return SetNice(::gettid(), priority); }

bool SetThreadPriority(std::thread& thread, ThreadPriority priority) {
  if (!thread.joinable()) return false;
  if (thread.get_id() == std::this_thread::get_id()) return SetCurrentThreadPriority(priority);
  pid_t tid = TidOf(thread.native_handle());
  if (tid < 0) {
    if (!loggedPriority.exchange(true))
      LogLine("thread priority not applied: the thread cannot be identified");
    return false;
  }
  return SetNice(tid, priority);
}

bool SetProcessAffinityMask(std::uint64_t mask) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int i = 0; i < 64; ++i)
    if (mask & (std::uint64_t{1} << i)) CPU_SET(i, &set);
  // The mask is the process's: every thread gets it, and threads started later inherit it.
  bool ok = mask != 0;
  int err = ok ? 0 : EINVAL;
  if (ok) {
    if (DIR* d = ::opendir("/proc/self/task")) {
      while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        pid_t tid = static_cast<pid_t>(std::atoi(e->d_name));
        // A thread may end between the listing and this call; ESRCH is therefore no failure. Other
        // errors are remembered while the remaining threads still get the mask.
        if (::sched_setaffinity(tid, sizeof set, &set) != 0 && errno != ESRCH) {
          ok = false;
          err = errno;
        }
      }
      ::closedir(d);
    } else if (::sched_setaffinity(0, sizeof set, &set) != 0) {
      ok = false;
      err = errno;
    }
  }
  if (!ok && !loggedAffinity.exchange(true))
    LogLine("processor affinity 0x%llx not applied (%s)", static_cast<unsigned long long>(mask),
            std::strerror(err));
  return ok;
}

}  // namespace fw

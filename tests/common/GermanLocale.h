// Runs a block of a test under a German process locale (decimal comma), the way the
// programs run once Qt has set the user's locale. The locale is generated into the test's
// world when the system has none installed.
#pragma once

#include <clocale>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

#include "TestWorld.h"

extern char** environ;

namespace qztest {

// True when the process now runs in a German locale; the previous one is restored by
// the destructor.
class GermanLocale {
public:
  GermanLocale() {
    const char* old = std::setlocale(LC_ALL, nullptr);
    old_ = old ? old : "C";
    active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    if (!active_) {
      std::string dir = World() + "/locale";
      ::mkdir(World().c_str(), 0700);
      ::mkdir(dir.c_str(), 0700);
      std::string out = dir + "/de_DE.UTF-8";
      struct stat st {};
      if (::stat(out.c_str(), &st) != 0) {
        const char* argv[] = {"localedef", "-c",    "-i",        "de_DE",
                              "-f",        "UTF-8", out.c_str(), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, "/usr/bin/localedef", nullptr, nullptr, const_cast<char**>(argv),
                        environ) == 0) {
          int status = 0;
          ::waitpid(pid, &status, 0);
        }
      }
      ::setenv("LOCPATH", dir.c_str(), 1);
      active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
  }
  ~GermanLocale() { std::setlocale(LC_ALL, old_.c_str()); }
  GermanLocale(const GermanLocale&) = delete;
  GermanLocale& operator=(const GermanLocale&) = delete;

  bool Active() const { return active_; }

private:
  std::string old_;
  bool active_ = false;
};

}  // namespace qztest

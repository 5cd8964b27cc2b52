// Linked into a test program (the object library qz_simbus), this runs the program under
// a D-Bus session bus of its own: before main, the program hands itself to
// dbus-run-session, which starts a private bus, runs the program again with
// DBUS_SESSION_BUS_ADDRESS set and ends the bus afterwards. QZ_OWN_SESSION_BUS tells the
// second run (and any child it starts) that this has happened: "1", or why it could not.
// Before main, so that it works whatever main the test uses.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> OwnCommandLine() {
  std::vector<std::string> args;
  const int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return args;
  std::string all;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
    all.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

__attribute__((constructor)) void RunUnderOwnSessionBus() {
  if (std::getenv("QZ_OWN_SESSION_BUS")) return;
  const char* tool = nullptr;
  for (const char* candidate : {"/usr/bin/dbus-run-session", "/bin/dbus-run-session"}) {
    if (::access(candidate, X_OK) == 0) {
      tool = candidate;
      break;
    }
  }
  if (!tool) {
    ::setenv("QZ_OWN_SESSION_BUS", "dbus-run-session is not installed (package dbus-daemon)", 1);
    return;
  }
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  std::vector<std::string> args = OwnCommandLine();
  if (n <= 0 || args.empty()) {
    ::setenv("QZ_OWN_SESSION_BUS", "cannot tell the test program's own command line", 1);
    return;
  }
  self[n] = '\0';
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>("dbus-run-session"));
  argv.push_back(const_cast<char*>("--"));
  argv.push_back(self);
  for (std::size_t i = 1; i < args.size(); ++i) argv.push_back(args[i].data());
  argv.push_back(nullptr);
  ::setenv("QZ_OWN_SESSION_BUS", "1", 1);
  ::execv(tool, argv.data());
  const std::string reason = std::string("cannot run ") + tool + ": " + std::strerror(errno);
  ::setenv("QZ_OWN_SESSION_BUS", reason.c_str(), 1);
}

}  // namespace

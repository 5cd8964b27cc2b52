#include "StandIn.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "CodePage.h"
#include "NotifyCode.h"

namespace qzsim {

namespace {

// A signal handler receives no object, so the pipe's write end has to be global; -1 means there is
// none.
int g_signalWriteFd = -1;

// Only writes a byte, as few calls are allowed in a signal handler. errno is restored because the
// interrupted code may be about to read it.
void OnSignal(int) {
  const int saved = errno;
  const char byte = 1;
  if (g_signalWriteFd >= 0) {
    ssize_t ignored = ::write(g_signalWriteFd, &byte, 1);
    (void)ignored;
  }
  errno = saved;
}

// One line on standard error, for what happens before the log is open.
void Complain(const std::string& name, const std::string& text) {
  const std::string line = name + ": " + text + "\n";
  ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

}  // namespace

StandInProgram::StandInProgram(StandInTraits desc)
    : traits_(std::move(desc)), startNs_(MonotonicNs()) {}

StandInProgram::~StandInProgram() {
  if (hwnd_) fw::DestroyWindowHandle(hwnd_);
  if (logFd_ > 2) ::close(logFd_);
  // Cleared before the pipe is closed, so that a late signal cannot write to a descriptor number
  // that has been reused. The comparison leaves another program object's pipe in place.
  if (g_signalWriteFd == signalPipe_[1]) g_signalWriteFd = -1;
  for (int fd : signalPipe_)
    if (fd >= 0) ::close(fd);
}

// Sorts words into options and given words. Init calls it for the environment and then for the
// command line, so a later --log replaces an earlier one.
bool StandInProgram::ApplyOptions(const std::vector<std::string>& words, bool fromEnvironment,
                                  const OptionFn& options, std::string& reason, bool& help) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    // A word with a single dash, such as "-x", counts as a given word and not as an option. The
    // environment may hold options only, so there such a word is an error.
    if (optionsEnded || w.size() < 2 || w.compare(0, 2, "--") != 0) {
      if (fromEnvironment) {
        reason = "QZSIM_" + UpperName(traits_.name) + "_OPTIONS holds \"" + w +
                 "\", which is not an option";
        return false;
      }
      given_.push_back(w);
      continue;
    }
    if (w == "--") {
      optionsEnded = true;
      continue;
    }
    // Takes the following word by advancing the loop's own index: for "--log a.log" i goes from 0
    // to 1, and the loop goes on at 2. The value is not examined, so even a word starting with
    // "--" is taken.
    auto next = [&](std::string& value) {
      if (i + 1 >= words.size()) return false;
      value = words[++i];
      return true;
    };
    if (w == "--help") {
      help = true;
      continue;
    }
    if (w == "--log") {
      if (!next(logPath_) || logPath_.empty()) {
        reason = "--log needs a file path";
        return false;
      }
      continue;
    }
    bool known = true;
    std::string why;
    if (options && options(w, next, known, why)) continue;
    reason = known ? w + ": " + why : "unknown option " + w;
    return false;
  }
  return true;
}

bool StandInProgram::OpenLog(std::string& reason) {
  if (logPath_.empty()) {
    const std::string upper = UpperName(traits_.name);
    // An empty variable counts as unset, so the search goes on to the directory.
    if (const char* p = std::getenv(("QZSIM_" + upper + "_LOG").c_str()); p && *p) {
      logPath_ = p;
    } else if (const char* d = std::getenv("QZSIM_LOG_DIR"); d && *d) {
      logPath_ = std::string(d) + "/" + traits_.name + ".log";
    }
  }
  if (logPath_.empty()) return true;  // standard error
  // Appending keeps the lines of earlier runs.
  const int fd = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    reason = "cannot open the log " + logPath_ + ": " + std::strerror(errno);
    return false;
  }
  logFd_ = fd;
  return true;
}

int StandInProgram::Init(int argc, char** argv, const OptionFn& options, const std::string& usage) {
  std::string reason;
  bool help = false;
  const std::string envName = "QZSIM_" + UpperName(traits_.name) + "_OPTIONS";
  if (const char* env = std::getenv(envName.c_str()); env && *env) {
    if (!ApplyOptions(SplitWords(env), true, options, reason, help)) {
      Complain(traits_.name, reason);
      return 2;
    }
  }
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.push_back(argv[i]);
  if (!ApplyOptions(words, false, options, reason, help)) {
    Complain(traits_.name, reason);
    return 2;
  }
  // Tested before the log and the signals are set up, so asking for help creates no file. A bad
  // option beside --help still gives 2.
  if (help) {
    std::string text = "usage: " + traits_.name +
                       " [--log FILE] [options] [--] [what the program is given]\n" +
                       "stand-in for the outside program " + traits_.name + ": window class \"" +
                       traits_.windowClass + "\", title \"" + traits_.title + "\"\n" + usage +
                       "log: --log FILE, else $QZSIM_" + UpperName(traits_.name) +
                       "_LOG, else $QZSIM_LOG_DIR/" + traits_.name +
                       ".log, else standard error\n"
                       "options may also be given in $" +
                       envName + "\n";
    std::fputs(text.c_str(), stdout);
    return 0;
  }
  if (!OpenLog(reason)) {
    Complain(traits_.name, reason);
    return 2;
  }
  // Both ends are non-blocking: a full pipe must not hang the signal handler, and the draining
  // loop in TakeSignal has to stop once the pipe is empty.
  if (::pipe2(signalPipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    Complain(traits_.name, std::string("no pipe for signals: ") + std::strerror(errno));
    return 1;
  }
  // Set before the handlers are installed, so that the first signal already finds the pipe.
  g_signalWriteFd = signalPipe_[1];
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGHUP, &sa, nullptr);
  // A write to a pipe whose reader has gone then fails with an error instead of killing the
  // process.
  std::signal(SIGPIPE, SIG_IGN);

  // argc counts only the words left after the options: "--log a.log x y" logs argc 2, arg1 x and
  // arg2 y.
  LogRecord start("start");
  start.Text("program", traits_.name)
      .Num("pid", ::getpid())
      .Num("argc", static_cast<long long>(given_.size()));
  for (std::size_t i = 0; i < given_.size(); ++i)
    start.Text("arg" + std::to_string(i + 1), given_[i]);
  Log(start);
  return -1;
}

bool StandInProgram::CreateWindow(std::string* reason) {
  broadcastMsg_ = fw::RegisterWindowMessage(NOTIFY_MESSAGE_NAME);
  // The program goes on without the broadcast; OnMessage tests for 0 so that no message is
  // mistaken for it.
  if (broadcastMsg_ == 0) Log(LogRecord("error").Text("reason", "cannot register \"Skorva\""));
  std::string why;
  // The callback holds this, so the window must not outlive the object; the destructor destroys it
  // if Finish has not.
  hwnd_ = fw::CreateWindowHandle(
      [this](std::uint32_t msg, fw::WParam w, fw::LParam l) { return OnMessage(msg, w, l); },
      fw::WindowInfo{traits_.windowClass, traits_.title, true}, &why);
  if (!hwnd_) {
    Log(LogRecord("error").Text("reason", "no window: " + why));
    if (reason) *reason = why;
    return false;
  }
  Log(LogRecord("window")
          .Hex("hwnd", hwnd_)
          .Text("class", traits_.windowClass)
          .Text("title", traits_.title)
          .Bool("link", IsLinkClient()));
  return true;
}

// The broadcast, close and quit are dealt with before handler_ is asked, so a program's own
// handler cannot intercept them. A message it does handle is not logged here.
fw::LResult StandInProgram::OnMessage(std::uint32_t msg, fw::WParam wParam, fw::LParam lParam) {
  if (broadcastMsg_ != 0 && msg == broadcastMsg_) {
    LogRecord r("broadcast");
    r.Num("code", static_cast<long long>(wParam)).Num("lParam", lParam);
    // The range is tested before the narrowing to int, so a large wParam cannot turn into a valid
    // code.
    if (IsLinkClient() && wParam <= 0xFFFF && NotifyCarriesText(static_cast<int>(wParam)))
      r.Text("text", CommandText());
    Log(r);
    return 0;
  }
  if (msg == WM_CLOSE) {
    Log(LogRecord("close"));
    RequestEnd("close");
    return 0;
  }
  if (msg == fw::WM_FW_QUIT) {
    Log(LogRecord("quit"));
    RequestEnd("quit");
    return 0;
  }
  fw::LResult result = 0;
  if (handler_ && handler_(msg, wParam, lParam, result)) return result;
  Log(LogRecord("msg")
          .Hex("msg", msg)
          .Num("wParam", static_cast<long long>(wParam))
          .Num("lParam", lParam));
  return 0;
}

std::string StandInProgram::CommandText() const {
  if (!traits_.readCommand) return {};
  const char* text = traits_.readCommand();
  if (!text) return {};
  // Reads at most 256 bytes, since the text may lack a closing zero.
  return fw::Cp1252ToUtf8(std::string_view(text, ::strnlen(text, 256)));
}

void StandInProgram::Log(const LogRecord& record) {
  // Times are milliseconds since the object was constructed.
  std::string line = record.Stamped((MonotonicNs() - startNs_) / 1000000ull);
  // On standard error the name tells apart programs that share it; a log file gets the bare line.
  if (logFd_ == 2) line = traits_.name + ": " + line;
  line += '\n';
  // One write per line: readers never see two lines mixed.
  ssize_t ignored = ::write(logFd_, line.data(), line.size());
  (void)ignored;
}

int StandInProgram::NotifyFd() const { return fw::MsgQueue::Current().NotifyFd(); }

// Empties the pipe, so several signals lead to a single request to end.
void StandInProgram::TakeSignal() {
  char buffer[16];
  bool got = false;
  while (::read(signalPipe_[0], buffer, sizeof buffer) > 0) got = true;
  if (got) RequestEnd("signal");
}

void StandInProgram::DispatchPending() { fw::MsgQueue::Current().DispatchPending(); }

void StandInProgram::RequestEnd(const std::string& reason) {
  // The first reason wins: a signal that follows a close is still logged as "close".
  if (endReason_.empty()) endReason_ = reason;
}

// Messages dispatched here can enter OnMessage again while the handler that called this is still
// waiting. Returns false at once if an end was already requested.
bool StandInProgram::WaitResponsive(int ms) {
  const std::uint64_t deadline =
      MonotonicNs() + static_cast<std::uint64_t>(ms < 0 ? 0 : ms) * 1000000ull;
  while (!Ending()) {
    const std::uint64_t now = MonotonicNs();
    if (now >= deadline) return true;
    pollfd fds[2] = {{NotifyFd(), POLLIN, 0}, {signalPipe_[0], POLLIN, 0}};
    // Rounds up: 0.4 ms left becomes 1, where 0 would make the loop spin until the deadline.
    const int left = static_cast<int>((deadline - now + 999999ull) / 1000000ull);
    if (::poll(fds, 2, left) > 0 && (fds[1].revents & POLLIN)) TakeSignal();
    DispatchPending();
  }
  return false;
}

int StandInProgram::Run() {
  std::string reason;
  if (!CreateWindow(&reason)) {
    Complain(traits_.name, "cannot create the window: " + reason);
    return 1;
  }
  while (!Ending()) {
    pollfd fds[2] = {{NotifyFd(), POLLIN, 0}, {signalPipe_[0], POLLIN, 0}};
    // Waits without a limit; a message or a signal makes one of the two descriptors readable.
    if (::poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN)) TakeSignal();
    DispatchPending();
  }
  return Finish();
}

int StandInProgram::Finish() {
  // "loop" stands for a program whose own loop ended without a request.
  Log(LogRecord("end").Text("reason", endReason_.empty() ? "loop" : endReason_));
  if (hwnd_) fw::DestroyWindowHandle(hwnd_);
  // Keeps the destructor from destroying the window a second time.
  hwnd_ = 0;
  return 0;
}

bool OpenDeviceTerminal(StandInProgram& program, const std::string& link, DeviceTerminal& out) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128] = {};
  // The other end can be opened only after it has been granted and unlocked, so this order
  // matters.
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
      ::ptsname_r(master, name, sizeof name) != 0) {
    program.Log(LogRecord("error").Text(
        "reason", std::string("no pseudo-terminal: ") + std::strerror(errno)));
    return false;
  }
  const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  termios t{};
  if (slave < 0 || ::tcgetattr(slave, &t) != 0) {
    program.Log(LogRecord("error").Text("reason", std::string("cannot open ") + name));
    return false;
  }
  ::cfmakeraw(&t);
  ::tcsetattr(slave, TCSANOW, &t);
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  if (!link.empty()) {
    struct stat st {};
    // lstat looks at the link itself, so a dangling one is replaced too. Any other kind of file is
    // left alone and makes symlink fail.
    if (::lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ::unlink(link.c_str());
    if (::symlink(name, link.c_str()) != 0) {
      program.Log(
          LogRecord("error").Text("reason", "cannot link " + link + ": " + std::strerror(errno)));
      return false;
    }
  }
  // out is filled only on success; from here on the caller holds both descriptors.
  out.master = master;
  out.slave = slave;
  out.path = name;
  return true;
}

}  // namespace qzsim

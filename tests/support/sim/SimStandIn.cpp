#include "SimStandIn.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "Launcher.h"
#include "Paths.h"
#include "TestWorld.h"

namespace qztest {

namespace {

constexpr std::uint32_t WM_CLOSE = 0x0010;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text starting at line[i] == '"'; i ends after the closing quote.
bool ReadQuoted(const std::string& line, std::size_t& i, std::string& out) {
  ++i;
  while (i < line.size()) {
    char c = line[i++];
    if (c == '"') return true;
    if (c != '\\') {
      out += c;
      continue;
    }
    // A text that ends inside an escape or before its closing quote gives false, and ParseLine
    // then drops that value.
    if (i >= line.size()) return false;
    char e = line[i++];
    switch (e) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x': {
        if (i + 2 > line.size()) return false;
        int hi = HexDigit(line[i]), lo = HexDigit(line[i + 1]);
        if (hi < 0 || lo < 0) return false;
        // For example, \x41 gives 4 * 16 + 1 = 65, the letter A.
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default: out += e;  // '"' and '\\'
    }
  }
  return false;
}

// A line such as: window hwnd=0x1f title="a b" gives the kind window and the values hwnd and
// title. A line without a space is all kind. A broken quoted text ends the parsing but keeps the
// values before it, and a repeated key keeps its last value.
SimLogEntry ParseLine(const std::string& line) {
  SimLogEntry entry;
  entry.line = line;
  std::size_t i = line.find(' ');
  entry.kind = line.substr(0, i);
  while (i != std::string::npos && i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t eq = line.find('=', i);
    if (eq == std::string::npos) break;
    const std::string key = line.substr(i, eq - i);
    i = eq + 1;
    std::string value;
    if (i < line.size() && line[i] == '"') {
      if (!ReadQuoted(line, i, value)) break;
    } else {
      const std::size_t end = line.find(' ', i);
      value = line.substr(i, end == std::string::npos ? std::string::npos : end - i);
      i = end;
    }
    entry.values[key] = value;
  }
  return entry;
}

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Gone, or a zombie that only its parent (the program under test) can still reap.
bool ProcessGone(int pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The program name stands in parentheses and may hold spaces or parentheses itself, so the
  // search is for the last one; the state letter follows it after a space.
  const std::size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() &&
         (stat[paren + 2] == 'Z' || stat[paren + 2] == 'X');
}

// The entries of the last run in a log (a log folder collects every run, appended).
std::vector<SimLogEntry> LastRun(const std::vector<SimLogEntry>& all) {
  // Without a start entry the whole log counts as one run.
  std::size_t from = 0;
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].kind == "start") from = i;
  return std::vector<SimLogEntry>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
}

bool HasKind(const std::vector<SimLogEntry>& entries, const std::string& kind) {
  for (const SimLogEntry& e : entries)
    if (e.kind == kind) return true;
  return false;
}

}  // namespace

std::string SimLogEntry::Get(const std::string& key) const {
  auto it = values.find(key);
  return it == values.end() ? std::string() : it->second;
}

long long SimLogEntry::Int(const std::string& key, long long otherwise) const {
  auto it = values.find(key);
  if (it == values.end() || it->second.empty()) return otherwise;
  const std::string& v = it->second;
  const bool hex = v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X');
  long long out = 0;
  const char* begin = v.data() + (hex ? 2 : 0);
  auto [p, ec] = std::from_chars(begin, v.data() + v.size(), out, hex ? 16 : 10);
  // The whole text must be a number: 0x1F gives 31, while 12ab, a bare 0x or a number too large
  // for long long gives the fallback.
  return ec == std::errc() && p == v.data() + v.size() ? out : otherwise;
}

std::vector<SimLogEntry> ParseSimLog(const std::string& text) {
  std::vector<SimLogEntry> entries;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) break;
    // Empty lines make no entry.
    if (nl > start) entries.push_back(ParseLine(text.substr(start, nl - start)));
    start = nl + 1;
  }
  return entries;
}

std::vector<SimLogEntry> ReadSimLog(const std::string& path) { return ParseSimLog(ReadFile(path)); }

bool WaitForSimLogEntry(const std::string& path, const std::string& kind,
                        const SimLogPredicate& pred, int timeoutMs, SimLogEntry* found) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // The file is read from its beginning in each round, so entries written before the call count
    // too. It is read at least once even with a time-out of 0, which StopStandIns relies on.
    for (const SimLogEntry& e : ReadSimLog(path)) {
      if (e.kind == kind && (!pred || pred(e))) {
        if (found) *found = e;
        return true;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string StandInPath(const std::string& program) {
  return fw::JoinPath(fw::ProgramFolder(), program);
}
std::string StandInClass(const std::string& program) { return program + "Wnd"; }
std::string StandInTitle(const std::string& program) { return program; }

void SetStandInLogFolder(const std::string& folder) {
  if (folder.empty())
    ::unsetenv("QZSIM_LOG_DIR");
  else
    ::setenv("QZSIM_LOG_DIR", folder.c_str(), 1);
}

std::string StandInLogPath(const std::string& folder, const std::string& program) {
  return fw::JoinPath(folder, program + ".log");
}

void SetStandInOptions(const std::string& program, const std::string& options) {
  const std::string name = "QZSIM_" + Upper(program) + "_OPTIONS";
  if (options.empty())
    ::unsetenv(name.c_str());
  else
    ::setenv(name.c_str(), options.c_str(), 1);
}

StandIn::StandIn(std::string program) : program_(std::move(program)) {}

StandIn::~StandIn() { Stop(); }

bool StandIn::Start(const std::vector<std::string>& args, std::string* reason) {
  // An earlier run has to end before pid_ and logPath_ are overwritten, or nothing here could stop
  // it any more.
  Stop();
  adopted_ = false;
  logPath_ = StandInLogPath(MakeTempDir("sim-" + program_), program_);
  // The log option goes ahead of the caller's arguments, because those may end with what the
  // program itself is given.
  std::vector<std::string> all{"--log", logPath_};
  all.insert(all.end(), args.begin(), args.end());
  pid_ = fw::StartProgram(StandInPath(program_), all, reason);
  return pid_ > 0;
}

fw::Hwnd StandIn::WaitForWindow(int timeoutMs) {
  // Once found, the handle is returned without asking the bus again; Wait and Stop clear it when
  // the process has ended.
  if (hwnd_) return hwnd_;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The log names this run's own window; the bus must know it by class and title too.
  fw::Hwnd logged = 0;
  for (;;) {
    for (const SimLogEntry& e : LastRun(Log()))
      if (e.kind == "window") logged = static_cast<fw::Hwnd>(e.Int("hwnd", 0));
    if (logged || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Both waits share one deadline: if the log took 9 of 10 seconds, the bus gets the last one. A
  // deadline already passed becomes 0, not a negative time.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (!logged || !fw::WaitForWindow(StandInClass(program_), StandInTitle(program_),
                                    static_cast<int>(std::max<long long>(0, left.count()))))
    return 0;
  // Class and title could also match a window of another instance, so the logged handle itself is
  // checked. On failure hwnd_ stays 0 and a later call searches again.
  if (!fw::IsWindow(logged)) return 0;
  hwnd_ = logged;
  return hwnd_;
}

std::vector<SimLogEntry> StandIn::Entries(const std::string& kind) const {
  std::vector<SimLogEntry> out;
  for (SimLogEntry& e : Log())
    if (e.kind == kind) out.push_back(std::move(e));
  return out;
}

bool StandIn::Adopt(const std::string& logPath, int timeoutMs) {
  Stop();
  if (!WaitForSimLogEntry(logPath, "start", {}, timeoutMs)) return false;
  // The wait above has seen a start entry, so the run begins with one and front() supplies the
  // program's name and pid.
  const std::vector<SimLogEntry> run = LastRun(ReadSimLog(logPath));
  logPath_ = logPath;
  program_ = run.front().Get("program");
  adopted_ = true;
  // After a logged end the pid is not kept, since the system may have given the number to another
  // process.
  pid_ = HasKind(run, "end") ? -1 : static_cast<int>(run.front().Int("pid", -1));
  return true;
}

int StandIn::WaitEnded(int timeoutMs) {
  if (!adopted_) return fw::WaitForProgram(pid_, timeoutMs);
  // Not our child: watch it go and take its logged end as its success.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!ProcessGone(pid_)) {
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A process that went without logging its end gives -1, just as a time-out does; callers tell
  // the two apart with ProcessGone.
  return HasKind(LastRun(Log()), "end") ? 0 : -1;
}

int StandIn::Wait(int timeoutMs) {
  if (pid_ <= 0) return -1;
  const int rc = WaitEnded(timeoutMs);
  // After a mere time-out the pid and window are kept, so that the test can wait again or call
  // Stop.
  if (rc >= 0 || ProcessGone(pid_)) {
    pid_ = -1;
    hwnd_ = 0;
  }
  return rc;
}

int StandIn::Stop(int timeoutMs) {
  if (pid_ <= 0) return -1;
  // The test may never have called WaitForWindow, so the window is looked up in the log; without
  // one, the stop begins with SIGTERM.
  if (!hwnd_) {
    for (const SimLogEntry& e : LastRun(Log()))
      if (e.kind == "window") hwnd_ = static_cast<fw::Hwnd>(e.Int("hwnd", 0));
  }
  int rc = -1;
  if (hwnd_ && fw::PostMessage(hwnd_, WM_CLOSE, 0, 0)) rc = WaitEnded(timeoutMs);
  // Each stage runs only if the one before brought no exit code and the process is still there.
  // Each has the full time-out, so the default of 5 seconds can add up to 5 + 5 + 10 = 20 seconds.
  if (rc < 0 && !ProcessGone(pid_)) {
    ::kill(pid_, SIGTERM);
    rc = WaitEnded(timeoutMs);
    if (rc < 0 && !ProcessGone(pid_)) {
      ::kill(pid_, SIGKILL);
      WaitEnded(10000);
      rc = -1;
    }
  }
  pid_ = -1;
  hwnd_ = 0;
  return rc;
}

int StopStandIns(const std::string& folder) {
  int stopped = 0;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  std::vector<std::string> logs;
  while (dirent* d = ::readdir(dir)) {
    const std::string name = d->d_name;
    // A file named just .log is left out.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0)
      logs.push_back(fw::JoinPath(folder, name));
  }
  ::closedir(dir);
  for (const std::string& log : logs) {
    StandIn standIn("");
    // Adopt reads each log once without waiting. It fails for a log without a start entry and
    // leaves no pid for a run that logged its end, so neither is counted.
    if (standIn.Adopt(log, 0) && standIn.Pid() > 0 && !ProcessGone(standIn.Pid())) {
      standIn.Stop();
      ++stopped;
    }
  }
  return stopped;
}

bool OwnSessionBus() {
  const char* marker = std::getenv("QZ_OWN_SESSION_BUS");
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // The marker is set to 1 before dbus-run-session is run, so it proves a bus only together with
  // an address.
  return marker && std::string(marker) == "1" && address && *address;
}

std::string NoSessionBusReason() {
  if (OwnSessionBus()) return {};
  const char* marker = std::getenv("QZ_OWN_SESSION_BUS");
  if (!marker) return "the test does not link qz_simbus, which starts a session bus of its own";
  if (std::string(marker) == "1") return "dbus-run-session gave no DBUS_SESSION_BUS_ADDRESS";
  // Any other marker is itself the text of why no bus could be started.
  return marker;
}

}  // namespace qztest

#include "SimStandIn.h"

#include <cerrno>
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
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default: out += e;  // '"' and '\\'
    }
  }
  return false;
}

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

bool ProcessGone(int pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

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
  return ec == std::errc() && p == v.data() + v.size() ? out : otherwise;
}

std::vector<SimLogEntry> ParseSimLog(const std::string& text) {
  std::vector<SimLogEntry> entries;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) break;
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
  Stop();
  logPath_ = StandInLogPath(MakeTempDir("sim-" + program_), program_);
  std::vector<std::string> all{"--log", logPath_};
  all.insert(all.end(), args.begin(), args.end());
  pid_ = fw::StartProgram(StandInPath(program_), all, reason);
  return pid_ > 0;
}

fw::Hwnd StandIn::WaitForWindow(int timeoutMs) {
  if (hwnd_) return hwnd_;
  const auto begin = std::chrono::steady_clock::now();
  SimLogEntry window;
  if (!WaitForEntry("window", {}, timeoutMs, &window)) return 0;
  const int spent = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - begin)
                                         .count());
  // The log names this instance's own window; the bus must know it by class and title.
  const fw::Hwnd logged = static_cast<fw::Hwnd>(window.Int("hwnd", 0));
  if (!fw::WaitForWindow(StandInClass(program_), StandInTitle(program_),
                         timeoutMs > spent ? timeoutMs - spent : 0))
    return 0;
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

int StandIn::Wait(int timeoutMs) {
  if (pid_ <= 0) return -1;
  const int rc = fw::WaitForProgram(pid_, timeoutMs);
  if (rc >= 0 || ProcessGone(pid_)) {
    pid_ = -1;
    hwnd_ = 0;
  }
  return rc;
}

int StandIn::Stop(int timeoutMs) {
  if (pid_ <= 0) return -1;
  if (!hwnd_) {
    SimLogEntry window;
    if (WaitForEntry("window", {}, 0, &window)) hwnd_ = static_cast<fw::Hwnd>(window.Int("hwnd", 0));
  }
  int rc = -1;
  if (hwnd_ && fw::PostMessage(hwnd_, WM_CLOSE, 0, 0)) rc = fw::WaitForProgram(pid_, timeoutMs);
  if (rc < 0 && !ProcessGone(pid_)) {
    ::kill(pid_, SIGTERM);
    rc = fw::WaitForProgram(pid_, timeoutMs);
    if (rc < 0 && !ProcessGone(pid_)) {
      ::kill(pid_, SIGKILL);
      fw::WaitForProgram(pid_, 10000);
      rc = -1;
    }
  }
  pid_ = -1;
  hwnd_ = 0;
  return rc;
}

bool OwnSessionBus() {
  const char* marker = std::getenv("QZ_OWN_SESSION_BUS");
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return marker && std::string(marker) == "1" && address && *address;
}

std::string NoSessionBusReason() {
  if (OwnSessionBus()) return {};
  const char* marker = std::getenv("QZ_OWN_SESSION_BUS");
  if (!marker) return "the test does not link qz_simbus, which starts a session bus of its own";
  if (std::string(marker) == "1") return "dbus-run-session gave no DBUS_SESSION_BUS_ADDRESS";
  return marker;
}

}  // namespace qztest

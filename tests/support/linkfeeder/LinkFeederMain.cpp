// qz_linkfeeder: the recorder's side of the link for display tests and demos.
//
//   qz_linkfeeder [options] [command ...]
//
// Options:
//   --channel DEF    a channel to publish (repeatable), DEF as key=value pairs joined by
//                    ',': mnr, name, unit, pol, pchan, clk, min, max, r3, r4, mask (a
//                    digital channel's bit mask, decimal or 0x..), wave (sine, ramp,
//                    square, count, digital), freq (Hz), amp, offset
//   --xunit TEXT     the x-axis unit to publish (empty: time)
//   --rate HZ        samples per second and channel that "run" writes (default 100);
//                    also the published clock of channels without clk
//   --title TEXT     title of the "TolvarWnd" window (default "Tolvar")
//   --answer         answer like a recorder: codes 3 and 17 start, 4 stops, 22 quits;
//                    WM_EXCOMMAND 3 starts, 4 stops
//   --stdin          after the commands of the command line, read commands from standard
//                    input, one per line, until "quit" or its end
//
// Commands, run in order:
//   publish          lay out the link with the channels and send codes 10, 11 (0), 12, 13
//   publish-quiet    the same without the codes
//   start            KX_Run(true) and code 1        stop   KX_Run(false) and code 2
//   write N          write the next N samples of every channel at once
//   run [SECONDS]    write at the rate for SECONDS (exactly rate * SECONDS samples), or
//                    without SECONDS (or 0) until "stop", "quit", SIGINT or SIGTERM;
//                    commands on standard input are taken meanwhile
//   broadcast CODE [LPARAM] [TEXT]
//                    post CODE of the message "Skorva"; codes that carry a text (6, 8, 9,
//                    16, 18, 20, 21) need TEXT, which goes into the command text first
//                    (on standard input TEXT is the rest of the line)
//   state TEXT       the recorder's state text (KX_SetState)
//   sleep MS         wait, answering messages
//   quit             end
//
// Standard output, one line each: "ready <window handle>" once registered, "ok <command>"
// after each command, "received <code> <lParam>" for each code of "Skorva" reaching the
// window (its own included), "excommand <wParam> <lParam> <text>" for WM_EXCOMMAND,
// "error <reason>" for a bad command from standard input. A bad command line gives the
// reason on standard error and exit status 2.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "Clock.h"
#include "CodePage.h"
#include "KXDLL.h"
#include "LinkFeeder.h"
#include "MessageBus.h"
#include "NotifyCode.h"

namespace {

volatile std::sig_atomic_t g_signalled = 0;
void OnSignal(int) { g_signalled = 1; }

struct Command {
  std::string word;
  std::vector<std::string> args;
};

bool ParseNumber(const std::string& text, long long& out) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, out);
  return !text.empty() && ec == std::errc() && p == end;
}
bool ParseSeconds(const std::string& text, double& out) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, out);
  return !text.empty() && ec == std::errc() && p == end && std::isfinite(out) && out >= 0;
}

// Takes one command from tokens at i. restOfLine: the text arguments take everything left.
bool TakeCommand(const std::vector<std::string>& tokens, std::size_t& i, Command& cmd,
                 std::string& reason, bool restOfLine) {
  cmd = Command();
  cmd.word = tokens[i++];
  auto more = [&] { return i < tokens.size(); };
  auto rest = [&] {
    std::string text;
    if (restOfLine) {
      for (; i < tokens.size(); ++i) text += (text.empty() ? "" : " ") + tokens[i];
    } else if (more()) {
      text = tokens[i++];
    }
    return text;
  };
  long long n = 0;
  double d = 0;
  const std::string& w = cmd.word;
  if (w == "publish" || w == "publish-quiet" || w == "start" || w == "stop" || w == "quit")
    return true;
  if (w == "write" || w == "sleep") {
    if (!more() || !ParseNumber(tokens[i], n) || n < 0 || n > 100000000) {
      reason = w + " needs a count";
      return false;
    }
    cmd.args.push_back(tokens[i++]);
    return true;
  }
  if (w == "run") {
    if (more() && ParseSeconds(tokens[i], d)) cmd.args.push_back(tokens[i++]);
    return true;
  }
  if (w == "state") {
    if (!more() && !restOfLine) {
      reason = "state needs a text";
      return false;
    }
    cmd.args.push_back(rest());
    return true;
  }
  if (w == "broadcast") {
    if (!more() || !ParseNumber(tokens[i], n) || n < 0 || n > 0xFFFF) {
      reason = "broadcast needs a code";
      return false;
    }
    const int code = static_cast<int>(n);
    cmd.args.push_back(tokens[i++]);
    cmd.args.push_back(more() && ParseNumber(tokens[i], n) ? tokens[i++] : "0");
    if (NotifyCarriesText(code)) {
      if (!more()) {
        reason = "code " + std::to_string(code) + " carries a text: broadcast " +
                 std::to_string(code) + " LPARAM TEXT";
        return false;
      }
      cmd.args.push_back(rest());
    }
    return true;
  }
  reason = "unknown command \"" + w + "\"";
  return false;
}

std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
    if (j > i) words.push_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

class Feeder {
public:
  qztest::LinkFeeder link;
  bool readStdin = false;
  bool quit = false;

  // Runs one command (checked by TakeCommand) and says "ok".
  void Run(const Command& cmd) {
    const std::string& w = cmd.word;
    if (w == "publish" || w == "publish-quiet") {
      link.Publish(w == "publish");
    } else if (w == "start") {
      link.Start();
    } else if (w == "stop") {
      link.Stop();
    } else if (w == "write") {
      link.Write(std::stoi(cmd.args[0]));
    } else if (w == "run") {
      RunWriting(cmd.args.empty() ? 0.0 : std::stod(cmd.args[0]));
    } else if (w == "state") {
      KX_SetState(fw::Utf8ToCp1252(cmd.args[0]).c_str());
    } else if (w == "broadcast") {
      const int code = std::stoi(cmd.args[0]);
      const long long lParam = std::stoll(cmd.args[1]);
      link.Broadcast(code, lParam, cmd.args.size() > 2 ? fw::Utf8ToCp1252(cmd.args[2]) : "");
    } else if (w == "sleep") {
      const std::uint32_t until =
          fw::GetTickCount() + static_cast<std::uint32_t>(std::stoi(cmd.args[0]));
      while (!Stopped() && static_cast<int>(until - fw::GetTickCount()) > 0)
        Wait(static_cast<int>(until - fw::GetTickCount()));
    } else if (w == "quit") {
      quit = true;
    }
    if (w != "quit") Say("ok " + w);
  }

  bool Stopped() const { return quit || g_signalled; }

  // Waits up to ms for messages or standard input and handles them.
  void Wait(int ms) {
    pollfd fds[2];
    int n = 0;
    fds[n++] = {fw::MsgQueue::Current().NotifyFd(), POLLIN, 0};
    if (readStdin) fds[n++] = {0, POLLIN, 0};
    const int r = ::poll(fds, static_cast<nfds_t>(n), ms);
    fw::MsgQueue::Current().DispatchPending();
    if (r > 0 && readStdin && (fds[1].revents & (POLLIN | POLLHUP))) ReadInput();
  }

  // Idles until quit, the end of standard input or a signal.
  void Serve() {
    while (readStdin && !Stopped()) Wait(100);
  }

private:
  std::string m_input;
  bool m_runStop = false;
  bool m_inRun = false;

  void ReadInput() {
    char buffer[4096];
    const ssize_t got = ::read(0, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) return;
    if (got <= 0) {
      readStdin = false;
      quit = true;  // the end of the input ends the feeder, a run included
      return;
    }
    m_input.append(buffer, static_cast<std::size_t>(got));
    std::size_t nl;
    while ((nl = m_input.find('\n')) != std::string::npos) {
      const std::string line = m_input.substr(0, nl);
      m_input.erase(0, nl + 1);
      const std::vector<std::string> words = SplitWords(line);
      if (words.empty()) continue;
      std::size_t i = 0;
      Command cmd;
      std::string reason;
      if (!TakeCommand(words, i, cmd, reason, true)) {
        Say("error " + reason);
        continue;
      }
      if (m_inRun && cmd.word == "run") {
        Say("error already running");
        continue;
      }
      if (m_inRun && (cmd.word == "stop" || cmd.word == "quit")) m_runStop = true;
      Run(cmd);
    }
  }

  void RunWriting(double seconds) {
    const double rate = link.GetRate();
    const std::int64_t target =
        seconds > 0 ? static_cast<std::int64_t>(std::llround(seconds * rate)) : -1;
    const std::int64_t first = link.GetWritten();
    const std::int64_t t0 = fw::QueryPerformanceCounter();
    m_inRun = true;
    m_runStop = false;
    for (;;) {
      const double elapsed = static_cast<double>(fw::QueryPerformanceCounter() - t0) /
                             static_cast<double>(fw::QueryPerformanceFrequency());
      std::int64_t due = static_cast<std::int64_t>(elapsed * rate);
      if (target >= 0) due = std::min(due, target);
      const std::int64_t behind = due - (link.GetWritten() - first);
      if (behind > 0) link.Write(static_cast<int>(std::min<std::int64_t>(behind, 1000000)));
      if (target >= 0 && link.GetWritten() - first >= target) break;
      if (m_runStop || Stopped()) break;
      Wait(5);
    }
    m_inRun = false;
  }
};

int Usage(const std::string& reason) {
  std::fprintf(stderr, "qz_linkfeeder: %s\n", reason.c_str());
  std::fprintf(stderr,
               "usage: qz_linkfeeder [--channel DEF]... [--xunit TEXT] [--rate HZ] "
               "[--title TEXT] [--answer] [--stdin] [command ...]\n"
               "commands: publish | publish-quiet | start | stop | write N | run [SECONDS] |\n"
               "          broadcast CODE [LPARAM] [TEXT] | state TEXT | sleep MS | quit\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::vector<qztest::FeedChannel> channels;
  std::string xunit, title = "Tolvar";
  double rate = 100.0;
  bool answer = false, readStdin = false;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("--", 0) != 0) break;
    const bool hasValue = i + 1 < args.size();
    std::string reason;
    if (a == "--channel" && hasValue) {
      qztest::FeedChannel ch;
      if (!qztest::ParseChannelDef(args[++i], ch, &reason)) return Usage("--channel: " + reason);
      channels.push_back(ch);
    } else if (a == "--xunit" && hasValue) {
      xunit = fw::Utf8ToCp1252(args[++i]);
    } else if (a == "--rate" && hasValue) {
      if (!ParseSeconds(args[++i], rate) || rate <= 0)
        return Usage("--rate needs a positive number");
    } else if (a == "--title" && hasValue) {
      title = args[++i];
    } else if (a == "--answer") {
      answer = true;
    } else if (a == "--stdin") {
      readStdin = true;
    } else {
      return Usage("unknown option or missing value: " + a);
    }
  }
  std::vector<Command> script;
  while (i < args.size()) {
    Command cmd;
    std::string reason;
    if (!TakeCommand(args, i, cmd, reason, false)) return Usage(reason);
    script.push_back(cmd);
  }

  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  Feeder feeder;
  feeder.readStdin = readStdin;
  feeder.link.SetRate(rate);
  feeder.link.SetChannels(channels, xunit);
  feeder.link.SetBroadcastHandler([](int code, std::int64_t lParam) {
    Say("received " + std::to_string(code) + " " + std::to_string(lParam));
  });
  feeder.link.SetExCommandHandler([](int command, std::int64_t lParam, const std::string& text) {
    Say("excommand " + std::to_string(command) + " " + std::to_string(lParam) + " " +
        fw::Cp1252ToUtf8(text));
  });
  feeder.link.SetAnswering(answer, [&feeder] { feeder.quit = true; });
  std::string reason;
  if (!feeder.link.Open(&reason, title)) {
    std::fprintf(stderr, "qz_linkfeeder: no window: %s\n", reason.c_str());
    return 1;
  }
  char hwnd[16];
  std::snprintf(hwnd, sizeof hwnd, "%08x", feeder.link.GetWindow());
  Say(std::string("ready ") + hwnd);
  for (const Command& cmd : script) {
    if (feeder.Stopped()) break;
    feeder.Run(cmd);
  }
  feeder.Serve();
  // Let what was posted to our own window arrive before it goes.
  fw::MsgQueue::Current().DispatchPending();
  feeder.link.Close();
  return 0;
}

// qz_app_probe: an outside program that talks to the recorder the way the display and
// other programs do, driven line by line from its standard input. It owns a reachable
// window (class "QzProbeWnd") and the link, and prints one line per event on its
// standard output:
//
//   text <t>                   the link's command text := t (the rest of the line)
//   send <code> <lParam>       SendMessage of "Skorva" to the recorder's window
//                              -> "result <r>" or "result failed"
//   post <code> <lParam>       PostMessage of "Skorva" to the recorder's window -> "posted <ok>"
//   broadcast <code> <lParam>  to every window -> "broadcast <windows reached>"
//   ex load|path <t>           EX_LoadConfig / EX_SetDataPath with t -> "ex <ok>"
//   ex start|stop              EX_Start / EX_Stop -> "ex <ok>"
//   quit                       ends with 0
//
// What reaches its window: "got <code> <lParam> <command text or ->" for the broadcast.
// Every line starts with "ready" once the window is up.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "KXDLL.h"
#include "MessageBus.h"
#include "NotifyCode.h"

namespace {

std::uint32_t g_msg = 0;

void Say(const std::string& line) {
  std::string out = line + "\n";
  (void)!::write(1, out.data(), out.size());
}

std::string CommandText() {
  const char* t = KX_ReadCommand();
  return t ? std::string(t, strnlen(t, 256)) : std::string();
}

fw::Hwnd Recorder() { return fw::FindWindow("TolvarWnd"); }

void Handle(const std::string& line) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  if (verb == "text") {
    std::string rest = line.size() > 5 ? line.substr(5) : std::string();
    KX_WriteCommand(rest.c_str());
    Say("text");
  } else if (verb == "send" || verb == "post" || verb == "broadcast") {
    long long code = 0, lParam = 0;
    in >> code >> lParam;
    if (verb == "broadcast") {
      Say("broadcast " +
          std::to_string(fw::BroadcastMessage(g_msg, static_cast<fw::WParam>(code), lParam)));
      return;
    }
    fw::Hwnd w = Recorder();
    if (verb == "post") {
      Say(std::string("posted ") +
          (w && fw::PostMessage(w, g_msg, static_cast<fw::WParam>(code), lParam) ? "1" : "0"));
      return;
    }
    fw::LResult r = 0;
    if (w && fw::SendMessage(w, g_msg, static_cast<fw::WParam>(code), lParam, &r, 30000))
      Say("result " + std::to_string(r));
    else
      Say("result failed");
  } else if (verb == "ex") {
    std::string what;
    in >> what;
    std::string rest;
    std::getline(in, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    bool ok = false;
    if (what == "load")
      ok = EX_LoadConfig(rest.c_str());
    else if (what == "path")
      ok = EX_SetDataPath(rest.c_str());
    else if (what == "start")
      ok = EX_Start(0);
    else if (what == "stop")
      ok = EX_Stop();
    Say(std::string("ex ") + (ok ? "1" : "0"));
  } else if (verb == "quit") {
    std::exit(0);
  } else if (!verb.empty()) {
    Say("unknown " + verb);
  }
}

}  // namespace

int main() {
  g_msg = fw::RegisterWindowMessage(NOTIFY_MESSAGE_NAME);
  std::string reason;
  fw::Hwnd self = fw::CreateWindowHandle(
      [](std::uint32_t msg, fw::WParam w, fw::LParam l) -> fw::LResult {
        if (msg == g_msg) {
          const int code = static_cast<int>(w);
          Say("got " + std::to_string(code) + " " + std::to_string(l) + " " +
              (NotifyCarriesText(code) ? CommandText() : std::string("-")));
        }
        return 0;
      },
      fw::WindowInfo{"QzProbeWnd", "Probe", true}, &reason);
  if (!self || !g_msg) {
    std::fprintf(stderr, "qz_app_probe: %s\n", reason.c_str());
    return 1;
  }
  Say("ready");
  fw::MsgQueue& queue = fw::MsgQueue::Current();
  std::string pending;
  for (;;) {
    pollfd fds[2] = {{0, POLLIN, 0}, {queue.NotifyFd(), POLLIN, 0}};
    ::poll(fds, 2, 200);
    queue.DispatchPending();
    if (fds[0].revents & (POLLIN | POLLHUP)) {
      char buf[1024];
      const ssize_t n = ::read(0, buf, sizeof buf);
      if (n <= 0) return 0;  // the test went away
      pending.append(buf, static_cast<std::size_t>(n));
      std::size_t nl;
      while ((nl = pending.find('\n')) != std::string::npos) {
        Handle(pending.substr(0, nl));
        pending.erase(0, nl + 1);
      }
    }
  }
}

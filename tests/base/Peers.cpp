// Child roles shared by the bus and launcher tests.
#include "Peers.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "ChildProcess.h"
#include "TestWorld.h"

// buspeer class title parentHwnd mode: a reachable window that answers the peer messages.
// mode "hang" creates the window and then never looks at its queue.
QZ_CHILD_ROLE(buspeer) {
  const std::string cls = args.at(0), title = args.at(1), mode = args.at(3);
  const fw::Hwnd parent = static_cast<fw::Hwnd>(std::strtoul(args.at(2).c_str(), nullptr, 16));
  const std::uint32_t broadcast = fw::RegisterWindowMessage(peer::kBroadcastName);
  fw::Hwnd self = 0;
  auto proc = [&](std::uint32_t msg, fw::WParam w, fw::LParam) -> fw::LResult {
    if (msg == peer::kEcho) fw::PostMessage(parent, peer::kEchoed, w, ::getpid());
    if (msg == peer::kDouble) return static_cast<fw::LResult>(w * 2);
    if (msg == peer::kAskBack) {
      fw::LResult r = 0;
      if (!fw::SendMessage(parent, peer::kAsked, w, 0, &r, 5000)) return -1;
      return r + 1;
    }
    if (msg == broadcast) fw::PostMessage(parent, peer::kHeard, self, 0);
    if (msg == peer::kRetitle) fw::SetWindowTitle(self, "retitled");
    if (msg == peer::kQuit) fw::MsgQueue::Current().Quit();
    return 0;
  };
  std::string reason;
  self = fw::CreateWindowHandle(proc, {cls, title, true}, &reason);
  if (!self) {
    std::fprintf(stderr, "buspeer: %s\n", reason.c_str());
    return 2;
  }
  if (mode == "hang") {
    for (;;) ::pause();
  }
  while (fw::MsgQueue::Current().WaitAndDispatch(-1)) {}
  fw::DestroyWindowHandle(self);
  return 0;
}

// argdump file args...: writes each argument on a line of its own.
QZ_CHILD_ROLE(argdump) {
  std::string text;
  for (std::size_t i = 1; i < args.size(); ++i) text += args[i] + "\n";
  return qztest::WriteFile(args.at(0), text) ? 0 : 2;
}

// fdcheck n: exits 0 when descriptor n is not open in this process.
QZ_CHILD_ROLE(fdcheck) { return ::fcntl(std::atoi(args.at(0).c_str()), F_GETFD) < 0 ? 0 : 1; }

// exitcode n: exits with n.
QZ_CHILD_ROLE(exitcode) { return std::atoi(args.at(0).c_str()); }

// sleeper: stays until killed.
QZ_CHILD_ROLE(sleeper) {
  for (;;) ::pause();
}

// Another program on the message bus: finds a window by class and sends it a registered
// message; exits 0 when the answer is twice what it sent.
//
//   qz_ui_bus_peer <window class> <message name> <value>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "MessageBus.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  fw::Hwnd h = fw::FindWindow(argv[1]);
  if (!h) {
    std::fprintf(stderr, "no window of class %s\n", argv[1]);
    return 3;
  }
  std::uint32_t msg = fw::RegisterWindowMessage(argv[2]);
  long long v = std::atoll(argv[3]);
  fw::LResult r = 0;
  if (!fw::SendMessage(h, msg, static_cast<fw::WParam>(v), 0, &r, 5000)) return 4;
  fw::PostMessage(h, msg, 1000, 0);
  return r == 2 * v ? 0 : 5;
}

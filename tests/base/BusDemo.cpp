// qz_busdemo: two processes meet through a shared mapping and exchange messages.
// The first creates the mapping and a reachable window, leaves its handle and a greeting
// in the mapping and starts the second; the second finds the mapping already there, reads
// the handle, sends a registered message and gets the handler's result back.
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "Launcher.h"
#include "MessageBus.h"
#include "Paths.h"
#include "SharedMapping.h"

namespace {

// Two runs of the same program share one Area and take strict turns with it, so no lock is needed.
// The first fills in its window handle and greeting before it starts the second; the second writes
// its answer before it sends, so each text is complete when the other side reads it. A quit posted
// by the second ends the first one's message loop, and the first then joins both outcomes, its
// handler having run and the child's exit code, into its own.
struct Area {
  fw::Hwnd firstWindow;
  char greeting[128];
  char answer[128];
};

constexpr const char* kMapping = "qzbusdemo";
constexpr const char* kMessage = "QZ bus demo";

int Second() {
  fw::SharedMapping map;
  std::string reason;
  if (!map.Open(kMapping, sizeof(Area), &reason)) {
    std::printf("second: %s\n", reason.c_str());
    return 1;
  }
  auto* area = static_cast<Area*>(map.Data());
  std::printf("second: mapping \"%s\" %s; it says \"%s\"\n", kMapping,
              map.AlreadyExisted() ? "already existed" : "was new (unexpected)", area->greeting);
  std::uint32_t msg = fw::RegisterWindowMessage(kMessage);
  // Written before the send, because the first process prints this text inside its handler, while
  // this one still waits for the result.
  std::snprintf(area->answer, sizeof area->answer, "hello from process %d",
                static_cast<int>(::getpid()));
  fw::LResult result = 0;
  if (!fw::SendMessage(area->firstWindow, msg, 20, 1, &result, 5000)) {
    std::printf("second: window %08x did not answer\n", area->firstWindow);
    return 1;
  }
  std::printf("second: sent message 0x%04x (20, 1) to window %08x, result %lld\n", msg,
              area->firstWindow, static_cast<long long>(result));
  fw::PostMessage(area->firstWindow, fw::WM_FW_QUIT, 0, 0);
  // The handler returns w * 2 + l * 2, so 20 and 1 must come back as 40 + 2 = 42.
  return result == 42 ? 0 : 1;
}

int First() {
  fw::SharedMapping map;
  std::string reason;
  if (!map.Open(kMapping, sizeof(Area), &reason)) {
    std::printf("first: %s\n", reason.c_str());
    return 1;
  }
  std::printf("first: mapping \"%s\" of %zu bytes %s\n", kMapping, map.Size(),
              map.AlreadyExisted() ? "already existed (another demo runs?)" : "created, all zero");
  std::uint32_t msg = fw::RegisterWindowMessage(kMessage);
  bool heard = false;
  auto* area = static_cast<Area*>(map.Data());
  fw::Hwnd me = fw::CreateWindowHandle(
      [&](std::uint32_t m, fw::WParam w, fw::LParam l) -> fw::LResult {
        if (m != msg) return 0;
        heard = true;
        std::printf("first: got message 0x%04x (%llu, %lld); the mapping says \"%s\"\n", m,
                    static_cast<unsigned long long>(w), static_cast<long long>(l), area->answer);
        return static_cast<fw::LResult>(w) * 2 + l * 2;
      },
      {"QzBusDemo", "first", true}, &reason);
  if (!me) {
    std::printf("first: %s\n", reason.c_str());
    return 1;
  }
  // The handle has to be in the mapping before the second process starts, which reads it without
  // waiting for it.
  area->firstWindow = me;
  std::snprintf(area->greeting, sizeof area->greeting, "window %08x of process %d listens", me,
                static_cast<int>(::getpid()));
  std::printf("first: window %08x on the bus in %s\n", me, fw::RuntimeFolder().c_str());

  int pid = fw::StartProgram(fw::ProgramPath(), {"--second"}, &reason);
  if (pid < 0) {
    std::printf("first: cannot start the second process: %s\n", reason.c_str());
    return 1;
  }
  std::printf("first: started the second process %d\n", pid);
  // At most 1000 rounds of 10 ms, about ten idle seconds, so a second process that never posts the
  // quit cannot hold this one for ever.
  for (int i = 0; i < 1000 && fw::MsgQueue::Current().WaitAndDispatch(10); ++i) {}
  int code = fw::WaitForProgram(pid, 5000);
  std::printf("first: the second process ended with %d\n", code);
  // The window goes before the mapping, since its handler reads area->answer.
  fw::DestroyWindowHandle(me);
  map.Close();
  std::printf("first: detached; the mapping is discarded\n");
  bool ok = heard && code == 0;
  std::printf("%s\n", ok ? "bus demo: OK" : "bus demo: FAILED");
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Line buffering keeps the lines of both processes in order when the output goes to a pipe or
  // file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc > 1 && std::strcmp(argv[1], "--second") == 0) return Second();
  return First();
}

// Window handles and messages, within a process and between the processes of one user.
//
// A window handle is a 32-bit number. Messages to a window are delivered on the thread
// that created the handle: posted ones in order, sent ones with the handler's result
// returned to the sender. Handles created "reachable" (top-level windows other programs
// must find) also own a Unix datagram socket in the runtime folder, so that other
// processes can post, send and broadcast to them and find them by class or title.
// No Qt here: the link library and plain client programs use this too; platform/ui
// plugs MsgQueue::NotifyFd() into the Qt event loop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace fw {

using Hwnd = std::uint32_t;  // 0 = no window
using WParam = std::uint64_t;
using LParam = std::int64_t;
using LResult = std::int64_t;

constexpr std::uint32_t WM_NULL = 0x0000;
constexpr std::uint32_t WM_USER = 0x0400;
// Messages of the platform layer itself (below WM_APP, above any WM_USER+n the system uses).
constexpr std::uint32_t WM_FW_BRINGTOFRONT = 0x7F01;  // ask a top-level window to come to the front
constexpr std::uint32_t WM_FW_QUIT = 0x7F02;          // ask a thread's loop to end

// Handler of one window: (message, wParam, lParam) -> result.
using WndProc = std::function<LResult(std::uint32_t msg, WParam wParam, LParam lParam)>;

struct WindowInfo {
  std::string className;  // "TolvarWnd"; may be empty for plain in-process windows
  std::string title;
  bool reachable = false;  // true: other processes can reach it (owns a bus socket)
};

// Creates a handle bound to the calling thread. reason gets the cause on failure (returns 0).
Hwnd CreateWindowHandle(WndProc proc, const WindowInfo& info, std::string* reason = nullptr);
// Only the owning thread may destroy; messages still queued for it are dropped.
void DestroyWindowHandle(Hwnd hwnd);
void SetWindowTitle(Hwnd hwnd, const std::string& title);

// True for a live local handle, or a reachable window of a live process.
bool IsWindow(Hwnd hwnd);
// True when the handle belongs to this process.
bool IsLocalWindow(Hwnd hwnd);

// Queues the message for the window's thread; returns false when there is no such window.
bool PostMessage(Hwnd hwnd, std::uint32_t msg, WParam wParam, LParam lParam);

// Delivers and waits for the handler's result. A send to a window of the calling thread
// is a direct call. While waiting, the sender still handles messages sent to its own
// thread's windows (so two threads or programs sending to each other never deadlock).
// timeoutMs < 0 waits for ever. Returns false on no window, time-out or a vanished peer.
bool SendMessage(Hwnd hwnd, std::uint32_t msg, WParam wParam, LParam lParam,
                 LResult* result = nullptr, int timeoutMs = -1);

// The same number for the same name in every process of this user and instance,
// in the range 0xC000..0xFFFF. Returns 0 on failure.
std::uint32_t RegisterWindowMessage(const std::string& name);

// Posts to every reachable window of every process, the caller's own included.
// Returns the number of windows reached; dead entries found on the way are removed.
int BroadcastMessage(std::uint32_t msg, WParam wParam, LParam lParam);
// The same, but it returns once the other processes' windows handled it (in its turn, after
// what was posted to them before), or after timeoutMs. Nothing sent to the caller is handled
// meanwhile. For a message whose receivers read something the sender overwrites afterwards.
int BroadcastMessageAndWait(std::uint32_t msg, WParam wParam, LParam lParam, int timeoutMs);

// Finds a reachable window by class and/or title (an empty argument matches any).
// Local windows are found first, then other processes'. Returns 0 when none.
Hwnd FindWindow(const std::string& className, const std::string& title = {});

// The message queue of one thread: everything for the windows that thread created.
class MsgQueue {
public:
  // The calling thread's queue, created on first use.
  static MsgQueue& Current();

  // Readable while messages wait for this thread (posted, sent, or from other processes).
  int NotifyFd() const;
  // Handles everything that is waiting now; returns how many messages were handled.
  int DispatchPending();
  // Waits up to timeoutMs (<0 for ever) for a message, then dispatches what is waiting.
  // Returns false when WM_FW_QUIT was received for this thread.
  bool WaitAndDispatch(int timeoutMs);
  // Posts WM_FW_QUIT to this queue (from any thread).
  void Quit();

  MsgQueue(const MsgQueue&) = delete;
  MsgQueue& operator=(const MsgQueue&) = delete;
  ~MsgQueue();

private:
  MsgQueue();
  struct Impl;
  Impl* impl_;
  friend struct MsgQueueAccess;
};

}  // namespace fw

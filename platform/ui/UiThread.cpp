/*
 * Lets Qt's event loop drive a thread's message queue and lets other threads run functions on the
 * GUI thread. AttachThreadQueue watches the calling thread's queue; InitUiThread does this first
 * and then creates the helper window, whose handle the threads share through gHost. RunOnUiThread
 * sends that window a pointer to the function, and HostProc calls it.
 */
#include "UiThread.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <atomic>

#include "Log.h"
#include "MessageBus.h"
#include "UiDefs.h"

namespace fw {

namespace {

thread_local QPointer<QSocketNotifier> tNotifier;
thread_local bool tAttached = false;
std::atomic<Hwnd> gHost{0};

// The result 1 tells RunOnUiThread that the function ran; 0 means the message was not taken.
LResult HostProc(std::uint32_t msg, WParam, LParam lParam) {
  if (msg == WM_FW_INVOKE && lParam) {
    (*reinterpret_cast<const std::function<void()>*>(lParam))();
    return 1;
  }
  return 0;
}

}  // namespace

bool AttachThreadQueue() {
  if (tAttached) return true;
  QThread* thread = QThread::currentThread();
  if (!QCoreApplication::instance() || !thread) return false;
  MsgQueue& q = MsgQueue::Current();
  int fd = q.NotifyFd();
  if (fd < 0) {
    LogLine("ui: this thread's message queue has no descriptor");
    return false;
  }
  // On the GUI thread the notifier goes with the application object.
  QObject* parent = thread == QCoreApplication::instance()->thread()
                        ? static_cast<QObject*>(QCoreApplication::instance())
                        : nullptr;
  auto* n = new QSocketNotifier(fd, QSocketNotifier::Read, parent);
  QObject::connect(n, &QSocketNotifier::activated, n, [] {
    // WaitAndDispatch(0) dispatches what waits and reports WM_FW_QUIT.
    if (!MsgQueue::Current().WaitAndDispatch(0)) {
      if (QThread::currentThread() == QCoreApplication::instance()->thread())
        QCoreApplication::quit();
      else
        QThread::currentThread()->quit();
    }
  });
  tNotifier = n;
  // Set before dispatching, so that a handler run below which attaches again returns at once
  // instead of adding a second notifier.
  tAttached = true;
  // Something may already wait.
  MsgQueue::Current().DispatchPending();
  return true;
}

bool IsUiThread() {
  return QCoreApplication::instance() &&
         QThread::currentThread() == QCoreApplication::instance()->thread();
}

bool InitUiThread() {
  if (!IsUiThread()) return false;
  if (!AttachThreadQueue()) return false;
  // A repeated call keeps a helper window that still exists and replaces one that has gone.
  if (gHost.load() && IsLocalWindow(gHost.load())) return true;
  std::string reason;
  Hwnd h = CreateWindowHandle(HostProc, WindowInfo{"QzUiHost", {}, false}, &reason);
  if (!h) {
    LogLine("ui: no helper window: %s", reason.c_str());
    return false;
  }
  gHost = h;
  return true;
}

bool RunOnUiThread(const std::function<void()>& fn) {
  if (IsUiThread()) {
    fn();
    return true;
  }
  Hwnd host = gHost.load();
  if (!host) return false;
  LResult r = 0;
  // Only the address of the caller's function travels, so this has to be a waiting send; a posted
  // message could outlive fn.
  if (!SendMessage(host, WM_FW_INVOKE, 0, reinterpret_cast<LParam>(&fn), &r)) return false;
  return r == 1;
}

}  // namespace fw

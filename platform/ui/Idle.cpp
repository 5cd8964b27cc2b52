#include "Idle.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "App.h"
#include "Frame.h"

namespace fw {
namespace detail {

namespace {

// Watches the events the program handles; after anything that may change what the
// update rules say (input, timers, messages from the bus, window changes) it arranges one
// idle update, which runs once the events waiting now have been handled. After a timer
// it runs at most every kTimerGap milliseconds: the display's 10 ms cycle would otherwise
// ask every rule of every bar a hundred times a second.
class IdleWatch : public QObject {
public:
  static constexpr int kTimerGap = 100;

  IdleWatch() {
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, this, [] { RunIdleUpdate(); });
    since_.start();
  }

  bool eventFilter(QObject* watched, QEvent* e) override {
    if (running_) return false;
    switch (e->type()) {
      // What the update itself causes, and painting, do not call for another one.
      case QEvent::Paint:
      case QEvent::UpdateRequest:
      case QEvent::UpdateLater:
      case QEvent::ActionChanged:
      case QEvent::ActionAdded:
      case QEvent::ActionRemoved:
      case QEvent::LayoutRequest:
      case QEvent::Polish:
      case QEvent::PolishRequest:
      case QEvent::ChildAdded:
      case QEvent::ChildPolished:
      case QEvent::ChildRemoved:
      case QEvent::DeferredDelete:
      case QEvent::StyleChange:
      case QEvent::DynamicPropertyChange:
      case QEvent::WindowTitleChange:
      case QEvent::ToolTipChange:
      case QEvent::StatusTip:
      case QEvent::HoverMove: return false;
      case QEvent::Timer:
        if (watched == &timer_) return false;
        Arm(std::max<qint64>(0, kTimerGap - since_.elapsed()));
        return false;
      default: break;
    }
    Arm(0);
    return false;
  }

  void Run() {
    since_.restart();
    running_ = true;
    if (App* app = App::Current())
      app->OnIdle(0);
    else
      UpdateAllFrames();
    running_ = false;
  }

private:
  // The update runs within ms from now, or sooner when it is already due sooner.
  void Arm(qint64 ms) {
    if (timer_.isActive() && timer_.remainingTime() <= ms) return;
    timer_.start(static_cast<int>(ms));
  }

  QTimer timer_;
  QElapsedTimer since_;  // since the last update
  bool running_ = false;
};

QPointer<IdleWatch>& Watch() {
  static QPointer<IdleWatch> w;
  return w;
}

}  // namespace

void EnsureIdleUpdates() {
  if (Watch() || !QCoreApplication::instance()) return;
  auto* w = new IdleWatch;
  w->setParent(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(w);
  Watch() = w;
}

void RunIdleUpdate() {
  if (IdleWatch* w = Watch())
    w->Run();
  else
    UpdateAllFrames();
}

namespace {
std::vector<std::function<void()>>& Deferred() {
  static std::vector<std::function<void()>> d;
  return d;
}
}  // namespace

void Defer(std::function<void()> fn) {
  if (!QCoreApplication::instance()) {
    fn();
    return;
  }
  bool first = Deferred().empty();
  Deferred().push_back(std::move(fn));
  if (first) QTimer::singleShot(0, QCoreApplication::instance(), [] { FlushDeferred(); });
}

void FlushDeferred() {
  // What runs may defer more; it runs in the same round.
  while (!Deferred().empty()) {
    auto now = std::move(Deferred());
    Deferred().clear();
    for (auto& fn : now) fn();
  }
}

void UpdateAllFrames() {
  for (FrameWnd* f : FrameWnd::AllFrames()) {
    // A frame may go while another one updates.
    auto all = FrameWnd::AllFrames();
    if (std::find(all.begin(), all.end(), f) == all.end()) continue;
    if (f->IsCreated()) f->OnUpdateFrameUI();
  }
}

}  // namespace detail
}  // namespace fw

/*
 * Hands Qt paint requests and filtered events to the Wnd bound to the widget; without one, nothing
 * is painted and the event goes on to Qt.
 */
#include "WndWidget.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPointer>

#include "Wnd.h"

namespace fw {

WndWidget::WndWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {
  // The backing image covers everything; Qt need not clear first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
}

void WndWidget::paintEvent(QPaintEvent* e) {
  if (Wnd* w = Wnd::FromWidget(this)) w->HandlePaint(e->region());
}

EventBridge* EventBridge::Instance() {
  // Turns null when the application deletes its child bridge, so a later call builds a new one
  // instead of returning a dangling pointer.
  static QPointer<EventBridge> bridge;
  if (!bridge) {
    bridge = new EventBridge;
    if (QCoreApplication::instance()) bridge->setParent(QCoreApplication::instance());
  }
  return bridge;
}

bool EventBridge::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget) return false;
  Wnd* w = Wnd::FromWidget(widget);
  // Only the direct parent is tried; deeper descendants without their own Wnd pass unfiltered.
  if (!w && widget->parentWidget()) w = Wnd::FromWidget(widget->parentWidget());  // viewports
  if (!w) return false;
  return w->TranslateEvent(watched, event);
}

}  // namespace fw

// Internal widgets of the layer (not for the system's code).
#pragma once

#include <QObject>
#include <QWidget>

namespace fw {

// The widget of a window that draws itself: it shows its Wnd's backing image.
class WndWidget : public QWidget {
public:
  WndWidget(QWidget* parent, Qt::WindowFlags flags);

protected:
  void paintEvent(QPaintEvent* e) override;
};

// Turns the Qt events of every bound widget (and of scroll-area viewports) into messages.
class EventBridge : public QObject {
public:
  static EventBridge* Instance();
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace fw

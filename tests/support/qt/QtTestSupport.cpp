/*
 * Drives the Qt event loop from test code and looks at what was drawn. WaitUntil and ProcessEvents
 * pump events themselves, while OnNextModalDialog returns at once and leaves a timer behind that
 * ticks inside the dialog's own modal loop. CountColor inspects an image pixel by pixel.
 */
#include "QtTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <memory>

#include "Dialog.h"
#include "UiDefs.h"

namespace qztest {

bool WaitUntil(const std::function<bool()>& pred, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > timeoutMs) return pred();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // processEvents leaves deleteLater objects alone when no event loop is running, so they are
    // deleted here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(1);
  }
  return true;
}

void OnNextModalDialog(std::function<void(fw::Dialog&)> drive, int timeoutMs) {
  struct State {
    fw::Dialog* driven = nullptr;
    QElapsedTimer since;
  };
  // The application owns the timer, so that one still waiting when the program ends goes
  // with it.
  auto* timer = new QTimer(QCoreApplication::instance());
  auto state = std::make_shared<State>();
  QObject::connect(timer, &QTimer::timeout, [=] {
    QWidget* modal = QApplication::activeModalWidget();
    auto* dlg = modal ? dynamic_cast<fw::Dialog*>(fw::Wnd::FromWidget(modal)) : nullptr;
    if (!state->driven) {
      if (!dlg || !dlg->IsModal()) return;
      // Set before drive runs, because a nested event loop in it can fire this timer again, and
      // drive must not start twice.
      state->driven = dlg;
      state->since.start();
      drive(*dlg);
      if (::testing::Test::HasFatalFailure() && dlg->IsModal()) dlg->EndDialog(fw::IDCANCEL);
      return;
    }
    // The stored pointer is only compared, never dereferenced, as the dialog may be gone by now.
    if (dlg == state->driven && dlg->IsModal() && state->since.elapsed() < timeoutMs) return;
    if (dlg == state->driven && dlg->IsModal()) {
      ADD_FAILURE() << "the dialog was left open";
      dlg->EndDialog(fw::IDCANCEL);
    }
    timer->stop();
    // Deleting the timer at once would destroy this lambda while it runs.
    timer->deleteLater();
  });
  timer->start(5);
}

void ProcessEvents(int ms) {
  QElapsedTimer t;
  t.start();
  // The test comes last, so that ms = 0 still makes one pass.
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (ms > 0) QThread::msleep(1);
  } while (t.elapsed() < ms);
}

int CountColor(const QImage& image, const fw::Rect& r, fw::ColorRef c, int tolerance) {
  int n = 0;
  // right and bottom are exclusive: a rectangle from (0, 0) to (3, 2) covers 6 pixels.
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const QRgb p = image.pixel(x, y);
      if (std::abs(qRed(p) - fw::GetRValue(c)) <= tolerance &&
          std::abs(qGreen(p) - fw::GetGValue(c)) <= tolerance &&
          std::abs(qBlue(p) - fw::GetBValue(c)) <= tolerance)
        ++n;
    }
  return n;
}

}  // namespace qztest

// The main of Qt tests: a QApplication on the offscreen platform (unless the test world
// says otherwise), the Fusion style for a look that does not depend on the desktop, and
// the UI thread of the layer set up before any test runs.
#include <QApplication>
#include <QStyleFactory>
#include <cstdlib>
#include <gtest/gtest.h>

#include "UiThread.h"

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QApplication::setApplicationName("QzTest");
  fw::InitUiThread();
  return RUN_ALL_TESTS();
}

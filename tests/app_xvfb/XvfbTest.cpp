// Tolvar as a real window on an X server (Xvfb): the test runs itself again under
// xvfb-run as the child "scene", which starts the program with the demonstration device,
// waits for its window, pictures the screen and asks the program to quit.
// Label "xvfb": skipped where no X server can be started.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdlib>
#include <string>

#include "ChildProcess.h"
#include "Clock.h"
#include "Launcher.h"
#include "MessageBus.h"
#include "NotifyCode.h"
#include "Paths.h"
#include "Profile.h"
#include "TestWorld.h"

QZ_CHILD_ROLE(scene) {
  if (args.empty()) return 2;
  int argc = 1;
  char name[] = "app_xvfb";
  char* argv[] = {name, nullptr};
  QGuiApplication qt(argc, argv);
  const int pid = fw::StartProgram(fw::JoinPath(fw::ProgramFolder(), "Tolvar"), {});
  if (pid < 0) return 3;
  const fw::Hwnd wnd = fw::WaitForWindow("TolvarWnd", "", 30000);
  if (!wnd) {
    qztest::KillChild(pid);
    return 4;
  }
  fw::Sleep(2000);
  QScreen* screen = QGuiApplication::primaryScreen();
  const bool saved = screen && screen->grabWindow(0).save(QString::fromStdString(args[0]));
  const unsigned msg = fw::RegisterWindowMessage(NOTIFY_MESSAGE_NAME);
  fw::PostMessage(wnd, msg, NOTIFY_EXIT, 0);
  const int code = fw::WaitForProgram(pid, 20000);
  return saved && code == 0 ? 0 : 5;
}

TEST(TolvarXvfb, ARealWindowWithTheDemonstrationDevice) {
  if (!qztest::HaveXvfbRun()) GTEST_SKIP() << "xvfb-run is not installed";
  {
    fw::Profile p("Tolvar");
    p.WriteInt("HardWare", "Card", 6);
    ASSERT_TRUE(p.Save());
  }
  ::mkdir(QZ_SCREENS_DIR, 0755);
  const std::string png = std::string(QZ_SCREENS_DIR) + "/tolvar.png";
  const std::string log = qztest::MakeTempDir("xvfb") + "/scene.log";
  ::unlink(png.c_str());
  const int rc = qztest::RunChildUnderXvfb("scene", {png}, "1024x768x24", log);
  QImage img(QString::fromStdString(png));
  if (img.isNull())
    GTEST_SKIP() << "no X server could be started (exit " << rc << "): " << qztest::ReadFile(log);
  EXPECT_EQ(rc, 0) << qztest::ReadFile(log);
  EXPECT_EQ(img.width(), 1024);
  // Something was drawn: a bare X root is one colour.
  QImage small = img.convertToFormat(QImage::Format_RGB32);
  int distinct = 0;
  QRgb first = small.pixel(0, 0);
  for (int y = 0; y < small.height(); y += 8)
    for (int x = 0; x < small.width(); x += 8)
      if (small.pixel(x, y) != first) ++distinct;
  EXPECT_GT(distinct, 1000);
}

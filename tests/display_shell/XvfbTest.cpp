// Skorva as a real window on an X server (Xvfb) next to the link feeder: the test runs
// itself again under xvfb-run as the child "scene", which starts the feeder and the
// program, lets the recorder start and report its data file, and pictures the screen.
// Label "xvfb": skipped where no X server can be started.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdlib>
#include <string>

#include "ChildProcess.h"
#include "Clock.h"
#include "Launcher.h"
#include "LinkFeeder.h"
#include "MessageBus.h"
#include "Paths.h"
#include "TestWorld.h"

namespace {

int CountColour(const QImage& img, QRgb colour) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++n;
  return n;
}

}  // namespace

QZ_CHILD_ROLE(scene) {
  if (args.empty()) return 2;
  int argc = 1;
  char name[] = "dshell_xvfb";
  char* argv[] = {name, nullptr};
  QGuiApplication qt(argc, argv);
  qztest::FeederProcess feeder;
  if (!feeder.Start(
          {"--rate", "1000", "--channel", "mnr=1,name=Sinus,wave=sine,freq=2", "--stdin"}) ||
      feeder.WaitForLine("ready").empty())
    return 3;
  feeder.Send("publish");
  feeder.WaitForLine("ok publish");
  const int pid = fw::StartProgram(fw::JoinPath(fw::ProgramFolder(), "Skorva"), {});
  if (pid < 0 || !fw::WaitForWindow("SkorvaWnd", "", 30000)) return 4;
  feeder.Send("state Messung 17");
  feeder.Send("start");
  feeder.Send("broadcast 6 0 /home/messung/Versuch_17/daten_0001.kdt");
  feeder.Send("broadcast 7 1");
  feeder.WaitForLine("ok broadcast");
  fw::Sleep(1500);
  QScreen* screen = QGuiApplication::primaryScreen();
  const bool saved = screen && screen->grabWindow(0).save(QString::fromStdString(args[0]));
  feeder.Send("broadcast 14");
  const int code = fw::WaitForProgram(pid, 20000);
  feeder.Send("quit");
  feeder.Wait();
  return saved && code == 0 ? 0 : 5;
}

TEST(SkorvaXvfb, ARealWindowNextToTheFeeder) {
  if (!qztest::HaveXvfbRun()) GTEST_SKIP() << "xvfb-run is not installed";
  const std::string png = qztest::MakeTempDir("xvfb") + "/screen.png";
  const int rc = qztest::RunChildUnderXvfb("scene", {png}, "1024x768x24", png + ".log");
  QImage img(QString::fromStdString(png));
  if (img.isNull())
    GTEST_SKIP() << "no X server could be started (exit " << rc
                 << "): " << qztest::ReadFile(png + ".log");
  EXPECT_EQ(rc, 0) << qztest::ReadFile(png + ".log");
  EXPECT_EQ(img.width(), 1024);
  // The main window with its tool bar (the green add button, the red stop button) and the
  // white client area of its data window.
  EXPECT_GT(CountColour(img, qRgb(0, 128, 0)), 10);
  EXPECT_GT(CountColour(img, qRgb(208, 0, 0)), 10);
  EXPECT_GT(CountColour(img, qRgb(255, 255, 255)), 100000);
}

// The sample MDI program as a program: it pictures its window (offscreen), a second
// instance finds the first by its window class and asks it to the front (both ways
// round), and under Xvfb it shows a real window (the "xvfb" test, skipped without one).
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

#include "App.h"
#include "Launcher.h"
#include "MessageBus.h"
#include "TestWorld.h"
#include "DocViewFixture.h"

using namespace fw;

namespace {

// Whether the picture holds the blue of the first tool-bar button (the strip's colour).
bool HasToolbarBlue(const QImage& img) {
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      QColor c = img.pixelColor(x, y);
      if (c.red() < 20 && c.green() < 20 && c.blue() > 140 && c.blue() < 180) return true;
    }
  return false;
}

int DistinctColours(const QImage& img) {
  std::vector<QRgb> seen;
  for (int y = 0; y < img.height(); y += 7)
    for (int x = 0; x < img.width(); x += 7) {
      QRgb p = img.pixel(x, y);
      if (std::find(seen.begin(), seen.end(), p) == seen.end()) seen.push_back(p);
      if (seen.size() > 50) return 50;
    }
  return static_cast<int>(seen.size());
}

std::string Child(const std::string& cmd) { return "ASAN_OPTIONS=detect_leaks=0 " + cmd; }

}  // namespace

TEST(SampleMdi, PicturesItsWindowInBothLanguages) {
  std::string dir = qztest::MakeTempDir("sample-mdi");
  for (const char* lang : {"de", "en"}) {
    std::string png = dir + "/mdi-" + lang + ".png";
    std::string cmd =
        Child(std::string(SAMPLE_MDI_PATH) + " --lang " + lang + " --screenshot " + png);
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    QImage img(QString::fromStdString(png));
    ASSERT_FALSE(img.isNull());
    EXPECT_GE(img.width(), 800);
    EXPECT_GE(img.height(), 450);
    EXPECT_TRUE(HasToolbarBlue(img));
    EXPECT_GT(DistinctColours(img), 5);
  }
}

TEST(SampleMdi, ASecondInstanceFindsTheFirstAndAsksItToComeToTheFront) {
  docviewtest::Hooks hooks;
  // This process is the first instance; the program started second ends at once (3).
  {
    docviewtest::NotesRun run;
    ASSERT_TRUE(run.ok);
    std::string reason;
    int pid = StartProgram(SAMPLE_MDI_PATH, {"--single"}, &reason);
    ASSERT_GT(pid, 0) << reason;
    EXPECT_EQ(WaitForProgram(pid, 20000), 3);
    EXPECT_TRUE(qztest::WaitUntil([&] { return run.frame().bringToFront == 1; }, 5000));
  }
  // The program is the first instance; the second one here asks it to the front.
  std::string marker = qztest::MakeTempDir("single") + "/front";
  std::string reason;
  int pid = StartProgram(SAMPLE_MDI_PATH, {"--marker", marker, "--quit-after", "20000"}, &reason);
  ASSERT_GT(pid, 0) << reason;
  Hwnd first = WaitForWindow(notes::kWindowClass, "", 15000);
  ASSERT_NE(first, 0u);
  EXPECT_FALSE(App::ActivatePreviousInstance(notes::kWindowClass));
  EXPECT_TRUE(qztest::WaitUntil([&] { return !qztest::ReadFile(marker).empty(); }, 5000));
  // Closed as a user closes it: the program ends by itself.
  PostMessage(first, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForProgram(pid, 15000), 0);
  EXPECT_TRUE(App::ActivatePreviousInstance(notes::kWindowClass));
}

TEST(SampleMdiXvfb, ShowsARealWindowOnAnXServer) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xvfb-run is not installed";
  std::string png = qztest::MakeTempDir("xvfb") + "/screen.png";
  std::string cmd =
      Child("xvfb-run -a -s '-screen 0 1024x768x24' env QT_QPA_PLATFORM=xcb " +
            std::string(SAMPLE_MDI_PATH) + " --lang en --screen-grab " + png + " 2>&1");
  int rc = std::system(cmd.c_str());
  QImage img(QString::fromStdString(png));
  if (img.isNull()) GTEST_SKIP() << "no X server could be started (exit " << rc << ")";
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(img.width(), 1024);
  EXPECT_EQ(img.height(), 768);
  // The window with its tool bar is on the screen, not an empty one.
  EXPECT_TRUE(HasToolbarBlue(img));
  EXPECT_GT(DistinctColours(img), 5);
}

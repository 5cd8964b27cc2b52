// The configuration window on a real X server (Xvfb): the test runs itself again under
// xvfb-run as the child "scene", which starts the recorder in its own process with the
// demonstration device and the views of recorder/ui, builds a configuration (channels on
// and named, clock, duration, file name), pictures the screen and ends the recorder.
// The picture is kept as build*/screens/views.png. Label "xvfb": skipped where no X
// server can be started.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdlib>
#include <string>

#include "Card.h"
#include "ChanDef.h"
#include "ChildProcess.h"
#include "MainFrame.h"
#include "Paths.h"
#include "PluginCards.h"
#include "Profile.h"
#include "TestWorld.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"

namespace {

void Run(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ::usleep(5000);
  }
}

}  // namespace

QZ_CHILD_ROLE(scene) {
  if (args.empty()) return 2;
  RegisterPluginCards();
  std::string program = fw::ProgramPath();
  char* argv[] = {program.data(), nullptr};
  CTolvarApp app;
  if (!app.Start(1, argv)) return 3;
  Run(500);
  CTolvarDoc* doc = app.GetMainFrame() ? app.GetMainFrame()->GetActiveDoc() : nullptr;
  CCard* card = doc ? doc->GetCard() : nullptr;
  if (!card) {
    app.Finish();
    return 4;
  }
  const char* names[] = {"Druck vorn", "Druck hinten", "Temperatur", "Drehzahl", "Weg", "Kraft"};
  for (int r = 0; r < 6; ++r) {
    CChanDef* d = card->GetChanDef(r);
    d->bEin = true;
    d->strMnr = std::to_string(101 + r);
    d->strName = names[r];
    d->strUnit = r == 2   ? "\xB0"
                            "C"
                 : r == 3 ? "1/min"
                          : "bar";
  }
  card->MessDatei = "pruefung####";
  card->AnzahlDateien = 100;
  card->Messdauer = 60.0;
  card->SetClock("1", "msec", "", false, false);
  doc->UpdateAllViews(nullptr, HINT_NEW_CARD);
  doc->UpdateAllViews(nullptr, HINT_REFRESH);
  Run(1500);
  QScreen* screen = QGuiApplication::primaryScreen();
  const bool saved = screen && screen->grabWindow(0).save(QString::fromStdString(args[0]));
  doc->SetModifiedFlag(false);
  app.Finish();
  return saved ? 0 : 5;
}

TEST(ViewsXvfb, TheConfigurationWindowWithBothViews) {
  if (!qztest::HaveXvfbRun()) GTEST_SKIP() << "xvfb-run is not installed";
  {
    fw::Profile p("Tolvar");
    p.WriteInt("HardWare", "Card", CardType::Demo);
    ASSERT_TRUE(p.Save());
    fw::Profile lang("Lang");
    lang.WriteInt("", "Lang", 1);
    ASSERT_TRUE(lang.Save());
  }
  ::mkdir(QZ_SCREENS_DIR, 0755);
  const std::string png = std::string(QZ_SCREENS_DIR) + "/views.png";
  const std::string log = qztest::MakeTempDir("xvfb") + "/scene.log";
  ::unlink(png.c_str());
  const int rc = qztest::RunChildUnderXvfb("scene", {png}, "1024x768x24", log);
  QImage img(QString::fromStdString(png));
  if (img.isNull())
    GTEST_SKIP() << "no X server could be started (exit " << rc << "): " << qztest::ReadFile(log);
  EXPECT_EQ(rc, 0) << qztest::ReadFile(log);
  EXPECT_EQ(img.width(), 1024);
  // The table's switched-on cells are green: the table was drawn with its channels.
  QImage rgb = img.convertToFormat(QImage::Format_RGB32);
  int green = 0, distinct = 0;
  const QRgb first = rgb.pixel(0, 0);
  for (int y = 0; y < rgb.height(); y += 2)
    for (int x = 0; x < rgb.width(); x += 2) {
      const QRgb p = rgb.pixel(x, y);
      if (p != first) ++distinct;
      if (qGreen(p) > 150 && qRed(p) < 100 && qBlue(p) < 100) ++green;
    }
  EXPECT_GT(distinct, 1000);
  EXPECT_GT(green, 20);
}

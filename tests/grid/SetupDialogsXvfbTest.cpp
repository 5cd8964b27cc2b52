// The device set-up dialogs and the wait window on a real X server (Xvfb): the test runs
// itself again under xvfb-run as the child "dialogs", which shows each one with the values
// an opener hands in and pictures it. The pictures are kept as build*/screens/setup-*.png.
// Label "xvfb": skipped where no X server can be started.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QStyleFactory>
#include <QWidget>
#include <memory>
#include <string>

#include "ChildProcess.h"
#include "DlgBoard.h"
#include "DlgInterface.h"
#include "DlgWaitMessage.h"
#include "Resources.h"
#include "TestWorld.h"
#include "UiThread.h"

namespace {

// Parent and child share this code: the TEST starts the child role under xvfb-run, and the child
// creates, pictures and destroys one dialog after another. The two sides meet only in the PNG
// files, the exit code and the log. This list supplies the file names to both, so its first seven
// entries must stay in the order of the child's dialogs array, with "wait" as the eighth, pictured
// separately.
const char* const kPictures[] = {"dsp", "tbx27", "dt", "dtvtbs", "mc", "mgc", "gps", "wait"};

// Painting needs a running event loop, so this keeps delivering events until the time is up; the
// short sleep keeps it from spinning.
void Run(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ::usleep(5000);
  }
}

// False covers a dialog that was not created as well as a picture that could not be saved, so the
// caller only has to count successes.
bool Picture(fw::Dialog& dlg, const std::string& path) {
  if (!dlg.IsCreated() || !dlg.Widget()) return false;
  dlg.ShowWindow(fw::SW_SHOW);
  Run(300);
  return dlg.Widget()->grab().save(QString::fromStdString(path));
}

}  // namespace

QZ_CHILD_ROLE(dialogs) {
  if (args.empty()) return 2;
  int argc = 1;
  std::string program = "grid_setup_xvfb";
  // QApplication keeps references to argc and argv, so both, and the string behind them, have to
  // outlive app.
  char* argv[] = {program.data(), nullptr};
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  fw::InitUiThread();
  fw::SetUiLanguage(fw::Language::English);
  const std::string list = "DT9816\rDT9802\rDT3010(00)\r";
  CDlgBoardDSP dsp;
  dsp.m_nInterrupt = 5;
  dsp.m_strAddress = "3f0";
  dsp.m_nRange = 0;
  CDlgBoardTBX27 tbx;
  tbx.m_nInterrupt = 7;
  tbx.m_strAddress = "200";
  CDlgBoardDT dt;
  dt.m_strBoardList = list;
  dt.m_strBoard = "DT9816";
  dt.m_bLZB = true;
  CDlgBoardDTVTBS vtbs;
  vtbs.m_strBoardList = list;
  vtbs.m_strBoard = "DT2801";  // no longer reported
  vtbs.m_nVTBS = 1;
  CDlgBoardMC mc;
  mc.m_strBoardList = list;
  // "DT30" is only the beginning of the third list entry, not an entry of its own.
  mc.m_strBoard = "DT30";
  mc.m_nRange = 0;
  mc.m_nCANHardware = 1;
  mc.m_nVTBS = 0;
  CDlgMGCInterface mgc;
  mgc.m_nInterface = 1;
  mgc.m_nIP[0] = 192;
  mgc.m_nIP[1] = 168;
  mgc.m_nIP[3] = 20;
  mgc.m_nCANHardware = 0;
  CDlgGPSInterface gps;
  gps.m_nCom = 3;
  gps.m_strBitRate = "38400";
  gps.m_strDatabits = "8";
  gps.m_strStopBits = "1";
  gps.m_strParity = "n";
  gps.m_nScale = 0;
  fw::Dialog* dialogs[] = {&dsp, &tbx, &dt, &vtbs, &mc, &mgc, &gps};
  int saved = 0;
  for (std::size_t i = 0; i < std::size(dialogs); ++i) {
    dialogs[i]->Create();
    if (Picture(*dialogs[i], args[0] + "/setup-" + kPictures[i] + ".png")) ++saved;
    dialogs[i]->DestroyWindow();
  }
  auto wait = CDlgWaitMessage::Show("Scan Module");
  if (wait && Picture(*wait, args[0] + "/setup-wait.png")) ++saved;
  wait.reset();
  // Seven dialogs from the loop plus the wait window make 8; one missing picture gives exit code
  // 3.
  return saved == 8 ? 0 : 3;
}

TEST(SetupDialogsXvfb, EachDialogOnARealScreen) {
  if (!qztest::HaveXvfbRun()) GTEST_SKIP() << "xvfb-run is not installed";
  ::mkdir(QZ_SCREENS_DIR, 0755);
  // Pictures of an earlier run would otherwise pass for results of this one.
  for (const char* p : kPictures)
    ::unlink((std::string(QZ_SCREENS_DIR) + "/setup-" + p + ".png").c_str());
  const std::string log = qztest::MakeTempDir("xvfb") + "/dialogs.log";
  const int rc = qztest::RunChildUnderXvfb("dialogs", {QZ_SCREENS_DIR}, "1024x768x24", log);
  // The first picture decides between skip and failure: without it the test is skipped with the
  // child's log, with it a nonzero exit code counts as a failure.
  QImage first(QString(QZ_SCREENS_DIR) + "/setup-dsp.png");
  if (first.isNull())
    GTEST_SKIP() << "no X server could be started (exit " << rc << "): " << qztest::ReadFile(log);
  EXPECT_EQ(rc, 0) << qztest::ReadFile(log);
  for (const char* p : kPictures) {
    QImage img(QString(QZ_SCREENS_DIR) + "/setup-" + p + ".png");
    ASSERT_FALSE(img.isNull()) << p;
    // A dialog of its own size with something drawn in it.
    EXPECT_GT(img.width(), 150) << p;
    EXPECT_GT(img.height(), 40) << p;
    // One common pixel format makes the comparison with the top left pixel independent of how the
    // PNG was stored. Every second pixel in both directions is enough: 200 x 100 pixels give 5000
    // comparisons.
    const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    for (int y = 0; y < rgb.height(); y += 2)
      for (int x = 0; x < rgb.width(); x += 2)
        if (rgb.pixel(x, y) != rgb.pixel(0, 0)) ++differing;
    EXPECT_GT(differing, 20) << p;
  }
}

/*
 * Clicks, photographs and measures windows for the dialog tests, and supplies the scripted card
 * they run on. A scene starts the window manager, takes its pictures while Run keeps the event
 * loop going, and hands the process id and the number of failed pictures to EndScene, whose result
 * is the exit code. The outer test prepares the profiles, starts that scene as a child process and
 * judges the files it leaves. RegisterOnce must come before the card is created, for the factory
 * to build CDialogsCard, which answers from the lists a test fills.
 */
#include "DialogsSupport.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include "CardFactory.h"
#include "CardType.h"
#include "Profile.h"
#include "ViewTabelle.h"

// The scenes' outer tests are built only with the Xvfb tests, which keep pictures.
#ifdef QZ_SCREENS_DIR
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "TestWorld.h"
#endif

extern char** environ;

namespace dlgtest {

namespace {

// The card constructed last, not owned. Its destructor clears the pointer, but an older card that
// dies later leaves a newer one in place.
CDialogsCard* g_last = nullptr;

}  // namespace

void ClickButton(fw::Wnd& dlg, int id) {
  // Near the left edge: a radio button or check box takes clicks on its mark and text only.
  if (fw::Wnd* button = dlg.GetDlgItem(id))
    QTest::mouseClick(button->Widget(), Qt::LeftButton, {},
                      QPoint(8, button->Widget()->height() / 2));
}

void Run(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    // Timers and repaints happen only while events are processed, so a plain sleep would leave the
    // windows undrawn. The short sleep after it keeps the loop from taking a whole processor.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ::usleep(5000);
  }
}

int StartWindowManager() {
  pid_t pid = -1;
  char name[] = "openbox";
  char* argv[] = {name, nullptr};
  // The child gets this process's environment, and with it DISPLAY, so it manages the same X
  // server as the windows.
  if (posix_spawnp(&pid, "openbox", nullptr, nullptr, argv, environ) != 0) return -1;
  Run(500);
  return pid;
}

int EndScene(int wm, int failed) {
  // The test for a positive id matters: kill with -1, the value of a failed start, would signal
  // every process this user may signal. The wait then reaps the child.
  if (wm > 0) {
    ::kill(wm, SIGTERM);
    ::waitpid(wm, nullptr, 0);
  }
  return failed == 0 ? 0 : 10 + failed;
}

bool Picture(fw::Wnd& wnd, const std::string& folder, const char* name, const char* prefix) {
  Run(700);  // the timers draw (300 ms) and the window manager frames the window
  QWidget* w = wnd.Widget() ? wnd.Widget()->window() : nullptr;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!w || !screen) return false;
  const QRect frame = w->frameGeometry();
  // Window id 0 grabs from the screen itself, so the frame drawn by the window manager is in the
  // picture; grabbing the widget would give its contents only.
  const QPixmap shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  return shot.save(QString::fromStdString(folder + "/" + prefix + name + ".png"));
}

int CountPixels(const QImage& img, const std::function<bool(QRgb)>& pred) {
  // RGB32 pixels read back with alpha 255, so a colour made with qRgb compares equal whatever
  // format the image had.
  const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
  int n = 0;
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x) n += pred(rgb.pixel(x, y)) ? 1 : 0;
  return n;
}

int CountPixels(const QImage& img, QRgb colour) {
  return CountPixels(img, [colour](QRgb p) { return p == colour; });
}

double PixelShare(const QImage& img, QRgb colour) {
  return img.isNull()
             ? 0.0
             : static_cast<double>(CountPixels(img, colour)) / (img.width() * img.height());
}

#ifdef QZ_SCREENS_DIR
namespace {

// The gtest part of RunPictureScene: its fatal checks and skips return from here.
void RunPictureSceneChecks(int cardType, const char* prefix,
                           const std::vector<const char*>& pictures, const char* resolution,
                           const std::vector<std::string>& args) {
  if (!qztest::HaveXvfbRun()) GTEST_SKIP() << "xvfb-run is not installed";
  ASSERT_FALSE(pictures.empty());
  {
    fw::Profile p("Tolvar");
    p.WriteInt("HardWare", "Card", cardType);
    ASSERT_TRUE(p.Save());
    fw::Profile lang("Lang");
    lang.WriteInt("", "Lang", 1);
    ASSERT_TRUE(lang.Save());
  }
  const std::string folder = QZ_SCREENS_DIR;
  auto path = [&](const char* name) {
    return QString::fromStdString(folder + "/" + prefix + name + ".png");
  };
  ::mkdir(folder.c_str(), 0755);
  // Without this a picture of an earlier run would pass for one of this run.
  for (const char* name : pictures) ::unlink(path(name).toStdString().c_str());
  std::vector<std::string> childArgs{folder};
  childArgs.insert(childArgs.end(), args.begin(), args.end());
  const std::string log = qztest::MakeTempDir("xvfb") + "/scene.log";
  const int rc = qztest::RunChildUnderXvfb("scene", childArgs, resolution, log);
  // Only the first picture decides between skip and failure. If it is there but a later one is
  // missing, the checks below fail.
  if (QImage(path(pictures.front())).isNull())
    GTEST_SKIP() << "no X server could be started (exit " << rc << "): " << qztest::ReadFile(log);
  EXPECT_EQ(rc, 0) << qztest::ReadFile(log);
  for (const char* name : pictures) {
    SCOPED_TRACE(name);
    const QImage img(path(name));
    ASSERT_FALSE(img.isNull());
    EXPECT_GT(img.width(), 100);
    EXPECT_GT(img.height(), 40);
  }
}

}  // namespace

bool RunPictureScene(int cardType, const char* prefix, const std::vector<const char*>& pictures,
                     const char* resolution, const std::vector<std::string>& args) {
  RunPictureSceneChecks(cardType, prefix, pictures, resolution, args);
  // The checks' early returns end only the helper, so the outcome is read from gtest. A failed
  // EXPECT, such as a non-zero exit code, still gives true here.
  return !testing::Test::HasFatalFailure() && !testing::Test::IsSkipped();
}

QImage KeptPicture(const char* prefix, const char* name) {
  return QImage(QString::fromStdString(std::string(QZ_SCREENS_DIR) + "/" + prefix + name + ".png"))
      .convertToFormat(QImage::Format_RGB32);
}
#endif

void RegisterOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  CCardFactory::Register(CardType::Demo, [] { return std::make_unique<CDialogsCard>(); });
}

CDialogsCard::CDialogsCard() { g_last = this; }
CDialogsCard::~CDialogsCard() {
  if (g_last == this) g_last = nullptr;
}
CDialogsCard* CDialogsCard::Last() { return g_last; }

// Warnings alone do not fail the check. With errors the base check is not run and count stays as
// it was.
bool CDialogsCard::PrepareChannels(int& count, std::string& message, bool start) {
  m_ErrorList = m_Errors;
  m_WarningList = m_Warnings;
  if (!m_ErrorList.empty()) {
    message.clear();
    return false;
  }
  return CTestCard::PrepareChannels(count, message, start);
}

// Every call is recorded, but only mode 1 reaches the table; mode 0, which a click in the module
// list gives, is just recorded.
void CDialogsCard::ShowChannel(int mode, int channel) {
  m_Shown.emplace_back(mode, channel);
  if (mode == 1 && GetTableView()) GetTableView()->SendMessage(WM_TABLE_SHOW_CHANNEL, channel, 0);
}

void CDialogsCard::GetModuleList(std::vector<CardModuleRow>& rows) { rows = m_Modules; }

}  // namespace dlgtest

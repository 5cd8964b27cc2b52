// The border-line editor on a real X server (Xvfb) with a window manager (openbox): the
// test runs itself again under xvfb-run as the child "editor", which runs the display in
// its own process, opens an FFT window on a live channel and the editor over its row, and
// then clicks with the X server's pointer (xdotool). Xvfb has no compositor, so the editor
// is opaque there; while it is open it holds the mouse, so a click on the FFT window's
// "delete all" button reaches the editor and deletes nothing; its close box hands the line
// back, after which the same click deletes the rows. The picture is kept as
// build*/screens/fft-borderline-editor.png. Label "xvfb": skipped where no X server or no
// window manager can be started.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <cstdio>
#include <string>

#include "BorderLineEditor.h"
#include "ChildProcess.h"
#include "ChildWndDataViewFFT.h"
#include "Clock.h"
#include "DataWindowFrames.h"
#include "DiagrammFFTPlot.h"
#include "KXDLL.h"
#include "Launcher.h"
#include "LinkFeeder.h"
#include "MainFrame.h"
#include "NotifyCode.h"
#include "Paths.h"
#include "ScopeFftIds.h"
#include "ShellHooks.h"
#include "SkorvaApp.h"
#include "SkorvaGlobals.h"
#include "SkorvaParts.h"
#include "TestWorld.h"

namespace {

// Lets the event loop run for ms milliseconds.
void Settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Lets the event loop run until done() holds, for at most timeoutMs; done() at the end.
template <class Done>
bool SettleUntil(Done done, int timeoutMs = 20000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < timeoutMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// A click of the X server's pointer at a screen point; false without xdotool. The program
// has it once the X server's events that came after it were handled.
bool ClickAt(QPoint p) {
  const int pid = fw::StartProgram("/usr/bin/xdotool", {"mousemove", std::to_string(p.x()),
                                                        std::to_string(p.y()), "click", "1"});
  return pid >= 0 && fw::WaitForProgram(pid, 20000) == 0;
}

}  // namespace

// args: the picture. Prints one line per finding; exit 0 when all held.
QZ_CHILD_ROLE(editor) {
  if (args.empty()) return 2;
  if (::access("/usr/bin/openbox", X_OK) != 0 || ::access("/usr/bin/xdotool", X_OK) != 0) return 77;
  const int wm = fw::StartProgram("/usr/bin/openbox", {});
  if (wm < 0) return 77;
  fw::Sleep(700);
  int failed = 0;
  const auto check = [&](bool ok, const char* what) {
    std::printf("editor: %s %s\n", what, ok ? "yes" : "NO");
    failed += ok ? 0 : 1;
  };
  {
    RegisterSkorvaParts();
    g_bEditAllowed = true;
    qztest::LinkFeeder feeder;
    qztest::FeedChannel sine;
    sine.mnr = "1";
    sine.name = "Sinus";
    sine.unit = "V";
    sine.frequency = 64;
    sine.amplitude = 2;
    feeder.SetRate(1024);
    feeder.SetChannels({sine});
    feeder.Publish(false);
    std::string program = fw::ProgramPath();
    char* argv[] = {program.data(), nullptr};
    CSkorvaApp app;
    if (!app.Start(1, argv) || !app.GetMainFrame()) return 3;
    Settle(300);
    CMainFrame& frame = *app.GetMainFrame();
    frame.ShowWindow(fw::SW_SHOWNORMAL);
    CChildFrame* f = frame.CreateRecorder(6);
    auto* fft = f ? dynamic_cast<CChildWndDataViewFFT*>(f->GetView()) : nullptr;
    auto* fftFrame = dynamic_cast<CChildWndFrameFFT*>(f);
    if (!fft || !fftFrame) return 4;
    f->ShowWindow(fw::SW_SHOWMAXIMIZED);
    fft->AddKanal(0, fw::Point(0, 30000), true);
    fft->ResolveKanaele();
    Settle(500);
    frame.OnBroadcast(NOTIFY_STARTED, 0);
    for (int i = 0; i < 3; ++i) {
      feeder.Write(1024);
      frame.UpdateCycle();
    }
    fft->SendMessage(fw::WM_COMMAND, ID_FFT_AUTOSCALE, 0);
    Settle(300);

    fft->SelectRow(0);
    fft->SendMessage(fw::WM_COMMAND, ID_FFT_EDIT_BORDERLINE, 0);
    CBorderLineEditor* editor = fft->GetBorderLineEditor();
    check(editor && editor->Widget() && editor->Widget()->isVisible(), "shown");
    if (!editor) return 5;
    QWidget* w = editor->Widget();
    check(QWidget::mouseGrabber() == w, "holds the mouse");
    check(w->windowOpacity() < 0.7, "asked for translucency");
    QScreen* screen = QGuiApplication::primaryScreen();
    // A point of the editor's background, away from its points, lines and table, on the
    // screen once the window manager mapped the editor and it drew itself. A translucent
    // editor would never show its own colour there.
    QImage shot;
    QRgb inside = 0;
    QPoint at;
    const bool drawn = SettleUntil([&] {
      const QRect g(w->mapToGlobal(QPoint(0, 0)), w->size());
      at = QPoint(g.left() + g.width() / 3, g.bottom() - 6);
      shot = screen ? screen->grabWindow(0).toImage() : QImage();
      inside = shot.valid(at) ? shot.pixel(at) & 0xFFFFFF : 0;
      return inside == 0xFFC8C8u;
    });
    Settle(300);  // its points and lines too, for the picture
    shot = screen ? screen->grabWindow(0).toImage() : QImage();
    shot.save(QString::fromStdString(args[0]));
    std::printf("editor: background %06x at %d,%d\n", inside, at.x(), at.y());
    check(drawn, "opaque without a compositor");

    // The FFT window's "delete all" button, clicked with the X pointer while the editor holds
    // the mouse: the click goes to the editor. The X server hands the program its events in
    // order: once the editor closed by the click on its close box, the first click was
    // handled too.
    fw::ToolBar& bar = fftFrame->GetFFTBar();
    fw::Rect b;
    bar.GetItemRect(bar.CommandToIndex(ID_FFT_DELETE_ALL), &b);
    const QPoint button = bar.Widget()->mapToGlobal(QPoint(b.CenterPoint().x, b.CenterPoint().y));
    const fw::Point box = editor->GetCloseBox().CenterPoint();
    const QPoint closeBox = w->mapToGlobal(QPoint(box.x, box.y));
    check(ClickAt(button), "clicked with xdotool");
    check(ClickAt(closeBox), "clicked the close box");
    check(SettleUntil([&] { return fft->GetBorderLineEditor() == nullptr; }),
          "closed by its close box");
    check(fft->GetRowCount() == 1, "the click outside reached the editor only");
    check(fft->GetBorderLine(0).count == 2, "the line handed back");
    check(QWidget::mouseGrabber() == nullptr, "the mouse let go");
    check(ClickAt(button), "clicked again");
    check(SettleUntil([&] { return fft->GetRowCount() == 0; }),
          "the button works without the editor");
    app.Finish();
    Settle(100);
  }
  qztest::KillChild(wm);
  return failed == 0 ? 0 : 6;
}

TEST(FftScopeXvfb, TheBorderLineEditorIsOpaqueWithoutACompositorAndHoldsTheMouse) {
  if (!qztest::HaveXvfbRun()) GTEST_SKIP() << "xvfb-run is not installed";
  ::mkdir(QZ_SCREENS_DIR, 0755);
  const std::string png = std::string(QZ_SCREENS_DIR) + "/fft-borderline-editor.png";
  const std::string log = qztest::MakeTempDir("editor") + "/editor.log";
  const int rc = qztest::RunChildUnderXvfb("editor", {png}, "1024x768x24", log);
  const std::string text = qztest::ReadFile(log);
  if (rc == 77) GTEST_SKIP() << "no window manager (openbox) or xdotool";
  if (text.find("editor:") == std::string::npos)
    GTEST_SKIP() << "no X server could be started (exit " << rc << "): " << text;
  EXPECT_EQ(rc, 0) << text;
  EXPECT_EQ(text.find(" NO\n"), std::string::npos) << text;
}

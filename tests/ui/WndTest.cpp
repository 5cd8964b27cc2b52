// Windows on the message bus: messages from worker threads, sends, timers, the paint
// cycle with its backing image, input, and top-level windows other programs find.
#include <gtest/gtest.h>

#include <QImage>
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPaintEvent>
#include <QProcess>
#include <QTimer>
#include <QTest>
#include <QWidget>
#include <atomic>
#include <thread>
#include <vector>

#include "Dc.h"
#include "MessageBox.h"
#include "QtTestSupport.h"
#include "Resources.h"
#include "UiThread.h"
#include "Wnd.h"

using namespace fw;

namespace {

// Drives a Wnd subclass with messages, timers, painting and input, then compares what its handlers
// recorded with what was sent. Queued messages and timer ticks are handled only while this
// thread's event loop runs, so the tests pump it with ProcessEvents or WaitUntil before they look
// at the results. Where a worker thread or a second process waits for an answer, the loop has to
// run before the join or the exit check. Direct sends and UpdateWindow take effect before they
// return and are checked at once.
constexpr std::uint32_t WM_ACQ_END = WM_USER + 6;
constexpr std::uint32_t WM_ACQ_FILENO = WM_USER + 7;

class TestWindow : public Wnd {
public:
  std::vector<std::uintptr_t> timers;
  std::vector<std::uint32_t> input;
  std::vector<Point> points;
  std::vector<unsigned> keys, chars;
  int paints = 0;
  bool eraseSeen = false;

  // Fills only the top left corner, so a test can tell this paint's own pixels from the erased
  // background and from older drawing around them.
  void OnPaint() override {
    ++paints;
    PaintDc dc(this);
    eraseSeen = dc.EraseAsked();
    dc.SelectObject(Brush(RGB(255, 0, 0)));
    // Without a pen, Rectangle loses its outline as well as the excluded right and bottom edge, so
    // 11 gives pixels 0 to 9.
    dc.SelectStockObject(NULL_PEN);
    dc.Rectangle(0, 0, 11, 11);  // 10 x 10 red at the top left
  }
  void OnTimer(std::uintptr_t id) override { timers.push_back(id); }
  void OnLButtonDown(unsigned, Point pt) override {
    input.push_back(WM_LBUTTONDOWN);
    points.push_back(pt);
    // Taken on press and given back on release; the input test relies on no window holding the
    // capture after a full click.
    SetCapture();
  }
  void OnLButtonUp(unsigned, Point pt) override {
    input.push_back(WM_LBUTTONUP);
    points.push_back(pt);
    ReleaseCapture();
  }
  void OnKeyDown(unsigned vk, unsigned, unsigned) override { keys.push_back(vk); }
  void OnChar(unsigned ch, unsigned, unsigned) override { chars.push_back(ch); }
};

// Reads the pixel from a fresh rendering of the widget and not from the backing image, so it also
// covers the step from one to the other.
QRgb Shown(Wnd& w, int x, int y) { return w.Widget()->grab().toImage().pixel(x, y); }

}  // namespace

TEST(WndMessages, PostedFromAWorkerArriveOnTheWindowThreadInOrder) {
  TestWindow w;
  ASSERT_TRUE(w.Create(nullptr, Rect(0, 0, 100, 80), 0));
  std::vector<WParam> seen;
  std::vector<std::thread::id> threads;
  w.MapMessage(WM_ACQ_END, [&](WParam wp, LParam lp) -> LResult {
    seen.push_back(wp);
    threads.push_back(std::this_thread::get_id());
    // The second parameter is the first one negated, which shows that signed values survive the
    // queue: 3 arrives with -3.
    EXPECT_EQ(lp, -static_cast<LParam>(wp));
    return 0;
  });
  Hwnd h = w.GetSafeHwnd();
  ASSERT_NE(h, 0u);
  // The worker gets the handle by value and never touches the window object.
  std::thread worker([h] {
    for (WParam i = 0; i < 200; ++i) fw::PostMessage(h, WM_ACQ_END, i, -static_cast<LParam>(i));
  });
  // All 200 messages are posted before the loop first runs, and from here on the vectors are used
  // by this thread alone.
  worker.join();
  EXPECT_TRUE(seen.empty()) << "nothing runs before the event loop does";
  ASSERT_TRUE(qztest::WaitUntil([&] { return seen.size() == 200; }));
  for (WParam i = 0; i < 200; ++i) EXPECT_EQ(seen[i], i);
  for (auto t : threads) EXPECT_EQ(t, std::this_thread::get_id());
}

TEST(WndMessages, SendFromAWorkerWaitsForTheHandlersResult) {
  TestWindow w;
  ASSERT_TRUE(w.Create(nullptr, Rect(0, 0, 100, 80), 0));
  std::atomic<bool> handled{false};
  std::thread::id handlerThread;
  w.MapMessage(WM_ACQ_FILENO, [&](WParam wp, LParam) -> LResult {
    handlerThread = std::this_thread::get_id();
    handled = true;
    return static_cast<LResult>(wp * 2);
  });
  std::atomic<LResult> result{0};
  std::atomic<bool> sawHandled{false}, done{false};
  // Sets done last, so once the waiting thread sees it, result and sawHandled are already stored.
  std::thread worker([&] {
    result = w.SendMessage(WM_ACQ_FILENO, 21, 0);
    sawHandled = handled.load();
    done = true;
  });
  // Joining first would deadlock: the worker's send waits for a handler that needs this thread's
  // event loop.
  ASSERT_TRUE(qztest::WaitUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(result.load(), 42);
  EXPECT_TRUE(sawHandled.load());
  EXPECT_EQ(handlerThread, std::this_thread::get_id());
  // On the window's own thread a send is a direct call.
  handled = false;
  // No event loop runs between the call and the checks, so the result 5 * 2 = 10 can only come
  // from a direct call.
  EXPECT_EQ(w.SendMessage(WM_ACQ_FILENO, 5, 0), 10);
  EXPECT_TRUE(handled.load());
}

TEST(WndMessages, HandlersInTheMapAndVirtualsGetCommandsAndNotifications) {
  TestWindow w;
  ASSERT_TRUE(w.Create(nullptr, Rect(0, 0, 100, 80), 0));
  std::vector<int> commands;
  w.MapCommand(32815, [&] { commands.push_back(32815); });
  // One handler serves the whole range and is told which id came; 32872 lies inside 32869 to
  // 32875.
  w.MapCommandRange(32869, 32875, [&](int id) { commands.push_back(id); });
  // The negative number keeps the control's entry apart from the command ids in the same list.
  w.MapControl(1003, CBN_DROPDOWN, [&] { commands.push_back(-1003); });
  w.SendCommand(32815);
  w.SendCommand(32872);
  // The control id goes in the low word and the notification code in the high word; the next send
  // differs only in the code and must add nothing.
  w.SendMessage(WM_COMMAND, MakeLong(1003, CBN_DROPDOWN), 0);
  w.SendMessage(WM_COMMAND, MakeLong(1003, CBN_SELCHANGE), 0);  // not mapped
  EXPECT_EQ(commands, (std::vector<int>{32815, 32872, -1003}));
}

TEST(WndTimers, TimersFireByIdUntilKilled) {
  TestWindow w;
  ASSERT_TRUE(w.Create(nullptr, Rect(0, 0, 100, 80), 0));
  EXPECT_EQ(w.SetTimer(7, 5), 7u);
  // At least three and not exactly three, since several ticks may arrive before the condition is
  // looked at again.
  ASSERT_TRUE(qztest::WaitUntil([&] { return w.timers.size() >= 3; }));
  for (auto id : w.timers) EXPECT_EQ(id, 7u);
  EXPECT_TRUE(w.KillTimer(7));
  EXPECT_FALSE(w.KillTimer(7));
  std::size_t n = w.timers.size();
  // Keeps the loop running after the kill, so a timer that was still alive would add to the list.
  qztest::ProcessEvents(40);
  EXPECT_EQ(w.timers.size(), n);
}

TEST(WndPainting, InvalidateAndUpdateWindowPaintNowIntoTheBackingImage) {
  TestWindow w;
  ASSERT_TRUE(w.Create(nullptr, Rect(0, 0, 60, 40), WS_VISIBLE));
  w.SetBackgroundColor(RGB(0, 0, 255));
  qztest::ProcessEvents();
  // Counted only after the pending events have run, so paints left over from creation do not spoil
  // the comparison.
  int before = w.paints;
  w.Invalidate(true);
  w.UpdateWindow();
  EXPECT_EQ(w.paints, before + 1);
  EXPECT_TRUE(w.eraseSeen);
  QImage img = w.BackingSurface()->image;
  EXPECT_EQ(img.pixel(5, 5), qRgb(255, 0, 0));
  EXPECT_EQ(img.pixel(30, 30), qRgb(0, 0, 255));  // erased with the background
  // Nothing invalid: no paint.
  w.UpdateWindow();
  EXPECT_EQ(w.paints, before + 1);
  // Invalidate without erase keeps what was there outside the painted part.
  {
    // The green square covers x 40 to 49 and y 20 to 29, clear of the red corner, so only an erase
    // could remove it.
    ClientDc dc(&w);
    dc.FillSolidRect(Rect(40, 20, 50, 30), RGB(0, 255, 0));
  }
  w.Invalidate(false);
  w.UpdateWindow();
  EXPECT_FALSE(w.eraseSeen);
  EXPECT_EQ(w.BackingSurface()->image.pixel(45, 25), qRgb(0, 255, 0));
}

TEST(WndPainting, ClientContextDrawsOutsidePaintAndTheWidgetShowsIt) {
  TestWindow w;
  ASSERT_TRUE(w.Create(nullptr, Rect(0, 0, 80, 60), WS_VISIBLE));
  w.SetBackgroundColor(RGB(255, 255, 255));
  w.RedrawWindow();
  qztest::ProcessEvents();
  {
    // As a 10 ms cycle or a mouse handler would: draw now, erase the mark by drawing it again.
    ClientDc dc(&w);
    // The mode stores the inverse of pen XOR pixel. The black pen on white gives 255 XOR 0 = 255,
    // inverted 0, so black; a second pass over black gives 0, inverted 255, so white again.
    dc.SetROP2(R2_NOTXORPEN);
    dc.MoveTo(40, 0);
    // Runs far past the 60 pixel high window, so the drawing has to be clipped.
    dc.LineTo(40, 1000);
  }
  qztest::ProcessEvents();
  EXPECT_EQ(Shown(w, 40, 30), qRgb(0, 0, 0));
  {
    ClientDc dc(&w);
    dc.SetROP2(R2_NOTXORPEN);
    dc.MoveTo(40, 0);
    dc.LineTo(40, 1000);
  }
  qztest::ProcessEvents();
  EXPECT_EQ(Shown(w, 40, 30), qRgb(255, 255, 255));
  EXPECT_EQ(Shown(w, 5, 5), qRgb(255, 0, 0));  // the paint's rectangle is still there
}

// The parts of a widget that Qt is asked to paint.
class PaintRegions : public QObject {
public:
  QRegion asked;
  int events = 0;
  // Adds up the regions over all paint events, and returns false so that the widget still handles
  // each event itself.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      asked += static_cast<QPaintEvent*>(e)->region();
      ++events;
    }
    return false;
  }
};

TEST(WndPainting, AClientContextHasOnlyWhatItDrewShownAgain) {
  TestWindow w;
  ASSERT_TRUE(w.Create(nullptr, Rect(0, 0, 400, 300), WS_VISIBLE));
  w.SetBackgroundColor(RGB(255, 255, 255));
  w.RedrawWindow();
  qztest::ProcessEvents();
  PaintRegions seen;
  // Installed after the first paints have settled, so only repaints caused by the contexts below
  // are counted.
  w.Widget()->installEventFilter(&seen);
  {
    // A trace's new column in two rows, as a data window draws each tick.
    ClientDc dc(&w);
    dc.MoveTo(200, 20);
    // The end point is not drawn: the line covers y 20 to 59, which is the 40 pixel high region
    // checked below.
    dc.LineTo(200, 60);
    dc.MoveTo(200, 220);
    dc.LineTo(200, 260);
  }
  qztest::ProcessEvents();
  ASSERT_GT(seen.events, 0);
  // Nothing may remain of the column once the repainted region is taken away; the region itself
  // may be larger.
  EXPECT_TRUE((QRegion(200, 20, 1, 40) - seen.asked).isEmpty());
  EXPECT_TRUE((QRegion(200, 220, 1, 40) - seen.asked).isEmpty());
  long long area = 0;
  for (const QRect& r : seen.asked) area += static_cast<long long>(r.width()) * r.height();
  // The limit is 6000 of 120000 pixels, while the two columns need only 80, which leaves room for
  // margins.
  EXPECT_LT(area, 400 * 300 / 20) << "not the whole window";
  EXPECT_EQ(Shown(w, 200, 40), qRgb(0, 0, 0));
  // A context that draws nothing asks for no paint at all.
  seen.events = 0;
  { ClientDc dc(&w); }
  qztest::ProcessEvents();
  EXPECT_EQ(seen.events, 0);
  w.Widget()->removeEventFilter(&seen);
}

TEST(WndInput, MouseAndKeysArriveAsMessagesInClientCoordinates) {
  TestWindow parent;
  ASSERT_TRUE(parent.Create(nullptr, Rect(0, 0, 200, 150), WS_VISIBLE));
  TestWindow child;
  ASSERT_TRUE(child.Create(&parent, Rect(50, 40, 150, 140), WS_CHILD | WS_VISIBLE, 5));
  EXPECT_EQ(child.GetParent(), &parent);
  EXPECT_EQ(parent.GetDlgItem(5), &child);
  qztest::ProcessEvents();
  // The point is relative to the child; in the parent it would be (60, 60), so a handler given
  // parent coordinates would fail the check.
  QTest::mouseClick(child.Widget(), Qt::LeftButton, {}, QPoint(10, 20));
  EXPECT_EQ(child.input, (std::vector<std::uint32_t>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
  ASSERT_EQ(child.points.size(), 2u);
  EXPECT_EQ(child.points[0], Point(10, 20));
  EXPECT_TRUE(parent.input.empty()) << "a child's mouse input stays with it";
  EXPECT_EQ(Wnd::GetCapture(), nullptr);
  child.SetFocus();
  QTest::keyClick(child.Widget(), Qt::Key_F8);
  QTest::keyClick(child.Widget(), Qt::Key_A);
  QTest::keyClick(child.Widget(), Qt::Key_Plus, Qt::KeypadModifier);
  // F8 gives a key but no character, so there are three keys and two characters. The key code for
  // A is the capital letter even though the character typed is small.
  EXPECT_EQ(child.keys, (std::vector<unsigned>{VK_F1 + 7, 'A', VK_ADD}));
  EXPECT_EQ(child.chars, (std::vector<unsigned>{'a', '+'}));
}

TEST(WndBus, ReachableTopLevelWindowsAreFoundAndBroughtToFront) {
  TestWindow w;
  ASSERT_TRUE(
      w.Create(nullptr, Rect(0, 0, 100, 80), 0, 0, WindowInfo{"UiTestWnd", "Ui test", true}));
  EXPECT_EQ(FindWindow("UiTestWnd"), w.GetSafeHwnd());
  std::uint32_t msg = RegisterWindowMessage("UiTestBroadcast");
  ASSERT_NE(msg, 0u);
  std::vector<WParam> codes;
  w.MapMessage(msg, [&](WParam code, LParam) -> LResult {
    codes.push_back(code);
    return 0;
  });
  // Other reachable windows on the bus may be counted too, so the test asks for at least one.
  EXPECT_GE(BroadcastMessage(msg, 15, 0), 1);
  ASSERT_TRUE(qztest::WaitUntil([&] { return !codes.empty(); }));
  EXPECT_EQ(codes.front(), 15u);
  EXPECT_TRUE(fw::PostMessage(w.GetSafeHwnd(), WM_FW_BRINGTOFRONT, 0, 0));
  // The window was created without WS_VISIBLE, so its becoming visible shows that the posted
  // message was handled.
  ASSERT_TRUE(qztest::WaitUntil([&] { return w.IsWindowVisible(); }));
  w.DestroyWindow();
  EXPECT_EQ(FindWindow("UiTestWnd"), 0u);
  EXPECT_FALSE(IsWindow(w.GetSafeHwnd()));
}

TEST(WndLifetime, DestroyingSendsDestroyAndForgetsTheHandle) {
  // Held by pointer so that the object can be deleted while a message to it is still queued.
  auto w = std::make_unique<TestWindow>();
  ASSERT_TRUE(w->Create(nullptr, Rect(0, 0, 100, 80), 0));
  bool destroyed = false;
  w->MapMessage(WM_DESTROY, [&](WParam, LParam) -> LResult {
    destroyed = true;
    return 0;
  });
  Hwnd h = w->GetSafeHwnd();
  fw::PostMessage(h, WM_ACQ_END, 0, 0);  // still queued when the window goes
  EXPECT_TRUE(w->DestroyWindow());
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(Wnd::FromHandle(h), nullptr);
  // The object is gone before the loop runs again; delivering the queued message now would reach
  // freed memory.
  w.reset();
  qztest::ProcessEvents(5);  // the dropped message reaches nobody
  EXPECT_FALSE(fw::PostMessage(h, WM_ACQ_END, 0, 0));
}

TEST(WndMessageBox, AWorkersBoxIsShownOnTheWindowThreadAndAnswered) {
  qztest::DialogRecorder rec;
  // Queued before the worker starts, so the box cannot come up ahead of its answer.
  rec.AnswerNext(IDNO);
  std::atomic<int> answer{0};
  std::atomic<bool> done{false};
  std::thread::id shownOn;
  std::thread worker([&] {
    // The literal is split because a hex escape takes every hex digit that follows, and the b and
    // e of the next part would be read into it.
    answer = fw::MessageBox(nullptr,
                            "Messdatensatz an Zarvesk \xFC"
                            "bertragen",
                            {}, MB_YESNO | MB_ICONQUESTION);
    done = true;
  });
  ASSERT_TRUE(qztest::WaitUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(answer.load(), IDNO);
  auto boxes = rec.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(boxes[0].onUiThread);
  EXPECT_EQ(boxes[0].text,
            "Messdatensatz an Zarvesk \xFC"
            "bertragen");
  EXPECT_EQ(boxes[0].type, MB_YESNO | MB_ICONQUESTION);
  // The worker passed an empty caption, and the box falls back to this one.
  EXPECT_EQ(boxes[0].caption, "QzTest");
  // Without an answer queued, a box gets the answer of its "Cancel".
  EXPECT_EQ(fw::MessageBox("x", MB_YESNOCANCEL), IDCANCEL);
  EXPECT_EQ(fw::MessageBox("y", MB_OK), IDOK);
}

TEST(WndBus, AnotherProgramSendsAndPostsToAReachableWindow) {
  TestWindow w;
  ASSERT_TRUE(w.Create(nullptr, Rect(0, 0, 100, 80), 0, 0, WindowInfo{"UiPeerWnd", "peer", true}));
  std::uint32_t msg = RegisterWindowMessage("UiPeerMessage");
  std::vector<WParam> got;
  w.MapMessage(msg, [&](WParam v, LParam) -> LResult {
    got.push_back(v);
    return static_cast<LResult>(2 * v);
  });
  QProcess peer;
  peer.start(QString::fromUtf8(BUS_PEER_PATH), {"UiPeerWnd", "UiPeerMessage", "21"});
  ASSERT_TRUE(peer.waitForStarted(5000));
  // The answer comes from this thread's event loop, which must keep running meanwhile.
  ASSERT_TRUE(qztest::WaitUntil([&] { return peer.state() == QProcess::NotRunning; }, 10000));
  EXPECT_EQ(peer.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
  // A posted message needs no answer, so the peer may have exited before it is handled here.
  ASSERT_TRUE(qztest::WaitUntil([&] { return got.size() == 2; }));
  EXPECT_EQ(got, (std::vector<WParam>{21, 1000}));
}

TEST(WndMessageBox, TheRealBoxHasTheButtonsOfTheLanguageAndGivesTheAnswer) {
  SetUiLanguage(Language::German);
  QStringList buttons;
  QString text;
  // Armed before the call below, which blocks; the timer then fires inside the box's own event
  // loop.
  QTimer::singleShot(20, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    text = box->text();
    for (QAbstractButton* b : box->buttons()) buttons << b->text();
    // A second loop, so that every label is recorded before the click closes the box.
    for (QAbstractButton* b : box->buttons())
      if (b->text() == QStringLiteral("&Nein")) b->click();
  });
  int answer = fw::MessageBox(nullptr, "Diesen Kanal l\xF6schen?", "Tolvar",
                              MB_YESNOCANCEL | MB_ICONQUESTION);
  EXPECT_EQ(answer, IDNO);
  EXPECT_EQ(text, QString::fromUtf8("Diesen Kanal löschen?"));
  // The order of the buttons depends on the platform's style, so only the set of labels is
  // compared.
  buttons.sort();
  EXPECT_EQ(buttons, (QStringList{"&Ja", "&Nein", "Abbrechen"}));
}

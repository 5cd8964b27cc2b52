// Frames: MDI child frames (create, activate, tile, maximise, destroy), frameless children
// placed by their owner, placement as text and its restore, full-screen mode, top-level
// frames with a view, owned pop-ups, splash-style and translucent windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTest>

#include "CommandIds.h"
#include "Dc.h"
#include "Edit.h"
#include "NotesIds.h"
#include "DocViewFixture.h"

using namespace fw;
using docviewtest::NotesRun;
using docviewtest::Settle;

namespace {

class CountingChild : public MdiChildWnd {
public:
  int activations = 0, deactivations = 0;
  void OnMDIActivate(bool on, MdiChildWnd* a, MdiChildWnd* d) override {
    (on ? activations : deactivations)++;
    MdiChildWnd::OnMDIActivate(on, a, d);
  }
};

CountingChild* NewChild(MdiFrameWnd& mdi, const std::string& title,
                        std::uint32_t style = WS_OVERLAPPEDWINDOW) {
  auto* c = new CountingChild;
  if (!c->Create(title, style, {}, &mdi)) {
    delete c;
    return nullptr;
  }
  c->SetAutoDelete(true);
  c->InitialUpdateFrame(nullptr, true);
  return c;
}

QRect Geo(MdiChildWnd* c) { return c->SubWindow()->geometry(); }

}  // namespace

TEST(Mdi, ChildFramesAreCreatedActivatedTiledMaximisedAndDestroyed) {
  docviewtest::Hooks hooks;
  NotesRun run;
  ASSERT_TRUE(run.ok);
  MdiFrameWnd& mdi = run.frame();
  mdi.ShowWindow(SW_SHOW);
  mdi.MoveWindow(0, 0, 900, 620);
  Settle();
  CountingChild* a = NewChild(mdi, "A");
  CountingChild* b = NewChild(mdi, "B");
  CountingChild* c = NewChild(mdi, "C");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(mdi.GetChildren().size(), 3u);
  EXPECT_EQ(mdi.MDIGetActive(), c);
  mdi.MDIActivate(a);
  EXPECT_EQ(mdi.MDIGetActive(), a);
  EXPECT_GE(a->activations, 2);
  EXPECT_GE(c->deactivations, 1);
  EXPECT_EQ(a->GetParentFrame(), &mdi);

  QRect area = mdi.Area()->viewport()->rect();
  mdi.SendMessage(WM_COMMAND, ID_WINDOW_TILE_HORZ, 0);
  // One below the other, each the full width.
  EXPECT_EQ(Geo(a).width(), area.width());
  EXPECT_EQ(Geo(b).top(), Geo(a).bottom() + 1);
  EXPECT_EQ(Geo(c).top(), Geo(b).bottom() + 1);
  EXPECT_NEAR(Geo(a).height(), area.height() / 3, 1);
  mdi.MDITile(MDITILE_VERTICAL);
  EXPECT_EQ(Geo(b).left(), Geo(a).right() + 1);
  EXPECT_EQ(Geo(c).height(), area.height());

  mdi.MDIMaximize(b);
  bool maximized = false;
  EXPECT_TRUE(b->IsZoomed());
  mdi.MDIActivate(b);
  EXPECT_EQ(mdi.MDIGetActive(&maximized), b);
  EXPECT_TRUE(maximized);
  EXPECT_FALSE(mdi.IsZoomed());  // the child is maximised, not the main window
  b->ShowWindow(SW_RESTORE);
  EXPECT_FALSE(b->IsZoomed());

  // The active child goes: another one becomes active; MDINext goes round.
  b->DestroyWindow();
  Settle();
  EXPECT_EQ(mdi.GetChildren().size(), 2u);
  MdiChildWnd* now = mdi.MDIGetActive();
  EXPECT_TRUE(now == a || now == c);
  mdi.MDIActivate(a);
  mdi.MDINext();
  EXPECT_EQ(mdi.MDIGetActive(), c);
  mdi.MDINext();
  EXPECT_EQ(mdi.MDIGetActive(), a);
  // Closing the main window takes the children along (and their objects).
  mdi.DestroyWindow();
  Settle();
  EXPECT_TRUE(FrameWnd::AllFrames().size() <= 1u);
}

TEST(Mdi, FramelessChildrenArePlacedByTheirOwner) {
  docviewtest::Hooks hooks;
  NotesRun run;
  ASSERT_TRUE(run.ok);
  MdiFrameWnd& mdi = run.frame();
  mdi.ShowWindow(SW_SHOW);
  mdi.MoveWindow(0, 0, 800, 600);
  MdiChildWnd* f = NewChild(mdi, "form", WS_CHILD);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->SubWindow()->windowFlags() & Qt::FramelessWindowHint);
  f->MoveWindow(10, 20, 300, 200);
  EXPECT_EQ(Geo(f), QRect(10, 20, 300, 200));
  Rect client = f->GetClientRect();
  EXPECT_EQ(client, Rect(0, 0, 300, 200));  // no title bar, no border
  WindowPlacement wp;
  ASSERT_TRUE(f->GetWindowPlacement(&wp));
  EXPECT_EQ(wp.rcNormalPosition, Rect(10, 20, 310, 220));
  EXPECT_EQ(RectToText(wp.rcNormalPosition), "10,20,310,220");
  // Maximised and restored: the normal place is kept.
  f->ShowWindow(SW_SHOWMAXIMIZED);
  ASSERT_TRUE(f->GetWindowPlacement(&wp));
  EXPECT_EQ(wp.showCmd, SW_SHOWMAXIMIZED);
  EXPECT_EQ(wp.rcNormalPosition, Rect(10, 20, 310, 220));
  wp.showCmd = SW_SHOWNORMAL;
  wp.rcNormalPosition = Rect(40, 50, 240, 150);
  ASSERT_TRUE(f->SetWindowPlacement(&wp));
  EXPECT_EQ(Geo(f), QRect(40, 50, 200, 100));
}

TEST(Placement, TextsAndTheRestoreOfATopLevelFrame) {
  struct Case {
    const char* text;
    bool ok;
    Rect r;
  } cases[] = {
      {"10,20,30,40", true, Rect(10, 20, 30, 40)},
      {"0010 0020 0500 0400", true, Rect(10, 20, 500, 400)},  // the "%04d %04d %04d %04d" form
      {"-8,-8,1032,776", true, Rect(-8, -8, 1032, 776)},
      {"1,2,3", false, {}},
      {"1,2,3,4,5", false, {}},
      {"a,b,c,d", false, {}},
      {"", false, {}},
      {"99999999,0,0,0", false, {}},
  };
  for (const Case& c : cases) {
    Rect r(7, 7, 7, 7);
    EXPECT_EQ(RectFromText(c.text, &r), c.ok) << c.text;
    EXPECT_EQ(r, c.ok ? c.r : Rect(7, 7, 7, 7)) << c.text;
  }

  docviewtest::Hooks hooks;
  NotesRun run;
  ASSERT_TRUE(run.ok);
  FrameWnd& f = run.frame();
  WindowPlacement wp;
  wp.showCmd = SW_SHOWNORMAL;
  wp.rcNormalPosition = Rect(50, 60, 850, 660);
  ASSERT_TRUE(f.SetWindowPlacement(&wp));
  Settle();
  WindowPlacement got;
  ASSERT_TRUE(f.GetWindowPlacement(&got));
  EXPECT_EQ(got.showCmd, SW_SHOWNORMAL);
  EXPECT_EQ(got.rcNormalPosition.Width(), 800);
  EXPECT_EQ(got.rcNormalPosition.Height(), 600);
  wp.showCmd = SW_SHOWMAXIMIZED;
  ASSERT_TRUE(f.SetWindowPlacement(&wp));
  Settle();
  EXPECT_TRUE(f.IsZoomed());
  ASSERT_TRUE(f.GetWindowPlacement(&got));
  EXPECT_EQ(got.showCmd, SW_SHOWMAXIMIZED);
  EXPECT_EQ(got.rcNormalPosition.Width(), 800);
  // Minimised while maximised: it will come back maximised.
  wp.showCmd = SW_SHOWMINIMIZED;
  wp.flags = WPF_RESTORETOMAXIMIZED;
  ASSERT_TRUE(f.SetWindowPlacement(&wp));
  Settle();
  ASSERT_TRUE(f.GetWindowPlacement(&got));
  EXPECT_EQ(got.showCmd, SW_SHOWMINIMIZED);
  EXPECT_TRUE(got.flags & WPF_RESTORETOMAXIMIZED);
}

TEST(Frames, FullScreenAndBack) {
  docviewtest::Hooks hooks;
  NotesRun run;
  ASSERT_TRUE(run.ok);
  notes::MainFrame& f = run.frame();
  f.ShowWindow(SW_SHOW);
  f.MoveWindow(30, 40, 700, 500);
  Settle();
  Rect before;
  f.GetWindowRect(&before);
  f.SetFullScreen(true);
  Settle();
  EXPECT_TRUE(f.IsFullScreen());
  EXPECT_FALSE(f.IsBarShown(&f.toolBar));
  EXPECT_FALSE(f.IsBarShown(&f.statusBar));
  EXPECT_TRUE(f.MainWindow()->isFullScreen());
  f.SetFullScreen(false);
  Settle();
  EXPECT_FALSE(f.IsFullScreen());
  EXPECT_TRUE(f.IsBarShown(&f.toolBar));
  EXPECT_TRUE(f.IsBarShown(&f.statusBar));
  Rect after;
  f.GetWindowRect(&after);
  EXPECT_EQ(after, before);
  // A frame whose caption goes (the system's own full-screen way): no title bar.
  f.ModifyStyle(WS_CAPTION, WS_POPUP);
  EXPECT_TRUE(f.MainWindow()->windowFlags() & Qt::FramelessWindowHint);
  f.ModifyStyle(WS_POPUP, WS_CAPTION);
  EXPECT_FALSE(f.MainWindow()->windowFlags() & Qt::FramelessWindowHint);
}

namespace {

class ViewerView : public View {
public:
  int commands = 0;
  ViewerView() {
    MapCommand(ID_NOTES_ADD, [this] { ++commands; });
  }
  void OnDraw(Dc* dc) override { dc->TextOut(2, 2, "CAN"); }
};

class ViewerFrame : public FrameWnd {
public:
  bool PreCreateWindow(CreateStruct& cs) override {
    cs.className = "QzViewerWnd";
    return true;
  }
};

}  // namespace

TEST(Frames, ATopLevelFrameWithItsViewAndCommands) {
  docviewtest::Hooks hooks;
  NotesRun run;
  ASSERT_TRUE(run.ok);
  ViewerFrame viewer;
  CreateContext ctx;
  ctx.newView = [] { return std::make_unique<ViewerView>(); };
  ASSERT_TRUE(viewer.Create("CANViewer", WS_OVERLAPPEDWINDOW, {}, nullptr, 0, &ctx));
  viewer.InitialUpdateFrame(nullptr, true);
  auto* view = dynamic_cast<ViewerView*>(viewer.GetActiveView());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(viewer.MainWindow()->centralWidget(), view->Widget());
  EXPECT_EQ(viewer.GetWindowText(), "CANViewer");
  // Reached by its class through the bus; commands go to its view, then the application.
  EXPECT_EQ(FindWindow("QzViewerWnd"), viewer.GetSafeHwnd());
  viewer.PostMessage(WM_COMMAND, ID_NOTES_ADD, 0);
  int docs = run.app().GetOpenDocumentCount();
  viewer.PostMessage(WM_COMMAND, ID_FILE_NEW, 0);
  Settle();
  EXPECT_EQ(view->commands, 1);
  EXPECT_EQ(run.app().GetOpenDocumentCount(), docs + 1);
  // A second view with a control: the focus in the control makes that view the active one.
  ViewBase* second = viewer.CreateView(&ctx, 1234);
  ASSERT_NE(second, nullptr);
  Edit field;
  ASSERT_TRUE(field.Create(WS_CHILD | WS_VISIBLE, Rect(2, 2, 80, 20), second->GetViewWnd(), 77));
  field.SetFocus();
  EXPECT_TRUE(qztest::WaitUntil([&] { return viewer.GetActiveView() == second; }, 2000));
  view->SetFocus();
  EXPECT_TRUE(qztest::WaitUntil([&] { return viewer.GetActiveView() == view; }, 2000));
  // Closing a frame that is not the main window closes only it.
  viewer.SendMessage(WM_CLOSE, 0, 0);
  Settle();
  EXPECT_FALSE(viewer.IsCreated());
  EXPECT_TRUE(run.frame().IsCreated());
}

namespace {

// An application whose first look at input hides a splash window, as the display does.
class SplashApp : public App {
public:
  SplashApp() : App("QzSplashTest") {}
  Wnd* splash = nullptr;
  bool PreTranslateMessage(Msg& m) override {
    if (splash && splash->IsCreated() &&
        (m.message == WM_LBUTTONDOWN || m.message == WM_KEYDOWN || m.message == WM_RBUTTONDOWN)) {
      splash->DestroyWindow();
      return true;  // the click that hid it does nothing else
    }
    return false;
  }
};

class ClickWnd : public Wnd {
public:
  int clicks = 0;
  void OnLButtonDown(unsigned, Point) override { ++clicks; }
};

}  // namespace

TEST(Popups, OwnedPopupsSplashWindowsAndTranslucency) {
  docviewtest::Hooks hooks;
  SplashApp app;
  char name[] = "qz_splash";
  char* argv[] = {name, nullptr};
  ASSERT_TRUE(app.Start(1, argv));
  FrameWnd frame;
  ASSERT_TRUE(frame.Create("Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, Rect(100, 100, 700, 500)));
  app.SetMainWnd(&frame);
  ClickWnd area;
  ASSERT_TRUE(area.Create(&frame, Rect(0, 0, 400, 300), WS_CHILD | WS_VISIBLE, IDW_PANE_FIRST));
  frame.RecalcLayout();

  // A modeless window owned by the frame: a window of its own above it.
  Wnd pos;
  ASSERT_TRUE(pos.Create(&frame, Rect(10, 100, 200, 200), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, {},
                         "MNR Pos"));
  EXPECT_TRUE(pos.Widget()->isWindow());
  EXPECT_EQ(pos.Widget()->parentWidget(), frame.Widget());
  EXPECT_EQ(pos.GetWindowText(), "MNR Pos");
  EXPECT_FALSE(pos.Widget()->windowFlags() & Qt::FramelessWindowHint);

  // A splash window: no title bar, centred over its owner, gone at the first click.
  Wnd splash;
  ASSERT_TRUE(splash.Create(&frame, Rect(0, 0, 200, 100), WS_POPUP | WS_VISIBLE));
  EXPECT_TRUE(splash.Widget()->windowFlags() & Qt::FramelessWindowHint);
  splash.CenterWindow();
  Settle();
  Rect fr, sr;
  frame.GetWindowRect(&fr);
  splash.GetWindowRect(&sr);
  EXPECT_NEAR(sr.CenterPoint().x, fr.CenterPoint().x, 2);
  EXPECT_NEAR(sr.CenterPoint().y, fr.CenterPoint().y, 2);
  app.splash = &splash;
  QTest::mouseClick(area.Widget(), Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_FALSE(splash.IsCreated());
  EXPECT_EQ(area.clicks, 0);
  QTest::mouseClick(area.Widget(), Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(area.clicks, 1);

  // Translucent where the window system can; child windows cannot be.
  EXPECT_TRUE(pos.SetLayeredWindowAttributes(0, 160, LWA_ALPHA));
  EXPECT_TRUE(pos.GetExStyle() & WS_EX_LAYERED);
  EXPECT_NEAR(pos.Widget()->windowOpacity(), 160 / 255.0, 0.01);
  EXPECT_FALSE(area.SetLayeredWindowAttributes(0, 160, LWA_ALPHA));

  // Owned windows go with their owner.
  frame.DestroyWindow();
  Settle();
  EXPECT_FALSE(pos.IsCreated());
  app.Finish();
}

TEST(Frames, AFormViewFitsItsFrameToTheForm) {
  docviewtest::Hooks hooks;
  NotesRun run;
  ASSERT_TRUE(run.ok);
  run.frame().ShowWindow(SW_SHOW);
  run.frame().MoveWindow(0, 0, 1000, 700);
  run.app().OnFileNew();
  Settle();
  notes::NotesForm* form = run.Form();
  ASSERT_NE(form, nullptr);
  auto* child = dynamic_cast<MdiChildWnd*>(form->GetParentFrame());
  ASSERT_NE(child, nullptr);
  Size total = form->GetTotalSize();
  ASSERT_GT(total.cx, 100);
  // Only smaller: a frame that is too small stays as it is.
  child->MoveWindow(0, 0, total.cx / 2, total.cy / 2);
  Settle();
  QSize small = child->SubWindow()->size();
  form->ResizeParentToFit(true);
  Settle();
  EXPECT_EQ(child->SubWindow()->size(), small);
  // Exactly: the form's client area is the form.
  form->ResizeParentToFit(false);
  Settle();
  Rect client = form->GetClientRect();
  EXPECT_EQ(client.Width(), total.cx);
  EXPECT_EQ(client.Height(), total.cy);
  child->MoveWindow(0, 0, total.cx * 2, total.cy * 2);
  Settle();
  form->ResizeParentToFit(true);
  Settle();
  client = form->GetClientRect();
  EXPECT_EQ(client.Width(), total.cx);
}

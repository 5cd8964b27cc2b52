// The splash shows the program's picture and version when the display starts, goes after
// a second or at the first key or click (which it takes for itself), and "/nologo" keeps
// it away.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "ChildWndDataViewTime.h"
#include "DisplayRun.h"
#include "KXDLL.h"
#include "KombiFixture.h"
#include "QtTestSupport.h"
#include "SplashWnd.h"

using kombitest::Post;

TEST(Splash, ShowsAtStartAndTakesTheFirstClick) {
  disptest::UseWholeDisplay();
  KX_Run(false);
  qztest::DialogRecorder boxes;
  disptest::DisplayRun run(std::vector<std::string>{});
  ASSERT_TRUE(run.ok);
  CSplashWnd* splash = CSplashWnd::GetCurrent();
  ASSERT_NE(splash, nullptr);
  EXPECT_TRUE(splash->IsWindowVisible());
  fw::Rect r;
  splash->GetWindowRect(&r);
  EXPECT_GT(r.Width(), 100);

  // A click on a diagram of a combined page hides the splash and does nothing else.
  CChildFrame* f = run.frame().CreateRecorder(1);
  ASSERT_NE(f, nullptr);
  auto* page = dynamic_cast<CChildWndDataViewTime*>(f->GetView());
  ASSERT_NE(page, nullptr);
  const int n = page->CreateDiagramm(0);
  {
    fw::ClientDc dc(page);
    page->GetDiagramm(n)->SetPosition({10, 10, 110, 110}, &dc);
  }
  ASSERT_EQ(CSplashWnd::GetCurrent(), splash) << "still within its second";
  Post(*page, QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton, Qt::LeftButton);
  Post(*page, QEvent::MouseButtonRelease, {50, 50}, Qt::LeftButton, Qt::NoButton);
  qztest::ProcessEvents(50);
  EXPECT_EQ(CSplashWnd::GetCurrent(), nullptr);
  EXPECT_EQ(page->GetTrackedDiagramm(), -1) << "the click went to the splash";

  // The next click is the page's.
  Post(*page, QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton, Qt::LeftButton);
  Post(*page, QEvent::MouseButtonRelease, {50, 50}, Qt::LeftButton, Qt::NoButton);
  EXPECT_TRUE(qztest::WaitUntil([&] { return page->GetTrackedDiagramm() == n; }));
}

TEST(Splash, GoesByItselfAndNotAtAllWithNoLogo) {
  disptest::UseWholeDisplay();
  KX_Run(false);
  qztest::DialogRecorder boxes;
  {
    disptest::DisplayRun run(std::vector<std::string>{});
    ASSERT_TRUE(run.ok);
    ASSERT_NE(CSplashWnd::GetCurrent(), nullptr);
    EXPECT_TRUE(qztest::WaitUntil([] { return CSplashWnd::GetCurrent() == nullptr; }, 10000));
  }
  disptest::DisplayRun run(std::vector<std::string>{"/nologo"});
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(CSplashWnd::GetCurrent(), nullptr);
  // A key in the program is not taken when no splash shows.
  fw::Msg key{};
  key.message = fw::WM_KEYDOWN;
  EXPECT_FALSE(CSplashWnd::PreTranslateAppMessage(key));
}

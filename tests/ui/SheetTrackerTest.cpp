// Property sheets (pages built when first shown, values taken when a page is left and at
// OK, a refused value keeping its page and the sheet open, Enter and Esc in a page) and
// the rectangle tracker (hit test, handles, a move and a resize by mouse, Esc).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <vector>

#include "DataExchange.h"
#include "Dc.h"
#include "PropertySheet.h"
#include "QtTestSupport.h"
#include "RectTracker.h"
#include "Resources.h"
#include "TestIds.h"
#include "Wnd.h"

using namespace fw;

namespace {

class RangePage : public PropertyPage {
public:
  RangePage() : PropertyPage(IDD_PAGE_RANGE) {}
  int m_value = 10;
  int inits = 0;
  bool OnInitDialog() override {
    ++inits;
    return PropertyPage::OnInitDialog();
  }
  void DoDataExchange(DataExchange* dx) override {
    DDX_Text(dx, IDC_PAGE_VALUE, m_value);
    DDV_MinMaxInt(dx, m_value, 1, 50);
  }
};

class NamePage : public PropertyPage {
public:
  NamePage() : PropertyPage(IDD_PAGE_NAME) {}
  std::string m_name = "Druck";
  void DoDataExchange(DataExchange* dx) override { DDX_Text(dx, IDC_PAGE_NAME, m_name); }
};

QTabWidget* Tabs(PropertySheet& s) { return s.Widget()->findChild<QTabWidget*>(); }

}  // namespace

TEST(PropertySheet, PagesAreBuiltWhenShownAndTakeTheirValuesAtOk) {
  SetUiLanguage(Language::English);
  qztest::DialogRecorder rec;
  RangePage range;
  NamePage name;
  name.SetTitle("Kanal 1");
  PropertySheet sheet("Eigenschaften");
  sheet.AddPage(&range);
  sheet.AddPage(&name);
  int step = 0;
  QTimer timer;
  // Each step once: the checks below run nested event loops of their own.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (!sheet.IsCreated()) return;
    QTabWidget* tabs = Tabs(sheet);
    ASSERT_NE(tabs, nullptr);
    if (step == 0) {
      step = 1;
      EXPECT_EQ(sheet.GetWindowText(), "Eigenschaften");
      EXPECT_EQ(tabs->tabText(0).toStdString(), "Range");  // the template's caption
      EXPECT_EQ(tabs->tabText(1).toStdString(), "Kanal 1");
      EXPECT_TRUE(range.IsCreated());
      EXPECT_FALSE(name.IsCreated()) << "a page is built when it is first shown";
      EXPECT_EQ(range.GetDlgItemText(IDC_PAGE_VALUE), "10");
      // A refused value keeps the page: the tab does not change.
      range.SetDlgItemText(IDC_PAGE_VALUE, "51");
      tabs->setCurrentIndex(1);
      EXPECT_EQ(sheet.GetActiveIndex(), 0);
      EXPECT_EQ(tabs->currentIndex(), 0);
      EXPECT_EQ(rec.MessageBoxCount(), 1u);
      range.SetDlgItemText(IDC_PAGE_VALUE, "42");
      tabs->setCurrentIndex(1);
      EXPECT_EQ(sheet.GetActiveIndex(), 1);
      EXPECT_TRUE(name.IsCreated());
      EXPECT_EQ(range.m_value, 42) << "taken when the page was left";
      EXPECT_EQ(name.GetDlgItemText(IDC_PAGE_NAME), "Druck");
      name.SetDlgItemText(IDC_PAGE_NAME, "Temperatur");
      // Enter in a page presses the sheet's OK.
      name.GetDlgItem(IDC_PAGE_NAME)->SetFocus();
      QTest::keyClick(name.GetDlgItem(IDC_PAGE_NAME)->Widget(), Qt::Key_Return);
    }
  });
  timer.start(5);
  EXPECT_EQ(sheet.DoModal(), IDOK);
  EXPECT_EQ(step, 1);
  EXPECT_EQ(range.m_value, 42);
  EXPECT_EQ(name.m_name, "Temperatur");
  EXPECT_FALSE(range.IsCreated()) << "the pages' windows go with the sheet";
  EXPECT_EQ(range.inits, 1);

  // Again: the pages are built anew from their members; OK with a bad value on a page
  // that is not shown brings that page to the front and keeps the sheet open.
  step = 10;
  timer.disconnect();
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (!sheet.IsCreated()) return;
    if (step == 10) {
      step = 11;
      EXPECT_EQ(range.GetDlgItemText(IDC_PAGE_VALUE), "42");
      range.SetDlgItemText(IDC_PAGE_VALUE, "0");
      ASSERT_FALSE(sheet.SetActivePage(1)) << "the page being left refuses";
      range.SetDlgItemText(IDC_PAGE_VALUE, "7");
      ASSERT_TRUE(sheet.SetActivePage(1));
      sheet.SetActivePage(0);
      range.SetDlgItemText(IDC_PAGE_VALUE, "99");
      sheet.SetActivePage(1);  // refused: stays on 0
      sheet.SendCommand(IDOK, BN_CLICKED);
      EXPECT_TRUE(sheet.IsCreated());
      EXPECT_EQ(sheet.GetActiveIndex(), 0);
      range.SetDlgItemText(IDC_PAGE_VALUE, "8");
      step = 12;
    } else if (step == 12) {
      step = 13;
      // Esc in a page is the sheet's Cancel.
      range.GetDlgItem(IDC_PAGE_VALUE)->SetFocus();
      QTest::keyClick(range.GetDlgItem(IDC_PAGE_VALUE)->Widget(), Qt::Key_Escape);
    }
  });
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
  EXPECT_EQ(step, 13);
  EXPECT_EQ(range.inits, 2);
}

namespace {

// A plain window to track on, with a white backing picture.
class Canvas : public Wnd {
public:
  bool OnEraseBkgnd(Dc* dc) override {
    dc->FillSolidRect(GetClientRect(), RGB(255, 255, 255));
    return true;
  }
};

void Post(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
  QCoreApplication::postEvent(w, new QMouseEvent(type, QPointF(p), w->mapToGlobal(QPointF(p)),
                                                 button, held, Qt::NoModifier));
}

// What a tracker subclass saw of its tracking rectangles.
class SeeingTracker : public RectTracker {
public:
  std::vector<Rect> drawn;
  void DrawTrackerRect(const Rect& r, Wnd* wnd, Dc* dc) override {
    drawn.push_back(r);
    RectTracker::DrawTrackerRect(r, wnd, dc);
  }
};

}  // namespace

TEST(RectTracker, HitsHandlesMovesResizesAndLeavesNoMark) {
  Canvas canvas;
  ASSERT_TRUE(canvas.Create(nullptr, Rect(0, 0, 300, 200), WS_POPUP | WS_VISIBLE));
  canvas.UpdateWindow();
  SeeingTracker t;
  t.m_rect = Rect(100, 50, 200, 150);
  t.m_nStyle = RectTracker::solidLine | RectTracker::resizeOutside;
  EXPECT_EQ(t.HitTest({150, 100}), RectTracker::hitMiddle);
  EXPECT_EQ(t.HitTest({97, 47}), RectTracker::hitTopLeft);  // outside the corner
  EXPECT_EQ(t.HitTest({202, 152}), RectTracker::hitBottomRight);
  EXPECT_EQ(t.HitTest({202, 98}), RectTracker::hitRight);
  EXPECT_EQ(t.HitTest({20, 20}), RectTracker::hitNothing);
  Rect whole;
  t.GetTrueRect(&whole);
  EXPECT_EQ(whole, Rect(94, 44, 206, 156));

  // The handles are drawn outside the outline.
  QImage before = *ClientDc(&canvas).SurfaceImage();
  {
    ClientDc dc(&canvas);
    t.Draw(&dc);
    QImage* img = dc.SurfaceImage();
    EXPECT_EQ(img->pixel(97, 47) & 0xFFFFFF, 0u);
    EXPECT_EQ(img->pixel(100, 100) & 0xFFFFFF, 0u) << "the outline";
    EXPECT_EQ(img->pixel(150, 100) & 0xFFFFFF, 0xFFFFFFu);
  }
  canvas.Invalidate();
  canvas.UpdateWindow();
  before = *ClientDc(&canvas).SurfaceImage();

  // A move: press inside, move by (30, -20), release.
  QWidget* w = canvas.Widget();
  Post(w, QEvent::MouseMove, {160, 90}, Qt::NoButton, Qt::LeftButton);
  Post(w, QEvent::MouseMove, {180, 80}, Qt::NoButton, Qt::LeftButton);
  Post(w, QEvent::MouseButtonRelease, {180, 80}, Qt::LeftButton, Qt::NoButton);
  EXPECT_TRUE(t.Track(&canvas, {150, 100}));
  EXPECT_EQ(t.m_rect, Rect(130, 30, 230, 130));
  EXPECT_EQ(*ClientDc(&canvas).SurfaceImage(), before) << "every mark drawn was taken away";
  ASSERT_GE(t.drawn.size(), 4u);
  EXPECT_EQ(t.drawn.front(), Rect(100, 50, 200, 150));

  // A resize at the bottom-right handle; it never gets smaller than the least size.
  Post(w, QEvent::MouseMove, {240, 140}, Qt::NoButton, Qt::LeftButton);
  Post(w, QEvent::MouseButtonRelease, {240, 140}, Qt::LeftButton, Qt::NoButton);
  EXPECT_TRUE(t.Track(&canvas, {232, 132}));
  EXPECT_EQ(t.m_rect, Rect(130, 30, 238, 138));
  Post(w, QEvent::MouseMove, {0, 0}, Qt::NoButton, Qt::LeftButton);
  Post(w, QEvent::MouseButtonRelease, {0, 0}, Qt::LeftButton, Qt::NoButton);
  EXPECT_TRUE(t.Track(&canvas, {240, 140}));
  EXPECT_EQ(t.m_rect, Rect(130, 30, 134, 34));

  // Esc puts the rectangle back; a release where it was pressed changes nothing.
  t.m_rect = Rect(100, 50, 200, 150);
  Post(w, QEvent::MouseMove, {10, 10}, Qt::NoButton, Qt::LeftButton);
  QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  EXPECT_FALSE(t.Track(&canvas, {150, 100}));
  EXPECT_EQ(t.m_rect, Rect(100, 50, 200, 150));
  Post(w, QEvent::MouseButtonRelease, {150, 100}, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(t.Track(&canvas, {150, 100}));
  EXPECT_FALSE(t.Track(&canvas, {10, 10})) << "outside the tracker nothing is tracked";
  EXPECT_EQ(*ClientDc(&canvas).SurfaceImage(), before);
  canvas.DestroyWindow();
}

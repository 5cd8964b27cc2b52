// The colour button and the MDI client background, as real widgets on the offscreen
// platform.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QImage>
#include <QWidget>

#include <QMdiSubWindow>

#include "ChildFrame.h"
#include "ColorButton.h"
#include "Dc.h"
#include "MdiClientBack.h"
#include "QtTestSupport.h"
#include "Wnd.h"

namespace {

// Exactly the colour, or near it (text is drawn smoothed).
bool Is(QRgb p, fw::ColorRef c, int tolerance = 0) {
  // The tolerance applies to red, green and blue separately, and alpha is ignored. With 90, the
  // smoothed pixel (200, 80, 80) still counts as red (255, 0, 0), since the differences are 55, 80
  // and 80; with 0 only the exact colour passes.
  return std::abs(qRed(p) - fw::GetRValue(c)) <= tolerance &&
         std::abs(qGreen(p) - fw::GetGValue(c)) <= tolerance &&
         std::abs(qBlue(p) - fw::GetBValue(c)) <= tolerance;
}

// The first row from the top in which a pixel has (nearly) the colour; -1 when none.
int FirstRowWith(const QImage& image, fw::ColorRef c, int tolerance = 0) {
  // The rows are the outer loop, so the first hit is the topmost one. Tests use the result both as
  // the upper edge of the text and, by its sign, to tell whether the colour occurs at all.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (Is(image.pixel(x, y), c, tolerance)) return y;
  return -1;
}

class Parent : public fw::Wnd {};

TEST(ColorButton, ShowsItsBackgroundEnabledAndDisabled) {
  Parent parent;
  ASSERT_TRUE(parent.Create(nullptr, fw::Rect(0, 0, 200, 100), 0));
  const fw::ColorRef green = fw::RGB(199, 241, 200);
  CColorButton button(green, fw::RGB(0, 0, 0));
  ASSERT_TRUE(button.Create("Start", fw::BS_OWNERDRAW | fw::WS_CHILD | fw::WS_VISIBLE,
                            fw::Rect(10, 10, 110, 40), &parent, 100));
  parent.ShowWindow(fw::SW_SHOW);
  QImage shown = button.Widget()->grab().toImage();
  // The picture is in the button's own coordinates, 100 x 30 pixels. The two points lie near
  // opposite corners, clear of the centred caption, so they show the background and no text.
  EXPECT_TRUE(Is(shown.pixel(4, 4), green));
  EXPECT_TRUE(Is(shown.pixel(95, 25), green));
  EXPECT_GE(FirstRowWith(shown, fw::RGB(0, 0, 0)), 0) << "the caption in black";

  button.EnableWindow(false);
  shown = button.Widget()->grab().toImage();
  EXPECT_TRUE(Is(shown.pixel(4, 4), green)) << "disabled, the colour stays";
  EXPECT_EQ(FirstRowWith(shown, fw::RGB(0, 0, 0)), -1) << "and the caption is greyed";

  CColorButton plain;
  // A colour value keeps red in its lowest byte, then green, then blue. So 0x123456 has 0x56 as
  // red and 0x12 as blue, the reverse of the usual RRGGBB notation.
  EXPECT_EQ(plain.GetTextColor(), 0x123456u);
  EXPECT_EQ(fw::GetRValue(plain.GetTextColor()), 0x56);
  CColorButton dotted(green, 0, true);
  dotted.SetColors(fw::RGB(1, 2, 3), fw::RGB(4, 5, 6));
  // The button was built with dots; setting new colours switches them off again.
  EXPECT_FALSE(dotted.HasDots());
  EXPECT_EQ(CColorButton::Red().GetBackgroundColor(), fw::RGB(224, 128, 128));
  EXPECT_EQ(CColorButton::Red().GetTextColor(), fw::RGB(255, 255, 255));
}

// Draws a button face of 100 x 40 into an image, as the control's paint does.
QImage Face(CColorButton& button, unsigned state = 0) {
  fw::Bitmap bmp;
  bmp.CreateBitmap(100, 40);
  {
    // The Dc lives in an inner block so that it is gone before the picture is read from the
    // bitmap. State 0 draws the face neither pressed, disabled nor focused.
    fw::Dc dc(bmp);
    fw::DrawItemStruct dis;
    dis.CtlType = fw::ODT_BUTTON;
    dis.dc = &dc;
    dis.rcItem = fw::Rect(0, 0, 100, 40);
    dis.itemState = state;
    button.DrawItem(&dis);
  }
  return bmp.GetImage();
}

TEST(ColorButton, CentresOneOrTwoLinesAndDrawsDots) {
  Parent parent;
  ASSERT_TRUE(parent.Create(nullptr, fw::Rect(0, 0, 200, 100), 0));
  const fw::ColorRef red = fw::RGB(255, 0, 0);
  CColorButton one(fw::RGB(255, 255, 255), red), two(fw::RGB(255, 255, 255), red);
  ASSERT_TRUE(
      one.Create("Xg", fw::BS_OWNERDRAW | fw::WS_CHILD, fw::Rect(0, 0, 100, 40), &parent, 1));
  ASSERT_TRUE(
      two.Create("X\nX", fw::BS_OWNERDRAW | fw::WS_CHILD, fw::Rect(0, 0, 100, 40), &parent, 2));
  // One line starts at 1 + (38 - 12 - 1) / 2 = 13, two lines at 1 + (38 - 24 - 1) / 2 = 7.
  const int top1 = FirstRowWith(Face(one), red, 90);
  const int top2 = FirstRowWith(Face(two), red, 90);
  ASSERT_GE(top1, 13);
  ASSERT_GE(top2, 7);
  EXPECT_LT(top2, 13);
  EXPECT_GT(top1 - top2, 4);

  CColorButton dots(fw::RGB(255, 255, 255), red, true);
  ASSERT_TRUE(
      dots.Create("...", fw::BS_OWNERDRAW | fw::WS_CHILD, fw::Rect(0, 0, 100, 40), &parent, 3));
  const QImage face = Face(dots);
  // The dots are three black marks, 3 pixels apart and at least two pixels high, in the lower left
  // corner. Pixel 7 between the first two must not be black, or a solid bar would pass as well.
  for (int x : {6, 9, 12})
    for (int y : {32, 33}) EXPECT_TRUE(Is(face.pixel(x, y), 0)) << x << "," << y;
  EXPECT_FALSE(Is(face.pixel(7, 33), 0));
  EXPECT_LT(FirstRowWith(face, red, 90), 13) << "with dots the caption is not centred";
}

TEST(MdiClientBack, ErasesInTheButtonFaceColour) {
  Parent frame;
  ASSERT_TRUE(frame.Create(nullptr, fw::Rect(0, 0, 300, 200), 0));
  CMdiClientBack client;
  ASSERT_TRUE(client.Create(&frame, fw::Rect(0, 0, 300, 200), fw::WS_CHILD | fw::WS_VISIBLE));
  // White is set on purpose: the client must ignore it and erase in the system colour. The points
  // checked are the middle and the very last pixel of the 300 x 200 area.
  client.SetBackgroundColor(fw::RGB(255, 255, 255));
  client.Invalidate(true);
  client.UpdateWindow();
  const QImage shown = client.Widget()->grab().toImage();
  EXPECT_TRUE(Is(shown.pixel(150, 100), fw::GetSysColor(fw::COLOR_BTNFACE)));
  EXPECT_TRUE(Is(shown.pixel(299, 199), fw::GetSysColor(fw::COLOR_BTNFACE)));
}

}  // namespace

namespace {

TEST(ChildFrame, ConfigurationWindowsHaveNoCaptionOrBorder) {
  fw::MdiFrameWnd main;
  ASSERT_TRUE(main.Create("Tolvar", fw::WS_OVERLAPPEDWINDOW, fw::Rect(0, 0, 800, 600)));
  main.ShowWindow(fw::SW_SHOW);
  CChildFrame frame;
  CChildFrame* child = &frame;
  ASSERT_TRUE(child->Create("Tabelle", fw::WS_OVERLAPPEDWINDOW | fw::WS_VISIBLE, {}, &main));
  child->InitialUpdateFrame(nullptr, true);
  // The overlapped style passed to Create includes a caption, so the frame itself has to take it
  // out. The checks cover both the stored style and the flags of the real Qt window.
  EXPECT_EQ(child->GetStyle() & fw::WS_CAPTION, 0u);
  EXPECT_TRUE(child->SubWindow()->windowFlags() & Qt::FramelessWindowHint);
  child->MoveWindow(10, 20, 300, 200);
  // The event loop gets a moment to deliver the move and resize before the size is read.
  qztest::ProcessEvents(20);
  EXPECT_EQ(child->GetClientRect(), fw::Rect(0, 0, 300, 200)) << "no title bar, no border";
  child->DestroyWindow();
  main.DestroyWindow();
}

}  // namespace

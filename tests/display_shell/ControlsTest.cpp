// The display's small controls on real widgets: the number field typed into, the colour
// combo and the colour swatch as they paint.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include "ColorCombo.h"
#include "ColorPalette.h"
#include "ColorSwatch.h"
#include "Dc.h"
#include "NumEdit.h"
#include "QtTestSupport.h"

namespace {

// Drives the controls as a user would and judges them by their text or by single pixels. A Host
// supplies the parent window for the controls that are created; Grab lets pending events run
// before it takes the picture, and Pixel turns one image point into the toolkit's colour value for
// comparison. One combo test needs no window, because it hands DrawItem an image to paint on.
// Tests that create a control destroy it themselves, before the Host declared earlier goes out of
// scope.
class Host {
public:
  Host() { wnd.Create(nullptr, fw::Rect(0, 0, 320, 200), fw::WS_POPUP | fw::WS_VISIBLE); }
  ~Host() { wnd.DestroyWindow(); }
  fw::Wnd wnd;
};

fw::ColorRef Pixel(const QImage& img, int x, int y) {
  const QRgb c = img.pixel(x, y);
  return fw::RGB(qRed(c), qGreen(c), qBlue(c));
}

QImage Grab(fw::Wnd& w) {
  qztest::ProcessEvents(20);
  return w.Widget()->grab().toImage();
}

}  // namespace

TEST(NumEdit, TypingKeepsANumber) {
  Host host;
  CNumEdit edit;
  ASSERT_TRUE(
      edit.Create(fw::WS_CHILD | fw::WS_VISIBLE, fw::Rect(10, 10, 150, 32), &host.wnd, 1001));
  edit.SetFocus();
  // The loop ends at the terminating zero, so each character arrives as its own key press and is
  // judged against the text already there.
  auto type = [&](const char* s) {
    for (; *s; ++s) QTest::keyClick(edit.Widget(), *s);
  };
  type("1.5e-3");
  EXPECT_EQ(edit.GetWindowText(), "1.5e-3");
  // The minus comes straight after the second e, so it also shows that the refused e leaves no
  // trace: after an accepted one a sign would be in place, as in 1.5e-3.
  type(".e-x");
  EXPECT_EQ(edit.GetWindowText(), "1.5e-3") << "a second point or exponent, a late sign, a letter";
  // Backspace leaves 1.5e-, which is no finished number; the filter has to bear that state so that
  // the 7 can complete the exponent.
  QTest::keyClick(edit.Widget(), Qt::Key_Backspace);
  type("7");
  EXPECT_EQ(edit.GetWindowText(), "1.5e-7");

  // A selection counts as an empty field: a sign may start the new text.
  edit.SetSel(0, -1);
  type("-2");
  EXPECT_EQ(edit.GetWindowText(), "-2");
  // The Delete key still edits.
  QTest::keyClick(edit.Widget(), Qt::Key_Home);
  QTest::keyClick(edit.Widget(), Qt::Key_Delete);
  EXPECT_EQ(edit.GetWindowText(), "2");
  // Text set by the program is not filtered.
  edit.SetWindowText("abc");
  EXPECT_EQ(edit.GetWindowText(), "abc");
  edit.DestroyWindow();
}

TEST(ColorCombo, ItemsShowTheirPaletteColourAndNumber) {
  CColorPalette palette;
  CColorCombo combo;
  combo.SetPalette(&palette);
  QImage img(80, 10, QImage::Format_RGB32);
  img.fill(Qt::black);
  {
    fw::Dc dc(&img);
    fw::DrawItemStruct dis;
    // Item 4 is expected in blue, the colour the untouched palette gives for that index.
    dis.itemID = 4;
    dis.dc = &dc;
    dis.rcItem = fw::Rect(0, 0, 80, 10);
    combo.DrawItem(&dis);
  }
  // The number's pixels (smoothed at their edges) lie left; they are light on blue.
  int light = 0, dark = 0;
  // White and blue both have a high blue part, and so have the smoothed mixtures between them. A
  // blue part under 100 therefore points to black left over from the fill above.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) {
      const fw::ColorRef c = Pixel(img, x, y);
      if (fw::GetRValue(c) > 160 && fw::GetGValue(c) > 160) ++light;
      if (fw::GetBValue(c) < 100) ++dark;
    }
  EXPECT_EQ(Pixel(img, 60, 5), fw::RGB(0, 0, 255));
  EXPECT_GT(light, 3) << "the number in white on blue";
  EXPECT_EQ(dark, 0);

  fw::MeasureItemStruct mis;
  combo.MeasureItem(&mis);
  EXPECT_EQ(mis.itemWidth, 80);
  EXPECT_EQ(mis.itemHeight, 10);
}

TEST(ColorCombo, TheClosedBoxOnAWindow) {
  Host host;
  CColorPalette palette;
  palette.SetColor(6, fw::RGB(10, 200, 30));
  palette.SetColor(9, fw::RGB(200, 10, 90));
  CColorCombo combo;
  combo.SetPalette(&palette);
  ASSERT_TRUE(
      combo.Create(fw::WS_CHILD | fw::WS_VISIBLE | fw::CBS_DROPDOWNLIST | fw::CBS_OWNERDRAWFIXED,
                   fw::Rect(10, 10, 130, 200), &host.wnd, 1182));
  // Index 6 must exist before it can be selected below; until then the box falls back to the
  // preset index 9.
  for (int i = 0; i < 16; ++i) combo.AddString("");
  combo.SetColorIndex(9);
  QImage img = Grab(combo);
  EXPECT_EQ(Pixel(img, img.width() / 2, img.height() / 2), fw::RGB(200, 10, 90))
      << "no selection: the preset index";
  // The selection goes ahead of the preset index, which is still 9 here.
  combo.SetCurSel(6);
  img = Grab(combo);
  EXPECT_EQ(Pixel(img, img.width() / 2, img.height() / 2), fw::RGB(10, 200, 30));
  combo.DestroyWindow();
}

TEST(ColorSwatch, PlainAndLineSample) {
  Host host;
  CColorSwatch swatch;
  ASSERT_TRUE(swatch.Create("", fw::WS_CHILD | fw::WS_VISIBLE | fw::BS_OWNERDRAW,
                            fw::Rect(10, 10, 70, 31), &host.wnd, 1100));
  swatch.SetColor(fw::RGB(255, 0, 0));
  QImage img = Grab(swatch);
  EXPECT_EQ(Pixel(img, 3, 3), fw::RGB(255, 0, 0));
  EXPECT_EQ(Pixel(img, img.width() - 1, img.height() - 1), fw::RGB(255, 0, 0));

  swatch.SetLineSample(fw::RGB(0, 0, 255), fw::RGB(255, 255, 255));
  img = Grab(swatch);
  const int mid = img.height() / 2;
  // The line reaches both edge columns; with white two rows above and below the middle, it is at
  // most three pixels thick there.
  for (int x : {0, img.width() / 2, img.width() - 1})
    EXPECT_EQ(Pixel(img, x, mid), fw::RGB(0, 0, 255)) << x;
  EXPECT_EQ(Pixel(img, img.width() / 2, mid - 2), fw::RGB(255, 255, 255));
  EXPECT_EQ(Pixel(img, img.width() / 2, mid + 2), fw::RGB(255, 255, 255));
  swatch.DestroyWindow();
}

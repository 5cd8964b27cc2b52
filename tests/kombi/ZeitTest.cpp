// The time diagram and the layout objects on their own: y divisions from the range, the
// channel limit, pages that go with their channels, the x range of the link's unit, the
// legend's places, and what the layout objects draw.
#include <QImage>

#include "Dc.h"
#include "DiagrammZeit.h"
#include "KombiFixture.h"
#include "LayoutObject.h"
#include "TextArchive.h"

using namespace kombitest;

namespace {

// A picture of 400 x 300 with a context, white.
struct Canvas {
  Canvas() {
    bitmap.CreateBitmap(400, 300);
    dc = std::make_unique<fw::Dc>(bitmap);
    dc->FillSolidRect(fw::Rect(0, 0, 400, 300), fw::RGB(255, 255, 255));
  }
  QRgb At(int x, int y) const { return dc->SurfaceImage()->pixel(x, y) & 0xFFFFFF; }
  fw::Bitmap bitmap;
  std::unique_ptr<fw::Dc> dc;
};

QRgb Rgb(fw::ColorRef c) {
  return qRgb(fw::GetRValue(c), fw::GetGValue(c), fw::GetBValue(c)) & 0xFFFFFF;
}

}  // namespace

TEST_F(Kombi, YDivisionsChannelPagesAndTheLinkUnit) {
  CColorPalette palette;
  CDiagrammZeit d(&palette);
  Canvas c;
  d.SetPosition({100, 60, 300, 200}, c.dc.get());
  // A quarter of the range, truncated from 1 on, scaled by a power of ten below.
  struct Case {
    double lo, hi, div;
  };
  for (const Case& k : {Case{-5, 5, 2}, Case{0, 0.2, 0.5}, Case{0, 10000, 2500}, Case{0, 0, 2}}) {
    g_KanalListe[0].SetRange(k.lo, k.hi);
    const int n = d.AddKanal(0);
    ASSERT_GE(n, 0);
    EXPECT_DOUBLE_EQ(d.GetKanalPage(n)->m_dYDiv, k.div) << k.lo << ".." << k.hi;
  }
  ASSERT_EQ(d.GetKanalCount(), 4);
  d.GetKanalPage(1)->m_strName = "zweiter";
  d.GetKanalPage(3)->m_strName = "vierter";
  const int gone[] = {0, 2};
  d.RemoveKanaele(2, gone);
  ASSERT_EQ(d.GetKanalCount(), 2);
  EXPECT_EQ(d.GetKanalPage(0)->m_strName, "zweiter") << "each page went with its channel";
  EXPECT_EQ(d.GetKanalPage(1)->m_strName, "vierter");
  while (d.GetKanalCount() < CDiagrammZeit::kMaxKanaele) ASSERT_GE(d.AddKanal(1), 0);
  EXPECT_EQ(d.AddKanal(1), -1) << "a 33rd channel";

  // With the link's x unit the time unit is passed over.
  d.GetGeneralPage().m_nTimeUnit = 1;
  d.GetGeneralPage().m_dXRange = 250;
  d.ApplySettings();
  EXPECT_DOUBLE_EQ(d.GetXRange(), 250 * 60.0);
  g_strXUnit = "m";
  d.ApplySettings();
  EXPECT_DOUBLE_EQ(d.GetXRange(), 250.0);
  g_strXUnit.clear();
}

TEST_F(Kombi, TheLegendStandsWhereItsPositionSays) {
  CColorPalette palette;
  CDiagrammZeit d(&palette);
  Canvas c;
  const fw::Rect r(150, 60, 350, 200);
  d.SetPosition(r, c.dc.get());
  for (int k = 0; k < 3; ++k) d.AddKanal(k);
  for (int i = 0; i < 3; ++i) d.GetKanalPage(i)->m_bYAxis = false;
  struct Case {
    int pos;
    fw::Rect first, second;
  };
  for (const Case& k : {Case{1, {150, 46, 350, 60}, {150, 32, 350, 46}},
                        Case{3, {110, 60, 130, 200}, {110, 60, 130, 200}},
                        Case{4, {150, 228, 350, 242}, {150, 242, 350, 256}}}) {
    d.GetGeneralPage().m_nLegendPos = k.pos;
    d.DrawLabels(c.dc.get());
    ASSERT_EQ(d.HitTestLegend(k.first.CenterPoint()), 0) << "position " << k.pos;
    if (k.pos != 3) {
      EXPECT_EQ(d.HitTestLegend(k.second.CenterPoint()), 1) << "position " << k.pos;
    }
  }
  // Top in a box: one box for all.
  d.GetGeneralPage().m_nLegendPos = 2;
  d.DrawLabels(c.dc.get());
  EXPECT_EQ(d.HitTestLegend({200, 52}), 0);
  EXPECT_EQ(d.HitTestLegend({200, 30}), -1);
  // With scales the rotated names stand a scale's width apart.
  for (int i = 0; i < 3; ++i) d.GetKanalPage(i)->m_bYAxis = true;
  d.GetGeneralPage().m_nLegendPos = 3;
  d.DrawLabels(c.dc.get());
  EXPECT_EQ(d.HitTestLegend({120, 100}), 0);
  EXPECT_NE(d.HitTestLegend({120 - 12 * 5, 100}), 0);
}

TEST_F(Kombi, LayoutObjectsDrawTextsRectanglesAndPictures) {
  CColorPalette palette;
  Canvas c;
  CLayoutObject rect(CLayoutObject::kRect, &palette);
  rect.SetPosition({10, 10, 60, 40});
  rect.GetRectPage().m_nColorFill = 3;
  rect.Draw(c.dc.get());
  EXPECT_EQ(c.At(30, 25), Rgb(palette.GetColor(3)));
  EXPECT_EQ(c.At(10, 10), Rgb(palette.GetColor(CColorPalette::kGrid))) << "the frame";

  // A text of two lines without a font: the context's font, both lines.
  CLayoutObject text(CLayoutObject::kText, &palette);
  text.SetPosition({100, 10, 300, 80});
  text.GetTextPage().m_strText = "Oben\r\nUnten";
  text.GetTextPage().m_nColorFill = CColorPalette::kDiagBack;
  text.Draw(c.dc.get());
  const auto inks = [&](int top, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 101; x < 299; ++x)
        n += c.At(x, y) != Rgb(palette.GetColor(CColorPalette::kDiagBack)) ? 1 : 0;
    return n;
  };
  EXPECT_GT(inks(11, 30), 5);
  EXPECT_GT(inks(30, 50), 5) << "the second line";
  StringArchive out;
  text.StoreLoad(out, true);
  CLayoutObject back(CLayoutObject::kRect, &palette);
  StringArchive in(out.Text());
  std::string first;
  in.ReadString(first);
  back.StoreLoad(in, false);
  EXPECT_EQ(back.GetKind(), CLayoutObject::kText);
  EXPECT_EQ(back.GetTextPage().m_strText, "Oben\r\nUnten");

  // A picture: drawn scaled into its place; a missing one draws nothing.
  const std::string jpg = testing::TempDir() + "Objekt.JPG";
  QImage img(20, 10, QImage::Format_RGB32);
  img.fill(qRgb(0, 200, 0));
  ASSERT_TRUE(img.save(QString::fromStdString(jpg), "JPG"));
  CLayoutObject picture(CLayoutObject::kPicture, &palette);
  picture.SetPosition({10, 100, 110, 150});
  picture.GetBmpPage().m_strFile = jpg;
  picture.Draw(c.dc.get());
  const QRgb p = c.At(60, 125);
  EXPECT_LT(qRed(p), 40);
  EXPECT_GT(qGreen(p), 160);
  picture.GetBmpPage().m_strFile = jpg + ".fehlt";
  picture.SetPosition({200, 100, 300, 150});
  picture.Draw(c.dc.get());
  EXPECT_EQ(c.At(250, 125), 0xFFFFFFu);
}

// The bar instrument: bar and line at chosen values, the warning lines, a second channel
// replacing the first, live values on the page, and its block.
#include <QImage>

#include "Dc.h"
#include "DiagrammBar.h"
#include "DiagrammFactory.h"
#include "KombiFixture.h"
#include "TextArchive.h"

using namespace kombitest;

namespace {

// The rows of column x holding the colour, top down.
std::vector<int> Rows(const fw::Dc& dc, int x, fw::ColorRef c) {
  const QRgb want = qRgb(fw::GetRValue(c), fw::GetGValue(c), fw::GetBValue(c)) & 0xFFFFFF;
  std::vector<int> ys;
  for (int y = 0; y < 300; ++y)
    if ((dc.SurfaceImage()->pixel(x, y) & 0xFFFFFF) == want) ys.push_back(y);
  return ys;
}

}  // namespace

TEST_F(Kombi, BarDrawsBarsLinesAndWarnings) {
  CColorPalette palette;
  std::unique_ptr<CDiagramm> made(NewDiagramm(CDiagramm::kBar, &palette));
  auto* d = dynamic_cast<CDiagrammBar*>(made.get());
  ASSERT_NE(d, nullptr) << "the factory makes type 3 a bar";
  fw::Bitmap bitmap;
  bitmap.CreateBitmap(400, 300);
  fw::Dc dc(bitmap);
  dc.FillSolidRect(fw::Rect(0, 0, 400, 300), fw::RGB(255, 255, 255));
  const fw::Rect p(100, 50, 140, 250);  // 200 pixels for -10..10: 10 a unit
  d->SetPosition(p, &dc);
  g_KanalListe[2].SetRange(-10, 10);
  ASSERT_EQ(d->AddKanal(2), 0);
  CPropPageDiagrammBar& page = d->GetBarPage();
  EXPECT_EQ(page.m_strHigh, "10");
  EXPECT_EQ(page.m_strWarnLow, "-10");
  EXPECT_DOUBLE_EQ(page.m_dYDiv, 2.0) << "a tenth of the range";
  page.m_nColorSignal = 4;
  page.m_nColorWarn = 1;
  page.m_strWarnHigh = "5";
  page.m_strWarnLow = "";  // no lower line: it lies on the bottom
  page.m_strOrigin = "0";
  d->ApplySettings();
  const fw::ColorRef signal = palette.GetColor(4), warn = palette.GetColor(1);
  struct Case {
    int mode, width;
    double value;
    int from, to;  // the signal's rows [from, to)
  };
  for (const Case& k : {Case{0, 1, 3, 120, 150}, Case{0, 1, -4, 150, 190}, Case{1, 1, 3, 119, 120},
                        Case{1, 4, -4, 188, 192}, Case{0, 1, 50, 51, 150}}) {
    page.m_nDrawMode = k.mode;
    page.m_nLineWidth = k.width;
    d->ApplySettings();
    d->DrawStatic(&dc, true);
    d->SetValue(k.value);
    d->DrawSignals(&dc);
    std::vector<int> want;
    // The warning line is drawn over the signal.
    for (int y = k.from; y < k.to; ++y)
      if (y != 100) want.push_back(y);
    EXPECT_EQ(Rows(dc, 120, signal), want) << "mode " << k.mode << " value " << k.value;
    EXPECT_EQ(Rows(dc, 120, warn), std::vector<int>{100}) << "only the upper warning at 5";
  }

  // A second channel replaces the first and keeps the page.
  ASSERT_EQ(d->AddKanal(0), 0);
  EXPECT_EQ(d->GetKanalCount(), 1);
  EXPECT_EQ(d->GetKanal(0)->GetKanal(), 0);
  EXPECT_EQ(page.m_strWarnHigh, "5");

  // The block: the origin 2.5 comes back, a damaged range gives a finite scale.
  page.m_strOrigin = "2.5";
  StringArchive out;
  d->StoreLoad(out, true);
  EXPECT_NE(out.Text().find("Bar0:2.5,\n"), std::string::npos);
  CDiagrammBar copy(&palette);
  StringArchive in(out.Text());
  copy.StoreLoad(in, false);
  StringArchive again;
  copy.StoreLoad(again, true);
  EXPECT_EQ(again.Text(), out.Text());
  CDiagrammBar damaged(&palette);
  StringArchive bad("PropertiesDiag:\nPhysRange:3,3\nYDiv:0\nLw:40\nEnd:\nEnd:\n");
  damaged.StoreLoad(bad, false);
  damaged.SetPosition(p, &dc);
  damaged.DrawStatic(&dc, true);
  EXPECT_EQ(damaged.ValueToY(3), p.bottom);
  EXPECT_EQ(damaged.GetBarPage().m_nLineWidth, CPropPageDiagrammBar::kMaxLineWidth);
  EXPECT_GT(damaged.GetBarPage().m_dYDiv, 0);
}

TEST_F(Kombi, BarShowsTheNewestValueOnThePage) {
  auto* d = Placed<CDiagrammBar>(CDiagramm::kBar, {40, 40, 80, 240}, {0});
  ASSERT_NE(d, nullptr);
  Start();
  Feed(25);
  EXPECT_DOUBLE_EQ(d->GetValue(), 24.0);
}

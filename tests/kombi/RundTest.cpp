// The round instrument: the scale of a new instrument, the XOR needle that takes itself
// away, the sheet refusing a range without span, damaged blocks, the block round trip and
// live values on the page.
#include <QImage>
#include <QWidget>

#include "Dc.h"
#include "DiagrammFactory.h"
#include "DiagrammRund.h"
#include "KombiFixture.h"
#include "KombiIds.h"
#include "TextArchive.h"

using namespace kombitest;

namespace {

fw::ColorRef PixelAt(const fw::Dc& dc, fw::Point p) {
  const QRgb c = dc.SurfaceImage()->pixel(p.x, p.y);
  return fw::RGB(qRed(c), qGreen(c), qBlue(c));
}

// A picture of 400 x 300 in the window background with a round instrument at (100, 50,
// 300, 250): centre (200, 150), radius 100.
struct Picture {
  explicit Picture(const CColorPalette& palette) : dc(Init(bitmap)) {
    dc.FillSolidRect(fw::Rect(0, 0, 400, 300), palette.GetWindowBackColor());
  }
  static fw::Bitmap& Init(fw::Bitmap& b) {
    b.CreateBitmap(400, 300);
    return b;
  }
  QImage Image() const { return dc.SurfaceImage()->copy(); }
  fw::Bitmap bitmap;
  fw::Dc dc;
};

const fw::Rect kPos(100, 50, 300, 250);

}  // namespace

TEST_F(Kombi, RundScaleAndXorNeedle) {
  CColorPalette palette;
  std::unique_ptr<CDiagramm> made(NewDiagramm(CDiagramm::kRund, &palette));
  auto* d = dynamic_cast<CDiagrammRund*>(made.get());
  ASSERT_NE(d, nullptr) << "the factory makes type 2 a round instrument";
  Picture pic(palette);
  d->SetPosition(kPos, &pic.dc);
  g_KanalListe[2].SetRange(-10, 10);
  ASSERT_EQ(d->AddKanal(2), 0);
  CPropPageDiagrammRund& page = d->GetRundPage();
  EXPECT_EQ(page.m_strLow, "-10");
  EXPECT_DOUBLE_EQ(page.m_dDiv, 2.0) << "a tenth of the range";
  EXPECT_EQ(page.m_strCircle, "115");
  page.m_nColorNeedle = 4;
  page.m_nNeedleWidth = 3;
  d->ApplySettings();
  d->DrawStatic(&pic.dc, true);
  // -10 at 180 degrees (left), 10 at 0 (right), 0 straight up.
  EXPECT_EQ(d->ValueToPoint(-10, 1.0), fw::Point(100, 150));
  EXPECT_EQ(d->ValueToPoint(10, 1.0), fw::Point(300, 150));
  EXPECT_EQ(d->ValueToPoint(0, 1.0), fw::Point(200, 50));
  // Ticks every 2 on the band, the band in the background colour between them.
  const fw::ColorRef tick = palette.GetColor(CColorPalette::kGrid);
  const fw::ColorRef band = palette.GetColor(CColorPalette::kDiagBack);
  for (int v = -8; v <= 8; v += 2) {
    EXPECT_EQ(PixelAt(pic.dc, d->ValueToPoint(v, 0.95)), tick) << v;
    EXPECT_EQ(PixelAt(pic.dc, d->ValueToPoint(v + 1, 0.95)), band) << v + 1;
  }
  EXPECT_EQ(PixelAt(pic.dc, d->ValueToPoint(0, 0.8)), palette.GetWindowBackColor())
      << "inside the band the window shows";

  // The needle: in its colour on the window background; drawn again it takes itself away,
  // so a needle moved from 5 to -5 leaves the picture of a needle drawn at -5 alone.
  const QImage scale = pic.Image();
  d->SetValue(5);
  d->DrawSignals(&pic.dc);
  const fw::Point tip = d->GetNeedleEnd();
  EXPECT_EQ(PixelAt(pic.dc, fw::Point((200 + tip.x) / 2, (150 + tip.y) / 2)), palette.GetColor(4));
  EXPECT_NE(pic.Image(), scale);
  d->SetValue(-5);
  d->DrawSignals(&pic.dc);
  const QImage moved = pic.Image();
  CDiagrammRund fresh(&palette);
  StringArchive block;
  d->StoreLoad(block, true);
  StringArchive in(block.Text());
  fresh.StoreLoad(in, false);
  Picture other(palette);
  fresh.SetPosition(kPos, &other.dc);
  fresh.DrawStatic(&other.dc, true);
  EXPECT_EQ(other.Image(), scale) << "the block gives the same scale";
  fresh.SetValue(-5);
  fresh.DrawSignals(&other.dc);
  EXPECT_EQ(other.Image(), moved) << "the needle at 5 left nothing behind";
  // Settings changed while a needle shows: it still goes with the pen it was drawn with.
  fresh.GetRundPage().m_nNeedleWidth = 9;
  fresh.SetValue(-5);
  fresh.DrawSignals(&other.dc);
  fresh.GetRundPage().m_nNeedleWidth = 1;
  fresh.DrawSignals(&other.dc);
  Picture thin(palette);
  CDiagrammRund one(&palette);
  StringArchive in2(block.Text());
  one.StoreLoad(in2, false);
  one.GetRundPage().m_nNeedleWidth = 1;
  one.SetPosition(kPos, &thin.dc);
  one.DrawStatic(&thin.dc, true);
  one.SetValue(-5);
  one.DrawSignals(&thin.dc);
  EXPECT_EQ(other.Image(), thin.Image());

  // The angle factor is exactly pi/180: a full turn ends where it began.
  page.m_dAngleMin = 360;
  page.Derive();
  EXPECT_EQ(d->ValueToPoint(-10, 1.0), fw::Point(300, 150));

  // A second channel replaces the first and keeps the page.
  page.m_strName = "Druck";
  ASSERT_EQ(d->AddKanal(0), 0);
  EXPECT_EQ(d->GetKanalCount(), 1);
  EXPECT_EQ(d->GetKanal(0)->GetKanal(), 0);
  EXPECT_EQ(page.m_strLow, "-10");
  EXPECT_EQ(page.m_strName, "Druck");
}

TEST_F(Kombi, RundBlocksAndDamage) {
  CColorPalette palette;
  CDiagrammRund d(&palette);
  d.SetPosition(kPos, nullptr);
  ASSERT_EQ(d.AddKanal(1), 0);
  CPropPageDiagrammRund& page = d.GetRundPage();
  page.m_dAngleMin = 225;
  page.m_dAngleMax = -45;
  page.m_strName = "Drehzahl";
  page.m_nColorTick = 3;
  page.m_strCircle = "120";
  page.m_pFont = std::make_unique<CFontInfo>(fw::LogFont{});
  d.GetCalcPage().m_CalcBox.m_Tokens = {"K0"};
  StringArchive out;
  d.StoreLoad(out, true);
  const std::string text = out.Text();
  for (const char* line : {"DiagrammKanal:1\n", "WinkelRange:225,-45\n", "YRange:-10,10\n",
                           "BeschrKreis:120\n", "Font:\n", "PropertiesCalc:\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  CDiagrammRund copy(&palette);
  StringArchive in(text);
  copy.StoreLoad(in, false);
  StringArchive again;
  copy.StoreLoad(again, true);
  EXPECT_EQ(again.Text(), text);

  // Damaged blocks give an instrument that draws: no division by a range without span, no
  // loop without end, values held to what the page takes.
  struct Case {
    const char* block;
    double deg, div;
    int needle;
  };
  for (const Case& c :
       {Case{"YRange:3,3\nWDiv:1\n", 0, 1, 1}, Case{"YRange:x,y\nWDiv:0\n", 0, 0, 1},
        Case{"WDiv:-4\nZeigerPixel:500\n", -9, 0, 99},
        Case{"YRange:0,1e300\nWDiv:1e-300\nZeigerPixel:-3\n", 0, 1e-300, 1},
        Case{"WinkelRange:9999,-9999\nYRange:-1,1\n", -360, 2, 1}}) {
    CDiagrammRund bad(&palette);
    StringArchive ar(std::string("DiagrammKanal:0\nPropertiesDiag:\n") + c.block + "End:\nEnd:\n");
    bad.StoreLoad(ar, false);
    const CPropPageDiagrammRund& p = bad.GetRundPage();
    EXPECT_NEAR(p.m_dDegPerUnit, c.deg, 1e-9) << c.block;
    EXPECT_DOUBLE_EQ(p.m_dDiv, c.div) << c.block;
    EXPECT_EQ(p.m_nNeedleWidth, c.needle) << c.block;
    Picture pic(palette);
    bad.SetPosition(kPos, &pic.dc);
    bad.DrawStatic(&pic.dc, true);
    bad.SetValue(1e30);
    bad.DrawSignals(&pic.dc);
    EXPECT_TRUE(bad.IsNeedleShown());
  }
}

TEST_F(Kombi, RundSheetRefusesARangeWithoutSpan) {
  auto* d = Placed<CDiagrammRund>(CDiagramm::kRund, {40, 40, 240, 240}, {0});
  ASSERT_NE(d, nullptr);
  qztest::OnNextModalDialog([this](fw::Dialog& dlg) {
    auto* sheet = dynamic_cast<fw::PropertySheet*>(&dlg);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetCaption(), "Round Diagram properties");
    ASSERT_EQ(sheet->GetPageCount(), 2);
    fw::PropertyPage* r = sheet->GetPage(0);
    // The cross over the frame, the reference of the angles.
    fw::Rect frame;
    r->GetDlgItem(IDC_RUND_CROSS)->GetWindowRect(&frame);
    r->ScreenToClient(&frame);
    const QImage shown = r->Widget()->grab().toImage();
    const int cx = (frame.left + frame.right) / 2, cy = (frame.top + frame.bottom) / 2;
    EXPECT_EQ(shown.pixel(cx, frame.top + 3) & 0xFFFFFF, 0u);
    EXPECT_EQ(shown.pixel(frame.left + 3, cy) & 0xFFFFFF, 0u);
    EXPECT_NE(shown.pixel(frame.left + 3, frame.top + 3) & 0xFFFFFF, 0u);
    r->SetDlgItemText(IDC_RUND_HIGH, "5");
    r->SetDlgItemText(IDC_RUND_LOW, "5");
    const std::size_t boxes = drops.MessageBoxCount();
    EXPECT_FALSE(sheet->SetActivePage(1));
    EXPECT_EQ(drops.MessageBoxCount(), boxes + 1);
    EXPECT_EQ(drops.LastText(), "Illegal range.");
    r->SetDlgItemText(IDC_RUND_LOW, "8");
    EXPECT_FALSE(sheet->SetActivePage(1)) << "a turned range is refused too";
    r->SetDlgItemText(IDC_RUND_LOW, "-5");
    r->SetDlgItemText(IDC_RUND_WDIV, "0");
    EXPECT_FALSE(sheet->SetActivePage(1)) << "no division";
    r->SetDlgItemText(IDC_RUND_WDIV, "1");
    r->SetDlgItemText(IDC_RUND_ANGLE_MIN, "400");
    EXPECT_FALSE(sheet->SetActivePage(1));
    r->SetDlgItemText(IDC_RUND_ANGLE_MIN, "270");
    r->SetDlgItemText(IDC_RUND_NAME, "Weg");
    ASSERT_TRUE(sheet->SetActivePage(1));
    sheet->OnOK();
  });
  ASSERT_TRUE(d->ShowProperties());
  const CPropPageDiagrammRund& r = d->GetRundPage();
  EXPECT_DOUBLE_EQ(r.m_dDegPerUnit, -27.0) << "270 at -5, 0 at 5";
  EXPECT_EQ(d->GetKanalLabel(0), "Weg");
  EXPECT_DOUBLE_EQ(d->GetValue(), -5.0) << "the needle starts at the minimum";

  // Live: the newest value of the counter.
  Start();
  Feed(3);
  EXPECT_DOUBLE_EQ(d->GetValue(), 2.0);
  EXPECT_TRUE(d->IsNeedleShown());
}

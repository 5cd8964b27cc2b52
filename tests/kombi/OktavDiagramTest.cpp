// The octave-band diagram: bands and levels of a known sine drawn as lines, bars and
// filled bars with the OASPL bar, the band cursor, refused channels, the background of an
// empty band range, the sheet, the block, and live levels on the page.
#include <QImage>
#include <cmath>
#include <vector>

#include "ComboBox.h"
#include "Dc.h"
#include "DiagrammFactory.h"
#include "DiagrammOktave.h"
#include "KombiFixture.h"
#include "TextArchive.h"

using namespace kombitest;

namespace {

constexpr double kPi = 3.14159265358979323846;

bool Holds(const fw::Dc& dc, int x, int y, fw::ColorRef c) {
  const QRgb want = qRgb(fw::GetRValue(c), fw::GetGValue(c), fw::GetBValue(c)) & 0xFFFFFF;
  return (dc.SurfaceImage()->pixel(x, y) & 0xFFFFFF) == want;
}

// The pixels of the off-screen picture inside its frame that differ from the colour.
int Others(const CDiagramm& d, fw::ColorRef c) {
  const QImage& image = *d.GetOffscreenDc()->SurfaceImage();
  const fw::Rect& r = d.GetInnerDrawRect();
  const QRgb want = qRgb(fw::GetRValue(c), fw::GetGValue(c), fw::GetBValue(c)) & 0xFFFFFF;
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) != want) ++n;
  return n;
}

std::vector<float> Sine(double rms, double f, double rate, int n) {
  std::vector<float> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    v[static_cast<std::size_t>(i)] =
        static_cast<float>(rms * std::sqrt(2.0) * std::sin(2 * kPi * f * i / rate));
  return v;
}

}  // namespace

TEST_F(Kombi, OktavDiagramDrawsTheBandsOfASine) {
  CColorPalette palette;
  std::unique_ptr<CDiagramm> made(NewDiagramm(CDiagramm::kOktave, &palette));
  auto* d = dynamic_cast<CDiagrammOktave*>(made.get());
  ASSERT_NE(d, nullptr) << "the factory makes type 6 an octave-band diagram";
  fw::Bitmap bitmap;
  bitmap.CreateBitmap(500, 400);
  fw::Dc dc(bitmap);
  d->SetPosition(fw::Rect(50, 50, 452, 352), &dc);  // inner drawing rectangle 1..401
  ASSERT_EQ(d->AddKanal(2), 0);                     // 1,000 samples per second
  CPropPageDiagrammOktave& g = d->GetGeneralPage();
  EXPECT_EQ(g.m_strXLow, "100");
  EXPECT_EQ(g.m_strXHigh, "500");
  EXPECT_EQ(g.m_strYHigh, "100");
  // Octave bands from the one holding 100 Hz up to the Nyquist frequency: 62.5, 125 and
  // 250 Hz (the 500 Hz band reaches beyond 500 Hz).
  const COktavBandTable& t = d->GetAnalyse().GetTable();
  ASSERT_EQ(t.GetCount(), 3);
  EXPECT_DOUBLE_EQ(t.GetBand(2).centre, 250.0);
  EXPECT_DOUBLE_EQ(d->GetBarWidth(), 100.0);

  g.m_nTimeFilter = 1;  // Fast: blocks of 125 values
  g.m_bOASPL = true;
  d->ApplySettings();
  EXPECT_DOUBLE_EQ(d->GetOasplWidth(), 80.0);
  EXPECT_DOUBLE_EQ(d->GetBarWidth(), 80.0);
  const std::vector<float> v = Sine(1.0, 250.0, 1000.0, 2000);
  EXPECT_EQ(d->AddValues(0, v.data(), 2000), 16);
  EXPECT_NEAR(d->GetAnalyse().GetLevel(0, 2), 94.0, 0.5);
  EXPECT_LT(d->GetAnalyse().GetLevel(0, 1), 80.0);

  // The 250 Hz band and the OASPL bar reach 94 dB (y 0..100 over 300 pixels: row 19), the
  // 125 Hz band stays lower; bars are outlined, filled bars filled, lines steps.
  const fw::ColorRef c = palette.GetColor(0);
  const int level94 = 1 + 300 - static_cast<int>(94 * 3.0);
  const auto topmost = [&](const fw::Dc& mem, int x) {
    for (int y = 1; y < 301; ++y)
      if (Holds(mem, x, y, c)) return y;
    return -1;
  };
  for (int mode : {CPropPageDiagrammOktave::kFilledBar, CPropPageDiagrammOktave::kBar,
                   CPropPageDiagrammOktave::kLine}) {
    SCOPED_TRACE(mode);
    g.m_nDrawMode = mode;
    d->DrawStatic(&dc, true);
    d->DrawSignals(&dc);
    const fw::Dc& mem = *d->GetOffscreenDc();
    const int x = d->BandCentre(2);
    EXPECT_NEAR(topmost(mem, x), level94, 1);
    EXPECT_EQ(Holds(mem, x, level94 + 20, c), mode == CPropPageDiagrammOktave::kFilledBar);
    EXPECT_NEAR(topmost(mem, d->BandCentre(3)), level94, 1) << "the OASPL bar";
    EXPECT_GT(topmost(mem, d->BandCentre(1)), level94 + 30);
  }

  // The cursor: beyond the last band the OASPL bar, without it the last band.
  g.m_nCursorMode = 2;
  d->ApplySettings();
  d->OnCursorDown(fw::MK_LBUTTON, 50 + 390, 100);
  EXPECT_EQ(d->GetCursorBand(), 3);
  d->AddValues(0, v.data(), 2000);
  d->DrawSignals(&dc);
  EXPECT_EQ(d->GetShownBand(), 3);
  g.m_bOASPL = false;
  d->ApplySettings();
  d->OnCursorMove(fw::MK_LBUTTON, 50 + 390, 100);
  EXPECT_EQ(d->GetCursorBand(), 2);
  d->OnCursorMove(fw::MK_LBUTTON, 50 + 100, 100);
  EXPECT_EQ(d->GetCursorBand(), 0);
  g.m_nCursorMode = 1;
  d->ApplySettings();
  d->AddValues(0, v.data(), 2000);
  d->DrawSignals(&dc);
  EXPECT_EQ(d->GetShownBand(), 2) << "the band of the largest level";

  // Four channels of one rate at most: another rate and a fifth channel are refused.
  g_KanalListe[1].SetClkRate(0.0005);
  EXPECT_EQ(d->AddKanal(1), -1);
  EXPECT_EQ(d->AddKanal(0), 1);
  EXPECT_EQ(d->AddKanal(2), 2);
  EXPECT_EQ(d->AddKanal(2), 3);
  EXPECT_EQ(d->AddKanal(0), -1);
}

// No channel, or a band range without bands (a lower frequency of 0 from a damaged block):
// the background alone.
TEST_F(Kombi, OktavDiagramWithoutBandsDrawsTheBackground) {
  CColorPalette palette;
  fw::Bitmap bitmap;
  bitmap.CreateBitmap(400, 300);
  fw::Dc dc(bitmap);
  CDiagrammOktave empty(&palette);
  empty.SetPosition(fw::Rect(20, 20, 320, 220), &dc);
  empty.DrawStatic(&dc, true);
  empty.DrawSignals(&dc);
  EXPECT_EQ(Others(empty, palette.GetColor(CColorPalette::kDiagBack)), 0);

  CDiagrammOktave d(&palette);
  StringArchive bad(
      "DiagrammKanal:2\nPropertiesKanal:\nName:Mikro\nEnd:\nPropertiesDiag:\nXRange:0,400\n"
      "YDiv:0\nBandwith:9\nWeighting:-2\nCalcMode:5\nCursorMode:-1\nEnd:\nEnd:\n");
  ASSERT_TRUE(d.StoreLoad(bad, false));
  d.SetPosition(fw::Rect(20, 20, 320, 220), &dc);
  d.Restart(&dc);
  EXPECT_FALSE(d.GetAnalyse().IsReady());
  EXPECT_EQ(d.GetAnalyse().GetTable().GetCount(), 0);
  const std::vector<float> v = Sine(1.0, 250.0, 1000.0, 3000);
  EXPECT_EQ(d.AddValues(0, v.data(), 3000), 0);
  d.DrawStatic(&dc, true);
  d.DrawSignals(&dc);
  EXPECT_EQ(Others(d, palette.GetColor(CColorPalette::kDiagBack)), 0);
  const CPropPageDiagrammOktave& g = d.GetGeneralPage();
  EXPECT_EQ(g.m_nBandwidth, 2);
  EXPECT_EQ(g.m_nWeighting, 0);
  EXPECT_EQ(g.m_nCalcMode, 1);
  EXPECT_EQ(g.m_nCursorMode, 0);
  EXPECT_GT(g.m_dYDiv, 0);
  EXPECT_EQ(d.GetKanalLabel(0), "Mikro");
}

TEST_F(Kombi, OktavDiagramSheetBlockAndLiveLevels) {
  auto* d = Placed<CDiagrammOktave>(CDiagramm::kOktave, {80, 60, 400, 300}, {2});
  ASSERT_NE(d, nullptr);
  qztest::OnNextModalDialog([](fw::Dialog& dlg) {
    auto* sheet = dynamic_cast<fw::PropertySheet*>(&dlg);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetCaption(), "Octave analysis");
    ASSERT_EQ(sheet->GetPageCount(), 2);
    fw::PropertyPage* g = sheet->GetPage(0);
    g->SetDlgItemText(IDC_SP_XLOW, "0");
    sheet->OnOK();
    EXPECT_TRUE(dlg.IsWindowVisible()) << "a lower frequency of 0 is refused";
    g->SetDlgItemText(IDC_SP_XLOW, "50");
    g->GetDlgItemAs<fw::ComboBox>(IDC_OK_BANDWIDTH)->SetCurSel(1);
    g->GetDlgItemAs<fw::ComboBox>(IDC_OK_WEIGHTING)->SetCurSel(1);
    g->GetDlgItemAs<fw::ComboBox>(IDC_OK_TIMEFILTER)->SetCurSel(1);
    g->CheckRadioButton(IDC_OK_CALC_FFT, IDC_OK_CALC_TIME, IDC_OK_CALC_FFT);
    g->CheckDlgButton(IDC_OK_OASPL, 1);
    sheet->OnOK();
  });
  ASSERT_TRUE(d->ShowProperties());
  const CPropPageDiagrammOktave& g = d->GetGeneralPage();
  EXPECT_EQ(d->GetAnalyse().GetTable().GetBandsPerOctave(), 3);
  EXPECT_EQ(d->GetAnalyse().GetSettings().weighting, 1);
  EXPECT_EQ(d->GetAnalyse().GetBlockLength(), 64) << "Fast at 1 kHz, a power of two for the FFT";
  EXPECT_TRUE(g.m_bOASPL);
  EXPECT_EQ(g.m_strYFormat, "%4.1fdBA");

  // The block reads back to the same text.
  StringArchive out;
  d->StoreLoad(out, true);
  const std::string text = out.Text();
  EXPECT_NE(text.find("Bandwith:1\n"), std::string::npos);
  CColorPalette palette;
  CDiagrammOktave copy(&palette);
  StringArchive in(text);
  ASSERT_TRUE(copy.StoreLoad(in, false));
  StringArchive again;
  copy.StoreLoad(again, true);
  EXPECT_EQ(again.Text(), text);

  Start();
  Feed(200);
  const COktavAnalyse& a = d->GetAnalyse();
  EXPECT_GT(a.GetOverallLevel(0), kOktavLevelFloor) << "the fed sine gave levels";
}

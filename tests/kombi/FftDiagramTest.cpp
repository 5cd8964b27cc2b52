// The FFT diagram: amplitude, power, phase and the integrals of known sines, decibels,
// blocks and dropped surplus, records of another rate, the cursor, the sheet, the block,
// and live spectra on the page.
#include <QImage>
#include <cmath>
#include <vector>

#include "ComboBox.h"
#include "Dc.h"
#include "DiagrammFFT.h"
#include "DiagrammFactory.h"
#include "KombiFixture.h"
#include "TestWorld.h"
#include "TextArchive.h"

using namespace kombitest;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A cos(2 pi f t + phase) + dc at the interval, n samples.
std::vector<float> Cosine(double a, double f, double phase, double dc, double interval, int n) {
  std::vector<float> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    v[static_cast<std::size_t>(i)] =
        static_cast<float>(dc + a * std::cos(2 * kPi * f * i * interval + phase));
  return v;
}

std::unique_ptr<CDiagrammFFT> Make(CColorPalette& palette) {
  std::unique_ptr<CDiagramm> made(NewDiagramm(CDiagramm::kFFT, &palette));
  auto* d = dynamic_cast<CDiagrammFFT*>(made.get());
  EXPECT_NE(d, nullptr) << "the factory makes type 5 an FFT diagram";
  made.release();
  return std::unique_ptr<CDiagrammFFT>(d);
}

}  // namespace

TEST_F(Kombi, FftDiagramSpectraOfKnownSines) {
  CColorPalette palette;
  auto d = Make(palette);
  ASSERT_TRUE(d);
  ASSERT_EQ(d->AddKanal(2), 0);  // 1,000 samples per second
  CPropPageDiagrammFFT& g = d->GetGeneralPage();
  // Defaults from the first channel: its range, the Nyquist frequency in Hz.
  EXPECT_EQ(g.m_strXHigh, "500");
  EXPECT_EQ(g.m_nXScale, 0);
  EXPECT_DOUBLE_EQ(g.m_dXDiv, 50.0);
  EXPECT_EQ(g.m_strYHigh, "10");
  EXPECT_DOUBLE_EQ(g.m_dYDiv, 1.0);
  EXPECT_EQ(d->GetPoints(), 256);
  const double df = d->GetBinSpacing(0);
  ASSERT_DOUBLE_EQ(df, 500.0 / 128);

  // 3 cos at bin 32 with a phase of 0.7 and an offset of 2 (bin 0).
  const double f = 32 * df, w = 2 * kPi * f;
  const std::vector<float> v = Cosine(3.0, f, 0.7, 2.0, 0.001, 256);
  struct Case {
    int calc, peak, linlog;
    const char* ref;
    double bin32, bin0;
  };
  const Case cases[] = {
      {CPropPageDiagrammFFT::kAmplitude, 0, 0, "1", 3.0, 4.0},
      {CPropPageDiagrammFFT::kAmplitude, 1, 0, "1", 3.0 * std::sqrt(0.5), 4.0 * std::sqrt(0.5)},
      {CPropPageDiagrammFFT::kPower, 0, 0, "1", 4.5, 8.0},
      {CPropPageDiagrammFFT::kPhase, 0, 0, "1", 0.7, 0.0},
      {CPropPageDiagrammFFT::kPhase, 0, 2, "1", 0.7, 0.0},  // never in decibels
      {CPropPageDiagrammFFT::kInt, 0, 0, "1", 3.0 / w, 0.0},
      {CPropPageDiagrammFFT::kIntInt, 0, 0, "1", 3.0 / (w * w), 0.0},
      {CPropPageDiagrammFFT::kAmplitude, 0, 2, "1", 20 * std::log10(3.0), 20 * std::log10(4.0)},
      {CPropPageDiagrammFFT::kPower, 0, 1, "0.5", 10 * std::log10(9.0), 10 * std::log10(16.0)},
      // Reference 0: the largest value (the offset) is 0 dB.
      {CPropPageDiagrammFFT::kAmplitude, 0, 2, "0", 20 * std::log10(0.75), 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "calc " << c.calc << " rms " << c.peak << " scaling "
                                    << c.linlog << " p0 " << c.ref);
    g.m_nCalc = c.calc;
    g.m_nPeak = c.peak;
    g.m_nLinLog = c.linlog;
    g.m_strRef = c.ref;
    d->ApplySettings();
    ASSERT_TRUE(d->AddValues(0, v.data(), 256));
    const std::vector<float>& s = d->GetSpectrum(0);
    ASSERT_EQ(s.size(), 128u);
    EXPECT_NEAR(s[32], c.bin32, 1e-4 + std::fabs(c.bin32) * 1e-4);
    EXPECT_NEAR(s[0], c.bin0, 1e-4);
  }

  // A block takes what fits; the rest of that read is dropped.
  g.m_nCalc = CPropPageDiagrammFFT::kAmplitude;
  g.m_nLinLog = 0;
  d->ApplySettings();
  const std::vector<float> many = Cosine(1.0, f, 0, 0, 0.001, 1000);
  EXPECT_FALSE(d->AddValues(0, many.data(), 100));
  EXPECT_EQ(d->GetFill(0), 100);
  EXPECT_TRUE(d->AddValues(0, many.data(), 1000));
  EXPECT_EQ(d->GetFill(0), 0);

  // At most 32 channels.
  for (int i = 1; i < CDiagrammFFT::kMaxKanaele; ++i) ASSERT_EQ(d->AddKanal(i % 3), i);
  EXPECT_EQ(d->AddKanal(0), -1);
}

// Each record's bins follow its own interval: a 400 Hz sine of a channel at 2,000 samples
// per second peaks at its own bin, and the cursor reads every record at one frequency.
TEST_F(Kombi, FftDiagramRecordsOfAnotherRateAndTheCursor) {
  CColorPalette palette;
  auto d = Make(palette);
  fw::Bitmap bitmap;
  bitmap.CreateBitmap(500, 400);
  fw::Dc dc(bitmap);
  d->SetPosition(fw::Rect(60, 40, 460, 340), &dc);
  g_KanalListe[1].SetClkRate(0.0005);
  ASSERT_EQ(d->AddKanal(2), 0);
  ASSERT_EQ(d->AddKanal(1), 1);
  EXPECT_DOUBLE_EQ(d->GetBinSpacing(1), 2 * d->GetBinSpacing(0));
  CPropPageDiagrammFFT& g = d->GetGeneralPage();
  g.m_nCursorMode = 1;
  g.m_nLinLog = 2;
  d->ApplySettings();
  const double df0 = d->GetBinSpacing(0);
  const std::vector<float> a = Cosine(2.0, 20 * df0, 0, 0, 0.001, 256);
  const std::vector<float> b = Cosine(2.0, 400.0, 0, 0, 0.0005, 256);
  d->AddValues(0, a.data(), 256);
  d->AddValues(1, b.data(), 256);
  const std::vector<float>& s1 = d->GetSpectrum(1);
  const auto peak = std::max_element(s1.begin(), s1.end()) - s1.begin();
  EXPECT_NEAR(peak * d->GetBinSpacing(1), 400.0, d->GetBinSpacing(1));

  d->DrawStatic(&dc, true);
  d->DrawSignals(&dc);
  EXPECT_EQ(d->GetCursorBin(), 20) << "on the first record's maximum";
  EXPECT_EQ(d->GetValueUnit(0), "dB") << "the cursor's unit follows the scaling";
  g.m_nLinLog = 0;
  g.m_nCalc = CPropPageDiagrammFFT::kPhase;
  EXPECT_EQ(d->GetValueUnit(0), "rad");
  g.m_nCalc = CPropPageDiagrammFFT::kAmplitude;
  EXPECT_EQ(d->GetValueUnit(1), d->GetKanalUnit(1));

  // Movable: the bin under the mouse, held to the spectrum.
  g.m_nCursorMode = 2;
  d->ApplySettings();
  EXPECT_EQ(d->GetCursorMode(), 2);
  d->AddValues(0, a.data(), 256);
  const int x = d->XPixel(50 * df0) + 60;
  d->OnCursorDown(fw::MK_LBUTTON, x, 100);
  d->DrawSignals(&dc);
  EXPECT_EQ(d->GetCursorBin(), 50);
  d->OnCursorMove(0, 5000, 100);  // no button held: stays
  EXPECT_EQ(d->GetCursorX(), x - 60);
  d->OnCursorMove(fw::MK_LBUTTON, 5000, 100);
  d->DrawSignals(&dc);
  EXPECT_EQ(d->GetCursorBin(), 127);
}

TEST_F(Kombi, FftDiagramSheetAndBlock) {
  auto* d = Placed<CDiagrammFFT>(CDiagramm::kFFT, {80, 60, 400, 300}, {2});
  ASSERT_NE(d, nullptr);
  qztest::OnNextModalDialog([](fw::Dialog& dlg) {
    auto* sheet = dynamic_cast<fw::PropertySheet*>(&dlg);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetCaption(), "FFT Diagram");
    ASSERT_EQ(sheet->GetPageCount(), 2);
    fw::PropertyPage* g = sheet->GetPage(0);
    g->GetDlgItemAs<fw::ComboBox>(IDC_FFT_POINTS)->SetCurSel(7);  // 1024
    g->GetDlgItemAs<fw::ComboBox>(IDC_FFT_CALC)->SetCurSel(1);
    g->CheckRadioButton(IDC_FFT_LINEAR, IDC_FFT_LOG20, IDC_FFT_LOG10);
    g->CheckRadioButton(IDC_SP_CURSOR_MAX, IDC_SP_CURSOR_NONE, IDC_SP_CURSOR_MAX);
    ASSERT_TRUE(sheet->SetActivePage(1));
    sheet->GetPage(1)->SetDlgItemText(IDC_SK_NAME, "Mikro");
    sheet->OnOK();
  });
  ASSERT_TRUE(d->ShowProperties());
  CPropPageDiagrammFFT& g = d->GetGeneralPage();
  EXPECT_EQ(d->GetPoints(), 1024);
  EXPECT_EQ(g.m_nCalc, CPropPageDiagrammFFT::kPower);
  EXPECT_EQ(g.m_nLinLog, 1);
  EXPECT_EQ(g.m_nCursorMode, 1);
  EXPECT_EQ(g.m_strYFormat, "%3.0fdB");
  EXPECT_EQ(d->GetKanalLabel(0), "Mikro");

  // A range without span is refused and the page stays; Cancel keeps what was.
  qztest::OnNextModalDialog([](fw::Dialog& dlg) {
    auto* sheet = dynamic_cast<fw::PropertySheet*>(&dlg);
    ASSERT_NE(sheet, nullptr);
    sheet->GetPage(0)->SetDlgItemText(IDC_SP_XHIGH, "0");
    sheet->OnOK();
    EXPECT_TRUE(dlg.IsWindowVisible());
    sheet->EndDialog(fw::IDCANCEL);
  });
  EXPECT_FALSE(d->ShowProperties());
  EXPECT_EQ(g.m_strXHigh, "500");

  // The block: records first, then the general page; read back to the same text.
  StringArchive out;
  d->StoreLoad(out, true);
  const std::string text = out.Text();
  EXPECT_LT(text.find("PropertiesKanal:"), text.find("PropertiesDiag:"));
  EXPECT_NE(text.find("FFTPkt:7\n"), std::string::npos);
  CColorPalette palette;
  CDiagrammFFT copy(&palette);
  StringArchive in(text);
  ASSERT_TRUE(copy.StoreLoad(in, false));
  StringArchive again;
  copy.StoreLoad(again, true);
  EXPECT_EQ(again.Text(), text);

  // Without "PropertiesDiag:" the defaults of the first channel stay; a damaged block is
  // held to the page's ranges and a channel beyond the list names none.
  CDiagrammFFT plain(&palette);
  StringArchive only("DiagrammPos:1,2,300,200\nDiagrammKanal:2\nMnr:\nPChan:9\nEnd:\n");
  plain.StoreLoad(only, false);
  EXPECT_EQ(plain.GetGeneralPage().m_strXHigh, "500");
  CDiagrammFFT damaged(&palette);
  StringArchive bad(
      "DiagrammKanal:77\nPropertiesDiag:\nYRange:5,5\nYDiv:0\nXDiv:-3\nFFTPkt:99\n"
      "FFTFenster:12\nFFTCAlc:-4\nFFTnNKSY:50\nCursorMode:9\nEnd:\nEnd:\n");
  damaged.StoreLoad(bad, false);
  ASSERT_EQ(damaged.GetKanalCount(), 1);
  EXPECT_EQ(damaged.GetKanal(0)->GetKanal(), -1);
  const CPropPageDiagrammFFT& dg = damaged.GetGeneralPage();
  EXPECT_EQ(damaged.GetPoints(), 16384);
  EXPECT_EQ(dg.m_nWindow, 6);
  EXPECT_EQ(dg.m_nCalc, 0);
  EXPECT_GT(dg.m_dYDiv, 0);
  EXPECT_GT(dg.m_dXDiv, 0);
  EXPECT_EQ(dg.m_nYDigits, CSpectrumGeneralPage::kMaxDigits);
  EXPECT_EQ(dg.m_nCursorMode, 2);
  fw::Bitmap bitmap;
  bitmap.CreateBitmap(400, 300);
  fw::Dc dc(bitmap);
  damaged.SetPosition(fw::Rect(50, 50, 350, 250), &dc);
  damaged.DrawStatic(&dc, true);
  damaged.DrawSignals(&dc);
}

TEST_F(Kombi, FftDiagramShowsLiveSpectra) {
  auto* d = Placed<CDiagrammFFT>(CDiagramm::kFFT, {80, 60, 400, 300}, {2});
  ASSERT_NE(d, nullptr);
  Start();
  Feed(200);
  EXPECT_EQ(d->GetFill(0), 200);
  Feed(100);
  EXPECT_EQ(d->GetFill(0), 0) << "256 values made a spectrum, the rest of the read dropped";
  const std::vector<float>& s = d->GetSpectrum(0);
  EXPECT_GT(*std::max_element(s.begin(), s.end()), 0.5f);
}

// The background picture is drawn with every new spectrum; a picture replaced on disk is
// the one drawn next.
TEST_F(Kombi, FftDiagramDrawsTheCurrentBackgroundPicture) {
  const std::string path = qztest::MakeTempDir("fftpicture") + "/Back.png";
  const auto save = [&](int size, QRgb rgb) {
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(rgb);
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
  };
  CColorPalette palette;
  auto d = Make(palette);
  fw::Bitmap bitmap;
  bitmap.CreateBitmap(500, 400);
  fw::Dc dc(bitmap);
  d->SetPosition(fw::Rect(60, 40, 460, 340), &dc);
  ASSERT_EQ(d->AddKanal(2), 0);
  CPropPageDiagrammFFT& g = d->GetGeneralPage();
  g.m_strPicture = path;
  g.m_bGrid = false;
  d->ApplySettings();
  const auto centre = [&] { return d->GetOffscreenBitmap().GetImage().pixel(200, 150) & 0xFFFFFF; };
  save(20, qRgb(255, 0, 0));
  d->DrawSignals(&dc);
  EXPECT_EQ(centre(), 0xFF0000u);
  save(30, qRgb(0, 0, 255));
  d->DrawSignals(&dc);
  EXPECT_EQ(centre(), 0x0000FFu) << "the replaced picture";
}

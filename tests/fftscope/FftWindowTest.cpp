// The FFT window's computations on live channels: the scaling of amplitude, power and
// density in every window function, the autocorrelation, when a pass runs, the automatic
// scale, the rows and traces with their limits, and the drawing of rows and axes.
#include <QApplication>
#include <QTimer>
#include <cmath>

#include "ChildWndDataViewFFT.h"
#include "DiagrammFFTPlot.h"
#include "DataWindowFrames.h"
#include "DiagramIds.h"
#include "DlgYParameter.h"
#include "Fft.h"
#include "FftScope.h"
#include "FftSpectrum.h"
#include "MainFrame.h"
#include "Resources.h"
#include "ScopeFftIds.h"
#include "SkorvaGlobals.h"
#include "SkorvaIds.h"

namespace {

using fftscopetest::Windows;

class Fft : public Windows {
protected:
  // An FFT window with one row per entry of rows (each row the channels of its entry).
  CChildWndDataViewFFT* OpenFft(const std::vector<std::vector<int>>& rows) {
    auto* v = Open<CChildWndDataViewFFT>(6);
    if (!v) return nullptr;
    for (const std::vector<int>& row : rows) {
      const int r = v->AddKanal(row.empty() ? -1 : row[0], fw::Point(0, 30000), true);
      for (std::size_t i = 1; i < row.size() && r >= 0; ++i) v->InsertKanal(r, row[i]);
    }
    v->ResolveKanaele();
    return v;
  }
};

TEST_F(Fft, BinsAreOneHertzAndAPassNeedsMoreThanNValues) {
  CChildWndDataViewFFT* v = OpenFft({{0}});
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->GetFFTPoints(), 1024);
  EXPECT_DOUBLE_EQ(v->GetFrequencyStep(), 1.0);
  EXPECT_DOUBLE_EQ(v->GetFMax(), 512.0);
  Start();
  Feed(1024);
  EXPECT_EQ(v->GetPassCount(), 0) << "exactly N values wait: no pass yet";
  EXPECT_FALSE(v->IsComputed());
  Feed(1);
  EXPECT_EQ(v->GetPassCount(), 1);
  EXPECT_TRUE(v->IsComputed());
  EXPECT_EQ(v->GetFifoCount(0), 1);
  Feed(3 * 1024);
  EXPECT_EQ(v->GetPassCount(), 4) << "three blocks waiting: three passes in one cycle";
  EXPECT_EQ(v->GetFifoCount(0), 1);

  // Another point count from the tool bar's list sets the traces up again.
  auto* frame = dynamic_cast<CChildWndFrameFFT*>(v->GetFrame());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetPointsList().GetLBText(frame->GetPointsList().GetCurSel()), "1024");
  frame->GetPointsList().SetCurSel(frame->GetPointsList().FindStringExact(-1, "256"));
  frame->SendMessage(fw::WM_COMMAND,
                     static_cast<fw::WParam>(ID_FFT_POINTS_LIST | (fw::CBN_SELCHANGE << 16)), 0);
  EXPECT_EQ(v->GetFFTPoints(), 256);
  EXPECT_DOUBLE_EQ(v->GetFrequencyStep(), 4.0);
  EXPECT_EQ(v->GetFifoCount(0), 0) << "a new point count empties the FIFOs";
  frame->GetWindowList().SetCurSel(kFftWindowHann);
  frame->SendMessage(fw::WM_COMMAND,
                     static_cast<fw::WParam>(ID_FFT_WINDOW_LIST | (fw::CBN_SELCHANGE << 16)), 0);
  EXPECT_EQ(v->GetFFTWindow(), kFftWindowHann);
}

// A sine of amplitude A on a bin: rms A/√2 ("FFT"), power A²/2, density A²/2 / (Δf ENBW),
// in each of the seven windows.
TEST_F(Fft, SinesGiveTheScaledAmplitudePowerAndDensityInEveryWindow) {
  CChildWndDataViewFFT* v = OpenFft({{0}});
  ASSERT_NE(v, nullptr);
  Start();
  Feed(1);
  const double a = 2.0;
  struct Case {
    int calc;
    const char* unit;
  };
  const Case cases[] = {{CChildWndDataViewFFT::kCalcFFT, "Vrms"},
                        {CChildWndDataViewFFT::kCalcPower, "V\xB2rms"},
                        {CChildWndDataViewFFT::kCalcDensity, "V\xB2rms/Hz"}};
  for (int w = 0; w < kFftWindowCount; ++w) {
    for (const Case& c : cases) {
      SCOPED_TRACE("window " + std::to_string(w) + ", calculation " + std::to_string(c.calc));
      v->SetFFTWindow(w);
      v->SetFFTCalc(c.calc);
      const std::int64_t before = v->GetPassCount();
      Feed(1024);
      ASSERT_EQ(v->GetPassCount(), before + 1);
      const float* s = v->GetSpectrum(0);
      double want = a * std::sqrt(0.5);
      if (c.calc == CChildWndDataViewFFT::kCalcPower) want = a * a / 2;
      if (c.calc == CChildWndDataViewFFT::kCalcDensity) want = a * a / 2 / FftWindowEnbw(w);
      EXPECT_NEAR(s[64], want, want * 0.005);
      EXPECT_LT(std::fabs(s[300]), want * 1e-3) << "far from the sine's bin";
      EXPECT_EQ(v->GetUnitText(0), c.unit);
    }
  }
  EXPECT_DOUBLE_EQ(FftWindowEnbw(kFftWindowBartlett), 0.667);
}

TEST_F(Fft, TheAutocorrelationIsOneAtLagZeroAndZeroForAConstant) {
  CChildWndDataViewFFT* v = OpenFft({{0}, {2}});
  ASSERT_NE(v, nullptr);
  v->SetFFTCalc(CChildWndDataViewFFT::kCalcAutocorrelation);
  Start();
  Feed(1025);
  ASSERT_EQ(v->GetPassCount(), 1);
  const float* r = v->GetAutocorrelation(0);
  EXPECT_NEAR(r[512], 1.0, 1e-5) << "lag 0 lies at N/2";
  // A whole number of periods in the block: lag 8 (half a period of 64 Hz) is -1.
  EXPECT_NEAR(r[512 + 8], -1.0, 1e-4);
  EXPECT_NEAR(r[512 - 8], r[512 + 8], 1e-5) << "symmetric";
  const float* constant = v->GetAutocorrelation(1);
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(constant[i], 0.0f) << "no NaN from 0 / 0 at " << i;
  EXPECT_EQ(v->GetUnitText(0), "");

  // The same routine on blocks of its own: not a power of two is refused.
  std::vector<float> x(6, 1.0f), out(6, 5.0f);
  EXPECT_FALSE(ComputeAutocorrelation(x.data(), x.data(), out.data(), 6, true));
  EXPECT_EQ(out[0], 5.0f);
}

TEST_F(Fft, NiceScaleGivesTenDivisionsAroundTheValues) {
  struct Case {
    std::vector<float> values;
    double division, low;
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {{7.3f, 0.1f}, 1.0, 0.0},          // spectrum up to 7.3: 0 to 10
      {{1.0f, -0.5f, 0.2f}, 0.2, -1.0},  // autocorrelation: -1 to 2
      {{-3.0f, -0.5f}, 0.5, -5.0},       // all negative: -10 divisions below 0
      {{0.0f, 0.0f}, 0.1, 0.0},          // only zeros: a default range, not none
      {{}, 0.1, 0.0},                    // nothing
      {{nan, 3.0f}, 0.5, 0.0},           // a NaN is passed over
  };
  for (const Case& c : cases) {
    double division = -1, low = -1;
    CChildWndDataViewFFT::NiceScale(c.values.data(), static_cast<int>(c.values.size()), &division,
                                    &low);
    EXPECT_NEAR(division, c.division, 1e-12) << c.values.size();
    EXPECT_NEAR(low, c.low, 1e-12);
  }
}

TEST_F(Fft, AutoscaleSetsEveryRowFromItsSpectra) {
  CChildWndDataViewFFT* v = OpenFft({{0, 1}, {2}});
  ASSERT_NE(v, nullptr);
  Start();
  Feed(1025);
  v->SendMessage(fw::WM_COMMAND, ID_FFT_AUTOSCALE, 0);
  // Row 0: rms 1.414 and 0.707, the larger division wins: 0.2 per division.
  for (int k = 0; k < 2; ++k) {
    EXPECT_DOUBLE_EQ(v->GetRow(0)->GetKanal(k)->GetYMin(), 0.0);
    EXPECT_NEAR(v->GetRow(0)->GetKanal(k)->GetYMax(), 2.0, 1e-12);
  }
  // Row 1: a constant has its value at 0 Hz only; the row encloses it.
  const float dc = v->GetSpectrum(2)[0];
  EXPECT_GT(dc, 1.0f);
  EXPECT_GE(v->GetRow(1)->GetKanal(0)->GetYMax(), dc);
  EXPECT_EQ(v->GetRow(1)->GetKanal(0)->GetYMin(), 0.0);
  // A change of calculation scales at once and again after the next pass: the power of
  // 2 V, 2 V², is enclosed in 10 divisions.
  v->SetFFTCalc(CChildWndDataViewFFT::kCalcPower);
  Feed(1024);
  const double high = v->GetRow(0)->GetKanal(0)->GetYMax();
  EXPECT_GE(high, 2.0 * 0.999);
  EXPECT_LE(high, 5.0);
}

TEST_F(Fft, RowsAndTracesKeepToTheirLimits) {
  CChildWndDataViewFFT* v = OpenFft({});
  ASSERT_NE(v, nullptr);
  for (int i = 0; i < 16; ++i) ASSERT_GE(v->AddKanal(i % 3, fw::Point(0, 30000), true), 0);
  EXPECT_EQ(v->GetRowCount(), 16);
  EXPECT_EQ(v->AddKanal(0, fw::Point(0, 30000), true), -1) << "a 17th trace";
  EXPECT_EQ(v->InsertKanal(0, 1), -1) << "a 17th trace in an existing row";
  EXPECT_EQ(v->AddKanal(-1, fw::Point(0, 30000), true), -1) << "a 17th row";
  EXPECT_EQ(v->GetTraceCount(), 16);
  v->DeleteRow(3);
  EXPECT_EQ(v->GetRowCount(), 15);
  EXPECT_EQ(v->InsertKanal(0, 1), 1);
  EXPECT_EQ(v->GetTraceCount(), 16);
  v->SendMessage(fw::WM_COMMAND, ID_FFT_DELETE_ALL, 0);
  EXPECT_EQ(v->GetRowCount(), 0);
  v->ArrangeDiagramme();  // no rows: nothing to divide by
  v->RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_ERASE | fw::RDW_UPDATENOW);
  Start();
  Feed(2000);
  EXPECT_EQ(v->GetPassCount(), 0);
}

// Traces whose channel has no usable interval, or none in the list, compute nothing; the
// others go on. A pass waits until every valid trace has its block.
TEST_F(Fft, EveryValidTraceHasItsBlockBeforeAPass) {
  CChildWndDataViewFFT* v = OpenFft({{3}, {0}, {1}});
  ASSERT_NE(v, nullptr);
  v->InsertKanal(0, 99);  // a record beyond the list
  v->ResolveKanaele();
  EXPECT_FALSE(v->IsTraceValid(0)) << "an interval of -1";
  EXPECT_FALSE(v->IsTraceValid(1)) << "no such channel";
  EXPECT_TRUE(v->IsTraceValid(2));
  EXPECT_DOUBLE_EQ(v->GetFrequencyStep(), 1.0) << "from the first valid trace";
  Start();
  Feed(600);
  // Channel 1 gets 500 values more than channel 0 from a writer of its own.
  std::vector<float> more(500, 0.5f);
  KX_WriteChanFloat(1, more.data(), 500);
  run->frame().UpdateCycle();
  EXPECT_EQ(v->GetFifoCount(3), 1100);
  EXPECT_EQ(v->GetPassCount(), 0) << "trace 2 holds only 600 values";
  Feed(500);
  EXPECT_EQ(v->GetPassCount(), 1);
  EXPECT_EQ(v->GetFifoCount(2), 1100 - 1024);
  EXPECT_EQ(v->GetFifoCount(3), 1600 - 1024) << "never read short";
  EXPECT_EQ(v->GetSpectrum(1), nullptr);
}

TEST_F(Fft, OneChannelInTwoTracesFeedsBoth) {
  CChildWndDataViewFFT* v = OpenFft({{0}, {0}});
  ASSERT_NE(v, nullptr);
  Start();
  Feed(1500);
  EXPECT_EQ(v->GetPassCount(), 1);
  EXPECT_EQ(v->GetFifoCount(0), 1500 - 1024);
  EXPECT_EQ(v->GetFifoCount(1), 1500 - 1024);
  EXPECT_FLOAT_EQ(v->GetSpectrum(0)[64], v->GetSpectrum(1)[64]);
}

TEST_F(Fft, TheYRangeDialogSetsTheRowAndRefusesEqualLimits) {
  CChildWndDataViewFFT* v = OpenFft({{0, 1}});
  ASSERT_NE(v, nullptr);
  v->RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_ERASE | fw::RDW_UPDATENOW);
  int step = 0;
  std::string caption;
  qztest::OnNextModalDialog([&](fw::Dialog& dlg) {
    caption = dlg.GetWindowText();
    dlg.SetDlgItemText(IDC_YHIGH, "4");
    dlg.SetDlgItemText(IDC_YLOW, "4");
    dlg.OnOK();  // refused: the dialog stays
    step = 1;
    dlg.SetDlgItemText(IDC_YLOW, "0.5");
    dlg.OnOK();
  });
  const fw::Point middle = v->GetRow(0)->GetPosition().CenterPoint();
  v->SendMessage(fw::WM_LBUTTONUP, 0, fftscopetest::At(middle));
  EXPECT_EQ(step, 1);
  EXPECT_EQ(boxes.MessageBoxCount(), 1u);
  EXPECT_EQ(boxes.LastText(), fw::LoadString(IDS_EQUAL_LIMITS));
  EXPECT_NE(caption.find(v->GetRow(0)->GetKanalLabel(0)), std::string::npos) << caption;
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(v->GetRow(0)->GetKanal(k)->GetYMax(), 4.0);
    EXPECT_EQ(v->GetRow(0)->GetKanal(k)->GetYMin(), 0.5);
  }
}

// Rows are drawn with their curves and the y axis with its prefix; the axes' labels.
TEST_F(Fft, RowsAxesAndExceedCountsAreDrawn) {
  CChildWndDataViewFFT* v = OpenFft({{0}});
  ASSERT_NE(v, nullptr);
  Start();
  Feed(1025);
  v->SendMessage(fw::WM_COMMAND, ID_FFT_AUTOSCALE, 0);
  v->RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_ERASE | fw::RDW_UPDATENOW);
  Feed(1024);
  // The row's picture holds the curve in the record's colour, highest at the sine's bin.
  const CDiagrammFFTPlot& row = *v->GetRow(0);
  const double xScale = row.GetXScale();
  const int peak = static_cast<int>(64 * xScale + row.GetXOffset());
  const disptest::TraceSpan atPeak = disptest::TraceAt(row, 0, peak);
  ASSERT_GT(atPeak.count, 0);
  const disptest::TraceSpan far = disptest::TraceAt(row, 0, static_cast<int>(300 * xScale));
  ASSERT_GT(far.count, 0);
  EXPECT_LT(atPeak.lo, far.lo) << "the peak stands above the rest";

  EXPECT_EQ(CChildWndDataViewFFT::AxisLabelFormat(100), "%4.0f");
  EXPECT_EQ(CChildWndDataViewFFT::AxisLabelFormat(0.02), "%5.2f");
  EXPECT_EQ(CChildWndDataViewFFT::AxisLabelFormat(0), "%g");
  EXPECT_DOUBLE_EQ(RoundTo4Decimals(0.123456), 0.1235);
  EXPECT_DOUBLE_EQ(RoundTo4Decimals(-0.123456), -0.1235);
  // An axis of nothing and one of a division below the rounding end, with no labels past
  // their bounds.
  QImage image = fftscopetest::Picture(*v, [&](fw::Dc* dc) {
    v->DrawYAxis(dc, 50, 10, 200, 100, 3, 3, 0, 0, 0, "V", true, 4);
    v->DrawXAxis(dc, 50, 10, 200, 100, 0, 1e-5, 1e-6, 1e-7, "sec", true);
    v->DrawYAxis(dc, 50, 10, 200, 100, -1e-5, 1e-5, 0, 0, 0, "", true, 4);
  });
  EXPECT_FALSE(image.isNull());
}

}  // namespace

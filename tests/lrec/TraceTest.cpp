// What a line recorder row draws of a known ramp and square wave: every pixel column of
// the trace covers the minimum and maximum of the samples that fell on it (the steps of
// the ramp's wrap and of the square's edges included), joins its neighbour and draws
// nothing beyond them, live tick by tick and when the window is painted again from the
// reducers' rings, in horizontal rows and in vertical columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "DisplayRun.h"
#include "KXDLL.h"
#include "KanalInfo.h"
#include "LinkFeeder.h"
#include "NotifyCode.h"

using namespace disptest;

namespace {

constexpr double kRate = 1000.0;
constexpr int kTicks = 60;  // 6 s of 100 samples per tick
constexpr int kPerTick = 100;
constexpr double kRangeSeconds = 10.0;

struct Case {
  int orientation;  // 0 rows, 1 columns
  bool repaint;     // drawn again from the rings after the live ticks
};

class Traces : public ::testing::TestWithParam<Case> {
protected:
  void SetUp() override {
    UseWholeDisplay();
    KX_Run(false);
    qztest::FeedChannel ramp, square;
    ramp.mnr = "1";
    ramp.wave = qztest::FeedWave::Ramp;
    ramp.frequency = 0.37;  // wraps between samples 2702 and 2703, 5405 and 5406
    ramp.amplitude = 9.0;
    square.mnr = "2";
    square.wave = qztest::FeedWave::Square;
    square.frequency = 0.29;  // edges at samples 1725, 3449 and 5173
    square.amplitude = 5.0;
    feeder.SetRate(kRate);
    feeder.SetChannels({ramp, square});
    feeder.Publish(false);
    run = std::make_unique<DisplayRun>();
    ASSERT_TRUE(run->ok);
    ASSERT_EQ(g_KanalListe.GetSize(), 2);
  }
  void TearDown() override { run.reset(); }

  qztest::LinkFeeder feeder;
  std::unique_ptr<DisplayRun> run;
};

// The column each sample lands on. Live: increment pair k is drawn at column k, and
// sample n joins the pair in progress when it arrives, the one the n steps before it have
// not yet completed (so the sample that completes a pair belongs to it). Painted: ring
// pair j of the range's 2,048 lies at column j * length / 2,048.
std::vector<int> Columns(const CMinMaxReducer& reducer, bool repaint, int length, int samples) {
  std::vector<int> col(static_cast<std::size_t>(samples));
  const long long one = CMinMaxReducer::kOne;
  for (int n = 0; n < samples; ++n) {
    if (!repaint) {
      const long long step = reducer.GetIncrementStep();
      col[static_cast<std::size_t>(n)] = static_cast<int>(n * step / one);
    } else {
      const long long step = reducer.GetStageStep(0);
      const long long pair = n * step / one;
      col[static_cast<std::size_t>(n)] =
          static_cast<int>(pair * length / CMinMaxReducer::kRingPairs);
    }
  }
  return col;
}

}  // namespace

TEST_P(Traces, EveryColumnHoldsItsMinimumAndMaximum) {
  const Case c = GetParam();
  CChildWndDataViewSynchron* view = OpenLineRecorder(run->frame(), {{0}, {1}});
  ASSERT_NE(view, nullptr);
  view->SetRange(0, kRangeSeconds, 0, 10);
  view->SetOrientation(c.orientation);
  view->RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_ERASE | fw::RDW_UPDATENOW);
  run->frame().OnBroadcast(NOTIFY_STARTED, 0);
  for (int i = 0; i < kTicks; ++i) {
    feeder.Write(kPerTick);
    run->frame().UpdateCycle();
  }
  const int samples = kTicks * kPerTick;
  EXPECT_EQ(view->GetReceivedCount(0), samples);
  EXPECT_EQ(view->GetReceivedCount(1), samples);
  float lo = 0, hi = 0;
  ASSERT_TRUE(view->GetReceivedRange(1, &lo, &hi));
  EXPECT_EQ(lo, -5.0f);
  EXPECT_EQ(hi, 5.0f);
  ASSERT_TRUE(view->GetReceivedRange(0, &lo, &hi));
  EXPECT_EQ(lo, feeder.GetValue(0, 0)) << "the ramp starts at its lowest";
  if (c.repaint)
    view->RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_ERASE | fw::RDW_UPDATENOW);

  // Per row: the times to look at (seconds) and the sample pairs that must share a column
  // when they fall on one (the ramp's wrap, the square's edges).
  struct Row {
    std::vector<double> times;
    std::vector<int> steps;
  };
  const Row rows[2] = {{{0.5, 1.0, 1.5, 3.3}, {2703, 5406}}, {{1.0, 3.0, 5.5}, {1725, 3449, 5173}}};
  // Where the steps fall depends on the row's length; of five, some fall inside a column.
  int stepsSeen = 0;
  for (int r = 0; r < 2; ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    const CDiagrammSynchron* row = view->GetRow(r);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->HasOffscreen());
    ASSERT_EQ(row->IsVertical(), c.orientation == 1);
    const CDiagrammKanal& k = *row->GetKanal(0);
    const int length =
        c.orientation == 1 ? row->GetPosition().Height() : row->GetPosition().Width();
    ASSERT_GT(length, 100);
    const std::vector<int> col = Columns(*view->GetReducer(r), c.repaint, length, samples);
    // Expected pixel extremes per column, from the samples the feeder wrote.
    const int columns = col.back() + 1;
    std::vector<int> lo(static_cast<std::size_t>(columns), 1 << 30),
        hi(static_cast<std::size_t>(columns), -(1 << 30));
    for (int n = 0; n < samples; ++n) {
      const int p = k.ValueToPixel(feeder.GetValue(r, n));
      const auto cc = static_cast<std::size_t>(col[static_cast<std::size_t>(n)]);
      lo[cc] = std::min(lo[cc], p);
      hi[cc] = std::max(hi[cc], p);
    }
    std::vector<int> chosen;
    for (double t : rows[r].times) chosen.push_back(col[static_cast<std::size_t>(t * kRate)]);
    for (int n : rows[r].steps) {
      // A step that falls between two columns is no peak inside one.
      if (col[static_cast<std::size_t>(n - 1)] != col[static_cast<std::size_t>(n)]) continue;
      chosen.push_back(col[static_cast<std::size_t>(n)]);
      ++stepsSeen;
    }
    for (int cc : chosen) {
      SCOPED_TRACE("column " + std::to_string(cc));
      ASSERT_GT(cc, 0);
      ASSERT_LT(cc + 1, columns);
      const TraceSpan s = TraceAt(*row, 0, cc);
      const auto i = static_cast<std::size_t>(cc);
      // The column's own extremes, every peak included ...
      EXPECT_LE(s.lo, lo[i]);
      EXPECT_GE(s.hi, hi[i]);
      // ... joined to the column before, and nothing beyond the two.
      EXPECT_GE(s.lo, std::min(lo[i], lo[i - 1]) - 1);
      EXPECT_LE(s.hi, std::max(hi[i], hi[i - 1]) + 1);
      EXPECT_EQ(s.count, s.hi - s.lo + 1) << "one unbroken segment";
    }
  }
  EXPECT_GT(stepsSeen, 0) << "no step fell inside a column";
}

INSTANTIATE_TEST_SUITE_P(BothOrientations, Traces,
                         ::testing::Values(Case{0, false}, Case{1, false}, Case{0, true},
                                           Case{1, true}),
                         [](const ::testing::TestParamInfo<Case>& i) {
                           return std::string(i.param.orientation ? "Vertical" : "Horizontal") +
                                  (i.param.repaint ? "Painted" : "Live");
                         });

// Past the range's end the rows scroll together and their time moves on.
TEST_F(Traces, RowsScrollTogetherAtTheEdge) {
  CChildWndDataViewSynchron* view = OpenLineRecorder(run->frame(), {{0}, {1}});
  ASSERT_NE(view, nullptr);
  view->SetRange(0, 2.0, 0, 4);  // 2 s: the 6 s written scroll twice the width
  view->RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_ERASE | fw::RDW_UPDATENOW);
  run->frame().OnBroadcast(NOTIFY_STARTED, 0);
  for (int i = 0; i < kTicks; ++i) {
    feeder.Write(kPerTick);
    run->frame().UpdateCycle();
  }
  const CDiagrammSynchron* a = view->GetRow(0);
  const CDiagrammSynchron* b = view->GetRow(1);
  EXPECT_GT(a->GetXOrigin(), 3.0);
  EXPECT_LT(a->GetXOrigin(), 6.0);
  EXPECT_DOUBLE_EQ(a->GetXOrigin(), b->GetXOrigin());
  EXPECT_EQ(a->GetCurrentColumn(), b->GetCurrentColumn());
  EXPECT_LT(a->GetCurrentColumn(), a->GetPosition().Width());
  // The newest column shows the newest square level (low from sample 5173 on).
  const TraceSpan s = TraceAt(*b, 0, b->GetCurrentColumn() - 2);
  ASSERT_GT(s.count, 0);
  EXPECT_EQ(s.hi, b->GetKanal(0)->ValueToPixel(-5.0));
}

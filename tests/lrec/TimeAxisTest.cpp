// The x position of a line recorder's traces follows the samples' time. The recorder
// writes its blocks less often than the display ticks, so most ticks bring no new values;
// with several rows of two channels each, every trace must still end at the column of the
// time written, and a sine's peaks and troughs must lie at the columns of their times,
// before and after the rows scroll at the right edge.
#include <gtest/gtest.h>

#include <cmath>

#include "DisplayRun.h"
#include "KXDLL.h"
#include "KanalInfo.h"
#include "LinkFeeder.h"
#include "NotifyCode.h"

using namespace disptest;

namespace {

constexpr double kRate = 1000.0;
constexpr double kRangeSeconds = 10.0;
// One block of 30 ms, then three ticks of 10 ms: two of them find nothing new.
constexpr int kBlock = 30;
constexpr int kTicksPerBlock = 3;

struct Case {
  double seconds;      // written in all
  int blocksEachTick;  // 0: kTicksPerBlock ticks per block; 1: one tick per block
};

class TimeAxis : public ::testing::TestWithParam<Case> {
protected:
  void SetUp() override {
    UseWholeDisplay();
    KX_Run(false);
    std::vector<qztest::FeedChannel> channels;
    for (int i = 0; i < 8; ++i) {
      qztest::FeedChannel c;
      c.mnr = std::to_string(i + 1);
      c.wave = qztest::FeedWave::Sine;
      c.frequency = i % 2 == 0 ? 1.0 : 2.0;
      c.amplitude = i % 2 == 0 ? 5.0 : 8.0;
      channels.push_back(c);
    }
    feeder.SetRate(kRate);
    feeder.SetChannels(channels);
    feeder.Publish(false);
    run = std::make_unique<DisplayRun>();
    ASSERT_TRUE(run->ok);
    ASSERT_EQ(g_KanalListe.GetSize(), 8);
  }
  void TearDown() override { run.reset(); }

  qztest::LinkFeeder feeder;
  std::unique_ptr<DisplayRun> run;
};

// The span of a record's trace over the columns around one column.
TraceSpan Around(const CDiagramm& row, int kanal, int column) {
  TraceSpan all;
  for (int c = column - 1; c <= column + 1; ++c) {
    const TraceSpan s = TraceAt(row, kanal, c);
    if (s.count == 0) continue;
    all.lo = all.count ? std::min(all.lo, s.lo) : s.lo;
    all.hi = all.count ? std::max(all.hi, s.hi) : s.hi;
    all.count += s.count;
  }
  return all;
}

}  // namespace

TEST_P(TimeAxis, TracesFollowTheSamplesTime) {
  const Case c = GetParam();
  CChildWndDataViewSynchron* view =
      OpenLineRecorder(run->frame(), {{0, 1}, {2, 3}, {4, 5}, {6, 7}});
  ASSERT_NE(view, nullptr);
  view->SetRange(0, kRangeSeconds, 0, 10);
  view->RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_ERASE | fw::RDW_UPDATENOW);
  run->frame().OnBroadcast(NOTIFY_STARTED, 0);
  const int blocks = static_cast<int>(std::lround(c.seconds * kRate / kBlock));
  const int ticks = c.blocksEachTick ? 1 : kTicksPerBlock;
  for (int b = 0; b < blocks; ++b) {
    feeder.Write(kBlock);
    for (int t = 0; t < ticks; ++t) run->frame().UpdateCycle();
  }
  const double elapsed = blocks * kBlock / kRate;
  for (int r = 0; r < view->GetRowCount(); ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    const CDiagrammSynchron* row = view->GetRow(r);
    ASSERT_TRUE(row->HasOffscreen());
    ASSERT_EQ(row->GetKanalCount(), 2);
    const int length = row->GetPosition().Width();
    ASSERT_GT(length, 100);
    const double perSecond = length / kRangeSeconds;
    // Where the trace ends is the time written, on the axis as it has scrolled.
    const double end = (elapsed - row->GetXOrigin()) * perSecond;
    EXPECT_NEAR(row->GetCurrentColumn(), end, 2.0) << "origin " << row->GetXOrigin();
    EXPECT_LT(row->GetCurrentColumn(), length);
    if (elapsed > kRangeSeconds) {
      EXPECT_GT(row->GetXOrigin(), 0.0) << "the rows scrolled";
    }
    for (int j = 0; j < 2; ++j) {
      SCOPED_TRACE("record " + std::to_string(j));
      const CDiagrammKanal& k = *row->GetKanal(j);
      const qztest::FeedChannel& ch = feeder.GetChannels()[static_cast<std::size_t>(k.GetKanal())];
      const int top = k.ValueToPixel(static_cast<float>(ch.amplitude));
      const double period = 1.0 / ch.frequency;
      int peaks = 0;
      // Every peak still on screen (a quarter period into each period) reaches the top;
      // the trough half a period later stays well away from it.
      for (double t = 0.25 * period; t + 0.5 * period < elapsed; t += period) {
        const int at = static_cast<int>(std::lround((t - row->GetXOrigin()) * perSecond));
        const int trough =
            static_cast<int>(std::lround((t + 0.5 * period - row->GetXOrigin()) * perSecond));
        if (at < 2 || trough + 2 >= row->GetCurrentColumn()) continue;
        SCOPED_TRACE("peak at " + std::to_string(t) + " s, column " + std::to_string(at));
        const TraceSpan p = Around(*row, j, at);
        ASSERT_GT(p.count, 0);
        EXPECT_LE(p.lo, top);
        EXPECT_GE(p.hi, top);
        const TraceSpan v = Around(*row, j, trough);
        ASSERT_GT(v.count, 0);
        EXPECT_GT(std::abs(v.lo - top), 10) << "a trough column reaches the peak";
        ++peaks;
      }
      EXPECT_GE(peaks, static_cast<int>(std::min(elapsed, kRangeSeconds * 0.8) * ch.frequency) - 1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, TimeAxis, ::testing::Values(Case{3.51, 0}, Case{12.3, 0}, Case{3.51, 1}, Case{12.3, 1}),
    [](const ::testing::TestParamInfo<TimeAxis::ParamType>& i) {
      return std::string(i.param.seconds > kRangeSeconds ? "Scrolled" : "Within") +
             (i.param.blocksEachTick ? "BlockEveryTick" : "EmptyTicksBetween");
    });

// A diagram that reads through its own records (the base Update) draws each update's new
// values once: an update that finds nothing new leaves the trace where it is.
TEST_F(TimeAxis, AnUpdateWithoutNewValuesDrawsNothing) {
  CChildWndDataViewSynchron* view = OpenLineRecorder(run->frame(), {{0}});
  ASSERT_NE(view, nullptr);
  run->frame().OnBroadcast(NOTIFY_STARTED, 0);
  CDiagrammSynchron row(view->GetRow(0)->GetPalette());
  row.SetVertical(false);
  row.SetXRange(kRangeSeconds, 1.0, 0, 10.0);
  ASSERT_EQ(row.AddKanal(0), 0);
  fw::ClientDc dc(view);
  row.SetPosition(fw::Rect(0, 0, 501, 80), &dc);
  int column = 0;
  for (int b = 0; b < 40; ++b) {
    feeder.Write(kBlock);
    run->frame().UpdateCycle();
    row.Update(&dc);
    EXPECT_GE(row.GetCurrentColumn(), column);
    column = row.GetCurrentColumn();
    for (int t = 1; t < kTicksPerBlock; ++t) {
      run->frame().UpdateCycle();
      row.Update(&dc);
      ASSERT_EQ(row.GetCurrentColumn(), column) << "block " << b << ": the last pairs drawn again";
    }
  }
  // 1.2 s at 50 columns per second.
  EXPECT_NEAR(column, 40 * kBlock / kRate * 50, 2.0);
}

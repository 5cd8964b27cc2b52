// A display that fell more than a ring behind the recorder (it did not read while the
// recorder wrote more than the link holds): the line recorder draws the values it lost as
// a gap, live and when painted again from the reducers' rings; its traces go on where the
// values after the gap belong in time, and the loss is logged with its exact count.
#include <gtest/gtest.h>

#include "DisplayRun.h"
#include "KXDLL.h"
#include "KanalInfo.h"
#include "LinkFeeder.h"
#include "NotifyCode.h"

using namespace disptest;

namespace {

constexpr double kRate = 1e6;      // one channel at 1 MHz: the ring holds 16.8 s
constexpr int kCap = 16776760;     // one channel's ring
constexpr int kPerTick = 100000;   // 0.1 s per display cycle
constexpr int kMaxRead = 1000000;  // the most the snapshot holds of one cycle

class Gaps : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    UseWholeDisplay();
    KX_Run(false);
    qztest::FeedChannel square;
    square.mnr = "7";
    square.name = "Rechteck";
    square.wave = qztest::FeedWave::Square;
    square.frequency = 1.0;
    square.amplitude = 5.0;
    feeder.SetRate(kRate);
    feeder.SetChannels({square});
    feeder.Publish(false);
    run = std::make_unique<DisplayRun>();
    ASSERT_TRUE(run->ok);
    ASSERT_EQ(g_KanalListe.GetSize(), 1);
  }
  void TearDown() override { run.reset(); }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      feeder.Write(kPerTick);
      run->frame().UpdateCycle();
    }
  }

  qztest::LinkFeeder feeder;
  std::unique_ptr<DisplayRun> run;
};

}  // namespace

TEST_P(Gaps, TheLostValuesAreAGapOfTheirTime) {
  CChildWndDataViewSynchron* view = OpenLineRecorder(run->frame(), {{0}});
  ASSERT_NE(view, nullptr);
  view->SetRange(0, 30.0, 0, 6);
  view->RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_ERASE | fw::RDW_UPDATENOW);
  run->frame().OnBroadcast(NOTIFY_STARTED, 0);

  Ticks(20);  // 2 s
  testing::internal::CaptureStderr();
  // The stall: the recorder writes 2 s more than the ring holds before the next cycle.
  const std::int64_t stall = kCap + 2000000;
  feeder.Write(static_cast<int>(stall));
  run->frame().UpdateCycle();
  Ticks(10);  // 1 s after it
  const std::string log = testing::internal::GetCapturedStderr();

  // The link shows the ring's values but the oldest (kCap - 1); of those the display
  // takes the newest it holds in one cycle: the rest is the gap.
  const std::int64_t gap = stall - kMaxRead;
  EXPECT_EQ(view->GetReceivedCount(0), 2000000 + kMaxRead + 1000000);
  EXPECT_EQ(view->GetReceivedCount(0) + gap, feeder.GetWritten()) << "every value counted";
  EXPECT_NE(
      log.find("link channel 0 (Mnr \"7\", \"Rechteck\") lost " + std::to_string(gap) + " values"),
      std::string::npos)
      << log;

  if (GetParam())
    view->RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_ERASE | fw::RDW_UPDATENOW);
  const CDiagrammSynchron* row = view->GetRow(0);
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(row->HasOffscreen());
  const int width = row->GetPosition().Width();
  ASSERT_GT(width, 200);
  // The column a time falls on (the row spans 30 s from its left edge).
  auto column = [&](double seconds) { return static_cast<int>(seconds / 30.0 * width); };
  const double gapStart = 2.0, gapEnd = (2000000 + gap) / kRate;  // 19.78 s
  for (double t : {0.5, 1.5, gapEnd + 0.3, gapEnd + 1.5})
    EXPECT_GT(TraceAt(*row, 0, column(t)).count, 0) << "drawn at " << t << " s";
  for (double t = gapStart + 0.3; t < gapEnd - 0.3; t += 0.5)
    EXPECT_EQ(TraceAt(*row, 0, column(t)).count, 0) << "a gap at " << t << " s";
}

INSTANTIATE_TEST_SUITE_P(LiveAndPainted, Gaps, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "Painted" : "Live");
                         });

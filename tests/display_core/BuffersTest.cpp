// The sample FIFO and the min/max reducer.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <deque>
#include <random>
#include <vector>

#include "Fifo.h"
#include "MinMaxReducer.h"

namespace {

std::vector<float> Count(int from, int n) {
  std::vector<float> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = static_cast<float>(from + i);
  return v;
}

// ---- CFifo ------------------------------------------------------------------------------

TEST(Fifo, CountsAndWrapsAsItsSizeAllows) {
  CFifo fifo;
  fifo.SetSize(8);
  std::vector<float> a = Count(0, 5);
  EXPECT_EQ(fifo.Write(a.data(), 5), 0);
  float out[16] = {};
  EXPECT_EQ(fifo.Read(out, 3), 3);
  EXPECT_EQ(fifo.GetCount(), 2);
  EXPECT_EQ(fifo.GetFree(), 5);
  std::vector<float> b = Count(5, 5);
  EXPECT_EQ(fifo.Write(b.data(), 5), 0);  // wraps the write index
  EXPECT_EQ(fifo.GetCount(), 7);
  EXPECT_EQ(fifo.GetFree(), 0);
  EXPECT_EQ(fifo.Read(out, 7), 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(out[i], 3.0f + i);
  EXPECT_EQ(fifo.GetCount(), 0);
}

TEST(Fifo, OverrunKeepsTheNewestAndReadsOnlyWhatIsHeld) {
  CFifo fifo;
  fifo.SetSize(8);
  std::vector<float> a = Count(0, 6);
  fifo.Write(a.data(), 6);
  std::vector<float> b = Count(6, 4);
  EXPECT_EQ(fifo.Write(b.data(), 4), 3);  // 10 values, 7 fit: the 3 oldest go
  float out[32];
  for (float& f : out) f = -1.0f;
  EXPECT_EQ(fifo.Read(out, 32), 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(out[i], 3.0f + i);
  EXPECT_EQ(out[7], -1.0f);  // nothing beyond what was held

  std::vector<float> many = Count(100, 20);
  fifo.Write(a.data(), 2);
  EXPECT_EQ(fifo.Write(many.data(), 20), 2 + 13);  // only the newest 7 of 20 can stay
  EXPECT_EQ(fifo.Read(out, 32), 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(out[i], 113.0f + i);
}

TEST(Fifo, BehavesLikeABoundedQueueThatDropsTheOldest) {
  std::mt19937 rng(7);
  for (int size : {2, 3, 8, 101}) {
    CFifo fifo;
    fifo.SetSize(size);
    std::deque<float> model;
    int next = 0;
    for (int step = 0; step < 3000; ++step) {
      const int n = static_cast<int>(rng() % static_cast<unsigned>(2 * size + 2));
      if (rng() % 2) {
        std::vector<float> v = Count(next, n);
        next += n;
        fifo.Write(v.data(), n);
        for (float f : v) model.push_back(f);
        while (static_cast<int>(model.size()) > size - 1) model.pop_front();
      } else {
        std::vector<float> out(static_cast<std::size_t>(n) + 1);
        const int got = fifo.Read(out.data(), n);
        ASSERT_EQ(got, std::min<int>(n, static_cast<int>(model.size()))) << size << " " << step;
        for (int i = 0; i < got; ++i) {
          ASSERT_EQ(out[static_cast<std::size_t>(i)], model.front());
          model.pop_front();
        }
      }
      ASSERT_EQ(fifo.GetCount(), static_cast<int>(model.size()));
      ASSERT_EQ(fifo.GetFree(), size - 1 - fifo.GetCount());
    }
  }
}

TEST(Fifo, WithoutRoomHoldsNothing) {
  for (int size : {-5, 0, 1}) {
    CFifo fifo;
    fifo.SetSize(size);
    std::vector<float> v = Count(0, 4);
    EXPECT_EQ(fifo.Write(v.data(), 4), 4) << size;
    float out[4];
    EXPECT_EQ(fifo.Read(out, 4), 0) << size;
    EXPECT_EQ(fifo.GetCount(), 0) << size;
    EXPECT_EQ(fifo.GetFree(), 0) << size;
  }
  CFifo fifo;
  fifo.SetSize(4);
  std::vector<float> v = Count(0, 3);
  fifo.Write(v.data(), 3);
  fifo.SetSize(4);  // same size: emptied, buffer kept
  EXPECT_EQ(fifo.GetCount(), 0);
  EXPECT_EQ(fifo.Write(v.data(), -2), 0);
}

// ---- CMinMaxReducer ---------------------------------------------------------------------

std::vector<MinMaxPair> Pairs(const CMinMaxReducer& r, int stage) {
  std::vector<MinMaxPair> p(CMinMaxReducer::kRingPairs);
  p.resize(static_cast<std::size_t>(r.GetPairs(p.data(), stage)));
  return p;
}

TEST(MinMaxReducer, StageRatesFromSpanAndInterval) {
  struct Case {
    double span, dt;
    int step, capacity;
    bool reducing;
    double interval;
  } cases[] = {
      // 10 s of 1 ms samples: a pair every 4.88 samples, 2,048 pairs over 10 s.
      {10.0, 0.001, 3435973, 2048, true, 10.0 / 2048},
      // 1 s holds 1,000 samples: one pair per sample.
      {1.0, 0.001, CMinMaxReducer::kOne, 1000, false, 0.001},
      // 60 s of 1 ms: 29.3 samples per pair.
      {60.0, 0.001, static_cast<int>(2048 * 0.001 / 60 * (1 << 24)), 2048, true, 60.0 / 2048},
  };
  for (const Case& c : cases) {
    CMinMaxReducer r;
    EXPECT_TRUE(r.Setup(c.span, 0, 0, c.dt, false));
    EXPECT_EQ(r.GetStageStep(0), c.step) << c.span;
    EXPECT_EQ(r.GetStageCapacity(0), c.capacity) << c.span;
    EXPECT_EQ(r.IsStageReducing(0), c.reducing) << c.span;
    EXPECT_DOUBLE_EQ(r.GetStageInterval(0), c.interval) << c.span;
    EXPECT_EQ(r.GetStageCapacity(1), 0);
  }
  CMinMaxReducer r;
  r.Setup(10.0, 0, 0, 0.001, false);
  std::vector<float> v = Count(0, 10000);
  r.Process(v.data(), 10000);
  EXPECT_EQ(r.GetStageCounter(0), 2047);  // 10,000 x 3,435,973 / 2^24 = 2047.99
}

TEST(MinMaxReducer, PairsHoldTheExtremesHoweverTheStreamIsSplit) {
  // One pair per 4 samples (step exactly 2^22).
  std::mt19937 rng(3);
  std::vector<float> v(4096);
  for (float& f : v) f = static_cast<float>(static_cast<int>(rng() % 1000) - 500);
  CMinMaxReducer whole, split;
  whole.Setup(8.192, 0, 0, 0.001, false);
  split.Setup(8.192, 0, 0, 0.001, false);
  whole.Process(v.data(), static_cast<int>(v.size()));
  for (std::size_t at = 0; at < v.size();) {
    const std::size_t n = std::min<std::size_t>(1 + rng() % 9, v.size() - at);
    split.Process(v.data() + at, static_cast<int>(n));
    at += n;
  }
  const std::vector<MinMaxPair> a = Pairs(whole, 0), b = Pairs(split, 0);
  ASSERT_EQ(a.size(), 1024u);
  ASSERT_EQ(b.size(), a.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto group = v.begin() + static_cast<std::ptrdiff_t>(4 * i);
    EXPECT_EQ(a[i].fMin, *std::min_element(group, group + 4)) << i;
    EXPECT_EQ(a[i].fMax, *std::max_element(group, group + 4)) << i;
    EXPECT_EQ(b[i].fMin, a[i].fMin);
    EXPECT_EQ(b[i].fMax, a[i].fMax);
  }
}

TEST(MinMaxReducer, RingGivesItsPairsOldestFirst) {
  CMinMaxReducer r;
  r.Setup(1.0, 0, 0, 0.001, false);  // one pair per sample, capacity 1,000
  std::vector<float> v = Count(0, 1001);
  r.Process(v.data(), 1000);
  std::vector<MinMaxPair> p = Pairs(r, 0);
  ASSERT_EQ(p.size(), 1000u);
  EXPECT_EQ(p.front().fMin, 0.0f);
  EXPECT_EQ(p.front().fMax, 0.0f);
  EXPECT_EQ(p.back().fMax, 999.0f);
  EXPECT_EQ(r.GetRingStart(0), 0.0);
  r.Process(v.data() + 1000, 1);
  p = Pairs(r, 0);
  ASSERT_EQ(p.size(), 1000u);
  EXPECT_EQ(p.front().fMin, 1.0f);  // the second pair ever written
  EXPECT_EQ(p.back().fMin, 1000.0f);
  r.ClearCounts();
  EXPECT_TRUE(Pairs(r, 0).empty());

  // 3,000 pairs of 0.01 s in a ring of 2,048: the oldest kept pair starts at 9.52 s.
  CMinMaxReducer t;
  t.Setup(20.48, 0, 0, 0.005, false);
  std::vector<float> w = Count(0, 6000);
  t.Process(w.data(), 6000);
  EXPECT_EQ(t.GetStageCounter(0), 3000);
  EXPECT_NEAR(t.GetRingStart(0), 9.52, 1e-9);
  EXPECT_NEAR(t.GetElapsed(0), 30.0, 1e-9);
}

TEST(MinMaxReducer, ThreeStagesAndTheirExtremes) {
  CMinMaxReducer r;
  ASSERT_TRUE(r.Setup(1.0, 30.0, 60.0, 0.001, false));
  std::vector<float> v(20000);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = std::sin(static_cast<float>(i) * 0.01f);
  v[500] = 7.0f;     // only in stages 1 and 2 once stage 0 has moved on
  v[19500] = -3.0f;  // in every stage (in a completed pair)
  r.Process(v.data(), static_cast<int>(v.size()));
  double lo = 1e37, hi = -1e37;
  EXPECT_TRUE(r.GetMinMax(0, lo, hi));
  EXPECT_EQ(lo, -3.0);
  EXPECT_LE(hi, 1.0);
  for (int stage : {1, 2}) {
    lo = 1e37, hi = -1e37;
    EXPECT_TRUE(r.GetMinMax(stage, lo, hi));
    EXPECT_EQ(lo, -3.0) << stage;
    EXPECT_EQ(hi, 7.0) << stage;
  }
  CMinMaxReducer none;
  lo = 1.0, hi = 2.0;
  EXPECT_FALSE(none.GetMinMax(0, lo, hi));
  EXPECT_FALSE(r.GetMinMax(3, lo, hi));
  EXPECT_EQ(lo, 1.0);
  EXPECT_EQ(hi, 2.0);
}

TEST(MinMaxReducer, IncrementPairKeepsPeaksOfEarlierTicks) {
  // 128 pixels over 1 s of 1/1024 s samples: one pair per 8 samples.
  CMinMaxReducer r;
  ASSERT_TRUE(r.SetupSingle(128, 1.0, 1.0 / 1024));
  EXPECT_TRUE(r.IsIncrementReducing());
  const float a[3] = {0, 9, 0}, b[3] = {0, 0, -4}, c[2] = {0, 1};
  r.Process(a, 3);
  EXPECT_EQ(r.GetIncrementCount(), 0);
  r.Process(b, 3);
  r.Process(c, 2);
  ASSERT_EQ(r.GetIncrementCount(), 1);
  EXPECT_EQ(r.GetIncrementPairs()[0].fMin, -4.0f);
  EXPECT_EQ(r.GetIncrementPairs()[0].fMax, 9.0f);
  r.Process(a, 3);
  EXPECT_EQ(r.GetIncrementCount(), 0);  // the count is per call
}

TEST(MinMaxReducer, IncrementStageNeverRunsPastItsBufferOrOverflows) {
  // 2,000 pixels over 1 ms of 1 s samples: 2 million pixels per sample. The step stays at
  // one pair per sample, and of a call's 2,500 pairs the newest 1,000 are kept in order.
  CMinMaxReducer r;
  ASSERT_TRUE(r.SetupSingle(2000, 0.001, 1.0));
  EXPECT_EQ(r.GetIncrementStep(), CMinMaxReducer::kOne);
  EXPECT_FALSE(r.IsIncrementReducing());
  std::vector<float> v = Count(0, 2500);
  r.Process(v.data(), 2500);
  EXPECT_EQ(r.GetIncrementProduced(), 2500);
  ASSERT_EQ(r.GetIncrementCount(), CMinMaxReducer::kIncrementPairs);
  for (int i = 0; i < CMinMaxReducer::kIncrementPairs; ++i)
    ASSERT_EQ(r.GetIncrementPairs()[i].fMin, 1500.0f + i);
  r.SetRate(5000, 1e-6, 1000.0);
  EXPECT_EQ(r.GetIncrementStep(), CMinMaxReducer::kOne);
  // A rate far below one pair per sample still makes pairs.
  r.SetRate(1, 3600.0, 1e-9);
  EXPECT_GE(r.GetIncrementStep(), 1);
}

// Lost samples passed over with Skip give exactly the pairs that samples which never
// count (NaN: no comparison takes them) would give: the pairs they alone span are gaps,
// the pairs around them keep the extremes of their real samples, and time goes on. In
// the ring stages and in the increment of the tick that brings the gap.
TEST(MinMaxReducer, SkippedSamplesLeaveGapsWhereTheyFall) {
  struct Case {
    double span;
    int before, lost, after;
  } cases[] = {
      {10.0, 1000, 3, 500},       // a gap inside one pair (4.88 samples per pair)
      {10.0, 1003, 40, 17},       // a few empty pairs
      {10.0, 2500, 50000, 3000},  // more than the ring and the increment buffer hold
      {1.0, 300, 5, 200},         // one pair per sample
      {1.0, 10, 2000, 0},         // the gap at the end
  };
  const float nan = std::nanf("");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.span) + " " + std::to_string(c.lost));
    std::mt19937 rng(static_cast<unsigned>(c.lost));
    std::vector<float> before(static_cast<std::size_t>(c.before)),
        after(static_cast<std::size_t>(c.after));
    for (float& f : before) f = static_cast<float>(rng() % 1000);
    for (float& f : after) f = static_cast<float>(rng() % 1000);
    std::vector<float> model = after;
    model.insert(model.begin(), static_cast<std::size_t>(c.lost), nan);
    CMinMaxReducer skip, ref;
    for (CMinMaxReducer* r : {&skip, &ref}) {
      ASSERT_TRUE(r->Setup(c.span, c.span * 3, 0, 0.001, false));
      ASSERT_TRUE(r->SetupSingle(700, c.span, 0.001));
      r->Process(before.data(), c.before);
    }
    skip.Process(nullptr, 0);
    skip.Skip(c.lost);
    skip.Continue(after.data(), c.after);
    ref.Process(model.data(), static_cast<int>(model.size()));
    for (int stage : {0, 1}) {
      EXPECT_EQ(skip.GetStageCounter(stage), ref.GetStageCounter(stage));
      const std::vector<MinMaxPair> a = Pairs(skip, stage), b = Pairs(ref, stage);
      ASSERT_EQ(a.size(), b.size());
      int gaps = 0;
      for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].IsGap(), b[i].IsGap()) << stage << " " << i;
        if (a[i].IsGap()) {
          ++gaps;
          continue;
        }
        EXPECT_EQ(a[i].fMin, b[i].fMin) << stage << " " << i;
        EXPECT_EQ(a[i].fMax, b[i].fMax) << stage << " " << i;
      }
      if (c.lost > 10) {
        EXPECT_GT(gaps, 0);
      }
    }
    ASSERT_EQ(skip.GetIncrementProduced(), ref.GetIncrementProduced());
    ASSERT_EQ(skip.GetIncrementCount(), ref.GetIncrementCount());
    for (int i = 0; i < skip.GetIncrementCount(); ++i) {
      const MinMaxPair a = skip.GetIncrementPairs()[i], b = ref.GetIncrementPairs()[i];
      ASSERT_EQ(a.IsGap(), b.IsGap()) << i;
      if (!a.IsGap()) {
        EXPECT_EQ(a.fMax, b.fMax) << i;
      }
    }
  }
  // Any count a link may report takes no time: only the pairs kept are written.
  CMinMaxReducer r;
  ASSERT_TRUE(r.Setup(1.0, 0, 0, 0.001, false));
  ASSERT_TRUE(r.SetupSingle(700, 1.0, 0.001));
  r.Skip(std::int64_t{1} << 40);
  EXPECT_EQ(r.GetIncrementCount(), CMinMaxReducer::kIncrementPairs);
  EXPECT_TRUE(r.GetIncrementPairs()[0].IsGap());
  const std::vector<MinMaxPair> p = Pairs(r, 0);
  ASSERT_EQ(p.size(), 1000u);
  EXPECT_TRUE(std::all_of(p.begin(), p.end(), [](const MinMaxPair& q) { return q.IsGap(); }));
  double lo = 1e37, hi = -1e37;
  EXPECT_TRUE(r.GetMinMax(0, lo, hi));
  EXPECT_EQ(lo, 1e37) << "gaps widen no range";
  EXPECT_EQ(hi, -1e37);
}

TEST(MinMaxReducer, RefusesSpansAndIntervalsThatAreNoNumbersAndNeverDividesByZero) {
  std::vector<float> v = Count(0, 100);
  MinMaxPair out[CMinMaxReducer::kRingPairs];
  // A span shorter than one sample: capacity 0, nothing kept.
  CMinMaxReducer shortSpan;
  EXPECT_TRUE(shortSpan.Setup(0.0005, 0, 0, 0.001, false));
  EXPECT_EQ(shortSpan.GetStageCapacity(0), 0);
  shortSpan.Process(v.data(), 100);
  EXPECT_EQ(shortSpan.GetPairs(out, 0), 0);
  double lo = 0, hi = 0;
  EXPECT_FALSE(shortSpan.GetMinMax(0, lo, hi));
  EXPECT_EQ(shortSpan.GetRingStart(0), 0.0);
  CMinMaxReducer shortScope;
  shortScope.Setup(0.0005, 0, 0, 0.001, true);
  shortScope.Process(v.data(), 100);
  EXPECT_EQ(shortScope.GetPairs(out, 0), 0);

  const double nan = std::nan("");
  struct Case {
    double s0, s1, s2, dt;
  } bad[] = {{0, 0, 0, 0.001},   {-1, 0, 0, 0.001}, {1, 0, 0, 0},       {1, 0, 0, -1},
             {nan, 0, 0, 0.001}, {1, 0, 0, nan},    {1, 0, 0, INFINITY}};
  for (const Case& c : bad) {
    CMinMaxReducer r;
    EXPECT_FALSE(r.Setup(c.s0, c.s1, c.s2, c.dt, false)) << c.s0 << " " << c.dt;
    r.Process(v.data(), 100);
    EXPECT_EQ(r.GetPairs(out, 0), 0);
  }
  // A bad span of stage 1 leaves that stage without a ring; stage 0 works.
  CMinMaxReducer half;
  EXPECT_FALSE(half.Setup(1, -2, 0, 0.001, false));
  half.Process(v.data(), 100);
  EXPECT_EQ(half.GetPairs(out, 0), 100);
  EXPECT_EQ(half.GetPairs(out, 1), 0);
  CMinMaxReducer inc;
  EXPECT_FALSE(inc.SetupSingle(100, 0.0, 0.001));
  EXPECT_FALSE(inc.SetupSingle(0, 1.0, 0.001));
  inc.Process(v.data(), 100);
  EXPECT_EQ(inc.GetIncrementCount(), 0);
}

TEST(MinMaxReducer, DoubleBufferCompletesOneScreenAfterTheOther) {
  CMinMaxReducer r;
  ASSERT_TRUE(r.Setup(0.1, 5.0, 5.0, 0.001, true));  // 100 samples a screen, spans 1, 2 unused
  EXPECT_TRUE(r.IsDoubleBuffer());
  EXPECT_EQ(r.GetPairsPerBuffer(), 100);
  std::vector<float> v = Count(0, 250);
  MinMaxPair out[CMinMaxReducer::kRingPairs];
  r.Process(v.data(), 99);
  EXPECT_FALSE(r.IsBufferCompleted());
  EXPECT_EQ(r.GetPairs(out, 0), 0);
  r.Process(v.data() + 99, 151);  // completes screen 0 at sample 100 and screen 1 at 200
  EXPECT_TRUE(r.IsBufferCompleted());
  bool reducing = true;
  ASSERT_EQ(r.GetPairs(out, 0, &reducing), 100);
  EXPECT_FALSE(reducing);
  EXPECT_EQ(out[0].fMin, 100.0f);  // the latest completed screen
  EXPECT_EQ(out[99].fMax, 199.0f);
  r.ClearBufferCompleted();
  EXPECT_FALSE(r.IsBufferCompleted());
  r.FreeStages();
  EXPECT_FALSE(r.IsDoubleBuffer());
  r.Process(v.data(), 250);
  EXPECT_EQ(r.GetPairs(out, 0), 0);
}

TEST(MinMaxReducer, ScaledPairsStayInTheIntRange) {
  CMinMaxReducer r;
  r.Setup(1.0, 0, 0, 0.01, false);
  const float v[3] = {1.5f, -2.0f, 3e30f};
  r.Process(v, 3);
  int out[2 * CMinMaxReducer::kRingPairs];
  ASSERT_EQ(r.GetScaledPairs(out, 10.0, 5.0, 0), 3);
  EXPECT_EQ(out[0], 20);
  EXPECT_EQ(out[2], -15);
  EXPECT_EQ(out[4], INT_MAX);
}

}  // namespace

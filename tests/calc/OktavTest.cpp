#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "OktavAnalyse.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<float> Sine(double rms, double f, double rate, int n, double dc = 0.0) {
  std::vector<float> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    v[static_cast<std::size_t>(i)] =
        static_cast<float>(dc + rms * std::sqrt(2.0) * std::sin(2.0 * kPi * f * i / rate));
  return v;
}

int BandOf(const COktavBandTable& table, double f) {
  for (int i = 0; i < table.GetCount(); ++i)
    if (table.GetBand(i).lower <= f && f < table.GetBand(i).upper) return i;
  return -1;
}

TEST(OktavBandTable, BandNumbersEdgesAndLimits) {
  COktavBandTable t;
  // Third bands from 100 Hz to 10 kHz: numbers -10 (99.2 Hz) up to 9 (8 kHz).
  ASSERT_TRUE(t.Setup(3, 100.0, 10000.0, 1.0 / 48000));
  EXPECT_EQ(t.GetKmin(), -10);
  EXPECT_EQ(t.GetKmax(), 10);
  EXPECT_NEAR(t.GetBand(0).centre, 99.21, 0.01);
  EXPECT_NEAR(t.GetBand(t.GetCount() - 1).centre, 8000.0, 1e-9);
  EXPECT_NEAR(t.GetBand(10).lower * std::pow(2.0, 1.0 / 6), 1000.0, 1e-9);
  EXPECT_NEAR(t.GetBand(10).upper, t.GetBand(11).lower, 1e-9);
  // Labels stand at the octave centres only.
  EXPECT_TRUE(t.IsOctaveCentre(10));
  EXPECT_FALSE(t.IsOctaveCentre(11));
  EXPECT_TRUE(t.IsOctaveCentre(1));  // k = -9: 125 Hz

  // Above the Nyquist frequency: only bands whose upper edge stays below it.
  ASSERT_TRUE(t.Setup(1, 100.0, 1e6, 1.0 / 1024));
  EXPECT_LT(t.GetBand(t.GetCount() - 1).upper, 512.0);
  EXPECT_EQ(t.GetKmax(), -1);  // 250 Hz: the 500 Hz band reaches 707 Hz

  // More bands than a bank holds: the lowest are dropped.
  ASSERT_TRUE(t.Setup(6, 1e-9, 20000.0, 1.0 / 48000));
  EXPECT_EQ(t.GetCount(), COktavBandTable::kMaxBands);
  EXPECT_NEAR(t.GetBand(t.GetCount() - 1).centre, 1000.0 * std::pow(2.0, 25.0 / 6), 1e-6);

  // No band number for a lower frequency of 0 or below; empty or senseless ranges.
  for (auto [fmin, fmax, interval] : {std::tuple{0.0, 1000.0, 1e-4},
                                      {-5.0, 1000.0, 1e-4},
                                      {500.0, 100.0, 1e-4},
                                      {NAN, 1000.0, 1e-4},
                                      {100.0, INFINITY, 1e-4},
                                      {100.0, 1000.0, 0.0},
                                      {100.0, 1000.0, 0.1}}) {
    EXPECT_FALSE(t.Setup(3, fmin, fmax, interval)) << fmin << " " << fmax << " " << interval;
    EXPECT_EQ(t.GetCount(), 0);
  }
}

// A 1 Pa rms sine at 1 kHz reads about 94 dB in its band and overall, by filter bank and by
// FFT, linear and A weighted (A is 0 dB at 1 kHz); in the 125 Hz band A takes 16.2 dB (its value at
// the band centre).
TEST(OktavAnalyse, OnePascalSineReadsNinetyFourDecibels) {
  struct Case {
    int calcMode, bandwidth, weighting;
    double f, rate, band, overall;
  };
  const Case cases[] = {
      {1, 0, 0, 1000.0, 8192.0, 94.0, 94.0},  {1, 1, 0, 1000.0, 8192.0, 94.0, 94.0},
      {1, 1, 1, 1000.0, 8192.0, 94.0, 94.0},  {1, 2, 0, 1000.0, 8192.0, 94.0, 94.0},
      {0, 0, 0, 1000.0, 8192.0, 94.0, 94.0},  {0, 1, 0, 1000.0, 8192.0, 94.0, 94.0},
      {0, 1, 1, 1000.0, 8192.0, 94.0, 94.0},  {1, 0, 1, 128.0, 8192.0, 77.8, 77.8},
      {0, 0, 1, 128.0, 8192.0, 77.8, 94.0},    // the FFT's overall level is unweighted
      {1, 1, 0, 24.803, 48000.0, 94.0, 94.0},  // a narrow band far below the rate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "calc " << c.calcMode << " bandwidth " << c.bandwidth
                                    << " weighting " << c.weighting << " f " << c.f);
    COktavAnalyse a;
    OktavSettings s;
    s.calcMode = c.calcMode;
    s.bandwidth = c.bandwidth;
    s.weighting = c.weighting;
    s.timeFilter = 1;  // Fast
    s.fmin = 20.0;
    s.fmax = 4000.0;
    ASSERT_TRUE(a.Setup(s, {1.0 / c.rate}));
    const std::vector<float> v = Sine(1.0, c.f, c.rate, static_cast<int>(2 * c.rate));
    EXPECT_GT(a.Write(0, v.data(), static_cast<int>(v.size())), 0);
    const int band = BandOf(a.GetTable(), c.f);
    ASSERT_GE(band, 0);
    EXPECT_NEAR(a.GetLevel(0, band), c.band, 0.3);
    EXPECT_NEAR(a.GetOverallLevel(0), c.overall, 0.3);
    // A band two away holds far less.
    const int far = band >= 2 ? band - 2 : band + 2;
    EXPECT_LT(a.GetLevel(0, far), c.band - 20.0);
  }
}

TEST(OktavAnalyse, BlockLengthsFollowTheAveragingTime) {
  struct Case {
    int calcMode, timeFilter;
    double interval;
    int block;
  };
  const Case cases[] = {{1, 0, 1.0 / 1024, 1024},   {0, 0, 1.0 / 1024, 1024},
                        {1, 1, 1.0 / 1024, 128},    {1, 0, 1.0 / 48000, 48000},
                        {0, 0, 1.0 / 48000, 32768}, {0, 2, 1.0 / 48000, 1024},
                        {1, 2, 1.0 / 10, 2}};
  for (const Case& c : cases) {
    COktavAnalyse a;
    OktavSettings s;
    s.calcMode = c.calcMode;
    s.timeFilter = c.timeFilter;
    s.fmin = 0.5;
    s.fmax = 1e6;
    ASSERT_TRUE(a.Setup(s, {c.interval}));
    EXPECT_EQ(a.GetBlockLength(), c.block) << c.calcMode << " " << c.timeFilter;
  }
}

// A million values in one write go in chunks of the FIFO's free room with the blocks
// analysed between them: every whole block is analysed, the rest waits for the next write.
// Also when a block is longer than the FIFO's usual 100,000 values.
TEST(OktavAnalyse, LargeWritesLoseNoBlock) {
  for (double rate : {48000.0, 200000.0}) {
    for (int calcMode : {0, 1}) {
      COktavAnalyse a;
      OktavSettings s;
      s.calcMode = calcMode;
      s.fmin = 100.0;
      s.fmax = 2000.0;
      ASSERT_TRUE(a.Setup(s, {1.0 / rate}));
      const int block = a.GetBlockLength();
      EXPECT_GT(a.GetFifoSize(0), block);
      const std::vector<float> v = Sine(1.0, 1000.0, rate, 1000000);
      int blocks = a.Write(0, v.data(), 1000000);
      EXPECT_EQ(blocks, 1000000 / block);
      const int rest = 1000000 % block;
      blocks = a.Write(0, v.data(), block - rest - 1);
      EXPECT_EQ(blocks, 0);
      EXPECT_EQ(a.Write(0, v.data(), 1), 1);
    }
  }
}

TEST(OktavAnalyse, UnreadyOtherRatesAndSilence) {
  COktavAnalyse a;
  const std::vector<float> v = Sine(1.0, 1000.0, 8192.0, 20000);
  // Before a set-up, and after one that left no band, values are dropped.
  EXPECT_EQ(a.Write(0, v.data(), 20000), 0);
  OktavSettings s;
  s.fmin = 0.0;
  EXPECT_FALSE(a.Setup(s, {1.0 / 8192}));
  EXPECT_EQ(a.Write(0, v.data(), 20000), 0);
  EXPECT_FALSE(a.Setup(OktavSettings(), {}));

  // The second channel runs at another rate: left out, its levels at the floor; a silent
  // channel reads the floor, not minus infinity.
  s.fmin = 100.0;
  s.fmax = 4000.0;
  ASSERT_TRUE(a.Setup(s, {1.0 / 8192, 1.0 / 4096, 1.0 / 8192}));
  EXPECT_TRUE(a.IsAnalysed(0));
  EXPECT_FALSE(a.IsAnalysed(1));
  EXPECT_TRUE(a.IsAnalysed(2));
  EXPECT_EQ(a.Write(1, v.data(), 20000), 0);
  const std::vector<float> silence(20000, 0.0f);
  EXPECT_GT(a.Write(2, silence.data(), 20000), 0);
  for (int i = 0; i < a.GetTable().GetCount(); ++i) {
    EXPECT_EQ(a.GetLevel(1, i), kOktavLevelFloor);
    EXPECT_EQ(a.GetLevel(2, i), kOktavLevelFloor);
  }
  EXPECT_EQ(a.GetOverallLevel(2), kOktavLevelFloor);
  EXPECT_EQ(a.GetLevel(7, 0), kOktavLevelFloor);
  EXPECT_EQ(OktavLevel(NAN), kOktavLevelFloor);
}

}  // namespace

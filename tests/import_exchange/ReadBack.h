// Reading a whole file back through CDataFile in the patterns its callers use, compared with
// the values the writer put in: channel by channel in steps, the conversion's pattern (seek
// channel 0, read every channel per step), seeks per channel anywhere, floats.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "DataFile.h"
#include "TestWorld.h"

namespace exchangetest {

using Values = std::vector<std::vector<double>>;

// A file of these bytes under this name in a fresh folder.
inline std::string WriteTemp(const std::string& name, const std::string& bytes) {
  const std::string path = qztest::MakeTempDir("fmt") + "/" + name;
  EXPECT_TRUE(qztest::WriteFile(path, bytes));
  return path;
}

inline bool Same(double have, double want, double tolerance) {
  if (have == want) return true;
  if (std::isnan(have) && std::isnan(want)) return true;
  return tolerance > 0 && std::fabs(have - want) <= tolerance * std::max(1.0, std::fabs(want));
}

inline ::testing::AssertionResult Matches(const double* got, int n, const std::vector<double>& want,
                                          std::int64_t first, double tolerance) {
  for (int i = 0; i < n; ++i) {
    const std::size_t k = static_cast<std::size_t>(first + i);
    if (k >= want.size())
      return ::testing::AssertionFailure() << "value " << k << " beyond the " << want.size();
    if (!Same(got[i], want[k], tolerance))
      return ::testing::AssertionFailure()
             << "value " << k << ": " << got[i] << ", " << want[k] << " expected";
  }
  return ::testing::AssertionSuccess();
}

// Every channel alone from its start to its end in steps.
inline void ExpectChannelWise(CDataFile& r, const Values& want, int step, double tolerance = 0) {
  ASSERT_EQ(r.GetChannelCount(), static_cast<int>(want.size()));
  std::vector<double> buf(static_cast<std::size_t>(step));
  for (int ch = 0; ch < r.GetChannelCount(); ++ch) {
    const std::vector<double>& w = want[static_cast<std::size_t>(ch)];
    ASSERT_EQ(r.GetFrameCount(ch), static_cast<std::int64_t>(w.size())) << "channel " << ch;
    r.SeekSample(0, ch);
    std::int64_t p = 0;
    for (int n; (n = r.ReadSamplesDouble(buf.data(), ch, step)) > 0; p += n) {
      ASSERT_LE(n, step);
      ASSERT_TRUE(Matches(buf.data(), n, w, p, tolerance)) << "channel " << ch << " step " << step;
    }
    EXPECT_EQ(p, static_cast<std::int64_t>(w.size()))
        << "channel " << ch << ": " << r.GetLastError();
  }
}

// The conversion's pattern on a freshly opened reader: each step places channel 0 only.
inline void ExpectConversionPattern(CDataFile& r, const Values& want, int step = 8192,
                                    double tolerance = 0) {
  std::int64_t longest = 0;
  for (const auto& w : want)
    longest = std::max<std::int64_t>(longest, static_cast<std::int64_t>(w.size()));
  std::vector<double> buf(static_cast<std::size_t>(step));
  for (std::int64_t p = 0; p < longest; p += step) {
    r.SeekSample(p, 0);
    for (int ch = 0; ch < r.GetChannelCount(); ++ch) {
      const std::vector<double>& w = want[static_cast<std::size_t>(ch)];
      const int expect = static_cast<int>(
          std::clamp<std::int64_t>(static_cast<std::int64_t>(w.size()) - p, 0, step));
      const int n = r.ReadSamplesDouble(buf.data(), ch, step);
      ASSERT_EQ(n, expect) << "channel " << ch << " at " << p << ": " << r.GetLastError();
      ASSERT_TRUE(Matches(buf.data(), n, w, p, tolerance)) << "channel " << ch << " at " << p;
    }
  }
}

// Seeks to random places of every channel, backwards and forwards, read as floats too.
inline void ExpectSeeksAnywhere(CDataFile& r, const Values& want, unsigned seed = 7,
                                double tolerance = 0) {
  std::mt19937 random(seed);
  std::vector<double> buf(64);
  std::vector<float> floats(64);
  for (int round = 0; round < 200; ++round) {
    const int ch = static_cast<int>(random() % want.size());
    const std::vector<double>& w = want[static_cast<std::size_t>(ch)];
    if (w.empty()) continue;
    const std::int64_t p = static_cast<std::int64_t>(random() % w.size());
    const int expect =
        static_cast<int>(std::min<std::int64_t>(37, static_cast<std::int64_t>(w.size()) - p));
    r.SeekSample(p, ch);
    if (round % 2) {
      ASSERT_EQ(r.ReadSamplesDouble(buf.data(), ch, 37), expect) << "channel " << ch << " at " << p;
      ASSERT_TRUE(Matches(buf.data(), expect, w, p, tolerance)) << "channel " << ch << " at " << p;
    } else {
      ASSERT_EQ(r.ReadSamplesFloat(floats.data(), ch, 37), expect)
          << "channel " << ch << " at " << p;
      for (int i = 0; i < expect; ++i)
        ASSERT_TRUE(Same(floats[static_cast<std::size_t>(i)],
                         static_cast<float>(w[static_cast<std::size_t>(p + i)]),
                         std::max(tolerance, 1e-7)))
            << "channel " << ch << " value " << p + i;
    }
  }
  // Clamped at the end; nothing at or behind it.
  for (int ch = 0; ch < r.GetChannelCount(); ++ch) {
    const std::int64_t n = r.GetFrameCount(ch);
    r.SeekSample(std::max<std::int64_t>(0, n - 3), ch);
    EXPECT_EQ(r.ReadSamplesDouble(buf.data(), ch, 64),
              static_cast<int>(std::min<std::int64_t>(3, n)));
    EXPECT_EQ(r.ReadSamplesDouble(buf.data(), ch, 64), 0);
    r.SeekSample(n + 10, ch);
    EXPECT_EQ(r.ReadSamplesDouble(buf.data(), ch, 64), 0);
  }
}

// All of the above on a file: channel-wise in several steps, the conversion, seeks.
inline void ExpectReadsBack(const std::string& path, const Values& want, double tolerance = 0) {
  for (int step : {1, 7, 1000, 8192}) {
    CDataFile r;
    ASSERT_TRUE(r.Open(path, CDataFile::kReadFlags)) << r.GetLastError();
    ExpectChannelWise(r, want, step, tolerance);
  }
  CDataFile r;
  ASSERT_TRUE(r.Open(path, CDataFile::kReadFlags)) << r.GetLastError();
  ExpectConversionPattern(r, want, 8192, tolerance);
  ExpectSeeksAnywhere(r, want, 7, tolerance);
}

// Reads every channel to its end in steps: true when none delivers more than it holds.
inline bool ReadsWithinCounts(CDataFile& r) {
  std::vector<double> v(97);
  for (int ch = 0; ch < r.GetChannelCount(); ++ch) {
    std::int64_t total = 0;
    r.SeekSample(0, ch);
    for (int n; (n = r.ReadSamplesDouble(v.data(), ch, 97)) > 0;) total += n;
    if (total > r.GetFrameCount(ch)) return false;
  }
  return true;
}

}  // namespace exchangetest

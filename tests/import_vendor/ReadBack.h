// Reading a file back as the reader's callers do, compared with what the writer stored.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "DataFile.h"
#include "TestWorld.h"

namespace vendorfmt {

using ExpectFn = std::function<double(int channel, std::int64_t i)>;

// Compares with a relative tolerance of 1e-12 of the larger magnitude: around 1e6 two values may
// differ by 1e-6. The first test lets exact equality through. There is no absolute slack, so a
// wanted 0 has to be delivered as 0.
inline bool Same(double a, double b) {
  return a == b || std::fabs(a - b) <= 1e-12 * std::max(std::fabs(a), std::fabs(b));
}

// Here p is the index within the channel of got[0], so want is asked for p + i. The first
// difference ends the check, and n = 0 succeeds.
inline ::testing::AssertionResult Matches(const ExpectFn& want, int channel, const double* got,
                                          std::int64_t p, int n) {
  for (int i = 0; i < n; ++i)
    if (!Same(got[i], want(channel, p + i)))
      return ::testing::AssertionFailure() << "channel " << channel << " sample " << p + i << ": "
                                           << got[i] << " instead of " << want(channel, p + i);
  return ::testing::AssertionSuccess();
}

// The conversion's pattern: seek channel 0 to each step, read every channel in turn.
inline ::testing::AssertionResult ReadInSteps(CDataFile& r, const ExpectFn& want, int step) {
  // The steps run to the end of the longest channel, so shorter ones are also read past their end
  // and have to deliver 0 there.
  std::int64_t longest = 0;
  for (int ch = 0; ch < r.GetChannelCount(); ++ch) longest = std::max(longest, r.GetFrameCount(ch));
  std::vector<double> v(static_cast<std::size_t>(step));
  // An earlier pass leaves the channels at their ends. The loop below places channel 0 alone, so
  // the others need this rewind.
  for (int ch = 0; ch < r.GetChannelCount(); ++ch) r.SeekSample(0, ch);
  for (std::int64_t pos = 0; pos < longest; pos += step) {
    r.SeekSample(pos, 0);
    for (int ch = 0; ch < r.GetChannelCount(); ++ch) {
      // For 13000 samples and a step of 8192 this gives 8192, then 4808. Once pos is past the
      // channel's end the difference is negative and clamps to 0.
      const int expected =
          static_cast<int>(std::clamp<std::int64_t>(r.GetFrameCount(ch) - pos, 0, step));
      const int n = r.ReadSamplesDouble(v.data(), ch, step);
      if (n != expected)
        return ::testing::AssertionFailure()
               << "channel " << ch << " at " << pos << " delivered " << n << " instead of "
               << expected << ": " << r.GetLastError();
      auto m = Matches(want, ch, v.data(), pos, n);
      if (!m) return m;
    }
  }
  return ::testing::AssertionSuccess();
}

// Seeks of single channels to places all over the file, read as floats; the other channels
// keep their positions.
inline ::testing::AssertionResult ReadAtRandom(CDataFile& r, const ExpectFn& want, unsigned seed) {
  std::mt19937 rng(seed);
  const int count = r.GetChannelCount();
  // Mirror of the reader's position in each channel, since most rounds read on without a seek.
  std::vector<std::int64_t> pos(static_cast<std::size_t>(count), 0);
  for (int ch = 0; ch < count; ++ch) r.SeekSample(0, ch);
  std::vector<float> f(700);
  for (int round = 0; round < 60 && count > 0; ++round) {
    const int ch = static_cast<int>(rng() % static_cast<unsigned>(count));
    const std::int64_t frames = r.GetFrameCount(ch);
    auto& p = pos[static_cast<std::size_t>(ch)];
    if (rng() % 3 == 0 && frames > 0) {
      // Reaches up to 4 samples past the end: with 100 samples, p = 103 gives an expected count of
      // 0 and p stays where it is.
      p = static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(frames + 5));
      r.SeekSample(p, ch);
    }
    // At most 700 samples, the size of f; raise both together.
    const int n = 1 + static_cast<int>(rng() % 700);
    const int expected = static_cast<int>(std::clamp<std::int64_t>(frames - p, 0, n));
    const int got = r.ReadSamplesFloat(f.data(), ch, n);
    if (got != expected)
      return ::testing::AssertionFailure() << "channel " << ch << " at " << p << " delivered "
                                           << got << " instead of " << expected;
    // Floats are compared exactly: the reader has to deliver the wanted double rounded once to
    // float.
    for (int i = 0; i < got; ++i)
      if (f[static_cast<std::size_t>(i)] != static_cast<float>(want(ch, p + i)))
        return ::testing::AssertionFailure()
               << "channel " << ch << " sample " << p + i << ": " << f[static_cast<std::size_t>(i)]
               << " instead of " << static_cast<float>(want(ch, p + i));
    p += got;
  }
  return ::testing::AssertionSuccess();
}

// Opens a damaged file: it must be refused with a reason, or open with channels that all
// read in full.
inline ::testing::AssertionResult OpensSafely(CDataFile& r, const std::string& path) {
  if (!r.Open(path, CDataFile::kReadFlags)) {
    if (r.GetLastError().empty())
      return ::testing::AssertionFailure() << "refused without a reason";
    return ::testing::AssertionSuccess();
  }
  // No seek comes first, so Open itself has to leave every channel at sample 0. The guard ends the
  // loop after 400 reads, 400 x 301 = 120400 samples, and the check below caps the frame count in
  // the same way.
  std::vector<double> v(301);
  for (int ch = 0; ch < r.GetChannelCount(); ++ch) {
    (void)r.GetChannelName(ch);
    std::int64_t total = 0;
    for (int n, guard = 0; guard < 400 && (n = r.ReadSamplesDouble(v.data(), ch, 301)) > 0; ++guard)
      total += n;
    // What Open accepted is in the file: every channel reads in full.
    if (total != std::min<std::int64_t>(r.GetFrameCount(ch), 400 * 301))
      return ::testing::AssertionFailure() << "channel " << ch << " delivered " << total << " of "
                                           << r.GetFrameCount(ch) << ": " << r.GetLastError();
  }
  return ::testing::AssertionSuccess();
}

// A failed write is recorded without ending the test, as gtest's ASSERT macros do not work in a
// function that returns a value.
inline std::string WriteIn(const std::string& dir, const std::string& name,
                           const std::string& bytes) {
  const std::string path = dir + "/" + name;
  EXPECT_TRUE(qztest::WriteFile(path, bytes)) << path;
  return path;
}

}  // namespace vendorfmt

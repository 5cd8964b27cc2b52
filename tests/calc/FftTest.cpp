/*
 * Checks a windowed FFT that works in place: the real and imaginary arrays passed in are
 * overwritten with the spectrum. The first test compares it with a slow double-precision DFT built
 * from separate window formulas, so an error in the transform cannot hide in the reference. The
 * later tests use inputs whose result is known beforehand, to pin down scaling, window shape,
 * refusals and use from several threads. The last two cover the steps applied to a finished
 * spectrum, conversion to decibels and phase.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <thread>
#include <vector>

#include "Fft.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Reference weight of sample i out of n. The formulas divide by n, not n - 1, so the window is
// periodic: its peak stands at n / 2 and the last sample does not return to the starting weight. A
// number without a case, 0 among them, weights everything by 1.
double Window(int window, int i, int n) {
  const double x = 2.0 * kPi * i / n;
  switch (window) {
    // The triangle rises to 1 at n / 2 and falls again: with n = 8, samples 2 and 6 both give 2 /
    // 4 = 0.5.
    case 1: return i < n / 2 ? double(i) / (n / 2) : double(n - i) / (n / 2);
    case 2: return 0.5 - 0.5 * std::cos(x);
    case 3: return 0.54 - 0.46 * std::cos(x);
    case 4: return 0.42659071 - 0.2482803 * std::cos(x) + 0.03842433 * std::cos(2 * x);
    case 5:
      return 0.21557895 - 0.41663158 * std::cos(x) + 0.277263158 * std::cos(2 * x) -
             0.083578947 * std::cos(3 * x) + 0.006947358 * std::cos(4 * x);
    case 6:
      return 0.323215218 - 0.471492057 * std::cos(x) + 0.17553428 * std::cos(2 * x) -
             0.028497078 * std::cos(3 * x) + 0.001261367 * std::cos(4 * x);
  }
  return 1.0;
}

// The direct DFT in double precision, for the bins asked for.
std::vector<std::complex<double>> DirectDft(const std::vector<std::complex<double>>& x,
                                            const std::vector<int>& bins) {
  const int n = static_cast<int>(x.size());
  std::vector<std::complex<double>> unit(n);
  for (int k = 0; k < n; ++k) unit[k] = std::polar(1.0, -2.0 * kPi * k / n);
  std::vector<std::complex<double>> out;
  for (int k : bins) {
    std::complex<double> sum = 0.0;
    // The unit roots repeat after n steps, so the product is reduced modulo n: for n = 8, k = 3, i
    // = 5 the index is 15 % 8 = 7. The product is formed in 64 bits before the reduction.
    for (int i = 0; i < n; ++i) sum += x[i] * unit[(static_cast<int64_t>(k) * i) % n];
    out.push_back(sum);
  }
  return out;
}

// Complex input, and real input (every imaginary part zero), which takes the half-length
// transform and the split step.
TEST(ApplyWindowAndFFT, MatchesDirectDftForEverySize) {
  // A fixed seed gives the same values on each run, so a failure can be reproduced.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  for (int n = 1; n <= 16384; n *= 2) {
    for (int window : {0, 2, 5})
      for (bool real : {false, true}) {
        std::vector<float> re(n), im(n);
        std::vector<std::complex<double>> x(n);
        for (int i = 0; i < n; ++i) {
          re[i] = value(random);
          // Negative zeros are mixed in because they compare equal to zero but differ in their
          // bits; such input still counts as real.
          im[i] = real ? (i % 3 == 0 ? -0.0f : 0.0f) : value(random);
          x[i] = std::complex<double>(re[i], im[i]) * Window(window, i, n);
        }
        // Every bin up to 2048 points, a spread of bins above.
        std::vector<int> bins;
        // The direct sum costs n steps per bin, so larger sizes are sampled: 4096 points use a
        // step of 9, 16384 a step of 33. The last bin is added separately because a step can jump
        // over it.
        const int step = n <= 2048 ? 1 : n / 512 + 1;
        for (int k = 0; k < n; k += step) bins.push_back(k);
        bins.push_back(n - 1);
        const auto expected = DirectDft(x, bins);
        // Scaling is off here, since the reference is a plain sum without a factor.
        ASSERT_TRUE(ApplyWindowAndFFT(re.data(), im.data(), n, window, false));
        double worst = 0.0, norm = 0.0;
        for (size_t b = 0; b < bins.size(); ++b) {
          const std::complex<double> got(re[bins[b]], im[bins[b]]);
          worst = std::max(worst, std::abs(got - expected[b]));
          norm = std::max(norm, std::abs(expected[b]));
        }
        // Single precision: the error grows with the sum of N values.
        EXPECT_LT(worst, 2e-6 * std::sqrt(double(n)) * std::log2(double(n)) + 1e-5)
            << "N " << n << " window " << window << (real ? " real" : " complex") << " largest bin "
            << norm;
      }
  }
}

TEST(ApplyWindowAndFFT, OnBinSineReadsItsAmplitudeWithEveryWindow) {
  const int n = 1024, bin = 100;
  const double amplitude = 3.5;
  for (int window = 0; window < kFftWindowCount; ++window) {
    std::vector<float> re(n), im(n, 0.0f);
    // Exactly 100 periods fit into the 1024 points, so the sine falls on a bin centre. The phase
    // of 0.3 spreads it over both parts, which is why the magnitude is compared.
    for (int i = 0; i < n; ++i) re[i] = float(amplitude * std::sin(2.0 * kPi * bin * i / n + 0.3));
    ASSERT_TRUE(ApplyWindowAndFFT(re.data(), im.data(), n, window, true));
    const double magnitude = std::hypot(re[bin], im[bin]);
    EXPECT_NEAR(magnitude, amplitude, 0.005 * amplitude) << "window " << window;
  }
}

TEST(ApplyWindowAndFFT, ConstantThroughScaledRectangle) {
  const int n = 64;
  std::vector<float> re(n, 1.0f), im(n, 0.0f);
  ASSERT_TRUE(ApplyWindowAndFFT(re.data(), im.data(), n, kFftWindowRectangle, true));
  // The scale that makes a sine read its amplitude is 2 / n for the rectangle, so a constant 1
  // reads 64 * 2 / 64 = 2 in bin 0.
  EXPECT_NEAR(re[0], 2.0f, 1e-6);
  for (int k = 1; k < n; ++k) {
    EXPECT_NEAR(re[k], 0.0f, 1e-6) << k;
    EXPECT_NEAR(im[k], 0.0f, 1e-6) << k;
  }
}

TEST(ApplyWindowAndFFT, BartlettShapeOfEightPoints) {
  // A unit impulse at i reads the window's weight in every bin's magnitude.
  const float expected[8] = {0, 0.25f, 0.5f, 0.75f, 1, 0.75f, 0.5f, 0.25f};
  for (int i = 0; i < 8; ++i) {
    std::vector<float> re(8, 0.0f), im(8, 0.0f);
    re[i] = 1.0f;
    ASSERT_TRUE(ApplyWindowAndFFT(re.data(), im.data(), 8, kFftWindowBartlett, false));
    EXPECT_NEAR(std::hypot(re[3], im[3]), expected[i], 1e-6) << i;
  }
}

TEST(ApplyWindowAndFFT, SinglePointAndRefusedInput) {
  for (int window = 0; window < kFftWindowCount; ++window) {
    float re = 2.0f, im = 0.0f;
    ASSERT_TRUE(ApplyWindowAndFFT(&re, &im, 1, window, true));
    // Some windows weight their first sample with 0, and here that is the whole input. The test
    // asks for a finite number, not for a particular one.
    EXPECT_TRUE(std::isfinite(re)) << window;
  }
  std::vector<float> re(12, 1.0f), im(12, 0.0f);
  // Refused are a length that is no power of two, lengths of 0 and below, and window numbers
  // outside the range.
  EXPECT_FALSE(ApplyWindowAndFFT(re.data(), im.data(), 12, 0, true));
  EXPECT_FALSE(ApplyWindowAndFFT(re.data(), im.data(), 0, 0, true));
  EXPECT_FALSE(ApplyWindowAndFFT(re.data(), im.data(), -8, 0, true));
  EXPECT_FALSE(ApplyWindowAndFFT(re.data(), im.data(), 8, 7, true));
  EXPECT_FALSE(ApplyWindowAndFFT(re.data(), im.data(), 8, -1, true));
  for (float v : re) EXPECT_EQ(v, 1.0f);  // refused input is left as it was
}

TEST(ApplyWindowAndFFT, ThreadsShareTheTablesSafely) {
  // More sizes than the tables kept, so that threads push each other's tables out.
  std::vector<int> sizes;
  for (int n = 16; n <= 8192; n *= 2) sizes.push_back(n);
  auto input = [](int n) {
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i) v[i] = float(std::sin(0.1 * i * n));
    return v;
  };
  // Reference spectra are computed before a second thread exists. The same input must later give
  // the same bits, so the comparison needs no tolerance.
  std::vector<std::vector<float>> expected;
  for (int n : sizes) {
    std::vector<float> re = input(n), im(n, 0.0f);
    ApplyWindowAndFFT(re.data(), im.data(), n, kFftWindowHann, true);
    expected.push_back(re);
  }
  // Each thread counts in its own element, so no lock is needed; the counts are read after the
  // joins.
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 40; ++round) {
        // The step of 3 has no common factor with the ten sizes, so a thread visits all of them in
        // ten rounds. In the same round the four threads work on four different sizes.
        const size_t k = (round * 3 + t) % sizes.size();
        const int n = sizes[k];
        std::vector<float> re = input(n), im(n, 0.0f);
        ApplyWindowAndFFT(re.data(), im.data(), n, kFftWindowHann, true);
        if (re != expected[k]) ++mismatches[t];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(mismatches[t], 0) << t;
}

TEST(ConvertToDecibel, ByKind) {
  // Kind 2 is 20 * log10 of the ratio, kind 1 is 10 * log10, kind 3 the bare logarithm, and kind 0
  // changes nothing. A reference of 0 means the largest value: 1 against 10 gives -20 dB. A zero
  // value stays 0 instead of becoming minus infinity.
  struct Case {
    int kind;
    double reference;
    std::vector<float> in, out;
  } cases[] = {
      {2, 0.0, {1, 10, 0}, {-20, 0, 0}},
      {1, 0.0, {1, 10, 0}, {-10, 0, 0}},
      {0, 0.0, {1, 10, 0}, {1, 10, 0}},
      {3, 1.0, {1, 100, 0}, {0, 2, 0}},
      {2, 2e-5, {2e-5f, 0.02f}, {0, 60}},
      {1, 0.5, {5, 0.05f}, {10, -10}},
      {2, 0.0, {0, 0}, {0, 0}},  // all zero: nothing to refer to, nothing changes
      {2, 1.0, {-10}, {20}},     // a negative value by its magnitude
  };
  for (const Case& c : cases) {
    std::vector<float> v = c.in;
    ConvertToDecibel(v.data(), static_cast<int>(v.size()), c.kind, c.reference);
    for (size_t i = 0; i < v.size(); ++i) {
      EXPECT_NEAR(v[i], c.out[i], 1e-4) << "kind " << c.kind << " value " << i;
    }
  }
  float untouched = 5.0f;
  ConvertToDecibel(&untouched, 0, 2, 0.0);
  EXPECT_EQ(untouched, 5.0f);
}

TEST(ComputeSpectrumPhase, IsTheAngleOfImaginaryOverReal) {
  const float re[] = {1, 0, -1, 0, 1};
  // The points lie on the axes and one diagonal, so the quadrant matters: a bare quotient could
  // not tell -1 from 1, nor handle a real part of 0.
  const float im[] = {0, 1, 0, -1, 1};
  float phase[5];
  ComputeSpectrumPhase(re, im, phase, 5);
  const float expected[] = {0, float(kPi / 2), float(kPi), float(-kPi / 2), float(kPi / 4)};
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(phase[k], expected[k], 1e-6) << k;
}

}  // namespace

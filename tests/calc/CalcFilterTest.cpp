/*
 * Measures the filter and sound level operations of CCalcFormula by sending synthetic signals
 * through them and judging the output by level, by exact equality or by finiteness. A test adds
 * channels with their sampling intervals to an ArraySource, compiles tokens against it, feeds one
 * update and evaluates. The channels must be there before Compile, which looks them up. Filters
 * keep their history between evaluations, so each gain measurement builds its own formula.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ArraySource.h"
#include "CalcFormula.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
using Values = std::vector<float>;

// Adding 0.5 rounds the sample count to the nearest whole number; a quotient such as 1.0 / 1e-4
// could otherwise lose a sample to truncation.
Values Sine(double frequency, double amplitude, double interval, double seconds) {
  Values v(static_cast<size_t>(seconds / interval + 0.5));
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = float(amplitude * std::sin(2 * kPi * frequency * i * interval));
  return v;
}

// The level in dB of a unit sine of that frequency after the formula, from the second
// half of one second of output (whole periods).
double GainDb(ArraySource& source, int channel, const std::vector<std::string>& tokens,
              double frequency) {
  CCalcFormula formula(&source);
  EXPECT_TRUE(formula.Compile(tokens)) << formula.GetMessage(true);
  const double interval = source.GetChanClkrate(channel);
  source.Feed(channel, Sine(frequency, 1.0, interval, 1.0));
  float* out = nullptr;
  const int n = formula.Evaluate(&out);
  EXPECT_GT(n, 0);
  // Leaves before out is read, since it may still be null. The failure is already recorded by the
  // check above.
  if (n <= 0) return 0.0;
  double sum = 0.0;
  for (int i = n / 2; i < n; ++i) sum += double(out[i]) * out[i];
  // A sine's mean square is half its squared amplitude, hence the factor 2. A unit sine gives 0.5,
  // amplitude 1 and 0 dB; at the corner the mean square is 0.25, amplitude 0.707 and -3.01 dB.
  const double amplitude = std::sqrt(2.0 * sum / (n - n / 2));
  return 20.0 * std::log10(amplitude);
}

TEST(Butterworth, MinusThreeDecibelsAtTheCornerForEveryOrder) {
  ArraySource source;
  source.Add(0, "", 1e-4);  // 10 kHz
  const double corner = 100.0;
  for (const char* kind : {"lp", "hp"}) {
    for (int order : {1, 2, 4, 6}) {
      const std::string token = std::string(kind) + "(100," + std::to_string(order) + ")";
      const bool low = kind[0] == 'l';
      EXPECT_NEAR(GainDb(source, 0, {"[0]", token}, corner), -3.01, 0.2) << token;
      // The pass band is flat, the stop band falls with the order.
      EXPECT_GT(GainDb(source, 0, {"[0]", token}, low ? corner / 10 : corner * 10), -0.35) << token;
      // One decade into the stop band a Butterworth filter loses about 20 dB per order. The limit
      // of 15 leaves room: order 4 should reach about -80 dB and must be below -60.
      EXPECT_LT(GainDb(source, 0, {"[0]", token}, low ? corner * 10 : corner / 10), -15.0 * order)
          << token;
    }
  }
}

TEST(Butterworth, DesignedForTheOperandsOwnInterval) {
  ArraySource source;
  source.Add(0, "", 1e-3);  // the first channel runs ten times slower
  source.Add(1, "", 1e-4);
  for (const char* token : {"lp(100,2)", "hp(100,2)", "lp(100,1)", "hp(100,1)"}) {
    // A design made for channel 0's interval would put the corner at 1000 Hz when run on channel
    // 1, and the level at 100 Hz would be far from -3 dB.
    EXPECT_NEAR(GainDb(source, 1, {"[1]", token}, 100.0), -3.01, 0.2) << token;
  }
}

TEST(Butterworth, OddOrderUsesTheSectionsBelowIt) {
  ArraySource source;
  source.Add(0, "", 1e-3);
  CCalcFormula three(&source), two(&source);
  ASSERT_TRUE(three.Compile({"[0]", "lp(10,3)"}));
  ASSERT_TRUE(two.Compile({"[0]", "lp(10,2)"}));
  // 7 Hz lies close to the 10 Hz corner, where a true third order would differ visibly from a
  // second. The outputs must match exactly, not just nearly.
  const Values input = Sine(7.0, 1.0, 1e-3, 0.5);
  source.Feed(0, input);
  float *a = nullptr, *b = nullptr;
  ASSERT_EQ(three.Evaluate(&a), int(input.size()));
  ASSERT_EQ(two.Evaluate(&b), int(input.size()));
  for (size_t i = 0; i < input.size(); ++i) ASSERT_EQ(a[i], b[i]) << i;
}

// With the corner above Nyquist a low-pass has nothing to remove and returns its input, while a
// high-pass has nothing to keep and returns zeros. With no interval both kinds pass the input on.
// The output count stays that of the input in every case.
TEST(Butterworth, CornerThatCannotBePlaced) {
  ArraySource source;
  source.Add(0, "", 1e-4);  // Nyquist 5 kHz
  source.Add(1, "", 0.0);   // interval unknown
  const Values input = {1, -2, 3, 0.5f};
  struct Case {
    int channel;
    const char* token;
    bool zero;
  } cases[] = {
      {0, "lp(6000,2)", false},   {0, "lp(5001,1)", false}, {0, "hp(6000,4)", true},
      {0, "hp(1000000,1)", true}, {1, "lp(100,2)", false},  {1, "hp(100,1)", false},
  };
  for (const Case& c : cases) {
    CCalcFormula formula(&source);
    ASSERT_TRUE(formula.Compile({"[" + std::to_string(c.channel) + "]", c.token}));
    source.Feed(c.channel, input);
    float* out = nullptr;
    ASSERT_EQ(formula.Evaluate(&out), 4) << c.token;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.zero ? 0.0f : input[i]) << c.token;
  }
}

TEST(Butterworth, DirectDesignAndRun) {
  CCalcFormula formula;
  // The arguments are corner, interval, order and filter number. Filter numbers run from 0 to 7
  // and orders from 1 to 13, so these four calls each step just outside one limit.
  EXPECT_FALSE(formula.DesignLowPass(10, 1e-3f, 2, 8));
  EXPECT_FALSE(formula.DesignLowPass(10, 1e-3f, 2, -1));
  EXPECT_FALSE(formula.DesignHighPass(10, 1e-3f, 14, 0));
  EXPECT_FALSE(formula.DesignHighPass(10, 1e-3f, 0, 0));
  ASSERT_TRUE(formula.DesignLowPass(10, 1e-3f, 2, 0));
  ASSERT_TRUE(formula.DesignHighPass(10, 1e-3f, 2, 1));
  // At 1 ms these are two seconds, or twenty periods of the 10 Hz corner, long enough for the
  // start-up transient to fade before the last value is checked.
  Values ones(2000, 1.0f), again = ones;
  formula.RunLowPass(ones.data(), int(ones.size()), 0);
  EXPECT_NEAR(ones.back(), 1.0f, 1e-4);  // a low-pass passes a constant
  formula.RunHighPass(again.data(), int(again.size()), 1);
  EXPECT_NEAR(again.back(), 0.0f, 1e-4);  // a high-pass removes it
  Values untouched(4, 1.0f);
  // Running a filter of the other kind, or a number out of range as in the next call, must leave
  // the buffer as it was.
  formula.RunHighPass(untouched.data(), 4, 0);  // filter 0 is a low-pass
  formula.RunLowPass(untouched.data(), 4, 9);
  for (float v : untouched) EXPECT_EQ(v, 1.0f);
}

TEST(SoundPressureLevel, OnePascalAtOneKilohertzIsAbout94Decibels) {
  // 128 taps resolve fs / 128: at 48 kHz the A curve is smoothed over some 400 Hz and
  // reads about 0.65 dB low at 1 kHz; at 10 kHz every weighting is within 0.1 dB.
  for (double rate : {10000.0, 48000.0}) {
    ArraySource source;
    source.Add(0, "", 1.0 / rate);
    const Values pressure = Sine(1000.0, std::sqrt(2.0), 1.0 / rate, 3.0);  // 1 Pa rms
    for (char weighting : {'L', 'A', 'B', 'C'}) {
      for (const char* time : {"Slow", "Fast", "Impulse"}) {
        const std::string token = std::string("SPL(") + weighting + "," + time + ")";
        CCalcFormula formula(&source);
        ASSERT_TRUE(formula.Compile({"[0]", token}));
        source.Feed(0, pressure);
        float* out = nullptr;
        ASSERT_EQ(formula.Evaluate(&out), int(pressure.size()));
        // The level is relative to 20 micropascals: 20 * log10(1 / 0.00002) = 93.98 dB. The
        // weighting curves meet at about 0 dB at 1 kHz, so one expected value serves all four
        // letters.
        EXPECT_NEAR(out[pressure.size() - 1], 93.98, rate < 20000 ? 0.2 : 0.75)
            << token << " at " << rate << " Hz";
      }
    }
  }
}

TEST(SoundPressureLevel, SilenceAndAMissingIntervalStayFinite) {
  ArraySource source;
  source.Add(0, "", 1.0 / 48000);
  source.Add(1, "", 0.0);
  for (int channel : {0, 1}) {
    CCalcFormula formula(&source);
    ASSERT_TRUE(formula.Compile({"[" + std::to_string(channel) + "]", "spl(a,f)"}));
    source.Feed(channel, Values(48000, 0.0f));
    float* out = nullptr;
    ASSERT_EQ(formula.Evaluate(&out), 48000);
    // The logarithm of zero would be minus infinity; silence has to read as 0 dB instead.
    EXPECT_EQ(out[47999], 0.0f) << channel;
    // The same formula now jumps from silence to a constant, so its stored state is tested as well
    // as a fresh start.
    source.Feed(channel, Values(100, 1.0f));
    ASSERT_EQ(formula.Evaluate(&out), 100);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(std::isfinite(out[i])) << channel;
  }
}

}  // namespace

/*
 * Turns blocks of samples into sound levels in dB, in place. Process designs the weighting filter
 * when the sample interval changes, runs Filter over the block, then gathers sums over one
 * averaging time and converts their spread to a level. Filter history, sums and the last level
 * live in the object, so a window may extend over several blocks, which must arrive in order.
 */
#include "SplOperator.h"

#include <cmath>
#include <cstring>

#include "OktavAnalyse.h"

namespace {

constexpr double kTwoPi = 6.2831853;
constexpr double kHannTwoPi = 6.28318;
constexpr double kPi = 3.14159265358979323846;
// 1 / 20 uPa: levels are in dB re 20 uPa for values in Pa.
constexpr double kReference = 49999.99999999999;

// The SPL operator's own gains to 1 at 1 kHz; C is taken as it is.
double Weighting(int32_t kind, double f) {
  switch (kind) {
    case 1: return 1.258925 * WeightingResponse(1, f);
    case 2: return 1.01976 * WeightingResponse(2, f);
    case 3: return WeightingResponse(3, f);
  }
  return 1.0;
}

}  // namespace

CSplOperator::CSplOperator(int32_t frequencyWeighting, int32_t timeWeighting)
    : m_nTimeWeighting(timeWeighting), m_nFrequencyWeighting(frequencyWeighting) {
  m_dTaps[kTaps / 2] = 1.0;
  Reset();
}

void CSplOperator::Reset() {
  m_dSum = 0.0;
  m_dSumSquares = 0.0;
  m_dCount = 0.0;
}

double CSplOperator::GetAveragingTime() const {
  switch (m_nTimeWeighting) {
    case 1: return 0.125;
    case 2: return 0.035;
  }
  return 1.0;
}

void CSplOperator::IdealBandPass(double* taps, int32_t tapCount, double lower, double upper,
                                 double interval) {
  const int32_t centre = tapCount / 2;
  auto lowPass = [&](double f, double sign) {
    const double w = kTwoPi * f * interval;
    for (int32_t j = -centre; j < tapCount - centre; ++j) {
      // At j = 0 the quotient would be 0/0, so its limit w / pi is used. A band of 100 to 200 Hz
      // at 0.001 s has a centre tap of about 0.4 - 0.2 = 0.2.
      const double v = j == 0 ? w / kPi : std::sin(w * j) / (kPi * j);
      taps[centre + j] += sign * v;
    }
  };
  for (int32_t i = 0; i < tapCount; ++i) taps[i] = 0.0;
  lowPass(upper, 1.0);
  if (lower != 0.0) lowPass(lower, -1.0);
}

void CSplOperator::DesignWeighting(double interval) {
  // Stored before the interval is checked, so that repeated blocks with an interval of 0 do not
  // start a new design each time.
  m_fDesignInterval = static_cast<float>(interval);
  std::memset(m_dTaps, 0, sizeof m_dTaps);
  m_dTaps[kTaps / 2] = 1.0;
  std::memset(m_dHistory, 0, sizeof m_dHistory);
  m_nNewest = 0;
  if (!(interval > 0.0) || !std::isfinite(interval)) return;

  const double nyquist = 0.5 / interval;
  const double df = nyquist / kTaps;
  if (m_nFrequencyWeighting != 0) {
    for (int32_t k = 0; k < kTaps; ++k) {
      const double g = Weighting(m_nFrequencyWeighting, k * df);
      IdealBandPass(m_dScratch, kTaps, k * df, (k + 1) * df, interval);
      // The taps start as a single 1, which passes everything with a delay of kTaps / 2 samples.
      // Each band then loses the share 1 - g: a gain of 1 leaves it alone, 0.25 takes away three
      // quarters.
      for (int32_t j = 0; j < kTaps; ++j) m_dTaps[j] -= (1.0 - g) * m_dScratch[j];
    }
  }
  for (int32_t j = 0; j < kTaps; ++j) m_dTaps[j] *= 0.5 - 0.5 * std::cos(kHannTwoPi * j / 127.0);
}

void CSplOperator::Filter(int stackIndex) {
  CalcBlock* block = m_pStack[stackIndex];
  if (block == nullptr) return;
  float* v = block->values.get();
  for (int32_t n = 0; n < block->count; ++n) {
    // The index runs backwards and each sample is stored twice, kTaps apart. The kTaps values from
    // m_nNewest on are therefore always contiguous, newest first, and the inner loop needs no
    // wrap-around.
    m_nNewest = m_nNewest == 0 ? kTaps - 1 : m_nNewest - 1;
    m_dHistory[m_nNewest] = v[n];
    m_dHistory[m_nNewest + kTaps] = v[n];
    const double* h = m_dHistory + m_nNewest;
    double sum = 0.0;
    for (int32_t i = 0; i < kTaps; ++i) sum += m_dTaps[i] * h[i];
    v[n] = static_cast<float>(sum);
  }
}

void CSplOperator::Process(int stackIndex) {
  CalcBlock* block = m_pStack[stackIndex];
  if (block == nullptr) return;
  // Taps belong to one interval; a block that arrives at another one gets its own.
  if (block->interval != m_fDesignInterval) DesignWeighting(block->interval);
  Filter(stackIndex);

  const double averaging = GetAveragingTime();
  // The window in whole samples: 1 s at an interval of 0.25 s gives 4. An interval longer than the
  // averaging time would give 0 and is raised to 1 below.
  double windowLength = block->interval > 0.0f ? std::trunc(averaging / block->interval) : 1.0;
  if (!(windowLength >= 1.0)) windowLength = 1.0;
  float* v = block->values.get();
  for (int32_t n = 0; n < block->count; ++n) {
    const double x = v[n];
    m_dSum += x;
    m_dSumSquares += x * x;
    m_dCount += 1.0;
    if (m_dCount >= windowLength) {
      // The spread of a single sample is 0; rounding may take a tiny spread below 0.
      double variance = windowLength > 1.0 ? (m_dSumSquares - m_dSum * m_dSum / windowLength) /
                                                 (windowLength - 1.0)
                                           : 0.0;
      if (!(variance > 0.0)) variance = 0.0;
      // The mean is already removed, so a constant offset adds nothing. A spread of 1 Pa gives
      // about 50000, which is 94 dB.
      const double rms = std::sqrt(variance) * kReference;
      // Silence has no logarithm; it reads as the reference level 0 dB.
      m_dLevel = rms > 0.0 ? 20.0 * std::log10(rms) : 0.0;
      // Clears the sums and the count but not m_dLevel, so the samples of the next window carry
      // this level until that window is full.
      Reset();
    }
    v[n] = static_cast<float>(m_dLevel);
  }
  block->interval = static_cast<float>(averaging);
}

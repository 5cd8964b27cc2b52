// Sound-pressure level of a calculated channel: frequency weighting by a 128-tap FIR
// filter, then the level of each averaging window in dB re 20 uPa (values in Pa).
#pragma once

#include "CalcOperator.h"

class CSplOperator : public CCalcOperator {
public:
  static constexpr int32_t kTaps = 128;
  // frequency weighting 0 linear, 1 A, 2 B, 3 C; time weighting 0 Slow, 1 Fast, 2 Impulse
  CSplOperator(int32_t frequencyWeighting, int32_t timeWeighting);

  void Reset() override;
  // Filters block stackIndex, then replaces every value by the current level; the block's
  // interval becomes the averaging time.
  void Process(int stackIndex) override;

  // Taps for the sample interval; an interval that is not positive leaves the values
  // unweighted (a unit impulse).
  void DesignWeighting(double interval);
  void Filter(int stackIndex);
  // The ideal band pass lower..upper Hz as taps[tapCount] centred on tap 64.
  static void IdealBandPass(double* taps, int32_t tapCount, double lower, double upper,
                            double interval);

  double GetLevel() const { return m_dLevel; }
  double GetAveragingTime() const;
  const double* GetTaps() const { return m_dTaps; }

private:
  double m_dSum = 0.0;
  double m_dSumSquares = 0.0;
  double m_dCount = 0.0;
  double m_dLevel = 0.0;
  int32_t m_nTimeWeighting = 0;
  int32_t m_nFrequencyWeighting = 0;
  double m_dTaps[kTaps] = {};
  double m_dScratch[kTaps] = {};
  // Newest first, kept twice, so that the sum over the taps reads one contiguous stretch
  // from m_nNewest instead of shifting 128 values per sample.
  double m_dHistory[2 * kTaps] = {};
  int32_t m_nNewest = 0;
  float m_fDesignInterval = 0.0f;  // the interval the taps belong to
};

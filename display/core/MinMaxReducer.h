// Turns a stream of samples into (minimum, maximum) pairs at a rate fixed by a time span,
// with an exact rate converter in 24-bit fixed point: the phase carries over from call to
// call, so the pair rate never drifts however the stream is split into calls.
//
// Stages 0 to 2 keep rings of up to 2,048 pairs over three time spans (the line recorder's
// three ranges); the increment stage gives the pairs that the last Process call completed
// for one pixel width (what a window draws this tick). In double-buffer mode (the scope)
// stage 0 fills one screen after the other and reports each completed screen.
//
// Values that never arrived (lost before they reached the display) are passed over with
// Skip: the pairs they span come out empty (fMin > fMax, IsGap), so that a trace shows a
// gap there and time goes on as if they had come.
//
// Buffers are allocated by Setup and SetupSingle only; Process never allocates.
#pragma once

#include <cstdint>
#include <memory>

struct MinMaxPair {
  float fMin;
  float fMax;
  // No sample fell on the pair: it lies in a gap.
  bool IsGap() const { return fMin > fMax; }
};

// Folds n values into minimum and maximum as "if (x < minimum) minimum = x; if (x >
// maximum) maximum = x;" does for each (a NaN changes neither), several at a time.
void FoldMinMax(const float* values, int n, float& minimum, float& maximum);

class CMinMaxReducer {
public:
  static constexpr int kStages = 3;
  static constexpr int kRingPairs = 2048;       // pairs per stage ring and per screen buffer
  static constexpr int kIncrementPairs = 1000;  // pairs the increment stage keeps per call
  static constexpr int kOne = 1 << 24;          // step of one pair per sample

  CMinMaxReducer() = default;
  virtual ~CMinMaxReducer() = default;
  CMinMaxReducer(const CMinMaxReducer&) = delete;
  CMinMaxReducer& operator=(const CMinMaxReducer&) = delete;
  CMinMaxReducer(CMinMaxReducer&&) = default;
  CMinMaxReducer& operator=(CMinMaxReducer&&) = default;

  // Spans in seconds, sample interval in seconds per input sample. Stage 0 always, stages
  // 1 and 2 when their span is not 0; with doubleBuffer only span 0 counts. False (and the
  // stage left without a ring) for a span or interval that is not a positive number.
  bool Setup(double span0, double span1, double span2, double sampleInterval, bool doubleBuffer);
  // (Re)allocates the increment buffer and sets the increment stage to width pixels across
  // span seconds. False for arguments that are not positive numbers: no increment pairs then.
  bool SetupSingle(int width, double span, double sampleInterval);
  // As SetupSingle without reallocating.
  void SetRate(int width, double span, double sampleInterval);

  // A call with no samples (n <= 0 or no buffer) completes no increment pairs: callers
  // call it on every tick, so that pairs drawn once are not reported again.
  void Process(const float* samples, int n);
  // As Process, but adds to the increment pairs of the last call instead of starting anew:
  // for the values after a gap within one tick.
  void Continue(const float* samples, int n);
  // n samples lost in a row: the pairs in progress and every pair they complete, in every
  // stage; the pairs completed only by the gap are empty. Adds to the increment pairs of the
  // last call. Counts of any size, in time proportional to the pairs kept.
  void Skip(std::int64_t n);

  // The pairs of a stage ring, oldest first, or in double-buffer mode the completed
  // screen; destination holds kRingPairs pairs. *reducing (when given) tells whether a pair
  // covers more than one sample.
  int GetPairs(MinMaxPair* destination, int stage, bool* reducing = nullptr) const;
  // The same pairs as integers value * gain + offset, truncated (and held to the int
  // range); destination holds 2 * kRingPairs ints.
  int GetScaledPairs(int* destination, double gain, double offset, int stage) const;
  // Widens minimum and maximum by every stored pair of the stage; false when the stage has
  // no capacity (the extremes are then left as they are).
  bool GetMinMax(int stage, double& minimum, double& maximum) const;
  // Seconds since the last clear: pairs written times the pair interval.
  double GetElapsed(int stage) const;
  // 0 while the ring is not full, else the time of its oldest pair.
  double GetRingStart(int stage) const;
  void ClearCounts();
  // Frees the stage buffers and selects ring mode.
  void FreeStages();

  // The pairs the last Process call completed in the increment stage, oldest first. When a
  // call completes more than kIncrementPairs, the newest kIncrementPairs are kept;
  // GetIncrementProduced tells how many were completed in all.
  const MinMaxPair* GetIncrementPairs() const { return m_pIncrement.get(); }
  int GetIncrementCount() const { return m_nIncrementCount; }
  int GetIncrementProduced() const { return m_nIncrementProduced; }
  bool IsIncrementReducing() const { return m_bIncrementReducing; }
  int GetIncrementWidth() const { return m_nIncrementWidth; }
  int GetIncrementStep() const { return m_nIncrementStep; }
  // The smallest and largest of the samples the last Process or Continue call took (NaNs
  // passed over); false when it took none that compare.
  bool GetLastExtremes(float* low, float* high) const {
    *low = m_fLastLow;
    *high = m_fLastHigh;
    return m_fLastLow <= m_fLastHigh;
  }

  double GetSampleInterval() const { return m_dSampleInterval; }
  double GetStageInterval(int stage) const;
  bool IsStageReducing(int stage) const;
  int GetStageCapacity(int stage) const;
  std::int64_t GetStageCounter(int stage) const;
  int GetStageStep(int stage) const;

  bool IsDoubleBuffer() const { return m_nFillBuffer >= 0; }
  int GetPairsPerBuffer() const { return m_nPairsPerBuffer; }
  int GetCompletedBuffer() const { return m_nCompletedBuffer; }
  // A screen was completed since the flag was last cleared.
  bool IsBufferCompleted() const { return m_bBufferCompleted; }
  void ClearBufferCompleted() { m_bBufferCompleted = false; }

private:
  static bool ValidStage(int stage) { return stage >= 0 && stage < kStages; }
  // Points at the pairs GetPairs would copy, in up to two pieces; the total count.
  int Pieces(int stage, const MinMaxPair** first, int* firstCount, const MinMaxPair** second,
             int* secondCount) const;
  void ProcessRing(int stage, const float* samples, int n);
  void ProcessIncrement(const float* samples, int n);
  void SkipRing(int stage, std::int64_t n);
  void SkipIncrement(std::int64_t n);
  // Appends one pair to the increment buffer, keeping the newest kIncrementPairs.
  void PushIncrement(MinMaxPair pair);
  // Puts the increment buffer in time order after pushes that wrapped it.
  void OrderIncrement();
  void ProcessDoubleBuffer(const float* samples, int n);
  // Feeds samples into the pair in progress (phase, extremes) and calls done(pair) for
  // each pair they complete; between two completions the extremes are folded in blocks.
  template <class Done>
  void Fold(const float* samples, int n, int step, int& phase, float& mn, float& mx,
            Done done) const;

  double m_dSampleInterval = 0.0;
  std::unique_ptr<MinMaxPair[]> m_pStage[kStages];
  int m_nStep[kStages] = {kOne, kOne, kOne};
  int m_nPhase[kStages] = {0, 0, 0};
  float m_fMin[kStages] = {1e37f, 1e37f, 1e37f};
  float m_fMax[kStages] = {-1e37f, -1e37f, -1e37f};
  double m_dInterval[kStages] = {0.0, 0.0, 0.0};
  // 64 bits: one pair per sample at a high rate would run past 2^31 within an hour.
  std::int64_t m_nCounter[kStages] = {0, 0, 0};
  bool m_bReducing[kStages] = {false, false, false};
  int m_nCapacity[kStages] = {0, 0, 0};

  std::unique_ptr<MinMaxPair[]> m_pIncrement;
  int m_nIncrementStep = 0;  // 0: the increment stage makes no pairs
  int m_nIncrementPhase = 0;
  float m_fIncrementMin = 1e37f;
  float m_fIncrementMax = -1e37f;
  int m_nIncrementCount = 0;
  int m_nIncrementProduced = 0;
  int m_nIncrementWrite = 0;  // where the next pair goes while a call runs
  int m_nIncrementWidth = 0;
  bool m_bIncrementReducing = false;

  float m_fLastLow = 0.0f, m_fLastHigh = -1.0f;  // of the last call's samples
  int m_nCompletedBuffer = -1;
  int m_nFillBuffer = -1;
  int m_nPairsPerBuffer = 0;
  bool m_bBufferCompleted = false;
};

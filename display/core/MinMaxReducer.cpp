#include "MinMaxReducer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr float kNoMin = 1e37f;
constexpr float kNoMax = -1e37f;

bool Positive(double x) { return std::isfinite(x) && x > 0.0; }

// Pairs per sample as a 24-bit fixed-point step. At least 1, so a very slow rate still
// makes pairs; at most one pair per sample, so neither the step nor the phase
// (phase + step < 2^25) can overflow.
int FixedStep(double pairsPerSample) {
  const double step = std::floor(pairsPerSample * CMinMaxReducer::kOne);
  if (!(step >= 1.0)) return 1;
  if (step >= CMinMaxReducer::kOne) return CMinMaxReducer::kOne;
  return static_cast<int>(step);
}

int ToInt(double v) {
  if (!(v > INT_MIN)) return std::isnan(v) ? 0 : INT_MIN;
  if (!(v < INT_MAX)) return INT_MAX;
  return static_cast<int>(v);
}

}  // namespace

void FoldMinMax(const float* v, int n, float& minimum, float& maximum) {
  float mn = minimum, mx = maximum;
  int i = 0;
#if defined(__SSE2__)
  if (n >= 16) {
    // minps(x, m) is "x < m ? x : m" lane by lane, maxps likewise: a NaN in x keeps m.
    __m128 lo0 = _mm_set1_ps(mn), lo1 = lo0, hi0 = _mm_set1_ps(mx), hi1 = hi0;
    for (; i + 8 <= n; i += 8) {
      const __m128 a = _mm_loadu_ps(v + i), b = _mm_loadu_ps(v + i + 4);
      lo0 = _mm_min_ps(a, lo0);
      hi0 = _mm_max_ps(a, hi0);
      lo1 = _mm_min_ps(b, lo1);
      hi1 = _mm_max_ps(b, hi1);
    }
    alignas(16) float lo[8], hi[8];
    _mm_store_ps(lo, lo0);
    _mm_store_ps(lo + 4, lo1);
    _mm_store_ps(hi, hi0);
    _mm_store_ps(hi + 4, hi1);
    for (int k = 0; k < 8; ++k) {
      if (lo[k] < mn) mn = lo[k];
      if (hi[k] > mx) mx = hi[k];
    }
  }
#endif
  for (; i < n; ++i) {
    const float x = v[i];
    if (x < mn) mn = x;
    if (x > mx) mx = x;
  }
  minimum = mn;
  maximum = mx;
}

void CMinMaxReducer::ClearCounts() {
  for (std::int64_t& c : m_nCounter) c = 0;
}

void CMinMaxReducer::FreeStages() {
  for (int s = 0; s < kStages; ++s) {
    m_pStage[s].reset();
    m_nCapacity[s] = 0;
  }
  m_nFillBuffer = -1;
  m_nPairsPerBuffer = 0;
}

bool CMinMaxReducer::Setup(double span0, double span1, double span2, double sampleInterval,
                           bool doubleBuffer) {
  ClearCounts();
  m_nCompletedBuffer = -1;
  m_bBufferCompleted = false;
  m_dSampleInterval = sampleInterval;
  FreeStages();
  const double spans[kStages] = {span0, doubleBuffer ? 0.0 : span1, doubleBuffer ? 0.0 : span2};
  bool ok = Positive(sampleInterval);
  for (int s = 0; s < kStages; ++s) {
    m_nPhase[s] = 0;
    m_fMin[s] = kNoMin;
    m_fMax[s] = kNoMax;
    m_nStep[s] = kOne;
    m_bReducing[s] = false;
    m_dInterval[s] = 0.0;
    const double T = spans[s];
    if (s > 0 && T == 0.0) continue;  // stage not used
    if (!Positive(T) || !Positive(sampleInterval)) {
      ok = false;
      continue;
    }
    const double r = kRingPairs * sampleInterval / T;
    if (r >= 1.0) {
      // The span holds at most 2,048 samples: one pair per sample.
      m_bReducing[s] = false;
      m_nStep[s] = kOne;
      m_dInterval[s] = sampleInterval;
      // A span shorter than one sample keeps nothing (capacity 0 is never divided by).
      m_nCapacity[s] =
          static_cast<int>(std::min<double>(std::floor(T / sampleInterval), kRingPairs));
    } else {
      m_bReducing[s] = true;
      m_nStep[s] = FixedStep(r);
      m_dInterval[s] = T / kRingPairs;
      m_nCapacity[s] = kRingPairs;
    }
    if (m_nCapacity[s] > 0) m_pStage[s].reset(new MinMaxPair[kRingPairs]);
  }
  if (doubleBuffer && m_nCapacity[0] > 0) {
    m_nFillBuffer = 0;
    m_nCompletedBuffer = -1;
    m_pStage[1].reset(new MinMaxPair[kRingPairs]);
    m_nPairsPerBuffer = m_bReducing[0] ? kRingPairs : m_nCapacity[0];
    m_bBufferCompleted = false;
  }
  return ok;
}

void CMinMaxReducer::SetRate(int width, double span, double sampleInterval) {
  m_nIncrementPhase = 0;
  m_fIncrementMin = kNoMin;
  m_fIncrementMax = kNoMax;
  if (width <= 0 || !Positive(span) || !Positive(sampleInterval)) {
    m_nIncrementStep = 0;
    m_bIncrementReducing = false;
    return;
  }
  const double d = static_cast<double>(width) / span * sampleInterval;
  // More than one pixel per sample still makes one pair per sample.
  m_nIncrementStep = d > 1.0 ? kOne : FixedStep(d);
  m_bIncrementReducing = d <= 1.0;
}

bool CMinMaxReducer::SetupSingle(int width, double span, double sampleInterval) {
  m_nIncrementWidth = width;
  m_pIncrement.reset(new MinMaxPair[kIncrementPairs]);
  m_nIncrementCount = 0;
  m_nIncrementProduced = 0;
  SetRate(width, span, sampleInterval);
  return m_nIncrementStep > 0;
}

void CMinMaxReducer::Process(const float* samples, int n) {
  m_nIncrementCount = 0;
  m_nIncrementProduced = 0;
  m_nIncrementWrite = 0;
  Continue(samples, n);
}

void CMinMaxReducer::Continue(const float* samples, int n) {
  m_fLastLow = 0.0f;
  m_fLastHigh = -1.0f;
  if (!samples || n <= 0) return;
  // The extremes of the whole call, once: a stage that completes no pair in it (most of
  // them, most of the time) takes them as they are.
  m_fLastLow = std::numeric_limits<float>::infinity();
  m_fLastHigh = -m_fLastLow;
  FoldMinMax(samples, n, m_fLastLow, m_fLastHigh);
  if (m_nFillBuffer >= 0) {
    ProcessDoubleBuffer(samples, n);
    return;
  }
  for (int s = 0; s < kStages; ++s)
    if (m_pStage[s] && m_nCapacity[s] > 0) ProcessRing(s, samples, n);
  if (m_pIncrement && m_nIncrementStep > 0) ProcessIncrement(samples, n);
}

void CMinMaxReducer::Skip(std::int64_t n) {
  if (n <= 0 || m_nFillBuffer >= 0) return;
  for (int s = 0; s < kStages; ++s)
    if (m_pStage[s] && m_nCapacity[s] > 0) SkipRing(s, n);
  if (m_pIncrement && m_nIncrementStep > 0) SkipIncrement(n);
}

template <class Done>
void CMinMaxReducer::Fold(const float* samples, int n, int step, int& phase, float& mn, float& mx,
                          Done done) const {
  // The samples up to the one that completes the pair in progress are folded at once; the
  // phase after them is the same as after adding the step once per sample.
  int i = 0;
  while (i < n) {
    const std::int64_t need = (static_cast<std::int64_t>(kOne) - phase + step - 1) / step;
    const int take = static_cast<int>(std::min<std::int64_t>(need, n - i));
    if (take == n) {
      if (m_fLastLow < mn) mn = m_fLastLow;
      if (m_fLastHigh > mx) mx = m_fLastHigh;
    } else {
      FoldMinMax(samples + i, take, mn, mx);
    }
    i += take;
    const std::int64_t reached = phase + static_cast<std::int64_t>(take) * step;
    if (reached >= kOne) {
      phase = static_cast<int>(reached - kOne);
      done(MinMaxPair{mn, mx});
      mn = kNoMin;
      mx = kNoMax;
    } else {
      phase = static_cast<int>(reached);
    }
  }
}

void CMinMaxReducer::ProcessRing(int s, const float* samples, int n) {
  MinMaxPair* ring = m_pStage[s].get();
  const int k = m_nCapacity[s];
  int w = static_cast<int>(m_nCounter[s] % k);
  std::int64_t written = 0;
  Fold(samples, n, m_nStep[s], m_nPhase[s], m_fMin[s], m_fMax[s], [&](MinMaxPair pair) {
    ring[w] = pair;
    if (++w == k) w = 0;
    ++written;
  });
  m_nCounter[s] += written;
}

namespace {

// Pairs that n more samples complete from phase, and the phase after them.
std::int64_t PairsOver(std::int64_t n, int step, int& phase) {
  const std::int64_t total = static_cast<std::int64_t>(phase) + n * step;
  phase = static_cast<int>(total % CMinMaxReducer::kOne);
  return total / CMinMaxReducer::kOne;
}

}  // namespace

void CMinMaxReducer::SkipRing(int s, std::int64_t n) {
  // n * step stays far inside 64 bits for any count a link can report.
  n = std::min<std::int64_t>(n, std::int64_t{1} << 36);
  const std::int64_t pairs = PairsOver(n, m_nStep[s], m_nPhase[s]);
  if (pairs == 0) return;
  MinMaxPair* ring = m_pStage[s].get();
  const int k = m_nCapacity[s];
  // The pair in progress ends with what it had before the gap; the rest are empty.
  const std::int64_t first = m_nCounter[s];
  ring[first % k] = {m_fMin[s], m_fMax[s]};
  const std::int64_t empty = std::min<std::int64_t>(pairs - 1, k);
  for (std::int64_t i = 0; i < empty; ++i) ring[(first + pairs - empty + i) % k] = {kNoMin, kNoMax};
  m_nCounter[s] += pairs;
  m_fMin[s] = kNoMin;
  m_fMax[s] = kNoMax;
}

void CMinMaxReducer::PushIncrement(MinMaxPair pair) {
  // More pairs than the buffer holds: keep the newest, they are what stays on screen.
  m_pIncrement[static_cast<std::size_t>(m_nIncrementWrite)] = pair;
  if (++m_nIncrementWrite == kIncrementPairs) m_nIncrementWrite = 0;
  ++m_nIncrementProduced;
}

void CMinMaxReducer::OrderIncrement() {
  m_nIncrementCount = std::min(m_nIncrementProduced, kIncrementPairs);
  if (m_nIncrementProduced > kIncrementPairs && m_nIncrementWrite != 0) {
    MinMaxPair* out = m_pIncrement.get();
    std::rotate(out, out + m_nIncrementWrite, out + kIncrementPairs);
    m_nIncrementWrite = 0;
  }
}

void CMinMaxReducer::ProcessIncrement(const float* samples, int n) {
  // The pair in progress keeps its extremes across calls, like the phase: a pixel column
  // that spans several ticks shows the peaks of all of them.
  Fold(samples, n, m_nIncrementStep, m_nIncrementPhase, m_fIncrementMin, m_fIncrementMax,
       [this](MinMaxPair pair) { PushIncrement(pair); });
  OrderIncrement();
}

void CMinMaxReducer::SkipIncrement(std::int64_t n) {
  n = std::min<std::int64_t>(n, std::int64_t{1} << 36);
  const std::int64_t pairs = PairsOver(n, m_nIncrementStep, m_nIncrementPhase);
  if (pairs == 0) return;
  PushIncrement({m_fIncrementMin, m_fIncrementMax});
  // Of the empty pairs only those that can still be kept are written; the count of all of
  // them goes on (a long gap scrolls the picture by its width).
  const std::int64_t empty = pairs - 1;
  const std::int64_t kept = std::min<std::int64_t>(empty, kIncrementPairs);
  const std::int64_t produced = m_nIncrementProduced + (empty - kept);
  m_nIncrementProduced = static_cast<int>(std::min<std::int64_t>(produced, 1 << 30));
  for (std::int64_t i = 0; i < kept; ++i) PushIncrement({kNoMin, kNoMax});
  m_fIncrementMin = kNoMin;
  m_fIncrementMax = kNoMax;
  OrderIncrement();
}

void CMinMaxReducer::ProcessDoubleBuffer(const float* samples, int n) {
  const int perBuffer = m_nPairsPerBuffer;
  if (m_nCapacity[0] <= 0 || perBuffer <= 0 || !m_pStage[0] || !m_pStage[1]) return;
  std::int64_t counter = m_nCounter[0];
  Fold(samples, n, m_nStep[0], m_nPhase[0], m_fMin[0], m_fMax[0], [&](MinMaxPair pair) {
    m_pStage[m_nFillBuffer][counter] = pair;
    if (++counter >= perBuffer) {
      counter = 0;
      m_nCompletedBuffer = m_nFillBuffer;
      m_nFillBuffer = 1 - m_nFillBuffer;
      m_bBufferCompleted = true;
    }
  });
  m_nCounter[0] = counter;
}

int CMinMaxReducer::Pieces(int stage, const MinMaxPair** first, int* firstCount,
                           const MinMaxPair** second, int* secondCount) const {
  *first = *second = nullptr;
  *firstCount = *secondCount = 0;
  if (m_nFillBuffer >= 0) {
    if (m_nCompletedBuffer < 0 || !m_pStage[m_nCompletedBuffer]) return 0;
    *first = m_pStage[m_nCompletedBuffer].get();
    *firstCount = m_nPairsPerBuffer;
    return *firstCount;
  }
  if (!ValidStage(stage) || !m_pStage[stage] || m_nCapacity[stage] <= 0) return 0;
  const std::int64_t c = m_nCounter[stage];
  const int k = m_nCapacity[stage];
  const MinMaxPair* ring = m_pStage[stage].get();
  if (c <= k) {
    *first = ring;
    *firstCount = static_cast<int>(c);
    return *firstCount;
  }
  const int start = static_cast<int>(c % k);
  *first = ring + start;
  *firstCount = k - start;
  *second = ring;
  *secondCount = start;
  return k;
}

int CMinMaxReducer::GetPairs(MinMaxPair* destination, int stage, bool* reducing) const {
  if (reducing) *reducing = ValidStage(stage) && m_bReducing[m_nFillBuffer >= 0 ? 0 : stage];
  const MinMaxPair *a, *b;
  int na, nb;
  const int total = Pieces(stage, &a, &na, &b, &nb);
  if (!destination) return 0;
  if (na) std::memcpy(destination, a, static_cast<std::size_t>(na) * sizeof(MinMaxPair));
  if (nb) std::memcpy(destination + na, b, static_cast<std::size_t>(nb) * sizeof(MinMaxPair));
  return total;
}

int CMinMaxReducer::GetScaledPairs(int* destination, double gain, double offset, int stage) const {
  const MinMaxPair *a, *b;
  int na, nb;
  const int total = Pieces(stage, &a, &na, &b, &nb);
  if (!destination) return 0;
  int* out = destination;
  for (int piece = 0; piece < 2; ++piece) {
    const MinMaxPair* p = piece == 0 ? a : b;
    const int count = piece == 0 ? na : nb;
    for (int i = 0; i < count; ++i) {
      *out++ = ToInt(p[i].fMin * gain + offset);
      *out++ = ToInt(p[i].fMax * gain + offset);
    }
  }
  return total;
}

bool CMinMaxReducer::GetMinMax(int stage, double& minimum, double& maximum) const {
  const bool configured = m_nFillBuffer >= 0
                              ? m_nPairsPerBuffer > 0
                              : ValidStage(stage) && m_pStage[stage] && m_nCapacity[stage] > 0;
  if (!configured) return false;
  const MinMaxPair *a, *b;
  int na, nb;
  Pieces(stage, &a, &na, &b, &nb);
  for (int piece = 0; piece < 2; ++piece) {
    const MinMaxPair* p = piece == 0 ? a : b;
    const int count = piece == 0 ? na : nb;
    for (int i = 0; i < count; ++i) {
      if (p[i].IsGap()) continue;
      if (p[i].fMin < minimum) minimum = p[i].fMin;
      if (p[i].fMax > maximum) maximum = p[i].fMax;
    }
  }
  return true;
}

double CMinMaxReducer::GetElapsed(int stage) const {
  if (!ValidStage(stage)) return 0.0;
  return static_cast<double>(m_nCounter[stage]) * m_dInterval[stage];
}

double CMinMaxReducer::GetRingStart(int stage) const {
  if (!ValidStage(stage)) return 0.0;
  const std::int64_t c = m_nCounter[stage];
  const int k = m_nCapacity[stage];
  if (c <= k) return 0.0;
  return static_cast<double>(c - k) * m_dInterval[stage];
}

double CMinMaxReducer::GetStageInterval(int stage) const {
  return ValidStage(stage) ? m_dInterval[stage] : 0.0;
}
bool CMinMaxReducer::IsStageReducing(int stage) const {
  return ValidStage(stage) && m_bReducing[stage];
}
int CMinMaxReducer::GetStageCapacity(int stage) const {
  return ValidStage(stage) ? m_nCapacity[stage] : 0;
}
std::int64_t CMinMaxReducer::GetStageCounter(int stage) const {
  return ValidStage(stage) ? m_nCounter[stage] : 0;
}
int CMinMaxReducer::GetStageStep(int stage) const { return ValidStage(stage) ? m_nStep[stage] : 0; }

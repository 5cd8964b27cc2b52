/*
 * Turns blocks of samples into levels per octave or fractional-octave band, plus an overall level.
 * Setup derives one band table and one block length from the first channel's sample interval;
 * Write then collects samples in a FIFO per channel and analyses each full block, and the getters
 * answer with the latest results. Depending on calcMode the bands come from summed FFT bins (0) or
 * from recursive filters that keep their state across blocks. Write accepts nothing until Setup
 * has succeeded, and the level getters return the floor for a channel or band out of range.
 */
#include "OktavAnalyse.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Fft.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Gains that make each weighting 1 at 1 kHz.
constexpr double kGainA = 1.2588966290833197;
constexpr double kGainB = 1.0197182478372326;
constexpr double kGainC = 1.007145835141091128;

// The tolerance is relative to a, so rounding in an interval such as 1/48000 does not make two
// equal channels differ.
bool SameInterval(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::fabs(a); }

}  // namespace

// Evaluates the A (1), B (2) or C (3) curve at f in Hz as a linear factor, not yet scaled to 1 at
// 1 kHz.
double WeightingResponse(int32_t kind, double f) {
  const double f2 = f * f;
  const double k12200 = 12200.0 * 12200.0;
  switch (kind) {
    case 1:
      return k12200 * f2 * f2 /
             ((f2 + 20.6 * 20.6) * std::sqrt(f2 + 107.7 * 107.7) * std::sqrt(f2 + 737.9 * 737.9) *
              (f2 + k12200));
    case 2:
      return k12200 * f2 * f / ((f2 + 20.6 * 20.6) * std::sqrt(f2 + 158.5 * 158.5) * (f2 + k12200));
    case 3: return k12200 * f2 / ((f2 + 20.6 * 20.6) * (f2 + k12200));
  }
  return 1.0;
}

// The result multiplies amplitudes, not decibels: A weighting at 100 Hz gives about 0.11, which is
// -19.1 dB.
double OktavWeighting(int32_t kind, double f) {
  switch (kind) {
    case 1: return kGainA * WeightingResponse(1, f);
    case 2: return kGainB * WeightingResponse(2, f);
    case 3: return kGainC * WeightingResponse(3, f);
  }
  return 1.0;
}

int32_t OktavBandsPerOctave(int32_t bandwidth) {
  switch (bandwidth) {
    case 1: return 3;
    case 2: return 6;
    case 3: return 12;
    case 4: return 24;
  }
  return 1;
}

// In seconds; COktavAnalyse::Setup divides it by the sample interval to get the block length.
double OktavAveragingTime(int32_t timeFilter) {
  switch (timeFilter) {
    case 1: return 0.125;
    case 2: return 0.035;
  }
  return 1.0;
}

double OktavLevel(double rms) {
  const double level = 20.0 * std::log10(rms * kOktavPaToSpl);
  // A NaN compares false and so picks the floor; std::max(level, floor) would return the NaN.
  return level > kOktavLevelFloor ? level : kOktavLevelFloor;  // NaN, -inf: the floor
}

// --- band table -------------------------------------------------------------------------

void COktavBandTable::Clear() {
  m_Bands.clear();
  m_nKmin = m_nKmax = 0;
}

bool COktavBandTable::Setup(int32_t bandsPerOctave, double fmin, double fmax, double interval) {
  Clear();
  // Kept at 1 or more, since the edges divide by it and IsOctaveCentre takes a remainder with it.
  m_nBandsPerOctave = bandsPerOctave > 0 ? bandsPerOctave : 1;
  const double b = m_nBandsPerOctave;
  // The negated comparisons make a NaN fail as well. The table is already cleared, so a failed
  // setup leaves no bands.
  if (!(fmin > 0.0) || !(fmax > fmin) || !std::isfinite(fmax) || !(interval > 0.0) ||
      !std::isfinite(interval))
    return false;
  const double nyquist = 0.5 / interval;
  // Half a band as a frequency ratio: one band's upper edge, centre * g, is the next band's lower
  // edge. For whole octaves g is 1.414, and the 1 kHz band runs from 707 to 1414 Hz.
  const double g = std::pow(2.0, 1.0 / (2.0 * b));
  const double kmin = std::floor(std::log2(fmin * 0.001) * b);
  // Bands count from k = 0 at 1 kHz, and kmax is exclusive. Whole octaves from 20 to 20000 Hz at
  // 44100 samples per second give kmin -6 and kmax 5; band 4 would end at 22627 Hz, above 22050,
  // so kmax drops to 4.
  double kmax = std::ceil(std::log2(std::min(fmax, nyquist) * 0.001) * b);
  // A band reaching the Nyquist frequency has no valid band pass.
  while (kmax > kmin && 1000.0 * std::pow(2.0, (kmax - 1.0) / b) * g >= nyquist) kmax -= 1.0;
  if (!(kmax > kmin)) return false;
  m_nKmax = static_cast<int32_t>(kmax);
  // When more than kMaxBands fit, the lowest bands are dropped and the highest stay.
  m_nKmin = static_cast<int32_t>(std::max(kmin, kmax - kMaxBands));
  m_Bands.resize(static_cast<std::size_t>(m_nKmax - m_nKmin));
  for (int32_t k = m_nKmin; k < m_nKmax; ++k) {
    OktavBand& band = m_Bands[static_cast<std::size_t>(k - m_nKmin)];
    band.centre = 1000.0 * std::pow(2.0, k / b);
    band.lower = band.centre / g;
    band.upper = band.centre * g;
  }
  return true;
}

bool COktavBandTable::IsOctaveCentre(int32_t i) const {
  const int32_t k = m_nKmin + i;
  // Centres at 1000 Hz times a power of two have a k divisible by the bands per octave. This holds
  // below 1 kHz too: with 3 per octave, -3 (500 Hz) leaves 0 and -4 leaves -1.
  return k % m_nBandsPerOctave == 0;
}

// --- filter bank ------------------------------------------------------------------------

void COktavFilterBank::Setup(int32_t bandsPerOctave, int32_t weighting, double fmin, double fmax,
                             double interval) {
  m_dInterval = interval;
  m_Table.Setup(bandsPerOctave, fmin, fmax, interval);
  // Fresh entries drop the filter history and running means of an earlier setup. After a failed
  // table setup the count is 0 and the bank stays empty.
  m_Bands.assign(static_cast<std::size_t>(m_Table.GetCount()), Band());
  for (int32_t i = 0; i < m_Table.GetCount(); ++i) {
    Band& band = m_Bands[static_cast<std::size_t>(i)];
    const OktavBand& t = m_Table.GetBand(i);
    band.lower = t.lower;
    band.upper = t.upper;
    band.interval = interval;
    // The weighting is a single factor per band, taken at its centre and applied to the rms, not
    // to the samples.
    band.gain = OktavWeighting(weighting, t.centre);
    DesignBandpass(band);
  }
  m_dOverallLevel = kOktavLevelFloor;
}

// Each section is one conjugate pole pair of a sixth-order Butterworth low pass, turned
// into a band pass between the pre-warped edges by the bilinear transform.
void COktavFilterBank::DesignBandpass(Band& band) {
  const int n = kSections;
  // The tangents are finite and positive only while the edge lies below the Nyquist frequency
  // (argument below pi/2), which the band table ensures by dropping higher bands.
  const double t1 = std::tan(kPi * band.lower * band.interval);
  const double t2 = std::tan(kPi * band.upper * band.interval);
  const double d = t2 - t1;
  const double o = d * d;
  const double r = d * d + 2.0 * t1 * t2;
  const double t = t1 * t1 * t2 * t2;
  for (int i = 0; i < n; ++i) {
    // The three pole pairs of a sixth-order low pass lie at 105, 135 and 165 degrees, in the left
    // half plane, so the cosine is negative and B positive.
    const double B = -2.0 * d * std::cos((2.0 * n + 1.0 + 2.0 * i) * kPi / (4.0 * n));
    const double C = t1 * t2 * B;
    const double D = 1.0 + r + t + B + C;
    Section& s = band.sections[static_cast<std::size_t>(i)];
    s = Section();
    s.gain = o / D;
    s.a1 = (2.0 * C - 2.0 * B - 4.0 + 4.0 * t) / D;
    s.a2 = (6.0 - 2.0 * r + 6.0 * t) / D;
    s.a3 = (4.0 * t + 2.0 * B - 4.0 - 2.0 * C) / D;
    s.a4 = (1.0 + r + t - B - C) / D;
  }
}

void COktavFilterBank::Process(const float* values, int32_t count) {
  if (count <= 0 || !values) return;
  const double weight = 1.0 / count;
  double sum = 0.0;
  for (Band& band : m_Bands) {
    // The band's whole state in locals: the inner loop runs over the block.
    std::array<Section, kSections> s = band.sections;
    double m = band.meanSquare;
    for (int32_t n = 0; n < count; ++n) {
      double v = values[n];
      for (Section& q : s) {
        // The numerator is gain * (1 - z^-2)^2, which is zero at 0 Hz and at Nyquist. x[0] holds
        // the previous input, so x[1] and x[3] are two and four samples old; the shifts must
        // follow this line and run oldest first.
        const double y = q.gain * (v - 2.0 * q.x[1] + q.x[3]) - q.a1 * q.y[0] - q.a2 * q.y[1] -
                         q.a3 * q.y[2] - q.a4 * q.y[3];
        q.x[3] = q.x[2];
        q.x[2] = q.x[1];
        q.x[1] = q.x[0];
        q.x[0] = v;
        q.y[3] = q.y[2];
        q.y[2] = q.y[1];
        q.y[1] = q.y[0];
        q.y[0] = y;
        v = y;
      }
      // An exponential mean with a time constant of count samples, carried over between blocks.
      // For a long block, a steady signal after silence reaches about 63 % of its mean square by
      // the block's end.
      m += (v * v - m) * weight;
    }
    band.sections = s;
    band.meanSquare = m;
    const double rms = std::sqrt(m) * band.gain;
    band.level = OktavLevel(rms);
    // Mean squares add, not levels: two bands of equal rms give an overall level 3 dB above
    // either.
    sum += rms * rms;
  }
  m_dOverallLevel = OktavLevel(std::sqrt(sum));
}

// --- analysis of a diagram --------------------------------------------------------------

void COktavAnalyse::Clear() {
  m_bReady = false;
  m_nBlock = 0;
  m_nChannels = 0;
  m_Table.Clear();
  for (Channel& c : m_Channels) {
    c.fifo.SetSize(0);
    c.block.clear();
    c.imag.clear();
    c.levels.clear();
    c.overall = kOktavLevelFloor;
    c.analysed = false;
  }
}

bool COktavAnalyse::Setup(const OktavSettings& settings, const std::vector<double>& intervals) {
  Clear();
  m_Settings = settings;
  if (intervals.empty()) return false;
  const double interval = intervals[0];
  m_dInterval = interval;
  const int32_t b = OktavBandsPerOctave(settings.bandwidth);
  if (!m_Table.Setup(b, settings.fmin, settings.fmax, interval)) return false;

  // 0.125 s at 48000 samples per second is about 6000 samples; the FFT mode then cuts this to a
  // power of two, here 4096.
  double length = std::trunc(OktavAveragingTime(settings.timeFilter) / interval);
  length = std::clamp(length, 2.0, static_cast<double>(kMaxBlock));
  m_nBlock = static_cast<int32_t>(length);
  if (settings.calcMode == 0) {
    int32_t p = 2;
    while (p * 2 <= m_nBlock) p *= 2;
    m_nBlock = p;
  }

  m_nChannels = std::min(static_cast<int32_t>(intervals.size()), kMaxChannels);
  for (int32_t i = 0; i < m_nChannels; ++i) {
    Channel& c = m_Channels[static_cast<std::size_t>(i)];
    // One table and one block length serve all channels, so a channel whose interval differs from
    // the first one's is left out and stays at the floor.
    c.analysed = SameInterval(interval, intervals[static_cast<std::size_t>(i)]);
    c.levels.assign(static_cast<std::size_t>(m_Table.GetCount()), kOktavLevelFloor);
    if (!c.analysed) continue;
    // The FIFO always holds a whole block (a FIFO of n holds n - 1 values).
    c.fifo.SetSize(std::max(kFifoSize, m_nBlock + 1));
    c.block.assign(static_cast<std::size_t>(m_nBlock), 0.0f);
    if (settings.calcMode == 0)
      c.imag.assign(static_cast<std::size_t>(m_nBlock), 0.0f);
    else
      c.bank.Setup(b, settings.weighting, settings.fmin, settings.fmax, interval);
  }
  m_bReady = true;
  return true;
}

bool COktavAnalyse::IsAnalysed(int32_t channel) const {
  return m_bReady && channel >= 0 && channel < m_nChannels &&
         m_Channels[static_cast<std::size_t>(channel)].analysed;
}

double COktavAnalyse::GetLevel(int32_t channel, int32_t band) const {
  if (channel < 0 || channel >= m_nChannels) return kOktavLevelFloor;
  const std::vector<double>& levels = m_Channels[static_cast<std::size_t>(channel)].levels;
  return band >= 0 && band < static_cast<int32_t>(levels.size())
             ? levels[static_cast<std::size_t>(band)]
             : kOktavLevelFloor;
}

double COktavAnalyse::GetOverallLevel(int32_t channel) const {
  return channel >= 0 && channel < m_nChannels
             ? m_Channels[static_cast<std::size_t>(channel)].overall
             : kOktavLevelFloor;
}

int32_t COktavAnalyse::GetFifoSize(int32_t channel) const {
  return channel >= 0 && channel < m_nChannels
             ? m_Channels[static_cast<std::size_t>(channel)].fifo.GetSize()
             : 0;
}

int32_t COktavAnalyse::Write(int32_t channel, const float* values, int32_t n) {
  if (!IsAnalysed(channel) || !values) return 0;
  Channel& c = m_Channels[static_cast<std::size_t>(channel)];
  int32_t blocks = 0;
  while (n > 0) {
    // The inner loop leaves less than one block in the FIFO, which has room for a whole one, so
    // there is free space on each pass and n keeps shrinking. With blocks of 4096, writing 10000
    // values to an empty FIFO analyses two and keeps 1808 for the next call.
    const int32_t chunk = std::min(n, c.fifo.GetFree());
    c.fifo.Write(values, chunk);
    values += chunk;
    n -= chunk;
    while (c.fifo.GetCount() >= m_nBlock) {
      c.fifo.Read(c.block.data(), m_nBlock);
      Analyse(c);
      ++blocks;
    }
  }
  return blocks;
}

void COktavAnalyse::Analyse(Channel& c) {
  const int32_t bands = m_Table.GetCount();
  if (m_Settings.calcMode != 0) {
    c.bank.Process(c.block.data(), m_nBlock);
    for (int32_t i = 0; i < bands && i < c.bank.GetBandCount(); ++i)
      c.levels[static_cast<std::size_t>(i)] = c.bank.GetLevel(i);
    c.overall = c.bank.GetOverallLevel();
    return;
  }
  float* re = c.block.data();
  float* im = c.imag.data();
  // The FFT works in place and left its last imaginary output here; the samples are real, so it
  // must be zero again.
  std::memset(im, 0, sizeof(float) * static_cast<std::size_t>(m_nBlock));
  ApplyWindowAndFFT(re, im, m_nBlock, kFftWindowRectangle, true);
  const int32_t bins = m_nBlock / 2;
  for (int32_t k = 0; k < bins; ++k) re[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]);
  // Bin spacing in Hz: 4096 samples at 48000 per second give 24000 / 2048, about 11.7 Hz.
  const double df = (0.5 / m_dInterval) / bins;
  // The overall level is formed before the weighting and stays unweighted in this mode, while the
  // filter bank sums weighted bands. m_Rms is scratch space shared by the channels.
  c.overall = BandLevelsFFT(m_Table, m_Rms, re, bins, df);
  ApplyWeighting(m_Table, m_Settings.weighting, m_Rms);
  for (int32_t i = 0; i < bands; ++i)
    c.levels[static_cast<std::size_t>(i)] = OktavLevel(m_Rms[static_cast<std::size_t>(i)]);
}

double COktavAnalyse::BandLevelsFFT(const COktavBandTable& table, std::vector<double>& rms,
                                    const float* spectrum, int32_t bins, double df) {
  // Sized before the early return, so the caller can index every band even when df is unusable.
  rms.assign(static_cast<std::size_t>(table.GetCount()), 0.0);
  if (!(df > 0.0) || bins <= 0) return kOktavLevelFloor;
  double total = 0.0;
  for (int32_t i = 0; i < table.GetCount(); ++i) {
    const OktavBand& band = table.GetBand(i);
    // The lower bin is included and the upper one is not, so neighbouring bands do not count a bin
    // twice. At 11.7 Hz spacing the 1 kHz octave takes bins 60 to 119; a band narrower than the
    // spacing may get none and ends at the floor.
    const double lo = std::floor(band.lower / df);
    const double hi = std::min(std::floor(band.upper / df), bins - 1.0);
    double sum = 0.0;
    for (double k = std::max(lo, 0.0); k < hi; k += 1.0) {
      const double v = spectrum[static_cast<int32_t>(k)];
      sum += v * v;
    }
    // Half the squared amplitude is the mean square of a sine, so the spectrum is taken as peak
    // amplitudes: 1.0 in one bin gives 0.707.
    rms[static_cast<std::size_t>(i)] = std::sqrt(sum * 0.5);
    total += sum;
  }
  return OktavLevel(std::sqrt(total * 0.5));
}

void COktavAnalyse::ApplyWeighting(const COktavBandTable& table, int32_t weighting,
                                   std::vector<double>& rms) {
  // Scales rms in place, so a second call on the same values would weight them twice.
  for (int32_t i = 0; i < table.GetCount() && i < static_cast<int32_t>(rms.size()); ++i)
    rms[static_cast<std::size_t>(i)] *= OktavWeighting(weighting, table.GetBand(i).centre);
}

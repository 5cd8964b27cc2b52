// Sound-pressure levels in fractional-octave bands (octave, third, sixth ...) of up to
// four channels, for the octave-band diagram: the band table of a diagram, a bank of
// Butterworth band-pass filters per channel ("time" calculation) or the FFT of a block
// summed per band ("FFT" calculation), A/B/C weighting and the overall level (OASPL).
// Levels are in dB re 20 uPa for values in Pa. No UI: it works on arrays of samples.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Fifo.h"

// 1 / 20 uPa.
constexpr double kOktavPaToSpl = 49999.99999999999;
// The level of a band without energy (no logarithm), and the least level reported.
constexpr double kOktavLevelFloor = -100.0;

// The unnormalised frequency responses R_A, R_B, R_C at f Hz (kind 1, 2, 3); 1 for any
// other kind. Each user scales them to 1 at 1 kHz with its own gain.
double WeightingResponse(int32_t kind, double f);
// The octave analysis' weighting factor at f Hz: 1 for kind 0 (and any unknown kind).
double OktavWeighting(int32_t kind, double f);
// Bands per octave of a bandwidth setting: 0 octave 1, 1 third 3, 2 sixth 6, 3 12, 4 24;
// an unknown setting is an octave.
int32_t OktavBandsPerOctave(int32_t bandwidth);
// Averaging time in seconds of a time filter: 0 Slow 1.0, 1 Fast 0.125, 2 Impulse 0.035.
double OktavAveragingTime(int32_t timeFilter);
// 20 log10(rms / 20 uPa), held at kOktavLevelFloor (also for 0 and values that are no
// number).
double OktavLevel(double rms);

struct OktavBand {
  double lower = 0.0;
  double upper = 0.0;
  double centre = 0.0;
};

// The bands of one diagram (or bank): band number k has the centre 1000 × 2^(k / b) Hz and
// the edges centre / g and centre × g with g = 2^(1 / 2b).
class COktavBandTable {
public:
  // The room of a filter bank and of a table.
  static constexpr int32_t kMaxBands = 128;

  // The bands from the one holding fmin up to the one holding fmax; bands whose upper edge
  // reaches the Nyquist frequency 0.5 / interval are left out (their filters would not be
  // band passes), and of more than kMaxBands bands the lowest are dropped. No bands when
  // fmin is not above 0, fmax not above fmin or the interval not positive. Returns whether
  // any band is left.
  bool Setup(int32_t bandsPerOctave, double fmin, double fmax, double interval);
  void Clear();

  int32_t GetCount() const { return m_nKmax - m_nKmin; }
  int32_t GetKmin() const { return m_nKmin; }
  int32_t GetKmax() const { return m_nKmax; }
  int32_t GetBandsPerOctave() const { return m_nBandsPerOctave; }
  // Band i of the table (0 is band number kmin).
  const OktavBand& GetBand(int32_t i) const { return m_Bands[static_cast<std::size_t>(i)]; }
  // Whether band i lies on an octave centre 1000 × 2^n (band number a multiple of b).
  bool IsOctaveCentre(int32_t i) const;

private:
  std::vector<OktavBand> m_Bands;
  int32_t m_nKmin = 0;
  int32_t m_nKmax = 0;
  int32_t m_nBandsPerOctave = 1;
};

// A bank of band passes (three sections of fourth order each: a sixth-order Butterworth
// band pass) over the bands of its table, with the running mean square of every band.
class COktavFilterBank {
public:
  static constexpr int32_t kSections = 3;

  struct Section {
    double gain = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0, a4 = 0.0;
    double x[4] = {};  // section input, one to four back
    double y[4] = {};  // section output, one to four back
  };
  struct Band {
    double lower = 0.0, upper = 0.0, interval = 0.0;
    double gain = 1.0;  // the weighting at the band centre
    std::array<Section, kSections> sections;
    double meanSquare = 0.0;
    double level = kOktavLevelFloor;
  };

  virtual ~COktavFilterBank() = default;

  // Bands as COktavBandTable::Setup gives them, each designed for the interval and given
  // the weighting at its centre; filter states, mean squares and levels cleared.
  void Setup(int32_t bandsPerOctave, int32_t weighting, double fmin, double fmax, double interval);
  static void DesignBandpass(Band& band);
  // Runs count values through every band; the mean squares average over count values
  // (an exponential mean kept from block to block). Then the levels and the overall level.
  void Process(const float* values, int32_t count);

  const COktavBandTable& GetTable() const { return m_Table; }
  int32_t GetBandCount() const { return static_cast<int32_t>(m_Bands.size()); }
  double GetLevel(int32_t i) const { return m_Bands[static_cast<std::size_t>(i)].level; }
  double GetOverallLevel() const { return m_dOverallLevel; }

private:
  COktavBandTable m_Table;
  std::vector<Band> m_Bands;
  double m_dInterval = 0.0;
  double m_dOverallLevel = kOktavLevelFloor;
};

struct OktavSettings {
  int32_t bandwidth = 0;   // 0 octave, 1 third, 2 sixth (3, 4: 1/12, 1/24)
  int32_t weighting = 0;   // 0 linear, 1 A, 2 B, 3 C
  int32_t calcMode = 1;    // 0 FFT, 1 time (filter bank)
  int32_t timeFilter = 0;  // 0 Slow, 1 Fast, 2 Impulse
  double fmin = 0.0;       // Hz
  double fmax = 500.0;     // Hz
};

// The analysis of one octave-band diagram: its band table, and per channel a FIFO that
// collects whole blocks, the filter bank, the band levels and the overall level.
class COktavAnalyse {
public:
  static constexpr int32_t kMaxChannels = 4;
  static constexpr int32_t kFifoSize = 100000;
  // Longest block: 2^22 values (a second at 4 MHz).
  static constexpr int32_t kMaxBlock = 1 << 22;

  // Bands and blocks for the channels' sample intervals (one per channel, at most
  // kMaxChannels): the table from the first channel's Nyquist frequency, the block length
  // from the averaging time (a power of two in FFT calculation). A channel whose interval
  // differs from the first one's is left out (its values are dropped). Returns whether the
  // analysis is ready: at least one band and a first channel with a positive interval.
  bool Setup(const OktavSettings& settings, const std::vector<double>& intervals);
  // Not ready: every value is dropped.
  void Clear();
  bool IsReady() const { return m_bReady; }

  // Takes n values of a channel: in chunks of at most the FIFO's free room, each whole
  // block analysed between the chunks, so nothing overruns and nothing is lost. Returns
  // the number of blocks analysed.
  int32_t Write(int32_t channel, const float* values, int32_t n);

  const OktavSettings& GetSettings() const { return m_Settings; }
  const COktavBandTable& GetTable() const { return m_Table; }
  int32_t GetBlockLength() const { return m_nBlock; }
  int32_t GetChannelCount() const { return m_nChannels; }
  // Whether the channel's values are analysed (ready and at the first channel's rate).
  bool IsAnalysed(int32_t channel) const;
  // Level of band i of the table, kOktavLevelFloor before the first block.
  double GetLevel(int32_t channel, int32_t band) const;
  double GetOverallLevel(int32_t channel) const;
  int32_t GetFifoSize(int32_t channel) const;

  // FFT calculation: with M bins of spacing df, band i sums the squares of the bins from
  // floor(lower / df) up to (not including) min(floor(upper / df), M - 1); rms[i] becomes
  // the rms of that share (sqrt(sum / 2): the bins are amplitudes). Returns the overall
  // level of all bands' bins.
  static double BandLevelsFFT(const COktavBandTable& table, std::vector<double>& rms,
                              const float* spectrum, int32_t bins, double df);
  // rms[i] × the weighting at band i's centre.
  static void ApplyWeighting(const COktavBandTable& table, int32_t weighting,
                             std::vector<double>& rms);

private:
  struct Channel {
    CFifo fifo;
    COktavFilterBank bank;
    std::vector<float> block, imag;
    std::vector<double> levels;
    double overall = kOktavLevelFloor;
    bool analysed = false;
  };
  void Analyse(Channel& c);

  OktavSettings m_Settings;
  COktavBandTable m_Table;
  std::array<Channel, kMaxChannels> m_Channels;
  int32_t m_nChannels = 0;
  std::vector<double> m_Rms;
  double m_dInterval = 0.0;
  int32_t m_nBlock = 0;
  bool m_bReady = false;
};

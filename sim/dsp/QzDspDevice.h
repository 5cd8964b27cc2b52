// What the DSP card's stand-in QZDSP.so delivers, for the plug-in and the tests alike: the
// rows of its two programs and how a counter's known period becomes its words.
//
//   program 80 ("tvdsp.dsp"):   rows 0-31 analog, 32-36 16-bit counters, 37-52 digital
//   program 86 ("tvdspz32.dsp"): rows 0-31 analog, 32-36 16-bit counters,
//                                37-41 32-bit counters, 42-57 digital
// Analog rows deliver DefaultAnalogSignal(row), the digital word DefaultDigitalWord(frame),
// a counter row the period DefaultCounterPeriod(row) in seconds (SimSignal.h), unless a
// scenario gives the row another signal.
#pragma once

#include <cmath>
#include <cstdint>

#include "PluginApi.h"

namespace qzdsp {

constexpr int kProgram16 = 80;
constexpr int kProgram32 = 86;
constexpr int kFirstCounter = 32;
constexpr int kCounters16 = 5;
constexpr int kFirstCounter32 = 37;  // program 86
constexpr int kCounters32 = 5;
// Seconds a 16-bit counter spans in the four period modes (mode 1 to 4).
constexpr double kPeriodRange[4] = {13.107, 1.3107, 0.13107, 0.013107};

inline bool IsCounter32(int program, int row) {
  return program == kProgram32 && row >= kFirstCounter32 && row < kFirstCounter32 + kCounters32;
}

inline std::int16_t Clamp16(double v) {
  const double r = std::nearbyint(v);
  if (!(r > -32768.0)) return -32768;
  if (r > 32767.0) return 32767;
  return static_cast<std::int16_t>(r);
}

// A 16-bit counter's word for a period of seconds under its settings record: offset
// binary over the mode's range (raw -32,768 is the range's low end, 0 s in the period
// modes, Low in UPM, where the revolutions are 60 / (period x teeth)); an unknown mode
// gives -32,768.
inline std::int16_t Counter16Raw(double seconds, const CounterSettings& s) {
  double low = 0.0, high = 0.0, value = seconds;
  if (s.nMode >= 1 && s.nMode <= 4) {
    high = kPeriodRange[s.nMode - 1];
  } else if (s.nMode == 5) {
    low = s.fLow;
    high = s.fHigh;
    const int teeth = s.nTeeth > 0 ? s.nTeeth : 1;
    value = seconds > 0.0 ? 60.0 / (seconds * teeth) : 0.0;
  } else {
    return -32768;
  }
  if (high == low) return -32768;
  return Clamp16((value - low) / (high - low) * 65535.0 - 32768.0);
}

// A 32-bit counter's count for a period: in units of integer x 20 ns, at most 2^32 - 1.
inline std::uint32_t Count32(double seconds, std::int32_t integer) {
  const double unit = (integer > 0 ? integer : 1) * 2e-8;
  const double n = std::nearbyint(seconds / unit);
  if (!(n > 0.0)) return 0;
  return n >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(n);
}

// The two words of a count: low word first, each half offset binary (half - 0x8000).
inline void SplitCount32(std::uint32_t count, std::int16_t* words) {
  words[0] = static_cast<std::int16_t>(static_cast<std::uint16_t>((count & 0xFFFFu) ^ 0x8000u));
  words[1] = static_cast<std::int16_t>(static_cast<std::uint16_t>((count >> 16) ^ 0x8000u));
}

}  // namespace qzdsp

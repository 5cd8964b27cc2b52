// What the stand-in VOZA.so measures, as plain functions, so that a test computes exactly
// what the stand-in delivered (it includes this header too).
//
// The recorder delivers, per frame, the words of the amplifier records (kind 1) drv_init
// received, in their order: one word per record (two, low word first, with 32-bit samples),
// an ANH100/ANH101 record always one word, a GIM282 record in "Analog+RPM" its analog words
// and then as many counter words. The values follow the source row's signal (SimSignal.h,
// in raw 16-bit counts of the range's peak: x / peak x 32767):
//   analog            the signal's count; in 32-bit mode count / 32767 x 2147483647
//   ANH               count / 32767 x 127.5 (the modules' 8-bit resolution)
//   RPM (counter)     a bit stream, most significant bit first, 16 bits a frame (32 in
//                     32-bit mode), of a square wave with a period of RpmPeriodBits(row)
//                     bits: high for the first half of each period
//   video clock       on the row the scenario wires a camera's frame clock to (knob
//                     "video"): a square wave of +-16384 counts (half the range's peak),
//                     high for the first half of each camera frame, VozaVideoPeriod frames
//                     a camera frame; it crosses every video threshold of the card, so the
//                     recorder counts one camera frame at each falling edge. Nothing in
//                     drv_init's records marks the video clock channel (it is an analog
//                     record like any other), so the stand-in learns it from the scenario.
// The input mode codes are those of the amplifier record: 1 "RPM", 2 "Analog+RPM" (GIM282).
#pragma once

#include <cmath>
#include <cstdint>

#include "SimSignal.h"

namespace qzsim {

inline constexpr int kVozaTypeAnh100 = 8;
inline constexpr int kVozaTypeAnh101 = 9;
inline constexpr int kVozaTypeGim282 = 99;
inline constexpr int kVozaModeRpm = 1;
inline constexpr int kVozaModeAnalogRpm = 2;

// The period of a counter row's square wave in bit times (16 or 32 bit times a frame).
inline int VozaRpmPeriodBits(int row) { return 40 + 8 * ((row < 0 ? -row : row) % 5); }

// Bit b (0 the first in time) of a counter word of frame f with w bits a frame.
inline bool VozaRpmBit(int row, std::int64_t frame, int bitsPerFrame, int b) {
  const int p = VozaRpmPeriodBits(row);
  const std::int64_t i = frame * bitsPerFrame + b;
  return i % p < p / 2;
}

// The counter value of a frame: its bits, the first in time most significant.
inline std::uint32_t VozaRpmWord(int row, std::int64_t frame, int bitsPerFrame) {
  std::uint32_t v = 0;
  for (int b = 0; b < bitsPerFrame; ++b)
    v = (v << 1) | (VozaRpmBit(row, frame, bitsPerFrame, b) ? 1u : 0u);
  return v;
}

// Frames of the recorder a camera frame: the sample interval against the camera's rate,
// rounded, at least 2 (a high and a low frame).
inline std::int64_t VozaVideoPeriod(double interval, double framesPerSecond) {
  const double n = interval > 0.0 && framesPerSecond > 0.0
                       ? std::nearbyint(1.0 / (interval * framesPerSecond))
                       : 2.0;
  return n < 2.0 ? 2 : (n > 1e9 ? 1000000000 : static_cast<std::int64_t>(n));
}

inline Signal VozaVideoSignal(double interval, double framesPerSecond) {
  Signal s;
  s.shape = Shape::Square;
  s.amplitude = 16384.0;
  s.period = VozaVideoPeriod(interval, framesPerSecond);
  return s;
}

inline std::int32_t VozaAnalog32(const Signal& s, std::int64_t frame) {
  const double v = std::nearbyint(SignalRaw16(s, frame) / 32767.0 * 2147483647.0);
  return static_cast<std::int32_t>(std::fmax(-2147483647.0, std::fmin(2147483647.0, v)));
}

inline std::int16_t VozaAnh(const Signal& s, std::int64_t frame) {
  const double v = std::nearbyint(SignalRaw16(s, frame) / 32767.0 * 127.5);
  return static_cast<std::int16_t>(std::fmax(-127.0, std::fmin(127.0, v)));
}

inline bool VozaIsAnh(int typeCode) {
  return typeCode == kVozaTypeAnh100 || typeCode == kVozaTypeAnh101;
}

}  // namespace qzsim

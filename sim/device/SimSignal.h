// The signal generator of the device stand-ins: one known signal per source row, a plain
// function of the frame number, so that a test computes exactly what a stand-in delivered
// (it includes this header too) and a measurement's data file can be compared value by
// value.
//
// A signal's unit is what the family makes of it: raw 16-bit counts for analog inputs,
// seconds for the periods of counter inputs. Header-only and free of state.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

namespace qzsim {

enum class Shape : int { Constant, Sine, Triangle, Square, Ramp };

// With t = ((frame + phase) mod period) / period in [0, 1):
//   Constant  offset
//   Sine      offset + amplitude sin(2 pi t)
//   Triangle  offset - amplitude at t = 0, rising to offset + amplitude at t = 0.5 and back
//   Square    offset + amplitude for t < 0.5, offset - amplitude after
//   Ramp      offset - amplitude at t = 0, rising linearly towards offset + amplitude
struct Signal {
  Shape shape = Shape::Constant;
  double amplitude = 0.0;
  std::int64_t period = 1000;  // frames; values below 1 count as 1
  double offset = 0.0;
  std::int64_t phase = 0;  // frames
};

inline double SignalValue(const Signal& s, std::int64_t frame) {
  const std::int64_t p = s.period > 0 ? s.period : 1;
  const std::int64_t k = ((frame + s.phase) % p + p) % p;
  const double t = static_cast<double>(k) / static_cast<double>(p);
  switch (s.shape) {
    case Shape::Sine: return s.offset + s.amplitude * std::sin(2.0 * M_PI * t);
    case Shape::Triangle:
      return s.offset + s.amplitude * (t < 0.5 ? -1.0 + 4.0 * t : 3.0 - 4.0 * t);
    case Shape::Square: return s.offset + (t < 0.5 ? s.amplitude : -s.amplitude);
    case Shape::Ramp: return s.offset + s.amplitude * (2.0 * t - 1.0);
    case Shape::Constant: break;
  }
  return s.offset;
}

// The value as a raw signed 16-bit count: rounded to the nearest, clamped to the range.
inline std::int16_t SignalRaw16(const Signal& s, std::int64_t frame) {
  const double v = std::nearbyint(SignalValue(s, frame));
  if (!(v > -32768.0)) return -32768;
  if (v > 32767.0) return 32767;
  return static_cast<std::int16_t>(v);
}

// The name of a shape in scenario files ("sine", ...); false for an unknown one.
inline bool ShapeFromName(const std::string& name, Shape& shape) {
  static const char* const names[] = {"constant", "sine", "triangle", "square", "ramp"};
  for (int i = 0; i < 5; ++i)
    if (name == names[i]) {
      shape = static_cast<Shape>(i);
      return true;
    }
  return false;
}

// The default analog signal of a source row, in raw counts: sine, triangle, square and
// ramp in turn, every row with its own amplitude, period and offset (at most 13,300
// counts from 0, so no row clips).
inline Signal DefaultAnalogSignal(int row) {
  static const Shape shapes[] = {Shape::Sine, Shape::Triangle, Shape::Square, Shape::Ramp};
  const int r = row < 0 ? -row : row;
  Signal s;
  s.shape = shapes[r % 4];
  s.amplitude = 3000.0 + 900.0 * (r % 8);
  s.period = 100 * (r % 10 + 1) + 20 * (r / 10);
  s.offset = 2000.0 * (r % 5 - 2);
  return s;
}

// The default period of a counter input, in seconds: a triangle between 2 ms and 8 ms,
// a little slower from row to row.
inline Signal DefaultCounterPeriod(int row) {
  const int r = row < 0 ? -row : row;
  Signal s;
  s.shape = Shape::Triangle;
  s.amplitude = 0.003;
  s.period = 800 + 200 * (r % 5);
  s.offset = 0.005;
  return s;
}

// The default word of 16 digital inputs: bit b is a square wave of 2 (4 + 2 b) frames,
// so every input changes within a few dozen frames.
inline std::uint16_t DefaultDigitalWord(std::int64_t frame) {
  std::uint32_t word = 0;
  const std::int64_t f = frame < 0 ? 0 : frame;
  for (int b = 0; b < 16; ++b)
    if ((f / (4 + 2 * b)) & 1) word |= 1u << b;
  return static_cast<std::uint16_t>(word);
}

}  // namespace qzsim

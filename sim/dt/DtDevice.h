// What the DT boards' stand-ins (DT.so, DTVTBS.so) are and deliver, shared by the plug-ins
// and the tests, which compute from it exactly what a measurement recorded.
//
// Boards: the stand-ins list DT9802 and DT3010 unless the knob "board" names others. A
// board has its analog inputs single-ended, half of them differential, its digital inputs
// (one port) and its shortest time per channel.
//
// Values: an analog input delivers its source row's signal (qzsim::DefaultAnalogSignal or
// the knob "signal", in 16-bit counts). DT.so makes it a 32-bit value, the signal times
// 65,536 (two words, low word first); DTVTBS.so delivers the 16-bit count. The digital
// port is qzsim::DefaultDigitalWord of the frame, in the first of a digital input's two
// words (the second is 0).
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "SimSignal.h"

namespace qzdt {

struct Board {
  std::string name;
  int analog = 0;   // single-ended inputs
  int digital = 0;  // digital inputs
  double maxClkrate = 1e-6;

  int AnalogInputs(int inputMode) const { return inputMode == 1 ? analog / 2 : analog; }
};

inline std::vector<Board> DefaultBoards() {
  return {{"DT9802", 16, 8, 1e-5}, {"DT3010", 32, 16, 2e-6}};
}

// The 32-bit value of a signal in 16-bit counts: times 65,536, rounded, clamped.
inline std::int32_t Raw32(const qzsim::Signal& s, std::int64_t frame) {
  const double v = std::nearbyint(qzsim::SignalValue(s, frame) * 65536.0);
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (v > 2147483647.0) return INT32_MAX;
  return static_cast<std::int32_t>(v);
}

// A 32-bit value as the two words of a frame, low word first.
inline void Split32(std::int32_t v, std::int16_t* out) {
  const std::uint32_t u = static_cast<std::uint32_t>(v);
  out[0] = static_cast<std::int16_t>(static_cast<std::uint16_t>(u & 0xFFFFu));
  out[1] = static_cast<std::int16_t>(static_cast<std::uint16_t>(u >> 16));
}

// The VTBS values DTVTBS.so takes (drv_vtbsdata's count is cut to this).
inline constexpr int kVtbsValues = 20;

}  // namespace qzdt

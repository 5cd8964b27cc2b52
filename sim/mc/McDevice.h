// What the Multichoice boards' stand-in (MC.so) is and delivers, shared by the plug-in and
// the tests, which compute from it exactly what a measurement recorded.
//
// Boards: the stand-in lists those of DefaultBoards unless the knob "board" names others.
// A board has its analog inputs (single-ended; half of them differential), its counters as
// the plug-in reports them (6: two counters and two incremental inputs), its 16-bit
// digital ports, its shortest sample interval and its clock.
//
// Values of the device channels, by the frame:
//   analog input    the row's signal (qzsim::DefaultAnalogSignal or the knob "signal") in
//                   16-bit counts; on the USB basic boards that count in one word, on the
//                   others a signed 20-bit sample, the count times 16, in two words
//   counter         the period qzsim::DefaultCounterPeriod(row) in 100 ns counts
//   incremental     the position: frame x (row % 4 + 1)
//   digital port    qzsim::DefaultDigitalWord(frame + 7 port) in the first of two words
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "SimSignal.h"

namespace qzmc {

struct Board {
  std::string name;
  int analog = 0;
  int counters = 0;  // as drv_getnrofchan reports them
  int ports = 0;
  double maxClkrate = 1e-6;
  int clock = 40000000;

  int AnalogInputs(int inputMode) const { return inputMode == 1 ? analog / 2 : analog; }
  // The counter and incremental inputs behind the reported count.
  int CounterInputs() const { return counters == 6 ? 2 : counters; }
  int IncrementalInputs() const { return counters == 6 ? 2 : 0; }
};

inline bool IsUsbBasic(const std::string& name) { return name.compare(0, 8, "USBBasic") == 0; }

inline std::vector<Board> DefaultBoards() {
  return {
      {"MC-PCI 16", 16, 4, 3, 1e-6, 40000000},
      {"USBBasic 16", 16, 6, 3, 2e-6, 40000000},
      {"USBBasic 12", 12, 2, 1, 2e-6, 40000000},
      {"light/USB 2003-G0A-1024-9-0227", 8, 2, 2, 1e-5, 40000000},
      {"light/USB 2003-G0A-1024-9-0238", 8, 2, 2, 1e-5, 40000000},
      {"light/USB 2003-G0A-1024-9-0254", 16, 2, 2, 1e-5, 40000000},
      {"light/USB 2003-G0A-1024-9-0281", 16, 2, 2, 1e-5, 40000000},
  };
}

inline std::int32_t AnalogRaw20(const qzsim::Signal& s, std::int64_t frame) {
  return static_cast<std::int32_t>(qzsim::SignalRaw16(s, frame)) * 16;
}

inline std::int32_t CounterCount(int row, std::int64_t frame) {
  return static_cast<std::int32_t>(
      std::nearbyint(qzsim::SignalValue(qzsim::DefaultCounterPeriod(row), frame) * 1e7));
}

inline std::int32_t IncrementalPosition(int row, std::int64_t frame) {
  return static_cast<std::int32_t>(frame * (row % 4 + 1));
}

inline std::uint16_t DigitalPort(int port, std::int64_t frame) {
  return qzsim::DefaultDigitalWord(frame + 7 * port);
}

// A 32-bit value as the two words of a frame, low word first.
inline void Split32(std::int32_t v, std::int16_t* out) {
  const std::uint32_t u = static_cast<std::uint32_t>(v);
  out[0] = static_cast<std::int16_t>(static_cast<std::uint16_t>(u & 0xFFFFu));
  out[1] = static_cast<std::int16_t>(static_cast<std::uint16_t>(u >> 16));
}

// CAN log time stamps: 10 us units, milliseconds with the CAN hardware of mode 3.
inline int StampUnitsPerMs(int canMode) { return canMode == 3 ? 1 : 100; }

}  // namespace qzmc

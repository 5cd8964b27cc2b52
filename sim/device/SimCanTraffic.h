// The traffic of the simulated CAN bus (SimCanBus.h): what the measurement modules and the
// free messages of a scenario send, when, and with which bytes; and the one bit layout by
// which the CAN stand-ins write and read signals in a message's data bytes.
//
// Bit layout (the CAN card's start bits describe it, and its ".dbc" exports):
//   bit b of byte B is bit number 8 B + b, bit 0 the byte's least significant bit;
//   a signal's start bit names its least significant bit;
//   Intel (formats 0, 1, 10, 11): the more significant bits follow at the next bit numbers,
//     through the following bytes (little-endian);
//   Motorola (2, 3, 12, 13): the more significant bits follow upwards within the byte and
//     then from bit 0 of the byte before (big-endian), so a 16-bit word in bytes 2 p and
//     2 p + 1 starts at bit 16 p + 8. A ".dbc" file names a Motorola signal by its most
//     significant bit instead (16 p + 7 for that word).
// Bits outside the data bytes read as 0 and are not written. Real formats are IEEE floats
// of 32 (10, 12) or 64 bits (11, 13).
//
// Time is counted in ticks of 10 us from the start (drv_run or drv_startlog): every sender
// sends at 0, P, 2 P, ... of its period P. Module channels: the scenario's signal of the
// channel (0 without one), in the module's unit, encoded by its family:
//   Thermo-Scan MiniModul (type codes 10, 13)  0.1 degree per digit, 1.0 with Resolution=1
//   Thermo-Scan (1), DUAL-Scan temperatures    1 degree per digit
//   AD-Scan MiniModul (11)                     +-32768 digits over the channel's range
//                                              (Channel<k>=mode,range,bipolar; range in 0.1 V)
//   AD-Scan (2), DUAL-Scan voltages (5)        1 mV per digit
// as signed 16-bit words at positions 0 to 3 of eight-byte messages, Intel or Motorola by
// the module's Format (0, 1). A module's messages and periods follow its words: IDBase (+
// DevNr x IDStep for the full-size types 1, 2 and 5), Channels, Rate as the module server
// reads them (docs/sim.md); a DUAL-Scan of more than two channels sends its voltage
// messages at the first of its two rates and its temperature messages at the second.
//
// Standard library only, like the rest of the device library.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "SimCanBus.h"
#include "SimSignal.h"

namespace qzsim {

constexpr std::int64_t kCanTicksPerMs = 100;  // ticks of 10 us

// The format codes of the CAN card: byte order, sign and real.
inline bool CanFormatMotorola(int format) {
  return format == 2 || format == 3 || format == 12 || format == 13;
}
inline bool CanFormatSigned(int format) { return format == 1 || format == 3; }
inline bool CanFormatReal(int format) { return format >= 10 && format <= 13; }

// The bits of a signal (length 1 to 64) in data of bytes bytes, unsigned.
std::uint64_t CanGetBits(const std::uint8_t* data, int bytes, int startBit, int length,
                         bool motorola);
// Writes the low length bits of value.
void CanPutBits(std::uint8_t* data, int bytes, int startBit, int length, bool motorola,
                std::uint64_t value);
// The value of a signal as the CAN card's record names it: signed formats sign-extended,
// real formats (lengths 32 and 64) as the float they hold, rounded to the nearest whole
// number within the 32-bit range.
std::int64_t CanSignalValue(const std::uint8_t* data, int bytes, int startBit, int length,
                            int format);
// Writes a value: integers rounded and clamped to the signal's range, reals as floats.
void CanPutValue(std::uint8_t* data, int bytes, int startBit, int length, int format, double value);

// A signal whose period and phase are in milliseconds, at a tick.
double CanSignalAt(const Signal& msSignal, std::int64_t tick);

// A periodic message of the bus.
struct CanSender {
  int port = 1;          // the plug-in's port: 1 or 2
  std::uint32_t id = 0;  // 29 bits at most
  bool extended = false;
  int length = 8;
  std::int64_t period = 1;     // ticks
  std::uint8_t bytes[8] = {};  // before the signals are written
  struct Part {
    int startBit = 0;
    int length = 16;
    int format = 1;
    double scale = 1.0;  // digits per unit of the signal
    Signal signal;       // milliseconds
  };
  std::vector<Part> parts;
};

// An identifier as a scenario or a caller gives it: the 29-bit value and whether it is an
// extended one (bit 31 set, or above 0x7FF).
inline std::uint32_t CanIdValue(std::uint32_t id) { return id & 0x1FFFFFFFu; }
inline bool CanIdExtended(std::uint32_t id) {
  return (id & 0x80000000u) != 0 || CanIdValue(id) > 0x7FFu;
}

class CanTraffic {
public:
  // The senders on the given scenario ports (ports[0] is the plug-in's port 1).
  void Build(const CanBusScenario& bus, const std::vector<int>& ports);
  const std::vector<CanSender>& Senders() const { return senders_; }

  // The bytes of a sender at a tick (its signals at that time).
  void Data(const CanSender& s, std::int64_t tick, std::uint8_t out[8]) const;
  // The sender of an identifier whose last message at or before tick is the newest, and
  // that message's tick; nullptr when none has sent it yet.
  const CanSender* Latest(std::uint32_t id, std::int64_t tick, std::int64_t& sentAt) const;
  // The shortest period of the senders of an identifier, 0 when none sends it.
  std::int64_t PeriodOf(std::uint32_t id) const;
  // Every message sent after from and at or before to, in time order (at one time in the
  // order of the senders: the modules' in scenario order, then the free messages).
  void Frames(std::int64_t from, std::int64_t to,
              const std::function<void(std::int64_t tick, const CanSender& s)>& each) const;

private:
  std::vector<CanSender> senders_;
  std::map<std::uint32_t, std::vector<std::size_t>> byId_;
};

}  // namespace qzsim

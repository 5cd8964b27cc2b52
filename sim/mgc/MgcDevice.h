// What the MGC amplifier system's stand-in (MGC.so) is and delivers, shared by the plug-in
// and the tests, which compute from it exactly what a read and a measurement found.
//
// The system: amplifiers in slots, each with its sub-channels (a single-channel amplifier
// lists the sub-channel 1 alone). The channels in slot order, sub-channel order are the
// card's amplifier records 0, 1, 2, ...: drv_init names them by that number.
//
// Values: a channel's signal (physical units, period and phase in frames at the first
// rate) as the amplifiers send it: raw = (value + zero) x 30000 / range in one 16-bit
// word, or x 30000 x 65536 in a 32-bit value (two words, low word first) with format
// "MBF1253", rounded to the nearest and held to the word's range.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "SimSignal.h"

namespace qzmgc {

struct Channel {
  int slot = 0;
  int sub = 1;          // as the sub-channel list gives it
  bool single = false;  // the slot's only channel: its list is "1" alone
  std::string name;     // the "UCC?" text (blanks allowed)
  std::string unit;
  double zero = 0.0, range = 10.0;
  int type = 5006;  // "AMT?"
  int filterCharacteristic = 141, filterFrequency = 927, highPass = 1200;
  int supply = 14, sensor = 353;
  std::string serial;
  std::string cap1 = "0,1,2", cap2 = "0,3,4";  // "CAP?1", "CAP?2" answers
  double tare = 0.0, zeroShift = 0.0, referenceZero = 0.0;
  bool on = true;       // switched on for measuring ("MCS?1", "SMS?1")
  bool second = false;  // runs at the second rate ("mrg?")
  qzsim::Signal signal;
};

// The system the stand-in has unless a scenario names channels: an ML10 alone in slot 3
// and an ML55 with four sub-channels in slot 5 (5.2 at the second rate, 5.3 off).
inline std::vector<Channel> DefaultSystem() {
  std::vector<Channel> c(5);
  c[0].slot = 3;
  c[0].single = true;
  c[0].name = "12 Oil pressure";
  c[0].unit = "bar";
  c[0].zero = 0.5;
  c[0].range = 200.0;
  c[0].type = 5006;
  c[0].serial = "A1234   ";
  c[0].signal = {qzsim::Shape::Sine, 150.0, 200, 0.0, 0};
  const char* names[4] = {"Force;left", "Force@right", "Strain", "T4"};
  const char* units[4] = {"kN", "kN", "um/m", "degC"};
  for (int k = 0; k < 4; ++k) {
    Channel& x = c[static_cast<std::size_t>(k + 1)];
    x.slot = 5;
    x.sub = k + 1;
    x.name = names[k];
    x.unit = units[k];
    x.zero = 0.25 * k;
    x.range = 5.0 + 5.0 * k;
    x.type = 5003;
    x.serial = "B77" + std::to_string(k);
    x.filterCharacteristic = 142;
    x.filterFrequency = 941 + k;
    x.highPass = 1201;
    x.supply = 13;
    x.sensor = 362 + k;
    x.signal = {k % 2 ? qzsim::Shape::Triangle : qzsim::Shape::Ramp, 0.6 * x.range, 100 + 50 * k,
                0.1 * k, 0};
  }
  c[2].second = true;
  c[3].on = false;
  return c;
}

// The sample rate of a rate code; 0 for none.
inline int RateOfCode(int code) {
  static const int table[][2] = {
      {1, 6300},    {2, 6301},    {5, 6302},    {10, 6303},   {25, 6304},   {50, 6305},
      {60, 6306},   {75, 6307},   {100, 6308},  {150, 6309},  {200, 6310},  {300, 6311},
      {400, 6312},  {600, 6313},  {800, 6314},  {1200, 6315}, {1600, 6316}, {2400, 6317},
      {3200, 6318}, {4800, 6319}, {9600, 6320}, {19200, 6345}};
  for (const auto& e : table)
    if (e[1] == code) return e[0];
  return 0;
}

inline std::int32_t Raw(const Channel& c, std::int64_t frame, bool wide) {
  const double scale = wide ? 30000.0 * 65536.0 : 30000.0;
  const double v = std::nearbyint((qzsim::SignalValue(c.signal, frame) + c.zero) * scale /
                                  (c.range != 0.0 ? c.range : 1.0));
  const double lo = wide ? -2147483648.0 : -32768.0, hi = wide ? 2147483647.0 : 32767.0;
  if (!(v > lo)) return static_cast<std::int32_t>(lo);
  if (v > hi) return static_cast<std::int32_t>(hi);
  return static_cast<std::int32_t>(v);
}

// What the card records of a raw value: raw x range / 30000 (/ 65536) - zero.
inline double Value(const Channel& c, std::int32_t raw, bool wide) {
  return raw * (c.range / (wide ? 30000.0 * 65536.0 : 30000.0)) - c.zero;
}

}  // namespace qzmgc

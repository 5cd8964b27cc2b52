// The simulated FlexRay bus of FLX.so: what it sends and when, as plain functions, so that
// a test computes exactly what the stand-in delivered (it includes this header too).
//
// Time runs in microseconds from drv_run. A FlexRay cycle lasts kCycleUs; the cycle
// counter counts 0 to 63 and begins anew. A slot of the scenario is sent in every cycle
// whose counter mod its repetition equals its base cycle mod the repetition, at
// kSlotUs x its slot ID after the cycle's start. Its payload holds the slot's signals:
// each the rounded value of a SimSignal.h signal at the frame's time (period and phase in
// milliseconds, the time counted in whole milliseconds), masked to its length, at its
// start bit in Intel order (from the start byte up) or Motorola order (from the start
// byte down, the start byte least significant), the layout the card reads.
//
// CAN frames come from the simulated CAN bus (SimCanBus.h): the free messages of ports
// 1 to 3 are the frames of CAN buses 1 to 3, each sent at k x its period (plus 3 us per
// message in the scenario's order, so that frames of one instant keep an order).
#pragma once

#include <cstdint>
#include <vector>

#include "SimSignal.h"

namespace qzsim {

inline constexpr std::int64_t kFlxCycleUs = 5000;
inline constexpr std::int64_t kFlxSlotUs = 20;
inline constexpr int kFlxCycles = 64;
inline constexpr int kFlxPayload = 256;

struct FlxPayloadSignal {
  int startBit = 0;
  int length = 16;
  bool motorola = false;
  Signal signal;  // period and phase in milliseconds
};

struct FlxSlot {
  int channel = 1;  // 1 A, 2 B
  std::uint32_t id = 1;
  int baseCycle = 0;
  int repetition = 1;
  std::vector<FlxPayloadSignal> fields;
};

inline int FlxCycleOf(std::int64_t cycle) { return static_cast<int>(cycle % kFlxCycles); }

inline bool FlxSlotInCycle(const FlxSlot& s, int counter) {
  const int rep = s.repetition > 0 ? s.repetition : 1;
  return counter % rep == ((s.baseCycle % rep) + rep) % rep;
}

// The time of slot s in cycle n (counted from drv_run, n = 0, 1, ...).
inline std::int64_t FlxSlotTime(const FlxSlot& s, std::int64_t n) {
  return n * kFlxCycleUs + static_cast<std::int64_t>(s.id % 250) * kFlxSlotUs;
}

// The raw value of a payload signal at a time (us): the signal's value rounded, masked.
inline std::uint32_t FlxSignalRaw(const FlxPayloadSignal& p, std::int64_t timeUs) {
  const double v = std::nearbyint(SignalValue(p.signal, timeUs / 1000));
  const std::int64_t whole = static_cast<std::int64_t>(v);
  const std::uint32_t mask = p.length >= 32 ? 0xFFFFFFFFu : (1u << p.length) - 1u;
  return static_cast<std::uint32_t>(whole) & mask;
}

// Puts a raw value into a payload as the card cuts it out.
inline void FlxPutBits(std::uint8_t* payload, const FlxPayloadSignal& p, std::uint32_t raw) {
  const int b = p.startBit / 8;
  const int shift = p.startBit % 8;
  for (int i = 0; i < p.length && i < 32; ++i) {
    const int pos = shift + i;
    const int idx = p.motorola ? b - pos / 8 : b + pos / 8;
    if (idx < 0 || idx >= kFlxPayload) continue;
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << (pos % 8));
    if ((raw >> i) & 1u)
      payload[idx] |= bit;
    else
      payload[idx] &= static_cast<std::uint8_t>(~bit);
  }
}

inline void FlxFillPayload(const FlxSlot& s, std::int64_t timeUs, std::uint8_t* payload) {
  for (const FlxPayloadSignal& p : s.fields) FlxPutBits(payload, p, FlxSignalRaw(p, timeUs));
}

}  // namespace qzsim

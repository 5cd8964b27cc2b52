// The bus signals of the FlexRay card: for each of its two bus families (the three CAN
// buses, the two FlexRay channels) the descriptors of the signals cut out of the bus
// frames, the rings that keep each signal's values with their times, and the index that
// finds a frame's signals by identifier; the record buffer the plug-in fills; the bus time.
//
// Everything is allocated once, when the card is made (the rings hold 512 x 4,096 values
// and times, about 21 MB): nothing is allocated while measuring. The channel preparation
// fills the descriptors on the window thread before the measurement; ReadRecords and
// WriteFrame run on the acquisition thread only.
//
// Times are microseconds since the first record of the measurement, in 64 bits: the
// device's 32-bit clock is unwrapped, so a measurement may run longer than its 71.6
// minutes.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "PluginApi.h"

// One signal: where its raw value lies in a frame (BusSignalDescriptor).
struct BusSignalDescriptor {
  std::uint32_t id = 0;        // CAN identifier (without the extended bit) or FlexRay slot ID
  int bus = 0;                 // CAN bus 0..2, FlexRay channel 0 (A) or 1 (B)
  int baseCycle = 0;           // FlexRay: the cycles counter mod cycleRep = baseCycle takes
  int cycleRep = 1;            // FlexRay: at least 1
  int shift = 0;               // start bit mod 8
  std::uint32_t mask = 0;      // the lowest n bits for a word length n
  std::uint32_t signMask = 0;  // signed formats: bits n-1 to 31
  int byteIndex = 0;           // start bit / 8
  int format = 0;              // CAN format code (0..3, 10..13)
  bool wide = false;           // more than 16 bits: two rings
  bool realBits = false;       // wide Real32 formats (10, 12) give their raw bits
  int ring = 0;                // its first ring (of its family)
};

// The values of one signal (or one half of a wide one) with their times (BusValueRing).
struct BusValueRing {
  static constexpr int kSize = 4096;
  std::int16_t values[kSize];
  std::int64_t times[kSize];
  std::int64_t writeCount = 0;
  std::int64_t readPos = 0;
  std::int16_t current = 0;
  int wordPos = 0;  // the ring's word in a sample frame
};

// The signals of one bus family.
class CBusSignalFamily {
public:
  static constexpr int kMaxDescriptors = 1024;
  static constexpr int kMaxRings = 256;

  CBusSignalFamily();

  // No descriptors, no rings in use; every ring emptied.
  void Clear();
  // A signal with its first frame word (a wide one takes that word and the next); false
  // when no descriptor or no ring is left. The descriptor's ring is set here.
  bool Add(BusSignalDescriptor descriptor, int wordPos);
  // After the last Add: the index by identifier, descriptor order kept within one.
  void BuildIndex();
  int DescriptorCount() const { return count_; }
  int RingCount() const { return rings_; }
  const BusSignalDescriptor& Descriptor(int i) const { return descriptors_[i]; }
  BusValueRing& Ring(int i) { return ring_[i]; }
  const BusValueRing& Ring(int i) const { return ring_[i]; }

  // A frame of identifier id on bus (-1: of no particular bus) in cycle (FlexRay; CAN
  // frames pass -1 and take no cycle test): every signal it carries gets a value and the
  // time.
  void Take(std::uint32_t id, int bus, int cycle, const std::uint8_t* payload, std::int64_t time);
  // For a frame of time t: each ring's newest value not later than t (before its first
  // entry the first value, 0 while none came) into its word of the frame.
  void WriteFrame(std::int64_t t, std::int16_t* frame);

private:
  // What every frame reads of a ring, kept apart from the ring's entries so that a frame
  // touches only this small table until a ring has a new value for it.
  struct Due {
    std::int64_t next;  // time of the next entry to take; none: the largest time
    std::int16_t current;
    std::int32_t wordPos;
  };
  // After new entries: each ring's next entry (the oldest kept one when the writer
  // overwrote entries) and, for a ring that had none before, its first value.
  void Refresh();
  void Advance(int i, std::int64_t t);

  std::unique_ptr<BusSignalDescriptor[]> descriptors_;
  std::unique_ptr<BusValueRing[]> ring_;
  std::unique_ptr<Due[]> due_;
  std::vector<std::pair<std::uint32_t, int>> index_;  // (identifier, descriptor), sorted
  int count_ = 0;
  int rings_ = 0;
  bool fresh_ = false;  // entries came since the last Refresh
};

// The raw value of a descriptor in a payload of QZ_BUS_PAYLOAD_BYTES bytes (bytes outside
// read as 0): the low 16 bits for a narrow signal, the 32 bits of a wide one. False for a
// wide signal of a format that gives no value (the real formats).
bool ExtractBusValue(const BusSignalDescriptor& d, const std::uint8_t* payload,
                     std::uint32_t& value);

// A descriptor's extraction fields from the channel's start bit, word length and format
// code (byte index, shift, masks, wide).
void SetBusSignalLayout(BusSignalDescriptor& d, int startBit, int wordLength, int format);
// Whether every bit of the signal lies in the payload (Motorola signals run from the
// start byte towards byte 0).
bool BusSignalFits(int startBit, int wordLength, int format);

// The time of a frame number at the sample interval (seconds) in ticks of a clock.
std::int64_t BusFrameTime(std::int64_t frame, double interval, double ticksPerSecond);

class CFlexRayBusData {
public:
  CFlexRayBusData();

  CBusSignalFamily& Can() { return can_; }
  CBusSignalFamily& FlexRay() { return flexRay_; }
  // The buffer drv_getFLEXRAY writes (QZ_DRV_BUS_RECORDS records).
  std::uint8_t* RecordBuffer() { return records_.get(); }

  // Start of a measurement: no record seen, bus time 0.
  void Restart();
  // n records of the buffer (clamped to its capacity) into the rings; the bus time
  // becomes the last record's.
  void ReadRecords(int n);
  // The same for records elsewhere (benchmarks, tests).
  void ReadRecords(const std::uint8_t* records, int n);
  // Microseconds since the first record (of the newest record).
  std::int64_t BusTime() const { return busTime_; }
  // The frame of number frame at the sample interval (seconds): every ring's value.
  void WriteFrame(std::int64_t frame, double interval, std::int16_t* words);
  // The time of a frame in microseconds.
  static std::int64_t FrameTime(std::int64_t frame, double interval);

private:
  std::int64_t Unwrap(std::uint32_t stamp);

  CBusSignalFamily can_;
  CBusSignalFamily flexRay_;
  std::unique_ptr<std::uint8_t[]> records_;
  bool started_ = false;
  std::uint32_t lastStamp_ = 0;
  std::int64_t clock_ = 0;  // of lastStamp_
  std::int64_t busTime_ = 0;
};

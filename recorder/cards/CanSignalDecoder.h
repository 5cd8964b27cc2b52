// CCanSignalDecoder: CAN signals taken from the messages a plug-in logs (drv_getlog) and
// matched in time to the frames of a measurement. The Multichoice card (CCardMC) and the
// MGC card decode their CAN signals with it; it knows nothing of cards or tables.
//
// A signal is a CAN identifier, a start bit (0..63), a length (1..32 bits) and a format
// (0 unsigned Intel, 1 signed Intel, 2 unsigned Motorola, 3 signed Motorola):
//   Intel     the data bytes read little-endian from byte start / 8 (64 bits), shifted
//             right by start % 8, masked to the length;
//   Motorola  the bytes at start / 8, start / 8 - 1, ... taken from the least to the most
//             significant byte (five bytes, so that 32 bits at any shift fit), shifted
//             and masked the same way;
//   signed    sign-extended from bit length - 1.
// Only the 8 data bytes are read; bytes before or after them count as 0.
//
// Every signal has a ring of its latest 4,096 values with their time stamps relative to
// the time origin. Message time stamps are 32-bit counts (10 us, or milliseconds in CAN
// mode 3) and are unwrapped to 64 bits, so that a measurement longer than the counter's
// wrap (11.9 hours at 10 us) keeps its values moving. The origin is the first message's
// time (TakeMessages), or 0 with SetFixedOrigin(true).
//
// A frame at time t (the same units) takes for each signal the newest value whose time is
// not after t; a frame before the signal's first message takes its first stored value;
// before any message the value is 0. Each message is passed once: a ring is searched from
// where the previous frame stopped. A signal of more than 16 bits gives two words (low
// word first), any other one word.
//
// Threads: AddSignal and Reset before the measurement; TakeMessages and FrameWords on the
// acquisition thread only. Messages() and LastMessageMs() may be read from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PluginApi.h"

class CCanSignalDecoder {
public:
  static constexpr int kMaxSignals = 256;
  static constexpr int kRingEntries = 4096;
  static constexpr int kMaxStartBit = 63;
  static constexpr int kMaxLength = 32;

  // What the decoding of one signal needs, from its identifier, start bit, length and
  // format.
  struct Record {
    std::uint32_t id = 0;
    int byteOffset = 0;
    int bitShift = 0;
    std::uint32_t mask = 0;
    int format = 0;
    std::uint32_t signMask = 0;  // signed formats: bits length - 1 to 31
    bool wide = false;           // more than 16 bits: two words
  };
  // The record of a signal; false with the reason (German or English by the running
  // language) when the start bit is not 0..63, the length not 1..32 or the format none of
  // 0..3.
  static bool MakeRecord(std::uint32_t id, int startBit, int length, int format, Record& out,
                         std::string* why = nullptr);
  // The value of a signal in a message's 8 data bytes (sign-extended for signed formats).
  static std::uint32_t Extract(const Record& r, const std::uint8_t* data);
  // The identifier of a logged message: the low 29 bits of an extended one (bit 31 set),
  // else as it is.
  static std::uint32_t MessageId(std::uint32_t raw) {
    return (raw & 0x80000000u) ? (raw & 0x1FFFFFFFu) : raw;
  }

  CCanSignalDecoder();
  ~CCanSignalDecoder();
  CCanSignalDecoder(const CCanSignalDecoder&) = delete;
  CCanSignalDecoder& operator=(const CCanSignalDecoder&) = delete;

  // No signals.
  void Clear();
  // False (nothing added) when kMaxSignals are there.
  bool AddSignal(const Record& record);
  int GetSignalCount() const { return static_cast<int>(records_.size()); }
  // The words a frame takes: one per signal, two for a wide one.
  int GetWordCount() const { return words_; }
  const Record& GetRecord(int k) const { return records_[static_cast<std::size_t>(k)]; }

  // At every start: rings empty, no origin, no messages seen.
  void Reset();
  // Origin 0 for good (CAN mode 3: the stamps are absolute milliseconds).
  void SetFixedOrigin(bool fixed) { fixedOrigin_ = fixed; }

  // Decodes n logged messages into the rings of their signals; a message of no signal's
  // identifier is passed over.
  void TakeMessages(const CCANFrame* frames, int n);
  // The words of the frame at time t (relative to the origin), in signal order.
  void FrameWords(std::int64_t t, std::int16_t* out);

  // Messages taken since the Reset, and the steady clock's milliseconds of the last batch
  // that held any (-1 before the first).
  long long GetMessageCount() const { return messages_.load(std::memory_order_relaxed); }
  long long GetLastMessageMs() const { return lastMessageMs_.load(std::memory_order_relaxed); }

private:
  struct Ring {
    std::unique_ptr<std::int64_t[]> stamps;
    std::unique_ptr<std::uint32_t[]> values;
    std::int64_t written = 0;  // values appended (the slot is written % kRingEntries)
    std::int64_t read = 0;     // the first value not yet known to be before a frame
    std::uint32_t last = 0;    // the value frames take
    bool taken = false;        // a frame took a value of this ring
  };
  void ClearRings();
  void BuildIndex();
  std::int64_t Unwrap(std::uint32_t stamp);

  std::vector<Record> records_;
  std::vector<Ring> rings_;
  int words_ = 0;
  // Identifiers in ascending order, and for each the signals that read it.
  std::vector<std::uint32_t> ids_;
  std::vector<std::vector<int>> signalsOfId_;
  bool fixedOrigin_ = false;
  bool originTaken_ = false;
  std::int64_t origin_ = 0;
  bool stampSeen_ = false;
  std::uint32_t lastStamp_ = 0;
  std::int64_t unwrapped_ = 0;
  std::atomic<long long> messages_{0};
  std::atomic<long long> lastMessageMs_{-1};
};

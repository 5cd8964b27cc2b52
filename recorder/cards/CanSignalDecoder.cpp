/*
 * Turns logged CAN messages into the 16-bit words of measurement frames. MakeRecord checks a
 * signal's settings and works out offset, shift and masks; AddSignal stores such a record, gives
 * it a ring and rebuilds the identifier index. TakeMessages looks messages up in that index and
 * appends the extracted value with its unwrapped time to the ring of each signal reading it, and
 * FrameWords walks the rings forward to a frame's time. Signals are added before messages come,
 * and Reset starts a new measurement without dropping them.
 */
#include "CanSignalDecoder.h"

#include <algorithm>
#include <chrono>

#include "CardStrings.h"
#include "TextUtil.h"

namespace {

long long SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

bool CCanSignalDecoder::MakeRecord(std::uint32_t id, int startBit, int length, int format,
                                   Record& out, std::string* why) {
  auto fail = [why](const char* german, const char* english, int value) {
    if (why) *why = FillText(CardText(german, english), {FormatC("%d", value)});
    return false;
  };
  if (startBit < 0 || startBit > kMaxStartBit)
    return fail("Das Startbit %s liegt nicht in 0 bis 63.", "The start bit %s is not 0 to 63.",
                startBit);
  if (length < 1 || length > kMaxLength)
    return fail("Die L\xE4nge %s liegt nicht in 1 bis 32 Bit.",
                "The length %s is not 1 to 32 bits.", length);
  if (format < 0 || format > 3)
    return fail("Das Format %s ist keines der vier CAN-Formate.",
                "The format %s is none of the four CAN formats.", format);
  Record r;
  r.id = id;
  r.byteOffset = startBit / 8;
  r.bitShift = startBit % 8;
  // A shift by 32 is undefined for a 32-bit value, so a full-length signal gets its mask directly;
  // length 12 gives 0xFFF.
  r.mask = length >= 32 ? 0xFFFFFFFFu : (1u << length) - 1u;
  r.format = format;
  // Length 12 gives 0xFFFFF800: after masking only bit 11 of a value can meet it, so the one mask
  // both tests the sign and fills the upper bits.
  r.signMask = (format == 1 || format == 3) ? ~((1u << (length - 1)) - 1u) : 0u;
  r.wide = length > 16;
  out = r;
  return true;
}

std::uint32_t CCanSignalDecoder::Extract(const Record& r, const std::uint8_t* data) {
  std::uint64_t bits = 0;
  if (r.format == 2 || r.format == 3) {
    // Motorola: the byte at the offset is the least significant, the ones before it follow.
    for (int i = 0; i < 5; ++i) {
      const int at = r.byteOffset - i;
      // With start bit 12, byte 1 lands in bits 0 to 7 and byte 0 in bits 8 to 15: data 12 34
      // (hex) gives 0x1234, and the shift by 4 leaves 0x123.
      if (at >= 0 && at < 8) bits |= static_cast<std::uint64_t>(data[at]) << (8 * i);
    }
  } else {
    for (int i = 0; i < 8; ++i) {
      const int at = r.byteOffset + i;
      if (at < 8) bits |= static_cast<std::uint64_t>(data[at]) << (8 * i);
    }
  }
  std::uint32_t v = static_cast<std::uint32_t>(bits >> r.bitShift) & r.mask;
  if (v & r.signMask) v |= r.signMask;
  return v;
}

CCanSignalDecoder::CCanSignalDecoder() = default;
CCanSignalDecoder::~CCanSignalDecoder() = default;

void CCanSignalDecoder::Clear() {
  records_.clear();
  rings_.clear();
  ids_.clear();
  signalsOfId_.clear();
  words_ = 0;
}

bool CCanSignalDecoder::AddSignal(const Record& record) {
  if (GetSignalCount() >= kMaxSignals) return false;
  records_.push_back(record);
  words_ += record.wide ? 2 : 1;
  Ring ring;
  ring.stamps.reset(new std::int64_t[kRingEntries]);
  ring.values.reset(new std::uint32_t[kRingEntries]);
  rings_.push_back(std::move(ring));
  BuildIndex();
  return true;
}

// Identifiers 5, 3, 5 give ids_ {3, 5} and signalsOfId_ {{1}, {0, 2}}; both are built anew because
// a new identifier shifts the positions after it.
void CCanSignalDecoder::BuildIndex() {
  ids_.clear();
  signalsOfId_.clear();
  for (const Record& r : records_) ids_.push_back(r.id);
  std::sort(ids_.begin(), ids_.end());
  ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
  signalsOfId_.assign(ids_.size(), {});
  for (int k = 0; k < GetSignalCount(); ++k) {
    const auto at = std::lower_bound(ids_.begin(), ids_.end(), records_[k].id) - ids_.begin();
    signalsOfId_[static_cast<std::size_t>(at)].push_back(k);
  }
}

void CCanSignalDecoder::ClearRings() {
  for (Ring& r : rings_) {
    r.written = 0;
    r.read = 0;
    r.last = 0;
    r.taken = false;
  }
}

void CCanSignalDecoder::Reset() {
  ClearRings();
  originTaken_ = false;
  origin_ = 0;
  stampSeen_ = false;
  lastStamp_ = 0;
  unwrapped_ = 0;
  messages_ = 0;
  lastMessageMs_ = -1;
}

// After 0xFFFFFFFE a stamp of 3 counts as 5 forwards, and after 10 a stamp of 7 as 3 back. Two
// successive stamps must therefore lie less than 2^31 counts apart.
std::int64_t CCanSignalDecoder::Unwrap(std::uint32_t stamp) {
  if (!stampSeen_) {
    stampSeen_ = true;
    unwrapped_ = stamp;
  } else {
    // The distance to the last stamp modulo 2^32, forwards or (a little) backwards.
    unwrapped_ += static_cast<std::int32_t>(stamp - lastStamp_);
  }
  lastStamp_ = stamp;
  return unwrapped_;
}

void CCanSignalDecoder::TakeMessages(const CCANFrame* frames, int n) {
  if (!frames || n <= 0) return;
  if (fixedOrigin_) {
    origin_ = 0;
  } else if (!originTaken_) {
    // The first batch sets the time origin; what the rings held before it is dropped.
    // A flag, not an origin of 0, says it was taken: the first stamp may well be 0.
    ClearRings();
    stampSeen_ = false;
    origin_ = Unwrap(frames[0].nTime);
    originTaken_ = true;
  }
  for (int i = 0; i < n; ++i) {
    const CCANFrame& f = frames[i];
    // Unwrapping comes before the identifier lookup so that messages of no signal carry the clock
    // along too. The frame that set the origin passes Unwrap twice, the second time with distance
    // 0.
    const std::int64_t t = Unwrap(f.nTime) - origin_;
    const std::uint32_t id = MessageId(f.nId);
    const auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
    if (it == ids_.end() || *it != id) continue;
    for (int k : signalsOfId_[static_cast<std::size_t>(it - ids_.begin())]) {
      Ring& ring = rings_[static_cast<std::size_t>(k)];
      const std::size_t slot = static_cast<std::size_t>(ring.written % kRingEntries);
      ring.stamps[slot] = t;
      ring.values[slot] = Extract(records_[static_cast<std::size_t>(k)], f.data);
      ++ring.written;
    }
  }
  messages_.fetch_add(n, std::memory_order_relaxed);
  lastMessageMs_.store(SteadyMs(), std::memory_order_relaxed);
}

// out must have room for GetWordCount() words. t should not fall from call to call: read never
// moves back, so once a value was taken an earlier t just repeats it.
void CCanSignalDecoder::FrameWords(std::int64_t t, std::int16_t* out) {
  for (std::size_t k = 0; k < records_.size(); ++k) {
    Ring& ring = rings_[k];
    // Values overwritten before a frame looked at them are gone.
    const std::int64_t oldest = std::max<std::int64_t>(0, ring.written - kRingEntries);
    // With 5000 values written and read at 100, the search starts at 904, the oldest one still
    // stored.
    std::int64_t i = std::max(ring.read, oldest);
    bool moved = false;
    while (i < ring.written && ring.stamps[static_cast<std::size_t>(i % kRingEntries)] <= t) {
      ++i;
      moved = true;
    }
    if (moved) {
      ring.last = ring.values[static_cast<std::size_t>((i - 1) % kRingEntries)];
      ring.taken = true;
    } else if (!ring.taken && i < ring.written) {
      // A frame before the signal's first message takes its first value.
      ring.last = ring.values[static_cast<std::size_t>(i % kRingEntries)];
    }
    // A first value that was only peeked at is not counted as read, so later frames find it again.
    ring.read = i;
    const std::uint32_t v = ring.last;
    *out++ = static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFFu));
    if (records_[k].wide) *out++ = static_cast<std::int16_t>(static_cast<std::uint16_t>(v >> 16));
  }
}

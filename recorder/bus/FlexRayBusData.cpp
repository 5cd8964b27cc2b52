/*
 * Cuts signal values out of recorded bus frames and resamples them onto the frames of a
 * measurement. ReadRecords unwraps each record's time stamp and passes its payload to Take of the
 * CAN or FlexRay family, which finds the signals by identifier and appends value and time to their
 * rings. WriteFrame turns a frame number into a time and writes each ring's latest value up to
 * that time into its word. Descriptors must be added and BuildIndex called before records are
 * read, and frames must be written in rising order, because the read positions only move forward.
 */
#include "FlexRayBusData.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

constexpr int kRecordBytes = static_cast<int>(sizeof(BusRecord));
constexpr int kPayload = QZ_BUS_PAYLOAD_BYTES;
// The counters run on without wrapping and the mask gives the slot: entry 4097 lies in slot 1.
constexpr std::int64_t kRingMask = BusValueRing::kSize - 1;
static_assert((BusValueRing::kSize & kRingMask) == 0, "the ring size is a power of two");

std::uint32_t Le32(const std::uint8_t* p) {
  // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would be
  // shifted into the sign bit.
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool IsMotorola(int format) { return format == 2 || format == 3 || format == 12 || format == 13; }

// The bytes the extraction reads: from the start byte up (Intel) or down (Motorola), 8 of
// them for a wide signal, 4 for a narrow one, the start byte least significant. Bytes
// outside the payload read as 0.
std::uint64_t Gather(const std::uint8_t* payload, int b, int count, bool down) {
  const int low = down ? b - count + 1 : b;
  const int high = down ? b : b + count - 1;
  std::uint64_t v = 0;
  if (low >= 0 && high < kPayload) {
    if (!down) {
      // Little-endian machine: the bytes as they lie.
      std::memcpy(&v, payload + b, static_cast<std::size_t>(count));
      return v;
    }
    // The start byte is the lowest: with b = 3, payload[3] = 0x2C and payload[2] = 0x01, the low
    // 16 bits are 0x012C.
    for (int k = 0; k < count; ++k) v |= static_cast<std::uint64_t>(payload[b - k]) << (8 * k);
    return v;
  }
  for (int k = 0; k < count; ++k) {
    const int i = down ? b - k : b + k;
    if (i >= 0 && i < kPayload) v |= static_cast<std::uint64_t>(payload[i]) << (8 * k);
  }
  return v;
}

}  // namespace

// ---- Extraction ---------------------------------------------------------------------------

void SetBusSignalLayout(BusSignalDescriptor& d, int startBit, int wordLength, int format) {
  // Fills only the fields that describe the layout; identifier, bus, cycles and realBits remain
  // the caller's. The clamp keeps the shifts below within 0 to 31.
  const int n = std::clamp(wordLength, 1, 32);
  d.byteIndex = startBit / 8;
  d.shift = startBit % 8;
  // A shift by 32 is undefined for a 32-bit value, so the full width is a case of its own. A
  // length of 12 gives 0xFFF.
  d.mask = n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u;
  d.format = format;
  const bool motorola = IsMotorola(format);
  const bool signedFormat = motorola ? format == 3 : format == 1;
  // Covers the sign bit and everything above it, so one mask serves both to test the sign and to
  // extend it: a length of 12 gives 0xFFFFF800.
  d.signMask = signedFormat ? ~((1u << (n - 1)) - 1u) : 0u;
  d.wide = n > 16;
}

bool BusSignalFits(int startBit, int wordLength, int format) {
  if (startBit < 0 || wordLength < 1 || wordLength > 32) return false;
  const int b = startBit / 8;
  // Counts the bytes touched, rounded up: start bit 12 with 12 bits gives (4 + 12 + 7) / 8 = 2.
  // Intel then uses bytes 1 and 2, Motorola bytes 1 and 0.
  const int bytes = (startBit % 8 + wordLength + 7) / 8;
  if (IsMotorola(format)) return b < kPayload && b - (bytes - 1) >= 0;
  return b + bytes - 1 < kPayload;
}

bool ExtractBusValue(const BusSignalDescriptor& d, const std::uint8_t* payload,
                     std::uint32_t& value) {
  const bool down = IsMotorola(d.format);
  // A shift of up to 7 plus 32 bits needs 39 bits, more than four bytes hold, so wide signals
  // gather eight. Narrow ones need at most 23 bits and manage with four.
  if (d.wide) {
    const bool real32 = d.realBits && (d.format == 10 || d.format == 12);
    if (!real32 && (d.format < 0 || d.format > 3)) return false;
    std::uint32_t v = static_cast<std::uint32_t>(Gather(payload, d.byteIndex, 8, down) >> d.shift);
    v &= d.mask;
    // The value is already masked to its length, so the test can meet only the sign bit. For 20
    // bits, 0x80001 with the sign mask 0xFFF80000 becomes 0xFFF80001.
    if ((d.format == 1 || d.format == 3) && (v & d.signMask)) v |= d.signMask;
    value = v;
    return true;
  }
  const std::int32_t raw = static_cast<std::int32_t>(Gather(payload, d.byteIndex, 4, down));
  // The signed shift may fill in ones from above; the mask removes them.
  std::uint32_t v = static_cast<std::uint32_t>(raw >> d.shift) & d.mask;
  if ((d.format == 1 || d.format >= 3) && (v & d.signMask & 0xFFFFu)) v |= d.signMask;
  // The caller stores these 16 bits as a signed word: a signed 12-bit 0x800 is extended to 0xF800,
  // which is -2048.
  value = v & 0xFFFFu;
  return true;
}

// ---- One family -----------------------------------------------------------------------------

CBusSignalFamily::CBusSignalFamily()
    : descriptors_(new BusSignalDescriptor[kMaxDescriptors]),
      ring_(new BusValueRing[kMaxRings]),
      due_(new Due[kMaxRings]()) {
  // Add admits no more than kMaxDescriptors, so BuildIndex never has to enlarge the vector.
  index_.reserve(kMaxDescriptors);
  for (int i = 0; i < kMaxRings; ++i) {
    // The two arrays have no initializers, so new leaves their contents undefined.
    std::memset(ring_[i].values, 0, sizeof ring_[i].values);
    std::memset(ring_[i].times, 0, sizeof ring_[i].times);
  }
}

// Old entries stay in memory but are out of reach once the counts are 0.
void CBusSignalFamily::Clear() {
  for (int i = 0; i < kMaxRings; ++i) {
    BusValueRing& r = ring_[i];
    r.writeCount = 0;
    r.readPos = 0;
    r.current = 0;
    r.wordPos = 0;
  }
  count_ = 0;
  rings_ = 0;
  index_.clear();
  fresh_ = true;
}

bool CBusSignalFamily::Add(BusSignalDescriptor d, int wordPos) {
  const int rings = d.wide ? 2 : 1;
  // Checked before anything is changed, so a refused signal leaves the family as it was. A wide
  // signal needs two free rings.
  if (count_ >= kMaxDescriptors || rings_ + rings > kMaxRings) return false;
  d.ring = rings_;
  d.cycleRep = std::max(1, d.cycleRep);
  // Brings the base into 0 to cycleRep - 1, also from a negative number, so that Take can compare
  // remainders directly: with a repetition of 4, 5 becomes 1 and -1 becomes 3.
  d.baseCycle = ((d.baseCycle % d.cycleRep) + d.cycleRep) % d.cycleRep;
  // The low half of a wide signal goes to wordPos, the high half to the word after it.
  for (int k = 0; k < rings; ++k) ring_[rings_ + k].wordPos = wordPos + k;
  rings_ += rings;
  descriptors_[count_++] = d;
  fresh_ = true;
  return true;
}

void CBusSignalFamily::BuildIndex() {
  index_.clear();
  for (int i = 0; i < count_; ++i) index_.emplace_back(descriptors_[i].id, i);
  // Stable: the signals of one identifier keep the order of their channels.
  std::stable_sort(index_.begin(), index_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
}

void CBusSignalFamily::Take(std::uint32_t id, int bus, int cycle, const std::uint8_t* payload,
                            std::int64_t time) {
  // Finds the first entry of the identifier; the loop then walks through all signals that share
  // it. An unknown identifier ends the loop at once.
  auto it = std::lower_bound(
      index_.begin(), index_.end(), id,
      [](const std::pair<std::uint32_t, int>& e, std::uint32_t key) { return e.first < key; });
  for (; it != index_.end() && it->first == id; ++it) {
    const BusSignalDescriptor& d = descriptors_[it->second];
    if (bus >= 0 && d.bus != bus) continue;
    // With repetition 4 and base 1, the cycles 1, 5 and 9 are taken.
    if (cycle >= 0 && ((cycle % d.cycleRep) + d.cycleRep) % d.cycleRep != d.baseCycle) continue;
    BusValueRing& low = ring_[d.ring];
    // Both rings of a wide signal are always advanced together, so this slot is right for the high
    // half as well.
    const std::int64_t w = low.writeCount & kRingMask;
    std::uint32_t v = 0;
    if (ExtractBusValue(d, payload, v)) {
      low.values[w] = static_cast<std::int16_t>(v & 0xFFFFu);
      // A wide 0x00012345 is split into 0x2345 here and 1 in the next ring.
      if (d.wide) ring_[d.ring + 1].values[w] = static_cast<std::int16_t>(v >> 16);
    } else {
      // A format without a value repeats the signal's last one rather than an old entry.
      const std::int64_t prev = (low.writeCount - 1) & kRingMask;
      low.values[w] = low.writeCount > 0 ? low.values[prev] : 0;
      if (d.wide) {
        BusValueRing& high = ring_[d.ring + 1];
        high.values[w] = high.writeCount > 0 ? high.values[prev] : 0;
      }
    }
    low.times[w] = time;
    ++low.writeCount;
    fresh_ = true;
    if (d.wide) {
      BusValueRing& high = ring_[d.ring + 1];
      high.times[w] = time;
      ++high.writeCount;
    }
  }
}

void CBusSignalFamily::Refresh() {
  constexpr std::int64_t kNever = INT64_MAX;
  for (int i = 0; i < rings_; ++i) {
    BusValueRing& r = ring_[i];
    Due& d = due_[i];
    // After 5000 writes, the entries 0 to 903 are overwritten and 904 is the oldest one left.
    const std::int64_t oldest =
        r.writeCount > BusValueRing::kSize ? r.writeCount - BusValueRing::kSize : 0;
    // Before the signal's first value a frame takes that value.
    if (r.readPos == 0 && r.writeCount > 0) r.current = r.values[0];
    const std::int64_t rp = std::max(r.readPos, oldest);
    // With nothing waiting, the time is the largest possible, so WriteFrame's comparison does not
    // call Advance for ordinary frame times.
    d.next = rp < r.writeCount ? r.times[rp & kRingMask] : kNever;
    d.current = r.current;
    d.wordPos = r.wordPos;
  }
  fresh_ = false;
}

void CBusSignalFamily::Advance(int i, std::int64_t t) {
  BusValueRing& r = ring_[i];
  const std::int64_t wc = r.writeCount;
  // Entries the writer overwrote are gone; the oldest kept one is the next candidate.
  const std::int64_t oldest = wc > BusValueRing::kSize ? wc - BusValueRing::kSize : 0;
  std::int64_t rp = std::max(r.readPos, oldest);
  const std::int64_t from = rp;
  while (rp < wc && r.times[rp & kRingMask] <= t) ++rp;
  // The last entry passed is the newest one not later than t: with times 10, 20, 30 and t = 25, rp
  // moves from 0 to 2, the second value becomes current and 30 is the next time due. Without a
  // step the current value stays.
  if (rp > from) r.current = r.values[(rp - 1) & kRingMask];
  r.readPos = rp;
  Due& d = due_[i];
  d.current = r.current;
  d.next = rp < wc ? r.times[rp & kRingMask] : INT64_MAX;
}

// New entries make the table be rebuilt once. After that, a ring without a due entry costs one
// comparison and one copy per frame.
void CBusSignalFamily::WriteFrame(std::int64_t t, std::int16_t* frame) {
  if (fresh_) Refresh();
  for (int i = 0; i < rings_; ++i) {
    const Due& d = due_[i];
    if (t >= d.next) Advance(i, t);
    frame[d.wordPos] = d.current;
  }
}

// ---- Both families and the records ------------------------------------------------------------

CFlexRayBusData::CFlexRayBusData()
    : records_(new std::uint8_t[static_cast<std::size_t>(QZ_DRV_BUS_RECORDS) * kRecordBytes]) {
  std::memset(records_.get(), 0, static_cast<std::size_t>(QZ_DRV_BUS_RECORDS) * kRecordBytes);
}

// Resets only the clock; rings and descriptors keep their contents until Clear is called on each
// family.
void CFlexRayBusData::Restart() {
  started_ = false;
  lastStamp_ = 0;
  clock_ = 0;
  busTime_ = 0;
}

std::int64_t CFlexRayBusData::Unwrap(std::uint32_t stamp) {
  if (!started_) {
    started_ = true;
    lastStamp_ = stamp;
    clock_ = 0;
    return 0;
  }
  // The difference of two 32-bit stamps is exact across a wrap; a record a little older
  // than the newest keeps its own time without turning the clock back.
  const std::int32_t delta = static_cast<std::int32_t>(stamp - lastStamp_);
  // From 0xFFFFFFF0 to 0x10 the difference is 32, so the clock runs on over the wrap. A stamp 5
  // behind the newest gives clock_ - 5 and changes no state. A step forward must stay below 2^31
  // ticks, or it reads as a step back.
  if (delta < 0) return clock_ + delta;
  lastStamp_ = stamp;
  clock_ += delta;
  return clock_;
}

void CFlexRayBusData::ReadRecords(int n) { ReadRecords(records_.get(), n); }

void CFlexRayBusData::ReadRecords(const std::uint8_t* records, int n) {
  n = std::min(n, QZ_DRV_BUS_RECORDS);
  const bool anyCan = can_.DescriptorCount() > 0;
  const bool anyFlexRay = flexRay_.DescriptorCount() > 0;
  for (int i = 0; i < n; ++i) {
    const std::uint8_t* r = records + static_cast<std::ptrdiff_t>(i) * kRecordBytes;
    const std::uint8_t* payload = r + offsetof(BusRecord, data);
    // Done for every record, even of a family without signals, so that the clock sees all stamps
    // and the first record sets time 0.
    const std::int64_t time = Unwrap(Le32(r + offsetof(BusRecord, nTime)));
    const std::uint32_t id = Le32(r + offsetof(BusRecord, nId));
    const int kind = r[offsetof(BusRecord, nKind)];
    if (kind != QZ_BUS_KIND_FLEXRAY) {
      if (!anyCan) continue;
      // A CAN record of another kind gets bus -1, which Take matches with the signals of every
      // bus.
      const int bus = kind >= QZ_BUS_KIND_CAN1 && kind <= QZ_BUS_KIND_CAN3 ? kind - 1 : -1;
      // Descriptors hold identifiers without the extended flag, so it is removed and the 29
      // identifier bits are kept.
      const std::uint32_t canId = (id & QZ_BUS_ID_EXTENDED) ? id & 0x1FFFFFFFu : id;
      can_.Take(canId, bus, -1, payload, time);
    } else if (anyFlexRay) {
      const int channel = r[offsetof(BusRecord, nChannel)];
      const int bus = channel == QZ_BUS_FLEXRAY_A ? 0 : channel == QZ_BUS_FLEXRAY_B ? 1 : -1;
      std::int16_t cycle = 0;
      std::memcpy(&cycle, r + offsetof(BusRecord, nCycle), sizeof cycle);
      // A negative cycle is passed as 0, because Take would skip the cycle test for it.
      flexRay_.Take(id, bus, cycle < 0 ? 0 : cycle, payload, time);
    }
  }
  // A call without records leaves the bus time alone, and it never runs backwards.
  if (n > 0) busTime_ = std::max(busTime_, clock_);
}

std::int64_t BusFrameTime(std::int64_t frame, double interval, double ticksPerSecond) {
  const double ticks = interval * ticksPerSecond;
  // A whole number of ticks is multiplied exactly, so that a record stamped at a frame's
  // time belongs to that frame.
  const double whole = std::nearbyint(ticks);
  // The tolerance absorbs the rounding of intervals such as 0.0001 s, which have no exact binary
  // form. At 0.001 s and 1e6 ticks per second, frame 5 is at exactly 5000.
  if (whole >= 1.0 && std::fabs(ticks - whole) < 1e-6)
    return frame * static_cast<std::int64_t>(whole);
  // Fractional intervals are rounded down for each frame from its number, so errors do not add up:
  // at 333.333... ticks, frame 2 gives 666. The small addend keeps frame 3 at 1000 if the product
  // falls just short of it.
  return static_cast<std::int64_t>(std::floor(static_cast<double>(frame) * ticks + 1e-6));
}

std::int64_t CFlexRayBusData::FrameTime(std::int64_t frame, double interval) {
  return BusFrameTime(frame, interval, 1e6);
}

void CFlexRayBusData::WriteFrame(std::int64_t frame, double interval, std::int16_t* words) {
  // Both families get the same time and fill the same word array, each at the word positions given
  // to Add.
  const std::int64_t t = FrameTime(frame, interval);
  can_.WriteFrame(t, words);
  flexRay_.WriteFrame(t, words);
}

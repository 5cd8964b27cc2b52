/*
 * Keeps one record per CAN identifier with its newest frame and its traffic figures. Frames come
 * in through TakeNewest or Count, which find or create the record with Entry; CloseWindow then
 * turns the running counts and gaps into the figures shown and starts the next window. The window
 * lasts from one CloseWindow call to the next, so perSecond is a rate only if the caller closes it
 * once a second. index_ maps identifiers to positions in entries_ and must be rebuilt whenever
 * their order changes.
 */
#include "CanIdTable.h"

#include <algorithm>

#include "CanFrameFile.h"
#include "TextUtil.h"

// Looks up by the low 29 bits, so frames that differ only in the flag bits share a record. The
// pointer must not be kept across Sort or Clear.
CCANIdStat* CCANIdTable::Entry(const CCANFrame& f, bool& isNew) {
  isNew = false;
  const std::uint32_t id = CanIdBits(f.nId);
  if (auto it = index_.find(id); it != index_.end())
    return &entries_[static_cast<std::size_t>(it->second)];
  // Identifiers already known are still served when the table is full. dropped_ counts refused
  // frames, not distinct identifiers.
  if (GetCount() >= kMaxIds) {
    ++dropped_;
    return nullptr;
  }
  isNew = true;
  // Must come before the entry is added: the count is then the new entry's position.
  index_.emplace(id, GetCount());
  CCANIdStat& e = entries_.emplace_back();
  e.id = id;
  return &e;
}

void CCANIdTable::TakeNewest(const CCANFrame* frames, int n) {
  for (int i = 0; i < n; ++i) {
    // Compares the whole word, since the masked value 0x1FFFFFFF could be a real identifier.
    if (frames[i].nId == kRemovedFrameId) continue;
    bool isNew = false;
    if (CCANIdStat* e = Entry(frames[i], isNew)) e->frame = frames[i];
  }
}

void CCANIdTable::Count(const CCANFrame* frames, int n) {
  for (int i = 0; i < n; ++i) {
    const CCANFrame& f = frames[i];
    if (f.nId == kRemovedFrameId) continue;
    bool isNew = false;
    CCANIdStat* e = Entry(f, isNew);
    if (!e) continue;
    e->frame = f;
    ++e->count;
    if (e->hasLast) {
      // Unsigned 32-bit difference, so a wrapped stamp still gives the true gap: from 0xFFFFFFFF
      // to 4 is 5 ticks.
      const std::int64_t gap = static_cast<std::uint32_t>(f.nTime - e->lastTime);
      e->largestGap = std::max(e->largestGap, gap);
      e->smallestGap = std::min(e->smallestGap, gap);
    }
    e->hasLast = true;
    e->lastTime = f.nTime;
  }
}

void CCANIdTable::CloseWindow() {
  for (CCANIdStat& e : entries_) {
    // Gaps of 1000 and 1200 ticks of 10 us give 200 * 0.01 = 2.0 ms. With no gap since the last
    // reset the spread is 0 - INT_MAX, hence the test for a positive value.
    const std::int64_t spread = e.largestGap - e.smallestGap;
    e.jitter = spread > 0 ? static_cast<double>(spread) * 0.01 : 0.0;
    e.perSecond = e.count;
    e.count = 0;
    // The next frame starts afresh, so a gap that spans two windows is not measured.
    e.hasLast = false;
    e.lastTime = 0;
    e.largestGap = 0;
    e.smallestGap = INT_MAX;
  }
}

// Restarts only the gap measurement; the running count and the figures of the last window stay.
void CCANIdTable::ResetStatistics() {
  for (CCANIdStat& e : entries_) {
    e.hasLast = false;
    e.lastTime = 0;
    e.largestGap = 0;
    e.smallestGap = INT_MAX;
  }
}

void CCANIdTable::Clear() {
  entries_.clear();
  index_.clear();
  dropped_ = 0;
}

void CCANIdTable::Sort() {
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const CCANIdStat& a, const CCANIdStat& b) { return a.id < b.id; });
  // The old positions are void after sorting; without the rebuild, Entry would update another
  // identifier's record.
  index_.clear();
  for (int i = 0; i < GetCount(); ++i) index_.emplace(entries_[static_cast<std::size_t>(i)].id, i);
}

const CCANIdStat* CCANIdTable::Find(std::uint32_t id) const {
  auto it = index_.find(CanIdBits(id));
  return it == index_.end() ? nullptr : &entries_[static_cast<std::size_t>(it->second)];
}

int CCANIdTable::SumPerSecond() const {
  int sum = 0;
  // Adds the figures of the last closed window, not the counts still running.
  for (const CCANIdStat& e : entries_) sum += e.perSecond;
  return sum;
}

std::string CCANIdTable::TimeText(const CCANIdStat& e) {
  return FormatC("%12.3f", static_cast<double>(e.frame.nTime) * 0.001);
}

std::string CCANIdTable::IdText(const CCANIdStat& e) { return FormatC("%04x/%04d", e.id, e.id); }

std::string CCANIdTable::ByteText(const CCANIdStat& e, int i) {
  // An index outside 0 to 7 yields the nearest byte.
  return FormatC("%02x", e.frame.data[std::clamp(i, 0, 7)]);
}

std::string CCANIdTable::StatisticsLine(const CCANIdStat& e) {
  return FormatC("%9u ... %6d         %6.2f", e.id, e.perSecond, e.jitter);
}

std::string CCANIdTable::SumLine(int sum) { return FormatC("Summe... %6d", sum); }

std::string CCANIdTable::ExportText(int mode) {
  // This reorders the table itself, so positions a caller remembers may change.
  Sort();
  std::string out;
  if (mode == 0) {
    for (const CCANIdStat& e : entries_) {
      out += FormatC("%4x %4u ...", e.id, e.id);
      // The length field may exceed the eight bytes the frame holds.
      const int bytes = static_cast<int>(std::min<std::uint32_t>(e.frame.nLength, 8));
      for (int i = 0; i < bytes; ++i) out += FormatC(" %02x", e.frame.data[i]);
      out += '\n';
    }
    return out;
  }
  for (const CCANIdStat& e : entries_)
    out += FormatC("%4u ... %6d         %6.2f\n", e.id, e.perSecond, e.jitter);
  return out + SumLine(SumPerSecond());
}

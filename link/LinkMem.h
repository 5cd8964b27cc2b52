// Process-local addresses of the link mappings and the ring protocol on them.
//
// Every process maps the same bytes, and any process of the user may write anything into
// them at any time. So every value read from the mapping is checked before it is used or
// handed on: the channel count against the largest that can be laid out, positions
// against the capacity, texts against their fields; rings and records lie where the layout
// rule puts them for the count, whatever the records say. A value out of range makes a call
// do nothing (no channels, nothing new), never a stray access. Positions are accessed
// through std::atomic_ref: the writer publishes its position with release after the values
// are stored, readers take it with acquire. No lock, no system call and no allocation on
// the sample paths.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "KXSharedMem.h"

namespace kx {

struct LinkMem {
  char* base = nullptr;           // "dllmemfilemap", kMapSize bytes
  KXSHAREDMEM* header = nullptr;  // = base
  KXCHANNEL* table = nullptr;     // base + 872
  char* samples = nullptr;        // table + nChannels * 2,280
  char* blob = nullptr;           // "dllmemfilemapblob", kBlobSize bytes
};

// Filled when the library is loaded (Attach.cpp), cleared when it is unloaded.
extern LinkMem g_link;

template <typename T>
inline T Load(T& field, std::memory_order order = std::memory_order_relaxed) {
  return std::atomic_ref<T>(field).load(order);
}
template <typename T>
inline void Store(T& field, T value, std::memory_order order = std::memory_order_relaxed) {
  std::atomic_ref<T>(field).store(value, order);
}

// The published channel count, 0 while detached or when the stored count cannot be laid out.
inline std::int32_t Channels() {
  if (!g_link.header) return 0;
  const std::int32_t n = Load(g_link.header->nChannels, std::memory_order_acquire);
  return n > 0 && n <= kMaxChannels ? n : 0;
}

inline bool ValidClient(int client) { return client >= 0 && client < kClients; }

// The record of client k and channel i of an n-channel layout.
inline KXCHANNEL* RecordOf(int client, int channel, std::int32_t n) {
  return g_link.table + (static_cast<std::int64_t>(client) * n + channel);
}

// The record of client k and channel i, or nullptr when either is out of range.
inline KXCHANNEL* Record(int client, int channel) {
  const std::int32_t n = Channels();
  if (!ValidClient(client) || channel < 0 || channel >= n) return nullptr;
  return RecordOf(client, channel, n);
}

// The capacity rule for 1..kMaxChannels channels, remembered for the last count asked for:
// the per-value write would otherwise pay two divisions.
inline std::int32_t RingCapacity(std::int32_t n) {
  static std::atomic<std::uint64_t> cache{0};
  const std::uint64_t c = cache.load(std::memory_order_relaxed);
  if (static_cast<std::int32_t>(c >> 32) == n) return static_cast<std::int32_t>(c);
  const std::int32_t cap = Capacity(n);
  cache.store(static_cast<std::uint64_t>(n) << 32 | static_cast<std::uint32_t>(cap),
              std::memory_order_relaxed);
  return cap;
}

// One channel's ring, where the layout rule puts it.
struct Ring {
  std::uint32_t* data = nullptr;
  std::int32_t cap = 0;

  bool Holds(std::int32_t pos) const { return pos >= 0 && pos <= cap; }
  // Counts a caller may ask for in one call: at most one wrap.
  bool Fits(std::int32_t count) const { return count >= 0 && count <= cap; }
};

// A channel as one client sees it: its own record, the writer's (block 0) and the ring.
struct Chan {
  KXCHANNEL* own = nullptr;
  KXCHANNEL* writer = nullptr;
  Ring ring;
};

// Channel i of an n-channel layout as client k sees it (cap = RingCapacity(n)). The ring
// lies where the layout rule puts it: the offset and capacity fields of the records are
// written for other programs to see but never read back, so that no value in them can
// send a copy elsewhere.
__attribute__((always_inline)) inline void ChanAt(int client, int channel, std::int32_t n,
                                                  std::int32_t cap, Chan& c) {
  const std::int64_t offset = kTableOffset + static_cast<std::int64_t>(n) * kRowBytes +
                              static_cast<std::int64_t>(channel) * cap * 4;
  c.own = RecordOf(client, channel, n);
  c.writer = RecordOf(0, channel, n);
  c.ring.data = reinterpret_cast<std::uint32_t*>(g_link.base + offset);
  c.ring.cap = cap;
}

// The channel of a client, when the client and the channel are in range.
__attribute__((always_inline)) inline bool GetChan(int client, int channel, Chan& c) {
  const std::int32_t n = Channels();
  if (!ValidClient(client) || channel < 0 || channel >= n) return false;
  ChanAt(client, channel, n, RingCapacity(n), c);
  return true;
}

// The writer's lap count and position packed into one word.
inline std::uint64_t PackLapPos(std::uint32_t lap, std::int32_t pos) {
  return static_cast<std::uint64_t>(lap) << 32 | static_cast<std::uint32_t>(pos);
}

inline void CopyValues(void* dest, const void* source, std::int32_t count) {
  if (count > 0) std::memcpy(dest, source, static_cast<std::size_t>(count) * 4);
}

// Copies count values out of the ring from pos (0..cap), wrapping at most once; returns
// the position behind the last value copied.
inline std::int32_t CopyOut(const Ring& ring, std::int32_t pos, void* dest, std::int32_t count) {
  auto* out = static_cast<unsigned char*>(dest);
  const std::int32_t room = ring.cap - pos;
  if (count > room) {
    CopyValues(out, ring.data + pos, room);
    CopyValues(out + static_cast<std::size_t>(room) * 4, ring.data, count - room);
    return count - room;
  }
  CopyValues(out, ring.data + pos, count);
  return pos + count;
}

// The same into the ring.
inline std::int32_t CopyIn(const Ring& ring, std::int32_t pos, const void* source,
                           std::int32_t count) {
  const auto* in = static_cast<const unsigned char*>(source);
  const std::int32_t room = ring.cap - pos;
  if (count > room) {
    CopyValues(ring.data + pos, in, room);
    CopyValues(ring.data, in + static_cast<std::size_t>(room) * 4, count - room);
    return count - room;
  }
  CopyValues(ring.data + pos, in, count);
  return pos + count;
}

// Values between a read and a write position, the write position having lapped the end.
inline std::int32_t Distance(std::int32_t readPos, std::int32_t writePos, std::int32_t cap) {
  std::int32_t d = writePos - readPos;
  if (d < 0) d += cap;
  return d;
}

// Texts: cut to the field, always terminated; the field's last byte is never written
// with anything but zero.
template <std::size_t N>
inline void PutText(char (&field)[N], const char* text) {
  const std::size_t len = text ? ::strnlen(text, N - 1) : 0;
  if (len) std::memcpy(field, text, len);
  std::memset(field + len, 0, N - len);
}
template <std::size_t N>
inline void GetText(char* dest, const char (&field)[N]) {
  if (!dest) return;
  const std::size_t len = ::strnlen(field, N - 1);
  std::memcpy(dest, field, len);
  dest[len] = '\0';
}
// A text of the mapping as the link hands it out: copied into a buffer of the calling
// thread, one per kind of text, so that it ends inside its field whatever another process
// writes into the field meanwhile. Valid until the next call for the same kind of text.
template <int Kind, std::size_t N>
inline const char* ShowText(const char (&field)[N]) {
  static thread_local char copy[N];
  GetText(copy, field);
  return copy;
}

// Points the process-local table and sample-area addresses at the published layout.
void RefreshPointers();

}  // namespace kx

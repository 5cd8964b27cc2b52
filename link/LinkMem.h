// Process-local addresses of the link mappings and the ring protocol on them.
//
// Every process maps the same bytes; other processes may change any field at any time.
// So every value read from the mapping that decides where memory is touched (channel
// count, ring offset, capacity, positions) is checked before use, and positions are
// accessed through std::atomic_ref: the writer publishes its position with release after
// the values are stored, readers take it with acquire. No lock, no system call and no
// allocation on these paths.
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
  const std::int32_t n = Load(g_link.header->nChannels);
  return n > 0 && n <= kMaxChannels ? n : 0;
}

inline bool ValidClient(int client) { return client >= 0 && client < kClients; }

// The record of client k and channel i, or nullptr when either is out of range.
inline KXCHANNEL* Record(int client, int channel) {
  const std::int32_t n = Channels();
  if (!ValidClient(client) || channel < 0 || channel >= n) return nullptr;
  return g_link.table + (static_cast<std::int64_t>(client) * n + channel);
}

// One channel's ring as found in a record, checked against the mapping.
struct Ring {
  std::uint32_t* data = nullptr;
  std::int32_t cap = 0;

  bool Holds(std::int32_t pos) const { return pos >= 0 && pos <= cap; }
  // Counts a caller may ask for in one call: at most one wrap.
  bool Fits(std::int32_t count) const { return count >= 0 && count <= cap; }
};

inline bool GetRing(KXCHANNEL& rec, Ring& ring) {
  const std::int32_t offset = Load(rec.nRingOffset);
  const std::int32_t cap = Load(rec.nCapacity);
  if (cap <= 0 || offset < kTableOffset || offset % 4 != 0) return false;
  if (static_cast<std::int64_t>(offset) + static_cast<std::int64_t>(cap) * 4 >
      static_cast<std::int64_t>(kMapSize))
    return false;
  ring.data = reinterpret_cast<std::uint32_t*>(g_link.base + offset);
  ring.cap = cap;
  return true;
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
// with anything but zero, so a text handed out always ends inside its field.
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

// Points the process-local table and sample-area addresses at the published layout.
void RefreshPointers();

}  // namespace kx

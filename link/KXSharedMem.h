// The layout of the link mappings. Every process and every build of the library must
// agree on it byte for byte, so each field's offset is pinned below.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kx {

constexpr const char* kMapName = "dllmemfilemap";
constexpr const char* kBlobName = "dllmemfilemapblob";
constexpr std::size_t kMapSize = 67110192;
constexpr std::size_t kBlobSize = 1000000;
constexpr int kClients = 5;              // client indices 0..4 (KXCLIENT)
constexpr int kAnalogOuts = 32;          // analog-output slots 0..31
constexpr int kNoMoreData = 1000000000;  // EX_GetDataAvailable with nothing to limit it

}  // namespace kx

// Header at the start of "dllmemfilemap".
struct KXSHAREDMEM {
  std::int32_t nChannels;
  std::uint8_t bDisplayPresent;
  std::uint8_t reserved1[3];
  std::uint32_t hClientWnd[kx::kClients];
  std::int32_t eCommand;
  char szCommand[256];
  std::uint8_t bRunning;
  std::uint8_t reserved2[7];
  char szXUnit[32];
  double dAnalogOut[kx::kAnalogOuts];
  std::uint8_t bAnalogOutNew[kx::kAnalogOuts];
  char szState[256];
};

// One channel record; five blocks of nChannels records follow the header.
struct KXCHANNEL {
  char szMstnr[10];
  char szName[256];
  char szUnit[20];
  char szPolarity[82];
  std::int32_t nPChan;
  std::uint8_t reserved1[4];
  double dRange1;
  double dRange2;
  double dRange3;
  double dRange4;
  double dClkrate;
  std::int32_t nDigMsk;
  std::int32_t nRingOffset;
  // Block 0 only: the writer's lap count (high 32 bits) and write position (low 32 bits) in
  // one word, stored together with nWritePos, so that a reader can tell by how many values
  // the writer has gone on since it last read, also when that is more than one ring. In
  // space the layout leaves free, as is nReadLap; readers and writers of an older layout
  // never look at them.
  std::uint64_t nWriteLapPos;
  std::int32_t nWritePos;
  std::int32_t nReadPos;
  std::int32_t nFrozenWritePos;
  std::int32_t nFrozenReadPos;
  std::int32_t nCapacity;
  // This client's lap count: how often its read position went past the ring's end since
  // the layout (with nReadPos, how many values it has taken).
  std::uint32_t nReadLap;
};

static_assert(sizeof(KXSHAREDMEM) == 872);
static_assert(offsetof(KXSHAREDMEM, nChannels) == 0);
static_assert(offsetof(KXSHAREDMEM, bDisplayPresent) == 4);
static_assert(offsetof(KXSHAREDMEM, hClientWnd) == 8);
static_assert(offsetof(KXSHAREDMEM, eCommand) == 28);
static_assert(offsetof(KXSHAREDMEM, szCommand) == 32);
static_assert(offsetof(KXSHAREDMEM, bRunning) == 288);
static_assert(offsetof(KXSHAREDMEM, szXUnit) == 296);
static_assert(offsetof(KXSHAREDMEM, dAnalogOut) == 328);
static_assert(offsetof(KXSHAREDMEM, bAnalogOutNew) == 584);
static_assert(offsetof(KXSHAREDMEM, szState) == 616);

static_assert(sizeof(KXCHANNEL) == 456);
static_assert(offsetof(KXCHANNEL, szMstnr) == 0);
static_assert(offsetof(KXCHANNEL, szName) == 10);
static_assert(offsetof(KXCHANNEL, szUnit) == 266);
static_assert(offsetof(KXCHANNEL, szPolarity) == 286);
static_assert(offsetof(KXCHANNEL, nPChan) == 368);
static_assert(offsetof(KXCHANNEL, dRange1) == 376);
static_assert(offsetof(KXCHANNEL, dRange2) == 384);
static_assert(offsetof(KXCHANNEL, dRange3) == 392);
static_assert(offsetof(KXCHANNEL, dRange4) == 400);
static_assert(offsetof(KXCHANNEL, dClkrate) == 408);
static_assert(offsetof(KXCHANNEL, nDigMsk) == 416);
static_assert(offsetof(KXCHANNEL, nRingOffset) == 420);
static_assert(offsetof(KXCHANNEL, nWriteLapPos) == 424);
static_assert(offsetof(KXCHANNEL, nWritePos) == 432);
static_assert(offsetof(KXCHANNEL, nReadPos) == 436);
static_assert(offsetof(KXCHANNEL, nFrozenWritePos) == 440);
static_assert(offsetof(KXCHANNEL, nFrozenReadPos) == 444);
static_assert(offsetof(KXCHANNEL, nCapacity) == 448);
static_assert(offsetof(KXCHANNEL, nReadLap) == 452);

// The positions are shared between processes through std::atomic_ref: they must be
// aligned for it and lock-free (a lock would live in one process only). The mapping is
// page-aligned, the table starts at 872 and each record is 456 bytes: all multiples of 8.
static_assert(sizeof(KXSHAREDMEM) % alignof(KXCHANNEL) == 0);
static_assert(offsetof(KXCHANNEL, nWritePos) % std::atomic_ref<std::int32_t>::required_alignment ==
              0);
static_assert(std::atomic_ref<std::int32_t>::is_always_lock_free);
static_assert(offsetof(KXCHANNEL, nWriteLapPos) %
                  std::atomic_ref<std::uint64_t>::required_alignment ==
              0);
static_assert(std::atomic_ref<std::uint64_t>::is_always_lock_free);

namespace kx {

constexpr std::int32_t kTableOffset = sizeof(KXSHAREDMEM);           // 872
constexpr std::int32_t kRowBytes = kClients * sizeof(KXCHANNEL);     // 2,280 per channel
constexpr std::int32_t kAreaBytes = kMapSize - sizeof(KXSHAREDMEM);  // 67,109,320

// The capacity rule: the largest equal share of the mapping per channel, in 4-byte values.
constexpr std::int32_t Capacity(std::int32_t n) {
  const std::int32_t values = (kAreaBytes - kRowBytes * n) / 4;
  return n > 0 ? values / n : values;
}
// The largest channel count that still leaves every channel at least one value.
constexpr std::int32_t kMaxChannels = 29382;
static_assert(Capacity(1) == 16776760);
static_assert(Capacity(2048) == 7622);
static_assert(Capacity(kMaxChannels) >= 1 && Capacity(kMaxChannels + 1) < 1);

}  // namespace kx

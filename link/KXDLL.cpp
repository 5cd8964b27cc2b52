// The exported functions of the link, apart from the outside programs' commands to the
// recorder (ExCommand.cpp). Arguments that would reach outside the mappings (channel,
// client, analog-output index, blob range, a count above the ring's capacity) make a
// call do nothing and give 0, whoever passes them: every program shares these bytes.
#include "KXDLL.h"

#include <algorithm>
#include <cmath>

#include "Log.h"
#include "LinkMem.h"

using kx::g_link;
using kx::Load;
using kx::Store;

namespace {

KXSHAREDMEM* Header() { return g_link.header; }

bool ValidOut(int index) { return g_link.header && index >= 0 && index < kx::kAnalogOuts; }

bool ValidBlob(int offset, int length) {
  return g_link.blob && offset >= 0 && length >= 0 &&
         static_cast<std::int64_t>(offset) + length <= static_cast<std::int64_t>(kx::kBlobSize);
}

void Register(int client, KXHWND hwnd) {
  KXSHAREDMEM* h = Header();
  if (!h || !kx::ValidClient(client)) return;
  Store(h->hClientWnd[client], hwnd);
  Store(h->bDisplayPresent, static_cast<std::uint8_t>(client == KXCLIENT_DISPLAY ? 1 : 0));
  kx::RefreshPointers();
}

// Lost values per client and channel, as told by KX_GetLostValues, for the client's last
// freeze (counted by its serial) or the channel's last live read. A freeze writes here
// only when it lost values.
struct LostValues {
  std::int64_t count = 0;
  std::uint32_t serial = 0;  // the client's freeze (or live read) they belong to
};
LostValues g_lost[kx::kClients][kx::kMaxChannels];  // zero pages until something is lost
std::uint32_t g_serial[kx::kClients];

void TellLost(int client, int channel, std::int64_t count) {
  if (count > 0 || g_lost[client][channel].serial == g_serial[client])
    g_lost[client][channel] = {count, g_serial[client]};
}

// Where a client or the writer stands in a ring: the position and the lap count (how often
// the position went past the ring's end since the layout).
struct RingAt {
  std::int32_t pos;
  std::uint32_t lap;
};

// By how many values the writer is ahead of a reader: laps count modulo 2^32, so a
// difference of laps stays right when the counts wrap; negative when the reader is ahead.
std::int64_t Behind(RingAt reader, RingAt writer, std::int32_t cap) {
  return static_cast<std::int64_t>(static_cast<std::int32_t>(writer.lap - reader.lap)) * cap +
         (writer.pos - reader.pos);
}

// The reader's lap for a position that lies at most one ring behind the writer's.
std::uint32_t LapBehind(std::int32_t pos, RingAt writer) {
  return pos > writer.pos ? writer.lap - 1 : writer.lap;
}

// The writer's position and lap, taken together with acquire: the values before them are
// stored. False when the stored word holds no position of the ring.
bool WriterAt(const kx::Chan& c, RingAt& w) {
  const std::uint64_t word = Load(c.writer->nWriteLapPos, std::memory_order_acquire);
  if (static_cast<std::uint32_t>(word) > static_cast<std::uint32_t>(c.ring.cap)) return false;
  w = {static_cast<std::int32_t>(static_cast<std::uint32_t>(word)),
       static_cast<std::uint32_t>(word >> 32)};
  return true;
}

// The lap first, the position last with release, and read the other way round: whoever
// reads a position also gets its lap, and a position read with a newer lap than its own
// only looks ahead of the writer, never a lap behind.
void PutReadAt(KXCHANNEL& own, RingAt at) {
  Store(own.nReadLap, at.lap);
  Store(own.nReadPos, at.pos, std::memory_order_release);
}

RingAt GetReadAt(KXCHANNEL& own) {
  const std::int32_t pos = Load(own.nReadPos, std::memory_order_acquire);
  return {pos, Load(own.nReadLap)};
}

// A read position outside the ring makes nothing new (and is mended, so that the next call
// finds its own again); one ahead of the writer (it read beyond what was written, the
// writer went back, or the lap was damaged) counts as behind by the distance to the
// writer's position, as the positions alone would say.
__attribute__((noinline)) RingAt Mend(KXCHANNEL& own, RingAt at, std::int32_t cap, RingAt w) {
  if (at.pos < 0 || at.pos > cap)
    at = w;
  else
    at.lap = LapBehind(at.pos, w);
  PutReadAt(own, at);
  return at;
}

// The client's read position and lap, in line with the writer's.
__attribute__((always_inline)) inline RingAt ReaderAt(KXCHANNEL& own, std::int32_t cap, RingAt w) {
  const RingAt at = GetReadAt(own);
  if ((at.pos < 0) | (at.pos > cap) || Behind(at, w, cap) < 0) [[unlikely]]
    return Mend(own, at, cap, w);
  return at;
}

// The writer went on by more than the ring holds since the read position: skips to the
// oldest value the ring still holds and gives the count lost.
__attribute__((noinline)) std::int64_t Skip(KXCHANNEL& own, RingAt& at, std::int32_t cap,
                                            RingAt w) {
  const std::int64_t behind = Behind(at, w, cap);
  // The value at w is the oldest held and the next the writer overwrites: it goes too.
  at.pos = w.pos < cap ? w.pos + 1 : 1;
  at.lap = LapBehind(at.pos, w);
  PutReadAt(own, at);
  return std::max<std::int64_t>(behind - (cap - 1), 0);
}

// The count lost when the writer lapped the read position, else 0.
__attribute__((always_inline)) inline std::int64_t SkipLapped(KXCHANNEL& own, RingAt& at,
                                                              std::int32_t cap, RingAt w) {
  if (Behind(at, w, cap) == kx::Distance(at.pos, w.pos, cap)) [[likely]]
    return 0;
  return Skip(own, at, cap, w);
}

// The layout a client's last freeze found; its reads take the rings and records where the
// layout rule puts them for it (always inside the mapping), so they need not check the
// records again.
struct FrozenLayout {
  std::int32_t n = 0;
  std::int32_t cap = 0;
};
FrozenLayout g_frozen[kx::kClients];
// Each client's read lap at its last freeze, per channel (its frozen read position is in
// the mapping); small, so that the reads find it in the cache.
std::uint32_t g_frozenLap[kx::kClients][kx::kMaxChannels];

void Freeze(int client) {
  if (!kx::ValidClient(client)) return;
  ++g_serial[client];
  const std::int32_t n = kx::Channels();
  const std::int32_t cap = n > 0 ? kx::RingCapacity(n) : 0;
  g_frozen[client] = {n, cap};
  KXCHANNEL* writer = kx::RecordOf(0, 0, n);
  KXCHANNEL* own = kx::RecordOf(client, 0, n);
  for (std::int32_t i = 0; i < n; ++i, ++writer, ++own) {
    const std::uint64_t word = Load(writer->nWriteLapPos, std::memory_order_acquire);
    const auto w = static_cast<std::int32_t>(static_cast<std::uint32_t>(word));
    if (static_cast<std::uint32_t>(word) > static_cast<std::uint32_t>(cap)) [[unlikely]] {
      // No position of the ring: nothing new.
      std::int32_t r = Load(own->nReadPos);
      if (r < 0 || r > cap) r = 0;
      Store(own->nFrozenWritePos, r);
      Store(own->nFrozenReadPos, r);
      g_frozenLap[client][i] = Load(own->nReadLap);
      continue;
    }
    const RingAt wat{w, static_cast<std::uint32_t>(word >> 32)};
    RingAt at = ReaderAt(*own, cap, wat);
    if (const std::int64_t lost = SkipLapped(*own, at, cap, wat)) [[unlikely]]
      TellLost(client, i, lost);
    Store(own->nFrozenWritePos, w);
    Store(own->nFrozenReadPos, at.pos);
    g_frozenLap[client][i] = at.lap;
  }
}

// A frozen channel of a client: its record and ring by the frozen layout, and the frozen
// positions when they lie in the ring.
struct Frozen {
  KXCHANNEL* own;
  kx::Ring ring;
  std::int32_t fw;
  RingAt at;
};

__attribute__((always_inline)) inline bool GetFrozen(int client, int channel, Frozen& f) {
  if (!kx::ValidClient(client)) return false;
  const FrozenLayout& layout = g_frozen[client];
  if (channel < 0 || channel >= layout.n) return false;
  f.own = kx::RecordOf(client, channel, layout.n);
  const std::int64_t offset = kx::kTableOffset +
                              static_cast<std::int64_t>(layout.n) * kx::kRowBytes +
                              static_cast<std::int64_t>(channel) * layout.cap * 4;
  f.ring = {reinterpret_cast<std::uint32_t*>(g_link.base + offset), layout.cap};
  f.fw = Load(f.own->nFrozenWritePos);
  f.at = {Load(f.own->nFrozenReadPos), g_frozenLap[client][channel]};
  return f.ring.Holds(f.fw) && f.ring.Holds(f.at.pos);
}

// Where a read leaves the client's read position for everyone to see: in its record, while
// the layout is still the frozen one (else that place may now belong to another record).
void ShowReadAt(int client, const Frozen& f, RingAt at) {
  if (kx::Channels() == g_frozen[client].n) PutReadAt(*f.own, at);
}

int Available(int client, int channel) {
  Frozen f;
  return GetFrozen(client, channel, f) ? kx::Distance(f.at.pos, f.fw, f.ring.cap) : 0;
}

void ReadFrozen(int client, int channel, void* dest, int count) {
  Frozen f;
  if (!GetFrozen(client, channel, f) || !f.ring.Fits(count) || (!dest && count > 0)) return;
  // Every read of one freeze starts again at the frozen read position, so several views
  // of one channel all receive the same values.
  RingAt at = f.at;
  if (count > f.ring.cap - at.pos) ++at.lap;  // wraps
  at.pos = kx::CopyOut(f.ring, at.pos, dest, count);
  ShowReadAt(client, f, at);
}

void Write(int channel, const void* values, int count) {
  kx::Chan c;
  if (!kx::GetChan(0, channel, c) || !c.ring.Fits(count) || (!values && count > 0)) return;
  KXCHANNEL& rec = *c.writer;
  const std::uint64_t word = Load(rec.nWriteLapPos);
  std::uint32_t lap = static_cast<std::uint32_t>(word >> 32);
  std::int32_t w = static_cast<std::int32_t>(static_cast<std::uint32_t>(word));
  if (!c.ring.Holds(w)) {
    // Damaged: go on from the live position when it makes sense, else from the start.
    w = Load(rec.nWritePos);
    if (!c.ring.Holds(w)) w = 0;
  }
  if (count > c.ring.cap - w) ++lap;  // wraps (a ring filled to its end wraps now)
  w = kx::CopyIn(c.ring, w, values, count);
  // The values are stored before the position that makes them visible.
  Store(rec.nWriteLapPos, kx::PackLapPos(lap, w), std::memory_order_release);
  Store(rec.nWritePos, w, std::memory_order_release);
}

}  // namespace

// ---- registration and flags ----

void KX_Register(KXCLIENT client, KXHWND hwnd) { Register(client, hwnd); }
extern "C" void EX_Register(int client, KXHWND hwnd) { Register(client, hwnd); }

void KX_SetMemPointer() { kx::RefreshPointers(); }

void KX_Skorva(bool present) {
  if (Header()) Store(Header()->bDisplayPresent, static_cast<std::uint8_t>(present ? 1 : 0));
}
bool KX_IsSkorvaThere() { return Header() && Load(Header()->bDisplayPresent) != 0; }

void KX_Run(bool running) {
  if (Header()) Store(Header()->bRunning, static_cast<std::uint8_t>(running ? 1 : 0));
}
bool KX_IsRunning() { return Header() && Load(Header()->bRunning) != 0; }

// ---- channel publication ----

void KX_SetNrOfChan(int count) {
  KXSHAREDMEM* h = Header();
  if (!h) return;
  // Beyond the maximum the table itself would run past the mapping's end.
  if (count < 0 || count > kx::kMaxChannels) {
    fw::LogLine("KXDLL: %d channels cannot be laid out (0 to %d); the layout stays as it was",
                count, kx::kMaxChannels);
    return;
  }
  // The records first, then the count: a reader that still sees the old count finds
  // records that do not match it and reads nothing until the new layout stands.
  const std::int32_t cap = count > 0 ? kx::RingCapacity(count) : 0;
  const std::int64_t area = kx::kTableOffset + static_cast<std::int64_t>(count) * kx::kRowBytes;
  for (std::int32_t i = 0; i < count; ++i) {
    const auto offset = static_cast<std::int32_t>(area + static_cast<std::int64_t>(i) * cap * 4);
    for (int k = 0; k < kx::kClients; ++k) {
      KXCHANNEL& rec = *kx::RecordOf(k, i, count);
      Store(rec.nRingOffset, offset);
      Store(rec.nCapacity, cap);
      Store(rec.nWritePos, 0);
      Store(rec.nReadPos, 0);
      Store(rec.nReadLap, 0u);
      if (k == 0) Store(rec.nWriteLapPos, std::uint64_t{0});
    }
  }
  Store(h->nChannels, count, std::memory_order_release);
  kx::RefreshPointers();
}

void KX_SetXUnit(const char* unit) {
  if (Header()) kx::PutText(Header()->szXUnit, unit);
}
const char* KX_GetXUnit() { return Header() ? kx::ShowText<0>(Header()->szXUnit) : nullptr; }

void KX_SetChanDef(int channel, int pchan, const char* mstnr, const char* name, const char* unit,
                   const char* polarity, double clkrate, double range1, double range2,
                   double range3, double range4, int digMsk) {
  KXCHANNEL* rec = kx::Record(0, channel);
  if (!rec) return;
  rec->nPChan = pchan;
  kx::PutText(rec->szMstnr, mstnr);
  kx::PutText(rec->szName, name);
  kx::PutText(rec->szUnit, unit);
  kx::PutText(rec->szPolarity, polarity);
  rec->dClkrate = clkrate;
  rec->dRange1 = range1;
  rec->dRange2 = range2;
  rec->dRange3 = range3;
  rec->dRange4 = range4;
  rec->nDigMsk = digMsk;
}

void KX_SetChanName(int channel, const char* name) {
  if (KXCHANNEL* rec = kx::Record(0, channel)) kx::PutText(rec->szName, name);
}
void KX_SetChanUnit(int channel, const char* unit) {
  if (KXCHANNEL* rec = kx::Record(0, channel)) kx::PutText(rec->szUnit, unit);
}
void KX_SetChanPolarity(int channel, const char* polarity) {
  if (KXCHANNEL* rec = kx::Record(0, channel)) kx::PutText(rec->szPolarity, polarity);
}
void KX_SetChanClk(int channel, double clkrate) {
  if (KXCHANNEL* rec = kx::Record(0, channel)) rec->dClkrate = clkrate;
}

// ---- channel queries ----

int KX_GetNrOfChan() { return kx::Channels(); }
extern "C" int EX_GetChannelCount(void) { return KX_GetNrOfChan(); }

const char* KX_GetChanName(int channel) {
  KXCHANNEL* rec = kx::Record(0, channel);
  return rec ? kx::ShowText<1>(rec->szName) : nullptr;
}
const char* KX_GetChanMstnr(int channel) {
  KXCHANNEL* rec = kx::Record(0, channel);
  return rec ? kx::ShowText<2>(rec->szMstnr) : nullptr;
}
const char* KX_GetChanUnit(int channel) {
  KXCHANNEL* rec = kx::Record(0, channel);
  return rec ? kx::ShowText<3>(rec->szUnit) : nullptr;
}
int KX_GetChanPChan(int channel) {
  KXCHANNEL* rec = kx::Record(0, channel);
  return rec ? rec->nPChan : 0;
}
double KX_GetChanClkrate(int channel) {
  KXCHANNEL* rec = kx::Record(0, channel);
  return rec ? rec->dClkrate : 0.0;
}
int KX_GetDigMsk(int channel) {
  KXCHANNEL* rec = kx::Record(0, channel);
  return rec ? rec->nDigMsk : 0;
}

void KX_GetChanRange(int channel, double& range1, double& range2, double& range3, double& range4) {
  KXCHANNEL* rec = kx::Record(0, channel);
  if (!rec) return;
  range1 = rec->dRange1;
  range2 = rec->dRange2;
  range3 = rec->dRange3;
  range4 = rec->dRange4;
}

// Fields whose pointer is null are skipped.
void KX_GetChanDef(int channel, int* pchan, char* mstnr, char* name, char* unit, char* polarity,
                   double* clkrate, double* range1, double* range2, int* digMsk) {
  KXCHANNEL* rec = kx::Record(0, channel);
  if (!rec) return;
  if (pchan) *pchan = rec->nPChan;
  kx::GetText(mstnr, rec->szMstnr);
  kx::GetText(name, rec->szName);
  kx::GetText(unit, rec->szUnit);
  kx::GetText(polarity, rec->szPolarity);
  if (clkrate) *clkrate = rec->dClkrate;
  if (range1) *range1 = rec->dRange1;
  if (range2) *range2 = rec->dRange2;
  if (digMsk) *digMsk = rec->nDigMsk;
}

extern "C" void EX_GetChannelDef(int channel, int* pchan, char* mstnr, char* name, char* unit) {
  KXCHANNEL* rec = kx::Record(0, channel);
  if (!rec) return;
  if (pchan) *pchan = rec->nPChan;
  kx::GetText(mstnr, rec->szMstnr);
  kx::GetText(name, rec->szName);
  kx::GetText(unit, rec->szUnit);
}

// ---- samples, writer side ----

void KX_WriteChanOneFloatValue(int channel, const void* value) {
  // The acquisition thread's path for every sample: Write's steps for one value, without
  // a copy of variable length.
  kx::Chan c;
  if (!value || !kx::GetChan(0, channel, c)) return;
  KXCHANNEL& rec = *c.writer;
  const std::uint64_t word = Load(rec.nWriteLapPos);
  std::uint32_t lap = static_cast<std::uint32_t>(word >> 32);
  std::int32_t w = static_cast<std::int32_t>(static_cast<std::uint32_t>(word));
  if (!c.ring.Holds(w)) [[unlikely]] {
    w = Load(rec.nWritePos);
    if (!c.ring.Holds(w)) w = 0;
  }
  // A ring filled to its end wraps at the next write.
  if (w == c.ring.cap) {
    w = 0;
    ++lap;
  }
  std::memcpy(c.ring.data + w, value, 4);
  ++w;
  Store(rec.nWriteLapPos, kx::PackLapPos(lap, w), std::memory_order_release);
  Store(rec.nWritePos, w, std::memory_order_release);
}

void KX_WriteChan(int channel, const void* values, int count) { Write(channel, values, count); }
void KX_WriteChanFloat(int channel, const float* values, int count) {
  static_assert(sizeof(float) == 4);
  Write(channel, values, count);
}

// ---- samples, reader side ----

void KX_FreezeBuffers(KXCLIENT client) { Freeze(client); }
void KX_DefrostBuffers() {}

int KX_CheckChan(KXCLIENT client, int channel) { return Available(client, channel); }

int KX_ReadChan(KXCLIENT client, int channel, void* dest, int count) {
  ReadFrozen(client, channel, dest, count);
  return 0;
}

int KX_ReadChanFromEnd(KXCLIENT client, int channel, void* dest, int count) {
  Frozen f;
  if (!GetFrozen(client, channel, f) || !f.ring.Fits(count) || (!dest && count > 0)) return 0;
  std::int32_t start = (f.fw - count) % f.ring.cap;
  if (start < 0) start += f.ring.cap;
  kx::CopyOut(f.ring, start, dest, count);
  // Everything older than the newest values is skipped (on purpose: nothing lost).
  ShowReadAt(client, f, {f.fw, f.fw < f.at.pos ? f.at.lap + 1 : f.at.lap});
  return 0;
}

int KX_CheckChanEx(KXCLIENT client, int channel) {
  kx::Chan c;
  RingAt w;
  if (!kx::GetChan(client, channel, c) || !WriterAt(c, w)) return 0;
  // Only a look: other processes watch a client this way, so nothing is mended here.
  const RingAt at = GetReadAt(*c.own);
  if (!c.ring.Holds(at.pos)) return 0;
  const std::int32_t d = kx::Distance(at.pos, w.pos, c.ring.cap);
  // Lapped: what the next read can still take.
  return Behind(at, w, c.ring.cap) <= d ? d : c.ring.cap - 1;
}

void KX_ResetBuffer(KXCLIENT client, int channel) {
  if (!kx::ValidClient(client)) return;
  const std::int32_t n = kx::Channels();
  const std::int32_t first = channel == -1 ? 0 : channel;
  const std::int32_t last = channel == -1 ? n - 1 : channel;
  if (first < 0 || last >= n) return;
  for (std::int32_t i = first; i <= last; ++i) {
    kx::Chan c;
    RingAt w;
    if (!kx::GetChan(client, i, c) || !WriterAt(c, w)) continue;
    PutReadAt(*c.own, w);
    TellLost(client, i, 0);
  }
}

// Gives count when the read did not wrap, else the number of values taken from the
// start of the ring.
int KX_ReadChanEx(KXCLIENT client, int channel, void* dest, int count, int newest) {
  kx::Chan c;
  RingAt w;
  if (!kx::GetChan(client, channel, c) || !c.ring.Fits(count) || (!dest && count > 0) ||
      !WriterAt(c, w))
    return 0;
  const std::int32_t cap = c.ring.cap;
  RingAt at = ReaderAt(*c.own, cap, w);
  std::int64_t lost = 0;
  if (newest == 1) {
    at.pos = w.pos - count;
    if (at.pos < 0) at.pos += cap;
    at.lap = LapBehind(at.pos, w);
  } else {
    lost = SkipLapped(*c.own, at, cap, w);
  }
  g_lost[client][channel] = {lost, g_serial[client]};
  const bool wraps = count > cap - at.pos;
  if (wraps) ++at.lap;
  at.pos = kx::CopyOut(c.ring, at.pos, dest, count);
  PutReadAt(*c.own, at);
  return wraps ? at.pos : count;
}

long long KX_GetLostValues(KXCLIENT client, int channel) {
  if (!kx::ValidClient(client) || channel < 0 || channel >= kx::Channels()) return 0;
  const LostValues& lost = g_lost[client][channel];
  return lost.serial == g_serial[client] ? lost.count : 0;
}

extern "C" int EX_GetDataAvailable(int client) {
  if (!kx::ValidClient(client)) return 0;
  Freeze(client);
  int least = kx::kNoMoreData;
  const std::int32_t n = kx::Channels();
  for (std::int32_t i = 0; i < n; ++i) least = std::min(least, Available(client, i));
  return least;
}

extern "C" int EX_GetData(int client, int channel, void* dest, int count) {
  ReadFrozen(client, channel, dest, count);
  return 0;
}

extern "C" long long EX_GetDataLost(int client, int channel) {
  return KX_GetLostValues(static_cast<KXCLIENT>(client), channel);
}

// ---- command text, command slot, state text ----

void KX_WriteCommand(const char* text) {
  if (Header()) kx::PutText(Header()->szCommand, text);
}
extern "C" const char* KX_ReadCommand(void) {
  return Header() ? kx::ShowText<4>(Header()->szCommand) : nullptr;
}

// Taking the slot is one compare-and-swap, so two programs never both believe they got it.
bool KX_SetCommand(ECOMMAND command) {
  if (!Header()) return false;
  std::int32_t empty = 0;
  return std::atomic_ref<std::int32_t>(Header()->eCommand)
      .compare_exchange_strong(empty, static_cast<std::int32_t>(command));
}
ECOMMAND KX_GetCommand() {
  return Header() ? static_cast<ECOMMAND>(Load(Header()->eCommand)) : ECOMMAND_NONE;
}
bool KX_IsCommandDone() { return !Header() || Load(Header()->eCommand) == 0; }
void KX_QuitCommand() {
  if (Header()) Store(Header()->eCommand, std::int32_t{0});
}

void KX_SetState(const char* text) {
  if (Header()) kx::PutText(Header()->szState, text);
}
const char* KX_GetState() { return Header() ? kx::ShowText<5>(Header()->szState) : nullptr; }

// ---- analog outputs ----

void KX_Analogout(int index, double volts) {
  if (!ValidOut(index)) return;
  Store(Header()->dAnalogOut[index], volts);
  Store(Header()->bAnalogOutNew[index], std::uint8_t{1}, std::memory_order_release);
}

bool KX_AnalogoutState(int index) {
  return ValidOut(index) && Load(Header()->bAnalogOutNew[index], std::memory_order_acquire) != 0;
}

// The flag is cleared before the value is taken: a value set in between is taken now and
// flagged again, never lost.
double KX_AnalogoutGet(int index) {
  if (!ValidOut(index)) return 0.0;
  std::atomic_ref<std::uint8_t>(Header()->bAnalogOutNew[index]).exchange(0);
  const double volts = Load(Header()->dAnalogOut[index], std::memory_order_seq_cst);
  // The bytes are anyone's: what is no number sets no output.
  return std::isfinite(volts) ? volts : 0.0;
}

// ---- blob ----

void KX_WriteBlob(const void* source, int offset, int length) {
  if (!ValidBlob(offset, length) || length == 0 || !source) return;
  std::memcpy(g_link.blob + offset, source, static_cast<std::size_t>(length));
}

void KX_ReadBlob(void* dest, int offset, int length) {
  if (!ValidBlob(offset, length) || length == 0 || !dest) return;
  std::memcpy(dest, g_link.blob + offset, static_cast<std::size_t>(length));
}

// ---- the two exported names that carry nothing ----

CKXDLL::CKXDLL() = default;
CKXDLL& CKXDLL::operator=(const CKXDLL&) = default;
int nKXDLL = 0;

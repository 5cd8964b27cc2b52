// The exported functions of the link, apart from the outside programs' commands to the
// recorder (ExCommand.cpp). Arguments that would reach outside the mappings (channel,
// client, analog-output index, blob range, a count above the ring's capacity) make a
// call do nothing and give 0, whoever passes them: every program shares these bytes.
#include "KXDLL.h"

#include <algorithm>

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

void Freeze(int client) {
  if (!kx::ValidClient(client)) return;
  const std::int32_t n = kx::Channels();
  KXCHANNEL* writer = g_link.table;
  KXCHANNEL* own = g_link.table + static_cast<std::int64_t>(client) * n;
  for (std::int32_t i = 0; i < n; ++i) {
    Store(own[i].nFrozenWritePos, Load(writer[i].nWritePos, std::memory_order_acquire));
    Store(own[i].nFrozenReadPos, Load(own[i].nReadPos));
  }
}

int Available(int client, int channel) {
  KXCHANNEL* rec = kx::Record(client, channel);
  kx::Ring ring;
  if (!rec || !kx::GetRing(*rec, ring)) return 0;
  const std::int32_t fw = Load(rec->nFrozenWritePos);
  const std::int32_t fr = Load(rec->nFrozenReadPos);
  if (!ring.Holds(fw) || !ring.Holds(fr)) return 0;
  return kx::Distance(fr, fw, ring.cap);
}

void ReadFrozen(int client, int channel, void* dest, int count) {
  KXCHANNEL* rec = kx::Record(client, channel);
  kx::Ring ring;
  if (!rec || !kx::GetRing(*rec, ring) || !ring.Fits(count) || (!dest && count > 0)) return;
  // Every read of one freeze starts again at the frozen read position, so several views
  // of one channel all receive the same values.
  const std::int32_t r = Load(rec->nFrozenReadPos);
  if (!ring.Holds(r)) return;
  Store(rec->nReadPos, kx::CopyOut(ring, r, dest, count));
}

void Write(int channel, const void* values, int count) {
  KXCHANNEL* rec = kx::Record(0, channel);
  kx::Ring ring;
  if (!rec || !kx::GetRing(*rec, ring) || !ring.Fits(count) || (!values && count > 0)) return;
  const std::int32_t w = Load(rec->nWritePos);
  if (!ring.Holds(w)) return;
  // The values are stored before the position that makes them visible.
  Store(rec->nWritePos, kx::CopyIn(ring, w, values, count), std::memory_order_release);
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
  const std::int32_t cap = kx::Capacity(count);
  Store(h->nChannels, count);
  kx::RefreshPointers();
  const std::int64_t area = g_link.samples - g_link.base;
  for (std::int32_t i = 0; i < count; ++i) {
    const auto offset = static_cast<std::int32_t>(area + static_cast<std::int64_t>(i) * cap * 4);
    for (int k = 0; k < kx::kClients; ++k) {
      KXCHANNEL& rec = g_link.table[static_cast<std::int64_t>(k) * count + i];
      Store(rec.nRingOffset, offset);
      Store(rec.nCapacity, cap);
      Store(rec.nWritePos, 0);
      Store(rec.nReadPos, 0);
    }
  }
}

void KX_SetXUnit(const char* unit) {
  if (Header()) kx::PutText(Header()->szXUnit, unit);
}
const char* KX_GetXUnit() { return Header() ? Header()->szXUnit : nullptr; }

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

int KX_GetNrOfChan() { return Header() ? Load(Header()->nChannels) : 0; }
extern "C" int EX_GetChannelCount(void) { return KX_GetNrOfChan(); }

const char* KX_GetChanName(int channel) {
  KXCHANNEL* rec = kx::Record(0, channel);
  return rec ? rec->szName : nullptr;
}
const char* KX_GetChanMstnr(int channel) {
  KXCHANNEL* rec = kx::Record(0, channel);
  return rec ? rec->szMstnr : nullptr;
}
const char* KX_GetChanUnit(int channel) {
  KXCHANNEL* rec = kx::Record(0, channel);
  return rec ? rec->szUnit : nullptr;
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
  KXCHANNEL* rec = kx::Record(0, channel);
  kx::Ring ring;
  if (!rec || !value || !kx::GetRing(*rec, ring)) return;
  std::int32_t w = Load(rec->nWritePos);
  if (!ring.Holds(w)) return;
  // A ring filled to its end wraps at the next write.
  if (w == ring.cap) w = 0;
  std::memcpy(ring.data + w, value, 4);
  Store(rec->nWritePos, w + 1, std::memory_order_release);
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
  KXCHANNEL* rec = kx::Record(client, channel);
  kx::Ring ring;
  if (!rec || !kx::GetRing(*rec, ring) || !ring.Fits(count) || (!dest && count > 0)) return 0;
  const std::int32_t fw = Load(rec->nFrozenWritePos);
  if (!ring.Holds(fw)) return 0;
  std::int32_t start = (fw - count) % ring.cap;
  if (start < 0) start += ring.cap;
  kx::CopyOut(ring, start, dest, count);
  // Everything older than the newest values is skipped.
  Store(rec->nReadPos, fw);
  return 0;
}

int KX_CheckChanEx(KXCLIENT client, int channel) {
  KXCHANNEL* writer = kx::Record(0, channel);
  KXCHANNEL* own = kx::Record(client, channel);
  kx::Ring ring;
  if (!writer || !own || !kx::GetRing(*own, ring)) return 0;
  const std::int32_t w = Load(writer->nWritePos, std::memory_order_acquire);
  const std::int32_t r = Load(own->nReadPos);
  if (!ring.Holds(w) || !ring.Holds(r)) return 0;
  return kx::Distance(r, w, ring.cap);
}

void KX_ResetBuffer(KXCLIENT client, int channel) {
  if (!kx::ValidClient(client)) return;
  const std::int32_t n = kx::Channels();
  const std::int32_t first = channel == -1 ? 0 : channel;
  const std::int32_t last = channel == -1 ? n - 1 : channel;
  if (first < 0 || last >= n) return;
  for (std::int32_t i = first; i <= last; ++i)
    Store(kx::Record(client, i)->nReadPos, Load(kx::Record(0, i)->nWritePos));
}

// Gives count when the read did not wrap, else the number of values taken from the
// start of the ring.
int KX_ReadChanEx(KXCLIENT client, int channel, void* dest, int count, int newest) {
  KXCHANNEL* writer = kx::Record(0, channel);
  KXCHANNEL* own = kx::Record(client, channel);
  kx::Ring ring;
  if (!writer || !own || !kx::GetRing(*own, ring) || !ring.Fits(count) || (!dest && count > 0))
    return 0;
  const std::int32_t w = Load(writer->nWritePos, std::memory_order_acquire);
  std::int32_t r = Load(own->nReadPos);
  if (newest == 1) {
    r = w - count;
    if (r < 0) r += ring.cap;
  }
  if (!ring.Holds(w) || !ring.Holds(r)) return 0;
  const bool wraps = count > ring.cap - r;
  const std::int32_t next = kx::CopyOut(ring, r, dest, count);
  Store(own->nReadPos, next);
  return wraps ? next : count;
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

// ---- command text, command slot, state text ----

void KX_WriteCommand(const char* text) {
  if (Header()) kx::PutText(Header()->szCommand, text);
}
extern "C" const char* KX_ReadCommand(void) { return Header() ? Header()->szCommand : nullptr; }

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
const char* KX_GetState() { return Header() ? Header()->szState : nullptr; }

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
  return Load(Header()->dAnalogOut[index], std::memory_order_seq_cst);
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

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

// What a client of this process knows about its reading of one channel, beyond the read
// position in the mapping: how many values it has taken since the layout, which the ring's
// positions cannot tell once the writer has run a whole ring ahead. The frozen positions
// of the last freeze count from here too (the mapping's copies are for everyone to see),
// so that what another process writes into them meanwhile cannot move a read.
struct ReadState {
  std::int64_t read = 0;        // values taken or skipped since the layout
  std::int64_t frozenRead = 0;  // read at the last freeze
  std::int64_t lost = 0;        // values lost directly before those of the last freeze or live read
  std::int32_t readPos = 0;     // where read lies in the ring (the same place modulo the capacity)
  std::int32_t frozenReadPos = 0;
  std::int32_t frozenWritePos = 0;
  std::int32_t cap = 0;      // the ring's capacity they count in
  std::uint32_t layout = 0;  // the layout count they belong to, plus 1; 0 before the first use
};

// Zero pages until a client of this process uses them.
ReadState g_read[kx::kClients][kx::kMaxChannels];

std::uint32_t LayoutCount() {
  return Header() ? Load(Header()->nLayoutCount, std::memory_order_acquire) : 0;
}

// Brings st in line with the mapping when the client's read position there is not the one
// st knows (a new publication reset it, another process reads as this client, or it was
// damaged), st belongs to another layout, or the writer went back: from the read position
// in the mapping, assuming the writer has not lapped it. A read position of 0 is the
// layout's own: nothing was read since, however much was written.
void Adopt(ReadState& st, const kx::Chan& c, std::int32_t w, std::int64_t written) {
  const std::uint32_t layout = LayoutCount() + 1;
  std::int32_t r = Load(c.own->nReadPos);
  if (st.layout == layout && st.cap == c.ring.cap && st.read <= written && r == st.readPos) return;
  if (!c.ring.Holds(r)) {
    // No sense in it: nothing new, and the client's position is mended, so that the next
    // call finds its own again.
    r = w;
    Store(c.own->nReadPos, r);
  }
  st.readPos = r;
  st.read = r == 0 ? 0 : written - kx::Distance(r, w, c.ring.cap);
  st.cap = c.ring.cap;
  st.layout = layout;
}

// When the writer has gone on by more than the ring holds since st's read position, skips
// to the oldest value the ring still holds and gives the count lost; else 0.
std::int64_t SkipLapped(ReadState& st, const kx::Chan& c, std::int32_t w, std::int64_t written) {
  const std::int64_t behind = written - st.read;
  if (behind == kx::Distance(st.readPos, w, c.ring.cap)) return 0;
  // The value at w is the oldest held and the next the writer overwrites: it goes too.
  const std::int32_t keep = c.ring.cap - 1;
  st.read = written - keep;
  st.readPos = w < c.ring.cap ? w + 1 : 1;
  Store(c.own->nReadPos, st.readPos);
  return std::max<std::int64_t>(behind - keep, 0);
}

void Freeze(int client) {
  if (!kx::ValidClient(client)) return;
  const std::int32_t n = kx::Channels();
  for (std::int32_t i = 0; i < n; ++i) {
    ReadState& st = g_read[client][i];
    kx::Chan c;
    std::int32_t w = 0;
    std::int64_t written = 0;
    st.lost = 0;
    if (!kx::GetChan(client, i, c) || !kx::WriterAt(c, w, written)) {
      st.frozenReadPos = st.frozenWritePos = st.readPos;  // nothing new
      continue;
    }
    Adopt(st, c, w, written);
    st.lost = SkipLapped(st, c, w, written);
    st.frozenRead = st.read;
    st.frozenReadPos = st.readPos;
    st.frozenWritePos = w;
    Store(c.own->nFrozenWritePos, w);
    Store(c.own->nFrozenReadPos, st.readPos);
  }
}

int Available(int client, int channel) {
  kx::Chan c;
  if (!kx::GetChan(client, channel, c)) return 0;
  const ReadState& st = g_read[client][channel];
  if (!c.ring.Holds(st.frozenWritePos) || !c.ring.Holds(st.frozenReadPos)) return 0;
  return kx::Distance(st.frozenReadPos, st.frozenWritePos, c.ring.cap);
}

void ReadFrozen(int client, int channel, void* dest, int count) {
  kx::Chan c;
  if (!kx::GetChan(client, channel, c) || !c.ring.Fits(count) || (!dest && count > 0)) return;
  ReadState& st = g_read[client][channel];
  // Every read of one freeze starts again at the frozen read position, so several views
  // of one channel all receive the same values.
  if (!c.ring.Holds(st.frozenReadPos)) return;
  st.readPos = kx::CopyOut(c.ring, st.frozenReadPos, dest, count);
  st.read = st.frozenRead + count;
  Store(c.own->nReadPos, st.readPos);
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
      if (k == 0) Store(rec.nWriteLapPos, std::uint64_t{0});
    }
  }
  Store(h->nChannels, count, std::memory_order_release);
  std::atomic_ref<std::uint32_t>(h->nLayoutCount).fetch_add(1, std::memory_order_acq_rel);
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
  if (value) Write(channel, value, 1);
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
  kx::Chan c;
  if (!kx::GetChan(client, channel, c) || !c.ring.Fits(count) || (!dest && count > 0)) return 0;
  ReadState& st = g_read[client][channel];
  const std::int32_t fw = st.frozenWritePos;
  if (!c.ring.Holds(fw) || !c.ring.Holds(st.frozenReadPos)) return 0;
  std::int32_t start = (fw - count) % c.ring.cap;
  if (start < 0) start += c.ring.cap;
  kx::CopyOut(c.ring, start, dest, count);
  // Everything older than the newest values is skipped (on purpose: nothing lost).
  st.read = st.frozenRead + kx::Distance(st.frozenReadPos, fw, c.ring.cap);
  st.readPos = fw;
  Store(c.own->nReadPos, fw);
  return 0;
}

int KX_CheckChanEx(KXCLIENT client, int channel) {
  kx::Chan c;
  std::int32_t w = 0;
  std::int64_t written = 0;
  if (!kx::GetChan(client, channel, c) || !kx::WriterAt(c, w, written)) return 0;
  ReadState& st = g_read[client][channel];
  Adopt(st, c, w, written);
  const std::int32_t d = kx::Distance(st.readPos, w, c.ring.cap);
  // Lapped: what the next read can still take.
  return written - st.read == d ? d : c.ring.cap - 1;
}

void KX_ResetBuffer(KXCLIENT client, int channel) {
  if (!kx::ValidClient(client)) return;
  const std::int32_t n = kx::Channels();
  const std::int32_t first = channel == -1 ? 0 : channel;
  const std::int32_t last = channel == -1 ? n - 1 : channel;
  if (first < 0 || last >= n) return;
  const std::uint32_t layout = LayoutCount() + 1;
  for (std::int32_t i = first; i <= last; ++i) {
    kx::Chan c;
    std::int32_t w = 0;
    std::int64_t written = 0;
    if (!kx::GetChan(client, i, c) || !kx::WriterAt(c, w, written)) continue;
    ReadState& st = g_read[client][i];
    st.read = written;
    st.readPos = w;
    st.cap = c.ring.cap;
    st.layout = layout;
    st.lost = 0;
    Store(c.own->nReadPos, w);
  }
}

// Gives count when the read did not wrap, else the number of values taken from the
// start of the ring.
int KX_ReadChanEx(KXCLIENT client, int channel, void* dest, int count, int newest) {
  kx::Chan c;
  std::int32_t w = 0;
  std::int64_t written = 0;
  if (!kx::GetChan(client, channel, c) || !c.ring.Fits(count) || (!dest && count > 0) ||
      !kx::WriterAt(c, w, written))
    return 0;
  ReadState& st = g_read[client][channel];
  Adopt(st, c, w, written);
  st.lost = 0;
  if (newest == 1) {
    st.readPos = w - count;
    if (st.readPos < 0) st.readPos += c.ring.cap;
    st.read = written - count;
  } else {
    st.lost = SkipLapped(st, c, w, written);
  }
  const bool wraps = count > c.ring.cap - st.readPos;
  st.readPos = kx::CopyOut(c.ring, st.readPos, dest, count);
  st.read += count;
  Store(c.own->nReadPos, st.readPos);
  return wraps ? st.readPos : count;
}

long long KX_GetLostValues(KXCLIENT client, int channel) {
  if (!kx::ValidClient(client) || channel < 0 || channel >= kx::Channels()) return 0;
  return g_read[client][channel].lost;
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

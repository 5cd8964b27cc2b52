/*
 * Buffers the link's values once per cycle and hands them to several readers, each at its own
 * pace. Freeze raises the cycle number, drops values no longer needed, freezes the link and reads
 * what is new; Defrost ends the cycle. Values carry running numbers: a channel holds those from
 * base up to, but not including, End(), and a reader's claim holds the number it takes next. The
 * reading methods of CSnapshotReader go through Touch, which creates or renews the claim and so
 * keeps untaken values for the next cycle.
 */
#include "ChannelSnapshot.h"

#include <algorithm>
#include <cstring>

#include "KXDLL.h"
#include "Log.h"

CChannelSnapshot::CChannelSnapshot(const CKanalInfoArray& list, int maxValues)
    : m_list(list), m_nMaxValues(std::max(maxValues, 1)) {}

CChannelSnapshot::~CChannelSnapshot() {
  LogLosses(nullptr);
  // Readers may outlive the snapshot: with a null pointer their Touch finds nothing and their
  // destructor does not unregister.
  for (CSnapshotReader* reader : m_readers) reader->m_pSnapshot = nullptr;
}

void CChannelSnapshot::Reset() {
  LogLosses(nullptr);
  for (Channel& ch : m_channels) {
    ch.values.clear();
    ch.base = ch.cycleStart = 0;
  }
  // Numbering restarts at 0, so old positions mean nothing now. The new generation makes Touch and
  // DropTaken treat existing claims as stale.
  ++m_nGeneration;
}

void CChannelSnapshot::DropTaken() {
  // Keep, per channel, what the readers of the previous cycle have not taken yet; claims
  // that were not used in the previous cycle lapse.
  const int n = GetChannelCount();
  m_keepFrom.resize(static_cast<std::size_t>(n));
  // Starting from End() means that a channel without a live claim is emptied completely.
  for (int c = 0; c < n; ++c)
    m_keepFrom[static_cast<std::size_t>(c)] = m_channels[static_cast<std::size_t>(c)].End();
  for (CSnapshotReader* reader : m_readers) {
    for (std::size_t i = 0; i < reader->m_claims.size();) {
      const CSnapshotReader::Claim& cl = reader->m_claims[i];
      // Freeze has already raised m_nCycle: when cycle 8 begins, a claim last used in 7 is live (7
      // + 1 >= 8), one from 6 is not.
      const bool live = cl.generation == m_nGeneration && cl.cycle + 1 >= m_nCycle &&
                        cl.linkChan >= 0 && cl.linkChan < n;
      if (!live) {
        // The last claim moves into slot i, so i must not advance.
        reader->RemoveClaim(i);
        continue;
      }
      const Channel& ch = m_channels[static_cast<std::size_t>(cl.linkChan)];
      std::int64_t& keep = m_keepFrom[static_cast<std::size_t>(cl.linkChan)];
      keep = std::min(keep, std::max(cl.position, ch.base));
      ++i;
    }
  }
  for (int c = 0; c < n; ++c) {
    Channel& ch = m_channels[static_cast<std::size_t>(c)];
    // The slowest reader decides: with base 100, End() 150 and claims at 120 and 140, 20 values go
    // and base becomes 120.
    const std::int64_t drop = m_keepFrom[static_cast<std::size_t>(c)] - ch.base;
    if (drop > 0) {
      ch.values.erase(ch.values.begin(), ch.values.begin() + drop);
      ch.base += drop;
    }
  }
}

std::int64_t CChannelSnapshot::ReadLink(int linkChan) {
  Channel& ch = m_channels[static_cast<std::size_t>(linkChan)];
  const int available = KX_CheckChan(KXCLIENT_DISPLAY, linkChan);
  // The link tells how many values it skipped because the display fell more than a ring
  // behind: they come before the new ones.
  const std::int64_t lost = std::max(KX_GetLostValues(KXCLIENT_DISPLAY, linkChan), 0LL);
  // Set before anything is appended, so it numbers the first new value; a gap moves it further on
  // below.
  ch.cycleStart = ch.End();
  if (available <= 0 && lost == 0) return 0;
  // Example with maxValues 1000: End() 500, lost 30 and available 1200 give keep 1000, skipped 200
  // and first 730, and 230 is returned. A reader waiting at 500 later finds base at 730 and so
  // learns of a gap of 230.
  if (available > m_nMaxValues || lost > 0) {
    // A gap: only the values after it (the newest maxValues of them), and what was kept
    // is older still. Numbering jumps over the gap, so that every reader finds it before
    // its next value.
    const int keep = std::min(std::max(available, 0), m_nMaxValues);
    const std::int64_t skipped = std::max(available, 0) - keep;
    m_nSkipped += skipped;
    m_nLinkLost = std::min<std::int64_t>(m_nLinkLost + lost, 1LL << 62);
    // (However much a damaged link claims, the numbers run on for ever.)
    const std::int64_t first = ch.End() + std::min<std::int64_t>(lost + skipped, 1LL << 32);
    // Older values still held are overwritten, because the numbers within a buffer must run
    // without a break.
    ch.values.resize(static_cast<std::size_t>(keep));
    if (skipped > 0)
      KX_ReadChanFromEnd(KXCLIENT_DISPLAY, linkChan, ch.values.data(), keep);
    else
      KX_ReadChan(KXCLIENT_DISPLAY, linkChan, ch.values.data(), keep);
    ch.base = ch.cycleStart = first;
    return lost + skipped;
  }
  const std::size_t old = ch.values.size();
  ch.values.resize(old + static_cast<std::size_t>(available));
  KX_ReadChan(KXCLIENT_DISPLAY, linkChan, ch.values.data() + old, available);
  // With maxValues 1000, 600 kept and 700 new values exceed the limit by 300. This is not reported
  // as a link loss; a reader left behind base counts it in Touch.
  const std::int64_t excess = static_cast<std::int64_t>(ch.values.size()) - m_nMaxValues;
  if (excess > 0) {
    // A reader fell behind: its oldest values go.
    ch.values.erase(ch.values.begin(), ch.values.begin() + excess);
    ch.base += excess;
  }
  return 0;
}

// Sums the losses of a stall per channel and writes the line once a cycle brings no loss. A null
// cycleLost counts as no loss for all channels, which flushes open sums before a reset, a new
// layout or destruction.
void CChannelSnapshot::LogLosses(const std::vector<std::int64_t>* cycleLost) {
  for (std::size_t c = 0; c < m_channels.size(); ++c) {
    Channel& ch = m_channels[c];
    const std::int64_t now = cycleLost && c < cycleLost->size() ? (*cycleLost)[c] : 0;
    if (now > 0 && cycleLost) {
      ch.lossRun = std::min<std::int64_t>(ch.lossRun + now, 1LL << 62);
      continue;
    }
    if (ch.lossRun == 0) continue;
    // The stall is over: one line for all it cost this channel.
    const CKanalInfo* entry = nullptr;
    // Several list entries can share a link channel; the first one found names it in the log.
    for (int i = 0; i < m_list.GetSize() && !entry; ++i)
      if (m_list[i].GetLinkChan() == static_cast<int>(c)) entry = &m_list[i];
    fw::LogLine(
        "display: link channel %d (Mnr \"%s\", \"%s\") lost %lld values: the display fell "
        "further behind the recorder than the link holds",
        static_cast<int>(c), entry ? entry->GetMnr().c_str() : "",
        entry ? entry->GetName().c_str() : "", static_cast<long long>(ch.lossRun));
    ch.lossRun = 0;
  }
}

void CChannelSnapshot::Freeze() {
  ++m_nCycle;
  int n = KX_GetNrOfChan();
  if (n < 0) n = 0;
  if (n != GetChannelCount()) {
    // A new channel layout: nothing of the old one counts any more.
    LogLosses(nullptr);
    m_channels.assign(static_cast<std::size_t>(n), Channel());
    ++m_nGeneration;
  }
  // Must come before the reading: a channel without a claim is dropped up to End(), which would
  // otherwise include the new values.
  DropTaken();
  KX_FreezeBuffers(KXCLIENT_DISPLAY);
  m_cycleLost.resize(static_cast<std::size_t>(n));
  for (int c = 0; c < n; ++c) m_cycleLost[static_cast<std::size_t>(c)] = ReadLink(c);
  LogLosses(&m_cycleLost);
}

void CChannelSnapshot::Defrost() { KX_DefrostBuffers(); }

// ---- CSnapshotReader --------------------------------------------------------------------

CSnapshotReader::CSnapshotReader(CChannelSnapshot& snapshot) : m_pSnapshot(&snapshot) {
  snapshot.m_readers.push_back(this);
}

CSnapshotReader::~CSnapshotReader() {
  if (!m_pSnapshot) return;
  auto& readers = m_pSnapshot->m_readers;
  readers.erase(std::remove(readers.begin(), readers.end(), this), readers.end());
}

// Fills the hole with the last claim instead of shifting the rest, and corrects that claim's slot.
// When i is itself the last, this is skipped, or its slot would be set again after being cleared.
void CSnapshotReader::RemoveClaim(std::size_t i) {
  m_slot[static_cast<std::size_t>(m_claims[i].listIndex)] = -1;
  if (i + 1 != m_claims.size()) {
    m_claims[i] = m_claims.back();
    m_slot[static_cast<std::size_t>(m_claims[i].listIndex)] = static_cast<int>(i);
  }
  m_claims.pop_back();
}

void CSnapshotReader::Reset() {
  m_claims.clear();
  m_slot.clear();
}

// The returned pointer leads into m_claims, so it holds only until a claim is added or removed.
CSnapshotReader::Claim* CSnapshotReader::Touch(int listIndex, CChannelSnapshot::Channel** channel) {
  if (!m_pSnapshot) return nullptr;
  CChannelSnapshot& snap = *m_pSnapshot;
  const CKanalInfo* entry = snap.m_list.Find(listIndex);
  if (!entry) return nullptr;
  const int c = entry->GetLinkChan();
  if (c < 0 || c >= snap.GetChannelCount()) return nullptr;
  CChannelSnapshot::Channel& ch = snap.m_channels[static_cast<std::size_t>(c)];
  const std::size_t index = static_cast<std::size_t>(listIndex);
  if (index >= m_slot.size()) m_slot.resize(index + 1, -1);
  Claim* cl;
  if (m_slot[index] < 0) {
    m_slot[index] = static_cast<int>(m_claims.size());
    // A new claim begins at cycleStart with gap 0, so a loss just before this cycle's values is
    // not reported to it.
    m_claims.push_back({listIndex, c, ch.cycleStart, snap.m_nCycle, snap.m_nGeneration, 0});
    cl = &m_claims.back();
  } else {
    cl = &m_claims[static_cast<std::size_t>(m_slot[index])];
    // A claim from before a reset, on another link channel, or one that lapsed starts
    // with the values new in this cycle.
    if (cl->generation != snap.m_nGeneration || cl->linkChan != c ||
        cl->cycle + 1 < snap.m_nCycle) {
      cl->linkChan = c;
      cl->generation = snap.m_nGeneration;
      cl->position = ch.cycleStart;
      cl->gap = 0;
    }
    cl->cycle = snap.m_nCycle;
  }
  // The buffer has moved past this reader. A claim at 500 with base at 730 adds 230 to both the
  // total and the gap, then continues at 730. Afterwards position lies within the buffer, which
  // the pointer arithmetic of the readers depends on.
  if (cl->position < ch.base) {
    m_nLost += ch.base - cl->position;
    cl->gap += ch.base - cl->position;
    cl->position = ch.base;
  }
  *channel = &ch;
  return cl;
}

int CSnapshotReader::CheckChan(int listIndex) {
  CChannelSnapshot::Channel* ch = nullptr;
  const Claim* cl = Touch(listIndex, &ch);
  return cl ? static_cast<int>(ch->End() - cl->position) : 0;
}

// Takes nothing, but renews the claim like a read; Consume then advances past what was used.
const float* CSnapshotReader::PeekChan(int listIndex, int* count) {
  CChannelSnapshot::Channel* ch = nullptr;
  const Claim* cl = Touch(listIndex, &ch);
  const int waiting = cl ? static_cast<int>(ch->End() - cl->position) : 0;
  if (count) *count = waiting;
  return waiting > 0 ? ch->values.data() + (cl->position - ch->base) : nullptr;
}

int CSnapshotReader::Consume(int listIndex, int count) {
  CChannelSnapshot::Channel* ch = nullptr;
  Claim* cl = Touch(listIndex, &ch);
  // Touch has already run, so even a call with count 0 keeps the waiting values for the next
  // cycle.
  if (!cl || count <= 0) return 0;
  const int taken = static_cast<int>(std::min<std::int64_t>(count, ch->End() - cl->position));
  cl->position += taken;
  return taken;
}

std::int64_t CSnapshotReader::TakeGap(int listIndex) {
  CChannelSnapshot::Channel* ch = nullptr;
  Claim* cl = Touch(listIndex, &ch);
  if (!cl) return 0;
  // Call this before ReadChan or Consume: they move position on without clearing gap, so its place
  // would no longer be known.
  const std::int64_t gap = cl->gap;
  cl->gap = 0;
  return gap;
}

int CSnapshotReader::ReadChan(int listIndex, float* destination, int count) {
  CChannelSnapshot::Channel* ch = nullptr;
  Claim* cl = Touch(listIndex, &ch);
  if (!cl || !destination || count <= 0) return 0;
  // The difference is at most maxValues, so it fits an int.
  const int taken = static_cast<int>(std::min<std::int64_t>(count, ch->End() - cl->position));
  if (taken > 0)
    std::memcpy(destination, ch->values.data() + (cl->position - ch->base),
                static_cast<std::size_t>(taken) * sizeof(float));
  cl->position += taken;
  return taken;
}

int CSnapshotReader::ReadChanFromEnd(int listIndex, float* destination, int count) {
  CChannelSnapshot::Channel* ch = nullptr;
  Claim* cl = Touch(listIndex, &ch);
  if (!cl) return 0;
  const std::int64_t end = ch->End();
  const int copied = destination && count > 0
                         ? static_cast<int>(std::min<std::int64_t>(count, end - cl->position))
                         : 0;
  if (copied > 0)
    std::memcpy(destination, ch->values.data() + (end - copied - ch->base),
                static_cast<std::size_t>(copied) * sizeof(float));
  // Moves to the end whatever was copied: with 50 waiting and count 10, the last 10 are copied and
  // 40 passed over. A null destination or a count of 0 discards all 50.
  cl->position = end;
  return copied;
}

CChannelSnapshot& GetCycleSnapshot() {
  // Built at the first call and shared by all callers from then on.
  static CChannelSnapshot snapshot(g_KanalListe);
  return snapshot;
}

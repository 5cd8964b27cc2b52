// The per-cycle snapshot of the link that every data window reads from.
//
// Once per 10 ms cycle the main frame calls Freeze: it freezes client 0 and reads every
// link channel once, all that arrived, into a buffer of its own, so that client 0's read
// positions then stand at the frozen write positions whatever the windows do. Each window
// (or any other consumer: a diagram, a calculated channel) owns a CSnapshotReader that
// keeps its own "taken up to" per channel. So within one cycle every reader receives
// every new value of each of its channels exactly once, in whatever order the readers
// run and however many values each takes; a reader that takes fewer finds the rest at
// its next read, in the next cycle too.
//
// Readers name channels by their index in the display channel list; the snapshot maps it
// to the entry's link channel, so several bit entries of one digital channel each receive
// all of its values.
//
// Values are kept only as long as a reader still needs them: a reader that read a
// channel in the previous cycle keeps what it left; one that skipped a whole cycle starts
// again with the values new in the current cycle. Per channel at most maxValues values
// are held; when more would be, the oldest go (a live display wants the newest).
//
// Values that never reach a reader (the display fell more than a ring behind the recorder
// and the link skipped them, or one cycle brought more than maxValues) leave a gap: each
// reader is told its size (TakeGap) where it lies, directly before the next value it
// takes, so that a trace can show the gap as a gap. The loss is logged once per channel
// and stall (when a cycle without loss follows, or the snapshot is reset).
//
// User-interface thread only, like the link's client 0.
#pragma once

#include <cstdint>
#include <vector>

#include "KanalInfo.h"

class CSnapshotReader;

class CChannelSnapshot {
public:
  // The line recorder and the FFT window read at most this many values per channel and tick.
  static constexpr int kDefaultMaxValues = 1000000;

  explicit CChannelSnapshot(const CKanalInfoArray& list = g_KanalListe,
                            int maxValues = kDefaultMaxValues);
  ~CChannelSnapshot();
  CChannelSnapshot(const CChannelSnapshot&) = delete;
  CChannelSnapshot& operator=(const CChannelSnapshot&) = delete;

  // Starts a cycle: drops what every reader has taken, freezes client 0 and reads the new
  // values of every link channel.
  void Freeze();
  // Ends the cycle.
  void Defrost();
  // Forgets every value and every reader's position: after the recorder published its
  // channels anew (code 11), values and link channel numbers of before no longer count.
  void Reset();

  const CKanalInfoArray& GetList() const { return m_list; }
  int GetMaxValues() const { return m_nMaxValues; }
  // Link channels at the last Freeze.
  int GetChannelCount() const { return static_cast<int>(m_channels.size()); }
  // Cycles frozen so far.
  unsigned GetCycle() const { return m_nCycle; }
  // Values that never reached a reader because one cycle brought more than maxValues.
  std::int64_t GetSkipped() const { return m_nSkipped; }
  // Values the link lost before the snapshot could read them, over all channels.
  std::int64_t GetLinkLost() const { return m_nLinkLost; }

private:
  friend class CSnapshotReader;
  // The values of one link channel, numbered from the start: values[0] is number base.
  struct Channel {
    std::vector<float> values;
    std::int64_t base = 0;
    std::int64_t cycleStart = 0;  // number of the first value new in this cycle
    std::int64_t lossRun = 0;     // lost in the cycles of the current stall, not yet logged
    std::int64_t End() const { return base + static_cast<std::int64_t>(values.size()); }
  };
  void DropTaken();
  // Reads the channel's new values; the count lost before them (0 when none).
  std::int64_t ReadLink(int linkChan);
  // Logs the loss of every channel whose stall has ended (all: of every channel).
  void LogLosses(const std::vector<std::int64_t>* cycleLost);

  const CKanalInfoArray& m_list;
  const int m_nMaxValues;
  std::vector<Channel> m_channels;
  std::vector<std::int64_t> m_keepFrom;  // per channel, during Freeze
  std::vector<CSnapshotReader*> m_readers;
  unsigned m_nCycle = 0;
  unsigned m_nGeneration = 1;
  std::int64_t m_nSkipped = 0;
  std::int64_t m_nLinkLost = 0;
  std::vector<std::int64_t> m_cycleLost;  // per channel, during Freeze
};

class CSnapshotReader {
public:
  explicit CSnapshotReader(CChannelSnapshot& snapshot);
  ~CSnapshotReader();
  CSnapshotReader(const CSnapshotReader&) = delete;
  CSnapshotReader& operator=(const CSnapshotReader&) = delete;

  // The values of list entry listIndex waiting for this reader (KX_CheckChan's role).
  // 0 for an index outside the list or an entry without a link channel.
  int CheckChan(int listIndex);
  // Copies up to count waiting values, oldest first, and takes them (KX_ReadChan's role).
  // Returns how many were copied: never more than wait, whatever count asks for.
  int ReadChan(int listIndex, float* destination, int count);
  // Copies the newest up to count waiting values and takes everything waiting
  // (KX_ReadChanFromEnd's role, for windows that show only the latest values).
  int ReadChanFromEnd(int listIndex, float* destination, int count);
  // The waiting values without copying; valid until the next Freeze or Reset.
  const float* PeekChan(int listIndex, int* count);
  // Takes up to count of the waiting values; returns how many.
  int Consume(int listIndex, int count);
  // The values lost directly before the next value waiting for this reader (a gap in the
  // channel), once: the next call gives 0 until there is a new gap.
  std::int64_t TakeGap(int listIndex);
  // Forgets every position (the window was reset): each channel starts again with the
  // values new in the current cycle.
  void Reset();
  // Values this reader missed: lost before the snapshot got them, or dropped because it
  // fell more than maxValues behind.
  std::int64_t GetLost() const { return m_nLost; }

private:
  friend class CChannelSnapshot;
  struct Claim {
    int listIndex;
    int linkChan;
    std::int64_t position;  // number of the next value to take
    unsigned cycle;         // the cycle it was last used in
    unsigned generation;
    std::int64_t gap;  // values lost directly before position, not yet taken
  };
  // The claim for the entry, brought up to date for this cycle; null when it has no values.
  Claim* Touch(int listIndex, CChannelSnapshot::Channel** channel);
  void RemoveClaim(std::size_t i);

  CChannelSnapshot* m_pSnapshot;
  std::vector<Claim> m_claims;
  std::vector<int> m_slot;  // list index -> position in m_claims, -1 for none
  std::int64_t m_nLost = 0;
};

// The process's snapshot over g_KanalListe: the main frame freezes and defrosts it once
// per cycle; every data window, diagram or calculated channel makes its CSnapshotReader on
// it. Readers must be gone before the program ends.
CChannelSnapshot& GetCycleSnapshot();

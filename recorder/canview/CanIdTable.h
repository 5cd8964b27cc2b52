// The CAN viewer's identifier table: one entry per identifier seen, with its newest frame
// (table mode) or its messages per second and the jitter of their spacing (statistics
// mode). Identifiers are compared by their low 29 bits, so the extended and the standard
// form of one number share an entry. The table holds at most kMaxIds identifiers; frames
// of further ones are counted as dropped. A frame whose identifier word is all ones marks
// an empty slot of the plug-in's buffer and is passed over.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "PluginApi.h"

struct CCANIdStat {
  std::uint32_t id = 0;  // the 29 identifier bits
  CCANFrame frame{};     // the newest frame of the identifier
  int count = 0;         // messages in the current one-second window
  bool hasLast = false;  // lastTime holds the previous message's stamp
  std::uint32_t lastTime = 0;
  std::int64_t largestGap = 0;  // spacing of consecutive messages, 10 us
  std::int64_t smallestGap = INT_MAX;
  int perSecond = 0;    // count of the last completed window
  double jitter = 0.0;  // (largest - smallest gap) x 0.01 ms of that window
};

class CCANIdTable {
public:
  static constexpr int kMaxIds = 8192;

  // Table mode: each frame's entry takes the frame (a new identifier gets an entry).
  void TakeNewest(const CCANFrame* frames, int n);
  // Statistics mode: each frame counts for its identifier and its spacing to the one
  // before updates the extreme gaps.
  void Count(const CCANFrame* frames, int n);
  // Ends the one-second window: messages per second and jitter of each entry, and a new
  // window begins (counts, gaps and previous stamps reset).
  void CloseWindow();
  // The statistics start afresh (the switch to statistics mode).
  void ResetStatistics();
  // No entry is left; the dropped count starts again.
  void Clear();
  // Entries by identifier, ascending.
  void Sort();

  int GetCount() const { return static_cast<int>(entries_.size()); }
  const CCANIdStat& At(int i) const { return entries_[static_cast<std::size_t>(i)]; }
  const CCANIdStat* Find(std::uint32_t id) const;
  // Frames of identifiers that found no room.
  std::int64_t GetDropped() const { return dropped_; }
  // The sum of the messages per second of the last window.
  int SumPerSecond() const;

  // The texts the window draws and the export writes.
  // Table mode row: time, identifier, data bytes.
  static std::string TimeText(const CCANIdStat& e);
  static std::string IdText(const CCANIdStat& e);
  static std::string ByteText(const CCANIdStat& e, int i);
  // Statistics row: "%9d ... %6d         %6.2f".
  static std::string StatisticsLine(const CCANIdStat& e);
  static std::string SumLine(int sum);
  // The export: table mode one line per entry with its data bytes; statistics mode one
  // line per entry and the sum line. Sorts the table first.
  std::string ExportText(int mode);

private:
  // The entry of the frame's identifier, made when new and there is room; null otherwise.
  CCANIdStat* Entry(const CCANFrame& f, bool& isNew);

  std::vector<CCANIdStat> entries_;
  std::unordered_map<std::uint32_t, int> index_;
  std::int64_t dropped_ = 0;
};

// The analog-output tick log: how many milliseconds passed between the analog-output codes
// of the broadcast message (50 to 65), for checking the timing of an outside program that
// drives the outputs. The display's start without storing (code 17) clears it, its stop
// (code 4) writes it to a file: the entries in order, 2 bytes each, little-endian, no
// header.
//
// The log holds at most kCapacity entries; once full it takes no more until it is
// cleared. Its memory grows with the entries (nothing is reserved before the first one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CAnalogOutTickLog {
public:
  static constexpr std::size_t kCapacity = 10'000'000;

  // Count 0, last tick 0.
  void Clear();
  // Stores the milliseconds since the last entry (low 16 bits) and makes tickNow the last
  // tick; false, and nothing stored, when the log is full.
  bool Append(std::uint32_t tickNow);
  std::size_t GetCount() const { return m_Entries.size(); }
  std::uint16_t GetEntry(std::size_t i) const { return i < m_Entries.size() ? m_Entries[i] : 0; }
  bool IsFull() const { return m_Entries.size() >= kCapacity; }

  // Writes the entries to path (created mode 0600, or truncated). A symbolic link or
  // anything but a regular file at path is refused, so the log never writes through a
  // link planted in its place. False with the reason.
  bool WriteFile(const std::string& path, std::string* reason = nullptr) const;
  // "AnalogOutTiming.bin" in the user's data folder (created when missing).
  static std::string DefaultPath(std::string* reason = nullptr);

private:
  std::vector<std::uint16_t> m_Entries;
  std::uint32_t m_nLastTick = 0;
};

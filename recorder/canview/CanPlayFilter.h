// What a replay sends: the identifier filter and the time window of the CAN viewer's
// settings, applied to the frames of a replay file before the replay starts.
//
// The filter text lists identifiers, one entry a line: a decimal number or 'x'/'X' and a
// hexadecimal one, optionally '-' and an end of either form ("170-200", "x640-x740").
// Blanks are ignored; ',' and ';' separate entries as line ends do. Anything else is
// refused with the place it stands at. Entries are kept as ranges, so a long range costs
// no more than one identifier.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PluginApi.h"

struct CCANIdRange {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
};

class CCANPlayFilter {
public:
  static constexpr std::size_t kMaxEntries = 2048;

  // The text without its blanks, as the settings keep it.
  static std::string RemoveBlanks(const std::string& text);
  // Parses the text; false with the reason (and no ranges) when it cannot be read.
  bool Parse(const std::string& text, std::string& reason);
  // The identifier word as stored: an extended identifier (bit 31) matches no entry.
  bool Contains(std::uint32_t idWord) const;
  const std::vector<CCANIdRange>& Ranges() const { return ranges_; }

  // Mode 1 keeps only the listed identifiers, mode 2 all but them, 0 every frame:
  // the others get the removed identifier word.
  void Apply(std::vector<CCANFrame>& frames, int mode) const;

private:
  std::vector<CCANIdRange> ranges_;
};

// A time-window text in seconds ('.' or ',' as the decimal separator); false when it is
// no number or negative.
bool ParseSeconds(const std::string& text, double& seconds);

// Keeps the frames from `from` to `to` seconds after the first frame (both included);
// times count on across a wrap of the 32-bit stamp.
void ApplyTimeWindow(std::vector<CCANFrame>& frames, double from, double to);

// The CAN viewer's record and replay files (".kcn"): the frames as the plug-in delivered
// them, one 20-byte CCANFrame after the other, no header. A file of n bytes holds n / 20
// frames; the bytes of a trailing partial frame are reported, never taken as a frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PluginApi.h"

// The largest replay file read into memory (ten million frames).
constexpr std::int64_t kMaxKcnBytes = 200LL * 1000 * 1000;

// The identifier word of a frame the replay filter removed.
constexpr std::uint32_t kRemovedFrameId = 0xFFFFFFFFu;

// The identifier without the extended flag: its low 29 bits.
inline std::uint32_t CanIdBits(std::uint32_t id) { return id & 0x1FFFFFFFu; }

// Reads the whole frames of a file. False with the reason when it cannot be read or is
// larger than maxBytes; leftover gets the bytes of a trailing partial frame.
bool ReadKcnFile(const std::string& path, std::vector<CCANFrame>& frames, std::int64_t& leftover,
                 std::string& reason, std::int64_t maxBytes = kMaxKcnBytes);

// The frames' time stamps as 64-bit ticks (10 us) after the first frame: each step is the
// 32-bit difference to the frame before, so a wrap of the 32-bit stamp goes on counting.
std::vector<std::uint64_t> UnwrapTimes(const std::vector<CCANFrame>& frames);

// The text file of a record file: its extension replaced by "txt" ("TXT" for "KCN"), or
// ".txt" appended when it has none. Only the file name's extension changes.
std::string KcnTextName(const std::string& path);

// One line of the text conversion: seconds since the first frame, the identifier's 29 bits
// in hexadecimal and decimal (followed by 'd'), the eight data bytes.
std::string KcnTextLine(double seconds, const CCANFrame& frame);

struct KcnConversion {
  std::int64_t frames = 0;
  std::int64_t leftover = 0;  // bytes of a trailing partial frame, not converted
};

// Writes the text lines of every whole frame of input into output. Refused (false, with
// the reason) when the input cannot be read, the output is the input itself or cannot be
// written. The input is read in pieces, so its size does not matter.
bool ConvertKcnToText(const std::string& input, const std::string& output, KcnConversion& result,
                      std::string& reason);

// Both paths name one file (the same path, or links to one file).
bool IsSameFile(const std::string& a, const std::string& b);

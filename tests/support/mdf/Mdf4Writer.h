// Writes MDF 4 files from the public format description, for the tests and the
// benchmark: sorted data groups of one channel group each, channels with any layout,
// conversions, and the record stream cut into DT and DZ blocks, straight at the data
// link, in DL lists or below an HL block. Streams may hold holes that are left sparse in
// the file, so that files beyond 4 GiB cost little disk.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mdftest {

// Values into records (byte offset, bit offset 0..7, bit count 1..64).
void PutBits(uint8_t* record, uint32_t byteOffset, int bitOffset, int bitCount, uint64_t value,
             bool bigEndian);
void PutFloat(uint8_t* record, uint32_t byteOffset, float value, bool bigEndian);
void PutDouble(uint8_t* record, uint32_t byteOffset, double value, bool bigEndian);

struct Mdf4Conversion {
  int type = -1;               // -1: no conversion block; 0 1:1; 1 linear; others as given
  std::vector<double> values;  // cc_val: linear {offset, factor}
  std::string unit;            // text of the conversion's unit block; none when empty
  int refLinks = 0;            // cc_ref links (to a text block), moving the data section
};

struct Mdf4Channel {
  std::string name;
  std::string unit;         // the channel's own unit block; none when empty
  uint8_t channelType = 0;  // 0 value, 2 master, 3 virtual master
  uint8_t syncType = 0;     // 1 time for masters
  uint8_t dataType = 0;
  uint8_t bitOffset = 0;
  uint32_t byteOffset = 0;
  uint32_t bitCount = 0;
  Mdf4Conversion conversion;
  int extraLinks = 0;  // further links after the eight of a channel (attachments)
};

struct Mdf4Block {
  enum Kind { DT, DZ, DZTransposed };
  Kind kind = DT;
  uint64_t bytes = 0;  // stream bytes it holds; 0 on the last block: the rest
};

struct Mdf4Group {
  std::vector<Mdf4Channel> channels;
  uint32_t dataBytes = 0;
  uint32_t invalBytes = 0;
  uint8_t recordIdSize = 0;
  int64_t cycleCount = -1;  // -1: the records the stream holds

  // The record stream: `data`; or, when streamLength is larger, data, a hole of zero
  // bytes (sparse in the file when it lies in DT blocks) and `tail` at the end; or, when
  // `generate` is set, streamLength bytes that it produces.
  std::string data;
  uint64_t streamLength = 0;
  std::string tail;
  std::function<void(uint64_t offset, uint8_t* out, size_t n)> generate;

  enum class Layout { Single, List, HeaderList };
  Layout layout = Layout::Single;  // Single: the one block at the data link
  std::vector<Mdf4Block> blocks;   // how the stream is cut; empty: see blockSize
  uint64_t blockSize = 0;          // with no blocks: blocks of this size (0: one block)
  Mdf4Block::Kind blockKind = Mdf4Block::DT;
  int blocksPerList = 0;  // data blocks per DL block (0: all in one)
  bool noData = false;    // data link 0
};

// A sorted file of these groups; false with the reason when writing fails.
bool WriteMdf4(const std::string& path, const std::vector<Mdf4Group>& groups,
               std::string* error = nullptr);

}  // namespace mdftest

// Test fixture: ".kdt" data files laid out byte by byte (lead block, samples in one of the
// three organisations, text header), for the data-file reader's tests and benchmark.
//
// A round-trip test does not care where its file came from: it asks a FileSource for a
// file of an organisation and compares what the reader delivers with the file's
// expectations. BytesSource lays the file out here; a source that records through the
// recorder's own writer returns the same WrittenFile and slots into the same tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kdt {

enum class Org { Linear, Compress1, Block };
const char* OrgName(Org org);

// The stored (raw) value of sample i of channel c: an integer for the integer codes, 0 or 1
// for packed bits.
using RawFn = std::function<double(int channel, std::int64_t i)>;

struct Channel {
  std::string name = "Channel";
  std::string unit = "V";
  std::string mnr = "1";
  int code = 1;            // 1 int16, 12 uint16, 10 int32, 13 uint32, 7 real, 11 real64,
                           // 8 packed bits (linear, compress1), 9 digital16 word
  std::uint16_t mask = 0;  // code 9
  double ampli = 1.0;
  double offset = 0.0;
  int divider = 1;                 // block files: the channel has F / divider values per block
  std::int64_t frames = 0;         // samples of the channel
  double interval = 0.001;         // seconds
  std::vector<std::string> lines;  // further lines of the channel block ("$von Ue1:-5")
};

struct Recording {
  Org org = Org::Block;
  int fileCode = 1;            // "typ:" of the header: 1 int16, 10 int32, 7 real ...
  int framesPerBlock = 16384;  // F of block files
  std::int64_t ptBlocks = 0;   // pre-trigger ring of block files
  std::int64_t ptReadPos = 0;
  std::int64_t ptFrames = 0;
  int runsPerBlock = 1000;               // compress1: runs in one block
  bool oldMagic = false;                 // "PELN" with a 32-bit header offset
  std::vector<std::string> headerLines;  // further file-level lines ("$Marke0:1:Start")
  std::vector<Channel> channels;
  RawFn raw;
};

// Writes the file block by block (files of several GiB never sit in memory). False when it
// cannot be written.
bool WriteKdt(const std::string& path, const Recording& rec);
// The file as bytes (small files).
std::string BuildKdt(const Recording& rec);
// The physical value the reader must deliver for sample i of channel c.
double Expected(const Recording& rec, int channel, std::int64_t i);

// The 32-byte lead block with the given header offset.
std::string LeadBlock(std::int64_t headerOffset, bool oldMagic = false);
// A little-endian value as bytes.
std::string Le16(std::int64_t v);
std::string Le32(std::int64_t v);

// What a round-trip test reads back.
struct ExpectedChannel {
  std::string name, unit, mnr;
  std::int64_t frames = 0;
  double interval = 0.0;
  std::function<double(std::int64_t i)> value;
};
struct WrittenFile {
  std::string path;  // empty when the source could not write it (reason in error)
  std::string error;
  std::vector<ExpectedChannel> channels;
};
using FileSource = std::function<WrittenFile(Org org, const std::string& folder)>;

// A recording of every sample kind the organisation holds: several codes, dividers, a
// pre-trigger ring for block files, lengths that end inside a block or a byte.
Recording StandardRecording(Org org);
WrittenFile Expectations(const Recording& rec, const std::string& path);
// Lays out StandardRecording(org) byte by byte.
WrittenFile BytesSource(Org org, const std::string& folder);

}  // namespace kdt

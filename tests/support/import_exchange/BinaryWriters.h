// Writers of the binary foreign formats with 16-bit (or 8-bit) samples: bus files, files
// with a 1024-byte ASCII header block, and RIFF WAVE files. Each builds the whole file in
// memory from a description; the fields a damaged-file test wants to spoil can be given
// explicitly.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace exchangefmt {

// The stored sample of channel c in frame i.
using SampleFn = std::function<int(int channel, std::int64_t frame)>;
// A deterministic pattern over the whole 16-bit range, different per channel.
int Pattern16(int channel, std::int64_t frame);
// The same within -128..127 (8-bit WAVE).
int Pattern8(int channel, std::int64_t frame);

// ---- bus files ----------------------------------------------------------------------------

// The foreign float of bus files for v (exact for values with up to 24 significant bits).
void PutForeignFloat(std::uint8_t* p, double v);

struct BusChannel {
  std::string name = "Ch";  // at most 8 bytes are stored
  std::string unit = "V";
  double f0 = 10.0, f1 = 0.0, f2 = 0.0, f3 = 1.0;
};

struct BusFile {
  std::vector<BusChannel> channels;
  std::int32_t framesPerBlock = 100;  // A
  std::int32_t blocks = 1;            // B
  std::int32_t intervals = 1000;      // N
  double intervalUnit = 1000.0;       // F: the interval is N x F ns
  std::int64_t gap = 0;               // bytes between the channel records and the data
  SampleFn sample = Pattern16;
  // Spoilt header words.
  std::optional<std::int32_t> dataStart, channelCount, framesPerBlockWord, blocksWord;
};

std::string BuildBus(const BusFile& file);
// What the reader must make of a channel: f3 x f0 / 32000 and f1 x f3 + f2.
double BusAmplification(const BusChannel& c);
double BusOffset(const BusChannel& c);

// ---- files with an ASCII header block ------------------------------------------------------

struct AsciiChannel {
  std::string name = "Ch";
  std::string unit = "V";
  std::optional<double> fullScale = 10.0;
};

struct AsciiHeaderFile {
  std::vector<AsciiChannel> channels;
  std::int64_t samples = 250;  // "HISTORY LENGTH=" (per channel)
  int samplesPerFrame = 100;   // FR
  int headerSize = 1024;       // "HEADER SIZE="
  int channelHeaderSize = 256;
  int frameHeaderSize = 28;
  double interval = 0.001;
  std::string channelsText;  // "CHANNELS=" value; empty: the channel count
  // The keys in an order that makes "HEADER SIZE=" first occur inside the longer keys.
  bool longKeysFirst = false;
  std::string extraEntries;  // entries at the start of the header block
  SampleFn sample = Pattern16;
  // FR written into frame f (spoilt frame headers); none: samplesPerFrame.
  std::function<int(std::int64_t frame)> frameFr;
};

std::string BuildAsciiHeader(const AsciiHeaderFile& file);
// full scale / 16348 (the maker's step); 1 without a full scale.
double AsciiAmplification(const AsciiChannel& c);

// ---- WAVE files ----------------------------------------------------------------------------

struct WaveChunk {
  std::string id;    // four characters
  std::string body;  // an odd size gets its pad byte
};

struct WaveFile {
  int channels = 2;
  int bits = 16;
  std::uint32_t rate = 48000;
  std::int64_t frames = 100;
  int formatTag = 1;
  std::string fmtExtra;                   // bytes of the "fmt " chunk beyond its first 16
  std::vector<WaveChunk> before;          // chunks between "fmt " and "data"
  std::vector<WaveChunk> after;           // chunks behind "data"
  std::optional<std::uint32_t> dataSize;  // spoilt data size
  SampleFn sample;                        // none: Pattern16 or Pattern8
};

std::string BuildWave(const WaveFile& file);

}  // namespace exchangefmt

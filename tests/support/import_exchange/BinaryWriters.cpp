// Bus, ASCII-header and WAVE files laid out byte by byte.
#include "BinaryWriters.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace exchangefmt {

namespace {

// Most significant byte first: 0x01020304 is stored as 01 02 03 04. It overwrites bytes in place,
// so s must already reach at + 4.
void Put32Be(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// Low byte first. The cast keeps the two's complement bits, so -2 becomes FE FF.
void Append16(std::string& s, int v) {
  const auto u = static_cast<std::uint16_t>(v);
  s += static_cast<char>(u & 0xFF);
  s += static_cast<char>(u >> 8);
}

void Append32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
}

// Seventeen significant digits let a double be read back exactly; 0.1 is written as
// 0.10000000000000001.
std::string Number(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

void AppendChunk(std::string& s, const WaveChunk& c) {
  // A longer id is cut but a shorter one is not padded, and would shift the size field; id needs
  // four characters.
  s += c.id.substr(0, 4);
  // The size leaves out the pad byte: a body of 5 bytes says 5 and occupies 6.
  Append32(s, static_cast<std::uint32_t>(c.body.size()));
  s += c.body;
  if (c.body.size() % 2) s += '\x7f';  // the pad byte: never read as a chunk head
}

}  // namespace

int Pattern16(int channel, std::int64_t frame) {
  // Unsigned arithmetic wraps without undefined behaviour, and the upper 16 bits become the
  // sample. Frame 1 of channel 0 gives 0x9E37, which reads as -25033.
  const std::uint32_t x = static_cast<std::uint32_t>(frame) * 2654435761u +
                          static_cast<std::uint32_t>(channel) * 40503u + 12345u;
  return static_cast<std::int16_t>(x >> 16);
}

int Pattern8(int channel, std::int64_t frame) {
  // Keeps the high byte with its sign: -25033 (0x9E37) becomes -98 (0x9E).
  return static_cast<std::int8_t>(Pattern16(channel, frame) >> 8);
}

// ---- bus files ----------------------------------------------------------------------------

void PutForeignFloat(std::uint8_t* p, double v) {
  std::memset(p, 0, 4);
  // Zero has no fraction in [0.5, 1), so it stays four zero bytes.
  if (v == 0.0) return;
  int e = 0;
  const double frac = std::frexp(std::fabs(v), &e);  // [0.5, 1)
  auto m = static_cast<std::uint32_t>(std::lround(frac * 16777216.0));
  // Rounding can reach 2^24, which no longer fits three bytes; halving it and raising the exponent
  // keeps the value.
  if (m >= 16777216u) {
    m >>= 1;
    ++e;
  }
  p[0] = static_cast<std::uint8_t>(m >> 16);
  p[1] = static_cast<std::uint8_t>(m >> 8);
  p[2] = static_cast<std::uint8_t>(m);
  // Sign in the top bit, exponent plus 64 below it. For 1000 the fraction is 0.9765625 and the
  // exponent 10, giving FA 00 00 4A; -1000 ends in CA.
  p[3] = static_cast<std::uint8_t>(((v < 0) ? 0x80 : 0) | ((e + 64) & 0x7F));
}

// With the default factors this is 10 / 32000, so a stored 32000 means 10.
double BusAmplification(const BusChannel& c) { return c.f3 * c.f0 / 32000.0; }
double BusOffset(const BusChannel& c) { return c.f1 * c.f3 + c.f2; }

std::string BuildBus(const BusFile& f) {
  const std::size_t n = f.channels.size();
  // 180 header bytes and 80 per channel: two channels without a gap put the data at 340. The zero
  // fill also pads short names and units.
  std::string s(180 + 80 * n, '\0');
  const std::int64_t dataStart = static_cast<std::int64_t>(s.size()) + f.gap;
  // A spoilt word replaces only what the header says; the data stays where the real sizes put it.
  Put32Be(s, 0,
          static_cast<std::uint32_t>(f.dataStart.value_or(static_cast<std::int32_t>(dataStart))));
  Put32Be(s, 4, static_cast<std::uint32_t>(f.channelCount.value_or(static_cast<std::int32_t>(n))));
  Put32Be(s, 8, 0xDEADBEEF);  // words the reader does not use
  Put32Be(s, 12, static_cast<std::uint32_t>(f.framesPerBlockWord.value_or(f.framesPerBlock)));
  Put32Be(s, 16, static_cast<std::uint32_t>(f.blocksWord.value_or(f.blocks)));
  Put32Be(s, 20, static_cast<std::uint32_t>(f.intervals));
  PutForeignFloat(reinterpret_cast<std::uint8_t*>(s.data()) + 36, f.intervalUnit);
  for (std::size_t i = 0; i < n; ++i) {
    auto* r = reinterpret_cast<std::uint8_t*>(s.data()) + 180 + 80 * i;
    const BusChannel& c = f.channels[i];
    PutForeignFloat(r + 0, c.f0);
    PutForeignFloat(r + 4, c.f1);
    PutForeignFloat(r + 8, c.f2);
    PutForeignFloat(r + 12, c.f3);
    std::memcpy(r + 16, c.name.data(), std::min<std::size_t>(c.name.size(), 8));
    // At most 43 bytes end at offset 66 of the record, so byte 67 stays zero as a terminator
    // before the filler.
    std::memcpy(r + 24, c.unit.data(), std::min<std::size_t>(c.unit.size(), 43));
    std::memset(r + 68, 0x55, 12);  // not used
  }
  s.append(static_cast<std::size_t>(f.gap), '\x11');
  // Counted from the real block values, not the spoilt words, and widened to 64 bits before
  // multiplying.
  const std::int64_t frames = static_cast<std::int64_t>(f.framesPerBlock) * f.blocks;
  s.reserve(s.size() + static_cast<std::size_t>(frames) * n * 2);
  for (std::int64_t i = 0; i < frames; ++i)
    for (std::size_t c = 0; c < n; ++c) Append16(s, f.sample(static_cast<int>(c), i));
  return s;
}

// ---- files with an ASCII header block ------------------------------------------------------

double AsciiAmplification(const AsciiChannel& c) {
  return c.fullScale ? *c.fullScale / 16348.0 : 1.0;
}

std::string BuildAsciiHeader(const AsciiHeaderFile& f) {
  const int n = static_cast<int>(f.channels.size());
  const std::string channels = f.channelsText.empty() ? std::to_string(n) : f.channelsText;
  std::string block;
  const std::string headerSize = "HEADER SIZE=" + std::to_string(f.headerSize) + "\r\n";
  const std::string sizes = "CHANNEL HEADER SIZE=" + std::to_string(f.channelHeaderSize) +
                            "\r\nFRAME HEADER SIZE=" + std::to_string(f.frameHeaderSize) + "\r\n";
  block += "FILE TYPE=ACQ\r\n";
  block += f.extraEntries;
  if (f.longKeysFirst)
    block += sizes + headerSize;
  else
    block += headerSize + sizes;
  block += "CHANNELS=" + channels + "\r\n";
  block += "HISTORY LENGTH=" + std::to_string(f.samples) + "\r\n";
  block += "SAMPLE INTERVAL=" + Number(f.interval) + "\r\n";
  // Pads the entries with zeros to 1024 bytes; anything beyond is cut off, which limits
  // extraEntries.
  block.resize(1024, '\0');
  std::string s = block;
  s.resize(static_cast<std::size_t>(f.headerSize), '\0');
  for (const AsciiChannel& c : f.channels) {
    // The explicit length 2 keeps the zero byte, at which a plain literal would end.
    std::string h = "CHANNEL NAME=" + c.name + std::string("\r\0", 2) + "UNITS=" + c.unit +
                    std::string("\r\0", 2);
    if (c.fullScale) h += "FULL SCALE=" + Number(*c.fullScale) + std::string("\r\0", 2);
    h.resize(static_cast<std::size_t>(f.channelHeaderSize), '\0');
    s += h;
  }
  const int fr = f.samplesPerFrame;
  // Rounds up: 250 samples at 100 per frame make 3 frames, the last filled with 50 zeros per
  // channel.
  const std::int64_t frames = fr > 0 ? (f.samples + fr - 1) / fr : 0;
  for (std::int64_t frame = 0; frame < frames; ++frame) {
    std::string h(static_cast<std::size_t>(f.frameHeaderSize), '\0');
    // A spoilt count changes only this header field; the frame still carries fr samples per
    // channel.
    const int written = f.frameFr ? f.frameFr(frame) : fr;
    for (int i = 0; i < 4 && i < f.frameHeaderSize; ++i) h[i] = static_cast<char>(frame >> (8 * i));
    h[10] = static_cast<char>(written & 0xFF);
    h[11] = static_cast<char>((written >> 8) & 0xFF);
    s += h;
    // Within a frame the samples lie channel after channel, unlike the interleaved bus and WAVE
    // data.
    for (int c = 0; c < n; ++c)
      for (int k = 0; k < fr; ++k) {
        const std::int64_t i = frame * fr + k;
        Append16(s, i < f.samples ? f.sample(c, i) : 0);
      }
  }
  return s;
}

// ---- WAVE files ----------------------------------------------------------------------------

std::string BuildWave(const WaveFile& f) {
  const int width = f.bits / 8;
  const SampleFn sample =
      f.sample ? f.sample : (f.bits == 8 ? SampleFn(Pattern8) : SampleFn(Pattern16));
  std::string fmt;
  Append16(fmt, f.formatTag);
  Append16(fmt, f.channels);
  Append32(fmt, f.rate);
  // Bytes per second, then bytes per frame: the defaults give 48000 x 4 = 192000 and 4.
  Append32(fmt, f.rate * static_cast<std::uint32_t>(f.channels * width));
  Append16(fmt, f.channels * width);
  Append16(fmt, f.bits);
  fmt += f.fmtExtra;
  std::string data;
  data.reserve(static_cast<std::size_t>(f.frames * f.channels * width));
  for (std::int64_t i = 0; i < f.frames; ++i)
    for (int c = 0; c < f.channels; ++c) {
      const int v = sample(c, i);
      // 8-bit WAVE samples are unsigned, so -128..127 is shifted to 0..255.
      if (f.bits == 8)
        data += static_cast<char>(v + 128);
      else
        Append16(data, v);
    }
  // The four dots hold the place of the RIFF size, filled in once the length is known.
  std::string s = "RIFF....WAVE";
  AppendChunk(s, {"fmt ", fmt});
  for (const WaveChunk& c : f.before) AppendChunk(s, c);
  const std::size_t dataHead = s.size();
  AppendChunk(s, {"data", data});
  // Overwrites the size behind the four id bytes; the data itself keeps its real length.
  if (f.dataSize) {
    const std::uint32_t v = *f.dataSize;
    for (int i = 0; i < 4; ++i) s[dataHead + 4 + i] = static_cast<char>(v >> (8 * i));
  }
  for (const WaveChunk& c : f.after) AppendChunk(s, c);
  // Excludes the id and the size field itself: the default file has 444 bytes and stores 436.
  const auto riff = static_cast<std::uint32_t>(s.size() - 8);
  for (int i = 0; i < 4; ++i) s[4 + i] = static_cast<char>(riff >> (8 * i));
  return s;
}

}  // namespace exchangefmt

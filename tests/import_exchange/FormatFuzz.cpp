// libFuzzer target of one foreign format of the data-file reader (chosen by QZ_FUZZ_FORMAT_*
// at build time). Any input is a list of edits (position, width, value, or a cut) applied to
// a valid file of the format's writer, so that the search starts inside the format without a
// corpus; the damaged file is opened and every channel read in steps and at seeks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "BinaryWriters.h"
#include "DataFile.h"
#include "ReadEveryChannel.h"
#include "TextWriters.h"

namespace {

std::string g_path;
std::string g_base;

#if defined(QZ_FUZZ_FORMAT_bus)
const char* const kExt = "bus";
std::string MakeBase() {
  exchangefmt::BusFile f;
  f.channels = {{"a", "V", 10, 1, 2, 1}, {"b", "bar", 5, 0, 0, 2}, {"c", "", 1, 0, 0, 1}};
  f.framesPerBlock = 40;
  f.blocks = 3;
  f.gap = 5;
  return exchangefmt::BuildBus(f);
}
#elif defined(QZ_FUZZ_FORMAT_ascii)
const char* const kExt = "dmd";
std::string MakeBase() {
  exchangefmt::AsciiHeaderFile f;
  f.channels = {{"a", "V", 10.0}, {"b", "mm", 2.0}};
  f.samples = 95;
  f.samplesPerFrame = 20;
  f.channelHeaderSize = 64;
  f.headerSize = 1024;
  return exchangefmt::BuildAsciiHeader(f);
}
#elif defined(QZ_FUZZ_FORMAT_wave)
const char* const kExt = "wav";
std::string MakeBase() {
  exchangefmt::WaveFile f;
  f.channels = 3;
  f.frames = 120;
  f.fmtExtra = std::string("\0\0", 2);
  f.before = {{"LIST", "odd"}, {"fact", "four"}};
  return exchangefmt::BuildWave(f);
}
#elif defined(QZ_FUZZ_FORMAT_textcols)
const char* const kExt = "csv";
std::string MakeBase() {
  exchangefmt::TextColumns s;
  s.namesRow = s.unitsRow = true;
  s.channels = 3;
  s.rows = 60;
  s.commentEvery = 13;
  s.blankEvery = 17;
  s.timeColumn = true;
  return exchangefmt::BuildTextColumns(s).bytes;
}
#elif defined(QZ_FUZZ_FORMAT_uff)
const char* const kExt = "unv";
std::string MakeBase() {
  exchangefmt::UffFile f;
  f.otherSets = true;
  exchangefmt::UffSet a, b, c;
  a.values = exchangefmt::UffValues(0, 40);
  b.doubles = true;
  b.values = exchangefmt::UffValues(1, 30);
  c.binary = c.bigEndian = true;
  c.values = exchangefmt::UffValues(2, 25);
  f.sets = {a, b, c};
  return exchangefmt::BuildUff(f).bytes;
}
#else
#error "QZ_FUZZ_FORMAT_<format> names the format of this fuzz target"
#endif

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  g_path =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_" + std::to_string(::getpid()) + "." + kExt;
  g_base = MakeBase();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string file = g_base;
  // The first byte chooses the text import settings; the rest are edits of 6 bytes.
  const uint8_t mode = size > 0 ? data[0] : 0;
  for (size_t i = 1; i + 6 <= size; i += 6) {
    const size_t pos = (size_t(data[i]) | size_t(data[i + 1]) << 8) % file.size();
    const int width = 1 << (data[i + 2] % 4);
    uint64_t value = uint64_t(data[i + 3]) | uint64_t(data[i + 4]) << 8;
    if (data[i + 5] & 0x80) value = value * 0x10001ull * (data[i + 5] & 0x7F);
    if (data[i + 5] == 0xFF) {
      file.resize(pos);
      if (file.empty()) break;
      continue;
    }
    for (int b = 0; b < width && pos + size_t(b) < file.size(); ++b)
      file[pos + size_t(b)] = char(uint8_t(value >> (8 * b)));
  }
  if (FILE* f = std::fopen(g_path.c_str(), "wb")) {
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
  } else {
    std::abort();
  }

  // One reader for every input, as callers keep theirs: nothing of one file may leak into
  // the next.
  static CDataFile reader;
  CTextImportSettings s;
  s.nLayout = mode & 1;
  s.bNamesRow = mode & 2;
  s.bUnitsRow = mode & 4;
  s.nNamesRow = 1;
  s.nUnitsRow = 2;
  s.nFirstDataRow = 1 + (mode >> 3 & 3);
  s.nFirstColumn = mode >> 5 & 1;
  s.nMissingMode = mode >> 6 & 3;
  s.nDecimalComma = mode >> 7;
  reader.SetTextImportSettings(s);
  if (!reader.Open(g_path, CDataFile::kReadFlags)) return 0;
  qztest::ReadEveryChannel(reader, 20000);
  return 0;
}

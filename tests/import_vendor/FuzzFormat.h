// Driver of the libFuzzer targets of the foreign formats. Each target builds a valid file
// (and its companion header, if the format has one) with the fixture; an input is a list of
// edits (position, width, value, or a cut) applied to one of them, so that the search starts
// deep inside the format. An input whose first byte is 0xFF is the data file itself.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "DataFile.h"

namespace vendorfmt {

struct FuzzFiles {
  std::string name, bytes;                // the file opened
  std::string companion, companionBytes;  // "" when the format has none
};

// Defined by each target.
FuzzFiles MakeFuzzBase();

namespace fuzz {

inline std::string& Folder() {
  static std::string folder;
  return folder;
}
inline FuzzFiles& Base() {
  static FuzzFiles base;
  return base;
}

inline void Put(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
}

inline void Edit(std::string& file, const uint8_t* data, size_t size) {
  for (size_t i = 0; i + 6 <= size && !file.empty(); i += 6) {
    const size_t pos =
        (size_t(data[i]) | size_t(data[i + 1]) << 8 | size_t(data[i + 2] & 0x0F) << 16) %
        file.size();
    const int width = 1 << (data[i + 2] >> 6);  // 1, 2, 4 or 8 bytes
    uint64_t value = uint64_t(data[i + 3]) | uint64_t(data[i + 4]) << 8;
    if (data[i + 5] & 0x80) value = value * 0x10001ull * (data[i + 5] & 0x7F);
    if (data[i + 5] == 0xFF) {
      file.resize(pos);  // cut the file
      continue;
    }
    for (int b = 0; b < width && pos + size_t(b) < file.size(); ++b)
      file[pos + size_t(b)] = char(uint8_t(value >> (8 * b)));
  }
}

}  // namespace fuzz
}  // namespace vendorfmt

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vendorfmt-fuzz-XXXXXX";
  if (!::mkdtemp(pattern.data())) std::abort();
  vendorfmt::fuzz::Folder() = pattern;
  vendorfmt::fuzz::Base() = vendorfmt::MakeFuzzBase();
  // The files go with the run (libFuzzer ends a timed run through exit).
  std::atexit([] {
    const vendorfmt::FuzzFiles& base = vendorfmt::fuzz::Base();
    ::unlink((vendorfmt::fuzz::Folder() + "/" + base.name).c_str());
    if (!base.companion.empty())
      ::unlink((vendorfmt::fuzz::Folder() + "/" + base.companion).c_str());
    ::rmdir(vendorfmt::fuzz::Folder().c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendorfmt;
  const FuzzFiles& base = fuzz::Base();
  std::string file = base.bytes, companion = base.companionBytes;
  if (size > 0 && data[0] == 0xFF) {
    file.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  } else if (size > 0) {
    const bool header = !base.companion.empty() && (data[0] & 1);
    fuzz::Edit(header ? companion : file, data + 1, size - 1);
  }
  const std::string path = fuzz::Folder() + "/" + base.name;
  fuzz::Put(path, file);
  if (!base.companion.empty()) fuzz::Put(fuzz::Folder() + "/" + base.companion, companion);

  static CDataFile reader;  // large: built once, reopened for every input
  if (!reader.Open(path, CDataFile::kReadFlags)) return 0;
  std::vector<double> values(1024);
  std::vector<float> floats(333);
  for (int c = 0; c < reader.GetChannelCount(); ++c) {
    (void)reader.GetChannelName(c);
    (void)reader.GetChannelUnit(c);
    (void)reader.GetChannelMnr(c);
    std::string keys;
    reader.ListHeaderKeys(c, keys);
    (void)reader.GetHeaderValue("$Info:", c);
    reader.SeekSample(0, c);
    for (int total = 0, n;
         total < 40000 && (n = reader.ReadSamplesDouble(values.data(), c, 1024)) > 0;)
      total += n;
    reader.SeekSample(reader.GetFrameCount(c) / 2 + 1, c);
    (void)reader.ReadSamplesFloat(floats.data(), c, 333);
  }
  // The conversion's pattern: channel 0 placed, every channel read in turn.
  for (int64_t pos = 0; pos < 3000; pos += 250) {
    reader.SeekSample(pos, 0);
    for (int c = 0; c < reader.GetChannelCount(); ++c)
      (void)reader.ReadSamplesDouble(values.data(), c, 250);
  }
  return 0;
}

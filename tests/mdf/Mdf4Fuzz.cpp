// libFuzzer target of the MDF 4 reader. An input that begins with the MDF signature is
// read as a file; any other input is a list of edits (position, width, value) applied to
// a valid file of every storage kind, so that the search starts deep inside the format.
#include "Mdf4Model.h"
#include "Mdf4Reader.h"
#include "Mdf4Writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

int g_fd = -1;
std::string g_path;
std::string g_base;

std::string ReadAll(const std::string& path) {
  std::string s;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    std::fclose(f);
  }
  return s;
}

std::string MakeBase() {
  using namespace mdftest;
  Mdf4Group g1;
  g1.channels = {TimeChannel(0), Linear(IntChannel("i12", 2, 8, 12, 4), 1.0, 0.5, "V"),
                 IntChannel("u16 BE", 1, 10, 16), FloatChannel("f32 BE", true, 12, 32)};
  g1.dataBytes = 16;
  g1.invalBytes = 1;
  g1.data = MakeRecords(g1.channels, 16, 1, 0, 40);
  g1.layout = Mdf4Group::Layout::HeaderList;
  g1.blocks = {{Mdf4Block::DT, 100}, {Mdf4Block::DZ, 200}, {Mdf4Block::DZTransposed, 0}};
  g1.blocksPerList = 2;
  Mdf4Group g2;
  Mdf4Channel master;
  master.name = "t";
  master.channelType = 3;
  master.syncType = 1;
  g2.channels = {master, IntChannel("u64", 0, 0, 64)};
  g2.dataBytes = 8;
  g2.data = MakeRecords(g2.channels, 8, 0, 0, 20);
  g2.blockKind = Mdf4Block::DZ;
  const std::string path = "/proc/self/fd/" + std::to_string(g_fd);
  if (!WriteMdf4(path, {g1, g2})) std::abort();
  return ReadAll(path);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_fd = memfd_create("mdf4-fuzz", 0);
  if (g_fd < 0) std::abort();
  g_path = "/proc/self/fd/" + std::to_string(g_fd);
  g_base = MakeBase();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string file;
  if (size >= 8 && std::memcmp(data, "MDF     ", 8) == 0) {
    file.assign(reinterpret_cast<const char*>(data), size);
  } else {
    file = g_base;
    for (size_t i = 0; i + 6 <= size; i += 6) {
      const size_t pos = (size_t(data[i]) | size_t(data[i + 1]) << 8) % file.size();
      const int width = 1 << (data[i + 2] % 4);  // 1, 2, 4 or 8 bytes
      uint64_t value = uint64_t(data[i + 3]) | uint64_t(data[i + 4]) << 8;
      if (data[i + 5] & 0x80) value = value * 0x10001ull * (data[i + 5] & 0x7F);
      if (data[i + 5] == 0xFF) {
        file.resize(pos);  // cut the file
        if (file.empty()) break;
        continue;
      }
      for (int b = 0; b < width && pos + size_t(b) < file.size(); ++b)
        file[pos + size_t(b)] = char(uint8_t(value >> (8 * b)));
    }
  }
  if (ftruncate(g_fd, 0) != 0 || pwrite(g_fd, file.data(), file.size(), 0) != ssize_t(file.size()))
    std::abort();

  CMdf4Reader reader;
  if (!reader.Open(g_path)) return 0;
  double values[256];
  for (int c = 0; c < reader.GetChannelCount(); ++c) {
    (void)reader.GetChannelName(c);
    (void)reader.GetMasterChannel(c);
    reader.SelectChannel(c);
    for (int total = 0, n; total < 20000 && (n = reader.ReadSamples(values, 256)) > 0;) total += n;
    reader.SeekSample(reader.GetRecordCount(c) / 2, c);
    (void)reader.ReadSamples(values, 3);
  }
  // The channels in turn, step by step: the groups are decoded into columns.
  for (int64_t pos = 0; pos < 2000; pos += 37)
    for (int c = 0; c < reader.GetChannelCount(); ++c)
      if (reader.SeekSample(pos, c)) (void)reader.ReadSamples(values, 37);
  return 0;
}

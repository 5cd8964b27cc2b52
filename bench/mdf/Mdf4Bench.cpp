// Reading every channel of a large MDF 4 file (100 channels of doubles and a time master
// in one data group), once stored in one DT block and once in DZ blocks, in the pattern of
// the data-conversion command (a step of 8192 values for every channel, then the next
// step). The figures are ratios against bounds measured in the same run on the same
// files: the plain sequential read rate of the DT file, and libdeflate's raw inflate rate
// of the DZ file's blocks. Each figure is the best of three runs, bound and reader taken in
// turn, so that a busy moment of the machine weighs on neither alone.
#include "Mdf4Reader.h"
#include "Mdf4Writer.h"
#include "MdfImport.h"

#include <libdeflate.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kChannels = 100;
constexpr uint32_t kRecord = 8 * (kChannels + 1);
constexpr int kStep = 8192;

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Value(int64_t r, int c) { return double(r % 100000) * 0.001 * (c + 1) + c; }

void Generate(uint64_t offset, uint8_t* out, size_t n) {
  std::vector<uint8_t> rec(kRecord);
  for (uint64_t r = offset / kRecord; r * kRecord < offset + n; ++r) {
    const double t = double(r) * 1e-4;
    std::memcpy(rec.data(), &t, 8);
    for (int c = 0; c < kChannels; ++c) {
      const double v = Value(int64_t(r), c);
      std::memcpy(rec.data() + 8 * (c + 1), &v, 8);
    }
    const uint64_t a = std::max(offset, r * kRecord), b = std::min(offset + n, (r + 1) * kRecord);
    std::memcpy(out + (a - offset), rec.data() + (a - r * kRecord), b - a);
  }
}

mdftest::Mdf4Group Group(uint64_t records, bool zipped) {
  mdftest::Mdf4Group g;
  mdftest::Mdf4Channel time;
  time.name = "time";
  time.channelType = 2;
  time.syncType = 1;
  time.dataType = 4;
  time.bitCount = 64;
  g.channels.push_back(time);
  for (int c = 0; c < kChannels; ++c) {
    mdftest::Mdf4Channel ch;
    ch.name = "ch" + std::to_string(c);
    ch.dataType = 4;
    ch.bitCount = 64;
    ch.byteOffset = uint32_t(8 * (c + 1));
    g.channels.push_back(ch);
  }
  g.dataBytes = kRecord;
  g.streamLength = records * kRecord;
  g.generate = Generate;
  if (zipped) {
    g.layout = mdftest::Mdf4Group::Layout::HeaderList;
    g.blockSize = 4u << 20;
    g.blockKind = mdftest::Mdf4Block::DZ;
  }
  return g;
}

// Seconds to read the file sequentially in 1 MiB pieces.
double PlainRead(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  std::vector<char> buf(1 << 20);
  const double t0 = Now();
  while (::read(fd, buf.data(), buf.size()) > 0) {}
  const double t = Now() - t0;
  ::close(fd);
  return t;
}

// Seconds to read every channel; checks a few values on the way.
double ReadAll(const std::string& path, int64_t& values, bool& ok) {
  const double t0 = Now();
  CMdf4Reader reader;
  CMdfFileInfo info;
  std::string reason;
  ok = OpenMdf4File(reader, path, info, &reason);
  if (!ok) {
    std::fprintf(stderr, "open failed: %s\n", reason.c_str());
    return 0;
  }
  std::vector<double> buf(kStep);
  const int64_t records = info.channels[0].frameCount;
  values = 0;
  for (int64_t pos = 0; pos < records; pos += kStep)
    for (int c = 0; c <= kChannels; ++c) {
      const int n = ReadMdf4Samples(reader, c, pos, buf.data(), kStep);
      if (n <= 0) {
        std::fprintf(stderr, "read failed: %s\n", reader.GetLastError().c_str());
        ok = false;
        return 0;
      }
      values += n;
      if (c > 0 && buf[size_t(n - 1)] != Value(pos + n - 1, c - 1)) ok = false;
    }
  return Now() - t0;
}

// Seconds libdeflate needs to inflate every DZ block of the file (data already in memory).
double RawInflate(const std::string& path, uint64_t& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  std::vector<uint8_t> in, out;
  double t = 0;
  bytes = 0;
  uint8_t h[48];
  const off_t size = ::lseek(fd, 0, SEEK_END);
  for (off_t pos = 64; pos + 24 <= size;) {
    if (::pread(fd, h, 48, pos) < 24) break;
    uint64_t len;
    std::memcpy(&len, h + 8, 8);
    if (std::memcmp(h, "##DZ", 4) == 0) {
      uint64_t org, comp;
      std::memcpy(&org, h + 32, 8);
      std::memcpy(&comp, h + 40, 8);
      in.resize(comp);
      out.resize(org);
      if (::pread(fd, in.data(), comp, pos + 48) != ssize_t(comp)) break;
      const double t0 = Now();
      if (libdeflate_zlib_decompress(d, in.data(), comp, out.data(), org, nullptr) !=
          LIBDEFLATE_SUCCESS)
        std::fprintf(stderr, "inflate failed\n");
      t += Now() - t0;
      bytes += org;
    }
    pos += off_t((len + 7) & ~uint64_t(7));
  }
  libdeflate_free_decompressor(d);
  ::close(fd);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 2048;
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = argc > 2 ? argv[2] : (tmp && *tmp ? tmp : "/tmp");
  const uint64_t records = (mib << 20) / kRecord;
  const std::string dt = folder + "/bench_mdf4_dt.mf4", dz = folder + "/bench_mdf4_dz.mf4";

  std::printf("MDF 4 reader: %d doubles + time per record, %llu records (%.0f MiB)\n", kChannels,
              static_cast<unsigned long long>(records), double(records * kRecord) / (1 << 20));
  std::string error;
  if (!mdftest::WriteMdf4(dt, {Group(records, false)}, &error) ||
      !mdftest::WriteMdf4(dz, {Group(records, true)}, &error)) {
    std::fprintf(stderr, "cannot write the files: %s\n", error.c_str());
    return 1;
  }
  const double bytes = double(records * kRecord);

  constexpr int kRuns = 3;
  PlainRead(dt);  // brings the file into the cache, as the reader will find it
  double plain = 1e30, dtRead = 1e30;
  int64_t values = 0;
  bool ok = true;
  for (int i = 0; i < kRuns; ++i) {
    plain = std::min(plain, PlainRead(dt));
    dtRead = std::min(dtRead, ReadAll(dt, values, ok));
    if (!ok) return 1;
  }
  std::printf(
      "DT: plain read %.0f MiB/s, all channels %.0f MiB/s: %.0f %% of the plain read "
      "(target 60 %%)\n",
      bytes / plain / (1 << 20), bytes / dtRead / (1 << 20), 100.0 * plain / dtRead);

  uint64_t inflated = 0;
  double inflate = 1e30, dzRead = 1e30;
  for (int i = 0; i < kRuns; ++i) {
    inflate = std::min(inflate, RawInflate(dz, inflated));
    dzRead = std::min(dzRead, ReadAll(dz, values, ok));
    if (!ok) return 1;
  }
  std::printf(
      "DZ: raw inflate %.0f MiB/s, all channels %.0f MiB/s: %.0f %% of the raw "
      "inflate (target 80 %%)\n",
      double(inflated) / inflate / (1 << 20), bytes / dzRead / (1 << 20), 100.0 * inflate / dzRead);
  ::unlink(dt.c_str());
  ::unlink(dz.c_str());
  return 0;
}

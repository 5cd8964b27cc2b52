// Reading a large MDF 4 file (doubles and a time master in one data group), stored in one
// DT block, in DZ blocks and in transposed DZ blocks, with wide records (100 channels) and
// narrow ones (10 channels). Read are every channel in the pattern of the data-conversion
// command (a step of 8192 values for every channel, then the next step) and one channel
// alone. The figures are ratios against bounds measured in the same run on the same
// files: the plain sequential read of the DT file (warm: from the page cache; cold: its
// pages dropped first), and libdeflate inflating the DZ file's blocks once (in memory).
// Each figure is the best of three runs, bound and reader taken in turn, so that a busy
// moment of the machine weighs on neither alone.
//
//   bench_mdf4 [MiB per file, default 256] [folder]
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

constexpr int kStep = 8192;
constexpr int kRuns = 3;

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Value(int64_t r, int c) { return double(r % 100000) * 0.001 * (c + 1) + c; }

struct Shape {
  int channels;  // doubles beside the time master
  uint32_t Record() const { return uint32_t(8 * (channels + 1)); }
};

void Generate(const Shape& s, uint64_t offset, uint8_t* out, size_t n) {
  const uint64_t rs = s.Record();
  std::vector<uint8_t> rec(rs);
  for (uint64_t r = offset / rs; r * rs < offset + n; ++r) {
    const double t = double(r) * 1e-4;
    std::memcpy(rec.data(), &t, 8);
    for (int c = 0; c < s.channels; ++c) {
      const double v = Value(int64_t(r), c);
      std::memcpy(rec.data() + 8 * (c + 1), &v, 8);
    }
    const uint64_t a = std::max(offset, r * rs), b = std::min(offset + n, (r + 1) * rs);
    std::memcpy(out + (a - offset), rec.data() + (a - r * rs), b - a);
  }
}

mdftest::Mdf4Group Group(const Shape& s, uint64_t records, int kind) {
  mdftest::Mdf4Group g;
  mdftest::Mdf4Channel time;
  time.name = "time";
  time.channelType = 2;
  time.syncType = 1;
  time.dataType = 4;
  time.bitCount = 64;
  g.channels.push_back(time);
  for (int c = 0; c < s.channels; ++c) {
    mdftest::Mdf4Channel ch;
    ch.name = "ch" + std::to_string(c);
    ch.dataType = 4;
    ch.bitCount = 64;
    ch.byteOffset = uint32_t(8 * (c + 1));
    g.channels.push_back(ch);
  }
  g.dataBytes = s.Record();
  g.streamLength = records * s.Record();
  g.generate = [s](uint64_t offset, uint8_t* out, size_t n) { Generate(s, offset, out, n); };
  if (kind != mdftest::Mdf4Block::DT) {
    g.layout = mdftest::Mdf4Group::Layout::HeaderList;
    g.blockSize = 4u << 20;
    g.blockKind = static_cast<mdftest::Mdf4Block::Kind>(kind);
  }
  return g;
}

// Drops the file's pages from the page cache, so that the next read comes from the disk.
void DropCache(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

// Seconds to read the file sequentially in 1 MiB pieces.
double PlainRead(const std::string& path, bool cold) {
  if (cold) DropCache(path);
  const int fd = ::open(path.c_str(), O_RDONLY);
  std::vector<char> buf(1 << 20);
  const double t0 = Now();
  while (::read(fd, buf.data(), buf.size()) > 0) {}
  const double t = Now() - t0;
  ::close(fd);
  return t;
}

// Seconds to read every channel in steps (or channel `only` alone); checks values on the
// way.
double Read(const std::string& path, const Shape& s, int only, bool cold, bool& ok) {
  if (cold) DropCache(path);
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
  for (int64_t pos = 0; pos < records; pos += kStep)
    for (int c = only < 0 ? 0 : only; c <= (only < 0 ? s.channels : only); ++c) {
      const int n = ReadMdf4Samples(reader, c, pos, buf.data(), kStep);
      if (n <= 0) {
        std::fprintf(stderr, "read failed: %s\n", reader.GetLastError().c_str());
        ok = false;
        return 0;
      }
      if (c > 0 && buf[size_t(n - 1)] != Value(pos + n - 1, c - 1)) ok = false;
    }
  return Now() - t0;
}

// Seconds libdeflate needs to inflate every DZ block of the file (data already in memory).
double RawInflate(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  std::vector<uint8_t> in, out;
  double t = 0;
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
    }
    pos += off_t((len + 7) & ~uint64_t(7));
  }
  libdeflate_free_decompressor(d);
  ::close(fd);
  return t;
}

// The best of three of the bound and of the reader, taken in turn; false on a failed read.
template <class Bound, class Reader>
bool Measure(Bound bound, Reader reader, double& b, double& r) {
  b = r = 1e30;
  for (int i = 0; i < kRuns; ++i) {
    b = std::min(b, bound());
    bool ok = true;
    r = std::min(r, reader(ok));
    if (!ok) return false;
  }
  return true;
}

int RunShape(const Shape& s, uint64_t mib, const std::string& folder) {
  const uint64_t records = (mib << 20) / s.Record();
  const double bytes = double(records * s.Record());
  std::printf("%d doubles + time per record (%u bytes), %llu records (%.0f MiB)\n", s.channels,
              s.Record(), static_cast<unsigned long long>(records), bytes / (1 << 20));
  const char* names[] = {"DT", "DZ", "DZ transposed"};
  for (int kind :
       {mdftest::Mdf4Block::DT, mdftest::Mdf4Block::DZ, mdftest::Mdf4Block::DZTransposed}) {
    const std::string path = folder + "/bench_mdf4.mf4";
    std::string error;
    if (!mdftest::WriteMdf4(path, {Group(s, records, kind)}, &error)) {
      std::fprintf(stderr, "cannot write the file: %s\n", error.c_str());
      return 1;
    }
    for (int only : {-1, 1}) {
      const char* what = only < 0 ? "all channels" : "one channel";
      double b, r;
      if (kind == mdftest::Mdf4Block::DT) {
        for (bool cold : {false, true}) {
          PlainRead(path, false);
          if (!Measure([&] { return PlainRead(path, cold); },
                       [&](bool& ok) { return Read(path, s, only, cold, ok); }, b, r))
            return 1;
          std::printf(
              "  DT %s, %s: plain read %.0f MiB/s, reader %.0f MiB/s: %.0f %% of the plain read "
              "(target 80 %%)\n",
              what, cold ? "cold" : "warm", bytes / b / (1 << 20), bytes / r / (1 << 20),
              100.0 * b / r);
        }
      } else {
        PlainRead(path, false);
        if (!Measure([&] { return RawInflate(path); },
                     [&](bool& ok) { return Read(path, s, only, false, ok); }, b, r))
          return 1;
        std::printf(
            "  %s %s: inflate %.0f MiB/s, reader %.0f MiB/s: %.0f %% of the inflate (target "
            "80 %%)\n",
            names[kind], what, bytes / b / (1 << 20), bytes / r / (1 << 20), 100.0 * b / r);
      }
      std::fflush(stdout);
    }
    ::unlink(path.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = argc > 2 ? argv[2] : (tmp && *tmp ? tmp : "/tmp");
  std::printf("MDF 4 reader, in steps of %d values\n", kStep);
  int rc = 0;
  for (const Shape& s : {Shape{100}, Shape{10}}) rc |= RunShape(s, mib, folder);
  return rc;
}

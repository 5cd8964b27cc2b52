// Reading every channel of a large ".kdt" file (64 int16 channels in blocks of 16,384
// frames) in steps of 8,192 samples, as the conversion to text reads it, against the plain
// sequential read of the same file measured in the same run: once with the file's pages
// dropped from the page cache (cold) and once with them cached (warm).
//
//   reader_bench [MiB] [folder]     default 1024 MiB in $TMPDIR (or /tmp)
//
// The file is generated with the test fixture and removed at the end.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "DataFile.h"
#include "KdtFixture.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kChannels = 64;
constexpr int kFramesPerBlock = 16384;
constexpr int kStep = 8192;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Drops the file's pages from the page cache, so that the next read comes from the disk.
bool DropCache(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  ::fdatasync(fd);
  const bool ok = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
  ::close(fd);
  return ok;
}

// The bound: the whole file read from start to end in chunks of 4 MiB.
double PlainRead(const std::string& path, std::uint64_t* sum) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return -1;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::vector<std::uint8_t> buffer(4 << 20);
  const auto t0 = Clock::now();
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n <= 0) break;
    *sum += buffer[static_cast<std::size_t>(n) - 1];
  }
  const double s = Seconds(t0, Clock::now());
  ::close(fd);
  return s;
}

// The reader: every step places channel 0 and reads each channel into its own block.
double ReaderRead(const std::string& path, double* sum, std::int64_t* samples) {
  CDataFile reader;
  std::vector<std::vector<double>> blocks(kChannels, std::vector<double>(kStep));
  const auto t0 = Clock::now();
  if (!reader.Open(path, CDataFile::kReadFlags)) {
    std::fprintf(stderr, "reader_bench: %s\n", reader.GetLastError().c_str());
    return -1;
  }
  const std::int64_t frames = reader.GetFrameCount(0);
  for (std::int64_t p = 0; p < frames; p += kStep) {
    reader.SeekSample(p, 0);
    for (int ch = 0; ch < reader.GetChannelCount(); ++ch) {
      const int n =
          reader.ReadSamplesDouble(blocks[static_cast<std::size_t>(ch)].data(), ch, kStep);
      *samples += n;
      if (n > 0) *sum += blocks[static_cast<std::size_t>(ch)][static_cast<std::size_t>(n - 1)];
    }
  }
  reader.Close();
  return Seconds(t0, Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
  const long mib = argc > 1 ? std::atol(argv[1]) : 1024;
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = argc > 2 ? argv[2] : (tmp && *tmp ? tmp : "/tmp");
  const std::string path = folder + "/reader_bench_" + std::to_string(::getpid()) + ".kdt";

  const std::int64_t stride = static_cast<std::int64_t>(kChannels) * kFramesPerBlock * 2;
  const std::int64_t blocks = std::max<std::int64_t>(1, (mib << 20) / stride);
  kdt::Recording rec;
  rec.org = kdt::Org::Block;
  rec.framesPerBlock = kFramesPerBlock;
  for (int ch = 0; ch < kChannels; ++ch) {
    kdt::Channel c;
    c.name = "Channel " + std::to_string(ch + 1);
    c.frames = blocks * kFramesPerBlock;
    c.ampli = 0.001;
    rec.channels.push_back(c);
  }
  rec.raw = [](int ch, std::int64_t i) {
    return static_cast<double>(((i + ch) * 37) % 65536 - 32768);
  };

  std::printf("reader_bench: writing %lld blocks of %lld bytes (%d channels, %lld frames) to %s\n",
              static_cast<long long>(blocks), static_cast<long long>(stride), kChannels,
              static_cast<long long>(blocks * kFramesPerBlock), path.c_str());
  std::fflush(stdout);
  if (!kdt::WriteKdt(path, rec)) {
    std::fprintf(stderr, "reader_bench: cannot write %s\n", path.c_str());
    return 1;
  }
  const double gib = static_cast<double>(blocks * stride) / (1 << 30);

  std::uint64_t plainSum = 0;
  double readerSum = 0;
  std::int64_t samples = 0;
  // Cold: each pass from a dropped cache, the two kinds taking turns; the best of two each.
  bool cold = true;
  double plainCold = 1e30, readerCold = 1e30;
  for (int i = 0; i < 2; ++i) {
    cold = DropCache(path) && cold;
    plainCold = std::min(plainCold, PlainRead(path, &plainSum));
    cold = DropCache(path) && cold;
    readerCold = std::min(readerCold, ReaderRead(path, &readerSum, &samples));
  }
  // Warm: the file is in the page cache now; the best of three of each.
  double plainWarm = 1e30, readerWarm = 1e30;
  for (int i = 0; i < 3; ++i) {
    plainWarm = std::min(plainWarm, PlainRead(path, &plainSum));
    readerWarm = std::min(readerWarm, ReaderRead(path, &readerSum, &samples));
  }
  ::unlink(path.c_str());
  if (plainCold <= 0 || readerCold <= 0 || samples == 0) return 1;

  std::printf("file %.2f GiB, %lld samples per pass (checksums %llu %.6g)\n", gib,
              static_cast<long long>(samples / 5), static_cast<unsigned long long>(plainSum),
              readerSum);
  std::printf(
      "cold cache%s: plain read %.2f GiB/s, reader %.2f GiB/s: reader at %.0f %% of the plain "
      "read\n",
      cold ? "" : " (pages could not be dropped)", gib / plainCold, gib / readerCold,
      100.0 * plainCold / readerCold);
  std::printf(
      "warm cache: plain read %.2f GiB/s, reader %.2f GiB/s: reader at %.0f %% of the plain read\n",
      gib / plainWarm, gib / readerWarm, 100.0 * plainWarm / readerWarm);
  std::printf("targets: cold 90 %%, warm 60 %% or more of the plain read rate\n");
  return 0;
}

// The conversion of a ".kdt" file to ".xls" text against reading the same file through the
// data-file reader alone in the same pattern (every channel in steps of 8,192 frames),
// measured in the same run with the file cached. Also the growth of the peak resident size
// during the conversion, which must not depend on the file's length.
//
//   convert_bench [MiB] [folder]     default 128 MiB in $TMPDIR (or /tmp)
//
// The data file and its text are generated here and removed at the end.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "DataFile.h"
#include "KdtFixture.h"
#include "TextConversion.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kChannels = 16;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

long PeakKiB() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

double ReaderOnly(const std::string& path, double* sum) {
  CDataFile data;
  if (!data.Open(path, CDataFile::kReadFlags)) return -1;
  std::vector<std::vector<double>> block(kChannels, std::vector<double>(kTextConversionBlock));
  const std::int64_t frames = data.GetFrameCount(0);
  const auto t0 = Clock::now();
  for (std::int64_t p = 0; p < frames; p += kTextConversionBlock) {
    const int count = static_cast<int>(std::min<std::int64_t>(kTextConversionBlock, frames - p));
    for (int c = 0; c < kChannels; ++c) {
      data.SeekSample(p, c);
      const int n = data.ReadSamplesDouble(block[static_cast<std::size_t>(c)].data(), c, count);
      if (n > 0) *sum += block[static_cast<std::size_t>(c)][static_cast<std::size_t>(n - 1)];
    }
  }
  return Seconds(t0, Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
  const long mib = argc > 1 ? std::atol(argv[1]) : 128;
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = argc > 2 ? argv[2] : (tmp && *tmp ? tmp : "/tmp");
  const std::string path = folder + "/convert_bench_" + std::to_string(::getpid()) + ".kdt";

  kdt::Recording rec;
  rec.org = kdt::Org::Block;
  rec.fileCode = 1;
  rec.framesPerBlock = 16384;
  const std::int64_t frames = mib * (1 << 20) / (2 * kChannels);
  for (int c = 0; c < kChannels; ++c) {
    kdt::Channel ch;
    ch.name = "C" + std::to_string(c);
    ch.frames = frames;
    ch.ampli = 0.001;
    rec.channels.push_back(ch);
  }
  rec.raw = [](int c, std::int64_t i) {
    return static_cast<double>((i * 7 + c * 131) % 20000 - 10000);
  };
  if (!kdt::WriteKdt(path, rec)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  double sum = 0;
  ReaderOnly(path, &sum);  // brings the file into the cache
  const double reader = ReaderOnly(path, &sum);

  CTextConversionOptions o;
  o.bNames = o.bUnit = o.bXColumn = true;
  CTextConversionResult r;
  const long before = PeakKiB();
  const auto t0 = Clock::now();
  const bool ok = ConvertDataFileToText(path, o, &r);
  const double convert = Seconds(t0, Clock::now());
  const long grown = PeakKiB() - before;
  ::unlink(path.c_str());
  ::unlink(r.strOutput.c_str());
  if (!ok || r.nWritten != frames) {
    std::fprintf(stderr, "conversion failed: %s\n", r.strError.c_str());
    return 1;
  }
  std::printf("convert_bench: %ld MiB, %d channels, %lld frames (checksum %g)\n", mib, kChannels,
              static_cast<long long>(frames), sum);
  std::printf(
      "  reader alone  %.3f s\n  conversion    %.3f s  = %.1f x the reader (text of %d "
      "characters a value)\n",
      reader, convert, convert / reader, o.nWidth + 1);
  std::printf("  peak resident size grew by %ld KiB during the conversion\n", grown);
  return 0;
}

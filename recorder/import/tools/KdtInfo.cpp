// kdtinfo: what a data file holds, in a few lines: the file, its channels with name, unit,
// sample count and interval, and the smallest and largest value of each channel.
//
//   kdtinfo <data file> [more files...]
//
// Exit status 0, or 1 when a file cannot be read (the reader's reason on standard error).
#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "CodePage.h"
#include "DataFile.h"

namespace {

std::string Show(const std::string& cp1252) { return fw::Cp1252ToUtf8(cp1252); }

bool Describe(const std::string& path) {
  CDataFile file;
  if (!file.Open(fw::Utf8ToCp1252(path), 0)) {
    std::fprintf(stderr, "kdtinfo: %s: %s\n", path.c_str(), Show(file.GetLastError()).c_str());
    return false;
  }
  const int channels = file.GetChannelCount();
  std::printf("%s: %d channels\n", path.c_str(), channels);
  std::vector<double> buffer(8192);
  for (int c = 0; c < channels; ++c) {
    const std::int64_t frames = file.GetFrameCount(c);
    const double interval = file.GetSampleInterval(c);
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    file.SeekSample(0, c);
    for (int n;
         (n = file.ReadSamplesDouble(buffer.data(), c, static_cast<int>(buffer.size()))) > 0;) {
      const auto [mn, mx] = std::minmax_element(buffer.begin(), buffer.begin() + n);
      lo = std::min(lo, *mn);
      hi = std::max(hi, *mx);
    }
    std::printf("  %2d  %-8s %-20s %-6s %8lld samples  every %g s (%g s)", c + 1,
                Show(file.GetChannelMnr(c)).c_str(), Show(file.GetChannelName(c)).c_str(),
                Show(file.GetChannelUnit(c)).c_str(), static_cast<long long>(frames), interval,
                static_cast<double>(frames) * interval);
    if (frames > 0 && lo <= hi) std::printf("  %.3g .. %.3g", lo, hi);
    std::printf("\n");
  }
  file.Close();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kdtinfo <data file> [more files...]\n");
    return 2;
  }
  bool ok = true;
  for (int i = 1; i < argc; ++i) ok = Describe(argv[i]) && ok;
  return ok ? 0 : 1;
}

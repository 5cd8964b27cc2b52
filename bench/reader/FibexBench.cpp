// The signal list of a large FIBEX description (10,000 signals in 5,000 frames, each frame
// triggered once) against expat's bare parse of the same text (no handlers), measured in
// the same run: the parse through the XML reader into the database, then GetClusterNames
// and BuildSignalList, as the import of a signal file does.
//
//   fibex_bench [signals] [frames]     default 10000 5000
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <expat.h>
#include <string>
#include <vector>

#include "FibexDatabase.h"
#include "KfsWriter.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Best of several runs: the machine is shared.
template <typename F>
double Best(int runs, F&& f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    f();
    best = std::min(best, Seconds(t0, Clock::now()));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int signals = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int frames = argc > 2 ? std::atoi(argv[2]) : 5000;
  const std::string text = kfs::GenerateFibex2(signals, frames);
  constexpr int kRuns = 7;

  const double bare = Best(kRuns, [&] {
    XML_Parser p = XML_ParserCreate(nullptr);
    if (XML_Parse(p, text.data(), static_cast<int>(text.size()), XML_TRUE) != XML_STATUS_OK)
      std::abort();
    XML_ParserFree(p);
  });

  int listed = 0;
  double queries = 1e30;
  const double whole = Best(kRuns, [&] {
    CFibexDatabase db;
    db.Reset();
    if (!db.ParseBuffer(text.data(), text.size())) std::abort();
    const auto t0 = Clock::now();
    std::vector<std::string> names;
    db.GetClusterNames(names);
    listed = names.empty() ? 0 : db.BuildSignalList(names.front());
    queries = std::min(queries, Seconds(t0, Clock::now()));
  });
  if (listed != signals) {
    std::fprintf(stderr, "fibex_bench: %d of %d signals listed\n", listed, signals);
    return 1;
  }

  std::printf("FIBEX text: %.1f MiB, %d signals in %d frames\n",
              static_cast<double>(text.size()) / (1 << 20), signals, frames);
  std::printf("expat bare parse:                          %8.2f ms (bound)\n", bare * 1e3);
  std::printf("parse into the database + list:            %8.2f ms  ratio %.2f\n", whole * 1e3,
              whole / bare);
  std::printf("  of which GetClusterNames + BuildSignalList %6.2f ms  ratio %.2f\n", queries * 1e3,
              queries / bare);
  return 0;
}

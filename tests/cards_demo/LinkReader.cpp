// An outside client program of the link, for the measurement test: it reads the rings of
// a running measurement through the plain EX_ functions as client 1, once every 10 ms, until
// every channel has brought the values it waits for, and writes what it got to a file:
//
//   cards_demo_linkreader <output file> <channels> <values per channel> <time-out ms> <ready file>
//
// The ready file is created once the link shows the channels, so that the test starts the
// measurement only when this program is reading.
//   first <steady-clock ns of the first read that brought values>
//   cycles <reads that brought values>
//   channel <e> <count>, then one value a line
//   def <e> <physical channel> <clock in seconds>, one a channel, as the link showed them
//   while it was read
//
// Exit status 0 when everything came, 1 on a time-out (the file is written anyway), 2 for
// bad arguments or a file that cannot be written.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

#include "KXDLL.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(
        stderr,
        "usage: cards_demo_linkreader <file> <channels> <values> <timeout ms> <ready file>\n");
    return 2;
  }
  const int channels = std::atoi(argv[2]);
  const int want = std::atoi(argv[3]);
  const int timeoutMs = std::atoi(argv[4]);
  if (channels <= 0 || want <= 0 || timeoutMs <= 0) return 2;
  constexpr int kClient = 1;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::vector<std::vector<float>> values(static_cast<std::size_t>(channels));
  long long first = -1;
  int cycles = 0;
  bool complete = false;
  bool ready = false;
  std::vector<std::pair<int, double>> defs(static_cast<std::size_t>(channels), {-1, 0.0});
  while (!complete && Clock::now() < deadline) {
    if (EX_GetChannelCount() == channels) {
      if (!ready) {
        for (int e = 0; e < channels; ++e)
          defs[static_cast<std::size_t>(e)] = {KX_GetChanPChan(e), KX_GetChanClkrate(e)};
        std::FILE* r = std::fopen(argv[5], "w");
        if (!r) return 2;
        std::fclose(r);
        ready = true;
      }
      const int available = EX_GetDataAvailable(kClient);
      if (available > 0 && available < 1000000000) {
        for (int e = 0; e < channels; ++e) {
          std::vector<float>& v = values[static_cast<std::size_t>(e)];
          const std::size_t had = v.size();
          v.resize(had + static_cast<std::size_t>(available));
          EX_GetData(kClient, e, v.data() + had, available);
        }
        if (first < 0)
          first =
              std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
                  .count();
        ++cycles;
      }
      complete = true;
      for (const auto& v : values)
        if (static_cast<int>(v.size()) < want) complete = false;
    }
    if (!complete) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) return 2;
  std::fprintf(out, "first %lld\ncycles %d\n", first, cycles);
  for (int e = 0; e < channels; ++e) {
    const auto& v = values[static_cast<std::size_t>(e)];
    std::fprintf(out, "channel %d %zu\n", e, v.size());
    for (float x : v) std::fprintf(out, "%.9g\n", static_cast<double>(x));
  }
  for (int e = 0; e < channels; ++e)
    std::fprintf(out, "def %d %d %.9g\n", e, defs[static_cast<std::size_t>(e)].first,
                 defs[static_cast<std::size_t>(e)].second);
  const bool written = std::fclose(out) == 0;
  if (!written) return 2;
  return complete ? 0 : 1;
}

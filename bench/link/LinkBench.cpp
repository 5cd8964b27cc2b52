// Throughput of the link, each figure against a bound measured in the same run:
//  1. one writer thread (this process) and one reader process (this program re-run with
//     "--reader"), blocks of 1,000 values through one ring, each alone and both streaming
//     at once, against memcpy of the same bytes in the same blocks;
//  2. one display cycle over 2,048 channels (freeze, then count and read every channel),
//     against memcpy of the bytes it reads, and against the 1 ms the cycle must stay under;
//  3. values written one at a time, channel after channel (the acquisition thread's way),
//     against storing them one at a time into an array per channel.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "KXDLL.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBlock = 1000;
constexpr int kLaps = 4;  // the writer runs through the ring this often

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Keeps the compiler from dropping copies whose result nobody reads.
void Touch(void* p) { asm volatile("" : : "r"(p) : "memory"); }

// memcpy of total values in blocks through a buffer as large as the ring, either way.
double MemcpyBound(std::int64_t total, std::int64_t ringValues, bool intoBig) {
  std::vector<std::uint32_t> big(static_cast<std::size_t>(ringValues), 1);
  std::vector<std::uint32_t> block(kBlock, 2);
  std::int64_t pos = 0;
  const auto t0 = Clock::now();
  for (std::int64_t done = 0; done < total; done += kBlock) {
    if (pos + kBlock > ringValues) pos = 0;
    if (intoBig)
      std::memcpy(big.data() + pos, block.data(), kBlock * 4);
    else
      std::memcpy(block.data(), big.data() + pos, kBlock * 4);
    Touch(intoBig ? big.data() : block.data());
    pos += kBlock;
  }
  return Seconds(t0, Clock::now());
}

constexpr std::int64_t kCap = 16776760;  // one channel's ring
constexpr std::int64_t kLap = kCap / kBlock * kBlock;

// Fault the ring's pages into this process, so that the runs measure the copies. The
// reader reads exactly one ring's worth, which leaves its position where it was (C = 0).
void WarmRing(bool writer) {
  std::vector<std::uint32_t> buf(kBlock);
  for (std::int64_t done = 0; done < kCap; done += kBlock) {
    const int n = static_cast<int>(std::min<std::int64_t>(kBlock, kCap - done));
    if (writer)
      KX_WriteChan(0, buf.data(), n);
    else
      KX_ReadChanEx(KXCLIENT_OUTSIDE1, 0, buf.data(), n, 0);
  }
}

// Reads total values as client 1, one freeze and one read of up to a block per round, and
// checks that each block holds the writer's counter. Returns seconds from the first value.
double ReadAll(std::int64_t total, std::int64_t& wrong) {
  std::vector<std::uint32_t> buf(kBlock);
  std::int64_t got = 0;
  wrong = 0;
  Clock::time_point t0{};
  while (got < total) {
    KX_FreezeBuffers(KXCLIENT_OUTSIDE1);
    const int n = static_cast<int>(
        std::min<std::int64_t>(std::min(KX_CheckChan(KXCLIENT_OUTSIDE1, 0), kBlock), total - got));
    if (n == 0) continue;
    if (got == 0) t0 = Clock::now();
    KX_ReadChan(KXCLIENT_OUTSIDE1, 0, buf.data(), n);
    // First and last of each block: the rest lies between them in the ring.
    if (buf[0] != static_cast<std::uint32_t>(got) ||
        buf[static_cast<std::size_t>(n - 1)] != static_cast<std::uint32_t>(got + n - 1))
      ++wrong;
    got += n;
  }
  return Seconds(t0, Clock::now());
}

// The reader process: "--reader <values>"; reads what the parent writes, with the memcpy
// bound of its own reads measured first. Answers "<seconds> <bound seconds> <wrong blocks>".
int Reader(std::int64_t total) {
  WarmRing(false);
  const double bound = MemcpyBound(total, kCap, false);
  std::printf("ready\n");
  std::fflush(stdout);
  std::int64_t wrong = 0;
  const double seconds = ReadAll(total, wrong);
  std::printf("%.6f %.6f %lld\n", seconds, bound, static_cast<long long>(wrong));
  return 0;
}

class ReaderProcess {
public:
  bool Start(std::int64_t total) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string self = "/proc/self/exe", flag = "--reader", count = std::to_string(total);
    char* argv[] = {self.data(), flag.data(), count.data(), nullptr};
    if (::posix_spawn(&pid_, self.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    out_ = ::fdopen(fds[0], "r");
    char line[64];
    return pid_ > 0 && out_ && std::fgets(line, sizeof line, out_) &&
           std::strncmp(line, "ready", 5) == 0;
  }
  bool Result(double& seconds, double& bound, long long& wrong) {
    char line[256];
    const bool ok = out_ && std::fgets(line, sizeof line, out_) &&
                    std::sscanf(line, "%lf %lf %lld", &seconds, &bound, &wrong) == 3;
    if (out_) std::fclose(out_);
    out_ = nullptr;
    int status = 0;
    if (pid_ > 0) ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return ok;
  }

private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
};

// Writes total values in blocks, each block marked with the counter in its first and last
// value (what the reader checks); holds back while the reader, when there is one, is half
// a ring behind, so that it is never lapped.
double WriteAll(std::int64_t total, bool paced) {
  std::vector<std::uint32_t> values(kBlock, 0);
  const auto t0 = Clock::now();
  for (std::int64_t done = 0; done < total; done += kBlock) {
    if (paced && (done / kBlock) % 64 == 0)
      while (KX_CheckChanEx(KXCLIENT_OUTSIDE1, 0) > kCap / 2) std::this_thread::yield();
    values.front() = static_cast<std::uint32_t>(done);
    values.back() = static_cast<std::uint32_t>(done + kBlock - 1);
    KX_WriteChan(0, values.data(), kBlock);
  }
  return Seconds(t0, Clock::now());
}

void Report(const char* what, std::int64_t total, double seconds, double bound) {
  std::printf("%-44s %7.1f M values/s   memcpy %7.1f M values/s   ratio %.2f (target <= 2)\n", what,
              static_cast<double>(total) / seconds / 1e6, static_cast<double>(total) / bound / 1e6,
              seconds / bound);
}

void RingThroughput() {
  std::printf("blocks of %d values through one ring of %lld values\n", kBlock,
              static_cast<long long>(kCap));
  KX_SetNrOfChan(1);
  WarmRing(true);

  // 1. The writer thread alone.
  const std::int64_t total = kLap * kLaps;
  const double writeBound = MemcpyBound(total, kCap, true);
  double writeSeconds = 0;
  std::thread([&] { writeSeconds = WriteAll(total, false); }).join();
  Report("write (writer thread):", total, writeSeconds, writeBound);

  // 2. The reader process alone, over one lap written before it starts.
  KX_SetNrOfChan(1);
  WriteAll(kLap, false);
  ReaderProcess lap;
  if (!lap.Start(kLap)) {
    std::printf("the reader process did not start\n");
    return;
  }
  double readSeconds = 0, readBound = 0;
  long long wrong = -1;
  if (lap.Result(readSeconds, readBound, wrong))
    Report(wrong == 0 ? "read (reader process):" : "read (reader process): BLOCKS WRONG", kLap,
           readSeconds, readBound);

  // 3. Both at once, streaming: the writer laps the ring, the reader follows.
  KX_SetNrOfChan(1);
  ReaderProcess stream;
  if (!stream.Start(total)) {
    std::printf("the reader process did not start\n");
    return;
  }
  std::thread([&] { writeSeconds = WriteAll(total, true); }).join();
  if (stream.Result(readSeconds, readBound, wrong))
    Report(wrong == 0 ? "streaming, read while written:" : "streaming: BLOCKS WRONG", total,
           readSeconds, readBound);
}

void DisplayCycle() {
  const int channels = 2048;
  const int perCycle = 10;  // a 1 kHz channel at the display's 10 ms cycle
  const int cycles = 2000;
  KX_SetNrOfChan(channels);
  std::vector<float> values(perCycle, 1.0f);
  std::vector<float> buf(7622);
  double cycleSeconds = 0;
  std::int64_t read = 0;
  for (int c = 0; c < cycles + 50; ++c) {
    for (int ch = 0; ch < channels; ++ch) KX_WriteChanFloat(ch, values.data(), perCycle);
    const auto t0 = Clock::now();
    KX_FreezeBuffers(KXCLIENT_DISPLAY);
    for (int ch = 0; ch < channels; ++ch) {
      const int n = KX_CheckChan(KXCLIENT_DISPLAY, ch);
      KX_ReadChan(KXCLIENT_DISPLAY, ch, buf.data(), n);
      read += n;
    }
    KX_DefrostBuffers();
    Touch(buf.data());
    if (c >= 50) cycleSeconds += Seconds(t0, Clock::now());  // the first cycles warm up
  }
  const double perCycleUs = cycleSeconds / cycles * 1e6;

  // The bound: the same bytes, copied channel by channel out of one large area.
  std::vector<float> area(static_cast<std::size_t>(channels) * 7622, 1.0f);
  double boundSeconds = 0;
  for (int c = 0; c < cycles + 50; ++c) {
    const auto t0 = Clock::now();
    const std::size_t at = static_cast<std::size_t>(c % 762) * perCycle;
    for (int ch = 0; ch < channels; ++ch)
      std::memcpy(buf.data(), area.data() + static_cast<std::size_t>(ch) * 7622 + at,
                  perCycle * sizeof(float));
    Touch(buf.data());
    if (c >= 50) boundSeconds += Seconds(t0, Clock::now());
  }
  const double boundUs = boundSeconds / cycles * 1e6;
  std::printf(
      "display cycle, %d channels x %d values: %.1f us per cycle (%.3f of the 1 ms "
      "budget); memcpy of the same bytes %.1f us; ratio %.2f; %s\n",
      channels, perCycle, perCycleUs, perCycleUs / 1000.0, boundUs, perCycleUs / boundUs,
      read == static_cast<std::int64_t>(cycles + 50) * channels * perCycle ? "every value read"
                                                                           : "VALUES MISSING");
}

void ValueByValue() {
  const int channels = 32;
  const int rounds = 200000;  // per channel
  KX_SetNrOfChan(channels);
  const std::int32_t cap = ((67109320 - 2280 * channels) / 4) / channels;
  std::vector<float> area(static_cast<std::size_t>(channels) * static_cast<std::size_t>(cap), 0.0f);
  double linkSeconds = 0, boundSeconds = 0;
  for (int rep = 0; rep < 5; ++rep) {
    auto t0 = Clock::now();
    for (int r = 0; r < rounds; ++r) {
      const float v = static_cast<float>(r);
      for (int ch = 0; ch < channels; ++ch) KX_WriteChanOneFloatValue(ch, &v);
    }
    linkSeconds += Seconds(t0, Clock::now());
    t0 = Clock::now();
    std::vector<std::int32_t> pos(channels, 0);
    for (int r = 0; r < rounds; ++r) {
      const float v = static_cast<float>(r);
      for (int ch = 0; ch < channels; ++ch) {
        std::int32_t& p = pos[static_cast<std::size_t>(ch)];
        if (p == cap) p = 0;
        area[static_cast<std::size_t>(ch) * static_cast<std::size_t>(cap) +
             static_cast<std::size_t>(p++)] = v;
        Touch(area.data());
      }
    }
    boundSeconds += Seconds(t0, Clock::now());
  }
  const double values = 5.0 * rounds * channels;
  std::printf(
      "one value at a time, %d channels: %.2f ns per value; a plain store %.2f ns; ratio %.2f\n",
      channels, linkSeconds / values * 1e9, boundSeconds / values * 1e9,
      linkSeconds / boundSeconds);
}

}  // namespace

int main(int argc, char** argv) {
  // The link is attached before main: run again in an instance of our own, so that the
  // benchmark never writes into the link of a recorder running on this machine.
  if (!std::getenv("KX_BENCH_INSTANCE")) {
    const std::string instance = "kxbench-" + std::to_string(::getpid());
    ::setenv("KX_BENCH_INSTANCE", instance.c_str(), 1);
    ::setenv("QZ_INSTANCE", instance.c_str(), 1);
    ::execv("/proc/self/exe", argv);
    std::perror("link_bench: cannot run again in an instance of its own");
    return 1;
  }
  if (argc > 2 && std::strcmp(argv[1], "--reader") == 0) return Reader(std::atoll(argv[2]));
  RingThroughput();
  DisplayCycle();
  ValueByValue();
  return 0;
}

// The Multichoice card's acquisition path against its bound in the same run: 10 s of
// frames at 10 us (100,000 frames a second) of 64 analog inputs (two words each, the
// 20-bit conversion into floats) and 256 CAN signals (four 16-bit signals in each of 64
// identifiers) from a fully loaded bus (8,000 messages a second), polled every 100 ms as
// the acquisition thread polls: the log decoded into the signals' rings and every frame's
// CAN words matched in time (CCanSignalDecoder). Bound: the same analog conversion with the
// CAN words copied from a plain table, and one plain pass over the same messages reading
// each one's identifier, time and data. Best of five.
//
//   mc_can_bench
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "CanSignalDecoder.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSeconds = 10;
constexpr int kPollsPerSecond = 10;
constexpr int kMessagesPerPoll = 8000 / kPollsPerSecond;
constexpr int kFramesPerPoll = 100000 / kPollsPerSecond;
constexpr int kAnalog = 64;
constexpr int kSignals = 256;
constexpr std::int64_t kUnitsPerPoll = 10000;  // 100 ms in 10 us units

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

void Setup(CCanSignalDecoder& d) {
  d.Clear();
  for (int i = 0; i < kSignals; ++i) {
    CCanSignalDecoder::Record r;
    CCanSignalDecoder::MakeRecord(0x100 + static_cast<std::uint32_t>(i / 4), 16 * (i % 4), 16,
                                  i % 4, r);
    d.AddSignal(r);
  }
  d.Reset();
}

std::vector<CCANFrame> Messages(int poll) {
  std::vector<CCANFrame> out(kMessagesPerPoll);
  for (int i = 0; i < kMessagesPerPoll; ++i) {
    CCANFrame& f = out[static_cast<std::size_t>(i)];
    f.nId = 0x100 + static_cast<std::uint32_t>(i % 64);
    f.nLength = 8;
    f.nTime =
        static_cast<std::uint32_t>(poll * kUnitsPerPoll + i * kUnitsPerPoll / kMessagesPerPoll);
    for (int b = 0; b < 8; ++b) f.data[b] = static_cast<std::uint8_t>(i * 7 + b + poll);
  }
  return out;
}

}  // namespace

int main() {
  CCanSignalDecoder decoder;
  std::vector<std::vector<CCANFrame>> polls;
  for (int p = 0; p < kSeconds * kPollsPerSecond; ++p) polls.push_back(Messages(p));
  std::vector<std::int16_t> raw(static_cast<std::size_t>(kFramesPerPoll) * 2 * kAnalog);
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::int16_t>(i * 31);
  std::vector<float> values(kAnalog);
  std::vector<std::int16_t> can(kSignals), table(kSignals, 7);
  const double gain = 20.0 / 1048576.0, offset = -10.0 + 524288.0 * gain;
  auto analog = [&](int f, std::uint64_t& sink) {
    const std::int16_t* w = raw.data() + static_cast<std::size_t>(f) * 2 * kAnalog;
    for (int k = 0; k < kAnalog; ++k) {
      const std::int32_t v = static_cast<std::int32_t>(static_cast<std::uint16_t>(w[2 * k])) |
                             (static_cast<std::int32_t>(w[2 * k + 1]) << 16);
      values[static_cast<std::size_t>(k)] = static_cast<float>(v * gain + offset);
    }
    sink += static_cast<std::uint64_t>(values[static_cast<std::size_t>(f % kAnalog)]);
  };
  double bestPath = 1e9, bestPlain = 1e9;
  std::uint64_t sink = 0;
  for (int run = 0; run < 5; ++run) {
    Setup(decoder);
    double path = 0.0, plain = 0.0;
    std::int64_t frame = 0;
    for (int poll = 0; poll < kSeconds * kPollsPerSecond; ++poll) {
      const std::vector<CCANFrame>& m = polls[static_cast<std::size_t>(poll)];
      const auto a = Clock::now();
      decoder.TakeMessages(m.data(), kMessagesPerPoll);
      for (int f = 0; f < kFramesPerPoll; ++f, ++frame) {
        analog(f, sink);
        decoder.FrameWords(static_cast<std::int64_t>(static_cast<double>(frame) * 1e-5 * 100000.0),
                           can.data());
        sink += static_cast<std::uint16_t>(can[static_cast<std::size_t>(f % kSignals)]);
      }
      const auto b = Clock::now();
      for (const CCANFrame& c : m) {
        std::uint64_t d = 0;
        std::memcpy(&d, c.data, 8);
        sink += c.nId + c.nTime + d;
      }
      for (int f = 0; f < kFramesPerPoll; ++f) {
        analog(f, sink);
        std::memcpy(can.data(), table.data(), sizeof(std::int16_t) * kSignals);
        sink += static_cast<std::uint16_t>(can[static_cast<std::size_t>(f % kSignals)]);
      }
      const auto c = Clock::now();
      path += Seconds(a, b);
      plain += Seconds(b, c);
    }
    bestPath = std::min(bestPath, path);
    bestPlain = std::min(bestPlain, plain);
  }
  std::printf(
      "mc_can_bench: %d s of 100,000 frames/s, 64 analog inputs, 256 CAN signals, "
      "8,000 messages/s\n",
      kSeconds);
  std::printf("  path %.3f s, bound %.3f s, ratio %.2f (sink %llu)\n", bestPath, bestPlain,
              bestPath / bestPlain, static_cast<unsigned long long>(sink % 10));
  return 0;
}

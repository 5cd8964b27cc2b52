// The ZAVaVoz 4 card's bus data against its bound in the same run: full batches of the
// recorder's records (16,384 CAN and 16,384 FlexRay records a poll, ten polls a second)
// with 256 CAN signals (four in each of 64 identifiers, half of them 29-bit) and 256
// FlexRay signals (eight in each of 32 slots), found through the identifier index, cut into
// the rings (ReadBusData's work) and read into frames of 10 us, 512 words each
// (AddBusValuesToFrame's work). Bound: memcpy of the same frames. Best of five.
//
//   voza_bench
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "VozaBusData.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPolls = 20;  // two seconds
constexpr int kRecords = QZ_VOZA_BUS_RECORDS;
constexpr double kInterval = 0.00001;
constexpr int kFramesPerPoll = 10000;  // 100 ms of 10 us frames
constexpr int kWords = 512;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

void Setup(CVozaBusData& bus) {
  bus.Can().Clear();
  bus.FlexRay().Clear();
  int word = 0;
  for (int i = 0; i < 256; ++i) {
    BusSignalDescriptor d;
    SetBusSignalLayout(d, 16 * (i % 4), 16, i % 4);
    d.id = (i / 4) % 2 ? 0x1ABC000u + static_cast<std::uint32_t>(i / 4)
                       : 0x100u + static_cast<std::uint32_t>(i / 4);
    bus.Can().Add(d, word++);
  }
  for (int i = 0; i < 256; ++i) {
    BusSignalDescriptor d;
    SetBusSignalLayout(d, 16 * (i % 8), 16, 0);
    d.id = 1 + static_cast<std::uint32_t>(i / 8);
    d.cycleRep = 2;
    bus.FlexRay().Add(d, word++);
  }
  bus.Can().BuildIndex();
  bus.FlexRay().BuildIndex();
}

}  // namespace

int main() {
  CVozaBusData bus;
  std::vector<VozaCanRecord> can(kRecords);
  std::vector<VozaFlexRayRecord> flexRay(kRecords);
  for (int i = 0; i < kRecords; ++i) {
    VozaCanRecord& c = can[static_cast<std::size_t>(i)];
    std::memset(&c, 0, sizeof c);
    const int id = i % 64;
    c.nId = id % 2 ? (0x80000000u | (0x1ABC000u + static_cast<std::uint32_t>(id)))
                   : 0x100u + static_cast<std::uint32_t>(id);
    for (int b = 0; b < 8; ++b) c.data[b] = static_cast<std::uint8_t>(i * 7 + b);
    VozaFlexRayRecord& f = flexRay[static_cast<std::size_t>(i)];
    std::memset(&f, 0, sizeof f);
    f.nSlotLow = static_cast<std::uint8_t>(1 + i % 32);
    f.nCycle = static_cast<std::uint8_t>(i % 64);
    for (int b = 0; b < 16; ++b) f.data[b] = static_cast<std::uint8_t>(i * 5 + b);
  }
  std::vector<std::int16_t> frame(kWords);
  std::vector<std::int16_t> frames(static_cast<std::size_t>(kFramesPerPoll) * kWords, 1);
  std::vector<std::int16_t> copy(frames.size());
  double bestPath = 1e9, bestCopy = 1e9;
  std::uint64_t sink = 0;
  for (int run = 0; run < 5; ++run) {
    bus.Restart();
    Setup(bus);
    double path = 0.0, plain = 0.0;
    std::int64_t frameNumber = 0;
    for (int poll = 0; poll < kPolls; ++poll) {
      // 100 ms of 100 ns ticks over the batch.
      const std::int64_t start = static_cast<std::int64_t>(poll) * 1000000;
      for (int i = 0; i < kRecords; ++i) {
        const std::int64_t t = start + static_cast<std::int64_t>(i) * 1000000 / kRecords;
        can[static_cast<std::size_t>(i)].nTime = t;
        flexRay[static_cast<std::size_t>(i)].nTime = t;
      }
      const auto a = Clock::now();
      bus.ReadCan(can.data(), kRecords, [] { return std::int64_t{0}; });
      bus.ReadFlexRay(flexRay.data(), kRecords, [] { return std::int64_t{0}; });
      for (int f = 0; f < kFramesPerPoll; ++f) {
        bus.WriteFrame(frameNumber++, kInterval, frame.data());
        sink += static_cast<std::uint16_t>(frame[static_cast<std::size_t>(f % kWords)]);
      }
      const auto b = Clock::now();
      std::memcpy(copy.data(), frames.data(), frames.size() * sizeof(std::int16_t));
      const auto c = Clock::now();
      sink += static_cast<std::uint16_t>(copy[static_cast<std::size_t>(poll)]);
      path += Seconds(a, b);
      plain += Seconds(b, c);
    }
    bestPath = std::min(bestPath, path);
    bestCopy = std::min(bestCopy, plain);
  }
  std::printf(
      "ZAVaVoz 4 bus data, %d polls of %d CAN and %d FlexRay records, %d frames of %d "
      "words\n",
      kPolls, kRecords, kRecords, kPolls * kFramesPerPoll, kWords);
  std::printf("  signals: %d CAN, %d FlexRay; rings: %d\n", bus.Can().DescriptorCount(),
              bus.FlexRay().DescriptorCount(), bus.Can().RingCount() + bus.FlexRay().RingCount());
  std::printf("ReadBusData + AddBusValuesToFrame   %.4f s\n", bestPath);
  std::printf("memcpy of the same frames           %.4f s\n", bestCopy);
  std::printf("ratio path / memcpy: %.1f\n", bestPath / bestCopy);
  std::printf("(checksum %llu)\n", static_cast<unsigned long long>(sink & 0xFF));
  return 0;
}

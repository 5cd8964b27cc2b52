// The FlexRay card's bus data against its bound in the same run: 10 s of fully loaded
// buses (the three CAN buses at 8,000 frames a second each, the two FlexRay channels at
// 20,000 frames a second each: 64,000 records a second) with every ring in use (256 CAN
// signals, four in each of 64 identifiers; 256 FlexRay signals, eight in each of 32 slots)
// cut into the rings poll by poll (100 ms, as the acquisition thread polls) and read into
// frames of 10 us (100,000 frames a second, 512 words each). Bound: one plain pass over
// the same records per poll, reading each record's identifier, kind, time and first 16
// payload bytes. Best of five.
//
//   flexray_bench
#include <algorithm>
#include <cstddef>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "FlexRayBusData.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSeconds = 10;
constexpr int kPollsPerSecond = 10;
constexpr int kCanPerSecond = 3 * 8000;
constexpr int kFlexRayPerSecond = 2 * 20000;
constexpr int kRecordsPerPoll = (kCanPerSecond + kFlexRayPerSecond) / kPollsPerSecond;
constexpr double kInterval = 0.00001;
constexpr int kFramesPerPoll = 100000 / kPollsPerSecond;
constexpr int kWords = 512;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

void Setup(CFlexRayBusData& bus) {
  int word = 0;
  for (int i = 0; i < 256; ++i) {
    BusSignalDescriptor d;
    SetBusSignalLayout(d, 16 * (i % 4), 16, i % 2);
    d.id = 0x100 + static_cast<std::uint32_t>(i / 4);
    d.bus = (i / 4) % 3;
    bus.Can().Add(d, word++);
  }
  for (int i = 0; i < 256; ++i) {
    BusSignalDescriptor d;
    SetBusSignalLayout(d, 16 * (i % 8), 16, 0);
    d.id = 1 + static_cast<std::uint32_t>(i / 8);
    d.bus = (i / 8) % 2;
    bus.FlexRay().Add(d, word++);
  }
  bus.Can().BuildIndex();
  bus.FlexRay().BuildIndex();
}

// One poll's records, CAN and FlexRay frames interleaved as they come; the times are set
// per poll.
std::vector<std::uint8_t> Records() {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(kRecordsPerPoll) * sizeof(BusRecord));
  for (int i = 0; i < kRecordsPerPoll; ++i) {
    BusRecord r;
    std::memset(&r, 0, sizeof r);
    // Three of every eight records are CAN frames (24,000 of 64,000 a second).
    if (i % 8 < 3) {
      const int id = i % 64;
      r.nKind = static_cast<std::uint8_t>(QZ_BUS_KIND_CAN1 + id % 3);
      r.nId = 0x100 + static_cast<std::uint32_t>(id);
    } else {
      const int slot = i % 32;
      r.nKind = QZ_BUS_KIND_FLEXRAY;
      r.nId = 1 + static_cast<std::uint32_t>(slot);
      r.nChannel = static_cast<std::uint8_t>(slot % 2 == 0 ? QZ_BUS_FLEXRAY_A : QZ_BUS_FLEXRAY_B);
      r.nCycle = static_cast<std::int16_t>(i % 64);
    }
    for (int b = 0; b < 16; ++b) r.data[b] = static_cast<std::uint8_t>(i * 7 + b);
    std::memcpy(out.data() + static_cast<std::size_t>(i) * sizeof r, &r, sizeof r);
  }
  return out;
}

void Stamp(std::vector<std::uint8_t>& records, int poll) {
  const std::int64_t start = static_cast<std::int64_t>(poll) * 100000;
  for (int i = 0; i < kRecordsPerPoll; ++i) {
    const std::uint32_t t =
        static_cast<std::uint32_t>(start + static_cast<std::int64_t>(i) * 100000 / kRecordsPerPoll);
    std::memcpy(records.data() + static_cast<std::size_t>(i) * sizeof(BusRecord) +
                    offsetof(BusRecord, nTime),
                &t, sizeof t);
  }
}

}  // namespace

int main() {
  CFlexRayBusData bus;
  Setup(bus);
  std::vector<std::uint8_t> records = Records();
  std::vector<std::int16_t> frame(kWords);
  double bestPath = 1e9, bestPlain = 1e9;
  std::uint64_t sink = 0;
  for (int run = 0; run < 5; ++run) {
    bus.Restart();
    bus.Can().Clear();
    bus.FlexRay().Clear();
    Setup(bus);
    double path = 0.0, plain = 0.0;
    std::int64_t frameNumber = 0;
    for (int poll = 0; poll < kSeconds * kPollsPerSecond; ++poll) {
      Stamp(records, poll);
      const auto a = Clock::now();
      bus.ReadRecords(records.data(), kRecordsPerPoll);
      for (int f = 0; f < kFramesPerPoll; ++f)
        bus.WriteFrame(frameNumber++, kInterval, frame.data());
      const auto b = Clock::now();
      for (int i = 0; i < kRecordsPerPoll; ++i) {
        const std::uint8_t* r = records.data() + static_cast<std::size_t>(i) * sizeof(BusRecord);
        std::uint32_t id = 0, t = 0;
        std::memcpy(&id, r + offsetof(BusRecord, nId), 4);
        std::memcpy(&t, r + offsetof(BusRecord, nTime), 4);
        std::uint64_t v = id + t + r[offsetof(BusRecord, nKind)];
        for (int k = 0; k < 16; ++k) v += r[offsetof(BusRecord, data) + k];
        sink += v;
      }
      const auto c = Clock::now();
      path += Seconds(a, b);
      plain += Seconds(b, c);
    }
    sink += static_cast<std::uint16_t>(frame[0]) + static_cast<std::uint16_t>(frame[kWords - 1]);
    bestPath = std::min(bestPath, path);
    bestPlain = std::min(bestPlain, plain);
  }
  const double records10 = static_cast<double>(kRecordsPerPoll) * kSeconds * kPollsPerSecond;
  std::printf("FlexRay bus data, %d s of fully loaded buses: %.0f records, %d frames of %d words\n",
              kSeconds, records10, kFramesPerPoll * kSeconds * kPollsPerSecond, kWords);
  std::printf("  signals: %d CAN, %d FlexRay; rings: %d\n", bus.Can().DescriptorCount(),
              bus.FlexRay().DescriptorCount(), bus.Can().RingCount() + bus.FlexRay().RingCount());
  std::printf("ReadBusData + AddBusValuesToFrame   %.3f s   (%.1f %% of real time)\n", bestPath,
              100.0 * bestPath / kSeconds);
  std::printf("plain pass over the records          %.4f s\n", bestPlain);
  std::printf("ratio path / plain pass: %.0f\n", bestPath / bestPlain);
  std::printf("(checksum %llu)\n", static_cast<unsigned long long>(sink & 0xFF));
  return 0;
}

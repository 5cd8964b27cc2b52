// qz_link_garbage KIND MS: a hostile or broken program of the same user that writes one
// kind of garbage into the link's shared memory, over and over for MS milliseconds, then
// puts back the layout it found (the channel count, the records but their positions, the
// header's texts), as a recorder laying out its channels again would. The positions stay
// as the garbage left them: the link has to get over those by itself.
//
// Kinds: count-huge, count-negative, count-other, capacity, offset, positions, texts,
// numbers, random, zero.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "SharedMapping.h"

namespace {

constexpr std::size_t kMapSize = 67110192;
constexpr std::size_t kHeader = 872;
constexpr std::size_t kRecord = 456;
constexpr std::size_t kPositions = 424;  // lap word, write, read, frozen write and read
constexpr std::size_t kPositionsEnd = 448;

template <typename T>
void Put(char* at, T value) {
  std::memcpy(at, &value, sizeof value);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qz_link_garbage KIND MS\n");
    return 2;
  }
  const std::string kind = argv[1];
  const int ms = std::atoi(argv[2]);
  fw::SharedMapping map;
  std::string reason;
  if (!map.Open("dllmemfilemap", kMapSize, &reason) || !map.AlreadyExisted()) {
    std::fprintf(stderr, "qz_link_garbage: no link to damage: %s\n", reason.c_str());
    return 1;
  }
  char* base = static_cast<char*>(map.Data());
  std::int32_t n = 0;
  std::memcpy(&n, base, 4);
  if (n < 1 || n > 1000) {
    std::fprintf(stderr, "qz_link_garbage: no sane layout to start from (%d channels)\n", n);
    return 1;
  }
  const std::size_t records = 5 * static_cast<std::size_t>(n);
  const std::size_t tableEnd = kHeader + records * kRecord;
  const std::vector<char> saved(base, base + tableEnd);
  std::mt19937 rng(static_cast<unsigned>(std::hash<std::string>()(kind)));
  auto record = [&](std::size_t r) { return base + kHeader + r * kRecord; };
  auto rand32 = [&] { return static_cast<std::int32_t>(rng()); };

  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  bool known = true;
  while (std::chrono::steady_clock::now() < until) {
    if (kind == "count-huge") {
      Put<std::int32_t>(base, 0x7fffffff);
    } else if (kind == "count-negative") {
      Put<std::int32_t>(base, -1 - static_cast<std::int32_t>(rng() % 1000));
    } else if (kind == "count-other") {
      Put<std::int32_t>(base, rng() % 2 ? 29382 : n > 1 ? n - 1 : n + 1);
    } else if (kind == "capacity") {
      for (std::size_t r = 0; r < records; ++r) Put<std::int32_t>(record(r) + 448, rand32());
    } else if (kind == "offset") {
      for (std::size_t r = 0; r < records; ++r)
        Put<std::int32_t>(record(r) + 420,
                          rng() % 2 ? rand32() : static_cast<std::int32_t>(kMapSize - 4));
    } else if (kind == "positions") {
      for (std::size_t r = 0; r < records; ++r) {
        Put<std::uint64_t>(record(r) + 424, (static_cast<std::uint64_t>(rng()) << 32) | rng());
        for (std::size_t f = 432; f < kPositionsEnd; f += 4)
          Put<std::int32_t>(record(r) + f, rand32());
      }
    } else if (kind == "texts") {
      std::memset(base + 32, 'x', 256);   // command text
      std::memset(base + 296, 'x', 32);   // x-axis unit
      std::memset(base + 616, 'x', 256);  // state text
      for (std::size_t r = 0; r < records; ++r) std::memset(record(r), 'x', 368);
    } else if (kind == "numbers") {
      const double odd[] = {std::nan(""),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            1e308,
                            -1e308,
                            0.0,
                            5e-324};
      for (std::size_t r = 0; r < records; ++r) {
        for (std::size_t f = 376; f < 416; f += 8) Put<double>(record(r) + f, odd[rng() % 7]);
        Put<std::int32_t>(record(r) + 368, rand32());  // PChan
        Put<std::int32_t>(record(r) + 416, rand32());  // digital mask
      }
      for (std::size_t f = 328; f < 584; f += 8) Put<double>(base + f, odd[rng() % 7]);
    } else if (kind == "random") {
      for (std::size_t i = 0; i + 4 <= tableEnd; i += 4) Put<std::uint32_t>(base + i, rng());
    } else if (kind == "zero") {
      std::memset(base, 0, tableEnd);
    } else {
      known = false;
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (!known) {
    std::fprintf(stderr, "qz_link_garbage: unknown kind %s\n", kind.c_str());
    return 2;
  }
  // The layout back as it was, but the positions.
  std::memcpy(base, saved.data(), kHeader);
  for (std::size_t r = 0; r < records; ++r) {
    const std::size_t at = kHeader + r * kRecord;
    std::memcpy(base + at, saved.data() + at, kPositions);
    std::memcpy(base + at + kPositionsEnd, saved.data() + at + kPositionsEnd,
                kRecord - kPositionsEnd);
  }
  std::printf("done %s\n", kind.c_str());
  return 0;
}

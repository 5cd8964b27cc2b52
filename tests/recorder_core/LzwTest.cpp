/*
 * Runs CLzwCodec in both directions and compares the results with fixed byte streams, large round
 * trips and damaged input. Pack and Unpack each create a fresh codec, so no string table carries
 * over between calls, and Codes builds a stream by hand without using the codec. The streams are
 * 12-bit codes: values below 256 are plain bytes, 256 to 4094 name strings defined along the way,
 * and 4095 ends the data.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "LzwCodec.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Pack(const Bytes& in) {
  CLzwCodec codec;
  Bytes out(CLzwCodec::MaxPackedSize(in.size()));
  int n = codec.Compress(in.data(), static_cast<int>(in.size()), out.data(),
                         static_cast<int>(out.size()));
  // EXPECT and not ASSERT, because an ASSERT may only stand in a function returning void. After a
  // failure the result is cut to an empty vector, so callers go on with defined contents.
  EXPECT_GT(n, 0) << codec.ErrorText();
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

// Expands into a buffer of exactly capacity bytes; -1 and the reason on failure.
int Unpack(const Bytes& packed, Bytes& out, size_t capacity, std::string* reason = nullptr) {
  CLzwCodec codec;
  out.assign(capacity, 0);
  int n = codec.Expand(packed.data(), static_cast<int>(packed.size()), out.data(),
                       static_cast<int>(out.size()));
  // Copied on success too, so the caller's old text is replaced either way. On failure out keeps
  // its full capacity; it is shortened only for a count of 0 or more.
  if (reason) *reason = codec.ErrorText();
  if (n >= 0) out.resize(static_cast<size_t>(n));
  return n;
}

// Packs codes the way the writer does, for hand-made (also corrupt) streams.
Bytes Codes(std::initializer_list<int> codes) {
  Bytes out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (int c : codes) {
    // Each code goes in right below the bits still waiting, of which there are 0 or 4. An odd
    // number of codes leaves 4 bits that are never written: 97, 98, 99 is 36 bits and gives 4
    // bytes, so the last code is cut.
    acc |= static_cast<std::uint32_t>(c) << (20 - bits);
    bits += 12;
    while (bits >= 8) {
      out.push_back(static_cast<std::uint8_t>(acc >> 24));
      acc <<= 8;
      bits -= 8;
    }
  }
  return out;
}

}  // namespace

TEST(Lzw, GoldenStreams) {
  EXPECT_EQ(Pack({'a', 'a', 'a'}), (Bytes{0x06, 0x11, 0x00, 0xFF, 0xF0, 0x00}));
  EXPECT_EQ(Pack({'A'}), (Bytes{0x04, 0x1F, 0xFF, 0x00}));
  EXPECT_EQ(Codes({97, 256, 4095, 0}), (Bytes{0x06, 0x11, 0x00, 0xFF, 0xF0, 0x00}));

  Bytes out;
  // The capacity is exactly the result's size, so the end code has to be accepted with the output
  // already full.
  ASSERT_EQ(Unpack({0x06, 0x11, 0x00, 0xFF, 0xF0, 0x00}, out, 3), 3);
  EXPECT_EQ(out, (Bytes{'a', 'a', 'a'}));
  ASSERT_EQ(Unpack({0x04, 0x1F, 0xFF, 0x00}, out, 1), 1);
  EXPECT_EQ(out, (Bytes{'A'}));
}

TEST(Lzw, RoundTripsPastTheFullTable) {
  // A fixed seed gives the same bytes in each run, so a failure can be repeated.
  std::mt19937 rng(42);
  std::vector<Bytes> inputs;
  Bytes random(60000);
  for (auto& b : random) b = static_cast<std::uint8_t>(rng());
  inputs.push_back(random);
  Bytes text;
  const char* words[] = {"Kanal ", "Messung ", "Mnr:", "12.5 ", "\r\n", "Bereich "};
  while (text.size() < 200000) {
    const char* w = words[rng() % 6];
    text.insert(text.end(), w, w + std::strlen(w));
  }
  inputs.push_back(text);
  inputs.push_back(Bytes(100000, 0x55));  // long runs: the longest strings the table holds
  Bytes small(4000);                      // few symbols: the table fills with long strings
  for (auto& b : small) b = static_cast<std::uint8_t>('0' + rng() % 3);
  inputs.push_back(small);

  for (const Bytes& in : inputs) {
    Bytes packed = Pack(in);
    ASSERT_LE(packed.size(), CLzwCodec::MaxPackedSize(in.size()));
    Bytes out;
    std::string reason;
    ASSERT_EQ(Unpack(packed, out, in.size(), &reason), static_cast<int>(in.size())) << reason;
    EXPECT_EQ(out, in);
  }
  // 60,000 random bytes define far more than the 3,839 strings the table holds.
  EXPECT_GT(Pack(random).size(), random.size());
}

TEST(Lzw, CorruptStreamsFailCleanly) {
  struct Case {
    const char* what;
    Bytes stream;
    size_t capacity;
  } cases[] = {
      {"first code above 255", Codes({300, 4095, 0}), 100},
      {"code above the next free one", Codes({97, 258, 4095, 0}), 100},
      {"stream cut before its end code", Codes({97, 98, 99}), 100},
      {"empty stream", Bytes{}, 100},
      {"output too small", Codes({97, 256, 4095, 0}), 2},
      {"no output", Codes({97, 4095, 0}), 0},
      {"only an end code", Codes({4095, 0}), 100},
  };
  // After 97 the next free code is 256, which is why 258 must fail. The "output too small" stream
  // expands to 3 bytes and gets room for 2.
  for (const Case& c : cases) {
    Bytes out;
    std::string reason;
    EXPECT_EQ(Unpack(c.stream, out, c.capacity, &reason), -1) << c.what;
    EXPECT_FALSE(reason.empty()) << c.what;
  }
  // The code being defined right now is valid (the "aaa" case).
  Bytes out;
  EXPECT_EQ(Unpack(Codes({97, 256, 4095, 0}), out, 3), 3);

  CLzwCodec codec;
  std::uint8_t buf[16];
  std::uint8_t one = 'x';
  EXPECT_EQ(codec.Compress(&one, 0, buf, sizeof buf), -1);
  Bytes in(100, 'q');
  EXPECT_EQ(codec.Compress(in.data(), 100, buf, 2), -1);
  EXPECT_FALSE(codec.ErrorText().empty());
}

TEST(Lzw, RandomGarbageNeverOverruns) {
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    Bytes stream(1 + rng() % 64);
    for (auto& b : stream) b = static_cast<std::uint8_t>(rng());
    Bytes out;
    int n = Unpack(stream, out, 1 + rng() % 256);
    // A failed expansion (-1) passes as well as a success; the bound is the largest capacity
    // drawn, 1 + 255.
    EXPECT_LE(n, 256);
  }
}

// The CAN signals the Multichoice card takes from its plug-in's CAN log
// (CCanSignalDecoder): extraction of the four formats from the 8 data bytes, the checks of
// a signal's start bit, length and format, and the time match of frames to messages
// (before the first message, between messages, after the last, across the wrap of the
// 32-bit time stamps, rings that overflow, the fixed origin of CAN mode 3).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "CanSignalDecoder.h"

namespace {

CCanSignalDecoder::Record MakeRecord(std::uint32_t id, int start, int length, int format) {
  CCanSignalDecoder::Record r;
  EXPECT_TRUE(CCanSignalDecoder::MakeRecord(id, start, length, format, r));
  return r;
}

CCANFrame Message(std::uint32_t id, std::uint32_t time, std::vector<std::uint8_t> bytes) {
  CCANFrame f{};
  f.nId = id;
  f.nLength = static_cast<std::uint32_t>(bytes.size());
  f.nTime = time;
  for (std::size_t i = 0; i < bytes.size() && i < 8; ++i) f.data[i] = bytes[i];
  return f;
}

TEST(CanDecoder, ExtractsEveryFormatFromTheDataBytes) {
  const std::uint8_t data[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
  struct Case {
    int start, length, format;
    std::uint32_t expected;
  } cases[] = {
      {0, 8, 0, 0x12},          // the first byte
      {8, 16, 0, 0x5634},       // Intel: little-endian from byte 1
      {4, 8, 0, 0x41},          // shifted by 4 across two bytes
      {0, 32, 0, 0x78563412},   // all 32 bits
      {60, 4, 0, 0xF},          // the last nibble; bytes past the 8th count as 0
      {56, 16, 0, 0xF0},        // half of it past the data
      {8, 16, 2, 0x1234},       // Motorola: byte 1 low, byte 0 high
      {24, 32, 2, 0x12345678},  // four bytes down from byte 3
      {28, 32, 2, 0x01234567},  // shifted: the fifth byte would be before byte 0
      {0, 8, 2, 0x12},          // one byte
      {0, 8, 1, 0x12},          // positive signed
      {32, 8, 1, 0xFFFFFF9A},   // negative signed Intel, sign-extended
      {40, 16, 3, 0xFFFF9ABC},  // negative signed Motorola
      {32, 32, 1, 0xF0DEBC9A},  // 32-bit signed Intel
      {63, 1, 1, 0xFFFFFFFF},   // one signed bit set: -1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "start " << c.start << " length " << c.length << " format " << c.format);
    EXPECT_EQ(CCanSignalDecoder::Extract(MakeRecord(1, c.start, c.length, c.format), data),
              c.expected);
  }
}

TEST(CanDecoder, RefusesSignalsItCannotDecode) {
  CCanSignalDecoder::Record r;
  std::string why;
  EXPECT_FALSE(CCanSignalDecoder::MakeRecord(1, 64, 8, 0, r, &why));
  EXPECT_NE(why.find("64"), std::string::npos) << why;
  EXPECT_FALSE(CCanSignalDecoder::MakeRecord(1, -1, 8, 0, r, &why));
  EXPECT_FALSE(CCanSignalDecoder::MakeRecord(1, 0, 0, 0, r, &why));
  EXPECT_FALSE(CCanSignalDecoder::MakeRecord(1, 0, 33, 0, r, &why));
  EXPECT_NE(why.find("33"), std::string::npos) << why;
  EXPECT_FALSE(CCanSignalDecoder::MakeRecord(1, 0, 8, 4, r, &why));
  EXPECT_TRUE(CCanSignalDecoder::MakeRecord(1, 63, 32, 3, r, &why));

  CCanSignalDecoder d;
  for (int k = 0; k < CCanSignalDecoder::kMaxSignals; ++k)
    ASSERT_TRUE(d.AddSignal(MakeRecord(1, 0, 8, 0)));
  EXPECT_FALSE(d.AddSignal(MakeRecord(1, 0, 8, 0)));
  EXPECT_EQ(d.GetWordCount(), CCanSignalDecoder::kMaxSignals);
}

TEST(CanDecoder, WideSignalsGiveTwoWordsWithTheSignInTheHighOne) {
  CCanSignalDecoder d;
  d.AddSignal(MakeRecord(0x100, 0, 32, 1));   // two words
  d.AddSignal(MakeRecord(0x100, 32, 16, 1));  // one
  d.AddSignal(MakeRecord(0x80000200u & 0x1FFFFFFF, 0, 8, 0));
  EXPECT_EQ(d.GetWordCount(), 4);
  d.Reset();
  const CCANFrame m[] = {
      Message(0x100, 1000, {0xFE, 0xFF, 0xFF, 0xFF, 0x85, 0xFF}),
      Message(0x80000200u, 1000, {0x7B}),  // extended identifier 0x200
      Message(0x300, 1000, {0x01}),        // nobody's
  };
  d.TakeMessages(m, 3);
  std::int16_t w[4] = {};
  d.FrameWords(0, w);
  EXPECT_EQ(w[0], -2);
  EXPECT_EQ(w[1], -1);
  EXPECT_EQ(w[2], -123);
  EXPECT_EQ(w[3], 0x7B);
  EXPECT_EQ(d.GetMessageCount(), 3);
}

// Messages every 100 time units from time origin + 0 with values 0, 1, 2, ...
std::vector<CCANFrame> Series(std::uint32_t first, int n, int from = 0) {
  std::vector<CCANFrame> out;
  for (int i = 0; i < n; ++i)
    out.push_back(Message(7, first + static_cast<std::uint32_t>(100 * (from + i)),
                          {static_cast<std::uint8_t>(from + i), 0}));
  return out;
}

std::int16_t Word(CCanSignalDecoder& d, std::int64_t t) {
  std::int16_t w = 0;
  d.FrameWords(t, &w);
  return w;
}

TEST(CanDecoder, FramesTakeTheNewestMessageNotAfterTheirTime) {
  CCanSignalDecoder d;
  d.AddSignal(MakeRecord(7, 0, 16, 0));
  d.Reset();
  EXPECT_EQ(Word(d, 0), 0) << "before any message";
  const auto s = Series(5000, 5);  // origin 5000: relative times 0, 100, ..., 400
  d.TakeMessages(s.data(), 3);
  EXPECT_EQ(Word(d, -50), 0) << "before the first message: its value";
  EXPECT_EQ(Word(d, 0), 0);
  EXPECT_EQ(Word(d, 99), 0);
  EXPECT_EQ(Word(d, 100), 1);
  EXPECT_EQ(Word(d, 250), 2);
  EXPECT_EQ(Word(d, 1000), 2) << "after the last: the last";
  d.TakeMessages(s.data() + 3, 2);
  EXPECT_EQ(Word(d, 1000), 4);
  EXPECT_EQ(Word(d, 2000), 4);
}

TEST(CanDecoder, ValuesKeepMovingAcrossTheWrapOfTheTimeStamps) {
  CCanSignalDecoder d;
  d.AddSignal(MakeRecord(7, 0, 16, 0));
  d.Reset();
  // Stamps from 2^32 - 250: the fourth message wraps to 50.
  const auto s = Series(0xFFFFFF06u, 8);
  for (std::size_t i = 0; i < s.size(); ++i) {
    d.TakeMessages(&s[i], 1);
    EXPECT_EQ(Word(d, static_cast<std::int64_t>(100 * i + 10)), static_cast<std::int16_t>(i))
        << "message " << i << " at stamp " << s[i].nTime;
  }
}

TEST(CanDecoder, FixedOriginTakesAbsoluteStamps) {
  CCanSignalDecoder d;
  d.AddSignal(MakeRecord(7, 0, 16, 0));
  d.Reset();
  d.SetFixedOrigin(true);
  const auto s = Series(1000, 3);  // absolute 1000, 1100, 1200
  d.TakeMessages(s.data(), 3);
  EXPECT_EQ(Word(d, 1050), 0);
  EXPECT_EQ(Word(d, 1150), 1);
  EXPECT_EQ(Word(d, 5000), 2);
}

TEST(CanDecoder, AnOverflowingRingKeepsItsNewestValues) {
  CCanSignalDecoder d;
  d.AddSignal(MakeRecord(7, 0, 16, 0));
  d.Reset();
  const int n = CCanSignalDecoder::kRingEntries + 500;
  std::vector<CCANFrame> s;
  for (int i = 0; i < n; ++i)
    s.push_back(Message(7, static_cast<std::uint32_t>(10 * i),
                        {static_cast<std::uint8_t>(i & 0xFF), static_cast<std::uint8_t>(i >> 8)}));
  d.TakeMessages(s.data(), n);
  EXPECT_EQ(Word(d, 10 * 600 + 5), 600) << "an entry that is still in the ring";
  EXPECT_EQ(Word(d, 10LL * n), n - 1);
  // A Reset empties every ring and takes the next origin afresh.
  d.Reset();
  EXPECT_EQ(Word(d, 0), 0);
}

}  // namespace

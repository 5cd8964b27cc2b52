// The conversion of every kind: what goes into the data block and what into the link,
// for one channel fed with a pattern of raw values by the test plug-in.
#include <bit>
#include <cstring>

#include "AcqTest.h"
#include "TestWorld.h"

namespace acqtest {
namespace {

std::uint32_t F(double v) { return std::bit_cast<std::uint32_t>(static_cast<float>(v)); }

struct Case {
  const char* name;
  int kind;
  int subKind;
  bool unsignedRaw;
  bool video;  // the channel is the video clock
  int periodAverage;
  double gain, offset;
  std::vector<std::uint32_t> pattern;  // raw values, one per frame
  std::vector<std::uint32_t> stored;   // the block's values (2 or 4 bytes)
  std::vector<std::uint32_t> link;     // the link's 4-byte values
};

std::vector<Case> Cases() {
  const std::uint32_t m7000 = 0xE4A8, m8000 = 0xE0C0;  // -7,000 and -8,000 as words
  const std::uint32_t m2e8 = static_cast<std::uint32_t>(-200000000);
  return {
      {"Signed16",
       0,
       0,
       false,
       false,
       1,
       0.5,
       1.0,
       {1, 0xFFFF, 0x8000, 0x7FFF},
       {1, 0xFFFF, 0x8000, 0x7FFF},
       {F(1.5), F(0.5), F(-16383.0), F(16384.5)}},
      {"SubKind2IsPlain",
       0,
       2,
       false,
       false,
       1,
       0.5,
       1.0,
       {1, 0xFFFF},
       {1, 0xFFFF},
       {F(1.5), F(0.5)}},
      {"Unsigned16",
       0,
       0,
       true,
       false,
       1,
       0.5,
       1.0,
       {1, 0xFFFF, 0x8000},
       {1, 0xFFFF, 0x8000},
       {F(1.5), F(32768.5), F(16385.0)}},
      // The video clock keeps the low 16 bits of its counter; the link gets the value.
      {"VideoClock16",
       0,
       0,
       false,
       true,
       1,
       1.0,
       0.0,
       {0, m7000, m7000, 0, m8000},
       {0xFFFF, 0, 0, 0, 1},
       {F(0), F(-7000), F(-7000), F(0), F(-8000)}},
      // One rising edge a word: a period of 15 bits after the first; a zero word keeps
      // the frequency and counts 16 bits more.
      {"Frequency16",
       0,
       1,
       false,
       false,
       1,
       150000.0,
       0.0,
       {0x8000, 0x8000, 0, 0x8000, 0x8000},
       {2, 10000, 10000, 4838, 10000},
       {F(2), F(10000), F(10000), F(4838), F(10000)}},
      {"Frequency16OverTwoEdges",
       0,
       1,
       false,
       false,
       2,
       150000.0,
       0.0,
       {0x8000, 0x8000, 0x8000, 0x8000, 0x8000},
       {2, 2, 4838, 4838, 4838},
       {F(2), F(2), F(4838), F(4838), F(4838)}},
      {"Frequency32",
       1,
       0,
       false,
       false,
       1,
       3.1e6,
       0.0,
       {0x80000000u, 0x80000000u, 0, 0x80000000u},
       {0, 100000, 100000, 49206},
       {F(0), F(100000), F(100000), F(49206)}},
      // Both halves + 0x8000 as an int32, then 1 / (x * Gain + Offset).
      {"Inverse2",
       2,
       0,
       false,
       false,
       1,
       0.5,
       2.0,
       {0x80008000u, 0x80008001u, 0x7FFF8000u},
       {F(0.5), F(1 / 2.5), F(1 / -32766.0)},
       {F(0.5), F(1 / 2.5), F(1 / -32766.0)}},
      {"KindAbove8IsKind2",
       9,
       0,
       false,
       false,
       1,
       0.5,
       2.0,
       {0x80008000u, 0x80008001u},
       {F(0.5), F(1 / 2.5)},
       {F(0.5), F(1 / 2.5)}},
      {"Signed32",
       3,
       0,
       false,
       false,
       1,
       0.25,
       -1.0,
       {5, 0xFFFFFFFFu, 0x80000000u},
       {5, 0xFFFFFFFFu, 0x80000000u},
       {F(0.25), F(-1.25), F(-536870913.0)}},
      {"Unsigned32",
       3,
       0,
       true,
       false,
       1,
       0.25,
       -1.0,
       {5, 0xFFFFFFFFu, 0x80000000u},
       {5, 0xFFFFFFFFu, 0x80000000u},
       {F(0.25), F(1073741822.75), F(536870911.0)}},
      {"VideoClock32",
       3,
       0,
       false,
       true,
       1,
       1.0,
       0.0,
       {0, m2e8, m2e8, 0, m2e8},
       {0xFFFFFFFFu, 0, 0, 0, 1},
       {F(0), F(-2e8), F(-2e8), F(0), F(-2e8)}},
      {"Shift4",
       4,
       0,
       false,
       false,
       1,
       1.0,
       0.0,
       {0x12345, 0xFFFFFFF0u},
       {0x1234, 0xFFFF},
       {F(74565), F(-16)}},
      {"Low16",
       5,
       0,
       false,
       false,
       1,
       1.0,
       0.0,
       {0x12345678u, 0xFFFF8001u},
       {0x5678, 0x8001},
       {F(305419896.0), F(-32767)}},
      // 1 / (int32 * Gain + Offset), with 0 taken as 1e-7.
      {"Inverse6",
       6,
       0,
       false,
       false,
       1,
       0.5,
       -1.0,
       {2, 4, 0},
       {F(1e7), F(1), F(-1)},
       {F(1e7), F(1), F(-1)}},
      // Every kind-7 channel counts video edges (threshold 10,000) into the block.
      {"Video7",
       7,
       0,
       false,
       false,
       1,
       1.0,
       0.0,
       {20000, 5000, 5000, 20000, 3000},
       {0xFFFFFFFFu, 0, 0, 0, 1},
       {F(20000), F(5000), F(5000), F(20000), F(3000)}},
      {"Raw32",
       8,
       0,
       false,
       false,
       1,
       2.0,
       5.0,
       {0x3F800000u, 0xDEADBEEFu},
       {0x3F800000u, 0xDEADBEEFu},
       {0x3F800000u, 0xDEADBEEFu}},
  };
}

class Convert : public AcqTest, public ::testing::WithParamInterface<Case> {};

TEST_P(Convert, BlockAndLinkValues) {
  const Case& c = GetParam();
  const int words = FrameBytesOfKind(c.kind) / 2;
  const int width = BlockBytesOfKind(c.kind);
  SwitchOn({0});
  if (c.video) card.m_nVideoClockChannel = 0;
  card.m_AfterLayout = [&] {
    AcqChannel& ch = g_Acq.Chan[0];
    ch.Kind = c.kind;
    ch.SubKind = c.subKind;
    ch.Unsigned = c.unsignedRaw;
    ch.PeriodAverage = c.periodAverage;
    ch.Gain = c.gain;
    ch.Offset = c.offset;
    g_Acq.nWordsPerFrame = words;
  };
  plugin.SetWords(0, words);
  plugin.SetPattern(0, c.pattern);
  const std::size_t n = c.pattern.size();
  card.Messdauer = (static_cast<double>(n) + 0.5) * 0.001;
  ASSERT_TRUE(Run()) << card.GetAcqFailure();

  const std::string bytes = qztest::ReadFile(dir + "/test.kdt");
  ASSERT_GE(bytes.size(), 32 + n * static_cast<std::size_t>(width));
  EXPECT_EQ(HeaderLine(card.GetHeaderText(), "frames:", 0), std::to_string(n));
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data() + 32 + i * width, static_cast<std::size_t>(width));
    EXPECT_EQ(v, c.stored[i]) << "stored value " << i;
  }
  std::vector<float> link = LinkValues(0);
  ASSERT_EQ(link.size(), n);
  for (std::size_t i = 0; i < n; ++i)
    EXPECT_EQ(std::bit_cast<std::uint32_t>(link[i]), c.link[i])
        << "link value " << i << ": " << link[i] << " instead of "
        << std::bit_cast<float>(c.link[i]);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, Convert, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return info.param.name;
                         });

// A channel with divider 3 is taken at frames 0, 3, 6, ...; the frame width of a channel
// that is not taken is skipped all the same.
TEST_F(AcqTest, ADividedChannelIsTakenEveryDividerthFrame) {
  SwitchOn({0, 1, 2});
  card.m_Records[0].nWorkA = 3;
  plugin.SetWords(0, 2);
  card.m_AfterLayout = [] { g_Acq.Chan[0].Divider = 3; };
  card.Messdauer = 0.0305;  // 30 frames
  ASSERT_TRUE(Run()) << card.GetAcqFailure();
  const std::vector<float> divided = LinkValues(0), next = LinkValues(1), last = LinkValues(2);
  ASSERT_EQ(divided.size(), 10u);
  ASSERT_EQ(next.size(), 30u);
  for (std::size_t i = 0; i < divided.size(); ++i)
    EXPECT_EQ(divided[i],
              static_cast<float>(QzTestRamp32(0, 3 * static_cast<std::int64_t>(i)) * kGain));
  for (std::size_t i = 0; i < next.size(); ++i) {
    EXPECT_EQ(next[i], static_cast<float>(QzTestRamp16(1, static_cast<std::int64_t>(i)) * kGain));
    EXPECT_EQ(last[i], static_cast<float>(QzTestRamp16(2, static_cast<std::int64_t>(i)) * kGain));
  }
}

}  // namespace
}  // namespace acqtest

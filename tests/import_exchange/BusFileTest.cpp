// Bus files: the foreign floats, files of several layouts read back, damaged headers.
#include <gtest/gtest.h>

#include "BinaryWriters.h"
#include "DataFile.h"
#include "ReadBack.h"

using namespace exchangetest;

namespace {

// Bus files are built from a BusFile description and read back through CDataFile, with the
// expected values computed here from that same description as sample times amplification plus
// offset. FiveChannels is the common starting point; the tests change its layout or overwrite
// single header words. The foreign float conversion is tested by itself first, because the writer
// stores numbers in that encoding and the later tests build on it. Cut and damaged files must be
// refused with an error text.
Values Expected(const exchangefmt::BusFile& f) {
  Values v(f.channels.size());
  const std::int64_t frames = static_cast<std::int64_t>(f.framesPerBlock) * f.blocks;
  for (std::size_t c = 0; c < f.channels.size(); ++c)
    for (std::int64_t i = 0; i < frames; ++i)
      v[c].push_back(f.sample(static_cast<int>(c), i) *
                         exchangefmt::BusAmplification(f.channels[c]) +
                     exchangefmt::BusOffset(f.channels[c]));
  return v;
}

// Three blocks of 3000 frames give 9000 frames per channel, the figure that the header test and
// the damaged frame counts are built around. The channels differ on purpose: a name that fills its
// field, a unit outside ASCII, a negative offset, and one channel with neither name nor unit.
exchangefmt::BusFile FiveChannels() {
  exchangefmt::BusFile f;
  f.channels = {{"Druck", "bar", 10.0, 0.5, 2.0, 1.0},
                {"EightChr", "a unit text of forty-three characters.....", 5.0, -1.25, 0.0, 4.0},
                {"T",
                 "\xB0"
                 "C",
                 100.0, 0.0, -50.0, 0.5},
                {"n", "1/min", 8000.0, 0.0, 0.0, 1.0},
                {"", "", 1.0, 0.0, 0.0, 1.0}};
  f.framesPerBlock = 3000;
  f.blocks = 3;
  f.intervals = 250;
  f.intervalUnit = 4000.0;  // 250 x 4000 ns = 1 ms
  f.gap = 77;
  return f;
}

}  // namespace

TEST(BusFile, ForeignFloats) {
  struct Case {
    std::uint8_t bytes[4];
    float value;
  };
  // The first and third rows both give 1.0: the last byte is one higher and the first byte is
  // halved. A value can therefore have more than one encoding, and the decoder must not expect a
  // normalised one. Setting the top bit of the last byte turns 1.0 into -1.0, and a zero in the
  // first three bytes gives 0 whatever the last byte says.
  const Case cases[] = {
      {{0x80, 0x00, 0x00, 0x41}, 1.0f},
      {{0x80, 0x00, 0x00, 0xC1}, -1.0f},
      {{0x40, 0x00, 0x00, 0x42}, 1.0f},
      {{0x00, 0x00, 0x00, 0x7F}, 0.0f},
      {{0xC0, 0x00, 0x00, 0x40}, 0.75f},
      {{0x80, 0x00, 0x00, 0x00}, 0x1p-65f},
      {{0xFF, 0xFF, 0xFF, 0x7F}, 0x1p63f * (1.0f - 0x1p-24f)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CDataFile::ConvertForeignFloat(c.bytes), c.value)
        << int(c.bytes[0]) << " " << int(c.bytes[3]);
  // The writer's encoding round-trips through the reader's decoding.
  for (double v : {10.0, 0.5, -1.25, 4000.0, 1e-9, 123456.0, -0.001}) {
    std::uint8_t b[4];
    exchangefmt::PutForeignFloat(b, v);
    // Compared after rounding to float, because values such as 1e-9 have no exact float form.
    EXPECT_EQ(CDataFile::ConvertForeignFloat(b), static_cast<float>(v)) << v;
  }
}

TEST(BusFile, HeaderAndChannelRecords) {
  const exchangefmt::BusFile f = FiveChannels();
  CDataFile r;
  ASSERT_TRUE(r.Open(WriteTemp("five.bus", exchangefmt::BuildBus(f)), CDataFile::kReadFlags))
      << r.GetLastError();
  EXPECT_EQ(r.GetFileType(), CDataFile::ftBus);
  ASSERT_EQ(r.GetChannelCount(), 5);
  EXPECT_EQ(r.GetChannelName(0), "Druck");
  EXPECT_EQ(r.GetChannelName(1), "EightChr");  // no terminator within its 8 bytes
  EXPECT_EQ(r.GetChannelUnit(1), "a unit text of forty-three characters.....");
  // The literal is split because a hex escape takes in every hex digit that follows, and C is one.
  EXPECT_EQ(r.GetChannelUnit(2),
            "\xB0"
            "C");
  EXPECT_EQ(r.GetFrameCount(4), 9000);
  EXPECT_DOUBLE_EQ(r.GetSampleInterval(3), 0.001);
  // f0 = 10, f3 = 1, f1 = 0.5, f2 = 2: amplification 10 / 32000, offset 2.5.
  EXPECT_DOUBLE_EQ(r.GetChannel(0)->dAmplification, 10.0 / 32000.0);
  EXPECT_DOUBLE_EQ(r.GetChannel(0)->dOffset, 2.5);
}

TEST(BusFile, ReadsBack) {
  const exchangefmt::BusFile five = FiveChannels();
  ExpectReadsBack(WriteTemp("five.bus", exchangefmt::BuildBus(five)), Expected(five));
  exchangefmt::BusFile one;
  one.channels = {{"single"}};
  one.framesPerBlock = 1;
  // With one frame per block, each sample lies in a different block, the opposite extreme to the
  // 3000-frame blocks above.
  one.blocks = 20000;
  ExpectReadsBack(WriteTemp("ONE.BUS", exchangefmt::BuildBus(one)), Expected(one));
  exchangefmt::BusFile empty;
  empty.channels = {{"a"}, {"b"}};
  // No blocks is a valid file, not a damaged one: both channels exist and have no samples.
  empty.blocks = 0;
  ExpectReadsBack(WriteTemp("empty.bus", exchangefmt::BuildBus(empty)), Expected(empty));
}

TEST(BusFile, BitsOfTheStoredWord) {
  exchangefmt::BusFile f;
  // Here the amplification is 1 and the offset 10. A stored 22 would scale to 32, which has bit 5
  // set while 22 does not, so taking the bit from the scaled value would show up.
  f.channels = {{"bits", "", 32000.0, 7.0, 3.0, 1.0}};  // scaled values have other bits
  f.framesPerBlock = 500;
  CDataFile r;
  ASSERT_TRUE(r.Open(WriteTemp("bits.bus", exchangefmt::BuildBus(f)), CDataFile::kReadFlags));
  std::vector<double> v(500);
  // Bit 15 is the sign of the 16-bit word; the expectation casts to unsigned before shifting, so
  // negative samples are covered too.
  for (int bit : {0, 5, 15}) {
    // The previous pass read all 500 samples, so each bit has to start again from the beginning.
    r.SeekSample(0, 0);
    ASSERT_EQ(r.ReadSamplesDouble(v.data(), 0, 500, bit), 500);
    for (int i = 0; i < 500; ++i)
      ASSERT_EQ(v[static_cast<std::size_t>(i)],
                (static_cast<std::uint16_t>(f.sample(0, i)) >> bit) & 1 ? 1.0 : 0.0);
  }
}

TEST(BusFile, DamagedHeadersAreRefused) {
  struct Case {
    const char* what;
    std::function<void(exchangefmt::BusFile&)> spoil;
  };
  const Case cases[] = {
      {"no channels", [](exchangefmt::BusFile& f) { f.channelCount = 0; }},
      {"negative channel count", [](exchangefmt::BusFile& f) { f.channelCount = -3; }},
      {"more channels than the table", [](exchangefmt::BusFile& f) { f.channelCount = 4097; }},
      {"channel records beyond the file", [](exchangefmt::BusFile& f) { f.channelCount = 4000; }},
      {"data start inside the header", [](exchangefmt::BusFile& f) { f.dataStart = 0; }},
      {"data start beyond the file", [](exchangefmt::BusFile& f) { f.dataStart = 0x7FFFFFFF; }},
      {"more frames than the file holds",
       [](exchangefmt::BusFile& f) { f.framesPerBlockWord = 0x7FFFFFFF; }},
      {"one frame more than the file holds",
       [](exchangefmt::BusFile& f) {
         // With a single block the total can be set to 9001, just one above the 9000 present.
         // Three blocks could only reach 9003.
         f.blocksWord = 1;
         f.framesPerBlockWord = 9001;
       }},
      {"negative frame count", [](exchangefmt::BusFile& f) { f.blocksWord = -1; }},
  };
  for (const Case& c : cases) {
    exchangefmt::BusFile f = FiveChannels();
    c.spoil(f);
    CDataFile r;
    EXPECT_FALSE(r.Open(WriteTemp("damaged.bus", exchangefmt::BuildBus(f)), CDataFile::kReadFlags))
        << c.what;
    EXPECT_FALSE(r.GetLastError().empty()) << c.what;
    // A refused file must not leave a partly filled channel table behind.
    EXPECT_EQ(r.GetChannelCount(), 0) << c.what;
  }
}

TEST(BusFile, CutAtEveryLength) {
  exchangefmt::BusFile f = FiveChannels();
  f.framesPerBlock = 10;
  f.blocks = 2;
  const std::string full = exchangefmt::BuildBus(f);
  const std::string path = WriteTemp("cut.bus", "");
  CDataFile r;
  // Every shorter length is refused, down to a single missing byte, because the last block is used
  // to its end.
  for (std::size_t length = 0; length < full.size(); ++length) {
    ASSERT_TRUE(qztest::WriteFile(path, full.substr(0, length)));
    EXPECT_FALSE(r.Open(path, CDataFile::kReadFlags)) << length;
    EXPECT_FALSE(r.GetLastError().empty()) << length;
  }
  // The uncut file then opens in the same reader, which shows that the refusals came from the cuts
  // and left nothing behind that blocks a later Open.
  ASSERT_TRUE(qztest::WriteFile(path, full));
  ASSERT_TRUE(r.Open(path, CDataFile::kReadFlags));
  EXPECT_TRUE(ReadsWithinCounts(r));
}

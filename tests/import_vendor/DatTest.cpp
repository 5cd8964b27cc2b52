// Binary ".dat" files written by the fixture, read back channel by channel in steps and at
// random places; damaged files refused with a reason.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "DataFile.h"
#include "FormatWriters.h"
#include "ReadBack.h"
#include "TestWorld.h"

namespace {

using vendorfmt::DatChannel;
using vendorfmt::DatFile;

// Words that use every bit: negative values, 12-bit values with the high nibble set.
double DatWord(int ch, std::int64_t f) {
  // The sum is formed in 64 bits and wraps at 65536 in the cast. Channel 0 gives 61440 at frame 0,
  // 291 at frame 1 and 873 + 61440 = 62313 at frame 3. The result is the bare word; its sign or
  // 12-bit meaning depends on the code of the file.
  return static_cast<double>(
      static_cast<std::uint16_t>(f * (2 * ch + 3) * 97 + ch * 4099 + 0xF000 * (f % 3 == 0)));
}
// Frequency and mean both depend on the channel, so values taken from a wrong channel show up; at
// frame 0 the value is the channel number itself.
double DatFloat(int ch, std::int64_t f) {
  return std::sin(0.001 * static_cast<double>(f) * (ch + 1)) * 1000.0 + ch;
}

// Gives the channels different scales, so that a factor or an offset taken from the wrong channel
// changes the result. Tests that need known values overwrite fields of the returned file before
// building it.
DatFile MakeDat(int code, bool channelWise, bool ring, int channels, std::int32_t frames) {
  DatFile f;
  f.code = code;
  f.channelWise = channelWise;
  f.ring = ring;
  f.frames = frames;
  if (ring) {
    // Long files keep 700 frames behind the ring: 20011 frames give a ring of 19311 that starts at
    // 6437. Up to 1400 frames the ring spans the whole file. The start is a third of the length
    // and so lies inside any ring that is not empty.
    f.ringLength = frames > 1400 ? frames - 700 : frames;
    f.ringStart = f.ringLength / 3;
  }
  for (int c = 0; c < channels; ++c) {
    DatChannel ch;
    // Channel 1 alone begins with a number, which the reader splits off as the Mnr; see
    // ChannelTextsAndTrailingHeaderText.
    ch.name = c == 1 ? "4711 Force" : "Chan " + std::to_string(c);
    ch.unit = c % 2 ? "kN" : "V";
    ch.ampli = 0.5f + static_cast<float>(c);
    ch.offset = -1.25f * static_cast<float>(c);
    f.channels.push_back(ch);
  }
  f.raw = code == 7 ? DatFloat : DatWord;
  return f;
}

struct DatVariant {
  const char* name;
  int code;
  bool channelWise, ring;
  int channels;
};
// Codes 0 and 2 both hold 12-bit words, code 1 signed 16-bit words and code 7 floats. The rows
// cross them with the two sample layouts and the ring, without covering every combination.
const DatVariant kDatVariants[] = {
    {"Int16Interleaved", 1, false, false, 5},  {"Int16ChannelWise", 1, true, false, 3},
    {"FloatInterleaved", 7, false, false, 4},  {"FloatChannelWise", 7, true, false, 2},
    {"Bits12Interleaved", 0, false, false, 3}, {"Bits12Code2ChannelWise", 2, true, false, 3},
    {"RingInt16", 1, false, true, 3},          {"RingFloatChannelWise", 7, true, true, 2},
    {"OneChannel", 1, false, false, 1},
};

class DatRoundTrip : public ::testing::TestWithParam<DatVariant> {};

TEST_P(DatRoundTrip, ReadsBackInStepsAndAtRandom) {
  const DatVariant& v = GetParam();
  const DatFile f = MakeDat(v.code, v.channelWise, v.ring, v.channels, 20011);
  const std::string path =
      vendorfmt::WriteIn(qztest::MakeTempDir("dat"), "rec.dat", vendorfmt::BuildDat(f));
  CDataFile r;
  ASSERT_TRUE(r.Open(path, CDataFile::kReadFlags)) << r.GetLastError();
  EXPECT_EQ(r.GetFileType(), CDataFile::ftDat);
  ASSERT_EQ(r.GetChannelCount(), v.channels);
  auto want = [&](int ch, std::int64_t i) { return vendorfmt::ExpectedDat(f, ch, i); };
  for (int ch = 0; ch < v.channels; ++ch) {
    EXPECT_EQ(r.GetFrameCount(ch), 20011);
    EXPECT_EQ(r.GetSampleInterval(ch), 0.001);  // the float 0.001 read back as 0.001
  }
  // Neither step divides 20011: 8192 leaves 3627 frames for the last read and 1000 leaves 11, so
  // the short read at the end is covered too.
  EXPECT_TRUE(vendorfmt::ReadInSteps(r, want, 8192));
  EXPECT_TRUE(vendorfmt::ReadInSteps(r, want, 1000));
  EXPECT_TRUE(vendorfmt::ReadAtRandom(r, want, 7));
}

// The names in the table become parts of test names, so they must be unique and made of letters
// and digits only.
INSTANTIATE_TEST_SUITE_P(Variants, DatRoundTrip, ::testing::ValuesIn(kDatVariants),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Dat, ChannelTextsAndTrailingHeaderText) {
  DatFile f = MakeDat(1, false, false, 3, 10);
  // The digits fill the field and no blank follows them, so the text stays the name and is not
  // split as "4711 Force" is.
  f.channels[2].name = "12345678901234567890";  // all 20 characters of the field
  // The part between the colons is the channel: empty is asked for with -1, and "1" and "2" with
  // those numbers. The last line has no line end and must still be found.
  f.trailer = "$Test::hello\r\n$Gain:1:2.5\r\n$Gain:2:7";
  const std::string path =
      vendorfmt::WriteIn(qztest::MakeTempDir("dat"), "texts.DAT", vendorfmt::BuildDat(f));
  CDataFile r;
  ASSERT_TRUE(r.Open(path, CDataFile::kReadFlags)) << r.GetLastError();
  EXPECT_EQ(r.GetChannelName(0), "Chan 0");
  EXPECT_EQ(r.GetChannelMnr(0), "");
  EXPECT_EQ(r.GetChannelName(1), "Force");
  EXPECT_EQ(r.GetChannelMnr(1), "4711");
  EXPECT_EQ(r.GetChannelUnit(1), "kN");
  EXPECT_EQ(r.GetChannelName(2), "12345678901234567890");
  EXPECT_EQ(r.GetHeaderValue("$Test:", -1), "hello");
  EXPECT_EQ(r.GetHeaderValue("$Gain:", 1), "2.5");
  EXPECT_EQ(r.GetHeaderValue("$Gain:", 2), "7");
}

TEST(Dat, VersionsWordsAndFlags) {
  const std::string dir = qztest::MakeTempDir("dat");
  CDataFile r;
  // Versions: 25, 32, 33, 34 are known.
  for (int version : {24, 25, 31, 32, 33, 34, 35}) {
    DatFile f = MakeDat(1, false, false, 1, 4);
    f.version = version;
    const bool known = version == 25 || (version >= 32 && version <= 34);
    EXPECT_EQ(
        r.Open(vendorfmt::WriteIn(dir, "v.dat", vendorfmt::BuildDat(f)), CDataFile::kReadFlags),
        known)
        << version;
    if (!known) {
      EXPECT_FALSE(r.GetLastError().empty());
    }
  }
  // 0xF123 as a 12-bit word is 0x123; 0xFFFF as a 16-bit word is -1.
  struct Case {
    int code;
    double word, value;
  };
  // Code 1 takes the word as signed: 0xF123 is 61731, and 61731 - 65536 = -3805. Factor 1 and
  // offset 0 below let the bare value through.
  for (const Case& c :
       {Case{0, 0xF123, 291}, Case{2, 0xF123, 291}, Case{1, 0xFFFF, -1}, Case{1, 0xF123, -3805}}) {
    DatFile f = MakeDat(c.code, false, false, 1, 2);
    f.channels[0].ampli = 1.0f;
    f.channels[0].offset = 0.0f;
    f.raw = [&](int, std::int64_t) { return c.word; };
    ASSERT_TRUE(
        r.Open(vendorfmt::WriteIn(dir, "w.dat", vendorfmt::BuildDat(f)), CDataFile::kReadFlags));
    double v[2] = {};
    ASSERT_EQ(r.ReadSamplesDouble(v, 0, 2), 2);
    EXPECT_EQ(v[0], c.value) << "code " << c.code;
  }
  // Flags 0x17: code 7 (floats of 4 bytes) and a ring file.
  DatFile f = MakeDat(7, false, true, 2, 1700);
  ASSERT_TRUE(
      r.Open(vendorfmt::WriteIn(dir, "f.dat", vendorfmt::BuildDat(f)), CDataFile::kReadFlags));
  // The code has to come back without the ring bit: 7, not 0x17.
  EXPECT_EQ(r.GetHeader().nSampleCode, 7);
  EXPECT_TRUE(r.GetHeader().wFlags & CDataFileHeader::kRingFile);
}

TEST(Dat, RingDeliversTheOldestFrameFirst) {
  DatFile f = MakeDat(1, false, true, 2, 1200);
  // Replaces the ring that MakeDat chose. Read position i below 1000 is frame (300 + i) % 1000;
  // from 1000 on the position is the frame itself.
  f.ringLength = 1000;
  f.ringStart = 300;
  f.raw = [](int ch, std::int64_t frame) { return static_cast<double>(frame * 2 + ch); };
  for (DatChannel& c : f.channels) c.ampli = 1.0f, c.offset = 0.0f;
  CDataFile r;
  ASSERT_TRUE(
      r.Open(vendorfmt::WriteIn(qztest::MakeTempDir("dat"), "ring.dat", vendorfmt::BuildDat(f)),
             CDataFile::kReadFlags));
  std::vector<double> v(1200);
  ASSERT_EQ(r.ReadSamplesDouble(v.data(), 0, 1200), 1200);
  EXPECT_EQ(v[0], 600);      // frame 300
  EXPECT_EQ(v[699], 1998);   // frame 999
  EXPECT_EQ(v[700], 0);      // frame 0
  EXPECT_EQ(v[999], 598);    // frame 299
  EXPECT_EQ(v[1000], 2000);  // behind the ring: frame 1000
  // Channel 1 was not moved by the read of channel 0.
  ASSERT_EQ(r.ReadSamplesDouble(v.data(), 1, 1), 1);
  // Channel 1 also starts at the oldest frame: 300 * 2 + 1.
  EXPECT_EQ(v[0], 601);
}

// Each damage of the header is refused with a reason, without reading out of bounds.
TEST(DatDamage, HeaderClaimsBeyondTheFile) {
  const std::string dir = qztest::MakeTempDir("datdamage");
  const DatFile good = MakeDat(1, false, true, 3, 100);
  struct Case {
    const char* what;
    std::function<void(DatFile&)> damage;
    std::function<void(std::string&)> bytes;
  };
  // damage changes the description before the file is built, bytes patches the finished file; the
  // unused one is null. Patching leaves the samples of 3 channels and 100 frames as they were, so
  // the counts at 4 and 6 contradict them. 0xFFFFFFF0 reads as -16, 101 is one frame too many, and
  // a start of 90 is the first position outside a ring of 90.
  const Case cases[] = {
      {"channel count above the table", nullptr,
       [](std::string& s) { s.replace(4, 2, vendorfmt::Le16(5000)); }},
      {"negative channel count", nullptr,
       [](std::string& s) { s.replace(4, 2, vendorfmt::Le16(0xFFFF)); }},
      {"negative frame count", nullptr,
       [](std::string& s) { s.replace(6, 4, vendorfmt::Le32(0xFFFFFFF0u)); }},
      {"frames beyond the file", nullptr,
       [](std::string& s) { s.replace(6, 4, vendorfmt::Le32(101)); }},
      {"ring start beyond the ring", [](DatFile& f) { f.ringStart = 90, f.ringLength = 90; },
       nullptr},
      {"negative ring start", [](DatFile& f) { f.ringStart = -5; }, nullptr},
      {"ring longer than the frames", [](DatFile& f) { f.ringLength = 101; }, nullptr},
  };
  CDataFile r;
  for (const Case& c : cases) {
    DatFile f = good;
    if (c.damage) c.damage(f);
    std::string s = vendorfmt::BuildDat(f);
    if (c.bytes) c.bytes(s);
    EXPECT_FALSE(r.Open(vendorfmt::WriteIn(dir, "bad.dat", s), CDataFile::kReadFlags)) << c.what;
    EXPECT_FALSE(r.GetLastError().empty()) << c.what;
    EXPECT_EQ(r.GetChannelCount(), 0) << c.what;
  }
}

TEST(DatDamage, CutShortAndRandomDamage) {
  const std::string dir = qztest::MakeTempDir("datdamage");
  DatFile f = MakeDat(1, false, true, 3, 40);
  // These 11 bytes are the end of the file. A cut inside them loses no sample, hence the
  // full.size() - 11 below.
  f.trailer = "$Info::text";
  const std::string full = vendorfmt::BuildDat(f);
  CDataFile r;
  for (std::size_t length = 0; length < full.size(); ++length) {
    const std::string path = vendorfmt::WriteIn(dir, "cut.dat", full.substr(0, length));
    ASSERT_TRUE(vendorfmt::OpensSafely(r, path)) << "cut at " << length;
    // Only the text behind the samples may be missing.
    EXPECT_EQ(r.IsOpen(), length >= full.size() - 11) << "cut at " << length;
  }
  // A fixed seed repeats the same damage in every run, so a failing round can be run again.
  std::mt19937 rng(3);
  for (int round = 0; round < 400; ++round) {
    std::string s = full;
    // The samples alone take 3 * 40 * 2 = 240 bytes, so an index below 110 stays inside the file.
    // A new byte may equal the old one or leave a valid header, so the file may still open.
    for (int k = 0; k < 4; ++k) s[rng() % 110] = static_cast<char>(rng());
    ASSERT_TRUE(vendorfmt::OpensSafely(r, vendorfmt::WriteIn(dir, "random.dat", s))) << round;
  }
}

}  // namespace

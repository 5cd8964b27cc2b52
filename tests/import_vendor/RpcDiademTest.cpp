// RPC III files and DIAdem channel files written by the fixture, read back channel by
// channel in steps and at random places; damaged files refused with a reason.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "DataFile.h"
#include "FormatWriters.h"
#include "ReadBack.h"
#include "TestWorld.h"

namespace {

// The cast wraps the sum into 16 bits, so the values jump across the whole signed range: channel
// 0, sample 2000 gives 62000 - 20000 = 42000, stored as -23536. The i % 5 term makes neighbouring
// samples differ strongly, so a read shifted by one shows up.
double RpcValue(int ch, std::int64_t i) {
  return static_cast<double>(
      static_cast<std::int16_t>(i * 31 + ch * 1000 - 20000 + (i % 5) * 4096));
}

// Every file gets the interval 0.00025 and the scales 0.001, 0.002, 0.003 and so on, which the
// tests below expect as literals. Channel 1 has a description with a leading number, for the split
// into number and name.
vendorfmt::RpcFile MakeRpc(int channels, int group, int perFrame, int frames) {
  vendorfmt::RpcFile f;
  f.channels = channels;
  f.ptsPerGroup = group;
  f.ptsPerFrame = perFrame;
  f.frames = frames;
  f.deltaT = 0.00025;
  for (int c = 0; c < channels; ++c) {
    f.desc.push_back(c == 1 ? "4711 Force" : "Strain " + std::to_string(c));
    f.units.push_back(c % 2 ? "kN" : "mm/m");
    f.scales.push_back(0.001 * (c + 1));
  }
  f.raw = RpcValue;
  return f;
}

// One file layout: the four sizes go to MakeRpc, then change, if set, alters the result. The name
// becomes part of the gtest name, so it has to be unique and free of spaces.
struct RpcVariant {
  const char* name;
  int channels, group, perFrame, frames;
  std::function<void(vendorfmt::RpcFile&)> change;
};
// Several layouts end in a group that is not full: LittleEndian has 256 x 79 = 20224 points per
// channel, which is 19 groups of 1024 and 768 points more. GroupOfOne changes channel after every
// single point.
const RpcVariant kRpcVariants[] = {
    {"LittleEndian", 3, 1024, 256, 79, nullptr},
    {"BigEndian", 2, 2048, 512, 40,
     [](vendorfmt::RpcFile& f) { f.format = "BINARY_IEEE_BIG_END"; }},
    {"PlainBinary", 1, 512, 100, 30, [](vendorfmt::RpcFile& f) { f.format = "BINARY"; }},
    {"GroupOfOne", 4, 1, 7, 13, nullptr},
    {"CountFromDescriptions", 5, 256, 64, 21,
     [](vendorfmt::RpcFile& f) { f.writeChannels = false; }},
    {"SpareHeaderBlocks", 2, 1024, 1024, 9, [](vendorfmt::RpcFile& f) { f.headerBlocks = 12; }},
    {"DataTypeAfterOthers", 2, 128, 128, 9,
     [](vendorfmt::RpcFile& f) {
       f.extra = {{"OPERATION", "test"}, {"DATA_TYPE", "SHORT_INTEGER"}};
     }},
};

class RpcRoundTrip : public ::testing::TestWithParam<RpcVariant> {};

TEST_P(RpcRoundTrip, ReadsBackInStepsAndAtRandom) {
  const RpcVariant& v = GetParam();
  vendorfmt::RpcFile f = MakeRpc(v.channels, v.group, v.perFrame, v.frames);
  if (v.change) v.change(f);
  const std::string path =
      vendorfmt::WriteIn(qztest::MakeTempDir("rpc"), "run.rsp", vendorfmt::BuildRpc(f));
  CDataFile r;
  ASSERT_TRUE(r.Open(path, CDataFile::kReadFlags)) << r.GetLastError();
  EXPECT_EQ(r.GetFileType(), CDataFile::ftRpc);
  ASSERT_EQ(r.GetChannelCount(), v.channels);
  for (int ch = 0; ch < v.channels; ++ch) {
    // The reader counts single samples as frames, whereas the format's frame is a block of
    // perFrame points; hence the product.
    EXPECT_EQ(r.GetFrameCount(ch), static_cast<std::int64_t>(v.perFrame) * v.frames);
    EXPECT_EQ(r.GetSampleInterval(ch), 0.00025);
  }
  // Holds f by reference, after change was applied, so the expectation follows the file that was
  // really written.
  auto want = [&](int ch, std::int64_t i) { return vendorfmt::ExpectedRpc(f, ch, i); };
  // 8192 is a multiple of every group size in the table, so these reads start on group borders.
  // Steps of 1000 start inside groups for all sizes but 1. The passes share one open reader, each
  // rewinding it first.
  EXPECT_TRUE(vendorfmt::ReadInSteps(r, want, 8192));
  EXPECT_TRUE(vendorfmt::ReadInSteps(r, want, 1000));
  EXPECT_TRUE(vendorfmt::ReadAtRandom(r, want, 3));
}

INSTANTIATE_TEST_SUITE_P(Variants, RpcRoundTrip, ::testing::ValuesIn(kRpcVariants),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Rpc, TextsAndTheSampleOfGroupOne) {
  vendorfmt::RpcFile f = MakeRpc(3, 1024, 1024, 2);
  std::string bytes = vendorfmt::BuildRpc(f);
  // Sample 1030 of channel 1 lies at data start + ((1 x 3 + 1) x 1024 + 6) x 2.
  const std::size_t dataStart = bytes.size() - static_cast<std::size_t>(2 * 3 * 1024 * 2);
  // Sample 1030 is point 6 of group 1. Group 1 lies behind the three channel blocks of group 0,
  // and channel 1 is one block further, so 4 x 1024 + 6 = 4102 points or 8204 bytes are skipped.
  // The data start is counted back from the file's end, 2 groups x 3 channels x 1024 points x 2
  // bytes, and so does not depend on the header's size.
  bytes.replace(dataStart + ((1 * 3 + 1) * 1024 + 6) * 2, 2, vendorfmt::Le16(12345));
  CDataFile r;
  ASSERT_TRUE(
      r.Open(vendorfmt::WriteIn(qztest::MakeTempDir("rpc"), "x.RPC", bytes), CDataFile::kReadFlags))
      << r.GetLastError();
  // The number in front of "4711 Force" is split off as Mnr. "Strain 0" has its digit at the end
  // and stays whole, with an empty Mnr.
  EXPECT_EQ(r.GetChannelMnr(1), "4711");
  EXPECT_EQ(r.GetChannelName(1), "Force");
  EXPECT_EQ(r.GetChannelName(0), "Strain 0");
  EXPECT_EQ(r.GetChannelMnr(0), "");
  EXPECT_EQ(r.GetChannelUnit(1), "kN");
  double v = 0;
  r.SeekSample(1030, 1);
  ASSERT_EQ(r.ReadSamplesDouble(&v, 1, 1), 1);
  // Channel 1 has the scale 0.001 x 2, so the patched 12345 reads as 24.69.
  EXPECT_DOUBLE_EQ(v, 12345 * 0.002);
}

// Variants of the format that hold no readable samples are not errors: Open succeeds and the
// channel count is 0, unlike the damaged headers further down, which Open refuses.
TEST(Rpc, OtherFilesOpenWithoutChannels) {
  const std::string dir = qztest::MakeTempDir("rpc");
  struct Case {
    const char* what;
    std::function<void(vendorfmt::RpcFile&)> change;
  };
  const Case cases[] = {
      {"text format", [](vendorfmt::RpcFile& f) { f.format = "ASCII"; }},
      {"configuration file", [](vendorfmt::RpcFile& f) { f.fileType = "CONFIGURATION"; }},
      {"floating-point values",
       [](vendorfmt::RpcFile& f) {
         f.extra = {{"DATA_TYPE", "FLOATING_POINT"}};
       }},
  };
  CDataFile r;
  for (const Case& c : cases) {
    vendorfmt::RpcFile f = MakeRpc(2, 256, 256, 2);
    c.change(f);
    ASSERT_TRUE(
        r.Open(vendorfmt::WriteIn(dir, "o.rsp", vendorfmt::BuildRpc(f)), CDataFile::kReadFlags))
        << c.what;
    EXPECT_EQ(r.GetChannelCount(), 0) << c.what;
  }
  // Six bytes are less than a single 128-byte record, and the name ends in "rsp1" instead of
  // "rsp"; this too has to open with no channels.
  ASSERT_TRUE(r.Open(vendorfmt::WriteIn(dir, "short.rsp1", "FORMAT"), CDataFile::kReadFlags));
  EXPECT_EQ(r.GetChannelCount(), 0);
}

// Replaces the value of the record with keyword key.
void SetRecord(std::string& bytes, const std::string& key, const std::string& value) {
  // Steps from record to record, so text inside a value is not taken for a keyword. The NUL behind
  // the key makes the match exact: a longer keyword that merely begins with key is passed over.
  for (std::size_t at = 0; at + 128 <= bytes.size(); at += 128)
    if (bytes.compare(at, key.size(), key) == 0 && bytes[at + key.size()] == '\0') {
      bytes.replace(at, 128, vendorfmt::RpcRecord(key, value));
      return;
    }
  // Without this a mistyped keyword would leave the file intact and the test would check the wrong
  // thing.
  ADD_FAILURE() << "no record " << key;
}

TEST(RpcDamage, RefusedHeaders) {
  const std::string dir = qztest::MakeTempDir("rpcdamage");
  const std::string good = vendorfmt::BuildRpc(MakeRpc(3, 256, 256, 4));
  struct Case {
    const char* key;
    const char* value;
  };
  // Some values are plainly out of range, others only disagree with the file's size. The good file
  // has 4 frames x 256 points x 3 channels x 2 bytes = 6144 bytes of data; 5 frames would need
  // 7680 and 4 channels 8192.
  const Case cases[] = {
      {"PTS_PER_GROUP", "0"},
      {"PTS_PER_GROUP", "-4"},
      {"CHANNELS", "5000"},
      {"CHANNELS", "-1"},
      {"FRAMES", "5"},
      {"FRAMES", "-1"},
      {"PTS_PER_FRAME", "99999999"},
      {"NUM_HEADER_BLOCKS", "0"},
      {"NUM_HEADER_BLOCKS", "2000000000"},
      {"CHANNELS", "4"},
  };
  CDataFile r;
  for (const Case& c : cases) {
    std::string s = good;
    SetRecord(s, c.key, c.value);
    EXPECT_FALSE(r.Open(vendorfmt::WriteIn(dir, "bad.rsp", s), CDataFile::kReadFlags))
        << c.key << " " << c.value;
    EXPECT_FALSE(r.GetLastError().empty()) << c.key << " " << c.value;
  }
  // A channel number beyond the table is passed over.
  std::string s = good;
  // Overwrites one whole record in place, so the records behind it keep their 128-byte borders.
  // The channel count has to stay 3, not grow to the number in the keyword.
  s.replace(s.find("MAP.CHAN_1"), 128, vendorfmt::RpcRecord("DESC.CHAN_99999", "lost"));
  ASSERT_TRUE(r.Open(vendorfmt::WriteIn(dir, "far.rsp", s), CDataFile::kReadFlags))
      << r.GetLastError();
  EXPECT_EQ(r.GetChannelCount(), 3);
}

TEST(RpcDamage, CutShortAndRandomDamage) {
  const std::string dir = qztest::MakeTempDir("rpcdamage");
  const std::string full = vendorfmt::BuildRpc(MakeRpc(2, 64, 64, 3));
  CDataFile r;
  // As 7 and 128 share no factor, the cuts fall at changing places within the records. The full
  // length is left out, because every cut, even one in the last samples, has to end with no
  // channels.
  for (std::size_t length = 0; length < full.size(); length += 7) {
    ASSERT_TRUE(
        vendorfmt::OpensSafely(r, vendorfmt::WriteIn(dir, "cut.rsp", full.substr(0, length))))
        << length;
    EXPECT_EQ(r.GetChannelCount(), 0) << "cut at " << length;
  }
  std::mt19937 rng(9);
  // The data takes 2 channels x 3 frames x 64 points x 2 bytes = 768 bytes at the end. Damage is
  // kept to the bytes before it, since changed samples would still be valid numbers.
  const std::size_t header = full.size() - 2 * 3 * 64 * 2;
  for (int round = 0; round < 400; ++round) {
    std::string s = full;
    // The literal has 16 characters, one of them the NUL in its middle, so % 16 can pick each of
    // them. A NUL can end a keyword or value early.
    for (int k = 0; k < 3; ++k) s[rng() % header] = "0123456789-. \0A_"[rng() % 16];
    ASSERT_TRUE(vendorfmt::OpensSafely(r, vendorfmt::WriteIn(dir, "random.rsp", s))) << round;
  }
}

// ---- DIAdem ---------------------------------------------------------------------------------

double DiademValue(int ch, std::int64_t i) {
  // Odd channels give whole numbers from 0 to 65535: channel 1, sample 2000 is 74011 % 65536 =
  // 8475. Even channels give large cosines with a fraction.
  return ch % 2 ? static_cast<double>((i * 37 + ch * 11) % 65536)
                : std::cos(0.01 * static_cast<double>(i)) * (ch + 2) * 1e5 + 0.125;
}

// An implicit time channel and three signals of 14000, 13000 and 12000 values, so the channels end
// at different places. The 16-bit type gets an offset and a factor per channel; the float types
// keep 0 and 1.
vendorfmt::DiademSet MakeDiadem(vendorfmt::DiademType type, bool utf16) {
  vendorfmt::DiademSet s;
  s.type = type;
  s.utf16 = utf16;
  vendorfmt::DiademChannel time;
  time.name = "Time";
  time.unit = "s";
  time.implicit = true;
  time.count = 15000;
  time.factor = 0.0005;
  s.channels.push_back(time);
  for (int c = 1; c <= 3; ++c) {
    vendorfmt::DiademChannel ch;
    ch.name = "Signal " + std::to_string(c);
    ch.unit = c == 2 ? "bar" : "V";
    ch.count = 15000 - 1000 * c;
    ch.offset = type == vendorfmt::DiademType::W16 ? -10.0 * c : 0.0;
    ch.factor = type == vendorfmt::DiademType::W16 ? 0.001 * c : 1.0;
    s.channels.push_back(ch);
  }
  // Value indices count from 1. Channel 1 has 14000 values, so a start at 20001 can't be found by
  // adding up the channels before it; it has to come from the header.
  s.channels[2].first = 20001;  // behind a gap
  s.raw = DiademValue;
  return s;
}

struct DiademVariant {
  const char* name;
  vendorfmt::DiademType type;
  bool utf16;
};
const DiademVariant kDiademVariants[] = {
    {"Float32", vendorfmt::DiademType::R32, false},
    {"Float64", vendorfmt::DiademType::R64, false},
    {"Word16", vendorfmt::DiademType::W16, false},
    {"Float32Utf16Header", vendorfmt::DiademType::R32, true},
    {"Word16Utf16Header", vendorfmt::DiademType::W16, true},
};

class DiademRoundTrip : public ::testing::TestWithParam<DiademVariant> {};

TEST_P(DiademRoundTrip, ReadsBackInStepsAndAtRandom) {
  const DiademVariant& v = GetParam();
  const vendorfmt::DiademSet s = MakeDiadem(v.type, v.utf16);
  const vendorfmt::DiademFiles files = vendorfmt::BuildDiadem(s);
  const std::string dir = qztest::MakeTempDir("diadem");
  const std::string path =
      vendorfmt::WriteIn(dir, std::string("test") + vendorfmt::DiademExtension(v.type), files.data);
  // Open is given the data file alone and finds this header by the shared base name, so both have
  // to be written before it.
  vendorfmt::WriteIn(dir, "test.dat", files.header);
  CDataFile r;
  ASSERT_TRUE(r.Open(path, CDataFile::kReadFlags)) << r.GetLastError();
  ASSERT_EQ(r.GetChannelCount(), 4);
  EXPECT_EQ(r.GetChannelName(0), "Time");
  EXPECT_EQ(r.GetChannelName(2), "Signal 2");
  EXPECT_EQ(r.GetChannelUnit(2), "bar");
  for (int ch = 0; ch < 4; ++ch) {
    EXPECT_EQ(r.GetFrameCount(ch), s.channels[static_cast<std::size_t>(ch)].count);
    // The interval is the factor of the implicit time channel, and it holds for the signals as
    // well.
    EXPECT_EQ(r.GetSampleInterval(ch), 0.0005);
  }
  auto want = [&](int ch, std::int64_t i) { return vendorfmt::ExpectedDiadem(s, ch, i); };
  EXPECT_TRUE(vendorfmt::ReadInSteps(r, want, 8192));
  EXPECT_TRUE(vendorfmt::ReadInSteps(r, want, 999));
  EXPECT_TRUE(vendorfmt::ReadAtRandom(r, want, 5));
}

INSTANTIATE_TEST_SUITE_P(Variants, DiademRoundTrip, ::testing::ValuesIn(kDiademVariants),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Diadem, FirstValueIndexAndImplicitAxis) {
  vendorfmt::DiademSet s;
  s.type = vendorfmt::DiademType::R32;
  vendorfmt::DiademChannel t;
  t.implicit = true;
  t.count = 5;
  t.factor = 0.01;
  vendorfmt::DiademChannel a;
  a.count = 3;
  a.first = 1;
  vendorfmt::DiademChannel b;
  b.count = 3;
  b.first = 1001;
  s.channels = {t, a, b};
  s.raw = [](int ch, std::int64_t i) { return ch * 100.0 + static_cast<double>(i); };
  const vendorfmt::DiademFiles files = vendorfmt::BuildDiadem(s);
  const std::string dir = qztest::MakeTempDir("diadem");
  // The header is found whatever the letter case of its name.
  const std::string path = vendorfmt::WriteIn(dir, "Mixed.R32", files.data);
  vendorfmt::WriteIn(dir, "MIXED.DAT", files.header);
  CDataFile r;
  ASSERT_TRUE(r.Open(path, CDataFile::kReadFlags)) << r.GetLastError();
  double v[5] = {};
  // The implicit axis is computed as index times factor, here 0, 0.01, 0.02 and so on.
  ASSERT_EQ(r.ReadSamplesDouble(v, 0, 5), 5);
  for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(v[i], 0.01 * i);
  // Five values are asked for and three exist: the end of the channel shortens the count.
  ASSERT_EQ(r.ReadSamplesDouble(v, 1, 5), 3);
  EXPECT_EQ(v[0], 100.0);
  // The offset is kept as the header gives it, counted from 1.
  EXPECT_EQ(r.GetChannel(2)->nDataOffset, 1001);
  ASSERT_EQ(r.ReadSamplesDouble(v, 2, 5), 3);
  // Index 2 of channel 2 is 2 x 100 + 2.
  EXPECT_EQ(v[2], 202.0);
  EXPECT_EQ(r.GetSampleInterval(1), 0.01);
}

TEST(DiademDamage, RefusedHeaders) {
  const std::string dir = qztest::MakeTempDir("diademdamage");
  const vendorfmt::DiademSet s = MakeDiadem(vendorfmt::DiademType::R64, false);
  const vendorfmt::DiademFiles files = vendorfmt::BuildDiadem(s);
  const std::string data = vendorfmt::WriteIn(dir, "d.r64", files.data);
  CDataFile r;
  // No header beside the data.
  EXPECT_FALSE(r.Open(data, CDataFile::kReadFlags));
  EXPECT_NE(r.GetLastError().find("header"), std::string::npos) << r.GetLastError();
  struct Case {
    const char* from;
    const char* to;
  };
  // The first index may not be below 1, and a count may not be negative or exceed the stored
  // values, not even by one. The last index is 2^61: times the 8 bytes of a value it is 2^64,
  // which wraps around in 64 bits, and it has to be refused all the same. The line ends in some
  // patterns keep "221,1" from matching the start of a longer number.
  const Case cases[] = {
      {"221,1\r\n", "221,0\r\n"},
      {"221,1\r\n", "221,-7\r\n"},
      {"220,12000", "220,12001"},
      {"220,14000", "220,-3"},
      {"221,20001", "221,9999999999999999"},
      {"221,1\r\n", "221,2305843009213693952\r\n"},
  };
  for (const Case& c : cases) {
    std::string h = files.header;
    const std::size_t at = h.find(c.from);
    // Stops when the writer's text has changed, before replace is called with npos, which would
    // throw.
    ASSERT_NE(at, std::string::npos) << c.from;
    h.replace(at, std::strlen(c.from), c.to);
    vendorfmt::WriteIn(dir, "d.dat", h);
    EXPECT_FALSE(r.Open(data, CDataFile::kReadFlags)) << c.to;
    EXPECT_FALSE(r.GetLastError().empty()) << c.to;
  }
  // More channels than the table holds.
  std::string many = "#BEGINGLOBALHEADER\r\n#ENDGLOBALHEADER\r\n";
  // Implicit channels need no values in the data file, so their number, 4097, is what has to cause
  // the refusal.
  for (int i = 0; i < 4097; ++i)
    many += "#BEGINCHANNELHEADER\r\n210,IMPLIZIT\r\n220,1\r\n#ENDCHANNELHEADER\r\n";
  vendorfmt::WriteIn(dir, "d.dat", many);
  EXPECT_FALSE(r.Open(data, CDataFile::kReadFlags));
  EXPECT_FALSE(r.GetLastError().empty());
}

TEST(DiademDamage, CutAndRandomHeaders) {
  const std::string dir = qztest::MakeTempDir("diademdamage");
  vendorfmt::DiademSet s = MakeDiadem(vendorfmt::DiademType::W16, true);
  // Brings the counts down to 300, 280, 260 and 240, as the files are opened and read hundreds of
  // times below.
  for (auto& c : s.channels) c.count /= 50;
  // Takes back the start at 20001, which would keep the data file long despite the small counts.
  s.channels[2].first = 0;
  const vendorfmt::DiademFiles files = vendorfmt::BuildDiadem(s);
  const std::string data = vendorfmt::WriteIn(dir, "d.w16", files.data);
  CDataFile r;
  // The header is UTF-16, and steps of 3 bytes give odd lengths too, which cut a character in
  // half.
  for (std::size_t length = 0; length <= files.header.size(); length += 3) {
    vendorfmt::WriteIn(dir, "d.dat", files.header.substr(0, length));
    ASSERT_TRUE(vendorfmt::OpensSafely(r, data)) << "header cut at " << length;
  }
  std::mt19937 rng(13);
  for (int round = 0; round < 400; ++round) {
    std::string h = files.header;
    // Again 16 characters with a NUL among them. The line ends and the comma can split or join
    // header lines, and a changed byte may be either half of a UTF-16 character.
    for (int k = 0; k < 3; ++k) h[rng() % h.size()] = "0123456789,-\n\r\0#"[rng() % 16];
    vendorfmt::WriteIn(dir, "d.dat", h);
    ASSERT_TRUE(vendorfmt::OpensSafely(r, data)) << round;
  }
}

}  // namespace

// Files with an ASCII header block: header entries in several orders, frames whose last one
// is partly used, read back; frames with another length; damaged headers.
#include <gtest/gtest.h>

#include "BinaryWriters.h"
#include "DataFile.h"
#include "ReadBack.h"

using namespace exchangetest;

namespace {

// Files are built in memory from a description struct, written to a temporary path and read
// through CDataFile. ThreeChannels gives the description the tests start from, BuildAsciiHeader
// turns it into bytes, and Expected computes the values from the same description, so a changed
// field reaches both the file and the expectation. A refusal is checked in two parts: Open returns
// false and GetLastError holds a reason. This tolerance goes to the value comparisons, since the
// samples are compared after scaling.
constexpr double kScaleTolerance = 1e-15;

// One list per channel, in channel order, each sample multiplied by its channel's amplification.
// With samples = 0 the lists exist but are empty, which is what the empty file in ReadsBack relies
// on.
Values Expected(const exchangefmt::AsciiHeaderFile& f) {
  Values v(f.channels.size());
  for (std::size_t c = 0; c < f.channels.size(); ++c)
    for (std::int64_t i = 0; i < f.samples; ++i)
      v[c].push_back(f.sample(static_cast<int>(c), i) *
                     exchangefmt::AsciiAmplification(f.channels[c]));
  return v;
}

// 25000 samples at 1000 per frame fill 25 frames exactly; tests that need a partly used last frame
// change these two numbers. The third channel has no full scale, and its amplification is expected
// to be 1.
exchangefmt::AsciiHeaderFile ThreeChannels() {
  exchangefmt::AsciiHeaderFile f;
  f.channels = {{"Weg", "mm", 10.0}, {"Kraft", "kN", 2.5}, {"ohne Skala", "", std::nullopt}};
  f.samples = 25000;
  f.samplesPerFrame = 1000;
  f.interval = 0.0005;
  return f;
}

}  // namespace

TEST(AsciiHeader, HeaderEntries) {
  exchangefmt::AsciiHeaderFile f = ThreeChannels();
  f.channelsText = "3.0";  // read as a number and cut to an integer
  f.longKeysFirst = true;  // "HEADER SIZE=" first occurs inside "CHANNEL HEADER SIZE="
  f.headerSize = 1536;
  f.channelHeaderSize = 100;
  f.frameHeaderSize = 12;
  // The second entry contains the word CHANNELS with another number; the count below must still
  // come out as 3, not 7.
  f.extraEntries = "OPERATOR=Nobody\r\nNUM CHANNELS FOR DISPLAY=7\r\n";
  CDataFile r;
  ASSERT_TRUE(
      r.Open(WriteTemp("three.acq", exchangefmt::BuildAsciiHeader(f)), CDataFile::kReadFlags))
      << r.GetLastError();
  EXPECT_EQ(r.GetFileType(), CDataFile::ftAsciiHeader);
  ASSERT_EQ(r.GetChannelCount(), 3);
  EXPECT_EQ(r.GetChannelName(1), "Kraft");
  EXPECT_EQ(r.GetChannelUnit(0), "mm");
  EXPECT_EQ(r.GetFrameCount(2), 25000);
  EXPECT_DOUBLE_EQ(r.GetSampleInterval(0), 0.0005);
  // "FULL SCALE=10": 10 / 16348 per step.
  EXPECT_NEAR(r.GetChannel(0)->dAmplification, 10.0 / 16348.0, 1e-18);
  EXPECT_EQ(r.GetChannel(2)->dAmplification, 1.0);
  r.Close();
  // The same bytes under another extension, this time with all values compared.
  ExpectReadsBack(WriteTemp("three.dmd", exchangefmt::BuildAsciiHeader(f)), Expected(f),
                  kScaleTolerance);
}

TEST(AsciiHeader, ReadsBack) {
  // The last frame is used in part; one sample per frame; a single channel.
  exchangefmt::AsciiHeaderFile a = ThreeChannels();
  // 2345 samples at 100 per frame: 23 full frames and a 24th with 45 used.
  a.samples = 2345;
  a.samplesPerFrame = 100;
  ExpectReadsBack(WriteTemp("a.tgt", exchangefmt::BuildAsciiHeader(a)), Expected(a),
                  kScaleTolerance);
  exchangefmt::AsciiHeaderFile b;
  b.channels = {{"x", "V", 1.0}, {"y", "V", -3.0}};
  b.samples = 700;
  // Each sample sits in a frame of its own, so the read crosses a frame header 700 times per
  // channel.
  b.samplesPerFrame = 1;
  ExpectReadsBack(WriteTemp("b.ACQ", exchangefmt::BuildAsciiHeader(b)), Expected(b),
                  kScaleTolerance);
  exchangefmt::AsciiHeaderFile c;
  c.channels = {{"only"}};
  c.samples = 0;
  ExpectReadsBack(WriteTemp("c.dmd", exchangefmt::BuildAsciiHeader(c)), Expected(c),
                  kScaleTolerance);
}

// A frame of another length ends the read behind the samples before it, with the reason;
// the frames before and after it still read when placed there.
TEST(AsciiHeader, FrameOfAnotherLength) {
  exchangefmt::AsciiHeaderFile f = ThreeChannels();
  f.samples = 500;
  f.samplesPerFrame = 100;
  // Frames count from 0, so the short one is the third, which covers samples 200 to 299.
  f.frameFr = [](std::int64_t frame) { return frame == 2 ? 99 : 100; };
  CDataFile r;
  ASSERT_TRUE(
      r.Open(WriteTemp("asym.dmd", exchangefmt::BuildAsciiHeader(f)), CDataFile::kReadFlags));
  const Values want = Expected(f);
  std::vector<double> v(500);
  for (int ch = 0; ch < 3; ++ch) {
    // Sample 150 lies in the middle of frame 1. Of the 500 samples asked for, only 150 to 199 come
    // before the odd frame, hence 50.
    r.SeekSample(150, ch);
    ASSERT_EQ(r.ReadSamplesDouble(v.data(), ch, 500), 50);
    EXPECT_TRUE(Matches(v.data(), 50, want[static_cast<std::size_t>(ch)], 150, kScaleTolerance));
    // The position now stands at the odd frame, so nothing more is delivered. The reason appears
    // in GetLastError, while GetUserMessage stays empty.
    EXPECT_EQ(r.ReadSamplesDouble(v.data(), ch, 500), 0);
    EXPECT_EQ(r.GetLastError(), "Asymetrischen Frameheader gefunden\nBitte QZ anrufen!");
    EXPECT_TRUE(r.GetUserMessage().empty());
    // Seeking past the odd frame makes reading possible again: samples 300 to 499 are the
    // remaining 200.
    r.SeekSample(300, ch);
    ASSERT_EQ(r.ReadSamplesDouble(v.data(), ch, 500), 200);
    EXPECT_TRUE(Matches(v.data(), 200, want[static_cast<std::size_t>(ch)], 300, kScaleTolerance));
  }
}

TEST(AsciiHeader, DamagedHeadersAreRefused) {
  struct Case {
    const char* what;
    std::function<void(exchangefmt::AsciiHeaderFile&)> spoil;
  };
  const Case cases[] = {
      {"no channels", [](exchangefmt::AsciiHeaderFile& f) { f.channelsText = "0"; }},
      {"channel count of text", [](exchangefmt::AsciiHeaderFile& f) { f.channelsText = "many"; }},
      {"more channels than the table",
       [](exchangefmt::AsciiHeaderFile& f) { f.channelsText = "4097"; }},
      {"channels beyond the file",
       [](exchangefmt::AsciiHeaderFile& f) { f.channelsText = "4000"; }},
      {"frames of 0 samples",
       [](exchangefmt::AsciiHeaderFile& f) { f.frameFr = [](std::int64_t) { return 0; }; }},
      {"frame header without FR", [](exchangefmt::AsciiHeaderFile& f) { f.frameHeaderSize = 10; }},
      {"header size beyond the file",
       [](exchangefmt::AsciiHeaderFile& f) { f.extraEntries = "HEADER SIZE=99999999\r\n"; }},
      {"more samples than the file holds",
       [](exchangefmt::AsciiHeaderFile& f) { f.extraEntries = "HISTORY LENGTH=25001\r\n"; }},
      {"negative sample count",
       [](exchangefmt::AsciiHeaderFile& f) { f.extraEntries = "HISTORY LENGTH=-5\r\n"; }},
  };
  for (const Case& c : cases) {
    // A fresh description for each case keeps the damages apart, so a refusal belongs to the one
    // entry named in what. The sample count of 25001, for example, is just one above the 25000 in
    // the file.
    exchangefmt::AsciiHeaderFile f = ThreeChannels();
    c.spoil(f);
    std::string bytes = exchangefmt::BuildAsciiHeader(f);
    CDataFile r;
    EXPECT_FALSE(r.Open(WriteTemp("damaged.dmd", bytes), CDataFile::kReadFlags)) << c.what;
    EXPECT_FALSE(r.GetLastError().empty()) << c.what;
  }
  // Keys that are missing altogether.
  for (const char* key :
       {"CHANNEL HEADER SIZE=", "FRAME HEADER SIZE=", "HISTORY LENGTH=", "\nCHANNELS="}) {
    std::string bytes = exchangefmt::BuildAsciiHeader(ThreeChannels());
    const std::size_t at = bytes.find(key);
    // Has to stop the test: npos must not be used as an index below.
    ASSERT_NE(at, std::string::npos);
    // Overwriting one letter hides the key without moving any byte behind it. The leading line
    // break in "\nCHANNELS=" ties the search to the start of a line; it is skipped here so that
    // the line structure stays and only the C becomes an X.
    bytes[at + (key[0] == '\n' ? 1 : 0)] = 'X';
    CDataFile r;
    EXPECT_FALSE(r.Open(WriteTemp("nokey.dmd", bytes), CDataFile::kReadFlags)) << key;
    EXPECT_FALSE(r.GetLastError().empty()) << key;
  }
}

TEST(AsciiHeader, CutAtEveryLength) {
  exchangefmt::AsciiHeaderFile f = ThreeChannels();
  // 45 samples at 10 per frame make five frames, the last with five unused places.
  f.samples = 45;
  f.samplesPerFrame = 10;
  f.channelHeaderSize = 64;
  const std::string full = exchangefmt::BuildAsciiHeader(f);
  const std::string path = WriteTemp("cut.dmd", "");
  // One reader serves all lengths, so each Open also has to cope with what the previous attempt
  // left behind.
  CDataFile r;
  for (std::size_t length = 0; length < full.size(); length += 3) {
    ASSERT_TRUE(qztest::WriteFile(path, full.substr(0, length)));
    // The last frame may end behind the last sample of the last channel.
    const bool opened = r.Open(path, CDataFile::kReadFlags);
    if (opened) {
      // Only a cut within the last 10 bytes may go unnoticed; any shorter file has to be refused.
      EXPECT_GE(length, full.size() - 10) << length;
      EXPECT_TRUE(ReadsWithinCounts(r)) << length;
    } else {
      EXPECT_FALSE(r.GetLastError().empty()) << length;
    }
  }
}

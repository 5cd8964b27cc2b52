// TEAC data sets written by the fixture (the ".dat" frames and the ".hdr" text beside them),
// read back channel by channel in steps and at random places, GPS channels included;
// damaged and unsupported data sets refused with a reason.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "DataFile.h"
#include "FormatWriters.h"
#include "ReadBack.h"
#include "TestWorld.h"

namespace {

// Spreads the words over -1000001 to 1000001, more than 16 bits can hold. Word 1 of frame 0 is
// 104729 - 1000001 = -895272. The word number shifts the sequence, so a mix-up of words shows.
std::int32_t TeacWord(int w, std::int64_t f) {
  return static_cast<std::int32_t>((f * 7919 + w * 104729) % 2000003) - 1000001;
}

// Record k: every field changes with k, southern and western halves on odd records.
std::string TeacGps(std::int64_t k) {
  // GpsExpected repeats these formulas field by field; change both together.
  const int i = static_cast<int>(k);
  return vendorfmt::GpsRecord(4 + i % 9, 48, 30.0 + i % 20, i % 2 ? 'S' : 'N', 11, 15.5 + i % 7,
                              i % 2 ? 'W' : 'E', 500 + i, 10 + i % 50, (i * 13) % 360);
}

// Here q counts the six GPS channels in the order satellites, latitude, longitude, altitude,
// speed, direction.
double GpsExpected(int q, std::int64_t frame) {
  // A record is spread over 32 frames and counts from its last one: frame 30 gives -1, so the
  // value is still 0, frame 31 gives record 0 and frame 63 record 1.
  const std::int64_t k = (frame + 1) / 32 - 1;  // the last record complete at this frame
  if (k < 0) return 0.0;
  const int i = static_cast<int>(k);
  switch (q) {
    case 0: return 4 + i % 9;
    // Degrees plus minutes / 60, negative for south: record 1 is -(48 + 31 / 60), about -48.5167.
    case 1: return (48 + (30.0 + i % 20) * 0.016666666666666666) * (i % 2 ? -1 : 1);
    case 2: return (11 + (15.5 + i % 7) * 0.016666666666666666) * (i % 2 ? -1 : 1);
    case 3: return 500 + i;
    case 4: return 10 + i % 50;
    default: return (i * 13) % 360;
  }
}

struct TeacFixture {
  std::string dir, dat;
};

// Each call makes its own folder, so no header of another test lies beside the data. Both names
// are parameters for the test of letter case.
TeacFixture WriteTeac(const vendorfmt::TeacSet& s, const std::string& datName = "set.dat",
                      const std::string& hdrName = "set.hdr") {
  TeacFixture t{qztest::MakeTempDir("teac"), {}};
  const vendorfmt::TeacFiles files = vendorfmt::BuildTeac(s);
  t.dat = vendorfmt::WriteIn(t.dir, datName, files.dat);
  vendorfmt::WriteIn(t.dir, hdrName, files.hdr);
  return t;
}

vendorfmt::TeacSet MakeTeac(std::vector<std::string> series, std::int64_t frames) {
  vendorfmt::TeacSet s;
  s.series = std::move(series);
  s.frames = frames;
  s.raw = TeacWord;
  s.gps = TeacGps;
  return s;
}

TEST(Teac, ChannelsGpsAndWords) {
  vendorfmt::TeacSet s = MakeTeac({"A", "B", "CAN", "GPS"}, 5000);
  s.units = "V,bar,x,y";
  s.slopes = "0.5,2,1,1";
  s.offsets = "1,-3,0,0";
  const TeacFixture t = WriteTeac(s);
  CDataFile r;
  ASSERT_TRUE(r.Open(t.dat, CDataFile::kReadFlags)) << r.GetLastError();
  EXPECT_EQ(r.GetFileType(), CDataFile::ftTeac);
  // Two data words plus six channels from the GPS word; the CAN word takes its place in the frame
  // but gives no channel.
  ASSERT_EQ(r.GetChannelCount(), 8);
  const char* names[] = {"A",         "B",        "Satellites", "Latitude",
                         "Longitude", "Altitude", "Speed",      "Direction"};
  // "\xB0" is the degree sign in Latin-1. The GPS channels have fixed units, and the "y" given for
  // their word is not used.
  const char* units[] = {"V", "bar", "", "\xB0", "\xB0", "m", "m/s", "\xB0"};
  for (int ch = 0; ch < 8; ++ch) {
    EXPECT_EQ(r.GetChannelName(ch), names[ch]);
    EXPECT_EQ(r.GetChannelUnit(ch), units[ch]);
    EXPECT_EQ(r.GetFrameCount(ch), 5000);
    EXPECT_EQ(r.GetSampleInterval(ch), 0.001);  // 'RATE 1000'
  }
  // These count and number all words of a frame from 0, the bus words included, unlike the channel
  // numbers.
  EXPECT_EQ(r.GetHeader().nTeacWordsPerFrame, 4);
  EXPECT_EQ(r.GetHeader().nTeacCanWord, 2);
  EXPECT_EQ(r.GetHeader().nTeacGpsWord, 3);
  EXPECT_EQ(r.GetChannel(3)->dAmplification, 0.000001);
  auto want = [](int ch, std::int64_t i) -> double {
    if (ch == 0) return TeacWord(0, i) * 0.5 + 1;
    if (ch == 1) return TeacWord(1, i) * 2.0 - 3;
    return GpsExpected(ch - 2, i);
  };
  // Steps that do not fall on the 32 frames of a GPS record.
  EXPECT_TRUE(vendorfmt::ReadInSteps(r, want, 8192));
  // 1000 frames are 31 records and 8 frames, so reads begin inside a record and need the one
  // completed before: at frame 1000 that is record 30, which ended at frame 991.
  EXPECT_TRUE(vendorfmt::ReadInSteps(r, want, 1000));
  EXPECT_TRUE(vendorfmt::ReadAtRandom(r, want, 11));
}

// A data word after "CAN" or "GPS" keeps its own word, unit and scaling.
TEST(Teac, BusWordsInsideTheSeries) {
  vendorfmt::TeacSet s = MakeTeac({"CAN", "A", "GPS", "B", "C"}, 300);
  s.units = "-,V,-,A,K";
  // One entry per word, bus words included: the 3, 5 and 7 belong to A, B and C.
  s.slopes = "1,3,1,5,7";
  s.lineEnd = "\n";
  s.extraLines = {"   ", "  VERSION 2"};  // empty and indented lines
  const TeacFixture t = WriteTeac(s);
  CDataFile r;
  ASSERT_TRUE(r.Open(t.dat, CDataFile::kReadFlags)) << r.GetLastError();
  ASSERT_EQ(r.GetChannelCount(), 9);
  EXPECT_EQ(r.GetChannelName(0), "A");
  EXPECT_EQ(r.GetChannelName(2), "C");
  EXPECT_EQ(r.GetChannelUnit(2), "K");
  EXPECT_EQ(r.GetChannelName(3), "Satellites");
  auto want = [](int ch, std::int64_t i) -> double {
    // Data channels come first and close the gaps left by the bus words: channels 0, 1 and 2 are
    // words 1, 3 and 4, and the GPS channels follow from 3.
    const int word[] = {1, 3, 4};
    const double slope[] = {3, 5, 7};
    if (ch < 3) return TeacWord(word[ch], i) * slope[ch];
    return GpsExpected(ch - 3, i);
  };
  EXPECT_TRUE(vendorfmt::ReadInSteps(r, want, 77));
}

TEST(Teac, HeaderFoundWhateverItsCase) {
  vendorfmt::TeacSet s = MakeTeac({"X"}, 10);
  s.gps = nullptr;
  const TeacFixture t = WriteTeac(s, "Run1.dat", "RUN1.HDR");
  // The name ".dat" is shared by two formats, and the ".hdr" file beside it decides, so the type
  // depends on what is in the folder.
  EXPECT_EQ(CDataFile::GetTypeFromName(t.dat), CDataFile::ftTeac);
  // The path comes back in the spelling found in the folder, not in that of the data file.
  EXPECT_EQ(CDataFile::FindCompanionFile(t.dat, ".hdr"), t.dir + "/RUN1.HDR");
  CDataFile r;
  ASSERT_TRUE(r.Open(t.dat, CDataFile::kReadFlags)) << r.GetLastError();
  EXPECT_EQ(r.GetChannelCount(), 1);
  // Without a header beside it the same file is a binary ".dat".
  EXPECT_EQ(CDataFile::GetTypeFromName(t.dir + "/other.dat"), CDataFile::ftDat);
  EXPECT_EQ(CDataFile::FindCompanionFile(t.dir + "/other.dat", ".hdr"), "");
}

TEST(Teac, RefusedDataSets) {
  struct Case {
    const char* what;
    std::function<void(vendorfmt::TeacSet&)> change;
    const char* shown;  // the message the system shows, "" for none
  };
  // Unsupported kinds of data set carry a text for the user. Values that contradict themselves or
  // the file have just the reason in GetLastError.
  const Case cases[] = {
      {"storage mode", [](vendorfmt::TeacSet& s) { s.storage = "BLOCK"; },
       "Non Interlaced TEAC Dataset is not yet supported"},
      {"file type", [](vendorfmt::TeacSet& s) { s.fileType = "SHORT"; },
       "FILE_TYPE is not LONG. This is not yet supported"},
      {"rate of 0", [](vendorfmt::TeacSet& s) { s.rate = "0"; }, ""},
      {"negative rate", [](vendorfmt::TeacSet& s) { s.rate = "-100"; }, ""},
      {"more samples than the file",
       [](vendorfmt::TeacSet& s) { s.extraLines = {"NUM_SAMPS 99999"}; }, ""},
      {"negative samples", [](vendorfmt::TeacSet& s) { s.extraLines = {"NUM_SAMPS -4"}; }, ""},
  };
  // One reader serves all cases, so a user message from an earlier case has to be gone in the
  // cases that expect "".
  CDataFile r;
  for (const Case& c : cases) {
    vendorfmt::TeacSet s = MakeTeac({"A", "B", "GPS"}, 64);
    c.change(s);
    vendorfmt::TeacFiles files = vendorfmt::BuildTeac(s);
    if (!s.extraLines.empty()) {
      // The later NUM_SAMPS line of the writer would win: drop it.
      const std::size_t at = files.hdr.find("NUM_SAMPS 64");
      // The 14 characters are the 12 of "NUM_SAMPS 64" and the line end of two. The text follows
      // the 64 frames given to MakeTeac above; another count would leave the line in place.
      if (at != std::string::npos) files.hdr.erase(at, 14);
    }
    const std::string dir = qztest::MakeTempDir("teacbad");
    const std::string dat = vendorfmt::WriteIn(dir, "bad.dat", files.dat);
    vendorfmt::WriteIn(dir, "bad.hdr", files.hdr);
    EXPECT_FALSE(r.Open(dat, CDataFile::kReadFlags)) << c.what;
    EXPECT_FALSE(r.GetLastError().empty()) << c.what;
    EXPECT_EQ(r.GetUserMessage(), c.shown) << c.what;
  }
}

TEST(TeacDamage, CutAndRandomHeaders) {
  vendorfmt::TeacSet s = MakeTeac({"A", "CAN", "GPS", "B"}, 100);
  s.slopes = "1,2,3,4";
  const vendorfmt::TeacFiles files = vendorfmt::BuildTeac(s);
  const std::string dir = qztest::MakeTempDir("teacdamage");
  const std::string dat = vendorfmt::WriteIn(dir, "d.dat", files.dat);
  CDataFile r;
  for (std::size_t length = 0; length <= files.hdr.size(); ++length) {
    vendorfmt::WriteIn(dir, "d.hdr", files.hdr.substr(0, length));
    ASSERT_TRUE(vendorfmt::OpensSafely(r, dat)) << "header cut at " << length;
  }
  vendorfmt::WriteIn(dir, "d.hdr", files.hdr);
  for (std::size_t length = 0; length < files.dat.size(); length += 13) {
    vendorfmt::WriteIn(dir, "d.dat", files.dat.substr(0, length));
    ASSERT_TRUE(vendorfmt::OpensSafely(r, dat)) << "data cut at " << length;
    // OpensSafely would also accept a file that opens, so this demands the refusal: data shorter
    // than the header states must not open, even if little is missing.
    EXPECT_FALSE(r.IsOpen()) << "data cut at " << length;
  }
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    std::string h = files.hdr;
    for (int k = 0; k < 3; ++k) h[rng() % h.size()] = "0123456789,- \nAZ"[rng() % 16];
    vendorfmt::WriteIn(dir, "d.hdr", h);
    // The loop before left the data cut short. With the data whole again, whatever goes wrong here
    // comes from the header.
    vendorfmt::WriteIn(dir, "d.dat", files.dat);
    ASSERT_TRUE(vendorfmt::OpensSafely(r, dat)) << h;
  }
}

}  // namespace

// The MDF 4 reader on files written from the format description: every value kind, every
// storage layout, the reading patterns of the data-file reader, the channel table.
#include "MdfTestSupport.h"
#include "TestWorld.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mdftest;

namespace {

// A record of 66 bytes (64 data, 2 invalidation) with one channel of each kind.
std::vector<Mdf4Channel> AllKinds() {
  // The offsets below fill bytes 0 to 63 with no overlap; only the low four bits of byte 14 and
  // the low five of byte 59 belong to no channel. Tests pick channels by their index in this list
  // (5 is the 12-bit one, 8 the u64), so a new kind goes at the end. This last channel carries an
  // explicit conversion of type 0, which must read like no conversion.
  Mdf4Channel identity = IntChannel("u32 1:1", 0, 60, 32);
  identity.conversion.type = 0;
  return {
      TimeChannel(0),
      IntChannel("u8", 0, 8, 8),
      IntChannel("i8", 2, 9, 8),
      IntChannel("u16 BE", 1, 10, 16),
      Linear(IntChannel("i16", 2, 12, 16), -3.0, 0.5, "bar"),
      IntChannel("i12 at bit 4", 2, 14, 12, 4),
      IntChannel("u32", 0, 16, 32),
      IntChannel("i32 BE", 3, 20, 32),
      IntChannel("u64", 0, 24, 64),
      IntChannel("i64 BE", 3, 32, 64),
      FloatChannel("f32", false, 40, 32),
      FloatChannel("f32 BE", true, 44, 32),
      Linear(FloatChannel("f64 BE", true, 48, 64), 100.0, 2.0, "Nm"),
      IntChannel("u24 BE", 1, 56, 24),
      IntChannel("u3 at bit 5", 0, 59, 3, 5),
      identity,
  };
}

// With 66 bytes per record this makes 198000 bytes of data, the total that the block sizes in the
// tests below have to be seen against.
constexpr int64_t kRecords = 3000;

// The record data is made here but the layout is left at its default, so a test can change how the
// bytes are stored without changing the values it expects.
Mdf4Group AllKindsGroup() {
  Mdf4Group g;
  g.channels = AllKinds();
  g.dataBytes = 64;
  g.invalBytes = 2;
  g.data = MakeRecords(g.channels, 64, 2, 0, kRecords);
  return g;
}

// OpenAgainReplacesTheTable calls this twice with the same default name and needs both files, so
// each call relies on getting a folder of its own. The check is an EXPECT because an ASSERT cannot
// be used in a function that returns a value; after a failed write the path still goes back to the
// caller.
std::string WriteFile(const std::vector<Mdf4Group>& groups, const std::string& name = "f.mf4") {
  const std::string path = qztest::MakeTempDir("mdf4") + "/" + name;
  std::string error;
  EXPECT_TRUE(WriteMdf4(path, groups, &error)) << error;
  return path;
}

TEST(Mdf4Reader, EveryValueKindReadsBackInSteps) {
  Mdf4Group g = AllKindsGroup();
  g.layout = Mdf4Group::Layout::HeaderList;
  // The block limits cut through values. Byte 50000 lies 38 bytes into record 757, inside the i64
  // at offset 32, and byte 120001 lies 13 bytes into record 1818, between the two bytes of the i16
  // at offset 12. The last entry, with size 0, has to carry the remaining 77999 bytes.
  g.blocks = {{Mdf4Block::DT, 50000}, {Mdf4Block::DZ, 70001}, {Mdf4Block::DZTransposed, 0}};
  // Three blocks at two per list need a second list, so the reader has to follow the chain.
  g.blocksPerList = 2;
  const std::string path = WriteFile({g});

  CMdf4Reader r;
  ASSERT_TRUE(r.Open(path)) << r.GetLastError();
  ASSERT_EQ(r.GetChannelCount(), int(g.channels.size()));
  // One reader serves all the steps, since ReadChannelWise selects each channel anew and so starts
  // at record 0. A step of 7 ends with a short read of 4 values (3000 = 428 * 7 + 4); 8192 gets
  // everything in one call.
  for (int step : {1, 7, 1000, 8192}) {
    SCOPED_TRACE(step);
    EXPECT_TRUE(MatchesModel(ReadChannelWise(r, step), g.channels, kRecords));
  }
  EXPECT_TRUE(MatchesModel(ReadInterleaved(r, 333), g.channels, kRecords));
  EXPECT_EQ(r.GetWarnings(), "");

  // Spot checks of the model itself against the meaning of the bits.
  std::vector<double> v(1);
  r.SeekSample(0, 8);  // u64: values with the top bit set stay positive
  bool topBit = false;
  // Bit 63 must be set in at least one record. Otherwise a reader that took the u64 for a signed
  // number would pass the comparison above as well.
  for (int64_t i = 0; i < kRecords; ++i) topBit = topBit || (StoredBits(g.channels[8], 8, i) >> 63);
  EXPECT_TRUE(topBit);
  r.SeekSample(0, 5);  // the 12-bit signed channel holds negative values
  std::vector<double> all(kRecords);
  ASSERT_EQ(r.ReadSamples(all.data(), int(kRecords)), kRecords);
  // A negative minimum shows that the sign bit is extended, and the bounds of 12 signed bits,
  // -2048 to 2047, show that no neighbouring bits got into the value.
  EXPECT_LT(*std::min_element(all.begin(), all.end()), 0.0);
  EXPECT_GE(*std::min_element(all.begin(), all.end()), -2048.0);
  EXPECT_LE(*std::max_element(all.begin(), all.end()), 2047.0);
}

struct Layout {
  // Becomes the last part of the test's name, where googletest accepts only letters, digits and
  // underscores, hence no spaces.
  const char* name;
  Mdf4Group::Layout layout;
  // A row either lists its blocks here one by one or leaves this empty and describes them by
  // blockSize and blockKind.
  std::vector<Mdf4Block> blocks;
  uint64_t blockSize;
  Mdf4Block::Kind blockKind;
  int blocksPerList;
};

class Mdf4Layouts : public ::testing::TestWithParam<Layout> {};

// All rows store the same records, so a failure in one row alone points to its storage layout and
// not to the decoding of a value kind.
TEST_P(Mdf4Layouts, ReadBackInEveryPattern) {
  const Layout& l = GetParam();
  Mdf4Group g = AllKindsGroup();
  g.layout = l.layout;
  g.blocks = l.blocks;
  g.blockSize = l.blockSize;
  g.blockKind = l.blockKind;
  g.blocksPerList = l.blocksPerList;
  const std::string path = WriteFile({g});

  CMdf4Reader r;
  ASSERT_TRUE(r.Open(path)) << r.GetLastError();
  EXPECT_EQ(r.GetRecordCount(0), kRecords);
  // The three passes share one reader, so each must also work from whatever state the one before
  // left behind. 8192 covers all 3000 records in one step, 97 leaves a last step of 90, and 1234
  // reads each channel alone.
  EXPECT_TRUE(MatchesModel(ReadInterleaved(r, 8192), g.channels, kRecords));
  EXPECT_TRUE(MatchesModel(ReadInterleaved(r, 97), g.channels, kRecords));
  EXPECT_TRUE(MatchesModel(ReadChannelWise(r, 1234), g.channels, kRecords));
}

// TinyBlocks cuts the data into 28286 blocks of up to 7 bytes, at least ten for each record, in 29
// lists. In MixedLists the first block ends exactly after record 9, the second 5 bytes into a
// record, the third again at 5 and the one-byte block at 6; the last, of size 0, has to hold the
// remaining 85134 bytes. Five blocks at two per list make three lists.
INSTANTIATE_TEST_SUITE_P(
    Storage, Mdf4Layouts,
    ::testing::Values(
        Layout{"DT", Mdf4Group::Layout::Single, {}, 0, Mdf4Block::DT, 0},
        Layout{"DZ", Mdf4Group::Layout::Single, {}, 0, Mdf4Block::DZ, 0},
        Layout{"DZtransposed", Mdf4Group::Layout::Single, {}, 0, Mdf4Block::DZTransposed, 0},
        // Records cross block boundaries: 1000 is no multiple of 66.
        Layout{"DLofDT", Mdf4Group::Layout::List, {}, 1000, Mdf4Block::DT, 0},
        Layout{"HLofDLchain", Mdf4Group::Layout::HeaderList, {}, 10000, Mdf4Block::DT, 3},
        Layout{"DLofDZ", Mdf4Group::Layout::List, {}, 4096, Mdf4Block::DZ, 5},
        Layout{
            "HLofTransposed", Mdf4Group::Layout::HeaderList, {}, 4096, Mdf4Block::DZTransposed, 0},
        // Every record spread over many blocks.
        Layout{"TinyBlocks", Mdf4Group::Layout::List, {}, 7, Mdf4Block::DT, 1000},
        Layout{"MixedLists",
               Mdf4Group::Layout::HeaderList,
               {{Mdf4Block::DT, 66 * 10},
                {Mdf4Block::DZ, 66 * 1000 + 5},
                {Mdf4Block::DZTransposed, 66 * 700},
                {Mdf4Block::DT, 1},
                {Mdf4Block::DZ, 0}},
               0,
               Mdf4Block::DT,
               2}),
    [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

// Doubles side by side are decoded together when the channels are read in turn; runs of
// odd length, other kinds between them and record counts that are no multiple of eight.
TEST(Mdf4Reader, AdjacentDoublesReadInTurn) {
  Mdf4Group g;
  // The 16-bit channel at byte 40 ends the first run of doubles and moves d5 to d7 to offsets 42,
  // 50 and 58, which are not multiples of eight. The big-endian d8 follows directly but needs its
  // bytes swapped, and d3 has a conversion in the middle of a run.
  g.channels = {TimeChannel(0),
                FloatChannel("d1", false, 8, 64),
                FloatChannel("d2", false, 16, 64),
                Linear(FloatChannel("d3 scaled", false, 24, 64), 1.0, 3.0),
                FloatChannel("d4", false, 32, 64),
                IntChannel("i16", 2, 40, 16),
                FloatChannel("d5 unaligned", false, 42, 64),
                FloatChannel("d6", false, 50, 64),
                FloatChannel("d7", false, 58, 64),
                FloatChannel("d8 BE", true, 66, 64)};
  g.dataBytes = 74;
  // 5003 is 625 * 8 + 3, so three records are left over after the groups of eight.
  const int64_t records = 5003;
  g.data = MakeRecords(g.channels, 74, 0, 0, records);
  g.layout = Mdf4Group::Layout::List;
  // The three extra bytes shift each block limit further into a record: 3 bytes after the first
  // block, 6 after the second. Six blocks result.
  g.blockSize = 74 * 1000 + 3;
  g.blockKind = Mdf4Block::DZ;
  const std::string path = WriteFile({g});
  CMdf4Reader r;
  ASSERT_TRUE(r.Open(path)) << r.GetLastError();
  // A step of 5 never fills a group of eight, and 301 leaves five over in each full step.
  for (int step : {8192, 301, 5})
    EXPECT_TRUE(MatchesModel(ReadInterleaved(r, step), g.channels, records)) << step;
}

// A group too wide for columns of a whole step is read one channel at a time.
TEST(Mdf4Reader, WideGroupReadInTurn) {
  Mdf4Group g;
  // One byte per channel keeps the file below 10 MB, while a step of 8192 records for 1100
  // channels would take about 72 MB as doubles.
  for (uint32_t c = 0; c < 1100; ++c)
    g.channels.push_back(IntChannel("c" + std::to_string(c), 0, c, 8));
  g.dataBytes = 1100;
  // More than one step of 8192, so a second, shorter step of 808 records follows.
  const int64_t records = 9000;
  g.data = MakeRecords(g.channels, 1100, 0, 0, records);
  const std::string path = WriteFile({g});
  CMdf4Reader r;
  ASSERT_TRUE(r.Open(path)) << r.GetLastError();
  EXPECT_TRUE(MatchesModel(ReadInterleaved(r, 8192), g.channels, records));
}

TEST(Mdf4Reader, SeekSampleReachesAnyRecord) {
  Mdf4Group g = AllKindsGroup();
  g.layout = Mdf4Group::Layout::List;
  // Gives 40 zipped blocks, so most jumps land in another block than the last read.
  g.blockSize = 5000;
  g.blockKind = Mdf4Block::DZ;
  const std::string path = WriteFile({g});
  CMdf4Reader r;
  ASSERT_TRUE(r.Open(path)) << r.GetLastError();
  std::vector<double> buf(64);
  uint64_t seed = 7;
  for (int i = 0; i < 500; ++i) {
    // A fixed seed repeats the same 500 reads in each run, so a failure can be reproduced. The
    // product wraps around, which is well defined for unsigned numbers. The values below use
    // shifted bits because the lowest bits of such a generator repeat after few steps.
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    const int c = int((seed >> 33) % g.channels.size());
    // Positions run up to ten records from the end onwards, 3000 to 3009, and a count of 0 occurs
    // too; the count stays below 64, the size of buf.
    const int64_t p = int64_t((seed >> 13) % (kRecords + 10));
    const int n = int((seed >> 3) % 64);
    // A position behind the last record is accepted; it is the read after it that delivers
    // nothing.
    ASSERT_TRUE(r.SeekSample(p, c));
    const int got = r.ReadSamples(buf.data(), n);
    // For p = 2990 and n = 30 ten values are left; for p = 3005 the difference is -5, which the
    // clamp turns into 0.
    ASSERT_EQ(got, int(std::clamp<int64_t>(kRecords - p, 0, n))) << p << " " << n;
    for (int k = 0; k < got; ++k)
      ASSERT_EQ(buf[size_t(k)], ExpectedValue(g.channels[size_t(c)], c, p + k))
          << "channel " << c << " record " << p + k;
  }
  // Only a channel index outside the table makes the seek fail.
  EXPECT_FALSE(r.SeekSample(0, -1));
  EXPECT_FALSE(r.SeekSample(0, int(g.channels.size())));
}

TEST(Mdf4Reader, EachChannelKeepsItsCursor) {
  Mdf4Group g = AllKindsGroup();
  const std::string path = WriteFile({g});
  CMdf4Reader r;
  ASSERT_TRUE(r.Open(path));
  std::vector<double> a(10), b(10);
  ASSERT_TRUE(r.SelectChannel(6));
  ASSERT_EQ(r.ReadSamples(a.data(), 10), 10);
  ASSERT_TRUE(r.SelectChannel(7));  // another channel starts at its first record
  ASSERT_EQ(r.ReadSamples(b.data(), 10), 10);
  EXPECT_EQ(b[0], ExpectedValue(g.channels[7], 7, 0));
  ASSERT_TRUE(r.SeekSample(10, 6));  // continues where the channel stopped
  ASSERT_EQ(r.ReadSamples(a.data(), 10), 10);
  EXPECT_EQ(a[0], ExpectedValue(g.channels[6], 6, 10));
  ASSERT_TRUE(r.SelectChannel(6));  // selecting again restarts it
  ASSERT_EQ(r.ReadSamples(a.data(), 1), 1);
  EXPECT_EQ(a[0], ExpectedValue(g.channels[6], 6, 0));
  // Reading past the end: fewer, then none.
  ASSERT_TRUE(r.SeekSample(kRecords - 3, 6));
  // The first read stops at the last record and leaves the cursor there, so the next one gives 0.
  // A count of zero or below also gives 0 and is no error.
  EXPECT_EQ(r.ReadSamples(a.data(), 10), 3);
  EXPECT_EQ(r.ReadSamples(a.data(), 10), 0);
  EXPECT_EQ(r.ReadSamples(a.data(), 0), 0);
  EXPECT_EQ(r.ReadSamples(a.data(), -5), 0);
}

TEST(Mdf4Reader, ChannelTableOfSeveralGroups) {
  // Group 1: three channels, the second is the time master.
  Mdf4Group g1;
  // Channel indexes run on through the groups of a file: this group gets 0 to 2, the next 3 and 4,
  // the last 5.
  g1.channels = {IntChannel("a", 0, 0, 16), TimeChannel(2), IntChannel("c", 0, 10, 8)};
  g1.channels[0].unit = "own";  // the conversion's unit wins; without one, the channel's
  g1.channels[0].conversion = {1, {0.0, 2.0}, "conv", 0};
  g1.channels[2].unit = "rpm";
  g1.dataBytes = 11;
  g1.data = MakeRecords(g1.channels, 11, 0, 0, 50);
  // The record count is the smaller of the stated number and what the data holds: 50 here and 10
  // in group 2, where ten further records stay unread.
  g1.cycleCount = 60;  // more than the data holds
  // Group 2: two channels, the second carries the sync type.
  Mdf4Group g2;
  g2.channels = {IntChannel("d", 2, 0, 32), FloatChannel("e", false, 4, 64)};
  g2.channels[1].syncType = 1;
  g2.dataBytes = 12;
  g2.data = MakeRecords(g2.channels, 12, 0, 0, 20);
  g2.cycleCount = 10;  // fewer than the data holds
  // Group 3: no master; a UTF-8 name; no data at all.
  Mdf4Group g3;
  g3.channels = {IntChannel("Drehzahl \xC3\xBC", 0, 0, 8)};
  g3.dataBytes = 1;
  g3.noData = true;
  g3.cycleCount = 5;
  const std::string path = WriteFile({g1, g2, g3});

  CMdf4Reader r;
  ASSERT_TRUE(r.Open(path)) << r.GetLastError();
  ASSERT_EQ(r.GetChannelCount(), 6);
  EXPECT_EQ(r.GetChannelName(0), "a");
  EXPECT_EQ(r.GetChannelUnit(0), "conv");
  EXPECT_EQ(r.GetChannelUnit(1), "s");
  EXPECT_EQ(r.GetChannelUnit(2), "rpm");
  EXPECT_EQ(r.GetChannelName(5), "Drehzahl \xFC");  // in the system's code page
  // The master's index is a file-wide one and the master names itself. A group without a master
  // gives 0, while -1 is for an index outside the table.
  for (int i : {0, 1, 2}) EXPECT_EQ(r.GetMasterChannel(i), 1);
  for (int i : {3, 4}) EXPECT_EQ(r.GetMasterChannel(i), 4);
  EXPECT_EQ(r.GetMasterChannel(5), 0);
  EXPECT_EQ(r.GetRecordCount(0), 50);
  EXPECT_EQ(r.GetRecordCount(3), 10);
  EXPECT_EQ(r.GetRecordCount(5), 0);
  EXPECT_NE(r.GetWarnings().find("holds 50 records of the 60"), std::string::npos);
  EXPECT_EQ(r.GetChannelName(6), "");
  EXPECT_EQ(r.GetRecordCount(-1), 0);
  EXPECT_EQ(r.GetMasterChannel(99), -1);

  // The groups differ in length, so from position 16 on the seeks in group 2 lie behind its ten
  // records. They must still succeed: ReadInterleaved stops at a failed seek, and group 1 would
  // then lack its records from 32 on.
  auto values = ReadInterleaved(r, 16);
  EXPECT_TRUE(MatchesModel(values, g1.channels, 50, 0));
  // Channels 3 and 4 of the file are compared as 0 and 1, since the model numbers them within
  // their group.
  EXPECT_TRUE(MatchesModel(values, g2.channels, 10, 3));
  EXPECT_TRUE(values[5].empty());
}

TEST(Mdf4Reader, FileWithoutDataGroups) {
  const std::string path = WriteFile({});
  CMdf4Reader r;
  ASSERT_TRUE(r.Open(path)) << r.GetLastError();
  EXPECT_EQ(r.GetChannelCount(), 0);
  double v;
  // No channel could be selected, and the read has to answer 0 without one.
  EXPECT_EQ(r.ReadSamples(&v, 1), 0);
}

TEST(Mdf4Reader, ConversionsAndTheirDataSection) {
  Mdf4Group g;
  Mdf4Channel table = IntChannel("value to text", 0, 0, 16);
  table.conversion = {7, {1.0, 2.0}, "", 2};  // two references before the data section
  Mdf4Channel moved = Linear(IntChannel("moved", 2, 2, 16), 5.0, -0.25, "V");
  // The two additional links make the link section longer, so the reader must find the data
  // section by the block's link count and not at a fixed offset.
  moved.extraLinks = 2;  // the channel's data section lies further on
  Mdf4Channel none = IntChannel("no conversion", 2, 4, 16);
  Mdf4Channel text = IntChannel("text", 6, 6, 32);
  g.channels = {table, moved, none, text};
  g.dataBytes = 10;
  g.data = MakeRecords(g.channels, 10, 0, 0, 100);
  const std::string path = WriteFile({g});

  CMdf4Reader r;
  ASSERT_TRUE(r.Open(path)) << r.GetLastError();
  auto values = ReadChannelWise(r, 30);
  // The table conversion delivers the raw value.
  for (int64_t i = 0; i < 100; ++i) {
    EXPECT_EQ(values[0][size_t(i)], double(StoredBits(table, 0, i)));
    // Text has no numeric value, so each record gives NaN and the channel keeps its full length
    // beside the others.
    EXPECT_TRUE(std::isnan(values[3][size_t(i)]));
  }
  for (int64_t i = 0; i < 100; ++i) {
    EXPECT_EQ(values[1][size_t(i)], ExpectedValue(moved, 1, i));
    EXPECT_EQ(values[2][size_t(i)], ExpectedValue(none, 2, i));
  }
  EXPECT_EQ(r.GetChannelUnit(1), "V");
  const std::string w = r.GetWarnings();
  EXPECT_NE(w.find("conversions of type 7"), std::string::npos) << w;
  EXPECT_NE(w.find("data type 6"), std::string::npos) << w;
  // Told once, not per value.
  EXPECT_EQ(std::count(w.begin(), w.end(), '\n'), 1) << w;
}

TEST(Mdf4Reader, VirtualMasterCountsRecords) {
  Mdf4Group g;
  Mdf4Channel master;
  master.name = "t";
  // Channel type 3 is a virtual master: it has no bits in the record, and its raw value is the
  // record number.
  master.channelType = 3;
  master.syncType = 1;
  master.dataType = 0;
  master.conversion = {1, {1.0, 2.0}, "s", 0};
  g.channels = {master, IntChannel("x", 0, 0, 16)};
  g.dataBytes = 2;
  g.data = MakeRecords(g.channels, 2, 0, 0, 25);
  g.blockKind = Mdf4Block::DZ;
  const std::string path = WriteFile({g});
  CMdf4Reader r;
  ASSERT_TRUE(r.Open(path)) << r.GetLastError();
  EXPECT_EQ(r.GetMasterChannel(1), 0);
  ASSERT_TRUE(r.SelectChannel(0));
  std::vector<double> v(10);
  for (int call = 0; call < 2; ++call) {
    ASSERT_EQ(r.ReadSamples(v.data(), 10), 10);
    // The second call must go on counting at record 10: its value 4 belongs to record 14 and is 14
    // * 2 + 1 = 29.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(v[size_t(i)], (call * 10 + i) * 2.0 + 1.0);
  }
  // A virtual channel ends with the group's 25 records, though no data would stop it.
  EXPECT_EQ(r.ReadSamples(v.data(), 10), 5);
}

TEST(Mdf4Reader, UnsortedGroupAfterASortedOne) {
  Mdf4Group sorted = AllKindsGroup();
  Mdf4Group unsorted;
  unsorted.channels = {IntChannel("x", 0, 0, 8)};
  unsorted.dataBytes = 1;
  // A record ID before each record marks the group as unsorted. It stands second in the file so
  // that a complete group has been listed before the refusal.
  unsorted.recordIdSize = 1;
  unsorted.data = std::string(10, '\0');
  const std::string path = WriteFile({sorted, unsorted});
  CMdf4Reader r;
  EXPECT_FALSE(r.Open(path));
  EXPECT_EQ(r.GetLastError(), "Unsorted Data\nPlease call QZ");
  // The channels found before the refusal stay in the table and can be selected, but with the file
  // closed a read gives 0.
  EXPECT_EQ(r.GetChannelCount(), int(sorted.channels.size()));
  EXPECT_FALSE(r.IsOpen());
  double v;
  ASSERT_TRUE(r.SelectChannel(0));
  EXPECT_EQ(r.ReadSamples(&v, 1), 0);
}

TEST(Mdf4Reader, OpenAgainReplacesTheTable) {
  Mdf4Group g = AllKindsGroup();
  const std::string big = WriteFile({g});
  Mdf4Group small;
  small.channels = {IntChannel("only", 0, 0, 8)};
  small.dataBytes = 1;
  small.data = MakeRecords(small.channels, 1, 0, 0, 3);
  const std::string other = WriteFile({small});
  CMdf4Reader r;
  ASSERT_TRUE(r.Open(big));
  ASSERT_TRUE(r.Open(other));
  EXPECT_EQ(r.GetChannelCount(), 1);
  EXPECT_TRUE(MatchesModel(ReadChannelWise(r, 2), small.channels, 3));
  EXPECT_FALSE(r.Open(other + ".missing"));
  // A file that cannot be opened leaves an empty table, unlike the unsorted file above, whose
  // first group stays listed.
  EXPECT_EQ(r.GetChannelCount(), 0);
  EXPECT_NE(r.GetLastError().find("cannot open"), std::string::npos);
}

}  // namespace

// Narrow records (eleven doubles) in DZ blocks that records cross: read in turn, each block
// is inflated once for all the channels; a channel read alone also inflates each once.
TEST(Mdf4Reader, EachZippedBlockInflatedOncePerPass) {
  for (Mdf4Block::Kind kind : {Mdf4Block::DZ, Mdf4Block::DZTransposed}) {
    Mdf4Group g;
    g.channels.push_back(TimeChannel(0));
    for (uint32_t c = 1; c <= 10; ++c)
      g.channels.push_back(FloatChannel("d" + std::to_string(c), false, 8 * c, 64));
    g.dataBytes = 88;
    const int64_t records = 60000;
    g.data = MakeRecords(g.channels, 88, 0, 0, records);
    g.layout = Mdf4Group::Layout::List;
    // 17 bytes more than 5000 records, so each full block ends inside a record, which needs its
    // two neighbouring blocks at once.
    g.blockSize = 88 * 5000 + 17;
    g.blockKind = kind;
    // Division rounded up: 5280000 bytes in blocks of 440017 make 12.
    const uint64_t blocks = (88 * records + g.blockSize - 1) / g.blockSize;
    const std::string path = WriteFile({g});
    for (int step : {8192, 1000}) {
      // A new reader for each pass, so that the inflate count covers that pass alone.
      CMdf4Reader r;
      ASSERT_TRUE(r.Open(path)) << r.GetLastError();
      EXPECT_TRUE(MatchesModel(ReadInterleaved(r, step), g.channels, records)) << step;
      // With a step of 1000 each block is needed by several steps and by all eleven channels;
      // inflating it again for a channel or a step would raise the count above 12.
      EXPECT_EQ(r.GetInflateCount(), blocks) << "kind " << kind << " step " << step;
    }
    CMdf4Reader r;
    ASSERT_TRUE(r.Open(path)) << r.GetLastError();
    std::vector<double> values(size_t(records) + 1);
    ASSERT_TRUE(r.SelectChannel(3));
    // Asking for one value more than there are makes a single call run into the end of the data.
    EXPECT_EQ(r.ReadSamples(values.data(), int(records) + 1), records);
    EXPECT_EQ(r.GetInflateCount(), blocks) << "kind " << kind << ", one channel";
  }
}

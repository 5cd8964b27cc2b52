// A file beyond 4 GiB (sparse on disk): a data block longer than 4 GiB, and a second
// group whose blocks all lie beyond it, so that every link and length needs 64 bits.
#include "MdfTestSupport.h"
#include "TestWorld.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace mdftest;

namespace {

TEST(Mdf4LargeFile, LinksAndLengthsBeyond4GiB) {
  // 5 GiB plus 7 records of 16 bytes: 5368709232 bytes, or 335544327 records.
  constexpr uint64_t kStream = (uint64_t(5) << 30) + 16 * 7;
  constexpr int64_t kRecords = int64_t(kStream / 16);
  Mdf4Group big;
  big.channels = {IntChannel("counter", 0, 0, 32), FloatChannel("value", false, 8, 64)};
  big.dataBytes = 16;
  // Just the first and last 1000 records are built in memory; streamLength leaves the space
  // between them as a hole.
  big.data = MakeRecords(big.channels, 16, 0, 0, 1000);
  big.streamLength = kStream;
  // The tail is generated from its real record number, so its values can be checked by absolute
  // position.
  big.tail = MakeRecords(big.channels, 16, 0, kRecords - 1000, 1000);

  Mdf4Group after;
  after.channels = {TimeChannel(0), IntChannel("i16 BE", 3, 8, 16)};
  after.dataBytes = 10;
  after.data = MakeRecords(after.channels, 10, 0, 0, 5000);
  after.layout = Mdf4Group::Layout::HeaderList;
  // The DT ends one byte into record 2000, whose other nine bytes come from the DZ.
  after.blocks = {{Mdf4Block::DT, 10 * 2000 + 1}, {Mdf4Block::DZ, 0}};

  const std::string path = qztest::MakeTempDir("large") + "/large.mf4";
  std::string error;
  ASSERT_TRUE(WriteMdf4(path, {big, after}, &error)) << error;
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  ASSERT_GT(uint64_t(st.st_size), kStream);
  // st_blocks counts units of 512 bytes, so less than 64 MiB may really be allocated.
  EXPECT_LT(uint64_t(st.st_blocks) * 512, uint64_t(64) << 20) << "the file is not sparse";

  CMdf4Reader r;
  ASSERT_TRUE(r.Open(path)) << r.GetLastError();
  ASSERT_EQ(r.GetChannelCount(), 4);
  EXPECT_EQ(r.GetRecordCount(0), kRecords);
  EXPECT_EQ(r.GetRecordCount(2), 5000);
  // Channels are numbered across groups: 2 is the time channel of the second group and the master
  // of 3.
  EXPECT_EQ(r.GetMasterChannel(3), 2);

  std::vector<double> v(1000);
  for (int c = 0; c < 2; ++c) {
    for (int64_t first : {int64_t(0), kRecords - 1000}) {
      ASSERT_TRUE(r.SeekSample(first, c));
      ASSERT_EQ(r.ReadSamples(v.data(), 1000), 1000) << r.GetLastError();
      for (int k = 0; k < 1000; ++k)
        ASSERT_EQ(v[size_t(k)], ExpectedValue(big.channels[size_t(c)], c, first + k))
            << "channel " << c << " record " << first + k;
    }
    // The hole reads as zeros.
    ASSERT_TRUE(r.SeekSample(kRecords / 2, c));
    ASSERT_EQ(r.ReadSamples(v.data(), 10), 10);
    EXPECT_EQ(v[0], 0.0);
    // Reads on without a seek, from where the previous read ended.
    EXPECT_EQ(r.ReadSamples(v.data(), 10), 10);
  }
  ASSERT_TRUE(r.SeekSample(kRecords - 5, 1));
  // Only five records are left, so the request for 1000 is cut short.
  EXPECT_EQ(r.ReadSamples(v.data(), 1000), 5);

  // The group behind the large block, in steps.
  std::vector<std::vector<double>> values(2);
  // The channels alternate at each position; the last step, from 4900, yields 100 values.
  for (int64_t pos = 0; pos < 5000; pos += 700)
    for (int c = 0; c < 2; ++c) {
      ASSERT_TRUE(r.SeekSample(pos, 2 + c));
      const int n = r.ReadSamples(v.data(), 700);
      ASSERT_GT(n, 0) << r.GetLastError();
      values[size_t(c)].insert(values[size_t(c)].end(), v.begin(), v.begin() + n);
    }
  EXPECT_TRUE(MatchesModel(values, after.channels, 5000));
}

}  // namespace

// MDF 4 and MDF 3 files through the data-file reader: the channel table, the header lines,
// reads in the callers' patterns from each channel's own position, and the refusals that
// the user is told about.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DataFile.h"
#include "Mdf3Writer.h"
#include "Mdf4Model.h"
#include "Mdf4Writer.h"
#include "ReadBack.h"

using namespace exchangetest;
using namespace mdftest;

namespace {

// Builds one compressed, block-split group that mixes widths, byte orders and conversions, and one
// plain group with its own length. In file order the first holds channels 0 to 6 and the second
// channels 7 and 8, and the tests address them by these numbers.
std::vector<Mdf4Group> TwoGroups() {
  Mdf4Group a;
  a.channels = {TimeChannel(0),
                IntChannel("u8", 0, 8, 8),
                Linear(IntChannel("i16", 2, 9, 16), -3.0, 0.5, "bar"),
                IntChannel("i12 at bit 4", 2, 11, 12, 4),
                IntChannel("u32 BE", 1, 13, 32),
                FloatChannel("f32 BE", true, 17, 32),
                Linear(FloatChannel("f64", false, 21, 64), 100.0, 2.0, "Nm")};
  // The fields lie back to back. The 12-bit one starts at bit 4 of byte 11 and ends with byte 12,
  // so the next begins at 13, and the last takes bytes 21 to 28. With the invalidation byte a
  // record is 30 bytes long.
  a.dataBytes = 29;
  a.invalBytes = 1;
  a.data = MakeRecords(a.channels, 29, 1, 0, 20000);
  a.layout = Mdf4Group::Layout::List;
  // 90037 bytes hold 3001 records and 7 bytes of the next, so the split moves on by 7 bytes with
  // each further block.
  a.blockSize = 30 * 3001 + 7;  // records cross the block boundaries
  a.blockKind = Mdf4Block::DZ;
  Mdf4Group b;
  b.channels = {TimeChannel(0), IntChannel("i64", 2, 8, 64)};
  b.dataBytes = 16;
  b.data = MakeRecords(b.channels, 16, 0, 0, 9000);
  return {a, b};
}

// Flattens the groups into one list in the reader's channel order. The record count comes from the
// data size, 600000 / 30 = 20000 for the first group, while the channel index given to
// ExpectedValue restarts at 0 in each group.
Values Expected(const std::vector<Mdf4Group>& groups) {
  Values v;
  for (const Mdf4Group& g : groups) {
    const std::int64_t records =
        static_cast<std::int64_t>(g.data.size()) / (g.dataBytes + g.invalBytes);
    for (std::size_t c = 0; c < g.channels.size(); ++c) {
      v.emplace_back();
      for (std::int64_t r = 0; r < records; ++r)
        v.back().push_back(ExpectedValue(g.channels[c], static_cast<int>(c), r));
    }
  }
  return v;
}

std::string WriteMdf4File(const std::vector<Mdf4Group>& groups, const std::string& name) {
  const std::string path = qztest::MakeTempDir("mf4") + "/" + name;
  std::string error;
  // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that has a
  // result. After a failed write the path is still returned.
  EXPECT_TRUE(WriteMdf4(path, groups, &error)) << error;
  return path;
}

// An MDF 3 file of one group: a time channel, a linear 16-bit channel, an 8-bit one.
struct Mdf3Sample {
  std::string path;
  // One list per channel in the order time, p, n, already converted and rounded to float.
  Values values;
};

Mdf3Sample WriteMdf3File(const std::string& dir, bool bigEndian) {
  Mdf3File file;
  file.bigEndian = bigEndian;
  file.comment = "Zeile 1\r\nZeile 2";
  Mdf3Group g;
  Mdf3Channel time;
  time.name = "time";
  time.channelType = 1;
  time.bitCount = 64;
  time.dataType = 3;
  // In MDF 3 this marks a channel without conversion, so the stored double is the time itself.
  time.conversion = 65535;
  time.unit = "s";
  Mdf3Channel p;
  p.name = "p";
  p.unit = "bar";
  p.bitStart = 64;
  p.bitCount = 16;
  p.dataType = 1;
  // The linear conversion: value = raw * p2 + p1, so a raw -2000 reads as -499.
  p.conversion = 0;
  p.p1 = 1.0;
  p.p2 = 0.25;
  Mdf3Channel n;
  n.name = "n";
  n.longName = "Drehzahl links";
  n.bitStart = 80;
  n.bitCount = 8;
  g.channels = {time, p, n};
  // 8 bytes of time, 2 of p and 1 of n; the bit starts 64 and 80 above follow from the same
  // layout.
  g.recordSize = 11;
  const int records = 3000;
  Mdf3Sample s;
  s.values.resize(3);
  g.records.assign(static_cast<std::size_t>(records) * 11, '\0');
  for (int r = 0; r < records; ++r) {
    auto* rec = reinterpret_cast<std::uint8_t*>(g.records.data()) + r * 11;
    const double t = r * 0.01;
    std::uint64_t tb;
    std::memcpy(&tb, &t, 8);
    PutBits(rec, 0, 0, 64, tb, bigEndian);
    // Runs through -2000 to 1999, so both signs of the 16-bit field occur.
    const int raw = (r * 37) % 4000 - 2000;
    // The cast keeps the 16-bit two's complement pattern, -2000 becoming 63536; a direct widening
    // to 64 bits would set the upper bits too.
    PutBits(rec, 8, 0, 16, static_cast<std::uint16_t>(raw), bigEndian);
    // Wraps at 256, as the expected value below does: record 300 stores 44.
    PutBits(rec, 10, 0, 8, static_cast<std::uint8_t>(r), bigEndian);
    // The values are later compared with tolerance 0, so the expectation needs the float rounding:
    // 0.01 differs between float and double.
    s.values[0].push_back(static_cast<float>(t));
    s.values[1].push_back(static_cast<float>(raw * 0.25 + 1.0));
    s.values[2].push_back(static_cast<float>(r % 256));
  }
  file.groups = {g};
  s.path = dir + (bigEndian ? "/MOTOROLA.MDF" : "/intel.mdf");
  std::string error;
  EXPECT_TRUE(WriteMdf3(s.path, file, &error)) << error;
  return s;
}

}  // namespace

TEST(MdfHookup, Mdf4ChannelTable) {
  const std::vector<Mdf4Group> groups = TwoGroups();
  CDataFile r;
  ASSERT_TRUE(r.Open(WriteMdf4File(groups, "two.MF4"), CDataFile::kReadFlags)) << r.GetLastError();
  EXPECT_EQ(r.GetFileType(), CDataFile::ftMdf4);
  ASSERT_EQ(r.GetChannelCount(), 9);
  EXPECT_EQ(r.GetChannelName(2), "i16");
  EXPECT_EQ(r.GetChannelUnit(2), "bar");
  EXPECT_EQ(r.GetChannelUnit(6), "Nm");
  EXPECT_EQ(r.GetFrameCount(0), 20000);
  EXPECT_EQ(r.GetFrameCount(8), 9000);
  EXPECT_EQ(r.GetSampleInterval(4), 1.0);
  EXPECT_TRUE(r.GetUserMessage().empty());
}

TEST(MdfHookup, Mdf4ReadsBack) {
  const std::vector<Mdf4Group> groups = TwoGroups();
  // No tolerance is passed, so the converted channels must match exactly as well.
  ExpectReadsBack(WriteMdf4File(groups, "two.mf4"), Expected(groups));
}

// Reading a channel on continues it; another channel from 0 starts at its first record.
TEST(MdfHookup, Mdf4PositionsPerChannel) {
  const std::vector<Mdf4Group> groups = TwoGroups();
  const Values want = Expected(groups);
  CDataFile r;
  ASSERT_TRUE(r.Open(WriteMdf4File(groups, "pos.mf4"), CDataFile::kReadFlags));
  std::vector<double> v(100);
  ASSERT_EQ(r.ReadSamplesDouble(v.data(), 3, 100), 100);
  // Channel 5 shares its records with channel 3, yet must start at record 0 and not at 100.
  ASSERT_EQ(r.ReadSamplesDouble(v.data(), 5, 50), 50);
  EXPECT_TRUE(Matches(v.data(), 50, want[5], 0, 0));
  ASSERT_EQ(r.ReadSamplesDouble(v.data(), 3, 100), 100);
  EXPECT_TRUE(Matches(v.data(), 100, want[3], 100, 0));
  // Bits of the value.
  r.SeekSample(0, 1);
  // The last argument picks a bit of the raw integer, here the lowest: 5 delivers 1.0 and 4
  // delivers 0.0.
  ASSERT_EQ(r.ReadSamplesDouble(v.data(), 1, 100, 0), 100);
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(v[static_cast<std::size_t>(i)],
              static_cast<std::int64_t>(want[1][static_cast<std::size_t>(i)]) & 1 ? 1.0 : 0.0);
}

TEST(MdfHookup, Mdf4Refusals) {
  std::vector<Mdf4Group> groups = TwoGroups();
  // Records that carry an ID count as unsorted in MDF 4. One such group is enough to refuse the
  // whole file, the intact first group included.
  groups[1].recordIdSize = 1;
  CDataFile r;
  EXPECT_FALSE(r.Open(WriteMdf4File(groups, "unsorted.mf4"), CDataFile::kReadFlags));
  EXPECT_EQ(r.GetUserMessage(), "Unsorted Data\nPlease call QZ");
  EXPECT_EQ(r.GetChannelCount(), 0);
  EXPECT_FALSE(r.IsOpen());

  // A damaged file: refused with the reader's reason; never read.
  std::string bytes = qztest::ReadFile(WriteMdf4File(TwoGroups(), "good.mf4"));
  // The identification block at the start survives the cut, so the refusal has to come from what
  // follows it.
  bytes.resize(bytes.size() / 3);
  EXPECT_FALSE(r.Open(WriteTemp("cut.mf4", bytes), CDataFile::kReadFlags));
  EXPECT_FALSE(r.GetLastError().empty());
  EXPECT_FALSE(r.Open(WriteTemp("text.mf4", "no MDF at all"), CDataFile::kReadFlags));
  EXPECT_FALSE(r.GetUserMessage().empty());

  // The reader is fine for the next file.
  EXPECT_TRUE(r.Open(WriteMdf4File(TwoGroups(), "again.mf4"), CDataFile::kReadFlags))
      << r.GetLastError();
  EXPECT_EQ(r.GetChannelCount(), 9);
}

TEST(MdfHookup, Mdf3ThroughTheLibrary) {
  const std::string dir = qztest::MakeTempDir("mdf3");
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    const Mdf3Sample s = WriteMdf3File(dir, bigEndian);
    CDataFile r;
    ASSERT_TRUE(r.Open(s.path, CDataFile::kReadFlags)) << r.GetLastError();
    EXPECT_EQ(r.GetFileType(), CDataFile::ftMdf3);
    ASSERT_EQ(r.GetChannelCount(), 3);
    EXPECT_EQ(r.GetChannelName(2), "Drehzahl links");
    EXPECT_EQ(r.GetChannelUnit(1), "bar");
    EXPECT_EQ(r.GetFrameCount(1), 3000);
    EXPECT_FLOAT_EQ(r.GetSampleInterval(1), 0.01);
    EXPECT_EQ(r.GetHeaderValue("$Author:", -1), "tester");
    EXPECT_EQ(r.GetHeaderValue("$Project:", 2), "mdf");  // the file's line for a channel
    // The line break inside the comment comes back as the bytes 1 and 2, and a real one closes the
    // text. The escape \x02 ends before Z only because Z is no hex digit.
    EXPECT_EQ(r.GetHeaderValue("$MDFText:", -1), "Zeile 1\x01\x02Zeile 2\r\n");
    std::string keys;
    r.ListHeaderKeys(-1, keys);
    EXPECT_EQ(keys, "$Author\t$Organization\t$Project\t$Subject\t$MDFText\t");
    EXPECT_NE(r.GetChannel(1)->nMdfRef2, r.GetChannel(2)->nMdfRef2);
    r.Close();
    ExpectReadsBack(s.path, s.values);
  }
  // A file the library refuses fails without a message for the user.
  CDataFile r;
  EXPECT_FALSE(r.Open(WriteTemp("broken.mdf", "MDF     3.30    broken"), CDataFile::kReadFlags));
  EXPECT_FALSE(r.GetLastError().empty());
  // This separates a bad file from a missing library, which does give the user a message.
  EXPECT_TRUE(r.GetUserMessage().empty());
}

// Run by the test below as a copy of this program in a folder without the library.
TEST(MdfHookup, ChildWithoutLibrary) {
  // The variable is both the switch and the path of the file to open; in a normal run it is unset.
  if (!std::getenv("QZ_FMTB_CHILD")) GTEST_SKIP() << "run by Mdf3MissingLibraryIsToldToTheUser";
  CDataFile r;
  EXPECT_FALSE(r.Open(std::getenv("QZ_FMTB_CHILD"), CDataFile::kReadFlags));
  EXPECT_EQ(r.GetUserMessage(), "QZMDF.DLL oder MdfLibqz.dll fehlt");
}

TEST(MdfHookup, Mdf3MissingLibraryIsToldToTheUser) {
  if (std::getenv("QZ_FMTB_CHILD")) GTEST_SKIP();
  const std::string dir = qztest::MakeTempDir("nolib");
  const Mdf3Sample s = WriteMdf3File(dir, false);
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  // readlink writes no terminator, hence the one byte held back in the size above.
  self[n] = 0;
  std::string bin(self);
  bin.erase(bin.rfind('/'));
  const std::string copy = dir + "/exchange_mdf_copy";
  {
    // The inner scope closes the copy before it is started; Linux refuses to execute a file that
    // is still open for writing.
    std::ifstream in(self, std::ios::binary);
    std::ofstream out(copy, std::ios::binary);
    out << in.rdbuf();
  }
  // A file created by a stream has no execute permission.
  ASSERT_EQ(::chmod(copy.c_str(), 0755), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setenv("QZ_FMTB_CHILD", s.path.c_str(), 1);
    ::setenv("LD_LIBRARY_PATH", bin.c_str(), 1);  // its other libraries, not QZMDF
    ::execl(copy.c_str(), copy.c_str(), "--gtest_filter=MdfHookup.ChildWithoutLibrary",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // A failed expectation in the child gives a nonzero status, and 127 means that the copy could
  // not be started.
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

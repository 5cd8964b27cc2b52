// The MDF hook-up helpers: MDF 3 files through the QZMDF stand-in loaded from the
// program folder, the comment text, the library's lifetime, and MDF 4 files through the
// reader in the data-file reader's reading pattern.
#include "MdfImport.h"
#include "Mdf3Writer.h"
#include "MdfTestSupport.h"
#include "TestWorld.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace mdftest;

namespace {

// One MDF 3 channel with the bits of each record and the value the library must give.
struct Mdf3Column {
  // Types 0 to 3 give the kind directly. From 9 on the kinds repeat in fours, first big-endian (9
  // to 12), then little-endian: 11 gives (11 - 9) % 4 = 2, a float, and 13 gives 0, unsigned.
  Mdf3Channel ch;
  bool bigEndian;  // the order the bits are stored in
  // 0 unsigned, 1 signed, 2 float, 3 double.
  int Kind() const { return ch.dataType <= 3 ? ch.dataType : (ch.dataType - 9) % 4; }
  // The stored bits depend only on channel number and record, so the writer and Expected compute
  // the same pattern and no table of values has to be kept.
  uint64_t Bits(int c, int64_t r) const {
    if (Kind() == 2) {
      // Runs from -200 to 199 in steps of 0.75 plus the channel number, which a float holds
      // exactly, so no rounding enters the comparison.
      const float f = float(int64_t(r % 400) - 200) * 0.75f + float(c);
      uint32_t u;
      std::memcpy(&u, &f, 4);
      return u;
    }
    if (Kind() == 3) {
      // The time channel advances by 0.001 per record; the sample interval expected of channels
      // without a rate of their own comes from this.
      const double d = ch.channelType == 1 ? double(r) * 0.001 : double(r) * 1.5 - 10.0 * c;
      uint64_t u;
      std::memcpy(&u, &d, 8);
      return u;
    }
    const uint64_t x = (uint64_t(r) * 2654435761u + uint64_t(c) * 40503u) ^ (uint64_t(r) << 7);
    // Cuts the value to the channel's width, 0xFFF for 12 bits. Full width is handled apart
    // because shifting a 64-bit number by 64 is undefined.
    return ch.bitCount >= 64 ? x : x & ((uint64_t(1) << ch.bitCount) - 1);
  }
  double Expected(int c, int64_t r) const {
    const uint64_t u = Bits(c, r);
    double x;
    if (Kind() == 2) {
      const uint32_t w = uint32_t(u);
      float f;
      std::memcpy(&f, &w, 4);
      x = f;
    } else if (Kind() == 3) {
      std::memcpy(&x, &u, 8);
    } else if (Kind() == 1) {
      uint64_t s = u;
      // Extends the sign: in 12 bits 0x800 has bit 11 set, so all bits from 12 up are filled and
      // the value becomes -2048. The shift needs a width below 64; the signed channels here have
      // 12, 16 and 32 bits.
      if ((s >> (ch.bitCount - 1)) & 1) s |= ~uint64_t(0) << ch.bitCount;
      x = double(int64_t(s));
    } else {
      x = double(u);
    }
    // Type 0 is the linear conversion with offset p1 and factor p2: a raw 100 in the "i16 BE lin"
    // channel gives 100 * 0.25 - 1 = 24.
    if (ch.conversion == 0) x = x * ch.p2 + ch.p1;
    // The library's values have float precision, so the expected one is rounded the same way and
    // can be compared exactly. A raw 16777217, for example, becomes 16777216.
    return double(float(x));
  }
};

Mdf3Column Col(const std::string& name, uint16_t type, uint16_t bitStart, uint16_t bits,
               bool fileBigEndian) {
  Mdf3Column c;
  c.ch.name = name;
  c.ch.dataType = type;
  c.ch.bitStart = bitStart;
  c.ch.bitCount = bits;
  // Types 0 to 3 follow the byte order of the file; the higher ones fix their own, so "i16 BE lin"
  // and "u32 LE" are stored alike in both files.
  c.bigEndian = type <= 3 ? fileBigEndian : (type >= 9 && type <= 12);
  return c;
}

// records[i] is the record count of groups[i]. The columns stay with the path so that a test can
// compute each expected value after the file is written.
struct Mdf3Fixture {
  std::vector<std::vector<Mdf3Column>> groups;
  std::vector<int64_t> records;
  std::string path;
};

// Positions are counted in bits. Group 1 ends at bit 168 + 64 = 232, which is 29 bytes, with bits
// 120 to 123 unused; group 2 takes 48 bits, 6 bytes. The record sizes further down must be kept in
// step with these columns.
Mdf3Fixture WriteMdf3File(bool bigEndian, const std::string& dir) {
  Mdf3Fixture fx;
  std::vector<Mdf3Column> g1 = {
      Col("time", 3, 0, 64, bigEndian),           Col("u8", 0, 64, 8, bigEndian),
      Col("i16 BE lin", 10, 72, 16, bigEndian),   Col("u32 LE", 13, 88, 32, bigEndian),
      Col("i12 at bit 4", 1, 124, 12, bigEndian), Col("f32 BE", 11, 136, 32, bigEndian),
      Col("f64", 3, 168, 64, bigEndian),
  };
  g1[0].ch.channelType = 1;
  // 65535 stands for no conversion, so the time values arrive as stored.
  g1[0].ch.conversion = 65535;
  g1[0].ch.unit = "s";
  // The reader is expected to list the channel under this long name instead of "u8".
  g1[1].ch.longName = "Drehzahl Motor links";
  g1[2].ch.conversion = 0;
  g1[2].ch.p1 = -1.0;
  g1[2].ch.p2 = 0.25;
  g1[2].ch.unit = "bar";
  g1[3].ch.sampleRate = 0.01;
  std::vector<Mdf3Column> g2 = {Col("i32", 1, 0, 32, bigEndian), Col("u16", 0, 32, 16, bigEndian)};
  fx.groups = {g1, g2};
  // Neither count is a multiple of the 500 values read per call, so each channel ends with a short
  // read.
  fx.records = {1200, 333};

  Mdf3File file;
  file.bigEndian = bigEndian;
  file.comment = "line1\r\nline2";
  const uint16_t sizes[] = {29, 6};
  for (size_t gi = 0; gi < fx.groups.size(); ++gi) {
    Mdf3Group g;
    g.recordSize = sizes[gi];
    // Zero filling gives the bits that no channel covers a defined value.
    g.records.assign(size_t(fx.records[gi]) * g.recordSize, '\0');
    for (const Mdf3Column& c : fx.groups[gi]) g.channels.push_back(c.ch);
    for (int64_t r = 0; r < fx.records[gi]; ++r)
      for (size_t c = 0; c < fx.groups[gi].size(); ++c) {
        const Mdf3Column& col = fx.groups[gi][c];
        // Splits the bit position into byte and bit: 124 becomes byte 15, bit 4.
        PutBits(reinterpret_cast<uint8_t*>(g.records.data()) + size_t(r) * g.recordSize,
                col.ch.bitStart / 8, col.ch.bitStart % 8, col.ch.bitCount, col.Bits(int(c), r),
                col.bigEndian);
      }
    file.groups.push_back(std::move(g));
  }
  // One name for each byte order, so both files can lie in the same folder.
  fx.path = dir + (bigEndian ? "/motorola.mdf" : "/intel.mdf");
  std::string error;
  EXPECT_TRUE(WriteMdf3(fx.path, file, &error)) << error;
  return fx;
}

// Asks the system which files are mapped into this process, so it sees whether the library is
// really loaded and not what the helper believes. The slash in the search text keeps out files
// whose names merely end in QZMDF.so.
bool LibraryMapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("/QZMDF.so") != std::string::npos) return true;
  return false;
}

TEST(MdfComment, SplitsIntoHeaderLines) {
  struct Case {
    std::string comment;
    std::vector<std::string> lines;
  };
  // Tabs separate header lines and empty ones are dropped. Text after \x01 becomes one $MDFText
  // line in which an inner line break turns into \x01\x02 and which ends in \r\n. When adding
  // cases, mind that a hex escape also swallows following letters a to f and digits.
  const std::vector<Case> cases = {
      {"A:1\tB:2\x01line1\r\nline2", {"A:1", "B:2", "$MDFText:line1\x01\x02line2\r\n"}},
      {"A:1\tB:2", {"A:1", "B:2"}},
      {"\x01only text", {"$MDFText:only text\r\n"}},
      {"A:1\t\tB:2\t", {"A:1", "B:2"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    SplitMdfComment(c.comment, lines);
    EXPECT_EQ(lines, c.lines) << c.comment;
  }
}

TEST(Mdf3File, ReadsChannelsThroughTheLibrary) {
  const std::string dir = qztest::MakeTempDir("mdf3");
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian file" : "little-endian file");
    const Mdf3Fixture fx = WriteMdf3File(bigEndian, dir);
    CMdf3File file;
    CMdfFileInfo info;
    std::string reason;
    // Starts as true so that the false checked below must have been set by Open.
    bool tell = true;
    ASSERT_TRUE(file.Open(fx.path, info, &reason, &tell)) << reason;
    EXPECT_FALSE(tell);
    EXPECT_GT(file.GetHandle(), 0);
    // Seven channels of group 1 and two of group 2 in one list, so index 8 is the "u16" with 333
    // records.
    ASSERT_EQ(info.channels.size(), 9u);
    EXPECT_EQ(info.channels[1].name, "Drehzahl Motor links");
    EXPECT_EQ(info.channels[2].name, "i16 BE lin");
    EXPECT_EQ(info.channels[2].unit, "bar");
    EXPECT_EQ(info.channels[0].unit, "s");
    EXPECT_EQ(info.channels[0].frameCount, 1200);
    EXPECT_EQ(info.channels[8].frameCount, 333);
    EXPECT_FLOAT_EQ(info.channels[1].sampleInterval, 0.001);  // from the time channel
    EXPECT_FLOAT_EQ(info.channels[3].sampleInterval, 0.01);   // as the channel states
    EXPECT_EQ(info.channels[0].kept, 1);                      // the time channel
    EXPECT_EQ(info.startDate, "21:12:2026");
    EXPECT_EQ(info.startTime, "16:06:53");
    const std::vector<std::string> header = {"$Author:tester", "$Organization:QZ", "$Project:mdf",
                                             "$Subject:bench", "$MDFText:line1\x01\x02line2\r\n"};
    EXPECT_EQ(info.headerLines, header);

    // Every channel, all channels per step of 500.
    std::vector<double> buf(500);
    // Runs on across the groups, in step with the order of info.channels.
    size_t index = 0;
    for (size_t gi = 0; gi < fx.groups.size(); ++gi)
      for (size_t c = 0; c < fx.groups[gi].size(); ++c, ++index) {
        const CMdfChannelInfo& ch = info.channels[index];
        int64_t pos = 0;
        // The position moves by what was delivered, not by what was asked: 500, 500, 200 and then
        // 0 for the 1200 records of group 1.
        for (int n; (n = file.ReadSamples(ch, pos, buf.data(), 500)) > 0; pos += n)
          for (int k = 0; k < n; ++k)
            ASSERT_EQ(buf[size_t(k)], fx.groups[gi][c].Expected(int(c), pos + k))
                << ch.name << " value " << pos + k;
        EXPECT_EQ(pos, fx.records[gi]) << ch.name;
      }
    // Never more than the channel holds, whatever is asked.
    EXPECT_EQ(file.ReadSamples(info.channels[8], 330, buf.data(), 500), 3);
    EXPECT_EQ(file.ReadSamples(info.channels[8], 333, buf.data(), 500), 0);
    EXPECT_EQ(file.ReadSamples(info.channels[8], -1, buf.data(), 5), 0);
  }
}

TEST(Mdf3File, FailedOpenKeepsTheLibraryForOthers) {
  const std::string dir = qztest::MakeTempDir("life");
  const Mdf3Fixture fx = WriteMdf3File(false, dir);
  // The start looks like an MDF 3 file, but the rest is no valid content, so the refusal comes
  // after the library is in use.
  ASSERT_TRUE(qztest::WriteFile(dir + "/broken.mdf", "MDF     3.30    broken"));

  CMdf3File a;
  CMdfFileInfo infoA;
  ASSERT_TRUE(a.Open(fx.path, infoA));
  {
    CMdf3File b;
    CMdfFileInfo infoB;
    std::string reason;
    bool tell = true;
    EXPECT_FALSE(b.Open(dir + "/broken.mdf", infoB, &reason, &tell));
    EXPECT_FALSE(tell);  // a refused file is no message
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(b.Open(dir + "/missing.mdf", infoB));
  }
  // Two failed opens and the end of b must not unload the library while a still holds a handle in
  // it.
  EXPECT_TRUE(LibraryMapped());
  std::vector<double> v(10);
  ASSERT_EQ(a.ReadSamples(infoA.channels[6], 0, v.data(), 10), 10);
  // Reading through a still works; the value is 3 * 1.5 - 60 = -55.5.
  EXPECT_EQ(v[3], fx.groups[0][6].Expected(6, 3));

  // Without a handle the file is opened again: its own file, not another one.
  CMdf3File other;
  CMdfFileInfo infoOther;
  // Holds a second handle on the same file, so the library stays loaded while a is closed and has
  // to find its way back.
  ASSERT_TRUE(other.Open(fx.path, infoOther));
  a.Close();
  EXPECT_EQ(a.GetHandle(), 0);
  // The channel list filled by the first open remains usable after Close; this read gets a new
  // handle by itself, which the next check confirms.
  ASSERT_EQ(a.ReadSamples(infoA.channels[6], 5, v.data(), 10), 10);
  EXPECT_GT(a.GetHandle(), 0);
  // Both must be closed here, because the check that follows needs a state in which no handle is
  // left.
  a.Close();
  other.Close();

  // No file holds a handle: a failed open unloads the library, the next open loads it.
  CMdf3File c;
  CMdfFileInfo infoC;
  EXPECT_FALSE(c.Open(dir + "/broken.mdf", infoC));
  EXPECT_FALSE(LibraryMapped());
  EXPECT_TRUE(c.Open(fx.path, infoC));
  EXPECT_TRUE(LibraryMapped());
}

TEST(Mdf3File, UnsortedFileIsRefused) {
  Mdf3File file;
  Mdf3Group g;
  Mdf3Channel x;
  x.name = "x";
  x.bitCount = 8;
  g.channels = {x};
  g.recordSize = 1;
  g.records = "abc";
  // Record IDs make the file count as unsorted.
  g.recordIds = 1;
  file.groups = {g};
  const std::string path = qztest::MakeTempDir("uns") + "/u.mdf";
  ASSERT_TRUE(WriteMdf3(path, file));
  CMdf3File f;
  CMdfFileInfo info;
  bool tell = true;
  // The reason may be left out by passing a null pointer. The refusal sets the flag to false, as
  // for a broken file, and lists no channels.
  EXPECT_FALSE(f.Open(path, info, nullptr, &tell));
  EXPECT_FALSE(tell);
  EXPECT_TRUE(info.channels.empty());
}

// Run by the test below as a copy of this program in a folder without the library.
TEST(Mdf3File, ChildWithoutLibrary) {
  // The variable is both the sign that this is the child and the path of the file to open. In a
  // normal run, with the library in place, the expectations below would not hold.
  if (!std::getenv("QZ_MDF_CHILD")) GTEST_SKIP() << "run by MissingLibraryIsToldToTheUser";
  CMdf3File f;
  CMdfFileInfo info;
  std::string reason;
  bool tell = false;
  // The path names a valid file, so the missing library is the only reason left for the failure.
  // The flag starts as false here, since this is the case in which the user is told.
  EXPECT_FALSE(f.Open(std::getenv("QZ_MDF_CHILD"), info, &reason, &tell));
  EXPECT_EQ(reason, "QZMDF.DLL oder MdfLibqz.dll fehlt");
  EXPECT_TRUE(tell);
}

TEST(Mdf3File, MissingLibraryIsToldToTheUser) {
  // Keeps a child from starting another child.
  if (std::getenv("QZ_MDF_CHILD")) GTEST_SKIP();
  const std::string dir = qztest::MakeTempDir("nolib");
  const Mdf3Fixture fx = WriteMdf3File(false, dir);
  char self[4096];
  // readlink writes no terminating zero, so one byte of the buffer is held back for the one set
  // below.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  std::string bin(self);
  // Leaves the folder of the running program, which the child needs for its other shared
  // libraries.
  bin.erase(bin.rfind('/'));
  const std::string copy = dir + "/mdf_import_copy";
  {
    // The inner block closes both streams before the copy is started: buffered bytes must be on
    // disk, and Linux refuses to run a file that is still open for writing.
    std::ifstream in(self, std::ios::binary);
    std::ofstream out(copy, std::ios::binary);
    out << in.rdbuf();
  }
  // A newly written file has no execute permission.
  ASSERT_EQ(::chmod(copy.c_str(), 0755), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child only sets its environment and replaces itself by the copy. If that fails, _exit ends
  // it at once, without running the exit handlers and buffers inherited from the parent, and 127
  // makes the last check fail.
  if (pid == 0) {
    ::setenv("QZ_MDF_CHILD", fx.path.c_str(), 1);
    ::setenv("LD_LIBRARY_PATH", bin.c_str(), 1);  // its other libraries, not QZMDF
    ::execl(copy.c_str(), copy.c_str(), "--gtest_filter=Mdf3File.ChildWithoutLibrary",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A child ended by a signal has no exit code, so this is checked first. The code is 0 only if
  // the child's expectations held.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// MDF 4 through the hook-up helpers.
TEST(Mdf4Import, ListsChannelsAndReadsInTheConversionPattern) {
  Mdf4Group g;
  g.channels = {TimeChannel(0), Linear(IntChannel("p", 2, 8, 16), 0.0, 0.1, "bar"),
                FloatChannel("q", true, 10, 32)};
  g.dataBytes = 14;
  g.data = MakeRecords(g.channels, 14, 0, 0, 20000);
  g.layout = Mdf4Group::Layout::List;
  // Block limits fall 5, 10, 15 and more bytes into a record; 280000 bytes give seven blocks.
  g.blockSize = 14 * 3000 + 5;
  g.blockKind = Mdf4Block::DZ;
  const std::string path = qztest::MakeTempDir("m4") + "/a.mf4";
  ASSERT_TRUE(WriteMdf4(path, {g}));

  CMdf4Reader reader;
  CMdfFileInfo info;
  std::string reason;
  ASSERT_TRUE(OpenMdf4File(reader, path, info, &reason)) << reason;
  ASSERT_EQ(info.channels.size(), 3u);
  EXPECT_EQ(info.channels[1].name, "p");
  EXPECT_EQ(info.channels[1].unit, "bar");
  EXPECT_EQ(info.channels[1].frameCount, 20000);
  EXPECT_EQ(info.channels[2].masterChannel, 0);
  EXPECT_EQ(info.channels[2].sampleInterval, 1.0);

  // The data-conversion command: a step of 8192 for every channel, then the next step.
  std::vector<std::vector<double>> values(3);
  std::vector<double> buf(8192);
  // Positions 0, 8192 and 16384; the last step delivers the remaining 3616 values, and only the n
  // values really read are appended.
  for (int64_t pos = 0; pos < 20000; pos += 8192)
    for (int c = 0; c < 3; ++c) {
      const int n = ReadMdf4Samples(reader, c, pos, buf.data(), 8192);
      values[size_t(c)].insert(values[size_t(c)].end(), buf.begin(), buf.begin() + n);
    }
  EXPECT_TRUE(MatchesModel(values, g.channels, 20000));

  // From position 0, then from where that read ended: the channel continues.
  ASSERT_EQ(ReadMdf4Samples(reader, 1, 0, buf.data(), 100), 100);
  ASSERT_EQ(ReadMdf4Samples(reader, 1, 100, buf.data(), 1), 1);
  EXPECT_EQ(buf[0], ExpectedValue(g.channels[1], 1, 100));
  ASSERT_EQ(ReadMdf4Samples(reader, 2, 0, buf.data(), 1), 1);  // another one restarts
  EXPECT_EQ(buf[0], ExpectedValue(g.channels[2], 2, 0));
  // The file has channels 0 to 2; an index behind them gives no values.
  EXPECT_EQ(ReadMdf4Samples(reader, 3, 0, buf.data(), 1), 0);
}

TEST(Mdf4Import, RefusedFileFailsTheOpen) {
  Mdf4Group sorted;
  sorted.channels = {IntChannel("a", 0, 0, 8)};
  sorted.dataBytes = 1;
  sorted.data = "abc";
  // A copy that differs only in the record ID, so nothing else can cause the refusal.
  Mdf4Group unsorted = sorted;
  unsorted.recordIdSize = 1;
  const std::string path = qztest::MakeTempDir("m4u") + "/u.mf4";
  ASSERT_TRUE(WriteMdf4(path, {sorted, unsorted}));
  CMdf4Reader reader;
  CMdfFileInfo info;
  std::string reason;
  EXPECT_FALSE(OpenMdf4File(reader, path, info, &reason));
  EXPECT_EQ(reason, "Unsorted Data\nPlease call QZ");
  // The same reader and text are used again after the refusal, and the new reason must replace the
  // old one.
  EXPECT_FALSE(OpenMdf4File(reader, path + ".none", info, &reason));
  EXPECT_NE(reason.find("cannot open"), std::string::npos);
}

}  // namespace

// Damaged ".kdt" files: cut short, header offsets outside the file, overlong header lines,
// counts beyond the file and the tables, broken run-length chains and random damage. Each
// is refused with a readable reason or read safely; none crashes (the suite runs these
// under AddressSanitizer and UndefinedBehaviorSanitizer).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "DataFile.h"
#include "KdtFixture.h"
#include "TestWorld.h"

namespace {

kdt::Recording Small(kdt::Org org) {
  kdt::Recording rec;
  rec.org = org;
  rec.framesPerBlock = 100;
  rec.runsPerBlock = 20;
  for (int ch = 0; ch < 3; ++ch) {
    kdt::Channel c;
    c.name = "C" + std::to_string(ch);
    c.code = org == kdt::Org::Block ? (ch == 1 ? 10 : 1) : (ch == 1 ? 7 : ch == 2 ? 8 : 1);
    c.frames = 250 - 20 * ch;
    rec.channels.push_back(c);
  }
  rec.raw = [](int ch, std::int64_t i) -> double {
    return ch == 2 ? static_cast<double>((i / 3) % 2) : static_cast<double>((i / 4) % 50 - 25);
  };
  return rec;
}

std::string Write(const std::string& bytes, const std::string& name = "damaged.kdt") {
  static std::string dir = qztest::MakeTempDir("damage");
  const std::string path = dir + "/" + name;
  EXPECT_TRUE(qztest::WriteFile(path, bytes));
  return path;
}

// Reads every channel to its end; false when a channel delivers more than it holds.
bool ReadAll(CDataFile& r) {
  std::vector<double> v(97);
  for (int ch = 0; ch < r.GetChannelCount(); ++ch) {
    std::int64_t total = 0;
    for (int n; (n = r.ReadSamplesDouble(v.data(), ch, 97)) > 0;) total += n;
    if (total > r.GetFrameCount(ch)) return false;
  }
  return true;
}

// Cut at every length: refused with a reason, unless the cut falls behind the end of a
// channel block (nothing tells such a file from one with fewer channels); the channels
// then present read in full.
TEST(KdtDamage, CutShortAtEveryLength) {
  for (kdt::Org org : {kdt::Org::Linear, kdt::Org::Compress1, kdt::Org::Block}) {
    const kdt::Recording rec = Small(org);
    const std::string full = kdt::BuildKdt(rec);
    std::vector<std::size_t> ends;  // behind each "endchannel:"
    for (std::size_t at = full.find("endchannel:"); at != std::string::npos;
         at = full.find("endchannel:", at + 1))
      ends.push_back(at + 11);
    ASSERT_EQ(ends.size(), 3u);
    const std::size_t header = full.find("beginheader:");
    CDataFile r;
    std::vector<double> v(300);
    for (std::size_t length = 0; length < full.size(); ++length) {
      const bool opened = r.Open(Write(full.substr(0, length)), CDataFile::kReadFlags);
      if (!opened) {
        EXPECT_FALSE(r.GetLastError().empty()) << kdt::OrgName(org) << " cut at " << length;
        continue;
      }
      const int count = r.GetChannelCount();
      ASSERT_GE(length, count > 0 ? ends[static_cast<std::size_t>(count - 1)] : header)
          << kdt::OrgName(org) << " cut at " << length << " opened with " << count;
      for (int ch = 0; ch < count; ++ch) {
        ASSERT_EQ(r.ReadSamplesDouble(v.data(), ch, 300),
                  rec.channels[static_cast<std::size_t>(ch)].frames);
        for (int i = 0; i < 10; ++i)
          ASSERT_EQ(v[static_cast<std::size_t>(i)], kdt::Expected(rec, ch, i));
      }
    }
  }
}

TEST(KdtDamage, HeaderOffsetOutsideTheFile) {
  const std::string full = kdt::BuildKdt(Small(kdt::Org::Linear));
  CDataFile r;
  struct Case {
    std::int64_t offset;
    const char* reason;
  };
  const Case cases[] = {
      {static_cast<std::int64_t>(full.size()) + 1, "outside the file"},
      {INT64_MAX, "outside the file"},
      {8, "outside the file"},
      {0, "Headeroffset == 0"},
  };
  for (const Case& c : cases) {
    const std::string bytes = kdt::LeadBlock(c.offset) + full.substr(32);
    EXPECT_FALSE(r.Open(Write(bytes), CDataFile::kReadFlags)) << c.offset;
    EXPECT_NE(r.GetLastError().find(c.reason), std::string::npos) << r.GetLastError();
    EXPECT_FALSE(r.IsOpen());
    EXPECT_EQ(r.GetChannelCount(), 0);
  }
  // Only a header offset of 0 is shown to the user.
  EXPECT_EQ(r.GetUserMessage(), "Headeroffset == 0");
  // An offset with the top bit set.
  std::string bytes = full;
  bytes[15] = '\x80';
  EXPECT_FALSE(r.Open(Write(bytes), CDataFile::kReadFlags));
  // Not a data file, or shorter than a lead block.
  EXPECT_FALSE(r.Open(Write("PELX" + full.substr(4)), CDataFile::kReadFlags));
  EXPECT_FALSE(r.Open(Write(full.substr(0, 31)), CDataFile::kReadFlags));
  EXPECT_NE(r.GetLastError().find("lead block"), std::string::npos);
}

// A text header that would run for gigabytes is refused before it is read.
TEST(KdtDamage, HeaderLongerThanAnyRealOne) {
  const std::string path = Write(kdt::LeadBlock(32), "huge.kdt");
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, CDataFile::kMaxHeaderText + 1000), 0);  // sparse
  ::close(fd);
  CDataFile r;
  EXPECT_FALSE(r.Open(path, CDataFile::kReadFlags));
  EXPECT_NE(r.GetLastError().find("longer than"), std::string::npos) << r.GetLastError();
}

// A header line of 100,000 characters is cut and reading goes on with the next line: the
// keys and channels behind it are not lost.
TEST(KdtDamage, HeaderLineOf100000Characters) {
  kdt::Recording rec = Small(kdt::Org::Linear);
  rec.headerLines.push_back("$Comment:" + std::string(100000, 'c'));
  rec.headerLines.push_back(std::string(100000, 'z'));  // a continuation as long
  rec.channels[0].lines.push_back("$Note:" + std::string(100000, 'n'));
  rec.channels[0].lines.push_back("name:" + std::string(100000, 'N'));
  rec.channels[1].lines.push_back(std::string(100000, 'x'));  // no key at all
  CDataFile r;
  ASSERT_TRUE(r.Open(Write(kdt::BuildKdt(rec)), CDataFile::kReadFlags)) << r.GetLastError();
  ASSERT_EQ(r.GetChannelCount(), 3);
  const std::string comment = r.GetHeaderValue("$Comment:", -1);
  EXPECT_EQ(comment.substr(0, 5), "ccccc");
  EXPECT_EQ(comment.size(), CDataFile::kLineBuffer - 1 - 9 + 2 + CDataFile::kLineBuffer - 1);
  EXPECT_EQ(r.GetHeaderValue("$MVersion:", -1), "1.0.0");
  EXPECT_EQ(r.GetChannelName(0).size(), static_cast<std::size_t>(CDataFile::kLineBuffer - 1 - 5));
  EXPECT_EQ(r.GetChannelName(1), "C1");
  EXPECT_EQ(r.GetChannelName(2), "C2");
  EXPECT_EQ(r.GetFrameCount(2), 210);
  EXPECT_TRUE(ReadAll(r));
}

// Header texts whose counts, offsets or structure do not fit the file or the tables.
TEST(KdtDamage, CountsBeyondTheFileAndTheTables) {
  const std::string data(2000, '\x01');
  auto file = [&](const std::string& fileLines, const std::string& channel) {
    std::string h = "beginheader:\r\ntyp:int16\r\n" + fileLines + "endheader:\r\n";
    h += "beginchannel:\r\nchannel_offset:32\r\nframes:100\r\n" + channel + "endchannel:\r\n";
    return kdt::LeadBlock(32 + static_cast<std::int64_t>(data.size())) + data + h;
  };
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  std::string many = "beginheader:\r\ntyp:int16\r\norg:linear\r\nendheader:\r\n";
  for (int i = 0; i < 4097; ++i)
    many += "beginchannel:\r\nchannel_offset:32\r\nframes:1\r\nendchannel:\r\n";
  const Case cases[] = {
      {"4097 channels", kdt::LeadBlock(32 + 2000) + data + many, "more than 4096"},
      {"frames beyond the file", file("org:linear\r\n", "frames:1001\r\n"), "does not hold"},
      {"frames at the top", file("org:linear\r\n", "frames:9223372036854775807\r\n"),
       "does not hold"},
      {"frames int32 beyond", file("org:linear\r\n", "typ:real64\r\nframes:251\r\n"),
       "does not hold"},
      {"bits beyond", file("org:linear\r\n", "typ:digital\r\nframes:16001\r\n"), "does not hold"},
      {"negative frames", file("org:linear\r\n", "frames:-1\r\n"), "negative"},
      {"offset beyond", file("org:linear\r\n", "channel_offset:2033\r\n"), "outside"},
      {"offset negative", file("org:linear\r\n", "channel_offset:-4\r\n"), "outside"},
      {"block size 0", file("org:Block0\r\n", ""), "block size 0"},
      {"block size negative", file("org:Block100\r\n", "org:Block-5\r\n"), "block size -5"},
      {"blocks beyond", file("org:Block100\r\n", "frames:1001\r\n"), "does not hold"},
      {"ring too small", file("org:Block100\r\nPTBlocks:1\r\nPTReadPos:100\r\nPTFrames:50\r\n", ""),
       "do not fit"},
      {"ring frames", file("org:Block100\r\nPTBlocks:1\r\nPTReadPos:0\r\nPTFrames:101\r\n", ""),
       "do not fit"},
      {"ring beyond", file("org:Block100\r\nPTBlocks:11\r\nPTReadPos:0\r\nPTFrames:50\r\n", ""),
       "does not hold"},
      {"ring at the top",
       file("org:Block100\r\nPTBlocks:9223372036854775807\r\nPTReadPos:0\r\nPTFrames:50\r\n", ""),
       "damaged"},
      {"compressed at the lead", file("org:compress1\r\n", "channel_offset:3\r\n"),
       "does not hold"},
      {"nested channel", file("org:linear\r\n", "beginchannel:\r\n"), "inside channel"},
      {"stray end", file("org:linear\r\n", "") + "endchannel:\r\n", "did not open"},
      {"open at the end", file("org:linear\r\n", "") + "beginchannel:\r\nframes:1\r\n",
       "cut short"},
      {"unknown type", file("typ:float\r\n", ""), "unknown sample type"},
  };
  CDataFile r;
  for (const Case& c : cases) {
    EXPECT_FALSE(r.Open(Write(c.bytes), CDataFile::kReadFlags)) << c.what;
    EXPECT_NE(r.GetLastError().find(c.reason), std::string::npos)
        << c.what << ": " << r.GetLastError();
    EXPECT_EQ(r.GetChannelCount(), 0) << c.what;
  }
  // The same file with its counts in order opens.
  EXPECT_TRUE(
      r.Open(Write(file("org:Block100\r\nPTBlocks:1\r\nPTReadPos:99\r\nPTFrames:100\r\n", "")),
             CDataFile::kReadFlags))
      << r.GetLastError();
}

// Run-length chains that link back, overrun the file or hold more runs than it has bytes:
// the read ends with a reason and never loops or reads outside.
TEST(KdtDamage, BrokenRunLengthChains) {
  auto file = [](const std::string& data, std::int64_t frames) {
    const std::string h =
        "beginheader:\r\ntyp:int16\r\norg:compress1\r\nendheader:\r\n"
        "beginchannel:\r\nchannel_offset:32\r\nframes:" +
        std::to_string(frames) + "\r\nendchannel:\r\n";
    return kdt::LeadBlock(32 + static_cast<std::int64_t>(data.size())) + data + h;
  };
  const std::string run = std::string("\x05") + kdt::Le16(7);  // five samples of 7
  struct Case {
    const char* what;
    std::string data;
    int delivered;
  };
  const Case cases[] = {
      {"link to itself", kdt::Le16(1) + kdt::Le32(32) + run, 5},
      {"link back", kdt::Le16(1) + kdt::Le32(41) + run + kdt::Le16(1) + kdt::Le32(32) + run, 10},
      {"link beyond", kdt::Le16(1) + kdt::Le32(100000) + run, 5},
      {"runs beyond", kdt::Le16(65535) + kdt::Le32(0) + run, 0},
      {"zero repeats", kdt::Le16(2) + kdt::Le32(0) + std::string("\x00", 1) + kdt::Le16(1) + run,
       5},
  };
  CDataFile r;
  std::vector<double> v(100);
  for (const Case& c : cases) {
    ASSERT_TRUE(r.Open(Write(file(c.data, 100)), CDataFile::kReadFlags))
        << c.what << r.GetLastError();
    EXPECT_EQ(r.ReadSamplesDouble(v.data(), 0, 100), c.delivered) << c.what;
    EXPECT_EQ(r.ReadSamplesDouble(v.data(), 0, 100), 0) << c.what;
    if (c.delivered > 0) {
      EXPECT_EQ(v[0], 7.0) << c.what;
    }
  }
}

// Random damage anywhere in small files of every organisation: Open refuses or the reads
// stay inside the channel counts.
TEST(KdtDamage, RandomDamage) {
  std::mt19937 random(4711);
  CDataFile r;
  for (kdt::Org org : {kdt::Org::Linear, kdt::Org::Compress1, kdt::Org::Block}) {
    const std::string full = kdt::BuildKdt(Small(org));
    for (int round = 0; round < 300; ++round) {
      std::string bytes = full;
      const int hits = 1 + static_cast<int>(random() % 4);
      for (int h = 0; h < hits; ++h) {
        std::size_t at = random() % bytes.size();
        switch (random() % 3) {
          case 0: bytes[at] = static_cast<char>(random()); break;
          case 1: bytes[at] = "0123456789-:\r\n"[random() % 14]; break;
          default: bytes.erase(at, random() % 40); break;
        }
      }
      if (r.Open(Write(bytes), CDataFile::kReadFlags))
        ASSERT_TRUE(ReadAll(r)) << kdt::OrgName(org) << " round " << round;
      else
        ASSERT_FALSE(r.GetLastError().empty());
    }
  }
}

}  // namespace

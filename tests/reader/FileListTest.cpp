// Several data files given as one ";" list: the sorted list, the file that is opened, and
// the merge of their event markers on one time axis.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DataFile.h"
#include "KdtFixture.h"
#include "TestWorld.h"

namespace {

using Lines = std::vector<std::string>;

TEST(FileList, SplitAndSort) {
  struct Case {
    const char* names;
    Lines list;
  };
  const Case cases[] = {
      {"b.kdt;A.kdt", {"A.kdt", "b.kdt"}}, {"c;a", {"a", "c"}}, {"x", {"x"}},
      {"b;;a;", {"", "", "a", "b"}},  // empty pieces are entries and sort first
      {"B;a;A", {"a", "A", "B"}},     // equal ignoring case: kept in their order
  };
  for (const Case& c : cases) {
    Lines list{"left over"};
    CDataFile::SplitFileList(c.names, list);
    EXPECT_EQ(list, c.list) << c.names;
  }
}

// Two int16 channels of frames samples at the interval, the given file-level lines.
std::string MarkerFile(const Lines& fileLines, int channels = 2, double interval = 0.01,
                       int frames = 10000, const Lines& channelLines = {}) {
  std::string data(static_cast<std::size_t>(channels * frames * 2), '\0');
  std::string h = "beginheader:\r\ntyp:int16\r\norg:linear\r\n";
  for (const std::string& l : fileLines) h += l + "\r\n";
  h += "endheader:\r\n";
  for (int ch = 0; ch < channels; ++ch) {
    h += "beginchannel:\r\nchannel_offset:" + std::to_string(32 + ch * frames * 2) +
         "\r\nframes:" + std::to_string(frames) + "\r\nclk:" + std::to_string(interval) + "\r\n";
    for (const std::string& l : channelLines) h += l + "\r\n";
    h += "endchannel:\r\n";
  }
  return kdt::LeadBlock(32 + static_cast<std::int64_t>(data.size())) + data + h;
}

class Merge : public ::testing::Test {
protected:
  std::string Put(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    EXPECT_TRUE(qztest::WriteFile(path, bytes));
    return path;
  }
  std::string dir_ = qztest::MakeTempDir("merge");
};

TEST_F(Merge, ThreeFilesOnOneTimeAxis) {
  // A marker as the very first key of a file counts like any other.
  const std::string a =
      Put("a.kdt", MarkerFile({"$Marke0:12.5:Start", "$MVersion:1", "$Marke5:40:Gap"}, 2, 0.01,
                              10000, {"$Marke9:1:channel"}));
  const std::string b = Put("B.kdt", MarkerFile({"$Marke0:3:Stop", "$Markierung:x"}));
  const std::string c = Put("c.kdt", MarkerFile({"$Marke0:7", "$Marke1: 50:End:late"}));
  CDataFile r;
  ASSERT_TRUE(r.Open(c + ";" + a + ";" + b, CDataFile::kReadFlags)) << r.GetLastError();
  EXPECT_EQ(r.GetFileList(), (Lines{a, b, c}));
  EXPECT_EQ(r.GetFilePath(), a);
  ASSERT_EQ(r.GetMergeResult(), CDataFile::mergeDone) << r.GetMergeError();
  EXPECT_EQ(r.GetHeaderLines(-1),
            (Lines{"$MVersion:1", "$Marke0:12.5:Start", "$Marke1:40:Gap", "$Marke2:103:Stop",
                   "$Marke3:207:7", "$Marke4:250:End:late"}));
  EXPECT_TRUE(r.GetHeaderLines(0).empty());  // old marker lines of the channels are gone
  EXPECT_EQ(r.GetHeaderValue("$Marke3:", -1), "207:7");
  // Samples and channels are those of the first file.
  EXPECT_EQ(r.GetChannelCount(), 2);
  EXPECT_EQ(r.GetFrameCount(0), 10000);
}

TEST_F(Merge, AMismatchLeavesTheHeaderAsItWas) {
  const std::string a = Put("a.kdt", MarkerFile({"$Marke0:7"}));
  const std::string more = Put("b.kdt", MarkerFile({"$Marke0:1:x"}, 3));
  const std::string slower = Put("c.kdt", MarkerFile({"$Marke0:1:x"}, 2, 0.02));
  struct Case {
    std::string names;
    int result;
    const char* reason;
  };
  const Case cases[] = {
      {a + ";" + more, CDataFile::mergeCountDiffers, "3 channels"},
      {a + ";" + slower, CDataFile::mergeIntervalDiffers, "sample interval"},
      {a + ";" + dir_ + "/missing.kdt", CDataFile::mergeCannotOpen, "missing.kdt"},
  };
  CDataFile r;
  for (const Case& c : cases) {
    ASSERT_TRUE(r.Open(c.names, CDataFile::kReadFlags)) << r.GetLastError();
    EXPECT_EQ(r.GetMergeResult(), c.result);
    EXPECT_NE(r.GetMergeError().find(c.reason), std::string::npos) << r.GetMergeError();
    EXPECT_EQ(r.GetHeaderLines(-1), (Lines{"$Marke0:7"}));
  }
  // A single file is not merged; a marker without a colon keeps its text.
  ASSERT_TRUE(r.Open(a, CDataFile::kReadFlags));
  EXPECT_EQ(r.GetMergeResult(), CDataFile::mergeNone);
  ASSERT_TRUE(r.Open(a + ";" + a, CDataFile::kReadFlags));
  EXPECT_EQ(r.GetHeaderLines(-1), (Lines{"$Marke0:7:7", "$Marke1:107:7"}));
}

TEST_F(Merge, AddAndRemoveHeaderLines) {
  CDataFile r;
  ASSERT_TRUE(
      r.Open(Put("a.kdt", MarkerFile({"$Marke0:1:a", "$Other:2"}, 2, 0.01, 100, {"$Marke0:3"})),
             CDataFile::kReadFlags));
  r.AddHeaderLine(1, "$Extra:1");
  r.AddHeaderLine(-1, "$Extra:2");
  EXPECT_EQ(r.GetHeaderValue("$Extra:", 1), "1");
  EXPECT_EQ(r.GetHeaderValue("$Extra:", 0), "2");
  r.RemoveHeaderLines(1, "$Marke");
  EXPECT_EQ(r.GetHeaderLines(1), (Lines{"$Extra:1"}));
  EXPECT_EQ(r.GetHeaderLines(0), (Lines{"$Marke0:3"}));
  r.RemoveHeaderLines(-1, "$Marke");  // the file's and every channel's
  EXPECT_EQ(r.GetHeaderLines(-1), (Lines{"$Other:2", "$Extra:2"}));
  EXPECT_TRUE(r.GetHeaderLines(0).empty());
}

}  // namespace

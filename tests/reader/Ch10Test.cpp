// Chapter 10 recordings through the ZAVaVoz 4 API library: the stand-in ch10.so reads the
// recordings of the simulated medium (written here with the simulation library's writer,
// as VOZA.so leaves them), the reader binds it by its bare name and takes the channels
// from the annotation, a header file or the library, and the values from the files the
// library extracts.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>

#include <cmath>
#include <string>
#include <vector>

#include "Ch10Library.h"
#include "DataFile.h"
#include "LzwCodec.h"
#include "SimRecording.h"
#include "TestWorld.h"

namespace {

// A header as the recorder's card writes it: module 0 channels 1 and 2 of a "DIC6B".
std::string HeaderText(int channels = 2, const std::string& lineEnd = "\r\n") {
  std::string t = "beginheader:" + lineEnd + "typ:int16" + lineEnd + "org:Block1000" + lineEnd +
                  "$MDevice:ZAVaVoz4" + lineEnd + "endheader:" + lineEnd;
  for (int i = 0; i < channels; ++i) {
    const int k = 1 + i % 2;
    t += "beginchannel:" + lineEnd;
    t += "channel_offset:32" + lineEnd;
    t += "$ModuleIdx:0" + lineEnd + "$ModuleChannel:" + std::to_string(k) + lineEnd;
    t += "ampli:0.001" + lineEnd + "offset:" + std::to_string(k) + lineEnd;
    t += "mnr:" + std::to_string(100 + i) + lineEnd;
    t += "name:Channel " + std::to_string(i) + lineEnd + "unit:bar" + lineEnd;
    t += "$Modul:DIC6B" + lineEnd + "clk:0.001" + lineEnd + "frames:1000" + lineEnd;
    t += "endchannel:" + lineEnd;
  }
  return t;
}

// "c1:" LF, the packed text, every zero byte written as "DEAF".
std::string Packed(const std::string& text, int* zeros = nullptr) {
  CLzwCodec codec;
  std::vector<std::uint8_t> out(CLzwCodec::MaxPackedSize(text.size()));
  const int n =
      codec.Compress(reinterpret_cast<const std::uint8_t*>(text.data()),
                     static_cast<int>(text.size()), out.data(), static_cast<int>(out.size()));
  EXPECT_GT(n, 0) << codec.ErrorText();
  std::string record = "c1:\n";
  int z = 0;
  for (int i = 0; i < n; ++i) {
    if (out[static_cast<std::size_t>(i)] == 0) {
      record += "DEAF";
      ++z;
    } else {
      record += static_cast<char>(out[static_cast<std::size_t>(i)]);
    }
  }
  if (zeros) *zeros = z;
  return record;
}

// Two modules: module 0 a "DIC6B" (16-bit) with channels 1 and 2 active, module 1 (32-bit)
// with channels 1 and 3 active; 1,000 frames whose values tell channel and frame.
qzsim::Recording Fixture(const std::string& annotation) {
  qzsim::Recording r;
  r.sampleRate = 1000;
  r.annotation = annotation;
  r.modules.resize(2);
  r.modules[0].type = 0;
  r.modules[0].width = 2;
  r.modules[1].type = 2;
  r.modules[1].width = 4;
  for (int m = 0; m < 2; ++m) {
    r.modules[static_cast<std::size_t>(m)].channels.resize(4);
    for (int c = 0; c < 4; ++c) {
      auto& ch = r.modules[static_cast<std::size_t>(m)].channels[static_cast<std::size_t>(c)];
      ch.active = m == 0 ? (c == 1 || c == 2) : (c == 1 || c == 3);
      ch.range = 10.0;
    }
  }
  for (int f = 0; f < 1000; ++f) {
    r.values.push_back(f);            // module 0 channel 1
    r.values.push_back(-f);           // module 0 channel 2
    r.values.push_back(f * 100000);   // module 1 channel 1
    r.values.push_back(-f * 100000);  // module 1 channel 3
  }
  return r;
}

class Ch10Test : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = qztest::MakeTempDir("ch10");
    cache_ = dir_ + "/cache";
    setenv("XDG_CACHE_HOME", cache_.c_str(), 1);
    setenv("QZSIM_CH10_LOG", (dir_ + "/CH10.log").c_str(), 1);
    unsetenv("QZSIM_CH10_OPTIONS");
    CDataFile::SetCh10HeaderChooser({});
  }
  void TearDown() override {
    unsetenv("QZSIM_CH10_OPTIONS");
    CDataFile::SetCh10HeaderChooser({});
  }
  std::string Write(const std::string& annotation, const std::string& name = "rec.ch10") {
    const std::string path = dir_ + "/" + name;
    std::string why;
    EXPECT_TRUE(qzsim::WriteRecording(path, Fixture(annotation), &why)) << why;
    return path;
  }
  // Files left in the cache's extraction folders.
  int FilesInCache() {
    int n = 0;
    DIR* d = opendir((cache_ + "/QZ").c_str());
    if (!d) return 0;
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      ++n;
    }
    closedir(d);
    return n;
  }
  std::string dir_, cache_;
};

void ExpectHeaderChannels(CDataFile& f) {
  ASSERT_EQ(f.GetChannelCount(), 2);
  EXPECT_EQ(f.GetChannelName(0), "Channel 0");
  EXPECT_EQ(f.GetChannelUnit(1), "bar");
  EXPECT_EQ(f.GetChannelMnr(1), "101");
  EXPECT_DOUBLE_EQ(f.GetSampleInterval(0), 0.001);
  ASSERT_EQ(f.GetFrameCount(0), 1000);
  std::vector<double> v(1000);
  ASSERT_EQ(f.ReadSamplesDouble(v.data(), 0, 1000), 1000);
  EXPECT_DOUBLE_EQ(v[0], 1.0);  // 0 x 0.001 + 1
  EXPECT_DOUBLE_EQ(v[999], 1.999);
  ASSERT_EQ(f.ReadSamplesDouble(v.data(), 1, 1000), 1000);
  EXPECT_DOUBLE_EQ(v[500], 2.0 - 0.5);                 // module channel 2: -500 x 0.001 + 2
  EXPECT_EQ(f.ReadSamplesDouble(v.data(), 1, 10), 0);  // the end
}

TEST_F(Ch10Test, PlainAndPackedAnnotationsGiveTheHeaderChannelsAndTheirValues) {
  int zeros = 0;
  const std::string packed = Packed(HeaderText(), &zeros);
  ASSERT_GT(zeros, 0) << "the packed fixture must hold a zero byte";
  for (const std::string& annotation : {HeaderText(), packed}) {
    SCOPED_TRACE(annotation.substr(0, 3));
    CDataFile f;
    ASSERT_TRUE(f.Open(Write(annotation), CDataFile::kReadFlags)) << f.GetLastError();
    EXPECT_EQ(f.GetFileType(), CDataFile::ftCh10);
    ExpectHeaderChannels(f);
    EXPECT_EQ(f.GetHeaderValue("$MDevice:", -1), "ZAVaVoz4");
    EXPECT_GT(FilesInCache(), 0);
    f.Close();
    EXPECT_EQ(FilesInCache(), 0) << "Close removes the extracted values";
  }
}

TEST_F(Ch10Test, AHeaderChannelOfAPlaceAlreadyTakenHasNoValues) {
  // The third header channel names module 0 channel 1 again, as the counter of a row
  // measuring "Analog+RPM" does: the recording holds one value a place, the analog one.
  CDataFile f;
  ASSERT_TRUE(f.Open(Write(HeaderText(3)), CDataFile::kReadFlags)) << f.GetLastError();
  ASSERT_EQ(f.GetChannelCount(), 3);
  EXPECT_EQ(f.GetFrameCount(0), 1000);
  EXPECT_EQ(f.GetFrameCount(1), 1000);
  EXPECT_EQ(f.GetFrameCount(2), 0);
  std::vector<double> v(10);
  EXPECT_EQ(f.ReadSamplesDouble(v.data(), 2, 10), 0);
  ASSERT_EQ(f.ReadSamplesDouble(v.data(), 0, 10), 10);
  EXPECT_DOUBLE_EQ(v[9], 1.009);
}

TEST_F(Ch10Test, APackedHeaderLargerThanAnyFixedBufferExpandsWhole) {
  // Far more than 500,000 bytes of text, packed below the recorder's limit.
  const std::string text = HeaderText(4000);
  const std::string packed = Packed(text);
  ASSERT_GT(text.size(), 500000u);
  ASSERT_LE(packed.size(), static_cast<std::size_t>(QZ_CH10_MAX_ANNOTATION_BYTES));
  CDataFile f;
  ASSERT_TRUE(f.Open(Write(packed), CDataFile::kReadFlags)) << f.GetLastError();
  ASSERT_EQ(f.GetChannelCount(), 4000);
  EXPECT_EQ(f.GetChannelName(3999), "Channel 3999");
  // Only the first two have places of their own; the others repeat them.
  EXPECT_EQ(f.GetFrameCount(1), 1000);
  EXPECT_EQ(f.GetFrameCount(3999), 0);
}

TEST_F(Ch10Test, LibraryChannelsWhenTheAnnotationCannotBeUsed) {
  // Size limits, a corrupt packed record, text of neither form, none at all.
  struct Case {
    const char* what;
    std::string annotation;
    std::string options;
    bool headerChannels;
  } cases[] = {
      {"exactly the limit", HeaderText(), "--annotation-size 129024", true},
      {"one byte over", HeaderText(), "--annotation-size 129025", false},
      {"corrupt packed", std::string("c1:\n\xFF\xFF\xFF\xFF", 8), "", false},
      {"neither form", "random words", "", false},
      {"none", HeaderText(), "--annotation none", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setenv("QZSIM_CH10_OPTIONS", c.options.c_str(), 1);
    CDataFile f;
    ASSERT_TRUE(f.Open(Write(c.annotation), CDataFile::kReadFlags)) << f.GetLastError();
    if (c.headerChannels) {
      ExpectHeaderChannels(f);
      continue;
    }
    // Module 0: channels 1 and 2 (16 bits); module 1: channels 1 and 3 (32 bits).
    ASSERT_EQ(f.GetChannelCount(), 4);
    EXPECT_EQ(f.GetChannelName(2), "Mod1:1");
    EXPECT_EQ(f.GetChannelName(3), "Mod1:3");
    EXPECT_EQ(f.GetChannelUnit(3), "V");
    EXPECT_DOUBLE_EQ(f.GetChannel(0)->dAmplification, 10.0 / 32768);
    EXPECT_DOUBLE_EQ(f.GetChannel(2)->dAmplification, 10.0 / 2147483648.0);
    EXPECT_DOUBLE_EQ(f.GetSampleInterval(2), 0.001);
    EXPECT_EQ(f.GetFrameCount(3), 1000);
    std::vector<double> v(1000);
    f.SeekSample(7, 3);
    ASSERT_EQ(f.ReadSamplesDouble(v.data(), 3, 2), 2);
    EXPECT_DOUBLE_EQ(v[0], -700000 * 10.0 / 2147483648.0);
    EXPECT_DOUBLE_EQ(v[1], -800000 * 10.0 / 2147483648.0);
  }
}

TEST_F(Ch10Test, AHeaderFileTheUserPicksStandsInForAMissingAnnotation) {
  // The ".khd" beside a recording: its lines end CR CR LF.
  const std::string khd = dir_ + "/20260101_120000.khd";
  ASSERT_TRUE(qztest::WriteFile(khd, HeaderText(2, "\r\r\n")));
  int asked = 0;
  std::string answer = khd;
  CDataFile::SetCh10HeaderChooser([&] {
    ++asked;
    return answer;
  });
  // No annotation, or one that does not unpack.
  for (const char* options : {"--annotation none", ""}) {
    SCOPED_TRACE(*options ? "none" : "corrupt");
    setenv("QZSIM_CH10_OPTIONS", options, 1);
    CDataFile f;
    ASSERT_TRUE(f.Open(Write(std::string("c1:\n\xFF\xFF\xFF\xFF", 8)), CDataFile::kReadFlags))
        << f.GetLastError();
    ExpectHeaderChannels(f);
  }
  // Cancelled, or a file that cannot be read: the library's channels.
  setenv("QZSIM_CH10_OPTIONS", "--annotation none", 1);
  for (const std::string& a : {std::string(), dir_ + "/missing.khd"}) {
    answer = a;
    CDataFile f;
    ASSERT_TRUE(f.Open(Write(""), CDataFile::kReadFlags)) << f.GetLastError();
    EXPECT_EQ(f.GetChannelCount(), 4);
    EXPECT_EQ(f.GetChannelName(0), "Mod0:1");
  }
  EXPECT_EQ(asked, 4);
  // A recording with its header never asks.
  unsetenv("QZSIM_CH10_OPTIONS");
  CDataFile f;
  ASSERT_TRUE(f.Open(Write(HeaderText()), CDataFile::kReadFlags));
  EXPECT_EQ(asked, 4);
}

TEST_F(Ch10Test, ADamagedRecordingFailsWithAReason) {
  const std::string path = Write(HeaderText());
  std::string bytes = qztest::ReadFile(path);
  for (std::size_t cut : {std::size_t(4), std::size_t(60), bytes.size() - 1}) {
    ASSERT_TRUE(qztest::WriteFile(dir_ + "/cut.ch10", bytes.substr(0, cut)));
    CDataFile f;
    EXPECT_FALSE(f.Open(dir_ + "/cut.ch10", CDataFile::kReadFlags)) << cut;
    EXPECT_NE(f.GetLastError().find("not a recording"), std::string::npos) << f.GetLastError();
    EXPECT_EQ(f.GetChannelCount(), 0);
  }
}

TEST(Ch10Escape, DeafStandsForAZeroByte) {
  EXPECT_EQ(ch10::UnescapeZeroBytes("ADEAFB"), std::string("A\0B", 3));
  EXPECT_EQ(ch10::UnescapeZeroBytes("DEADEAFF"), std::string("DEA\0F", 5));
  EXPECT_EQ(ch10::UnescapeZeroBytes("DEA"), "DEA");
}

TEST(Ch10Names, TheBinderHasTheLibrarysNamesInOrder) {
  EXPECT_STREQ(ch10::EntryPointName(0), "DatSetInterfaceType");
  EXPECT_STREQ(ch10::EntryPointName(ch10::kDatCh10GetInpRange), "DatCh10GetInpRange");
  EXPECT_STREQ(ch10::EntryPointName(276), "DatFrontEndPlayWaveFile");
  EXPECT_STREQ(ch10::EntryPointName(277), "");
}

}  // namespace

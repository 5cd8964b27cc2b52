// Reading ".kdt" data files: all three organisations read back channel by channel in steps
// of 8,192 samples in any channel order, header records and values, file types.
//
// The round trips run over every file source in kSources: the file laid out byte by byte,
// and the file the recorder's own writer records through the card classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "DataFile.h"
#include "KdtFixture.h"
#include "TestWorld.h"
#include "AcqFixture.h"

namespace {

constexpr int kStep = 8192;

struct Source {
  const char* name;
  kdt::FileSource make;
  std::vector<kdt::Org> orgs;  // the organisations the source writes
};
const Source kSources[] = {
    {"Bytes", kdt::BytesSource, {kdt::Org::Linear, kdt::Org::Compress1, kdt::Org::Block}},
    // Recorded by the card, the acquisition thread and the writer on the test plug-in.
    {"Writer", qzacq::WriterSource, {kdt::Org::Block}},
};

struct Param {
  Source source;
  kdt::Org org;
};

void PrintTo(const Param& p, std::ostream* os) { *os << p.source.name << kdt::OrgName(p.org); }

std::vector<Param> AllParams() {
  std::vector<Param> list;
  for (const Source& s : kSources)
    for (kdt::Org org : s.orgs) list.push_back({s, org});
  return list;
}

bool Same(double a, double b) {
  return a == b || std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b));
}

// Compares n delivered values of a channel from position p; the first difference is told.
::testing::AssertionResult Matches(const kdt::ExpectedChannel& e, const double* got, std::int64_t p,
                                   int n) {
  for (int i = 0; i < n; ++i) {
    const double want = e.value(p + i);
    if (!Same(got[i], want))
      return ::testing::AssertionFailure()
             << e.name << " sample " << p + i << ": " << got[i] << " instead of " << want;
  }
  return ::testing::AssertionSuccess();
}

int Want(const kdt::ExpectedChannel& e, std::int64_t p, int n) {
  return static_cast<int>(std::clamp<std::int64_t>(e.frames - p, 0, n));
}

class KdtRoundTrip : public ::testing::TestWithParam<Param> {
protected:
  void SetUp() override {
    file_ = GetParam().source.make(GetParam().org, qztest::MakeTempDir("kdt"));
    ASSERT_TRUE(file_.error.empty()) << file_.error;
    ASSERT_TRUE(reader_.Open(file_.path, CDataFile::kReadFlags)) << reader_.GetLastError();
    ASSERT_EQ(reader_.GetChannelCount(), static_cast<int>(file_.channels.size()));
    for (const auto& e : file_.channels) longest_ = std::max(longest_, e.frames);
  }
  int Count() const { return static_cast<int>(file_.channels.size()); }

  kdt::WrittenFile file_;
  CDataFile reader_;
  std::int64_t longest_ = 0;
};

TEST_P(KdtRoundTrip, ChannelTexts) {
  EXPECT_EQ(reader_.GetFileType(), CDataFile::ftKdt);
  for (int ch = 0; ch < Count(); ++ch) {
    const auto& e = file_.channels[static_cast<std::size_t>(ch)];
    EXPECT_EQ(reader_.GetChannelName(ch), e.name);
    EXPECT_EQ(reader_.GetChannelUnit(ch), e.unit);
    EXPECT_EQ(reader_.GetChannelMnr(ch), e.mnr);
    EXPECT_EQ(reader_.GetFrameCount(ch), e.frames);
    EXPECT_DOUBLE_EQ(reader_.GetSampleInterval(ch), e.interval);
  }
}

// The conversion to text: every step places channel 0 and reads every channel.
TEST_P(KdtRoundTrip, StepsAsTheConversionReads) {
  std::vector<std::vector<double>> blocks(static_cast<std::size_t>(Count()),
                                          std::vector<double>(kStep));
  for (std::int64_t p = 0; p < longest_; p += kStep) {
    reader_.SeekSample(p, 0);
    for (int ch = 0; ch < Count(); ++ch) {
      const auto& e = file_.channels[static_cast<std::size_t>(ch)];
      double* out = blocks[static_cast<std::size_t>(ch)].data();
      const int n = reader_.ReadSamplesDouble(out, ch, kStep, -1);
      ASSERT_EQ(n, Want(e, p, kStep)) << e.name << " at " << p << ": " << reader_.GetLastError();
      ASSERT_TRUE(Matches(e, out, p, n));
    }
  }
}

// Every step in another channel order, each channel placed by its own seek, as floats.
TEST_P(KdtRoundTrip, StepsInAnyChannelOrder) {
  std::mt19937 random(17);
  std::vector<int> order(static_cast<std::size_t>(Count()));
  for (int i = 0; i < Count(); ++i) order[static_cast<std::size_t>(i)] = i;
  std::vector<float> floats(kStep);
  std::vector<double> values(kStep);
  for (std::int64_t p = 0; p < longest_; p += kStep) {
    std::shuffle(order.begin(), order.end(), random);
    for (int ch : order) {
      const auto& e = file_.channels[static_cast<std::size_t>(ch)];
      reader_.SeekSample(p, ch);
      const int n = reader_.ReadSamplesFloat(floats.data(), ch, kStep, -1);
      ASSERT_EQ(n, Want(e, p, kStep)) << e.name << " at " << p;
      for (int i = 0; i < n; ++i) {
        const float want = static_cast<float>(e.value(p + i));
        ASSERT_EQ(floats[static_cast<std::size_t>(i)], want) << e.name << " sample " << p + i;
      }
    }
  }
  // One channel read alone to its end in steps without seeks, the others left where they
  // are: their next read goes on from their own positions.
  const int last = Count() - 1;
  reader_.SeekSample(0, last);
  std::int64_t p = 0;
  for (int n; (n = reader_.ReadSamplesDouble(values.data(), last, kStep)) > 0; p += n)
    ASSERT_TRUE(Matches(file_.channels[static_cast<std::size_t>(last)], values.data(), p, n));
  EXPECT_EQ(p, file_.channels[static_cast<std::size_t>(last)].frames);
  reader_.SeekSample(100, 0);
  reader_.ReadSamplesDouble(values.data(), last, kStep);  // at its end: nothing, no move
  ASSERT_EQ(reader_.ReadSamplesDouble(values.data(), 0, 10), 10);
  EXPECT_TRUE(Matches(file_.channels[0], values.data(), 100, 10));
}

// Positions that are no multiple of a block, a run or a byte, forwards and back.
TEST_P(KdtRoundTrip, SeekAnywhere) {
  const std::int64_t positions[] = {13, 1, 7, 999, 1000, 1499, 1500, 8191, 20001, 3, 29995};
  std::vector<double> values(64);
  for (int ch = 0; ch < Count(); ++ch) {
    const auto& e = file_.channels[static_cast<std::size_t>(ch)];
    for (std::int64_t p : positions) {
      reader_.SeekSample(p, ch);
      const int n = reader_.ReadSamplesDouble(values.data(), ch, 37);
      ASSERT_EQ(n, Want(e, p, 37)) << e.name << " at " << p;
      ASSERT_TRUE(Matches(e, values.data(), p, n));
    }
    // A read past the end is clamped, and a read at the end delivers nothing.
    reader_.SeekSample(e.frames - 5, ch);
    EXPECT_EQ(reader_.ReadSamplesDouble(values.data(), ch, 64), 5);
    EXPECT_EQ(reader_.ReadSamplesDouble(values.data(), ch, 64), 0);
    reader_.SeekSample(e.frames + 100, ch);
    EXPECT_EQ(reader_.ReadSamplesDouble(values.data(), ch, 64), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Organisations, KdtRoundTrip, ::testing::ValuesIn(AllParams()),
                         [](const ::testing::TestParamInfo<Param>& info) {
                           return std::string(info.param.source.name) +
                                  kdt::OrgName(info.param.org);
                         });

// ---- hand-made files -------------------------------------------------------------------

std::string Kdt(const std::string& data, const std::string& header, bool oldMagic = false) {
  return kdt::LeadBlock(32 + static_cast<std::int64_t>(data.size()), oldMagic) + data + header;
}

std::string Int16s(const std::vector<int>& values) {
  std::string s;
  for (int v : values) s += kdt::Le16(v);
  return s;
}

std::string WriteTemp(const std::string& name, const std::string& bytes) {
  const std::string path = qztest::MakeTempDir("hand") + "/" + name;
  EXPECT_TRUE(qztest::WriteFile(path, bytes));
  return path;
}

// Four int16 samples per channel, linear.
std::string FourSampleHeader(int channels, const std::string& fileLines,
                             const std::vector<std::string>& channelLines) {
  std::string h = "beginheader:\r\ntyp:int16\r\norg:linear\r\n" + fileLines + "endheader:\r\n";
  for (int ch = 0; ch < channels; ++ch) {
    h += "beginchannel:\r\nchannel_offset:" + std::to_string(32 + 8 * ch) + "\r\nframes:4\r\n";
    if (ch < static_cast<int>(channelLines.size())) h += channelLines[static_cast<std::size_t>(ch)];
    h += "endchannel:\r\n";
  }
  return h;
}

TEST(KdtRead, HeaderValuesAndTexts) {
  const std::string data = Int16s({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  const std::string header = FourSampleHeader(
      3, "$von Ue1:-10\r\n$Info:first\r\nsecond\r\n$Takt:100\r\n$NewClkrate:2\r\n",
      {"name:123 Temp oil\r\nunit:\x81\r\nclk:0\r\n", "name:Temp 1\r\nmnr:  7 \r\n$Pol.:-1\r\n",
       "name:\x81"
       "ber\r\n$von Ue1:-5\r\n$Note:a\r\nb\r\nxoffset:3\r\n"});
  CDataFile r;
  ASSERT_TRUE(r.Open(WriteTemp("values.kdt", Kdt(data, header)), CDataFile::kReadFlags))
      << r.GetLastError();
  ASSERT_EQ(r.GetChannelCount(), 3);
  EXPECT_EQ(r.GetChannelMnr(0), "123");
  EXPECT_EQ(r.GetChannelName(0), "Temp oil");
  EXPECT_EQ(r.GetChannelUnit(0), "\xFC");
  EXPECT_EQ(r.GetChannelName(1), "Temp 1");
  EXPECT_EQ(r.GetChannelMnr(1), "7");
  EXPECT_EQ(r.GetChannelName(2),
            "\xFC"
            "ber");
  EXPECT_EQ(r.GetChannelName(-1), "...");
  EXPECT_EQ(r.GetChannelName(3), "");
  EXPECT_TRUE(r.GetPolarityFlag(1));
  EXPECT_FALSE(r.GetPolarityFlag(0));
  // "$Takt:" and "$NewClkrate:" give the interval of every channel.
  EXPECT_DOUBLE_EQ(r.GetSampleInterval(0), 0.02);
  EXPECT_DOUBLE_EQ(r.GetSampleInterval(2), 0.02);
  EXPECT_DOUBLE_EQ(r.GetChannel(0)->dSampleInterval, 1.0);  // "clk:0"

  EXPECT_EQ(r.GetHeaderValue("$von Ue1:", 2), "-5");
  EXPECT_EQ(r.GetHeaderValue("$von Ue1:", 1), "-10");
  EXPECT_EQ(r.GetHeaderValue("$von Ue1:", -1), "-10");
  EXPECT_EQ(r.GetHeaderValue("$Info:", -1), "first\r\nsecond");
  EXPECT_EQ(r.GetHeaderValue("$Note:", 2), "a\r\nb");  // consumed keys do not continue it
  EXPECT_EQ(r.GetHeaderValue("$Missing:", 2), "");
  std::string keys;
  r.ListHeaderKeys(2, keys);
  EXPECT_EQ(keys, "$von Ue1\t$Info\t$Takt\t$NewClkrate\t$von Ue1\t$Note\t");

  std::vector<double> v(8);
  ASSERT_EQ(r.ReadSamplesDouble(v.data(), 2, 8), 4);
  EXPECT_EQ(v[0], 9.0);
  EXPECT_EQ(v[3], 12.0);
  // One bit of each sample's integer value: 9 10 11 12 have bit 1 in 10 and 11.
  r.SeekSample(0, 2);
  ASSERT_EQ(r.ReadSamplesDouble(v.data(), 2, 4, 1), 4);
  EXPECT_EQ(std::vector<double>(v.begin(), v.begin() + 4), (std::vector<double>{0, 1, 1, 0}));

  ASSERT_TRUE(r.LoadHeaderText());
  std::string converted = header;
  std::replace(converted.begin(), converted.end(), '\x81', '\xFC');
  EXPECT_EQ(r.GetHeaderText(), converted);
}

TEST(KdtRead, SampleTypeWords) {
  const std::string data = Int16s({-1, 2, 3, 4});
  CDataFile r;
  // The file-level word is exact.
  EXPECT_FALSE(
      r.Open(WriteTemp("caps.kdt", Kdt(data, "beginheader:\r\ntyp:Int16\r\nendheader:\r\n")),
             CDataFile::kReadFlags));
  EXPECT_NE(r.GetLastError().find("Int16"), std::string::npos);
  EXPECT_TRUE(r.GetUserMessage().empty());
  // The channel's word is compared without regard to case and wins over the file's.
  const std::string h =
      "beginheader:\r\ntyp:int32\r\norg:linear\r\nendheader:\r\n"
      "beginchannel:\r\nchannel_offset:32\r\nframes:4\r\ntyp:Int16\r\nendchannel:\r\n"
      "beginchannel:\r\nchannel_offset:32\r\nframes:4\r\ntyp:uint16\r\nendchannel:\r\n"
      "beginchannel:\r\nchannel_offset:32\r\nframes:4\r\ntyp:DIGITAL16.0002\r\nendchannel:\r\n"
      "beginchannel:\r\nchannel_offset:32\r\nframes:2\r\nendchannel:\r\n";
  ASSERT_TRUE(r.Open(WriteTemp("types.kdt", Kdt(data, h)), CDataFile::kReadFlags))
      << r.GetLastError();
  EXPECT_EQ(r.GetChannel(0)->nSampleCode, CDataFile::scInt16);
  EXPECT_EQ(r.GetChannel(1)->nSampleCode, CDataFile::scUInt16);
  EXPECT_EQ(r.GetChannel(2)->nSampleCode, CDataFile::scDigital16);
  EXPECT_EQ(r.GetChannel(2)->nDigitalMask, 2);
  EXPECT_EQ(r.GetChannel(3)->nSampleCode, CDataFile::scInt32);
  std::vector<double> v(4);
  ASSERT_EQ(r.ReadSamplesDouble(v.data(), 1, 4), 4);
  EXPECT_EQ(v[0], 65535.0);
  ASSERT_EQ(r.ReadSamplesDouble(v.data(), 2, 4), 4);
  EXPECT_EQ(v, (std::vector<double>{1, 1, 1, 0}));  // (word & 2) >> 1 of -1 2 3 4
  ASSERT_EQ(r.ReadSamplesDouble(v.data(), 3, 4), 2);
  EXPECT_EQ(v[0], 196607.0);  // 0x0002FFFF
  EXPECT_EQ(v[1], 262147.0);  // 0x00040003
}

// Older files: "PELN" and a 32-bit offset; the high half of the offset is not read.
TEST(KdtRead, OlderLeadBlock) {
  std::string bytes = Kdt(Int16s({5, 6, 7, 8}), FourSampleHeader(1, "", {}), true);
  bytes[13] = '\x7F';
  CDataFile r;
  ASSERT_TRUE(r.Open(WriteTemp("old.kdt", bytes), CDataFile::kReadFlags)) << r.GetLastError();
  std::vector<double> v(4);
  ASSERT_EQ(r.ReadSamplesDouble(v.data(), 0, 4), 4);
  EXPECT_EQ(v[3], 8.0);
  // In a "PELN64" file the same bytes are part of the offset.
  bytes.replace(0, 6, "PELN64");
  EXPECT_FALSE(r.Open(WriteTemp("new.kdt", bytes), CDataFile::kReadFlags));
}

// The pre-trigger ring: PTBlocks 2, block size 1000, PTFrames 1500, PTReadPos 700. Every
// stored value is its own place in the file's blocks.
TEST(KdtRead, PreTriggerRing) {
  std::vector<int> places;
  for (int i = 0; i < 4000; ++i) places.push_back(i);
  const std::string h =
      "beginheader:\r\ntyp:int16\r\norg:Block1000\r\nPTBlocks:2\r\nPTReadPos:700\r\n"
      "PTFrames:1500\r\nendheader:\r\nbeginchannel:\r\nchannel_offset:32\r\norg:Block1000\r\n"
      "frames:3500\r\nendchannel:\r\n";
  CDataFile r;
  ASSERT_TRUE(r.Open(WriteTemp("ring.kdt", Kdt(Int16s(places), h)), CDataFile::kReadFlags))
      << r.GetLastError();
  double v = -1;
  struct Case {
    std::int64_t sample;
    double place;
  };
  for (Case c : {Case{0, 700}, Case{300, 1000}, Case{1299, 1999}, Case{1300, 0}, Case{1499, 199},
                 Case{1500, 2000}, Case{3499, 3999}}) {
    r.SeekSample(c.sample, 0);
    ASSERT_EQ(r.ReadSamplesDouble(&v, 0, 1), 1);
    EXPECT_EQ(v, c.place) << "sample " << c.sample;
  }
  // One read across both seams of the ring and into the blocks behind it.
  std::vector<double> all(3500);
  r.SeekSample(0, 0);
  ASSERT_EQ(r.ReadSamplesDouble(all.data(), 0, 3500), 3500);
  EXPECT_EQ(all[1299], 1999.0);
  EXPECT_EQ(all[1300], 0.0);
  EXPECT_EQ(all[1500], 2000.0);
}

// Channels sharing a data offset share their region: the stride counts it once.
TEST(KdtRead, SharedRegionCountedOnce) {
  std::string data;
  for (int b = 0; b < 2; ++b) {
    for (int i = 0; i < 10; ++i) data += kdt::Le16(100 * b + i);         // region of A and B
    for (int i = 0; i < 10; ++i) data += kdt::Le16(1000 + 100 * b + i);  // region of C
  }
  auto channel = [](int offset, const char* extra) {
    return "beginchannel:\r\nchannel_offset:" + std::to_string(offset) +
           "\r\norg:Block10\r\nframes:20\r\n" + extra + "endchannel:\r\n";
  };
  const std::string h = "beginheader:\r\ntyp:int16\r\norg:Block10\r\nendheader:\r\n" +
                        channel(32, "") + channel(32, "typ:digital16.0001\r\n") + channel(52, "");
  CDataFile r;
  ASSERT_TRUE(r.Open(WriteTemp("shared.kdt", Kdt(data, h)), CDataFile::kReadFlags))
      << r.GetLastError();
  std::vector<double> v(20);
  ASSERT_EQ(r.ReadSamplesDouble(v.data(), 2, 20), 20);
  EXPECT_EQ(v[0], 1000.0);
  EXPECT_EQ(v[10], 1100.0);
  ASSERT_EQ(r.ReadSamplesDouble(v.data(), 1, 20), 20);
  EXPECT_EQ(v[11], 1.0);  // 101 & 1
}

// A reused reader: nothing of the first file is left in the records of the second.
TEST(KdtRead, ReusedReaderStartsFromDefaults) {
  const std::string first = FourSampleHeader(
      3, "$Marke0:1:old\r\n",
      {"name:First\r\nampli:2\r\noffset:1\r\n$Pol.:-in\r\n$W38CANIdent:0x123\r\n"
       "$W38CANStartBit:8\r\n$W38CANWortl\xE4nge:12\r\n$W38CANFormat:signed motorola\r\n"
       "$ModulIdx:3\r\n$von Ue1:-5\r\n",
       "name:Second\r\n", "name:Third\r\n"});
  CDataFile r;
  ASSERT_TRUE(
      r.Open(WriteTemp("first.kdt", Kdt(Int16s({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), first)),
             CDataFile::kReadFlags));
  const CDataFileChannel* c = r.GetChannel(0);
  EXPECT_EQ(c->dAmplification, 2.0);
  EXPECT_EQ(c->nCanId, 0x123);
  EXPECT_EQ(c->nCanStartBit, 8);
  EXPECT_EQ(c->nCanBitCount, 12);
  EXPECT_EQ(c->nCanFormat, 3);
  EXPECT_TRUE(c->bNegativePolarity);
  EXPECT_EQ(c->lines,
            (std::vector<std::string>{"$Pol.:-in", "$von Ue1:-5"}));  // module lines are not kept

  const std::string second = FourSampleHeader(1, "", {"name:Only\r\n"});
  ASSERT_TRUE(
      r.Open(WriteTemp("second.kdt", Kdt(Int16s({4, 3, 2, 1}), second)), CDataFile::kReadFlags));
  ASSERT_EQ(r.GetChannelCount(), 1);
  c = r.GetChannel(0);
  EXPECT_EQ(c->dAmplification, 1.0);
  EXPECT_EQ(c->dOffset, 0.0);
  EXPECT_EQ(c->nCanId, -1);
  EXPECT_EQ(c->nCanFormat, 0);
  EXPECT_FALSE(c->bNegativePolarity);
  EXPECT_TRUE(c->lines.empty());
  EXPECT_EQ(r.GetHeaderValue("$von Ue1:", 0), "");
  EXPECT_EQ(r.GetHeaderValue("$Marke0:", -1), "");
  EXPECT_EQ(r.GetChannel(1)->strName, "");
  EXPECT_EQ(r.GetFrameCount(1), 0);
  std::vector<double> v(4);
  ASSERT_EQ(r.ReadSamplesDouble(v.data(), 0, 4), 4);
  EXPECT_EQ(v, (std::vector<double>{4, 3, 2, 1}));
  // Channels beyond the count are not read.
  EXPECT_EQ(r.ReadSamplesDouble(v.data(), 1, 4), 0);
}

TEST(KdtRead, FileTypes) {
  struct Case {
    const char* name;
    int type;
  };
  const Case cases[] = {
      {"MEASURE.KDT", CDataFile::ftKdt}, {"a.b.dat", CDataFile::ftDat},
      {"noext", CDataFile::ftNone},      {"c:\\a.b\\file", CDataFile::ftNone},
      {"x.rsp1", CDataFile::ftRpc},      {"x.MF4", CDataFile::ftMdf4},
      {"x.uf", CDataFile::ftUff},        {"x.kdtx", CDataFile::ftNone},
  };
  for (const Case& c : cases) EXPECT_EQ(CDataFile::GetTypeFromName(c.name), c.type) << c.name;

  const std::string dir = qztest::MakeTempDir("types");
  ASSERT_TRUE(qztest::WriteFile(dir + "/x.dat", std::string(64, '\0')));
  EXPECT_EQ(CDataFile::GetTypeFromName(dir + "/x.dat"), CDataFile::ftDat);
  ASSERT_TRUE(qztest::WriteFile(dir + "/x.hdr", "SERIES A\n"));
  EXPECT_EQ(CDataFile::GetTypeFromName(dir + "/x.dat"), CDataFile::ftTeac);

  // Upper-case extension of an own file; a file without a type opens with no channels; a
  // chapter 10 file that is no recording is refused.
  CDataFile r;
  ASSERT_TRUE(
      r.Open(WriteTemp("MEASURE.KDT", Kdt(Int16s({1, 2, 3, 4}), FourSampleHeader(1, "", {}))),
             CDataFile::kReadFlags));
  EXPECT_EQ(r.GetChannelCount(), 1);
  ASSERT_TRUE(qztest::WriteFile(dir + "/plain", "anything"));
  ASSERT_TRUE(r.Open(dir + "/plain", CDataFile::kReadFlags)) << r.GetLastError();
  EXPECT_EQ(r.GetChannelCount(), 0);
  ASSERT_TRUE(qztest::WriteFile(dir + "/x.ch10", "anything"));
  EXPECT_FALSE(r.Open(dir + "/x.ch10", CDataFile::kReadFlags));
  EXPECT_FALSE(r.IsOpen());
  EXPECT_EQ(r.GetChannelCount(), 0);
  EXPECT_FALSE(r.Open(dir + "/missing.kdt", CDataFile::kReadFlags));
  EXPECT_FALSE(r.GetLastError().empty());
}

// Packed bits one after the other: sample p is bit p mod 8 of byte p / 8.
TEST(KdtRead, PackedBitsAtAnySample) {
  const std::string bits = "\xA5\x0F\xF0";  // 10100101 00001111 11110000
  const std::string h =
      "beginheader:\r\ntyp:int16\r\norg:linear\r\nendheader:\r\n"
      "beginchannel:\r\nchannel_offset:32\r\ntyp:digital\r\nframes:21\r\nendchannel:\r\n";
  CDataFile r;
  ASSERT_TRUE(r.Open(WriteTemp("bits.kdt", Kdt(bits, h)), CDataFile::kReadFlags))
      << r.GetLastError();
  std::vector<double> v(32, -1);
  r.SeekSample(5, 0);
  ASSERT_EQ(r.ReadSamplesDouble(v.data(), 0, 7), 7);
  EXPECT_EQ(std::vector<double>(v.begin(), v.begin() + 7),
            (std::vector<double>{1, 0, 1, 1, 1, 1, 1}));
  r.SeekSample(0, 0);
  ASSERT_EQ(r.ReadSamplesDouble(v.data(), 0, 32), 21);
  EXPECT_EQ(v[16], 0.0);
  EXPECT_EQ(v[20], 1.0);
  EXPECT_EQ(r.ReadSamplesDouble(v.data(), 0, 3), 0);
}

}  // namespace

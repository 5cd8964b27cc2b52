// UFF files: data sets 58 with text values of 32 and 64 bits and 58b with binary values in
// both byte orders, among other data sets, with LF and CR LF line ends; the refusals; a data
// set of another data type beside readable ones.
#include <gtest/gtest.h>

#include "DataFile.h"
#include "ReadBack.h"
#include "TextWriters.h"

using namespace exchangetest;

namespace {

// The order of the sets is the channel order that DataSetsReadBack checks by index: 0 to 2 are
// text, 3 to 5 binary. A set put in between would shift the names, units and sample codes expected
// there.
exchangefmt::UffFile Mixed(const std::string& eol) {
  exchangefmt::UffFile f;
  f.eol = eol;
  f.otherSets = true;
  exchangefmt::UffSet text32;
  text32.label = "Beschleunigung";
  text32.unit = "m/s2";
  text32.values = exchangefmt::UffValues(0, 20003);
  exchangefmt::UffSet text64;
  text64.doubles = true;
  text64.label = "Kraft";
  text64.unit = "N";
  text64.interval = 0.0005;
  text64.values = exchangefmt::UffValues(1, 9001);
  // The copy is taken after text64 is filled in, so textD keeps its label, unit, interval of
  // 0.0005 and 64-bit values; only the exponent style and the values differ.
  exchangefmt::UffSet textD = text64;
  textD.dExponent = true;
  textD.values = exchangefmt::UffValues(2, 333);
  exchangefmt::UffSet bin32;
  bin32.binary = true;
  bin32.values = exchangefmt::UffValues(3, 17000);
  exchangefmt::UffSet bin64be;
  bin64be.binary = bin64be.doubles = bin64be.bigEndian = true;
  bin64be.values = exchangefmt::UffValues(4, 12345);
  // Copied while bin32 has its default byte order, so channels 3 and 5 differ in byte order as
  // well as in their values.
  exchangefmt::UffSet bin32be = bin32;
  bin32be.bigEndian = true;
  bin32be.values = exchangefmt::UffValues(5, 10);
  f.sets = {text32, text64, textD, bin32, bin64be, bin32be};
  return f;
}

}  // namespace

TEST(Uff, DataSetsReadBack) {
  for (const char* eol : {"\n", "\r\n"}) {
    // For "\n" eol[1] is the terminating zero, for "\r\n" it is the line feed. The same test picks
    // the file name below, so the two passes also cover two extensions.
    SCOPED_TRACE(eol[1] ? "CR LF" : "LF");
    const exchangefmt::UffFile f = Mixed(eol);
    const exchangefmt::UffBuilt b = exchangefmt::BuildUff(f);
    const std::string path = WriteTemp(eol[1] ? "mixed.unv" : "mixed.uff", b.bytes);
    CDataFile r;
    ASSERT_TRUE(r.Open(path, CDataFile::kReadFlags)) << r.GetLastError();
    EXPECT_EQ(r.GetFileType(), CDataFile::ftUff);
    // An ASSERT, because the lines below index up to channel 3 and dereference the result of
    // GetChannel.
    ASSERT_EQ(r.GetChannelCount(), 6);
    EXPECT_EQ(r.GetChannelName(0), "Beschleunigung");
    EXPECT_EQ(r.GetChannelUnit(0), "m/s2");
    EXPECT_EQ(r.GetChannelName(1), "Kraft");
    EXPECT_DOUBLE_EQ(r.GetSampleInterval(1), 0.0005);
    EXPECT_EQ(r.GetChannel(0)->nSampleCode, CDataFile::scReal);
    EXPECT_EQ(r.GetChannel(1)->nSampleCode, CDataFile::scReal64);
    EXPECT_TRUE(r.GetChannel(0)->bUffText);
    EXPECT_FALSE(r.GetChannel(3)->bUffText);
    // The other data sets in the file must be passed over without a note; a data set 58 with an
    // unsupported type does leave one, see DataTypeNotSupported.
    EXPECT_TRUE(r.GetUserMessage().empty());
    ExpectReadsBack(path, b.values);
  }
}

// Value 8 of a 32-bit text channel is the third field of the second value line.
TEST(Uff, TextValuePositions) {
  exchangefmt::UffFile f;
  exchangefmt::UffSet s;
  // The values run from 0 to 19.5, so value 8 is 12.0, which a double holds exactly and EXPECT_EQ
  // can compare.
  for (int i = 0; i < 14; ++i) s.values.push_back(i * 1.5);
  f.sets = {s};
  const exchangefmt::UffBuilt b = exchangefmt::BuildUff(f);
  CDataFile r;
  ASSERT_TRUE(r.Open(WriteTemp("pos.uf", b.bytes), CDataFile::kReadFlags)) << r.GetLastError();
  double v = 0;
  r.SeekSample(8, 0);
  ASSERT_EQ(r.ReadSamplesDouble(&v, 0, 1), 1);
  EXPECT_EQ(v, 12.0);
  // 7.5 is value 5, the last of the six on the first line; the line feed behind it ends that line.
  // Fields are 13 characters wide, so the third one starts at 2 * 13 = 26.
  const std::size_t line2 = b.bytes.find("\n", b.bytes.find(" 7.50000E+00")) + 1;
  EXPECT_EQ(b.bytes.substr(line2 + 26, 13), "  1.20000E+01");
}

// Each case spoils a copy of a readable set and puts it second. The readable set in front must not
// survive: after the refusal the channel count is 0.
TEST(Uff, RefusedWithItsMessage) {
  struct Case {
    const char* message;  // shown to the user, or empty: a reason only
    std::function<void(exchangefmt::UffSet&)> spoil;
  };
  const Case cases[] = {
      {"Kein Zeitsignal", [](exchangefmt::UffSet& s) { s.functionType = 4; }},
      {"Unsupported floating point format",
       [](exchangefmt::UffSet& s) {
         s.binary = true;
         s.floatFormat = 1;
       }},
      {"Something wrong with UFF58b",
       [](exchangefmt::UffSet& s) {
         s.binary = true;
         // The size claims 1 GiB for a set of only 100 values.
         s.binaryBytes = 1 << 30;
       }},
      {"Something wrong with UFF58b",
       [](exchangefmt::UffSet& s) {
         s.binary = true;
         // 5000 values are claimed while the set still carries 100.
         s.count = 5000;
       }},
      {"Something wrong with UFF58b",
       [](exchangefmt::UffSet& s) {
         s.binary = true;
         s.binaryBytes = -4;
       }},
      {"", [](exchangefmt::UffSet& s) { s.count = 1000; }},  // more values than lines
      {"", [](exchangefmt::UffSet& s) { s.count = -1; }},
  };
  for (const Case& c : cases) {
    exchangefmt::UffFile f;
    exchangefmt::UffSet good;
    good.values = exchangefmt::UffValues(0, 100);
    exchangefmt::UffSet bad = good;
    c.spoil(bad);
    f.sets = {good, bad};
    CDataFile r;
    EXPECT_FALSE(
        r.Open(WriteTemp("bad.unv", exchangefmt::BuildUff(f).bytes), CDataFile::kReadFlags))
        << c.message;
    // An empty message is compared too: for the last two cases the user must be shown nothing,
    // while GetLastError still has to give the reason.
    EXPECT_EQ(r.GetUserMessage(), c.message);
    EXPECT_FALSE(r.GetLastError().empty());
    EXPECT_EQ(r.GetChannelCount(), 0);
  }
}

// A data set of a type the reader does not convert (complex values) opens beside the others;
// its reads fail with the reason, and the caller may show the note.
TEST(Uff, DataTypeNotSupported) {
  exchangefmt::UffFile f;
  exchangefmt::UffSet a, complex, c;
  a.values = exchangefmt::UffValues(0, 50);
  complex.values = exchangefmt::UffValues(1, 60);
  complex.dataType = 5;
  c.binary = true;
  c.values = exchangefmt::UffValues(2, 70);
  f.sets = {a, complex, c};
  const exchangefmt::UffBuilt b = exchangefmt::BuildUff(f);
  CDataFile r;
  ASSERT_TRUE(r.Open(WriteTemp("complex.bunv", b.bytes), CDataFile::kReadFlags))
      << r.GetLastError();
  ASSERT_EQ(r.GetChannelCount(), 3);
  // \xFC is the u umlaut in Latin-1; the escape ends there because t is no hex digit. The user
  // message ends with a line feed, the text of GetLastError below does not.
  EXPECT_EQ(r.GetUserMessage(), "Datentyp 5 wird nicht unterst\xFCtzt\n");
  std::vector<double> v(100);
  EXPECT_EQ(r.ReadSamplesDouble(v.data(), 1, 100), 0);
  EXPECT_EQ(r.GetLastError(), "Datentyp 5 wird nicht unterst\xFCtzt");
  // A failed read of channel 1 must not disturb its neighbours. 100 values are asked for, and the
  // count returned stops at the 70 the channel has.
  ASSERT_EQ(r.ReadSamplesDouble(v.data(), 2, 100), 70);
  EXPECT_TRUE(Matches(v.data(), 70, b.values[2], 0, 0));
  ASSERT_EQ(r.ReadSamplesDouble(v.data(), 0, 100), 50);
  EXPECT_TRUE(Matches(v.data(), 50, b.values[0], 0, 0));
}

// Whatever the cut, there are two allowed outcomes: the file opens and its reads stay within the
// counts, or Open fails with a reason. The loop includes the full length, and one reader is reused
// throughout, so it also has to recover from the previous file.
TEST(Uff, CutAtEveryLength) {
  exchangefmt::UffFile f;
  exchangefmt::UffSet a, b;
  a.values = exchangefmt::UffValues(0, 20);
  b.binary = true;
  b.values = exchangefmt::UffValues(1, 10);
  f.sets = {a, b};
  const std::string full = exchangefmt::BuildUff(f).bytes;
  const std::string path = WriteTemp("cut.uff", "");
  CDataFile r;
  for (std::size_t length = 0; length <= full.size(); ++length) {
    ASSERT_TRUE(qztest::WriteFile(path, full.substr(0, length)));
    // The EXPECT macros are built so that they do not capture a following else; the else below
    // belongs to this if.
    if (r.Open(path, CDataFile::kReadFlags))
      EXPECT_TRUE(ReadsWithinCounts(r)) << length;
    else
      EXPECT_FALSE(r.GetLastError().empty()) << length;
  }
}

// Key, field, number and byte routines of the data-file reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "DataFile.h"
#include "DataFileText.h"

namespace {

TEST(ReaderText, MatchBlankKey) {
  const char* v = nullptr;
  ASSERT_TRUE(CDataFile::MatchBlankKey("RATE  1000", "RATE ", &v));
  EXPECT_STREQ(v, " 1000");
  EXPECT_FALSE(CDataFile::MatchBlankKey("RATES 5", "RATE ", &v));
  EXPECT_FALSE(CDataFile::MatchBlankKey("RAT", "RATE ", &v));
  EXPECT_FALSE(CDataFile::MatchBlankKey("RATE 5", "RATE", &v));  // a key without a blank
  // Further blanks of the key are passed over in the line, never beyond its end.
  ASSERT_TRUE(CDataFile::MatchBlankKey("A B", "A   ", &v));
  EXPECT_STREQ(v, "");
  ASSERT_TRUE(CDataFile::MatchBlankKey("SERIES A,B", "SERIES ", &v));
  EXPECT_STREQ(v, "A,B");
}

TEST(ReaderText, FindKeyValue) {
  const char* v = nullptr;
  const char text[] = "NUM CHANNELS=8 x";
  ASSERT_TRUE(CDataFile::FindKeyValue(text, "CHANNELS=", &v, static_cast<int>(std::strlen(text))));
  EXPECT_EQ(*v, '8');
  // The second C breaks the run and is not tried again as a start.
  EXPECT_FALSE(CDataFile::FindKeyValue("CCHANNELS=8", "CHANNELS=", &v, 11));
  // The "=" must lie inside the n bytes.
  EXPECT_FALSE(CDataFile::FindKeyValue(text, "CHANNELS=", &v, 12));
  EXPECT_TRUE(CDataFile::FindKeyValue(text, "CHANNELS=", &v, 13));
  // Not terminated: only n bytes are looked at.
  const char raw[4] = {'A', '=', '1', 'B'};
  ASSERT_TRUE(CDataFile::FindKeyValue(raw, "A=", &v, 4));
  EXPECT_EQ(v, raw + 2);
  EXPECT_FALSE(CDataFile::FindKeyValue(raw, "AB", &v, 4));  // a key without "="
}

TEST(ReaderText, SkipFieldsAndBlanks) {
  const char text[] = "  1.0; 2.0;  3.0";
  EXPECT_STREQ(CDataFile::SkipFields(text, 2, ';'), "3.0");
  EXPECT_EQ(CDataFile::SkipFields(text, 3, ';'), nullptr);
  EXPECT_STREQ(CDataFile::SkipFields(text, 0, ';'), "1.0; 2.0;  3.0");
  EXPECT_STREQ(CDataFile::SkipFields(text, -1, ';'), "1.0; 2.0;  3.0");
  EXPECT_STREQ(CDataFile::SkipBlanks("   x "), "x ");
  EXPECT_STREQ(CDataFile::SkipBlanks("\tx"), "\tx");  // spaces only
}

TEST(ReaderText, MidTrim) {
  std::string out;
  EXPECT_TRUE(CDataFile::MidTrim(out, "ab  cd  ef", 2, 6));
  EXPECT_EQ(out, "cd");
  EXPECT_TRUE(CDataFile::MidTrim(out, "abc", 1, 100));  // clipped to the text
  EXPECT_EQ(out, "bc");
  EXPECT_TRUE(CDataFile::MidTrim(out, "abc", 5, 2));
  EXPECT_EQ(out, "");
}

TEST(ReaderText, SameNumberText) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {" 12 ", "12", true}, {"0012", "12", true}, {"12.50", "12.5", false}, {"007", "7", true},
      {"000", "0", true},   {"", "0", false},     {"", "", true},           {"1", "10", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CDataFile::SameNumberText(c.a, c.b), c.same) << "'" << c.a << "' '" << c.b << "'";
}

TEST(ReaderText, ParseNumbers) {
  const char* end = nullptr;
  EXPECT_EQ(ParseLongSkipBlanks("  42  x", &end, 10), 42);
  EXPECT_STREQ(end, "x");
  EXPECT_EQ(ParseLongSkipBlanks(" 0x1F;", &end, 10), 31);
  EXPECT_STREQ(end, ";");
  EXPECT_EQ(ParseLongSkipBlanks("ff", &end, 16), 255);
  // More than ten blanks: no number.
  EXPECT_EQ(ParseLongSkipBlanks("           7", &end, 10), 0);
  EXPECT_EQ(ParseLongSkipBlanks("abc", &end, 10), 0);
  EXPECT_STREQ(end, "abc");

  EXPECT_DOUBLE_EQ(ParseDoubleSkipBlanks(" -1.5e3 rest", &end), -1500.0);
  EXPECT_STREQ(end, "rest");
  EXPECT_DOUBLE_EQ(ParseDoubleSkipBlanks("12.5:Start", &end), 12.5);
  EXPECT_STREQ(end, ":Start");
  EXPECT_DOUBLE_EQ(ParseDoubleSkipBlanks("3e", &end), 3.0);  // an exponent without digits
  EXPECT_STREQ(end, "e");
  EXPECT_DOUBLE_EQ(ParseDoubleSkipBlanks("inf", &end), 0.0);
  EXPECT_DOUBLE_EQ(ParseDoubleSkipBlanks("0x10", &end), 0.0);
  EXPECT_STREQ(end, "x10");
}

TEST(ReaderText, SplitAtChar) {
  std::vector<std::string> list;
  EXPECT_EQ(SplitAtChar(list, "A:1\tB:2\t\tC", '\t'), 4);
  EXPECT_EQ(list, (std::vector<std::string>{"A:1", "B:2", "", "C"}));
  list.clear();
  EXPECT_EQ(SplitAtChar(list, "x;", ';'), 2);
  EXPECT_EQ(list, (std::vector<std::string>{"x", ""}));
}

TEST(ReaderText, OemUmlautsAndSwaps) {
  std::string s = "\x81\x84\x8E\x94\x99\x9A\xE1 ok";
  ConvertOemUmlauts(s);
  EXPECT_EQ(s, "\xFC\xE4\xC4\xF6\xD6\xDC\xDF ok");
  ConvertOemUmlauts(s);  // a second pass changes nothing
  EXPECT_EQ(s, "\xFC\xE4\xC4\xF6\xD6\xDC\xDF ok");

  std::uint8_t b4[4] = {0x12, 0x34, 0x56, 0x78};
  SwapBytes32(b4);
  EXPECT_EQ(b4[0], 0x78);
  EXPECT_EQ(b4[1], 0x56);
  EXPECT_EQ(b4[2], 0x34);
  EXPECT_EQ(b4[3], 0x12);
  std::uint8_t b2[2] = {0xAB, 0xCD};
  SwapBytes16(b2);
  EXPECT_EQ(b2[0], 0xCD);
  EXPECT_EQ(b2[1], 0xAB);
}

// Header text of binary ".dat" files: "$key:<channel>:value" and "$key::value".
TEST(ReaderText, DatHeaderText) {
  const std::string text =
      "$von Ue1:2:-5\r\n$von Ue1::-10\r\n$Info::first\r\nsecond\r\n$bis Ue2:12:9";
  EXPECT_EQ(CDataFile::FindDatHeaderValue(text, "$von Ue1:", 2), "-5");
  EXPECT_EQ(CDataFile::FindDatHeaderValue(text, "$von Ue1:", 1), "-10");
  EXPECT_EQ(CDataFile::FindDatHeaderValue(text, "$Info:", 0), "first\r\nsecond");
  EXPECT_EQ(CDataFile::FindDatHeaderValue(text, "$bis Ue2:", 12), "9");
  EXPECT_EQ(CDataFile::FindDatHeaderValue(text, "$bis Ue2:", 1), "");
  std::string keys;
  CDataFile::ListDatHeaderKeys(text, 2, keys);
  EXPECT_EQ(keys, "$von Ue1\t$von Ue1\t$Info\t");
  keys.clear();
  CDataFile::ListDatHeaderKeys("$a-very-long-key-name-here::1$b::2", 0, keys);
  EXPECT_EQ(keys, "$b\t");
}

// The ring mapping of ring-buffer files, over a ring held in memory: physical frame f holds
// the value f.
TEST(ReaderText, RingGather) {
  const std::int64_t L = 1000, R = 300;
  std::vector<double> out(2000, -1.0);
  std::int64_t fileFrames = L;  // frames the file holds
  auto reader = [&](std::int64_t frame, int n, int done) {
    int have =
        static_cast<int>(std::max<std::int64_t>(0, std::min<std::int64_t>(n, fileFrames - frame)));
    for (int i = 0; i < have; ++i)
      out[static_cast<std::size_t>(done + i)] = static_cast<double>(frame + i);
    return have;
  };
  ASSERT_EQ(CDataFile::GatherRing(0, 1000, R, L, reader), 1000);
  EXPECT_EQ(out[0], 300.0);
  EXPECT_EQ(out[699], 999.0);
  EXPECT_EQ(out[700], 0.0);
  EXPECT_EQ(out[999], 299.0);
  // From inside the ring, across its seam.
  ASSERT_EQ(CDataFile::GatherRing(690, 20, R, L, reader), 20);
  EXPECT_EQ(out[9], 999.0);
  EXPECT_EQ(out[10], 0.0);
  // A file that holds fewer frames than its ring: the count is what arrived, and the
  // gathering stops at the first short piece.
  fileFrames = 800;
  EXPECT_EQ(CDataFile::GatherRing(0, 1000, R, L, reader), 500);
  // Behind the ring all is one piece from the physical frame.
  fileFrames = 1200;
  ASSERT_EQ(CDataFile::GatherRing(1100, 500, R, L, reader), 100);
  EXPECT_EQ(out[0], 1100.0);
}

}  // namespace

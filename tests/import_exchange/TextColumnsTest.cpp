// Text column files: the free and the separated layout with LF and CR LF line ends,
// comments, empty lines, names and units rows, leading columns, decimal commas and
// date-time fields, read back in steps and at any position; the values of rows that lack
// them; files too large for a line.
#include <gtest/gtest.h>

#include "DataFile.h"
#include "ReadBack.h"
#include "TextWriters.h"

using namespace exchangetest;

namespace {

CTextImportSettings Free(bool comma = false) {
  CTextImportSettings s;
  s.nLayout = CTextImportSettings::layoutFree;
  s.nDecimalComma = comma ? 1 : 0;
  s.fSampleInterval = 0.001f;
  return s;
}

CTextImportSettings Separated(const exchangefmt::TextTable& t,
                              const exchangefmt::TextColumns& cols) {
  CTextImportSettings s;
  s.nLayout = CTextImportSettings::layoutSeparated;
  s.cSeparator = cols.separator;
  s.bNamesRow = cols.namesRow;
  s.nNamesRow = t.namesRow;
  s.bUnitsRow = cols.unitsRow;
  s.nUnitsRow = t.unitsRow;
  s.nFirstDataRow = t.firstDataRow;
  s.nFirstColumn = cols.leadingColumns;
  s.nDecimalComma = cols.decimalComma ? 1 : 0;
  s.fSampleInterval = 0.02f;
  return s;
}

// ExpectReadsBack with the settings given to every reader.
void ExpectTextReadsBack(const std::string& path, const CTextImportSettings& s,
                         const Values& want) {
  for (int step : {1, 7, 1000, 8192}) {
    CDataFile r;
    r.SetTextImportSettings(s);
    ASSERT_TRUE(r.Open(path, CDataFile::kReadFlags)) << r.GetLastError();
    ExpectChannelWise(r, want, step);
  }
  CDataFile r;
  r.SetTextImportSettings(s);
  ASSERT_TRUE(r.Open(path, CDataFile::kReadFlags)) << r.GetLastError();
  ExpectConversionPattern(r, want);
  ExpectSeeksAnywhere(r, want);
}

std::string OpenLines(CDataFile& r, const CTextImportSettings& s, const std::string& name,
                      const std::string& text) {
  r.SetTextImportSettings(s);
  const std::string path = WriteTemp(name, text);
  EXPECT_TRUE(r.Open(path, CDataFile::kReadFlags)) << r.GetLastError();
  return path;
}

}  // namespace

TEST(TextColumns, FreeLayoutWithBothLineEnds) {
  for (const char* eol : {"\n", "\r\n"}) {
    exchangefmt::TextColumns cols;
    cols.separator = '\0';
    cols.channels = 4;
    cols.rows = 20000;
    cols.eol = eol;
    cols.preamble = {"Measurement of 2024", "# exported", "'quoted", "\"more", ":colon", ""};
    cols.commentEvery = 333;
    cols.blankEvery = 1000;
    const exchangefmt::TextTable t = exchangefmt::BuildTextColumns(cols);
    const std::string path =
        WriteTemp(std::string("free") + (eol[1] ? "crlf" : "lf") + ".txt", t.bytes);
    CDataFile r;
    r.SetTextImportSettings(Free());
    ASSERT_TRUE(r.Open(path, CDataFile::kReadFlags)) << r.GetLastError();
    EXPECT_EQ(r.GetFileType(), CDataFile::ftText);
    EXPECT_EQ(r.GetChannelCount(), 4);
    EXPECT_DOUBLE_EQ(r.GetSampleInterval(0), 0.001);  // the float setting, as meant
    EXPECT_EQ(r.GetHeader().nSampleCode, CDataFile::scReal);
    ExpectTextReadsBack(path, Free(), t.values);
  }
}

TEST(TextColumns, SeparatedLayouts) {
  struct Case {
    const char* name;
    exchangefmt::TextColumns cols;
  };
  std::vector<Case> cases;
  {
    exchangefmt::TextColumns s;
    s.namesRow = s.unitsRow = true;
    s.channels = 6;
    s.rows = 17000;
    cases.push_back({"names.csv", s});
  }
  {
    exchangefmt::TextColumns s;
    s.namesRow = true;
    s.quoteNames = false;
    s.separator = '\t';
    s.eol = "\r\n";
    s.leadingColumns = 2;
    s.preamble = {"Export", "Device 7", ""};
    s.decimalComma = true;
    s.commentEvery = 100;
    s.rows = 9000;
    cases.push_back({"tabs.asc", s});
  }
  {
    exchangefmt::TextColumns s;  // no names: the fields of the first data row count
    s.separator = ',';
    s.channels = 2;
    s.timeColumn = true;
    s.rows = 12345;
    s.finalEol = false;
    cases.push_back({"time.TXT", s});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const exchangefmt::TextTable t = exchangefmt::BuildTextColumns(c.cols);
    const CTextImportSettings s = Separated(t, c.cols);
    CDataFile r;
    const std::string path = OpenLines(r, s, c.name, t.bytes);
    ASSERT_EQ(r.GetChannelCount(), c.cols.channels);
    for (int ch = 0; ch < r.GetChannelCount(); ++ch) {
      if (c.cols.namesRow) {
        EXPECT_EQ(r.GetChannelName(ch), t.names[static_cast<std::size_t>(ch)]);
      }
      if (c.cols.unitsRow) {
        EXPECT_EQ(r.GetChannelUnit(ch), t.units[static_cast<std::size_t>(ch)]);
      }
      EXPECT_DOUBLE_EQ(r.GetSampleInterval(ch), 0.02);
    }
    ExpectTextReadsBack(path, s, t.values);
  }
}

TEST(TextColumns, SmallCases) {
  {
    // Free layout with the decimal comma: 2 channels and 2 rows.
    CDataFile r;
    OpenLines(r, Free(true), "comma.txt", "time value\n0.0 1.5\n0.1 1,7\n");
    ASSERT_EQ(r.GetChannelCount(), 2);
    ASSERT_EQ(r.GetFrameCount(1), 2);
    double v[2];
    ASSERT_EQ(r.ReadSamplesDouble(v, 1, 2), 2);
    EXPECT_EQ(v[0], 1.5);
    EXPECT_EQ(v[1], 1.7);
  }
  {
    // The names t and U in double quotes; "***" reads as 000; a date-time field.
    CTextImportSettings s;
    s.nLayout = CTextImportSettings::layoutSeparated;
    s.bNamesRow = true;
    s.nFirstDataRow = 2;
    CDataFile r;
    OpenLines(r, s, "quoted.csv", "\"t\";\"U\"\r\n01.02.2003 12:34:56.5;1***\r\n0;-2.5e1\r\n");
    ASSERT_EQ(r.GetChannelCount(), 2);
    EXPECT_EQ(r.GetChannelName(0), "t");
    EXPECT_EQ(r.GetChannelName(1), "U");
    double v[2];
    ASSERT_EQ(r.ReadSamplesDouble(v, 0, 2), 2);
    EXPECT_EQ(v[0], 45296.5);
    EXPECT_EQ(v[1], 0.0);
    ASSERT_EQ(r.ReadSamplesDouble(v, 1, 2), 2);
    EXPECT_EQ(v[0], 1000.0);
    EXPECT_EQ(v[1], -25.0);
  }
  {
    // A file without data rows.
    CDataFile r;
    OpenLines(r, Free(), "none.txt", "# nothing\nheader only\n");
    EXPECT_EQ(r.GetChannelCount(), 0);
  }
}

// A row without the channel's field delivers 0.0 as its one value (modes 0 and 1), or ends
// the read with the reason behind the values before it (mode 2).
TEST(TextColumns, RowsWithoutTheValue) {
  const std::string text = "a;b;c\n1;2;3\n4;5\n7;8;9\n";
  for (int mode : {0, 1, 2}) {
    CTextImportSettings s;
    s.nLayout = CTextImportSettings::layoutSeparated;
    s.bNamesRow = true;
    s.nFirstDataRow = 2;
    s.nMissingMode = mode;
    CDataFile r;
    OpenLines(r, s, "missing.csv", text);
    ASSERT_EQ(r.GetFrameCount(2), 3);
    double v[3] = {-1, -1, -1};
    if (mode < 2) {
      ASSERT_EQ(r.ReadSamplesDouble(v, 2, 3), 3);
      EXPECT_EQ(v[0], 3.0);
      EXPECT_EQ(v[1], 0.0);
      EXPECT_EQ(v[2], 9.0);
      continue;
    }
    ASSERT_EQ(r.ReadSamplesDouble(v, 2, 3), 1);
    EXPECT_EQ(v[0], 3.0);
    EXPECT_EQ(r.ReadSamplesDouble(v, 2, 3), 0);
    EXPECT_EQ(r.GetLastError().rfind("Zu wenige Werte in Zeile\n", 0), 0u);
    r.SeekSample(2, 2);  // the rows behind it are not lost
    ASSERT_EQ(r.ReadSamplesDouble(v, 2, 3), 1);
    EXPECT_EQ(v[0], 9.0);
    // The other channels of the same rows read in full.
    r.SeekSample(0, 1);
    ASSERT_EQ(r.ReadSamplesDouble(v, 1, 3), 3);
    EXPECT_EQ(v[2], 8.0);
  }
  // The free layout: the rows count as in the separated one.
  CDataFile r;
  OpenLines(r, Free(), "missing.txt", "1 2 3\n4 5\n7 8 9\n");
  double v[3];
  ASSERT_EQ(r.ReadSamplesDouble(v, 2, 3), 3);
  EXPECT_EQ(v[1], 0.0);
  EXPECT_EQ(v[2], 9.0);
}

TEST(TextColumns, LinesBeyondTheReader) {
  // A line longer than 32,766 characters ends the rows of the free layout.
  const std::string longLine = "1 " + std::string(40000, '2') + "\n";
  CDataFile r;
  OpenLines(r, Free(), "long.txt", "1 2\n3 4\n" + longLine + "5 6\n");
  EXPECT_EQ(r.GetFrameCount(0), 2);
  // Separated rows are read up to the limit; a value beyond it is missing.
  CTextImportSettings s;
  s.nLayout = CTextImportSettings::layoutSeparated;
  CDataFile q;
  OpenLines(q, s, "long.csv", "1;2\n" + std::string(32770, ' ') + "3;4\n5;6\n");
  ASSERT_EQ(q.GetFrameCount(1), 3);
  double v[3];
  ASSERT_EQ(q.ReadSamplesDouble(v, 1, 3), 3);
  EXPECT_EQ(v[0], 2.0);
  EXPECT_EQ(v[1], 0.0);
  EXPECT_EQ(v[2], 6.0);
}

// A file that shrinks after Open: the reads end with a reason, nothing is read outside.
TEST(TextColumns, FileShortenedAfterOpen) {
  exchangefmt::TextColumns cols;
  cols.rows = 5000;
  const exchangefmt::TextTable t = exchangefmt::BuildTextColumns(cols);
  CTextImportSettings s;
  s.nLayout = CTextImportSettings::layoutSeparated;
  CDataFile r;
  const std::string path = OpenLines(r, s, "shrink.csv", t.bytes);
  ASSERT_TRUE(qztest::WriteFile(path, t.bytes.substr(0, t.bytes.size() / 2)));
  std::vector<double> v(5000);
  EXPECT_EQ(r.ReadSamplesDouble(v.data(), 0, 5000), 0);
  EXPECT_FALSE(r.GetLastError().empty());
  EXPECT_TRUE(ReadsWithinCounts(r));
}

// One reader for one file after the other: nothing decoded of the one is served for the
// next, whatever its format.
TEST(TextColumns, ReaderKeptForTheNextFile) {
  CDataFile r;
  r.SetTextImportSettings(Free());
  double v[4];
  ASSERT_TRUE(r.Open(WriteTemp("a.txt", "1 2\n3 4\n"), CDataFile::kReadFlags));
  ASSERT_EQ(r.ReadSamplesDouble(v, 1, 2), 2);
  EXPECT_EQ(v[1], 4.0);
  ASSERT_TRUE(r.Open(WriteTemp("b.txt", "5 6\n7 8\n"), CDataFile::kReadFlags));
  ASSERT_EQ(r.ReadSamplesDouble(v, 1, 2), 2);
  EXPECT_EQ(v[0], 6.0);
  EXPECT_EQ(v[1], 8.0);
  ASSERT_FALSE(r.Open(WriteTemp("c.wav", "RIFF"), CDataFile::kReadFlags));
  EXPECT_EQ(r.ReadSamplesDouble(v, 1, 2), 0);
  ASSERT_TRUE(r.Open(WriteTemp("d.txt", "9 10 11\n"), CDataFile::kReadFlags));
  EXPECT_EQ(r.GetChannelCount(), 3);
  ASSERT_EQ(r.ReadSamplesDouble(v, 2, 4), 1);
  EXPECT_EQ(v[0], 11.0);
}

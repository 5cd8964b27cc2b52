// The conversion of data files to ".xls" text: the exact bytes of a small file, the options
// table, channels of different lengths, empty and damaged files, a file recorded by the
// recorder's own writer, and the output name.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "AcqFixture.h"
#include "DataFile.h"
#include "KdtFixture.h"
#include "TestWorld.h"
#include "TextConversion.h"

namespace {

// Two real channels at 1 ms: sample i of channel c is (c + 1) * i + 0.25.
kdt::Recording TwoChannels(std::int64_t frames, kdt::Org org = kdt::Org::Linear) {
  // The org argument changes only the storage layout, so one recording can be written in several
  // layouts with identical expected text. The interval of 0.001 gives the time column its step.
  kdt::Recording rec;
  rec.org = org;
  rec.fileCode = 7;
  rec.framesPerBlock = 1000;
  for (int c = 0; c < 2; ++c) {
    kdt::Channel ch;
    ch.name = c == 0 ? "Druck" : "Weg";
    ch.unit = c == 0 ? "bar" : "mm";
    ch.code = 7;
    ch.frames = frames;
    ch.interval = 0.001;
    rec.channels.push_back(ch);
  }
  // Quarters are exact in binary, so the expected texts carry no rounding from the source: channel
  // 1 at frame 2 is 2 * 2 + 0.25 = 4.25. The formula needs only the channel number, so tests may
  // shorten a channel or add hundreds without replacing it.
  rec.raw = [](int c, std::int64_t i) { return (c + 1) * static_cast<double>(i) + 0.25; };
  return rec;
}

std::string Write(const kdt::Recording& rec, const std::string& name = "rec.kdt") {
  const std::string path = qztest::MakeTempDir("conv") + "/" + name;
  // EXPECT and not ASSERT, because ASSERT_TRUE returns without a value and so does not compile in
  // a function that returns a string. After a failed write the path still goes back to the caller.
  EXPECT_TRUE(kdt::WriteKdt(path, rec));
  return path;
}

TEST(TextConversion, SmallFileByteForByte) {
  const std::string path = Write(TwoChannels(3));
  CTextConversionOptions o;
  o.nWidth = 8;
  o.nFraction = 2;
  o.bNames = o.bUnit = o.bXColumn = true;
  CTextConversionResult r;
  ASSERT_TRUE(ConvertDataFileToText(path, o, &r)) << r.strError;
  // Cutting four characters drops ".kdt", so this check relies on the default name given by Write.
  EXPECT_EQ(r.strOutput, path.substr(0, path.size() - 4) + ".xls");
  EXPECT_EQ(r.nFrames, 3);
  EXPECT_EQ(r.nWritten, 3);
  EXPECT_EQ(r.strError, "");
  // The X column is the frame number times 0.001. At two decimals the times 0.000, 0.001 and 0.002
  // all print as 0.00, which is why the first column does not move. The width of 8 pads the values
  // but not the quoted names.
  EXPECT_EQ(qztest::ReadFile(r.strOutput),
            "\"X\"\t\"Druck/bar\"\t\"Weg/mm\"\r\n"
            "    0.00\t    0.25\t    0.25\r\n"
            "    0.00\t    1.25\t    2.25\r\n"
            "    0.00\t    2.25\t    4.25\r\n");
}

TEST(TextConversion, OptionsShapeTheLines) {
  const std::string path = Write(TwoChannels(2));
  struct Case {
    const char* what;
    CTextConversionOptions o;
    const char* text;
  };
  // Each case starts from the default options with the padding switched off, then changes just
  // what it names. The first case changes nothing more and so pins the defaults: tab, fixed
  // notation, three decimals, no names, no X column.
  auto opts = [](auto set) {
    CTextConversionOptions o;
    o.nWidth = 0;
    set(o);
    return o;
  };
  const Case cases[] = {
      {"fixed, tab, nothing else", opts([](auto&) {}), "0.250\t0.250\r\n1.250\t2.250\r\n"},
      {"comma delimiter with decimal comma", opts([](auto& o) {
         // With a comma in both roles, "0,0,0,2,0,2" reads as time 0,0 and the values 0,2 and 0,2.
         // The value 0.25 lies exactly halfway at one decimal and goes to the even digit, giving
         // 0,2 and not 0,3.
         o.bTab = false;
         o.bDecimalComma = true;
         o.bXColumn = true;
         o.nFraction = 1;
       }),
       "0,0,0,2,0,2\r\n0,0,1,2,2,2\r\n"},
      {"exponential, names without unit", opts([](auto& o) {
         // "2.500E-01" has nine characters, so the width of 10 puts one space before each value,
         // also after the comma.
         o.bExponential = true;
         o.bNames = true;
         o.bTab = false;
         o.nWidth = 10;
       }),
       "\"Druck\",\"Weg\"\r\n 2.500E-01, 2.500E-01\r\n 1.250E+00, 2.250E+00\r\n"},
  };
  for (const Case& c : cases) {
    CTextConversionResult r;
    // All cases convert the same input and so write to the same output name. Comparing the whole
    // file also shows that a later, shorter text leaves nothing of the earlier one behind.
    ASSERT_TRUE(ConvertDataFileToText(path, c.o, &r)) << c.what << ": " << r.strError;
    EXPECT_EQ(qztest::ReadFile(r.strOutput), c.text) << c.what;
  }
}

// The values come out as printf's "%W.Ff" / "%W.FE" would write them, however wide.
TEST(TextConversion, ValuesAsPrintfWritesThem) {
  // The list aims at the edges of formatting: the sign of negative zero, a value near a rounding
  // boundary at three decimals, one that vanishes in fixed notation, and one with 301 digits
  // before the point.
  const double values[] = {0.0, -0.0, 0.0005, -1.5, 123456.789, 1e-300, -1e300,
                           // the time of a frame beyond 2^32 at 1 ms
                           static_cast<double>((std::int64_t{1} << 33) + 5) * 0.001};
  for (bool exponential : {false, true})
    for (int width : {0, 8, 12, 64})
      for (int fraction : {0, 3, 17})
        for (double v : values) {
          CTextConversionOptions o;
          o.bExponential = exponential;
          o.nWidth = width;
          o.nFraction = fraction;
          std::string line;
          AppendConvertedValue(line, v, o);
          // The longest text is -1e300 with 17 decimals: a sign, 301 digits, the point and 17
          // digits make 320 characters, so 512 never cuts the reference.
          std::vector<char> want(512);
          std::snprintf(want.data(), want.size(), exponential ? "%*.*E" : "%*.*f", width, fraction,
                        v);
          ASSERT_EQ(line, want.data()) << v << " width " << width << " fraction " << fraction;
        }
}

TEST(TextConversion, ShortestChannelEndsTheLinesAndLongLinesGrow) {
  kdt::Recording rec = TwoChannels(20000);
  rec.channels[1].frames = 9000;
  const std::string path = Write(rec);
  CTextConversionOptions o;
  CTextConversionResult r;
  ASSERT_TRUE(ConvertDataFileToText(path, o, &r));
  EXPECT_EQ(r.nFrames, 20000);
  // A line needs a value from both channels, so output ends with the 9000 frames of the shorter
  // one while nFrames still reports 20000.
  EXPECT_EQ(r.nWritten, 9000);
  const std::string text = qztest::ReadFile(r.strOutput);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9000);

  // 300 channels of 40 characters: lines of 12,000 characters come out whole.
  kdt::Recording wide = TwoChannels(3);
  // Channel 0 is copied until there are 300; the largest value, 300 * 2 + 0.25 = 600.25, still
  // fits a column of 40.
  wide.channels.resize(300, wide.channels[0]);
  const std::string widePath = Write(wide, "wide.kdt");
  o.nWidth = 40;
  ASSERT_TRUE(ConvertDataFileToText(widePath, o, &r));
  const std::string wideText = qztest::ReadFile(r.strOutput);
  // Each line holds 300 * 40 characters of values, 299 tabs and two characters of line end, which
  // is 300 * 41 + 1 = 12,301.
  EXPECT_EQ(wideText.size(), 3u * (300 * 41 + 1));
}

TEST(TextConversion, EmptyDamagedAndUnreadableFiles) {
  CTextConversionOptions o;
  o.bNames = true;
  CTextConversionResult r;
  // No frames is not an error: the conversion succeeds and the file holds the heading line alone.
  ASSERT_TRUE(ConvertDataFileToText(Write(TwoChannels(0)), o, &r));
  EXPECT_EQ(qztest::ReadFile(r.strOutput), "\"Druck\"\t\"Weg\"\r\n");

  // A run-length chain that loops back after ten samples of 100: those ten are written,
  // the stop is told.
  const std::string dir = qztest::MakeTempDir("damaged");
  const std::string run = std::string("\x05") + kdt::Le16(7);
  // The first block takes 2 + 4 + 3 = 9 bytes from offset 32 and names 41 as its successor; the
  // block at 41 names 32 again. Each holds one run of five sevens, so a reader gets ten samples
  // before it meets a block for the second time.
  const std::string data = kdt::Le16(1) + kdt::Le32(41) + run + kdt::Le16(1) + kdt::Le32(32) + run;
  const std::string header =
      "beginheader:\r\ntyp:int16\r\norg:compress1\r\nendheader:\r\n"
      "beginchannel:\r\nname:Loop\r\nchannel_offset:32\r\nframes:100\r\nendchannel:\r\n";
  const std::string cut = dir + "/loop.kdt";
  ASSERT_TRUE(qztest::WriteFile(
      cut, kdt::LeadBlock(32 + static_cast<std::int64_t>(data.size())) + data + header));
  o.nWidth = 0;
  o.nFraction = 0;
  ASSERT_TRUE(ConvertDataFileToText(cut, o, &r));
  EXPECT_EQ(r.nFrames, 100);
  EXPECT_EQ(r.nWritten, 10);
  EXPECT_FALSE(r.strError.empty());
  std::string want = "\"Loop\"\r\n";
  for (int i = 0; i < 10; ++i) want += "7\r\n";
  EXPECT_EQ(qztest::ReadFile(r.strOutput), want);

  // Missing, or not a data file: nothing is written, the reason is given.
  EXPECT_FALSE(ConvertDataFileToText(dir + "/missing.kdt", o, &r));
  EXPECT_FALSE(r.strError.empty());
  EXPECT_FALSE(std::ifstream(dir + "/missing.xls").good());
  const std::string junk = dir + "/junk.kdt";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the conversion opens it.
  std::ofstream(junk, std::ios::binary) << "not a data file";
  EXPECT_FALSE(ConvertDataFileToText(junk, o, &r));
  EXPECT_FALSE(std::ifstream(dir + "/junk.xls").good());

  // A file already named ".xls" opens (with no channels) but is never its own output.
  const std::string keep = dir + "/keep.xls";
  ASSERT_TRUE(qztest::WriteFile(keep, "kept"));
  EXPECT_FALSE(ConvertDataFileToText(keep, o, &r));
  EXPECT_EQ(qztest::ReadFile(keep), "kept");
}

TEST(TextConversion, OutputNameReplacesTheExtensionOfTheNameOnly) {
  // Only a dot after the last slash or backslash counts. Searching the whole path would turn
  // "/data/run.1/probe" into "/data/run.xls", a file in another directory.
  EXPECT_EQ(TextConversionOutputName("/data/run.1/probe.kdt"), "/data/run.1/probe.xls");
  EXPECT_EQ(TextConversionOutputName("/data/run.1/probe"), "/data/run.1/probe.xls");
  EXPECT_EQ(TextConversionOutputName("c:\\mess.v2\\probe"), "c:\\mess.v2\\probe.xls");
  EXPECT_EQ(TextConversionOutputName("probe.a.kdt"), "probe.a.xls");
}

TEST(TextConversion, RecordedFileConvertsItsValues) {
  const kdt::WrittenFile file = qzacq::WriterSource(kdt::Org::Block, qztest::MakeTempDir("rec"));
  ASSERT_TRUE(file.error.empty()) << file.error;
  CTextConversionOptions o;
  o.bExponential = true;
  o.nFraction = 9;
  o.nWidth = 0;
  o.bXColumn = true;
  CTextConversionResult r;
  ASSERT_TRUE(ConvertDataFileToText(file.path, o, &r)) << r.strError;
  // Binary mode keeps the carriage return on every platform; getline removes only the newline, so
  // each line must still end in '\r'.
  std::ifstream in(r.strOutput, std::ios::binary);
  std::string line;
  std::int64_t frame = 0;
  std::int64_t shortest = file.channels.front().frames;
  for (const auto& e : file.channels) shortest = std::min(shortest, e.frames);
  while (std::getline(in, line)) {
    ASSERT_EQ(line.back(), '\r');
    std::string want;
    // The expected text uses the same formatting function as the conversion, so this loop checks
    // the values, their order and the time column. The digits themselves are compared with printf
    // in ValuesAsPrintfWritesThem.
    AppendConvertedValue(want, static_cast<double>(frame) * file.channels[0].interval, o);
    for (const auto& e : file.channels) {
      want += '\t';
      AppendConvertedValue(want, e.value(frame), o);
    }
    ASSERT_EQ(line, want + "\r") << "frame " << frame;
    ++frame;
  }
  // The loop also ends quietly on a file that is too short, so the count of lines has to be
  // checked afterwards.
  EXPECT_EQ(frame, shortest);
  EXPECT_EQ(r.nWritten, shortest);
}

}  // namespace

// imc FAMOS files and "dcf" files written by the fixture, read back channel by channel in
// steps and at random places; damaged files refused with a reason.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "DataFile.h"
#include "FormatWriters.h"
#include "ReadBack.h"
#include "TestWorld.h"

namespace {

// Channel numbers follow the order in MakeFamos: 3 is the digital channel, 2 the float one, 0 and
// 1 hold 16-bit words. The words wrap and stay within -32768 to 32767; channel 0 starts at -32768
// and channel 1 at -27768.
double FamosValue(int ch, std::int64_t i) {
  // The two divisions give runs of uneven length, 0 0 0 1 1 1 0 1 1 0 and so on, so a shift by a
  // few samples is noticed.
  if (ch == 3) return static_cast<double>((i / 3 + i / 7) % 2);  // bits
  return ch == 2 ? std::sin(0.002 * static_cast<double>(i)) * 250.0
                 : static_cast<double>((i * 53 + ch * 5000) % 65536 - 32768);
}

vendorfmt::FamosFile MakeFamos() {
  vendorfmt::FamosFile f;
  // The comma inside the second name is deliberate: commas also separate the fields of a key, so
  // the reader cannot simply split at them.
  f.groups = {{1, "Motor"}, {2, "Axle, rear"}};
  f.extraKeys = {"|NO,1,20,0,7,Testing,0,;", "|CT,1,18,0,4,Info,4,Text,0,;"};
  vendorfmt::FamosChannel a;
  a.name = "Speed";
  a.group = 1;
  a.unit = "1/min";
  a.format = 4;
  a.factor = 0.25;
  a.offset = 100.0;
  a.frames = 20000;
  a.gap = 24;
  vendorfmt::FamosChannel b;
  b.name = "Load";
  b.group = 2;
  b.format = 3;
  b.factor = 0.001;
  b.offset = -5.0;
  b.frames = 17000;
  b.dx = 0.002;
  vendorfmt::FamosChannel c;
  c.name = "Torque";
  c.format = 7;
  c.factor = 3.0;  // not applied to floats
  c.frames = 12345;
  c.dx = 0.0;  // no "CD" key: the interval of the key before
  vendorfmt::FamosChannel d;
  d.name = "Switch";
  d.format = 3;
  // The number format is the same as that of "Load"; this flag alone makes the reader report
  // scDigital instead of scUInt16.
  d.digital = true;
  d.frames = 9000;
  f.channels = {a, b, c, d};
  f.lead = 40;
  f.raw = FamosValue;
  return f;
}

TEST(Famos, ReadsBackInStepsAndAtRandom) {
  const vendorfmt::FamosFile f = MakeFamos();
  const std::string path =
      vendorfmt::WriteIn(qztest::MakeTempDir("famos"), "m.RAW", vendorfmt::BuildFamos(f));
  CDataFile r;
  ASSERT_TRUE(r.Open(path, CDataFile::kReadFlags)) << r.GetLastError() << r.GetUserMessage();
  EXPECT_EQ(r.GetFileType(), CDataFile::ftFamos);
  ASSERT_EQ(r.GetChannelCount(), 4);
  // The group's name and an underscore come before the channel's name; "Torque" has no group and
  // stays bare.
  EXPECT_EQ(r.GetChannelName(0), "Motor_Speed");
  EXPECT_EQ(r.GetChannelName(1), "Axle, rear_Load");
  EXPECT_EQ(r.GetChannelName(2), "Torque");
  EXPECT_EQ(r.GetChannelUnit(0), "1/min");
  // Channel 2 writes no interval of its own and takes the 0.002 of channel 1. Channels 0 and 3
  // leave dx at its default.
  const double intervals[] = {0.001, 0.002, 0.002, 0.001};
  for (int ch = 0; ch < 4; ++ch) {
    EXPECT_EQ(r.GetFrameCount(ch), f.channels[static_cast<std::size_t>(ch)].frames);
    EXPECT_EQ(r.GetSampleInterval(ch), intervals[ch]) << ch;
  }
  EXPECT_EQ(r.GetChannel(0)->nSampleCode, CDataFile::scInt16);
  EXPECT_EQ(r.GetChannel(1)->nSampleCode, CDataFile::scUInt16);
  EXPECT_EQ(r.GetChannel(2)->nSampleCode, CDataFile::scReal);
  EXPECT_EQ(r.GetChannel(3)->nSampleCode, CDataFile::scDigital);
  auto want = [&](int ch, std::int64_t i) { return vendorfmt::ExpectedFamos(f, ch, i); };
  // The channels have 20000, 17000, 12345 and 9000 frames, so they run out at different steps.
  EXPECT_TRUE(vendorfmt::ReadInSteps(r, want, 8192));
  EXPECT_TRUE(vendorfmt::ReadInSteps(r, want, 1001));
  EXPECT_TRUE(vendorfmt::ReadAtRandom(r, want, 17));
}

// A buffer at 1000 with its first sample 24 bytes in and 2000 bytes of 2-byte values.
TEST(Famos, BufferOffsets) {
  vendorfmt::FamosFile f;
  vendorfmt::FamosChannel a;
  a.frames = 1000;
  a.gap = 24;
  f.channels = {a};
  f.lead = 1000;
  f.raw = [](int, std::int64_t i) { return static_cast<double>(i); };
  const std::string bytes = vendorfmt::BuildFamos(f);
  CDataFile r;
  ASSERT_TRUE(r.Open(vendorfmt::WriteIn(qztest::MakeTempDir("famos"), "b.raw", bytes),
                     CDataFile::kReadFlags))
      << r.GetLastError();
  // "|CS,1,<length>,1," and then the data section.
  const std::size_t length = bytes.find("|CS,1,") + 6;
  // The search starts at the length and so cannot match the ",1," in front of it. The 3 characters
  // skipped end with the section's index, and section is the first data byte.
  const std::size_t section = bytes.find(",1,", length) + 3;
  // 1000 bytes before the buffer and 24 inside it make 1024.
  EXPECT_EQ(r.GetChannel(0)->nDataOffset, static_cast<std::int64_t>(section) + 1024);
  EXPECT_EQ(r.GetFrameCount(0), 1000);
  double v[3];
  // The read ends with the very last value, which a wrong offset or a count short of 1000 would
  // miss.
  r.SeekSample(997, 0);
  ASSERT_EQ(r.ReadSamplesDouble(v, 0, 3), 3);
  EXPECT_EQ(v[2], 999.0);
}

// Keys that break the rules: "Error: " and the key text is the message, and Open fails.
TEST(FamosDamage, KeysThatBreakTheRules) {
  const std::string dir = qztest::MakeTempDir("famosdamage");
  struct Case {
    const char* what;
    const char* from;
    const char* to;
    bool shown;
  };
  // In the CP key the fields 2 and 4 are the bytes per value and the number format; format 4 needs
  // 2 bytes, so 4 bytes are refused as well. shown tells whether the user must get a message; the
  // other rows only need a reason in GetLastError.
  const Case cases[] = {
      {"number format 6", "|CP,1,16,1,2,4,", "|CP,1,16,1,2,6,", true},
      {"bytes per value 3", "|CP,1,16,1,2,4,", "|CP,1,16,1,3,4,", true},
      {"width of another format", "|CP,1,16,1,2,4,", "|CP,1,16,1,4,4,", true},
      {"second component", "|CC,1,3,1,1;", "|CC,1,3,2,1;", true},
      {"version 2 of CP", "|CP,1,16,", "|CP,2,16,", true},
      {"two buffers", "|Cb,1,", "|Cb,1,", true},  // replaced below
      {"length beyond the file", "|CG,1,5,", "|CG,1,999999999,", false},
      {"negative length", "|CG,1,5,", "|CG,1,-5,", true},
      {"no data section", "|CS,", "|XS,", false},
  };
  vendorfmt::FamosFile f;
  vendorfmt::FamosChannel a;
  a.frames = 50;
  f.channels = {a};
  f.raw = [](int, std::int64_t i) { return static_cast<double>(i); };
  const std::string good = vendorfmt::BuildFamos(f);
  CDataFile r;
  // The unchanged file has to open first; otherwise the refusals below would prove nothing about
  // the changed keys.
  ASSERT_TRUE(r.Open(vendorfmt::WriteIn(dir, "good.raw", good), CDataFile::kReadFlags))
      << r.GetUserMessage();
  for (const Case& c : cases) {
    std::string s = good;
    const std::size_t at = s.find(c.from);
    // If the fixture's text no longer contains the pattern, the case stops here; replace at npos
    // would throw.
    ASSERT_NE(at, std::string::npos) << c.what;
    if (std::string(c.what) == "two buffers") {
      // at + 4 is the version. The inner search finds the comma behind it, the outer one the comma
      // behind the length, and the next character is the number of buffers. It is changed from 1
      // to 2 in place, so the key's length still fits.
      const std::size_t fields = s.find(',', s.find(',', at + 4) + 1) + 1;
      s[fields] = '2';
    } else {
      s.replace(at, std::strlen(c.from), c.to);
    }
    EXPECT_FALSE(r.Open(vendorfmt::WriteIn(dir, "bad.raw", s), CDataFile::kReadFlags)) << c.what;
    EXPECT_FALSE(r.GetLastError().empty()) << c.what;
    if (c.shown) {
      // rfind from position 0 can only match at the start, so this tests for a prefix.
      EXPECT_EQ(r.GetUserMessage().rfind("Error: ", 0), 0u) << c.what << ": " << r.GetUserMessage();
    }
  }
}

// Keys in an order no writer uses, counts beyond the file and the tables.
TEST(FamosDamage, OrderCountsAndOffsets) {
  const std::string dir = qztest::MakeTempDir("famosdamage");
  const std::string head = "|CF,2,1,1;|CK,1,3,1,1;";
  const std::string cc = vendorfmt::FamosKey("CC", 1, "1,1");
  const std::string cp = vendorfmt::FamosKey("CP", 1, "1,2,4,16,0,0,1,0");
  // a is the buffer's offset in the data section, b the offset of the first sample in the buffer
  // and c the number of sample bytes; the buffer's length stays at 100.
  auto cb = [](const std::string& a, const std::string& b, const std::string& c) {
    return vendorfmt::FamosKey("Cb", 1, "1,0,1,1," + a + ",100," + b + "," + c + ",0,0,0,0");
  };
  // The section holds 100 bytes behind its index, which is room for 50 values of 2 bytes.
  const std::string cs = vendorfmt::FamosKey("CS", 1, "1," + std::string(100, 'x'));
  struct Case {
    const char* what;
    std::string file;
  };
  std::string many = head;
  // A channel key alone is enough to add a channel, so repeating it fills the table.
  for (int i = 0; i < 4097; ++i) many += cc;
  // 102 bytes is just one value more than the section holds. The two offsets of
  // 9000000000000000000 each fit into 64 signed bits, but their sum does not, so a plain addition
  // would overflow before any comparison with the file size.
  const Case cases[] = {
      {"buffer before CP", head + cc + cb("0", "0", "100") + cp + cs},
      {"CP before any channel", head + cp + cc + cb("0", "0", "100") + cs},
      {"samples beyond the file", head + cc + cp + cb("0", "0", "102") + cs},
      {"buffer offset beyond the file",
       head + cc + cp + cb("9000000000000000000", "9000000000000000000", "2") + cs},
      {"negative offset", head + cc + cp + cb("-10", "0", "2") + cs},
      {"more channels than the table", many + cs},
      {"data section without its index", head + cc + cp + cb("0", "0", "2") + "|CS,1,100,"},
  };
  CDataFile r;
  // The same keys in the right order open, so the cases below fail for their order or their
  // numbers and not for the keys themselves.
  ASSERT_TRUE(r.Open(vendorfmt::WriteIn(dir, "ok.raw", head + cc + cp + cb("0", "0", "100") + cs),
                     CDataFile::kReadFlags))
      << r.GetUserMessage();
  EXPECT_EQ(r.GetFrameCount(0), 50);
  for (const Case& c : cases) {
    EXPECT_FALSE(r.Open(vendorfmt::WriteIn(dir, "bad.raw", c.file), CDataFile::kReadFlags))
        << c.what;
    EXPECT_FALSE(r.GetLastError().empty()) << c.what;
  }
}

TEST(FamosDamage, CutShortAndRandomDamage) {
  const std::string dir = qztest::MakeTempDir("famosdamage");
  vendorfmt::FamosFile f = MakeFamos();
  // Shortened to 200, 170, 123 and 90 frames before building, since the loop below writes and
  // opens a file for every third length.
  for (auto& c : f.channels) c.frames /= 100;
  const std::string full = vendorfmt::BuildFamos(f);
  const std::size_t section = full.find("|CS");
  CDataFile r;
  for (std::size_t length = 0; length < full.size(); length += 3) {
    ASSERT_TRUE(
        vendorfmt::OpensSafely(r, vendorfmt::WriteIn(dir, "cut.raw", full.substr(0, length))))
        << length;
    // Up to here the head of the data section is incomplete, so nothing may open. Behind it the
    // outcome is left open, and OpensSafely alone decides.
    if (length <= section + 10) {
      EXPECT_FALSE(r.IsOpen()) << "cut at " << length;
    }
  }
  std::mt19937 rng(21);
  for (int round = 0; round < 500; ++round) {
    std::string s = full;
    // The damage stays in front of the data section and uses digits, separators and letters of key
    // names, so the text still resembles keys and gets further into the parser than random bytes
    // would.
    for (int k = 0; k < 3; ++k) s[rng() % section] = "0123456789,;|-CPb"[rng() % 17];
    ASSERT_TRUE(vendorfmt::OpensSafely(r, vendorfmt::WriteIn(dir, "random.raw", s))) << round;
  }
}

// ---- dcf -------------------------------------------------------------------------------------

double DcfValue(int ch, std::int64_t i) {
  // Channel 0 holds 16-bit words that wrap within -32768 to 32767. The others get a cosine with
  // amplitude 1000 * ch, so channels 1 and 3 cannot be confused.
  return ch == 0 ? static_cast<double>((i * 71) % 65536 - 32768)
                 : std::cos(0.003 * static_cast<double>(i)) * 1e3 * ch;
}

std::vector<vendorfmt::DcfChannel> MakeDcf() {
  vendorfmt::DcfChannel a;
  a.name = "Pressure front left";
  a.unit = "bar";
  a.type = 2;
  a.interval = 1e-4;
  a.ampli = 0.01;
  a.offset = 2.5;
  a.frames = 20000;
  vendorfmt::DcfChannel b;
  // Long texts in both fields, which have to come back without losing a character.
  b.name = std::string(31, 'N');
  b.unit = std::string(15, 'u');
  b.type = 4;
  // The nearest float is about 0.00100000005. The reader has to deliver 0.001 itself, since the
  // test compares with EXPECT_EQ.
  b.interval = static_cast<float>(0.001);  // a float's interval, read back with 7 digits
  b.frames = 15000;
  vendorfmt::DcfChannel c;
  c.name = "Empty";
  // An empty channel between filled ones: it must keep its index 2, and the reader must still find
  // the record of "Doubles" behind it.
  c.frames = 0;
  vendorfmt::DcfChannel d;
  d.name = "Doubles";
  d.type = 5;
  d.interval = 0.5;
  d.frames = 9999;
  return {a, b, c, d};
}

TEST(Dcf, ReadsBackInStepsAndAtRandom) {
  const auto channels = MakeDcf();
  // Without the end record the end of the file closes the list of channels; both forms must give
  // the same four.
  for (bool endRecord : {true, false}) {
    const std::string path = vendorfmt::WriteIn(qztest::MakeTempDir("dcf"), "x.dcf",
                                                vendorfmt::BuildDcf(channels, DcfValue, endRecord));
    CDataFile r;
    ASSERT_TRUE(r.Open(path, CDataFile::kReadFlags)) << r.GetLastError();
    EXPECT_EQ(r.GetFileType(), CDataFile::ftDcf);
    ASSERT_EQ(r.GetChannelCount(), 4);
    EXPECT_EQ(r.GetChannelName(0), "Pressure front left");
    EXPECT_EQ(r.GetChannelName(1), std::string(31, 'N'));
    EXPECT_EQ(r.GetChannelUnit(1), std::string(15, 'u'));
    EXPECT_EQ(r.GetSampleInterval(0), 1e-4);
    EXPECT_EQ(r.GetSampleInterval(1), 0.001);
    EXPECT_EQ(r.GetFrameCount(2), 0);
    auto want = [&](int ch, std::int64_t i) {
      return vendorfmt::ExpectedDcf(channels[static_cast<std::size_t>(ch)], ch, i, DcfValue);
    };
    EXPECT_TRUE(vendorfmt::ReadInSteps(r, want, 8192));
    EXPECT_TRUE(vendorfmt::ReadAtRandom(r, want, 23));
  }
}

TEST(DcfDamage, RefusedFiles) {
  const std::string dir = qztest::MakeTempDir("dcfdamage");
  const std::string good = vendorfmt::BuildDcf(MakeDcf(), DcfValue);
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  };
  // 8 bytes of lead, a record of 112 and 20000 samples of 2 bytes put it at 40120. The offsets in
  // the cases count from here: the size is at 4, the value type at 8.
  const std::size_t second = 8 + 112 + 20000 * 2;  // the record of channel 2
  // The size includes the record itself, so 111 is one below the smallest valid value. The last
  // case leaves 100 of the 40000 sample bytes of channel 1, which is refused, unlike a cut behind
  // complete samples.
  const Case cases[] = {
      {"short lead", [](std::string& s) { s.resize(6); }},
      {"wrong signature", [](std::string& s) { s[0] = 'X'; }},
      {"value type 3", [&](std::string& s) { s.replace(second + 8, 2, vendorfmt::Le16(3)); }},
      {"size below the record",
       [&](std::string& s) { s.replace(second + 4, 4, vendorfmt::Le32(111)); }},
      {"samples beyond the file",
       [&](std::string& s) { s.replace(second + 4, 4, vendorfmt::Le32(0xFFFFFFF0u)); }},
      {"cut inside the samples", [](std::string& s) { s.resize(8 + 112 + 100); }},
  };
  CDataFile r;
  for (const Case& c : cases) {
    std::string s = good;
    c.damage(s);
    EXPECT_FALSE(r.Open(vendorfmt::WriteIn(dir, "bad.dcf", s), CDataFile::kReadFlags)) << c.what;
    EXPECT_FALSE(r.GetLastError().empty()) << c.what;
  }
  // A file that ends behind a channel's samples has the channels before.
  ASSERT_TRUE(r.Open(vendorfmt::WriteIn(dir, "end.dcf", good.substr(0, second + 50)),
                     CDataFile::kReadFlags));
  // 50 bytes of the second record are left, too few for its 112. They end the list without an
  // error, and the first channel stays readable.
  EXPECT_EQ(r.GetChannelCount(), 1);
  std::mt19937 rng(29);
  for (int round = 0; round < 300; ++round) {
    std::string s = good;
    // Hits bytes 8 to 119, the record of the first channel; the signature in front stays intact,
    // so the damaged record is actually parsed.
    for (int k = 0; k < 3; ++k) s[8 + rng() % 112] = static_cast<char>(rng());
    ASSERT_TRUE(vendorfmt::OpensSafely(r, vendorfmt::WriteIn(dir, "random.dcf", s))) << round;
  }
}

}  // namespace

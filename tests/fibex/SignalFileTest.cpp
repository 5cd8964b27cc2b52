// FIBEX signal files (".kfs") through the data-file reader, end to end: the writer of
// tests/support/kfs records frames of both hand-written descriptions, and every channel read
// as the conversion reads it (and in other steps, at seeks, as floats) must give what the
// writer encoded. Damaged headers fail Open with a reason; damaged texts and records give
// what can be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "DataFile.h"
#include "FibexTestData.h"
#include "KfsWriter.h"
#include "TestWorld.h"

namespace {

using kfs::FrameCode;
using kfs::SignalCode;

// Which frame and signal of the recording each channel must carry; -1: none (zeros).
struct Source {
  int frame, signal;
};

struct Case {
  const char* what;
  kfs::Recording recording;
  std::vector<std::string> names, units;
  std::vector<Source> sources;
};

// The first cluster of the FIBEX 2 description: frames in slot 5, in slot 9 (the second
// slot of its triggering, cycles 1, 3, ...) and in slot 12 (every cycle, the PDU at byte 2).
Case Fibex2Case() {
  Case c;
  c.what = "FIBEX 2";
  kfs::Recording& r = c.recording;
  r.fibex = fibextest::Fixture("Fibex2.xml");
  FrameCode wheels{5, 0, 1, 8, true, {}};
  wheels.signals = {{0, 16, false, false, 0.5, 0}, {16, 8, false, true, 1, -40}, {24, 1}};
  FrameCode drive{9, 1, 2, 8, true, {}};
  drive.signals = {
      {11, 12, true, true, 0.25, 0}, {40, 8, true, false, 0.4, 0}, {16, 20, false, true, 0.01, 0}};
  FrameCode counters{12, 0, 0, 24, true, {}};
  counters.signals = {{16, 32}, {48, 64}, {148, 24, true, true, 0.001, 1}};
  FrameCode doors{20, 3, 4, 4, true, {{2, 3}}};  // another cluster's
  r.frames = {wheels, drive, counters, doors};
  c.names = {"Speed", "Temp", "Flag", "Torque", "Level", "Accel", "Count", "Big", "Pressure"};
  c.units = {"km/h",
             "\xB0"
             "C",
             "",
             "Nm",
             "%",
             "m/s\xB2",
             "",
             "",
             "bar"};
  c.sources = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}};
  return c;
}

// Every signal of the FIBEX 3 description: the wheel PDU in slot 3 (even cycles), in slot 4
// (odd cycles) and as CAN frame 291; the voltage PDU in slot 3; the rpm PDU in slot 6.
Case Fibex3Case() {
  Case c;
  c.what = "FIBEX 3";
  kfs::Recording& r = c.recording;
  r.fibex = fibextest::Fixture("Fibex3.xml");
  FrameCode f1{3, 0, 2, 8, true, {}};
  f1.signals = {
      {0, 16, false, false, 0.01, 0}, {16, 4, false, true}, {40, 16, true, true, 0.001, 12}};
  FrameCode f2{4, 1, 2, 8, true, {}};
  f2.signals = {{16, 16, false, false, 0.01, 0}, {32, 4, false, true}};
  FrameCode can = f2;
  can.slot = 291;
  can.repetition = 0;
  FrameCode f3{6, 0, 0, 4, true, {{8, 16, false, false, 0.25, 0}}};
  r.frames = {f1, f2, can, f3};
  c.names = {"Wheel",   "Wheel", "Wheel",  "Gear",        "Gear", "Gear",
             "Voltage", "Rpm",   "NoCode", "Untriggered", "Lost"};
  c.units = {"1/s", "1/s", "1/s", "", "", "", "V", "1/min", "", "", "1/min"};
  c.sources = {{0, 0}, {1, 0}, {2, 0},  {0, 1},  {1, 1}, {2, 1},
               {0, 2}, {3, 0}, {-1, 0}, {-1, 0}, {-1, 0}};
  return c;
}

std::vector<Case> Cases() {
  std::vector<Case> cases = {Fibex2Case(), Fibex3Case()};
  for (Case& c : cases) {
    c.recording.cycles = 9000;  // more than one step of 8,192 samples
    c.recording.gaps = {2000, 1000, 25000, 19000, 2000};
  }
  return cases;
}

std::vector<double> Expected(const Case& c, const kfs::Written& w, int channel) {
  const Source s = c.sources[static_cast<std::size_t>(channel)];
  if (s.frame < 0) return std::vector<double>(static_cast<std::size_t>(w.samples), 0.0);
  return w.values[static_cast<std::size_t>(s.frame)][static_cast<std::size_t>(s.signal)];
}

std::string WriteTemp(const std::string& name, const std::string& bytes) {
  static const std::string dir = qztest::MakeTempDir("kfs");
  const std::string path = dir + "/" + name;
  EXPECT_TRUE(qztest::WriteFile(path, bytes));
  return path;
}

TEST(SignalFile, ConversionReadsWhatTheWriterEncoded) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    const kfs::Written w = kfs::BuildKfs(c.recording);
    ASSERT_GT(w.samples, 8192);
    CDataFile r;
    ASSERT_TRUE(r.Open(WriteTemp("conv.KFS", w.bytes), CDataFile::kReadFlags)) << r.GetLastError();
    EXPECT_EQ(r.GetFileType(), CDataFile::ftSignalList);
    EXPECT_TRUE(r.GetUserMessage().empty()) << r.GetUserMessage();
    const int n = r.GetChannelCount();
    ASSERT_EQ(n, static_cast<int>(c.names.size()));
    EXPECT_EQ(r.GetHeader().nSampleCode, CDataFile::scInt16);
    for (int ch = 0; ch < n; ++ch) {
      EXPECT_EQ(r.GetChannelName(ch), c.names[static_cast<std::size_t>(ch)]);
      EXPECT_EQ(r.GetChannelUnit(ch), c.units[static_cast<std::size_t>(ch)]);
      EXPECT_EQ(r.GetFrameCount(ch), w.samples);
      EXPECT_DOUBLE_EQ(r.GetSampleInterval(ch), 0.001);
    }
    if (std::string(c.what) == "FIBEX 2") {
      EXPECT_EQ(r.GetChannelMnr(1), "Oil & water");
    }

    // The conversion: channel 0 placed, every channel read in steps of 8,192.
    std::vector<std::vector<double>> got(static_cast<std::size_t>(n));
    std::vector<double> buffer(8192);
    for (std::int64_t pos = 0;; pos += 8192) {
      r.SeekSample(pos, 0);
      int least = 8192;
      for (int ch = 0; ch < n; ++ch) {
        const int k = r.ReadSamplesDouble(buffer.data(), ch, 8192);
        least = std::min(least, k);
        got[static_cast<std::size_t>(ch)].insert(got[static_cast<std::size_t>(ch)].end(),
                                                 buffer.begin(), buffer.begin() + k);
      }
      if (least < 8192) break;
    }
    for (int ch = 0; ch < n; ++ch)
      EXPECT_EQ(got[static_cast<std::size_t>(ch)], Expected(c, w, ch)) << "channel " << ch;
  }
}

TEST(SignalFile, StepsSeeksAndFloats) {
  std::mt19937 random(7);
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    const kfs::Written w = kfs::BuildKfs(c.recording);
    CDataFile r;
    ASSERT_TRUE(r.Open(WriteTemp("steps.kfs", w.bytes), CDataFile::kReadFlags)) << r.GetLastError();
    const int n = r.GetChannelCount();
    // Steps of 7 keep the samples of a time record beyond the count for the next read;
    // channels in turn, each going on where its own last read ended.
    std::vector<std::vector<double>> got(static_cast<std::size_t>(n));
    double piece[7];
    for (bool more = true; more;) {
      more = false;
      for (int ch = 0; ch < n; ++ch) {
        const int k = r.ReadSamplesDouble(piece, ch, 7);
        got[static_cast<std::size_t>(ch)].insert(got[static_cast<std::size_t>(ch)].end(), piece,
                                                 piece + k);
        more = more || k > 0;
      }
    }
    for (int ch = 0; ch < n; ++ch) EXPECT_EQ(got[static_cast<std::size_t>(ch)], Expected(c, w, ch));

    // Seeks anywhere, back and forth, per channel; floats; bits of the integer value.
    std::vector<float> floats(500);
    std::vector<double> bits(500);
    for (int i = 0; i < 60; ++i) {
      const int ch = static_cast<int>(random() % static_cast<unsigned>(n));
      const std::int64_t at =
          static_cast<std::int64_t>(random() % static_cast<unsigned>(w.samples));
      const std::vector<double> want = Expected(c, w, ch);
      r.SeekSample(at, ch);
      const int k = r.ReadSamplesFloat(floats.data(), ch, 500);
      ASSERT_EQ(k, static_cast<int>(std::min<std::int64_t>(500, w.samples - at)));
      for (int j = 0; j < k; ++j)
        ASSERT_EQ(floats[static_cast<std::size_t>(j)],
                  static_cast<float>(want[static_cast<std::size_t>(at + j)]))
            << "channel " << ch << " at " << at + j;
      r.SeekSample(at, ch);
      ASSERT_EQ(r.ReadSamplesDouble(bits.data(), ch, k, 1), k);
      for (int j = 0; j < k; ++j) {
        const auto v = static_cast<std::int64_t>(want[static_cast<std::size_t>(at + j)]);
        ASSERT_EQ(bits[static_cast<std::size_t>(j)], (v >> 1 & 1) ? 1.0 : 0.0);
      }
    }
    r.SeekSample(w.samples, 0);
    EXPECT_EQ(r.ReadSamplesDouble(bits.data(), 0, 10), 0);
  }
}

// A recording with one signal of one frame, written piece by piece.
struct Small {
  std::string fibex = fibextest::Fixture("Fibex2.xml");
  std::int32_t textAt = 560;
  std::string between;  // bytes between the header and the text
  std::string after;    // bytes between the text and the records
  std::string records;

  std::string Bytes(std::int64_t samples) const {
    const std::int64_t recordsAt =
        560 + static_cast<std::int64_t>(between.size() + fibex.size() + after.size());
    return kfs::KfsHeader(recordsAt, 0.002, samples, textAt,
                          static_cast<std::uint32_t>(fibex.size())) +
           between + fibex + after + records;
  }
};

std::string Speed(int raw) {
  std::string p(8, '\0');
  p[0] = static_cast<char>(raw & 0xFF);
  p[1] = static_cast<char>(raw >> 8 & 0xFF);
  return p;
}

TEST(SignalFile, TimeRecordsGiveSamplesByTheirDistance) {
  Small s;
  s.between = std::string(40, 'x');  // the text at 600
  s.textAt = 600;
  s.after = "</not-xml>";
  // Distances 2,000 (2 samples), 1,000 (1), 25,000 (1), 19,999 (20), 1,500 (1), 1,501 (1)
  // and a counter that wraps (2,000 again).
  s.records = kfs::KfsRecord(1, 0, 0, 5, Speed(10)) + kfs::KfsRecord(3, 0, 2000, 0, "") +
              kfs::KfsRecord(1, 1, 0, 5, Speed(20)) + kfs::KfsRecord(3, 1, 3000, 0, "") +
              kfs::KfsRecord(3, 2, 28000, 0, "") + kfs::KfsRecord(1, 3, 0, 5, Speed(30)) +
              kfs::KfsRecord(3, 3, 47999, 0, "") + kfs::KfsRecord(3, 4, 49499, 0, "") +
              kfs::KfsRecord(3, 5, 51000, 0, "") + kfs::KfsRecord(3, 6, 0xFFFFFC00u, 0, "") +
              kfs::KfsRecord(1, 7, 0, 5, Speed(40)) + kfs::KfsRecord(3, 7, 1104, 0, "");
  std::vector<double> want = {5, 5, 10, 10};
  want.insert(want.end(), 20, 15);
  want.insert(want.end(), {15, 15, 15, 20, 20});
  CDataFile r;
  ASSERT_TRUE(r.Open(WriteTemp("distance.kfs", s.Bytes(static_cast<std::int64_t>(want.size()))),
                     CDataFile::kReadFlags))
      << r.GetLastError();
  ASSERT_EQ(r.GetChannelCount(), 9);
  EXPECT_DOUBLE_EQ(r.GetSampleInterval(0), 0.002);
  std::vector<double> got(40);
  ASSERT_EQ(r.ReadSamplesDouble(got.data(), 0, 40), static_cast<int>(want.size()));
  got.resize(want.size());
  EXPECT_EQ(got, want);

  // The samples the header does not count are not read; a record cut by the end of the
  // file ends the recording.
  const std::string cut = s.Bytes(100).substr(0, s.Bytes(100).size() - 4);
  ASSERT_TRUE(r.Open(WriteTemp("cut.kfs", cut), CDataFile::kReadFlags));
  std::vector<double> all(100);
  EXPECT_EQ(r.ReadSamplesDouble(all.data(), 0, 100), 27);
  ASSERT_TRUE(r.Open(WriteTemp("fewer.kfs", s.Bytes(3)), CDataFile::kReadFlags));
  EXPECT_EQ(r.ReadSamplesDouble(all.data(), 0, 100), 3);
}

TEST(SignalFile, DamagedHeadersFailWithAReason) {
  const Small s;
  const std::string good = s.Bytes(10);
  auto spoilt = [&](std::size_t at, const void* value, std::size_t n) {
    std::string b = good;
    std::memcpy(&b[at], value, n);
    return b;
  };
  const std::int64_t farAway = 1ll << 40, negative = -1;
  const std::int32_t textBefore = -5, textBeyond = static_cast<std::int32_t>(good.size());
  const std::uint32_t huge = 0xFFFFFFFFu, tooLong = 64u * 1024 * 1024 + 1,
                      pastEnd = static_cast<std::uint32_t>(good.size());
  struct Damage {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  const Damage damages[] = {
      {"shorter than the header", good.substr(0, 559), "shorter than the 560 bytes"},
      {"empty", "", "shorter than the 560 bytes"},
      {"records beyond the end", spoilt(8, &farAway, 8), "bus records"},
      {"records before the start", spoilt(8, &negative, 8), "bus records"},
      {"negative sample count", spoilt(24, &negative, 8), "samples per channel"},
      {"text before the start", spoilt(32, &textBefore, 4), "outside the file"},
      {"text beyond the end", spoilt(32, &textBeyond, 4), "outside the file"},
      {"text length 0xFFFFFFFF", spoilt(36, &huge, 4), "longer than"},
      {"text longer than the cap", spoilt(36, &tooLong, 4), "longer than"},
      {"text running past the end", spoilt(36, &pastEnd, 4), "outside the file"},
  };
  CDataFile r;
  for (const Damage& d : damages) {
    EXPECT_FALSE(r.Open(WriteTemp("damaged.kfs", d.bytes), CDataFile::kReadFlags)) << d.what;
    EXPECT_NE(r.GetLastError().find(d.reason), std::string::npos)
        << d.what << ": " << r.GetLastError();
    EXPECT_FALSE(r.IsOpen());
    EXPECT_EQ(r.GetChannelCount(), 0);
  }
  // No text at all: no channels, and a note that says so.
  const std::uint32_t zero = 0;
  ASSERT_TRUE(r.Open(WriteTemp("notext.kfs", spoilt(36, &zero, 4)), CDataFile::kReadFlags))
      << r.GetLastError();
  EXPECT_EQ(r.GetChannelCount(), 0);
  EXPECT_NE(r.GetUserMessage().find("lists no signals"), std::string::npos);
}

TEST(SignalFile, DamagedTextsAndWarningsAreNotes) {
  CDataFile r;
  // A text cut inside its codings: the signals before the cut, and one note.
  Small cut;
  cut.fibex = cut.fibex.substr(0, cut.fibex.find("<fx:CODING ID=\"C_LEVEL\">") + 20);
  ASSERT_TRUE(r.Open(WriteTemp("cuttext.kfs", cut.Bytes(0)), CDataFile::kReadFlags));
  EXPECT_EQ(r.GetChannelCount(), 4);
  EXPECT_EQ(r.GetUserMessage().find("The FIBEX text of the file is damaged (line "), 0u)
      << r.GetUserMessage();
  EXPECT_EQ(r.GetUserMessage().find('\n'), std::string::npos);

  // A third slot ID: the warning of the database.
  Small slots;
  const std::string second = "<fx:SLOT-ID>9</fx:SLOT-ID>";
  slots.fibex.insert(slots.fibex.find(second) + second.size(), "<fx:SLOT-ID>11</fx:SLOT-ID>");
  ASSERT_TRUE(r.Open(WriteTemp("slots.kfs", slots.Bytes(0)), CDataFile::kReadFlags));
  EXPECT_EQ(r.GetUserMessage(), "SlotID: 7,9  Mehr SlotId'S sind nicht erlaubt");

  // More signals than channels.
  Small many;
  many.fibex = kfs::GenerateFibex2(4100, 50);
  ASSERT_TRUE(r.Open(WriteTemp("many.kfs", many.Bytes(0)), CDataFile::kReadFlags));
  EXPECT_EQ(r.GetChannelCount(), CDataFile::kMaxChannels);
  EXPECT_EQ(r.GetUserMessage(),
            "FIBEX File has more than 4096 signals defined.\nPlease contact QZ to extend the "
            "number of channels.");
  EXPECT_EQ(r.GetChannelName(4095), "Signal4095");

  // A description of FIBEX 1: no channels.
  Small old;
  old.fibex.replace(old.fibex.find("VERSION=\"2.0.1\""), 15, "VERSION=\"1.1.5\"");
  ASSERT_TRUE(r.Open(WriteTemp("old.kfs", old.Bytes(0)), CDataFile::kReadFlags));
  EXPECT_EQ(r.GetChannelCount(), 0);
}

// Signals that no shift or mask can be built for read as 0, and a frame of the signal's
// slot outside its cycles or of a payload too short for it changes nothing.
TEST(SignalFile, UndecodableSignalsAndShortPayloads) {
  Small s;
  s.fibex.replace(s.fibex.find("<ho:BIT-LENGTH>16</ho:BIT-LENGTH>"), 33,
                  "<ho:BIT-LENGTH>0</ho:BIT-LENGTH>");  // Speed: no bits
  // Temp (byte 2) from a payload of two bytes reads 0 (-40 after the offset); Torque lies
  // in bytes 0 and 1 of slot 9, sent in odd cycles only.
  std::string torque(2, '\0');
  torque[1] = static_cast<char>(0x08);  // raw 1 at bit 11
  s.records =
      kfs::KfsRecord(1, 0, 0, 5, std::string("\x01\x02", 2)) + kfs::KfsRecord(1, 1, 0, 9, torque) +
      kfs::KfsRecord(1, 2, 0, 9, std::string(2, '\xFF')) + kfs::KfsRecord(3, 0, 2000, 0, "");
  CDataFile r;
  ASSERT_TRUE(r.Open(WriteTemp("undecodable.kfs", s.Bytes(2)), CDataFile::kReadFlags));
  double v[2];
  ASSERT_EQ(r.ReadSamplesDouble(v, 0, 2), 2);
  EXPECT_EQ(v[0], 0.0);
  ASSERT_EQ(r.ReadSamplesDouble(v, 1, 2), 2);
  EXPECT_EQ(v[1], -40.0);
  ASSERT_EQ(r.ReadSamplesDouble(v, 3, 2), 2);
  EXPECT_EQ(v[1], 0.25);
}

}  // namespace

// Whole measurements of the board families through their real stand-in plug-ins
// (QZDSP.so with both programs, NOLAR.so, TBX27.so), the acquisition thread, the data file
// and the link: every channel holds the stand-in's known signal converted by the
// channel's gain and offset. Single values through drv_getonevalue, and the stand-ins'
// failure knobs as a measurement meets them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "BoardsFixture.h"
#include "CardDSP.h"
#include "CardMessages.h"
#include "CardDSP32.h"
#include "CardNOLAR.h"
#include "CardTBX27.h"
#include "DataFile.h"
#include "KXDLL.h"
#include "QzDspDevice.h"
#include "Resources.h"
#include "SimSignal.h"
#include "SimStandIn.h"
#include "TestWorld.h"
#include "TextUtil.h"

namespace {

using boards::FileValues;
using boards::LinkValues;
using boards::Volts;

constexpr int kFrames = 1000;  // 1 s at 1 ms

// Seconds per counter pulse at frame f, the value the counter rows are expected to measure.
double Period(int row, std::int64_t f) {
  return qzsim::SignalValue(qzsim::DefaultCounterPeriod(row), f);
}
int AnalogRaw(int row, std::int64_t f) {
  return qzsim::SignalRaw16(qzsim::DefaultAnalogSignal(row), f);
}
// With the word 0x800A, bits 1, 3 and 15 give 1 and the others 0.
int DigitalBit(int bit, std::int64_t f) { return (qzsim::DefaultDigitalWord(f) >> bit) & 1; }

// The header lines of one channel (from "beginchannel:" to "endchannel:") by its row.
std::vector<std::string> ChannelBlock(const std::string& header, int row) {
  std::vector<std::string> lines, block;
  std::size_t start = 0;
  while (start < header.size()) {
    std::size_t end = header.find("\r\n", start);
    // A last line without a line break still counts; start then passes the end of the header and
    // the loop stops.
    if (end == std::string::npos) end = header.size();
    lines.push_back(header.substr(start, end - start));
    start = end + 2;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != "beginchannel:") continue;
    // The row number only appears somewhere inside a block, so each block is collected whole
    // before it is searched. The first match wins, and an unknown row gives an empty vector.
    std::vector<std::string> b;
    for (std::size_t j = i; j < lines.size() && lines[j] != "endchannel:"; ++j)
      b.push_back(lines[j]);
    // The inner loop stops before the closing line, which is put back so that a complete block can
    // be compared.
    b.push_back("endchannel:");
    for (const std::string& l : b)
      if (l == FormatC("pchan:%d", row)) return b;
  }
  return block;
}

// Matches the key at the start of a line only and returns the rest, so the key has to include its
// colon.
std::string Line(const std::vector<std::string>& block, const std::string& key) {
  for (const std::string& l : block)
    if (l.compare(0, key.size(), key) == 0) return l.substr(key.size());
  return "<none>";
}

class BoardsMeasure : public ::testing::Test {
protected:
  void SetUp() override {
    fw::SetUiLanguage(fw::Language::English);
    dir = qztest::MakeTempDir("boards");
    setenv("QZSIM_LOG_DIR", dir.c_str(), 1);
  }
  // The variable belongs to the process and would otherwise point later tests at this folder.
  void TearDown() override { unsetenv("QZSIM_LOG_DIR"); }
  std::vector<qztest::SimLogEntry> Log(const std::string& plugin, const std::string& kind) {
    std::vector<qztest::SimLogEntry> out;
    for (const auto& e : qztest::ReadSimLog(dir + "/" + plugin + ".log"))
      if (e.kind == kind) out.push_back(e);
    return out;
  }

  qztest::DialogRecorder boxes;
  qztest::CardMessages told;
  std::string dir, message;
};

// One measurement covers two analog rows, a counter in each of the five modes and three inputs of
// one digital word. The same run is then checked in the file, the header, the link and the
// plug-in's log, which number channels differently: the file has one channel per digital input,
// the link one for the whole word.
TEST_F(BoardsMeasure, DspCardAnalogCountersInEveryModeAndTheDigitalWord) {
  boards::StandInOptions unpaced("QZDSP", "--unpaced");
  auto card = boards::MakeCard(CCardDSP::kCardType, dir);
  ASSERT_TRUE(card);
  boards::SetRow(*card, 0, "pressure", "0", "100");
  boards::SetRow(*card, 9, "force", "-5", "5", "-2", "8");
  const char* modes[5] = {"0 - 13.107sec", "0 - 1.3107sec", "0 - 0.13107sec", "0 - 0.013107sec",
                          "UPM"};
  for (int k = 0; k < 5; ++k) {
    boards::SetRow(*card, 32 + k, FormatC("counter %d", k), "0", "30000");
    card->GetChanDef(32 + k)->strZMode = modes[k];
    card->GetChanDef(32 + k)->strZaehne = "2";
  }
  // Input rows start at 37 for bit 0, so these are bits 1, 3 and 15.
  for (int r : {38, 40, 52}) boards::SetRow(*card, r, FormatC("input %d", r));
  ASSERT_TRUE(boards::Measure(*card, message)) << message;
  EXPECT_EQ(told.Count(), 0u) << told.LastText();
  EXPECT_FALSE(card->IsDriverLoaded());

  const std::string path = card->GetDataFileName();
  CDataFile file;
  ASSERT_TRUE(file.Open(path, CDataFile::kReadFlags)) << file.GetLastError();
  // Two analog rows, five counters and three inputs, in row order.
  ASSERT_EQ(file.GetChannelCount(), 10);
  // Analog: the stand-in's word on the row's line.
  const struct {
    // Row 0 keeps its voltage range, expected to be -10 to 10 V. A raw 0 is 0 V, which gives 50 on
    // row 0 and -5 + 2 * 10 / 10 = -3 on row 9.
    int channel, row;
    double vonUe, bisUe, von, bis;
  } analog[] = {{0, 0, -10, 10, 0, 100}, {1, 9, -2, 8, -5, 5}};
  for (const auto& a : analog) {
    const auto v = FileValues(path, a.channel);
    ASSERT_EQ(v.size(), static_cast<std::size_t>(kFrames));
    for (int f = 0; f < kFrames; ++f)
      ASSERT_NEAR(
          v[f], boards::OnLine(Volts(AnalogRaw(a.row, f), -10, 10), a.vonUe, a.bisUe, a.von, a.bis),
          1e-9)
          << "row " << a.row << " frame " << f;
  }
  // Counters: the stand-in's known period in each period range, the revolutions in UPM,
  // each within one step of its range.
  for (int k = 0; k < 5; ++k) {
    const int row = 32 + k;
    const auto v = FileValues(path, 2 + k);
    ASSERT_EQ(v.size(), static_cast<std::size_t>(kFrames));
    // The period modes scale to the top of their own range, UPM to the upper value entered for the
    // row.
    const double high = k < 4 ? qzdsp::kPeriodRange[k] : 30000.0;
    // The mode counts from 1 here, while k counts from 0; the 2 and the 0 to 30000 repeat what the
    // rows were given above.
    const CounterSettings s{k + 1, 2, 0.0f, 30000.0f, 1.0f};
    for (int f = 0; f < kFrames; ++f) {
      const int raw = qzdsp::Counter16Raw(Period(row, f), s);
      // Divided by 65535, not by 65536 as for the analog words, so that raw 32767 gives exactly
      // the top of the range.
      ASSERT_NEAR(v[f], (raw + 32768.0) * high / 65535.0, 1e-9 * high) << "row " << row;
      // With two pulses per revolution, a period of 0.01 s is 60 / 0.02 = 3000 UPM.
      const double known = k < 4 ? Period(row, f) : 60.0 / (Period(row, f) * 2);
      // The first check pins the conversion of the raw word; this one compares with the signal
      // itself and so has to allow for rounding to one step, about 0.46 in UPM.
      ASSERT_NEAR(v[f], known, high / 65535.0) << "row " << row << " frame " << f;
    }
    EXPECT_EQ(file.GetChannelUnit(2 + k), k < 4 ? "sec" : "UPM");
  }
  // The digital inputs: bits of one word, each its own channel in the file.
  const int bits[3] = {1, 3, 15};
  // The inputs follow the two analog and five counter channels, so they begin at file channel 7.
  for (int k = 0; k < 3; ++k) {
    const auto v = FileValues(path, 7 + k);
    ASSERT_EQ(v.size(), static_cast<std::size_t>(kFrames));
    for (int f = 0; f < kFrames; ++f)
      ASSERT_EQ(v[f], DigitalBit(bits[k], f)) << "input " << 37 + bits[k] << " frame " << f;
  }
  const std::string header = card->GetHeaderText();
  const auto b38 = ChannelBlock(header, 38), b52 = ChannelBlock(header, 52);
  // The type carries the input's mask in hex: bit 1 is 0002, bit 15 is 8000.
  EXPECT_EQ(Line(b38, "typ:"), "digital16.0002");
  EXPECT_EQ(Line(b52, "typ:"), "digital16.8000");
  EXPECT_EQ(Line(b38, "channel_offset:"), Line(b52, "channel_offset:"))
      << "every bit points at the word";

  // The link: eight channels, the digital word with its mask.
  ASSERT_EQ(KX_GetNrOfChan(), 8);
  // The three inputs share link channel 7, and their masks add up: 0x8000 + 0x0008 + 0x0002.
  EXPECT_EQ(KX_GetDigMsk(7), 0x800A);
  EXPECT_EQ(KX_GetDigMsk(0), 0);
  const auto word = LinkValues(7);
  ASSERT_GE(word.size(), static_cast<std::size_t>(kFrames));
  // The link holds the word as a signed number, so it goes through int16 first: 0x8002 is expected
  // as -32766.
  for (int f = 0; f < kFrames; ++f)
    ASSERT_EQ(word[f], static_cast<float>(static_cast<std::int16_t>(qzsim::DefaultDigitalWord(f))));
  const auto pressure = LinkValues(0);
  ASSERT_GE(pressure.size(), static_cast<std::size_t>(kFrames));
  // The link holds floats, hence a wider tolerance than for the file's doubles.
  for (int f = 0; f < kFrames; f += 7)
    ASSERT_NEAR(pressure[f], boards::OnLine(Volts(AnalogRaw(0, f), -10, 10), -10, 10, 0, 100),
                1e-3);
  const auto upm = LinkValues(6);
  ASSERT_GE(upm.size(), static_cast<std::size_t>(kFrames));
  EXPECT_NEAR(upm[500], 60.0 / (Period(36, 500) * 2), 1.0);

  // The plug-in got the program, the channels and the counter records.
  const auto inits = Log("QZDSP", "init");
  // The folder is new for each test, so a second entry would mean that the plug-in was initialised
  // twice.
  ASSERT_EQ(inits.size(), 1u);
  EXPECT_EQ(inits[0].Int("code"), 80);
  EXPECT_EQ(inits[0].Get("path"), static_cast<CCardDSP&>(*card).ProgramFilePath());
  // The plug-in sees the digital word as one channel, as the link does: 2 + 5 + 1.
  EXPECT_EQ(inits[0].Int("channels"), 8);
  EXPECT_EQ(inits[0].Int("result"), 0);
}

// Mixes 16-bit and 32-bit counters on one card, because only the 32-bit gains are expected to
// follow the plug-in's integer. It also compares a complete channel block of the header, so a
// changed, missing or reordered line shows up.
TEST_F(BoardsMeasure, DspCardWith32BitCountersAndThePluginsInteger) {
  // The plug-in sets its integer to 3 in drv_init: counts are in 60 ns, and the counters'
  // gains follow although they were computed before.
  boards::StandInOptions knobs("QZDSP", "--unpaced --integer 3");
  auto card = boards::MakeCard(CCardDSP32::kCardType, dir);
  ASSERT_TRUE(card);
  boards::SetRow(*card, 1, "volts", "-10", "10");
  boards::SetRow(*card, 35, "fast", "0", "1");
  card->GetChanDef(35)->strZMode = "0 - 0.013107sec";
  const char* modes[3] = {"0 - 85.89934590sec", "0-50MHz", "UPM"};
  for (int k = 0; k < 3; ++k) {
    boards::SetRow(*card, 37 + k, FormatC("z32 %d", k), "0", "85.89934590");
    card->GetChanDef(37 + k)->strZMode = modes[k];
    // Divisors 1, 2 and 3 differ so that a mix-up between the rows would change the results.
    card->GetChanDef(37 + k)->strZaehne = FormatC("%d", k + 1);
  }
  // On this card the inputs start at row 42, so rows 42 and 57 are bits 0 and 15, the two ends of
  // the word.
  boards::SetRow(*card, 42, "first");
  boards::SetRow(*card, 57, "last");
  ASSERT_TRUE(boards::Measure(*card, message)) << message;
  EXPECT_EQ(told.Count(), 0u) << told.LastText();

  const std::string path = card->GetDataFileName();
  CDataFile file;
  ASSERT_TRUE(file.Open(path, CDataFile::kReadFlags)) << file.GetLastError();
  // One analog row, one 16-bit counter, three 32-bit counters and two inputs.
  ASSERT_EQ(file.GetChannelCount(), 7);
  // Seconds per count: 3 * 20 ns = 60 ns. A period of 0.006 s is then 100000 counts.
  const double g0 = 3 * 2e-8;
  const auto period = FileValues(path, 2), frequency = FileValues(path, 3),
             upm = FileValues(path, 4);
  ASSERT_EQ(period.size(), static_cast<std::size_t>(kFrames));
  ASSERT_EQ(frequency.size(), static_cast<std::size_t>(kFrames));
  ASSERT_EQ(upm.size(), static_cast<std::size_t>(kFrames));
  for (int f = 0; f < kFrames; ++f) {
    // For 100000 counts the frequency row gives 1 / (100000 * 2 * 60 ns), about 83.3 Hz, and the
    // UPM row, with its divisor of 3, about 3333.3.
    const double n37 = qzdsp::Count32(Period(37, f), 3), n38 = qzdsp::Count32(Period(38, f), 3),
                 n39 = qzdsp::Count32(Period(39, f), 3);
    // The period channel stores whole counts and gets its gain on reading, so it may differ from
    // the known period by up to one count.
    ASSERT_NEAR(period[f], n37 * g0, 1e-12) << f;
    ASSERT_NEAR(period[f], Period(37, f), g0) << "the known period, frame " << f;
    // Frequency and UPM are stored as floats already converted, so they are compared exactly,
    // after the same rounding to float.
    ASSERT_EQ(frequency[f], static_cast<float>(1.0 / (n38 * 2 * g0))) << f;
    ASSERT_EQ(upm[f], static_cast<float>(1.0 / (n39 * 3 * g0 / 60.0))) << f;
  }
  const auto z16 = FileValues(path, 1);
  ASSERT_EQ(z16.size(), static_cast<std::size_t>(kFrames));
  // The 16-bit counter keeps its own step, about 200 ns, whatever the plug-in's integer is.
  EXPECT_NEAR(z16[123], Period(35, 123), 0.013107 / 65535);
  // Each pass reads the whole channel again, so the loop ends after frame 51.
  for (int f = 0; f < kFrames; ++f) {
    ASSERT_EQ(FileValues(path, 5)[f], DigitalBit(0, f));
    if (f > 50) break;
  }

  // The header, line by line as the card writes it.
  const std::string header = card->GetHeaderText();
  // g_Acq still describes the measurement just made, so the block sizes expected in the header are
  // taken from it.
  const std::string head =
      FormatC("beginheader:\r\ntyp:int16\r\norg:Block%d\r\nstarttime:", g_Acq.nFramesPerBlock);
  EXPECT_EQ(header.compare(0, head.size(), head), 0) << header.substr(0, 80);
  const std::size_t start = header.find("starttime:");
  ASSERT_NE(start, std::string::npos);
  // The text right after the start time's line must be the 12 characters that close the header,
  // which leaves no room for anything between.
  EXPECT_EQ(header.substr(header.find("\r\n", start) + 2, 12), "endheader:\r\n")
      << "no trigger lines without a trigger";
  // Rows 1 and 35 come first as acquisition channels 0 and 1.
  const int e37 = 2;  // the acquisition channel of row 37
  const std::vector<std::string> expected37 = {
      "beginchannel:",
      FormatC("channel_offset:%d", g_Acq.Chan[e37].BlockOffset + 32),
      "typ:uint32",
      FormatC("ampli:%.12g", g0),
      "offset:0",
      "ylow:0",
      "yhigh:85.89934590",
      FormatC("org:Block%d", g_Acq.Chan[e37].ValuesPerBlock),
      "mnr:",
      "name:z32 0",
      "unit:sec",
      "pchan:37",
      "$Pol.:",
      "$von Ue1:-10",
      "$bis Ue2:10",
      "$von Phys.:0",
      "$bis Phys.:85.89934590",
      "$Mb.von:0",
      FormatC("$Mb.bis:%g", 85.89934590),
      "clk:0.001",
      "frames:1000",
      "endchannel:",
  };
  // The block keeps yhigh as the text entered, while $Mb.bis is printed from the number and
  // shortened to 85.8993. The voltage lines show -10 and 10 although the row was given none.
  EXPECT_EQ(ChannelBlock(header, 37), expected37);
  EXPECT_EQ(Line(ChannelBlock(header, 38), "typ:"), "real");
  EXPECT_EQ(Line(ChannelBlock(header, 38), "unit:"), "Hz");
  EXPECT_EQ(Line(ChannelBlock(header, 39), "unit:"), "UPM");
  EXPECT_EQ(Line(ChannelBlock(header, 1), "typ:"), "<none>") << "analog words are the file's type";
  const auto d42 = ChannelBlock(header, 42), d57 = ChannelBlock(header, 57);
  EXPECT_EQ(Line(d42, "typ:"), "digital16.0001");
  EXPECT_EQ(Line(d57, "typ:"), "digital16.8000");
  EXPECT_EQ(Line(d42, "channel_offset:"), Line(d57, "channel_offset:"));
  // Link channel 5 follows the analog row and the four counters.
  EXPECT_EQ(KX_GetDigMsk(5), 0x8001);
  // The 32-bit card loads the same plug-in but hands it another program code, 86 instead of 80.
  EXPECT_EQ(Log("QZDSP", "init")[0].Int("code"), 86);
}

// Both cards run with the same rows and signal, so only their conversion differs: on the 0 to 100
// row a raw 0 is 50 through the volts of TBX27, but 32768 * 100 / 65535, about 50.0008, on NOLAR.
TEST_F(BoardsMeasure, NolarAndTbx27Inputs) {
  for (int type : {CCardNOLAR::kCardType, CCardTBX27::kCardType}) {
    const std::string plugin = type == CCardNOLAR::kCardType ? "NOLAR" : "TBX27";
    boards::StandInOptions unpaced(plugin, "--unpaced");
    auto card = boards::MakeCard(type, dir);
    ASSERT_TRUE(card);
    // Both types store into the same folder, so each gets a file name of its own.
    card->MessDatei = plugin;
    boards::SetRow(*card, 4, "a", "0", "100");
    boards::SetRow(*card, 31, "b", "-1", "1");
    ASSERT_TRUE(boards::Measure(*card, message)) << plugin << ": " << message;
    const std::string path = card->GetDataFileName();
    for (int k = 0; k < 2; ++k) {
      const int row = k == 0 ? 4 : 31;
      const double von = k == 0 ? 0 : -1, bis = k == 0 ? 100 : 1;
      const auto v = FileValues(path, k);
      ASSERT_EQ(v.size(), static_cast<std::size_t>(kFrames)) << plugin;
      for (int f = 0; f < kFrames; ++f) {
        const int raw = AnalogRaw(row, f);
        // NOLAR maps the raw word straight onto its range, TBX27 through -10..10 V.
        const double expected = type == CCardNOLAR::kCardType
                                    ? von + (raw + 32768.0) * (bis - von) / 65535.0
                                    : boards::OnLine(Volts(raw, -10, 10), -10, 10, von, bis);
        ASSERT_NEAR(v[f], expected, 1e-9) << plugin << " row " << row << " frame " << f;
      }
      const auto link = LinkValues(k);
      ASSERT_GE(link.size(), static_cast<std::size_t>(kFrames));
      // One frame is enough to tie the link to the file, whose values have all been checked above.
      EXPECT_NEAR(link[321], v[321], 1e-4);
    }
    // The last entry is the one for the measurement just made.
    EXPECT_EQ(Log(plugin, "init").back().Int("channels"), 2);
    EXPECT_EQ(told.Count(), 0u) << told.LastText();
  }
}

// Reads single values without preparing or starting a measurement. Both DSP cards and the TBX27
// card go through the same steps: bind, read three times, unload, then read once more in vain.
TEST_F(BoardsMeasure, SingleValuesThroughTheCard) {
  for (int type : {CCardDSP::kCardType, CCardDSP32::kCardType, CCardTBX27::kCardType}) {
    auto card = boards::MakeCard(type, dir);
    ASSERT_TRUE(card);
    const std::string plugin = type == CCardTBX27::kCardType ? "TBX27" : "QZDSP";
    // Only the texts and the range are set; the row is not switched on, and reading it must work
    // all the same.
    CChanDef& d = *card->GetChanDef(3);
    d.strName = "level";
    d.strUnit = "mm";
    d.strVon = "0";
    d.strBis = "200";
    ASSERT_TRUE(card->LoadSingleValueDriver()) << plugin;
    for (int k = 0; k < 3; ++k) {
      std::string volts, physical, channel, unit;
      ASSERT_TRUE(card->ReadPresentValue(3, volts, physical, channel, unit));
      const double v = Volts(AnalogRaw(3, k), -10, 10);
      // Width and decimals are part of the result: 5 V reads "  5.000 V" and, on the 0 to 200
      // range, " 150.000".
      EXPECT_EQ(volts, FormatC("%7.3f V", v)) << plugin << " read " << k;
      EXPECT_EQ(physical, FormatC("%8.3f", boards::OnLine(v, -10, 10, 0, 200)));
      EXPECT_EQ(channel, "Kanal:3\r\nlevel");
      EXPECT_EQ(unit, "[mm]");
    }
    card->UnloadDriver();
    EXPECT_FALSE(card->IsDriverLoaded());
    std::string volts, physical, channel, unit;
    EXPECT_FALSE(card->ReadPresentValue(3, volts, physical, channel, unit))
        << "nothing is read without the plug-in";
    const auto values = Log(plugin, "onevalue");
    ASSERT_GE(values.size(), 3u);
    EXPECT_EQ(values.back().Int("channel"), 3);
    if (plugin == "QZDSP") {
      const auto init = Log(plugin, "init").back();
      EXPECT_EQ(init.Int("channels"), 0) << "single-value reading: no acquisition channels";
      EXPECT_EQ(init.Int("code"), type == CCardDSP::kCardType ? 80 : 86);
    }
    // Both DSP cards write to the same log, and entries left by the first would satisfy the count
    // for the second.
    std::remove((dir + "/" + plugin + ".log").c_str());
  }
  EXPECT_EQ(told.Count(), 0u) << told.LastText();
}

// Two failures, one at the start and one in mid-measurement. In both, the driver has to be
// released and the data file closed but still readable. Each has its own scope, so its options are
// gone before the next card is made.
TEST_F(BoardsMeasure, TheStandInsFailureKnobsEndTheMeasurementAndLeaveNothingOpen) {
  {
    // drv_init fails: the card does not look at the result, so the device's polls fail.
    boards::StandInOptions knob("QZDSP", "--unpaced --init-result -5");
    auto card = boards::MakeCard(CCardDSP::kCardType, dir);
    card->MessDatei = "initfails";
    boards::SetRow(*card, 0, "a", "0", "1");
    std::string failure;
    EXPECT_FALSE(boards::Measure(*card, message, &failure)) << "a failed measurement";
    // Measure fills in this text only after a successful start, so it also shows that the failure
    // came from the running measurement.
    EXPECT_EQ(failure, "Werte:-5\n");
    EXPECT_FALSE(card->IsDriverLoaded());
    EXPECT_FALSE(card->IsDataFileOpen());
    CDataFile file;
    // The file opens even though no frame could be fetched.
    EXPECT_TRUE(file.Open(card->GetDataFileName(), CDataFile::kReadFlags)) << file.GetLastError();
  }
  {
    // drv_getdata fails after 300 frames: the file keeps them, readable.
    boards::StandInOptions knob("TBX27", "--unpaced --fail-getdata 300 -7");
    auto card = boards::MakeCard(CCardTBX27::kCardType, dir);
    card->MessDatei = "getdatafails";
    boards::SetRow(*card, 5, "a", "0", "1");
    std::string failure;
    EXPECT_FALSE(boards::Measure(*card, message, &failure));
    EXPECT_EQ(failure, "Werte:-7\n");
    EXPECT_FALSE(card->IsDriverLoaded());
    EXPECT_FALSE(card->IsDataFileOpen());
    const auto v = FileValues(card->GetDataFileName(), 0);
    // Exactly the frames delivered before the failure, the last being number 299; its value shows
    // that the end of the file is not padding.
    ASSERT_EQ(v.size(), 300u);
    EXPECT_NEAR(v[299], boards::OnLine(Volts(AnalogRaw(5, 299), -10, 10), -10, 10, 0, 1), 1e-9);
  }
  EXPECT_EQ(told.Count(), 0u) << "the window thread shows the failure, not the card";
}

}  // namespace

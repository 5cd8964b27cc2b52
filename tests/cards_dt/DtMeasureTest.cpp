// Whole measurements of the DT boards through their stand-ins DT.so and DTVTBS.so, the
// acquisition thread, the link and the data file; the VTBS values from the device simulator
// VtcSim on the pseudo-terminal COM1 names, in both dialects, silent, stalled and missing.
// The DT board's outputs while bound, its LZB mode and its single values through "dt.DLL".
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "BoardsFixture.h"
#include "CardDT.h"
#include "CardDTVTBS.h"
#include "CardMessages.h"
#include "DataFile.h"
#include "DtDevice.h"
#include "DtFixture.h"
#include "KXDLL.h"
#include "NotifyCode.h"
#include "PluginCards.h"
#include "QtTestSupport.h"
#include "Resources.h"
#include "SimSignal.h"
#include "SimStandIn.h"
#include "TestWorld.h"
#include "TextUtil.h"

namespace {

using boards::ChannelLine;
using boards::FileValues;
using dttest::WriteDtProfile;

constexpr int kFrames = 1000;  // 1 s at 1 ms

// Expected values are computed from the simulator's own default signal of the row, so no recorded
// samples have to be kept in step with it.
std::int32_t Raw32(int row, std::int64_t f) {
  return qzdt::Raw32(qzsim::DefaultAnalogSignal(row), f);
}
// Maps the full signed 32-bit span onto the range: -2147483648 gives low and 2147483647 gives
// high. The offset is a double, so the sum cannot overflow an int. In -10..10, raw 0 lies about
// 2.3e-9 V above zero.
double Volts32(std::int32_t raw, double low, double high) {
  return low + (raw + 2147483648.0) * (high - low) / 4294967295.0;
}
int DigitalBit(int bit, std::int64_t f) { return (qzsim::DefaultDigitalWord(f) >> bit) & 1; }

class DtMeasure : public ::testing::Test {
protected:
  void SetUp() override {
    fw::SetUiLanguage(fw::Language::English);
    dir = qztest::MakeTempDir("dt");
    ::setenv("QZSIM_LOG_DIR", dir.c_str(), 1);
    RegisterPluginCards();
  }
  void TearDown() override { ::unsetenv("QZSIM_LOG_DIR"); }
  // Reads the log anew at each call and keeps the file's order, so back() is the newest entry of
  // that kind and an index counts from the test's first.
  std::vector<qztest::SimLogEntry> Log(const std::string& plugin, const std::string& kind) {
    std::vector<qztest::SimLogEntry> out;
    for (const auto& e : qztest::ReadSimLog(dir + "/" + plugin + ".log"))
      if (e.kind == kind) out.push_back(e);
    return out;
  }
  std::unique_ptr<CCard> Make(int type) { return boards::MakeCard(type, dir); }
  // Prepares and starts the card; the measurement runs on.
  bool Begin(CCard& card) {
    int count = 0;
    message.clear();
    // Start() takes no text argument: when it is the one that fails, message holds only what
    // PrepareChannels left there.
    if (!card.PrepareChannels(count, message, true)) return false;
    return card.Start();
  }

  qztest::DialogRecorder boxes;
  qztest::CardMessages told;
  std::string dir, message;
};

// ---- the DT board ---------------------------------------------------------------------------

TEST_F(DtMeasure, AnalogInputsOverEveryRangeAndDigitalInputsIntoTheFile) {
  boards::StandInOptions unpaced("DT", "--unpaced");
  // The index is also the value written to the profile key "Range", so code 2 selects -5..5 V.
  const double ranges[4][2] = {{-10, 10}, {0, 10}, {-5, 5}, {0, 5}};
  for (int code = 0; code < 4; ++code) {
    WriteDtProfile({{"Board", "DT3010"},
                    {"Channels", "32"},
                    {"DigChan", "16"},
                    {"Range", FormatC("%d", code)},
                    {"Differential", "0"}});
    auto card = Make(CardType::Dt);
    ASSERT_TRUE(card);
    card->MessDatei = FormatC("range%d", code);
    const double lo = ranges[code][0], hi = ranges[code][1];
    boards::SetRow(*card, 0, "volts", FormatC("%g", lo), FormatC("%g", hi));
    // The upper scaling point is half the range's upper end, so physical and electrical spans
    // differ. In range 0, -10 V is 0 and 5 V is 250, which puts 0 V at 166.7.
    boards::SetRow(*card, 7, "pressure", "0", "250", FormatC("%g", lo), FormatC("%g", hi / 2));
    // With 32 analog channels the digital rows begin at 32: row 33 is bit 1 and row 40 is bit 8 of
    // the digital word.
    boards::SetRow(*card, 33, "Bit 1");
    boards::SetRow(*card, 40, "Bit 8");
    ASSERT_TRUE(boards::Measure(*card, message)) << "range " << code << ": " << message;
    EXPECT_FALSE(card->IsDriverLoaded());

    const std::string path = card->GetDataFileName();
    CDataFile file;
    ASSERT_TRUE(file.Open(path, CDataFile::kReadFlags)) << file.GetLastError();
    // The file holds just the rows that were set, in row order: 0, 7, 33 and 40 become file
    // channels 0 to 3.
    ASSERT_EQ(file.GetChannelCount(), 4);
    const auto volts = FileValues(path, 0), pressure = FileValues(path, 1);
    const auto bit1 = FileValues(path, 2), bit8 = FileValues(path, 3);
    ASSERT_EQ(volts.size(), static_cast<std::size_t>(kFrames)) << "range " << code;
    ASSERT_EQ(bit8.size(), static_cast<std::size_t>(kFrames));
    for (int f = 0; f < kFrames; ++f) {
      const double v0 = Volts32(Raw32(0, f), lo, hi), v7 = Volts32(Raw32(7, f), lo, hi);
      // The tolerance grows with the range and is a little over four steps of the 32-bit converter
      // in each: over 20 V it is 2e-8 V, one step being about 4.7e-9 V.
      ASSERT_NEAR(volts[f], v0, 1e-9 * (hi - lo)) << "range " << code << " frame " << f;
      ASSERT_NEAR(pressure[f], boards::OnLine(v7, lo, hi / 2, 0, 250), 1e-7)
          << "range " << code << " frame " << f;
      ASSERT_EQ(bit1[f], DigitalBit(1, f)) << "frame " << f;
      ASSERT_EQ(bit8[f], DigitalBit(8, f)) << "frame " << f;
    }
    const std::string header = card->GetHeaderText();
    EXPECT_EQ(header.compare(0, 25, "beginheader:\r\ntyp:int32\r\n"), 0) << header.substr(0, 40);
    EXPECT_EQ(ChannelLine(header, 0, "typ:"), "<none>") << "the analog inputs are the file's type";
    // The suffix is the row's bit as a hexadecimal mask: 1 << 1 is 0002 for row 33, and 1 << 8 is
    // 0100 for row 40.
    EXPECT_EQ(ChannelLine(header, 33, "typ:"), "digital16.0002");
    EXPECT_EQ(ChannelLine(header, 40, "typ:"), "digital16.0100");

    // The plug-in got the ten arguments.
    const auto init = Log("DT", "init").back();
    EXPECT_EQ(init.Int("channels"), 4);
    EXPECT_EQ(init.Get("board"), "DT3010");
    EXPECT_EQ(init.Int("range"), code);
    EXPECT_EQ(init.Int("inputMode"), 0);
    EXPECT_EQ(init.Int("externClock"), 0);
    EXPECT_EQ(init.Int("mode"), 0);
    EXPECT_EQ(init.Int("reserved"), 0);
    EXPECT_EQ(init.Get("interval"), "0.001");
    EXPECT_EQ(init.Get("chan2"), "32,2") << "a digital input names the first digital row";
    EXPECT_EQ(init.Int("result"), 0);
  }
  // The link: the digital inputs with their shared mask.
  EXPECT_EQ(KX_GetDigMsk(2), 0x0102);
  // Both digital channels return the two bits joined, 0x0002 | 0x0100 = 0x0102, not each its own
  // bit.
  EXPECT_EQ(KX_GetDigMsk(3), 0x0102);
  EXPECT_EQ(told.Count(), 0u) << told.LastText();
}

// Calls the outputs before the start, during the measurement and after the stop, then counts the
// log entries: only the middle group may appear.
TEST_F(DtMeasure, OutputsReachThePluginOnlyWhileItIsBound) {
  WriteDtProfile({{"Board", "DT9802"}, {"Channels", "16"}, {"DigChan", "8"}});
  auto card = Make(CardType::Dt);
  // Ten minutes, far longer than the test needs, so the measurement ends by Stop() and not by
  // itself in the middle of the calls.
  card->Messdauer = 600;
  boards::SetRow(*card, 1, "a", "0", "1");
  // Not bound yet: nothing reaches a plug-in, the digital input reads 0.
  card->WriteAnalogOut(0, 1.0);
  card->WriteDigitalOut(32, 1);
  EXPECT_EQ(card->ReadDigitalIn(96), 0);
  card->SetOption(1);
  ASSERT_TRUE(Begin(*card)) << message;
  card->WriteAnalogOut(2, 2.5);
  card->WriteDigitalOut(33, 0x55);
  EXPECT_EQ(card->ReadDigitalIn(33), 0x55) << "the stand-in reads back what was written";
  EXPECT_EQ(card->ReadDigitalIn(97), 0);
  card->SetOption(7);
  EXPECT_TRUE(card->Stop());
  // Released: nothing reaches it any more.
  card->WriteAnalogOut(2, 9.0);
  card->WriteDigitalOut(33, 1);
  EXPECT_EQ(card->ReadDigitalIn(33), 0);
  card->SetOption(8);

  const auto analog = Log("DT", "analogout");
  ASSERT_EQ(analog.size(), 1u);
  EXPECT_EQ(analog[0].Int("channel"), 2);
  EXPECT_EQ(analog[0].Get("volts"), "2.5");
  const auto digital = Log("DT", "digitalout");
  ASSERT_EQ(digital.size(), 1u);
  EXPECT_EQ(digital[0].Int("channel"), 33);
  EXPECT_EQ(digital[0].Int("value"), 0x55);
  // The two reads are those of 33 and 97 during the measurement. The read of 96 before it and the
  // second read of 33 after it returned 0 without a plug-in call.
  EXPECT_EQ(Log("DT", "digitalin").size(), 2u);
  const auto option = Log("DT", "option");
  // Of the options 1, 7 and 8 only 7 was set while the plug-in was bound; 1 is not handed over
  // later when the plug-in gets loaded.
  ASSERT_EQ(option.size(), 1u);
  EXPECT_EQ(option[0].Int("value"), 7);
}

TEST_F(DtMeasure, TheLzbModePassesItsModeAndTheReadyState) {
  qztest::StandIn display("Dravlon");
  std::string reason;
  ASSERT_TRUE(display.Start({}, &reason)) << reason;
  ASSERT_NE(display.WaitForWindow(), 0u);
  boards::StandInOptions unpaced("DT", "--unpaced");
  WriteDtProfile({{"Board", "DT9802"}, {"Channels", "16"}, {"LZB", "1"}});
  auto card = Make(CardType::Dt);
  EXPECT_TRUE(card->m_bHasReadyMode);
  // A new card in the LZB mode is not ready: the display disables its start.
  EXPECT_TRUE(display.WaitForEntry("broadcast", [](const qztest::SimLogEntry& e) {
    return e.Int("code") == NOTIFY_READY && e.Int("lParam") == 0;
  }));
  boards::SetRow(*card, 0, "a", "0", "1");
  card->Messdauer = 0.1;
  ASSERT_TRUE(boards::Measure(*card, message)) << message;
  // The same card measures again with only this flag and the file name changed, so the step from
  // mode 1 to mode 2 in the second init entry comes from the flag.
  card->m_bCalibrationMode = true;
  card->MessDatei = "calibration";
  ASSERT_TRUE(boards::Measure(*card, message)) << message;
  const auto inits = Log("DT", "init");
  ASSERT_EQ(inits.size(), 2u);
  EXPECT_EQ(inits[0].Int("mode"), 1);
  EXPECT_EQ(inits[1].Int("mode"), 2) << "the calibration mode";
  EXPECT_EQ(static_cast<CCardDT&>(*card).InitMode(), 2);
  display.Stop();
}

// Reads one channel without a measurement: the values come only after LoadSingleValueDriver(), and
// each read must give both the electrical and the scaled text.
TEST_F(DtMeasure, SingleValuesThroughTheSingleValuePlugin) {
  WriteDtProfile({{"Board", "DT9802"}, {"Channels", "16"}, {"Range", "2"}});
  auto card = Make(CardType::Dt);
  CChanDef& d = *card->GetChanDef(3);
  d.strName = "level";
  d.strVonUe = "-5";
  d.strBisUe = "5";
  d.strVon = "0";
  d.strBis = "100";
  std::string volts, physical, channel, unit;
  EXPECT_FALSE(card->ReadPresentValue(3, volts, physical, channel, unit)) << "not bound";
  ASSERT_TRUE(card->LoadSingleValueDriver());
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(card->ReadPresentValue(3, volts, physical, channel, unit));
    // The k-th read is expected to return sample k of the row's signal, so a repeated or skipped
    // plug-in call shows up as a wrong value. Range code 2 makes it -5..5 V, which the row scales
    // to 0..100: 0 V reads as 50.
    const double v = boards::Volts(qzsim::SignalRaw16(qzsim::DefaultAnalogSignal(3), k), -5, 5);
    EXPECT_EQ(volts, FormatC("%7.3f V", v)) << "read " << k;
    EXPECT_EQ(physical, FormatC("%8.3f", boards::OnLine(v, -5, 5, 0, 100)));
    EXPECT_EQ(channel, "Kanal:3\r\nlevel");
  }
  card->UnloadDriver();
  const auto reads = Log("DT", "onevalue");
  // Three reads, not four: the attempt before the driver was loaded left no entry.
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(reads[0].Int("channel"), 3);
  EXPECT_EQ(reads[0].Get("board"), "DT9802");
  EXPECT_EQ(reads[0].Int("range"), 2);
  EXPECT_EQ(told.Count(), 0u) << told.LastText();
}

TEST_F(DtMeasure, AFailingInitEndsTheStartAndReleasesThePlugin) {
  boards::StandInOptions fails("DT", "--init-result -3");
  WriteDtProfile({{"Board", "DT9802"}, {"Channels", "16"}});
  auto card = Make(CardType::Dt);
  boards::SetRow(*card, 0, "a", "0", "1");
  EXPECT_FALSE(Begin(*card));
  EXPECT_FALSE(card->IsRunning());
  EXPECT_FALSE(card->IsDriverLoaded()) << "a failed start releases the plug-in";
  EXPECT_FALSE(card->IsDataFileOpen());
  EXPECT_EQ(told.Count(), 0u) << "without a message";
  card->WriteDigitalOut(33, 1);
  EXPECT_TRUE(Log("DT", "digitalout").empty());

  // A board the plug-in does not have fails its polls: the measurement says why.
  boards::StandInOptions unknown("DT", "--unpaced");
  WriteDtProfile({{"Board", "DT9999"}, {"Channels", "16"}});
  auto other = Make(CardType::Dt);
  boards::SetRow(*other, 0, "a", "0", "1");
  EXPECT_FALSE(Begin(*other)) << "drv_init says -1";
}

// ---- the DT board with VTBS device ----------------------------------------------------------

// VTBS rows 16.. of a DT9802 board (16 inputs) over the simulator's table.
struct VtbsRow {
  const char* type;
  const char* address;
  const char* factor;
  const char* offset;
  // The value after scaling: offset + factor * device value. The 200 of the unsigned char, with
  // factor 0.5 and offset 10, is 110.
  double expected;  // what the data file holds once the device answered
  // Unsigned values reach the plug-in shifted down by half their span, so a handed 0 stands for
  // 128 or 32768. The unsigned char therefore starts at 10 + 128 * 0.5 = 74, not at 10.
  double before;    // what it holds before (the value 0)
};
// The three bit rows read the same byte, 0x84 at address 300, which has bits 2 and 7 set and bit 0
// clear.
const VtbsRow kVtbsRows[] = {
    {"signed char", "100", "1", "0", -5, 0},
    {"unsigned char", "101", "0.5", "10", 10 + 200 * 0.5, 10 + 128 * 0.5},
    {"signed short", "200", "0.1", "0", -123.4, 0},
    {"unsigned short", "202", "1", "0", 40000, 32768},
    {"Bit2", "300", "1", "0", 1, 0},
    {"Bit7", "300", "1", "0", 1, 0},
    {"Bit0", "300", "1", "0", 0, 0},
};
const std::vector<std::string> kTable = {"--value", "100=-5",    "--value", "101=200",
                                         "--value", "200=-1234", "--value", "202=40000",
                                         "--value", "300=0x84"};

class DtVtbsMeasure : public DtMeasure {
protected:
  // Builds a card with one analog input on row 3 and the seven device values on rows 16 to 22. In
  // the data file the analog input is channel 0 and table entry k is channel 1 + k. A vtcTyp of 0
  // selects the VTC dialect, 1 the VTIC dialect.
  std::unique_ptr<CCard> MakeVtbs(int vtcTyp) {
    WriteDtProfile({{"Board", "DT9802"}, {"Channels", "36"}, {"VTCTyp", FormatC("%d", vtcTyp)}});
    auto card = Make(CardType::DtVtbs);
    boards::SetRow(*card, 3, "analog", "0", "10");
    for (int k = 0; k < 7; ++k) {
      CChanDef& d = *card->GetChanDef(16 + k);
      // The type text doubles as the channel's name here; the fields set below are what describe
      // the value to the device.
      boards::SetRow(*card, 16 + k, kVtbsRows[k].type);
      d.strVTBSTyp = kVtbsRows[k].type;
      d.strVTBSAdr = kVtbsRows[k].address;
      d.strVTBSFaktor = kVtbsRows[k].factor;
      d.strVTBSOffset = kVtbsRows[k].offset;
    }
    return card;
  }
  // Waits for the measurement to run out by its own duration. False means it was still running at
  // the time-out.
  bool WaitForEnd(CCard& card, int timeoutMs = 30000) {
    return qztest::WaitUntil([&] { return !card.IsRunning(); }, timeoutMs);
  }
};

TEST_F(DtVtbsMeasure, BothDialectsFromTheSetupRequestIntoTheDataFile) {
  // The fifth byte is the length, 2 plus the bytes per channel: 2 + 7 * 3 = 23 (0x17) with two
  // address bytes, and 2 + 7 * 4 = 30 (0x1e) with three.
  const char* setup[2] = {
      "28 72 73 24 17 01 00 01 01 01 01 02 00 02 02 02 02 03 00 01 03 00 01 03 00 01 3b 29",
      "28 72 73 24 1e 00 01 00 01 00 01 01 01 00 02 00 02 00 02 02 02 00 03 00 01 00 03 00 01 00 "
      "03 00 01 42 29"};
  for (int vtcTyp = 0; vtcTyp < 2; ++vtcTyp) {
    std::vector<std::string> options = kTable;
    options.insert(options.begin(), {"--dialect", vtcTyp ? "vtic" : "vtc"});
    // The simulator must be up before the card starts, since it is what points COM1 at the
    // pseudo-terminal. Each pass has its own, so the requests counted below belong to one dialect.
    dttest::VtcSimulator sim(options);
    ASSERT_TRUE(sim.Ok());
    auto card = MakeVtbs(vtcTyp);
    card->MessDatei = vtcTyp ? "vtic" : "vtc";
    // The plug-in is left without "--unpaced" here: the device needs real time to answer while the
    // frames are being recorded. 1.5 s at 1 ms gives the 1500 frames expected below.
    card->Messdauer = 1.5;
    ASSERT_TRUE(boards::Measure(*card, message)) << message;
    EXPECT_FALSE(static_cast<CCardDTVTBS&>(*card).IsPolling()) << "joined at the stop";
    EXPECT_FALSE(card->IsDriverLoaded());

    // The set-up request once, byte for byte, then short requests at the dialect's rate.
    const auto requests = sim.Entries("request");
    ASSERT_GE(requests.size(), 10u) << "a poll every 10 ms or so";
    EXPECT_EQ(requests[0].Get("kind"), "setup");
    EXPECT_EQ(requests[0].Get("bytes"), setup[vtcTyp]);
    EXPECT_EQ(requests[1].Get("bytes"), vtcTyp ? "28 63 29" : "28 72 63 24 3b 33 34 29");
    EXPECT_EQ(requests[1].Int("baud"), vtcTyp ? 19200 : 9600);
    EXPECT_TRUE(sim.Entries("bad-request").empty());

    // The data file: the analog input, and every VTBS value as the table gives it once
    // the device answered (0 before its first reply).
    const std::string path = card->GetDataFileName();
    const auto analog = FileValues(path, 0);
    ASSERT_EQ(analog.size(), 1500u);
    for (int f = 0; f < 1500; f += 7)
      ASSERT_NEAR(analog[f],
                  boards::OnLine(
                      boards::Volts(qzsim::SignalRaw16(qzsim::DefaultAnalogSignal(3), f), -10, 10),
                      -10, 10, 0, 10),
                  1e-9);
    for (int k = 0; k < 7; ++k) {
      const auto v = FileValues(path, 1 + k);
      ASSERT_EQ(v.size(), 1500u);
      // Finds the first frame with the device's value. Before it each frame must hold the starting
      // value, and from it on each must hold the device's, so a value that drops back fails. For
      // Bit0 both are 0, so first is 0.
      std::size_t first = 0;
      while (first < v.size() && std::fabs(v[first] - kVtbsRows[k].expected) > 1e-9) ++first;
      EXPECT_LT(first, 1000u) << kVtbsRows[k].type << ": the device's values from early on";
      for (std::size_t f = 0; f < v.size(); ++f)
        ASSERT_NEAR(v[f], f < first ? kVtbsRows[k].before : kVtbsRows[k].expected, 1e-9)
            << kVtbsRows[k].type << " frame " << f;
    }
    // The plug-in got the values from the poll thread.
    const auto handed = Log("DTVTBS", "vtbsdata");
    ASSERT_FALSE(handed.empty());
    // These are the values as handed over, in row order and before scaling: 200 - 128 = 72 and
    // 40000 - 32768 = 7232, while the signed ones and the bits pass unchanged.
    EXPECT_EQ(handed.back().Get("values"), "-5 72 -1234 7232 1 1 0");
    EXPECT_EQ(Log("DTVTBS", "init").back().Int("mode"), 0);
    // Without this the second dialect's check for handed values could be met by the entries of the
    // first.
    std::remove((dir + "/DTVTBS.log").c_str());
  }
  EXPECT_EQ(told.Count(), 0u) << told.LastText();
}

TEST_F(DtVtbsMeasure, ASilentDeviceKeepsTheMeasurementWithItsLastValues) {
  std::vector<std::string> options = kTable;
  options.insert(options.end(), {"--no-reply-after", "3"});
  dttest::VtcSimulator sim(options);
  ASSERT_TRUE(sim.Ok());
  auto card = MakeVtbs(0);
  // The silence has to be noticed within these 2 s: the status text is empty once the measurement
  // is over, so the 10 s limit of the wait below gives no extra time.
  card->Messdauer = 2.0;
  ASSERT_TRUE(Begin(*card)) << message;
  EXPECT_TRUE(qztest::WaitUntil(
      [&] {
        return card->GetStatusText() == "The VTC device does not answer: its last values are kept";
      },
      10000))
      << card->GetStatusText();
  ASSERT_TRUE(WaitForEnd(*card));
  EXPECT_TRUE(card->Stop()) << card->GetAcqFailure();
  EXPECT_EQ(card->GetStatusText(), "") << "nothing to say without a measurement";
  // File channel 2 is the unsigned char of table entry 1. Its expected 110 differs from its
  // starting 74, so a fall back to the starting value would be seen.
  const auto v = FileValues(card->GetDataFileName(), 2);
  ASSERT_EQ(v.size(), 2000u);
  EXPECT_DOUBLE_EQ(v.back(), kVtbsRows[1].expected) << "the last value stays";
  // The plug-in went on receiving the values at every poll.
  const auto calls = Log("DTVTBS", "vtbs");
  // The plug-in's calls are logged as a single entry holding their number. More than 10 calls
  // against 3 replies shows that kept values were handed over again.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_GT(calls[0].Int("calls"), 10);
  EXPECT_EQ(sim.Entries("reply").size(), 3u);
}

// Stops the card while the poll thread is held up by a line that takes no more bytes. Both waits
// come first, so the stop is timed only when the port failure has already been reported.
TEST_F(DtVtbsMeasure, TheStopJoinsThePollWithTheLineStalled) {
  std::vector<std::string> options = kTable;
  options.insert(options.end(), {"--stall-after", "3"});
  dttest::VtcSimulator sim(options);
  ASSERT_TRUE(sim.Ok());
  auto card = MakeVtbs(0);
  card->Messdauer = 600;
  ASSERT_TRUE(Begin(*card)) << message;
  ASSERT_TRUE(sim.Program().WaitForEntry("stall"));
  EXPECT_TRUE(qztest::WaitUntil(
      [&] { return card->GetStatusText().rfind("VTC device on COM1: ", 0) == 0; }, 15000))
      << card->GetStatusText();
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(card->Stop());
  const auto took = std::chrono::steady_clock::now() - t0;
  // The bound covers the join of the poll thread as well as the release of the plug-in, and is far
  // below the 600 s the measurement would still run.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 5000);
  EXPECT_FALSE(static_cast<CCardDTVTBS&>(*card).IsPolling());
  EXPECT_FALSE(card->IsDriverLoaded());
}

TEST_F(DtVtbsMeasure, AnUnpluggedPortIsToldAndTheBoardMeasures) {
  // The folder was newly made for this test, so no such device file exists in it and opening the
  // port must fail.
  const std::string missing = dir + "/ttyUSB0";
  ::setenv("QZ_COM1", missing.c_str(), 1);
  auto card = MakeVtbs(1);
  card->Messdauer = 600;
  ASSERT_TRUE(Begin(*card)) << message;
  // A port that cannot be opened does not fail the start: it gives exactly one message, and the
  // board goes on measuring.
  ASSERT_EQ(told.Count(), 1u);
  const std::string text = told.LastText();
  EXPECT_EQ(text.rfind("VTIC device on COM1: ", 0), 0u) << text;
  EXPECT_NE(text.find(missing), std::string::npos) << "the serial layer's reason: " << text;
  EXPECT_NE(text.find("The measurement runs without the VTBS values."), std::string::npos);
  EXPECT_TRUE(card->IsRunning());
  // The status repeats only the message's first line, the one with the reason; the sentence about
  // measuring without the VTBS values is not part of it.
  EXPECT_EQ(card->GetStatusText(), text.substr(0, text.find('\n')));
  EXPECT_TRUE(qztest::WaitForSimLogEntry(dir + "/DTVTBS.log", "data")) << "the board delivers";
  EXPECT_TRUE(card->Stop());
  ::unsetenv("QZ_COM1");

  // Without a VTBS channel no device is asked.
  auto board = MakeVtbs(0);
  // Switches off rows 16 to 22, all the device values, which leaves the analog input on row 3 as
  // the only channel.
  for (int r = 16; r < 23; ++r) board->GetChanDef(r)->bEin = false;
  board->MessDatei = "board";
  board->Messdauer = 0.1;
  ::setenv("QZ_COM1", missing.c_str(), 1);
  ASSERT_TRUE(boards::Measure(*board, message)) << message;
  // The count is still the one message of the first half: COM1 names the missing port again, yet
  // no second message appears because the port is not needed.
  EXPECT_EQ(told.Count(), 1u) << told.LastText();
  ::unsetenv("QZ_COM1");
}

}  // namespace

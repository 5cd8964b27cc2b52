// Whole measurements of the Multichoice card through its stand-in MC.so, the acquisition
// thread, the link and the data file: analog inputs on a plain and a USB basic board,
// counters in each mode, incremental inputs and digital ports; the VTC device simulator
// on COM1, a GPS receiver on a pseudo-terminal and CAN signals of every format from the
// simulated CAN bus, matched in time across the wrap of the log's time stamps; a CAN log
// that brings nothing, a failed start, and the outputs while the plug-in is bound.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "CardMessages.h"
#include "DataFile.h"
#include "DtFixture.h"
#include "KXDLL.h"
#include "McDevice.h"
#include "McFixture.h"
#include "PluginCards.h"
#include "QtTestSupport.h"
#include "Resources.h"
#include "SimSerialDevice.h"
#include "SimSignal.h"
#include "SimStandIn.h"
#include "TestWorld.h"
#include "TextUtil.h"

namespace {

using boards::ChannelLine;
using boards::FileValues;
using mctest::MakeMc;
using mctest::WriteMcProfile;

// Holds for the tests that leave the card's duration and clock alone. A test that sets Messdauer
// has its own count, such as 1500 frames for 1.5 s.
constexpr int kFrames = 1000;  // 1 s at 1 ms

// The expected sample comes from the simulator's own signal function, so a file can be compared
// frame by frame instead of against stored numbers.
std::int16_t Raw16(int row, std::int64_t f) {
  return qzsim::SignalRaw16(qzsim::DefaultAnalogSignal(row), f);
}
int Bit(int port, int bit, std::int64_t f) { return (qzmc::DigitalPort(port, f) >> bit) & 1; }

class McMeasure : public ::testing::Test {
protected:
  void SetUp() override {
    fw::SetUiLanguage(fw::Language::English);
    dir = qztest::MakeTempDir("mc");
    ::setenv("QZSIM_LOG_DIR", dir.c_str(), 1);
    RegisterPluginCards();
  }
  // The environment belongs to the whole process, so the variable must not outlive the test.
  void TearDown() override { ::unsetenv("QZSIM_LOG_DIR"); }
  // Reads the file afresh on each call, so a result covers what was logged up to that moment. It
  // is empty when nothing of that kind was logged, which is why callers check it before taking
  // front() or back().
  std::vector<qztest::SimLogEntry> Log(const std::string& kind) {
    std::vector<qztest::SimLogEntry> out;
    for (const auto& e : qztest::ReadSimLog(dir + "/MC.log"))
      if (e.kind == kind) out.push_back(e);
    return out;
  }
  // Leaves the measurement running, unlike boards::Measure, so that a test can act while frames
  // arrive. The caller then waits for the end or calls Stop. When the preparation refuses, message
  // holds the reason and Start is not reached.
  bool Begin(CCard& card) {
    int count = 0;
    message.clear();
    if (!card.PrepareChannels(count, message, true)) return false;
    return card.Start();
  }

  qztest::DialogRecorder boxes;
  qztest::CardMessages told;
  std::string dir, message;
};

TEST_F(McMeasure, AnalogCountersIncrementalAndDigitalPortsOfAPlainBoard) {
  boards::StandInOptions options("MC", "--unpaced --board MC-PLAIN 16 6 3 1e-6");
  WriteMcProfile({{"Board", "MC-PLAIN"},
                  {"Channels", "16"},
                  {"ChannelsCT", "2"},
                  {"ChannelsIC", "2"},
                  {"ChannelsDig", "3"}});
  auto card = MakeMc(dir);
  // Rows follow the blocks of the profile: analog 0 to 15, counters 16 and 17, incremental inputs
  // 18 and 19, then ports of 16 bits from 20, 36 and 52. Row 37 is therefore bit 1 of port 1.
  boards::SetRow(*card, 0, "volts", "-10", "10");
  // The input range -10 to 5 V is mapped to 0 to 250, so -2.5 V, half of the range, reads 125.
  boards::SetRow(*card, 5, "pressure", "0", "250", "-10", "5");
  card->SwitchChannel(16, true);
  card->GetChanDef(16)->strZMode = "0 - 1.67772216sec";
  card->SwitchChannel(17, true);
  card->GetChanDef(17)->strZaehne = "2";  // "0-10MHz" by the switch
  card->SwitchChannel(18, true);
  CChanDef& inc = *card->GetChanDef(18);
  inc.strICInterpol = "4";
  inc.strICNull = "Start";
  inc.strICIncrement = "0.5";
  for (int r : {20, 22, 37}) card->SwitchChannel(r, true);
  ASSERT_TRUE(boards::Measure(*card, message)) << message;
  EXPECT_FALSE(card->IsDriverLoaded());

  const std::string path = card->GetDataFileName();
  CDataFile file;
  ASSERT_TRUE(file.Open(path, CDataFile::kReadFlags)) << file.GetLastError();
  // Two analog, two counter, one incremental and three bit channels: in the file each switched-on
  // bit is a channel of its own.
  ASSERT_EQ(file.GetChannelCount(), 8);
  std::vector<std::vector<double>> v;
  for (int k = 0; k < 8; ++k) {
    v.push_back(FileValues(path, k));
    // The loop below indexes every channel up to kFrames, so a short channel has to end the test
    // here.
    ASSERT_EQ(v.back().size(), static_cast<std::size_t>(kFrames)) << "channel " << k;
  }
  for (int f = 0; f < kFrames; ++f) {
    SCOPED_TRACE(testing::Message() << "frame " << f);
    ASSERT_NEAR(v[0][f], boards::Volts(Raw16(0, f), -10, 10), 1e-9);
    ASSERT_NEAR(v[1][f], boards::OnLine(boards::Volts(Raw16(5, f), -10, 10), -10, 5, 0, 250), 1e-7);
    // A count is in steps of 100 ns: 10000 counts are 1 ms.
    ASSERT_NEAR(v[2][f], qzmc::CounterCount(16, f) * 1e-7, 1e-12);
    // Two teeth give two pulses per turn, so the period counts double: 5000 counts * 2e-7 s = 1
    // ms, which is 1000 Hz. The tolerance is relative because this channel is stored as real, not
    // as an integer count.
    const double hz = 1.0 / (qzmc::CounterCount(17, f) * 2e-7);
    ASSERT_NEAR(v[3][f], hz, hz * 1e-6);
    // Exact comparison is possible because halving an integer loses nothing in binary.
    ASSERT_DOUBLE_EQ(v[4][f], qzmc::IncrementalPosition(18, f) * 0.5);
    ASSERT_EQ(v[5][f], Bit(0, 0, f));
    ASSERT_EQ(v[6][f], Bit(0, 2, f));
    ASSERT_EQ(v[7][f], Bit(1, 1, f));
  }
  // The link has the same values.
  const auto link = boards::LinkValues(0);
  // The link is checked over its first 100 values only, and more loosely than the file.
  ASSERT_GE(link.size(), 100u);
  for (int f = 0; f < 100; ++f) ASSERT_NEAR(link[f], boards::Volts(Raw16(0, f), -10, 10), 1e-5);

  const std::string h = card->GetHeaderText();
  EXPECT_NE(h.find("$MDevice:MC\r\n"), std::string::npos);
  EXPECT_EQ(ChannelLine(h, 0, "typ:"), "<none>");
  EXPECT_EQ(ChannelLine(h, 0, "$W38RangeTrue:"), "10");
  EXPECT_EQ(ChannelLine(h, 16, "typ:"), "int32");
  EXPECT_EQ(ChannelLine(h, 17, "typ:"), "real");
  EXPECT_EQ(ChannelLine(h, 18, "typ:"), "int32");
  EXPECT_EQ(ChannelLine(h, 18, "ylow:"), "-1e+31");
  // ChannelLine takes the table row, not the file's channel number. The digits after the point are
  // the bit's mask in hexadecimal: bit 0 gives 0001, bit 2 gives 0004.
  EXPECT_EQ(ChannelLine(h, 20, "typ:"), "digital16.0001");
  EXPECT_EQ(ChannelLine(h, 22, "typ:"), "digital16.0004");
  EXPECT_EQ(ChannelLine(h, 20, "channel_offset:"), ChannelLine(h, 22, "channel_offset:"))
      << "two bits of one port share its channel";
  EXPECT_NE(ChannelLine(h, 20, "channel_offset:"), ChannelLine(h, 37, "channel_offset:"));
  EXPECT_EQ(ChannelLine(h, 37, "frames:"), "1000");

  // The plug-in got the eleven arguments and the incremental parameters.
  ASSERT_FALSE(Log("init").empty());
  const auto init = Log("init").back();
  // One fewer than the file's eight channels, since rows 20 and 22 travel in one word of port 0.
  EXPECT_EQ(init.Int("channels"), 7);
  EXPECT_EQ(init.Get("board"), "MC-PLAIN");
  EXPECT_EQ(init.Int("canDivider"), 1);
  EXPECT_EQ(init.Int("lzb"), 0);
  // An entry holds the row, the channel kind and two parameters. Those are used here by the
  // incremental input alone: row 18 passes its interpolation 4, and 1 for the null setting
  // "Start". Row 22 has no entry because chan5 already carries its port.
  EXPECT_EQ(init.Get("chan2"), "16,3,0,0");
  EXPECT_EQ(init.Get("chan4"), "18,7,4,1");
  EXPECT_EQ(init.Get("chan5"), "20,2,0,0");
  EXPECT_EQ(init.Get("chan6"), "37,2,0,0") << "a port names its first switched-on bit";
  EXPECT_EQ(init.Int("result"), 0);
  EXPECT_EQ(told.Count(), 0u) << told.LastText();
}

TEST_F(McMeasure, TheTwelveChannelUsbBasicBoardSixteenBitSamplesAndPulseWidths) {
  boards::StandInOptions options("MC", "--unpaced");
  WriteMcProfile(
      {{"Board", "USBBasic 12"}, {"Channels", "12"}, {"ChannelsCT", "2"}, {"ChannelsDig", "1"}});
  auto card = MakeMc(dir);
  // On this board port 0 has 8 bits and starts behind the two counters, so rows 14 and 21 are its
  // bits 0 and 7.
  boards::SetRow(*card, 0, "volts", "-10", "10");
  card->SwitchChannel(12, true);
  card->GetChanDef(12)->strZMode = "Pulsbreite";
  card->SwitchChannel(13, true);
  card->GetChanDef(13)->strZMode = "UPM";
  card->GetChanDef(13)->strZaehne = "60";
  card->SwitchChannel(14, true);
  card->SwitchChannel(21, true);
  ASSERT_TRUE(boards::Measure(*card, message)) << message;
  const std::string path = card->GetDataFileName();
  std::vector<std::vector<double>> v;
  for (int k = 0; k < 5; ++k) {
    v.push_back(FileValues(path, k));
    ASSERT_EQ(v.back().size(), static_cast<std::size_t>(kFrames)) << "channel " << k;
  }
  for (int f = 0; f < kFrames; ++f) {
    SCOPED_TRACE(testing::Message() << "frame " << f);
    ASSERT_NEAR(v[0][f], boards::Volts(Raw16(0, f), -10, 10), 1e-9);
    ASSERT_NEAR(v[1][f], qzmc::CounterCount(12, f) * 1e-7, 1e-12);
    // Revolutions per minute are 60 / (period * teeth), and with 60 teeth the two factors cancel:
    // 10000 counts are 1 ms, which gives 1000.
    const double upm = 1.0 / (qzmc::CounterCount(13, f) * 1e-7);
    ASSERT_NEAR(v[2][f], upm, upm * 1e-6);
    ASSERT_EQ(v[3][f], Bit(0, 0, f));
    ASSERT_EQ(v[4][f], Bit(0, 7, f));
  }
  // The link takes the 16-bit samples over 65,535 steps.
  const auto link = boards::LinkValues(0);
  ASSERT_GE(link.size(), 100u);
  // The same as (raw + 32768) * 20 / 65535 - 10: raw -32768 gives -10 V and 32767 gives exactly 10
  // V. At raw 0 the result is about 0.00015 V, where a scale of 65536 steps would give 0, so the
  // tolerance of 1e-4 tells the two apart.
  for (int f = 0; f < 100; ++f)
    ASSERT_NEAR(link[f], Raw16(0, f) * 20.0 / 65535.0 - 10.0 + 32768.0 * 20.0 / 65535.0, 1e-4);
  ASSERT_FALSE(Log("init").empty());
  const auto init = Log("init").back();
  EXPECT_EQ(init.Get("chan1"), "12,6,0,0") << "pulse width";
  EXPECT_EQ(init.Get("chan3"), "14,2,0,0");
  EXPECT_EQ(ChannelLine(card->GetHeaderText(), 21, "typ:"), "digital16.0080");
}

// The CAN bus of the signal test: one message of every format and an extended identifier,
// every 10 ms.
const char* kBus =
    "port Sim:CAN 1\n"
    "message 1 0x100 8 10 FE FF FF FF 85 FF 12 34\n"
    "message 1 0x80000200 2 10 7B 00\n";

// A row of the CAN block together with the value the file must show for it, after factor and
// offset.
struct CanRow {
  const char* id;
  int start, length;
  const char* format;
  const char* factor;
  const char* offset;
  double expected;
  const char* type;  // the header's "typ:"
};
// Values traced from the bytes in kBus: bytes 4 and 5 are 85 FF, which read as Intel are 0xFF85 =
// -123. Motorola from bit 40 takes byte 5 as the low and byte 4 as the high one, so 0x85FF =
// -31233, and with factor 0.5 and offset 1 the file holds -15615.5. "256" is 0x100 in decimal, and
// 0x200 finds the extended message without its top bit.
const CanRow kCanRows[] = {
    {"0x100", 0, 32, "Signed Intel", "1", "0", -2.0, "int32"},
    {"0x100", 32, 16, "Signed Intel", "1", "0", -123.0, "<none>"},
    {"256", 48, 8, "Unsigned Intel", "1", "0", 18.0, "uint16"},
    {"0x100", 56, 16, "Unsigned Motorola", "1", "0", 4660.0, "uint16"},
    {"0x100", 40, 16, "Signed Motorola", "0.5", "1", -31233 * 0.5 + 1.0, "<none>"},
    {"0x200", 0, 8, "Unsigned Intel", "1", "0", 123.0, "uint16"},
    {"0x300", 0, 8, "Unsigned Intel", "1", "0", 42.0, "uint16"},  // sent by the test
};

TEST_F(McMeasure, VtcGpsAndCanSignalsOfEveryFormatAcrossTheStampWrap) {
  // The log's stamps wrap 300 ms after the start.
  boards::StandInOptions options("MC", "--can-stamp-start 4294937296");
  mctest::CanBus bus(dir, kBus);
  // One value is negative and the other is above 32767, so a wrong sign treatment of either type
  // would show.
  dttest::VtcSimulator vtc({"--value", "100=-5", "--value", "202=40000"});
  ASSERT_TRUE(vtc.Ok());
  qztest::SimSerialDevice gps;
  ASSERT_TRUE(gps.Ok()) << gps.Error();
  gps.StartStreaming({"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"}, 20);
  ::setenv("QZ_COM15", gps.Path().c_str(), 1);

  WriteMcProfile({{"Board", "MC-PCI 16"},
                  {"Channels", "16"},
                  {"ChannelsDig", "0"},
                  {"VTCTyp", "1"},
                  {"CANmode", "1"}});
  auto card = MakeMc(dir);
  // Has to come before any row behind the VTC block is filled, because it moves the CAN block up
  // by 8 rows, from 36 to 44.
  card->ToggleGPS();
  const auto& l = card->GetLayout();
  ASSERT_EQ(l.first[CCardMC::kVtc], 16);
  ASSERT_EQ(l.first[CCardMC::kGps], 36);
  ASSERT_EQ(l.first[CCardMC::kCan], 44);
  // Leaves room for the message sent near frame 500 and for the 400 frames it may take to show.
  card->Messdauer = 1.5;
  boards::SetRow(*card, 3, "volts", "-10", "10");
  // Switching a row on can fill in defaults of its own, as it does for a counter's mode, so the
  // test's values are written after it.
  card->SwitchChannel(16, true);
  card->GetChanDef(16)->strVTBSAdr = "100";
  card->GetChanDef(16)->strVTBSTyp = "signed char";
  card->GetChanDef(16)->strVTBSFaktor = "1";
  card->GetChanDef(16)->strVTBSOffset = "0";
  card->SwitchChannel(17, true);
  card->GetChanDef(17)->strVTBSAdr = "202";
  card->GetChanDef(17)->strVTBSTyp = "unsigned short";
  card->GetChanDef(17)->strVTBSFaktor = "1";
  card->GetChanDef(17)->strVTBSOffset = "0";
  card->SwitchChannel(36, true);  // latitude
  card->SwitchChannel(38, true);  // altitude
  int row = 44;
  for (const CanRow& c : kCanRows) {
    CChanDef& d = *card->GetChanDef(row);
    card->SwitchChannel(row++, true);
    d.strCANId = c.id;
    d.strCANStartBit = FormatC("%d", c.start);
    d.strCANWortLaenge = FormatC("%d", c.length);
    d.strCANFormat = c.format;
    d.strCANFaktor = c.factor;
    d.strCANOffset = c.offset;
  }
  ASSERT_TRUE(Begin(*card)) << message;
  // Half a second in, the test sends the message the last signal reads.
  ASSERT_TRUE(qztest::WaitUntil([] { return g_Acq.nFramesInFile.load() >= 500; }, 20000));
  // Read anew, because the count may have passed 500 by the time the wait returns.
  const std::int64_t sentAt = g_Acq.nFramesInFile.load();
  const std::uint8_t data[1] = {42};
  card->SendCan(0x300, 1, data);
  // The measurement ends by itself after Messdauer. Stop is still called afterwards and has to
  // succeed and leave no polling behind.
  ASSERT_TRUE(qztest::WaitUntil([&] { return !card->IsRunning(); }, 30000));
  EXPECT_EQ(card->GetStatusText(), "");
  EXPECT_TRUE(card->Stop());
  EXPECT_FALSE(card->IsPolling());
  ::unsetenv("QZ_COM15");

  const std::string path = card->GetDataFileName();
  CDataFile file;
  ASSERT_TRUE(file.Open(path, CDataFile::kReadFlags)) << file.GetLastError();
  // File channels follow the rows: the analog input, two VTC, two GPS and seven CAN signals. Hence
  // the offsets 1 and 5 used below.
  ASSERT_EQ(file.GetChannelCount(), 5 + 7);
  const std::size_t frames = 1500;
  // VTC and GPS: 0 until the device answered, then its values.
  const double expected[4] = {-5.0, 40000.0, 288703800.0, 545.4};
  // An unsigned short is kept as a signed word with an offset of 32768, so a word of 0 reads 32768
  // until the device answers. The expected latitude is 48 degrees 7.038 minutes = 2887.038
  // minutes, times 100000.
  const double before[4] = {0.0, 32768.0, 0.0, 0.0};
  for (int k = 0; k < 4; ++k) {
    const auto v = FileValues(path, 1 + k);
    ASSERT_EQ(v.size(), frames);
    std::size_t first = 0;
    while (first < v.size() && std::fabs(v[first] - expected[k]) > 1e-6) ++first;
    // If the value never comes, first equals the number of frames and this check fails.
    EXPECT_LT(first, 1000u) << "channel " << 1 + k << ": the values from early on";
    // Allows a single step from the old value to the new one; a later drop back fails.
    for (std::size_t f = 0; f < v.size(); ++f)
      ASSERT_NEAR(v[f], f < first ? before[k] : expected[k], 1e-6)
          << "channel " << 1 + k << " frame " << f;
  }
  // CAN: every frame the signal's value; the sent one from the frames after the send.
  const std::string h = card->GetHeaderText();
  for (std::size_t k = 0; k < std::size(kCanRows); ++k) {
    const CanRow& c = kCanRows[k];
    SCOPED_TRACE(testing::Message() << c.format << " " << c.start << "/" << c.length);
    const auto v = FileValues(path, 5 + static_cast<int>(k));
    ASSERT_EQ(v.size(), frames);
    std::size_t first = 0;
    // Only the last signal waits for a message. For the others first stays 0, so even the opening
    // frames must hold the value.
    if (k + 1 == std::size(kCanRows)) {
      while (first < v.size() && v[first] == 0.0) ++first;
      // With sentAt at 510, the value may first appear in frames 490 to 909.
      EXPECT_GE(first + 20, static_cast<std::size_t>(sentAt)) << "not before the send";
      EXPECT_LT(first, static_cast<std::size_t>(sentAt) + 400) << "soon after it";
    }
    for (std::size_t f = first; f < v.size(); ++f)
      ASSERT_DOUBLE_EQ(v[f], c.expected) << "frame " << f;
    EXPECT_EQ(ChannelLine(h, 44 + static_cast<int>(k), "typ:"), c.type);
    EXPECT_EQ(ChannelLine(h, 44 + static_cast<int>(k), "CanUsbDelay:"), "0");
  }
  EXPECT_EQ(ChannelLine(h, 16, "typ:"), "int16");
  EXPECT_EQ(ChannelLine(h, 36, "GPSlatMinE5:"), "0");
  // The plug-in measured the analog input alone; the log ran from start to stop.
  ASSERT_FALSE(Log("init").empty());
  EXPECT_EQ(Log("init").back().Int("channels"), 1);
  EXPECT_EQ(Log("startlog").size(), 1u);
  EXPECT_EQ(Log("stoplog").size(), 1u);
  ASSERT_EQ(Log("bitrate").size(), 1u);
  EXPECT_EQ(Log("bitrate")[0].Int("port1"), 500000);
  ASSERT_EQ(Log("sendcan").size(), 1u);
  // The message has to come back into the log, since that is where the row for 0x300 gets its 42.
  EXPECT_EQ(Log("sendcan")[0].Get("loopback"), "true");
  ASSERT_FALSE(vtc.Entries("request").empty());
  EXPECT_EQ(vtc.Entries("request").front().Get("kind"), "setup");
  EXPECT_EQ(told.Count(), 0u) << told.LastText();
}

TEST_F(McMeasure, ACanLogAndAGpsReceiverThatBringNothingAreToldAndTheMeasurementGoesOn) {
  // The last line is no valid statement, so the start of the log reports an error, checked at the
  // end, and the message in the line before it never arrives.
  mctest::CanBus bus(dir, "port Sim:CAN 1\nmessage 1 0x100 8 10 01\nnonsense here\n");
  // The port exists and opens, so this is the case of a silent receiver and not of a missing one.
  qztest::SimSerialDevice gps;  // a receiver that sends nothing
  ASSERT_TRUE(gps.Ok()) << gps.Error();
  ::setenv("QZ_COM15", gps.Path().c_str(), 1);
  WriteMcProfile(
      {{"Board", "MC-PCI 16"}, {"Channels", "16"}, {"ChannelsDig", "0"}, {"CANmode", "2"}});
  auto card = MakeMc(dir);
  card->ToggleGPS();
  // Far longer than the test needs, so that the measurement cannot end before the status text
  // appears.
  card->Messdauer = 600;
  boards::SetRow(*card, 0, "volts", "-10", "10");
  card->SwitchChannel(card->GetLayout().first[CCardMC::kGps], true);
  const int can = card->GetLayout().first[CCardMC::kCan];
  card->SwitchChannel(can, true);
  card->GetChanDef(can)->strCANId = "0x100";
  card->GetChanDef(can)->strCANStartBit = "0";
  card->GetChanDef(can)->strCANWortLaenge = "8";
  ASSERT_TRUE(Begin(*card)) << message;
  // The wait looks for the GPS part only; the CAN part has to stand in front of it by then.
  EXPECT_TRUE(qztest::WaitUntil(
      [&] { return card->GetStatusText().find("GPS") != std::string::npos; }, 20000));
  EXPECT_EQ(card->GetStatusText(),
            "CAN: no messages since the start; GPS: no data since the start");
  // Both faults go to the status text alone, and the analog input keeps measuring.
  EXPECT_TRUE(card->IsRunning());
  EXPECT_TRUE(card->Stop());
  ::unsetenv("QZ_COM15");
  ASSERT_FALSE(Log("startlog").empty());
  EXPECT_NE(Log("startlog").back().Get("error"), "");
}

TEST_F(McMeasure, AFailedStartReleasesThePluginAndStopsTheLog) {
  boards::StandInOptions options("MC", "--init-result -3");
  mctest::CanBus bus(dir, kBus);
  WriteMcProfile({{"Board", "MC-PCI 16"}, {"Channels", "16"}, {"CANmode", "1"}});
  auto card = MakeMc(dir);
  // The preparation refuses a table without an analog channel, so a CAN row alone would fail
  // before the plug-in is asked.
  boards::SetRow(*card, 0, "volts", "-10", "10");
  const int can = card->GetLayout().first[CCardMC::kCan];
  card->SwitchChannel(can, true);
  card->GetChanDef(can)->strCANId = "0x100";
  card->GetChanDef(can)->strCANStartBit = "0";
  card->GetChanDef(can)->strCANWortLaenge = "8";
  EXPECT_FALSE(Begin(*card));
  EXPECT_FALSE(card->IsRunning());
  EXPECT_FALSE(card->IsDriverLoaded());
  EXPECT_FALSE(card->IsDataFileOpen());
  // The code -3 in the text shows that the start failed in the plug-in's initialization and not
  // already in the preparation.
  EXPECT_EQ(told.LastText(), "Keine Karteninitialisierung:-3");
  // The log was started although the measurement was not, so the failed start has to stop it
  // again, exactly once.
  EXPECT_EQ(Log("startlog").size(), 1u);
  EXPECT_EQ(Log("stoplog").size(), 1u);
}

TEST_F(McMeasure, OutputsAndSendingReachThePluginOnlyWhileItIsBound) {
  WriteMcProfile({{"Board", "MC-PCI 16"}, {"Channels", "16"}, {"CANmode", "3"}});
  auto card = MakeMc(dir);
  card->Messdauer = 600;
  card->SetClock("0.1", "msec", "", false, false);
  boards::SetRow(*card, 1, "a", "0", "1");
  const std::uint8_t data[2] = {1, 2};
  // Nothing is bound yet: these calls must do nothing, and the read gives 0. Each stage uses its
  // own values (identifiers 0x10, 0x11 and 0x12, options 1 and 7), so the log shows which call got
  // through.
  card->WriteAnalogOut(0, 1.0);
  card->WriteDigitalOut(1, 1);
  EXPECT_EQ(card->ReadDigitalIn(1), 0);
  card->SetOption(1);
  card->SendCan(0x10, 2, data);
  ASSERT_TRUE(Begin(*card)) << message;
  // Ten intervals of 0.1 ms make 1 ms. The same divider has to arrive in the plug-in's init,
  // checked below.
  EXPECT_EQ(card->GetCanDivider(), 10) << "CAN hardware 3 at 0.1 ms";
  card->WriteAnalogOut(2, 2.5);
  card->WriteDigitalOut(3, 0x55);
  EXPECT_EQ(card->ReadDigitalIn(3), 0x55);
  card->SetOption(7);
  card->SendCan(0x11, 2, data);
  EXPECT_TRUE(card->Stop());
  // Stop has released the plug-in, so these two must leave no trace in the counts that follow.
  card->WriteAnalogOut(2, 9.0);
  card->SendCan(0x12, 2, data);
  EXPECT_EQ(Log("analogout").size(), 1u);
  EXPECT_EQ(Log("digitalout").size(), 1u);
  // A single entry also shows that starting the measurement sends no option of its own, even with
  // CAN hardware 3.
  ASSERT_EQ(Log("option").size(), 1u);
  EXPECT_EQ(Log("option")[0].Int("value"), 7);
  ASSERT_EQ(Log("sendcan").size(), 1u);
  EXPECT_EQ(Log("sendcan")[0].Int("id"), 0x11);
  ASSERT_FALSE(Log("canhardware").empty());
  EXPECT_EQ(Log("canhardware").back().Int("mode"), 3);
  ASSERT_FALSE(Log("init").empty());
  EXPECT_EQ(Log("init").back().Int("canDivider"), 10);

  // The CAN viewer's log: bound by the log's start, option 3 for CAN hardware 3.
  EXPECT_TRUE(card->StartLog());
  ASSERT_FALSE(Log("option").empty());
  // The 7 from the measurement is still in the file, so the newest entry is the one to look at.
  EXPECT_EQ(Log("option").back().Int("value"), 3);
  // Ends the log that was started without a measurement, for which no Stop follows.
  card->StopLog();
}

}  // namespace

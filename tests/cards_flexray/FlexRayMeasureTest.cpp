// Whole measurements of the FlexRay card through the real FLX.so, the acquisition
// thread, the link and the data-file writer, read back with CDataFile: FlexRay signals of
// each format, two CAN buses with one identifier, a divided channel and GPS from a
// simulated serial receiver; a second program reading the link; stamps across the
// device clock's wrap; a device that sets its own interval; a device that cannot start.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "BoardsFixture.h"
#include "CardFLX.h"
#include "CardMessages.h"
#include "Resources.h"
#include "DataFile.h"
#include "FlxBus.h"
#include "Launcher.h"
#include "LinkReaderClient.h"
#include "Paths.h"
#include "Profile.h"
#include "SimSerialDevice.h"
#include "SimStandIn.h"
#include "TestWorld.h"
#include "TextArchive.h"
#include "TextUtil.h"

namespace {

using Clock = std::chrono::steady_clock;

// Bytes 11 22 read as 16 Intel bits from bit 0 give 0x2211, and 33 44 give 0x4433, so a channel
// that took the other bus's message of the same identifier would show a wrong value. 7F is the
// largest signed byte, 127.
const char* const kCanBus =
    "port FLX:CAN 1\nport FLX:CAN 2\nport FLX:CAN 3\n"
    "message 1 0x100 2 10 11 22\n"  // CAN 1 and CAN 2 share the identifier
    "message 2 0x100 2 10 33 44\n"
    "message 3 0x200 1 20 7F\n";

// The FlexRay slotList of the scenario, as FLX.so sends them.
std::vector<qzsim::FlxSlot> Slots() {
  // This list repeats kScenario in the simulator's own types so that Expected can compute what was
  // sent; the two must change together. Its order, A 40, A 42, B 41, is also that of rows 0 to 2
  // in BusChannels and of the file's first three channels.
  qzsim::FlxSlot a40;
  a40.channel = 1;
  a40.id = 40;
  a40.baseCycle = 1;
  a40.repetition = 4;
  qzsim::FlxPayloadSignal s12;
  s12.startBit = 20;
  s12.length = 12;
  s12.signal = {qzsim::Shape::Sine, 1000.0, 500, 2000.0, 0};
  a40.fields.push_back(s12);
  qzsim::FlxSlot a42;
  a42.channel = 1;
  a42.id = 42;
  a42.repetition = 2;
  qzsim::FlxPayloadSignal s32;
  s32.length = 32;
  s32.signal = {qzsim::Shape::Ramp, 100000.0, 1000, 0.0, 0};
  a42.fields.push_back(s32);
  qzsim::FlxSlot b41;
  b41.channel = 2;
  b41.id = 41;
  qzsim::FlxPayloadSignal m8;
  m8.startBit = 8;
  m8.length = 8;
  m8.motorola = true;
  m8.signal = {qzsim::Shape::Triangle, 100.0, 200, 0.0, 0};
  b41.fields.push_back(m8);
  return {a40, a42, b41};
}

// A slot line gives channel, identifier, base cycle and repetition: A 40 with base 1 and
// repetition 4 is sent in cycles 1, 5, 9 and so on. A payload line gives the slot, start bit,
// length, byte order and signal.
const char* const kScenario =
    "slot A 40 1 4\npayload A 40 20 12 intel sine 1000 500 2000\n"
    "slot A 42 0 2\npayload A 42 0 32 intel ramp 100000 1000\n"
    "slot B 41 0 1\npayload B 41 8 8 motorola triangle 100 200\n";

// The value a frame at time t (us from the first record, which came at 0) holds of a slot's
// signal: the newest frame of the slot not later than t, before the first the first.
double Expected(const qzsim::FlxSlot& slot, const qzsim::FlxPayloadSignal& p, std::int64_t t,
                bool isSigned) {
  // The search starts in the cycle that holds t and walks back. With 200 cycles a second, t =
  // 22000 starts at cycle 4, and slot A 40 is found in cycle 1. The time check also passes over a
  // matching cycle whose slot comes later than t.
  std::int64_t n = t / qzsim::kFlxCycleUs;
  while (n >= 0 &&
         !(qzsim::FlxSlotInCycle(slot, qzsim::FlxCycleOf(n)) && qzsim::FlxSlotTime(slot, n) <= t))
    --n;
  // No frame has come by t. At t = 2000 slot A 40 has sent nothing, so its frame of cycle 1 is
  // used although it comes later.
  if (n < 0)
    for (n = 0; !qzsim::FlxSlotInCycle(slot, qzsim::FlxCycleOf(n)); ++n) {}
  const std::uint32_t raw = qzsim::FlxSignalRaw(p, qzsim::FlxSlotTime(slot, n));
  if (!isSigned) return static_cast<double>(raw);
  if (p.length >= 32) return static_cast<double>(static_cast<std::int32_t>(raw));
  // Flipping the sign bit and subtracting it extends the sign of a shorter field. For 8 bits, raw
  // 156 becomes 156 ^ 128 = 28, and 28 - 128 = -100; raw 100 becomes 228 and then 100 again.
  const std::int64_t sign = std::int64_t{1} << (p.length - 1);
  return static_cast<double>((static_cast<std::int64_t>(raw) ^ sign) - sign);
}

// Gives each test a fresh card, a temporary folder and the simulator's settings in environment
// variables. A test adds its options and channels before it starts the card, since the plug-in
// takes its settings when it is initialised.
class FlexRayMeasure : public ::testing::Test {
protected:
  void SetUp() override {
    fw::SetUiLanguage(fw::Language::English);
    dir = qztest::MakeTempDir("flxrun");
    ASSERT_TRUE(qztest::WriteFile(dir + "/flx.scenario", kScenario));
    ASSERT_TRUE(qztest::WriteFile(dir + "/canbus.scenario", kCanBus));
    setenv("QZSIM_FLX_SCENARIO", (dir + "/flx.scenario").c_str(), 1);
    setenv("QZSIM_CANBUS_SCENARIO", (dir + "/canbus.scenario").c_str(), 1);
    setenv("QZSIM_FLX_LOG", (dir + "/flx.log").c_str(), 1);
    // Without options the bus runs paced; a test that needs no real time sets --unpaced itself.
    unsetenv("QZSIM_FLX_OPTIONS");
    card = std::make_unique<CCardFLX>();
    card->MessPath = dir + "/";
    card->MessDatei = "run";
    card->Messdauer = 2.0;
    card->SetClock("1", "msec", "", false, false);
  }
  void TearDown() override {
    // The card goes first, while its settings still stand. The variables belong to the whole
    // process, so one left set would reach the next test.
    card.reset();
    for (const char* v : {"QZSIM_FLX_SCENARIO", "QZSIM_CANBUS_SCENARIO", "QZSIM_FLX_LOG",
                          "QZSIM_FLX_OPTIONS", "QZ_COM15"})
      unsetenv(v);
  }

  CChanDef& Rec(int c) { return *card->GetChanDef(c); }
  void Bus(int c, const char* id, const char* start, const char* length, const char* format,
           const char* order = "") {
    CChanDef& d = Rec(c);
    d.bEin = true;
    d.strName = FormatC("bus%d", c);
    d.strCANId = id;
    d.strCANStartBit = start;
    d.strCANWortLaenge = length;
    d.strCANFormat = format;
    d.strCANByteOrder = order;
  }
  // The three FlexRay signals and the three CAN signals, CAN 2 divided by 4.
  void BusChannels() {
    // Two rows in the first block make rows 0 and 1 FlexRay A, row 2 FlexRay B, rows 3 to 5 CAN 1
    // to 3, with GPS from row 6. The rebuild has to come before the rows are filled, as the
    // numbers below count on it.
    card->m_Table[0].rows = 2;
    card->RebuildChannelTable();
    Bus(0, "40", "20", "12", "A_UINT16", "Little Endian");
    Rec(0).strBaseCycle = "1";
    Rec(0).strCycleRep = "4";
    Bus(1, "42", "0", "32", "A_INT32", "Little Endian");
    Rec(1).strCycleRep = "2";
    Bus(2, "41", "8", "8", "A_INT8", "Big Endian");
    Bus(3, "0x100", "0", "16", "Unsigned Intel");
    // 256 is 0x100 in decimal: the same identifier as row 3, typed differently. The header keeps
    // the typed text, which is why the test finds 0x100 there only once.
    Bus(4, "256", "0", "16", "Unsigned Intel");
    // The divider works only on channels marked this way: at a 1 ms clock row 4 records every 4
    // ms, 500 values in 2 s where the others get 2000.
    Rec(4).bSubClk = true;
    card->Teiler = 4;
    Bus(5, "0x200", "0", "8", "Signed Intel");
    Rec(5).strCANFaktor = "0.5";
  }
  std::string Header() {
    // Returns everything from the mark to the end of the file, or an empty string without the
    // mark, so that the line counts made from it are 0.
    const std::string data = qztest::ReadFile(card->GetDataFileName());
    const std::size_t at = data.find("beginheader:");
    return at == std::string::npos ? std::string() : data.substr(at);
  }

  qztest::CardMessages told;
  std::unique_ptr<CCardFLX> card;
  std::string dir, message;
};

}  // namespace

TEST_F(FlexRayMeasure, BusSignalsAndGpsIntoTheFileAndTheLinkOfAnotherProgram) {
  qztest::SimSerialDevice gps;
  ASSERT_TRUE(gps.Ok()) << gps.Error();
  gps.StartStreaming({"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n",
                      "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n"},
                     20);
  // The variable leads the card's serial port to the simulated receiver, so it must be set before
  // the start opens the port.
  setenv("QZ_COM15", gps.Path().c_str(), 1);
  BusChannels();
  card->ToggleGPS();
  Rec(6).bEin = true;  // latitude
  Rec(9).bEin = true;  // speed
  card->CAN3BR = "250";
  // The second line of this comment looks like the line that closes the header. Written unchanged,
  // it could end the header early for a reader.
  card->m_strComment = "Run 1\r\nendheader: not the end\r\n";
  int count = 0;
  ASSERT_TRUE(card->PrepareChannels(count, message, true)) << message;

  const std::string readerOut = dir + "/link.txt";
  // The reader starts after PrepareChannels, which publishes the channels, and before the
  // measurement. It wants 500 values from each of 8 channels, which is all that the divided
  // channel records in 2 s.
  const int reader = qztest::StartLinkReader(dir, readerOut, 8, 500);
  ASSERT_GT(reader, 0) << "the reader sees the published channels";

  ASSERT_TRUE(card->Start()) << told.LastText();
  // The measurement should end by itself after 2 s; the deadline only keeps a hanging one from
  // blocking the test run.
  const auto until = Clock::now() + std::chrono::seconds(60);
  while (card->IsRunning() && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_FALSE(card->IsRunning()) << "the measurement ends by its duration";
  ASSERT_TRUE(card->Stop()) << card->GetAcqFailure();
  EXPECT_TRUE(card->IsDriverLoaded()) << "the plug-in stays for the next start";
  const int readerExit = fw::WaitForProgram(reader, 60000);

  CDataFile file;
  ASSERT_TRUE(file.Open(card->GetDataFileName(), CDataFile::kReadFlags)) << file.GetLastError();
  // Only switched-on rows get a file channel: three FlexRay, three CAN and two GPS. Row 9, the
  // speed, is therefore file channel 7.
  ASSERT_EQ(8, file.GetChannelCount());
  const std::vector<qzsim::FlxSlot> slotList = Slots();
  struct Flx {
    // The slot is held by reference, so slotList must outlive the table below.
    int fileChannel;
    const qzsim::FlxSlot& slot;
    bool isSigned;
  };
  const Flx flx[] = {{0, slotList[0], false}, {1, slotList[1], true}, {2, slotList[2], true}};
  for (const Flx& f : flx) {
    const std::vector<double> v = boards::FileValues(card->GetDataFileName(), f.fileChannel);
    ASSERT_EQ(2000u, v.size()) << f.fileChannel;
    // At the 1 ms clock, frame k stands at k * 1000 us. The comparison is exact, so a value taken
    // one frame too early or too late fails wherever the signal changes.
    for (std::size_t k = 0; k < v.size(); ++k)
      ASSERT_EQ(Expected(f.slot, f.slot.fields[0], static_cast<std::int64_t>(k) * 1000, f.isSigned),
                v[k])
          << "channel " << f.fileChannel << ", frame " << k;
  }
  // CAN 1 and CAN 2 carry one identifier with their own bytes; CAN 3 a signed byte.
  const double can[] = {0x2211, 0x4433, 127 * 0.5};
  const std::size_t frames[] = {2000, 500, 2000};
  for (int k = 0; k < 3; ++k) {
    const std::vector<double> v = boards::FileValues(card->GetDataFileName(), 3 + k);
    ASSERT_EQ(frames[k], v.size()) << k;
    for (double x : v) ASSERT_EQ(can[k], x) << k;
  }
  EXPECT_DOUBLE_EQ(0.004, file.GetSampleInterval(4));
  // GPS: the receiver's values once its first sentences came.
  const std::vector<double> lat = boards::FileValues(card->GetDataFileName(), 6);
  // Latitude 4807.038 is 48 * 60 + 7.038 = 2887.038 minutes, stored in units of 1e-5 minute as
  // 288703800. Speed 022.4 knots is about 11.52 m/s, and the channel holds 11.5. The last values
  // are checked because the first frames may precede the first sentence.
  const std::vector<double> speed = boards::FileValues(card->GetDataFileName(), 7);
  ASSERT_EQ(2000u, lat.size());
  EXPECT_DOUBLE_EQ(288703800.0, lat.back());
  EXPECT_NEAR(11.5, speed.back(), 1e-9);

  const std::string h = Header();
  // Counts matches in the header. Patterns with a line break at both ends match whole lines only,
  // and stepping on by one character also finds a line that shares its break with the one before.
  auto lines = [&](const std::string& line) {
    std::size_t n = 0;
    for (std::size_t at = h.find(line); at != std::string::npos; at = h.find(line, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(1u, lines("\r\n$MDevice:QZCANFlx\r\n"));
  EXPECT_EQ(1u, lines("\r\nstarttimeUTC:"));
  EXPECT_EQ(1u, lines("\r\nendheader:\r\n")) << "the comment's line got a blank before it";
  EXPECT_EQ(1u, lines("\r\n endheader: not the end\r\n"));
  EXPECT_EQ(1u, lines("\r\n$W38CANIdent:0x100\r\n"));
  EXPECT_EQ(1u, lines("\r\n$W38CANFormat:A_INT8\r\n"));
  EXPECT_EQ(1u, lines("\r\nclk:0.004\r\nframes:500\r\n"));
  EXPECT_EQ(7u, lines("\r\nclk:0.001\r\nframes:2000\r\n"));
  EXPECT_EQ(2u, lines("\r\ntyp:int32\r\n")) << "the 32-bit signal and the latitude";
  EXPECT_EQ(1u, lines("\r\nGPSlatMinE5:0\r\n"));
  EXPECT_EQ(3u, lines("\r\ntyp:uint16\r\n")) << "the unsigned 12- and 16-bit fields";

  // CAN 3 runs at 500 kbit/s; its setting stays.
  const std::vector<qztest::SimLogEntry> log = qztest::ReadSimLog(dir + "/flx.log");
  // The count guards the checks in the loop, which would pass unnoticed if the log held no init
  // entry.
  int inits = 0;
  for (const qztest::SimLogEntry& e : log)
    if (e.kind == "init") {
      ++inits;
      EXPECT_EQ(500, e.Int("can3"));
      EXPECT_EQ(10, e.Int("flexray"));
      EXPECT_EQ(500, e.Int("can1"));
    }
  EXPECT_EQ(1, inits);
  EXPECT_EQ("250", card->CAN3BR);

  // The link as the other program saw it, while the measurement ran.
  ASSERT_EQ(0, readerExit) << "the reader got 500 values of every channel";
  const qztest::LinkReading seen = qztest::ReadLinkReading(readerOut);
  EXPECT_GE(seen.cycles, 2) << "over several reads";
  ASSERT_EQ(8u, seen.channels.size());
  for (int e = 0; e < 8; ++e) {
    const std::vector<double> v = boards::FileValues(card->GetDataFileName(), e);
    const std::vector<double>& got = seen.channels[static_cast<std::size_t>(e)];
    // The reader's value k must be the file's frame k, so it missed nothing from the start. The
    // tolerance grows with the value, about 289 for the latitude, and stays at 1e-6 for zero.
    for (std::size_t k = 0; k < got.size() && k < v.size(); ++k)
      ASSERT_NEAR(v[k], got[k], 1e-6 * (std::fabs(v[k]) + 1)) << e << "/" << k;
  }
}

TEST_F(FlexRayMeasure, StampsNearTheClocksWrapRecordAcrossIt) {
  setenv("QZSIM_FLX_OPTIONS", "--unpaced --stamp-start 4289967296", 1);  // 2^32 - 5 s
  // The run must last beyond the wrap: at 10 ms a frame, the 5 s before it are frames 0 to 499,
  // and frames 500 to 799 come after it.
  card->Messdauer = 8.0;
  card->SetClock("10", "msec", "", false, false);
  BusChannels();
  for (int c = 3; c < 6; ++c) Rec(c).bEin = false;
  std::string failure;
  ASSERT_TRUE(boards::Measure(*card, message, &failure)) << message << failure;
  const std::vector<qzsim::FlxSlot> slotList = Slots();
  const std::vector<double> v = boards::FileValues(card->GetDataFileName(), 1);
  ASSERT_EQ(800u, v.size()) << "8 s at 10 ms: the frames go on after the wrap at 5 s";
  // Expected gets time that simply counts on, up to 7990000 us, so a jump back or a gap in the
  // recorded stamps would show as a wrong ramp value.
  for (std::size_t k = 0; k < v.size(); ++k)
    ASSERT_EQ(
        Expected(slotList[1], slotList[1].fields[0], static_cast<std::int64_t>(k) * 10000, true),
        v[k])
        << "frame " << k;
}

TEST_F(FlexRayMeasure, TheDevicesIntervalIsTheMeasurements) {
  // The card asks for 1 ms and the device answers with 2 ms. Frame count, file interval and
  // divided channel must all follow the answer: 2 s / 2 ms = 1000 frames, and 4 * 2 ms = 8 ms.
  setenv("QZSIM_FLX_OPTIONS", "--unpaced --interval 0.002", 1);
  BusChannels();
  std::string failure;
  ASSERT_TRUE(boards::Measure(*card, message, &failure)) << message << failure;
  EXPECT_DOUBLE_EQ(0.002, card->GetSampleInterval());
  CDataFile file;
  ASSERT_TRUE(file.Open(card->GetDataFileName(), CDataFile::kReadFlags)) << file.GetLastError();
  EXPECT_EQ(1000, file.GetFrameCount(0)) << "2 s at the device's 2 ms";
  EXPECT_DOUBLE_EQ(0.002, file.GetSampleInterval(0));
  EXPECT_DOUBLE_EQ(0.008, file.GetSampleInterval(4));
  const std::vector<qzsim::FlxSlot> slotList = Slots();
  const std::vector<double> v = boards::FileValues(card->GetDataFileName(), 0);
  for (std::size_t k = 0; k < v.size(); ++k)
    ASSERT_EQ(
        Expected(slotList[0], slotList[0].fields[0], static_cast<std::int64_t>(k) * 2000, false),
        v[k]);
}

TEST_F(FlexRayMeasure, ADeviceThatCannotStartLeavesNothingOpen) {
  qztest::SimSerialDevice gps;
  ASSERT_TRUE(gps.Ok()) << gps.Error();
  // With a receiver that can be opened, the failing bus device is the only reason for the refusal,
  // and the GPS side has something to be closed again.
  setenv("QZ_COM15", gps.Path().c_str(), 1);
  setenv("QZSIM_FLX_OPTIONS", "--init-result 5", 1);
  BusChannels();
  card->ToggleGPS();
  Rec(6).bEin = true;
  int count = 0;
  ASSERT_TRUE(card->PrepareChannels(count, message, true)) << message;
  EXPECT_FALSE(card->Start());
  EXPECT_EQ("Flx:5", told.LastText());
  EXPECT_FALSE(card->IsRunning());
  EXPECT_FALSE(card->IsDataFileOpen());
  EXPECT_FALSE(card->m_Gps.IsRunning());
  EXPECT_FALSE(card->m_AcqThread.joinable());
  // The same card starts once the device works.
  unsetenv("QZSIM_FLX_OPTIONS");
  // The second start uses the same card object, so anything the refused one left open would get in
  // its way.
  setenv("QZSIM_FLX_OPTIONS", "--unpaced", 1);
  card->Messdauer = 1.0;
  card->MessDatei = "again";  // the refused start's file of no frames stays
  std::string failure;
  ASSERT_TRUE(boards::Measure(*card, message, &failure)) << message << failure;
}

// The recorder program with a FlexRay configuration whose bus stops delivering: the
// data-loss watchdog ends the measurement and the program.
TEST_F(FlexRayMeasure, AStalledBusEndsTheProgramWithAFinishedFile) {
  {
    // The recorder runs as a separate process and reads these settings from the saved profile, so
    // they must be on disk before it starts.
    fw::Profile p("Tolvar");
    p.WriteInt("HardWare", "Card", CardType::FlexRay);
    p.WriteInt("Einstellungen", "Timeout", 2);
    ASSERT_TRUE(p.Save());
  }
  BusChannels();
  // 60 s is far longer than the time-out, so an early end can only come from the watchdog.
  card->Messdauer = 60.0;
  card->MessDatei = "stalled";
  StringArchive out;
  card->Serialize(out);
  const std::string cfg = dir + "/stalled.tvr";
  // The configuration is already text in out; from here on the started program has its own card.
  card.reset();
  struct Case {
    const char* what;
    const char* options;
    long long minFrames, maxFrames;
  };
  // The upper limit 9999 keeps the first case below 10 s of the 60 s at 1 ms a frame. The second
  // case still has to leave a complete file, with six channels and no frames.
  const Case cases[] = {
      {"a bus that stops after five polls", "--stall-after 5", 101, 9999},
      {"a bus that never delivers", "--stall-after 0", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A line the recorder does not keep: it is gone once the program saved the file.
    ASSERT_TRUE(qztest::WriteFile(cfg, out.Text() + "NotKept:1\n"));
    // The recording of the case before would be kept (a start does not replace it unasked).
    for (const char* name : {"/flx.log", "/stalled.kdt", "/stalled.kdt.unfinished"})
      ::unlink((dir + name).c_str());
    qztest::StandIn senvik("Senvik");
    std::string reason;
    ASSERT_TRUE(senvik.Start({}, &reason)) << reason;
    ASSERT_NE(0u, senvik.WaitForWindow());
    // The started program inherits this variable, so it has to be set before StartProgram.
    setenv("QZSIM_FLX_OPTIONS", c.options, 1);
    const int pid = fw::StartProgram(fw::JoinPath(fw::ProgramFolder(), "Tolvar"),
                                     {cfg, "-start=2", "-exit=1"}, &reason);
    ASSERT_GT(pid, 0) << reason;
    EXPECT_EQ(1, fw::WaitForProgram(pid, 60000)) << "the data-loss stop ends with status 1";

    CDataFile file;
    ASSERT_TRUE(file.Open(dir + "/stalled.kdt", CDataFile::kReadFlags)) << file.GetLastError();
    ASSERT_EQ(6, file.GetChannelCount());
    EXPECT_FALSE(file.IsUnfinished());
    EXPECT_GE(file.GetFrameCount(0), c.minFrames) << "the frames before the stall";
    EXPECT_LE(file.GetFrameCount(0), c.maxFrames);
    const std::string saved = qztest::ReadFile(cfg);
    EXPECT_EQ(saved.find("NotKept:"), std::string::npos) << "the configuration was saved";
    EXPECT_NE(saved.find("\nFlxBR:10"), std::string::npos);
    EXPECT_TRUE(senvik.WaitForEntry("broadcast", [](const qztest::SimLogEntry& e) {
      return e.Int("code") == 14;
    })) << "the display was told to quit";
    const std::vector<qztest::SimLogEntry> log = qztest::ReadSimLog(dir + "/flx.log");
    // The log entry proves that the simulated bus really stalled and that status 1 did not come
    // from some other failure.
    bool stalled = false;
    for (const qztest::SimLogEntry& e : log) stalled = stalled || e.kind == "stall";
    EXPECT_TRUE(stalled);
  }
}

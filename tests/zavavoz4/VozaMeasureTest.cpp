// Whole measurements of the ZAVaVoz 4 card through the real VOZA.so, the acquisition
// thread, the link and the data-file writer, read back with CDataFile: "DIC6B" analog and
// RPM channels, "CAN4F" CAN and FlexRay signals, GPS from a receiver on a pseudo-terminal, a
// second program reading the link; a
// bus-only recorder whose frames follow the bus time; a video clock channel numbering a
// camera's frames; bus counts beyond the record buffer; the start's refusals; a data loss
// ending the recorder program.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include <sys/stat.h>

#include "BoardsFixture.h"
#include "CardType.h"
#include "DataFile.h"
#include "FlxBus.h"
#include "Launcher.h"
#include "LinkReaderClient.h"
#include "PipedChild.h"
#include "Paths.h"
#include "Profile.h"
#include "RecorderGlobals.h"
#include "Resources.h"
#include "SimSerialDevice.h"
#include "SimCanTraffic.h"
#include "SimStandIn.h"
#include "TestWorld.h"
#include "TextArchive.h"
#include "TextUtil.h"
#include "VozaBusData.h"
#include "VozaFixture.h"
#include "VozaFrames.h"

namespace {

using Clock = std::chrono::steady_clock;
using vozatest::Configure;

const char* const kCanBus =
    "port VOZA:CAN 1\n"
    "message 1 0x123 8 10 00 00 00 00 00 00 00 00\n"
    "field 0x123 8 16 3 ramp 1000 50\n"  // signed Motorola, 16 bits at start bit 8
    "message 1 0x1ABCDE 4 20 FE FF 01 00\n";

const char* const kRecorder =
    "recorder R1 2 61\nmodule 0 D1 1 0 1 1 1 1\nmodule 7 C1 1 0\n"
    "slot 5 1 2\npayload 5 4 12 intel sine 1000 40 2000\n";

// The FlexRay slot of the scenario.
qzsim::FlxSlot Slot5() {
  qzsim::FlxSlot s;
  s.id = 5;
  s.baseCycle = 1;
  s.repetition = 2;
  qzsim::FlxPayloadSignal p;
  p.startBit = 4;
  p.length = 12;
  p.signal = {qzsim::Shape::Sine, 1000.0, 40, 2000.0, 0};
  s.fields.push_back(p);
  return s;
}

// The slot's value in a frame at time t (us): the newest frame of the slot not later than
// t, before the first the first.
double SlotValue(const qzsim::FlxSlot& slot, std::int64_t t) {
  std::int64_t n = t / qzsim::kFlxCycleUs;
  while (n >= 0 &&
         !(qzsim::FlxSlotInCycle(slot, qzsim::FlxCycleOf(n)) && qzsim::FlxSlotTime(slot, n) <= t))
    --n;
  if (n < 0)
    for (n = 0; !qzsim::FlxSlotInCycle(slot, qzsim::FlxCycleOf(n)); ++n) {}
  return qzsim::FlxSignalRaw(slot.fields[0], qzsim::FlxSlotTime(slot, n));
}

// A CAN signal's raw value at a time in 10 us ticks, as the bus last sent it.
std::int64_t CanValue(const qzsim::CanTraffic& traffic, std::uint32_t id, std::int64_t tick,
                      int start, int length, int format) {
  std::int64_t sent = 0;
  const qzsim::CanSender* s = traffic.Latest(id, tick, sent);
  if (!s) return 0;
  std::uint8_t data[8] = {};
  traffic.Data(*s, sent, data);
  return qzsim::CanSignalValue(data, s->length, start, length, format);
}

class VozaMeasure : public vozatest::VozaFixture {
protected:
  void SetUp() override {
    VozaFixture::SetUp();
    fw::SetUiLanguage(fw::Language::English);
    ASSERT_TRUE(qztest::WriteFile(dir + "/canbus.scenario", kCanBus));
    setenv("QZSIM_CANBUS_SCENARIO", (dir + "/canbus.scenario").c_str(), 1);
  }
  void TearDown() override {
    card.reset();
    unsetenv("QZSIM_CANBUS_SCENARIO");
    unsetenv("QZ_COM15");
    VozaFixture::TearDown();
  }

  // A card over the scenario's recorder with modules of the scenario's serials.
  void Recorder(const std::vector<std::string>& types, const std::vector<std::string>& serials,
                const std::string& extra = {}) {
    Scenario(kRecorder + extra);
    card = MakeCard();
    card->MessPath = dir + "/";
    card->MessDatei = "run";
    card->Messdauer = 1.0;
    Configure(*card, types);
    for (std::size_t i = 0; i < serials.size(); ++i) card->Modules()[i].m_strSerial = serials[i];
    card->ScanModules(false);
  }
  CChanDef& On(int c) {
    CChanDef& d = *card->GetChanDef(c);
    d.bEin = true;
    d.strName = FormatC("ch%d", c);
    return d;
  }
  void Signal(int c, const char* id, const char* start, const char* length, const char* format) {
    CChanDef& d = On(c);
    d.strCANId = id;
    d.strCANStartBit = start;
    d.strCANWortLaenge = length;
    d.strCANDatenBytes = "8";
    d.strCANFormat = format;
    d.strCANFaktor = "1";
    d.strCANOffset = "0";
  }
  // The bus module with two CAN signals on port 1 and one FlexRay signal on port 5.
  void BusSignals(CVOZAModul& bus) {
    bus.nrofchan = 2;
    bus.nrofchan13[0] = bus.nrofchan13[1] = bus.nrofchan13[2] = 0;
    bus.nrofchan56[0] = 1;
    bus.nrofchan56[1] = 0;
    card->RebuildChannelTable();
    const int first = bus.m_nFirstChannel;
    Signal(first, "0x123", "8", "16", "Signed Motorola");
    card->GetChanDef(first)->strCANFaktor = "0.5";
    Signal(first + 1, "0x1ABCDE", "0", "17", "Unsigned Intel");
    Signal(first + 2, "5", "4", "12", "Unsigned Intel");
    card->GetChanDef(first + 2)->strBaseCycle = "1";
    card->GetChanDef(first + 2)->strCycleRep = "2";
  }
  bool PrepareAndProgram() { return vozatest::PrepareAndProgram(*card, message); }
  bool WaitForEnd() {
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (card->IsRunning() && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return !card->IsRunning();
  }
  std::string Header() {
    const std::string data = qztest::ReadFile(card->GetDataFileName());
    const std::size_t at = data.find("beginheader:");
    return at == std::string::npos ? std::string() : data.substr(at);
  }

  std::unique_ptr<CCardVOZA> card;
  std::string message;
};

}  // namespace

TEST_F(VozaMeasure, AmplifierRpmCanFlexRayAndGpsIntoTheFileAndTheLinkOfAnotherProgram) {
  qztest::SimSerialDevice gps;
  ASSERT_TRUE(gps.Ok()) << gps.Error();
  gps.StartStreaming({"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n",
                      "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n"},
                     20);
  setenv("QZ_COM15", gps.Path().c_str(), 1);
  Recorder({"DIC6B", "CAN4F"}, {"D1", "C1"});
  ASSERT_EQ(card->Modules()[1].m_nScanIndex, 1);
  card->ToggleGPS();
  ASSERT_TRUE(card->bIncludeGPS);
  BusSignals(card->Modules()[1]);
  const int firstGps = card->GetFirstGpsChannel();
  for (int c = firstGps; c < firstGps + 8; ++c) card->ClearChannel(c);
  card->GetChanDef(firstGps)->bEin = true;      // latitude: two words
  card->GetChanDef(firstGps + 3)->bEin = true;  // speed
  On(0).strVOZABereich = "3dBV,1.41Vrms,2Vpeak";
  CChanDef& rpm = On(1);
  rpm.strVOZAInputMode = "RPM";
  rpm.strZaehne = "60";
  On(2).strVOZABereich = "17dBV,7.07Vrms,10Vpeak";
  card->SetClock("1", "kHz", "", false, false);
  ASSERT_TRUE(PrepareAndProgram()) << message << told.LastText();
  ASSERT_EQ(g_Acq.nAcqChannels, 8);

  const std::string readerOut = dir + "/link.txt";
  const int reader = qztest::StartLinkReader(dir, readerOut, 8, 500);
  ASSERT_GT(reader, 0) << "the reader sees the published channels";

  ASSERT_TRUE(card->Start()) << told.LastText();
  const std::int64_t origin = card->GetBusData().FirstStamp();
  EXPECT_FALSE(card->Start()) << "a second start is refused";
  EXPECT_EQ(origin, card->GetBusData().FirstStamp()) << "and keeps the bus origin";
  ASSERT_TRUE(WaitForEnd()) << "the measurement ends by its duration";
  ASSERT_TRUE(card->Stop()) << card->GetAcqFailure();
  EXPECT_TRUE(card->IsPluginBound()) << "the plug-in stays for the next start";
  const int readerExit = fw::WaitForProgram(reader, 60000);
  EXPECT_EQ(1000000000, card->GetBusData().FirstStamp()) << "the first sample's stamp";

  CDataFile file;
  ASSERT_TRUE(file.Open(card->GetDataFileName(), CDataFile::kReadFlags)) << file.GetLastError();
  ASSERT_EQ(8, file.GetChannelCount());
  const std::string name = card->GetDataFileName();
  // Analog: the stand-in's counts over the range's peak, within one raw step.
  const double peaks[2] = {2.0, 10.0};
  const int rows[2] = {0, 2};
  const int fileChannels[2] = {0, 2};
  for (int k = 0; k < 2; ++k) {
    const std::vector<double> v = boards::FileValues(name, fileChannels[k]);
    ASSERT_EQ(1000u, v.size());
    const qzsim::Signal s = qzsim::DefaultAnalogSignal(rows[k]);
    for (std::size_t f = 0; f < v.size(); ++f)
      ASSERT_NEAR(qzsim::SignalRaw16(s, static_cast<std::int64_t>(f)) * peaks[k] / 32767.0, v[f],
                  peaks[k] / 32767.0)
          << k << "/" << f;
  }
  // RPM: 16 bit times a frame, a period of 48 of them, 60 teeth: 333 revolutions a minute.
  const std::vector<double> revs = boards::FileValues(name, 1);
  ASSERT_EQ(1000u, revs.size());
  const double expected = 60.0 * (16.0 / (0.001 * qzsim::VozaRpmPeriodBits(1))) / 60.0;
  for (std::size_t f = 20; f < revs.size(); ++f) ASSERT_NEAR(expected, revs[f], 8.0) << f;

  // CAN and FlexRay exactly: the value each signal had at the frame's time.
  qzsim::CanBusScenario bus;
  std::string why;
  ASSERT_TRUE(bus.Parse(kCanBus, why)) << why;
  qzsim::CanTraffic traffic;
  traffic.Build(bus, {0});
  const std::vector<double> motorola = boards::FileValues(name, 3);
  const std::vector<double> wide = boards::FileValues(name, 4);
  const std::vector<double> flexRay = boards::FileValues(name, 5);
  ASSERT_EQ(1000u, motorola.size());
  ASSERT_EQ(1000u, wide.size());
  ASSERT_EQ(1000u, flexRay.size());
  const qzsim::FlxSlot slot = Slot5();
  for (std::size_t f = 0; f < motorola.size(); ++f) {
    const std::int64_t tick = static_cast<std::int64_t>(f) * 100;
    ASSERT_EQ(0.5 * static_cast<double>(CanValue(traffic, 0x123, tick, 8, 16, 3)), motorola[f])
        << f;
    ASSERT_EQ(0x1FFFE, wide[f]) << "29-bit identifier, 17 bits of FE FF 01" << f;
    // Frames before the slot's first record may be made before that record came: 0 then.
    const std::int64_t t = static_cast<std::int64_t>(f) * 1000;
    if (t < qzsim::FlxSlotTime(slot, 1) && flexRay[f] == 0) continue;
    ASSERT_EQ(SlotValue(slot, t), flexRay[f]) << f;
  }
  // GPS, after the bus words: 0 until the receiver's first sentences, then its values.
  const std::vector<double> lat = boards::FileValues(name, 6);
  const std::vector<double> speed = boards::FileValues(name, 7);
  ASSERT_EQ(1000u, lat.size());
  ASSERT_EQ(1000u, speed.size());
  EXPECT_DOUBLE_EQ(288703800.0, lat.back()) << "48 degrees 7.038 minutes in 1e-5 minutes";
  EXPECT_NEAR(11.5, speed.back(), 1e-9) << "22.4 knots";
  for (std::size_t f = 0; f < lat.size(); ++f) {
    ASSERT_TRUE(lat[f] == 0.0 || lat[f] == 288703800.0) << f << ": " << lat[f];
    ASSERT_TRUE(speed[f] == 0.0 || std::fabs(speed[f] - 11.5) < 1e-9) << f << ": " << speed[f];
  }

  const std::string h = Header();
  auto lines = [&](const std::string& line) {
    std::size_t n = 0;
    for (std::size_t at = h.find(line); at != std::string::npos; at = h.find(line, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(1u, lines("\r\n$MDevice:ZAVaVoz4\r\n"));
  EXPECT_EQ(8u, lines("\r\nclk:0.001\r\nframes:1000\r\n"));
  EXPECT_EQ(1u, lines("\r\ntyp:int32\r\nGPSlatMinE5:0\r\n"));
  EXPECT_EQ(1u, lines("\r\n$W38CANIdent:0x1ABCDE\r\n"));
  EXPECT_EQ(1u, lines("\r\ntyp:uint32\r\n")) << "the 17-bit signal";
  EXPECT_EQ(1u, lines("\r\n$W38Gain:2Vpeak\r\n"));
  EXPECT_EQ(3u, lines("\r\n$ModuleIdx:1\r\n"));

  // drv_initCAN once at the programming and once at the start, with its 14 arguments.
  const auto buses = Entries("initCAN");
  ASSERT_EQ(2u, buses.size());
  EXPECT_EQ(1, buses.back().Int("module"));
  EXPECT_EQ("true", buses.back().Get("can4f"));

  // The link as the other program saw it, while the measurement ran.
  ASSERT_EQ(0, readerExit) << "the reader got 500 values of every channel";
  const qztest::LinkReading seen = qztest::ReadLinkReading(readerOut);
  ASSERT_EQ(8u, seen.channels.size());
  for (int e = 0; e < 8; ++e) {
    const std::vector<double> v = boards::FileValues(name, e);
    const std::vector<double>& got = seen.channels[static_cast<std::size_t>(e)];
    for (std::size_t k = 0; k < got.size() && k < v.size(); ++k)
      ASSERT_NEAR(v[k], got[k], 1e-5 * (std::fabs(v[k]) + 1)) << e << "/" << k;
  }
}

TEST_F(VozaMeasure, ABusOnlyRecorderFollowsTheBusTime) {
  Recorder({"CAN4F"}, {"C1"});
  BusSignals(card->Modules()[0]);
  card->SetClock("1", "kHz", "", false, false);
  ASSERT_TRUE(PrepareAndProgram()) << message << told.LastText();
  ASSERT_TRUE(card->IsBusOnly());
  ASSERT_TRUE(card->Start()) << told.LastText();
  ASSERT_TRUE(WaitForEnd());
  ASSERT_TRUE(card->Stop()) << card->GetAcqFailure();
  // Without samples the first CAN record (at 0) is the origin.
  EXPECT_EQ(1000000000, card->GetBusData().FirstStamp());
  qzsim::CanBusScenario bus;
  std::string why;
  ASSERT_TRUE(bus.Parse(kCanBus, why)) << why;
  qzsim::CanTraffic traffic;
  traffic.Build(bus, {0});
  const std::vector<double> motorola = boards::FileValues(card->GetDataFileName(), 0);
  ASSERT_EQ(1000u, motorola.size());
  for (std::size_t f = 0; f < motorola.size(); ++f)
    ASSERT_EQ(0.5 * static_cast<double>(
                        CanValue(traffic, 0x123, static_cast<std::int64_t>(f) * 100, 8, 16, 3)),
              motorola[f])
        << f;
}

TEST_F(VozaMeasure, BusCountsThePluginCannotHaveWrittenReadNoFurtherThanItsBuffer) {
  for (const char* count : {"20000", "-7"}) {
    SCOPED_TRACE(count);
    Recorder({"DIC6B", "CAN4F"}, {"D1", "C1"}, std::string("bus-count ") + count + "\n");
    card->MessDatei = count[0] == '-' ? "negative" : "many";
    BusSignals(card->Modules()[1]);
    On(0).strVOZABereich = "3dBV,1.41Vrms,2Vpeak";
    card->SetClock("1", "kHz", "", false, false);
    ASSERT_TRUE(PrepareAndProgram()) << message << told.LastText();
    ASSERT_TRUE(card->Start()) << told.LastText();
    ASSERT_TRUE(WaitForEnd());
    ASSERT_TRUE(card->Stop()) << card->GetAcqFailure();
    EXPECT_EQ(1000u, boards::FileValues(card->GetDataFileName(), 0).size());
    card.reset();
  }
}

TEST_F(VozaMeasure, AVideoClockChannelNumbersTheCamerasFramesInTheFile) {
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "32-bit" : "16-bit");
    Recorder({"DIC6B"}, {"D1"}, "video 1\n");
    card->b32Bit = wide;
    card->MessDatei = wide ? "run32" : "run16";
    On(0).strVOZABereich = "3dBV,1.41Vrms,2Vpeak";
    card->SetVideoClockChannel(1);
    ASSERT_EQ(1, card->m_nVideoClockChannel);
    card->GetChanDef(1)->bEin = true;
    card->SetClock("1", "kHz", "", false, false);
    ASSERT_TRUE(PrepareAndProgram()) << message << told.LastText();
    ASSERT_TRUE(card->Start()) << told.LastText();
    ASSERT_TRUE(WaitForEnd());
    ASSERT_TRUE(card->Stop()) << card->GetAcqFailure();
    // 25 camera frames a second at 1 kHz: 40 frames each, high for the first 20; the
    // number goes up at each falling edge, -1 before the first.
    const std::int64_t period = qzsim::VozaVideoPeriod(0.001, 25.0);
    ASSERT_EQ(40, period);
    const std::vector<double> numbers = boards::FileValues(card->GetDataFileName(), 1);
    ASSERT_EQ(1000u, numbers.size());
    for (std::size_t f = 0; f < numbers.size(); ++f)
      ASSERT_EQ(static_cast<double>((static_cast<std::int64_t>(f) + period / 2) / period - 1),
                numbers[f])
          << f;
    EXPECT_NE(std::string::npos, Header().find("\r\nVideoFrameChannel:0\r\ntyp:int32\r\n"));
    card.reset();
  }
}

TEST_F(VozaMeasure, ARunThatCannotStartLeavesThePluginBoundAndNothingRunning) {
  Recorder({"DIC6B"}, {"D1"});
  On(0).strVOZABereich = "3dBV,1.41Vrms,2Vpeak";
  card->SetClock("1", "kHz", "", false, false);
  ASSERT_TRUE(PrepareAndProgram()) << message;
  card->MessPath = dir + "/canbus.scenario/";  // a file: no data file can go there
  card->BuildFileNameTemplate();
  EXPECT_FALSE(card->Start());
  EXPECT_FALSE(card->IsRunning());
  EXPECT_TRUE(card->IsPluginBound()) << "the card works on after a refused start";
  EXPECT_TRUE(Entries("run").empty()) << "drv_run comes only after the base start";
}

TEST_F(VozaMeasure, ADataLossEndsTheProgramWithItsFileAndConfigurationSaved) {
  {
    fw::Profile p("Tolvar");
    p.WriteInt("HardWare", "Card", CardType::ZavaVoz4);
    p.WriteInt("Einstellungen", "Timeout", 2);
    ASSERT_TRUE(p.Save());
  }
  Recorder({"DIC6B"}, {"D1"}, "silent-after 1\n");
  On(0).strVOZABereich = "3dBV,1.41Vrms,2Vpeak";
  card->SetClock("1", "kHz", "", false, false);
  card->Messdauer = 60.0;
  card->MessDatei = "lost";
  StringArchive out;
  card->Serialize(out);
  const std::string cfg = dir + "/lost.tvr";
  card.reset();
  // A line the recorder does not keep: it is gone once the program saved the file.
  ASSERT_TRUE(qztest::WriteFile(cfg, out.Text() + "NotKept:1\n"));
  qztest::StandIn senvik("Senvik");
  std::string reason;
  ASSERT_TRUE(senvik.Start({}, &reason)) << reason;
  ASSERT_NE(0u, senvik.WaitForWindow());
  qztest::PipedChild tolvar;
  tolvar.CaptureErrors();
  ASSERT_TRUE(tolvar.StartPath(fw::JoinPath(fw::ProgramFolder(), "Tolvar"),
                               {cfg, "-start=2", "-exit=1"}, &reason))
      << reason;
  EXPECT_EQ(1, tolvar.Wait(60000)) << "the data-loss stop ends with status 1";
  // The measurement ends first; then the save, and the notice, which nobody is there to
  // answer here: it takes its answer at once.
  std::vector<std::string> order;
  for (const std::string& line : tolvar.Lines())
    for (const char* what : {"no data; the measurement ends", "the configuration is saved",
                             "the dialog \"Timeout\" not shown"})
      if (line.find(what) != std::string::npos) order.push_back(what);
  const std::vector<std::string> expectedOrder = {"no data; the measurement ends",
                                                  "the configuration is saved",
                                                  "the dialog \"Timeout\" not shown"};
  EXPECT_EQ(expectedOrder, order);

  CDataFile file;
  ASSERT_TRUE(file.Open(dir + "/lost.kdt", CDataFile::kReadFlags)) << file.GetLastError();
  EXPECT_FALSE(file.IsUnfinished());
  EXPECT_GT(file.GetFrameCount(0), 0) << "the frames before the silence";
  EXPECT_LE(file.GetFrameCount(0), 1500);
  const std::string saved = qztest::ReadFile(cfg);
  EXPECT_EQ(saved.find("NotKept:"), std::string::npos) << "the configuration was saved";
  EXPECT_TRUE(senvik.WaitForEntry("broadcast", [](const qztest::SimLogEntry& e) {
    return e.Int("code") == 14;
  })) << "the display was told to quit";
  EXPECT_FALSE(Entries("silent").empty());
}

// Starts and stops of the MGC card through its stand-in MGC.so: the amplifiers' set-up
// commands in order, the rate commands at two rates, undefined rates and every refusal
// handler (each leaving no data file, connection or plug-in open), only CAN signals, and
// whole measurements of amplifier channels at two rates (16 and 32 bits) with CAN signals
// from the simulated CAN bus, data file, link and header against the stand-in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "DataFile.h"
#include "MgcDevice.h"
#include "MgcFixture.h"
#include "TextUtil.h"

namespace {

using boards::ChannelLine;
using boards::FileValues;
using mgctest::MgcTest;

constexpr const char* kCanBus = "port Sim:CAN 1\nmessage 1 0x120 8 10 92 22 00 00 00 00 00 00\n";

class MgcMeasure : public MgcTest {
protected:
  void SetUp() override {
    MgcTest::SetUp();
    const std::string path = dir + "/canbus.txt";
    std::ofstream(path, std::ios::binary) << kCanBus;
    ::setenv("QZSIM_CANBUS_SCENARIO", path.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("QZSIM_CANBUS_SCENARIO");
    MgcTest::TearDown();
  }
  // A card with the default system read, at the two clocks.
  std::unique_ptr<CCardMGC> ReadCard(const std::string& clock, const std::string& clock2) {
    auto card = MakeMgc();
    EXPECT_EQ(Read(*card), "");
    card->SetClock("", clock, clock2, true, false);
    ClearLog();
    return card;
  }
  // Vehicle speed: 16 bits from bit 0 of 0x120, 0.01 km/h a digit.
  static void SpeedSignal(CCardMGC& card, int row) {
    CChanDef& d = *card.GetChanDef(row);
    d.bEin = true;
    d.strName = "speed";
    d.strCANId = "0x120";
    d.strCANStartBit = "0";
    d.strCANWortLaenge = "16";
    d.strCANFormat = "Unsigned Intel";
    d.strCANFaktor = "0.01";
    d.strCANOffset = "0";
  }
  // Each start into a data file of its own.
  bool Begin(CCardMGC& card) {
    card.MessDatei = FormatC("run%d", ++starts);
    int count = 0;
    std::string message;
    if (!card.PrepareChannels(count, message, true)) {
      ADD_FAILURE() << message;
      return false;
    }
    return card.Start();
  }
  int starts = 0;
};

TEST_F(MgcMeasure, StartSendsTheSetUpAndStopSendsSTP) {
  auto card = ReadCard("100 Hz", "50 Hz");
  ASSERT_TRUE(Begin(*card));
  EXPECT_TRUE(card->IsConnectionOpen());
  EXPECT_EQ(Commands(), (std::vector<std::string>{"MCS", "PCS3", "mrg0", "PCS5", "SPS1", "mrg0",
                                                  "SPS2", "mrg1", "SPS4", "mrg0", "SMS1,2,4",
                                                  "MCS3,5", "ICR6308,6308,0", "ICR6305,6305,1",
                                                  "MBF1255", "TRD6500,6100", "TSV10000,1,0"}));
  const auto init = Log("init");
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0].Get("firstList"), "0,1,4");
  EXPECT_EQ(init[0].Get("secondList"), "2");
  EXPECT_EQ(init[0].Int("divider"), 2);
  EXPECT_EQ(init[0].Int("wide"), 0);
  ClearLog();
  card->Stop();
  const auto log = Log();
  std::vector<std::string> kinds;
  for (const auto& e : log) kinds.push_back(e.kind == "command" ? e.Get("text") : e.kind);
  EXPECT_EQ(kinds, (std::vector<std::string>{"STP", "close", "stop"}));
  EXPECT_FALSE(card->IsDriverLoaded());
  EXPECT_FALSE(card->IsConnectionOpen());
}

TEST_F(MgcMeasure, SubChannelListsAndSlotLists) {
  // Slot 5 with only 2 and 4 switched on, also when it is the last amplifier; slot 3 off:
  // its "PCS" is not sent, and slot 5 stands once in the slot list.
  auto card = ReadCard("100 Hz", "");
  card->GetChanDef(0)->bEin = false;
  card->GetChanDef(1)->bEin = false;
  card->GetChanDef(3)->bEin = false;
  ASSERT_TRUE(Begin(*card));
  EXPECT_EQ(Commands(),
            (std::vector<std::string>{"MCS", "PCS5", "SPS2", "mrg1", "SPS4", "mrg0", "SMS2,4",
                                      "MCS5", "ICR6308,6308,0", "ICR6308,6308,1", "MBF1255",
                                      "TRD6500,6100", "TSV10000,1,0"}));
  card->Stop();

  // None of slot 5 on: its "PCS" and no "SMS"; only CAN signals: no slot list at all.
  for (int r = 0; r < 5; ++r) card->GetChanDef(r)->bEin = false;
  card->GetChanDef(0)->bEin = true;
  ClearLog();
  ASSERT_TRUE(Begin(*card));
  std::vector<std::string> sent = Commands();
  sent.resize(5);
  EXPECT_EQ(sent, (std::vector<std::string>{"MCS", "PCS3", "mrg0", "PCS5", "MCS3"}));
  card->Stop();
  card->GetChanDef(0)->bEin = false;
  SpeedSignal(*card, 128);
  ClearLog();
  ASSERT_TRUE(Begin(*card));
  sent = Commands();
  sent.resize(3);
  EXPECT_EQ(sent, (std::vector<std::string>{"MCS", "PCS5", "ICR6308,6308,0"}));
  EXPECT_EQ(Log("init").at(0).Get("firstList"), "");
  card->Stop();
}

// Rates the amplifiers have no code for, and refusals of the set-up (handler A) and of
// the rate commands (handler B): the text, the CAN log stopped, the connection closed, no
// data file, the plug-in freed, the card not running.
TEST_F(MgcMeasure, FailedStartsCloseEverything) {
  struct Case {
    const char *clock, *clock2, *knob, *text;
  };
  const std::string b = "One or more amplifier don't support the selected sample rate.";
  const Case cases[] = {
      {"960 Hz", "", "", "Undefined clockrate"},
      {"100 Hz", "30 Hz", "", "Undefines  2.clockrate"},
      {"50 Hz", "100 Hz", "", "Undefines  2.clockrate"},
      {"100 Hz", "", "refuse PCS5", "PCS5\n"},
      {"100 Hz", "", "refuse SMS1,2,4", "SMS1,2,4\n"},
      {"100 Hz", "", "refuse TSV10000,1,0", "TSV10000,1,0\n"},
      {"100 Hz", "", "refuse MBF1255", "MBF1255\n"},
      {"100 Hz", "25 Hz", "refuse ICR6308,6308,0", "ICR6308,6308,0\n"},
      {"100 Hz", "25 Hz", "refuse ICR6304,6304,1", "ICR6304,6304,1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.clock) + " / " + c.clock2 + " / " + c.knob);
    ::unsetenv("QZSIM_MGC_SCENARIO");
    auto card = ReadCard(c.clock, c.clock2);
    Scenario(std::string(c.knob) + "\n");
    SpeedSignal(*card, 128);
    told.Clear();
    EXPECT_FALSE(Begin(*card));
    EXPECT_FALSE(card->IsRunning());
    EXPECT_FALSE(card->IsDataFileOpen());
    EXPECT_FALSE(card->IsDriverLoaded());
    EXPECT_FALSE(card->IsConnectionOpen());
    ASSERT_EQ(told.Count(), 1u);
    const bool rate = std::string(c.knob).find("ICR") != std::string::npos;
    EXPECT_EQ(told.LastText(), rate ? c.text + b : std::string(c.text));
    const auto log = Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.back().kind, "close");
    EXPECT_EQ(log[log.size() - 2].kind, "stoplog");
    EXPECT_TRUE(Log("init").empty());
  }
}

TEST_F(MgcMeasure, RecordsAmplifierChannelsAtTwoRatesAndCanSignals) {
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "32 bit" : "16 bit");
    boards::StandInOptions options("MGC", "--unpaced");
    auto card = ReadCard("100 Hz", "50 Hz");
    card->b32Bit = wide;
    card->MessDatei = wide ? "wide" : "narrow";
    card->Messdauer = 2.0;
    SpeedSignal(*card, 130);
    std::string message;
    ASSERT_TRUE(boards::Measure(*card, message)) << message;
    EXPECT_EQ(Commands().back(), "STP");
    EXPECT_EQ(Commands().at(14), wide ? "MBF1253" : "MBF1255");

    const std::string path = card->GetDataFileName();
    CDataFile file;
    ASSERT_TRUE(file.Open(path, CDataFile::kReadFlags)) << file.GetLastError();
    ASSERT_EQ(file.GetChannelCount(), 5);
    const std::vector<qzmgc::Channel> system = qzmgc::DefaultSystem();
    // Records 0, 1, 2 (at 50 Hz), 4, then the CAN signal.
    const int records[4] = {0, 1, 2, 4};
    for (int k = 0; k < 4; ++k) {
      const qzmgc::Channel& ch = system[static_cast<std::size_t>(records[k])];
      const int divider = ch.second ? 2 : 1;
      const std::vector<double> v = FileValues(path, k);
      ASSERT_EQ(v.size(), static_cast<std::size_t>(200 / divider)) << "channel " << k;
      for (std::size_t i = 0; i < v.size(); ++i) {
        const std::int64_t f = static_cast<std::int64_t>(i) * divider;
        ASSERT_NEAR(v[i], qzmgc::Value(ch, qzmgc::Raw(ch, f, wide), wide), 1e-9)
            << "channel " << k << " value " << i;
      }
      // What is recorded is the signal, to the amplifiers' resolution.
      EXPECT_NEAR(v[7], qzsim::SignalValue(ch.signal, 7 * divider), ch.range / 30000.0);
    }
    const std::vector<double> speed = FileValues(path, 4);
    ASSERT_EQ(speed.size(), 200u);
    for (double s : speed) ASSERT_TRUE(s == 0.0 || std::abs(s - 88.5) < 1e-9) << s;
    EXPECT_NEAR(speed.back(), 88.5, 1e-9);
    const auto link = boards::LinkValues(0);
    ASSERT_GE(link.size(), 100u);
    for (int i = 0; i < 100; ++i)
      ASSERT_NEAR(link[i], qzmgc::Value(system[0], qzmgc::Raw(system[0], i, wide), wide), 1e-3);

    const std::string h = card->GetHeaderText();
    EXPECT_NE(h.find(wide ? "typ:int32\r\n" : "typ:int16\r\n"), std::string::npos);
    EXPECT_NE(h.find("$MDevice:MGC\r\n"), std::string::npos);
    EXPECT_EQ(ChannelLine(h, 0, "$MGCKanal:"), "3");
    EXPECT_EQ(ChannelLine(h, 2, "$MGCKanal:"), "5.2");
    EXPECT_EQ(ChannelLine(h, 2, "clk:"), "0.02");
    EXPECT_EQ(ChannelLine(h, 2, "frames:"), "100");
    EXPECT_EQ(ChannelLine(h, 0, "offset:"), "-0.5");
    EXPECT_EQ(ChannelLine(h, 0, "ylow:"), "-200");
    EXPECT_EQ(ChannelLine(h, 0, "name:"), "Oil pressure");
    EXPECT_EQ(ChannelLine(h, 0, "mnr:"), "12");
    EXPECT_EQ(ChannelLine(h, 0, "$MGCNennwert1:"), "1 2");
    EXPECT_EQ(ChannelLine(h, 4, "$MGCFilterFrequenz:"), "17.0");
    EXPECT_EQ(ChannelLine(h, 130, "typ:"), "uint16");
    EXPECT_EQ(ChannelLine(h, 130, "$MGCKanal:"), "<none>");
    EXPECT_EQ(ChannelLine(h, 130, "ampli:"), "0.01");
  }
}

}  // namespace

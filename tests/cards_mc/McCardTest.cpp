// The Multichoice card's table on the real grid, link and profile: the blocks of every
// combination of board settings, GPS switched on and off moving the records behind it, the
// settings text with the CAN bit rates, the drops of measuring points, sensors and CAN
// signals (each ending at its block), the amplifier list, the preparation's checks and the
// board set-up through the stand-in's board list and the set-up dialog 252.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <unistd.h>

#include "Button.h"
#include "CardMessages.h"
#include "ComboBox.h"
#include "Dialog.h"
#include "DlgSetupIds.h"
#include "GridTable.h"
#include "McFixture.h"
#include "Paths.h"
#include "PluginCards.h"
#include "QtTestSupport.h"
#include "RecorderGlobals.h"
#include "Resources.h"
#include "TestWorld.h"
#include "TextArchive.h"
#include "TextUtil.h"

namespace {

using mctest::MakeMc;
using mctest::WriteMcProfile;

class McCard : public ::testing::Test {
protected:
  void SetUp() override {
    fw::SetUiLanguage(fw::Language::English);
    dir = qztest::MakeTempDir("mccard");
    RegisterPluginCards();
  }
  bool Prepare(CCard& card) {
    int count = -1;
    message.clear();
    return card.PrepareChannels(count, message, true);
  }
  // The blocks as "caption:first+rows" in order.
  static std::string Blocks(CCard& card) {
    std::string out;
    for (int m = 0; m < card.GetModuleCount(); ++m) {
      const CGridTable* b = card.GetBlock(m);
      out += (m ? " | " : "") + b->GetCaption() + ":" +
             FormatC("%d+%d", b->GetRowCount() ? b->GetRowChannel(0) : -1, b->GetRowCount());
    }
    return out;
  }

  qztest::DialogRecorder boxes;
  qztest::CardMessages told;
  std::string dir, message;
};

TEST_F(McCard, BlocksOfEveryCombinationOfSettings) {
  const std::string analog = "Analog inputs  -10   to    10 Volt / Single-ended:0+";
  struct Case {
    const char* board;
    const char* channels;
    const char* ct;
    const char* ic;
    const char* dig;
    const char* vtc;
    const char* can;
    const char* lzb;
    bool gps;
    std::string blocks;
  } cases[] = {
      {"MC-PCI 16", "16", "0", "0", "0", "0", "0", "0", false, analog + "16"},
      {"MC-PCI 16", "0", "0", "0", "0", "0", "0", "0", false, analog + "1"},  // 0 reads 1
      {"MC-PCI 16", "16", "4", "0", "1", "0", "0", "0", false,
       analog + "16 | Z\xE4hlereing\xE4nge:16+4 | Digitalport 0:20+16"},
      {"MC-PCI 16", "8", "2", "2", "3", "1", "1", "0", false,
       analog +
           "8 | Z\xE4hlereing\xE4nge:8+2 | Inkrementaleing\xE4nge:10+2 | Digitalport 0:12+16 | "
           "Digitalport 1:28+16 | Digitalport 2:44+16 | VTC:60+20 | Canbus:80+256"},
      {"MC-PCI 16", "16", "0", "0", "0", "2", "0", "0", true,
       analog + "16 | VTIC:16+20 | GPS:36+8"},
      {"MC-PCI 16", "16", "0", "0", "1", "0", "2", "0", true,
       analog + "16 | Digitalport 0:16+16 | GPS:32+8 | Canbus:40+256"},
      {"USBBasic 12", "12", "2", "0", "2", "0", "0", "0", false,
       analog + "12 | Z\xE4hlereing\xE4nge:12+2 | Digitalport 0:14+8 | Digitalport 1:22+16"},
      {"USBBasic 16", "16", "2", "2", "1", "0", "0", "0", false,
       analog +
           "16 | Z\xE4hlereing\xE4nge:16+2 | Inkrementaleing\xE4nge:18+2 | Digitalport 0:20+16"},
      // LZB: the analog block alone, whatever else is set.
      {"MC-PCI 16", "16", "4", "2", "3", "1", "1", "1", true, analog + "16"},
      // Regions beyond the 512 records are cut at their end.
      {"MC-PCI 16", "200", "100", "0", "0", "1", "3", "0", true,
       analog + "200 | Z\xE4hlereing\xE4nge:200+100 | VTC:300+20 | GPS:320+8 | Canbus:328+184"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocks);
    WriteMcProfile({{"Board", c.board},
                    {"Channels", c.channels},
                    {"ChannelsCT", c.ct},
                    {"ChannelsIC", c.ic},
                    {"ChannelsDig", c.dig},
                    {"VTCTyp", c.vtc},
                    {"CANmode", c.can},
                    {"LZB", c.lzb}});
    auto card = MakeMc(dir);
    if (c.gps) card->ToggleGPS();
    EXPECT_EQ(Blocks(*card), c.blocks);
    const auto& l = card->GetLayout();
    EXPECT_LE(l.total, CCardMC::kRecords);
    // Every record's running number is its place.
    for (int r = 0; r < CCardMC::kRecords; ++r) ASSERT_EQ(card->GetChanDef(r)->nIndex, r);
  }
  // The CAN block's records get the signal voltage range; the analog ones the card's.
  auto card = MakeMc(dir);
  EXPECT_EQ(card->GetChanDef(0)->strVonUe, "-10");
  EXPECT_EQ(card->GetChanDef(330)->strVonUe, "-1");
  EXPECT_EQ(card->GetBlock(0)->GetColumnCount(), 13) << "no amplifier list";
}

TEST_F(McCard, GpsOnAndOffMovesTheRecordsBehindIt) {
  WriteMcProfile(
      {{"Board", "MC-PCI 16"}, {"Channels", "16"}, {"ChannelsDig", "1"}, {"CANmode", "1"}});
  auto card = MakeMc(dir);
  EXPECT_EQ(card->GetLayout().first[CCardMC::kCan], 32);
  card->GetChanDef(32)->strName = "first signal";
  card->GetChanDef(511)->strName = "last signal";
  card->GetChanDef(20)->strName = "bit 4";
  card->ToggleGPS();
  ASSERT_TRUE(card->bIncludeGPS);
  EXPECT_EQ(card->GetLayout().first[CCardMC::kGps], 32);
  EXPECT_EQ(card->GetLayout().first[CCardMC::kCan], 40);
  EXPECT_EQ(card->GetChanDef(40)->strName, "first signal");
  EXPECT_EQ(card->GetChanDef(20)->strName, "bit 4") << "records before GPS stay";
  const char* names[] = {"Latitude",  "Longitude", "Altitude", "Speed",
                         "Direction", "Satelitts", "Quality",  "HDOP"};
  const char* units[] = {"Min*100000", "Min*100000", "m", "m/s", "\xB0", "", "", ""};
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(card->GetChanDef(32 + k)->strName, names[k]);
    EXPECT_EQ(card->GetChanDef(32 + k)->strUnit, units[k]);
  }
  EXPECT_EQ(Blocks(*card).substr(Blocks(*card).find("GPS")), "GPS:32+8 | Canbus:40+256");
  card->ToggleGPS();
  EXPECT_EQ(card->GetLayout().first[CCardMC::kCan], 32);
  EXPECT_EQ(card->GetChanDef(32)->strName, "first signal");
  for (int r = 504; r < 512; ++r) EXPECT_EQ(card->GetChanDef(r)->strName, "") << r;
  EXPECT_EQ(Blocks(*card).find("GPS"), std::string::npos);
}

TEST_F(McCard, SettingsTextKeepsRowsAndBitRates) {
  WriteMcProfile(
      {{"Board", "MC-PCI 16"}, {"Channels", "16"}, {"ChannelsCT", "2"}, {"CANmode", "1"}});
  auto card = MakeMc(dir);
  boards::SetRow(*card, 3, "volts", "0", "5");
  CChanDef& counter = *card->GetChanDef(16);
  counter.bEin = true;
  counter.strZMode = "UPM";
  counter.strZaehne = "60";
  CChanDef& can = *card->GetChanDef(40);
  can.bEin = true;
  can.strCANId = "0x123";
  can.strCANStartBit = "8";
  can.strCANWortLaenge = "12";
  can.strCANFormat = "Signed Motorola";
  g_strCANBitrate1 = "250000";
  g_strCANBitrate2 = "125000";
  StringArchive out;
  card->Serialize(out);
  const std::string text = out.Text();
  EXPECT_NE(text.find("BitRate1:250000\nBitRate2:125000\n"), std::string::npos)
      << text.substr(0, 400);
  EXPECT_NE(text.find("Kanal:40\n"), std::string::npos);

  g_strCANBitrate1 = g_strCANBitrate2 = "500000";
  auto back = MakeMc(dir);
  // Lines of rows that do not exist, and rows out of the records, are passed over.
  StringArchive in(text + "Kanal:600\nName:never\nEnd:\nKanal:-3\nName:never\nEnd:\n");
  back->Serialize(in);
  EXPECT_EQ(g_strCANBitrate1, "250000");
  EXPECT_EQ(g_strCANBitrate2, "125000");
  EXPECT_TRUE(back->GetChanDef(3)->bEin);
  EXPECT_EQ(back->GetChanDef(3)->strBis, "5");
  EXPECT_EQ(back->GetChanDef(16)->strZMode, "UPM");
  EXPECT_EQ(back->GetChanDef(40)->strCANId, "0x123");
  EXPECT_EQ(back->GetChanDef(40)->strCANFormat, "Signed Motorola");
  for (int r = 0; r < CCardMC::kRecords; ++r) ASSERT_NE(back->GetChanDef(r)->strName, "never");
  g_strCANBitrate1 = g_strCANBitrate2 = "500000";
}

TEST_F(McCard, DropsFillTheirBlockAndStopAtItsEnd) {
  WriteMcProfile(
      {{"Board", "MC-PCI 16"}, {"Channels", "16"}, {"ChannelsDig", "0"}, {"CANmode", "1"}});
  auto card = MakeMc(dir);
  // CAN signals from the database, dropped on the last two rows of the CAN block: the
  // third signal has no row left.
  std::string text;
  for (int k = 0; k < 3; ++k)
    text += FormatC(
        "CAN: Typ:sig%d Einheit:bar CanID:0x1%d0 CANStartBit:%d CANWortLaenge:16 "
        "CANFormat:Signed\\ Intel CANFaktor:0.5 CANOffset:1\r\n",
        k, k, 8 * k);
  card->InsertChannelText(text, 270);
  EXPECT_EQ(card->GetChanDef(270)->strName, "sig0");
  EXPECT_EQ(card->GetChanDef(270)->strCANId, "0x100");
  EXPECT_EQ(card->GetChanDef(270)->strUnit, "bar");
  EXPECT_EQ(card->GetChanDef(270)->strMnr, "270");
  EXPECT_EQ(card->GetChanDef(271)->strCANStartBit, "8");
  EXPECT_EQ(card->GetChanDef(271)->strCANFaktor, "0.5");
  EXPECT_EQ(card->GetLayout().first[CCardMC::kCan] + 256, 272);
  for (int r = 272; r < CCardMC::kRecords; ++r) ASSERT_EQ(card->GetChanDef(r)->strName, "");

  // Measuring points: each "Mnr:" opens the next row; the block's end stops them.
  card->InsertChannelText(
      "MSL: Mnr:A1 Name:one Einheit:V Mnr:A2 Name:two "
      "BereichSollBis:5 Mnr:A3 Name:three",
      14);
  EXPECT_EQ(card->GetChanDef(14)->strName, "one");
  EXPECT_EQ(card->GetChanDef(15)->strMnr, "A2");
  EXPECT_EQ(card->GetChanDef(15)->strCANBis, "5");
  EXPECT_EQ(card->GetChanDef(15)->strCANVon, "-5");
  EXPECT_NE(card->GetChanDef(16)->strName, "three") << "row 16 is the CAN block's";

  // A sensor on a +-50mV amplifier: voltages times 200 with the source's decimals.
  card->GetChanDef(5)->strAmplifier = "+-50mV";
  card->InsertChannelText(
      "SEN: Typ:K1 Seriennr:77 PhysVon:0 PhysBis:100 UeVon:-0.010 "
      "UeBis:0.025",
      5);
  const CChanDef& s = *card->GetChanDef(5);
  EXPECT_EQ(s.strSensor, "K1");
  EXPECT_EQ(s.strSensorSn, "77");
  EXPECT_EQ(s.strVonUe, "-2.000");
  EXPECT_EQ(s.strBisUe, "5.000");
  EXPECT_EQ(s.strBis, "100");
  // Three rows pasted onto the last analog row: one row is left in the block.
  card->ToggleChannelSelection(1, 0);
  card->ToggleChannelSelection(3, fw::MK_SHIFT);
  card->GetChanDef(2)->strName = "copied";
  card->CopyChannels(1);
  ASSERT_EQ(CCard::GetClipboardCount(), 3);
  card->PasteChannels(15);
  EXPECT_EQ(card->GetChanDef(15)->strName, CCard::GetClipboardRecord(0).strName);
  EXPECT_EQ(card->GetChanDef(15)->nIndex, 15);
  EXPECT_NE(card->GetChanDef(16)->strName, "copied") << "row 16 is the CAN block's";
  // Another first word: nothing.
  card->InsertChannelText("FIBEX: Typ:x", 6);
  EXPECT_EQ(card->GetChanDef(6)->strName, "");
}

TEST_F(McCard, TheAmplifierListAddsItsColumns) {
  const std::string path = fw::ProgramFolder() + "/mcamp.ini";
  ASSERT_EQ(::access(path.c_str(), F_OK), -1) << "a list left behind";
  std::ofstream(path) << "Amplifiers\n3\t+-50mV\n600:ICP-Micro\n4:+-20V\nend\n5:never\n";
  WriteMcProfile({{"Board", "MC-PCI 16"}, {"Channels", "16"}});
  auto card = MakeMc(dir);
  ::unlink(path.c_str());
  EXPECT_TRUE(card->HasAmplifierList());
  EXPECT_EQ(card->GetBlock(0)->GetColumnCount(), 16);
  EXPECT_EQ(card->GetChanDef(3)->strAmplifier, "+-50mV");
  EXPECT_EQ(card->GetChanDef(4)->strAmplifier, "+-20V");
  EXPECT_EQ(card->GetChanDef(5)->strAmplifier, "") << "the line without separator ended it";
}

TEST_F(McCard, PreparationChecksAndLaysOutEveryRegion) {
  WriteMcProfile({{"Board", "USBBasic 12"},
                  {"Channels", "12"},
                  {"ChannelsCT", "2"},
                  {"ChannelsDig", "2"},
                  {"VTCTyp", "1"},
                  {"CANmode", "1"}});
  auto card = MakeMc(dir);
  ASSERT_TRUE(card->IsUsb12());
  // No channel; then no analog channel.
  EXPECT_FALSE(Prepare(*card));
  EXPECT_EQ(message, "No channels defined.");
  const int can = card->GetLayout().first[CCardMC::kCan];
  CChanDef& sig = *card->GetChanDef(can);
  boards::SetRow(*card, can, "sig");
  sig.strCANId = "291";
  sig.strCANStartBit = "0";
  sig.strCANWortLaenge = "20";
  sig.strCANFormat = "Signed Intel";
  EXPECT_FALSE(Prepare(*card));
  EXPECT_EQ(message, "One channel must be defined at minimum.");
  boards::SetRow(*card, 2, "volts", "-10", "10");
  ASSERT_TRUE(Prepare(*card)) << message;
  EXPECT_EQ(g_Acq.nAcqChannels, 2);
  EXPECT_EQ(g_Acq.Chan[0].Kind, 0) << "16-bit samples on the 12-channel USB basic board";
  EXPECT_NEAR(g_Acq.Chan[0].Gain, 20.0 / 65535.0, 1e-15);
  EXPECT_EQ(g_Acq.Chan[1].Kind, 3) << "a 20-bit signal takes two words";
  EXPECT_EQ(g_Acq.nWordsPerFrame, 3);
  EXPECT_EQ(g_Acq.nBusWords, 2);

  // Digital bits of port 0 (8 bits on this board) and port 1 from the region's boundaries.
  EXPECT_EQ(card->GetLayout().portFirst[1], 22);
  for (int r : {14, 21, 22, 25}) {
    card->SwitchChannel(r, true);
  }
  EXPECT_EQ(card->GetChanDef(21)->strStartBit, "7");
  EXPECT_EQ(card->GetChanDef(25)->strStopBit, "3");
  // Counters: pulse width is the fourth mode here.
  card->SwitchChannel(12, true);
  card->GetChanDef(12)->strZMode = "Pulsbreite";
  card->SwitchChannel(13, true);
  card->GetChanDef(13)->strZMode = "UPM";
  card->GetChanDef(13)->strZaehne = "";
  ASSERT_TRUE(Prepare(*card)) << message;
  // analog, counter 12, counter 13, port 0, port 1, CAN
  ASSERT_EQ(g_Acq.nAcqChannels, 6);
  EXPECT_EQ(card->m_ChanInfo[1].nKind, QZ_CHAN_MC_PULSE_WIDTH);
  EXPECT_EQ(g_Acq.Chan[1].Kind, 3);
  EXPECT_EQ(card->GetChanDef(12)->strUnit, "sec");
  EXPECT_EQ(g_Acq.Chan[2].Kind, 6);
  EXPECT_NEAR(g_Acq.Chan[2].Gain, 1e-7 / 60.0, 1e-20) << "no teeth count as 1";
  EXPECT_EQ(card->GetChanDef(13)->strUnit, "UPM");
  EXPECT_EQ(card->m_ChanInfo[3].nKind, QZ_CHAN_DIGITAL_WORD);
  EXPECT_EQ(card->m_ChanInfo[3].nSourceRow, 14);
  EXPECT_EQ(g_Acq.Chan[3].Kind, 5);
  EXPECT_EQ(card->m_ChanInfo[4].nSourceRow, 22);
  // The link ranges of the counters on this board: record 13 up to 6000, record 12 to 1.
  EXPECT_EQ(card->GetChanDef(12)->strBis, "1.0");
  EXPECT_EQ(card->GetChanDef(13)->strBis, "6000.0");

  // Faults refused before a start: bit numbers, counter modes, CAN fields, VTC types.
  card->GetChanDef(25)->strStartBit = "9";
  EXPECT_FALSE(Prepare(*card));
  EXPECT_NE(message.find("StartBit"), std::string::npos) << message;
  card->GetChanDef(25)->strStartBit = "3";
  card->GetChanDef(13)->strZMode = "fast";
  EXPECT_FALSE(Prepare(*card));
  EXPECT_NE(message.find("counter mode"), std::string::npos) << message;
  card->GetChanDef(13)->strZMode = "UPM";
  sig.strCANStartBit = "64";
  EXPECT_FALSE(Prepare(*card));
  EXPECT_NE(message.find("64"), std::string::npos) << message;
  sig.strCANStartBit = "0";
  const int vtc = card->GetLayout().first[CCardMC::kVtc];
  boards::SetRow(*card, vtc, "vtc");
  card->GetChanDef(vtc)->strVTBSTyp = "long";
  EXPECT_FALSE(Prepare(*card));
  EXPECT_NE(message.find("VTC type"), std::string::npos) << message;
  card->GetChanDef(vtc)->strVTBSTyp = "unsigned char";
  card->GetChanDef(vtc)->strVTBSFaktor = "2";
  ASSERT_TRUE(Prepare(*card)) << message;
  EXPECT_EQ(g_Acq.nBusWords, 3);
  const int e = 5;  // after the analog, counters and ports
  EXPECT_EQ(card->m_ChanInfo[e].nKind, QZ_CHAN_MC_VTC);
  EXPECT_DOUBLE_EQ(g_Acq.Chan[e].Offset, 256.0);

  // The internal clock refuses intervals above 0.33 s.
  card->SetClock("0.5", "sec", "", false, false);
  EXPECT_FALSE(Prepare(*card));
  EXPECT_EQ(message, "Taktrate zu niedrig\nmin:0.33 sec / 3 Hz");
}

TEST_F(McCard, DiskTimeWhileMeasuringLeavesTheTablesAlone) {
  WriteMcProfile({{"Board", "MC-PCI 16"}, {"Channels", "16"}});
  auto card = MakeMc(dir);
  boards::SetRow(*card, 0, "a", "-10", "10");
  boards::SetRow(*card, 1, "b", "-10", "10");
  double seconds = 0.0;
  card->GetDiskRecordTime(seconds);
  EXPECT_GT(seconds, 0.0);
  ASSERT_TRUE(Prepare(*card)) << message;
  // A row switched on after the preparation must not reach the prepared tables.
  boards::SetRow(*card, 2, "c", "-10", "10");
  const int before = g_Acq.nAcqChannels;
  ASSERT_TRUE(card->Start());
  card->GetDiskRecordTime(seconds);
  EXPECT_EQ(g_Acq.nAcqChannels, before);
  EXPECT_GT(seconds, 0.0);
  EXPECT_TRUE(card->Stop());
}

TEST_F(McCard, SetupTakesTheBoardAndItsInputs) {
  WriteMcProfile({});
  auto card = MakeMc(dir);
  qztest::OnNextModalDialog([](fw::Dialog& d) {
    EXPECT_EQ(d.GetTemplateId(), IDD_BOARD_MC);
    auto* list = d.GetDlgItemAs<fw::ComboBox>(IDC_SETUP_BOARD);
    ASSERT_EQ(list->GetCount(), 7);
    list->SetCurSel(1);  // USBBasic 16: 6 counters are 2 counters and 2 incremental inputs
    d.GetDlgItemAs<fw::Button>(IDC_SETUP_VTIC)->Click();
    d.OnOK();
  });
  EXPECT_TRUE(card->SetupHardware());
  EXPECT_EQ(card->Board, "USBBasic 16");
  EXPECT_EQ(card->Channels, 16);
  EXPECT_EQ(card->ChannelsCT, 2);
  EXPECT_EQ(card->ChannelsIC, 2);
  EXPECT_EQ(card->ChannelsDig, 3);
  EXPECT_EQ(card->VTCTyp, 2);
  EXPECT_EQ(card->dspfreq, 40000000);
  EXPECT_DOUBLE_EQ(card->MaxClkrate, 2e-6);
  EXPECT_FALSE(card->IsDriverLoaded());
  card.reset();
  card = MakeMc(dir);
  EXPECT_EQ(Blocks(*card).substr(Blocks(*card).find('|')),
            "| Z\xE4hlereing\xE4nge:16+2 | Inkrementaleing\xE4nge:18+2 | Digitalport 0:20+16 | "
            "Digitalport 1:36+16 | Digitalport 2:52+16 | VTIC:68+20");

  // A board of more inputs than the records hold is refused; no board at all is told.
  boards::StandInOptions big("MC", "--board BIG 500 0 0 1e-6");
  qztest::OnNextModalDialog([](fw::Dialog& d) {
    d.GetDlgItemAs<fw::ComboBox>(IDC_SETUP_BOARD)->SetCurSel(0);
    d.OnOK();
  });
  EXPECT_TRUE(card->SetupHardware()) << "the card keeps its board";
  EXPECT_EQ(card->Board, "USBBasic 16");
  ASSERT_EQ(told.Count(), 1u);
  EXPECT_NE(told.LastText().find("The board BIG reports"), std::string::npos) << told.LastText();
  boards::StandInOptions none("MC", "--no-boards");
  EXPECT_FALSE(card->SetupHardware());
  EXPECT_NE(told.LastText().find("No boards found"), std::string::npos) << told.LastText();
  EXPECT_FALSE(card->IsDriverLoaded());
}

TEST_F(McCard, TheSampleConfigurationPreparesEveryRegion) {
  // The board settings scripts/demo mc stores, and the sample beside the program.
  WriteMcProfile({{"Board", "MC-PCI 16"},
                  {"Channels", "16"},
                  {"ChannelsCT", "4"},
                  {"ChannelsDig", "1"},
                  {"VTCTyp", "1"},
                  {"CANmode", "1"}});
  auto card = MakeMc(dir);
  std::ifstream in(fw::ProgramFolder() + "/MC.tvr", std::ios::binary);
  ASSERT_TRUE(in) << "MC.tvr beside the program";
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  StringArchive archive(text);
  card->Serialize(archive);
  EXPECT_TRUE(card->bIncludeGPS);
  EXPECT_EQ(card->GetLayout().first[CCardMC::kCan], 64);
  EXPECT_EQ(card->GetChanDef(64)->strName, "Motordrehzahl");
  ASSERT_TRUE(Prepare(*card)) << message;
  // 2 analog, 2 counters, 1 port, 2 VTC, 4 GPS, 4 CAN.
  EXPECT_EQ(g_Acq.nAcqChannels, 15);
  EXPECT_EQ(card->MessDatei, "mc");
  // The stand-in takes its channels (without its VTC device and GPS receiver here: the
  // measurement goes on without them and says so).
  boards::StandInOptions unpaced("MC", "--unpaced");
  card->MessPath = dir + "/";
  card->Messdauer = 0.2;
  ::setenv("QZ_COM1", "/dev/no-such-vtc", 1);
  ::setenv("QZ_COM15", "/dev/no-such-gps", 1);
  EXPECT_TRUE(boards::Measure(*card, message)) << message << " / " << told.LastText();
  ::unsetenv("QZ_COM1");
  ::unsetenv("QZ_COM15");
  EXPECT_EQ(boards::FileValues(card->GetDataFileName(), 0).size(), 200u);
}

}  // namespace

// The MGC card's configuration read through the stand-in MGC.so (every query, the code
// tables, names with measuring points, single-channel amplifiers, the bound of 128
// channels, refusals and bad answers that leave the card as it was), and the table:
// drops, the settings text, the rate table and the rate check.
#include <gtest/gtest.h>

#include <chrono>

#include "GridTable.h"
#include "MgcDevice.h"
#include "MgcFixture.h"
#include "TextArchive.h"
#include "TextUtil.h"

namespace {

using mgctest::MgcTest;

// Drives an MGC card against a simulated amplifier system and checks what arrives in its channel
// records. A test makes a card, may write a scenario that changes the simulated answers, and calls
// Read, which gives back the exception's text, or an empty string on success. The scenario has to
// be written before the Read it is meant for. Results are checked on two sides: the card's records
// (0 to 127 for amplifiers, 128 to 383 for CAN signals) and the log of commands the other end
// received. That log grows over several reads unless it is cleared.
class MgcCard : public MgcTest {};

TEST_F(MgcCard, ReadsTheSystemIntoRows) {
  auto card = MakeMgc();
  // A card that has read nothing shows 8 placeholder rows; the read below replaces them with as
  // many rows as there are channels, here 5.
  ASSERT_EQ(card->GetBlock(0)->GetRowCount(), 8);
  EXPECT_EQ(Read(*card), "");
  EXPECT_FALSE(card->IsDriverLoaded());
  EXPECT_FALSE(card->IsConnectionOpen());
  ASSERT_EQ(card->GetAmplifierChannelCount(), 5);
  const CGridTable& block = *card->GetBlock(0);
  EXPECT_EQ(block.GetRowCount(), 5);

  // One expected table row. The slot is compared with nIndex and the sub-channel with the
  // amplifier data, where 0 stands for a single-channel amplifier; "on" and "second" are compared
  // with bEin and bSubClk.
  struct Row {
    int slot, sub;
    const char *mnr, *name, *unit, *von, *bis;
    bool on, second;
  };
  // Slot 3 holds a single-channel amplifier and slot 5 four sub-channels, which makes 1 + 4 = 5
  // rows in slot order. "Strain" is switched off and still gets its row.
  const Row rows[] = {{3, 0, "12", "Oil pressure", "bar", "-200", "200", true, false},
                      {5, 1, "", "Force left", "kN", "-5", "5", true, false},
                      {5, 2, "", "Force right", "kN", "-10", "10", true, true},
                      {5, 3, "", "Strain", "um/m", "-15", "15", false, false},
                      {5, 4, "", "T4", "degC", "-20", "20", true, false}};
  for (int r = 0; r < 5; ++r) {
    SCOPED_TRACE(r);
    const CChanDef& d = *card->GetChanDef(r);
    const Row& w = rows[r];
    EXPECT_EQ(d.nIndex, w.slot);
    EXPECT_EQ(card->Amplifier(r).subChannel, w.sub);
    EXPECT_EQ(d.strMnr, w.mnr);
    EXPECT_EQ(d.strName, w.name);
    EXPECT_EQ(d.strUnit, w.unit);
    EXPECT_EQ(d.strVon, w.von);
    EXPECT_EQ(d.strBis, w.bis);
    EXPECT_EQ(d.bEin, w.on);
    EXPECT_EQ(d.bSubClk, w.second);
  }
  const CCardMGC::AmplifierChannel& a = card->Amplifier(0);
  EXPECT_EQ(a.type, "ML10");
  EXPECT_EQ(a.supply, "5 V");
  // The literal is split after \xFC because a hex escape takes in every hex digit that follows:
  // the "c" of "cke" would become part of the character code.
  EXPECT_EQ(a.sensor,
            "DMS Vollbr\xFC"
            "cke");
  EXPECT_EQ(a.serial, "A1234");
  EXPECT_EQ(a.filterCharacteristic, "Butterworth");
  EXPECT_EQ(a.filterFrequency, "1.00");
  EXPECT_EQ(a.highPass, "Aus");
  EXPECT_EQ(a.nominal1, "$MGCNennwert1:1 2\r\n");
  EXPECT_EQ(a.nominal2, "$MGCNennwert2:3 4\r\n");
  EXPECT_DOUBLE_EQ(a.zero, 0.5);
  EXPECT_DOUBLE_EQ(a.range, 200.0);
  EXPECT_EQ(card->Amplifier(4).type, "ML55");
  EXPECT_EQ(card->Amplifier(4).supply, "2.5 V");
  EXPECT_EQ(card->Amplifier(4).sensor,
            "DMS Halbbr\xFC"
            "cke 120 Ohm");

  // The exchange: the slot list, each slot and sub-channel with its 13 queries, the
  // switched-on lists, and the connection closed at the end.
  const std::vector<std::string> perChannel = {"MSS214", "UCC?",  "mrg?",  "AMT?", "EUN?",
                                               "ISV?",   "CAP?1", "CAP?2", "CDV?", "CDT?",
                                               "TAV?",   "SFC?",  "HPS?",  "SAD?", "SNR?"};
  // A single-channel amplifier is still addressed with "SPS1", although its row shows sub-channel
  // 0. The order matters, since the queries name no channel themselves and rely on the slot and
  // sub-channel set before them.
  std::vector<std::string> expected = {"MCS?0", "PCS3", "SPS?0", "SPS1"};
  expected.insert(expected.end(), perChannel.begin(), perChannel.end());
  expected.insert(expected.end(), {"PCS5", "SPS?0"});
  // The sub-channel list of slot 5 is asked for once, then its entries are worked through with the
  // full set of queries.
  for (int u = 1; u <= 4; ++u) {
    expected.push_back(FormatC("SPS%d", u));
    expected.insert(expected.end(), perChannel.begin(), perChannel.end());
  }
  expected.push_back("MCS?1");
  // The pair comes four times, once for each sub-channel of slot 5; the single channel in slot 3
  // adds none.
  for (int k = 0; k < 4; ++k) expected.insert(expected.end(), {"PCS5", "SMS?1"});
  EXPECT_EQ(Commands(), expected);
  const auto log = Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().kind, "close");
  EXPECT_EQ(Log("open").at(0).Get("address"), "0.0.0.0");

  // The header names a single-channel amplifier by its slot ("3") and a sub-channel as slot.sub
  // ("5.2"). The string is reused on purpose: each call has to replace the old text, and index
  // 128, the first record past the amplifiers, has to empty it.
  std::string extra;
  card->GetExtraChannelHeader(extra, 0);
  EXPECT_EQ(extra,
            "$MGCKanal:3\r\n$MGCVerst\xE4rker:ML10\r\n$MGCSensor:DMS Vollbr\xFC"
            "cke\r\n$MGCSpeisung:5 V\r\n$MGCNennwert1:1 2\r\n$MGCNennwert2:3 4\r\n"
            "$MGCReferenznull:0\r\n$MGCNullverschiebung:0\r\n$MGCTara:0\r\n"
            "$MGCSeriennummer:A1234\r\n$MGCFilterCharakteristik:Butterworth\r\n"
            "$MGCFilterFrequenz:1.00\r\n$MGCHochpass:Aus\r\n");
  card->GetExtraChannelHeader(extra, 2);
  EXPECT_EQ(extra.substr(0, 16), "$MGCKanal:5.2\r\n$");
  card->GetExtraChannelHeader(extra, 128);
  EXPECT_EQ(extra, "");
}

TEST_F(MgcCard, CodeTablesAndAnswerForms) {
  struct Case {
    const char* knobs;
    const char *type, *filter, *frequency, *highPass, *supply, *sensor, *nominal1, *nominal2;
  };
  // In "filter=" the first number selects the characteristic and the second the frequency. The
  // last two cases are about the nominal values: "cap1=2,0.5,1e3" loses its first number and the
  // others are written anew, giving "0.5 1000", while "cap2=7" has nothing after the first number
  // and leaves the text empty. With "cap1=?x" both texts stay empty, even though cap2 has values.
  const Case cases[] = {
      {"type=5010 filter=143,902 highpass=1202 supply=26 sensor=574", "(5010)", "Aperiodisch",
       "0.012", "1.0 Hz", "Vierleiter", "100nC", "$MGCNennwert1:1 2\r\n", "$MGCNennwert2:3 4\r\n"},
      {"type=5015 filter=140,904 highpass=1201 supply=22 sensor=510", "ML801", "Kein Filter",
       "0.012", "0.1 Hz", "100 mV Eingangsamplitude", "Interne Temperatur", "$MGCNennwert1:1 2\r\n",
       "$MGCNennwert2:3 4\r\n"},
      // Codes outside the tables: type in brackets, supply and sensor empty, filter and
      // high-pass as they were (empty).
      {"type=77 filter=99,1234 highpass=5 supply=99 sensor=349", "(77)", "", "", "", "", "",
       "$MGCNennwert1:1 2\r\n", "$MGCNennwert2:3 4\r\n"},
      {"type=5008 filter=141,1150 cap1=?x cap2=0,9,9", "ML55S6", "Butterworth", "100000.0", "Aus",
       "5 V",
       "DMS Vollbr\xFC"
       "cke",
       "", ""},
      {"type=5013 filter=142,983 cap1=2,0.5,1e3 cap2=7", "ML71", "Bessel", "9000.0", "Aus", "5 V",
       "DMS Vollbr\xFC"
       "cke",
       "$MGCNennwert1:0.5 1000\r\n", ""},
  };
  // One single-channel amplifier per case, in slots 1 to 5.
  std::string scenario;
  int slot = 1;
  for (const Case& c : cases)
    scenario += FormatC("channel %d 1 single ", slot++) + std::string(c.knobs) + "\n";
  Scenario(scenario);
  auto card = MakeMgc();
  ASSERT_EQ(Read(*card), "");
  ASSERT_EQ(card->GetAmplifierChannelCount(), static_cast<int>(std::size(cases)));
  for (int r = 0; r < card->GetAmplifierChannelCount(); ++r) {
    SCOPED_TRACE(cases[r].knobs);
    const CCardMGC::AmplifierChannel& a = card->Amplifier(r);
    EXPECT_EQ(a.subChannel, 0);
    EXPECT_EQ(a.type, cases[r].type);
    EXPECT_EQ(a.filterCharacteristic, cases[r].filter);
    EXPECT_EQ(a.filterFrequency, cases[r].frequency);
    EXPECT_EQ(a.highPass, cases[r].highPass);
    EXPECT_EQ(a.supply, cases[r].supply);
    EXPECT_EQ(a.sensor, cases[r].sensor);
    EXPECT_EQ(a.nominal1, cases[r].nominal1);
    EXPECT_EQ(a.nominal2, cases[r].nominal2);
  }
  // A refused "CAP?1" is not followed by "CAP?2".
  int cap1 = 0, cap2 = 0;
  // A comparison adds 1 when it holds. Five channels ask "CAP?1" five times; the type=5008 channel
  // gets a refusal there, so "CAP?2" is seen four times.
  for (const std::string& c : Commands()) cap1 += c == "CAP?1", cap2 += c == "CAP?2";
  EXPECT_EQ(cap1, 5);
  EXPECT_EQ(cap2, 4);
}

TEST_F(MgcCard, NamesGiveMeasuringPointsOnlyAfterADigitAndABlank) {
  // Underscore, semicolon and @ become blanks and trailing blanks go before the number is split
  // off. So "12_Oil_temp_front" turns into "12 Oil temp front" and splits at the first blank,
  // whereas "1_" and "3_;@" shrink to a bare digit with no blank left and stay names.
  const char* const names[][3] = {{"12_Oil_temp_front", "12", "Oil temp front"},
                                  {"AB", "", "AB"},
                                  {"7x", "", "7x"},
                                  {"1_", "", "1"},
                                  {"a;b@c__", "", "a b c"},
                                  {"3_;@", "", "3"}};
  std::string scenario;
  int sub = 1;
  for (const auto& n : names) scenario += FormatC("channel 9 %d name=%s\n", sub++, n[0]);
  Scenario(scenario);
  auto card = MakeMgc();
  ASSERT_EQ(Read(*card), "");
  for (int r = 0; r < static_cast<int>(std::size(names)); ++r) {
    SCOPED_TRACE(names[r][0]);
    EXPECT_EQ(card->GetChanDef(r)->strMnr, names[r][1]);
    EXPECT_EQ(card->GetChanDef(r)->strName, names[r][2]);
    EXPECT_EQ(card->Amplifier(r).subChannel, r + 1);
  }
}

TEST_F(MgcCard, ReadStopsAt128ChannelsWithAMessage) {
  std::string scenario;
  // 33 slots with 4 sub-channels are 132 channels, 4 more than fit. The last one kept is number
  // 128, which is slot 32, sub-channel 4, in record 127.
  for (int s = 1; s <= 33; ++s)
    for (int u = 1; u <= 4; ++u) scenario += FormatC("channel %d %d\n", s, u);
  Scenario(scenario);
  auto card = MakeMgc();
  ASSERT_EQ(Read(*card), "");
  EXPECT_EQ(card->GetAmplifierChannelCount(), 128);
  EXPECT_EQ(card->GetChanDef(127)->nIndex, 32);
  EXPECT_EQ(card->Amplifier(127).subChannel, 4);
  // The CAN signals' records are untouched.
  EXPECT_EQ(card->GetChanDef(128)->nIndex, 128);
  // The overflow is no failure: Read returned no text, and the user is told once, not once per
  // channel left out.
  ASSERT_EQ(told.Count(), 1u);
  EXPECT_NE(told.LastText().find("more than 128 channels"), std::string::npos) << told.LastText();
}

// Here silence follows commands that only set something, so the read goes on. A refusal of the
// same commands, or silence after a query, ends it, as FailedReadsLeaveTheCardAsItWas shows.
TEST_F(MgcCard, AConfirmationNotReadIsNoRefusal) {
  Scenario("silent MSS214\nsilent PCS5\nread-timeout 1\n");
  auto card = MakeMgc();
  ASSERT_EQ(Read(*card), "");
  EXPECT_EQ(card->GetAmplifierChannelCount(), 5);
}

TEST_F(MgcCard, NoAmplifierGivesNoRowsAndStillAsksForTheSwitchedOnSlots) {
  Scenario("answer MCS?0 none\n");
  auto card = MakeMgc();
  ASSERT_EQ(Read(*card), "");
  EXPECT_EQ(card->GetAmplifierChannelCount(), 0);
  EXPECT_EQ(Commands(), (std::vector<std::string>{"MCS?0", "MCS?1"}));
  EXPECT_EQ(Log().back().kind, "close");
}

// Refusals, answers that do not come, do not fit or are no list: the read ends with the
// exception's text, the connection is closed, the plug-in freed, and the card keeps what
// the last good read gave it.
TEST_F(MgcCard, FailedReadsLeaveTheCardAsItWas) {
  struct Case {
    const char* knobs;
    const char* text;
  };
  // The texts are compared as beginnings, so an entry may leave out the rest of a message.
  // 99999999999 does not fit a 32-bit int, and such a number makes the whole answer no list.
  // "SMS?1" is asked after all channel queries, so its case fails at a point where every row has
  // already been fetched.
  const Case cases[] = {
      {"refuse PCS5", "PCS5\n"},
      {"refuse SPS3", "SPS3\n"},
      {"refuse MSS214", "MSS214\n"},
      {"silent", "No answer of the amplifiers to MCS?0"},
      {"silent SAD?", "No answer of the amplifiers to SAD?"},
      {"long-answer UCC? 600", "The amplifiers' answer to UCC? is too long"},
      {"long-answer SPS?0 200", "The amplifiers' answer to SPS?0 is too long"},
      {"answer MCS?0 3,x,5", "The amplifiers' answer to MCS?0 is no list: 3,x,5"},
      {"answer SMS?1 1,2,99999999999", "The amplifiers' answer to SMS?1 is no list"},
  };
  auto card = MakeMgc();
  ASSERT_EQ(Read(*card), "");
  // The simulated system calls this channel "T4". A failed read that wrote even part of its result
  // into the card would bring that name back.
  card->GetChanDef(4)->strName = "kept";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.knobs);
    Scenario(std::string(c.knobs) + "\n");
    // Without this the final "close" entry could come from the read before, and the check on the
    // closed connection would prove nothing.
    ClearLog();
    const auto start = std::chrono::steady_clock::now();
    const std::string text = Read(*card);
    // The silent cases wait for answers that never come; this bounds the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(text.substr(0, std::string(c.text).size()), c.text);
    EXPECT_FALSE(card->IsDriverLoaded());
    EXPECT_FALSE(card->IsConnectionOpen());
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Log().back().kind, "close");
    EXPECT_EQ(card->GetAmplifierChannelCount(), 5);
    EXPECT_EQ(card->GetBlock(0)->GetRowCount(), 5);
    EXPECT_EQ(card->GetChanDef(4)->strName, "kept");
    EXPECT_EQ(card->GetChanDef(0)->strMnr, "12");
    EXPECT_EQ(card->Amplifier(2).subChannel, 2);
  }
}

TEST_F(MgcCard, SettingsTextKeepsOnlyTheCanSignals) {
  auto card = MakeMgc();
  ASSERT_EQ(Read(*card), "");
  // Record 200 lies in the CAN range, so it is written out, unlike the amplifier rows the read has
  // just filled.
  CChanDef& can = *card->GetChanDef(200);
  can.bEin = true;
  can.strName = "speed";
  can.strCANId = "0x120";
  StringArchive out;
  card->Serialize(out);
  const std::string text = out.Text();
  EXPECT_NE(text.find("Kanal:200\n"), std::string::npos);
  EXPECT_EQ(text.find("Kanal:0\n"), std::string::npos);
  EXPECT_EQ(text.find("Oil pressure"), std::string::npos);

  // A configuration loaded before any read shows 8 empty amplifier rows; records from
  // there up to 127 are empty whatever the text holds.
  auto back = MakeMgc();
  // Added by hand are two records in the amplifier range, which loading must not take over, and
  // number 384, one past the last record, which must not land anywhere.
  StringArchive in(text +
                   "Kanal:3\nName:stored\nEnd:\nKanal:100\nName:stored\nEnd:\n"
                   "Kanal:384\nName:never\nEnd:\n");
  back->Serialize(in);
  EXPECT_EQ(back->GetBlock(0)->GetRowCount(), 8);
  EXPECT_EQ(back->GetChanDef(200)->strName, "speed");
  EXPECT_EQ(back->GetChanDef(200)->strCANId, "0x120");
  EXPECT_TRUE(back->GetChanDef(200)->bEin);
  EXPECT_EQ(back->GetChanDef(100)->strName, "");
  for (int r = 0; r < CCardMGC::kRecords; ++r) ASSERT_NE(back->GetChanDef(r)->strName, "never");
}

TEST_F(MgcCard, DropsFillOnlyTheCanBlock) {
  auto card = MakeMgc();
  ASSERT_EQ(Read(*card), "");
  // Onto an amplifier row nothing changes, in any form.
  card->InsertChannelText("MSL: Mnr:1 Name:x", 2);
  card->InsertChannelText("CAN: Typ:x CanID:1", 4);
  EXPECT_EQ(card->GetChanDef(2)->strName, "Force right");
  EXPECT_EQ(card->GetChanDef(4)->strCANId, "");

  // A "CAN:" drop fills up to the last of the 256 signal records.
  std::string drop;
  // Six signals dropped on record 380 find room for four: sig0 to sig3 go to 380 to 383, and sig4
  // and sig5 have no record to go to.
  for (int k = 0; k < 6; ++k) drop += FormatC("CAN: Typ:sig%d CanID:%d CANWortLaenge:8 ", k, k);
  card->InsertChannelText(drop, 380);
  EXPECT_EQ(card->GetChanDef(380)->strName, "sig0");
  EXPECT_EQ(card->GetChanDef(383)->strName, "sig3");
  EXPECT_EQ(card->GetChanDef(383)->strCANId, "3");

  // Puts a second number starting with 12 into the table before the drop. The checks below ask
  // that the new number differs from "12" and still reads as 12.
  card->GetChanDef(150)->strMnr = "12.5";
  // The decimal comma becomes a point, and an upper limit given alone makes a symmetric range:
  // "250,5" gives -250.5 to 250.5.
  card->InsertChannelText("MSL: Mnr:12 Name:Speed Einheit:km/h BereichSollBis:250,5", 130);
  const CChanDef& m = *card->GetChanDef(130);
  EXPECT_EQ(m.strName, "Speed");
  EXPECT_EQ(m.strUnit, "km/h");
  EXPECT_EQ(m.strCANBis, "250.5");
  EXPECT_EQ(m.strCANVon, "-250.5");
  // "12" is the oil pressure's: the drop's number becomes one of its own.
  EXPECT_NE(m.strMnr, "12");
  EXPECT_EQ(AtoiC(m.strMnr), 12);

  // Sensor drops are ignored until the sensor mode is switched on, so the same kind of drop is
  // tried before and after the toggle.
  card->InsertChannelText("SEN: Typ:PT100 Seriennr:9 UeVon:0,1", 131);
  EXPECT_EQ(card->GetChanDef(131)->strSensor, "");
  card->ToggleSensorMode();
  card->InsertChannelText("SEN: Typ:PT100 Seriennr:9 UeVon:0,1 PhysBis:5", 131);
  EXPECT_EQ(card->GetChanDef(131)->strSensor, "PT100");
  EXPECT_EQ(card->GetChanDef(131)->strSensorSn, "9");
  EXPECT_EQ(card->GetChanDef(131)->strVonUe, "0.1");
  EXPECT_EQ(card->GetChanDef(131)->strBis, "5");
}

TEST_F(MgcCard, RateCodesAndTheRateCheck) {
  auto card = MakeMgc();
  // A rate has to match an entry exactly: 960 gives -1 just like 0 and a negative rate.
  const int rates[][2] = {{1, 6300},     {60, 6306}, {800, 6314}, {9600, 6320},
                          {19200, 6345}, {0, -1},    {960, -1},   {-5, -1}};
  for (const auto& r : rates) EXPECT_EQ(card->GetRateCode(r[0]), r[1]) << r[0];

  // "MaxClkrate" 1e-6 at 10 us: 8 channels pass, 16 do not.
  card->SetClock("", "100000 Hz", "", true, false);
  // All 16 signals get complete CAN settings and differ only in bEin, so the outcome depends on
  // the number of switched-on channels alone.
  for (int k = 0; k < 16; ++k) {
    CChanDef& d = *card->GetChanDef(128 + k);
    d.bEin = k < 8;
    d.strCANId = "0x10";
    d.strCANStartBit = "0";
    d.strCANWortLaenge = "8";
  }
  int count = 0;
  std::string message;
  EXPECT_TRUE(card->PrepareChannels(count, message, false)) << message;
  for (int k = 8; k < 16; ++k) card->GetChanDef(128 + k)->bEin = true;
  EXPECT_FALSE(card->PrepareChannels(count, message, false));
  // 16 channels at 1e-6 s need 1.6e-05 s, or 62500 Hz, which is longer than the 10 us asked for; 8
  // channels need 8e-06 s and fit.
  EXPECT_EQ(message, "Samplerate to high\nmax:1.6e-05 sec / 62500 Hz");
  for (int k = 0; k < 16; ++k) card->GetChanDef(128 + k)->bEin = false;
  EXPECT_FALSE(card->PrepareChannels(count, message, false));
  EXPECT_EQ(message, "No channels defined.");
}

}  // namespace

namespace {

TEST_F(MgcCard, TheNetworkAddressIsHeldToOctetsAndStaysInTheProfile) {
  {
    // This card is gone before the next one is made, so whatever the second card knows must have
    // come through the profile.
    auto card = MakeMgc();
    card->MGCio = 1;
    // One octet too large, one negative and two valid ones: 300 becomes 255, -5 becomes 0, and 10
    // and 255 stay. They are copied straight into the array, so nothing has bounded them before
    // the address is formatted.
    const int octets[4] = {300, -5, 10, 255};
    std::copy(octets, octets + 4, card->MGCIip);
    card->CANmode = 2;
    EXPECT_EQ(card->FormatIpAddress(), "255.0.10.255");
  }
  auto card = MakeMgc();
  EXPECT_EQ(card->MGCio, 1);
  EXPECT_EQ(card->CANmode, 2);
  ASSERT_EQ(Read(*card), "");
  // The stored values must also reach the device: the bounded address and the interface when the
  // connection is opened, the CAN mode when the CAN hardware is set.
  const auto open = Log("open");
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].Get("address"), "255.0.10.255");
  EXPECT_EQ(open[0].Int("interface"), 1);
  EXPECT_EQ(Log("canhardware").at(0).Int("mode"), 2);
  // The other tests' cards start from the defaults.
  card->MGCio = card->CANmode = 0;
  std::fill(card->MGCIip, card->MGCIip + 4, 0);
}

}  // namespace

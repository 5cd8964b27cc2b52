// Clock, triggers, ranges, video clock and the factory of the card base, on a card class
// made of the device-specific operations only.
#include <gtest/gtest.h>

#include <cmath>

#include "CardMessages.h"
#include "CardFactory.h"
#include "KXDLL.h"
#include "QtTestSupport.h"
#include "TestCard.h"
#include "TestWorld.h"
#include "UiDefs.h"

namespace {

// One row for SetClock: rate and unit are the typed texts, fromText and direct are passed on as
// its last two arguments, and interval is the expected sample interval in seconds. With fromText
// the number is read from the unit text, so the rate "x" plays no part: "100 Hz" gives 1/100 =
// 0.01.
struct ClockCase {
  const char* rate;
  const char* unit;
  bool fromText;
  bool direct;
  double interval;
};

TEST(CardClock, UnitsGiveTheSampleInterval) {
  const ClockCase cases[] = {
      {"10", "kHz", false, false, 1e-4},     {"5", "msec", false, false, 0.005},
      {"250", "usec", false, false, 2.5e-4}, {"100", "Hz", false, false, 0.01},
      {"2", "MHz", false, false, 5e-7},      {"0.05", "sec", false, false, 0.05},
      {"3", "furlong", false, false, 3.0},   {"0", "Hz", false, false, 0.0},
      {"7", "", false, false, 7.0},          {"2,5", "msec", false, false, 0.0025},
      {"2", "msec", false, true, 2.0},      // external clock: as typed
      {"x", "100 Hz", true, false, 0.01},   // from the list: number of the list text
      {"x", "20 msec", true, false, 20.0},  // no "Hz" in it: not inverted
      {"x", "Hz", true, false, 0.0},        // no number: no clock, not a division by zero
  };
  for (const ClockCase& c : cases) {
    CTestCard card;
    card.SetClock(c.rate, c.unit, "c2", c.fromText, c.direct);
    // The tolerance is relative, so an expected interval of 0 allows no deviation. A rate of "0"
    // Hz or a list text without a number must give exactly 0 and never an infinity.
    EXPECT_NEAR(card.GetSampleInterval(), c.interval, c.interval * 1e-12)
        << c.rate << " " << c.unit;
    // The texts stay as typed whatever the conversion made of them, so "2,5" keeps its comma and
    // "x" is still there after a clock of 0.
    EXPECT_EQ(card.Clkrate, c.rate);
    EXPECT_EQ(card.ClkUnitScale, c.unit);
    EXPECT_EQ(card.Clk2, "c2");
  }
}

TEST(CardTrigger, TextsMatchNumbersThenNames) {
  CTestCard card;
  // Rows 0 and 3 both carry the number 12, written "12.0" and "12". The lower row wins a search by
  // number, so row 3 can only be reached by its name.
  auto set = [&](int r, const char* mnr, const char* name, bool on) {
    card.m_Records[r].strMnr = mnr;
    card.m_Records[r].strName = name;
    card.m_Records[r].bEin = on;
  };
  set(0, "12.0", "abc2", true);
  set(1, "", "abc", true);
  set(2, "7", "off", false);
  set(3, "12", "twelve", true);
  set(4, "", "0", true);

  struct Case {
    const char* text;
    bool found;
    int row;
  };
  const Case cases[] = {
      {"12", true, 0},       // numerically: "12.0" is 12
      {"12 abc2", true, 0},  // the list text: number first
      {"abc", true, 1},      // by the name, exactly
      {"ab", false, -1},     // no prefix match of names
      {"7", false, -1},      // the row is off
      {"twelve", true, 3},
      {"0", true, 4},  // a row without a number has no number 0; the name matches
  };
  for (const Case& c : cases) {
    // The same card runs through all cases, so the result of the case before is still set. "ab"
    // comes after "abc" had set row 1, and the expected -1 shows that a failed search clears the
    // trigger row.
    EXPECT_EQ(card.SetStartTriggerChannel(c.text), c.found) << c.text;
    EXPECT_EQ(card.TriggerKanalStart, c.row) << c.text;
    EXPECT_EQ(card.SetStopTriggerChannel(c.text), c.found) << c.text;
    EXPECT_EQ(card.TriggerKanalStop, c.row) << c.text;
  }
  // Unlike an unknown text, an empty one returns false but keeps the row. Row 1 is set first so
  // that keeping it can be told from a reset to -1.
  card.SetStartTriggerChannel("abc");
  EXPECT_FALSE(card.SetStartTriggerChannel(""));
  EXPECT_EQ(card.TriggerKanalStart, 1) << "an empty text changes nothing";

  EXPECT_EQ(card.GetStartTriggerText(), "abc");
  // The number is found by value, but the text shown is built from the row as typed: "12" selects
  // row 0 and comes back as "12.0 abc2". A row without a number shows its name alone, with no
  // leading space.
  card.SetStartTriggerChannel("12");
  EXPECT_EQ(card.GetStartTriggerText(), "12.0 abc2");
  // A row of -1 means no trigger. The start and the stop have different texts for it, and a stop
  // row beyond the table gets the same "-" as no row.
  card.TriggerKanalStart = -1;
  card.TriggerKanalStop = -1;
  EXPECT_EQ(card.GetStartTriggerText(), "-NONE-");
  EXPECT_EQ(card.GetStopTriggerText(), "-");
  card.TriggerKanalStop = 5000;  // a stored row the card does not have
  EXPECT_EQ(card.GetStopTriggerText(), "-");

  std::vector<std::string> names;
  // The list holds the switched-on rows in table order, so row 2 is missing, and each entry has
  // the form that the trigger texts use.
  card.GetChannelNameList(names);
  EXPECT_EQ(names, (std::vector<std::string>{"12.0 abc2", "abc", "12 twelve", "0"}));
}

// vonUe and bisUe are the voltage limits typed for a channel, von and bis the physical values at
// those limits. low and high are the expected physical values at the ends of the card's own range
// of -10 to 10 V.
struct RangeCase {
  const char* vonUe;
  const char* bisUe;
  const char* von;
  const char* bis;
  const char* low;
  const char* high;
};

TEST(CardRange, MeasuringRangeOverTheCardsVoltageRange) {
  const RangeCase cases[] = {
      {"-10", "10", "0", "100", "0", "100"},    {"0", "10", "0", "1000", "-1000", "1000"},
      {"0", "5", "0", "1,5k", "-3000", "3000"},  // prefix letters and decimal comma
      {"5", "5", "0", "100", "", ""},            // equal limits: no range, no inf/NaN
      {"", "10", "0", "100", "", ""},            // a missing text: no range
  };
  // Each case gets a new card, so an expected empty range cannot be left over from the case
  // before, nor hide behind it.
  for (const RangeCase& c : cases) {
    CTestCard card;
    CChanDef& d = card.m_Records[2];
    d.strVonUe = c.vonUe;
    d.strBisUe = c.bisUe;
    d.strVon = c.von;
    d.strBis = c.bis;
    // The line through the two typed points is extended to the card's limits. For 0..10 V and
    // 0..1000 the slope is 100 per volt, which gives -1000 at -10 V; for 0..5 V and 0..1500 it is
    // 300 per volt, which gives -3000 and 3000.
    card.ComputeMeasuringRange(2);
    EXPECT_EQ(card.GetRangeLowText(), c.low) << c.vonUe << ".." << c.bisUe;
    EXPECT_EQ(card.GetRangeHighText(), c.high) << c.vonUe << ".." << c.bisUe;
  }
}

// The same two channels go through both users of the range, the list given to the display and the
// reading of a single value. A span of 0 V must stop neither of them, and it must not disturb the
// good channel beside it.
TEST(CardRange, EqualLimitsPublishFiniteValuesAndShowStars) {
  CTestCard card;
  card.SetClock("1", "msec", "", false, false);
  // Row 0 keeps its default voltage limits and serves as the comparison. Only row 1 gets equal
  // limits below.
  for (int r : {0, 1}) {
    card.m_Records[r].bEin = true;
    card.m_Records[r].strName = r ? "flat" : "good";
    card.m_Records[r].strVon = "0";
    card.m_Records[r].strBis = "100";
  }
  card.m_Records[1].strVonUe = "2";
  card.m_Records[1].strBisUe = "2";
  card.PublishChannels();
  ASSERT_EQ(KX_GetNrOfChan(), 2);
  double r1, r2, r3, r4;
  KX_GetChanRange(0, r1, r2, r3, r4);
  EXPECT_DOUBLE_EQ(r3, 0.0);
  EXPECT_DOUBLE_EQ(r4, 100.0);
  // The index counts published channels, not rows. Both are 1 here because rows 0 and 1 are the
  // ones switched on.
  KX_GetChanRange(1, r1, r2, r3, r4);
  EXPECT_TRUE(std::isfinite(r3) && std::isfinite(r4));
  EXPECT_DOUBLE_EQ(r1, -1.0);
  EXPECT_DOUBLE_EQ(r2, 1.0);
  EXPECT_STREQ(KX_GetChanName(1), "flat");
  EXPECT_DOUBLE_EQ(KX_GetChanClkrate(1), 0.001);

  // The plug-in has to be bound before a value can be read; after UnloadDriver the same call
  // returns false.
  ASSERT_TRUE(card.LoadSingleValueDriver());
  std::string volts, physical, channel, unit = "kept";
  ASSERT_TRUE(card.ReadPresentValue(1, volts, physical, channel, unit));
  // The voltage needs only the card's range and is still given, while the physical value needs the
  // channel's own span. With a span of 0 V it is replaced by stars.
  EXPECT_EQ(physical, "****");
  EXPECT_EQ(channel, "Kanal:1\r\nflat");
  EXPECT_EQ(unit, "kept") << "an empty unit leaves the text as it was";
  // The plug-in returns 1234: volts = -10 + (32768 + 1234) * 20 / 65536.
  EXPECT_EQ(volts, "  0.377 V");
  card.m_Records[0].strUnit = "bar";
  // The raw value is 32768 + 1234 = 34002 of 65536 steps, a share of 0.51883 of the range. On
  // 0..100 this gives 51.883, at the same 0.377 V as before.
  ASSERT_TRUE(card.ReadPresentValue(0, volts, physical, channel, unit));
  EXPECT_EQ(physical, "  51.883");
  EXPECT_EQ(unit, "[bar]");
  card.UnloadDriver();
  EXPECT_FALSE(card.ReadPresentValue(0, volts, physical, channel, unit)) << "no plug-in, no value";
}

// The range comes from the word length, the sign and the factor, and is then rounded to a plain
// number. 12 unsigned bits at 0.5 reach about 2048 and give 2000; 16 signed bits reach 32768,
// where the leading 3.28 becomes 2 and gives 20000. Real32 has no useful limit from its word
// length and gets -100..100.
TEST(CardRange, CanRangesAreRounded) {
  struct Case {
    const char* format;
    const char* length;
    const char* factor;
    const char* offset;
    const char* von;
    const char* bis;
  };
  const Case cases[] = {
      {"Unsigned Intel", "12", "0.5", "0", "0", "2000"},
      {"Signed Intel", "16", "1", "0", "-20000", "20000"},
      {"Signed Motorola", "8", "0.1", "0", "-10", "10"},  // 12.8: G = 1.28 rounds to 1
      {"Real32 Intel", "32", "1", "0", "-100", "100"},    // 10: G = 1 rounds up to 10
      {"Unsigned Motorola", "1", "1", "0", "0", "2"},
  };
  for (const Case& c : cases) {
    CTestCard card;
    CChanDef& d = card.m_Records[3];
    d.strCANFormat = c.format;
    d.strCANWortLaenge = c.length;
    d.strCANFaktor = c.factor;
    d.strCANOffset = c.offset;
    card.ComputeCANRange(3);
    EXPECT_EQ(d.strCANVon, c.von) << c.format;
    EXPECT_EQ(d.strCANBis, c.bis) << c.format;
    // The row index itself becomes the number, counted from 0, so row 3 gets "3".
    EXPECT_EQ(d.strMnr, "3") << "an empty number becomes the row";
  }
}

TEST(CardVideo, FrameRateGivesTheDividerOrNoClock) {
  qztest::CardMessages told;
  CTestCard card;
  card.SetClock("1", "msec", "", false, false);
  // 25 frames a second are 40 ms a frame, which is 40 samples at 1 ms. GetVideoFrameInterval gives
  // 25.0 here, the number of frames per second and not the 40 ms between them.
  EXPECT_TRUE(card.SetVideoFrameRate(25.0));
  EXPECT_EQ(card.GetVideoDivider(), 40);
  EXPECT_DOUBLE_EQ(card.GetVideoFrameInterval(), 25.0);
  // 1000 samples a second against 3000 frames would give a divider below 1. It is held at 1,
  // because 0 is the value that stands for no video clock.
  EXPECT_TRUE(card.SetVideoFrameRate(3000.0)) << "faster than the samples: every sample";
  EXPECT_EQ(card.GetVideoDivider(), 1);
  EXPECT_EQ(told.Count(), 0u);
  // NaN is listed beside zero and the negative rate because every ordered comparison with it is
  // false, so a plain test for "not above zero" by <= would let it through.
  for (double bad : {0.0, -25.0, static_cast<double>(NAN)}) {
    EXPECT_FALSE(card.SetVideoFrameRate(bad));
    EXPECT_EQ(card.GetVideoDivider(), 0);
    EXPECT_EQ(card.GetVideoFrameInterval(), 0.0);
  }
  // One message for each refused rate. The count was still 0 after the rates that were accepted,
  // so all three come from this loop.
  EXPECT_EQ(told.Count(), 3u);
}

TEST(CardRange, DiskRecordTimeWithoutChannels) {
  CTestCard card;
  double seconds = 0.0;
  // Without channels there is no data rate to divide by, and -1 reports that no time can be given.
  card.GetDiskRecordTime(seconds);
  EXPECT_EQ(seconds, -1.0);
  card.MessPath = qztest::MakeTempDir("disk") + "/";
  card.SetClock("1", "msec", "", false, false);
  card.m_Records[0].bEin = card.m_Records[1].bEin = true;
  card.GetDiskRecordTime(seconds);
  // Free bytes by 2 bytes a value, by 2 channels, times 1 ms a frame.
  const double expected = static_cast<double>(card.GetDiskFreeBytes() / 2 / 2) * 0.001;
  // The free space is asked for twice and may change in between, so the test allows a thousandth
  // plus one second.
  EXPECT_NEAR(seconds, expected, expected * 1e-3 + 1.0);
  EXPECT_GT(seconds, 0.0);
}

TEST(CardFactory, RegistersByTypeAndRefusesWhileMeasuring) {
  // Registration is refused for the type None, for the number 16 and for a missing creator.
  // Nothing in this test takes an accepted type out again, and a second class for a type is
  // refused.
  EXPECT_FALSE(
      CCardFactory::Register(CardType::None, [] { return std::make_unique<CTestCard>(); }));
  EXPECT_FALSE(CCardFactory::Register(16, [] { return std::make_unique<CTestCard>(); }));
  EXPECT_FALSE(CCardFactory::Register(CardType::Nolar, nullptr));
  ASSERT_TRUE(CCardFactory::Register(CardType::Demo, [] { return std::make_unique<CTestCard>(); }));
  EXPECT_FALSE(CCardFactory::Register(CardType::Demo, [] { return std::make_unique<CTestCard>(); }))
      << "one class per type";
  // A creator that returns null can be registered, because it is called only when a card is
  // wanted. The failure then shows as a null result of Create.
  ASSERT_TRUE(
      CCardFactory::Register(CardType::Multichoice2, [] { return std::unique_ptr<CCard>(); }));
  EXPECT_TRUE(CCardFactory::IsRegistered(CardType::Demo));
  EXPECT_FALSE(CCardFactory::IsRegistered(13));
  EXPECT_EQ(CCardFactory::Create(13), nullptr);
  EXPECT_EQ(CCardFactory::Create(CardType::None), nullptr);
  EXPECT_EQ(CCardFactory::Create(CardType::Multichoice2), nullptr) << "a device that cannot be had";

  std::unique_ptr<CCard> holder;
  ASSERT_TRUE(CCardFactory::Replace(holder, CardType::Demo));
  ASSERT_NE(dynamic_cast<CTestCard*>(holder.get()), nullptr);

  // A measuring card stays: the acquisition thread works on it.
  auto* card = static_cast<CTestCard*>(holder.get());
  // PrepareChannels has to accept the card before Start. Storage mode 0 lets the card measure
  // without writing a data file.
  card->MessPath = qztest::MakeTempDir("factory") + "/";
  card->StorageMode = 0;
  card->SetClock("1", "msec", "", false, false);
  card->m_Records[0].bEin = true;
  int count = 0;
  std::string message;
  ASSERT_TRUE(card->PrepareChannels(count, message, true)) << message;
  ASSERT_TRUE(card->Start());
  ASSERT_TRUE(card->IsRunning());
  std::string reason;
  // The refusal must come before anything is taken apart: the holder still owns the same card
  // afterwards, and the reason is filled in for the user. Delete follows the same rule.
  EXPECT_FALSE(CCardFactory::Replace(holder, CardType::Demo, &reason));
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(holder.get(), card);
  EXPECT_FALSE(CCardFactory::Delete(holder));
  EXPECT_TRUE(card->Stop());
  // No class is registered for 13, yet the call succeeds: the stopped card is destroyed and the
  // holder is left empty. From here on the pointer in card is dangling, so only holder is looked
  // at.
  EXPECT_TRUE(CCardFactory::Replace(holder, 13));
  EXPECT_EQ(holder, nullptr);
}

}  // namespace

namespace {

TEST(CardCanExport, SelectedRowsBecomeOneMessagePerIdentifierOfValidLines) {
  qztest::DialogRecorder boxes;
  qztest::CardMessages told;
  CTestCard card;
  // Fills one row with a complete signal and adds the row to the selection. The control key flag
  // matters, since the rows picked before have to stay selected.
  auto can = [&](int r, const char* id, const char* name, const char* format,
                 const char* factor = "0.5") {
    CChanDef& d = card.m_Records[r];
    d.strCANId = id;
    d.strName = name;
    d.strCANFormat = format;
    d.strCANStartBit = "8";
    d.strCANWortLaenge = "16";
    d.strCANFaktor = factor;
    d.strCANOffset = "0";
    d.strCANVon = "0";
    d.strCANBis = "100";
    d.strUnit = "km/h";
    card.ToggleChannelSelection(r, fw::MK_CONTROL);
  };
  // "0x100" and "256" name one message; a typed "0,1" is the number 0.1; a 29-bit
  // identifier carries bit 31; a name that begins with a digit stays an identifier.
  can(3, "0x100", "Speed front", "Unsigned Intel");
  can(5, "256", "Other", "Signed Intel", "0,1");
  can(7, "0x100", "Temp", "Real32 Intel");
  can(6, "0x18FEF100", "1st gear", "Signed Motorola", "2m");
  EXPECT_TRUE(card.CanExportCanDatabase());
  const std::string file = qztest::MakeTempDir("dbc") + "/out.dbc";
  // The answer for the next file dialog has to be set before the export, because the dialog opens
  // inside that call.
  boxes.ChooseFiles({file});
  card.ExportCanDatabase(0);
  ASSERT_EQ(boxes.FileDialogs().size(), 1u);
  EXPECT_EQ(boxes.FileDialogs()[0].filter, "CAN dbc (*.dbc)|*.dbc||");
  // Signals are grouped by the value of the identifier, and a message is named after its rows.
  // 0x18FEF100 with bit 31 set is 2566844672. The typed start bit 8 stays 8 for Intel, but a
  // Motorola signal is given by its highest bit: 16 bits upward from bit 8 fill byte 1 and then
  // byte 0, ending at bit 7. Real32 also needs the SIG_VALTYPE_ line, as the "-" only says signed.
  EXPECT_EQ(qztest::ReadFile(file),
            "NS_ :\r\n\r\nBS_:\r\n\r\nBU_:\r\n\r\n"
            "BO_ 256 QZ3_QZ5_QZ7: 8 QZ__XXX\r\n"
            " SG_ Speed_front : 8|16@1+ (0.5,0) [0|100] \"km/h\" QZ__XXX\r\n"
            " SG_ Other : 8|16@1- (0.1,0) [0|100] \"km/h\" QZ__XXX\r\n"
            " SG_ Temp : 8|16@1- (0.5,0) [0|100] \"km/h\" QZ__XXX\r\n"
            "BO_ 2566844672 QZ6: 8 QZ__XXX\r\n"
            " SG_ _1st_gear : 7|16@0- (0.002,0) [0|100] \"km/h\" QZ__XXX\r\n"
            "\r\nSIG_VALTYPE_ 256 Temp : 1;\r\n");
  EXPECT_EQ(told.Count(), 0u) << told.LastText();
  // Clears the recorded dialogs and leaves no file to choose, so the one dialog counted below
  // belongs to the cancelled export.
  boxes.Clear();
  card.ExportCanDatabase(0);  // cancelled: nothing written
  EXPECT_EQ(boxes.FileDialogs().size(), 1u);

  // Without a selection: 256 rows from the first row on, as far as the table goes.
  CTestCard plain;
  plain.m_Records[2].strCANId = "0x10";
  plain.m_Records[7].strCANId = "0x20";
  plain.m_Records[7].strName = "last";
  // CanExportCanDatabase asks for a selection, but ExportCanDatabase works without one and then
  // starts at the row it is given. From row 6 on, row 7 with 0x20 = 32 is written, and row 2 with
  // 0x10 = 16 lies before the start and is left out.
  EXPECT_FALSE(plain.CanExportCanDatabase());
  const std::string second = file + ".2.dbc";
  boxes.ChooseFiles({second});
  plain.ExportCanDatabase(6);
  const std::string text = qztest::ReadFile(second);
  EXPECT_NE(text.find("BO_ 32 QZ7: 8 QZ__XXX\r\n SG_ last : 0|16@1- (1,0) [0|0] \"\" QZ__XXX"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("BO_ 16"), std::string::npos);

  // A file that cannot be created is told with the system's reason.
  boxes.ChooseFiles({file + ".missing/out.dbc"});
  plain.ExportCanDatabase(6);
  // The recorder is not cleared in this test, so a count of 1 also shows that the exports before
  // were silent.
  ASSERT_EQ(told.Count(), 1u);
  EXPECT_NE(told.LastText().find("No such file or directory"), std::string::npos)
      << told.LastText();
}

}  // namespace

// The board families' card classes on the real grid, link and settings stores: their
// tables and click defaults, the channel preparation of every kind of row (counters in
// each mode, the digital word, unknown modes), the settings text of edited files, and the
// hardware set-up with its machine settings and reboot hint.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <unistd.h>

#include "BoardsFixture.h"
#include "Button.h"
#include "CardDSP.h"
#include "CardDSP32.h"
#include "CardFactory.h"
#include "CardMessages.h"
#include "CardNOLAR.h"
#include "CardTBX27.h"
#include "ComboBox.h"
#include "Dc.h"
#include "Dialog.h"
#include "DlgSetupIds.h"
#include "GridCellEditor.h"
#include "GridTable.h"
#include "KXDLL.h"
#include "MachineRegistry.h"
#include "Paths.h"
#include "PluginCards.h"
#include "Profile.h"
#include "Resources.h"
#include "TestWorld.h"
#include "TextArchive.h"
#include "TextUtil.h"
#include "UiDefs.h"
#include "Wnd.h"

namespace {

class TableView : public fw::Wnd {};

// Each test makes a card with Make, fills its rows and calls Prepare, which turns the switched-on
// rows into acquisition channels. The results are read from the card's own tables, from g_Acq and
// through the KX_ functions. g_Acq is shared by the whole process, so a test must read its values
// before it prepares another card.
class BoardsCard : public ::testing::Test {
protected:
  void SetUp() override {
    // Messages are compared as English text below, so the language must be set before a card
    // produces one. The block captions are German regardless.
    fw::SetUiLanguage(fw::Language::English);
    dir = qztest::MakeTempDir("card");
    // Without what a former run left in the settings stores.
    for (const char* name : {"/Machine.ini", "/Tolvar.ini"})
      ::unlink((fw::ConfigFolder() + name).c_str());
    RegisterPluginCards();
  }
  std::unique_ptr<CCard> Make(int type) { return boards::MakeCard(type, dir); }
  bool Prepare(CCard& card) {
    // The count starts at -1 and the message empty, so that what a test finds in lastCount and
    // message comes from this call and not from an earlier one.
    int count = -1;
    message.clear();
    const bool ok = card.PrepareChannels(count, message, true);
    lastCount = count;
    return ok;
  }
  // The physical value of a raw 16-bit reading. For the range 0 to 13.107 the gain is 13.107 /
  // 65535 = 0.0002 and the offset 6.5536, so raw -32768 gives 0 and raw 32767 gives 13.107.
  static double Value(int e, int raw) { return raw * g_Acq.Chan[e].Gain + g_Acq.Chan[e].Offset; }

  qztest::DialogRecorder boxes;
  qztest::CardMessages told;
  std::string dir, message;
  int lastCount = 0;
};

TEST_F(BoardsCard, EveryFamilyFromTheFactoryWithItsBlocks) {
  // The block sizes fix the row numbers used in all later tests. With 53 rows, 0 to 31 are analog,
  // 32 to 36 counters and 37 to 52 digital. With 58 rows, 32 to 36 are 16-bit counters, 37 to 41
  // 32-bit counters and 42 to 57 digital.
  const struct {
    int type;
    int rows;
    std::vector<std::string> captions;
    std::vector<int> blockRows, columns;
  } cases[] = {
      {1,
       53,
       {"Analogeing\xE4nge", "Z\xE4hlereing\xE4nge", "Digitaleing\xE4nge"},
       {32, 5, 16},
       {13, 9, 5}},
      {5,
       58,
       {"Analogeing\xE4nge", "Z\xE4hlereing\xE4nge 16 bit", "Z\xE4hlereing\xE4nge 32 bit",
        "Digitaleing\xE4nge"},
       {32, 5, 5, 16},
       {13, 9, 9, 5}},
      {CardType::Tbx27, 32, {"Analogeing\xE4nge"}, {32}, {13}},
      {CardType::Nolar, 32, {"Analogeing\xE4nge"}, {32}, {8}},
  };
  for (const auto& c : cases) {
    auto card = Make(c.type);
    ASSERT_TRUE(card) << "type " << c.type;
    EXPECT_EQ(card->GetChannelCount(), c.rows);
    ASSERT_EQ(card->GetModuleCount(), static_cast<int>(c.captions.size()));
    int first = 0;
    for (int m = 0; m < card->GetModuleCount(); ++m) {
      const CGridTable* b = card->GetBlock(m);
      EXPECT_EQ(b->GetCaption(), c.captions[m]);
      EXPECT_EQ(b->GetRowCount(), c.blockRows[m]);
      EXPECT_EQ(b->GetColumnCount(), c.columns[m]);
      // The running sum shows that channels continue from block to block without a gap: in the
      // 58-row card the blocks start at 0, 32, 37 and 42.
      EXPECT_EQ(b->GetRowChannel(0), first) << "type " << c.type << " block " << m;
      first += c.blockRows[m];
    }
    EXPECT_EQ(card->GetChanDef(c.rows - 1)->nIndex, c.rows - 1);
  }
  auto dsp32 = Make(CardType::Dsp32);
  EXPECT_EQ(dsp32->GetBlock(0)->GetColumnTitle(8), "von");
  EXPECT_EQ(dsp32->GetBlock(2)->GetColumnTitle(7), "bis");
  EXPECT_EQ(Make(CardType::Dsp)->GetBlock(1)->GetColumnTitle(6), "von Phys.");
  EXPECT_TRUE(Make(CardType::Nolar)->GetChanDef(0)->strVonUe.empty())
      << "NOLAR has no voltage range";
  EXPECT_EQ(Make(CardType::Tbx27)->GetChanDef(0)->strVonUe, "-10");
  // Making the card is enough to set this value; no channels are prepared in this test.
  EXPECT_EQ(g_Acq.nIdleSleepMs, CCardTBX27::kIdleSleepMs);
}

TEST_F(BoardsCard, DspCountersInEachModeAndTheirPublication) {
  auto card = Make(CCardDSP::kCardType);
  auto& dsp = static_cast<CCardDSP&>(*card);
  const struct {
    const char* mode;
    double low, high;
    const char* unit;
  } modes[] = {
      {"0 - 13.107sec", 0, 13.107, "sec"},
      {"0 - 1.3107sec", 0, 1.3107, "sec"},
      {"0 - 0.13107sec", 0, 0.13107, "sec"},
      {"0 - 0.013107sec", 0, 0.013107, "sec"},
      {"UPM", 100, 6000, "UPM"},
  };
  for (int k = 0; k < 5; ++k) {
    // All five rows get the range 100 to 6000, but only UPM uses it for scaling. The time modes
    // must keep the range that belongs to the mode, which the low and high columns state.
    boards::SetRow(*card, 32 + k, FormatC("z%d", k), "100", "6000");
    card->GetChanDef(32 + k)->strZMode = modes[k].mode;
    card->GetChanDef(32 + k)->strZaehne = "3.7";
  }
  ASSERT_TRUE(Prepare(*card)) << message;
  ASSERT_EQ(g_Acq.nAcqChannels, 5);
  EXPECT_EQ(g_Acq.nWordsPerFrame, 5);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(card->m_ChanInfo[k].nKind, QZ_CHAN_COUNTER);
    EXPECT_EQ(g_Acq.Chan[k].Kind, 0);
    EXPECT_NEAR(Value(k, -32768), modes[k].low, 1e-9) << modes[k].mode;
    EXPECT_NEAR(Value(k, 32767), modes[k].high, 1e-9) << modes[k].mode;
    EXPECT_EQ(card->GetChanDef(32 + k)->strUnit, modes[k].unit);
    // The counter settings keep what the row says in every mode, so the limits are 100 and 6000
    // even where the scaling ignores them. The mode number counts from 1, and "3.7" teeth are cut
    // to 3, not rounded.
    const CounterSettings& s = dsp.m_CounterSettings[k];
    EXPECT_EQ(s.nMode, k + 1);
    EXPECT_EQ(s.nTeeth, 3);
    EXPECT_FLOAT_EQ(s.fLow, 100.0f);
    EXPECT_FLOAT_EQ(s.fHigh, 6000.0f);
    EXPECT_FLOAT_EQ(s.fScale, 1.0f);
    double r1 = 0, r2 = 0, r3 = 0, r4 = 0;
    KX_GetChanRange(k, r1, r2, r3, r4);
    EXPECT_DOUBLE_EQ(r3, modes[k].low) << "the measuring range is the mode's";
    EXPECT_DOUBLE_EQ(r4, modes[k].high);
    EXPECT_STREQ(KX_GetChanUnit(k), modes[k].unit);
  }

  // A mode no list has (an edited file) is refused: its values would mean nothing.
  card->GetChanDef(34)->strZMode = "0 - 99sec";
  EXPECT_FALSE(Prepare(*card));
  // The text names the row of the whole card and the row's own name: row 34 is the third counter,
  // 32 + 2, and was called z2 above.
  EXPECT_EQ(message, "Channel 34 (z2): the counter mode \"0 - 99sec\" is unknown.");
}

TEST_F(BoardsCard, DigitalInputsAreOneWordWithTheirBits) {
  auto dsp = Make(CCardDSP::kCardType);
  boards::SetRow(*dsp, 38, "x");
  boards::SetRow(*dsp, 40, "y");
  ASSERT_TRUE(Prepare(*dsp)) << message;
  ASSERT_EQ(g_Acq.nAcqChannels, 1);
  // The word belongs to the first row of the digital block, 37, even though that row is switched
  // off here.
  EXPECT_EQ(dsp->m_ChanInfo[0].nSourceRow, 37);
  EXPECT_EQ(dsp->m_ChanInfo[0].nKind, QZ_CHAN_DIGITAL_WORD);
  EXPECT_EQ(g_Acq.Chan[0].Kind, 0);
  EXPECT_EQ(g_Acq.Chan[0].Gain, 1.0);
  // A row's bit is its distance from the first digital row: 38 gives bit 1 and 40 gives bit 3, so
  // 2 + 8 = 0x000A.
  EXPECT_EQ(KX_GetDigMsk(0), 0x000A);
  ASSERT_EQ(dsp->m_nHeaderChannels, 2);
  EXPECT_EQ(dsp->m_HeaderChannels[1], 40);
  // Header channels and acquisition channels are numbered separately. Both digital rows have a
  // header entry of their own, but they share the one acquired word, so both lead to acquisition
  // channel 0.
  EXPECT_EQ(dsp->HeaderAcqChannel(0), 0);
  EXPECT_EQ(dsp->HeaderAcqChannel(1), 0);
  EXPECT_EQ(dsp->m_nFirstDigitalChannel, 37);

  // Analog and counter channels come first, the word after them.
  boards::SetRow(*dsp, 2, "a", "0", "1");
  boards::SetRow(*dsp, 33, "z", "0", "1");
  dsp->GetChanDef(33)->strZMode = "UPM";
  ASSERT_TRUE(Prepare(*dsp)) << message;
  ASSERT_EQ(g_Acq.nAcqChannels, 3);
  EXPECT_EQ(dsp->m_ChanInfo[2].nKind, QZ_CHAN_DIGITAL_WORD);
  // The switched-on rows are now 2, 33, 38 and 40. Header entry 3 is row 40, whose data is in
  // acquisition channel 2, behind the analog and the counter channel.
  EXPECT_EQ(dsp->HeaderAcqChannel(3), 2);
  EXPECT_EQ(KX_GetDigMsk(2), 0x000A);
  EXPECT_EQ(KX_GetDigMsk(0), 0);

  auto dsp32 = Make(CCardDSP32::kCardType);
  boards::SetRow(*dsp32, 42, "first");
  boards::SetRow(*dsp32, 57, "last");
  ASSERT_TRUE(Prepare(*dsp32)) << message;
  EXPECT_EQ(dsp32->m_ChanInfo[0].nSourceRow, 42);
  // The digital block starts at row 42 in this card, so row 42 is bit 0 and row 57 is bit 15, the
  // two ends of the word.
  EXPECT_EQ(KX_GetDigMsk(0), 0x8001);

  // Without any channel the row count comes back.
  auto empty = Make(CCardDSP32::kCardType);
  EXPECT_FALSE(Prepare(*empty));
  EXPECT_EQ(lastCount, 58);
  EXPECT_EQ(message, "No channels defined.");
}

TEST_F(BoardsCard, ThirtyTwoBitCountersTakeTwoWordsAndAKindThatReadsBoth) {
  auto card = Make(CCardDSP32::kCardType);
  auto& dsp32 = static_cast<CCardDSP32&>(*card);
  ASSERT_EQ(dsp32.m_nPluginInteger, 1) << "before the plug-in says otherwise";
  // One count is 2e-8 seconds, and the full 32-bit count of 4294967295 gives the 85.8993459
  // seconds in the mode's name. Teeth multiply the gain: 2 teeth give 4e-8 for Hz, and 3 teeth
  // give 3 * 2e-8 / 60 = 1e-9 for UPM.
  const struct {
    const char* mode;
    const char* teeth;
    int kind;
    double gain;
    const char* unit;
  } cases[] = {
      {"0 - 85.89934590sec", "1", 3, 2e-8, "sec"},
      {"0-50MHz", "2", 2, 4e-8, "Hz"},
      {"UPM", "3", 2, 3 * 2e-8 / 60, "UPM"},
  };
  for (int k = 0; k < 3; ++k) {
    boards::SetRow(*card, 37 + k, "c");
    card->GetChanDef(37 + k)->strZMode = cases[k].mode;
    card->GetChanDef(37 + k)->strZaehne = cases[k].teeth;
  }
  boards::SetRow(*card, 44, "digital");
  ASSERT_TRUE(Prepare(*card)) << message;
  ASSERT_EQ(g_Acq.nAcqChannels, 4);
  EXPECT_EQ(g_Acq.nWordsPerFrame, 3 * 2 + 1) << "two words each, one for the digital word";
  for (int k = 0; k < 3; ++k) {
    const AcqChannel& c = g_Acq.Chan[k];
    EXPECT_EQ(c.Kind, cases[k].kind) << cases[k].mode;
    EXPECT_EQ(FrameBytesOfKind(c.Kind), 4) << "the kind reads both words";
    // The tolerance has to be far below the gains themselves. With the 1e-9 used for values
    // elsewhere, a gain of 0 would do for UPM.
    EXPECT_NEAR(c.Gain, cases[k].gain, 1e-20) << cases[k].mode;
    EXPECT_EQ(c.Offset, 0.0);
    EXPECT_EQ(card->GetChanDef(37 + k)->strUnit, cases[k].unit);
  }
  EXPECT_EQ(g_Acq.Chan[0].SubKind, kSubKindOffsetHalves);
  EXPECT_STREQ(CCard::StoredSampleType(g_Acq.Chan[0]), "uint32")
      << "the period's counts are stored as they are";
  EXPECT_STREQ(CCard::StoredSampleType(g_Acq.Chan[1]), "real");
  EXPECT_EQ(FrameBytesOfKind(g_Acq.Chan[3].Kind), 2) << "the digital word is one word";

  card->GetChanDef(38)->strZMode = "0 - 13.107sec";  // a 16-bit mode on a 32-bit counter
  EXPECT_FALSE(Prepare(*card));
  // The list of valid modes depends on the block: this text is accepted for rows 32 to 36 but not
  // for row 38.
  EXPECT_EQ(message, "Channel 38 (c): the counter mode \"0 - 13.107sec\" is unknown.");
}

TEST_F(BoardsCard, EveryPreparationStartsFromCleanTables) {
  // What an earlier card type left in the process's tables.
  for (int e = 0; e < 4; ++e) {
    // Four entries are filled with leftovers, but only two channels are switched on afterwards.
    // The loop at the end therefore also covers entries the preparation does not use. The neutral
    // PeriodAverage is 1, not 0.
    g_Acq.Chan[e].Unsigned = 1;
    g_Acq.Chan[e].SubKind = 3;
    g_Acq.Chan[e].PeriodAverage = 7;
  }
  auto card = Make(CCardTBX27::kCardType);
  boards::SetRow(*card, 0, "a", "0", "1");
  boards::SetRow(*card, 1, "b", "0", "1");
  ASSERT_TRUE(Prepare(*card)) << message;
  for (int e = 0; e < 4; ++e) {
    EXPECT_EQ(g_Acq.Chan[e].Unsigned, 0) << e;
    EXPECT_EQ(g_Acq.Chan[e].SubKind, 0) << e;
    EXPECT_EQ(g_Acq.Chan[e].PeriodAverage, 1) << e;
  }
}

TEST_F(BoardsCard, TheInputRangeSwitchGivesMinusFiveToFiveVolts) {
  {
    fw::Profile profile("Tolvar");
    // The setting must be saved before the card is made, because a new card already shows the
    // range in its rows, before any preparation.
    profile.WriteInt("QZBoard", "UEin", 1);
    ASSERT_TRUE(profile.Save());
  }
  auto card = Make(CCardDSP::kCardType);
  EXPECT_EQ(card->GetChanDef(0)->strVonUe, "-5");
  boards::SetRow(*card, 0, "a", "-5", "5");
  ASSERT_TRUE(Prepare(*card)) << message;
  EXPECT_NEAR(Value(0, -32768), -5.0, 1e-9);
  card.reset();
  {
    fw::Profile profile("Tolvar");
    // The setting goes back to 0, and a card made after that has the wide range again. The card
    // made before is released first.
    profile.WriteInt("QZBoard", "UEin", 0);
    ASSERT_TRUE(profile.Save());
  }
  EXPECT_EQ(Make(CCardDSP::kCardType)->GetChanDef(0)->strVonUe, "-10");
}

TEST_F(BoardsCard, NolarMapsRawStraightOntoItsRangeAndPublishesBeforeTheChecks) {
  auto card = Make(CCardNOLAR::kCardType);
  boards::SetRow(*card, 0, "level", "0", "100");
  boards::SetRow(*card, 9, "flow", "-3", "3");
  card->GetChanDef(9)->bSubClk = true;  // NOLAR has no sub-clock
  card->Teiler = 4;
  ASSERT_TRUE(Prepare(*card)) << message;
  // The row's own limits are the ends of the raw range: 0 to 100 gives a gain of 100 / 65535, so
  // raw -32768 is 0 and raw 32767 is 100.
  EXPECT_NEAR(Value(0, -32768), 0.0, 1e-9);
  EXPECT_NEAR(Value(0, 32767), 100.0, 1e-9);
  // Entry 1 is row 9, the second switched-on row. Its sub-clock flag and the divider of 4 must
  // have no effect: the divider stays 1 and the interval 0.001 instead of 0.004.
  EXPECT_EQ(g_Acq.Chan[1].Divider, 1);
  EXPECT_DOUBLE_EQ(KX_GetChanClkrate(1), 0.001);

  // A check that fails still leaves the channels on the link.
  KX_SetNrOfChan(0);
  // The folder does not exist, which makes a check fail. The link's channel count was set to 0
  // just before, so the 2 found afterwards can only come from this failed call.
  card->MessPath = dir + "/missing/";
  EXPECT_FALSE(Prepare(*card));
  EXPECT_FALSE(message.empty());
  ASSERT_EQ(KX_GetNrOfChan(), 2);
  EXPECT_STREQ(KX_GetChanName(1), "flow");
}

TEST_F(BoardsCard, Tbx27HasNoRateCheck) {
  auto card = Make(CCardTBX27::kCardType);
  for (int r = 0; r < 32; ++r) boards::SetRow(*card, r, "a", "0", "1");
  // 32 channels every 10 microseconds are 3.2 million values a second, and the preparation still
  // has to succeed.
  card->SetClock("10", "usec", "", false, false);
  card->Messdauer = 0.01;
  EXPECT_TRUE(Prepare(*card)) << message;
}

TEST_F(BoardsCard, RowsSwitchedOnGetTheFamilysDefaults) {
  TableView view;
  ASSERT_TRUE(view.Create(nullptr, fw::Rect(0, 0, 900, 1600), 0));
  struct Case {
    int type, row;
    const char* name;
    const char* unit;
    const char* von;
    const char* bis;
    const char* mode;
  };
  // The expected texts are compared character by character, so "-10.0" and "-10.00" differ. The
  // DSP32 names count within the block: row 33 is 33 - 32 = 1, row 38 is 38 - 37 = 1 and row 45 is
  // 45 - 42 = 3. The names starting with "Channel" carry the row of the whole card.
  const Case cases[] = {
      {CardType::Dsp, 4, "Channel  4", "Volt", "-10.0", "10.00", ""},
      {CardType::Dsp, 33, "Channel  33", "", "", "", "0 - 0.013107sec"},
      {CardType::Dsp, 40, "Channel  40", "", "", "", ""},
      {CardType::Dsp32, 4, "Analogkanal 4", "Volt", "-10.00", "10.00", ""},
      {CardType::Dsp32, 33, "16Bit Z\xE4hlerkanal 1", "", "", "", "0 - 0.013107sec"},
      {CardType::Dsp32, 38, "32Bit Z\xE4hlerkanal 1", "sec", "0", "85.89934590",
       "0 - 85.89934590sec"},
      {CardType::Dsp32, 45, "Digitalkanal 3", "sec", "", "", ""},
      {CardType::Nolar, 6, "Channel  6", "Volt", "-10.0", "10.0", ""},
      {CardType::Tbx27, 6, "Channel  6", "Volt", "-10.0", "10.0", ""},
  };
  for (const Case& c : cases) {
    auto card = Make(c.type);
    {
      fw::ClientDc dc(&view);
      card->DrawTable(&dc, fw::Point(0, 0), -1, card->GetModuleCount() - 1);
    }
    int module = -1, row = -1;
    // The row of the whole card is turned into block and block row, because GetCellRect counts
    // within its block. The click then goes to the middle of the switch cell in column 1.
    card->ChannelToModule(c.row, module, row);
    const fw::Point p = card->GetBlock(module)->GetCellRect(1, row).CenterPoint();
    card->TableClick(0, p, &view);
    const CChanDef& d = *card->GetChanDef(c.row);
    EXPECT_TRUE(d.bEin) << c.type << "/" << c.row;
    EXPECT_EQ(d.strName, c.name) << c.type << "/" << c.row;
    EXPECT_EQ(d.strUnit, c.unit) << c.type << "/" << c.row;
    EXPECT_EQ(d.strVon, c.von) << c.type << "/" << c.row;
    EXPECT_EQ(d.strBis, c.bis) << c.type << "/" << c.row;
    EXPECT_EQ(d.strZMode, c.mode) << c.type << "/" << c.row;
    if (c.type == CardType::Dsp32 && c.row == 33) {
      EXPECT_EQ(d.strZaehne, "1");
    }

    // The counter's mode opens the mode list; a digital row edits only its polarity.
    if (c.row == 33 || c.row == 38) {
      // Column 5 of a counter row holds the mode. Each editor opened here is closed again, so that
      // the next click starts without one.
      card->TableClick(0, card->GetBlock(module)->GetCellRect(5, row).CenterPoint(), &view);
      ASSERT_TRUE(card->IsEditing()) << c.type << "/" << c.row;
      card->EndCellEdit(false);
    }
    if (c.row == 40) {
      card->TableClick(0, card->GetBlock(module)->GetCellRect(2, row).CenterPoint(), &view);
      card->EndCellEdit(false);
      card->TableClick(0, card->GetBlock(module)->GetCellRect(4, row).CenterPoint(), &view);
      EXPECT_TRUE(card->IsEditing());
      card->EndCellEdit(false);
    }
  }
}

TEST_F(BoardsCard, EditedSettingsTextsLoadTheValidRows) {
  auto card = Make(CCardDSP32::kCardType);
  boards::SetRow(*card, 38, "speed", "0", "85.89934590");
  card->GetChanDef(38)->strZMode = "UPM";
  card->GetChanDef(57)->strPol = "-";
  StringArchive out;
  // Serialize works in both directions, and the archive decides which: one made empty collects the
  // text, one made from a text is read. Row 57 is not switched on, but its polarity must survive
  // too.
  card->Serialize(out);
  const std::string text = out.Text();
  auto back = Make(CCardDSP32::kCardType);
  StringArchive in(text);
  back->Serialize(in);
  EXPECT_EQ(back->GetChanDef(38)->strZMode, "UPM");
  EXPECT_TRUE(back->GetChanDef(38)->bEin);
  EXPECT_EQ(back->GetChanDef(57)->strPol, "-");

  // Rows outside the table and a block cut short.
  const std::string edited =
      "Kanal:99\nName:beyond\nEnd:\nKanal:-1\nName:before\nEnd:\n"
      "Kanal:3\nName:kept\nEin:1\nEnd:\nKanal:4\nName:cut";
  auto damaged = Make(CCardDSP::kCardType);
  StringArchive cut(edited);
  // Rows 99 and -1 are outside the 53 rows and their blocks are dropped without stopping the
  // reading. The last block has no end mark and no line end, yet its name still counts. The loop
  // below makes sure the dropped names did not land in another row.
  damaged->Serialize(cut);
  EXPECT_EQ(damaged->GetChanDef(3)->strName, "kept");
  EXPECT_TRUE(damaged->GetChanDef(3)->bEin);
  EXPECT_EQ(damaged->GetChanDef(4)->strName, "cut");
  for (int r = 0; r < damaged->GetChannelCount(); ++r) {
    if (r != 3 && r != 4) {
      EXPECT_TRUE(damaged->GetChanDef(r)->strName.empty()) << r;
    }
  }
}

TEST_F(BoardsCard, TheBoardSetUpStoresTheDriverSettingsAndHintsOnlyOnChange) {
  auto card = Make(CCardDSP::kCardType);
  auto& dsp = static_cast<CCardDSP&>(*card);
  const std::string driver = fw::JoinPath(fw::ProgramFolder(), "QZDSP.SYS");
  // First set-up: the driver path is new, the user picks interrupt 5, 3f0 and +-5 V.
  qztest::OnNextModalDialog([](fw::Dialog& d) {
    EXPECT_EQ(d.GetTemplateId(), IDD_BOARD_DSP);
    // No base address is stored yet, so the field shows 0.
    EXPECT_EQ(d.GetDlgItemText(IDC_SETUP_ADDRESS), "0");
    // Entry 3 of the list becomes interrupt 5. The address is typed as hexadecimal text without a
    // prefix, so "3f0" must be stored as 0x3f0, which is 1008.
    d.GetDlgItemAs<fw::ComboBox>(IDC_SETUP_BOARD)->SetCurSel(3);
    d.SetDlgItemText(IDC_SETUP_ADDRESS, "3f0");
    d.GetDlgItemAs<fw::Button>(IDC_SETUP_RADIO2)->Click();
    d.OnOK();
  });
  EXPECT_TRUE(card->SetupHardware());
  std::string path;
  int vector = 0, base = 0;
  ASSERT_TRUE(RegGetMachineString(CCardDSP::kDriverKey, "MiniDriver", path));
  EXPECT_EQ(path, driver);
  ASSERT_TRUE(RegGetMachineDword(CCardDSP::kInterruptKey, "Vector", vector));
  EXPECT_EQ(vector, 5);
  ASSERT_TRUE(RegGetMachineDword(CCardDSP::kIoKey, "RawBase", base));
  EXPECT_EQ(base, 0x3f0);
  EXPECT_EQ(dsp.UEin, 1);
  ASSERT_EQ(told.Count(), 1u);
  EXPECT_EQ(told.LastText(), "Change will be vald after reboot the pc!");

  // Confirmed unchanged: no hint. Cancelled: nothing stored.
  qztest::OnNextModalDialog([](fw::Dialog& d) {
    EXPECT_EQ(d.GetDlgItemText(IDC_SETUP_ADDRESS), "3f0");
    d.OnOK();
  });
  EXPECT_TRUE(card->SetupHardware());
  EXPECT_EQ(told.Count(), 1u);
  qztest::OnNextModalDialog([](fw::Dialog& d) {
    d.SetDlgItemText(IDC_SETUP_ADDRESS, "100");
    // A new address was typed, but Cancel must drop it. The result of SetupHardware is true even
    // then, so a caller cannot tell Cancel from OK by it.
    d.EndDialog(fw::IDCANCEL);
  });
  EXPECT_TRUE(card->SetupHardware()) << "true after Cancel as well";
  ASSERT_TRUE(RegGetMachineDword(CCardDSP::kIoKey, "RawBase", base));
  EXPECT_EQ(base, 0x3f0);
  EXPECT_EQ(told.Count(), 1u);

  // The TBX27 card keeps its own keys; only the interrupt changes: the hint.
  auto tbx = Make(CCardTBX27::kCardType);
  // A driver path that is not stored yet counts as a change by itself. All three settings are
  // therefore written first, so that the first confirmation changes nothing and the second one
  // only the interrupt.
  ASSERT_TRUE(RegSetMachineString(CCardTBX27::kDriverKey, "MiniDriver",
                                  fw::JoinPath(fw::ProgramFolder(), "TBX27.SYS")));
  ASSERT_TRUE(RegSetMachineDword(CCardTBX27::kInterruptKey, "Vector", 7));
  ASSERT_TRUE(RegSetMachineDword(CCardTBX27::kIoKey, "RawBase", 0x200));
  qztest::OnNextModalDialog([](fw::Dialog& d) {
    EXPECT_EQ(d.GetTemplateId(), IDD_BOARD_TBX27);
    EXPECT_EQ(d.GetDlgItemText(IDC_SETUP_ADDRESS), "200");
    d.OnOK();
  });
  EXPECT_TRUE(tbx->SetupHardware());
  EXPECT_EQ(told.Count(), 1u) << "unchanged with the driver in place: no hint";
  qztest::OnNextModalDialog([](fw::Dialog& d) {
    d.GetDlgItemAs<fw::ComboBox>(IDC_SETUP_BOARD)->SetCurSel(0);
    d.OnOK();
  });
  EXPECT_TRUE(tbx->SetupHardware());
  ASSERT_TRUE(RegGetMachineDword(CCardTBX27::kInterruptKey, "Vector", vector));
  EXPECT_EQ(vector, 2);
  EXPECT_EQ(told.Count(), 2u);
  EXPECT_EQ(told.LastText(), "Change will be vald after reboot the pc!");

  // The 32-bit program's set-up tries its plug-in and releases it at once.
  auto dsp32 = Make(CCardDSP32::kCardType);
  qztest::OnNextModalDialog([](fw::Dialog& d) { d.OnOK(); });
  EXPECT_TRUE(dsp32->SetupHardware());
  EXPECT_FALSE(dsp32->IsDriverLoaded());
  EXPECT_EQ(told.Count(), 2u) << told.LastText();
  EXPECT_FALSE(Make(CCardNOLAR::kCardType)->SetupHardware()) << "NOLAR has no set-up";
  // The hints arrive as card messages and are counted by told; a message box would mean that a
  // set-up reported something by another way.
  EXPECT_EQ(boxes.MessageBoxCount(), 0u) << boxes.LastText();
}

TEST_F(BoardsCard, TheGpsSettingsDialogStoresTheReceiverAndTheUnits) {
  auto card = Make(CCardDSP::kCardType);
  // The GPS values take consecutive rows from this one on. Rows 10 and 11 get the degree sign,
  // written as one Latin-1 byte, and row 12 gets an empty unit with the second radio button.
  card->m_Gps.nFirstChannel = 10;
  qztest::OnNextModalDialog([](fw::Dialog& d) {
    EXPECT_EQ(d.GetTemplateId(), IDD_GPS_INTERFACE);
    EXPECT_EQ(d.GetDlgItemText(IDC_SETUP_COM), "15");
    d.SetDlgItemText(IDC_SETUP_COM, "4");
    d.GetDlgItemAs<fw::ComboBox>(IDC_SETUP_BITRATE)->SetCurSel(3);
    d.GetDlgItemAs<fw::Button>(IDC_SETUP_RADIO2)->Click();
    d.OnOK();
  });
  EXPECT_TRUE(card->GPSSettingsDialog());
  EXPECT_EQ(card->m_Gps.strCom, "4");
  EXPECT_EQ(card->m_Gps.strBitRate, "9600");
  EXPECT_EQ(card->m_Gps.strParity, "none");
  EXPECT_EQ(card->m_Gps.nGPSScale, 1);
  EXPECT_EQ(card->GetChanDef(10)->strUnit, "\xB0");
  EXPECT_EQ(card->GetChanDef(11)->strUnit, "\xB0");
  EXPECT_EQ(card->GetChanDef(12)->strUnit, "");
  qztest::OnNextModalDialog([](fw::Dialog& d) { d.EndDialog(fw::IDCANCEL); });
  // Unlike SetupHardware, this dialog reports Cancel as false.
  EXPECT_FALSE(card->GPSSettingsDialog());
}

}  // namespace

namespace {

TEST_F(BoardsCard, TheSampleConfigurationsLoadAndPrepare) {
  const struct {
    const char* file;
    int type, channels;
  } samples[] = {{"DSP.tvr", CardType::Dsp, 8},
                 {"DSP32.tvr", CardType::Dsp32, 7},
                 {"NOLAR.tvr", CardType::Nolar, 4},
                 {"TBX27.tvr", CardType::Tbx27, 6}};
  for (const auto& s : samples) {
    auto card = Make(s.type);
    StringArchive in(qztest::ReadFile(fw::JoinPath(fw::ProgramFolder(), s.file)));
    card->Serialize(in);
    // As the control form hands the clock over (the TBX27 card's comes from its list).
    card->SetClock(card->Clkrate, card->ClkUnitScale, card->Clk2, s.type == CardType::Tbx27, false);
    // The folder must exist, since a missing one makes the preparation fail.
    card->MessPath = dir + "/";
    EXPECT_DOUBLE_EQ(card->GetSampleInterval(), 0.001) << s.file;
    EXPECT_TRUE(Prepare(*card)) << s.file << ": " << message;
    // Header channels are counted, not acquired ones: each digital row counts by itself here,
    // although all of them share one word.
    EXPECT_EQ(card->m_nHeaderChannels, s.channels) << s.file;
  }
}

}  // namespace

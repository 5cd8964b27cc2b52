// The DT boards' card classes on the real grid, link and profile: their blocks from the
// board settings (counts beyond the records held back), the preparation of analog inputs
// (32-bit conversion), digital inputs (each its own two-word channel with the shared mask)
// and VTBS values of every type, the clicks' defaults, and the board set-up through the
// stand-in's board list and the set-up dialogs 140 and 254.
#include <gtest/gtest.h>

#include <cmath>

#include <unistd.h>

#include "BoardsFixture.h"
#include "Button.h"
#include "CardDT.h"
#include "CardDTVTBS.h"
#include "CardMessages.h"
#include "ComboBox.h"
#include "Dc.h"
#include "Dialog.h"
#include "DlgSetupIds.h"
#include "DtFixture.h"
#include "GridTable.h"
#include "KXDLL.h"
#include "Paths.h"
#include "PluginCards.h"
#include "QtTestSupport.h"
#include "Resources.h"
#include "TestWorld.h"
#include "TextUtil.h"
#include "Wnd.h"

namespace {

using dttest::WriteDtProfile;

// A bare window, needed for a device context to draw the table in and as the target of the clicks.
class TableView : public fw::Wnd {};

class DtCard : public ::testing::Test {
protected:
  // Language, folder and profile are set before any card is made, and the card types must be
  // registered before Make can build one.
  void SetUp() override {
    fw::SetUiLanguage(fw::Language::English);
    dir = qztest::MakeTempDir("dtcard");
    ::unlink((fw::ConfigFolder() + "/Tolvar.ini").c_str());
    RegisterPluginCards();
  }
  // Each card of a test gets the same folder, so a card made after another was destroyed can find
  // what that one stored.
  std::unique_ptr<CCard> Make(int type) { return boards::MakeCard(type, dir); }
  // The count starts at -1 and the message empty, so nothing left from an earlier call can satisfy
  // an expectation. The count is kept in lastCount on failure as well.
  bool Prepare(CCard& card) {
    int count = -1;
    message.clear();
    const bool ok = card.PrepareChannels(count, message, true);
    lastCount = count;
    return ok;
  }
  // Applies the conversion of the card prepared last, as g_Acq is global. The index e is the
  // acquisition channel, not the row of the table.
  static double Value(int e, double raw) { return raw * g_Acq.Chan[e].Gain + g_Acq.Chan[e].Offset; }

  qztest::DialogRecorder boxes;
  qztest::CardMessages told;
  std::string dir, message;
  int lastCount = 0;
};

TEST_F(DtCard, BlocksFollowTheBoardSettings) {
  // With 250 analog rows, 256 - 250 = 6 of the ten digital inputs still fit; with 300 none do, and
  // the digital block is missing. The first digital channel is then 1024, a number past all 256
  // records. For the VTBS card the 20 VTBS rows are part of the channel count: 36 gives 16 analog
  // rows.
  const struct {
    int type;
    const char* channels;
    const char* digital;
    const char* range;
    const char* differential;
    const char* vtcTyp;
    std::vector<std::string> captions;
    std::vector<int> rows;
    int firstDigital;
  } cases[] = {
      {CardType::Dt,
       "16",
       "0",
       "0",
       "0",
       "0",
       {"Analogeing\xE4nge  -10   bis    10 Volt / Single-ended"},
       {16},
       1024},
      {CardType::Dt,
       "16",
       "8",
       "1",
       "1",
       "0",
       {"Analogeing\xE4nge    0   bis    10 Volt / Differential", "Digitaleing\xE4nge"},
       {16, 8},
       16},
      // An edited profile beyond the 256 records is held to them.
      {CardType::Dt,
       "300",
       "10",
       "2",
       "0",
       "0",
       {"Analogeing\xE4nge   -5   bis     5 Volt / Single-ended"},
       {256},
       1024},
      {CardType::Dt,
       "250",
       "10",
       "3",
       "0",
       "0",
       {"Analogeing\xE4nge    0   bis     5 Volt / Single-ended", "Digitaleing\xE4nge"},
       {250, 6},
       250},
      // Channels below 20 (the default 16, or a DT board's value) leave no analog row;
      // the VTBS rows follow the analog rows.
      {CardType::DtVtbs,
       "16",
       "0",
       "0",
       "0",
       "0",
       {"Analogeing\xE4nge  -10   bis    10 Volt / Single-ended", "VTC"},
       {0, 20},
       1024},
      {CardType::DtVtbs,
       "36",
       "0",
       "0",
       "0",
       "1",
       {"Analogeing\xE4nge  -10   bis    10 Volt / Single-ended", "VTIC"},
       {16, 20},
       1024},
  };
  for (const auto& c : cases) {
    // Written before Make, because the blocks are laid out from the profile when the card is made.
    WriteDtProfile({{"Channels", c.channels},
                    {"DigChan", c.digital},
                    {"Range", c.range},
                    {"Differential", c.differential},
                    {"VTCTyp", c.vtcTyp}});
    auto card = Make(c.type);
    ASSERT_TRUE(card);
    const std::string what = FormatC("type %d, %s channels", c.type, c.channels);
    // An ASSERT, since the loop below indexes the expected captions and rows by the card's own
    // block count.
    ASSERT_EQ(card->GetModuleCount(), static_cast<int>(c.captions.size())) << what;
    int first = 0;
    for (int m = 0; m < card->GetModuleCount(); ++m) {
      const CGridTable* b = card->GetBlock(m);
      EXPECT_EQ(b->GetCaption(), c.captions[m]) << what;
      EXPECT_EQ(b->GetRowCount(), c.rows[m]) << what;
      // An empty block has no row whose channel could be asked for. The block after it starts at
      // the same channel number, as first does not move.
      if (c.rows[m] > 0) {
        EXPECT_EQ(b->GetRowChannel(0), first) << what << " block " << m;
      }
      first += c.rows[m];
    }
    EXPECT_EQ(card->GetChannelCount(), first) << what;
    EXPECT_EQ(card->m_nFirstDigitalChannel, c.firstDigital) << what;
    // The records do not follow the settings: there are 256 of them however many rows the blocks
    // show.
    EXPECT_EQ(card->GetChanDefCount(), 256);
    // The table draws, the empty block as well.
    TableView view;
    ASSERT_TRUE(view.Create(nullptr, fw::Rect(0, 0, 900, 1600), 0));
    fw::ClientDc dc(&view);
    card->DrawTable(&dc, fw::Point(0, 0), -1, card->GetModuleCount() - 1);
  }
  WriteDtProfile({});
  auto dt = Make(CardType::Dt);
  EXPECT_EQ(dt->GetBlock(0)->GetColumnTitle(7), "bis Ue1");
  EXPECT_EQ(dt->GetBlock(0)->GetColumnCount(), 13);
  // Making a card sets this global value, so it has to be checked before the VTBS card below
  // replaces it.
  EXPECT_EQ(g_Acq.nIdleSleepMs, CCardDT::kIdleSleepMs);
  auto vtbs = Make(CardType::DtVtbs);
  EXPECT_EQ(vtbs->GetBlock(1)->GetColumnCount(), 12);
  EXPECT_EQ(vtbs->GetBlock(1)->GetColumnTitle(7), "Typ");
  EXPECT_EQ(g_Acq.nIdleSleepMs, CCardDTVTBS::kIdleSleepMs);
}

TEST_F(DtCard, AnalogInputsAre32BitAndEveryDigitalInputTwoWordsOfThePort) {
  WriteDtProfile({{"Channels", "16"}, {"DigChan", "8"}});
  auto card = Make(CardType::Dt);
  // The cast is valid because the card was made as CardType::Dt.
  auto& dt = static_cast<CCardDT&>(*card);
  boards::SetRow(*card, 0, "volts", "-10", "10", "-10", "10");
  boards::SetRow(*card, 5, "pressure", "0", "100", "0", "5");
  // Digital rows follow the 16 analog ones, so row 17 is bit 1 and row 19 is bit 3.
  boards::SetRow(*card, 17, "Bit 1");
  boards::SetRow(*card, 19, "Bit 3");
  ASSERT_TRUE(Prepare(*card)) << message;
  EXPECT_TRUE(card->b32Bit);
  EXPECT_TRUE(card->m_b32BitHeader);
  // Rows 0, 5, 17 and 19 become acquisition channels 0 to 3 in table order.
  ASSERT_EQ(g_Acq.nAcqChannels, 4);
  EXPECT_EQ(g_Acq.nWordsPerFrame, 8) << "two words each";
  // Both digital inputs name row 16, the first digital row, as their source instead of their own
  // rows 17 and 19, because they read the same port.
  const int rows[] = {0, 5, 16, 16}, kinds[] = {1, 1, 2, 2}, conversions[] = {3, 3, 5, 5};
  for (int e = 0; e < 4; ++e) {
    EXPECT_EQ(card->m_ChanInfo[e].nSourceRow, rows[e]) << e;
    EXPECT_EQ(card->m_ChanInfo[e].nKind, kinds[e]) << e;
    EXPECT_EQ(g_Acq.Chan[e].Kind, conversions[e]) << e;
    EXPECT_EQ(FrameBytesOfKind(g_Acq.Chan[e].Kind), 4) << "the conversion reads both words";
  }
  // Each digital input is converted from its own words, stored as the port's word.
  EXPECT_EQ(BlockBytesOfKind(g_Acq.Chan[2].Kind), 2);
  // Gain 1 and offset 0 leave the port's word as it is, so its bits can still be picked out by the
  // mask.
  EXPECT_EQ(g_Acq.Chan[3].Gain, 1.0);
  EXPECT_EQ(g_Acq.Chan[3].Offset, 0.0);
  // Bits 1 and 3 give 2 + 8 = 0x000A. Each digital channel on the link carries this whole mask,
  // and an analog channel carries 0.
  EXPECT_EQ(dt.GetDigitalMask(), 0x000A);
  ASSERT_EQ(KX_GetNrOfChan(), 4);
  EXPECT_EQ(KX_GetDigMsk(2), 0x000A);
  EXPECT_EQ(KX_GetDigMsk(3), 0x000A);
  EXPECT_EQ(KX_GetDigMsk(1), 0);
  ASSERT_EQ(card->m_nHeaderChannels, 4);
  // The header keeps the table row, 19, where the source row is 16; this tells the two digital
  // inputs apart.
  EXPECT_EQ(card->m_HeaderChannels[3], 19);
  // The 32-bit conversion: the range's ends at the raw ends.
  EXPECT_NEAR(Value(0, -2147483648.0), -10.0, 1e-12);
  // Both ends are met within 1e-12, so 20 V are spread over 4294967295 steps. Dividing by
  // 4294967296 would leave the upper end about 4.7e-9 V short.
  EXPECT_NEAR(Value(0, 2147483647.0), 10.0, 1e-12);
  EXPECT_NEAR(Value(1, -2147483648.0), -200.0, 1e-9);  // -10 V on the line 0..5 V -> 0..100
  // 100 units over 5 V are 20 per volt, and the line is carried on beyond its two points to the
  // ends of the input range: 10 V x 20 = 200.
  EXPECT_NEAR(Value(1, 2147483647.0), 200.0, 1e-9);

  // Republication: the same channels and masks.
  KX_SetNrOfChan(0);
  // The link was emptied just before, so the four channels found next can only come from this
  // call.
  card->PublishChannels();
  ASSERT_EQ(KX_GetNrOfChan(), 4);
  EXPECT_EQ(KX_GetDigMsk(3), 0x000A);

  // The rate check comes before anything is published.
  KX_SetNrOfChan(0);
  // The limit is an interval for one channel, so four channels need at least 4 x 0.001 = 0.004 s,
  // which the message also gives as 250 Hz.
  dt.MaxClkrate = 1e-3;
  EXPECT_FALSE(Prepare(*card));
  EXPECT_EQ(message, "Samplerate to high\nmax:0.004 sec / 250 Hz");
  EXPECT_EQ(KX_GetNrOfChan(), 0) << "nothing published";

  // Nothing switched on: the row count comes back.
  auto empty = Make(CardType::Dt);
  EXPECT_FALSE(Prepare(*empty));
  EXPECT_EQ(message, "No channels defined.");
  // The count is that of all rows, 16 analog and 8 digital, and not the number of rows switched
  // on, which is 0.
  EXPECT_EQ(lastCount, 24);
}

TEST_F(DtCard, VtbsValuesOfEveryTypeWithTheirRangesAndDeviceChannels) {
  WriteDtProfile({{"Channels", "36"}, {"VTCTyp", "1"}});
  auto card = Make(CardType::DtVtbs);
  auto& vtbs = static_cast<CCardDTVTBS&>(*card);
  // 36 channels less the 20 VTBS rows leave 16 analog rows, numbered 0 to 15.
  ASSERT_EQ(vtbs.FirstVtbsRow(), 16);
  boards::SetRow(*card, 2, "analog", "0", "10");
  // The range shown is offset + factor x raw limit: signed short gives 100 - 32768 = -32668.
  // Unsigned values are converted from a raw number shifted down by half their span, so their
  // offset takes that back: 10 + 128 x 0.5 = 74 and -1 + 32768 x 0.5 = 16383. A bit ignores its
  // factor and offset. Addresses are hexadecimal with or without 0x, and a factor may have a
  // decimal comma.
  const struct {
    const char* type;
    const char* factor;
    const char* offset;
    const char* address;
    const char* low;
    const char* high;
    double gain, conversionOffset;
    int code;
  } cases[] = {
      {"unsigned char", "0.5", "10", "1a", "10", "138", 0.5, 74, CVtcDevice::kUnsignedChar},
      {"signed short", "1", "100", "0x200", "-32668", "32868", 1, 100, CVtcDevice::kSignedShort},
      {"signed char", "2", "0", "3", "-256", "256", 2, 0, CVtcDevice::kSignedChar},
      {"unsigned short", "0,5", "-1", "ABCDEF", "-1", "32766.5", 0.5, 16383,
       CVtcDevice::kUnsignedShort},
      {"Bit5", "3", "7", "40", "0", "1", 1, 0, CVtcDevice::kBit0 + 5},
  };
  // Every second row is used, so a mix-up of row numbers and device channel numbers would show.
  for (int k = 0; k < 5; ++k) {
    const int row = 16 + 2 * k;
    boards::SetRow(*card, row, cases[k].type);
    CChanDef& d = *card->GetChanDef(row);
    d.strVTBSTyp = cases[k].type;
    d.strVTBSFaktor = cases[k].factor;
    d.strVTBSOffset = cases[k].offset;
    d.strVTBSAdr = cases[k].address;
  }
  ASSERT_TRUE(Prepare(*card)) << message;
  EXPECT_FALSE(card->m_b32BitHeader);
  ASSERT_EQ(g_Acq.nAcqChannels, 6);
  EXPECT_EQ(g_Acq.nWordsPerFrame, 6) << "one word each";
  const CVtcDevice& device = vtbs.Device();
  // The analog row takes an acquisition channel but none of the device's.
  ASSERT_EQ(device.GetChannelCount(), 5);
  EXPECT_EQ(device.GetDialect(), CVtcDevice::kVtic);
  const int addresses[] = {0x1A, 0x200, 0x3, 0xABCDEF, 0x40};
  for (int k = 0; k < 5; ++k) {
    // The analog input of row 2 takes acquisition channel 0, so VTBS value k of the device is
    // acquisition channel k + 1.
    const int e = k + 1, row = 16 + 2 * k;
    const CChanDef& d = *card->GetChanDef(row);
    EXPECT_EQ(card->m_ChanInfo[e].nSourceRow, row);
    EXPECT_EQ(card->m_ChanInfo[e].nKind, QZ_CHAN_ANALOG);
    EXPECT_EQ(g_Acq.Chan[e].Kind, 0);
    EXPECT_DOUBLE_EQ(g_Acq.Chan[e].Gain, cases[k].gain) << cases[k].type;
    EXPECT_DOUBLE_EQ(g_Acq.Chan[e].Offset, cases[k].conversionOffset) << cases[k].type;
    // The test entered type, factor and offset only; the ends of the range are worked out from
    // them and written back to the record.
    EXPECT_EQ(d.strVon, cases[k].low) << cases[k].type;
    EXPECT_EQ(d.strBis, cases[k].high) << cases[k].type;
    EXPECT_EQ(device.GetAddress(k), addresses[k]);
    EXPECT_EQ(device.GetType(k), cases[k].code);
  }
  // The decoded unsigned char 10 (byte 138) is 10 x 0.5 + 74 = 79 = 10 + 138 x 0.5.
  EXPECT_DOUBLE_EQ(Value(1, 138 - 128), 10 + 138 * 0.5);
  // 40000 arrives as 7232, and 7232 x 0.5 + 16383 = 19999, the same as -1 + 40000 x 0.5.
  EXPECT_DOUBLE_EQ(Value(4, 40000 - 32768), -1 + 40000 * 0.5);
  EXPECT_EQ(KX_GetDigMsk(3), 0);

  // A type none of the twelve (an edited file) is refused, naming the row.
  card->GetChanDef(18)->strVTBSTyp = "unsigned int";
  EXPECT_FALSE(Prepare(*card));
  // The row is called "signed short" because the loop above named each row after its first type;
  // only the type was changed since.
  EXPECT_EQ(
      message,
      "Channel 18 (signed short): the VTBS type \"unsigned int\" is none of the twelve types.");
}

TEST_F(DtCard, ClicksFillRowsByTheirKindAndMeasuringPointsStayUnique) {
  WriteDtProfile({{"Channels", "16"}, {"DigChan", "4"}});
  TableView view;
  ASSERT_TRUE(view.Create(nullptr, fw::Rect(0, 0, 900, 1600), 0));
  // Goes from the channel number to its block and row and clicks the middle of that cell, so the
  // tests can name rows by channel wherever the blocks lie.
  auto click = [&](CCard& card, int channel, int column) {
    int module = -1, row = -1;
    card.ChannelToModule(channel, module, row);
    card.TableClick(0, card.GetBlock(module)->GetCellRect(column, row).CenterPoint(), &view);
  };
  auto dt = Make(CardType::Dt);
  {
    // The device context is released at the end of this block, before the clicks work on the same
    // window.
    fw::ClientDc dc(&view);
    dt->DrawTable(&dc, fw::Point(0, 0), -1, dt->GetModuleCount() - 1);
  }
  click(*dt, 3, 1);
  click(*dt, 18, 1);
  // The number is padded to two places, hence the two spaces. A digital row is named by its bit
  // instead: 18 - 16 = 2.
  EXPECT_EQ(dt->GetChanDef(3)->strName, "Channel  3");
  EXPECT_EQ(dt->GetChanDef(3)->strUnit, "Volt");
  EXPECT_EQ(dt->GetChanDef(3)->strBis, "10.0");
  EXPECT_EQ(dt->GetChanDef(18)->strName, "Bit 2");
  EXPECT_TRUE(dt->GetChanDef(18)->strUnit.empty());
  // Column 12 is the last of the analog block's 13.
  click(*dt, 3, 12);
  EXPECT_TRUE(dt->GetChanDef(3)->bSubClk);
  // A digital row edits measuring point, name and polarity.
  click(*dt, 18, 4);
  EXPECT_TRUE(dt->IsEditing());
  dt->EndCellEdit(false);
  // A measuring-point number another row has becomes unique.
  dt->GetChanDef(1)->strMnr = "7";
  dt->GetChanDef(18)->strMnr = "7";
  // Stands for the end of an edit in column 2, as the numbers were put into the records directly.
  // Only the committed row gives way; row 1 keeps its 7.
  dt->CommitCell(18, 2);
  EXPECT_EQ(dt->GetChanDef(18)->strMnr, "7.00");
  dt->CommitCell(1, 3);
  EXPECT_EQ(dt->GetChanDef(1)->strMnr, "7") << "only after the measuring point's column";

  // 18 is below 20, so there is no analog row and row 4 already belongs to the VTBS block.
  WriteDtProfile({{"Channels", "18"}});
  auto vtbs = Make(CardType::DtVtbs);
  {
    fw::ClientDc dc(&view);
    vtbs->DrawTable(&dc, fw::Point(0, 0), -1, vtbs->GetModuleCount() - 1);
  }
  click(*vtbs, 4, 1);
  EXPECT_EQ(vtbs->GetChanDef(4)->strName, "Channel  4");
  EXPECT_TRUE(vtbs->GetChanDef(4)->strUnit.empty()) << "a VTBS row gets its name only";
  // The type opens the list of the twelve types.
  click(*vtbs, 4, 7);
  EXPECT_TRUE(vtbs->IsEditing());
  vtbs->EndCellEdit(false);
}

// ---- the board set-up ---------------------------------------------------------------------

class DtSetup : public DtCard {
protected:
  void SetUp() override {
    DtCard::SetUp();
    ::unsetenv("QZSIM_DT_OPTIONS");
    ::unsetenv("QZSIM_DTVTBS_OPTIONS");
  }
};

TEST_F(DtSetup, TheBoardListTheDialogAndTheBoardsInputs) {
  WriteDtProfile({});
  auto card = Make(CardType::Dt);
  auto& dt = static_cast<CCardDT&>(*card);
  // DT3010, differential, -5..5 V, LZB: its 16 differential inputs and 16 digital ones.
  qztest::OnNextModalDialog([](fw::Dialog& d) {
    // This runs while SetupHardware has its dialog open, which is why it is handed over before
    // that call.
    EXPECT_EQ(d.GetTemplateId(), IDD_BOARD_DT);
    auto* boards = d.GetDlgItemAs<fw::ComboBox>(IDC_SETUP_BOARD);
    ASSERT_EQ(boards->GetCount(), 2);
    EXPECT_EQ(boards->GetCurSel(), -1) << "no board yet";
    boards->SetCurSel(1);
    d.GetDlgItemAs<fw::Button>(IDC_SETUP_RADIO2)->Click();
    d.GetDlgItemAs<fw::ComboBox>(IDC_SETUP_RANGE)->SetCurSel(2);
    d.GetDlgItemAs<fw::Button>(IDC_SETUP_LZB)->Click();
    d.OnOK();
  });
  EXPECT_TRUE(card->SetupHardware());
  EXPECT_EQ(dt.Board, "DT3010");
  EXPECT_EQ(dt.Channels, 16);
  EXPECT_EQ(dt.DigChan, 16);
  EXPECT_DOUBLE_EQ(dt.MaxClkrate, 2e-6);
  EXPECT_EQ(card->Differential, 1);
  EXPECT_EQ(card->m_nRangeCode, 2);
  EXPECT_TRUE(dt.LZB);
  EXPECT_EQ(card->GetBlock(0)->GetCaption(),
            "Analogeing\xE4nge   -5   bis     5 Volt / Differential");
  // The driver is needed only while the set-up runs and must not stay loaded after it; the refused
  // and failed set-ups below are held to the same.
  EXPECT_FALSE(card->IsDriverLoaded());
  EXPECT_EQ(told.Count(), 0u) << told.LastText();

  // The settings reach the profile with the card; the card made anew lays out its blocks.
  card.reset();
  // The old card is destroyed first. Assigning the new one directly would build it while the old
  // one still held its settings, before they reached the profile.
  card = Make(CardType::Dt);
  ASSERT_EQ(card->GetModuleCount(), 2);
  EXPECT_EQ(card->GetBlock(1)->GetRowCount(), 16);
  EXPECT_TRUE(card->m_bHasReadyMode);

  // Cancel keeps a board; a board of more inputs than the table holds is refused.
  qztest::OnNextModalDialog([](fw::Dialog& d) { d.EndDialog(fw::IDCANCEL); });
  // Cancel still returns true here, because the card already has a board to go on with.
  EXPECT_TRUE(card->SetupHardware());
  // Puts BIG first in the list, with 250 + 10 = 260 inputs. The options hold until the end of the
  // test.
  boards::StandInOptions big("DT", "--board BIG 250 10 1e-6 --board DT3010 32 16 2e-6");
  qztest::OnNextModalDialog([](fw::Dialog& d) {
    d.GetDlgItemAs<fw::ComboBox>(IDC_SETUP_BOARD)->SetCurSel(0);
    d.GetDlgItemAs<fw::Button>(IDC_SETUP_SINGLE)->Click();
    d.OnOK();
  });
  // A new reference is needed, as dt referred to the card destroyed above.
  auto& again = static_cast<CCardDT&>(*card);
  EXPECT_TRUE(card->SetupHardware()) << "the card keeps its board";
  EXPECT_EQ(again.Board, "DT3010");
  EXPECT_EQ(again.Channels, 16);
  ASSERT_EQ(told.Count(), 1u);
  EXPECT_EQ(told.LastText(),
            "The board BIG reports 260 inputs; the channel table holds 256. The "
            "board settings stay as they were.");
  EXPECT_FALSE(card->IsDriverLoaded());
}

TEST_F(DtSetup, NoBoardNoBoardsAndTheVtbsDevice) {
  WriteDtProfile({});
  // No board chosen: no card.
  auto card = Make(CardType::Dt);
  qztest::OnNextModalDialog([](fw::Dialog& d) { d.OnOK(); });
  EXPECT_FALSE(card->SetupHardware());
  EXPECT_EQ(static_cast<CCardDT&>(*card).Channels, 0);
  qztest::OnNextModalDialog([](fw::Dialog& d) { d.EndDialog(fw::IDCANCEL); });
  // Set by hand so that the 0 expected after Cancel is seen to come from the set-up.
  static_cast<CCardDT&>(*card).Channels = 16;
  EXPECT_FALSE(card->SetupHardware()) << "Cancel without a board";
  EXPECT_EQ(static_cast<CCardDT&>(*card).Channels, 0);

  // No board installed: the message, no dialog.
  {
    boards::StandInOptions none("DT", "--no-boards");
    // No dialog handler is set before this call, as the set-up must give up before it opens one.
    EXPECT_FALSE(card->SetupHardware());
    ASSERT_EQ(told.Count(), 1u);
    EXPECT_EQ(told.LastText(),
              "No boards found\nIs your board correct installed?\nIs the Dt Open "
              "Layer driver correct installed?");
    EXPECT_FALSE(card->IsDriverLoaded());
  }

  // The board with VTBS device: its inputs and the 20 VTBS rows, the VTIC device.
  auto vtbs = Make(CardType::DtVtbs);
  qztest::OnNextModalDialog([](fw::Dialog& d) {
    EXPECT_EQ(d.GetTemplateId(), IDD_BOARD_DTVTBS);
    d.GetDlgItemAs<fw::ComboBox>(IDC_SETUP_BOARD)->SetCurSel(0);
    d.GetDlgItemAs<fw::Button>(IDC_SETUP_VTIC)->Click();
    d.OnOK();
  });
  EXPECT_TRUE(vtbs->SetupHardware());
  auto& v = static_cast<CCardDTVTBS&>(*vtbs);
  EXPECT_EQ(v.Board, "DT9802");
  // The 16 analog inputs and the 20 VTBS rows together, the same sum from which the blocks are
  // laid out again below.
  EXPECT_EQ(v.Channels, 36);
  EXPECT_EQ(v.VTCTyp, 1);
  EXPECT_DOUBLE_EQ(v.MaxClkrate, 1e-5);
  vtbs.reset();
  vtbs = Make(CardType::DtVtbs);
  EXPECT_EQ(vtbs->GetBlock(0)->GetRowCount(), 16);
  EXPECT_EQ(vtbs->GetBlock(1)->GetCaption(), "VTIC");
  // The card's message was caught by told, so no message box may have opened in the whole test.
  EXPECT_EQ(boxes.MessageBoxCount(), 0u) << boxes.LastText();
}

}  // namespace

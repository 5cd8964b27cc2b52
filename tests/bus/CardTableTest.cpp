// The CAN card's table on the offscreen platform: the blocks rebuilt from the modules row
// by row, the scaling of voltage channels, the rows drawn into a picture, cell editing,
// module commands with their dialogs in both languages, the channel texts dropped from
// other programs, found modules merged and dropped, and the settings text.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>

#include "BusTestSupport.h"
#include "CanModuleDialogs.h"
#include "CardMessages.h"
#include "ComboBox.h"
#include "Dc.h"
#include "DialogsSupport.h"
#include "DlgCSMScan.h"
#include "QtTestSupport.h"
#include "GridTable.h"
#include "RecorderGlobals.h"
#include "Resources.h"
#include "TextArchive.h"
#include "TextUtil.h"
#include "TolvarCanIds.h"

namespace {

using bustest::CardWith;
using bustest::Module;

// Takes a channel index counted over the whole card, not a row within a block: with an 8-channel
// module first, row 3 of the second block is record 11. The pointer is followed unchecked, so the
// index must be one the card has a record for. Records past the last block can be reached too, and
// tests use that to see that nothing was written or moved there.
CChanDef& Row(CCardCAN& card, int c) { return *card.GetChanDef(c); }

TEST(CanTable, RebuildLaysTheModulesOutRowByRow) {
  // No count is given, so the type's 8 channels apply and the next module starts at record 8.
  CCANModul thermo = Module(CCANModul::kThermoScanMini, 4711, 1536);
  thermo.Format = 3;  // Motorola
  thermo.Resolution = 1;
  CCANModul dual = Module(CCANModul::kDualScan, 815, 768, 14);
  dual.Found = false;
  auto card = CardWith({thermo, dual}, true);
  ASSERT_EQ(card->Modules.size(), 3u) << "the free table is appended";
  ASSERT_EQ(card->GetModuleCount(), 3);
  EXPECT_EQ(card->Modules[2].Typ, CCANModul::kFreeTable);
  EXPECT_EQ(card->Modules[0].FirstChannel, 0);
  // Each block starts where the previous one ends: 0, then 8, then 8 + 14 = 22. The rows checked
  // below rely on these offsets.
  EXPECT_EQ(card->Modules[1].FirstChannel, 8);
  EXPECT_EQ(card->Modules[2].FirstChannel, 22);
  EXPECT_EQ(card->GetChannelCount(), 8 + 14 + 256);
  // Columns with the divider column after the last: 12, 16 and 17 data columns.
  EXPECT_EQ(card->GetBlock(0)->GetColumnCount(), 13);
  EXPECT_EQ(card->GetBlock(1)->GetColumnCount(), 17);
  EXPECT_EQ(card->GetBlock(2)->GetColumnCount(), 18);
  // The defaults are applied once and the request is then withdrawn; the rebuild at the end of
  // this test depends on it.
  for (const CCANModul& m : card->Modules) EXPECT_FALSE(m.ApplyDefaults);
  EXPECT_TRUE(card->Modules[1].Found) << "the defaults of a voltage module mark it found";

  // Four 16-bit values fill one message of 64 bits. Row 5 is therefore value 1 of the second
  // message: identifier 1537, start bit 1 x 16 + 8 = 24. The extra 8 belongs to the Motorola byte
  // order; the Intel rows of the next block start at plain multiples of 16.
  for (int r = 0; r < 8; ++r) {
    const CChanDef& d = Row(*card, r);
    SCOPED_TRACE(r);
    EXPECT_EQ(d.nIndex, r);
    EXPECT_EQ(d.strCANId, std::to_string(1536 + r / 4));
    EXPECT_EQ(d.strCANStartBit, std::to_string((r % 4) * 16 + 8));
    EXPECT_EQ(d.strCANWortLaenge, "16");
    EXPECT_EQ(d.strCANFaktor, "1.0");
    EXPECT_EQ(d.strCANOffset, "0");
    EXPECT_EQ(d.strCANFormat, "Signed Motorola");
    EXPECT_EQ(d.strCANVon, "-100");
    EXPECT_EQ(d.strCANBis, "1372");
    EXPECT_EQ(d.strVonUe, "-1");
    EXPECT_EQ(d.strBisUe, "1");
  }
  // Offsets from base 768. The seven temperature rows come first in the table but travel in the
  // last two messages; the voltage rows 7 to 13 use the first two. Row 11, for example, is on 769
  // at bit 0.
  const int ids[14] = {2, 2, 2, 2, 3, 3, 3, 0, 0, 0, 0, 1, 1, 1};
  const int bits[14] = {0, 16, 32, 48, 0, 16, 32, 0, 16, 32, 48, 0, 16, 32};
  for (int r = 0; r < 14; ++r) {
    const CChanDef& d = Row(*card, 8 + r);
    SCOPED_TRACE(r);
    EXPECT_EQ(d.strCANId, std::to_string(768 + ids[r]));
    EXPECT_EQ(d.strCANStartBit, std::to_string(bits[r]));
    EXPECT_EQ(d.strCANFormat, "Signed Intel");
    if (r < 7) {
      // The literal is split because C is a hex digit: written together, "\xB0C" would be read as
      // one escape.
      EXPECT_EQ(d.strUnit,
                "\xB0"
                "C");
      EXPECT_EQ(d.strCANVon, "-100");
      EXPECT_EQ(d.strCANBis, "1372");
      EXPECT_EQ(d.strCANFaktor, "1.0");
    } else {
      EXPECT_EQ(d.strUnit, "V");
      EXPECT_EQ(d.strCANVon, "-3.5");
      EXPECT_EQ(d.strCANBis, "16.5");
      // The raw value counts millivolts, so 0.001 turns it into volts.
      EXPECT_EQ(d.strCANFaktor, "0.001");
      EXPECT_EQ(d.strCANOffset, "0");
    }
  }
  // First, some middle and last row of the free table (22 + 256 - 1 = 277). The identifier stays
  // empty because no module supplies one.
  for (int c : {22, 100, 277}) {
    EXPECT_EQ(Row(*card, c).strVonUe, "-1");
    EXPECT_EQ(Row(*card, c).strBisUe, "1");
    EXPECT_EQ(Row(*card, c).strCANId, "");
  }
  // A rebuild keeps what the user gave; the defaults come only once.
  Row(*card, 3).strCANVon = "0";
  Row(*card, 3).strName = "Oil";
  card->RebuildTable();
  EXPECT_EQ(Row(*card, 3).strCANVon, "0");
  EXPECT_EQ(Row(*card, 3).strName, "Oil");

  // A damaged configuration promising more channels than records: the blocks end there.
  auto big =
      CardWith({Module(CCANModul::kADScan, 1, 0, 2000), Module(CCANModul::kADScan, 2, 4, 100)});
  // The first module takes 2000 of the 2048 records, which leaves 48 of the 100 rows promised by
  // the second.
  EXPECT_EQ(big->GetBlock(1)->GetRowCount(), 48);
  EXPECT_EQ(big->GetChannelCount(), CCard::kMaxChannels);
}

TEST(CanTable, ScalingOfVoltageChannels) {
  // Collects the card's messages, so that a test can count them and read the last text.
  qztest::CardMessages told;
  auto card = CardWith(
      {Module(CCANModul::kADScanMini, 1, 1600, 4), Module(CCANModul::kADScan, 2, 1700, 14)});
  struct Case {
    int channel;  // 0: AD-Scan MiniModul, 4: AD-Scan
    double x1, x2, p1, p2, c1, c2;
    int code;  // MiniModul only
    double factor, offset;
    bool message;
  };
  // One count of a signed 16-bit value relative to full scale.
  const double q = 1.0 / 32768.0;
  // The MiniModul code is its range in tenths of a volt. In the first case the slope is 100 bar /
  // 10 V = 10, so 50 bar need 5 V and get code 100, that is 10 V; the factor is 10 V x 10 / 32768.
  // The larger magnitude of the two user limits decides: -30 to 1 V needs 30 V and gets 600. The
  // AD-Scan has a fixed range of -3.5 to 16.5 V. With 1 to 5 V = 0 to 100 the slope is 25, the
  // offset -25, and the limits become 25 x -3.5 - 25 = -112.5 and 387.5; a user range beyond
  // either one brings the message.
  const Case cases[] = {
      // 0 V = 0 bar, 10 V = 100 bar, user range 0..50 bar: 5 V needed.
      {0, 0, 10, 0, 100, 0, 50, 100, 100 * 0.1 * 10 * q, 0, false},
      {0, 0, 1, 0, 1, 0, 0.1, 1, 0.1 * q, 0, false},
      {0, 0, 1, 0, 1, 0, 0.5, 5, 5 * 0.1 * q, 0, false},
      {0, 0, 1, 0, 1, 0, 10, 100, 100 * 0.1 * q, 0, false},
      {0, 0, 1, 0, 1, 0, 20, 200, 200 * 0.1 * q, 0, false},
      {0, 0, 1, 0, 1, 0, 60, 600, 600 * 0.1 * q, 0, false},
      {0, 0, 1, 0, 1, 0, 61, 600, 600 * 0.1 * q, 0, true},
      {0, 0, 1, 0, 1, -30, 1, 600, 600 * 0.1 * q, 0, false},
      // x2 = x1 or p2 = p1: the identity.
      {0, 2, 2, 0, 100, 0, 5, 100, 100 * 0.1 * q, 0, false},
      {0, 1, 5, 7, 7, 0, 5, 100, 100 * 0.1 * q, 0, false},
      // 1 V = 0 units, 5 V = 100 units: the module counts millivolts.
      {4, 1, 5, 0, 100, 0, 100, 0, 0.025, -25, false},
      {4, 1, 5, 0, 100, -112.5, 387.5, 0, 0.025, -25, false},
      {4, 1, 5, 0, 100, 0, 400, 0, 0.025, -25, true},
      {4, 1, 5, 0, 100, -113, 0, 0, 0.025, -25, true},
      {4, 3, 3, 0, 0, 0, 1, 0, 0.001, 0, false},
  };
  for (const Case& c : cases) {
    // The scaling reads and writes texts in the channel record, so the inputs are entered as a
    // user would type them.
    CChanDef& d = Row(*card, c.channel);
    d.strVonUe = FormatC("%g", c.x1);
    d.strBisUe = FormatC("%g", c.x2);
    d.strVon = FormatC("%g", c.p1);
    d.strBis = FormatC("%g", c.p2);
    d.strCANVon = FormatC("%g", c.c1);
    d.strCANBis = FormatC("%g", c.c2);
    // Cleared for each case, as the count below is that of a single call.
    told.Clear();
    SCOPED_TRACE(FormatC("%d: %g..%g V = %g..%g, user %g..%g", c.channel, c.x1, c.x2, c.p1, c.p2,
                         c.c1, c.c2));
    // Only the MiniModul has selectable ranges, so only its scaling has a code to compare.
    if (c.channel == 0)
      EXPECT_EQ(card->ScaleADScanMiniChannel(c.channel), c.code);
    else
      card->ScaleADScanChannel(c.channel);
    EXPECT_NEAR(std::stod(d.strCANFaktor), c.factor, 1e-15);
    EXPECT_NEAR(std::stod(d.strCANOffset), c.offset, 1e-12);
    EXPECT_EQ(told.Count(), c.message ? 1u : 0u);
    if (c.message) {
      // A German text: the test needs the German resources, which the language test restores when
      // it ends.
      EXPECT_EQ(told.LastText(), "Bereich zu gross");
    }
  }
}

// The colour of a cell's middle.
QRgb Pixel(const QImage& image, const CGridTable& b, int column, int row) {
  const fw::Rect r = b.GetCellRect(column, row);
  // The point lies beside the horizontal centre and just under the top edge, so the checks compare
  // the cell's background.
  return image.pixel((r.left + r.right) / 2 + 1, r.top + 3);
}

TEST(CanTable, RowsDrawnIntoAPicture) {
  auto card = CardWith(
      {Module(CCANModul::kADScanMini, 1, 1600, 4), Module(CCANModul::kDualScan, 2, 1700, 14)});
  // One state for each of the four MiniModul rows: 0 switched on, 1 changed, 2 plain, 3 selected.
  // Row 2 serves as the reference grey.
  Row(*card, 0).bEin = true;
  card->Modules[0].ChannelChanged[1] = 1;
  card->ToggleChannelSelection(3, 0);
  fw::Bitmap bitmap;
  // The height follows from the rows of all blocks, so that both modules fit into the picture.
  ASSERT_TRUE(bitmap.CreateBitmap(1400, card->GetRowCount(-1) * 15 + 10));
  fw::Dc dc(bitmap);
  // The bitmap gets a known background, so that grey and not-grey cells can be told apart.
  dc.FillSolidRect(fw::Rect(0, 0, 1400, 1000), fw::RGB(255, 255, 255));
  // The drawing comes before any cell rectangle is used, here and in the other tests that click on
  // cells or drop onto them.
  card->DrawTable(&dc, fw::Point(0, 0), -1, -1);
  const QImage before = bitmap.GetImage();
  const CGridTable& mini = *card->GetBlock(0);
  const CGridTable& dual = *card->GetBlock(1);
  EXPECT_EQ(Pixel(before, mini, 1, 0), qRgb(0, 192, 0)) << "switched on: green";
  EXPECT_EQ(Pixel(before, mini, 1, 1), qRgb(255, 0, 0)) << "changed: red";
  EXPECT_EQ(Pixel(before, mini, 1, 2), qRgb(192, 192, 192)) << "off: grey";
  EXPECT_EQ(Pixel(before, mini, 0, 2), qRgb(192, 192, 192));
  // Inversion turns 192 into 255 - 192 = 63.
  EXPECT_EQ(Pixel(before, mini, 0, 3), qRgb(63, 63, 63)) << "selected: inverted";
  EXPECT_EQ(Pixel(before, mini, 6, 2), qRgb(192, 192, 192)) << "the measuring range on grey";
  // Rows 6 and 7 are the last temperature and the first voltage row of the DUAL-Scan. Columns 12
  // to 15 hold voltage scaling, which a temperature row has no use for, so they are greyed there.
  for (int col = 12; col <= 15; ++col) {
    EXPECT_EQ(Pixel(before, dual, col, 6), qRgb(192, 192, 192)) << "DUAL-Scan temperature row";
    EXPECT_NE(Pixel(before, dual, col, 7), qRgb(192, 192, 192)) << "DUAL-Scan voltage row";
  }
  // The measuring ranges the rows wrote into their records.
  EXPECT_EQ(Row(*card, 0).strRangeHigh, "10");  // factor 100 x 0.1 / 32768
  // The DUAL-Scan starts at record 4, behind the MiniModul's four channels. Row 3 is a
  // temperature, row 10 a voltage.
  EXPECT_EQ(Row(*card, 4 + 3).strRangeLow, "-100");
  EXPECT_EQ(Row(*card, 4 + 10).strRangeLow, "-3.5");
  EXPECT_EQ(Row(*card, 4 + 10).strRangeHigh, "16.5");

  // The marker: red over the row, gone pixel for pixel when drawn again.
  card->DrawRowMarker(&dc, 4 + 8);
  const QImage marked = bitmap.GetImage();
  EXPECT_NE(marked, before);
  EXPECT_NE(Pixel(marked, dual, 3, 8), Pixel(before, dual, 3, 8));
  EXPECT_EQ(Pixel(marked, dual, 3, 9), Pixel(before, dual, 3, 9)) << "only its row";
  // Drawing is its own reversal, so a marker must be drawn again at the same channel before it
  // moves on, or its trace stays in the picture.
  card->DrawRowMarker(&dc, 4 + 8);
  EXPECT_EQ(bitmap.GetImage(), before);
  // Channels before the first and after the last row draw nothing, so a caller can pass a position
  // outside the table.
  card->DrawRowMarker(&dc, -1);
  card->DrawRowMarker(&dc, 5000);
  EXPECT_EQ(bitmap.GetImage(), before);

  // The free table's measuring range from format, length, factor and offset.
  card->ToggleFreeCANTable();
  // Read only after the toggle, since the free table did not exist before and now is the last
  // module.
  const int f = card->Modules.back().FirstChannel;
  Row(*card, f).strCANFaktor = "0.1";
  Row(*card, f + 1).strCANFaktor = "0.1";
  Row(*card, f + 1).strCANFormat = "Unsigned Intel";
  // The measuring ranges are written while the rows are drawn, so the changed records need another
  // drawing before they are checked. A signed 16-bit value spans -32768 to 32768 times 0.1; an
  // unsigned one spans 0 to 65536 times 0.1, which gives 6553.6.
  card->DrawTable(&dc, fw::Point(0, 0), -1, -1);
  EXPECT_EQ(Row(*card, f).strRangeLow, "-3276.8");
  EXPECT_EQ(Row(*card, f).strRangeHigh, "3276.8");
  EXPECT_EQ(Row(*card, f + 1).strRangeLow, "0");
  EXPECT_EQ(Row(*card, f + 1).strRangeHigh, "6553.6");
}

TEST(CanTable, SwitchingEditingAndCommits) {
  qztest::CardMessages told;
  // The records are laid out as 0 to 7 Thermo-Scan MiniModul, 8 to 11 AD-Scan MiniModul, 12 to 25
  // DUAL-Scan and the free table from 26. The sums such as 12 + 9 below follow this order.
  auto card = CardWith(
      {Module(CCANModul::kThermoScanMini, 4711, 1536), Module(CCANModul::kADScanMini, 12, 1540, 4),
       Module(CCANModul::kDualScan, 13, 1600, 14)},
      true);
  // Rows 3 to 5 selected: a click on "On" of row 4 switches the three on with their names.
  card->ToggleChannelSelection(3, 0);
  // Shift extends the selection from row 3, the last one chosen, to row 5.
  card->ToggleChannelSelection(5, fw::MK_SHIFT);
  // Row 5 is already on with a name of its own. The group must end up all on, so this row may be
  // neither switched off nor renamed.
  Row(*card, 5).bEin = true;
  Row(*card, 5).strName = "kept";
  ASSERT_TRUE(card->IsRowSelected(4));
  fw::Bitmap bitmap;
  bitmap.CreateBitmap(1400, 600);
  fw::Dc dc(bitmap);
  card->DrawTable(&dc, fw::Point(0, 0), -1, -1);
  const fw::Rect on = card->GetBlock(0)->GetCellRect(1, 4);
  card->TableClick(0, fw::Point(on.left + 5, on.top + 5), nullptr);
  EXPECT_TRUE(Row(*card, 3).bEin && Row(*card, 4).bEin && Row(*card, 5).bEin);
  // Default names are built from a prefix for the module type, the serial number and the row
  // within the module.
  EXPECT_EQ(Row(*card, 3).strName, "TH_4711_3");
  EXPECT_EQ(Row(*card, 4).strName, "TH_4711_4");
  EXPECT_EQ(Row(*card, 5).strName, "kept") << "a selected row already on stays";
  EXPECT_EQ(Row(*card, 4).strUnit,
            "\xB0"
            "C");
  // The measuring-point number starts as the channel's card-wide index.
  EXPECT_EQ(Row(*card, 4).strMnr, "4");
  // Outside the selection only the clicked row; again, it goes off and keeps its name.
  const fw::Rect single = card->GetBlock(1)->GetCellRect(1, 2);
  card->TableClick(0, fw::Point(single.left + 5, single.top + 5), nullptr);
  EXPECT_TRUE(Row(*card, 10).bEin);
  EXPECT_EQ(Row(*card, 10).strName, "AD_12_2");
  card->TableClick(0, fw::Point(single.left + 5, single.top + 5), nullptr);
  EXPECT_FALSE(Row(*card, 10).bEin);
  EXPECT_EQ(Row(*card, 10).strName, "AD_12_2");
  // The other types' names and the free table's defaults.
  card->ToggleChannelOn(12 + 3);
  card->ToggleChannelOn(12 + 9);
  EXPECT_EQ(Row(*card, 15).strName, "DS_13_3");
  EXPECT_EQ(Row(*card, 15).strUnit,
            "\xB0"
            "C");
  EXPECT_EQ(Row(*card, 21).strUnit, "V");
  const int f = card->Modules.back().FirstChannel;
  card->ToggleChannelOn(f + 2);
  // The free table has no serial number; the name uses the card-wide index instead, here 26 + 2 =
  // 28.
  EXPECT_EQ(Row(*card, f + 2).strName, FormatC("CAN %d", f + 2));
  EXPECT_EQ(Row(*card, f + 2).strVon, "-1");
  EXPECT_EQ(Row(*card, f + 2).strBis, "1");

  // The measuring-point number becomes unique: 12 -> 12.00, and after 12.03 -> 12.04.
  Row(*card, 0).strMnr = "12";
  Row(*card, 1).strMnr = "12";
  // Column 2 is the measuring-point number. Record 0 already has 12, so the committed cell gets
  // the first suffix.
  card->CommitCell(1, 2);
  EXPECT_EQ(Row(*card, 1).strMnr, "12.00");
  // Written straight into the record without a commit. The next duplicate continues after the
  // highest suffix in use and does not fill the gap from .01.
  Row(*card, 1).strMnr = "12.03";
  Row(*card, 2).strMnr = "12";
  card->CommitCell(2, 2);
  EXPECT_EQ(Row(*card, 2).strMnr, "12.04");
  // A changed voltage of an AD-Scan MiniModul channel: its factor and its red mark.
  Row(*card, 9).strVonUe = "0";
  Row(*card, 9).strBisUe = "10";
  Row(*card, 9).strVon = "0";
  Row(*card, 9).strBis = "100";
  Row(*card, 9).strCANVon = "0";
  Row(*card, 9).strCANBis = "50";
  card->CommitCell(9, 12);
  // Record 9 is row 1 of the AD-Scan MiniModul; the change marks are kept per row of the module.
  EXPECT_EQ(card->Modules[1].ChannelChanged[1], 1);
  EXPECT_EQ(Row(*card, 9).strCANFaktor, FormatC("%.12g", 100 * 0.1 * 10 / 32768.0));
  EXPECT_TRUE(card->Modules[1].IsChanged());
  // The same column is committed on both kinds of DUAL-Scan rows. It means a voltage setting only
  // on row 9, so only that row is marked as changed.
  card->CommitCell(12 + 3, 13);
  card->CommitCell(12 + 9, 13);
  EXPECT_EQ(card->Modules[2].ChannelChanged[3], 0) << "a DUAL-Scan temperature row";
  EXPECT_EQ(card->Modules[2].ChannelChanged[9], 1);

  // The divider column flips the sub-clock switch of the clicked and the selected rows.
  card->DrawTable(&dc, fw::Point(0, 0), -1, -1);
  // Column 12 is the divider of an 8-channel thermo block with its 13 columns. Rows 3 to 5 are
  // still selected from the start of the test, and row 6 shows where the effect ends.
  const fw::Rect divider = card->GetBlock(0)->GetCellRect(12, 4);
  card->TableClick(0, fw::Point(divider.left + 5, divider.top + 5), nullptr);
  EXPECT_TRUE(Row(*card, 3).bSubClk && Row(*card, 4).bSubClk && Row(*card, 5).bSubClk);
  EXPECT_FALSE(Row(*card, 6).bSubClk);

  // The trigger from a channel's identifier, hexadecimal after "0x".
  Row(*card, f).strCANId = "0x100";
  card->SetTriggerFromChannel(f);
  EXPECT_EQ(card->CANTriggerId, 256);
  Row(*card, f).strCANId = "416";
  card->SetTriggerFromChannel(f);
  EXPECT_EQ(card->CANTriggerId, 416);
}

TEST(CanTable, CellEditorsByLayout) {
  auto card = CardWith({Module(CCANModul::kDualScan, 13, 1600, 14)}, true);
  fw::Wnd view;
  ASSERT_TRUE(view.Create(nullptr, fw::Rect(0, 0, 1400, 600), fw::WS_OVERLAPPEDWINDOW, 0));
  // The cell editors open in this window, so it is set before the first click.
  card->SetTableView(&view);
  fw::Bitmap bitmap;
  bitmap.CreateBitmap(1400, 600);
  fw::Dc dc(bitmap);
  card->DrawTable(&dc, fw::Point(0, 0), -1, -1);
  struct Case {
    int channel, column;
    bool opens;
  };
  // Channel 0 is a temperature row, 7 and 13 are voltage rows and 14 is the first row of the free
  // table. The voltage columns 12 and 15 open only on voltage rows. Column 16 is the divider of
  // the DUAL-Scan's 17 columns but a data column of the free table, whose divider is 17. Column 6,
  // the measuring range, is computed and opens nowhere.
  const Case cases[] = {
      {0, 3, true},   {0, 8, true},   {0, 10, true},  {0, 12, false},  {0, 15, false},
      {7, 12, true},  {13, 15, true}, {7, 6, false},  {7, 16, false},  {14, 10, true},
      {14, 14, true}, {14, 16, true}, {14, 6, false}, {14, 17, false},
  };
  for (const Case& c : cases) {
    int module = -1, row = -1;
    // The card-wide channel is turned into block and row, because the cell rectangle is asked from
    // the block.
    ASSERT_TRUE(card->ModuleOfChannel(c.channel, module, row));
    const fw::Rect cell = card->GetBlock(module)->GetCellRect(c.column, row);
    card->TableClick(0, fw::Point(cell.left + 4, cell.top + 4), &view);
    EXPECT_EQ(card->IsEditing(), c.opens) << "channel " << c.channel << " column " << c.column;
    // An editor left open would make the next case report editing even if its own cell refuses.
    card->EndCellEdit(false);
  }
  // Locals are destroyed in reverse order, so the window goes before the card; without this the
  // card would keep a pointer to a destroyed window.
  card->SetTableView(nullptr);
}

TEST(CanTable, ModuleCommandsAndTheirDialogs) {
  qztest::CardMessages told;
  auto card = CardWith({Module(CCANModul::kADScanMini, 12, 1540, 4)}, true);
  Row(*card, 0).strName = "first";
  Row(*card, 3).strName = "fourth";
  // After the free table nothing is appended.
  card->AddModule(2);
  EXPECT_EQ(told.LastText(), fw::LoadString(IDS_CAN_FREE_TABLE_LAST));
  EXPECT_EQ(card->Modules.size(), 2u);
  // "Thermo-Scan" chosen: a module of type 5 with 14 channels before the first one.
  const bool ran =
      dlgtest::WithDialog<CDlgModulTyp>([&] { card->AddModule(0); },
                                        [](CDlgModulTyp& dlg) {
                                          auto* c = dlg.GetDlgItemAs<fw::ComboBox>(IDC_CANMOD_TYPE);
                                          EXPECT_EQ(c->GetCount(), 6);
                                          // Nothing is selected by the test: the dialog opens with
                                          // this type, and OK alone takes it.
                                          EXPECT_EQ(c->GetLBText(c->GetCurSel()), "Thermo-Scan");
                                          dlg.EndDialog(fw::IDOK);
                                        });
  ASSERT_TRUE(ran);
  ASSERT_EQ(card->Modules.size(), 3u);
  EXPECT_EQ(card->Modules[0].Typ, CCANModul::kThermoScan);
  EXPECT_EQ(card->Modules[0].GetChannelCount(), 14);
  // The later records moved 14 up; 14 reset records at the insertion point.
  EXPECT_EQ(Row(*card, 14).strName, "first");
  // 3 + 14 = 17: names move together with their channels.
  EXPECT_EQ(Row(*card, 17).strName, "fourth");
  EXPECT_EQ(Row(*card, 0).strName, "");
  EXPECT_EQ(Row(*card, 0).strCANVon, "-100");
  // 14 new channels and the 4 of the AD-Scan MiniModul come before it.
  EXPECT_EQ(card->Modules[2].FirstChannel, 18) << "the free table follows";
  // Deleting it moves them back.
  card->DeleteModule(0);
  EXPECT_EQ(Row(*card, 0).strName, "first");
  EXPECT_EQ(card->Modules.size(), 2u);

  // No room past record 2047: refused with a message, nothing moved.
  auto full =
      CardWith({Module(CCANModul::kADScan, 1, 0, 2040), Module(CCANModul::kADScanMini, 2, 8, 4)});
  // The two modules end at record 2043, so this record belongs to no block. It serves as a
  // witness: a shift begun before the room is checked would move it.
  Row(*full, 2045).strName = "last";
  told.Clear();
  // 2044 channels plus 8 would be 2052, more than the 2048 records.
  EXPECT_FALSE(full->InsertChannelRows(1, 8));
  EXPECT_EQ(told.Count(), 1u);
  EXPECT_NE(told.LastText().find("2048"), std::string::npos);
  EXPECT_EQ(Row(*full, 2045).strName, "last");

  // The AD-Scan dialog: 14 channels of a DUAL-Scan offer the four pairs; 2 channels offer
  // "2" .. "500" and keep "100" chosen; OK lays the rows out anew.
  auto dual = CardWith({Module(CCANModul::kDualScan, 5, 1600, 14)});
  dual->Modules[0].clkmsec = "100";
  // Shows that the dialog really opened; otherwise the checks inside the callback would be skipped
  // without a failure.
  bool checked = false;
  // ModuleProperties runs the dialog modally and returns only when it closes, so the callback
  // works on it meanwhile and has to end it itself.
  dlgtest::WithDialog<CDlgADScan>([&] { EXPECT_TRUE(dual->ModuleProperties(0)); },
                                  [&](CDlgADScan& dlg) {
                                    EXPECT_EQ(dlg.GetWindowText(), "DUAL-Scan");
                                    auto* clock = dlg.GetDlgItemAs<fw::ComboBox>(IDC_CANMOD_CLOCK);
                                    EXPECT_EQ(clock->GetCount(), 4);
                                    EXPECT_EQ(clock->GetCurSel(), -1) << "100 is no pair";
                                    auto* channels =
                                        dlg.GetDlgItemAs<fw::ComboBox>(IDC_CANMOD_CHANNELS);
                                    channels->SetCurSel(channels->FindStringExact(-1, "2"));
                                    // The selection was set from code, so the handler is called
                                    // directly to refill the clock list.
                                    dlg.OnChannelsChanged();
                                    EXPECT_EQ(clock->GetCount(), 7);
                                    EXPECT_EQ(clock->GetLBText(0), "2");
                                    EXPECT_EQ(clock->GetLBText(6), "500");
                                    // The module's own clock was no entry of the pair list but is
                                    // one of the new list, so it is found again after the refill.
                                    EXPECT_EQ(clock->GetLBText(clock->GetCurSel()), "100");
                                    EXPECT_EQ(dlg.GetDlgItemText(IDC_CANMOD_ID), "0x640 (1600)");
                                    checked = true;
                                    dlg.OnOK();
                                  });
  EXPECT_TRUE(checked);
  EXPECT_EQ(dual->Modules[0].nrofchan, 2);
  EXPECT_EQ(dual->GetChannelCount(), 2);
  // The channel count went from 14 to 2. The clock is marked as well, although "100" is chosen
  // again, matching the "[clk,n]" flags this type gets from a comparison.
  EXPECT_TRUE(dual->Modules[0].ChannelCountChanged);
  EXPECT_TRUE(dual->Modules[0].ClockChanged);
  // Record 0 was a temperature row up to 1372; with two channels both rows are voltages, so the
  // old limits may not remain.
  EXPECT_EQ(Row(*dual, 0).strCANBis, "16.5") << "the new rows get the defaults";

  // A clock not in the list opens with none chosen and stays; the identifier text takes
  // hexadecimal and decimal; the byte order gives Format.
  auto mini = CardWith({Module(CCANModul::kThermoScanMini, 7, 1536)});
  mini->Modules[0].clkmsec = "300";
  dlgtest::WithDialog<CDlgThermoScanMini>(
      [&] { EXPECT_TRUE(mini->ModuleProperties(0)); },
      [](CDlgThermoScanMini& dlg) {
        auto* clock = dlg.GetDlgItemAs<fw::ComboBox>(IDC_CANMOD_CLOCK);
        // No selection means that OK has nothing to store for the clock, which is why "300"
        // survives below.
        EXPECT_EQ(clock->GetCurSel(), -1);
        EXPECT_TRUE(dlg.GetDlgItem(IDC_CANMOD_RESOLUTION)->IsWindowEnabled());
        dlg.SetDlgItemText(IDC_CANMOD_ID, "0x700");
        // Entry 1 is the Motorola byte order, stored as Format 3.
        dlg.GetDlgItemAs<fw::ComboBox>(IDC_CANMOD_FORMAT)->SetCurSel(1);
        dlg.OnOK();
      });
  EXPECT_EQ(mini->Modules[0].clkmsec, "300");
  EXPECT_EQ(mini->Modules[0].CANid, 0x700);
  // The identifiers of the messages follow the new base: the second message, for channels 4 to 7,
  // is one above it.
  EXPECT_EQ(mini->Modules[0].MessageIds[1], 0x701);
  EXPECT_EQ(mini->Modules[0].Format, 3);
  EXPECT_TRUE(mini->Modules[0].IdChanged && mini->Modules[0].FormatChanged);
  // Only what the dialog really changed is flagged.
  EXPECT_FALSE(mini->Modules[0].ClockChanged);

  // The free table cannot go while it holds entries.
  card->ToggleFreeCANTable();
  EXPECT_FALSE(card->FreeCANTable) << "empty: it goes";
  EXPECT_EQ(card->Modules.size(), 1u);
  card->ToggleFreeCANTable();
  // A single named row is enough to keep the table.
  Row(*card, card->Modules.back().FirstChannel + 7).strName = "x";
  told.Clear();
  card->ToggleFreeCANTable();
  EXPECT_TRUE(card->FreeCANTable);
  EXPECT_EQ(told.LastText(), fw::LoadString(IDS_CAN_FREE_TABLE_USED));
}

TEST(CanTable, DialogsInBothLanguages) {
  struct Case {
    fw::Language language;
    const char *type, *thermo, *found, *assign;
  };
  const Case cases[] = {
      {fw::Language::German, "Modultyp", "Thermo-Scan MiniModul", "Gefundene Module",
       "Modul SN per Drag&&Drop zuweisen"},
      {fw::Language::English, "Modul type", "Thermo-Scan MiniModul", "Founded modules",
       "Assign SN of module SN with  Drag&&Drop"},
  };
  for (const Case& c : cases) {
    // Set before the dialogs are made, so that their texts come from this language.
    fw::SetUiLanguage(c.language);
    CDlgModulTyp type;
    dlgtest::WithDialog<CDlgModulTyp>([&] { type.DoModal(); },
                                      [&](CDlgModulTyp& dlg) {
                                        EXPECT_EQ(dlg.GetWindowText(), c.type);
                                        dlg.EndDialog(fw::IDCANCEL);
                                      });
    CDlgADScanMini ad;
    // Matches no entry completely. The list then takes the first one that begins with it.
    ad.m_strSensVers = "1";
    dlgtest::WithDialog<CDlgADScanMini>(
        [&] { ad.DoModal(); },
        [&](CDlgADScanMini& dlg) {
          auto* supply = dlg.GetDlgItemAs<fw::ComboBox>(IDC_CANMOD_SUPPLY);
          EXPECT_EQ(supply->GetLBText(supply->GetCurSel()), "10") << "the first entry beginning so";
          dlg.EndDialog(fw::IDCANCEL);
        });
    CDlgCounterScanMini counter;
    dlgtest::WithDialog<CDlgCounterScanMini>([&] { counter.DoModal(); },
                                             [&](CDlgCounterScanMini& dlg) {
                                               EXPECT_EQ(dlg.GetWindowText(),
                                                         "Counter-Scan MiniModul");
                                               // This dialog has no serial-number field, unlike
                                               // what a shared layout for all module types would
                                               // suggest.
                                               EXPECT_EQ(dlg.GetDlgItem(IDC_CANMOD_SN), nullptr);
                                               dlg.EndDialog(fw::IDCANCEL);
                                             });
    // The found-modules window: rows of the found modules, only the new ones to insert.
    auto card = CardWith({Module(CCANModul::kThermoScanMini, 4711, 1536)});
    card->FoundModules = {Module(CCANModul::kThermoScanMini, 4711, 1536),
                          Module(CCANModul::kADScanMini, 99, 1600, 4)};
    // In the list of found modules, Found tells whether the module is already assigned to a
    // configured one: the first is, this one is new.
    card->FoundModules[1].Found = false;
    CDlgCSMScan window(*card);
    // The window is opened without a modal loop, so it can be checked in line and has to be
    // destroyed at the end of the pass.
    ASSERT_TRUE(window.Open());
    EXPECT_EQ(window.GetWindowText(), c.found);
    EXPECT_EQ(window.GetDlgItemText(IDC_CSM_ASSIGN), c.assign);
    auto* list = window.GetDlgItemAs<fw::ListCtrl>(IDC_CSM_LIST);
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItemText(0, 0), "04711");
    EXPECT_EQ(list->GetItemText(0, 1), c.thermo);
    EXPECT_EQ(list->GetItemText(0, 2), "1536");
    EXPECT_EQ(list->GetItemText(0, 3), fw::LoadString(IDS_CAN_ASSIGNED));
    EXPECT_EQ(list->GetItemText(1, 3), fw::LoadString(IDS_CAN_NEW));
    // The number is the index into FoundModules, which the card uses to look the module up when
    // the text is dropped.
    EXPECT_EQ(window.DragText(1), "Modul:\t1");
    dlgtest::ClickButton(window, IDC_CSM_INSERT);
    // Lets pending events run before the refilled list is read.
    qztest::ProcessEvents(20);
    ASSERT_EQ(list->GetItemCount(), 1);
    EXPECT_EQ(list->GetItemText(0, 0), "00099");
    // The only row left is list row 0 but still carries index 1; using the list row would insert
    // the module that is already assigned.
    EXPECT_EQ(window.DragText(0), "ModulInsert:\t1") << "the row names its found module";
    window.DestroyWindow();
  }
  // The language is global, and other tests compare German texts.
  fw::SetUiLanguage(fw::Language::German);
}

TEST(CanTable, ChannelTextsFromOtherPrograms) {
  qztest::CardMessages told;
  auto card = CardWith(
      {Module(CCANModul::kADScanMini, 12, 1540, 4), Module(CCANModul::kThermoScan, 5, 1600, 14)},
      true);
  // The free table starts at 4 + 14 = 18.
  const int f = card->Modules.back().FirstChannel;
  // A measuring point: an empty user range from becomes "-" and the range to.
  card->InsertChannelText(
      "MSL:\tMnr:7\tName:Druck\tEinheit:bar\tPol:+\tBereichSollVon: \tBereichSollBis: 25 \r\n", f);
  EXPECT_EQ(Row(*card, f).strMnr, "7");
  EXPECT_EQ(Row(*card, f).strName, "Druck");
  EXPECT_EQ(Row(*card, f).strUnit, "bar");
  // The blanks around the value are gone.
  EXPECT_EQ(Row(*card, f).strCANBis, "25");
  EXPECT_EQ(Row(*card, f).strCANVon, "-25");
  card->InsertChannelText("MSL:\tMnr:7\tName:Zwei", f + 1);
  // The number 7 was given to the row before, so the same uniqueness rule applies as for a typed
  // one.
  EXPECT_EQ(Row(*card, f + 1).strMnr, "7.00") << "unique";

  // A sensor with signal 10, offset 0.5 and nominal value 100, on an AD-Scan MiniModul.
  card->InsertChannelText(
      "SEN:\tTyp:DMS\tSeriennr:S1\tSensorSignal:10\tSensorNennwert:100\tSensorOffset:0,5\t"
      "Einheit:kN\tUeVon:1,5",
      2);
  // The voltages follow from the sensor data in thousandths: offset 0.5 gives 0.0005 V for 0 kN,
  // and 0.5 + 10 gives 0.0105 V for 100 kN. The "UeVon" in the same text does not win over them.
  EXPECT_EQ(Row(*card, 2).strSensor, "DMS");
  EXPECT_EQ(Row(*card, 2).strSensorSn, "S1");
  EXPECT_EQ(Row(*card, 2).strVonUe, "0.0005");
  EXPECT_EQ(Row(*card, 2).strVon, "0");
  EXPECT_EQ(Row(*card, 2).strBisUe, "0.0105");
  EXPECT_EQ(Row(*card, 2).strBis, "100");
  EXPECT_EQ(Row(*card, 2).strUnit, "kN");
  // New voltages on a MiniModul channel mark it as changed, just as if they were typed.
  EXPECT_EQ(card->Modules[0].ChannelChanged[2], 1);
  // Without a sensor signal the voltage is taken directly, with its decimal comma turned into a
  // point.
  card->InsertChannelText("SEN:\tUeVon:1,5\tPhysBis:2,5", 5);
  EXPECT_EQ(Row(*card, 5).strVonUe, "1.5") << "the decimal-point rule";
  EXPECT_EQ(Row(*card, 5).strBis, "2.5");

  // CAN signals: the name from "Typ:" or "Bezeichnung:" by the setting, split at "_".
  const std::string can =
      "CAN:\tTyp:12_Speed\tBezeichnung: 13_Drehzahl \tEinheit:km/h\tCanID:0x100\t"
      "CANDatenBytes:8\tCANStartBit:16\tCANWortLaenge:16\tCAN11Bit:1\tCANFormat:Unsigned Intel\t"
      "CANFaktor:0.5\tCANOffset:0\r\nCAN:\tTyp:Temp\tCanID:512\r\n";
  // The setting is global, so the test states it before each import and resets it afterwards.
  g_bImportCANName = false;
  card->InsertChannelText(can, f + 10);
  // The part before "_" becomes the measuring-point number, the rest the name.
  EXPECT_EQ(Row(*card, f + 10).strMnr, "12");
  EXPECT_EQ(Row(*card, f + 10).strName, "Speed");
  EXPECT_EQ(Row(*card, f + 10).strUnit, "km/h");
  EXPECT_EQ(Row(*card, f + 10).strCANId, "0x100");
  EXPECT_EQ(Row(*card, f + 10).strCANFormat, "Unsigned Intel");
  EXPECT_EQ(Row(*card, f + 10).strCANBis, "20000") << "the CAN range from the base's defaults";
  // The second group goes into the next row. Its name has no "_", so the whole text is the name
  // and the number falls back to the channel index.
  EXPECT_EQ(Row(*card, f + 11).strName, "Temp");
  EXPECT_EQ(Row(*card, f + 11).strMnr, std::to_string(f + 11));
  g_bImportCANName = true;
  card->InsertChannelText(can, f + 20);
  EXPECT_EQ(Row(*card, f + 20).strMnr, "13");
  EXPECT_EQ(Row(*card, f + 20).strName, "Drehzahl");
  // With the setting on, "Typ:" is not used as a substitute for the missing designation.
  EXPECT_EQ(Row(*card, f + 21).strName, "") << "no designation, no name";
  g_bImportCANName = false;

  // 300 groups fill the rest of the free table behind the modules, and no more.
  std::string groups;
  // Tabs alone separate these groups, with no line breaks between them. The numbers let the checks
  // see which group landed in which row: S255 has identifier 100 + 255 = 355.
  for (int i = 0; i < 300; ++i) groups += FormatC("CAN:\tTyp:S%d\tCanID:%d\t", i, 100 + i);
  card->InsertChannelText(groups, f);
  EXPECT_EQ(Row(*card, f).strName, "S0");
  EXPECT_EQ(Row(*card, f + 255).strName, "S255");
  EXPECT_EQ(Row(*card, f + 255).strCANId, "355");
  EXPECT_EQ(card->GetChannelCount(), f + 256);
  // This record exists but lies outside the table, so a group written there would stay unseen.
  EXPECT_EQ(Row(*card, f + 256).strName, "") << "past the table's last row";
  // Dropped on a module's block, they stop at its end.
  card->InsertChannelText(groups, 4 + 10);
  // Row 10 of the 14-row Thermo-Scan leaves room for four groups, S0 to S3.
  EXPECT_EQ(Row(*card, 4 + 13).strName, "S3");
  EXPECT_EQ(Row(*card, f).strName, "S0") << "the free table untouched";
  // Groups that do not fit are left out without a message.
  EXPECT_EQ(told.Count(), 0u);
}

TEST(CanTable, FoundModulesMergedAndDropped) {
  qztest::CardMessages told;
  auto card = CardWith(
      {Module(CCANModul::kThermoScanMini, 4711, 1536), Module(CCANModul::kADScanMini, 12, 1537, 4)},
      true);
  // Two configured modules whose identifiers overlap: the second moves to the first free
  // base from 1536 in steps of 2, and both carry the identifier flag.
  card->FoundModules.clear();
  // The two switches are taking over found settings and adding new modules. With both off and
  // nothing found, only the identifier conflict is resolved: the first module needs 1536 and 1537,
  // so 1538 is the next candidate.
  card->MergeScannedModules(false, false);
  EXPECT_EQ(card->Modules[0].CANid, 1536);
  EXPECT_EQ(card->Modules[1].CANid, 1538);
  EXPECT_TRUE(card->Modules[0].IdChanged && card->Modules[1].IdChanged);
  // Record 8 is the first channel of the moved module; its identifier text is rewritten with the
  // base.
  EXPECT_EQ(Row(*card, 8).strCANId, "1538") << "the channels follow";

  // Without taking over: differences are marked, the module server's name taken.
  CCANModul found = Module(CCANModul::kThermoScanMini, 4711, 1536);
  // Differs from the configured "100", which has to produce a flag and nothing more.
  found.clkmsec = "500";
  found.Device = "CSM4711";
  found.PortIndex = 1;
  // Type 0 is also the type of the free table, so a match by type and serial number could mistake
  // the table for a module.
  CCANModul stranger = Module(CCANModul::kFreeTable, 0, 0);  // an unknown type code
  card->FoundModules = {found, stranger};
  // Cleared so that the check below shows the merge setting it.
  card->Modules[0].Found = false;
  card->MergeScannedModules(false, false);
  EXPECT_TRUE(card->Modules[0].Found);
  EXPECT_TRUE(card->Modules[0].ClockChanged);
  EXPECT_EQ(card->Modules[0].Device, "CSM4711");
  EXPECT_EQ(card->Modules[0].clkmsec, "100") << "the configuration's clock stays";
  EXPECT_EQ(card->Modules.back().Typ, CCANModul::kFreeTable) << "no type never matches";
  EXPECT_EQ(card->Modules.size(), 3u);

  // Taking over: the module becomes the found one; another channel count lays its rows out.
  CCANModul ad = Module(CCANModul::kADScanMini, 12, 1600, 2);
  card->FoundModules = {ad};
  card->MergeScannedModules(true, false);
  EXPECT_EQ(card->Modules[1].nrofchan, 2);
  EXPECT_EQ(card->Modules[1].CANid, 1600);
  // After taking over, the configuration equals the found module, so the marks from the earlier
  // conflict are gone as well.
  EXPECT_FALSE(card->Modules[1].IsChanged());
  EXPECT_EQ(card->GetBlock(1)->GetRowCount(), 2);
  // 8 + 2 = 10: the free table moved up by the two rows that disappeared.
  EXPECT_EQ(card->Modules[2].FirstChannel, 10);
  // Adding new ones: inserted first with their defaults.
  card->FoundModules = {Module(CCANModul::kThermoScan, 300, 256, 14)};
  // Marks the module as not yet assigned, which makes it a new one for the merge.
  card->FoundModules[0].Found = false;
  card->MergeScannedModules(false, true);
  ASSERT_EQ(card->Modules.size(), 4u);
  EXPECT_EQ(card->Modules[0].SerialNo, 300);
  EXPECT_EQ(Row(*card, 0).strCANBis, "1372");
  // The 14 channels of the inserted module push the earlier first module back.
  EXPECT_EQ(card->Modules[1].FirstChannel, 14);

  // Dropped on a block: the same type takes the found module's serial number.
  card->FoundModules = {Module(CCANModul::kThermoScanMini, 777, 1700),
                        Module(CCANModul::kADScanMini, 888, 1800, 4)};
  card->FoundModules[0].Found = card->FoundModules[1].Found = false;
  fw::Bitmap bitmap;
  bitmap.CreateBitmap(1400, 2000);
  fw::Dc dc(bitmap);
  card->DrawTable(&dc, fw::Point(0, 0), -1, -1);
  // Block 0 is now the inserted Thermo-Scan, so block 1 is the Thermo-Scan MiniModul 4711.
  const fw::Rect cell = card->GetBlock(1)->GetCellRect(3, 0);
  // The number refers to FoundModules, where 1 is an AD-Scan MiniModul: another type than the
  // block's, so it is refused.
  card->DropChannels("Modul:\t1", fw::Point(cell.left + 3, cell.top + 3));
  EXPECT_EQ(told.LastText(), fw::LoadString(IDS_CAN_TYPES_DIFFER));
  EXPECT_EQ(card->Modules[1].SerialNo, 4711);
  card->DropChannels("Modul:\t0", fw::Point(cell.left + 3, cell.top + 3));
  EXPECT_EQ(card->Modules[1].SerialNo, 777);
  // Drawn again after the assignment, before the cell position is used for the next drops.
  card->DrawTable(&dc, fw::Point(0, 0), -1, -1);
  EXPECT_EQ(card->Modules[1].CANid, 1700);
  // The assignment is noted in the found list too, so the module no longer counts as new.
  EXPECT_TRUE(card->FoundModules[0].Found);
  // Indices behind the end and below zero must be ignored, since the number comes from dropped
  // text.
  card->DropChannels("Modul:\t9", fw::Point(cell.left + 3, cell.top + 3));
  card->DropChannels("Modul:\t-1", fw::Point(cell.left + 3, cell.top + 3));
  EXPECT_EQ(card->Modules[1].SerialNo, 777) << "no such found module";
  card->DropChannels("ModulInsert:\t1", fw::Point(cell.left + 3, cell.top + 3));
  ASSERT_EQ(card->Modules.size(), 5u);
  // Inserted before the block it was dropped on, which moves to index 2.
  EXPECT_EQ(card->Modules[1].SerialNo, 888);
  EXPECT_EQ(card->Modules[2].SerialNo, 777);
}

TEST(CanTable, SettingsTextAndTheClock) {
  qztest::CardMessages told;
  // These settings are global and are written with the card's text; the last lines of the test put
  // them back.
  g_bCANModulEnable1 = true;
  g_bCANModulEnable2 = false;
  g_strCANBitrate1 = "250000";
  auto card = CardWith({Module(CCANModul::kADScanMini, 12, 1540, 4)}, true);
  card->Modules[0].clkmsec = "0.5";
  card->CANVideoPort = "2";
  // The clock is taken from modules with a channel switched on, so one channel has to be on.
  Row(*card, 1).bEin = true;
  Row(*card, 1).strName = "AD 1";
  card->UpdateClockFromModules();
  EXPECT_DOUBLE_EQ(card->GetSampleInterval(), 0.0005) << "0.5 ms, in seconds";
  // The trigger follows the base identifier of that module.
  EXPECT_EQ(card->CANTriggerId, 1540);
  Row(*card, 1).bEin = false;
  card->UpdateClockFromModules();
  EXPECT_DOUBLE_EQ(card->GetSampleInterval(), 10.0) << "no module with a channel on";
  // Set again so that the expected text does not depend on what the update without active channels
  // left here.
  card->CANTriggerId = 1540;

  StringArchive out;
  card->Serialize(out);
  const std::string& text = out.Text();
  EXPECT_NE(text.find("BitRate1:250000\nBitRate2:500000\nCANModulEnable1:1\nCANModulEnable2:0\n"
                      "CANTriggerId:1540\nCANVideoPort:2\nKanal:0\n"),
            std::string::npos);
  // 4 + 256 = 260 channels, written as 0 to 259; the records behind them stay out of the text.
  EXPECT_NE(text.find("Kanal:259\n"), std::string::npos);
  EXPECT_EQ(text.find("Kanal:260\n"), std::string::npos);
  // The serial number stands in the line that opens the module's block. The free table is written
  // the same way, with serial number and type 0.
  EXPECT_NE(text.find("MiniModul:12\nTyp:2\nCANid:1540\n"), std::string::npos);
  EXPECT_NE(text.find("MiniModul:0\nTyp:0\n"), std::string::npos);

  // Changed before reading, so that the checks below prove the values come from the text.
  g_strCANBitrate1 = "500000";
  g_bCANModulEnable1 = false;
  auto back = std::make_unique<CCardCAN>(CardType::CanVector);
  // Channel numbers just outside 0 to 2047 are added; their blocks have to be passed over without
  // touching a record.
  StringArchive in(text + "Kanal:-1\nName:bad\nEnd:\nKanal:2048\nName:bad\nEnd:\n");
  back->Serialize(in);
  EXPECT_EQ(g_strCANBitrate1, "250000");
  EXPECT_TRUE(g_bCANModulEnable1);
  ASSERT_EQ(back->Modules.size(), 2u);
  EXPECT_EQ(back->Modules[0].SerialNo, 12);
  // The message identifiers are not in the text but follow from the base after reading.
  EXPECT_EQ(back->Modules[0].MessageIds[0], 1540);
  EXPECT_TRUE(back->FreeCANTable);
  EXPECT_EQ(back->GetChannelCount(), 260);
  EXPECT_EQ(Row(*back, 1).strName, "AD 1");
  EXPECT_EQ(back->CANVideoPort, "2");
  StringArchive again;
  back->Serialize(again);
  // Writing the card again gives the same text, so nothing was lost and the two bad blocks left no
  // trace.
  EXPECT_EQ(again.Text(), text);
  g_bCANModulEnable1 = false;
  g_strCANBitrate1 = "500000";
}

}  // namespace

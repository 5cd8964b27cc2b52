// The FlexRay card on the real grid, link and settings stores: blocks and numbering,
// deleting and GPS, the settings text, drawing and clicks, signal drops, the channel
// preparation with its refusals, the bit-rate dialogs and the time-out notice.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <cmath>
#include <ctime>
#include <memory>

#include <unistd.h>

#include "CardFLX.h"
#include "CardMessages.h"
#include "ComboBox.h"
#include "Dc.h"
#include "Dialog.h"
#include "DlgSetupIds.h"
#include "DlgTimeout.h"
#include "GridTable.h"
#include "KXDLL.h"
#include "Paths.h"
#include "QtTestSupport.h"
#include "RecorderGlobals.h"
#include "Resources.h"
#include "TestWorld.h"
#include "TextArchive.h"
#include "TextUtil.h"
#include "Wnd.h"

namespace {

// A bare window handed to the card with SetTableView; the tests that click cells or open bit-rate
// dialogs create it first and destroy it at their end.
class TableView : public fw::Wnd {};

// Gives each test a new card with one-second settings and an own directory. The helpers go through
// the card's public calls: Rows lays out the blocks, Signal fills a record, Prepare runs the
// channel preparation, and Draw must come before Cell, because the cell rectangles are read from a
// drawn table.
class FlexRayCard : public ::testing::Test {
protected:
  // The tests compare captions and messages with English texts, so the language is set before the
  // card is built. The two flags are globals that outlive a test, so they are set back here.
  void SetUp() override {
    fw::SetUiLanguage(fw::Language::English);
    dir = qztest::MakeTempDir("flexray");
    card = std::make_unique<CCardFLX>();
    card->MessPath = dir + "/";
    card->MessDatei = "run";
    card->Messdauer = 1.0;
    g_bImportCANName = false;
    g_bVideoRecording = false;
  }
  // NamesFromTheDesignation leaves this global on, and tests outside this fixture would otherwise
  // find it so.
  void TearDown() override { g_bImportCANName = false; }

  // Looks the record up by its channel number at the time of the call. After rows were inserted or
  // deleted, the same number can stand for another signal.
  CChanDef& Rec(int channel) { return *card->GetChanDef(channel); }
  // Takes the row counts in block order: FlexRay A, FlexRay B, CAN 1, CAN 2, CAN 3. The channel
  // numbers follow from the counts only with the rebuild: {2, 0, 1, 1, 1} puts CAN 1 at channel 2.
  void Rows(std::initializer_list<int> rows) {
    int i = 0;
    for (int r : rows) card->m_Table[i++].rows = r;
    card->RebuildChannelTable();
  }
  // A CAN or FlexRay signal that prepares.
  void Signal(int channel, const char* id, const char* start = "0", const char* length = "16") {
    // Format, byte order, scaling and cycle fields keep what the record holds; a test that needs
    // them sets them itself.
    CChanDef& d = Rec(channel);
    d.bEin = true;
    d.strName = FormatC("S%d", channel);
    d.strCANId = id;
    d.strCANStartBit = start;
    d.strCANWortLaenge = length;
  }
  // Resets both results first, so that what a test reads afterwards comes from this call and not
  // from an earlier one.
  bool Prepare() {
    count = -1;
    message.clear();
    return card->PrepareChannels(count, message, true);
  }
  // A block that does not exist gives the same empty list as a block without rows.
  std::vector<int> BlockChannels(int block) {
    const CGridTable* b = card->GetBlock(block);
    std::vector<int> out;
    for (int r = 0; b && r < b->GetRowCount(); ++r) out.push_back(b->GetRowChannel(r));
    return out;
  }
  // The point of a cell after the table was drawn.
  fw::Point Cell(int channel, int column) {
    // ChannelToModule fills in block and row. GetCellRect takes the column before the row, the
    // other way round from this helper's channel and column.
    int block = -1, row = -1;
    card->ChannelToModule(channel, block, row);
    return card->GetBlock(block)->GetCellRect(column, row).CenterPoint();
  }
  // Returns void because ASSERT_TRUE needs that; a failure leaves this helper but not the test
  // that called it.
  void Draw(fw::Bitmap& bmp) {
    ASSERT_TRUE(bmp.CreateBitmap(1200, 900));
    fw::Dc dc(bmp);
    card->DrawTable(&dc, fw::Point(0, 0), -1, card->GetModuleCount() - 1);
  }
  // Draws into a throwaway bitmap so that the cells have their places, then drops on the name
  // cell, column 3, of the channel's row.
  void Drop(const std::string& text, int channel) {
    fw::Bitmap bmp;
    Draw(bmp);
    card->DropChannels(text, Cell(channel, 3));
  }

  // Collects what the card tells the user and answers its questions. It is declared before the
  // card and so is destroyed after it.
  qztest::CardMessages told;
  std::unique_ptr<CCardFLX> card;
  std::string dir, message;
  int count = 0;
};

// A dropped FIBEX record.
std::string Fibex(const std::string& type, const std::string& id, const std::string& more = {}) {
  // Fields are key and value joined by a colon and parted by tabs. Anything in "more" has to bring
  // its own leading tab, and callers join several records with a tab.
  return "FIBEX:\tTyp:" + type + "\tCanID:" + id + "\tFBXBaseCycle:1\tFBXCycleRepetition:4" +
         "\tCANStartBit:20\tCANWortLaenge:12\tCANFormat:A_UINT16\tCANByteOrder:Little Endian" +
         "\tEinheit:km/h" + more;
}

}  // namespace

TEST_F(FlexRayCard, BlocksAndNumberingFollowTheRowCounts) {
  // A new configuration: five blocks of one row, channels 0 to 4.
  ASSERT_EQ(5, card->GetModuleCount());
  const char* captions[] = {"FlexRay", "FlexRay", "CAN 1", "CAN 2", "CAN 3"};
  for (int b = 0; b < 5; ++b) {
    EXPECT_EQ(captions[b], card->GetBlock(b)->GetCaption());
    EXPECT_EQ(std::vector<int>{b}, BlockChannels(b));
    // The FlexRay blocks have one column more than the CAN blocks, so the divider, the last
    // column, is 16 there and 15 on CAN.
    EXPECT_EQ(b < 2 ? 17 : 16, card->GetBlock(b)->GetColumnCount());
  }
  EXPECT_EQ("SlotId", card->GetBlock(0)->GetColumnTitle(8));
  EXPECT_EQ("CAN Id", card->GetBlock(2)->GetColumnTitle(8));
  EXPECT_EQ("Byte order", card->GetBlock(1)->GetColumnTitle(13));
  EXPECT_EQ("Clkrate", card->GetBlock(4)->GetColumnTitle(15));
  EXPECT_EQ(CCardFLX::kNoGps, card->m_nFirstGpsChannel);

  // The second block gets no rows: its channel list is empty, and CAN 1 goes on at channel 2
  // without a gap.
  Rows({2, 0, 1, 1, 1});
  EXPECT_EQ((std::vector<int>{0, 1}), BlockChannels(0));
  EXPECT_TRUE(BlockChannels(1).empty());
  EXPECT_EQ(std::vector<int>{2}, BlockChannels(2));
  EXPECT_EQ(std::vector<int>{3}, BlockChannels(3));
  EXPECT_EQ(std::vector<int>{4}, BlockChannels(4));
  EXPECT_EQ(2, card->m_Table[2].first);
  card->ToggleGPS();
  ASSERT_EQ(6, card->GetModuleCount());
  EXPECT_EQ("GPS", card->GetBlock(5)->GetCaption());
  EXPECT_EQ(6, card->GetBlock(5)->GetColumnCount());
  // The GPS block comes behind the five bus channels: 5 to 12, which makes 13 channels in all.
  EXPECT_EQ((std::vector<int>{5, 6, 7, 8, 9, 10, 11, 12}), BlockChannels(5));
  EXPECT_EQ(5, card->m_nFirstGpsChannel);
  EXPECT_EQ(5, card->m_Gps.nFirstChannel);
  EXPECT_EQ(8, card->m_nGpsChannels);
  EXPECT_EQ(13, card->GetChannelCount());
}

// Switching GPS off wipes its eight records, and switching it on writes names and units anew, so a
// changed name does not survive the round. The bus records stay as they are.
TEST_F(FlexRayCard, GpsOffAndOnRestoresItsChannelsByTheScale) {
  Rec(2).strName = "Bus";
  card->ToggleGPS();
  const char* names[] = {"Latitude",  "Longitude", "Altitude", "Speed",
                         "Direction", "Satelitts", "Quality",  "HDOP"};
  // "\xB0" is the degree sign as a single Latin-1 byte, not as UTF-8.
  const char* units[] = {"Min*100000", "Min*100000", "m", "m/s", "\xB0", "", "", ""};
  for (int g = 0; g < 8; ++g) {
    EXPECT_EQ(names[g], Rec(5 + g).strName);
    EXPECT_EQ(units[g], Rec(5 + g).strUnit);
  }
  Rec(5).strName = "changed";
  card->ToggleGPS();
  EXPECT_EQ(5, card->GetModuleCount());
  EXPECT_TRUE(Rec(5).strName.empty()) << "the GPS records went";
  EXPECT_EQ("Bus", Rec(2).strName) << "the bus channels keep their records";
  // The scale is changed while GPS is off, and the next switching on picks the units by it: with
  // 1, latitude and longitude are in degrees instead of Min*100000.
  card->m_Gps.nGPSScale = 1;
  card->ToggleGPS();
  EXPECT_EQ("Latitude", Rec(5).strName);
  EXPECT_EQ("\xB0", Rec(5).strUnit);
  EXPECT_EQ("\xB0", Rec(6).strUnit);
  // Deleting a GPS channel gives it back its name and unit.
  Rec(7).strName = "mine";
  // Unlike a bus channel, a GPS channel does not lose its row when deleted; the count stays 13.
  card->ClearChannel(7);
  EXPECT_EQ("Altitude", Rec(7).strName);
  EXPECT_EQ("m", Rec(7).strUnit);
  EXPECT_EQ(13, card->GetChannelCount());
}

TEST_F(FlexRayCard, DeletingARowMovesTheRecordsBehindIt) {
  // Eight channels: 0 to 2, 3, 4 and 5, 6, 7. Deleting channel 1 shortens the first block, and the
  // records of the later blocks move down by one number with their blocks.
  Rows({3, 1, 2, 1, 1});
  for (int c = 0; c < 8; ++c) Rec(c).strName = FormatC("N%d", c);
  card->ToggleChannelSelection(2, 0);
  card->ClearChannel(1);
  EXPECT_EQ((std::vector<int>{0, 1}), BlockChannels(0));
  EXPECT_EQ("N2", Rec(1).strName) << "the third record moves up";
  EXPECT_TRUE(card->IsRowSelected(1)) << "with its selection";
  EXPECT_EQ(std::vector<int>{2}, BlockChannels(1));
  EXPECT_EQ("N3", Rec(2).strName);
  EXPECT_EQ((std::vector<int>{3, 4}), BlockChannels(2));
  EXPECT_EQ("N7", Rec(6).strName);
  // The last of the 2,048 records has no successor to move into it, so it must be empty.
  EXPECT_TRUE(Rec(2047).strName.empty());
  EXPECT_EQ(7, card->GetChannelCount());
  // A channel of no block changes nothing.
  card->ClearChannel(100);
  EXPECT_EQ(7, card->GetChannelCount());
}

// Writes a configuration, reads it into a second card and writes that again; equal texts show that
// nothing was lost or changed on the way. An archive built without text collects, one built from a
// text is read.
TEST_F(FlexRayCard, SettingsTextRoundTrip) {
  Rows({2, 1, 1, 1, 3});
  // The start bit is stored as the text typed in, sum included, not as the 20 it comes to.
  Signal(0, "40", "12+8", "12");
  Rec(0).strBaseCycle = "1";
  Rec(0).strCycleRep = "4";
  Signal(6, "0x1A0");
  card->FlxBR = "250";
  card->CAN1BR = "1000";
  card->CAN3BR = "250";
  card->ToggleGPS();
  StringArchive out;
  card->Serialize(out);
  const std::string text = out.Text();
  // The line holds block, first channel and row count. With rows 2, 1, 1, 1, 3 block 1 starts at
  // channel 2 and block 4 at channel 5.
  EXPECT_NE(text.find("Table:1,2,1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Table:4,5,3\n"), std::string::npos);
  EXPECT_NE(text.find("CAN3BR:250\n"), std::string::npos);
  EXPECT_NE(text.find("Kanal:15\n"), std::string::npos) << "the last GPS channel";
  EXPECT_EQ(text.find("Kanal:16\n"), std::string::npos);

  CCardFLX back;
  StringArchive in(text);
  back.Serialize(in);
  EXPECT_EQ(16, back.GetChannelCount());
  EXPECT_TRUE(back.bIncludeGPS);
  EXPECT_EQ(8, back.m_nFirstGpsChannel);
  EXPECT_EQ("12+8", back.GetChanDef(0)->strCANStartBit);
  EXPECT_EQ("4", back.GetChanDef(0)->strCycleRep);
  EXPECT_EQ("0x1A0", back.GetChanDef(6)->strCANId);
  EXPECT_EQ("Latitude", back.GetChanDef(8)->strName);
  EXPECT_EQ("250", back.FlxBR);
  EXPECT_EQ("1000", back.CAN1BR);
  EXPECT_EQ("250", back.CAN3BR);
  StringArchive again;
  back.Serialize(again);
  EXPECT_EQ(text, again.Text());
}

TEST_F(FlexRayCard, TableLinesOfTheSettings) {
  struct Case {
    const char* lines;
    std::vector<int> rows;
  };
  // The middle number of a line has no effect, as the first channels are counted anew from the
  // rows. Of 2,048 records eight stay free for GPS, so 5000 rows become 2040, which leaves 0 for
  // the other blocks and for the later 9.
  const Case cases[] = {
      {"Table:1,0,3\n", {1, 3, 1, 1, 1}},
      // Entries outside 0..4, negative counts and lines that are no three numbers.
      {"Table:7,0,3\nTable:-1,0,3\nTable:1,0,-2\nTable:1,x,3\nTable:1,0\nTable:1,0,3x\n",
       {1, 1, 1, 1, 1}},
      // The bus channels and eight GPS channels fit the 2,048 records.
      {"Table:0,0,5000\nTable:3,0,9\n", {2040, 0, 0, 0, 0}},
      {"Table:2,0,0\nTable:4,0,2030\n", {1, 1, 0, 1, 2030}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    CCardFLX loaded;
    StringArchive in(c.lines);
    loaded.Serialize(in);
    int first = 0;
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(c.rows[static_cast<std::size_t>(i)], loaded.m_Table[i].rows) << i;
      EXPECT_EQ(first, loaded.m_Table[i].first) << i;
      first += loaded.m_Table[i].rows;
    }
  }
  // Table:1,0,3: the blocks behind FlexRay B move up.
  CCardFLX loaded;
  StringArchive in("Table:1,0,3\n");
  loaded.Serialize(in);
  int block = -1, row = -1;
  // With rows 1, 3, 1, 1, 1 FlexRay B has channels 1 to 3, so channel 4 is the first of CAN 1,
  // block 2.
  loaded.ChannelToModule(4, block, row);
  EXPECT_EQ(2, block);
}

TEST_F(FlexRayCard, RowsAreDrawnAndClicked) {
  TableView view;
  ASSERT_TRUE(view.Create(nullptr, fw::Rect(0, 0, 1200, 600), 0));
  card->SetTableView(&view);
  // Channels 0 to 2 are on FlexRay A, 3 on FlexRay B, and 4, 5 and 6 on CAN 1, CAN 2 and CAN 3.
  Rows({3, 1, 1, 1, 1});
  Rec(1).bEin = true;
  Rec(1).strPol = "x";
  Rec(2).bEin = true;
  Rec(2).strPol = "+";
  fw::Bitmap bmp;
  Draw(bmp);
  const QImage image = bmp.GetImage();
  const fw::Rect pol1 = card->GetBlock(0)->GetCellRect(5, 1);
  const fw::Rect pol2 = card->GetBlock(0)->GetCellRect(5, 2);
  EXPECT_GT(qztest::CountColor(image, pol1, fw::RGB(255, 0, 0), 90), 3) << "\"x\" is drawn red";
  EXPECT_EQ(0, qztest::CountColor(image, pol2, fw::RGB(255, 0, 0), 90));
  // Column 1 is the on/off cell: green in row 1, which is on, and without any green in row 0,
  // which is off.
  EXPECT_GT(qztest::CountColor(image, card->GetBlock(0)->GetCellRect(1, 1), fw::RGB(0, 192, 0), 10),
            50);
  EXPECT_EQ(
      0, qztest::CountColor(image, card->GetBlock(0)->GetCellRect(1, 0), fw::RGB(0, 192, 0), 10));

  // Switching on an empty bus channel names it.
  card->TableClick(0, Cell(5, 1), &view);
  EXPECT_TRUE(Rec(5).bEin);
  EXPECT_EQ("CAN 5", Rec(5).strName);
  EXPECT_EQ("V", Rec(5).strUnit);
  EXPECT_EQ("5", Rec(5).strMnr);
  // A click on an unselected channel while others are selected switches only it.
  card->ToggleChannelSelection(1, 0);
  // The control key adds channel 2 to the selection instead of replacing channel 1.
  card->ToggleChannelSelection(2, fw::MK_CONTROL);
  card->TableClick(0, Cell(0, 1), &view);
  EXPECT_TRUE(Rec(0).bEin);
  EXPECT_TRUE(Rec(1).bEin);
  // One of the selection switches them all.
  card->TableClick(0, Cell(1, 1), &view);
  EXPECT_FALSE(Rec(1).bEin);
  EXPECT_FALSE(Rec(2).bEin);
  // The divider cell of a FlexRay block is column 16, of a CAN block 15.
  card->TableClick(0, Cell(0, 16), &view);
  EXPECT_TRUE(Rec(0).bSubClk);
  card->TableClick(0, Cell(4, 15), &view);
  EXPECT_TRUE(Rec(4).bSubClk);
  // The editors: the FlexRay format is a choice of the coded types.
  card->TableClick(0, Cell(0, 12), &view);
  // A click on the format cell opens an editor, which is closed again so that the next click
  // starts from a table without one.
  EXPECT_TRUE(card->IsEditing());
  card->EndCellEdit(false);
  card->TableClick(0, Cell(0, 5), &view);
  card->CursorLeft();
  EXPECT_EQ(3, card->GetCurrentColumn()) << "from the polarity to the name";
  card->CursorRight();
  EXPECT_EQ(3, card->GetCurrentColumn()) << "moving right does nothing";
  card->EndCellEdit(false);
  // Choosing a video clock channel only says that none can be.
  told.Clear();
  card->SetVideoClockChannel(1);
  EXPECT_EQ("This Channel can't function as Video clock input.", told.LastText());
  EXPECT_EQ(-1, card->m_nVideoClockChannel);
  view.DestroyWindow();
}

TEST_F(FlexRayCard, FibexDropsInsertRows) {
  Rows({3, 1, 1, 1, 1});
  for (int c = 0; c < 7; ++c) Rec(c).strName = FormatC("N%d", c);
  // Three records dropped on channel 1 take channels 1 to 3, so the block grows from 3 to 6 rows
  // and N1 moves to channel 4.
  Drop(Fibex("12_Speed", "40") + "\t" + Fibex("Torque", "41") + "\t" + Fibex("Gear", "0x2A"), 1);
  EXPECT_EQ(6, card->m_Table[0].rows);
  EXPECT_EQ("N0", Rec(0).strName);
  EXPECT_EQ("Speed", Rec(1).strName) << "\"12_Speed\" loses its number";
  EXPECT_EQ("40", Rec(1).strMnr) << "and gets the identifier's";
  EXPECT_EQ("Torque", Rec(2).strName);
  EXPECT_EQ("Gear", Rec(3).strName);
  // The number is the identifier in decimal: 0x2A gives 42.
  EXPECT_EQ("42", Rec(3).strMnr);
  EXPECT_EQ("N1", Rec(4).strName) << "the former second row follows them";
  EXPECT_EQ("N2", Rec(5).strName);
  EXPECT_EQ("N3", Rec(6).strName);
  EXPECT_EQ(6, card->m_Table[1].first);
  const CChanDef& s = Rec(1);
  EXPECT_EQ("40", s.strCANId);
  EXPECT_EQ("1", s.strBaseCycle);
  EXPECT_EQ("4", s.strCycleRep);
  EXPECT_EQ("20", s.strCANStartBit);
  EXPECT_EQ("A_UINT16", s.strCANFormat);
  EXPECT_EQ("Little Endian", s.strCANByteOrder);
  EXPECT_EQ("km/h", s.strUnit);
  // A FIBEX text on CAN 2, a CAN text on FlexRay: refused, nothing changes.
  told.Clear();
  // Channel 8 is the CAN 2 row now, as the three inserted rows moved it up from 5.
  Drop(Fibex("X", "1"), 8);
  EXPECT_EQ("FIBEX definition does not match the module.", told.LastText());
  Drop("CAN:\tTyp:X\tCanID:1", 0);
  EXPECT_EQ("CAN definition does not match the module.", told.LastText());
  EXPECT_EQ(6, card->m_Table[0].rows);
  EXPECT_EQ(1, card->m_Table[3].rows);
  // Texts of no kind import nothing.
  Drop("1\tName\tV\t+\t0\t10\t0\t100\n", 0);
  EXPECT_EQ(6, card->m_Table[0].rows);
}

TEST_F(FlexRayCard, NamesFromTheDesignation) {
  // With this flag the name comes from the Bezeichnung field and not from Typ. The leading number
  // and the blanks at the end are cut off.
  g_bImportCANName = true;
  Drop(Fibex("Typ1", "7", "\tBezeichnung:7_Wheel speed  "), 0);
  EXPECT_EQ("Wheel speed", Rec(0).strName);
  EXPECT_EQ("7", Rec(0).strMnr);
  // Row 0 has an identifier by now; the new record goes in before it, so channel 0 is the one just
  // dropped.
  Drop(Fibex("Typ2", "8", "\tBezeichnung:   "), 0);
  EXPECT_TRUE(Rec(0).strName.empty()) << "a designation of blanks names nothing";
}

TEST_F(FlexRayCard, CanDropsFillOverwriteOrInsert) {
  Rows({1, 1, 3, 1, 1});
  // Row 2: a measuring point without an identifier, filled in place.
  Rec(2).strMnr = "5";
  Rec(2).strName = "Kept";
  Rec(2).strUnit = "bar";
  // Row 3: a signal; row 4: a signal.
  Signal(3, "100");
  Signal(4, "101");
  const std::string record =
      "CAN:\tTyp:Oil\tEinheit:degC\tCanID:300\tCANStartBit:8\t"
      "CANWortLaenge:8\tCANFormat:Signed Intel\tCANFaktor:0.5\t"
      "CANOffset:10";
  Drop(record, 2);
  EXPECT_EQ(3, card->m_Table[2].rows) << "mode 1 inserts nothing";
  EXPECT_EQ("Kept", Rec(2).strName);
  EXPECT_EQ("bar", Rec(2).strUnit);
  EXPECT_EQ("300", Rec(2).strCANId);
  EXPECT_EQ("300", Rec(2).strMnr);
  // Signed 8 bits with factor 0.5 and offset 10: -128 * 0.5 + 10 = -54. The upper end is the whole
  // number 74, where raw 127 alone would give 73.5.
  EXPECT_EQ("-54", Rec(2).strCANVon) << "the range follows from the scaling";
  EXPECT_EQ("74", Rec(2).strCANBis);
  // An identifier: Yes overwrites, No inserts.
  told.AnswerNext(true);
  Drop(record, 3);
  EXPECT_EQ(3, card->m_Table[2].rows);
  EXPECT_EQ("Oil", Rec(3).strName);
  EXPECT_EQ("degC", Rec(3).strUnit);
  told.AnswerNext(false);
  // Both records go in before S4, which moves from channel 4 to 6.
  Drop(record + "\t" + record, 4);
  EXPECT_EQ(5, card->m_Table[2].rows) << "two records inserted";
  EXPECT_EQ("Oil", Rec(4).strName);
  EXPECT_EQ("Oil", Rec(5).strName);
  EXPECT_EQ("S4", Rec(6).strName);
  EXPECT_EQ("300.00", Rec(3).strMnr) << "a unique number for the same identifier";
  EXPECT_EQ("300.01", Rec(4).strMnr);
  EXPECT_EQ("300.02", Rec(5).strMnr);
  int asked = 0;
  for (const CCardMessage& m : told.All())
    if (m.kind == CCardMessage::kQuestion) ++asked;
  // One question for the record dropped on channel 3 and two for the pair dropped on channel 4;
  // the row without an identifier was filled without asking.
  EXPECT_EQ(3, asked) << "asked for the rows that have an identifier";
}

TEST_F(FlexRayCard, ADropEndsAtRow127OfItsBlock) {
  std::string text;
  for (int i = 0; i < 200; ++i)
    text += (i ? "\t" : "") + Fibex(FormatC("S%d", i), FormatC("%d", i));
  Drop(text, 0);
  // Of the 200 records those for rows 0 to 127 go in, and the empty row that was dropped on ends
  // up behind them as row 128.
  EXPECT_EQ(129, card->m_Table[0].rows) << "128 records and the row dropped on";
  EXPECT_EQ("S127", Rec(127).strName);
  EXPECT_EQ("", Rec(128).strName);
}

TEST_F(FlexRayCard, PreparationFillsTheTables) {
  Rows({2, 1, 1, 1, 1});
  Signal(0, "40", "12+8", "12");
  Rec(0).strBaseCycle = "1";
  Rec(0).strCycleRep = "4";
  Rec(0).strCANFormat = "A_INT16";
  Rec(0).strCANByteOrder = "Big Endian";
  Rec(0).strCANFaktor = "0.25";
  Rec(0).strCANOffset = "-3";
  Signal(1, "41", "0", "32");
  Rec(1).strCANFormat = "A_UINT32";
  Rec(1).strCANByteOrder = "Little Endian";
  Signal(3, "0x100", "8", "8");
  Rec(3).strCANFormat = "Unsigned Intel";
  // The record's divider switch makes the common divider, Teiler, apply to this channel: 4 here,
  // so its clock becomes 4 ms.
  Rec(3).bSubClk = true;
  card->Teiler = 4;
  card->ToggleGPS();
  Rec(card->m_nFirstGpsChannel).bEin = true;
  Rec(card->m_nFirstGpsChannel + 3).bEin = true;
  card->SetClock("1", "msec", "", false, false);
  ASSERT_TRUE(Prepare()) << message;
  ASSERT_EQ(5, g_Acq.nAcqChannels);
  // A 32-bit signal takes two 16-bit words in the frame and so does latitude; the others take one.
  EXPECT_EQ(7, g_Acq.nWordsPerFrame) << "1 + 2 + 1 + 2 (latitude) + 1";
  EXPECT_TRUE(g_Acq.bBusFlag);
  EXPECT_EQ(0, g_Acq.nBusWords);
  EXPECT_EQ(0, g_Acq.Chan[0].Kind);
  EXPECT_FALSE(g_Acq.Chan[0].Unsigned);
  EXPECT_DOUBLE_EQ(0.25, g_Acq.Chan[0].Gain);
  EXPECT_DOUBLE_EQ(-3.0, g_Acq.Chan[0].Offset);
  EXPECT_EQ(3, g_Acq.Chan[1].Kind);
  EXPECT_TRUE(g_Acq.Chan[1].Unsigned);
  EXPECT_EQ(4, g_Acq.Chan[2].Divider);
  EXPECT_EQ(3, g_Acq.Chan[3].Kind) << "latitude";
  EXPECT_EQ(0, g_Acq.Chan[4].Kind) << "speed";
  EXPECT_DOUBLE_EQ(0.1, g_Acq.Chan[4].Gain);
  EXPECT_EQ(20, card->m_ChanInfo[0].nCANStartBit);
  // A_INT16 with Big Endian becomes 3, the signed Motorola layout. The start bit 12+8 = 20 gives
  // byte 2 and shift 4, checked in the descriptor below.
  EXPECT_EQ(3, card->m_ChanInfo[0].nCANFormat);
  EXPECT_EQ(1, card->m_ChanInfo[0].nExtra[0]);
  EXPECT_EQ(4, card->m_ChanInfo[0].nExtra[1]);
  // The prepared tables count only the channels that are on: index 2 is card channel 3, because
  // channel 2 is off.
  EXPECT_EQ(0x100, card->m_ChanInfo[2].nCANId);
  EXPECT_EQ(8, card->m_ChanInfo[3].nKind);
  EXPECT_EQ(2, card->m_nFlexRaySignals);
  // The 12-bit signal needs one ring and the 32-bit signal two.
  EXPECT_EQ(3, card->m_nFlexRayRings);
  EXPECT_EQ(1, card->m_nCANSignals);
  EXPECT_EQ(3, card->GetGpsWordCount());
  EXPECT_TRUE(card->m_Gps.bEnable[0]);
  EXPECT_FALSE(card->m_Gps.bEnable[1]);
  EXPECT_TRUE(card->m_Gps.bEnable[3]);
  const BusSignalDescriptor& d = card->GetBusData().FlexRay().Descriptor(0);
  EXPECT_EQ(40u, d.id);
  EXPECT_EQ(2, d.byteIndex);
  EXPECT_EQ(4, d.shift);
  EXPECT_EQ(0xFFFu, d.mask);
  EXPECT_EQ(0, card->GetBusData().FlexRay().Descriptor(1).bus);
  // The link has the channels with their clocks and user ranges.
  ASSERT_EQ(5, KX_GetNrOfChan());
  EXPECT_STREQ("S0", KX_GetChanName(0));
  EXPECT_DOUBLE_EQ(0.004, KX_GetChanClkrate(2));
}

TEST_F(FlexRayCard, PreparationRefusals) {
  card->SetClock("1", "msec", "", false, false);
  ASSERT_FALSE(Prepare());
  EXPECT_EQ("No channels defined.", message);
  // The count is filled in even when the preparation is refused: the five channels of a new card,
  // none of them on.
  EXPECT_EQ(5, count);
  Signal(2, "1");
  // One microsecond is below the shortest interval of 10 microseconds; the 0.2 s further down is 5
  // Hz and too slow.
  card->SetClock("0.000001", "sec", "", false, false);
  ASSERT_FALSE(Prepare());
  EXPECT_EQ("Samplerate to high\nmax:1e-05 sec / 100000 Hz", message);
  card->SetClock("0.2", "sec", "", false, false);
  ASSERT_FALSE(Prepare());
  EXPECT_EQ("Clkrate must be greater as 500 Hz", message);
  card->SetClock("1", "msec", "", false, false);
  g_bVideoRecording = true;
  EXPECT_FALSE(Prepare());
  EXPECT_EQ(0u, message.find("No video clock channel defined."));
  // With the flag off again the same settings must prepare, which shows that the video check alone
  // refused them.
  g_bVideoRecording = false;
  ASSERT_TRUE(Prepare()) << message;

  // Values that do not read, each an error-list line naming its channel.
  Rows({3, 1, 4, 1, 1});
  struct Case {
    int channel;
    const char* id;
    const char* start;
    const char* length;
    const char* format;
    const char* rep;
    const char* word;  // in the error line
  };
  // Channel 1 would need bits 2040 to 2055 of a payload that ends at bit 2047; channel 2 is
  // Motorola and would run down from byte 0 to before it. Channels 0 to 3 are FlexRay rows, 4 and
  // 5 are CAN 1.
  const Case cases[] = {
      {0, "40", "3+x", "8", "Unsigned Intel", "", "start bit"},
      {1, "40", "2040", "16", "Unsigned Intel", "", "256 data bytes"},
      {2, "40", "0", "16", "Signed Motorola", "", "256 data bytes"},
      {3, "40", "0", "8", "Unsigned Intel", "0", "repetition"},
      {4, "zz", "0", "8", "Unsigned Intel", "", "identifier"},
      {5, "1", "0", "40", "Unsigned Intel", "", "between 1 and 32"},
  };
  for (const Case& c : cases) {
    Signal(c.channel, c.id, c.start, c.length);
    Rec(c.channel).strCANFormat = c.format;
    Rec(c.channel).strCycleRep = c.rep;
  }
  EXPECT_FALSE(Prepare());
  // The preparation does not stop at the first bad channel: each of the six gets one line, in
  // channel order.
  ASSERT_EQ(std::size(cases), card->m_ErrorList.size());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string& line = card->m_ErrorList[i];
    EXPECT_EQ(0u, line.find(FormatC("%d,%d,Error:Channel %d", cases[i].channel, cases[i].channel,
                                    cases[i].channel)))
        << line;
    EXPECT_NE(line.find(cases[i].word), std::string::npos) << line;
  }
}

TEST_F(FlexRayCard, MoreSignalsThanRingsAreRefused) {
  Rows({1, 1, 300, 1, 1});
  // Signals of one identifier still need a ring each. Channels 2 to 258 are 257 signals, and the
  // last one, on channel 258, finds no ring left.
  for (int c = 2; c < 2 + 257; ++c) Signal(c, "7");
  card->SetClock("1", "msec", "", false, false);
  EXPECT_FALSE(Prepare());
  ASSERT_EQ(1u, card->m_ErrorList.size());
  EXPECT_EQ(0u, card->m_ErrorList[0].find("258,258,"));
  // A start while measuring is refused before anything is touched.
  EXPECT_FALSE(card->IsRunning());
}

TEST_F(FlexRayCard, BitRateDialogs) {
  TableView view;
  ASSERT_TRUE(view.Create(nullptr, fw::Rect(0, 0, 400, 300), 0));
  card->SetTableView(&view);
  // CAN 3 is the low-speed bus: a stored "1000" stands as the text alone.
  card->CAN3BR = "1000";
  std::vector<std::string> offered;
  std::string shown;
  int selected = 0;
  // The handler is set up before EditCANBitrate, because that call returns only after the dialog
  // has closed.
  qztest::OnNextModalDialog([&](fw::Dialog& dlg) {
    auto* combo = dlg.GetDlgItemAs<fw::ComboBox>(IDC_BUS_BITRATE);
    ASSERT_NE(nullptr, combo);
    for (int i = 0; i < combo->GetCount(); ++i) offered.push_back(combo->GetLBText(i));
    shown = combo->GetWindowText();
    selected = combo->GetCurSel();
    combo->SetCurSel(combo->FindStringExact(-1, "50"));
    dlg.SendMessage(fw::WM_COMMAND, fw::IDOK, 0);
  });
  EXPECT_TRUE(card->EditCANBitrate(2));
  EXPECT_EQ((std::vector<std::string>{"125", "100", "50", "20", "10"}), offered);
  EXPECT_EQ("1000", shown);
  // "1000" is not among the low-speed rates, so the box shows the text while no entry is selected.
  EXPECT_EQ(-1, selected);
  EXPECT_EQ("50", card->CAN3BR);
  // CAN 1: the high-speed rates; Cancel keeps the text.
  offered.clear();
  qztest::OnNextModalDialog([&](fw::Dialog& dlg) {
    auto* combo = dlg.GetDlgItemAs<fw::ComboBox>(IDC_BUS_BITRATE);
    for (int i = 0; combo && i < combo->GetCount(); ++i) offered.push_back(combo->GetLBText(i));
    // -2 stands for a missing box, as -1 already means that nothing is selected.
    selected = combo ? combo->GetCurSel() : -2;
    dlg.EndDialog(fw::IDCANCEL);
  });
  EXPECT_FALSE(card->EditCANBitrate(0));
  EXPECT_EQ((std::vector<std::string>{"1000", "500", "250", "125", "100"}), offered);
  EXPECT_EQ(1, selected) << "the stored 500";
  EXPECT_EQ("500", card->CAN1BR);
  // FlexRay: a rate typed in.
  qztest::OnNextModalDialog([&](fw::Dialog& dlg) {
    // Writes into the box's text instead of choosing an entry; OK takes over what stands there.
    dlg.SetDlgItemText(IDC_BUS_BITRATE, "500");
    dlg.SendMessage(fw::WM_COMMAND, fw::IDOK, 0);
  });
  EXPECT_TRUE(card->EditFlexRayBitrate());
  EXPECT_EQ("500", card->FlxBR);
  view.DestroyWindow();
}

TEST_F(FlexRayCard, TheTimeoutNoticeIsRed) {
  CDlgTimeout notice;
  std::string text, button;
  QImage face;
  qztest::OnNextModalDialog([&](fw::Dialog& dlg) {
    text = dlg.GetDlgItemText(IDC_TIMEOUT_TEXT);
    button = dlg.GetDlgItemText(fw::IDOK);
    // The picture has to be taken here, while the dialog is still open; the OK below ends it.
    face = dlg.Widget()->grab().toImage();
    dlg.SendMessage(fw::WM_COMMAND, fw::IDOK, 0);
  });
  EXPECT_EQ(fw::IDOK, notice.DoModal());
  EXPECT_EQ(0u, text.find("Timeout !!!\n\nData is saved on disk."));
  EXPECT_EQ("Abort Tolvar safely", button);
  ASSERT_FALSE(face.isNull());
  // A point close to the corner shows the background and not the text or the button.
  const QRgb corner = face.pixel(2, 2);
  EXPECT_EQ(255, qRed(corner));
  EXPECT_EQ(0, qGreen(corner));
  EXPECT_EQ(0, qBlue(corner));
}

TEST_F(FlexRayCard, TheHeaderCarriesTheCommentsMarkers) {
  Signal(2, "1");
  card->SetClock("1", "msec", "", false, false);
  ASSERT_TRUE(Prepare()) << message;
  std::tm start{};
  // tm_year counts from 1900 and tm_mon from 0, so 2 is March. With tm_isdst at -1, mktime finds
  // out itself whether daylight saving time applies.
  start.tm_year = 2024 - 1900;
  start.tm_mon = 2;
  start.tm_mday = 9;
  start.tm_hour = 9;
  start.tm_min = 35;
  start.tm_sec = 2;
  start.tm_isdst = -1;
  card->m_tStartTime = std::mktime(&start);
  // As the comment editor stamps: the hour with one digit.
  card->m_strComment =
      "Bench 4\r\nendheader:\r\n"
      "\r\n----------\r\n09.03.2024 9:35:01\r\nbefore the start\r\n"
      "\r\n----------\r\n09.03.2024 9:35:04\r\nvalve open\r\nbeginchannel:\r\n"
      "\r\n----------\r\n09.03.2024 9:35:07\r\nvalve shut\r\n"
      "\r\n----------";
  card->WriteHeader();
  const std::string& h = card->GetHeaderText();
  EXPECT_EQ(0u, h.find("beginheader:\r\ntyp:int16\r\norg:Block"));
  EXPECT_NE(h.find("\r\nstarttime:9.03.2024  9:35:02\r\n"), std::string::npos) << h;
  EXPECT_NE(h.find("\r\nstarttimeUTC:"), std::string::npos);
  EXPECT_NE(h.find("\r\n$MDevice:QZCANFlx\r\n$MVersion:"), std::string::npos);
  // A comment line that begins with a header keyword gets a blank in front, so that a reader
  // looking for the keyword at the start of a line does not end the header there; the count below
  // finds the real one alone.
  EXPECT_NE(h.find("\r\n$Comment:Bench 4\r\n endheader:\r\n"), std::string::npos) << h;
  // Markers are seconds after the start at 9:35:02: 9:35:04 gives 2 and 9:35:07 gives 5. The
  // numbering starts at 0 with the first marker kept.
  EXPECT_NE(h.find("\r\n$Marke0:2:valve open\r\n beginchannel:\r\n\r\n$Marke1:5:valve shut\r\n"),
            std::string::npos)
      << h;
  EXPECT_EQ(h.find("$Marke2"), std::string::npos) << "the marker before the start is skipped";
  EXPECT_EQ(1u, [&] {
    std::size_t n = 0;
    for (std::size_t at = h.find("\nendheader:"); at != std::string::npos;
         at = h.find("\nendheader:", at + 1))
      ++n;
    return n;
  }());
  // Without a comment: no comment line, one device line.
  card->m_strComment.clear();
  // The header is built anew by this call, so nothing of the earlier comment may remain in it.
  card->WriteHeader();
  EXPECT_EQ(card->GetHeaderText().find("$Comment:"), std::string::npos);
  EXPECT_NE(card->GetHeaderText().find("\r\nendheader:\r\nbeginchannel:\r\n"), std::string::npos);
}

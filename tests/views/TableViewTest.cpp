// The channel table in the recorder's window with the demonstration device: a click on the
// switch column, the cell editor moved and committed by Up, Down, Tab and Enter, copy and
// paste of two channels through the channel menu, and dropped channel lists (checked
// before the card takes them).
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <QTest>
#include <tuple>

#include "Card.h"
#include "ChanDef.h"
#include "DragDrop.h"
#include "GridTable.h"
#include "MainFrame.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"
#include "TolvarFormIds.h"
#include "ViewFormDsp.h"
#include "ViewTabelle.h"
#include "ViewsFixture.h"

using viewstest::ViewsApp;

namespace {

class TableTest : public ViewsApp {
protected:
  CChanDef& Row(int r) { return *Card()->GetChanDef(r); }
  // A right click on a cell; the menu answers with choice (0: closed without a choice).
  void RightClick(int column, int row, int choice) {
    const fw::Point p = CellScreenPoint(column, row);
    if (choice) dialogs.ChooseMenuItem(choice);
    static_cast<fw::Wnd*>(Table())->OnContextMenu(Table(), p);
    qztest::ProcessEvents(10);
  }
};

TEST_F(TableTest, SwitchColumnTurnsAChannelOnWithItsDefaults) {
  ASSERT_TRUE(StartApp());
  ASSERT_NE(Table(), nullptr);
  EXPECT_EQ(Text(IDC_MAX_TIME), "No channels defined.");
  ClickCell(1, 3);
  EXPECT_TRUE(Row(3).bEin);
  EXPECT_EQ(Row(3).strName, "Channel  3");
  EXPECT_EQ(Row(3).strUnit, "Volt");
  EXPECT_EQ(Row(3).strVon, "-10.0");
  EXPECT_EQ(Row(3).strBis, "10.0");
  EXPECT_TRUE(Doc()->IsModified());
  // The form took the new channel: a record time instead of "no channels".
  EXPECT_EQ(Text(IDC_MAX_TIME).rfind("Max:", 0), 0u) << Text(IDC_MAX_TIME);
  // A second click switches it off and keeps its name.
  ClickCell(1, 3);
  EXPECT_FALSE(Row(3).bEin);
  EXPECT_EQ(Row(3).strName, "Channel  3");
}

TEST_F(TableTest, EditorKeysMoveAndCommit) {
  ASSERT_TRUE(StartApp());
  ClickCell(3, 0);  // the name cell of row 0
  ASSERT_TRUE(Card()->IsEditing());
  Type("Druck");
  Key(Qt::Key_Down);  // commits, the editor goes to the row below
  EXPECT_EQ(Row(0).strName, "Druck");
  ASSERT_TRUE(Card()->IsEditing());
  Type("Temp");
  Key(Qt::Key_Tab);  // commits, the editor goes to the unit cell
  EXPECT_EQ(Row(1).strName, "Temp");
  Type("bar");
  Key(Qt::Key_Return);  // commits, on to row 2
  EXPECT_EQ(Row(1).strUnit, "bar");
  Type("mbar");
  Key(Qt::Key_Up);  // commits row 2's unit, back to row 1
  EXPECT_EQ(Row(2).strUnit, "mbar");
  Type("X");
  Key(Qt::Key_Escape);  // ends without commit
  EXPECT_FALSE(Card()->IsEditing());
  EXPECT_EQ(Row(1).strUnit, "bar");
  EXPECT_TRUE(Doc()->IsModified());
}

TEST_F(TableTest, CopyAndPasteOfTwoChannels) {
  ASSERT_TRUE(StartApp());
  for (const auto& [r, mnr, name, unit] :
       {std::tuple{0, "7", "Druck", "bar"}, std::tuple{1, "8", "Temp", "C"}}) {
    Row(r).bEin = true;
    Row(r).strMnr = mnr;
    Row(r).strName = name;
    Row(r).strUnit = unit;
  }
  // Channel 0 alone cannot be copied or cut.
  RightClick(3, 0, 0);
  ASSERT_FALSE(dialogs.menus.empty());
  EXPECT_FALSE(dialogs.ItemEnabled(ID_TABLE_COPY));
  EXPECT_FALSE(dialogs.ItemEnabled(ID_TABLE_CUT));
  EXPECT_EQ(Table()->GetMarkedChannel(), -1);  // the marker went with the menu
  // Rows 0 and 1 selected (the selection column), copied, pasted at row 5.
  ClickCell(0, 0);
  ClickCell(0, 1, Qt::ControlModifier);
  ASSERT_TRUE(Card()->IsRowSelected(0) && Card()->IsRowSelected(1));
  RightClick(3, 1, ID_TABLE_COPY);
  EXPECT_TRUE(dialogs.ItemEnabled(ID_TABLE_COPY));
  ASSERT_EQ(CCard::GetClipboardCount(), 2);
  Doc()->SetModifiedFlag(false);
  RightClick(3, 5, ID_TABLE_PASTE);
  EXPECT_EQ(Row(5).strName, "Druck");
  EXPECT_EQ(Row(6).strName, "Temp");
  EXPECT_EQ(Row(6).strUnit, "C");
  EXPECT_TRUE(Row(5).bEin);
  // The pasted rows keep their places and get numbers of their own.
  EXPECT_EQ(Row(5).nIndex, 5);
  EXPECT_EQ(Row(5).strMnr, "7.00");
  EXPECT_EQ(Row(6).strMnr, "8.00");
  EXPECT_TRUE(Doc()->IsModified());
  // Cut of a single row empties it.
  RightClick(3, 6, ID_TABLE_CUT);
  EXPECT_TRUE(Row(6).strName.empty());
  EXPECT_FALSE(Row(6).bEin);
  // Delete asks first: No keeps the rows, Yes clears the selected ones (0 and 1).
  dialogs.Clear();
  dialogs.AnswerNext(fw::IDNO);
  RightClick(3, 5, ID_TABLE_DELETE);
  EXPECT_EQ(dialogs.LastText(), "Delete selected channels?");
  EXPECT_EQ(Row(0).strName, "Druck");
  dialogs.AnswerNext(fw::IDYES);
  RightClick(3, 5, ID_TABLE_DELETE);
  EXPECT_TRUE(Row(0).strName.empty());
  EXPECT_TRUE(Row(1).strName.empty());
  EXPECT_FALSE(Card()->IsRowSelected(0));
  EXPECT_EQ(Row(5).strName, "Druck");
  // Without a selection: the clicked channel.
  dialogs.AnswerNext(fw::IDYES);
  RightClick(3, 5, ID_TABLE_DELETE);
  EXPECT_EQ(dialogs.LastText(), "Delete this channel?");
  EXPECT_TRUE(Row(5).strName.empty());
}

TEST_F(TableTest, CanCardWithoutModulesOffersTheFirstOne) {
  ASSERT_TRUE(StartApp(11));
  auto* can = dynamic_cast<viewstest::CCanDemoCard*>(Card());
  ASSERT_NE(can, nullptr);
  // A window tall enough to show the space below the table (no block there).
  app->GetMainFrame()->MoveWindow(0, 0, 1000, 1000);
  qztest::ProcessEvents(20);
  PaintTable();
  const fw::Rect last = Card()->GetBlock(0)->GetTableRect();
  fw::Point below(5, last.bottom + 5);
  ASSERT_GT(Table()->GetClientRect().bottom, below.y);
  Table()->ClientToScreen(&below);
  static_cast<fw::Wnd*>(Table())->OnContextMenu(Table(), below);
  ASSERT_EQ(dialogs.menus.size(), 1u);
  EXPECT_TRUE(dialogs.ItemEnabled(ID_TABLE_INSERT_MODULE));
  can->m_nModules = 1;
  static_cast<fw::Wnd*>(Table())->OnContextMenu(Table(), below);
  EXPECT_EQ(dialogs.menus.size(), 1u);  // nothing offered outside the blocks
}

TEST_F(TableTest, RowMarkerIsPaintedStateAndGoesExactly) {
  ASSERT_TRUE(StartApp(7));  // a card whose marker is a red name cell
  PaintTable();
  const fw::Rect cell = Card()->GetBlock(0)->GetCellRect(3, 4);
  const QPoint mid((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
  const QImage before = Table()->Widget()->grab().toImage();
  ASSERT_NE(before.pixel(mid), qRgb(255, 0, 0));
  int redShown = 0, redAfterRepaint = 0;
  dialogs.whileMenuShown = [&] {
    EXPECT_EQ(Table()->GetMarkedChannel(), 4);
    Table()->UpdateWindow();
    redShown = Table()->Widget()->grab().toImage().pixel(mid) == qRgb(255, 0, 0);
    // A whole repaint meanwhile keeps it.
    Table()->RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_UPDATENOW | fw::RDW_ERASE);
    redAfterRepaint = Table()->Widget()->grab().toImage().pixel(mid) == qRgb(255, 0, 0);
  };
  RightClick(3, 4, 0);
  EXPECT_TRUE(redShown);
  EXPECT_TRUE(redAfterRepaint);
  // Gone with the menu, and the table is as it was, pixel for pixel.
  Table()->UpdateWindow();
  EXPECT_EQ(Table()->GetMarkedChannel(), -1);
  EXPECT_EQ(Table()->Widget()->grab().toImage(), before);
}

TEST_F(TableTest, DroppedChannelListsAreCheckedFirst) {
  struct Case {
    const char* text;
    bool taken;
    const char* out;     // what the card gets
    const char* reason;  // part of the reason
  };
  const Case cases[] = {
      {"1\tDruck\tbar\n2\tTemp\tC", true, "1\tDruck\tbar\n2\tTemp\tC\n",
       ""},  // last line without LF
      {"1\tA\tV\t+\t-10\t10\t0\t2,5k\r\n", true, "1\tA\tV\t+\t-10\t10\t0\t2,5k\n", ""},
      {"1\tA\tV\t+\t-10\t10\t0\t100\textra\n", true, "1\tA\tV\t+\t-10\t10\t0\t100\n", ""},
      {"1\tA\tV\t+\tabc\n", false, "", "line 1, field 5"},
      {"1\tA\n2\tB\x01\n", false, "", "line 2, field 2: control"},
      {"Modul:\tDIC6B\n", true, "Modul:\tDIC6B\n", ""},
      {"", false, "", "no channels"},
  };
  for (const Case& c : cases) {
    std::string out, reason;
    EXPECT_EQ(CViewTabelle::CheckDroppedText(c.text, out, reason), c.taken) << c.text;
    if (c.taken) {
      EXPECT_EQ(out, c.out) << c.text;
    }
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.text << ": " << reason;
  }
  std::string out, reason;
  EXPECT_FALSE(CViewTabelle::CheckDroppedText("1\t" + std::string(300, 'x') + "\n", out, reason));
  std::string many;
  for (int i = 0; i <= CCard::kMaxChannels; ++i) many += "1\tA\n";
  EXPECT_FALSE(CViewTabelle::CheckDroppedText(many, out, reason));
  EXPECT_EQ(reason, "more than 2048 lines");

  // Dropped onto row 30 of the 32: two lines fill rows 30 and 31, the third has no row.
  ASSERT_TRUE(StartApp());
  PaintTable();
  const fw::Rect cell = Card()->GetBlock(0)->GetCellRect(3, 30);
  Table()->ScrollToPosition(fw::Point(0, 0));
  fw::DataObject good;
  good.SetText("30\tP30\tbar\n31\tP31\tmbar\n32\tP32\tV");
  fw::Point at((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
  Card()->SetScrollOffset(fw::Point(0, 0));
  EXPECT_NE(fw::DeliverDrop(Table(), good, at, fw::DROPEFFECT_COPY), fw::DROPEFFECT_NONE);
  EXPECT_EQ(Row(30).strName, "P30");
  EXPECT_EQ(Row(31).strUnit, "mbar");
  EXPECT_TRUE(Doc()->IsModified());
  // A bad list changes nothing and says why.
  dialogs.Clear();
  fw::DataObject bad;
  bad.SetText("1\tX\tV\t+\t-10\tten\n");
  EXPECT_EQ(fw::DeliverDrop(Table(), bad, at, fw::DROPEFFECT_COPY), fw::DROPEFFECT_NONE);
  EXPECT_EQ(Row(30).strName, "P30");
  ASSERT_EQ(dialogs.MessageBoxCount(), 1u);
  EXPECT_NE(dialogs.LastText().find("line 1, field 6: \"ten\" is no number"), std::string::npos)
      << dialogs.LastText();
}

TEST_F(TableTest, KeyedTextsPassToTheCardWithTheirOwnChecks) {
  struct Case {
    std::string text;
    bool taken;
    const char* reason;  // part of the reason
  };
  const std::string blanks = "MSL: Mnr:1 Name:" + std::string(200, 'n') + " Einheit:" +
                             std::string(200, 'u');  // words of 255 at most, a long line
  const Case cases[] = {
      // The channel-list rules would refuse these (field 5 is no number): keyed, they pass.
      {"MSL:\tMnr:12\tName:Druck\tEinheit:bar\tPol:+\tBereichSollVon:0\tBereichSollBis:10\n",
       true, ""},
      {"SEN:\tTyp:PT100\r\nSEN:\tSeriennr:7\r\n", true, ""},
      {"CAN:\tBezeichnung:" + std::string(243, 'x') + "\tCanID:0x100", true, ""},
      {"FIBEX:\tName:Speed", true, ""},
      {blanks, true, ""},
      {"CAN:\tBezeichnung:" + std::string(244, 'x'), false, "line 1, word 2: longer than 255"},
      {"CAN:\tCanID:1\nCAN:\tTyp:A\x01\n", false, "line 2, word 2: control character"},
      {std::string("MSL:\tName:a\0b", 13), false, "zero byte"},
      // Only the first word decides: "MSL:x" and "msl:" are channel lists.
      {"MSL:x\tA\tV\t+\tabc\n", false, "field 5"},
      {"msl:\tA\tV\t+\tabc\n", false, "field 5"},
  };
  for (const Case& c : cases) {
    std::string out, reason;
    EXPECT_EQ(CViewTabelle::CheckDroppedText(c.text, out, reason), c.taken) << c.text;
    if (c.taken) {
      EXPECT_EQ(out, c.text);
    }
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.text << ": " << reason;
  }
  std::string out, reason;
  EXPECT_FALSE(CViewTabelle::CheckKeyedText(
      "CAN:\t" + std::string(CViewTabelle::kMaxDropChars, 'a'), out, reason));

  // A card family without keyed texts leaves its rows alone (the base's row filling would
  // have written "MSL:" as a measuring-point number).
  ASSERT_TRUE(StartApp());
  PaintTable();
  const fw::Rect cell = Card()->GetBlock(0)->GetCellRect(3, 2);
  Card()->SetScrollOffset(fw::Point(0, 0));
  fw::DataObject keyed;
  keyed.SetText("MSL:\tMnr:12\tName:Druck\n");
  const fw::Point at((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
  EXPECT_NE(fw::DeliverDrop(Table(), keyed, at, fw::DROPEFFECT_COPY), fw::DROPEFFECT_NONE);
  EXPECT_EQ(Row(2).strMnr, "");
  EXPECT_EQ(Row(2).strName, "");
  EXPECT_EQ(dialogs.MessageBoxCount(), 0u);
}

}  // namespace

// The card's table services on the real grid: stacked blocks, hit tests, the cell
// cursor and editor, selection, the channel clipboard and text insertion.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Dc.h"
#include "GridCellEditor.h"
#include "GridTable.h"
#include "QtTestSupport.h"
#include "RecorderGlobals.h"
#include "TestCard.h"
#include "Wnd.h"

namespace {

// Two blocks of four rows: channels 0..3 and 4..7.
void TwoBlocks(CTestCard& card) {
  card.SetModuleCount(2);
  for (int m = 0; m < 2; ++m) {
    CGridTable* b = card.GetBlock(m);
    b->SetCaption(m ? "B" : "A");
    // The widths add up to 780, the table width expected below. Column 1 starts at 40, column 3 at
    // 100 and column 12, the divider, at 720; the test points depend on these edges, so changing a
    // width moves cells away from them.
    const unsigned widths[] = {40, 30, 30, 120, 60, 80, 60, 60, 60, 60, 60, 60, 60};
    for (unsigned w : widths) b->AddColumn("t", w, 0);
    b->SetRowCount(4);
    // The row map ties a block's row to a channel of the whole card: row 2 of block 1 gets 1 * 4 +
    // 2 = 6. Hit tests and ChannelToModule have to agree on it.
    for (int r = 0; r < 4; ++r) b->m_RowMap[static_cast<std::size_t>(r)] = m * 4 + r;
  }
}

TEST(CardTable, BlocksStackAndMapPointsToChannels) {
  CTestCard card;
  TwoBlocks(card);
  card.m_Records[1].bEin = true;
  card.m_Records[5].bEin = true;
  card.m_Records[5].bSubClk = true;
  card.m_Records[6].strVon = "0";
  card.m_Records[6].strBis = "1";
  card.Teiler = 3;
  fw::Bitmap bmp;
  ASSERT_TRUE(bmp.CreateBitmap(900, 200));
  {
    fw::Dc dc(bmp);
    card.DrawTable(&dc, fw::Point(0, 0), -1, 0);
  }
  // A block counts its four channels plus a caption and a title line, so 6 lines, and 12 for both.
  // At 15 pixels a line one block is 90 pixels high, which is where the second begins.
  EXPECT_EQ(card.GetRowCount(-1), 12);
  EXPECT_EQ(card.GetRowCount(1), 6);
  EXPECT_EQ(card.GetChannelCount(), 8);
  EXPECT_EQ(card.GetTableWidth(-1), 780);
  // The acquisition position counts switched-on channels: channel 1 is the first, channel 5 the
  // second, and channel 0, being off, gets -1.
  EXPECT_EQ(card.AcqPosMap(0), -1);
  EXPECT_EQ(card.AcqPosMap(1), 0);
  EXPECT_EQ(card.AcqPosMap(5), 1);

  int column = 0, row = 0, channel = 0, module = 0;
  // Second block: 90 pixels below the first; its data starts under caption and titles.
  ASSERT_TRUE(card.HitTest(fw::Point(150, 90 + 30 + 2 * 15 + 5), column, row, channel, module));
  // y = 155 lies 65 pixels into the second block; less 30 for caption and titles that is 35, and
  // 35 / 15 gives row 2. x = 150 lies between 100 and 220, the edges of column 3.
  EXPECT_EQ(column, 3);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(channel, 6);
  EXPECT_EQ(module, 1);
  // x = 100 is 40 + 30 + 30, exactly the line between columns 2 and 3, while y = 37 is well inside
  // row 0. So the edge alone has to cause the miss.
  EXPECT_FALSE(card.HitTest(fw::Point(100, 37), column, row, channel, module))
      << "a column edge hits no cell";
  EXPECT_FALSE(card.HitTest(fw::Point(150, 10), column, row, channel, module))
      << "the caption is no cell";
  card.ChannelToModule(6, module, row);
  EXPECT_EQ(module, 1);
  EXPECT_EQ(row, 2);
  card.ChannelToModule(42, module, row);
  EXPECT_EQ(module, -1);
  ASSERT_TRUE(card.ModuleFromPoint(fw::Point(10, 100), module));
  EXPECT_EQ(module, 1);
  card.SetScrollOffset(fw::Point(0, 90));
  ASSERT_TRUE(card.HitTest(fw::Point(150, 30 + 2 * 15 + 5), column, row, channel, module));
  EXPECT_EQ(channel, 6) << "hit tests follow the view's scroll position";

  // The divider cells: red "1:3" for the sub-clocked row, green "1:1" for rows with a
  // range or switched on, nothing for the others.
  const QImage image = bmp.GetImage();
  // Rows 1 to 3 of block 1 are channels 5, 6 and 7. The picture was painted before the scroll
  // offset was set, so the cell rectangles must not move with the scrolling.
  const fw::Rect r5 = card.GetBlock(1)->GetCellRect(12, 1);
  const fw::Rect r6 = card.GetBlock(1)->GetCellRect(12, 2);
  const fw::Rect r7 = card.GetBlock(1)->GetCellRect(12, 3);
  EXPECT_GT(qztest::CountColor(image, r5, fw::RGB(255, 0, 0), 90), 5);
  EXPECT_EQ(qztest::CountColor(image, r5, fw::RGB(0, 128, 0), 90), 0);
  EXPECT_GT(qztest::CountColor(image, r6, fw::RGB(0, 128, 0), 90), 5);
  EXPECT_EQ(qztest::CountColor(image, r6, fw::RGB(255, 0, 0), 90), 0);
  EXPECT_EQ(qztest::CountColor(image, r7, fw::RGB(0, 128, 0), 90), 0);
  EXPECT_EQ(qztest::CountColor(image, r7, fw::RGB(255, 0, 0), 90), 0);
  // The row of a switched-on channel: the test card fills its switch cell green.
  EXPECT_GT(qztest::CountColor(image, card.GetBlock(0)->GetCellRect(1, 1), fw::RGB(0, 192, 0)),
            100);
}

TEST(CardTable, TheCellCursorStopsAtTheEdges) {
  CTestCard card;
  // SetCurrentCell takes the row first, then the column. Column 9 is the last the cursor reaches
  // and column 2 the first; a step beyond either leaves the column as it is instead of wrapping.
  card.SetCurrentCell(0, 9);
  card.CursorRight();
  EXPECT_EQ(card.CurrentColumn(), 9);
  card.SetCurrentCell(0, 2);
  card.CursorLeft();
  EXPECT_EQ(card.CurrentColumn(), 2);
  card.CursorUp();
  EXPECT_EQ(card.CurrentRow(), 0);
  card.SetCurrentCell(CTestCard::kRows - 1, 3);
  card.CursorDown();
  EXPECT_EQ(card.CurrentRow(), CTestCard::kRows - 1);
  card.SetCurrentCell(3, 4);
  card.CursorDown();
  card.CursorRight();
  EXPECT_EQ(card.CurrentRow(), 4);
  EXPECT_EQ(card.CurrentColumn(), 5);
}

TEST(CardTable, SelectionByPlainControlAndShiftClicks) {
  CTestCard card;
  std::vector<int> rows;
  card.ToggleChannelSelection(2, 0);
  EXPECT_EQ(card.GetSelectedChannels(rows), 1);
  card.ToggleChannelSelection(2, 0);
  EXPECT_EQ(card.GetSelectedChannels(rows), 0) << "a plain click on a selected row clears it";
  card.ToggleChannelSelection(2, 0);
  card.ToggleChannelSelection(0, fw::MK_CONTROL);
  card.ToggleChannelSelection(7, fw::MK_CONTROL);
  card.GetSelectedChannels(rows);
  EXPECT_EQ(rows, (std::vector<int>{0, 2, 7}));
  card.ToggleChannelSelection(7, fw::MK_CONTROL);
  // Rows 0 and 2 are still selected here, as the control click took 7 out again. The range begins
  // at row 2, not at 7, the row clicked last, and row 0 drops out.
  card.ToggleChannelSelection(5, fw::MK_SHIFT);
  card.GetSelectedChannels(rows);
  EXPECT_EQ(rows, (std::vector<int>{2, 3, 4, 5})) << "from the anchor; rows above cleared";
  bool found = false;
  EXPECT_EQ(card.IsChannelSelected(rows, 4, found), 4);
  EXPECT_TRUE(found);
  card.IsChannelSelected(rows, 6, found);
  EXPECT_FALSE(found);
}

TEST(CardTable, PastedRowsGetNumbersNoOtherRowHas) {
  CTestCard card;
  const char* numbers[] = {"7", "7.00", "7.03", "8", "", "", "", ""};
  for (int r = 0; r < CTestCard::kRows; ++r) card.m_Records[r].strMnr = numbers[r];
  // The suffix is one above the highest in use: 7.03 gives 7.04, although 7.01 and 7.02 are free.
  // A plain "8" alone gives 8.00, and a number that no row has stays plain.
  EXPECT_EQ(card.FormatChannelNumber(7, 5), "7.04");
  EXPECT_EQ(card.FormatChannelNumber(8, 5), "8.00");
  EXPECT_EQ(card.FormatChannelNumber(8, 3), "8") << "the row itself does not count";
  EXPECT_EQ(card.FormatChannelNumber(9, 5), "9");
  card.m_Records[6].strMnr = "70";
  EXPECT_EQ(card.FormatChannelNumber(70, 5), "70.00");

  // Three records pasted at the second-last row: two fit.
  for (int r = 1; r <= 3; ++r) {
    card.ToggleChannelSelection(r, fw::MK_CONTROL);
    card.m_Records[r].strName = "copy" + std::to_string(r);
  }
  // Row 0 is not selected, yet the copy takes the three selected rows. CutChannels below differs:
  // for a row outside the selection it takes that row alone.
  card.CopyChannels(0);
  ASSERT_EQ(CCard::GetClipboardCount(), 3);
  card.PasteChannels(6);
  EXPECT_EQ(card.m_Records[6].strName, "copy1");
  EXPECT_EQ(card.m_Records[7].strName, "copy2");
  // The two copies carry 7.00 and 7.03, both of number 7. Row 6 becomes 7.04, and as that already
  // counts for the next row, row 7 becomes 7.05.
  EXPECT_EQ(card.m_Records[6].strMnr, "7.04");
  EXPECT_EQ(card.m_Records[6].nIndex, 6) << "a pasted row keeps its row number";
  EXPECT_EQ(card.m_Records[7].strMnr, "7.05");

  // Cut: the selected rows when the row is among them, else the row alone.
  card.CutChannels(5);
  EXPECT_EQ(CCard::GetClipboardCount(), 1);
  EXPECT_EQ(card.m_Records[2].strName, "copy2");
  card.CutChannels(2);
  EXPECT_EQ(CCard::GetClipboardCount(), 3);
  EXPECT_TRUE(card.m_Records[2].strName.empty());
  EXPECT_EQ(card.m_Records[2].nIndex, 2);
  EXPECT_EQ(CCard::GetClipboardRecord(1).strName, "copy2");
}

TEST(CardTable, ChannelTextFillsRowsLineByLine) {
  CTestCard card;
  card.m_Records[3].strUnit = "kept";
  // Tabs separate the fields; the sixth goes to strBisUe and the eighth to strBis. The second line
  // has two fields, so the other texts of row 3 must stay. A line may end in CR LF or LF.
  card.InsertChannelText("11\tA\tV\t+\t-5\t5\t0\t50\r\n12\tB\n13\tC", 2);
  EXPECT_EQ(card.m_Records[2].strMnr, "11");
  EXPECT_EQ(card.m_Records[2].strBisUe, "5");
  EXPECT_EQ(card.m_Records[2].strBis, "50");
  EXPECT_EQ(card.m_Records[3].strName, "B");
  EXPECT_EQ(card.m_Records[3].strUnit, "kept");
  EXPECT_TRUE(card.m_Records[4].strName.empty()) << "a line without line feed fills nothing";
  card.InsertChannelText("21\tX\n22\tY\n", CTestCard::kRows - 1);
  EXPECT_EQ(card.m_Records[7].strName, "X") << "it stops after the last row";
}

class TableView : public fw::Wnd {};

TEST(CardTable, CellEditsCommitThroughTheTableView) {
  TableView view;
  ASSERT_TRUE(view.Create(nullptr, fw::Rect(0, 0, 900, 300), 0));
  int modified = 0;
  view.MapMessage(WM_MODIFIED, [&](fw::WParam, fw::LParam) -> fw::LResult {
    ++modified;
    return 0;
  });
  CTestCard card;
  {
    fw::ClientDc dc(&view);
    card.DrawTable(&dc, fw::Point(0, 0), -1, 0);
  }
  card.TableClick(0, fw::Point(150, 30 + 5), &view);  // Name of row 0
  ASSERT_NE(card.Editor(), nullptr);
  ASSERT_TRUE(card.Editor()->IsOpen());
  card.Editor()->GetControl()->SetWindowText("Neu");
  // The editor is fetched from the card again after each command, because a command can close it:
  // after Enter there is one for the next row, after Esc Editor() is null.
  card.TableCommand(1, &view);  // Enter: commit and down
  EXPECT_EQ(card.m_Records[0].strName, "Neu");
  EXPECT_EQ(modified, 1);
  EXPECT_EQ(card.m_nCommits, 1);
  EXPECT_EQ(card.CurrentRow(), 1);
  ASSERT_NE(card.Editor(), nullptr);
  EXPECT_TRUE(card.Editor()->IsOpen()) << "the next row's cell is edited";
  card.Editor()->GetControl()->SetWindowText("verworfen");
  card.TableCommand(7, &view);  // Esc
  EXPECT_TRUE(card.m_Records[1].strName.empty());
  EXPECT_EQ(card.Editor(), nullptr);
  EXPECT_EQ(modified, 1);

  card.TableClick(0, fw::Point(50, 30 + 15 + 5), &view);  // switch of row 1
  EXPECT_TRUE(card.m_Records[1].bEin);
}

}  // namespace

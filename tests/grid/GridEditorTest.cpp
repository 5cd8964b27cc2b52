// Each editor type opened over a cell of the sample table, typed into, committed with
// Enter and with Tab to the next cell, cancelled with Esc; key filters, choice lists and
// the commit rules. Real widgets on the offscreen platform, keys through QTest.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QListWidget>
#include <QTest>

#include "GridCellEditor.h"
#include "GridCombo.h"
#include "GridEdit.h"
#include "GridListBox.h"
#include "QtTestSupport.h"
#include "Resources.h"
#include "SampleTable.h"

using qztest::SampleTable;
using qztest::SampleTableView;

namespace {

constexpr int kName = 1, kUnit = 2, kFrom = 3, kTo = 4, kCoupling = 5, kFilter = 6, kCanId = 7;

class GridEditor : public ::testing::Test {
protected:
  SampleTable table;
  std::unique_ptr<SampleTableView> view;
  qztest::DialogRecorder rec;

  void SetUp() override {
    fw::SetUiLanguage(fw::Language::English);
    view = std::make_unique<SampleTableView>(table);
    ASSERT_TRUE(view->CreateView());
    view->ShowWindow(fw::SW_SHOW);
    view->Widget()->activateWindow();
    view->UpdateWindow();  // the blocks know their cells after the first paint
    qztest::ProcessEvents();
  }
  void TearDown() override {
    view.reset();
    qztest::ProcessEvents();
    fw::SetUiLanguage(fw::Language::German);
  }

  void OpenAt(int channel, int column) {
    table.m_nCurChannel = channel;
    table.m_nCurColumn = column;
    table.EditCurrentCell(view.get());
    qztest::ProcessEvents();
  }
  fw::Wnd* Ctl() const { return table.m_pEditor ? table.m_pEditor->GetControl() : nullptr; }
  QWidget* W() const { return Ctl() ? Ctl()->Widget() : nullptr; }
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    ASSERT_NE(W(), nullptr);
    QTest::keyClick(W(), key, mods);
    qztest::ProcessEvents();
  }
  void Type(const char* text) {
    ASSERT_NE(W(), nullptr);
    for (const char* p = text; *p; ++p) QTest::keyClick(W(), *p);
    qztest::ProcessEvents();
  }
  std::string Cell(int channel, int column) const {
    return table.m_Cells[static_cast<std::size_t>(channel)][static_cast<std::size_t>(column)];
  }
  // The cell rectangle on the view, as the editor was given it.
  fw::Rect CellRect(int channel, int column) const {
    int block = 0, row = 0;
    table.ChannelToBlock(channel, block, row);
    return table.m_Blocks[static_cast<std::size_t>(block)].GetCellRect(column, row);
  }
};

}  // namespace

TEST_F(GridEditor, TextCellTypedCommittedMovedAndCancelled) {
  OpenAt(0, kName);
  auto* edit = dynamic_cast<CGridEdit*>(Ctl());
  ASSERT_NE(edit, nullptr);
  // Exactly over the cell, one pixel inside; the text selected, the focus in it.
  fw::Rect cell = CellRect(0, kName);
  QRect g = W()->geometry();
  EXPECT_EQ(g.x(), cell.left + 1);
  EXPECT_EQ(g.y(), cell.top + 1);
  EXPECT_EQ(g.width(), cell.Width() - 2);
  EXPECT_EQ(g.height(), cell.Height() - 2);
  EXPECT_EQ(edit->GetDlgCtrlID(), IDC_GRID_EDIT);
  EXPECT_EQ(edit->GetWindowText(), "Kanal 0");
  int s = 0, e = 0;
  edit->GetSel(s, e);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(e, 7);
  EXPECT_EQ(QApplication::focusWidget(), W());

  Type("Temp");  // replaces the selection
  Key(Qt::Key_Return);
  EXPECT_EQ(Cell(0, kName), "Temp");
  EXPECT_EQ(table.m_nChanges, 1);
  EXPECT_EQ(table.m_nCurChannel, 1) << "Enter moves down";
  ASSERT_NE(Ctl(), nullptr);
  EXPECT_EQ(Ctl()->GetWindowText(), "Kanal 1");

  Key(Qt::Key_Tab);
  EXPECT_EQ(table.m_nCurColumn, kUnit) << "Tab moves right";
  EXPECT_EQ(Ctl()->GetWindowText(), "Volt");
  Key(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(table.m_nCurColumn, kName) << "Shift+Tab moves left";
  Key(Qt::Key_Up);
  EXPECT_EQ(table.m_nCurChannel, 0);
  EXPECT_EQ(Ctl()->GetWindowText(), "Temp");
  Key(Qt::Key_Down);
  EXPECT_EQ(table.m_nCurChannel, 1);
  EXPECT_EQ(table.m_nChanges, 1) << "moving without typing changes nothing";

  Type("zzz");
  Key(Qt::Key_Escape);
  EXPECT_EQ(table.m_pEditor, nullptr) << "Esc closes";
  EXPECT_EQ(Cell(1, kName), "Kanal 1") << "and keeps the old text";
  EXPECT_EQ(table.m_Codes, (std::vector<unsigned>{GRID_DOWN, GRID_RIGHT, GRID_LEFT, GRID_UP,
                                                  GRID_DOWN, GRID_ESCAPE}));

  // The keyboard reopens the editor on the view.
  view->SetFocus();
  QTest::keyClick(view->Widget(), Qt::Key_Return);
  ASSERT_NE(Ctl(), nullptr);
  EXPECT_EQ(Ctl()->GetWindowText(), "Kanal 1");
}

TEST_F(GridEditor, HeldShiftKeepsGoingLeft) {
  // Shift held over two Tabs: the second editor never saw the Shift key go down.
  OpenAt(0, kTo);
  QTest::keyPress(W(), Qt::Key_Shift);
  QTest::keyClick(W(), Qt::Key_Tab, Qt::ShiftModifier);
  qztest::ProcessEvents();
  EXPECT_EQ(table.m_nCurColumn, kFrom);
  QWidget* second = W();
  ASSERT_NE(second, nullptr);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier, "\t");
  QApplication::sendEvent(second, &press);
  qztest::ProcessEvents();
  EXPECT_EQ(table.m_nCurColumn, kUnit);
  QTest::keyRelease(W(), Qt::Key_Shift);
}

TEST_F(GridEditor, NumberCellKeyFilter) {
  struct Case {
    const char* typed;
    const char* text;
  } cases[] = {
      {"1k2", "1k"},  // after a prefix letter only backspace
      {"-.", "-"},    // '-' alone admits digits only
      {"-5", "-5"},      {"--", "-"},      {"1e-3", "1e-3"},  // after 'e' a sign
      {"1e-3e", "1e-3"},                                 // once there is an exponent, digits only
      {"2.5.", "2.5"},                                   // a second point is refused
      {"2.5k", "2.5k"},  {"2.5e", "2.5e"}, {".5", "5"},  // no point first
      {"x5", "5"},       {"5x", "5"},      {"1.2.3", "1.23"}, {"1mm", "1m"},
      {"12E4", "12E4"},  {"7M", "7M"},     {"3u", "3u"},      {"1 2", "12"},
  };
  for (const auto& c : cases) {
    table.m_Cells[0][kFrom] = "";
    OpenAt(0, kFrom);
    ASSERT_NE(dynamic_cast<CGridEdit*>(Ctl()), nullptr);
    Type(c.typed);
    EXPECT_EQ(Ctl()->GetWindowText(), c.text) << "typed " << c.typed;
    Key(Qt::Key_Escape);
  }
  // Backspace after a prefix letter; typing over a selection counts as an empty text.
  OpenAt(0, kFrom);
  Type("1k");
  Key(Qt::Key_Backspace);
  EXPECT_EQ(Ctl()->GetWindowText(), "1");
  static_cast<CGridEdit*>(Ctl())->SetSel(0, -1);
  Type("-");
  EXPECT_EQ(Ctl()->GetWindowText(), "-");
  EXPECT_EQ(W()->property("alignment").toInt() & Qt::AlignRight, Qt::AlignRight)
      << "numbers right-aligned";
}

TEST_F(GridEditor, DigitCellTakesDigitsAndXButNoBackspace) {
  table.m_Cells[2][kCanId] = "";
  OpenAt(2, kCanId);
  Type("12ax3");
  EXPECT_EQ(Ctl()->GetWindowText(), "12x3");
  Key(Qt::Key_Backspace);
  EXPECT_EQ(Ctl()->GetWindowText(), "12x3") << "backspace is no character of this type";
  Key(Qt::Key_Home);
  Key(Qt::Key_Delete);
  EXPECT_EQ(Ctl()->GetWindowText(), "2x3") << "the Delete key still works";
  Key(Qt::Key_Return);
  EXPECT_EQ(Cell(2, kCanId), "2x3");
  // Free text takes anything.
  OpenAt(2, kUnit);
  Type("m/s^2 #1");
  EXPECT_EQ(Ctl()->GetWindowText(), "m/s^2 #1");
}

TEST_F(GridEditor, NumberIsCheckedWhenTheCellIsLeft) {
  OpenAt(0, kFrom);
  Type("1e");
  EXPECT_EQ(rec.MessageBoxCount(), 0u) << "nothing is checked while typing";
  Key(Qt::Key_Tab);
  ASSERT_EQ(rec.MessageBoxCount(), 1u);
  EXPECT_EQ(rec.LastText(), "\"1e\"\nPlease enter a number.");
  EXPECT_EQ(Cell(0, kFrom), "-10") << "the half-typed number does not replace the value";
  EXPECT_EQ(table.m_nCurColumn, kTo) << "the cursor moves on";

  // A finished number with a prefix letter, and an empty cell, are taken.
  Type("2k");
  Key(Qt::Key_Return);
  EXPECT_EQ(Cell(0, kTo), "2k");
  OpenAt(0, kFrom);
  Key(Qt::Key_Backspace);
  Key(Qt::Key_Return);
  EXPECT_EQ(Cell(0, kFrom), "");
  EXPECT_EQ(rec.MessageBoxCount(), 1u);

  // Pasted text passes no key filter; it is refused when the cell is left.
  QApplication::clipboard()->setText("abc");
  OpenAt(0, kTo);
  Ctl()->SendCommand(57637);  // Paste
  EXPECT_EQ(Ctl()->GetWindowText(), "abc");
  Key(Qt::Key_Return);
  EXPECT_EQ(Cell(0, kTo), "2k");
  EXPECT_EQ(rec.MessageBoxCount(), 2u);
}

TEST_F(GridEditor, EditCopiesAndPastesAndReportsTheRightButton) {
  OpenAt(3, kName);
  Ctl()->SendCommand(57634);  // Copy of the selected text
  EXPECT_EQ(QApplication::clipboard()->text(), "Kanal 3");
  Ctl()->SetWindowText("");
  Ctl()->SendCommand(57637);
  EXPECT_EQ(Ctl()->GetWindowText(), "Kanal 3");
  QTest::mouseClick(W(), Qt::RightButton, {}, QPoint(5, 5));
  qztest::ProcessEvents();
  if (QWidget* menu = QApplication::activePopupWidget()) menu->close();  // the edit's own menu
  ASSERT_FALSE(table.m_Codes.empty());
  EXPECT_EQ(table.m_Codes.back(), GRID_RBUTTON);
  EXPECT_NE(table.m_pEditor, nullptr) << "code 5 leaves the edit open";
}

TEST_F(GridEditor, ComboPreselectsTheStoredValueItself) {
  struct Case {
    const char* stored;
    const char* shown;
  } cases[] = {
      {"AC", "AC"},  // not "AC+DC", which begins the same
      {"ac", "AC"},  // case is ignored
      {"AC+DC", "AC+DC"}, {"GND", "GND"},
      {"A", "AC+DC"},  // no exact entry: the prefix search after the first entry
      {"", ""},        // an empty cell preselects nothing
      {"xyz", ""},
  };
  for (const auto& c : cases) {
    table.m_Cells[1][kCoupling] = c.stored;
    OpenAt(1, kCoupling);
    auto* combo = dynamic_cast<CGridCombo*>(Ctl());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetCount(), 4);
    EXPECT_EQ(combo->GetWindowText(), c.shown) << "stored " << c.stored;
    int changes = table.m_nChanges;
    Key(Qt::Key_Return);  // commit without a choice
    bool keeps = std::string(c.stored) == c.shown;
    EXPECT_EQ(table.m_nChanges - changes, keeps ? 0 : 1) << c.stored;
    EXPECT_EQ(Cell(1, kCoupling), c.shown);
  }
}

TEST_F(GridEditor, ComboKeysAndTheUsersChoice) {
  OpenAt(1, kCoupling);
  ASSERT_NE(dynamic_cast<CGridCombo*>(Ctl()), nullptr);
  EXPECT_EQ(Ctl()->GetDlgCtrlID(), IDC_GRID_LIST);
  Key(Qt::Key_Escape);
  EXPECT_TRUE(table.m_Codes.empty()) << "Esc gives no code in a drop-down list";
  EXPECT_NE(table.m_pEditor, nullptr);
  Key(Qt::Key_Tab);
  EXPECT_EQ(table.m_nCurColumn, kFilter);
  OpenAt(1, kCoupling);
  Key(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(table.m_nCurColumn, kTo);
  OpenAt(1, kCoupling);
  Key(Qt::Key_Up);
  EXPECT_EQ(table.m_nCurChannel, 0);
  OpenAt(1, kCoupling);
  Key(Qt::Key_Down);
  EXPECT_EQ(table.m_nCurChannel, 2);
  EXPECT_EQ(table.m_Codes, (std::vector<unsigned>{GRID_RIGHT, GRID_LEFT, GRID_UP, GRID_DOWN}));

  // The user's choice is posted; the edit ends with it.
  OpenAt(1, kCoupling);
  auto* box = qobject_cast<QComboBox*>(W());
  ASSERT_NE(box, nullptr);
  box->setCurrentIndex(3);
  emit box->activated(3);
  EXPECT_NE(table.m_pEditor, nullptr) << "posted, not sent";
  ASSERT_TRUE(qztest::WaitUntil([&] { return table.m_pEditor == nullptr; }));
  EXPECT_EQ(table.m_Codes.back(), GRID_SELCHANGE);
  EXPECT_EQ(Cell(1, kCoupling), "GND");
}

TEST_F(GridEditor, ListCellCommitsItsSelectionOrNothing) {
  OpenAt(4, kFilter);
  auto* list = dynamic_cast<CGridListBox*>(Ctl());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCount(), 4);
  EXPECT_EQ(list->GetCurSel(), fw::LB_ERR) << "nothing preselected";
  Key(Qt::Key_Escape);
  EXPECT_TRUE(table.m_Codes.empty()) << "Esc gives no code in a list";
  Key(Qt::Key_Return);
  EXPECT_EQ(Cell(4, kFilter), "") << "no selection commits an empty text";
  EXPECT_EQ(table.m_nChanges, 1) << "which is a change of \"aus\"";

  OpenAt(4, kFilter);
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  EXPECT_EQ(table.m_nCurChannel, 4) << "the arrows move the list's own selection";
  int sel = static_cast<CGridListBox*>(Ctl())->GetCurSel();
  ASSERT_GE(sel, 0);
  std::string chosen = static_cast<CGridListBox*>(Ctl())->GetText(sel);
  Key(Qt::Key_Tab);
  EXPECT_EQ(Cell(4, kFilter), chosen);
  EXPECT_EQ(table.m_nCurColumn, kCanId);
  OpenAt(4, kFilter);
  Key(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(table.m_nCurColumn, kCoupling);
  EXPECT_EQ(table.m_Codes, (std::vector<unsigned>{GRID_DOWN, GRID_RIGHT, GRID_LEFT}));
}

TEST_F(GridEditor, HostRules) {
  std::string target = "a";
  CGridCellEditor ed;
  EXPECT_FALSE(ed.Open(fw::Rect(0, 0, 50, 15), nullptr, &target, "", GRIDCELL_TEXT)) << "no parent";
  EXPECT_FALSE(ed.IsOpen());

  // A choices string without a final carriage return loses its last choice.
  ASSERT_TRUE(ed.Open(fw::Rect(0, 0, 80, 15), view.get(), &target, "x\ry\rz", GRIDCELL_LIST));
  EXPECT_EQ(static_cast<fw::ListBox*>(ed.GetControl())->GetCount(), 2);
  EXPECT_EQ(ed.GetControl()->Widget()->height(), 15 - 2 + 90) << "room for the list below";

  // Closing without commit keeps the target and reports no change.
  EXPECT_FALSE(ed.Close(false));
  EXPECT_EQ(target, "a");
  EXPECT_FALSE(ed.IsOpen());
  EXPECT_FALSE(ed.Close(true)) << "nothing open";

  // A drop-down of type 5 repaints the table when it closes.
  ASSERT_TRUE(
      ed.Open(fw::Rect(0, 0, 80, 15), view.get(), &target, "a\rb\r", GRIDCELL_COMBO_REPAINT));
  view->UpdateWindow();
  fw::Rect dirty;
  EXPECT_FALSE(view->GetUpdateRect(&dirty));
  EXPECT_FALSE(ed.Close(true)) << "\"a\" stays \"a\"";
  EXPECT_TRUE(view->GetUpdateRect(&dirty));

  // An editor still open when its view goes is closed quietly.
  auto late = std::make_unique<CGridCellEditor>();
  ASSERT_TRUE(late->Open(fw::Rect(0, 0, 80, 15), view.get(), &target, "", GRIDCELL_NUMBER));
  view.reset();
  qztest::ProcessEvents();
  EXPECT_FALSE(late->Close(true));
  late.reset();
  EXPECT_EQ(target, "a");
}

TEST_F(GridEditor, ClicksOpenTheCellOrSelectTheRow) {
  fw::Rect cell = CellRect(5, kUnit);
  QTest::mouseClick(view->Widget(), Qt::LeftButton, {}, QPoint(cell.left + 5, cell.top + 5));
  qztest::ProcessEvents();
  ASSERT_NE(Ctl(), nullptr);
  EXPECT_EQ(table.m_nCurChannel, 5);
  EXPECT_EQ(table.m_nCurColumn, kUnit);
  Type("A");
  fw::Rect first = CellRect(7, 0);
  QTest::mouseClick(view->Widget(), Qt::LeftButton, {}, QPoint(first.left + 5, first.top + 5));
  qztest::ProcessEvents();
  EXPECT_EQ(Cell(5, kUnit), "A") << "a click elsewhere commits";
  EXPECT_EQ(table.m_pEditor, nullptr);
  EXPECT_TRUE(table.m_Selected[7]);
  // A click on a column border hits no cell.
  QTest::mouseClick(view->Widget(), Qt::LeftButton, {}, QPoint(cell.left, cell.top + 5));
  qztest::ProcessEvents();
  EXPECT_EQ(table.m_pEditor, nullptr);
}

// Controls as the callers use them: list searches, notifications by id, owner drawing
// and colours, list views, track bars, tooltips.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QSlider>
#include <QTableWidget>
#include <QTest>

#include "Button.h"
#include "ComboBox.h"
#include "DataExchange.h"
#include "Dc.h"
#include "Dialog.h"
#include "Edit.h"
#include "ListBox.h"
#include "ListCtrl.h"
#include "QtTestSupport.h"
#include "Resources.h"
#include "SliderCtrl.h"
#include "Static.h"
#include "TestIds.h"
#include "ToolTipCtrl.h"

using namespace fw;

namespace {

// Visible parent window for the controls. The tests declare it before them, so it is destroyed
// after them. The constructor uses EXPECT_TRUE because a fatal assertion cannot be used there.
struct Host {
  Wnd wnd;
  Host() { EXPECT_TRUE(wnd.Create(nullptr, Rect(0, 0, 400, 300), WS_VISIBLE)); }
};

}  // namespace

TEST(ComboSearch, PrefixSearchStartsAfterTheGivenEntryWrapsAndIgnoresCase) {
  Host h;
  ComboBox cb;
  ASSERT_TRUE(cb.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, Rect(0, 0, 100, 120), &h.wnd, 1));
  // The list is not sorted, so the indices below follow this order. \xC4 and \xE4 are the capital
  // and small form of one letter in the single-byte code page.
  for (const char* s : {"-NONE-", "10 Temp", "1 Drehzahl", "11 temp2", "\xC4nderung"})
    cb.AddString(s);
  EXPECT_EQ(cb.GetCurSel(), CB_ERR) << "adding selects nothing";
  struct Case {
    int startAfter;
    const char* text;
    int found;
  } cases[] = {
      {-1, "1", 1},                            // from the top
      {1, "1", 2},                             // after entry 1
      {3, "1", 1},                             // past the end, on from the top
      {-1, "10 TEMP", 1},                      // case ignored
      {-1, "11 TEMP2", 3}, {-1, "\xE4nd", 4},  // also in the code page's letters
      {-1, "x", CB_ERR},   {0, "-", 0},        // wraps round to the start entry itself
      {-1, "", 0},                             // an empty prefix fits the first entry searched
      {99, "1", 1},                            // a start beyond the list searches it all
  };
  // The search begins one past startAfter. From 3 it looks at entries 4 and 0 before "10 Temp" at
  // 1; from 0, the prefix "-" is found only after 1 to 4 have failed.
  for (const auto& c : cases) EXPECT_EQ(cb.FindString(c.startAfter, c.text), c.found) << c.text;
  // The exact search compares the whole text but still ignores case, so "10" alone does not match
  // "10 Temp".
  EXPECT_EQ(cb.FindStringExact(-1, "10 temp"), 1);
  EXPECT_EQ(cb.FindStringExact(-1, "10"), CB_ERR);
  // The search starts behind entry 1, so "1 Drehzahl" is selected although "10 Temp" also has the
  // prefix.
  EXPECT_EQ(cb.SelectString(1, "1"), 2);
  EXPECT_EQ(cb.GetWindowText(), "1 Drehzahl");
  EXPECT_EQ(cb.SelectString(-1, "zzz"), CB_ERR);
  EXPECT_EQ(cb.GetCurSel(), 2) << "no match leaves the selection";
  // Deleting the selected entry leaves no selection.
  EXPECT_EQ(cb.DeleteString(2), 4);
  // DeleteString returned the 4 entries that remain. The selection must not slide on to the entry
  // that moved up to index 2.
  EXPECT_EQ(cb.GetCurSel(), CB_ERR);
  EXPECT_EQ(cb.GetWindowText(), "");
  EXPECT_EQ(cb.GetLBText(1), "10 Temp");
  // An index past the end gives an empty text or CB_ERR and leaves the list unchanged.
  EXPECT_EQ(cb.GetLBText(9), "");
  EXPECT_EQ(cb.DeleteString(9), CB_ERR);
  cb.SetItemData(1, 77);
  EXPECT_EQ(cb.GetItemData(1), 77u);

  ListBox lb;
  ASSERT_TRUE(lb.Create(WS_CHILD | WS_VISIBLE | LBS_EXTENDEDSEL | LBS_SORT, Rect(0, 150, 100, 250),
                        &h.wnd, 2));
  for (const char* s : {"b", "C", "a"}) lb.AddString(s);
  // Sorting ignores case: a, b, C. Plain byte order would put "C" first. The indices used below
  // are positions after sorting.
  EXPECT_EQ(lb.GetText(0), "a");
  EXPECT_EQ(lb.GetText(2), "C");
  lb.SetSel(0);
  lb.SetSel(2);
  EXPECT_EQ(lb.GetSelItems(), (std::vector<int>{0, 2}));
  // Entry 0 is the last one examined when starting after it, so the search has to wrap and ignore
  // case to find "a".
  EXPECT_EQ(lb.FindString(0, "A"), 0);
}

TEST(ControlNotifications, ParentsGetTheNotificationsOfTheirControlsById) {
  Host h;
  std::vector<std::string> seen;
  // Makes a handler that logs one name. The pointer s is copied, because note's parameter is gone
  // when the handler runs; seen is shared by reference and keeps the order of arrival.
  auto note = [&](const char* s) { return [&seen, s] { seen.push_back(s); }; };
  h.wnd.MapControl(10, EN_CHANGE, note("edit changed"));
  h.wnd.MapControl(10, EN_KILLFOCUS, note("edit lost focus"));
  h.wnd.MapControl(11, CBN_DROPDOWN, note("dropped"));
  h.wnd.MapControl(11, CBN_SELCHANGE, note("selection"));
  h.wnd.MapControl(11, CBN_SETFOCUS, note("combo focus"));
  h.wnd.MapControl(12, BN_CLICKED, note("clicked"));
  Edit e;
  ASSERT_TRUE(e.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, Rect(0, 0, 80, 20), &h.wnd, 10));
  ComboBox cb;
  ASSERT_TRUE(cb.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, Rect(0, 30, 80, 130),
                        &h.wnd, 11));
  Button b;
  ASSERT_TRUE(
      b.Create("Trg.", WS_CHILD | WS_VISIBLE | WS_TABSTOP, Rect(100, 0, 150, 20), &h.wnd, 12));
  // The list can be filled when it drops down, before it shows.
  h.wnd.MapControl(11, CBN_DROPDOWN, [&] {
    seen.push_back("dropped");
    // The handler runs inside ShowDropDown, so the count checked right after that call already
    // includes these entries.
    cb.ResetContent();
    cb.AddString("-NONE-");
    cb.AddString("1 Drehzahl");
  });
  qztest::ProcessEvents();
  e.SetWindowText("0.05");  // program changes count as changes too
  EXPECT_EQ(seen, (std::vector<std::string>{"edit changed"}));
  seen.clear();
  cb.SetCurSel(0);  // a program's selection is no notification
  EXPECT_TRUE(seen.empty());
  e.SetFocus();
  qztest::ProcessEvents();
  cb.SetFocus();
  qztest::ProcessEvents();
  // The edit's loss of focus must arrive before the combo's gain. Focus entering the edit leaves
  // no entry, since no handler is mapped for it.
  EXPECT_EQ(seen, (std::vector<std::string>{"edit lost focus", "combo focus"}));
  seen.clear();
  cb.ShowDropDown(true);
  // One entry although CBN_DROPDOWN was mapped twice for this id: the later handler replaces the
  // earlier one.
  EXPECT_EQ(seen, (std::vector<std::string>{"dropped"}));
  EXPECT_EQ(cb.GetCount(), 2);
  cb.ShowDropDown(false);
  seen.clear();
  // The key goes to the Qt widget as user input, which must notify, in contrast to the silent
  // SetCurSel above.
  QTest::keyClick(cb.Widget(), Qt::Key_Down);  // the user moves the selection
  EXPECT_EQ(seen, (std::vector<std::string>{"selection"}));
  seen.clear();
  QTest::mouseClick(b.Widget(), Qt::LeftButton);
  EXPECT_EQ(seen, (std::vector<std::string>{"clicked"}));
  // Disabled and hidden controls, moved and sized as the caller says.
  b.EnableWindow(false);
  EXPECT_FALSE(b.IsWindowEnabled());
  b.ShowWindow(SW_HIDE);
  EXPECT_FALSE(b.IsWindowVisible());
  b.MoveWindow(10, 200, 60, 25);
  Rect r;
  b.GetWindowRect(&r);
  h.wnd.ScreenToClient(&r);
  // MoveWindow takes width and height while Rect holds edges, so 10 + 60 = 70 and 200 + 25 = 225.
  // GetWindowRect gives screen coordinates, hence the conversion before comparing.
  EXPECT_EQ(r, Rect(10, 200, 70, 225));
}

TEST(ControlKeys, AControlCanTakeKeysOutAndFilterCharacters) {
  // As the grid's cell editor: navigation keys go to the parent; digits and 'x' only.
  class CellEdit : public Edit {
  public:
    std::vector<unsigned> codes;
    // Sees a message before the control handles it. Returning true consumes it, so Tab does not
    // move the focus; other messages take the normal path.
    bool PreTranslateMessage(Msg& m) override {
      if (m.message == WM_KEYDOWN &&
          (m.wParam == VK_RETURN || m.wParam == VK_TAB || m.wParam == VK_UP)) {
        codes.push_back(static_cast<unsigned>(m.wParam));
        return true;
      }
      return Edit::PreTranslateMessage(m);
    }
    // A character is dropped simply by not passing it to the base class, so typing "1a2x" leaves
    // "12x".
    void OnChar(unsigned ch, unsigned rep, unsigned flags) override {
      if ((ch >= '0' && ch <= '9') || ch == 'x') Edit::OnChar(ch, rep, flags);
    }
  };
  Host h;
  CellEdit e;
  ASSERT_TRUE(e.Create(WS_CHILD | WS_VISIBLE | ES_RIGHT, Rect(0, 0, 80, 20), &h.wnd, 1234));
  e.SetFocus();
  qztest::ProcessEvents();
  QTest::keyClicks(e.Widget(), "1a2x");
  EXPECT_EQ(e.GetWindowText(), "12x");
  QTest::keyClick(e.Widget(), Qt::Key_Tab);
  QTest::keyClick(e.Widget(), Qt::Key_Return);
  QTest::keyClick(e.Widget(), Qt::Key_Up);
  EXPECT_EQ(e.codes, (std::vector<unsigned>{VK_TAB, VK_RETURN, VK_UP}));
  EXPECT_EQ(QApplication::focusWidget(), e.Widget()) << "Tab was taken out, the focus stays";
  // Copy and paste as messages on the edit.
  e.SetSel(0, -1);
  // WM_COPY takes the selection, so the whole text is selected first. Emptying the edit afterwards
  // makes sure the final text can only come from the clipboard.
  e.SendMessage(WM_COPY);
  e.SetWindowText("");
  e.SendMessage(WM_PASTE);
  EXPECT_EQ(e.GetWindowText(), "12x");
  // ES_NUMBER refuses what is no digit; a limit stops typing.
  Edit n;
  ASSERT_TRUE(n.Create(WS_CHILD | WS_VISIBLE | ES_NUMBER, Rect(0, 30, 80, 50), &h.wnd, 5));
  n.SetLimitText(3);
  n.SetFocus();
  // '-' and '.' are refused and do not use up the limit of 3, so 1, 2 and 3 get in while 4 and 5
  // are stopped.
  QTest::keyClicks(n.Widget(), "1-2.345");
  EXPECT_EQ(n.GetWindowText(), "123");
  // Multi-line texts use the system's line breaks.
  Edit m;
  ASSERT_TRUE(m.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN, Rect(100, 0, 300, 100),
                       &h.wnd, 1057));
  m.SetWindowText("Kommentar\r\n----------\r\n");
  EXPECT_EQ(m.GetWindowText(), "Kommentar\r\n----------\r\n");
  // A position beyond the end is taken as the end, so ReplaceSel appends there.
  m.SetSel(10000, 10000);
  m.ReplaceSel("x");
  EXPECT_EQ(m.GetWindowText(), "Kommentar\r\n----------\r\nx");
}

namespace {

// A coloured owner-drawn button as the recorder's dialogs use for OK and Cancel.
class ColorButton : public Button {
public:
  ColorRef face = RGB(199, 241, 200);
  int drawn = 0;
  // The order matters: the frame first, then the face 2 pixels inside so that the edge stays
  // visible, then the text. The transparent mode keeps the text from painting a box over the face.
  void DrawItem(DrawItemStruct* dis) override {
    ++drawn;
    Rect r = dis->rcItem;
    dis->dc->DrawFrameControl(
        &r, DFC_BUTTON, DFCS_BUTTONPUSH | ((dis->itemState & ODS_SELECTED) ? DFCS_PUSHED : 0));
    dis->dc->FillSolidRect(Rect(2, 2, r.right - 2, r.bottom - 2), face);
    dis->dc->SetBkMode(TRANSPARENT);
    Rect t = dis->rcItem;
    dis->dc->DrawText(GetWindowText(), &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
};

class DlgRed : public Dialog {
public:
  DlgRed() : Dialog(IDD_TIMEOUT) {}
  ColorButton ok;
  // Ties the member to the dialog's IDOK control, so that drawing reaches ColorButton::DrawItem.
  void DoDataExchange(DataExchange* dx) override { DDX_Control(dx, IDOK, ok); }
  // Answers for the dialog's own surface and for its controls alike; returning true makes the
  // colours count.
  bool OnCtlColor(CtlColor& c) override {
    // The time-out notice: red background and white text everywhere.
    c.background = RGB(255, 0, 0);
    c.text = RGB(255, 255, 255);
    return true;
  }
};

}  // namespace

TEST(ControlPainting, OwnerDrawnButtonsAndColoursFromTheParent) {
  DlgRed d;
  ASSERT_TRUE(d.Create(IDD_TIMEOUT));
  d.ok.SetButtonStyle(BS_OWNERDRAW);
  EXPECT_EQ(d.GetDlgItem(IDOK), &d.ok) << "the member took over the control";
  d.ShowWindow(SW_SHOW);
  qztest::ProcessEvents(10);
  QImage shot = d.Widget()->grab().toImage();
  Rect r;
  d.ok.GetWindowRect(&r);
  d.ScreenToClient(&r);
  EXPECT_GT(d.ok.drawn, 0);
  // 4 pixels in is past the 2-pixel edge and before the centred text, so the face colour shows
  // there.
  EXPECT_EQ(shot.pixel(r.left + 4, r.top + 4), qRgb(199, 241, 200));
  EXPECT_EQ(shot.pixel(2, 2), qRgb(255, 0, 0)) << "the dialog's own background";
  Rect s;
  d.GetDlgItem(IDC_STATIC)->GetWindowRect(&s);
  d.ScreenToClient(&s);
  // The right and bottom edges are exclusive, so this is the last pixel inside the label. It shows
  // that a control, too, takes the parent's colour.
  EXPECT_EQ(shot.pixel(s.right - 1, s.bottom - 1), qRgb(255, 0, 0));
  // A click still reaches the dialog (OnOK ends it).
  QTest::mouseClick(d.ok.Widget(), Qt::LeftButton);
  EXPECT_FALSE(d.IsWindowVisible());
}

TEST(ListViews, ColumnsRowsSelectionClicksAndDrags) {
  Host h;
  ListCtrl lv;
  ASSERT_TRUE(lv.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL, Rect(0, 0, 300, 200),
                        &h.wnd, 1125));
  EXPECT_EQ(lv.InsertColumn(0, "Kanal", LVCFMT_LEFT, 50), 0);
  EXPECT_EQ(lv.InsertColumn(1, "Meldung", LVCFMT_LEFT, 250), 1);
  lv.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  lv.SetTextColor(RGB(255, 0, 0));
  for (int i = 0; i < 3; ++i) {
    // The row index returned by InsertItem is needed to fill the further columns, as an insert
    // sets column 0 only.
    int row = lv.InsertItem(i, std::to_string(i + 1));
    lv.SetItemText(row, 1, "Fehler " + std::to_string(i));
  }
  EXPECT_EQ(lv.GetItemCount(), 3);
  EXPECT_EQ(lv.GetItemText(2, 1), "Fehler 2");
  EXPECT_EQ(lv.GetColumnWidth(0), 50);
  EXPECT_EQ(lv.GetTextColor(), RGB(255, 0, 0));
  EXPECT_TRUE(qobject_cast<QTableWidget*>(lv.Widget())->showGrid());
  // Starting from -1 includes row 0 in the search; -1 as the result means that nothing is
  // selected.
  EXPECT_EQ(lv.GetNextItem(-1, LVNI_SELECTED), -1);
  std::vector<int> clicked, dragged;
  h.wnd.MapNotify(1125, NM_CLICK, [&](NmHdr* n, LResult*) {
    // The header is the start of a larger structure whose type depends on the notification code,
    // so this cast fits NM_CLICK only.
    clicked.push_back(reinterpret_cast<NmItemActivate*>(n)->iItem);
  });
  h.wnd.MapNotify(1125, LVN_BEGINDRAG, [&](NmHdr* n, LResult*) {
    dragged.push_back(reinterpret_cast<NmListView*>(n)->iItem);
  });
  auto* t = qobject_cast<QTableWidget*>(lv.Widget());
  qztest::ProcessEvents();
  QRect cell = t->visualItemRect(t->item(1, 1));
  // The click lands in column 1 and selects the row through LVS_EX_FULLROWSELECT. It goes to the
  // viewport because visualItemRect gives viewport coordinates.
  QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(clicked, (std::vector<int>{1}));
  EXPECT_EQ(lv.GetNextItem(-1, LVNI_SELECTED), 1);
  // A drag from a row is the owner's to run.
  QTest::mousePress(t->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseMove(t->viewport(), cell.center() + QPoint(40, 40));
  QTest::mouseMove(t->viewport(), cell.center() + QPoint(80, 80));
  QTest::mouseRelease(t->viewport(), Qt::LeftButton, {}, cell.center() + QPoint(80, 80));
  // Two moves still report one drag, and with the row where the button went down, not the one
  // under the pointer.
  EXPECT_EQ(dragged, (std::vector<int>{1}));
  lv.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
  // With LVS_SINGLESEL, selecting row 2 drops the selection that the click left on row 1.
  EXPECT_EQ(lv.GetSelectedItems(), (std::vector<int>{2}));
  lv.DeleteAllItems();
  EXPECT_EQ(lv.GetItemCount(), 0);
  // Clearing the rows keeps the columns.
  EXPECT_EQ(lv.GetColumnCount(), 2);
}

TEST(TrackBars, PositionsAndTheReleasedThumb) {
  Host h;
  SliderCtrl s;
  ASSERT_TRUE(s.Create(WS_CHILD | WS_VISIBLE | TBS_AUTOTICKS, Rect(0, 0, 200, 30), &h.wnd, 1062));
  s.SetRange(0, 100);
  s.SetPos(40);
  EXPECT_EQ(s.GetPos(), 40);
  int released = 0;
  h.wnd.MapNotify(1062, NM_RELEASEDCAPTURE, [&](NmHdr*, LResult*) { ++released; });
  auto* q = qobject_cast<QSlider*>(s.Widget());
  // Presses and releases the thumb without mouse coordinates. The count of 1 shows that the
  // release notifies and the press does not.
  q->setSliderDown(true);
  q->setSliderDown(false);
  EXPECT_EQ(released, 1);
}

TEST(ToolTips, LineBreaksAndTheMaximumWidth) {
  Host h;
  Static label;
  ASSERT_TRUE(label.Create("Messfile:", WS_CHILD | WS_VISIBLE, Rect(0, 0, 80, 20), &h.wnd));
  ToolTipCtrl tips;
  ASSERT_TRUE(tips.Create(&h.wnd));
  ASSERT_TRUE(tips.AddTool(&label, "Dateiname\rF\xFChrendes x\n# im Namen"));
  // A lone \r is shown as a line break. This text stays in the code page's bytes, whereas the Qt
  // tool tip holds the same text as Unicode.
  EXPECT_EQ(tips.GetShownText(&label), "Dateiname\nF\xFChrendes x\n# im Namen");
  EXPECT_EQ(label.Widget()->toolTip(), QString::fromUtf8("Dateiname\nFührendes x\n# im Namen"));
  tips.SetMaxTipWidth(60);
  tips.UpdateTipText("eins zwei drei vier f\xFCnf sechs sieben", &label);
  std::string shown = tips.GetShownText(&label);
  // More than one break means at least three lines at a width of 60.
  EXPECT_GT(std::count(shown.begin(), shown.end(), '\n'), 1) << shown;
  tips.Activate(false);
  // Deactivating empties the Qt tool tip but keeps the text, so activating again restores it
  // without another UpdateTipText.
  EXPECT_TRUE(label.Widget()->toolTip().isEmpty());
  tips.Activate(true);
  EXPECT_FALSE(label.Widget()->toolTip().isEmpty());
  // Captions: "&&" shows one '&', a lone '&' marks a mnemonic.
  Static amp;
  ASSERT_TRUE(amp.Create("Modul SN per Drag&&Drop &zuweisen", WS_CHILD | WS_VISIBLE,
                         Rect(0, 30, 200, 50), &h.wnd));
  EXPECT_EQ(qobject_cast<QLabel*>(amp.Widget())->text(),
            QStringLiteral("Modul SN per Drag&Drop zuweisen"));
}

// The time diagram's property sheet applies every value it shows, refuses empty ranges and
// leaves everything as it was on Cancel; the formula box builds a formula from dropped
// channels and the keypad, and the diagram then shows the calculated channel.
#include <cmath>

#include "CalcBox.h"
#include "ComboBox.h"
#include "DiagrammZeit.h"
#include "DlgKanalTabelle.h"
#include "KombiFixture.h"
#include "KombiIds.h"
#include "PropSheetDiagramm.h"
#include "TextArchive.h"
#include "UiDefs.h"

using namespace kombitest;

namespace {

// Holds one time diagram with list channel 0 in it, and Show to work on its property sheet. The
// sheet runs modally, so whatever a test does to it sits in the callback, and the checks on the
// diagram follow once Show has returned.
class Sheet : public Kombi {
protected:
  void SetUp() override {
    Kombi::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so without this check
    // the diagram would be asked for on a half-built fixture.
    if (HasFatalFailure()) return;
    d = dynamic_cast<CDiagrammZeit*>(Diagram({100, 60, 500, 300}, {0}));
    ASSERT_NE(d, nullptr);
  }
  // Runs the sheet of the diagram, drive acting on it while it is up.
  bool Show(std::function<void(fw::PropertySheet&)> drive) {
    // The callback has to be in place before ShowProperties, which does not return until the sheet
    // is closed. The drives therefore end with OnOK or EndDialog.
    qztest::OnNextModalDialog([drive](fw::Dialog& dlg) {
      auto* sheet = dynamic_cast<fw::PropertySheet*>(&dlg);
      ASSERT_NE(sheet, nullptr);
      drive(*sheet);
    });
    // True when OK was accepted, false after Cancel.
    return d->ShowProperties();
  }
  CDiagrammZeit* d = nullptr;
};

void SetText(fw::Dialog* page, int id, const std::string& text) { page->SetDlgItemText(id, text); }

}  // namespace

TEST_F(Sheet, OkAppliesEveryValue) {
  EXPECT_EQ(d->GetKanalPage(0)->m_strYMax, "10000");
  EXPECT_DOUBLE_EQ(d->GetKanalPage(0)->m_dYDiv, 2500) << "a quarter of the range";
  const bool applied = Show([](fw::PropertySheet& sheet) {
    EXPECT_EQ(sheet.GetCaption(), "Time diagram properties");
    // Fatal, because page 1 is used right after: page 0 holds the general settings, page 1 those
    // of the single channel.
    ASSERT_EQ(sheet.GetPageCount(), 2);
    EXPECT_EQ(sheet.GetPage(1)->GetTitle(), "1.01 Zaehler");
    fw::PropertyPage* g = sheet.GetPage(0);
    SetText(g, IDC_ZG_XRANGE, "30");
    g->GetDlgItemAs<fw::ComboBox>(IDC_ZG_UNIT)->SetCurSel(0);
    // The x division is a count, not a width: a range of 30 s in 3 divisions gives the 10 s
    // checked below.
    SetText(g, IDC_ZG_XDIV, "3");
    g->CheckDlgButton(IDC_ZG_VERTICAL, fw::BST_CHECKED);
    g->CheckDlgButton(IDC_ZG_GRID, fw::BST_UNCHECKED);
    // Checks the scroll button and clears the others of the id range, so m_nScroll becomes 1 and
    // the channel leaves scope mode.
    g->CheckRadioButton(IDC_ZG_SCROLL, IDC_ZG_SCOPE, IDC_ZG_SCROLL);
    SetText(g, IDC_ZG_SCROLLRANGE, "20");
    // Legend positions count from 1, the list from 0: entry 3 is stored as position 4. The colour
    // lists below store their index unchanged.
    g->GetDlgItemAs<fw::ComboBox>(IDC_ZG_LEGEND)->SetCurSel(3);
    g->GetDlgItemAs<fw::ComboBox>(IDC_ZG_COLOR_DIAG)->SetCurSel(2);
    // Changing the page makes the current one check its fields first, so success here also means
    // that the general page accepted its values.
    ASSERT_TRUE(sheet.SetActivePage(1));
    fw::PropertyPage* k = sheet.GetPage(1);
    EXPECT_EQ(k->GetDlgItemText(IDC_ZK_MNR), "1.01") << "shown only";
    SetText(k, IDC_ZK_YLOW, " -2 ");
    SetText(k, IDC_ZK_YHIGH, "8");
    // Unlike the x division this is a step in units of the channel, stored as entered.
    SetText(k, IDC_ZK_YDIV, "2");
    SetText(k, IDC_ZK_NAME, "Weg");
    SetText(k, IDC_ZK_UNIT, "mm");
    SetText(k, IDC_ZK_WIDTH, "3");
    SetText(k, IDC_ZK_DIGITS, "2");
    k->CheckDlgButton(IDC_ZK_YAXIS, fw::BST_UNCHECKED);
    k->GetDlgItemAs<fw::ComboBox>(IDC_ZK_COLOR)->SetCurSel(5);
    sheet.OnOK();
  });
  // A fatal assertion inside the callback leaves the callback alone. This one stops the test
  // before it reads values that were not applied.
  ASSERT_TRUE(applied);
  const CPropPageDiagrammZeit1& g = d->GetGeneralPage();
  EXPECT_EQ(g.m_nTimeUnit, 0);
  EXPECT_DOUBLE_EQ(d->GetXRange(), 30.0);
  EXPECT_DOUBLE_EQ(d->GetXDivision(), 10.0);
  EXPECT_TRUE(d->IsVertical());
  EXPECT_FALSE(d->HasGrid());
  EXPECT_EQ(g.m_nScroll, 1);
  EXPECT_FALSE(d->GetKanal(0)->IsScopeMode());
  EXPECT_EQ(g.m_nScrollRange, 20);
  EXPECT_EQ(g.m_nLegendPos, 4);
  EXPECT_EQ(g.m_nColorDiag, 2);
  const CDiagrammKanal& k = *d->GetKanal(0);
  EXPECT_EQ(k.GetYMinText(), "-2") << "blanks go";
  EXPECT_DOUBLE_EQ(k.GetYMax(), 8.0);
  EXPECT_EQ(d->GetKanalLabel(0), "Weg");
  EXPECT_EQ(d->GetKanalUnit(0), "mm");
  EXPECT_EQ(k.GetLineWidth(), 3);
  EXPECT_EQ(k.GetColorIndex(), 5);
  const CPropPageDiagrammZeit* page = d->GetKanalPage(0);
  EXPECT_FALSE(page->m_bYAxis);
  EXPECT_EQ(page->m_nDigits, 2);
  // The number format follows the digits: 2 digits give a precision of .2.
  EXPECT_EQ(page->m_strFormat, "%4.2f");
  EXPECT_DOUBLE_EQ(page->m_dYDiv, 2.0);

  // Minutes: one of range is 60 s.
  Show([](fw::PropertySheet& sheet) {
    // Entry 1 multiplies the range by 60: 1 becomes 60 s, and 6 divisions of it are 10 s each.
    sheet.GetPage(0)->GetDlgItemAs<fw::ComboBox>(IDC_ZG_UNIT)->SetCurSel(1);
    SetText(sheet.GetPage(0), IDC_ZG_XRANGE, "1");
    SetText(sheet.GetPage(0), IDC_ZG_XDIV, "6");
    sheet.OnOK();
  });
  EXPECT_DOUBLE_EQ(d->GetXRange(), 60.0);
  EXPECT_DOUBLE_EQ(d->GetXDivision(), 10.0);
}

TEST_F(Sheet, EmptyRangesAreRefusedAndCancelKeepsTheSettings) {
  // The stored text of the diagram serves as a snapshot, so the comparison at the end covers all
  // stored settings without naming them.
  const std::string before = [this] {
    StringArchive ar;
    d->StoreLoad(ar, true);
    return ar.Text();
  }();
  // Refused values keep the sheet open with a message; then Cancel.
  const bool applied = Show([this](fw::PropertySheet& sheet) {
    fw::PropertyPage* g = sheet.GetPage(0);
    SetText(g, IDC_ZG_XRANGE, "0");
    // Counted beforehand, so that the refused OK is seen to raise exactly one message.
    const std::size_t boxes = drops.MessageBoxCount();
    sheet.OnOK();
    EXPECT_EQ(drops.MessageBoxCount(), boxes + 1);
    EXPECT_EQ(drops.LastText(), "The range must be greater than 0.");
    EXPECT_TRUE(sheet.IsWindowVisible()) << "the sheet stays";
    SetText(g, IDC_ZG_XRANGE, "5");
    // The number of divisions has an upper bound: 51 are refused here, while 5 pass further down.
    SetText(g, IDC_ZG_XDIV, "51");
    sheet.OnOK();
    EXPECT_TRUE(sheet.IsWindowVisible());
    // The general page must be valid again before the change to page 1, or that change would be
    // refused as well.
    SetText(g, IDC_ZG_XDIV, "5");
    ASSERT_TRUE(sheet.SetActivePage(1));
    fw::PropertyPage* k = sheet.GetPage(1);
    SetText(k, IDC_ZK_YLOW, "5");
    SetText(k, IDC_ZK_YHIGH, "5");
    EXPECT_FALSE(sheet.SetActivePage(0)) << "the page keeps a refused value";
    // 5..6 has a span, which leaves the division of 0 as the one reason for the next refusal.
    SetText(k, IDC_ZK_YHIGH, "6");
    SetText(k, IDC_ZK_YDIV, "0");
    EXPECT_FALSE(sheet.SetActivePage(0));
    SetText(k, IDC_ZK_YDIV, "1");
    ASSERT_TRUE(sheet.SetActivePage(0)) << "the pages took 5, 5 and 5..6";
    // Both pages have accepted changed values by now, so Cancel has to keep values from the
    // diagram that had already passed their checks.
    sheet.EndDialog(fw::IDCANCEL);
  });
  EXPECT_FALSE(applied);
  StringArchive after;
  d->StoreLoad(after, true);
  EXPECT_EQ(after.Text(), before);
}

TEST_F(Sheet, TheFormulaBoxBuildsASumFromDropsAndTheKeypad) {
  auto* table = dynamic_cast<CDlgKanalTabelle*>(run->frame().GetKanalTabelle());
  ASSERT_NE(table, nullptr);
  const bool applied = Show([&](fw::PropertySheet& sheet) {
    ASSERT_TRUE(sheet.SetActivePage(1));
    auto* page = dynamic_cast<CPropPageDiagrammZeit*>(sheet.GetPage(1));
    ASSERT_NE(page, nullptr);
    CCalcBox& box = page->m_CalcBox;
    ASSERT_TRUE(box.IsCreated());
    CDlgCalcKeypad* keypad = box.GetKeypad();
    ASSERT_NE(keypad, nullptr) << "the keypad floats beside the box";
    fw::Rect br, kr;
    box.GetWindowRect(&br);
    keypad->GetWindowRect(&kr);
    EXPECT_EQ(kr.left, br.right);
    EXPECT_EQ(kr.top, br.top);

    // The channel key shows the table; two rows dropped onto the box, then "+".
    table->ShowWindow(fw::SW_HIDE);
    keypad->PressKey(IDC_KEY_KANAL);
    EXPECT_TRUE(table->IsWindowVisible());
    for (int r = 0; r < table->List().GetItemCount(); ++r) {
      // The row order need not be the order of the channel list, so the rows are chosen by their
      // list index. Rows of other channels are deselected explicitly; the last argument limits the
      // change to the selection bit.
      const int k = table->Rows()[static_cast<std::size_t>(r)].GetListIndex();
      table->List().SetItemState(r, k <= 1 ? fw::LVIS_SELECTED : 0, fw::LVIS_SELECTED);
    }
    // Target and point must be set before BeginDrag, which carries out the whole drag and returns
    // the effect of the drop.
    drops.target = &box;
    drops.point = {5, 5};
    EXPECT_EQ(table->BeginDrag(-1), fw::DROPEFFECT_LINK);
    keypad->PressKey(IDC_KEY_PLUS);
    // The formula is postfix, one token a line: both operands first, then the operator that joins
    // them.
    EXPECT_EQ(box.GetWindowText(), "[<1.01>]\r\n[<1.02>]\r\n+\r\n");
    sheet.OnOK();
  });
  ASSERT_TRUE(applied);
  const std::vector<std::string> tokens{"[<1.01>]", "[<1.02>]", "+"};
  EXPECT_EQ(d->GetKanalPage(0)->m_CalcBox.m_Tokens, tokens);
  CDiagrammKanal& k = *d->GetKanal(0);
  ASSERT_TRUE(k.GetFormula().IsActive());

  // The diagram shows the sum: 1000 + 2 n for sample n.
  Start();
  for (int i = 0; i < 5; ++i) Feed(100);
  // Started the wrong way round, so values that GetMinMax left untouched would fail the checks
  // below.
  double lo = 1e30, hi = -1e30;
  ASSERT_TRUE(k.GetReducer().GetMinMax(0, lo, hi));
  EXPECT_DOUBLE_EQ(lo, 1000.0);
  // The newest pair may still be open; the channel alone never passes 499.
  EXPECT_GT(hi, 1900.0);
  // Five feeds of 100 give samples 0 to 499, so the largest sum is 1000 + 2 * 499 = 1998.
  EXPECT_LE(hi, 1000.0 + 2 * 499);

  // The formula is part of the page's block and comes back with it.
  StringArchive out;
  d->StoreLoad(out, true);
  // The block ends its lines with a bare line feed, whereas the box's text uses carriage return
  // and line feed.
  EXPECT_NE(out.Text().find("CalcBox:\n[<1.01>]\n[<1.02>]\n+\nEnd:\n"), std::string::npos);
}

// A key whose function needs parameters opens a modal dialog and adds its token after OK. The
// answer to each dialog is therefore registered before the key is pressed.
TEST_F(Sheet, KeysWithParametersAskForThemFirst) {
  Show([&](fw::PropertySheet& sheet) {
    ASSERT_TRUE(sheet.SetActivePage(1));
    CCalcBox& box = dynamic_cast<CPropPageDiagrammZeit*>(sheet.GetPage(1))->m_CalcBox;
    CDlgCalcKeypad* keypad = box.GetKeypad();
    ASSERT_NE(keypad, nullptr);
    box.SetWindowText("");
    qztest::OnNextModalDialog([](fw::Dialog& dlg) {
      ASSERT_NE(dynamic_cast<CDlgButterworth*>(&dlg), nullptr);
      dlg.SetDlgItemText(IDC_PAR_VALUE, "1000000");
      // The token carries the meaning of the entry, not its index: entry 3 comes out as 6.
      dlg.GetDlgItemAs<fw::ComboBox>(IDC_PAR_COMBO)->SetCurSel(3);
      dlg.OnOK();
    });
    keypad->PressKey(IDC_KEY_LP);
    qztest::OnNextModalDialog([](fw::Dialog& dlg) {
      ASSERT_NE(dynamic_cast<CDlgSoundPressure*>(&dlg), nullptr);
      dlg.GetDlgItemAs<fw::ComboBox>(IDC_PAR_COMBO)->SetCurSel(1);
      dlg.GetDlgItemAs<fw::ComboBox>(IDC_PAR_COMBO2)->SetCurSel(1);
      dlg.OnOK();
    });
    keypad->PressKey(IDC_KEY_SPL);
    qztest::OnNextModalDialog([](fw::Dialog& dlg) {
      EXPECT_EQ(dlg.GetWindowText(), "Mean");
      EXPECT_EQ(dlg.GetDlgItemText(IDC_PAR_UNIT), "msec");
      dlg.SetDlgItemText(IDC_PAR_VALUE, "100");
      dlg.OnOK();
    });
    keypad->PressKey(IDC_KEY_MEAN);
    // A cancelled parameter dialog adds nothing, so the expected text has no std line between mean
    // and abs.
    qztest::OnNextModalDialog([](fw::Dialog& dlg) { dlg.EndDialog(fw::IDCANCEL); });
    keypad->PressKey(IDC_KEY_STD);
    // This key takes no parameter and adds its token without a dialog.
    keypad->PressKey(IDC_KEY_ABS);
    EXPECT_EQ(box.GetWindowText(), "lp(1000000,6)\r\nSPL(A,Fast)\r\nmean(100)\r\nabs\r\n");
    sheet.EndDialog(fw::IDCANCEL);
  });
  EXPECT_TRUE(d->GetKanalPage(0)->m_CalcBox.m_Tokens.empty()) << "Cancel";

  // Every code's token text.
  EXPECT_EQ(CCalcBox::TokenText(11, 250), "std(250)");
  // Two choices share one number, the first in steps of 16: 3 * 16 + 2 = 50 reads as C and
  // Impulse.
  EXPECT_EQ(CCalcBox::TokenText(13, 3 * 16 + 2), "SPL(C,Impulse)");
  // The frequency lies in the low 24 bits and the order above them: 50 + 4 * 16777216 = 67108914
  // reads as 50 and 4.
  EXPECT_EQ(CCalcBox::TokenText(18, 50 + 4 * 16777216L), "hp(50,4)");
  EXPECT_EQ(CCalcBox::TokenText(16, 20), "rms(20)");
  // A code without a token gives an empty text.
  EXPECT_EQ(CCalcBox::TokenText(6, 0), "");
}

// The box has no window here; loading and storing work on its tokens alone. Loading starts behind
// the "CalcBox:" line, which storing does write.
TEST(CalcBoxBlock, ReadsToItsEndOrTheEndOfTheText) {
  CCalcBox box;
  // The line after "End:" belongs to the enclosing block and must not become a token.
  StringArchive empty("End:\nYDiv:2\n");
  box.StoreLoad(empty, false);
  EXPECT_TRUE(box.m_Tokens.empty());
  StringArchive open("[:3]\r\n2\r\n/\r\n");
  box.StoreLoad(open, false);
  const std::vector<std::string> tokens{"[:3]", "2", "/"};
  EXPECT_EQ(box.m_Tokens, tokens) << "only the line end is cut";
  StringArchive out;
  box.StoreLoad(out, true);
  EXPECT_EQ(out.Text(), "CalcBox:\n[:3]\n2\n/\nEnd:\n");
}

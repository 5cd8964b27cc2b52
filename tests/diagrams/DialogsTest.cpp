// The diagram dialogs on real widgets: the type list, the channel selection, the y range
// with its Bipolar switch, the colour dialogs.
#include <gtest/gtest.h>

#include <QTimer>

#include "DiagramIds.h"
#include "DlgDefaultColors.h"
#include "DlgDiagrammTyp.h"
#include "DlgYParameter.h"
#include "QtTestSupport.h"
#include "ResourceData.h"
#include "Resources.h"

TEST(DiagramDialogs, TypeListSelectsTheCurrentTypeOrNone) {
  // Type 4 is one of the seven in the list; 9 lies past its end and -1 means no type, and both
  // must leave the list without a selection.
  for (int typ : {4, 9, -1}) {
    CDlgDiagrammTyp d;
    d.m_nTyp = typ;
    // -2 is no answer of the list box, so a callback that never ran cannot pass for "no
    // selection".
    int shown = -2, count = 0;
    // DoModal blocks until the dialog ends, so the timer does its work from inside the dialog's
    // own event loop, when the controls exist.
    QTimer::singleShot(5, [&] {
      auto* list = d.GetDlgItemAs<fw::ListBox>(IDC_TYP_LIST);
      shown = list->GetCurSel();
      count = list->GetCount();
      d.EndDialog(fw::IDCANCEL);
    });
    d.DoModal();
    EXPECT_EQ(count, 7);
    EXPECT_EQ(shown, typ == 4 ? 4 : -1) << typ;
  }
}

TEST(DiagramDialogs, ChannelSelectionGivesAtMost512) {
  CDlgKanalAuswahl d;
  std::vector<std::string> labels;
  for (int i = 0; i < 600; ++i) labels.push_back("Kanal " + std::to_string(i));
  QTimer::singleShot(5, [&] {
    // Index -1 selects every line, as with the Windows list box message. Of the 600 the first 512
    // are kept, 0 to 511.
    d.List().SetSel(-1, true);
    d.OnOK();
  });
  ASSERT_EQ(d.DoModalFor(labels), fw::IDOK);
  ASSERT_EQ(d.m_Selected.size(), 512u);
  EXPECT_EQ(d.m_Selected.front(), 0);
  EXPECT_EQ(d.m_Selected.back(), 511);
}

TEST(DiagramDialogs, BipolarMakesTheLowerLimitTheNegatedUpperOne) {
  qztest::DialogRecorder boxes;
  {
    CDlgYParameter d;
    d.m_strYHigh = "1";
    d.m_strYLow = "0";
    std::string caption;
    QTimer::singleShot(5, [&] {
      caption = d.GetWindowText();
      // The lower field still holds "0"; the switch makes OnOK ignore it and give the negated "5".
      d.SetDlgItemText(IDC_YHIGH, "5");
      d.CheckDlgButton(IDC_BIPOLAR, 1);
      d.OnOK();
    });
    ASSERT_EQ(d.DoModalFor("Druck"), fw::IDOK);
    EXPECT_EQ(caption, fw::LoadString(IDS_KANAL_CAPTION) + "Druck");
    EXPECT_EQ(d.m_strYLow, "-5");
  }
  // The delete button answers 8.
  CDlgYParameter e;
  QTimer::singleShot(5, [&] { e.SendMessage(fw::WM_COMMAND, IDC_DELETE_KANAL, 0); });
  EXPECT_EQ(e.DoModalFor("Druck"), CDlgYParameter::kDeleteKanal);
}

TEST(DiagramDialogs, ColourDialogsChangeWhatTheyShow) {
  qztest::DialogRecorder colours;
  CColorPalette palette;
  CDlgDefaultColors d;
  d.SetFromPalette(palette);
  // The recorder hands out its colours in the order they were queued, so the first goes to the
  // channel and the second to the background.
  colours.ChooseColor(fw::RGB(1, 2, 3));
  colours.ChooseColor(fw::RGB(4, 5, 6));
  QTimer::singleShot(5, [&] {
    d.EditColor(IDC_DEF_KANAL2);
    d.EditColor(IDC_DEF_DIAGBACK);
    EXPECT_EQ(d.Swatch(1).GetColor(), fw::RGB(1, 2, 3));
    EXPECT_TRUE(d.Swatch(1).IsLineSample());
    EXPECT_EQ(d.Swatch(0).GetBackground(), fw::RGB(4, 5, 6))
        << "the line samples are drawn on the new background";
    d.OnOK();
  });
  ASSERT_EQ(d.DoModal(), fw::IDOK);
  d.CopyToPalette(palette);
  EXPECT_EQ(palette.GetColor(1), fw::RGB(1, 2, 3));
  EXPECT_EQ(palette.GetDiagBackColor(), fw::RGB(4, 5, 6));

  CDlgColorPalette p(palette);
  colours.ChooseColor(fw::RGB(7, 8, 9));
  QTimer::singleShot(5, [&] {
    p.EditColor(15);
    p.SendMessage(fw::WM_COMMAND, fw::IDOK, 0);  // Enter does nothing
    EXPECT_TRUE(p.IsWindowVisible());
    p.EndDialog(fw::IDCANCEL);
  });
  // Although the dialog ends with Cancel, the colour stays changed, because this dialog works on
  // the palette it was given. CDlgDefaultColors needs CopyToPalette for that.
  p.DoModal();
  EXPECT_EQ(palette.GetColor(15), fw::RGB(7, 8, 9)) << "changed in place at once";
}

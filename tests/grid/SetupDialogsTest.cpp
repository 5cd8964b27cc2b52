// The device set-up dialogs and the wait window on their real templates (the recorder's
// resources), run modally and driven from a timer as a user would: what they show of the
// values handed in, what OK gives back, and what they refuse.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "Button.h"
#include "ComboBox.h"
#include "DlgBoard.h"
#include "DlgInterface.h"
#include "DlgSetupIds.h"
#include "DlgWaitMessage.h"
#include "QtTestSupport.h"
#include "Resources.h"
#include "UiDefs.h"

namespace {

// Opens each set-up dialog modally, works its controls and then compares the dialog's members with
// what was entered. A test fills the members, and Run queues a callback and blocks in DoModal; the
// callback reads or changes controls through the static helpers and has to end the dialog itself,
// by an accepted OnOK or by EndDialog. A refused OnOK leaves the dialog open and adds one message
// box to boxes, which is how the tests notice it. The wait window is not modal and is tested
// without Run.
class SetupDialogs : public ::testing::Test {
protected:
  void SetUp() override { fw::SetUiLanguage(fw::Language::English); }
  // The language is a global setting that outlives the fixture, so it goes back to German even
  // when an ASSERT has ended the test early.
  void TearDown() override { fw::SetUiLanguage(fw::Language::German); }

  // Runs dlg modally; drive sees it up and ends it.
  static int Run(fw::Dialog& dlg, const std::function<void(fw::Dialog&)>& drive) {
    // The callback must be queued first: DoModal does not return until the dialog has ended.
    qztest::OnNextModalDialog(drive);
    return dlg.DoModal();
  }
  static fw::ComboBox* Combo(fw::Dialog& d, int id) { return d.GetDlgItemAs<fw::ComboBox>(id); }
  static int Checked(fw::Dialog& d, int id) { return d.GetDlgItemAs<fw::Button>(id)->GetCheck(); }
  static void Click(fw::Dialog& d, int id) { d.GetDlgItemAs<fw::Button>(id)->Click(); }
  static std::string Selected(fw::Dialog& d, int id) {
    fw::ComboBox* c = Combo(d, id);
    return c && c->GetCurSel() >= 0 ? c->GetLBText(c->GetCurSel()) : "<none>";
  }

  qztest::DialogRecorder boxes;
};

TEST_F(SetupDialogs, BoardListsSelectTheExactNameFirstAndKeepABoardNoLongerThere) {
  // The doubled \r makes an empty entry, which the split drops: five terminated entries give four
  // names.
  const std::string list = "DT9816-A\rDT9816\rDT9802\r\rDT3010(00)\r";
  EXPECT_EQ(CDlgBoardList::SplitBoardList(list),
            (std::vector<std::string>{"DT9816-A", "DT9816", "DT9802", "DT3010(00)"}));
  const struct {
    std::string stored;
    std::string shown;
    std::string afterOK;
  } cases[] = {
      {"DT9816", "DT9816", "DT9816"},               // exact, although "DT9816-A" comes first
      {"DT30", "DT3010(00)", "DT3010(00)"},         // the first name it begins
      {"DT2801", "DT2801  (not found)", "DT2801"},  // no longer reported: kept
      {"", "<none>", ""},
  };
  // OK writes into the members, so each case starts with a dialog of its own.
  for (const auto& c : cases) {
    CDlgBoardDT dlg;
    dlg.m_strBoardList = list;
    dlg.m_strBoard = c.stored;
    std::string shown;
    EXPECT_EQ(Run(dlg,
                  [&](fw::Dialog& d) {
                    // The selection is copied out before OnOK, while the combo box still exists.
                    // Capturing by reference works because Run returns only after the callback is
                    // done.
                    shown = Selected(d, IDC_SETUP_BOARD);
                    d.OnOK();
                  }),
              fw::IDOK);
    EXPECT_EQ(shown, c.shown) << c.stored;
    // For DT2801 the "(not found)" note is display only and must not reach the stored name.
    EXPECT_EQ(dlg.m_strBoard, c.afterOK) << c.stored;
  }
  // A board chosen by the user is taken; the other dialogs of the family share the list.
  CDlgBoardMC mc;
  mc.m_strBoardList = list;
  mc.m_strBoard = "DT2801";
  EXPECT_EQ(Run(mc,
                [](fw::Dialog& d) {
                  Combo(d, IDC_SETUP_BOARD)->SetCurSel(2);
                  Click(d, IDC_SETUP_CAN_KVASER);
                  d.OnOK();
                }),
            fw::IDOK);
  // A board missing from the list is kept only while it stays selected; choosing another entry
  // replaces it.
  EXPECT_EQ(mc.m_strBoard, "DT9802");
  EXPECT_EQ(mc.m_nCANHardware, 2);
  EXPECT_EQ(mc.m_nVTBS, -1) << "no choice, none";
}

TEST_F(SetupDialogs, ADT9802CannotBeConfirmedWithAUnipolarRange) {
  for (int range = 0; range < 4; ++range) {
    CDlgBoardDT dlg;
    dlg.m_strBoardList = "DT9802\rDT9816\r";
    dlg.m_strBoard = "DT9802";
    dlg.m_nRange = range;
    bool stayed = false;
    const int result = Run(dlg, [&](fw::Dialog& d) {
      // boxes collects over all four ranges, so a refusal is seen as a rise in the count and not
      // as a fixed number.
      const std::size_t before = boxes.MessageBoxCount();
      d.OnOK();
      stayed = boxes.MessageBoxCount() > before;
      if (stayed) {
        // The user picks the other board; the range is fine there.
        Combo(d, IDC_SETUP_BOARD)->SetCurSel(1);
        // This second OK is needed to end the dialog; without it DoModal would not return.
        d.OnOK();
      }
    });
    EXPECT_EQ(result, fw::IDOK);
    const bool unipolar = range == 1 || range == 3;
    EXPECT_EQ(stayed, unipolar) << "range " << range;
    EXPECT_EQ(dlg.m_strBoard, unipolar ? "DT9816" : "DT9802");
  }
  // One box each for ranges 1 and 3; the second OK, with DT9816 selected, adds none.
  ASSERT_EQ(boxes.MessageBoxCount(), 2u);
  EXPECT_EQ(boxes.LastText(), CDlgBoardDT::kUnipolarRefused);
  // The VTBS dialog has no such check.
  CDlgBoardDTVTBS vtbs;
  vtbs.m_strBoardList = "DT9802\r";
  vtbs.m_strBoard = "DT9802";
  vtbs.m_nRange = 1;
  // The single OK has to close the dialog although board and range are the pair refused above.
  EXPECT_EQ(Run(vtbs, [](fw::Dialog& d) { d.OnOK(); }), fw::IDOK);
}

TEST_F(SetupDialogs, InterruptAndAddressOfTheDspAndTbx27Boards) {
  CDlgBoardDSP dsp;
  dsp.m_nInterrupt = 1;  // not in the list: nothing selected, and OK keeps it
  dsp.m_strAddress = "300";
  dsp.m_nRange = 1;
  std::string shown;
  ASSERT_EQ(Run(dsp,
                [&](fw::Dialog& d) {
                  shown = Selected(d, IDC_SETUP_BOARD);
                  // In this dialog IDC_SETUP_BOARD holds the interrupts, not board names.
                  EXPECT_EQ(Combo(d, IDC_SETUP_BOARD)->GetCount(), 14);
                  EXPECT_EQ(Checked(d, IDC_SETUP_RANGE10), fw::BST_UNCHECKED);
                  EXPECT_EQ(Checked(d, IDC_SETUP_RADIO2), fw::BST_CHECKED);
                  d.OnOK();
                }),
            fw::IDOK);
  EXPECT_EQ(shown, "<none>") << "interrupt 1 is not \"10\"";
  EXPECT_EQ(dsp.m_nInterrupt, 1);

  // The same object runs again, starting from the members the first OK left.
  dsp.m_nInterrupt = 10;
  ASSERT_EQ(Run(dsp,
                [&](fw::Dialog& d) {
                  shown = Selected(d, IDC_SETUP_BOARD);
                  Combo(d, IDC_SETUP_BOARD)->SetCurSel(3);
                  d.SetDlgItemText(IDC_SETUP_ADDRESS, "3f0");
                  Click(d, IDC_SETUP_RANGE10);
                  d.OnOK();
                }),
            fw::IDOK);
  EXPECT_EQ(shown, "10");
  // Entry 3 reads 5: the member takes the number in the entry's text, not its index.
  EXPECT_EQ(dsp.m_nInterrupt, 5);
  EXPECT_EQ(dsp.m_strAddress, "3f0");
  EXPECT_EQ(dsp.m_nRange, 0);

  // The TBX27 board's address field takes at most four characters; Cancel leaves the
  // values as they were.
  CDlgBoardTBX27 tbx;
  tbx.m_strAddress = "200";
  std::string typed;
  ASSERT_EQ(Run(tbx,
                [&](fw::Dialog& d) {
                  d.SetDlgItemText(IDC_SETUP_ADDRESS, "12345");
                  // The limit also holds for text set by the program: the fifth character is cut
                  // off.
                  typed = d.GetDlgItemText(IDC_SETUP_ADDRESS);
                  d.EndDialog(fw::IDCANCEL);
                }),
            fw::IDCANCEL);
  EXPECT_EQ(typed, "1234");
  EXPECT_EQ(tbx.m_strAddress, "200");
  EXPECT_EQ(boxes.MessageBoxCount(), 0u);
}

TEST_F(SetupDialogs, MgcInterfaceEnablesTheAddressForTheNetworkOnly) {
  CDlgMGCInterface dlg;
  dlg.m_nInterface = 0;
  dlg.m_nIP[0] = 192;
  ASSERT_EQ(Run(dlg,
                [&](fw::Dialog& d) {
                  EXPECT_FALSE(d.GetDlgItem(IDC_SETUP_IP1)->IsWindowEnabled());
                  Click(d, IDC_SETUP_RADIO2);
                  // The loop relies on the four address fields having consecutive ids.
                  for (int id = IDC_SETUP_IP1; id <= IDC_SETUP_IP4; ++id)
                    EXPECT_TRUE(d.GetDlgItem(id)->IsWindowEnabled()) << id;
                  Click(d, IDC_SETUP_PARALLEL);
                  EXPECT_FALSE(d.GetDlgItem(IDC_SETUP_IP4)->IsWindowEnabled());
                  Click(d, IDC_SETUP_RADIO2);
                  // 256 is the first value above an octet's range. The refusal leaves the dialog
                  // open, so the field can be corrected and OK repeated.
                  d.SetDlgItemText(IDC_SETUP_IP4, "256");
                  d.OnOK();
                  EXPECT_EQ(boxes.MessageBoxCount(), 1u) << "256 is no octet";
                  d.SetDlgItemText(IDC_SETUP_IP4, "17");
                  d.OnOK();
                }),
            fw::IDOK);
  EXPECT_EQ(dlg.m_nInterface, 1);
  EXPECT_EQ(dlg.m_nIP[0], 192u);
  // m_nIP counts from 0, so the fourth field lands in element 3.
  EXPECT_EQ(dlg.m_nIP[3], 17u);
  EXPECT_EQ(boxes.MessageBoxCount(), 1u);
}

TEST_F(SetupDialogs, GpsInterfaceSelectsByTextAndGivesTheEntriesBack) {
  CDlgGPSInterface dlg;
  dlg.m_nCom = 3;
  dlg.m_strBitRate = "38400";
  dlg.m_strDatabits = "8";
  dlg.m_strStopBits = "1";
  dlg.m_strParity = "n";  // as the receiver keeps it
  dlg.m_nScale = 1;
  // -2 is neither an entry's index nor the -1 for no selection, so a callback that never ran would
  // show up.
  int bitrateIndex = -2;
  std::string parity;
  ASSERT_EQ(Run(dlg,
                [&](fw::Dialog& d) {
                  bitrateIndex = Combo(d, IDC_SETUP_BITRATE)->GetCurSel();
                  parity = Selected(d, IDC_SETUP_PARITY);
                  Combo(d, IDC_SETUP_STOPBITS)->SetCurSel(2);
                  d.SetDlgItemText(IDC_SETUP_COM, "256");
                  d.OnOK();
                  EXPECT_EQ(boxes.MessageBoxCount(), 1u) << "COM 256 is refused";
                  d.SetDlgItemText(IDC_SETUP_COM, "255");
                  d.OnOK();
                }),
            fw::IDOK);
  EXPECT_EQ(bitrateIndex, 5) << "the first of the two 38400 entries";
  EXPECT_EQ(parity, "none");
  // 255 is accepted right after 256 was refused, which pins the upper limit.
  EXPECT_EQ(dlg.m_nCom, 255u);
  EXPECT_EQ(dlg.m_strBitRate, "38400");
  EXPECT_EQ(dlg.m_strStopBits, "2");
  EXPECT_EQ(dlg.m_strParity, "none") << "the entry's text replaces the member";
  EXPECT_EQ(dlg.m_nScale, 1);

  // A text no entry begins with keeps its text.
  CDlgGPSInterface odd;
  odd.m_strBitRate = "31250";
  // The other members keep their defaults, and these must pass the dialog's checks, as OK is
  // pressed only once.
  ASSERT_EQ(Run(odd, [](fw::Dialog& d) { d.OnOK(); }), fw::IDOK);
  EXPECT_EQ(odd.m_strBitRate, "31250");
}

TEST_F(SetupDialogs, TheWaitWindowShowsItsTitleOrTheTemplatesCaption) {
  auto plain = CDlgWaitMessage::Show();
  ASSERT_TRUE(plain);
  // The template's caption is German even though the fixture has set English; only the text below
  // follows the language.
  EXPECT_EQ(plain->GetWindowText(), "Kamerainitialisierung");
  EXPECT_EQ(plain->GetDlgItemText(IDC_SETUP_WAIT_TEXT), "Please wait");
  EXPECT_FALSE(plain->IsModal());
  auto scan = CDlgWaitMessage::Show("Scan Module");
  ASSERT_TRUE(scan);
  EXPECT_EQ(scan->GetWindowText(), "Scan Module");
  // Both windows have been up together until here; the newer one goes first.
  scan.reset();
  plain.reset();
}

}  // namespace

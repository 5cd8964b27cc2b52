// The ZAVaVoz 4 card's table commands over the real stand-in VOZA.so: the On column with a
// selection, the defaults of a switched-on channel, a module's divider from its editor, the
// video clock, the measuring point of an output, and the ranges the dialogs refuse.
#include <gtest/gtest.h>

#include <QComboBox>

#include "Dc.h"
#include "DlgVozaTable.h"
#include "Gdi.h"
#include "GridTable.h"
#include "QtTestSupport.h"
#include "VozaFixture.h"
#include "Wnd.h"
#include "ZavaVoz4Ids.h"

namespace {

using vozatest::Configure;
using vozatest::DialogAnswers;
using vozatest::EndWith;

// The tests work the table as a user does, by clicks at pixel positions. A test therefore calls
// Build first, which configures the modules and draws the table once, and then Click, which looks
// up the cell drawn there. The results are read from the channel records, numbered through over
// all modules.
class VozaCommands : public vozatest::VozaFixture {
protected:
  void SetUp() override {
    VozaFixture::SetUp();
    card = MakeCard();
    ASSERT_TRUE(host.Create(nullptr, fw::Rect(0, 0, 1400, 900), fw::WS_VISIBLE));
    card->SetTableView(&host);
  }
  void TearDown() override {
    // An editor still open is closed without taking its value, then the card lets go of the
    // window, and only then is it destroyed. The window is a member of the fixture and outlives
    // all three steps.
    card->EndCellEdit(false);
    card->SetTableView(nullptr);
    card.reset();
    VozaFixture::TearDown();
  }
  void Build(const std::vector<std::string>& types, bool sensor = false) {
    // Build may run several times in one test, so the channels of the previous configuration are
    // dropped first.
    card->ClearChannels();
    card->SetTableView(&host);
    card->m_bSensorMode = sensor;
    Configure(*card, types);
    fw::Bitmap bmp;
    // Drawn into a bitmap as wide as the host window but taller, which leaves room for tables of
    // several modules.
    ASSERT_TRUE(bmp.CreateBitmap(1400, 2400));
    fw::Dc dc(bmp);
    card->DrawTable(&dc, fw::Point(0, 0), -1, -1);  // the cells are laid out
  }
  // The section is the module's index and the row counts within it. Mind the order: Click takes
  // the row before the column, GetCellRect the column before the row. Pending events are handled
  // before returning, so the effects of the click are there for the next line.
  void Click(int section, int row, int column, unsigned keys = 0) {
    const fw::Rect r = card->GetBlock(section)->GetCellRect(column, row);
    card->TableClick(keys, fw::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2), &host);
    qztest::ProcessEvents();
  }
  CChanDef& Record(int c) { return *card->GetChanDef(c); }

  std::unique_ptr<CCardVOZA> card;
  fw::Wnd host;
};

TEST_F(VozaCommands, OnSwitchesASelectionOfFiveAndBack) {
  Build({"DIC6B"});
  Click(0, 0, 0);
  // Shift extends the selection from row 0 to row 4. The click on row 2 in the next column then
  // switches all five, because that row lies inside the selection.
  Click(0, 4, 0, fw::MK_SHIFT);
  Click(0, 2, 1);
  for (int c = 0; c < 5; ++c) EXPECT_TRUE(Record(c).bEin) << c;
  EXPECT_FALSE(Record(5).bEin);
  // Names count modules from 0 but channels from 1, so record 3 is "Ch4".
  EXPECT_EQ(Record(3).strName, "DIC6_Mod0_Ch4");
  Click(0, 2, 1);
  for (int c = 0; c < 6; ++c) EXPECT_FALSE(Record(c).bEin) << c;
}

TEST_F(VozaCommands, ASwitchedOnChannelGetsItsModulesDefaults) {
  Build({"DIC6B", "DIC6B", "SGU9", "CHG6", "CAN"});
  // The first channel of the fourth module is 21, after 6, 6 and 9 channels; the "CAN" module
  // follows at 27.
  const int chg6 = 6 + 6 + 9;
  Click(3, 0, 1);
  EXPECT_EQ(Record(chg6).strName, "CHG6_Mod3_Ch1");
  EXPECT_EQ(Record(chg6).strUnit, "pC");
  EXPECT_EQ(Record(chg6).strMnr, std::to_string(chg6));
  Click(4, 0, 1);
  EXPECT_EQ(Record(chg6 + 6).strName, "CAN " + std::to_string(chg6 + 6));
  EXPECT_EQ(Record(chg6 + 6).strVon, "-1");
  // A channel with a name keeps it.
  Record(0).strName = "Mine";
  Click(0, 0, 1);
  EXPECT_EQ(Record(0).strName, "Mine");
}

TEST_F(VozaCommands, ADividerChosenInItsCellReachesTheWholeModule) {
  Build({"DIC24", "DIC6B"});
  Click(0, 3, 12);  // amplifier mode: the DIC24's divider
  auto* combo = host.Widget()->findChild<QComboBox*>();
  // The list exists only while the cell is being edited, so this also proves that the click opened
  // the editor.
  ASSERT_NE(combo, nullptr);
  combo->setCurrentIndex(combo->findText("1:4"));
  // True takes the chosen text into the record. Only row 3 was edited, yet all 24 channels must
  // hold the divider and count as changed, while record 24, the next module's first, must not.
  card->EndCellEdit(true);
  for (int c = 0; c < 24; ++c) {
    EXPECT_EQ(Record(c).strClkDiv, "1:4") << c;
    EXPECT_TRUE(card->IsChannelChanged(c)) << c;
  }
  EXPECT_NE(Record(24).strClkDiv, "1:4");
  // The keys move on from the label past the hidden range columns, on a "DIC6L" as on the
  // others.
  for (const char* type : {"DIC24", "DIC6L"}) {
    SCOPED_TRACE(type);
    Build({type});
    Click(0, 0, 3);
    card->CursorRight();
    // One step to the right goes from 3 to 5, passing over the hidden column 4, and the step back
    // must do the same.
    EXPECT_EQ(card->GetCurrentColumn(), 5);
    card->CursorLeft();
    EXPECT_EQ(card->GetCurrentColumn(), 3);
  }
}

TEST_F(VozaCommands, AVideoClockChosenTwiceIsClearedAndABusSignalIsNone) {
  Build({"SGU9", "CAN"});
  card->SetVideoClockChannel(1);
  EXPECT_EQ(card->m_nVideoClockChannel, 1);
  EXPECT_EQ(Record(1).strName, "Video Clk");
  EXPECT_EQ(Record(1).strVOZABereich, "5V");  // a range of the bridge amplifier
  card->SetVideoClockChannel(1);
  EXPECT_EQ(card->m_nVideoClockChannel, -1);
  told.Clear();
  // Record 9 is the first signal of the "CAN" module, as the "SGU9" takes 0 to 8. It is refused
  // with a message and leaves no video clock set.
  card->SetVideoClockChannel(9);
  EXPECT_EQ(card->m_nVideoClockChannel, -1);
  EXPECT_EQ(told.LastText(), "This Channel can't function as Video clock input.");
}

TEST_F(VozaCommands, AnOutputTakesTheMeasuringPointOfAnInputNeverOfAnOutput) {
  Build({"OUT6", "DIC6B"});
  card->Modules()[0].OUT6 = 2;
  // An output and an input share the number 7 on purpose: the name, unit and end value must come
  // from the input, "Temp", not from "Out".
  Record(0).bEin = true;  // an output that plays point 7
  Record(0).strMnr = "7";
  Record(0).strName = "Out";
  Record(6).bEin = true;
  Record(6).strMnr = "7";
  Record(6).strName = "Temp";
  Record(6).strUnit = "degC";
  Record(6).strBis = "150";
  auto choose = [](int row) {
    // The row is captured by value, as the drive runs after choose has returned. With -1 nothing
    // is selected before OK.
    return [row](fw::Dialog& dlg) {
      auto& list = static_cast<CDlgOut6Channels&>(dlg).GetList();
      EXPECT_EQ(list.GetItemCount(), 2);
      if (row >= 0) list.SetItemState(row, fw::LVIS_SELECTED, fw::LVIS_SELECTED);
      dlg.SendMessage(fw::WM_COMMAND, fw::IDOK, 0);
    };
  };
  {
    // The answers are used up in order, one per dialog: row 0 is taken, the second is cancelled,
    // the third confirms without a selection and gets the message.
    DialogAnswers answers(IDD_OUT6_CHANNELS, {choose(0), EndWith(fw::IDCANCEL), choose(-1)});
    EXPECT_TRUE(card->SelectMeasuringPoint(0, 1));
    EXPECT_EQ(Record(1).strMnr, "7");
    EXPECT_EQ(Record(1).strName, "Temp");
    EXPECT_EQ(Record(1).strUnit, "degC");
    EXPECT_EQ(Record(1).strBis, "150");
    EXPECT_FALSE(card->SelectMeasuringPoint(0, 2));
    told.Clear();
    EXPECT_FALSE(card->SelectMeasuringPoint(0, 2));
    EXPECT_EQ(told.LastText(), "Kein Messstellennummer!");
    EXPECT_EQ(answers.Answered(), 3);
  }
  // Playing a file, the outputs have no measuring points to choose.
  card->Modules()[0].OUT6 = 1;
  // The prepared answers are gone by now, so the refusal has to come without a dialog.
  EXPECT_FALSE(card->SelectMeasuringPoint(0, 2));
  EXPECT_FALSE(card->SelectMeasuringPoint(0, 6));  // an input
}

TEST_F(VozaCommands, OptionalColumnsShowAfterTheirDialog) {
  Build({"DIC6B"}, true);
  // A width of 0 means hidden; the same column must be 80 wide once its box has been ticked.
  EXPECT_EQ(card->GetBlock(0)->GetColumnWidth(7), 0u);
  DialogAnswers answers(IDD_OPTIONAL_COLUMNS, {[](fw::Dialog& dlg) {
                          dlg.CheckDlgButton(IDC_COL_TRUERANGE, 1);
                          dlg.CheckDlgButton(IDC_COL_LABEL, 1);
                          dlg.SendMessage(fw::WM_COMMAND, fw::IDOK, 0);
                        }});
  EXPECT_TRUE(card->EditOptionalColumns());
  EXPECT_TRUE(card->ColTruerange && card->ColLabel && !card->ColPolarity);
  EXPECT_EQ(card->GetBlock(0)->GetColumnWidth(7), 80u);
  EXPECT_EQ(card->GetBlock(0)->GetColumnWidth(6), 80u);
}

TEST_F(VozaCommands, DialogRangesTakenAndRefused) {
  Build({"DIC24"});
  // Channel 23 has to count revolutions, or its parameters could not be edited at all.
  Record(23).strVOZAInputMode = "RPM";
  qztest::DialogRecorder boxes;
  struct Case {
    int dialog;
    int control;
    const char* text;
    bool taken;
  };
  // The order matters for the checks at the end: accepted values stay in the card from case to
  // case. The level is -100, then 100, and the refused 100.5 must leave 100 standing.
  const Case cases[] = {
      {IDD_COUNTER_PARAMS, IDC_COUNTER_LEVEL, "-100", true},
      {IDD_COUNTER_PARAMS, IDC_COUNTER_LEVEL, "100", true},
      {IDD_COUNTER_PARAMS, IDC_COUNTER_LEVEL, "100.5", false},
      {IDD_COUNTER_PARAMS, IDC_COUNTER_HOLDOFF, "0", false},
      {IDD_COUNTER_PARAMS, IDC_COUNTER_ACCURACY, "1000", true},
      {IDD_COUNTER_PARAMS, IDC_COUNTER_TEETH, "abc", false},
      {IDD_SMM_TRIGGER, IDC_SMM_PRETRIGGER, "1", false},
      {IDD_SMM_TRIGGER, IDC_SMM_POSTTRIGGER, "9999", true},
      {IDD_SMM_TRIGGER, IDC_SMM_LEVEL, "abc", false},
      {IDD_SMM_TRIGGER, IDC_SMM_LEVEL, "100", true},
      {IDD_SMM_TRIGGER, IDC_SMM_LEVEL, "100.5", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dialog) + ": " + c.text);
    boxes.Clear();
    // After a refusal the dialog is still open, and without the cancel the edit call below would
    // not return.
    DialogAnswers answers(c.dialog, {[&c, &boxes](fw::Dialog& dlg) {
                            dlg.SetDlgItemText(c.control, c.text);
                            dlg.SendMessage(fw::WM_COMMAND, fw::IDOK, 0);
                            // A refused value keeps the dialog open with a message.
                            if (boxes.MessageBoxCount() > 0) dlg.EndDialog(fw::IDCANCEL);
                          }});
    const bool taken =
        c.dialog == IDD_COUNTER_PARAMS ? card->EditRPMParameters(23) : card->EditSMMTrigger();
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(boxes.MessageBoxCount(), c.taken ? 0u : 1u);
    EXPECT_EQ(answers.Answered(), 1);
  }
  // What remains is the last accepted value of each field, untouched by the refusals that
  // followed.
  EXPECT_DOUBLE_EQ(Record(23).dVOZAZLevel, 100.0);
  EXPECT_EQ(Record(23).nVOZAZAccuray, 1000);
  EXPECT_EQ(card->SMMTrgLvl, "100");
  EXPECT_EQ(card->SMMPostTrg, 9999);
  // A channel that counts no revolutions has no counter parameters.
  EXPECT_FALSE(card->EditRPMParameters(0));
}

}  // namespace

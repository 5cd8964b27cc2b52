// The recording control form in the recorder's window: which controls the triggers, the
// storage mode and the file name leave to the user, the "Max:" text in both languages,
// the MGC second clocks, numbers read when their field is left (not on a keystroke), and
// the form's values through a saved configuration and back.
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "Card.h"
#include "ChanDef.h"
#include "ComboBox.h"
#include "DlgSelectFolder.h"
#include "TestWorld.h"
#include "TolvarApp.h"
#include "TextUtil.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"
#include "TolvarFormIds.h"
#include "UiDefs.h"
#include "ViewFormDsp.h"
#include "ViewsFixture.h"

using viewstest::ViewsApp;

namespace {

class FormTest : public ViewsApp {
protected:
  // Rows switched on with names, taken by the form as after loading.
  void SwitchOn(std::initializer_list<std::pair<int, const char*>> rows) {
    for (const auto& [row, name] : rows) {
      CChanDef* d = Card()->GetChanDef(row);
      ASSERT_NE(d, nullptr);
      d->bEin = true;
      d->strName = name;
    }
    Doc()->UpdateAllViews(nullptr, HINT_NEW_CARD);
    qztest::ProcessEvents(5);
  }
  // The user picks an entry of a drop-down list.
  void Pick(int id, const std::string& text) {
    auto* list = Form()->GetDlgItemAs<fw::ComboBox>(id);
    ASSERT_NE(list, nullptr);
    const int i = list->FindStringExact(-1, text);
    ASSERT_GE(i, 0) << text;
    list->SetCurSel(i);
    Form()->SendMessage(fw::WM_COMMAND, fw::MakeLong(static_cast<unsigned>(id), fw::CBN_SELCHANGE),
                        static_cast<fw::LParam>(list->GetSafeHwnd()));
    qztest::ProcessEvents(2);
  }
  // The user types into a field (replacing its text) and leaves it for another one.
  void Enter(int id, const std::string& text, int next = IDC_FILE_NAME) {
    fw::Wnd* w = Form()->GetDlgItem(id);
    ASSERT_NE(w, nullptr);
    w->SetFocus();
    qztest::ProcessEvents(2);
    QTest::keyClick(w->Widget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w->Widget(), Qt::Key_Delete);
    for (char c : text) QTest::keyClick(w->Widget(), c);
    qztest::ProcessEvents(2);
    if (next) {
      Form()->GetDlgItem(next)->SetFocus();
      qztest::ProcessEvents(5);
    }
  }
};

TEST_F(FormTest, NoStartTriggerDisablesItsLevelAndPreTriggerOnly) {
  ASSERT_TRUE(StartApp());
  ASSERT_NE(Form(), nullptr);
  SwitchOn({{0, "Druck"}, {1, "Temp"}});
  Pick(IDC_START_TRIGGER, "-NONE-");
  EXPECT_FALSE(Enabled(IDC_START_LEVEL));
  EXPECT_FALSE(Enabled(IDC_PRE_TRIGGER));
  for (int id : {IDC_STOP_TRIGGER, IDC_STOP_LEVEL, IDC_POST_TRIGGER, IDC_STOP_SLOPE})
    EXPECT_TRUE(Enabled(id)) << id;

  Pick(IDC_START_TRIGGER, "Druck");
  EXPECT_TRUE(Enabled(IDC_START_LEVEL));
  EXPECT_TRUE(Enabled(IDC_PRE_TRIGGER));
  // The start trigger reaches the card with the values.
  Doc()->UpdateAllViews(nullptr, HINT_FORM_TO_CARD);
  EXPECT_EQ(Card()->TriggerKanalStart, 0);
  EXPECT_EQ(Card()->TriggerKanalStop, -1);
  // The slope button toggles and shows its caption.
  Form()->SendMessage(fw::WM_COMMAND, fw::MakeLong(IDC_START_SLOPE, fw::BN_CLICKED), 0);
  EXPECT_EQ(Text(IDC_START_SLOPE), "-");
  EXPECT_TRUE(Doc()->IsModified());
}

TEST_F(FormTest, StorageModeAndFileNameDecideWhatIsOffered) {
  ASSERT_TRUE(StartApp());
  SwitchOn({{0, "Druck"}});
  // Storage mode 2 writes no PC file: no file, triggers, duration, divider or "Max:".
  Form()->CheckRadioButton(IDC_STORE_NONE, IDC_STORE_PC, IDC_STORE_SMM);
  Form()->ReadForm(false);
  Form()->UpdateControls();
  EXPECT_EQ(Form()->m_nStorageMode, 2);
  for (int id : {IDC_FILE_NAME, IDC_DATA_FOLDER, IDC_START_TRIGGER, IDC_STOP_TRIGGER,
                 IDC_STOP_LEVEL, IDC_POST_TRIGGER, IDC_DURATION, IDC_DIVIDER, IDC_MAX_TIME})
    EXPECT_FALSE(Enabled(id)) << id;
  Form()->CheckRadioButton(IDC_STORE_NONE, IDC_STORE_PC, IDC_STORE_PC);
  Form()->ReadForm(false);
  Form()->UpdateControls();
  for (int id : {IDC_FILE_NAME, IDC_DATA_FOLDER, IDC_DURATION, IDC_DIVIDER, IDC_MAX_TIME})
    EXPECT_TRUE(Enabled(id)) << id;

  // The numbering controls follow the '#' of the name, in the modes that write a file.
  struct Case {
    const char* name;
    int mode;
    bool numbered;
  };
  for (const Case& c : {Case{"test", 1, false}, Case{"test####", 1, true}, Case{"x##run", 3, true},
                        Case{"test####", 0, false}}) {
    Form()->CheckRadioButton(IDC_STORE_NONE, IDC_STORE_PC_SMM,
                             c.mode == 0   ? IDC_STORE_NONE
                             : c.mode == 1 ? IDC_STORE_PC
                                           : IDC_STORE_PC_SMM);
    Form()->SetDlgItemText(IDC_FILE_NAME, c.name);  // its change notice runs the rules
    qztest::ProcessEvents(2);
    for (int id : {IDC_LAST_FILE_NO, IDC_CURRENT_NO, IDC_AUTO_RESTART, IDC_FILE_RING})
      EXPECT_EQ(Enabled(id), c.numbered) << c.name << " mode " << c.mode << " control " << id;
    EXPECT_EQ(g_bSequentialMeasurement, c.numbered) << c.name;
  }
}

TEST_F(FormTest, MaxTextInEnglish) {
  ASSERT_TRUE(StartApp(6, 1));
  EXPECT_EQ(Text(IDC_MAX_TIME), "No channels defined.");
  SwitchOn({{0, "Druck"}});
  EXPECT_EQ(Text(IDC_MAX_TIME).rfind("Max:", 0), 0u) << Text(IDC_MAX_TIME);
  EXPECT_EQ(Text(IDC_MAX_TIME).substr(Text(IDC_MAX_TIME).size() - 3), "sec");
}

TEST_F(FormTest, MaxTextInGerman) {
  ASSERT_TRUE(StartApp(6, 0));
  EXPECT_EQ(Text(IDC_MAX_TIME), "Keine Kan\xE4le definiert");
  EXPECT_EQ(Text(IDC_DURATION_UNIT), "Sec");
}

TEST_F(FormTest, MgcSecondClocksOfTheMainClock) {
  // The quotients of 200 by 1..29 are 200, 100, 50, 40, 25, 20, 10, 8; 40, 20 and 8 have
  // no rate code.
  ASSERT_TRUE(StartApp(7));
  ASSERT_NE(Form(), nullptr);
  auto* list = Form()->GetDlgItemAs<fw::ComboBox>(IDC_CLOCK2);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->IsWindowVisible());
  EXPECT_FALSE(Form()->GetDlgItem(IDC_DIVIDER)->IsWindowVisible());
  EXPECT_EQ(Text(IDC_DIVIDER_LABEL), "Takt2");
  Pick(IDC_CLOCK_LIST, "200 Hz");
  Form()->SendMessage(fw::WM_COMMAND, fw::MakeLong(IDC_CLOCK2, fw::CBN_SETFOCUS), 0);
  std::vector<std::string> offered;
  for (int i = 0; i < list->GetCount(); ++i) offered.push_back(list->GetLBText(i));
  EXPECT_EQ(offered, (std::vector<std::string>{"200 Hz", "100 Hz", "50 Hz", "25 Hz", "10 Hz"}));
  EXPECT_EQ(list->GetLBText(list->GetCurSel()), "200 Hz");
  // Without the amplifiers' rate codes nothing is offered; a main clock of 1 none either.
  EXPECT_TRUE(CViewFormDsp::SecondClocks("200", {}).empty());
  EXPECT_TRUE(CViewFormDsp::SecondClocks("1", [](int) { return 0; }).empty());
}

TEST_F(FormTest, Tbx27ChoosesTheClockFromTheList) {
  ASSERT_TRUE(StartApp(3));
  auto* list = Form()->GetDlgItemAs<fw::ComboBox>(IDC_CLOCK_LIST);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 7);
  EXPECT_EQ(list->GetLBText(0), "0.001 sec");
  EXPECT_EQ(list->GetLBText(6), "1.0 sec");
  EXPECT_FALSE(Enabled(IDC_CLOCK));
  EXPECT_FALSE(Form()->GetDlgItem(IDC_EXTERN_CLOCK)->IsWindowVisible());
  EXPECT_FALSE(Form()->GetDlgItem(IDC_CLOCK_UNIT)->IsWindowVisible());
  Pick(IDC_CLOCK_LIST, "0.02 sec");
  EXPECT_DOUBLE_EQ(Card()->GetSampleInterval(), 0.02);
  EXPECT_EQ(Card()->ClkUnitScale, "0.02 sec");
}

TEST_F(FormTest, CanCardTakesTheClockOnlyWithAFreeTableOfOneModule) {
  ASSERT_TRUE(StartApp(11));
  auto* can = dynamic_cast<viewstest::CCanDemoCard*>(Card());
  ASSERT_NE(can, nullptr);
  EXPECT_EQ(Text(IDC_UNIT_LABEL), "TrigId:");
  EXPECT_FALSE(Form()->GetDlgItem(IDC_DIVIDER)->IsWindowVisible());
  EXPECT_FALSE(Enabled(IDC_CLOCK));
  EXPECT_FALSE(Enabled(IDC_CLOCK_LIST));
  can->m_bFreeWithOne = true;
  Form()->UpdateControls();
  EXPECT_TRUE(Enabled(IDC_CLOCK));
  EXPECT_TRUE(Enabled(IDC_CLOCK_LIST));
}

TEST_F(FormTest, FolderPickerSetsTheDataFolder) {
  ASSERT_TRUE(StartApp());
  const std::string folder = qztest::MakeTempDir("picked");
  bool answered = false;
  // The picker runs modally: answer it once it is up (and cancel it if it stays).
  QTimer::singleShot(50, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dlg = dynamic_cast<CDlgSelectFolder*>(fw::Wnd::FromWidget(w));
      if (!dlg || !w->isVisible()) continue;
      dlg->GetDlgItem(IDC_FOLDER_EDIT)->SetWindowText(folder);
      dlg->SendCommand(IDC_FOLDER_OPEN, fw::BN_CLICKED);
      answered = true;
    }
  });
  QTimer::singleShot(5000, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dlg = dynamic_cast<CDlgSelectFolder*>(fw::Wnd::FromWidget(w)))
        dlg->EndDialog(fw::IDCANCEL);
  });
  Doc()->SetModifiedFlag(false);
  Form()->SendMessage(fw::WM_COMMAND, fw::MakeLong(IDC_DATA_FOLDER, fw::BN_CLICKED), 0);
  ASSERT_TRUE(answered);
  EXPECT_EQ(Form()->m_strFolder, folder + "/");
  EXPECT_EQ(Card()->MessPath, folder + "/");
  EXPECT_EQ(Text(IDC_DATA_FOLDER), folder + "/");
  EXPECT_TRUE(Doc()->IsModified());
}

TEST_F(FormTest, NumbersAreCheckedWhenTheFieldIsLeft) {
  ASSERT_TRUE(StartApp());
  SwitchOn({{0, "Druck"}});
  dialogs.Clear();
  // Half typed: no box while typing; the box when the field is left, and the value stays.
  Enter(IDC_DURATION, "1e", 0);
  EXPECT_EQ(dialogs.MessageBoxCount(), 0u);
  Form()->GetDlgItem(IDC_FILE_NAME)->SetFocus();
  qztest::ProcessEvents(5);
  ASSERT_EQ(dialogs.MessageBoxCount(), 1u);
  EXPECT_EQ(dialogs.LastText(), "Please enter a number.");
  EXPECT_EQ(Form()->m_dDuration, 120.0);
  // The focus went back to the field; a good value there, then one out of range.
  EXPECT_EQ(QApplication::focusWidget(), Form()->GetDlgItem(IDC_DURATION)->Widget());
  dialogs.Clear();
  Enter(IDC_DURATION, "30");
  EXPECT_EQ(dialogs.MessageBoxCount(), 0u);
  // Left for another number field: one box, the focus back in the bad field.
  Enter(IDC_STOP_LEVEL, "-", IDC_DIVIDER);
  EXPECT_EQ(dialogs.MessageBoxCount(), 1u);
  EXPECT_EQ(QApplication::focusWidget(), Form()->GetDlgItem(IDC_STOP_LEVEL)->Widget());
  Enter(IDC_STOP_LEVEL, "-1.5", IDC_FILE_NAME);
  EXPECT_EQ(Form()->m_dLevelStop, -1.5);
  dialogs.Clear();
  Enter(IDC_DIVIDER, "0");
  ASSERT_EQ(dialogs.MessageBoxCount(), 1u);
  EXPECT_NE(dialogs.LastText().find("between 1 and"), std::string::npos) << dialogs.LastText();
  dialogs.Clear();
  Enter(IDC_DIVIDER, "2");
  EXPECT_EQ(dialogs.MessageBoxCount(), 0u);
  EXPECT_EQ(Form()->m_dDuration, 30.0);
  EXPECT_EQ(Form()->m_nDivider, 2);
  // The card gets them when a command needs them (saving, starting).
  Doc()->UpdateAllViews(nullptr, HINT_FORM_TO_CARD);
  EXPECT_EQ(Card()->Messdauer, 30.0);
  EXPECT_EQ(Card()->Teiler, 2);
}

TEST_F(FormTest, ValuesGoIntoTheSavedFileAndComeBack) {
  ASSERT_TRUE(StartApp());
  SwitchOn({{0, "Druck"}, {1, "Temp"}});
  const std::string folder = qztest::MakeTempDir("data") + "/";
  Enter(IDC_CLOCK, "2");
  Pick(IDC_CLOCK_LIST, "msec");
  Enter(IDC_DURATION, "3.5");
  Enter(IDC_FILE_NAME, "run##", IDC_DURATION);
  Enter(IDC_LAST_FILE_NO, "12");
  Enter(IDC_CURRENT_NO, "4");
  Pick(IDC_STOP_TRIGGER, "Temp");
  Enter(IDC_STOP_LEVEL, "2.25");
  Enter(IDC_POST_TRIGGER, "0.5");
  Form()->m_strFolder = folder;  // what the folder picker gives
  Form()->UpdateControls();
  EXPECT_EQ(Text(IDC_DATA_FOLDER), folder);
  EXPECT_EQ(dialogs.MessageBoxCount(), 0u) << dialogs.LastText();

  const std::string path = dir + "/form.tvr";
  ASSERT_TRUE(Doc()->DoSave(path, true));
  const std::string file = qztest::ReadFile(path);
  for (const char* line :
       {"Clkrate:2", "ClkUnitScale:msec", "Messdauer:3.5", "MessDatei:run##", "AnzahlDateien:12",
        "CurrentNo:4", "LevelStopTrigger:2.25", "SecNachTrigger:0.5", "TriggerKanalStop:1"})
    EXPECT_NE(file.find(line), std::string::npos) << line << "\n" << file;
  EXPECT_NE(file.find("MessPath:" + folder), std::string::npos);
  EXPECT_DOUBLE_EQ(Card()->GetSampleInterval(), 0.002);

  // Opened again (replacing this one): the form shows the file's values.
  Doc()->SetModifiedFlag(false);
  ASSERT_NE(app->OpenDocumentFile(path), nullptr);
  qztest::ProcessEvents(20);
  ASSERT_NE(Form(), nullptr);
  EXPECT_EQ(Text(IDC_CLOCK), "2");
  EXPECT_EQ(Text(IDC_CLOCK_LIST), "msec");
  EXPECT_EQ(Text(IDC_DURATION), "3.5");
  EXPECT_EQ(Text(IDC_FILE_NAME), "run##");
  EXPECT_EQ(Text(IDC_LAST_FILE_NO), "12");
  EXPECT_EQ(Text(IDC_CURRENT_NO), "4");
  EXPECT_EQ(Text(IDC_STOP_LEVEL), "2.25");
  EXPECT_EQ(Text(IDC_STOP_TRIGGER), "Temp");
  EXPECT_EQ(Text(IDC_START_TRIGGER), "-NONE-");
  EXPECT_EQ(Text(IDC_DATA_FOLDER), folder);
  EXPECT_TRUE(Enabled(IDC_CURRENT_NO));
}

}  // namespace

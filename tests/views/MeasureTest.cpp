// A demonstration configuration built in the recorder's window as a user builds it
// (channels switched on and named in the table; clock, duration, folder and file name in
// the form), saved, then measured twice with the start and stop commands: each
// measurement writes its numbered data file, and the form shows the next number.
#include <sys/stat.h>

#include <QApplication>

#include "Card.h"
#include "ChanDef.h"
#include "MainFrame.h"
#include "TestWorld.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"
#include "TolvarFormIds.h"
#include "TolvarIds.h"
#include "UiDefs.h"
#include "ViewFormDsp.h"
#include "ComboBox.h"
#include "ViewsFixture.h"

using viewstest::ViewsApp;

namespace {

class MeasureTest : public ViewsApp {
protected:
  void Enter(int id, const std::string& text) {
    fw::Wnd* w = Form()->GetDlgItem(id);
    ASSERT_NE(w, nullptr);
    w->SetFocus();
    qztest::ProcessEvents(2);
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_Delete);
    Type(text);
    Form()->GetDlgItem(id == IDC_FILE_NAME ? IDC_DURATION : IDC_FILE_NAME)->SetFocus();
    qztest::ProcessEvents(5);
  }
  void Command(int id) {
    app->GetMainFrame()->SendMessage(fw::WM_COMMAND, static_cast<fw::WParam>(id), 0);
    qztest::ProcessEvents(5);
  }
  bool Measures() const { return Card() && Card()->IsRunning(); }
  static long long FileSize(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
  }
};

TEST_F(MeasureTest, BuiltInTheWindowSavedAndMeasured) {
  ASSERT_TRUE(StartApp());
  ASSERT_NE(Form(), nullptr);
  ASSERT_NE(Table(), nullptr);
  const std::string folder = qztest::MakeTempDir("data") + "/";

  // The table: two channels on, the first one named.
  ClickCell(1, 0);
  ClickCell(1, 1);
  ClickCell(3, 0);
  ASSERT_TRUE(Card()->IsEditing());
  Key(Qt::Key_A, Qt::ControlModifier);
  Type("Druck");
  Key(Qt::Key_Return);
  Key(Qt::Key_Escape);
  EXPECT_EQ(Card()->GetChanDef(0)->strName, "Druck");
  ASSERT_TRUE(Card()->GetChanDef(1)->bEin);

  // The form: 10 msec, 30 s (stopped long before), numbered files in the folder.
  Enter(IDC_CLOCK, "10");
  auto* units = Form()->GetDlgItemAs<fw::ComboBox>(IDC_CLOCK_LIST);
  units->SetCurSel(units->FindStringExact(-1, "msec"));
  Form()->SendMessage(fw::WM_COMMAND, fw::MakeLong(IDC_CLOCK_LIST, fw::CBN_SELCHANGE),
                      static_cast<fw::LParam>(units->GetSafeHwnd()));
  Enter(IDC_DURATION, "30");
  Enter(IDC_FILE_NAME, "mess##");
  Enter(IDC_LAST_FILE_NO, "99");
  Form()->m_strFolder = folder;  // what the folder picker hands over
  Form()->UpdateControls();
  EXPECT_EQ(dialogs.MessageBoxCount(), 0u) << dialogs.LastText();

  const std::string path = dir + "/demo.tvr";
  ASSERT_TRUE(Doc()->DoSave(path, true));
  EXPECT_FALSE(Doc()->IsModified());
  EXPECT_NE(qztest::ReadFile(path).find("MessDatei:mess##"), std::string::npos);

  for (int run = 0; run < 2; ++run) {
    Command(ID_START_MEASUREMENT);
    ASSERT_TRUE(qztest::WaitUntil([&] { return Measures(); }, 10000)) << dialogs.LastText();
    EXPECT_DOUBLE_EQ(Card()->GetSampleInterval(), 0.01);
    qztest::ProcessEvents(300);
    Command(ID_STOP_MEASUREMENT);
    // The thread ends, posts its end to the form, and the document finishes the file.
    ASSERT_TRUE(qztest::WaitUntil([&] { return !Measures() && !Card()->IsDataFileOpen(); }, 10000));
    const std::string file = folder + (run == 0 ? "mess00.kdt" : "mess01.kdt");
    EXPECT_GT(FileSize(file), 32) << file;
    // The form shows the number of the next file, and hands that one to the next start; the
    // form learns of the end through a posted message, so it may come a little later.
    const std::string next = std::to_string(run + 1);
    EXPECT_TRUE(qztest::WaitUntil([&] { return Text(IDC_CURRENT_NO) == next; }, 10000));
    EXPECT_EQ(Text(IDC_CURRENT_NO), next);
  }
  EXPECT_EQ(dialogs.MessageBoxCount(), 0u) << dialogs.LastText();
}

// "3x" typed into the duration and F4 (or a save) while the field still has the focus: the
// field's message, and neither the start nor the save goes on with the old duration.
TEST_F(MeasureTest, ARefusedFieldStopsTheStartAndTheSave) {
  ASSERT_TRUE(StartApp());
  ClickCell(1, 0);
  Key(Qt::Key_Escape);
  ASSERT_TRUE(Card()->GetChanDef(0)->bEin);
  Form()->m_strFolder = qztest::MakeTempDir("data") + "/";
  Form()->UpdateControls();
  const double before = Card()->Messdauer;
  fw::Wnd* duration = Form()->GetDlgItem(IDC_DURATION);
  duration->SetFocus();
  qztest::ProcessEvents(2);
  Key(Qt::Key_A, Qt::ControlModifier);
  Type("3x");
  dialogs.Clear();
  Command(ID_START_MEASUREMENT);
  qztest::ProcessEvents(50);
  EXPECT_FALSE(Measures());
  ASSERT_EQ(dialogs.MessageBoxCount(), 1u);
  EXPECT_EQ(dialogs.LastText(), "Please enter a number.");
  EXPECT_EQ(Card()->Messdauer, before);
  EXPECT_EQ(QApplication::focusWidget(), duration->Widget()) << "the focus stands in the field";

  const std::string path = dir + "/refused.tvr";
  EXPECT_FALSE(Doc()->DoSave(path, true));
  EXPECT_EQ(FileSize(path), -1) << "nothing saved with the old value";
  EXPECT_EQ(dialogs.MessageBoxCount(), 2u);

  // Corrected, both go on.
  Key(Qt::Key_A, Qt::ControlModifier);
  Type("3");
  EXPECT_TRUE(Doc()->DoSave(path, true));
  EXPECT_NE(qztest::ReadFile(path).find("Messdauer:3\r"), std::string::npos);
  Command(ID_START_MEASUREMENT);
  ASSERT_TRUE(qztest::WaitUntil([&] { return Measures(); }, 10000)) << dialogs.LastText();
  Command(ID_STOP_MEASUREMENT);
  ASSERT_TRUE(qztest::WaitUntil([&] { return !Measures() && !Card()->IsDataFileOpen(); }, 10000));
}

}  // namespace

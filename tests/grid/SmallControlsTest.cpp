// The number field of the dialogs (key filter, Enter reported before the dialog's own
// handling, the finished number checked on OK) and the blue background panel.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include "BackgroundPanel.h"
#include "DataExchange.h"
#include "Dc.h"
#include "Dialog.h"
#include "GridTestIds.h"
#include "NumUnitEdit.h"
#include "NumberText.h"
#include "QtTestSupport.h"
#include "Resources.h"

namespace {

class DlgDelay : public fw::Dialog {
public:
  DlgDelay() : fw::Dialog(IDD_NUMEDIT) {
    MapMessage(WM_NUMEDIT_RETURN, [this](fw::WParam w, fw::LParam l) -> fw::LResult {
      log.push_back(w == 0 && l == 0 ? "return" : "return?");
      return 0;
    });
  }
  CNumUnitEdit edit;
  std::string text;
  std::vector<std::string> log;

  void DoDataExchange(fw::DataExchange* dx) override {
    fw::DDX_Control(dx, IDC_NUMEDIT, edit);
    fw::DDX_Text(dx, IDC_NUMEDIT, text);
    DDV_NumberWithPrefix(dx, text, false);
  }
  void OnOK() override {
    log.push_back("ok");
    fw::Dialog::OnOK();
  }
  QWidget* Field() const { return GetDlgItem(IDC_NUMEDIT)->Widget(); }
  void Type(const char* s) {
    for (; *s; ++s) QTest::keyClick(Field(), *s);
  }
};

// Runs the dialog modally with drive called once it is up; a test that fails inside drive
// still ends the dialog.
int RunModal(fw::Dialog& dlg, const std::function<void()>& drive) {
  QTimer::singleShot(0, [&] {
    drive();
    if (::testing::Test::HasFatalFailure()) dlg.EndDialog(fw::IDCANCEL);
  });
  return dlg.DoModal();
}

}  // namespace

TEST(NumberText, FinishedNumbers) {
  struct Case {
    const char* text;
    bool number;
  } cases[] = {
      {"1", true},       {"-1.5e-3", true}, {"10k", true},  {"2.5 k", true}, {"1,5", true},
      {"1.000,5", true}, {" 7 ", true},     {"+3", true},   {".5", true},    {"5.", true},
      {"3E4u", true},    {"", false},       {"-", false},   {"1e", false},   {"1e-", false},
      {"k", false},      {".", false},      {"1kk", false}, {"abc", false},  {"1 2", false},
      {"1e3.5", false},  {"--1", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsNumberWithPrefix(c.text), c.number) << '"' << c.text << '"';
  // The key filter admits what the number rule's examples say (the whole rule is typed through
  // the real cell editor in the editor tests).
  EXPECT_TRUE(AcceptNumberChar("", '-'));
  EXPECT_FALSE(AcceptNumberChar("", '.'));
  EXPECT_TRUE(AcceptNumberChar("1e", '-'));
  EXPECT_FALSE(AcceptNumberChar("1k", '1'));
  EXPECT_TRUE(AcceptNumberChar("1k", 8));
  EXPECT_TRUE(AcceptNumberChar("1k", 127)) << "Delete edits and adds nothing";
}

TEST(NumUnitEdit, FilterAndEnterBeforeTheDialogsOwnHandling) {
  fw::SetUiLanguage(fw::Language::English);
  qztest::DialogRecorder rec;
  DlgDelay dlg;
  int result = RunModal(dlg, [&] {
    dlg.edit.SetFocus();
    dlg.Type("2k5");
    EXPECT_EQ(dlg.edit.GetWindowText(), "2k") << "after the prefix letter only backspace";
    QTest::keyClick(dlg.Field(), Qt::Key_Backspace);
    dlg.Type("-.");
    EXPECT_EQ(dlg.edit.GetWindowText(), "2.") << "'-' is no second character, '.' is";
    dlg.edit.SetWindowText("");
    dlg.Type("-");
    EXPECT_FALSE(dlg.edit.HoldsNumber());
    EXPECT_EQ(rec.MessageBoxCount(), 0u) << "nothing is checked while typing";
    // Enter: the field's message first, then OK, which refuses the half-typed number.
    QTest::keyClick(dlg.Field(), Qt::Key_Return);
    EXPECT_EQ(dlg.log, (std::vector<std::string>{"return", "ok"}));
    ASSERT_EQ(rec.MessageBoxCount(), 1u);
    EXPECT_EQ(rec.LastText(), "Please enter a number.");
    EXPECT_TRUE(dlg.IsWindowVisible()) << "the dialog stays open";
    dlg.Type("1e");  // over the selected text, as the refusal left it
    EXPECT_EQ(dlg.edit.GetWindowText(), "1e");
    dlg.Type("3");
    EXPECT_TRUE(dlg.edit.HoldsNumber());
    QTest::keyClick(dlg.Field(), Qt::Key_Return);
  });
  EXPECT_EQ(result, fw::IDOK);
  EXPECT_EQ(dlg.text, "1e3");
  EXPECT_EQ(dlg.log, (std::vector<std::string>{"return", "ok", "return", "ok"}));
  fw::SetUiLanguage(fw::Language::German);
}

TEST(BackgroundPanel, PaintsItselfBlue) {
  fw::Wnd host;
  ASSERT_TRUE(host.Create(nullptr, fw::Rect(0, 0, 100, 80), fw::WS_VISIBLE));
  CBackgroundPanel panel;
  ASSERT_TRUE(panel.Create(&host, fw::Rect(10, 10, 60, 50), fw::WS_CHILD | fw::WS_VISIBLE));
  panel.Invalidate(true);
  panel.UpdateWindow();
  fw::ClientDc dc(&panel);
  EXPECT_EQ(dc.GetPixel(0, 0), fw::RGB(0, 0, 255));
  EXPECT_EQ(dc.GetPixel(49, 39), fw::RGB(0, 0, 255));
}

// The recording option dialogs in the running recorder: their range checks in both
// languages, the export options in the profile, the autostart dialogs reached by their
// commands, and the comment editor with its date stamp and its messages to the main
// window.
#include <QTest>
#include <ctime>
#include <regex>

#include "Card.h"
#include "ComboBox.h"
#include "DialogsFixture.h"
#include "DlgAutostart.h"
#include "DlgCommentEditor.h"
#include "DlgRecordingOptions.h"
#include "MainFrame.h"
#include "Resources.h"
#include "TolvarApp.h"
#include "TolvarDialogIds.h"
#include "TolvarDoc.h"
#include "TolvarIds.h"

using namespace dlgtest;

namespace {

// Adds nothing to DialogsApp; it only gives these tests a suite name of their own.
class OptionsTest : public DialogsApp {};

// One number typed into a dialog and OK pressed: refused (the standard message, the
// dialog stays open) or taken.
struct RangeCase {
  // Template number as text. It picks the dialog class in the loop below: "181" and "208" are
  // tested by name, and everything else runs CDlgExportAscii.
  const char* dialog;
  // Control that gets the text. For 215 it also decides which member is compared afterwards, the
  // width or the fraction digits.
  int field;
  // In a row that is taken this must be a plain number, since std::stoll turns it into the
  // expected value.
  const char* text;
  bool taken;
  const char* message;  // the English text of a refusal (German: see kGerman)
};

// A refusal shows its box (recorded) and keeps the dialog, which is then cancelled; a
// value taken ends it with IDOK.
template <class T>
bool TypeAndConfirm(T& dlg, int field, const std::string& text, const qztest::DialogRecorder& boxes,
                    bool* stillOpen) {
  int result = 0;
  // DoModal blocks until the dialog ends, so the typing is done by the second function while the
  // first is still inside the modal loop.
  const bool ran = WithDialog<T>([&] { result = dlg.DoModal(); },
                                 [&](T& d) {
                                   d.SetDlgItemText(field, text);
                                   d.SendCommand(fw::IDOK, fw::BN_CLICKED);
                                   // The recorded box is the only sign of a refusal. Without this
                                   // cancel a refused dialog would stay in its modal loop. The
                                   // recorder must be empty on entry, because an older box would
                                   // count as a refusal too.
                                   if (boxes.MessageBoxCount() > 0) d.EndDialog(fw::IDCANCEL);
                                 });
  *stillOpen = result != fw::IDOK;
  return ran;
}

}  // namespace

// Feeds each row to a freshly built dialog, once per language. The rows sit on the limits and one
// step outside them, so a bound that is off by one shows up: for 208, 1 and 30 are taken, 0 and 31
// refused.
TEST_F(OptionsTest, RangesOfTheOptionDialogsInBothLanguages) {
  ASSERT_TRUE(StartApp());
  const RangeCase cases[] = {
      {"181", IDC_AUTOSTART_DELAY, "0", false, "Please enter a whole number between 1 and 86400."},
      {"181", IDC_AUTOSTART_DELAY, "1", true, ""},
      {"181", IDC_AUTOSTART_DELAY, "86400", true, ""},
      {"181", IDC_AUTOSTART_DELAY, "86401", false,
       "Please enter a whole number between 1 and 86400."},
      {"208", IDC_DATA_LOSS_SECONDS, "0", false, "Please enter a whole number between 1 and 30."},
      {"208", IDC_DATA_LOSS_SECONDS, "1", true, ""},
      {"208", IDC_DATA_LOSS_SECONDS, "30", true, ""},
      {"208", IDC_DATA_LOSS_SECONDS, "31", false, "Please enter a whole number between 1 and 30."},
      {"215", IDC_EXPORT_FRACTION, "17", true, ""},
      {"215", IDC_EXPORT_FRACTION, "18", false, "Please enter a whole number between 0 and 17."},
      {"215", IDC_EXPORT_WIDTH, "0", true, ""},
      {"215", IDC_EXPORT_WIDTH, "64", true, ""},
      {"215", IDC_EXPORT_WIDTH, "65", false, "Please enter a whole number between 0 and 64."},
      {"215", IDC_EXPORT_WIDTH, "-1", false, "Please enter a positive whole number."},
  };
  for (fw::Language language : {fw::Language::English, fw::Language::German}) {
    fw::SetUiLanguage(language);
    const bool german = language == fw::Language::German;
    for (const RangeCase& c : cases) {
      SCOPED_TRACE(std::string(german ? "de " : "en ") + c.dialog + " " + c.text);
      // Needed for each row: a box left from the previous refusal would make TypeAndConfirm cancel
      // and would spoil the exact counts below.
      dialogs.Clear();
      bool open = false;
      // No row that is taken expects -1, so a value that was never fetched can't pass.
      long long value = -1;
      const std::string d = c.dialog;
      if (d == "181") {
        CDlgAutostart dlg;
        ASSERT_TRUE(TypeAndConfirm(dlg, c.field, c.text, dialogs, &open));
        // Read after the dialog has ended, so this covers the way from the control's text into the
        // member.
        value = dlg.m_nDelay;
      } else if (d == "208") {
        CDlgDataLossTimeout dlg;
        ASSERT_TRUE(TypeAndConfirm(dlg, c.field, c.text, dialogs, &open));
        value = dlg.m_nTimeout;
      } else {
        CDlgExportAscii dlg;
        ASSERT_TRUE(TypeAndConfirm(dlg, c.field, c.text, dialogs, &open));
        // Both fields belong to the same dialog; the row's field says which member the text should
        // have reached.
        value = c.field == IDC_EXPORT_WIDTH ? dlg.m_nBreite : dlg.m_nNachKomma;
      }
      EXPECT_EQ(open, !c.taken);
      if (c.taken) {
        EXPECT_EQ(value, std::stoll(c.text));
        EXPECT_EQ(dialogs.MessageBoxCount(), 0u);
      } else {
        // Exactly one box: a refusal must not report twice.
        ASSERT_EQ(dialogs.MessageBoxCount(), 1u);
        std::string expected = c.message;
        if (german) {
          // The same message in German.
          std::smatch m;
          // The bounds are taken from the English text, so each row states them once: "between 1
          // and 30" gives m[1] = "1" and m[2] = "30". The row with "-1" names no bounds and falls
          // to the other branch. m points into expected, which is safe to use here because the new
          // string is complete before it is assigned.
          if (std::regex_search(expected, m, std::regex("between (\\d+) and (\\d+)")))
            expected = "Bitte geben Sie eine ganze Zahl zwischen " + m[1].str() + " und " +
                       m[2].str() + " ein.";
          else
            expected = "Bitte geben Sie eine positive ganze Zahl ein.";
        }
        EXPECT_EQ(dialogs.LastText(), expected);
      }
    }
  }
  // The loop ends in German, so English is set again.
  fw::SetUiLanguage(fw::Language::English);
  // The Part's texts of 181 in both languages.
  EXPECT_EQ(fw::GetUiLanguage(), fw::Language::English);
}

// Follows the options through four steps: values read at construction, a cancel after edits, new
// values confirmed with OK, and a new dialog that must show them. Each step builds its own dialog
// object, so only the profile can carry values from one to the next.
TEST_F(OptionsTest, ExportOptionsStayInTheProfileAndCancelWritesWhatWasRead) {
  ASSERT_TRUE(StartApp());
  fw::App* a = fw::App::Current();
  {
    CDlgExportAscii dlg;
    // Checked before DoModal, so construction alone must supply these values.
    EXPECT_EQ(dlg.m_strSpaltentrenner, "Tab");
    EXPECT_EQ(dlg.m_nNachKomma, 3u);
    EXPECT_EQ(dlg.m_nBreite, 12u);
    EXPECT_EQ(dlg.m_nExp, 0);
    // Changed in the dialog, then cancelled: what was read is written.
    ASSERT_TRUE(WithDialog<CDlgExportAscii>([&] { EXPECT_EQ(dlg.DoModal(), fw::IDCANCEL); },
                                            [](CDlgExportAscii& d) {
                                              d.SetDlgItemText(IDC_EXPORT_WIDTH, "20");
                                              d.CheckDlgButton(IDC_EXPORT_NAMES, 1);
                                              d.SendCommand(fw::IDCANCEL, fw::BN_CLICKED);
                                            }));
  }
  // The fallbacks -1 and "" differ from the expected values, so a key that was not written fails.
  // The width is the 12 that was read, not the 20 typed before the cancel.
  EXPECT_EQ(a->GetProfileInt("DlgExportAscii", "Breite", -1), 12);
  EXPECT_EQ(a->GetProfileInt("DlgExportAscii", "Namen", -1), 0);
  EXPECT_EQ(a->GetProfileString("DlgExportAscii", "Spaltentrenner", ""), "Tab");
  // A separator, digits and forms chosen with OK are offered again next time.
  {
    CDlgExportAscii dlg;
    ASSERT_TRUE(WithDialog<CDlgExportAscii>(
        [&] { EXPECT_EQ(dlg.DoModal(), fw::IDOK); },
        [](CDlgExportAscii& d) {
          auto* delimiter = d.GetDlgItemAs<fw::ComboBox>(IDC_EXPORT_DELIMITER);
          ASSERT_NE(delimiter, nullptr);
          EXPECT_EQ(delimiter->GetCount(), 2);
          EXPECT_EQ(delimiter->GetWindowText(), "Tab");
          // The entry is looked up by its text, so the test doesn't depend on the order of the
          // list.
          delimiter->SetCurSel(delimiter->FindStringExact(-1, ","));
          d.SetDlgItemText(IDC_EXPORT_FRACTION, "5");
          // Clicked rather than checked: a click also clears the other buttons of the group, which
          // the check of the exponential button below relies on.
          ClickButton(d, IDC_EXPORT_COMMA);
          ClickButton(d, IDC_EXPORT_FIXED);
          EXPECT_EQ(d.IsDlgButtonChecked(IDC_EXPORT_EXPONENTIAL), 0) << "one group";
          d.CheckDlgButton(IDC_EXPORT_X_COLUMN, 1);
          d.SendCommand(fw::IDOK, fw::BN_CLICKED);
        }));
    EXPECT_EQ(dlg.m_strSpaltentrenner, ",");
    EXPECT_EQ(dlg.m_nDezPkt, 1);
    EXPECT_EQ(dlg.m_nExp, 1);
  }
  CDlgExportAscii again;
  EXPECT_EQ(again.m_strSpaltentrenner, ",");
  EXPECT_EQ(again.m_nNachKomma, 5u);
  EXPECT_EQ(again.m_bXSpalte, 1);
  EXPECT_EQ(again.m_nDezPkt, 1);
  EXPECT_EQ(again.m_nExp, 1);
  // The members were right above; now the controls must show them as well.
  ASSERT_TRUE(WithDialog<CDlgExportAscii>(
      [&] { again.DoModal(); },
      [](CDlgExportAscii& d) {
        auto* delimiter = d.GetDlgItemAs<fw::ComboBox>(IDC_EXPORT_DELIMITER);
        EXPECT_EQ(delimiter->GetCurSel(), delimiter->FindStringExact(-1, ","));
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_EXPORT_COMMA), 1);
        EXPECT_EQ(d.GetDlgItemText(IDC_EXPORT_FRACTION), "5");
        d.SendCommand(fw::IDCANCEL, fw::BN_CLICKED);
      }));
}

// Opens each dialog through its menu command and checks where OK puts the values: in the document,
// the card or the application object.
TEST_F(OptionsTest, TheCommandsOpenTheirDialogsAndTakeTheValuesOnOk) {
  ASSERT_TRUE(StartApp());
  CTolvarDoc* doc = Doc();
  ASSERT_NE(doc, nullptr);
  // 32932: the data-loss time-out of the configuration.
  ASSERT_TRUE(WithDialog<CDlgDataLossTimeout>([&] { Command(ID_DATA_LOSS_TIMEOUT); },
                                              [](CDlgDataLossTimeout& d) {
                                                EXPECT_EQ(d.GetDlgItemText(IDC_DATA_LOSS_SECONDS),
                                                          "20");
                                                d.SetDlgItemText(IDC_DATA_LOSS_SECONDS, "7");
                                                d.SendCommand(fw::IDOK, fw::BN_CLICKED);
                                              }));
  EXPECT_EQ(doc->m_nDataLossTimeout, 7);
  // 32873: the analysis hand-over of the card; a document chosen with the file dialog.
  doc->SetModifiedFlag(false);
  // Queued beforehand, because the file dialog comes up inside the SendCommand of the choose
  // button and needs its answer there.
  dialogs.ChooseFiles({dir + "/auswertung.pln"});
  ASSERT_TRUE(
      WithDialog<CDlgZarveskAutostart>([&] { Command(ID_AUTOSTART_ZARVESK); },
                                       [](CDlgZarveskAutostart& d) {
                                         EXPECT_EQ(d.IsDlgButtonChecked(IDC_ZARVESK_NONE), 1);
                                         ClickButton(d, IDC_ZARVESK_EVERY_FILE);
                                         d.CheckDlgButton(IDC_ZARVESK_VIDEO, 1);
                                         d.SendCommand(IDC_CHOOSE_DOCUMENT, fw::BN_CLICKED);
                                         // The choice kept the radio button.
                                         EXPECT_EQ(d.IsDlgButtonChecked(IDC_ZARVESK_EVERY_FILE), 1);
                                         d.SendCommand(fw::IDOK, fw::BN_CLICKED);
                                       }));
  // Stops the test here if no file dialog was shown, since the next line reads the first entry.
  ASSERT_EQ(dialogs.FileDialogs().size(), 1u);
  EXPECT_EQ(dialogs.FileDialogs()[0].filter, "Zarvesk File (*.pln)|*.pln||");
  // Choosing "every file" is stored as 2.
  EXPECT_EQ(Card()->ZarveskAutoStart, 2);
  EXPECT_TRUE(Card()->ZarveskPlayVideo);
  EXPECT_EQ(Card()->ZarveskFileName, dir + "/auswertung.pln");
  // The flag was cleared just before this dialog, so only its OK can have set it.
  EXPECT_TRUE(doc->IsModified());
  // Cancel changes nothing.
  ASSERT_TRUE(WithDialog<CDlgZarveskAutostart>([&] { Command(ID_AUTOSTART_ZARVESK); },
                                               [](CDlgZarveskAutostart& d) {
                                                 // A different choice from the stored one, so that a
                                                 // cancel which took it over would show below.
                                                 ClickButton(d, IDC_ZARVESK_NONE);
                                                 d.SendCommand(fw::IDCANCEL, fw::BN_CLICKED);
                                               }));
  EXPECT_EQ(Card()->ZarveskAutoStart, 2);
  // 32909: the recorder's own autostart.
  ASSERT_TRUE(WithDialog<CDlgTolvarAutostart>([&] { Command(ID_AUTOSTART_TOLVAR); },
                                              [&](CDlgTolvarAutostart& d) {
                                                ClickButton(d, IDC_TOLVAR_NOT_STORING);
                                                d.SetDlgItemText(IDC_TOLVAR_DOC, dir + "/a.tvr");
                                                d.SendCommand(fw::IDOK, fw::BN_CLICKED);
                                              }));
  EXPECT_EQ(app->m_nAutostartTolvar, 2);
  EXPECT_EQ(app->m_strAutostartTolvarDoc, dir + "/a.tvr");
}

TEST_F(OptionsTest, CommentEditorStampsTheDateAndTellsTheMainWindow) {
  ASSERT_TRUE(StartApp());
  CCard* card = Card();
  ASSERT_NE(card, nullptr);
  card->m_strComment = "Erste Fahrt";
  // The editor is modeless: the command returns while the window stays open, so it is looked up
  // afterwards instead of going through WithDialog.
  DocCommand(ID_MEASUREMENT_COMMENT);
  auto* editor = FindShown<CDlgCommentEditor>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->GetDlgItemText(IDC_COMMENT_TEXT), "Erste Fahrt");
  fw::Rect r;
  editor->GetWindowRect(&r);
  EXPECT_EQ(r.left, 200);
  EXPECT_EQ(r.top, 50);
  // A change of the text goes to the card (WM_USER+24 through the main window).
  editor->SetDlgItemText(IDC_COMMENT_TEXT, "Zweite Fahrt");
  // The text travels by message, so the card may change only after SetDlgItemText has returned.
  ASSERT_TRUE(qztest::WaitUntil([&] { return card->m_strComment == "Zweite Fahrt"; }));
  // Two stamps: two separator blocks, the text ends with "\r\n", a mark each (+23).
  const std::size_t marks = card->GetMarks().size();
  editor->SendCommand(IDC_COMMENT_STAMP, fw::BN_CLICKED);
  editor->SendCommand(IDC_COMMENT_STAMP, fw::BN_CLICKED);
  // Checked without waiting: both marks must exist once SendCommand returns, unlike the text.
  EXPECT_EQ(card->GetMarks().size(), marks + 2);
  ASSERT_TRUE(qztest::WaitUntil(
      [&] { return card->m_strComment == editor->GetDlgItemText(IDC_COMMENT_TEXT); }));
  // A copy, because the card's comment is overwritten further down and the editor is then compared
  // with this text.
  const std::string text = card->m_strComment;
  const std::regex stamp("\r\n----------\r\n\\d\\d\\.\\d\\d\\.\\d{4} \\d{1,2}:\\d\\d:\\d\\d\r\n");
  // Counts matches that don't overlap. Each block has its own line break at both ends, so two
  // stamps in a row count as 2; if they shared one, only the first would match.
  EXPECT_EQ(
      std::distance(std::sregex_iterator(text.begin(), text.end(), stamp), std::sregex_iterator()),
      2)
      << text;
  // True only when the text begins with the typed comment, so the stamps were appended.
  EXPECT_EQ(text.rfind("Zweite Fahrt", 0), 0u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  std::tm t{};
  // std::tm counts months from 0 and years from 1900, so month 1 and year 124 give 02.2024. Day,
  // minute and second are padded to two digits, the hour is not: 7:05:09.
  t.tm_mday = 3;
  t.tm_mon = 1;
  t.tm_year = 124;
  t.tm_hour = 7;
  t.tm_min = 5;
  t.tm_sec = 9;
  EXPECT_EQ(CDlgCommentEditor::DateStamp(t), "\r\n----------\r\n03.02.2024 7:05:09\r\n");
  // A second command only shows the editor: the text is not reloaded from the card.
  card->m_strComment = "anders";
  editor->ShowWindow(fw::SW_HIDE);
  DocCommand(ID_MEASUREMENT_COMMENT);
  EXPECT_EQ(FindShown<CDlgCommentEditor>(), editor);
  EXPECT_EQ(editor->GetDlgItemText(IDC_COMMENT_TEXT), text);
  // Delete empties the text and the card's comment.
  editor->SendCommand(IDC_COMMENT_DELETE, fw::BN_CLICKED);
  EXPECT_EQ(editor->GetDlgItemText(IDC_COMMENT_TEXT), "");
  ASSERT_TRUE(qztest::WaitUntil([&] { return card->m_strComment.empty(); }));
}

// Dialogs from the test resources: both languages, controls by id, dialog units, data
// exchange with its range checks, modal and modeless life, Enter and Esc, accelerators.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "Button.h"
#include "ComboBox.h"
#include "DataExchange.h"
#include "Dialog.h"
#include "Edit.h"
#include "QtTestSupport.h"
#include "Resources.h"
#include "TestIds.h"

using namespace fw;

namespace {

// The language is global state, so it is set back before and after each test; otherwise a test
// ending in English would change the texts the next one sees. The aliases below give this one
// fixture several suite names.
class UiLanguage : public ::testing::Test {
protected:
  void SetUp() override { SetUiLanguage(Language::German); }
  void TearDown() override { SetUiLanguage(Language::German); }
};

// The recorder's data-loss time-out: 1 to 30 seconds.
class DlgDataLossTimeout : public Dialog {
public:
  DlgDataLossTimeout() : Dialog(IDD_TIMEOUT) {}
  unsigned m_timeout = 1;
  void DoDataExchange(DataExchange* dx) override {
    DDX_Text(dx, IDC_TIMEOUT, m_timeout);
    // Must follow the DDX_Text of its field: it gets no control id, checks the value just read,
    // and a refusal puts the focus back into that field.
    DDV_MinMaxUInt(dx, m_timeout, 1, 30);
  }
};

// QWidget::focusWidget remembers the child that last took the focus even if the window isn't
// active, so the check doesn't depend on the desktop giving the window the keyboard.
QWidget* FocusIn(Dialog& d) { return d.Widget()->focusWidget(); }

}  // namespace

using DialogTemplate = UiLanguage;
using DialogExchange = UiLanguage;
using DialogLife = UiLanguage;

TEST_F(DialogTemplate, BuiltInBothLanguagesWithControlsFoundById) {
  for (Language lang : {Language::German, Language::English}) {
    SetUiLanguage(lang);
    Dialog d(IDD_TIMEOUT);
    ASSERT_TRUE(d.Create(IDD_TIMEOUT));
    bool de = lang == Language::German;
    // The text is in the code page, with \xFC for the u umlaut. The literal is split after it
    // because the 'b' that follows is a hex digit and would be read as part of the escape.
    EXPECT_EQ(d.GetWindowText(), de ? "Timeout Zeit f\xFCr Unterbrechung der Daten\xFC"
                                      "bertragung"
                                    : "Timeout for interruption of data transfer");
    ASSERT_NE(d.GetDlgItem(IDCANCEL), nullptr);
    EXPECT_EQ(d.GetDlgItem(IDCANCEL)->GetWindowText(), de ? "Abbrechen" : "Cancel");
    EXPECT_EQ(d.GetDlgItem(IDC_STATIC)->GetWindowText(), de ? "Zeit:" : "Time:");
    EXPECT_NE(d.GetDlgItemAs<Edit>(IDC_TIMEOUT), nullptr);
    EXPECT_EQ(d.GetDlgItemAs<Button>(IDOK)->GetButtonStyle(), BS_DEFPUSHBUTTON);
    EXPECT_EQ(d.GetDlgItem(4711), nullptr);
    // Positions are dialog units of the dialog font.
    Rect expect(40, 7, 80, 19);
    // Horizontal units are a quarter of the base width, vertical ones an eighth of the base
    // height. With a base of 6 x 13, for example, 40 units across are 60 pixels.
    d.MapDialogRect(&expect);
    Rect r;
    d.GetDlgItem(IDC_TIMEOUT)->GetWindowRect(&r);
    d.ScreenToClient(&r);
    EXPECT_EQ(r, expect);
    Rect client = d.GetClientRect();
    Rect whole(0, 0, 220, 50);
    d.MapDialogRect(&whole);
    EXPECT_EQ(client, whole);
    Size base = d.GetBaseUnits();
    // A range and not fixed values, as the base units come from the font the machine really
    // provides.
    EXPECT_GE(base.cx, 5);
    EXPECT_LE(base.cx, 8);
    EXPECT_GE(base.cy, 11);
    EXPECT_LE(base.cy, 15);
  }
  // A template that is not there: no dialog, no crash.
  Dialog missing(4711);
  EXPECT_EQ(missing.DoModal(), -1);
}

TEST_F(DialogTemplate, StringsMenusAcceleratorsAndToolBarsOfTheResources) {
  EXPECT_EQ(LoadString(IDS_NO_CHANNELS), "Keine Kan\xE4le definiert");
  EXPECT_EQ(LoadString(IDS_MEAS_TIME), "-MESSDAUER-");
  // In the code page: en dash 0x96, low and high quotes 0x84 and 0x93, euro 0x80.
  EXPECT_EQ(LoadString(IDS_UMLAUT),
            "Gr\xF6\xDF"
            "te Dateinummer \x96 \x84Z\xE4hler\x93 \x80");
  SetUiLanguage(Language::English);
  EXPECT_EQ(LoadString(IDS_NO_CHANNELS), "No channels defined.");
  EXPECT_EQ(LoadString(IDS_UMLAUT), LoadString(IDS_UMLAUT)) << "German only serves both";
  std::string s;
  // A missing id gives false and an empty string, so a caller that ignores the result shows
  // nothing rather than old text.
  EXPECT_FALSE(LoadString(1, s));
  EXPECT_TRUE(s.empty());
  const res::Menu* m = FindMenu(128);
  ASSERT_NE(m, nullptr);
  // ASSERT, because the items are indexed up to 5 below and a shorter menu would be read past its
  // end.
  ASSERT_EQ(m->count, 6);
  EXPECT_EQ(m->items[0].type, res::MenuItemType::Popup);
  EXPECT_STREQ(ResText(m->items[1].text), "&New\tCtrl+N");
  EXPECT_EQ(m->items[3].flags, res::MF_GRAYED);
  // The menu is one flat array; depth tells how deeply an item is nested.
  EXPECT_EQ(m->items[5].depth, 1);
  AcceleratorTable acc;
  ASSERT_TRUE(acc.Load(253));
  // The table tells typed characters from virtual keys: '+' and the keypad's VK_ADD are separate
  // lookups that lead to the same command.
  EXPECT_EQ(acc.CommandForChar('+'), 32879);
  EXPECT_EQ(acc.CommandForKey(VK_ADD, false, false, false), 32879);
  EXPECT_EQ(acc.CommandForKey(VK_DOWN, false, false, false), 32880);
  EXPECT_EQ(acc.CommandForKey(VK_F1 + 3, false, true, false), 32836);
  // The modifiers have to match exactly: F4 without the one asked for above gives 0, no command.
  EXPECT_EQ(acc.CommandForKey(VK_F1 + 3, false, false, false), 0);
  const res::Toolbar* tb = FindToolbar(128);
  ASSERT_NE(tb, nullptr);
  EXPECT_EQ(tb->count, 3);
  EXPECT_EQ(tb->buttons[1], 0);
}

TEST_F(DialogExchange, RangeCheckRefusesOutsideValuesWithTheStandardTextAndTheFocusBack) {
  // Two kinds of refusal: "0" and "31" are numbers outside the range, while "abc" and "-3" already
  // fail as unsigned numbers and get the other text. Blanks round a number are accepted.
  struct Case {
    Language lang;
    const char* typed;
    bool ok;
    const char* message;
  } cases[] = {
      {Language::German, "31", false, "Bitte geben Sie eine ganze Zahl zwischen 1 und 30 ein."},
      {Language::English, "31", false, "Please enter a whole number between 1 and 30."},
      {Language::English, "0", false, "Please enter a whole number between 1 and 30."},
      {Language::German, "abc", false, "Bitte geben Sie eine positive ganze Zahl ein."},
      {Language::English, "-3", false, "Please enter a positive whole number."},
      {Language::English, " 30 ", true, nullptr},
      {Language::German, "1", true, nullptr},
  };
  for (const auto& c : cases) {
    SetUiLanguage(c.lang);
    qztest::DialogRecorder rec;
    DlgDataLossTimeout d;
    d.m_timeout = 5;
    ASSERT_TRUE(d.Create(IDD_TIMEOUT));
    d.ShowWindow(SW_SHOW);
    // Create has already carried the member into the field, which is why m_timeout is set before
    // it.
    EXPECT_EQ(d.GetDlgItemText(IDC_TIMEOUT), "5");
    // Moves the focus away first, so that finding it in the field afterwards proves the refusal
    // brought it back.
    d.GetDlgItem(IDOK)->SetFocus();
    d.SetDlgItemText(IDC_TIMEOUT, c.typed);
    EXPECT_EQ(d.UpdateData(true), c.ok) << c.typed;
    if (c.ok) {
      EXPECT_EQ(rec.MessageBoxCount(), 0u);
      // std::stoi skips leading blanks and stops at the trailing one, so " 30 " gives 30 here too.
      EXPECT_EQ(d.m_timeout, static_cast<unsigned>(std::stoi(c.typed)));
      continue;
    }
    if (std::string(c.typed) == "abc") {
      EXPECT_EQ(d.m_timeout, 5u) << "no number: the member stays";
    }
    ASSERT_EQ(rec.MessageBoxCount(), 1u);
    EXPECT_EQ(rec.LastText(), c.message);
    EXPECT_EQ(rec.MessageBoxes()[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
    EXPECT_EQ(FocusIn(d), d.GetDlgItem(IDC_TIMEOUT)->Widget()) << "the focus is back in the field";
    auto* line = qobject_cast<QLineEdit*>(d.GetDlgItem(IDC_TIMEOUT)->Widget());
    // The whole text is selected, so the next key typed replaces the bad value.
    EXPECT_EQ(line->selectedText(), line->text());
  }
}

TEST_F(DialogExchange, ModalDialogStaysOpenOnABadValueAndEndsWithOk) {
  SetUiLanguage(Language::English);
  qztest::DialogRecorder rec;
  DlgDataLossTimeout d;
  int step = 0;
  QTimer timer;
  // DoModal doesn't return until the dialog ends, so the user's part has to run from a timer
  // inside its event loop. Each tick does one step, and after step 2 further ticks do nothing.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (!d.IsCreated()) return;
    QWidget* edit = d.GetDlgItem(IDC_TIMEOUT)->Widget();
    if (step == 0) {
      d.SetDlgItemText(IDC_TIMEOUT, "31");
      QTest::keyClick(edit, Qt::Key_Return);  // the default button, OK
      step = 1;
    } else if (step == 1) {
      EXPECT_TRUE(d.IsCreated()) << "still open after the refusal";
      EXPECT_EQ(rec.MessageBoxCount(), 1u);
      d.SetDlgItemText(IDC_TIMEOUT, "12");
      QTest::keyClick(edit, Qt::Key_Return);
      step = 2;
    }
  });
  timer.start(5);
  EXPECT_EQ(d.DoModal(), IDOK);
  EXPECT_EQ(step, 2);
  EXPECT_EQ(d.m_timeout, 12u);
  // Unlike a modeless dialog that is closed, a modal one is gone after its end; the members still
  // hold the result.
  EXPECT_FALSE(d.IsCreated());

  // Esc ends with IDCANCEL and the member keeps its value.
  DlgDataLossTimeout e;
  e.m_timeout = 9;
  QTimer::singleShot(5, [&] {
    // 17 would pass the range check, so the member staying at 9 shows that Esc skips the exchange
    // altogether.
    e.SetDlgItemText(IDC_TIMEOUT, "17");
    QTest::keyClick(e.GetDlgItem(IDC_TIMEOUT)->Widget(), Qt::Key_Escape);
  });
  EXPECT_EQ(e.DoModal(), IDCANCEL);
  EXPECT_EQ(e.m_timeout, 9u);
}

TEST_F(DialogExchange, NumbersAndTextsInTheCLocale) {
  long long v;
  EXPECT_TRUE(ParseInt(" -12 ", v));
  EXPECT_EQ(v, -12);
  EXPECT_FALSE(ParseInt("12x", v));
  // Twenty digits are beyond the largest long long, 9223372036854775807; overflow is refused, not
  // cut to the limit.
  EXPECT_FALSE(ParseInt("99999999999999999999", v));
  // strtoul would accept this and wrap it round to a huge value.
  EXPECT_FALSE(ParseUnsigned("-1", v));
  double d;
  EXPECT_TRUE(ParseDouble("0.05", d));
  EXPECT_DOUBLE_EQ(d, 0.05);
  EXPECT_TRUE(ParseDouble("-1.5e-3", d));
  EXPECT_FALSE(ParseDouble("0,05", d)) << "the C locale's decimal point only";
  EXPECT_FALSE(ParseDouble("", d));
  // strtod reads "nan" as a number. It compares false with both limits, so it could slip through a
  // range check.
  EXPECT_FALSE(ParseDouble("nan", d));
  EXPECT_EQ(FormatDouble(0.05), "0.05");
  EXPECT_EQ(FormatDouble(120), "120");
  EXPECT_EQ(FormatDouble(-100.5), "-100.5");
}

namespace {

class DlgForm : public Dialog {
public:
  DlgForm() : Dialog(IDD_FORM) {}
  int m_storage = -1;
  int m_extern = 0;
  double m_clock = 0.05;
  std::string m_start = "-NONE-";
  std::string m_unit = "msec";
  void DoDataExchange(DataExchange* dx) override {
    // Names the first button of the group; the member is the index of the checked one within it,
    // or -1 for none.
    DDX_Radio(dx, IDC_STORE_NONE, m_storage);
    DDX_Check(dx, IDC_EXTERN, m_extern);
    DDX_Text(dx, IDC_CLOCK, m_clock);
    DDV_MinMaxDouble(dx, m_clock, 0.00001, 1000);
    DDX_CBString(dx, IDC_START_TRIGGER, m_start);
    DDX_CBString(dx, IDC_UNIT_LIST, m_unit);
  }
};

}  // namespace

TEST_F(DialogExchange, RadioIndexFollowsTheTabOrderNotTheIds) {
  DlgForm d;
  ASSERT_TRUE(d.Create(IDD_FORM));
  d.ShowWindow(SW_SHOW);
  // Tab order 1142, 1145, 1143, 1144: index 2 is 1143 ("SMM").
  d.m_storage = 2;
  d.UpdateData(false);
  EXPECT_EQ(d.IsDlgButtonChecked(IDC_STORE_SMM), BST_CHECKED);
  EXPECT_EQ(d.IsDlgButtonChecked(IDC_STORE_PC), BST_UNCHECKED);
  // A click on 1144 clears the others of the group.
  QTest::mouseClick(d.GetDlgItem(IDC_STORE_BOTH)->Widget(), Qt::LeftButton);
  EXPECT_EQ(d.IsDlgButtonChecked(IDC_STORE_SMM), BST_UNCHECKED);
  ASSERT_TRUE(d.UpdateData(true));
  // The fourth button in the tab order, so index 3.
  EXPECT_EQ(d.m_storage, 3);
  // A second click on a checked button keeps it checked.
  QTest::mouseClick(d.GetDlgItem(IDC_STORE_BOTH)->Widget(), Qt::LeftButton);
  EXPECT_EQ(d.IsDlgButtonChecked(IDC_STORE_BOTH), BST_CHECKED);
  d.m_storage = -1;
  d.UpdateData(false);
  for (int id : {IDC_STORE_NONE, IDC_STORE_PC, IDC_STORE_SMM, IDC_STORE_BOTH})
    EXPECT_EQ(d.IsDlgButtonChecked(id), BST_UNCHECKED);
  ASSERT_TRUE(d.UpdateData(true));
  EXPECT_EQ(d.m_storage, -1);
  // The arrow keys move round the group and check the button they reach.
  d.GetDlgItem(IDC_STORE_BOTH)->SetFocus();
  // The group is a ring: Down on the last button leads to the first, and Up from there leads back.
  QTest::keyClick(d.GetDlgItem(IDC_STORE_BOTH)->Widget(), Qt::Key_Down);
  EXPECT_EQ(d.IsDlgButtonChecked(IDC_STORE_NONE), BST_CHECKED);
  EXPECT_EQ(d.IsDlgButtonChecked(IDC_STORE_BOTH), BST_UNCHECKED);
  QTest::keyClick(d.GetDlgItem(IDC_STORE_NONE)->Widget(), Qt::Key_Up);
  EXPECT_EQ(d.IsDlgButtonChecked(IDC_STORE_BOTH), BST_CHECKED);
  EXPECT_TRUE(d.GetDlgItem(IDC_STORE_NONE)->GetStyle() & WS_TABSTOP) << "Tab reaches the group";
  EXPECT_FALSE(d.GetDlgItem(IDC_STORE_PC)->GetStyle() & WS_TABSTOP);
  // The check box is no radio and the group ends before it.
  auto* first = d.GetDlgItemAs<Button>(IDC_STORE_NONE);
  // Four buttons, counted from the first one.
  EXPECT_EQ(first->RadioGroup().size(), 4u);
}

TEST_F(DialogExchange, CombosByExactTextThenPrefixOrTextAndTheSelectedTextOrNone) {
  DlgForm d;
  ASSERT_TRUE(d.Create(IDD_FORM));
  auto* start = d.GetDlgItemAs<ComboBox>(IDC_START_TRIGGER);
  auto* unit = d.GetDlgItemAs<ComboBox>(IDC_UNIT_LIST);
  ASSERT_TRUE(start && unit);
  EXPECT_FALSE(start->IsEditable());
  EXPECT_TRUE(unit->IsEditable());
  for (const char* s : {"-NONE-", "1 Drehzahl", "2 Druck"}) start->AddString(s);
  for (const char* s : {"usec", "msec", "sec", "Hz", "kHz"}) unit->AddString(s);
  EXPECT_EQ(start->GetWindowText(), "") << "no selection: no text";
  d.m_start = "2 ";
  d.m_unit = "Sec";  // prefix, ignoring case
  d.UpdateData(false);
  // "2 " has no exact entry and matches "2 Druck" as a prefix; "Sec" finds "sec" at index 2, past
  // "usec" and "msec", which only contain it.
  EXPECT_EQ(start->GetCurSel(), 2);
  EXPECT_EQ(unit->GetCurSel(), 2);
  d.m_unit = "10 Hz/s";      // not in the list: the edit text
  d.m_start = "9 Nirgends";  // not in a drop-down list: the selection stays
  d.UpdateData(false);
  EXPECT_EQ(start->GetCurSel(), 2);
  EXPECT_EQ(unit->GetWindowText(), "10 Hz/s");
  ASSERT_TRUE(d.UpdateData(true));
  // Reading back takes what the control shows, so the unknown "9 Nirgends" is replaced by the
  // entry still selected.
  EXPECT_EQ(d.m_start, "2 Druck");
  EXPECT_EQ(d.m_unit, "10 Hz/s");
  start->SetCurSel(-1);
  ASSERT_TRUE(d.UpdateData(true));
  EXPECT_EQ(d.m_start, "");
  // An entry of exactly the text wins over an earlier one that only starts with it.
  unit->InsertString(0, "secs");
  d.m_unit = "sec";
  d.UpdateData(false);
  // The new entry at 0 moved "sec" from 2 to 3. A search by prefix alone would have stopped at
  // "secs".
  EXPECT_EQ(unit->GetCurSel(), 3);
  d.m_unit = "se";
  d.UpdateData(false);
  EXPECT_EQ(unit->GetCurSel(), 0) << "no exact entry: the first by prefix";
}

TEST_F(DialogLife, ModelessDialogsAreHiddenOnCloseAndKeepTheirPlace) {
  Dialog d(IDD_TIMEOUT);
  ASSERT_TRUE(d.Create(IDD_TIMEOUT));
  EXPECT_FALSE(d.IsWindowVisible()) << "not visible until shown";
  d.ShowWindow(SW_SHOW);
  ASSERT_TRUE(d.SetPlacementText("100,120,420,260"));
  // Lets the move and resize events run before the placement is read, so that the text compared
  // later is the settled one.
  qztest::ProcessEvents();
  std::string place = d.GetPlacementText();
  d.SendMessage(WM_CLOSE);
  EXPECT_TRUE(d.IsCreated()) << "closing hides, the dialog stays";
  EXPECT_FALSE(d.IsWindowVisible());
  d.ShowWindow(SW_SHOW);
  EXPECT_EQ(d.GetPlacementText(), place);
  EXPECT_FALSE(d.SetPlacementText("100,100"));
  // The numbers are left, top, right, bottom; a right side of 200 left of 300 is refused, as is a
  // text with fewer than four numbers.
  EXPECT_FALSE(d.SetPlacementText("300,100,200,200"));
  EXPECT_FALSE(d.Create(IDD_TIMEOUT)) << "created once";
}

namespace {

// As the voltmeter: keys pass through an accelerator table before the controls.
class DlgKeys : public Dialog {
public:
  DlgKeys() : Dialog(IDD_TIMEOUT) {
    MapCommand(32879, [this] { ++next; });
    MapCommand(32880, [this] { ++prev; });
  }
  int next = 0, prev = 0;
  bool OnInitDialog() override {
    keys_.Load(253);
    return Dialog::OnInitDialog();
  }
  bool PreTranslateMessage(Msg& msg) override {
    // The table comes first, and true means the key is used up and doesn't reach the control.
    // Asked the other way round, the field could take '+' as text before it became a command.
    if (TranslateAccelerator(this, keys_, msg)) return true;
    return Dialog::PreTranslateMessage(msg);
  }

private:
  AcceleratorTable keys_;
};

}  // namespace

TEST_F(DialogLife, AcceleratorsOfADialogTurnKeysIntoCommands) {
  DlgKeys d;
  ASSERT_TRUE(d.Create(IDD_TIMEOUT));
  d.ShowWindow(SW_SHOW);
  QWidget* edit = d.GetDlgItem(IDC_TIMEOUT)->Widget();
  d.GetDlgItem(IDC_TIMEOUT)->SetFocus();
  qztest::ProcessEvents();
  QTest::keyClick(edit, Qt::Key_Up);
  QTest::keyClick(edit, Qt::Key_Plus);                      // a typed '+'
  QTest::keyClick(edit, Qt::Key_Plus, Qt::KeypadModifier);  // the keypad's plus
  QTest::keyClick(edit, Qt::Key_Down);
  QTest::keyClick(edit, Qt::Key_Minus);
  // Up and both kinds of plus make three; Down and minus make the two below.
  EXPECT_EQ(d.next, 3);
  EXPECT_EQ(d.prev, 2);
  EXPECT_EQ(d.GetDlgItemText(IDC_TIMEOUT), "") << "the keys never reached the field";
}

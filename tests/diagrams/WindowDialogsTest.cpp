// The data windows' property dialogs on real widgets, in both languages: the ranges each
// field takes and the standard message that keeps the dialog open, the line recorder's
// unit lists and the fields a running measurement locks, the trigger's pre-trigger list
// and the level monitor's sound buttons.
#include <gtest/gtest.h>

#include <QTimer>
#include <functional>

#include "ComboBox.h"
#include "DataWindowIds.h"
#include "DlgLoggerProperties.h"
#include "DlgMinMaxValues.h"
#include "DlgPegelProperties.h"
#include "DlgSynchronProperties.h"
#include "DlgTrigger.h"
#include "DlgWindowProperties.h"
#include "QtTestSupport.h"
#include "Resources.h"

namespace {

// Keeps the two things a range check shows: how the dialog ended and what it said.
struct Answer {
  int result = 0;
  std::string message;  // the range message, "" when none came
};

// Opens the dialog, types text into field and presses OK; a dialog that stays open (its
// range message shown) is cancelled.
Answer TypeAndConfirm(fw::Dialog& dlg, int field, const std::string& text) {
  // Catches message boxes while it lives and keeps their text, so a range message does not wait
  // for a click.
  qztest::DialogRecorder boxes;
  QTimer::singleShot(5, [&] {
    dlg.SetDlgItemText(field, text);
    dlg.OnOK();
    // After a refusal OnOK leaves the dialog open and DoModal would never return. The recorded
    // message tells that this happened, and IDCANCEL then marks the refusal in the result.
    if (boxes.MessageBoxCount() > 0) dlg.EndDialog(fw::IDCANCEL);
  });
  Answer a;
  a.result = dlg.DoModal();
  a.message = boxes.LastText();
  return a;
}

// Runs every test once per language. The language is global, so TearDown goes back to German for
// tests that do not set it.
class WindowDialogs : public ::testing::TestWithParam<fw::Language> {
protected:
  void SetUp() override { fw::SetUiLanguage(GetParam()); }
  void TearDown() override { fw::SetUiLanguage(fw::Language::German); }
  bool English() const { return GetParam() == fw::Language::English; }
};

}  // namespace

TEST_P(WindowDialogs, FieldsTakeTheirRangesAndRefuseTheRest) {
  // One input for one field. The factory makes a fresh dialog for each case, so no value typed
  // earlier carries over.
  struct Case {
    const char* what;
    std::function<std::unique_ptr<fw::Dialog>()> make;
    int field;
    const char* text;
    bool accepted;
    const char* range;  // the limits the message names
  };
  const auto font = [] { return std::make_unique<CDlgFontHeight>(); };
  const auto logger = [] { return std::make_unique<CDlgLoggerProperties>(); };
  const auto column = [] { return std::make_unique<CDlgLogColumn>(); };
  const auto minmax = [] { return std::make_unique<CDlgMinMaxValues>(); };
  const auto pegel = [] { return std::make_unique<CDlgPegelProperties>(); };
  const auto synchron = [] { return std::make_unique<CDlgSynchronProperties>(); };
  // The limits themselves are accepted and the next value outside is refused, for example 8 and
  // 100 against 7 and 101 for the font height. 10.1 shows that the dead times are compared with
  // their decimals. The limits stand as the message prints them, hence 1e+10.
  const Case cases[] = {
      {"font height", font, IDC_FONT_HEIGHT, "7", false, "8/100"},
      {"font height", font, IDC_FONT_HEIGHT, "8", true, ""},
      {"font height", font, IDC_FONT_HEIGHT, "100", true, ""},
      {"font height", font, IDC_FONT_HEIGHT, "101", false, "8/100"},
      {"logger raster", logger, IDC_LOG_RASTER, "0", false, "1/3600"},
      {"logger raster", logger, IDC_LOG_RASTER, "1", true, ""},
      {"logger raster", logger, IDC_LOG_RASTER, "3600", true, ""},
      {"logger raster", logger, IDC_LOG_RASTER, "3601", false, "1/3600"},
      {"column digits", column, IDC_PRECISION, "0", false, "1/10"},
      {"column digits", column, IDC_PRECISION, "10", true, ""},
      {"min/max dead time", minmax, IDC_TOTZEIT, "0", true, ""},
      {"min/max dead time", minmax, IDC_TOTZEIT, "10", true, ""},
      {"min/max dead time", minmax, IDC_TOTZEIT, "10.1", false, "0/10"},
      {"level dead time", pegel, IDC_TOTZEIT, "0", true, ""},
      {"level dead time", pegel, IDC_TOTZEIT, "10", true, ""},
      {"level dead time", pegel, IDC_TOTZEIT, "10.1", false, "0/10"},
      {"line range", synchron, IDC_SYN_RANGE1, "0.5", false, "1/1e+10"},
      {"line scroll", synchron, IDC_SYN_SCROLL, "91", false, "0/90"},
      {"line signal width", synchron, IDC_SYN_SIGNALWIDTH, "100", false, "1/99"},
      {"line signal width", synchron, IDC_SYN_SIGNALWIDTH, "99", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + c.text);
    auto dlg = c.make();
    const Answer a = TypeAndConfirm(*dlg, c.field, c.text);
    EXPECT_EQ(a.result, c.accepted ? fw::IDOK : fw::IDCANCEL);
    if (c.accepted) {
      EXPECT_TRUE(a.message.empty()) << a.message;
      continue;
    }
    const std::string range = c.range;
    // "8/100" splits into 8 and 100, which gives "between 8 and 100" or "zwischen 8 und 100".
    const std::string lo = range.substr(0, range.find('/')), hi = range.substr(range.find('/') + 1);
    const std::string expected =
        (English() ? "between " : "zwischen ") + lo + (English() ? " and " : " und ") + hi;
    // Only the part with the limits is searched for, so the rest of the message may change.
    EXPECT_NE(a.message.find(expected), std::string::npos) << a.message;
  }
}

TEST_P(WindowDialogs, AcceptedValuesReachTheMembers) {
  CDlgFontHeight font;
  font.m_nHeight = 20;
  ASSERT_EQ(TypeAndConfirm(font, IDC_FONT_HEIGHT, "42").result, fw::IDOK);
  EXPECT_EQ(font.m_nHeight, 42);

  // No grid choice at first; choosing one gives its index.
  CDlgLoggerProperties logger;
  // GetCheckedRadioButton answers 0 when no button is set, so the start value must be something
  // else.
  int checked = -2;
  QTimer::singleShot(5, [&] {
    checked = logger.GetCheckedRadioButton(IDC_RADIO_FIRST, IDC_RADIO_SECOND);
    logger.CheckRadioButton(IDC_RADIO_FIRST, IDC_RADIO_SECOND, IDC_RADIO_SECOND);
    logger.OnOK();
  });
  ASSERT_EQ(logger.DoModal(), fw::IDOK);
  EXPECT_EQ(checked, 0) << "none of the two selected";
  // The member holds the index within the group, counted from 0, and not the button's control id.
  EXPECT_EQ(logger.m_nGrid, 1);

  CDlgMinMaxValues values;
  // Mode and mean are set beforehand, RMS is switched off in the open dialog and m_bIst is left at
  // its default. Together they show that OK changes only what was changed on screen.
  values.m_nMode = 1;
  values.m_bMean = false;
  QTimer::singleShot(5, [&] {
    values.CheckDlgButton(IDC_MM_RMS, 0);
    values.OnOK();
  });
  ASSERT_EQ(values.DoModal(), fw::IDOK);
  EXPECT_EQ(values.m_nMode, 1);
  EXPECT_FALSE(values.m_bMean);
  EXPECT_FALSE(values.m_bRMS);
  EXPECT_TRUE(values.m_bIst);

  CDlgRecorderName name;
  name.m_strName = "alt";
  // The literal is split because a hex escape takes in every hex digit that follows, and the f
  // after \xFC is one.
  ASSERT_EQ(TypeAndConfirm(name, IDC_RECORDER_NAME,
                           "Pr\xFC"
                           "fstand 3")
                .result,
            fw::IDOK);
  EXPECT_EQ(name.m_strName,
            "Pr\xFC"
            "fstand 3");
}

TEST_P(WindowDialogs, LineRecorderUnitsFollowTheXUnitAndARunningMeasurementLocksThem) {
  // The x unit picks the list: s and m get their thousandth and thousandfold, an empty unit gives
  // times. Only the hour has a different name in the two languages.
  struct {
    const char* xunit;
    std::vector<std::string> items;
  } cases[] = {{"s", {"ms", "s", "ks"}},
               {"m", {"mm", "m", "km"}},
               {"", {"sec", "min", English() ? "h" : "Std"}}};
  for (const auto& c : cases) {
    for (bool running : {false, true}) {
      CDlgSynchronProperties d;
      // The unit, the running state and the selections must be set before DoModal, which fills and
      // locks the fields from them.
      d.m_strXUnit = c.xunit;
      d.m_bRunning = running;
      // Three different indices, so a combo box that took its neighbour's value would show up.
      d.m_nUnit = {0, 1, 2};
      std::vector<std::string> items;
      int selected = -1;
      bool rangeEnabled = false, unitEnabled = false, divEnabled = false, widthEnabled = false;
      // Everything is copied out while the dialog is open and checked after it has closed.
      QTimer::singleShot(5, [&] {
        auto* combo = d.GetDlgItemAs<fw::ComboBox>(IDC_SYN_UNIT1);
        for (int i = 0; combo && i < combo->GetCount(); ++i) items.push_back(combo->GetLBText(i));
        selected = d.GetDlgItemAs<fw::ComboBox>(IDC_SYN_UNIT2)->GetCurSel();
        rangeEnabled = d.GetDlgItem(IDC_SYN_RANGE0)->IsWindowEnabled();
        unitEnabled = d.GetDlgItem(IDC_SYN_UNIT2)->IsWindowEnabled();
        divEnabled = d.GetDlgItem(IDC_SYN_DIV0)->IsWindowEnabled();
        widthEnabled = d.GetDlgItem(IDC_SYN_SIGNALWIDTH)->IsWindowEnabled();
        d.EndDialog(fw::IDCANCEL);
      });
      d.DoModal();
      EXPECT_EQ(items, c.items) << c.xunit;
      EXPECT_EQ(selected, 2);
      // A running measurement locks range and unit; the divisions and the signal width stay open
      // to change.
      EXPECT_EQ(rangeEnabled, !running);
      EXPECT_EQ(unitEnabled, !running);
      EXPECT_TRUE(divEnabled);
      EXPECT_TRUE(widthEnabled);
    }
  }
}

TEST_P(WindowDialogs, TriggerOffersPreTriggerSharesInTensOfPerCent) {
  CDlgTrigger d;
  std::vector<std::string> items;
  QTimer::singleShot(5, [&] {
    auto* combo = d.GetDlgItemAs<fw::ComboBox>(IDC_TRG_PRETRIGGER);
    for (int i = 0; i < combo->GetCount(); ++i) items.push_back(combo->GetLBText(i));
    d.SetDlgItemText(IDC_TRG_LEVEL, "2.5");
    d.CheckRadioButton(IDC_RADIO_FIRST, IDC_RADIO_SECOND, IDC_RADIO_SECOND);
    // The first two arguments bound the group in which the other buttons are cleared, the third is
    // the one to set. Manual comes back as mode 1.
    d.CheckRadioButton(IDC_TRG_MANUAL, IDC_TRG_AUTO, IDC_TRG_MANUAL);
    d.OnOK();
  });
  ASSERT_EQ(d.DoModal(), fw::IDOK);
  // Eleven shares, 0% to 100% in steps of ten, so index 5 is 50%. The size is asserted first
  // because the next lines read from the list.
  ASSERT_EQ(items.size(), 11u);
  EXPECT_EQ(items.front(), "0%");
  EXPECT_EQ(items[5], "50%");
  EXPECT_EQ(items.back(), "100%");
  EXPECT_EQ(d.m_strLevel, "2.5");
  EXPECT_EQ(d.m_nSlope, 1);
  EXPECT_EQ(d.m_nMode, 1);
}

TEST_P(WindowDialogs, SoundButtonsChooseAndShowAFile) {
  qztest::DialogRecorder files;
  CDlgPegelKanal d;
  d.m_strSoundFile = "alarm.wav";
  // Nothing in the dialog touches this limit, so it must come through the text field and back
  // unchanged.
  d.m_dUpperLimit = 9;
  // Queues the answer for the file dialog, which is recorded rather than shown to a user.
  files.ChooseFiles({"/tmp/hupe.wav"});
  std::string shown, before;
  QTimer::singleShot(5, [&] {
    before = d.GetDlgItemText(IDC_PK_SOUND_TEXT);
    // Sent as a command, so the button's own handler opens the file dialog and puts the new name
    // on screen before OK.
    d.SendMessage(fw::WM_COMMAND, IDC_PK_SOUND, 0);
    shown = d.GetDlgItemText(IDC_PK_SOUND_TEXT);
    d.SetDlgItemText(IDC_PK_LOWER_WARN, "-7.5");
    d.OnOK();
  });
  ASSERT_EQ(d.DoModal(), fw::IDOK);
  EXPECT_EQ(before, "alarm.wav");
  EXPECT_EQ(shown, "/tmp/hupe.wav");
  EXPECT_EQ(d.m_strSoundFile, "/tmp/hupe.wav");
  EXPECT_EQ(d.m_dLowerWarnLimit, -7.5);
  EXPECT_EQ(d.m_dUpperLimit, 9.0);
  const auto calls = files.FileDialogs();
  // Exactly one call is required before its settings are read.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].open);
  EXPECT_EQ(calls[0].defExt, "wav");
  EXPECT_EQ(calls[0].fileName, "*.wav");
  EXPECT_EQ(calls[0].filter, CDlgPegelKanal::kSoundFilter);
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, WindowDialogs,
                         ::testing::Values(fw::Language::German, fw::Language::English));

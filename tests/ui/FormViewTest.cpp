// The worked example of docs/ui.md: a form view made from a dialog template, three of its
// controls exchanged with members, and a message posted by a worker thread.
#include <gtest/gtest.h>

#include <cstring>
#include <QTest>
#include <thread>

#include "CommonDialogs.h"
#include "ComboBox.h"
#include "DataExchange.h"
#include "Edit.h"
#include "FormView.h"
#include "QtTestSupport.h"
#include "Resources.h"
#include "TestIds.h"

using namespace fw;

namespace {

// Two tests drive live windows and dialogs and check what they leave in members and controls. The
// form's constructor ties a posted message and a change notice to members. OnInitialUpdate fills
// the unit list, then its base call writes the members to the controls through DoDataExchange, and
// UpdateData(true) runs the same exchange the other way. The dialog test queues an answer in a
// DialogRecorder before a DoModal that should succeed; with none queued, DoModal returns IDCANCEL.
constexpr std::uint32_t WM_ACQ_FILENO = WM_USER + 7;

// A small recording form: clock text, divider and the current file number.
class ViewForm : public FormView {
public:
  ViewForm() : FormView(IDD_FORM) {
    MapMessage(WM_ACQ_FILENO, [this](WParam fileNo, LParam) -> LResult {
      // Posted by the acquisition thread; runs on the window's thread.
      m_fileNo = static_cast<int>(fileNo);
      SetDlgItemInt(IDC_FILENAME, m_fileNo);
      return 0;
    });
    MapControl(IDC_DIVIDER, EN_CHANGE, [this] { ++dividerChanges; });
  }
  std::string m_clock = "0.05";
  int m_divider = 1;
  std::string m_unit = "msec";
  int m_fileNo = 0;
  int dividerChanges = 0;

  // Serves both directions, so a control and its member cannot drift apart. The range check
  // directly follows the transfer of m_divider because it judges the value just moved: 4 passes, 0
  // or 1001 would not.
  void DoDataExchange(DataExchange* dx) override {
    DDX_Text(dx, IDC_CLOCK, m_clock);
    DDX_Text(dx, IDC_DIVIDER, m_divider);
    DDV_MinMaxInt(dx, m_divider, 1, 1000);
    DDX_CBString(dx, IDC_UNIT_LIST, m_unit);
  }
  void OnInitialUpdate() override {
    auto* unit = GetDlgItemAs<ComboBox>(IDC_UNIT_LIST);
    // The entries must be in the list before the base call, which selects the one equal to m_unit.
    // They keep this order, so "msec" is found at index 1.
    for (const char* u : {"usec", "msec", "sec"}) unit->AddString(u);
    FormView::OnInitialUpdate();
  }
};

}  // namespace

TEST(FormViews, AFormExchangesItsControlsAndTakesPostedMessages) {
  Wnd frame;
  ASSERT_TRUE(frame.Create(nullptr, Rect(0, 0, 300, 120), WS_VISIBLE));
  ViewForm form;
  ASSERT_TRUE(form.Create(&frame, Rect(0, 0, 300, 120), 0xE900));
  form.OnInitialUpdate();
  EXPECT_EQ(form.GetDlgItemText(IDC_CLOCK), "0.05");
  EXPECT_EQ(form.GetDlgItemText(IDC_DIVIDER), "1");
  EXPECT_EQ(form.GetDlgItemAs<ComboBox>(IDC_UNIT_LIST)->GetCurSel(), 1);
  EXPECT_EQ(form.GetParent(), &frame);
  EXPECT_EQ(frame.GetDlgItem(0xE900), &form);

  // The user types; the form reads the controls back.
  form.SetDlgItemText(IDC_DIVIDER, "4");
  EXPECT_EQ(form.dividerChanges, 2) << "once by the exchange, once now";
  ASSERT_TRUE(form.UpdateData(true));
  EXPECT_EQ(form.m_divider, 4);

  // The acquisition thread reports the next file number.
  Hwnd h = form.GetSafeHwnd();
  // The thread gets only the handle, copied into the lambda, and never touches the form. Joining
  // proves that the message was posted, not that it was handled: m_fileNo changes once WaitUntil
  // lets this thread process its messages.
  std::thread acquisition([h] { fw::PostMessage(h, WM_ACQ_FILENO, 17, 0); });
  acquisition.join();
  ASSERT_TRUE(qztest::WaitUntil([&] { return form.m_fileNo == 17; }));
  EXPECT_EQ(form.GetDlgItemText(IDC_FILENAME), "17");

  // The form is larger than the frame: it scrolls.
  Size total = form.GetTotalSize();
  EXPECT_GT(total.cy, 120);
  form.ScrollToPosition(Point(0, 40));
  EXPECT_EQ(form.GetScrollPosition().y, 40);
  // Enter and Esc in a form's field end nothing.
  form.GetDlgItem(IDC_CLOCK)->SetFocus();
  qztest::ProcessEvents();
  QTest::keyClick(form.GetDlgItem(IDC_CLOCK)->Widget(), Qt::Key_Return);
  QTest::keyClick(form.GetDlgItem(IDC_CLOCK)->Widget(), Qt::Key_Escape);
  EXPECT_TRUE(form.IsWindowVisible());
}

TEST(FileDialogs, FiltersAndAnswersThroughTheHooks) {
  // The filter is a run of label|pattern pairs closed by a double bar, so four pieces give two
  // pairs.
  auto f = FileDialog::ParseFilter("Datenfiles (*.kdt)|*.kdt|All Files (*.*)|*.*||");
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].first, "Datenfiles (*.kdt)");
  EXPECT_EQ(f[1].second, "*.*");
  // Semicolons do not split: the four patterns stay one string in a single pair.
  auto s = FileDialog::ParseFilter("Soundfiles(*.wav;*.wma;*.snd;*.mp3)|*.wav;*.wma;*.snd;*.mp3||");
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].second, "*.wav;*.wma;*.snd;*.mp3");

  qztest::DialogRecorder rec;
  FileDialog cancelled(true, "kcn", "C:\\Daten\\alt.kcn", 0, "Tolvar File (*.kcn)|*.kcn||");
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  ASSERT_EQ(rec.FileDialogs().size(), 1u);
  FileDialogCall call = rec.FileDialogs()[0];
  EXPECT_TRUE(call.open);
  EXPECT_EQ(call.defExt, "kcn");
  EXPECT_EQ(call.fileName.find('\\'), std::string::npos) << "stored paths become native ones";
  EXPECT_NE(call.fileName.find("Daten/alt.kcn"), std::string::npos);

  // With several files chosen, the single-name getters describe the first: "/data/a.kdt" gives
  // "a.kdt", "a" and "kdt".
  rec.ChooseFiles({"/data/a.kdt", "/data/b.kdt"});
  FileDialog multi(true, {}, {}, OFN_ALLOWMULTISELECT, "Tolvar Format(*.kdt)|*.kdt||");
  EXPECT_EQ(multi.DoModal(), IDOK);
  EXPECT_EQ(multi.GetPathNames().size(), 2u);
  EXPECT_EQ(multi.GetFileName(), "a.kdt");
  EXPECT_EQ(multi.GetFileTitle(), "a");
  EXPECT_EQ(multi.GetFileExt(), "kdt");

  rec.ChooseColor(RGB(1, 2, 3));
  ColorDialog color(RGB(9, 9, 9), CC_FULLOPEN | CC_RGBINIT);
  EXPECT_EQ(color.DoModal(), IDOK);
  EXPECT_EQ(color.GetColor(), RGB(1, 2, 3));
  // The queued colour was used up by the dialog before, so this one is cancelled and keeps the
  // colour it was constructed with.
  ColorDialog none(RGB(9, 9, 9));
  EXPECT_EQ(none.DoModal(), IDCANCEL);
  EXPECT_EQ(none.GetColor(), RGB(9, 9, 9));

  LogFont lf;
  // A negative height means character height rather than cell height, so the sign must survive the
  // round trip.
  lf.lfHeight = -13;
  std::strcpy(lf.lfFaceName, "Courier New");
  rec.ChooseFont(lf);
  FontDialog font(nullptr, CF_SCREENFONTS);
  EXPECT_EQ(font.DoModal(), IDOK);
  LogFont got;
  font.GetCurrentFont(&got);
  EXPECT_STREQ(got.lfFaceName, "Courier New");
  EXPECT_EQ(got.lfHeight, -13);
}

// The line recorder's properties, name and font commands, and its bit rows: two bits of one
// digital channel keep their own entries after a drop, a layout load and a re-save, and the
// autorange gives a bit row the range of its two levels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "ChannelDrag.h"
#include "ChildFrame.h"
#include "DataWindowIds.h"
#include "DiagramIds.h"
#include "DisplayRun.h"
#include "DlgSynchronProperties.h"
#include "DlgWindowProperties.h"
#include "DragDrop.h"
#include "KXDLL.h"
#include "KanalInfo.h"
#include "LinkFeeder.h"
#include "NotifyCode.h"
#include "QtTestSupport.h"
#include "SkorvaIds.h"
#include "TestWorld.h"

using namespace disptest;

namespace {

// Runs fn on the modal dialog of type T that the next command opens.
template <class T>
void OnNextDialog(std::function<void(T&)> fn) {
  // Must be called before the command: a modal dialog keeps SendMessage from returning, and the
  // timer fires inside the dialog's own event loop. The lambda copies fn because the parameter is
  // gone by then. fn has to close the dialog itself, as the callers do with OnOK.
  QTimer::singleShot(20, [fn] {
    // If the active modal window is of another type the cast gives null and fn does not run.
    if (auto* d = dynamic_cast<T*>(fw::Wnd::FromWidget(QApplication::activeModalWidget()))) fn(*d);
  });
}

// Fixture with one analog and one digital channel. Mask 0x5 has bits 0 and 2 set, so the list
// holds three entries: index 0 is the analog channel, 1 is bit 0 and 2 is bit 2.
class Properties : public ::testing::Test {
protected:
  void SetUp() override {
    UseWholeDisplay();
    KX_Run(false);
    qztest::FeedChannel a, d;
    a.mnr = "1";
    a.name = "Analog";
    a.pchan = 0;
    d.mnr = "7";
    d.name = "Schalter";
    d.pchan = 1;
    d.digMsk = 0x5;  // bits 0 and 2
    d.wave = qztest::FeedWave::Digital;
    feeder.SetChannels({a, d});
    feeder.Publish(false);
    run = std::make_unique<DisplayRun>();
    ASSERT_TRUE(run->ok);
    ASSERT_EQ(g_KanalListe.GetSize(), 3);
    view = LineRecorder(run->frame(), 0);
    ASSERT_NE(view, nullptr);
  }
  void TearDown() override { run.reset(); }

  // Packs list indices, not measuring-point numbers, in the channel drag format and drops them on
  // the view. The returned effect must be a link, which shows that the view took the drop.
  void DropOnto(fw::Point point, const std::vector<int>& kanaele) {
    fw::DataObject data;
    data.SetData(KanalDragFormat(), PackKanalDrag(kanaele));
    ASSERT_EQ(fw::DeliverDrop(view, data, point, fw::DROPEFFECT_LINK), fw::DROPEFFECT_LINK);
  }

  qztest::LinkFeeder feeder;
  std::unique_ptr<DisplayRun> run;
  // Points to a window of the running frame. Loading a layout replaces the windows, so it must be
  // fetched again afterwards.
  CChildWndDataViewSynchron* view = nullptr;
  qztest::DialogRecorder boxes;
};

}  // namespace

TEST_F(Properties, TheDialogSetsRangesOrientationAndWidthButNoRangeWhileMeasuring) {
  view->AddKanal(0, fw::Point(0, 30000), true);
  std::array<double, 3> shownRange{};
  OnNextDialog<CDlgSynchronProperties>([&](CDlgSynchronProperties& d) {
    // The ranges are copied before the fields are changed, so they show what the dialog opened
    // with.
    shownRange = d.m_dRange;
    d.SetDlgItemText(IDC_SYN_RANGE0, "30");
    d.SetDlgItemText(IDC_SYN_DIV0, "3");
    d.CheckRadioButton(IDC_RADIO_FIRST, IDC_RADIO_SECOND, IDC_RADIO_SECOND);
    d.SetDlgItemText(IDC_SYN_SIGNALWIDTH, "3");
    d.OnOK();
  });
  // Adding the channel above may have marked the layout. Clearing the flag here makes the later
  // check speak for the dialog alone.
  run->frame().SetModified(false);
  view->SendMessage(fw::WM_COMMAND, ID_SYNCHRON_PROPERTIES, 0);
  // The defaults are shown in each range's own unit, not in seconds, which is why the text "30"
  // for range 0 below means 30 min, or 1800 s.
  EXPECT_EQ(shownRange, (std::array<double, 3>{1, 10, 1}));
  EXPECT_EQ(view->GetRangeSeconds(0), 30 * 60.0) << "30 min";
  EXPECT_EQ(view->GetRangeText(0), "30min");
  EXPECT_EQ(view->GetOrientation(), 1);
  EXPECT_EQ(view->GetSignalWidth(), 3);
  // The new width and orientation must also reach the rows and records that already exist, not
  // only the window's own settings.
  EXPECT_EQ(view->GetRow(0)->GetKanal(0)->GetLineWidth(), 3);
  EXPECT_TRUE(view->GetRow(0)->IsVertical());
  EXPECT_TRUE(run->frame().IsModified());

  // While the recorder measures the ranges stay; the rest is still taken.
  run->frame().OnBroadcast(NOTIFY_STARTED, 0);
  bool rangeEnabled = true;
  OnNextDialog<CDlgSynchronProperties>([&](CDlgSynchronProperties& d) {
    rangeEnabled = d.GetDlgItem(IDC_SYN_RANGE0)->IsWindowEnabled();
    // Text can still be set in a disabled field, so this checks that OnOK ignores the 5 while
    // measuring. The range must stay at 1800 s, although the orientation from the same dialog is
    // taken.
    d.SetDlgItemText(IDC_SYN_RANGE0, "5");
    d.CheckRadioButton(IDC_RADIO_FIRST, IDC_RADIO_SECOND, IDC_RADIO_FIRST);
    d.OnOK();
  });
  view->SendMessage(fw::WM_COMMAND, ID_SYNCHRON_PROPERTIES, 0);
  EXPECT_FALSE(rangeEnabled);
  EXPECT_EQ(view->GetRangeSeconds(0), 30 * 60.0);
  EXPECT_EQ(view->GetOrientation(), 0);
  run->frame().OnBroadcast(NOTIFY_STOPPED, 0);
}

TEST_F(Properties, NameAndFontHeightCommandsChangeTheWindowWithoutMarkingTheLayout) {
  // With the flag cleared first, the last check proves that neither command sets it.
  run->frame().SetModified(false);
  OnNextDialog<CDlgRecorderName>([](CDlgRecorderName& d) {
    d.SetDlgItemText(IDC_RECORDER_NAME, "Motor");
    d.OnOK();
  });
  view->SendMessage(fw::WM_COMMAND, ID_RECORDER_NAME, 0);
  EXPECT_EQ(view->GetName(), "Motor");
  EXPECT_EQ(view->GetFrame()->GetTitle(), "Motor");

  int shown = 0;
  OnNextDialog<CDlgFontHeight>([&](CDlgFontHeight& d) {
    shown = d.m_nHeight;
    d.SetDlgItemText(IDC_FONT_HEIGHT, "24");
    d.OnOK();
  });
  view->SendMessage(fw::WM_COMMAND, ID_VIEW_FONT, 0);
  EXPECT_EQ(shown, 15);
  EXPECT_EQ(view->GetFontHeight(), 24);
  // The font itself must have been made anew, not just the stored height changed.
  EXPECT_EQ(view->GetViewFont().GetLogFont().lfHeight, 24);
  EXPECT_FALSE(run->frame().IsModified());
}

TEST_F(Properties, BitRowsKeepTheirBitsThroughDropLoadAndSave) {
  // Both bit entries (list indices 1 and 2) into one row.
  DropOnto(fw::Point(10, 30000), {2});
  DropOnto(view->GetRow(0)->GetPosition().CenterPoint(), {1});
  ASSERT_EQ(view->GetRowCount(), 1);
  CDiagrammSynchron* row = view->GetRow(0);
  ASSERT_EQ(row->GetKanalCount(), 2);
  EXPECT_EQ(row->GetKanal(0)->GetKanal(), 2);
  EXPECT_EQ(row->GetKanal(1)->GetKanal(), 1);
  EXPECT_EQ(row->GetKanalLabel(0), "7 Bit 2");
  EXPECT_EQ(row->GetKanalLabel(1), "7 Bit 0");

  const std::string dir = qztest::MakeTempDir("bits");
  CMainFrame& frame = run->frame();
  frame.SetDocumentPath(dir + "/a.skv");
  ASSERT_TRUE(frame.SaveLayout());
  const std::string first = qztest::ReadFile(dir + "/a.skv");
  ASSERT_TRUE(frame.LoadLayout(dir + "/a.skv", true));
  view = LineRecorder(frame, 0);
  ASSERT_NE(view, nullptr);
  row = view->GetRow(0);
  ASSERT_EQ(row->GetKanalCount(), 2);
  // Both entries have measuring-point number 7, so a load that searched by number alone would give
  // both records the same bit. The labels also show that the reversed order is kept.
  EXPECT_EQ(row->GetKanalLabel(0), "7 Bit 2");
  EXPECT_EQ(row->GetKanalLabel(1), "7 Bit 0");
  frame.SetDocumentPath(dir + "/b.skv");
  ASSERT_TRUE(frame.SaveLayout());
  EXPECT_EQ(qztest::ReadFile(dir + "/b.skv"), first);

  // Raw words of the digital channel (a counter) reach the row's reducers; the autorange
  // gives each bit the range of its two levels.
  frame.OnBroadcast(NOTIFY_STARTED, 0);
  feeder.Write(200);
  frame.UpdateCycle();
  frame.OnBroadcast(NOTIFY_STOPPED, 0);
  for (bool unipolar : {true, false}) {
    view->AutoRange(unipolar);
    // Both modes must give 0 to 1, whatever raw words arrived: a bit has just two levels, and
    // neither is negative.
    for (int j = 0; j < 2; ++j) {
      EXPECT_EQ(row->GetKanal(j)->GetYMin(), 0.0) << j;
      EXPECT_EQ(row->GetKanal(j)->GetYMax(), 1.0) << j;
    }
  }
}

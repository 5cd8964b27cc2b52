// Channels reach the line recorder from the channel table: dragged rows become rows of
// the window (or channels of the row they are dropped on), a row takes 32 channels and no
// more, and anything that is not the program's own channel block is refused.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "ChannelDrag.h"
#include "DisplayRun.h"
#include "ChildFrameSynchron.h"
#include "DiagramIds.h"
#include "Resources.h"
#include "ToolBar.h"
#include "DlgKanalTabelle.h"
#include "DlgYParameter.h"
#include "DragDrop.h"
#include "KXDLL.h"
#include "KanalInfo.h"
#include "LinkFeeder.h"
#include "NotifyCode.h"
#include "QtTestSupport.h"

using namespace disptest;

namespace {

// A drag from the table is let go over the line recorder at a chosen point.
class DropOnto : public qztest::DialogRecorder {
public:
  // While this is null, a drag is counted but delivered nowhere and reports 0.
  fw::Wnd* target = nullptr;
  fw::Point point;
  int drags = 0;
  std::vector<std::string> formats;
  // Stands in for the interactive drag loop. The drop is delivered inside this call, so the window
  // has already taken or refused the data when BeginDrag returns, and the value returned is the
  // effect that DeliverDrop reports.
  unsigned DoDragDrop(const fw::DragCall& call) override {
    ++drags;
    formats = call.formats;
    return target && call.data ? fw::DeliverDrop(target, *call.data, point, call.allowed) : 0;
  }
};

// Each test gets its own feeder, display, empty line recorder and channel table. The view and
// table pointers are borrowed from the display held in run and must not be used once it is reset.
class Window : public ::testing::Test {
protected:
  void SetUp() override {
    UseWholeDisplay();
    // The run state is cleared before the channels are replaced; the tests that publish other
    // channels keep the same order.
    KX_Run(false);
    std::vector<qztest::FeedChannel> channels;
    // Measuring-point numbers "10", "2" and none first, then enough for a full row.
    for (const char* mnr : {"10", "2", ""}) {
      qztest::FeedChannel c;
      c.mnr = mnr;
      // The physical number equals the list index, so "10" is channel 0, "2" is channel 1 and the
      // unnumbered one is channel 2.
      c.pchan = static_cast<int>(channels.size());
      channels.push_back(c);
    }
    // Adds the numbers "100" to "132" at list indices 3 to 35, one channel more than a row can
    // take.
    for (int i = 0; i < 33; ++i) {
      qztest::FeedChannel c;
      c.mnr = std::to_string(100 + i);
      c.pchan = static_cast<int>(channels.size());
      channels.push_back(c);
    }
    feeder.SetChannels(channels);
    feeder.Publish(false);
    // The channels are published before the display is built, because the tests expect a filled
    // table without broadcasting NOTIFY_CHANNELS first.
    run = std::make_unique<DisplayRun>();
    ASSERT_TRUE(run->ok);
    view = LineRecorder(run->frame(), 0);
    ASSERT_NE(view, nullptr) << "a new layout starts with a line recorder";
    table = dynamic_cast<CDlgKanalTabelle*>(run->frame().GetKanalTabelle());
    ASSERT_NE(table, nullptr);
  }
  // Members are destroyed in reverse order, which would take drop away before run. Resetting here
  // ends the display while both drop and feeder still exist.
  void TearDown() override { run.reset(); }
  // Selects the table's rows showing these list indices.
  void Select(const std::vector<int>& listIndices) {
    // Table rows are sorted, so each row is translated to its list index before the comparison:
    // index 0 ("10") is found at row 2. Rows not asked for are deselected, so a call replaces the
    // previous selection and an empty vector clears it.
    for (int r = 0; r < table->List().GetItemCount(); ++r) {
      const bool on =
          std::find(listIndices.begin(), listIndices.end(),
                    table->Rows()[static_cast<std::size_t>(r)].GetListIndex()) != listIndices.end();
      table->List().SetItemState(r, on ? fw::LVIS_SELECTED : 0, fw::LVIS_SELECTED);
    }
  }

  qztest::LinkFeeder feeder;
  std::unique_ptr<DisplayRun> run;
  CChildWndDataViewSynchron* view = nullptr;
  CDlgKanalTabelle* table = nullptr;
  DropOnto drop;
};

}  // namespace

TEST_F(Window, TheTableListsByMeasuringPointNumberAndShowsOneKindOfNumber) {
  ASSERT_EQ(table->List().GetItemCount(), g_KanalListe.GetSize());
  ASSERT_EQ(table->List().GetColumnCount(), 5) << "measuring-point numbers: no Nr column";
  // The order is numeric: -1, 2, 10, 100. Sorting as text would put "10" and "100" ahead of "2".
  EXPECT_EQ(table->List().GetItemText(0, 0), "") << "no number counts as -1";
  EXPECT_EQ(table->List().GetItemText(1, 0), "2");
  EXPECT_EQ(table->List().GetItemText(2, 0), "10");
  EXPECT_EQ(table->List().GetItemText(3, 0), "100");
  EXPECT_EQ(table->Rows()[1].GetListIndex(), 1);
  // Columns 3 and 4 show -10 and 10 for a channel whose range the test has not set.
  EXPECT_EQ(table->List().GetItemText(1, 3), "-10");
  EXPECT_EQ(table->List().GetItemText(1, 4), "10");

  // Physical channel numbers only: "Nr" stays, "MNr" goes.
  KX_Run(false);
  // Neither channel gets a measuring-point number, which is what makes the table switch its number
  // column.
  qztest::FeedChannel a, b;
  a.pchan = 7;
  b.pchan = 3;
  feeder.SetChannels({a, b});
  feeder.Publish(false);
  // The table is refilled in place by this broadcast; the pointer taken in SetUp is still used
  // afterwards.
  run->frame().OnBroadcast(NOTIFY_CHANNELS, 0);
  ASSERT_EQ(table->List().GetItemCount(), 2);
  ASSERT_EQ(table->List().GetColumnCount(), 5);
  // Both channels tie without a measuring-point number and stay in list order, so 7 comes before
  // 3.
  EXPECT_EQ(table->List().GetItemText(0, 0), "[7]");
  EXPECT_EQ(table->List().GetItemText(1, 0), "[3]");
}

TEST_F(Window, DraggedRowsBecomeRowsOrJoinTheRowTheyFallOn) {
  drop.target = view;
  drop.point = fw::Point(10, 30000);  // below every row: appended
  Select({0, 1, 2});
  // With -1 no row is named and the selection is what gets dragged.
  EXPECT_EQ(table->BeginDrag(-1), fw::DROPEFFECT_LINK);
  EXPECT_EQ(drop.drags, 1);
  EXPECT_EQ(drop.formats, std::vector<std::string>{KanalDragFormat()})
      << "never offered as plain text";
  ASSERT_EQ(view->GetRowCount(), 3);
  // In the table's row order: "" (index 2), "2" (index 1), "10" (index 0).
  EXPECT_EQ(view->GetRow(0)->GetKanal(0)->GetKanal(), 2);
  EXPECT_EQ(view->GetRow(1)->GetKanal(0)->GetKanal(), 1);
  EXPECT_EQ(view->GetRow(2)->GetKanal(0)->GetKanal(), 0);

  // Onto the middle of row 1: the dragged row (nothing selected) joins it.
  Select({});
  // The point is taken from the row's current position, since its middle is the zone that joins
  // instead of inserting.
  drop.point = view->GetRow(1)->GetPosition().CenterPoint();
  EXPECT_EQ(table->BeginDrag(5), fw::DROPEFFECT_LINK);
  ASSERT_EQ(view->GetRowCount(), 3);
  ASSERT_EQ(view->GetRow(1)->GetKanalCount(), 2);
  // BeginDrag takes a table row while the window stores list indices, hence the lookup through
  // Rows().
  EXPECT_EQ(view->GetRow(1)->GetKanal(1)->GetKanal(), table->Rows()[5].GetListIndex());

  // Above the first row: a new first row.
  drop.point = fw::Point(10, view->GetRow(0)->GetPosition().top - 2);
  EXPECT_EQ(table->BeginDrag(6), fw::DROPEFFECT_LINK);
  ASSERT_EQ(view->GetRowCount(), 4);
  // Row 0 is fetched again here because the insertion moved the former first row to index 1.
  EXPECT_EQ(view->GetRow(0)->GetKanal(0)->GetKanal(), table->Rows()[6].GetListIndex());
}

TEST_F(Window, ARowRefusesA33rdChannel) {
  // The point lies below every row, so the channel makes a new row, and the call returns that
  // row's index.
  const int row = view->AddKanal(3, fw::Point(0, 30000), true);
  ASSERT_EQ(row, 0);
  // Channels 4 to 34 are 31 more, which with channel 3 fills the row to exactly 32.
  for (int k = 4; k < 35; ++k) ASSERT_GE(view->InsertKanal(row, k), 0) << k;
  ASSERT_EQ(view->GetRow(row)->GetKanalCount(), 32);
  // Index 35 is the last of the 36 channels and therefore valid, so the -1 can come only from the
  // full row.
  EXPECT_EQ(view->InsertKanal(row, 35), -1);
  EXPECT_EQ(view->GetRow(row)->GetKanalCount(), 32);
  // Dropped onto the full row it adds nothing, and makes no row of its own either.
  std::vector<int> one{35};
  // The data object is built by hand, so this drop does not depend on the table's selection.
  fw::DataObject data;
  data.SetData(KanalDragFormat(), PackKanalDrag(one));
  fw::DeliverDrop(view, data, view->GetRow(row)->GetPosition().CenterPoint(), fw::DROPEFFECT_LINK);
  EXPECT_EQ(view->GetRow(row)->GetKanalCount(), 32);
  EXPECT_EQ(view->GetRowCount(), 1);
}

TEST_F(Window, ForeignDataIsRefused) {
  // A good block dropped here would append a row, so a row count of 0 shows that the data was
  // refused and not the place.
  const fw::Point below(10, 30000);
  struct Foreign {
    const char* what;
    std::function<void(fw::DataObject&)> fill;
  } cases[] = {
      {"plain text", [](fw::DataObject& d) { d.SetText("1\t2\t3"); }},
      {"an index past the list",
       [](fw::DataObject& d) {
         // Index 0 is valid and 36 is the first one past the list. One bad entry refuses the whole
         // block, so channel 0 is not added either.
         d.SetData(KanalDragFormat(), PackKanalDrag({0, g_KanalListe.GetSize()}));
       }},
      {"a negative index",
       [](fw::DataObject& d) { d.SetData(KanalDragFormat(), PackKanalDrag({-1})); }},
      {"a count larger than the block",
       [](fw::DataObject& d) {
         std::string block = PackKanalDrag({0, 1});
         // The block starts with its count, low byte first, so changing this one byte turns 2 into
         // 3.
         block[0] = 3;  // three indices announced, two there
         d.SetData(KanalDragFormat(), block);
       }},
      {"files", [](fw::DataObject& d) { d.SetFiles({"/tmp/x.skv"}); }},
  };
  for (const Foreign& f : cases) {
    SCOPED_TRACE(f.what);
    fw::DataObject data;
    f.fill(data);
    // Link and copy are both allowed, so a result of none is the window's own decision.
    EXPECT_EQ(fw::DeliverDrop(view, data, below, fw::DROPEFFECT_LINK | fw::DROPEFFECT_COPY),
              fw::DROPEFFECT_NONE);
    EXPECT_EQ(view->GetRowCount(), 0);
  }
}

TEST_F(Window, ADragCarriesAtMostWhatItsBlockHolds) {
  // 499 indices fit into the 2,000 bytes; the table never packs more.
  std::vector<int> many(600, 0);
  std::vector<int> back;
  // Packing cuts the 600 entries to the limit instead of failing, and unpacking accepts the same
  // index repeated.
  ASSERT_TRUE(UnpackKanalDrag(PackKanalDrag(many), g_KanalListe.GetSize(), &back));
  EXPECT_EQ(back.size(), static_cast<std::size_t>(kKanalDragMaxIndices));
  Select({0, 1, 2, 3});
  EXPECT_EQ(table->DragIndices(-1).size(), 4u);
}

TEST_F(Window, AutorangeFindsRoundLimitsAroundWhatWasMeasured) {
  KX_Run(false);
  qztest::FeedChannel uni, bi;
  uni.mnr = "1";
  // The levels are offset minus and plus amplitude: 2.1 - 1.6 = 0.5 and 2.1 + 1.6 = 3.7.
  uni.wave = qztest::FeedWave::Square;  // 0.5 and 3.7
  uni.amplitude = 1.6;
  uni.offset = 2.1;
  bi.mnr = "2";
  bi.wave = qztest::FeedWave::Square;  // -3 and 2
  bi.amplitude = 2.5;
  bi.offset = -0.5;
  feeder.SetRate(100);
  feeder.SetChannels({uni, bi});
  feeder.Publish(false);
  run->frame().OnBroadcast(NOTIFY_CHANNELS, 0);
  ASSERT_EQ(g_KanalListe.GetSize(), 2);
  view->AddKanal(0, fw::Point(0, 30000), true);
  view->AddKanal(1, fw::Point(0, 30000), true);
  // The start is announced before the first cycle, and data has to pass through UpdateCycle before
  // AutoRange has measured values to work from.
  run->frame().OnBroadcast(NOTIFY_STARTED, 0);
  for (int i = 0; i < 20; ++i) {
    feeder.Write(10);
    run->frame().UpdateCycle();
  }
  view->AutoRange(true);
  // These references are read again after the second AutoRange, so the test relies on ranges being
  // changed in place.
  const CDiagrammKanal& a = *view->GetRow(0)->GetKanal(0);
  const CDiagrammKanal& b = *view->GetRow(1)->GetKanal(0);
  // 0.5 to 3.7 becomes 0 to 4, while -3 to 2 becomes the symmetric -4 to 4.
  EXPECT_EQ(a.GetYMin(), 0.0);
  EXPECT_EQ(a.GetYMax(), 4.0);
  EXPECT_EQ(b.GetYMin(), -4.0) << "a negative minimum is bipolar even when unipolar is asked";
  EXPECT_EQ(b.GetYMax(), 4.0);
  view->AutoRange(false);
  EXPECT_EQ(a.GetYMin(), 0.0) << "bipolar over positive values starts at 0";
  EXPECT_EQ(a.GetYMax(), 4.0);
}

TEST_F(Window, AClickOnALegendEntrySetsThatChannelsRange) {
  view->AddKanal(3, fw::Point(0, 30000), true);
  view->InsertKanal(0, 4);
  // The immediate repaint comes before the legend rectangles are read, so that they belong to the
  // row with both channels.
  view->RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_ERASE | fw::RDW_UPDATENOW);
  const std::vector<fw::Rect>& legend = view->GetRow(0)->GetLegendRects();
  ASSERT_EQ(legend.size(), 2u);
  std::string caption;
  // The click opens a modal dialog and does not return until it closes. The timer must therefore
  // be armed first; it fires inside the dialog's own event loop and fills it in from there.
  QTimer::singleShot(20, [&] {
    auto* dlg =
        dynamic_cast<CDlgYParameter*>(fw::Wnd::FromWidget(QApplication::activeModalWidget()));
    if (!dlg) return;
    caption = dlg->GetWindowText();
    // The leading blank is deliberate input: the stored text is expected to be "2.5".
    dlg->SetDlgItemText(IDC_YHIGH, " 2.5");
    dlg->SetDlgItemText(IDC_YLOW, "-1");
    dlg->CheckDlgButton(IDC_BIPOLAR, 0);
    dlg->OnOK();
  });
  // A mouse message carries y in the upper and x in the lower 16 bits: x 20 and y 50 give 50 *
  // 65536 + 20 = 3276820. The mask keeps x out of the upper half.
  view->SendMessage(fw::WM_LBUTTONUP, 0,
                    static_cast<fw::LParam>((legend[1].CenterPoint().y << 16) |
                                            (legend[1].CenterPoint().x & 0xFFFF)));
  EXPECT_NE(caption.find(view->GetRow(0)->GetKanalLabel(1)), std::string::npos) << caption;
  EXPECT_EQ(view->GetRow(0)->GetKanal(1)->GetYMax(), 2.5);
  EXPECT_EQ(view->GetRow(0)->GetKanal(1)->GetYMaxText(), "2.5");
  EXPECT_EQ(view->GetRow(0)->GetKanal(0)->GetYMax(), 10.0) << "the other channel keeps its range";
}

TEST_F(Window, TheRangeButtonsNameTheThreeRanges) {
  auto* frame = dynamic_cast<CChildFrameSynchron*>(run->frame().GetFrame(0));
  ASSERT_NE(frame, nullptr);
  fw::ToolBar& bar = frame->GetRangeBar();
  ASSERT_EQ(bar.GetCount(), 3);
  const bool german = fw::LoadString(IDS_DIAG_LANGUAGE) == "D";
  EXPECT_EQ(bar.GetButtonText(0), "1min");
  EXPECT_EQ(bar.GetButtonText(1), "10min");
  EXPECT_EQ(bar.GetButtonText(2), german ? "1Std" : "1h");
  EXPECT_EQ(view->GetRangeSeconds(2), 3600.0);
  // Sends the command that a press of the third button would send.
  frame->SendMessage(fw::WM_COMMAND, IDC_RANGE_2, 0);
  EXPECT_EQ(view->GetActiveRange(), 2);

  // A distance on the x axis: milli, plain and kilo of its unit.
  KX_Run(false);
  // The same channels are published again with "m" as the unit of the x axis.
  feeder.SetChannels(feeder.GetChannels(), "m");
  feeder.Publish(false);
  run->frame().OnBroadcast(NOTIFY_CHANNELS, 0);
  EXPECT_EQ(bar.GetButtonText(0), "1m");
  EXPECT_EQ(bar.GetButtonText(1), "10m");
  EXPECT_EQ(bar.GetButtonText(2), "1km");
  // On a distance axis GetRangeSeconds gives the length in the axis unit, so 1 km is 1000.
  EXPECT_EQ(view->GetRangeSeconds(2), 1000.0);
}

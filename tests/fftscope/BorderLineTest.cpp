// Border lines of the FFT window: the envelope sampled at every bin, the exceed counters
// on a spectrum that crosses the line, the ".kbl" files with their ten-point limit, and the
// border-line editor over a row.
#include <QWidget>
#include <cmath>
#include <fstream>

#include "BorderLineEditor.h"
#include "ChildWndDataViewFFT.h"
#include "DiagrammFFTPlot.h"
#include "FftScope.h"
#include "CommonDialogs.h"
#include "MessageBox.h"
#include "ScopeFftIds.h"
#include "TestWorld.h"

namespace {

using fftscopetest::At;
using fftscopetest::Windows;

// Adds the points in the order given and does not sort them; the envelope test relies on this when
// it puts x = -50 last.
CBorderLine Line(std::initializer_list<std::pair<float, float>> points) {
  CBorderLine l;
  for (const auto& [x, y] : points) l.Add(x, y);
  return l;
}

// Every test starts with two rows: row 0 shows channel 0, row 1 shows channels 0 and 1. Border
// lines and envelopes are indexed by row, exceed counters by trace counted across the rows, so
// counters 1 and 2 both belong to row 1.
class BorderLines : public Windows {
protected:
  void SetUp() override {
    Windows::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so the failure has to be
    // checked here before the display is used.
    ASSERT_FALSE(HasFatalFailure());
    v = Open<CChildWndDataViewFFT>(6);
    ASSERT_NE(v, nullptr);
    v->AddKanal(0, fw::Point(0, 30000), true);
    v->AddKanal(0, fw::Point(0, 30000), true);
    v->InsertKanal(1, 1);
    v->ResolveKanaele();
    v->RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_ERASE | fw::RDW_UPDATENOW);
    dir = qztest::MakeTempDir("kbl");
  }
  CChildWndDataViewFFT* v = nullptr;
  std::string dir;
};

TEST_F(BorderLines, TheEnvelopeFollowsTheLineBetweenItsPoints) {
  // Bins are 1 Hz wide, so x equals the envelope index. The last segment runs backwards from 30 to
  // -50 and sets no bin.
  v->SetBorderLine(0, Line({{10, 1}, {20, 1}, {20, 9}, {30, 3}, {-50, 0}}));
  const std::vector<float>& env = v->GetEnvelope(0);
  ASSERT_EQ(env.size(), 1025u);
  EXPECT_EQ(env[9], 1e37f) << "before the first point: no limit";
  EXPECT_EQ(env[10], 1.0f);
  EXPECT_EQ(env[19], 1.0f);
  EXPECT_EQ(env[20], 9.0f) << "a segment of no width is passed over";
  // Halfway between (20, 9) and (30, 3): 9 + (3 - 9) * 5 / 10 = 6.
  EXPECT_FLOAT_EQ(env[25], 6.0f);
  EXPECT_EQ(env[30], 1e37f) << "the last point's bin keeps no limit";
  EXPECT_EQ(env[1023], 1e37f);
  // Points far beyond the bins write nothing outside the envelope.
  v->SetBorderLine(1, Line({{-1e30f, 0}, {1e30f, 1}}));
  // An x of 1e30 does not fit an integer index, so the ends must be limited to the envelope before
  // they are converted.
  EXPECT_EQ(v->GetEnvelope(1).size(), 1025u);
}

TEST_F(BorderLines, ExceedCountersCountDrawnSpectraAboveTheLine) {
  // Row 0: channel 0 (1.41 V rms at 64 Hz); row 1: channel 0 and channel 1 (0.71 V rms).
  v->SetBorderLine(0, Line({{0, 1}, {200, 1}, {500, 1}}));
  v->SetBorderLine(1, Line({{0, 1}, {200, 1}, {500, 1}}));
  Start();
  Feed(1025);
  EXPECT_EQ(v->GetExceedCount(0), 0) << "not in monitor mode";
  // Counting depends on monitor mode. From here each block of 1,024 samples adds one to the
  // counter of a trace that exceeds its line.
  v->SendMessage(fw::WM_COMMAND, ID_FFT_MONITOR, 0);
  ASSERT_TRUE(v->IsMonitor());
  Feed(1024);
  Feed(1024);
  EXPECT_EQ(v->GetExceedCount(0), 2);
  EXPECT_EQ(v->GetExceedCount(1), 2) << "the second row's first trace";
  EXPECT_EQ(v->GetExceedCount(2), 0) << "0.71 V stays below its own row's line";
  // Only the bins between the first and the last point count.
  v->SetBorderLine(0, Line({{100, 0.1f}, {300, 0.1f}, {500, 0.1f}}));
  // The 64 Hz peak lies below the new first point at 100 Hz, so counter 0 stays at 2 although the
  // limit is lower. Counter 1 rising to 3 proves that another spectrum was evaluated, and a new
  // line does not clear the old count.
  Feed(1024);
  EXPECT_EQ(v->GetExceedCount(0), 2);
  EXPECT_EQ(v->GetExceedCount(1), 3);
  // Two points are no line for the cycle.
  v->SetBorderLine(1, Line({{0, 1}, {500, 1}}));
  // The 1.41 V peak is still above 1 V, so only the number of points can keep the count at 3. A
  // two-point line still gets an envelope, as the editor test shows.
  Feed(1024);
  EXPECT_EQ(v->GetExceedCount(1), 3);
  v->Reset();
  EXPECT_EQ(v->GetExceedCount(0), 0);
}

TEST_F(BorderLines, FilesKeepTenPointsAndRefuseMore) {
  // The save, load, delete and edit commands act on the selected row, so the selection must come
  // first.
  v->SelectRow(1);
  v->SetBorderLine(1, Line({{0, 0.5f}, {123.456789f, 1e-7f}, {500, 2}}));
  const std::string path = dir + "/grenze.kbl";
  boxes.ChooseFiles({path});
  v->SendMessage(fw::WM_COMMAND, ID_FFT_SAVE_BORDERLINE, 0);
  ASSERT_EQ(boxes.FileDialogs().size(), 1u);
  const fw::FileDialogCall save = boxes.FileDialogs()[0];
  EXPECT_FALSE(save.open) << "a save dialog";
  EXPECT_NE(save.flags & fw::OFN_OVERWRITEPROMPT, 0u) << "asks before overwriting";
  EXPECT_EQ(save.defExt, "kbl");
  EXPECT_EQ(save.filter, "FFT Border line(*.kbl;*.kbl)|*.kbl||");
  // Twelve significant digits, more than the nine a float needs to survive a round trip. That is
  // why the values read back below can be compared exactly.
  EXPECT_EQ(qztest::ReadFile(path), "0,0.5\r\n123.456787109,1.00000001169e-07\r\n500,2\r\n");

  v->SelectRow(0);
  boxes.ChooseFiles({path});
  v->SendMessage(fw::WM_COMMAND, ID_FFT_LOAD_BORDERLINE, 0);
  ASSERT_EQ(boxes.FileDialogs().size(), 2u);
  EXPECT_TRUE(boxes.FileDialogs()[1].open);
  EXPECT_EQ(boxes.FileDialogs()[1].initialDir, dir) << "the folder of the last file chosen";
  const CBorderLine read = v->GetBorderLine(0);
  ASSERT_EQ(read.count, 3);
  EXPECT_EQ(read.x[1], 123.456789f);
  EXPECT_EQ(read.y[1], 1e-7f);
  // The point at 123.456787 counts as bin 123, which gives about 0.0935 here. Dividing by the
  // unrounded x would give 0.0950, far outside the tolerance.
  EXPECT_NEAR(v->GetEnvelope(0)[100], 0.5 + (1e-7 - 0.5) * 100 / 123, 1e-6) << "envelopes rebuilt";

  std::string ten, eleven;
  for (int i = 0; i < 10; ++i) ten += std::to_string(i * 10) + ";" + std::to_string(i) + "\n";
  eleven = ten + "100,10\n";
  // The extra line break leaves an empty line at the end, which must not count as an eleventh
  // point. These files also use ";" and a bare line feed, unlike the saved ones.
  qztest::WriteFile(dir + "/ten.kbl", ten + "\n");
  qztest::WriteFile(dir + "/eleven.kbl", eleven);
  boxes.ChooseFiles({dir + "/ten.kbl"});
  v->SendMessage(fw::WM_COMMAND, ID_FFT_LOAD_BORDERLINE, 0);
  ASSERT_EQ(v->GetBorderLine(0).count, 10) << "any one character ends x";
  EXPECT_EQ(v->GetBorderLine(0).y[9], 9.0f);
  EXPECT_EQ(boxes.MessageBoxCount(), 0u);
  boxes.ChooseFiles({dir + "/eleven.kbl"});
  v->SendMessage(fw::WM_COMMAND, ID_FFT_LOAD_BORDERLINE, 0);
  EXPECT_EQ(boxes.LastText(), "To much lines");
  EXPECT_EQ(v->GetBorderLine(0).count, 0) << "an eleventh line leaves the line empty";
  // The refused file emptied the row. Without a line put back, the next check could not tell
  // "unchanged" from "cleared".
  v->SetBorderLine(0, read);
  boxes.ChooseFiles({dir + "/missing.kbl"});
  v->SendMessage(fw::WM_COMMAND, ID_FFT_LOAD_BORDERLINE, 0);
  EXPECT_EQ(v->GetBorderLine(0).count, 3) << "a file that cannot be read changes nothing";
  v->SendMessage(fw::WM_COMMAND, ID_FFT_DELETE_BORDERLINE, 0);
  EXPECT_EQ(v->GetBorderLine(0).count, 0);

  // A file that cannot be written says so.
  v->SelectRow(1);
  boxes.ChooseFiles({dir + "/no/such/folder/x.kbl"});
  // Boxes are counted relative to this point, because the refused file has already shown one.
  const std::size_t before = boxes.MessageBoxCount();
  v->SendMessage(fw::WM_COMMAND, ID_FFT_SAVE_BORDERLINE, 0);
  EXPECT_EQ(boxes.MessageBoxCount(), before + 1);
}

TEST_F(BorderLines, TheEditorOpensOverTheRowAndHandsTheLineBack) {
  v->SelectRow(0);
  v->SendMessage(fw::WM_COMMAND, ID_FFT_EDIT_BORDERLINE, 0);
  disptest::Settle();
  CBorderLineEditor* e = v->GetBorderLineEditor();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetWindowText(), "BorderLine");
  EXPECT_EQ(fw::Wnd::GetCapture(), e) << "it holds the mouse";
  ASSERT_NE(e->Widget(), nullptr);
  // The window's alpha is 160 of 255, about 0.63; the tolerance leaves room for rounding by the
  // window system.
  EXPECT_NEAR(e->Widget()->windowOpacity(), 160.0 / 255.0, 0.01);
  fw::Rect screenRow = v->GetRow(0)->GetPosition(), placed;
  v->ClientToScreen(&screenRow);
  e->GetWindowRect(&placed);
  EXPECT_EQ(placed.Width(), screenRow.Width());
  // The scale is frequency per pixel: the full range spread over the width of the row.
  EXPECT_NEAR(e->GetXScale(), v->GetFMax() / screenRow.Width(), 1e-12);
  // Without a line of its own the editor starts with two points across the row's middle.
  const CDiagrammKanal& k = *v->GetRow(0)->GetKanal(0);
  const float middle = static_cast<float>((k.GetYMin() + k.GetYMax()) / 2);
  ASSERT_EQ(e->GetBorderLine().count, 2);
  EXPECT_EQ(e->GetBorderLine().x[1], static_cast<float>(v->GetFMax()));
  EXPECT_EQ(e->GetBorderLine().y[0], middle);

  // A second command brings the open editor forward instead of making another.
  v->SendMessage(fw::WM_COMMAND, ID_FFT_EDIT_BORDERLINE, 0);
  EXPECT_EQ(v->GetBorderLineEditor(), e);
  EXPECT_EQ(fw::Wnd::GetCapture(), e);

  // Right clicks on empty space add points (fewer than nine only), sorted by x.
  const fw::Rect c = e->GetClientRect();
  // The editor starts with two points, so the first seven clicks fill it to nine and the last two
  // are refused. The clicks run from right to left, so the order by x must come from sorting.
  for (int i = 0; i < 9; ++i)
    e->SendMessage(fw::WM_RBUTTONUP, 0, At({c.right - 30 - 25 * i, c.top + 40}));
  EXPECT_EQ(e->GetBorderLine().count, 9);
  for (int i = 1; i < 9; ++i) EXPECT_LE(e->GetBorderLine().x[i - 1], e->GetBorderLine().x[i]);
  // Outside the window nothing happens.
  e->SendMessage(fw::WM_RBUTTONUP, 0, At({c.right + 50, c.top + 40}));
  EXPECT_EQ(e->GetBorderLine().count, 9);
  // A right click on a point deletes it while at least three remain.
  for (int i = 0; i < 7; ++i) e->SendMessage(fw::WM_RBUTTONUP, 0, At(e->PointPixel(1)));
  // Nine points less seven leaves two. Deleting index 1 each time moves the next point into its
  // place, so the outermost two remain.
  EXPECT_EQ(e->GetBorderLine().count, 2);
  e->SendMessage(fw::WM_RBUTTONUP, 0, At(e->PointPixel(1)));
  EXPECT_EQ(e->GetBorderLine().count, 2) << "two points stay";
  // The first point dragged beyond the second comes after it when released.
  const fw::Point first = e->PointPixel(0), second = e->PointPixel(1);
  // The hit box starts 8 pixels above the point and ends before 8 pixels to its right.
  EXPECT_EQ(e->HitTestPoint(first.x + 7, first.y - 8), 0);
  EXPECT_EQ(e->HitTestPoint(first.x + 8, first.y), -1) << "right edge exclusive";
  e->SendMessage(fw::WM_LBUTTONDOWN, fw::MK_LBUTTON, At(first));
  EXPECT_EQ(e->GetSelectedPoint(), 0);
  e->SendMessage(fw::WM_MOUSEMOVE, fw::MK_LBUTTON, At({second.x + 40, c.top + 10}));
  e->SendMessage(fw::WM_LBUTTONUP, 0, At({second.x + 40, c.top + 10}));
  EXPECT_EQ(e->GetSelectedPoint(), -1);
  // The former second point, still at the maximum frequency, now has index 0, and the dragged one
  // has index 1.
  EXPECT_EQ(e->GetBorderLine().x[0], static_cast<float>(v->GetFMax())) << "sorted";
  EXPECT_GT(e->GetBorderLine().y[1], middle) << "moved up";
  EXPECT_EQ(v->GetBorderLine(0).count, 0) << "the row's line changes only at the close box";

  // The close box hands the line back; the envelope follows.
  const CBorderLine edited = e->GetBorderLine();
  e->SendMessage(fw::WM_LBUTTONUP, 0, At(e->GetCloseBox().CenterPoint()));
  disptest::Settle();
  EXPECT_EQ(v->GetBorderLineEditor(), nullptr);
  EXPECT_EQ(fw::Wnd::GetCapture(), nullptr);
  ASSERT_EQ(v->GetBorderLine(0).count, 2);
  EXPECT_EQ(v->GetBorderLine(0).y[1], edited.y[1]);
  // A last point's own bin has no limit, so bin 512 has one only because the dragged point lies
  // beyond it.
  EXPECT_NE(v->GetEnvelope(0)[512], 1e37f);
}

TEST_F(BorderLines, NoEditorWithoutAScaleAndNoneLeftBehindARow) {
  v->SelectRow(0);
  // With minimum and maximum both 2 the range is zero, and no pixel could be converted to a value.
  v->GetRow(0)->GetKanal(0)->SetYRangeValues(2, 2);
  v->SendMessage(fw::WM_COMMAND, ID_FFT_EDIT_BORDERLINE, 0);
  EXPECT_EQ(v->GetBorderLineEditor(), nullptr) << "a y range of nothing has no scale";
  v->SelectRow(1);
  v->SendMessage(fw::WM_COMMAND, ID_FFT_EDIT_BORDERLINE, 0);
  // Without an open editor here, the null check after the row is deleted would prove nothing.
  ASSERT_NE(v->GetBorderLineEditor(), nullptr);
  v->DeleteRow(1);
  EXPECT_EQ(v->GetBorderLineEditor(), nullptr) << "its row went";
  // The mouse must be released together with the editor, or later clicks would still go to a
  // window that no longer exists.
  EXPECT_EQ(fw::Wnd::GetCapture(), nullptr);
}

}  // namespace

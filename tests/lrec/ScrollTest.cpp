// Many ticks of a line recorder past its edge, the rows scrolling again and again while
// each tick draws only its new columns and copies only what changed to the window: the
// rows' pictures hold what one picture drawn whole from the same column values holds, and
// the window shows the rows' pictures.
#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "DiagrammSynchron.h"
#include "DisplayRun.h"
#include "KXDLL.h"
#include "KanalInfo.h"
#include "LinkFeeder.h"
#include "NotifyCode.h"
#include "QtTestSupport.h"

using namespace disptest;

namespace {

QRgb Rgb(fw::ColorRef c) { return qRgb(fw::GetRValue(c), fw::GetGValue(c), fw::GetBValue(c)); }

// The pixels of the inner rectangle (inside the frame) whose traces differ between two
// pictures, grid lines passed over: the live rows keep the grid of their last paint and
// draw its time lines again in the strips that scroll in (over the newest columns, as the
// grid's strip rule has it); the picture drawn whole has none.
int Differing(const QImage& a, const QImage& b, const fw::Rect& inner, const CColorPalette& p) {
  const QRgb grid = Rgb(p.GetColor(CColorPalette::kGrid)) & 0xFFFFFF;
  int n = 0;
  for (int y = inner.top; y < inner.bottom; ++y)
    for (int x = inner.left; x < inner.right; ++x) {
      const QRgb live = a.pixel(x, y) & 0xFFFFFF, whole = b.pixel(x, y) & 0xFFFFFF;
      if (live != grid && live != whole) ++n;
    }
  return n;
}

}  // namespace

TEST(Scrolling, ManyTicksShowWhatOnePictureOfTheSameColumnsShows) {
  UseWholeDisplay();
  KX_Run(false);
  qztest::LinkFeeder feeder;
  std::vector<qztest::FeedChannel> channels(3);
  const qztest::FeedWave waves[3] = {qztest::FeedWave::Sine, qztest::FeedWave::Square,
                                     qztest::FeedWave::Ramp};
  for (int i = 0; i < 3; ++i) {
    channels[static_cast<std::size_t>(i)].mnr = std::to_string(i + 1);
    channels[static_cast<std::size_t>(i)].wave = waves[i];
    channels[static_cast<std::size_t>(i)].frequency = 0.7 + 0.45 * i;
    channels[static_cast<std::size_t>(i)].amplitude = 6.0 + i;
  }
  feeder.SetRate(1000.0);
  feeder.SetChannels(channels);
  feeder.Publish(false);
  DisplayRun run;
  ASSERT_TRUE(run.ok);
  // Two rows, the second with two channels drawn over each other.
  CChildWndDataViewSynchron* view = OpenLineRecorder(run.frame(), {{0}, {1, 2}});
  ASSERT_NE(view, nullptr);
  view->SetRange(0, 2.0, 0, 4);  // 2 s across: the 8 s written scroll it four times over
  view->RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_ERASE | fw::RDW_UPDATENOW);
  run.frame().OnBroadcast(NOTIFY_STARTED, 0);

  // Every increment pair drawn, per list entry, in order; blocks of 10 to 60 ms, and ticks
  // without values between them, as the recorder writes.
  std::vector<std::vector<MinMaxPair>> drawn(3);
  int scrolls = 0;
  double lastOrigin = view->GetRow(0)->GetXOrigin();
  const int blocks[] = {10, 30, 0, 60, 0, 0, 20, 40, 0, 10};
  int written = 0;
  for (int tick = 0; written < 8000; ++tick) {
    const int n = blocks[tick % 10];
    if (n > 0) feeder.Write(n);
    written += n;
    run.frame().UpdateCycle();
    for (int k = 0; k < 3; ++k) {
      const CMinMaxReducer* red = view->GetReducer(k);
      ASSERT_TRUE(red->IsIncrementReducing());
      const MinMaxPair* p = red->GetIncrementPairs();
      drawn[static_cast<std::size_t>(k)].insert(drawn[static_cast<std::size_t>(k)].end(), p,
                                                p + red->GetIncrementCount());
    }
    if (view->GetRow(0)->GetXOrigin() != lastOrigin) ++scrolls;
    lastOrigin = view->GetRow(0)->GetXOrigin();
  }
  EXPECT_GE(scrolls, 20) << "the rows scrolled many times";
  qztest::ProcessEvents();

  const QImage window = view->BackingSurface()->image;
  const std::vector<std::vector<int>> rows = {{0}, {1, 2}};
  for (int r = 0; r < 2; ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    CDiagrammSynchron* row = view->GetRow(r);
    const int current = row->GetCurrentColumn();
    ASSERT_GT(current, 10);
    // The same columns drawn whole: a new row of the same place and range, each channel's
    // last pairs (one per column, the newest ending at the live row's current column)
    // drawn in one go from its left edge.
    CDiagrammSynchron whole(row->GetPalette());
    for (int k : rows[static_cast<std::size_t>(r)]) ASSERT_GE(whole.AddKanal(k), 0);
    whole.SetVertical(false);
    whole.SetXRange(row->GetXRange(), row->GetXDivision(), row->GetTimeUnit(),
                    row->GetScrollPercent());
    {
      fw::ClientDc dc(view);
      whole.SetPosition(row->GetPosition(), &dc);
    }
    whole.DrawBackground(nullptr);
    whole.MarkXPosition();
    for (int j = 0; j < whole.GetKanalCount(); ++j) {
      const std::vector<MinMaxPair>& pairs = drawn[static_cast<std::size_t>(
          rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(j)])];
      ASSERT_GE(static_cast<int>(pairs.size()), current);
      whole.DrawTraceIncrement(nullptr, pairs.data() + pairs.size() - current, j, current, true);
    }
    EXPECT_EQ(whole.GetCurrentColumn(), current);
    const QImage live = row->GetOffscreenBitmap().GetImage();
    const QImage expected = whole.GetOffscreenBitmap().GetImage();
    ASSERT_EQ(live.size(), expected.size());
    // Column 0 is the frame, where the very first column was drawn; it never scrolls.
    const fw::Rect inner = row->GetInnerDrawRect();
    EXPECT_EQ(Differing(live, expected, inner, *row->GetPalette()), 0);
    // The traces are there at all: every channel's colour in the newest column.
    for (int j = 0; j < row->GetKanalCount(); ++j) {
      const QRgb colour = Rgb(row->GetPalette()->GetColor(row->GetKanal(j)->GetColorIndex()));
      int ink = 0;
      for (int x = current - 4; x < current; ++x)
        for (int y = inner.top; y < inner.bottom; ++y)
          ink += (live.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
      EXPECT_GT(ink, 0) << "channel " << j;
    }
    // What the window shows of the row is the row's picture, though each tick copied only
    // its new columns (and the whole row after a scroll).
    const fw::Rect pos = row->GetPosition();
    int shown = 0;
    for (int y = inner.top; y < inner.bottom; ++y)
      for (int x = inner.left; x < inner.right; ++x)
        shown +=
            (window.pixel(pos.left + x, pos.top + y) & 0xFFFFFF) != (live.pixel(x, y) & 0xFFFFFF);
    EXPECT_EQ(shown, 0);
  }
}

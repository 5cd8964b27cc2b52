// The diagram base and its channel records over a channel list of the test's own: range
// texts, labels and colours, stored records and damaged ones, finding channels again,
// removal order, bit channels, scrolling and the ranges that must never divide by zero,
// the rows' blocks and templates.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <cmath>
#include <memory>
#include <vector>

#include "Archive.h"
#include "Diagramm.h"
#include "DiagrammFFTPlot.h"
#include "DiagrammSynchron.h"
#include "KanalInfo.h"
#include "TestWorld.h"

namespace {

// Builds one entry of the channel list. The name follows the physical channel, so pchan 0 gives
// K0, and a mask other than 0 makes the entry a single bit of that channel. The label tests
// compare against these names and the unit V.
CKanalInfo Entry(const std::string& mnr, int pchan, int mask = 0, double clk = 0.001) {
  CKanalInfo k;
  k.SetMnr(mnr);
  k.SetPChan(pchan);
  k.SetBitMask(mask);
  k.SetName("K" + std::to_string(pchan));
  k.SetUnit("V");
  k.SetClkRate(clk);
  k.SetRange(-5, 5);
  return k;
}

// Fills the global channel list with four entries that the tests address by index: 0 has the
// measuring-point number 11, 1 has none, and 2 and 3 are the bits with masks 1 and 2 of physical
// channel 2. Changing their order or number breaks the expected indices below.
class Diagrams : public ::testing::Test {
protected:
  void SetUp() override {
    g_KanalListe.RemoveAll();
    // A test further down sets this global to "m" and TearDown leaves it alone, so it is cleared
    // here for the next test.
    g_strXUnit.clear();
    g_KanalListe.Add(Entry("11", 0));
    g_KanalListe.Add(Entry("", 1));
    g_KanalListe.Add(Entry("", 2, 1));
    g_KanalListe.Add(Entry("", 2, 2));
  }
  void TearDown() override { g_KanalListe.RemoveAll(); }
  CColorPalette palette;
};

// The protected helpers a test may look at.
class Probe : public CDiagrammSynchron {
public:
  using CDiagramm::TimeLabel;
  using CDiagrammSynchron::CDiagrammSynchron;
};

fw::Bitmap g_screen;

// A context like the window's, for the off-screen picture.
fw::Dc* ScreenDc() {
  // The lambda runs on the first call only; later calls return the same context. The bitmap gets
  // its size before the context is built on it.
  static fw::Dc* dc = [] {
    g_screen.CreateBitmap(800, 600);
    return new fw::Dc(g_screen);
  }();
  return dc;
}

}  // namespace

TEST_F(Diagrams, RangeTextsLoseTheirBlanksAndGiveTheLabelFormat) {
  CDiagrammKanal k;
  std::string lo = " -2 ", hi = " 12.5 ";
  k.SetYRange(lo, hi);
  EXPECT_EQ(lo, "-2");
  EXPECT_EQ(hi, "12.5") << "the caller's strings change too";
  EXPECT_EQ(k.GetYMin(), -2.0);
  EXPECT_EQ(k.GetYMax(), 12.5);
  EXPECT_EQ(k.GetAxisFormat(), "%5.1f");
  std::string a = "0", b = "2.5e3";
  k.SetYRange(a, b);
  // The mantissa 2.5 gives the width and the one decimal, while the exponent 3 becomes fixed text
  // behind the number.
  EXPECT_EQ(k.GetAxisFormat(), "%4.1fe  3");
  std::string c = "0", d = "viel";
  k.SetYRange(c, d);
  EXPECT_EQ(k.GetAxisFormat(), "%g") << "no plain number: the shortest form";
  // An empty range maps to pixels without dividing by zero.
  std::string e = "3", f = "3";
  k.SetYRange(e, f);
  k.SetRect(fw::Rect(0, 0, 100, 50), 10, false);
  EXPECT_TRUE(std::isfinite(k.GetYScale()));
  // Only the magnitude is compared, so the check does not depend on which way the axis runs.
  EXPECT_EQ(std::abs(k.ValueToPixel(1e30)), 1000000) << "far values are held";
}

TEST_F(Diagrams, LabelsAndColoursFollowTheChannelCount) {
  CDiagramm d(&palette);
  ASSERT_EQ(d.AddKanal(0), 0);
  EXPECT_EQ(d.GetKanalLabel(0), "11 K0");
  EXPECT_EQ(d.GetKanalUnit(0), "V");
  EXPECT_EQ(d.GetKanalColor(0), palette.GetLabelColor()) << "one channel: the label colour";
  ASSERT_EQ(d.AddKanal(1), 1);
  // Without a measuring-point number the label starts with a number in brackets. For this entry
  // the physical channel and the list index are both 1, so the check cannot tell them apart.
  EXPECT_EQ(d.GetKanalLabel(1), "[1] K1");
  // The same channel gave the label colour while it was alone. The colour depends on how many
  // channels the diagram holds when it is asked, not on when the channel was added.
  EXPECT_EQ(d.GetKanalColor(0), palette.GetColor(0));
  EXPECT_EQ(d.GetKanalColor(1), palette.GetColor(1));
  ASSERT_EQ(d.AddKanal(9), 2);
  EXPECT_EQ(d.GetKanalLabel(2), "Ung\xFCltig");
  EXPECT_EQ(d.GetKanalUnit(2), "");
  EXPECT_EQ(d.GetKanal(2)->GetYMin(), -1.0);
  EXPECT_EQ(d.GetKanal(2)->GetYMax(), 1.0);
  EXPECT_EQ(d.GetKanal(2)->GetSampleInterval(), 0.1);
  ASSERT_EQ(d.AddKanal(3), 3);
  EXPECT_EQ(d.GetKanal(3)->GetYMax(), 2.0) << "a bit: 0 to 2";
  EXPECT_EQ(d.GetKanal(3)->GetBitMask(), 2);
  d.GetKanal(0)->SetLabelOverrides("Druck", "bar");
  EXPECT_EQ(d.GetKanalLabel(0), "Druck");
  EXPECT_EQ(d.GetKanalUnit(0), "bar");
}

TEST_F(Diagrams, StoredRecordsAndChannelsFoundAgain) {
  CDiagrammKanal k;
  k.SetMnr("11");
  k.SetPChan(0);
  StringArchive out;
  k.StoreLoad(out, true);
  // Kanalnr stays -1 although entry 0 carries the number 11: setting the number and the physical
  // channel does not look the entry up.
  EXPECT_EQ(out.Text(), "YRange:-10,10\nKanalnr:-1\nMnr:11\nPChan:0\nBit:0\nEnd:\n");

  // The keys come in another order than they are written, the limits have blanks around them and
  // one key is unknown. None of this may stop the reading before End:.
  StringArchive in("YRange: 1 , 4 \nKanalnr:3\nBit:2\nPChan:2\nUnbekannt:5\nEnd:\nMnr:danach\n");
  CDiagrammKanal r;
  r.StoreLoad(in, false);
  EXPECT_EQ(r.GetKanal(), 3);
  EXPECT_EQ(r.GetColorIndex(), 3);
  EXPECT_EQ(r.GetYMinText(), "1");
  EXPECT_EQ(r.GetYMaxText(), "4");
  EXPECT_EQ(r.GetMnr(), "") << "reading stops at End:";

  // Index 4 is the first one past the list at this point. The entries added further down would
  // make it valid, so this part has to run before them.
  StringArchive past("Kanalnr:4\nEnd:\n");
  CDiagrammKanal p;
  p.StoreLoad(past, false);
  EXPECT_EQ(p.GetKanal(), -1) << "an index past the list names no channel";
  float buffer[4];
  EXPECT_EQ(p.ReadChannel(buffer, 4), 0);

  // The measuring-point number finds its entry; without one, the physical channel needs
  // the same mask. The bits of a digital channel share its measuring-point number, so a
  // bit record is found by number and mask, then by physical channel and mask.
  g_KanalListe.Add(Entry("20", 3, 1));  // 4
  g_KanalListe.Add(Entry("20", 3, 4));  // 5
  // Without a mask the number alone decides: "20" with mask 0 takes the first such entry, 4, and
  // the unknown "12" gives -1 although physical channel 0 exists. With a mask, "20", 9, 1 finds 4
  // despite the wrong physical channel, "21", 2, 2 falls back to channel and mask and finds 3, and
  // "11", 5, 8 fails both ways.
  struct {
    const char* mnr;
    int pchan, mask, found;
  } cases[] = {{"11", 5, 0, 0},  {"", 2, 2, 3},    {"", 2, 4, -1},
               {"12", 0, 0, -1}, {"20", 3, 4, 5},  {"20", 9, 1, 4},
               {"21", 2, 2, 3},  {"11", 5, 8, -1}, {"20", 3, 0, 4}};
  for (const auto& c : cases) {
    CDiagrammKanal q;
    q.SetMnr(c.mnr);
    q.SetPChan(c.pchan);
    q.SetBitMask(c.mask);
    // Starts from a valid index that no case expects, so a -1 proves that a failed search clears
    // the old index.
    q.SetKanal(1);
    q.ResolveKanal();
    EXPECT_EQ(q.GetKanal(), c.found) << c.mnr << " " << c.pchan << " " << c.mask;
  }
}

TEST_F(Diagrams, RemovingChannelsKeepsTheOthers) {
  CDiagramm d(&palette);
  for (int i = 0; i < 4; ++i) d.AddKanal(i);
  // Both positions refer to the list before the removal. Taking out 0 and then 2 from the
  // shortened list would leave channels 1 and 2 instead of 1 and 3.
  const int gone[] = {0, 2};
  d.RemoveKanaele(2, gone);
  ASSERT_EQ(d.GetKanalCount(), 2);
  EXPECT_EQ(d.GetKanal(0)->GetKanal(), 1);
  EXPECT_EQ(d.GetKanal(1)->GetKanal(), 3);
  const int outside[] = {-1, 7};
  d.RemoveKanaele(2, outside);
  EXPECT_EQ(d.GetKanalCount(), 2);
}

TEST_F(Diagrams, ABitChannelDrawsTwoLevelsOnly) {
  CDiagrammSynchron row(&palette);
  row.SetVertical(false);
  row.SetXRange(1.0, 0.1, 0, 10);
  row.SetPosition(fw::Rect(0, 0, 200, 100), ScreenDc());
  ASSERT_EQ(row.AddKanal(3), 0);  // mask 2
  row.DrawBackground(ScreenDc());
  // Mask 2 looks at the second bit alone: 0 and 1 are clear, 2, 3 and 6 are set. The last pair
  // runs from 0 to 7 and so spans both levels within one column.
  const MinMaxPair pairs[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {6, 6}, {0, 7}};
  row.MarkXPosition();
  row.DrawTraceIncrement(ScreenDc(), pairs, 0, 6, true);
  const CDiagrammKanal& k = *row.GetKanal(0);
  const int clear = k.TracePixel(0), set = k.TracePixel(2);
  EXPECT_EQ(k.TracePixel(1), clear);
  EXPECT_EQ(k.TracePixel(3), set);
  EXPECT_EQ(k.TracePixel(6), set);
  const QImage img = row.GetOffscreenBitmap().GetImage();
  const fw::ColorRef c = palette.GetColor(0);
  const QRgb trace = qRgb(fw::GetRValue(c), fw::GetGValue(c), fw::GetBValue(c));
  for (int x = 0; x < 6; ++x) {
    for (int y = 1; y < 99; ++y) {
      // The top byte of a QRgb is the alpha value, so both sides are cut down to their colour
      // bits.
      if ((img.pixel(x, y) & 0xFFFFFF) == (trace & 0xFFFFFF)) {
        EXPECT_TRUE(y >= std::min(clear, set) && y <= std::max(clear, set)) << x << "," << y;
      }
    }
  }
}

TEST_F(Diagrams, TheEdgeScrollsByTheScrollShareAndMovesTheTime) {
  CDiagrammSynchron row(&palette);
  row.SetVertical(false);
  row.SetPosition(fw::Rect(0, 0, 201, 80), ScreenDc());
  EXPECT_EQ(row.SetXRange(10.0, 1.0, 0, 10), 20) << "10 % of 201 pixels";
  // Each pair takes one column, so 199 of them bring the trace to column 199 without a scroll.
  std::vector<MinMaxPair> pairs(199, MinMaxPair{0, 0});
  ASSERT_EQ(row.AddKanal(0), 0);
  row.MarkXPosition();
  EXPECT_EQ(row.DrawTraceIncrement(ScreenDc(), pairs.data(), 0, 199, true), 0);
  EXPECT_EQ(row.GetCurrentColumn(), 199);
  row.MarkXPosition();
  // One more value reaches the edge: the picture moves by 20 pixels and the trace goes on at 199 -
  // 20 + 1 = 180.
  EXPECT_EQ(row.DrawTraceIncrement(ScreenDc(), pairs.data(), 0, 1, true), 20);
  EXPECT_EQ(row.GetCurrentColumn(), 180);
  // 201 pixels show a range of 10, so 20 pixels move the origin by about 0.995.
  EXPECT_NEAR(row.GetXOrigin(), 20 * 10.0 / 201, 1e-9);

  Probe p(&palette);
  p.SetXRange(600, 60, 1, 10);
  EXPECT_EQ(p.TimeLabel(90), "1:30");
  p.SetXRange(600, 60, 2, 10);
  // 7380 s are 2 h and 180 s, shown as hours and two-digit minutes.
  EXPECT_EQ(p.TimeLabel(7380), "2:03");
  g_strXUnit = "m";
  p.SetXRange(600, 60, 0, 10);
  // With a length as x unit, unit 0 counts in thousandths, so 1.5 reads 1500 and not as a time.
  EXPECT_EQ(p.TimeLabel(1.5), "1500");
}

TEST_F(Diagrams, EmptyRangesAndStepsNeitherDivideByZeroNorLoop) {
  CDiagrammSynchron row(&palette);
  row.SetPosition(fw::Rect(0, 0, 120, 80), ScreenDc());
  row.SetXRange(10.0, 1.0, 0, 10);
  EXPECT_GE(row.SetXRange(0.0, 0.0, 5, 0.0), 1)
      << "a range of 0 is refused, a step is at least a pixel";
  EXPECT_EQ(row.GetXRange(), 10.0);
  // The unit index 5 is brought down to 2, although the range of the same call is refused.
  EXPECT_EQ(row.GetTimeUnit(), 2);
  row.SetXRange(-3.0, -1.0, 0, 0.0);
  EXPECT_EQ(row.GetXRange(), 10.0);
  // One line per division would mean 1e21 steps here, and the scroll share is not a number. The
  // drawing calls below have to finish all the same.
  row.SetXRange(1e9, 1e-12, 0, std::nan(""));
  ASSERT_EQ(row.AddKanal(0), 0);
  QElapsedTimer t;
  t.start();
  row.DrawStatic(ScreenDc(), true);
  row.DrawGrid(ScreenDc(), true);
  row.DrawTimeAxis(ScreenDc());
  // 500 values on a row 120 pixels wide reach the edge, so the scrolling runs with these odd
  // settings too.
  std::vector<MinMaxPair> pairs(500, MinMaxPair{1, 2});
  row.MarkXPosition();
  row.DrawTraceIncrement(ScreenDc(), pairs.data(), 0, 500, true);
  row.DrawTraceIncrement(ScreenDc(), pairs.data(), 0, 500, false);
  EXPECT_LT(t.elapsed(), 5000)
      << "a division of almost nothing draws at most a bounded number of lines";
  EXPECT_TRUE(std::isfinite(row.GetXOrigin()));
}

TEST_F(Diagrams, RowBlocksReadEveryRecordAndTemplatesTheirType) {
  CDiagrammFFTPlot fft;
  // Each inner End: closes a channel record and the last one closes the row. The value behind
  // DiagrammKanal: has no effect on the result, so 5 and x both start a record.
  StringArchive in(
      "DiagrammPos:1,2,301,202\nDiagrammKanal:5\nKanalnr:1\nEnd:\nDiagrammKanal:5\nKanalnr:0\nEnd:"
      "\n"
      "DiagrammKanal:x\nKanalnr:3\nEnd:\nEnd:\n");
  fft.StoreLoad(in, false);
  ASSERT_EQ(fft.GetKanalCount(), 3);
  EXPECT_EQ(fft.GetKanal(0)->GetKanal(), 1);
  EXPECT_EQ(fft.GetKanal(1)->GetKanal(), 0);
  EXPECT_EQ(fft.GetKanal(2)->GetKanal(), 3);
  EXPECT_EQ(fft.GetPosition(), fw::Rect(1, 2, 301, 202));
  StringArchive out;
  fft.StoreLoad(out, true);
  EXPECT_EQ(out.Text().substr(0, 40), "DiagrammPos:1,2,301,202\nDiagrammKanal:0\n");

  const std::string path = qztest::MakeTempDir("dgt") + "/Vorlage.dgt";
  CDiagrammSynchron row(&palette);
  row.AddKanal(1);
  ASSERT_TRUE(row.WriteTemplate(path));
  // The template puts a line with the diagram type, 0 for this class, before the row's own block
  // and ends its lines with CR LF.
  EXPECT_EQ(qztest::ReadFile(path).substr(0, 24), "Diagramm:0\r\nDiagrammPos:");
  EXPECT_FALSE(row.WriteTemplate("/no/such/folder/x.dgt")) << "skipped without a message";
}

TEST_F(Diagrams, ABackgroundPictureKeepsTheCaseOfItsName) {
  const std::string dir = qztest::MakeTempDir("picture");
  const std::string path = dir + "/Plan.PNG";
  QImage red(20, 20, QImage::Format_RGB32);
  red.fill(qRgb(255, 0, 0));
  ASSERT_TRUE(red.save(QString::fromStdString(path), "PNG"));
  CDiagrammSynchron row(&palette);
  row.SetPosition(fw::Rect(0, 0, 60, 40), ScreenDc());
  row.SetBackgroundPicture(path);
  row.DrawBackground(ScreenDc());
  EXPECT_EQ(row.GetBackgroundPicture(), path) << "the stored name is not lowered";
  // (30, 20) is the middle of the 60 by 40 row, well away from the frame.
  EXPECT_EQ(row.GetOffscreenBitmap().GetImage().pixel(30, 20) & 0xFFFFFF, 0xFF0000u);
  // A picture that is not there leaves the frame and draws nothing inside.
  CDiagrammSynchron other(&palette);
  other.SetPosition(fw::Rect(0, 0, 60, 40), ScreenDc());
  // Differs from the saved file in case only, so this half needs a file system that tells Plan.PNG
  // and plan.png apart.
  other.SetBackgroundPicture(dir + "/plan.png");
  other.DrawBackground(ScreenDc());
  EXPECT_NE(other.GetOffscreenBitmap().GetImage().pixel(30, 20) & 0xFFFFFF, 0xFF0000u);
}

// A curve of many more values than the row is wide sets the pixels that lines through every
// value set: the same curve drawn as separate two-value pieces is the reference.
TEST_F(Diagrams, ADenseCurveSetsThePixelsOfALineThroughEveryValue) {
  const auto draw = [&](bool pieces) {
    auto row = std::make_unique<CDiagrammFFTPlot>();
    row->SetPalette(&palette);
    row->SetVertical(false);
    row->SetXRange(1000.0, 100.0, 0, 100.0);
    row->SetPosition(fw::Rect(0, 0, 200, 100), ScreenDc());
    row->AddKanal(0);
    row->RecalcXScale();
    row->DrawBackground(ScreenDc());
    // 1000 / 8192 is exact in binary: both drawings compute the same positions.
    const int n = 8192;
    const double step = 1000.0 / n;
    std::vector<float> v(n);
    // The sine of 4 carries a fast ripple whose height changes between 0, 1 and 2 every 700
    // values, so smooth and jagged stretches both occur, with about 41 values to a pixel column.
    for (int i = 0; i < n; ++i)
      v[i] = static_cast<float>(4 * std::sin(i * 0.013) + std::sin(i * 1.7) * ((i / 700) % 3));
    // Neighbouring pieces share a value, so the separate lines join without a gap.
    if (pieces)
      for (int i = 0; i + 1 < n; ++i) row->DrawCurve(&v[i], 2, step, i * step, 0);
    else
      row->DrawCurve(v.data(), n, step, 0.0, 0);
    // The copy owns its pixels and outlives the row, which is destroyed on return.
    return row->GetOffscreenBitmap().GetImage().copy();
  };
  const QImage whole = draw(false), pieces = draw(true);
  ASSERT_EQ(whole.size(), pieces.size());
  int differing = 0, traced = 0;
  const fw::ColorRef c = palette.GetColor(0);
  const QRgb trace = qRgb(fw::GetRValue(c), fw::GetGValue(c), fw::GetBValue(c)) & 0xFFFFFF;
  for (int y = 0; y < whole.height(); ++y)
    for (int x = 0; x < whole.width(); ++x) {
      if ((whole.pixel(x, y) & 0xFFFFFF) != (pieces.pixel(x, y) & 0xFFFFFF)) ++differing;
      if ((whole.pixel(x, y) & 0xFFFFFF) == trace) ++traced;
    }
  EXPECT_EQ(differing, 0);
  // Two empty pictures would agree as well, so the trace colour must also turn up often enough.
  EXPECT_GT(traced, 400) << "the curve is drawn";
}

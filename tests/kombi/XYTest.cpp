// The XY diagram: a circle from two channels that deliver unequal counts per cycle (no
// point lost, pairs aligned), the dead time after the start, the page refusing ranges
// without span, an axis with a formula, damaged blocks, the block round trip, and the course map
// from ".krs" files with their embedded picture, damaged ones included.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <numbers>

#include "Dc.h"
#include "Button.h"
#include "ComboBox.h"
#include "DiagramIds.h"
#include "DiagrammFactory.h"
#include "DiagrammXY.h"
#include "DlgDiagrammTyp.h"
#include "KXDLL.h"
#include "KombiFixture.h"
#include "KombiIds.h"
#include "TextArchive.h"

using namespace kombitest;

namespace {

// Compares the colour exactly and ignores alpha, so a blended pixel does not count as a hit. The
// point must lie inside the image.
bool Is(const QImage& image, int x, int y, fw::ColorRef c) {
  const QRgb p = image.pixel(x, y);
  return qRed(p) == fw::GetRValue(c) && qGreen(p) == fw::GetGValue(c) &&
         qBlue(p) == fw::GetBValue(c);
}

// The tests change the page's members directly and then call ApplySettings to put them into
// effect; SetUp itself leaves its last values unapplied. Pixels are checked on the offscreen
// picture, in the coordinates that ValueToPoint returns.
class XY : public Kombi {
protected:
  // An XY diagram of the page at (50, 50, 251, 251), X on list channel 0 and Y on 1 chosen
  // through the axis dialog, both axes -5..5.
  void SetUp() override {
    Kombi::SetUp();
    if (HasFatalFailure()) return;
    const int n = page->CreateDiagramm(CDiagramm::kXY);
    ASSERT_GE(n, 0);
    d = dynamic_cast<CDiagrammXY*>(page->GetDiagramm(n));
    ASSERT_NE(d, nullptr) << "the factory makes type 4 an XY diagram";
    {
      fw::ClientDc dc(page);
      d->SetPosition({50, 50, 251, 251}, &dc);
    }
    // Inserting a channel asks for its axis in a modal dialog, so the click on the axis button is
    // registered before each InsertKanal. The first round puts list channel 0 on X, the second
    // list channel 1 on Y.
    for (int button : {IDC_XY_X, IDC_XY_Y}) {
      qztest::OnNextModalDialog([button](fw::Dialog& dlg) {
        ASSERT_NE(dynamic_cast<CDlgXYKanal*>(&dlg), nullptr);
        dlg.GetDlgItemAs<fw::Button>(button)->Click();
      });
      page->InsertKanal(n, button == IDC_XY_X ? 0 : 1);
    }
    ASSERT_EQ(d->GetKanalX(), 0);
    ASSERT_EQ(d->GetKanalY(), 1);
    CPropPageDiagrammXY& p = d->GetXYPage();
    EXPECT_EQ(p.m_strXHigh, "10000") << "the X channel's range";
    // The division starts as a tenth of the range here: 10000 gives 1000.
    EXPECT_DOUBLE_EQ(p.m_dXDiv, 1000.0);
    // The limits are set as text, the divisions as numbers.
    p.m_strXLow = p.m_strYLow = "-5";
    p.m_strXHigh = p.m_strYHigh = "5";
    p.m_dXDiv = p.m_dYDiv = 1;
    // The tests look for the track in this palette colour.
    p.m_nColorSignal = 4;
  }
  CDiagrammXY* d = nullptr;
};

}  // namespace

TEST_F(XY, CircleFromUnequalCountsLosesNoPoint) {
  // Without a dead time the very first sample counts, so the number of points can be compared with
  // the number of samples written.
  d->GetXYPage().m_fDeadTime = 0;
  // Grid lines would cross the track and disturb the pixel checks. The cursor is on deliberately:
  // its cross is drawn and removed while the track grows, and must not damage it.
  d->GetXYPage().m_bGrid = false;
  d->GetXYPage().m_bCursor = true;
  d->ApplySettings();
  Start();
  // The recorder's two channels of one circle, each delivered at its own pace.
  constexpr int kPoints = 360;
  std::vector<float> xs(kPoints), ys(kPoints);
  // One point per degree on a radius of 4, which stays inside the axes of -5..5. The last point is
  // at 359 degrees, so none occurs twice.
  for (int k = 0; k < kPoints; ++k) {
    const double a = 2 * std::numbers::pi * k / kPoints;
    xs[static_cast<std::size_t>(k)] = static_cast<float>(4 * std::cos(a));
    ys[static_cast<std::size_t>(k)] = static_cast<float>(4 * std::sin(a));
  }
  // Both columns add up to 360, but the lead changes. After the first cycle 7 pairs are drawn and
  // 23 X values wait; after the second there are 30 pairs and 27 Y values wait. Cycle two delivers
  // nothing at all for X.
  const int counts[][2] = {{30, 7}, {0, 50}, {95, 3}, {5, 120}, {200, 150}, {30, 30}};
  int wx = 0, wy = 0;
  for (const auto& c : counts) {
    KX_WriteChanFloat(0, xs.data() + wx, c[0]);
    KX_WriteChanFloat(1, ys.data() + wy, c[1]);
    wx += c[0];
    wy += c[1];
    run->frame().UpdateCycle();
    // A point needs a value from both channels, so the shorter one sets the count and the surplus
    // of the other waits for its partners.
    EXPECT_EQ(d->GetPointCount(), std::min(wx, wy));
    EXPECT_EQ(d->GetWaitingCount(CDiagrammXY::kAxisX), wx - std::min(wx, wy));
    EXPECT_EQ(d->GetWaitingCount(CDiagrammXY::kAxisY), wy - std::min(wx, wy));
  }
  ASSERT_EQ(wx, kPoints);
  ASSERT_EQ(wy, kPoints);
  EXPECT_EQ(d->GetPointCount(), kPoints);

  // Every point is on the track (the crosses of the cycles before took nothing of it),
  // and the track is the circle: aligned pairs only.
  const QImage track = *d->GetOffscreenDc()->SurfaceImage();
  const fw::ColorRef signal = d->GetPalette()->GetColor(4);
  ASSERT_TRUE(d->IsCrossShown());
  const fw::Point cross = d->GetCursor();
  // The cross may cover track pixels near its centre, so a square of 10 pixels to each side is
  // left out of both pixel checks.
  const auto nearCross = [cross](int x, int y) {
    return std::abs(x - cross.x) <= 10 && std::abs(y - cross.y) <= 10;
  };
  // The last point is left out, since the cross stands on it.
  for (int k = 0; k + 1 < kPoints; ++k) {
    const fw::Point p =
        d->ValueToPoint(xs[static_cast<std::size_t>(k)], ys[static_cast<std::size_t>(k)]);
    if (!nearCross(p.x, p.y)) {
      EXPECT_TRUE(Is(track, p.x, p.y, signal)) << "point " << k;
    }
  }
  const fw::Point centre = d->ValueToPoint(0, 0);
  // Measured through ValueToPoint: 4 of 10 units on about 200 pixels are roughly 80 pixels.
  const double radius = d->ValueToPoint(4, 0).x - centre.x;
  int onTrack = 0;
  // The opposite check: no signal pixel may lie off the circle. Pairs shifted against each other
  // would draw an ellipse, which this finds even where all the expected points are covered.
  for (int y = 0; y < track.height(); ++y)
    for (int x = 0; x < track.width(); ++x)
      if (Is(track, x, y, signal) && !nearCross(x, y)) {
        ++onTrack;
        EXPECT_NEAR(std::hypot(x - centre.x, y - centre.y), radius, 2.5) << x << "," << y;
      }
  // Keeps the loop above from passing on an empty picture. A radius of 80 pixels has a
  // circumference of about 500, so 400 leaves room for the part hidden by the cross.
  EXPECT_GT(onTrack, 400);
}

TEST_F(XY, DeadTimeCursorAndRepaint) {
  CPropPageDiagrammXY& p = d->GetXYPage();
  p.m_bCursor = true;
  p.m_strXLow = p.m_strYLow = "0";
  p.m_strXHigh = p.m_strYHigh = "4000";
  p.m_dXDiv = p.m_dYDiv = 1000;
  d->ApplySettings();
  Start();  // dead time 2 s at 1,000 samples a second
  // 1500 samples are fewer than the 2000 of the dead time, so none is drawn.
  Feed(1500);
  EXPECT_EQ(d->GetPointCount(), 0) << "inside the dead time";
  Feed(1000);
  // Of the 2500 samples fed so far the first 2000 are dropped.
  EXPECT_EQ(d->GetPointCount(), 500);
  // The cross stands on the newest point (the counters 2499 and 3499).
  EXPECT_EQ(d->GetCursor(), d->ValueToPoint(2499, 3499));
  // A repaint while the recorder runs keeps the track; one while it is stopped clears it.
  const fw::ColorRef signal = d->GetPalette()->GetColor(4);
  // Sample 2200 comes after the dead time and lies far enough from the newest point for the cross
  // not to cover it.
  const fw::Point mid = d->ValueToPoint(2200, 3200);
  EXPECT_TRUE(Is(*d->GetOffscreenDc()->SurfaceImage(), mid.x, mid.y, signal));
  // The running case must come first, because the stopped one clears the track that both look at.
  for (bool running : {true, false}) {
    fw::ClientDc dc(page);
    d->DrawStatic(&dc, running);
    EXPECT_EQ(Is(*d->GetOffscreenDc()->SurfaceImage(), mid.x, mid.y, signal), running);
  }
  // The cross goes together with the track.
  EXPECT_FALSE(d->IsCrossShown());
}

TEST_F(XY, AnAxisWithAFormulaReadsOnlyItsFormula) {
  // X shows the formula of list channel 1 (not its own channel 0): the pairs lie on the
  // diagonal.
  CPropPageDiagrammXY& p = d->GetXYPage();
  p.m_fDeadTime = 0;
  // The formula yields 1000 to 1099 for the 100 samples, inside these axes. Channel 0 itself would
  // yield 0 to 99 and fall outside, so reading the wrong source would show.
  p.m_strXLow = p.m_strYLow = "900";
  p.m_strXHigh = p.m_strYHigh = "1200";
  // The token names the channel by its measuring-point number: 1.02 is list channel 1.
  d->GetCalcPage(CDiagrammXY::kAxisX).m_CalcBox.m_Tokens = {"[<1.02>]"};
  d->ApplySettings();
  Start();
  Feed(100);
  // One pair per sample, so the channel that feeds both axes is not counted twice.
  EXPECT_EQ(d->GetPointCount(), 100);
  const QImage& track = *d->GetOffscreenDc()->SurfaceImage();
  const fw::ColorRef signal = d->GetPalette()->GetColor(4);
  for (int v : {1010, 1050, 1090}) {
    const fw::Point q = d->ValueToPoint(v, v);
    EXPECT_TRUE(Is(track, q.x, q.y, signal)) << v;
  }
}

TEST_F(XY, SheetRefusesRangesWithoutSpan) {
  qztest::OnNextModalDialog([this](fw::Dialog& dlg) {
    auto* sheet = dynamic_cast<fw::PropertySheet*>(&dlg);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetCaption(), "XY-diagram properties");
    ASSERT_EQ(sheet->GetPageCount(), 3);
    EXPECT_EQ(sheet->GetPage(1)->GetTitle(), "X channel calculation");
    EXPECT_EQ(sheet->GetPage(2)->GetTitle(), "Y channel calculation");
    fw::PropertyPage* g = sheet->GetPage(0);
    struct Field {
      int id;
      const char* bad;
      const char* good;
    };
    // Each bad value fails against the values around it: an X maximum of -5 equals the minimum, a
    // Y minimum of 7 lies above the maximum of 5, divisions must be greater than 0 and the dead
    // time must not be negative.
    for (const Field& f : {Field{IDC_XY_XHIGH, "-5", "8"}, Field{IDC_XY_YLOW, "7", "-2"},
                           Field{IDC_XY_XDIV, "0", "2"}, Field{IDC_XY_YDIV, "-1", "0.5"},
                           Field{IDC_XY_DEADTIME, "-1", "0.5"}}) {
      g->SetDlgItemText(f.id, f.bad);
      const std::size_t boxes = drops.MessageBoxCount();
      // Leaving the page triggers the check; a refusal keeps the page and shows one message.
      EXPECT_FALSE(sheet->SetActivePage(1)) << f.bad;
      EXPECT_EQ(drops.MessageBoxCount(), boxes + 1);
      // Put right at once, so that the next round has a single fault to find.
      g->SetDlgItemText(f.id, f.good);
    }
    g->CheckDlgButton(IDC_XY_CURSOR, fw::BST_CHECKED);
    auto* legend = g->GetDlgItemAs<fw::ComboBox>(IDC_XY_LEGEND);
    ASSERT_NE(legend, nullptr);
    EXPECT_EQ(legend->GetLBText(2), "links") << "the German names only";
    legend->SetCurSel(2);
    ASSERT_TRUE(sheet->SetActivePage(1));
    // OK is given on another page, yet the values of the general page have to be applied.
    sheet->OnOK();
  });
  ASSERT_TRUE(d->ShowProperties());
  const CPropPageDiagrammXY& p = d->GetXYPage();
  EXPECT_DOUBLE_EQ(p.m_dXHigh, 8.0);
  EXPECT_DOUBLE_EQ(p.m_dYLow, -2.0);
  EXPECT_FLOAT_EQ(p.m_fDeadTime, 0.5f);
  EXPECT_TRUE(p.m_bCursor);
  // Positions count from 1 here too: entry 2 is stored as 3.
  EXPECT_EQ(p.m_nLegendPos, 3);
}

TEST_F(XY, BlocksAndDamage) {
  d->GetXYPage().m_strPicture = "/nirgends/plan.krs";
  d->GetCalcPage(CDiagrammXY::kAxisY).m_CalcBox.m_Tokens = {"[<1.02>]", "[<1.01>]", "+"};
  d->ApplySettings();
  StringArchive out;
  d->StoreLoad(out, true);
  const std::string text = out.Text();
  // The channels are stored twice, by measuring-point number and by index in the list.
  for (const char* line : {"XYKanalMnr:1.01,1.02\n", "XYKanalPch:0,1\n", "XRange:-5,5\n",
                           "TotZeit:2.0\n", "Picture:/nirgends/plan.krs\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  CColorPalette palette;
  CDiagrammXY copy(&palette);
  StringArchive in(text);
  copy.StoreLoad(in, false);
  // Must follow the loading: it turns the stored measuring-point numbers into list channels.
  copy.ResolveKanaele();
  EXPECT_EQ(copy.GetKanalX(), 0) << "found again by measuring-point number";
  EXPECT_EQ(copy.GetKanalY(), 1);
  StringArchive again;
  copy.StoreLoad(again, true);
  EXPECT_EQ(again.Text(), text);

  // Damaged blocks: indexes outside the list name no channel, ranges without span and
  // divisions of nothing still give a finite scale and bounded axes.
  struct Case {
    const char* block;
    int x, y;
  };
  // Index 7 and index -3 both end as -1, no channel, and a line with a single index leaves Y
  // without one. The other blocks bring equal and turned limits, a zero, a negative and a tiny
  // division, a negative dead time, a word in place of a number and a number too large for a
  // double.
  for (const Case& c : {Case{"XYKanal:7,-3\n", -1, -1}, Case{"XYKanal:2,1\n", 2, 1},
                        Case{"XYKanal:1\nPropertiesDiag:\nXRange:3,3\nYRange:5,-5\nXDiv:0\n"
                             "YDiv:-1e300\nTotZeit:-4\nEnd:\n",
                             1, -1},
                        Case{"PropertiesDiag:\nXRange:x,1e999\nYDiv:1e-300\nEnd:\n", -1, -1}}) {
    CDiagrammXY bad(&palette);
    StringArchive ar(std::string(c.block) + "End:\n");
    bad.StoreLoad(ar, false);
    EXPECT_EQ(bad.GetKanalX(), c.x) << c.block;
    EXPECT_EQ(bad.GetKanalY(), c.y) << c.block;
    const CPropPageDiagrammXY& p = bad.GetXYPage();
    // Zero or a negative step would never carry the drawing of the axes to the end of the range.
    EXPECT_GT(p.m_dXDiv, 0) << c.block;
    EXPECT_GT(p.m_dYDiv, 0) << c.block;
    EXPECT_GE(p.m_fDeadTime, 0) << c.block;
    fw::ClientDc dc(page);
    bad.SetPosition({300, 50, 400, 150}, &dc);
    // Has to return for each damaged block, and the points computed afterwards have to stay within
    // bounds.
    bad.DrawStatic(&dc, false);
    const fw::Point q = bad.ValueToPoint(1, 1);
    EXPECT_GT(q.x, -100000) << c.block;
    EXPECT_LT(q.y, 100000) << c.block;
  }
}

TEST_F(XY, CourseMapWithEmbeddedJpeg) {
  // A red map picture.
  QImage red(40, 40, QImage::Format_RGB32);
  red.fill(qRgb(255, 0, 0));
  QByteArray jpeg;
  {
    // The inner block closes the buffer before its bytes are read.
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(red.save(&buffer, "JPG", 95));
  }
  // Built with an explicit length, since JPEG data contains zero bytes.
  const std::string map(jpeg.constData(), static_cast<std::size_t>(jpeg.size()));
  // The order is left, top, right, bottom, as the checks below show: 8.1 becomes the X minimum and
  // 49.2 the Y maximum.
  const std::string range = "GPSRange:8.1000,49.2000,8.3000,49.0000\r\n";
  // The number is the length of the picture, whose bytes follow directly after the line end.
  const std::string mapLine = "Map:C:\\Karten\\plan.jpg," + std::to_string(map.size()) + "\r\n";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QDir cache(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
  // Listed beforehand, so that files already in the cache do not affect the comparison after each
  // case.
  const QStringList cachedBefore = cache.entryList({"map-*"}, QDir::Files);
  const fw::ColorRef back = d->GetPalette()->GetColor(CColorPalette::kDiagBack);
  const fw::ColorRef grid = d->GetPalette()->GetColor(CColorPalette::kGrid);

  struct Case {
    const char* what;
    std::string bytes;
    bool map, rangeTaken;
  };
  // Range and map are judged separately, so a fault in one does not cost the other. With the map
  // first, the reader must step over exactly the counted bytes to find the range behind them. An
  // empty text stands for a file that does not exist.
  const Case cases[] = {
      {"range and map", range + mapLine + map + "\r\n", true, true},
      {"map before range", mapLine + map + "\r\n" + range, true, true},
      {"count beyond the file", range + "Map:plan.jpg,999999\r\n" + map, false, true},
      {"negative count", range + "Map:plan.jpg,-5\r\n" + map, false, true},
      {"no picture in the bytes", range + "Map:plan.jpg,10\r\n0123456789\r\n", false, true},
      {"no map", range, false, true},
      {"damaged range", "GPSRange:8.1,x,8.3,49\r\n" + mapLine + map, true, false},
      {"turned range", "GPSRange:8.3,49.2,8.1,49.0\r\n", false, false},
      {"no file", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.filePath("kurs.krs").toStdString();
    // Removes the file of the case before, or the last case would still find one.
    QFile::remove(dir.filePath("kurs.krs"));
    if (!c.bytes.empty()) {
      QFile file(dir.filePath("kurs.krs"));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(c.bytes.data(), static_cast<qint64>(c.bytes.size()));
    }
    // Set anew for each case, because a map switches the grid off and the cursor on, and a range
    // from the file replaces the limits.
    CPropPageDiagrammXY& p = d->GetXYPage();
    p.m_strXLow = p.m_strYLow = "-5";
    p.m_strXHigh = p.m_strYHigh = "5";
    p.m_dXDiv = p.m_dYDiv = 1;
    p.m_bGrid = true;
    p.m_bCursor = false;
    p.m_strPicture = path;
    d->ApplySettings();
    {
      fw::ClientDc dc(page);
      d->DrawStatic(&dc, false);
    }
    EXPECT_EQ(d->IsMapMode(), c.map);
    EXPECT_EQ(p.m_strXLow == "8.1", c.rangeTaken) << p.m_strXLow;
    const QImage& picture = *d->GetOffscreenDc()->SurfaceImage();
    const QRgb centre = picture.pixel(100, 100);
    if (c.map) {
      // JPEG is lossy, so the red is checked with limits and not exactly.
      EXPECT_GT(qRed(centre), 200);
      EXPECT_LT(qGreen(centre), 60);
      EXPECT_FALSE(p.m_bGrid);
      EXPECT_TRUE(p.m_bCursor);
      if (c.rangeTaken) {
        EXPECT_EQ(p.m_strYHigh, "49.2");
        // The limits come back as short texts: 8.3000 reads "8.3" and 49.0000 reads "49".
        EXPECT_EQ(p.m_strXHigh, "8.3");
        EXPECT_EQ(p.m_strYLow, "49");
        EXPECT_DOUBLE_EQ(p.m_dXDiv, 50000.0);
      }
    } else {
      // A missing map draws the background with the grid.
      EXPECT_TRUE(Is(picture, 90, 90, back));
      EXPECT_TRUE(p.m_bGrid);
      // Without a range from the file, (0, 0.5) lies on the vertical line at 0, halfway between
      // two horizontal ones, so the vertical line itself is tested.
      const fw::Point line = c.rangeTaken ? d->ValueToPoint(8.2, 49.05) : d->ValueToPoint(0, 0.5);
      EXPECT_TRUE(Is(picture, line.x, line.y, grid)) << "x " << line.x;
    }
    // The picture went through a private file that is gone again; none in the program
    // folder.
    EXPECT_EQ(cache.entryList({"map-*"}, QDir::Files), cachedBefore);
    EXPECT_FALSE(QFile::exists(QCoreApplication::applicationDirPath() + "/tmpmap.jpg"));
  }
}

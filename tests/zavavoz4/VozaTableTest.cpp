// The ZAVaVoz 4 card's channel table over the real stand-in VOZA.so: rows painted into an
// offscreen image (fills, texts, badges, the video row, only the rows the paint needs),
// the true measuring range, the row marker, the highlight of a section, and the editor
// each cell opens by module type, sensor mode and channel.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <map>

#include "Dc.h"
#include "Gdi.h"
#include "GridCellEditor.h"
#include "GridTable.h"
#include "QtTestSupport.h"
#include "VozaFixture.h"
#include "VozaLists.h"
#include "Wnd.h"

namespace {

using vozatest::Configure;

// Fill is compared with these for equality, not with a tolerance, so they must match the card's
// painted fills exactly in all three channels.
constexpr fw::ColorRef kGrey = fw::RGB(192, 192, 192);
constexpr fw::ColorRef kGreen = fw::RGB(0, 192, 0);
constexpr fw::ColorRef kDarkRed = fw::RGB(192, 0, 0);
constexpr fw::ColorRef kOrange = fw::RGB(255, 127, 0);
constexpr fw::ColorRef kLightBlue = fw::RGB(153, 217, 234);
constexpr fw::ColorRef kLavender = fw::RGB(224, 224, 255);
constexpr fw::ColorRef kWhite = fw::RGB(255, 255, 255);

// Drops the alpha byte, so a pixel read from the image can be compared with the fw colours
// directly.
fw::ColorRef ColorOf(QRgb p) { return fw::RGB(qRed(p), qGreen(p), qBlue(p)); }

// Fixture for painting and for editors. A test calls Build, changes records if it needs to, then
// Paint, and reads the result with Fill or Count. Both take their rectangles from the card's
// layout, which painting sets up, so they belong after a Paint of the same configuration.
class VozaTable : public vozatest::VozaFixture {
protected:
  void SetUp() override {
    VozaFixture::SetUp();
    card = MakeCard();
    card->ColTruerange = true;
    // A fatal failure in SetUp keeps the test body from running, so no test draws into a bitmap
    // that was not created. Paint fills this same 2000 by 1200 area.
    ASSERT_TRUE(bmp.CreateBitmap(2000, 1200));
  }

  // Clearing first lets one card serve a whole series of cases without channels from the case
  // before. It also discards record changes, so tests write to records only after calling Build.
  void Build(const std::vector<std::string>& types, bool sensor) {
    card->ClearChannels();
    card->m_bSensorMode = sensor;
    Configure(*card, types);
  }
  // c counts from 0 across all modules and must name a configured channel, because the pointer is
  // dereferenced at once.
  CChanDef& Record(int c) { return *card->GetChanDef(c); }
  // The table painted afresh on white.
  QImage Paint() {
    fw::Dc dc(bmp);
    // The bitmap is shared by all paints of a test. Without this ground, pixels of an earlier
    // paint would show through, and a cell that was not drawn could pass for a drawn one.
    dc.FillSolidRect(fw::Rect(0, 0, 2000, 1200), kWhite);
    card->DrawTable(&dc, fw::Point(0, 0), -1, -1);
    return bmp.GetImage();
  }
  // The colour most pixels of a cell have (its fill; texts take few pixels).
  fw::ColorRef Fill(const QImage& img, int section, int row, int column) {
    // The argument order turns round here: the helpers take row before column, GetCellRect takes
    // column before row.
    const fw::Rect r = card->GetBlock(section)->GetCellRect(column, row);
    std::map<fw::ColorRef, int> counts;
    // Starts one pixel below the top and two right of the left edge, with right and bottom
    // exclusive, so lines along the cell's edges do not enter the count.
    for (int y = r.top + 1; y < r.bottom; ++y)
      for (int x = r.left + 2; x < r.right; ++x) ++counts[ColorOf(img.pixel(x, y))];
    fw::ColorRef best = 0;
    int most = -1;
    // The map runs in ascending colour order and only a larger count replaces the best, so a tie
    // goes to the lower colour value. A cell with no pixels gives 0, which is black.
    for (auto [c, n] : counts)
      if (n > most) best = c, most = n;
    return best;
  }
  // Pixels of a cell whose colour lies within 64 of colour in each channel (texts are
  // smoothed into their ground).
  int Count(const QImage& img, int section, int row, int column, fw::ColorRef colour) {
    const fw::Rect r = card->GetBlock(section)->GetCellRect(column, row);
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        const QRgb p = img.pixel(x, y);
        // Each true comparison adds 1. Against pure red, a smoothed pixel of (200, 50, 50) counts
        // with distances 55, 50 and 50, while (191, 0, 0) is 64 away in red and does not.
        n += std::abs(qRed(p) - fw::GetRValue(colour)) < 64 &&
             std::abs(qGreen(p) - fw::GetGValue(colour)) < 64 &&
             std::abs(qBlue(p) - fw::GetBValue(colour)) < 64;
      }
    return n;
  }

  std::unique_ptr<CCardVOZA> card;
  fw::Bitmap bmp;
};

// ---- Painting -----------------------------------------------------------------------------

TEST_F(VozaTable, FillsAtTheCellsByModuleTypeModeAndState) {
  // One painted cell and its expected fill. setup runs between Build and Paint; section, row and
  // column count from 0, so row 23 is channel 24.
  struct Case {
    const char* what;
    std::vector<std::string> types;
    bool sensor;
    std::function<void(CCardVOZA&)> setup;
    int section, row, column;
    fw::ColorRef fill;
  };
  // Makes a setup step that switches the given channels on and marks them changed or not. The
  // inner lambda copies both arguments, because it is called long after on has returned.
  auto on = [](std::vector<int> channels, bool changed = false) {
    return [channels, changed](CCardVOZA& c) {
      for (int ch : channels) {
        c.GetChanDef(ch)->bEin = true;
        c.SetChannelChanged(ch, changed);
      }
    };
  };
  auto none = [](CCardVOZA&) {};
  // Column numbers depend on the mode: the coupling is column 9 in amplifier mode but 18 in sensor
  // mode. A new case has to use the number that fits its sensor flag.
  const Case cases[] = {
      {"DIC24DC coupling", {"DIC24DC"}, false, none, 0, 0, 9, kGrey},
      {"DIC24DC coupling, sensor mode", {"DIC24DC"}, true, none, 0, 3, 18, kGrey},
      {"DIC24 input of channel 1", {"DIC24"}, false, none, 0, 0, 8, kGrey},
      {"DIC24 input of channel 24", {"DIC24"}, false, none, 0, 23, 8, kLightBlue},
      {"DIC6L input type", {"DIC6L"}, false, none, 0, 0, 10, kLightBlue},
      {"DIC6B range", {"DIC6B"}, false, none, 0, 0, 7, kLightBlue},
      {"unit in amplifier mode", {"DIC6B"}, false, none, 0, 0, 4, kGrey},
      {"On, switched on", {"DIC6B"}, false, on({1}), 0, 1, 1, kGreen},
      {"On, changed", {"DIC6B"}, false, on({1}, true), 0, 1, 1, kDarkRed},
      {"On, off", {"DIC6B"}, false, none, 0, 1, 1, kGrey},
      {"SGU9 range", {"SGU9"}, false, none, 0, 0, 7, kLavender},
      {"SGU9 sensitivity, even row", {"SGU9"}, true, none, 0, 0, 13, fw::RGB(255, 255, 208)},
      {"SGU9 sensitivity, odd row", {"SGU9"}, true, none, 0, 1, 13, fw::RGB(248, 248, 208)},
      {"sensor, odd row", {"DIC6B"}, true, none, 0, 1, 11, fw::RGB(248, 248, 224)},
      {"first point", {"CHG6"}, true, none, 0, 0, 13, fw::RGB(239, 228, 176)},
      {"second point", {"CHG6"}, true, none, 0, 0, 15, fw::RGB(232, 216, 140)},
      {"EBU row", {"DEBU"}, false, none, 0, 1, 7, kGrey},
      {"DEBU channel 3", {"DEBU"}, false, none, 0, 2, 7, kLightBlue},
      // The wanted range 10 V lies outside what the channel's range gives.
      {"range outside",
       {"DIC6B"},
       true,
       [](CCardVOZA& c) { c.GetChanDef(0)->strCANBis = "1000"; },
       0,
       0,
       7,
       kOrange},
      {"range inside", {"DIC6B"}, true, none, 0, 0, 7, kGrey},
      // The video clock row: every fill right of the On cell grey.
      {"video clock row",
       {"DIC6B"},
       false,
       [](CCardVOZA& c) { c.SetVideoClockChannel(1); },
       0,
       1,
       7,
       kGrey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build(c.types, c.sensor);
    c.setup(*card);
    EXPECT_EQ(Fill(Paint(), c.section, c.row, c.column), c.fill);
  }
  // Drawing a DIC24 with DC coupling gives its channels the coupling "DC".
  Build({"DIC24DC"}, false);
  // Set to another value first, so that only the paint can account for the "DC" read afterwards.
  // Painting therefore writes to records as well as to the bitmap.
  Record(5).strVOZACoupling = "AC";
  Paint();
  EXPECT_EQ(Record(5).strVOZACoupling, "DC");
}

TEST_F(VozaTable, OutputRowsPolarityBadgeVideoAndSelection) {
  // The On cells of the outputs that play are green, switched on or not.
  Build({"DIC6B", "OUT6"}, false);
  // The DIC6B holds channels 0 to 5, so 6 and 7 are the first two of the OUT6. They get the same
  // numbers as channels 0 and 1, which makes two outputs play; the third, row 2, stays grey.
  card->Modules()[1].OUT6 = 2;
  Record(0).strMnr = "11";
  Record(1).strMnr = "12";
  Record(6).strMnr = "11";
  Record(7).strMnr = "12";
  int count = 0;
  std::string message;
  // Has to run before the paint, since it works out the output block that the green cells depend
  // on. The assertion stops the test here if the pairing by number did not give two outputs.
  card->PrepareChannels(count, message, false);
  ASSERT_EQ(card->GetOutputBlock().nChannels, 2);
  QImage img = Paint();
  EXPECT_EQ(Fill(img, 1, 1, 1), kGreen);
  EXPECT_EQ(Fill(img, 1, 2, 1), kGrey);

  // A polarity that does not begin with a sign is red.
  card->ColPolarity = true;
  Build({"DIC6B"}, false);
  Record(0).strPol = "x1";
  Record(1).strPol = "+1";
  Record(2).strPol = "-1";
  img = Paint();
  EXPECT_GT(Count(img, 0, 0, 5, fw::RGB(255, 0, 0)), 0);
  EXPECT_EQ(Count(img, 0, 1, 5, fw::RGB(255, 0, 0)), 0);
  EXPECT_EQ(Count(img, 0, 2, 5, fw::RGB(255, 0, 0)), 0);

  // An expired sensor calibration: "SCal" in white on orange.
  Build({"DIC6B"}, true);
  Record(0).bEin = true;
  Record(0).strCalDate = "1.1.2000";
  // The expired state is worked out here from the date text, not while painting, so this call must
  // stand between setting the date and Paint.
  card->CheckSensorCalDates();
  ASSERT_TRUE(card->IsCalExpired(0));
  img = Paint();
  EXPECT_EQ(Fill(img, 0, 0, 0), kOrange);
  // The text is only a few smoothed pixels, so it is looked for by count, while the fill is still
  // decided by the orange majority.
  EXPECT_GT(Count(img, 0, 0, 0, kWhite), 4);
  EXPECT_EQ(Fill(img, 0, 1, 0), kGrey);

  // The video clock row shows the blue video picture in its first cell.
  card->m_nVideoClockChannel = 2;
  img = Paint();
  // Row 3 is the control: a picture drawn in each row, or one row too low, would fail the next
  // check.
  EXPECT_GT(Count(img, 0, 2, 0, fw::RGB(0, 0, 255)), 20);
  EXPECT_EQ(Count(img, 0, 3, 0, fw::RGB(0, 0, 255)), 0);

  // A selected row's first cell is inverted.
  card->ToggleChannelSelection(4, 0);
  img = Paint();
  // Inverting the grey 192 gives 255 - 192 = 63 in each channel.
  EXPECT_EQ(Fill(img, 0, 4, 0), fw::RGB(63, 63, 63));
}

TEST_F(VozaTable, TrueRangeTextsIn16And32Bits) {
  // Gain 1e-9 and offset 0: 16-bit full scale 32768, 32-bit 2^31.
  Build({"DIC6B"}, true);
  CChanDef& d = Record(0);
  d.strVonUe = "0";
  d.strBisUe = "1";
  d.strVon = "0";
  // The slope of 0.0032768 times 0.01 V over 32768 counts gives 1e-9. Full scale is then 32768
  // times 1e-9, or 3.2768e-05, and the wanted 0.00001 lies within it.
  d.strBis = "0.0032768";  // with the 10 mV range: 1e-9 a count
  d.strCANVon = "-0.00001";
  d.strCANBis = "0.00001";
  // Painted for its effect on the record; the image is dropped. The range texts are filled in
  // during the paint, so each change to the scaling needs another one before they are read.
  Paint();
  ASSERT_DOUBLE_EQ(card->GetSensorGain(0), 1e-9);
  EXPECT_EQ(d.strRangeLow, "-3.2768e-05");
  EXPECT_EQ(d.strRangeHigh, "3.2768e-05");
  card->b32Bit = true;
  // 0.2147483648 times 10 V over 2^31 counts is again 1e-9, so full scale becomes 2.147483648,
  // shown with five digits as 2.1475.
  d.strBis = "0.2147483648";  // with the 10 V range: 1e-9 a count
  d.strCANVon = "-2";
  d.strCANBis = "2";
  Paint();
  // The tolerance of 1e-20 is one part in 10^11 of the gain, wider than the few rounding steps the
  // 16-bit check allows.
  ASSERT_NEAR(card->GetSensorGain(0), 1e-9, 1e-20);
  EXPECT_EQ(d.strRangeLow, "-2.1475");
  EXPECT_EQ(d.strRangeHigh, "2.1475");
}

TEST_F(VozaTable, OnlyTheRowsOfThePaintAreDrawnAndNothingWithoutModules) {
  Build({"DIC24"}, false);
  Paint();  // the cells are laid out
  fw::Dc dc(bmp);
  dc.FillSolidRect(fw::Rect(0, 0, 2000, 1200), kWhite);
  const fw::Rect first = card->GetBlock(0)->GetCellRect(0, 0);
  // Limits drawing to the height of row 0. All 24 rows are then requested, and row 5 must still
  // show the white ground.
  dc.IntersectClipRect(fw::Rect(0, first.top, 2000, first.bottom));
  for (int r = 0; r < 24; ++r) card->DrawChannelRow(0, &dc, r);
  const QImage img = bmp.GetImage();
  EXPECT_EQ(Fill(img, 0, 0, 0), kGrey);
  EXPECT_EQ(Fill(img, 0, 5, 0), kWhite);

  card->ClearChannels();
  const QImage before = Paint();
  fw::Dc dc2(bmp);
  // Asks for a row that no longer has a channel; the call must return without touching a pixel.
  card->DrawChannelRow(0, &dc2, 0);
  EXPECT_TRUE(bmp.GetImage() == before);
}

TEST_F(VozaTable, TheMarkerDrawnTwiceLeavesThePixelsAndSpansItsRow) {
  // lastColumn is the column where the marker must end. It varies with type and mode: a DIC6B row
  // ends at 21 in sensor mode and at 12 in amplifier mode.
  struct Case {
    const char* type;
    bool sensor;
    int lastColumn;
  };
  const Case cases[] = {{"DIC6B", true, 21}, {"DIC6B", false, 12}, {"MIC6", true, 23},
                        {"SGU9", false, 9},  {"OUT6", false, 10},  {"CAN", false, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Build({c.type}, c.sensor);
    EXPECT_EQ(card->GetRowLastColumn(0), c.lastColumn);
    const QImage before = Paint();
    {
      fw::Dc dc(bmp);
      card->DrawRowMarker(&dc, 0);
    }
    const QImage marked = bmp.GetImage();
    const fw::Rect last = card->GetBlock(0)->GetCellRect(c.lastColumn, 0);
    const fw::Rect mnr = card->GetBlock(0)->GetCellRect(2, 0);
    auto changed = [&](int x, int y) { return marked.pixel(x, y) != before.pixel(x, y); };
    // The probes sit three pixels inside or outside the cell edges, clear of the border lines. The
    // one at top + 20 lands in the next row only while a row is no more than 20 pixels high.
    EXPECT_TRUE(changed(mnr.left + 3, mnr.top + 3));
    EXPECT_TRUE(changed(last.right - 3, last.top + 3));
    EXPECT_FALSE(changed(last.right + 3, last.top + 3));
    EXPECT_FALSE(changed(mnr.left + 3, mnr.top + 20));  // the next row
    {
      fw::Dc dc(bmp);
      card->DrawRowMarker(&dc, 0);
    }
    // Compares the whole image, so the second drawing has to restore each pixel the first one
    // changed, not just those probed above.
    EXPECT_TRUE(bmp.GetImage() == before);
  }
}

TEST_F(VozaTable, TheHighlightBlendsBlueAtWeight40) {
  fw::Dc dc(bmp);
  dc.FillSolidRect(fw::Rect(0, 0, 100, 10), kWhite);
  dc.FillSolidRect(fw::Rect(0, 10, 100, 20), kGrey);
  // The rectangle crosses both stripes and leaves ten columns free on either side, so one call
  // shows the blend on white, the blend on grey and the untouched edge.
  CCardVOZA::TintRect(dc, fw::Rect(10, 0, 90, 20), fw::RGB(0, 0, 255), 40);
  const QImage img = bmp.GetImage();
  auto near = [](QRgb p, int r, int g, int b) {
    return std::abs(qRed(p) - r) <= 1 && std::abs(qGreen(p) - g) <= 1 &&
           std::abs(qBlue(p) - b) <= 1;
  };
  // With weight 40 of 255 the ground keeps 215 parts: white goes to 215 in red and green and stays
  // 255 in blue. Grey gives 192 * 215 / 255 = 162, and 162 + 40 = 202 in blue. The tolerance of 1
  // absorbs rounding.
  EXPECT_TRUE(near(img.pixel(50, 5), 215, 215, 255)) << std::hex << img.pixel(50, 5);
  EXPECT_TRUE(near(img.pixel(50, 15), 162, 162, 202)) << std::hex << img.pixel(50, 15);
  EXPECT_TRUE(near(img.pixel(5, 5), 255, 255, 255));
}

// ---- Editors ------------------------------------------------------------------------------

TEST_F(VozaTable, EditorsByTypeModeColumnAndChannel) {
  using namespace vozalists;
  constexpr int kNone = -1, kText = GRIDCELL_TEXT, kNumber = GRIDCELL_NUMBER,
                kHex = GRIDCELL_DIGITS, kList = GRIDCELL_COMBO_REPAINT;
  // list points to the choices expected in the cell; null means the cell must offer no list at
  // all, as with text, number and hex editors.
  struct Case {
    const char* type;
    bool sensor;
    int section, column, number;  // number: the channel within its module, from 1
    int kind;
    const std::string* list;
  };
  const std::string* noList = nullptr;
  // Neighbouring channels mark the borders of a rule: on the DIC24Plus, channels 5 and 6 have
  // input modes while 4 and 7 have none. Columns shift with the mode here too, such as the divider
  // from 12 to 21.
  const Case cases[] = {
      {"DIC24DC", false, 0, 8, 24, kNone, noList},
      {"DIC24DC", false, 0, 9, 1, kNone, noList},
      {"DIC24", false, 0, 9, 1, kList, &AcCouplings()},
      {"DIC24", false, 0, 8, 24, kList, &InputModes()},
      {"DIC24", false, 0, 8, 3, kNone, noList},
      {"DIC24Plus", false, 0, 8, 5, kList, &InputModes()},
      {"DIC24Plus", false, 0, 8, 6, kList, &InputModes()},
      {"DIC24Plus", false, 0, 8, 4, kNone, noList},
      {"DIC24Plus", false, 0, 8, 7, kNone, noList},
      {"DIC24Plus", false, 0, 9, 6, kList, &Couplings()},
      {"DIC24Plus", false, 0, 9, 7, kList, &AcCouplings()},
      {"DIC24Plus", false, 0, 11, 6, kList, &Filters()},
      {"DIC24Plus", false, 0, 11, 7, kNone, noList},
      {"DIC24Plus", true, 0, 20, 1, kList, &Filters()},
      {"DIC6B", false, 0, 4, 1, kNone, noList},
      {"DIC6B", false, 0, 7, 1, kList, &DicRanges().items},
      {"DIC6B", false, 0, 12, 1, kList, &Dividers()},
      {"DIC6B", true, 0, 9, 1, kNumber, noList},
      {"DIC6B", true, 0, 7, 1, kNone, noList},
      {"DIC6B", true, 0, 21, 1, kList, &Dividers()},
      {"DIC6L", false, 0, 10, 1, kList, &InputTypes()},
      {"DIC6B", false, 0, 10, 1, kNone, noList},
      {"GIM282", false, 0, 7, 1, kList, &Gim282Ranges().items},
      {"GIM282", false, 0, 8, 1, kList, &Gim282InputModes()},
      {"CHG6", false, 0, 4, 1, kText, noList},
      {"CHG6", true, 0, 18, 1, kList, &Chg6Filters()},
      {"CHG6", false, 0, 9, 1, kList, &Chg6Filters()},
      {"MIC6", true, 0, 20, 1, kList, &Mic6Filters()},
      {"MIC6", false, 0, 11, 1, kList, &Mic6Filters()},
      {"MIC6", false, 0, 10, 1, kNone, noList},
      {"MIC6", true, 0, 22, 1, kList, &Mic6Polarisation()},
      {"SGU9", false, 0, 7, 1, kList, &Sgu9Ranges().items},
      {"SGU9", false, 0, 8, 1, kNumber, noList},
      {"SGU9", true, 0, 15, 1, kList, &BridgeTypes()},
      {"ANH100", false, 0, 8, 1, kList, &AnhTerminations()},
      {"ANH101", true, 0, 18, 1, kList, &AnhCouplings()},
      // The EBU rows: names and the divider only.
      {"DEBU", false, 0, 3, 1, kText, noList},
      {"DEBU", false, 0, 4, 2, kNone, noList},
      {"DEBU", false, 0, 7, 2, kNone, noList},
      {"DEBU", false, 0, 12, 1, kList, &Dividers()},
      {"DEBU", false, 0, 7, 3, kList, &DicRanges().items},
      {"DEBU", true, 0, 6, 1, kText, noList},
      {"DEBU", true, 0, 13, 1, kNone, noList},
      {"DEBU", true, 0, 21, 2, kList, &Dividers()},
      {"OUT6", false, 0, 2, 1, kNone, noList},
      {"OUT6", true, 0, 7, 1, kNumber, noList},
      {"CAN", false, 0, 8, 1, kHex, noList},
      {"CAN", false, 0, 15, 1, kNone, noList},
      {"CAN4F", false, 4, 12, 1, kList, &FlexRayDataTypes()},
      {"CAN4F", false, 4, 13, 1, kList, &ByteOrders()},
      {"CAN4F", false, 4, 16, 1, kNone, noList},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + (c.sensor ? " sensor" : " amplifier") + " column " +
                 std::to_string(c.column) + " channel " + std::to_string(c.number));
    Build({c.type}, c.sensor);
    // Needs no paint, as the answer comes from the configuration alone. With a single module
    // built, the channel number less 1 is also the row.
    const CCardVOZA::TableCell cell = card->DescribeCell(c.section, c.number - 1, c.column);
    EXPECT_EQ(cell.editor, c.kind);
    if (c.list) {
      // Compares the contents, not the addresses, so the cell may point to an equal list
      // elsewhere. The null test comes first and keeps a missing list from being dereferenced.
      EXPECT_TRUE(cell.list && *cell.list == *c.list);
    } else {
      EXPECT_EQ(cell.list, nullptr);
    }
  }
  // The CAN formats of a CAN port.
  Build({"CAN"}, false);
  ASSERT_NE(card->DescribeCell(0, 0, 12).list, nullptr);
  EXPECT_EQ(*card->DescribeCell(0, 0, 12).list, CChanDef::CANFormatList);
  // The EBU rows name their input.
  Build({"DEBU"}, false);
  // Row 1 is named "EBU In 2" because the names count from 1. The text stands in column 7 in
  // amplifier mode and in column 11 in sensor mode.
  EXPECT_EQ(card->DescribeCell(0, 1, 7).text, "EBU In 2");
  Build({"DEBU"}, true);
  EXPECT_EQ(card->DescribeCell(0, 0, 11).text, "EBU In 1");
  // The GPS module's divider is its fifth column.
  Build({"DIC6B"}, false);
  // The GPS gets a section of its own after the DIC6B's section 0, hence section 1 below.
  card->ToggleGPS();
  const CCardVOZA::TableCell gps = card->DescribeCell(1, 0, 5);
  EXPECT_TRUE(gps.divider);
  ASSERT_NE(gps.list, nullptr);
  EXPECT_EQ(*gps.list, vozalists::Dividers());
}

TEST_F(VozaTable, TheCurrentCellOpensItsListOverTheCellAndWritesTheRecord) {
  Build({"DIC6B"}, false);
  fw::Wnd host;
  ASSERT_TRUE(host.Create(nullptr, fw::Rect(0, 0, 1200, 400), fw::WS_VISIBLE));
  card->SetTableView(&host);
  {
    fw::Dc dc(bmp);
    // The click points are taken from the cell rectangles, so the table has to be drawn once
    // before centre is used.
    card->DrawTable(&dc, fw::Point(0, 0), -1, -1);
  }
  auto centre = [this](int row, int column) {
    const fw::Rect r = card->GetBlock(0)->GetCellRect(column, row);
    return fw::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  };
  card->TableClick(0, centre(2, 9), &host);  // channel 3's coupling
  // Runs the pending Qt events, so that what the click queued has happened before the window is
  // searched for its combo box.
  qztest::ProcessEvents();
  auto* combo = host.Widget()->findChild<QComboBox*>();
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->count(), 3);
  EXPECT_EQ(combo->itemText(2).toStdString(), "ICP");
  combo->setCurrentIndex(2);
  // The record is checked only after the edit is ended with true; choosing the entry in the combo
  // box is not taken as enough.
  card->EndCellEdit(true);
  EXPECT_EQ(Record(2).strVOZACoupling, "ICP");
  // A cell without an editor opens nothing.
  card->TableClick(0, centre(2, 10), &host);
  qztest::ProcessEvents();
  EXPECT_EQ(host.Widget()->findChild<QComboBox*>(), nullptr);
  card->EndCellEdit(false);
  // host is local and is destroyed before the fixture's card, so the card must be parted from it
  // here.
  card->SetTableView(nullptr);
}

}  // namespace

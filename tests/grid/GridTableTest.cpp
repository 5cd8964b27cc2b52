// Table blocks painted into an image and checked at chosen pixels: fills, caption colours,
// grid lines with the exclusive right and bottom edges, bitmaps at their offsets; hit tests
// at cell borders and with a scroll offset; the tab strip.
#include <gtest/gtest.h>

#include "Dc.h"
#include "Gdi.h"
#include "GridTabStrip.h"
#include "GridTable.h"
#include "GridTestIds.h"
#include "Resources.h"
#include "SampleTable.h"

using fw::RGB;

namespace {

constexpr fw::ColorRef kSentinel = RGB(1, 2, 3);  // what the block must not touch
constexpr fw::ColorRef kWhite = RGB(255, 255, 255);
constexpr fw::ColorRef kOdd = RGB(248, 248, 248);
constexpr fw::ColorRef kLine = RGB(160, 160, 160);
constexpr fw::ColorRef kTitle = RGB(128, 128, 128);  // COLOR_INACTIVECAPTION
constexpr fw::ColorRef kYellow = RGB(255, 255, 0);

// A canvas to paint on, filled with the sentinel colour.
struct Canvas {
  fw::Bitmap bmp;
  std::unique_ptr<fw::Dc> dc;
  Canvas(int w = 200, int h = 120) {
    EXPECT_TRUE(bmp.CreateBitmap(w, h));
    dc = std::make_unique<fw::Dc>(bmp);
    dc->FillSolidRect(fw::Rect(0, 0, w, h), kSentinel);
    fw::Font f;
    f.CreateFont(15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    dc->SelectObject(f);
  }
  fw::ColorRef At(int x, int y) const { return dc->GetPixel(x, y); }
  // Whether any pixel of colour c lies in r.
  bool Any(const fw::Rect& r, fw::ColorRef c) const {
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (At(x, y) == c) return true;
    return false;
  }
  // Whether any pixel of r is lighter than level in every channel (text is smoothed).
  bool AnyBrighter(const fw::Rect& r, int level) const {
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        fw::ColorRef c = At(x, y);
        if (fw::GetRValue(c) > level && fw::GetGValue(c) > level && fw::GetBValue(c) > level)
          return true;
      }
    return false;
  }
  // The rightmost column of r holding colour c, or -1.
  int RightmostOf(const fw::Rect& r, fw::ColorRef c) const {
    for (int x = r.right - 1; x >= r.left; --x)
      for (int y = r.top; y < r.bottom; ++y)
        if (At(x, y) == c) return x;
    return -1;
  }
};

// Columns A 40, B 30 (double line), C 50: width 120; caption shown; 3 data rows.
CGridTable MakeBlock(int style = GRID_STYLE_RED) {
  CGridTable t;
  t.AddColumn("A", 40, 0);
  t.AddColumn("B", 30, 1);
  t.AddColumn("C", 50, 0);
  t.SetCaption("Cap");
  t.SetStyle(style);
  t.SetRowCount(3);
  return t;
}

}  // namespace

TEST(GridTableDraw, FillsLinesAndExclusiveEdges) {
  Canvas cv;
  CGridTable t = MakeBlock();
  // Origin (10, 5): caption 5..19, titles 20..34, rows at 35, 50, 65; bottom 80; right 130.
  EXPECT_EQ(t.Draw(*cv.dc, fw::Point(10, 5)), fw::Point(10, 80));
  struct Px {
    int x, y;
    fw::ColorRef c;
    const char* what;
  } px[] = {
      {127, 12, RGB(255, 0, 0), "caption row right of the text: style 1 red"},
      {20, 5, RGB(255, 0, 0), "no line along the caption's top"},
      {12, 22, kTitle, "title row fill"},
      {12, 20, kLine, "line along the top of the title row"},
      {20, 40, kWhite, "row 0 white"},
      {20, 55, kOdd, "row 1 light grey"},
      {20, 70, kWhite, "row 2 white"},
      {20, 49, kWhite, "no line between rows 0 and 1"},
      {20, 50, kOdd, "row 1 begins without a line"},
      {10, 40, kLine, "left edge of column A"},
      {50, 12, RGB(255, 0, 0), "column edges start at the title row"},
      {50, 40, kLine, "left edge of column B"},
      {51, 40, kLine, "doubled edge of column B"},
      {52, 40, kWhite, "right of the double line"},
      {80, 40, kLine, "left edge of column C"},
      {81, 40, kWhite, "column C is not doubled"},
      {129, 40, kWhite, "last pixel of the fill"},
      {130, 40, kLine, "right edge line at x0 + W"},
      {130, 6, kLine, "the right edge runs from the caption"},
      {131, 40, kSentinel, "nothing right of the right edge"},
      {130, 80, kSentinel, "the right line leaves out its end"},
      {20, 79, kWhite, "last row of the fill"},
      {20, 80, kLine, "bottom line"},
      {129, 80, kLine, "bottom line up to x0 + W - 1"},
      {20, 81, kSentinel, "nothing below the bottom line"},
      {9, 40, kSentinel, "nothing left of the block"},
      {20, 4, kSentinel, "nothing above the block"},
  };
  for (const auto& p : px) EXPECT_EQ(cv.At(p.x, p.y), p.c) << p.what << " at " << p.x << "," << p.y;
  // The caption text is yellow, the titles white.
  EXPECT_TRUE(cv.Any(fw::Rect(10, 5, 60, 20), kYellow));
  EXPECT_TRUE(cv.AnyBrighter(fw::Rect(10, 21, 50, 35), 200));

  // Geometry after the paint.
  EXPECT_EQ(t.GetEndPoint(), fw::Point(130, 80));
  EXPECT_EQ(t.GetTableRect(), fw::Rect(10, 5, 130, 80));
  EXPECT_EQ(t.GetCellRect(1, 2), fw::Rect(50, 65, 80, 80));
  EXPECT_EQ(t.GetCellRect(1, 2, 3), fw::Rect(53, 65, 77, 80));
  EXPECT_EQ(t.GetCellRect(3, 0), fw::Rect()) << "no such column";
  EXPECT_EQ(t.GetCellRect(0, 3), fw::Rect()) << "no such row";
  EXPECT_EQ(t.GetTotalWidth(), 120);
  t.SetScrollOffset(fw::Point(7, 30));
  EXPECT_EQ(t.GetTableRect(), fw::Rect(10, -25, 130, 50)) << "only y follows the scroll";
}

TEST(GridTableDraw, CaptionColoursByStyle) {
  struct Case {
    int style;
    fw::ColorRef colour;
  } cases[] = {{0, RGB(112, 112, 112)}, {1, RGB(255, 0, 0)},     {2, RGB(0, 0, 128)},
               {3, RGB(192, 0, 0)},     {4, RGB(160, 160, 160)}, {5, RGB(160, 160, 160)},
               {17, RGB(112, 112, 112)}};
  for (const auto& c : cases) {
    Canvas cv;
    CGridTable t = MakeBlock(c.style);
    t.Draw(*cv.dc, fw::Point(0, 0));
    EXPECT_EQ(cv.At(118, 2), c.colour) << "style " << c.style;
  }
}

TEST(GridTableDraw, OneHeaderRowShowsNoCaptionButKeepsTheBitmaps) {
  Canvas cv;
  CGridTable t;
  t.AddColumn("A", 60, 0);
  t.AddColumn("B", 60, 0);
  t.SetCaptionText("Hidden");  // header rows stay 1
  t.SetStyle(GRID_STYLE_NAVY);
  t.SetBitmaps(IDB_MARK1, 0);
  t.SetRowCount(2);
  EXPECT_EQ(t.GetHeaderRows(), 1);
  EXPECT_EQ(t.Draw(*cv.dc, fw::Point(0, 0)), fw::Point(0, 45));
  EXPECT_EQ(cv.At(118, 2), RGB(0, 0, 128)) << "the title row takes the caption colour";
  EXPECT_FALSE(cv.Any(fw::Rect(0, 0, 120, 15), kYellow)) << "no caption text";
  EXPECT_EQ(cv.At(2, 2), RGB(0, 200, 0)) << "bitmap 1 at (x0 + 2, y0 + 2)";
  EXPECT_EQ(cv.At(13, 9), RGB(0, 200, 0)) << "in its own size (12 x 8)";
  EXPECT_EQ(cv.At(14, 10), RGB(0, 0, 128));
  EXPECT_EQ(cv.At(1, 1), RGB(0, 0, 128));
  int column = 0, row = 0;
  EXPECT_TRUE(t.HitTestCell(fw::Point(5, 20), column, row));
  EXPECT_EQ(row, 0) << "data begins right under the single header row";
}

TEST(GridTableDraw, BitmapsMoveTheCaptionText) {
  struct Case {
    int bmp1, bmp2;
    int mark1X, mark2X;  // -1: not drawn
    int textFrom;
  } cases[] = {
      {IDB_MARK1, IDB_MARK2, 2, 80, 160},
      {0, IDB_MARK2, -1, 0, 160},  // bitmap 2 alone at the left edge
      {IDB_MARK1, 0, 2, -1, 80},
  };
  for (const auto& c : cases) {
    Canvas cv(300, 60);
    CGridTable t;
    t.AddColumn("A", 280, 0);
    t.SetCaption("WWWWWWWWWW");
    t.SetStyle(GRID_STYLE_DARKRED);
    t.SetBitmaps(c.bmp1, c.bmp2);
    t.SetRowCount(1);
    t.Draw(*cv.dc, fw::Point(0, 0));
    if (c.mark1X >= 0) {
      EXPECT_EQ(cv.At(c.mark1X, 2), RGB(0, 200, 0));
    }
    if (c.mark2X >= 0) {
      EXPECT_EQ(cv.At(c.mark2X + 1, 3), RGB(0, 0, 255));
    }
    EXPECT_FALSE(cv.Any(fw::Rect(0, 0, c.textFrom, 15), kYellow))
        << "text starts at " << c.textFrom;
    EXPECT_TRUE(cv.Any(fw::Rect(c.textFrom, 0, c.textFrom + 30, 15), kYellow));
  }
}

TEST(GridTableDraw, StyleFiveSaysNotAssignedInTheRunningLanguage) {
  int widths[2];
  fw::Language langs[2] = {fw::Language::English, fw::Language::German};
  for (int i = 0; i < 2; ++i) {
    fw::SetUiLanguage(langs[i]);
    Canvas cv(300, 60);
    CGridTable t;
    t.AddColumn("A", 280, 0);
    t.SetCaption("x");
    t.SetStyle(GRID_STYLE_UNASSIGNED);
    t.SetRowCount(1);
    t.Draw(*cv.dc, fw::Point(0, 0));
    EXPECT_EQ(cv.At(270, 3), RGB(160, 160, 160));
    // The text's own background, dark red, one pixel lower than the caption row.
    widths[i] = cv.RightmostOf(fw::Rect(0, 0, 280, 16), RGB(192, 0, 0));
    EXPECT_GT(widths[i], 20);
    EXPECT_NE(cv.At(5, 0), RGB(192, 0, 0)) << "the text begins one pixel down";
    EXPECT_TRUE(cv.Any(fw::Rect(0, 1, 280, 16), kYellow));
  }
  fw::SetUiLanguage(fw::Language::German);
  EXPECT_GT(widths[1], widths[0]) << "\"Nicht zugewiesen\" is longer than \"Not assigned\"";
}

TEST(GridTableDraw, TitlesFromTheStringTable) {
  fw::SetUiLanguage(fw::Language::English);
  CGridTable t;
  t.AddColumnRes(IDS_TITLE_NAME, 80, 0);
  fw::SetUiLanguage(fw::Language::German);
  t.AddColumnRes(IDS_TITLE_NAME, 80, 0);
  EXPECT_EQ(t.GetColumnTitle(0), "Name");
  EXPECT_EQ(t.GetColumnTitle(1), "Bezeichnung");
  EXPECT_EQ(t.GetColumnCount(), 2);
}

TEST(GridTableHit, CellBordersRowsAndScrollOffset) {
  Canvas cv;
  CGridTable t = MakeBlock();
  for (int r = 0; r < 3; ++r) t.m_RowMap[static_cast<std::size_t>(r)] = 10 + r;
  t.Draw(*cv.dc, fw::Point(10, 5));
  struct Case {
    fw::Point scroll, p;
    bool hit;
    int column, row;
    bool header;
  } cases[] = {
      {{0, 0}, {11, 35}, true, 0, 0, false},
      {{0, 0}, {10, 40}, false, 0, 0, false},  // the block's left edge is no column's inside
      {{0, 0}, {50, 40}, false, 0, 0, false},  // shared edge of A and B
      {{0, 0}, {49, 40}, true, 0, 0, false},
      {{0, 0}, {51, 40}, true, 1, 0, false},
      {{0, 0}, {20, 49}, true, 0, 0, false},
      {{0, 0}, {20, 50}, true, 0, 1, false},
      {{0, 0}, {129, 79}, true, 2, 2, false},
      {{0, 0}, {130, 40}, false, 0, 0, false},  // right edge is outside
      {{0, 0}, {20, 80}, false, 0, 0, false},   // bottom edge is outside
      {{0, 0}, {20, 34}, false, 0, 0, true},    // title row
      {{0, 0}, {20, 5}, false, 0, 0, true},     // caption row
      {{0, 0}, {20, 4}, false, 0, 0, false},
      {{0, 0}, {130, 10}, false, 0, 0, false},  // right of the header
      {{0, 30}, {20, 5}, true, 0, 0, false},    // scrolled down by 30
      {{0, 30}, {20, 49}, true, 0, 2, false},
      {{0, 30}, {20, -10}, false, 0, 0, true},
      {{5, 0}, {45, 40}, false, 0, 0, false},  // scrolled right onto the A/B edge
      {{5, 0}, {46, 40}, true, 1, 0, false},
  };
  for (const auto& c : cases) {
    t.SetScrollOffset(c.scroll);
    int column = -1, row = -1;
    bool hit = t.HitTestCell(c.p, column, row);
    EXPECT_EQ(hit, c.hit) << c.p.x << "," << c.p.y << " scroll " << c.scroll.y;
    if (hit && c.hit) {
      EXPECT_EQ(column, c.column) << c.p.x << "," << c.p.y;
      EXPECT_EQ(row, c.row) << c.p.x << "," << c.p.y;
      EXPECT_EQ(t.GetRowChannel(row), 10 + c.row);
    }
    EXPECT_EQ(t.HitTestHeader(c.p), c.header) << c.p.x << "," << c.p.y;
  }
  EXPECT_EQ(t.GetRowChannel(3), -1);
  EXPECT_EQ(t.GetRowChannel(-1), -1);
}

TEST(GridTableHit, EmptyBlocks) {
  Canvas cv;
  // No columns: width 0, nothing painted, nothing hit.
  CGridTable none;
  none.SetCaption("x");
  none.SetRowCount(4);
  EXPECT_EQ(none.GetTotalWidth(), 0);
  EXPECT_EQ(none.Draw(*cv.dc, fw::Point(10, 10)), fw::Point(10, 100));
  EXPECT_FALSE(cv.Any(fw::Rect(0, 0, 200, 120), kLine));
  EXPECT_FALSE(cv.Any(fw::Rect(0, 0, 200, 120), kWhite));
  int c = 0, r = 0;
  EXPECT_FALSE(none.HitTestCell(fw::Point(10, 50), c, r));
  EXPECT_FALSE(none.HitTestHeader(fw::Point(10, 10)));

  // No data rows: caption and titles, no cell.
  CGridTable rows;
  rows.AddColumn("A", 50, 0);
  rows.SetCaption("x");
  rows.SetRowCount(0);
  EXPECT_EQ(rows.Draw(*cv.dc, fw::Point(0, 0)), fw::Point(0, 30));
  EXPECT_EQ(cv.At(45, 22), kTitle);
  EXPECT_FALSE(rows.HitTestCell(fw::Point(10, 25), c, r));
  EXPECT_FALSE(rows.HitTestCell(fw::Point(10, 31), c, r));
  EXPECT_TRUE(rows.HitTestHeader(fw::Point(10, 25)));
  EXPECT_EQ(rows.GetEndPoint(), fw::Point(50, 30));

  // Before the first paint nothing is hit.
  CGridTable fresh = MakeBlock();
  EXPECT_FALSE(fresh.HitTestCell(fw::Point(20, 40), c, r));

  // Clear empties the block.
  rows.Clear();
  EXPECT_EQ(rows.GetColumnCount(), 0);
  EXPECT_EQ(rows.GetRowCount(), 0);
  EXPECT_EQ(rows.GetHeaderRows(), 0);
  EXPECT_EQ(rows.GetCaption(), "");
}

TEST(GridTableHit, ColumnsAddedAfterTheRowCountAreStillCovered) {
  // The rectangles were sized for one column; the paint makes room for all three.
  Canvas cv;
  CGridTable t;
  t.AddColumn("A", 40, 0);
  t.SetRowCount(3);
  t.AddColumn("B", 40, 0);
  t.AddColumn("C", 40, 0);
  t.Draw(*cv.dc, fw::Point(0, 0));
  int c = 0, r = 0;
  ASSERT_TRUE(t.HitTestCell(fw::Point(100, 20), c, r));
  EXPECT_EQ(c, 2);
  EXPECT_EQ(t.GetCellRect(2, 2), fw::Rect(80, 45, 120, 60));
}

TEST(GridTableDraw, StackedBlocksAndAnInvertedSelectedRow) {
  qztest::SampleTable table;
  table.m_Selected[5] = true;  // block 1, row 1 (an odd row: light grey)
  Canvas cv(600, 200);
  table.Draw(*cv.dc);
  // Blocks: 0 at y 0 (2 + 4 rows), 1 at y 90 (2 + 3), 2 at y 165 (2 + 2).
  EXPECT_EQ(table.m_Blocks[1].GetOrigin(), fw::Point(0, 90));
  EXPECT_EQ(table.m_Blocks[2].GetOrigin(), fw::Point(0, 165));
  EXPECT_EQ(cv.At(500, 2), RGB(0, 0, 128)) << "block 0 navy";
  EXPECT_EQ(cv.At(500, 92), RGB(255, 0, 0)) << "block 1 red";
  EXPECT_EQ(cv.At(500, 167), RGB(160, 160, 160)) << "block 2 not assigned";
  EXPECT_TRUE(cv.Any(fw::Rect(0, 166, 200, 180), RGB(192, 0, 0)));
  // Row 1 of block 1 spans 135..149; its cells are inverted inside a 1-pixel inset.
  fw::Rect cell = table.m_Blocks[1].GetCellRect(7, 1);
  EXPECT_EQ(cell.top, 135);
  EXPECT_EQ(cv.At(cell.left + 2, cell.top + 1), RGB(7, 7, 7)) << "248 inverted";
  EXPECT_EQ(cv.At(cell.left, cell.top + 1), kLine) << "the column line is left alone";
  fw::Rect above = table.m_Blocks[1].GetCellRect(7, 0);
  EXPECT_EQ(cv.At(above.left + 2, above.top + 1), kWhite) << "other rows are not inverted";
}

// ---- the tab strip ---------------------------------------------------------------------

namespace {

// Three tabs of width 64 in the strip (0, 4, 300, 20): tab k starts at x = 8 + 64 k.
struct Strip {
  CGridTabStrip strip;
  Canvas cv{320, 30};
  explicit Strip(int selected) {
    strip.Reset(64);
    for (const char* n : {"M1", "M2", "M3"}) strip.AddTab(n);
    strip.Select(selected);
    strip.Draw(*cv.dc, fw::Rect(0, 4, 300, 20));
  }
};

}  // namespace

TEST(GridTabStrip, SelectedTabLiesOnTopAndJoinsTheLine) {
  // Pixels where neighbouring outlines overlap (tab k's right slant, tab k + 1's left).
  const int overlap01 = 8 + 64 + 2, overlap12 = 8 + 128 + 2, y = 15;
  {
    Strip s(1);
    EXPECT_EQ(s.cv.At(overlap01, y), kYellow) << "the selected tab covers tab 0";
    EXPECT_EQ(s.cv.At(overlap12, y), kYellow) << "and tab 2, drawn before it";
    EXPECT_EQ(s.cv.At(195, 8), RGB(160, 160, 160)) << "tab 2 stays grey";
  }
  {
    Strip s(2);  // the last tab: plain index order
    EXPECT_EQ(s.cv.At(overlap12, y), kYellow);
    EXPECT_EQ(s.cv.At(overlap01, y), RGB(160, 160, 160)) << "tab 1 lies over tab 0";
  }
  {
    Strip s(0);
    EXPECT_EQ(s.cv.At(overlap01, y), kYellow);
    // The selected tab's bottom edge is yellow, joining the line below.
    EXPECT_EQ(s.cv.At(8 + 10, 18), kYellow);
    EXPECT_EQ(s.cv.At(8 + 10, 19), kYellow);
  }
  Strip s(1);
  EXPECT_EQ(s.cv.At(290, 19), kYellow) << "the line along the bottom";
  EXPECT_EQ(s.cv.At(1, 19), kYellow) << "from x 0";
  EXPECT_EQ(s.cv.At(290, 20), kSentinel);
  EXPECT_EQ(s.strip.GetHeight(), 16);
}

TEST(GridTabStrip, HitTest) {
  Strip s(0);
  struct Case {
    fw::Point p;
    int tab;
  } cases[] = {
      {{1, 10}, 0},    {{7, 10}, 0},  // 1 to 7 pixels right of the left edge: tab 0
      {{8, 10}, 0},    {{71, 10}, 0}, {{72, 10}, 1},  {{199, 10}, 2}, {{200, 10}, -1},
      {{201, 10}, -1},  // beyond the third tab
      {{0, 10}, -1},    // on the left edge
      {{299, 10}, -1}, {{50, 4}, -1}, {{50, 20}, -1}, {{50, 5}, 0},   {{50, 19}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(s.strip.HitTest(c.p), c.tab) << c.p.x << "," << c.p.y;
  CGridTabStrip zero;
  zero.Reset(0);
  zero.AddTab("x");
  Canvas cv;
  zero.Draw(*cv.dc, fw::Rect(0, 0, 100, 16));
  EXPECT_EQ(zero.HitTest(fw::Point(20, 8)), -1) << "width 0 hits nothing";
}

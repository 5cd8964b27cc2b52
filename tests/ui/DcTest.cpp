// Drawing rules the system's code relies on, checked pixel by pixel on memory bitmaps.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <random>

#include "Dc.h"

using namespace fw;

namespace {

constexpr ColorRef kWhite = RGB(255, 255, 255);
constexpr ColorRef kBlack = RGB(0, 0, 0);

// A filled bitmap that can be read back as single pixels, as a count of changed pixels or as their
// bounding box. The fill colour isn't kept, so Count and Ink compare with white unless told
// otherwise; a canvas filled in another colour has to pass that colour to them.
struct Canvas {
  Bitmap bmp;
  explicit Canvas(int w = 40, int h = 40, ColorRef fill = kWhite) {
    // EXPECT rather than ASSERT, because GoogleTest's fatal assertions return from the function
    // and can't stand in a constructor. A bitmap that could not be made is reported and the test
    // goes on.
    EXPECT_TRUE(bmp.CreateBitmap(w, h));
    Dc dc(bmp);
    dc.FillSolidRect(Rect(0, 0, w, h), fill);
  }
  QImage Image() const { return bmp.GetImage(); }
  ColorRef At(int x, int y) const {
    // The alpha byte is dropped, so comparisons see colour alone. x and y must lie inside the
    // bitmap, since QImage::pixel gives no defined result outside it.
    QRgb c = Image().pixel(x, y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
  }
  // Pixels that differ from the fill colour.
  int Count(ColorRef fill = kWhite) const {
    QImage img = Image();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (RGB(qRed(img.pixel(x, y)), qGreen(img.pixel(x, y)), qBlue(img.pixel(x, y))) != fill)
          ++n;
    return n;
  }
  // Bounding box of the pixels that differ from the fill colour.
  Rect Ink(ColorRef fill = kWhite) const {
    QImage img = Image();
    // Starts inside out, so that the first differing pixel sets all four sides. Without such a
    // pixel the result stays (width, height, -1, -1), which can't be mistaken for a real box.
    Rect r(img.width(), img.height(), -1, -1);
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (RGB(qRed(img.pixel(x, y)), qGreen(img.pixel(x, y)), qBlue(img.pixel(x, y))) != fill) {
          r.left = std::min(r.left, x);
          r.top = std::min(r.top, y);
          // Right and bottom are exclusive: when 14 is the last column with ink, right becomes 15.
          // The result can then be compared directly with the rectangle given to a drawing call.
          r.right = std::max(r.right, x + 1);
          r.bottom = std::max(r.bottom, y + 1);
        }
    return r;
  }
};

void Noise(Bitmap& bmp, unsigned seed) {
  QImage img = bmp.GetImage();
  // std::mt19937 yields the same numbers for the same seed everywhere, so a failing pattern comes
  // back on the next run.
  std::mt19937 rng(seed);
  Dc dc(bmp);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) dc.SetPixel(x, y, rng() & 0xFFFFFF);
}

}  // namespace

TEST(DcLines, LineToLeavesOutTheEndPixel) {
  struct Case {
    Point from, to;
  } cases[] = {{{2, 5}, {12, 5}}, {{12, 7}, {2, 7}},  {{4, 2}, {4, 20}},
               {{6, 20}, {6, 2}}, {{2, 2}, {20, 12}}, {{3, 30}, {13, 20}}};
  for (const auto& c : cases) {
    Canvas cv;
    {
      Dc dc(cv.bmp);
      dc.SelectObject(Pen(PS_SOLID, 1, kBlack));
      dc.MoveTo(c.from);
      dc.LineTo(c.to);
      // The position moves to the end point although that pixel stays unset, so a following LineTo
      // starts there and sets it.
      EXPECT_EQ(dc.GetCurrentPosition(), c.to);
    }
    // A one-pixel line sets one pixel per step along its longer axis. From (2, 2) to (20, 12) that
    // is max(18, 10) = 18 pixels; counting the end pixel too would give 19.
    int steps = std::max(std::abs(c.to.x - c.from.x), std::abs(c.to.y - c.from.y));
    EXPECT_EQ(cv.At(c.from.x, c.from.y), kBlack) << "start pixel of " << c.to.x << "," << c.to.y;
    EXPECT_EQ(cv.At(c.to.x, c.to.y), kWhite) << "end pixel " << c.to.x << "," << c.to.y;
    EXPECT_EQ(cv.Count(), steps);
  }
  // A line of no length sets nothing.
  Canvas cv;
  {
    Dc dc(cv.bmp);
    dc.MoveTo(5, 5);
    dc.LineTo(5, 5);
  }
  EXPECT_EQ(cv.Count(), 0);
}

TEST(DcLines, PolylineJoinsSegmentsAndLeavesOutTheLastPoint) {
  Canvas cv;
  Point pts[] = {{2, 2}, {10, 2}, {10, 10}};
  {
    Dc dc(cv.bmp);
    dc.Polyline(pts, 3);
  }
  EXPECT_EQ(cv.At(2, 2), kBlack);
  EXPECT_EQ(cv.At(10, 2), kBlack);  // the corner
  EXPECT_EQ(cv.At(10, 9), kBlack);
  EXPECT_EQ(cv.At(10, 10), kWhite);
  // Columns 2 to 9 of the first segment and rows 2 to 9 of the second, 8 + 8. The corner belongs
  // to the second segment alone, as its start, so it isn't counted twice.
  EXPECT_EQ(cv.Count(), 16);
}

TEST(DcLines, DottedPenLeavesGaps) {
  Canvas cv;
  {
    Dc dc(cv.bmp);
    // In transparent mode the gaps keep what was there instead of taking the background colour.
    dc.SetBkMode(TRANSPARENT);
    dc.SelectObject(Pen(PS_DOT, 1, kBlack));
    dc.MoveTo(0, 5);
    dc.LineTo(30, 5);
  }
  // A solid line would set 30 pixels here. The wide limits ask for dots and gaps without fixing
  // the length of either.
  int n = cv.Count();
  EXPECT_GT(n, 8);
  EXPECT_LT(n, 25);
}

TEST(DcFigures, RectangleAndFillRectExcludeRightAndBottom) {
  {
    Canvas cv;
    {
      Dc dc(cv.bmp);
      dc.SelectObject(Pen(PS_SOLID, 1, kBlack));
      dc.SelectObject(Brush(RGB(255, 0, 0)));
      dc.Rectangle(5, 6, 15, 12);
    }
    // The outline covers columns 5 to 14 and rows 6 to 11, so the ink box equals the arguments of
    // the call.
    EXPECT_EQ(cv.Ink(), Rect(5, 6, 15, 12));
    EXPECT_EQ(cv.At(14, 11), kBlack);        // outline on the last column and row inside
    EXPECT_EQ(cv.At(6, 7), RGB(255, 0, 0));  // brush inside
    EXPECT_EQ(cv.At(13, 10), RGB(255, 0, 0));
  }
  {
    Canvas cv;
    {
      Dc dc(cv.bmp);
      dc.FillRect(Rect(3, 4, 9, 10), Brush(kBlack));
    }
    EXPECT_EQ(cv.Ink(), Rect(3, 4, 9, 10));
    EXPECT_EQ(cv.Count(), 36);
  }
  {
    // Without a pen the figure is one pixel smaller each way.
    Canvas cv;
    {
      Dc dc(cv.bmp);
      dc.SelectStockObject(NULL_PEN);
      dc.SelectObject(Brush(kBlack));
      dc.Rectangle(2, 2, 8, 8);
    }
    // The fill ends at column and row 6, one short of the 7 that an outline would have reached.
    EXPECT_EQ(cv.Ink(), Rect(2, 2, 7, 7));
  }
  {
    // A hollow brush draws the outline only; an ellipse stays inside its box.
    Canvas cv;
    {
      Dc dc(cv.bmp);
      dc.SelectStockObject(HOLLOW_BRUSH);
      dc.Rectangle(2, 2, 12, 12);
      dc.Ellipse(20, 20, 30, 36);
    }
    EXPECT_EQ(cv.At(6, 6), kWhite);
    Rect ink = cv.Ink();
    // The ink box spans both figures, but the rectangle ends at 12, so right and bottom come from
    // the ellipse: it touches column 29 and row 35 and goes no further.
    EXPECT_EQ(ink.right, 30);
    EXPECT_EQ(ink.bottom, 36);
  }
}

TEST(DcFigures, FilledPolygonWithOutline) {
  Canvas cv;
  {
    Dc dc(cv.bmp);
    dc.SelectObject(Pen(PS_SOLID, 1, kBlack));
    dc.SelectObject(Brush(RGB(255, 255, 0)));
    Point tab[] = {{5, 5}, {30, 5}, {25, 20}, {10, 20}};  // a tab of the tab strip
    // Four points are enough, as Polygon draws the closing edge from the last one to the first
    // itself.
    dc.Polygon(tab, 4);
  }
  // In row 12 the slanted left edge lies near x = 7, so 17 is well inside, while 3 is left of the
  // whole figure.
  EXPECT_EQ(cv.At(17, 12), RGB(255, 255, 0));
  EXPECT_EQ(cv.At(17, 5), kBlack);
  EXPECT_EQ(cv.At(3, 12), kWhite);
}

TEST(DcRasterOps, XorAndNotXorDrawnTwiceLeaveTheImageAsItWas) {
  // Both operations undo themselves when repeated with the same pen: (d ^ p) ^ p is d, and so is
  // ~(~(d ^ p) ^ p).
  for (int rop : {R2_XORPEN, R2_NOTXORPEN}) {
    Bitmap bmp;
    ASSERT_TRUE(bmp.CreateBitmap(64, 48));
    Noise(bmp, 7);
    QImage before = bmp.GetImage();
    // Each pass opens a new context, so the dotted pen has to begin its pattern at the same pixel
    // both times. A shifted pattern would leave dots behind.
    for (int pass = 0; pass < 2; ++pass) {
      Dc dc(bmp);
      dc.SetROP2(rop);
      dc.SelectObject(Pen(PS_DOT, 1, RGB(0, 0, 255)));
      dc.MoveTo(3, 0);
      dc.LineTo(3, 1000);  // as the splitter line: beyond the image
      dc.SelectObject(Pen(PS_SOLID, 1, RGB(200, 10, 10)));
      // The arrow passes through (30, 20) twice, so pixels there may be inverted more than once in
      // a pass. Over two equal passes the number is still even.
      Point arrow[] = {{10, 20}, {30, 20}, {26, 16}, {30, 20}, {26, 24}};
      dc.Polyline(arrow, 5);
      dc.SelectStockObject(NULL_BRUSH);
      dc.Rectangle(5, 5, 40, 30);
      Dc* same = &dc;
      (void)same;
    }
    EXPECT_EQ(bmp.GetImage(), before) << "rop " << rop;
    {
      // The counter-check: a line drawn once must show. Without it, an operation that draws
      // nothing would pass the comparison above.
      Dc dc(bmp);
      dc.SetROP2(rop);
      dc.SelectObject(Pen(PS_SOLID, 1, RGB(0, 255, 0)));
      dc.MoveTo(0, 10);
      dc.LineTo(60, 10);
    }
    EXPECT_NE(bmp.GetImage(), before);
  }
}

TEST(DcRasterOps, NotXorWithABlackPenInvertsAndSrcInvertBlitUndoesItself) {
  Canvas cv(10, 10, RGB(10, 20, 30));
  {
    Dc dc(cv.bmp);
    dc.SetROP2(R2_NOTXORPEN);
    dc.MoveTo(0, 0);
    dc.LineTo(5, 0);
  }
  // The context still has its default black pen. With p = 0, ~(d ^ p) is just ~d, so each channel
  // becomes 255 minus itself: 10, 20, 30 turn into 245, 235, 225.
  EXPECT_EQ(cv.At(0, 0), RGB(245, 235, 225));

  Bitmap target, mark;
  ASSERT_TRUE(target.CreateBitmap(20, 20));
  Noise(target, 3);
  ASSERT_TRUE(mark.CreateBitmap(8, 8));
  Noise(mark, 4);
  QImage before = target.GetImage();
  // Both contexts stay open while the images are read below, so the test also counts on drawing
  // being visible in the bitmap before its context ends.
  Dc dst(target), src(mark);
  dst.BitBlt(5, 5, 8, 8, &src, 0, 0, SRCINVERT);
  EXPECT_NE(target.GetImage(), before);
  dst.BitBlt(5, 5, 8, 8, &src, 0, 0, SRCINVERT);
  EXPECT_EQ(target.GetImage(), before);
}

TEST(DcBlit, MemoryContextCopiesAndStretchesSmoothlyForHalftone) {
  Bitmap picture;
  ASSERT_TRUE(picture.CreateBitmap(2, 1));
  {
    Dc dc(picture);
    dc.SetPixel(0, 0, kBlack);
    dc.SetPixel(1, 0, kWhite);
  }
  Canvas screen(40, 10);
  Dc mem;
  mem.CreateCompatibleDC(nullptr);
  Bitmap old = mem.SelectObject(picture);
  // SelectObject hands back the bitmap selected before. A new memory context had none, hence the
  // null one.
  EXPECT_TRUE(old.IsNull());
  {
    Dc dc(screen.bmp);
    dc.BitBlt(0, 0, 2, 1, &mem, 0, 0, SRCCOPY);
    dc.SetStretchBltMode(COLORONCOLOR);
    // Two source pixels become 20 columns, ten for each. COLORONCOLOR repeats pixels, so row 2
    // must go from black to white without a step between.
    dc.StretchBlt(0, 2, 20, 2, &mem, 0, 0, 2, 1, SRCCOPY);
    dc.SetStretchBltMode(HALFTONE);
    dc.StretchBlt(0, 5, 20, 2, &mem, 0, 0, 2, 1, SRCCOPY);
  }
  EXPECT_EQ(screen.At(0, 0), kBlack);
  EXPECT_EQ(screen.At(1, 0), kWhite);
  // One channel is enough, as mixtures of black and white have equal channels. The margins of 20
  // at both ends keep near-black and near-white from counting as blended.
  auto grey = [](ColorRef c) { return GetRValue(c) > 20 && GetRValue(c) < 235; };
  int sharpGreys = 0, smoothGreys = 0;
  for (int x = 0; x < 20; ++x) {
    sharpGreys += grey(screen.At(x, 2));
    smoothGreys += grey(screen.At(x, 5));
  }
  EXPECT_EQ(sharpGreys, 0);
  EXPECT_GT(smoothGreys, 2);
}

TEST(DcBlit, ScrollDcMovesPixelsAndReportsTheUncoveredPart) {
  Canvas cv(30, 10);
  {
    Dc dc(cv.bmp);
    dc.SetPixel(20, 3, kBlack);
    Rect area(0, 0, 30, 10), update;
    ASSERT_TRUE(dc.ScrollDC(-5, 0, &area, &area, &update));
    // Moving 30 columns left by 5 leaves columns 25 to 29 without a source; that strip is what the
    // caller has to repaint.
    EXPECT_EQ(update, Rect(25, 0, 30, 10));
  }
  EXPECT_EQ(cv.At(15, 3), kBlack);
  EXPECT_EQ(cv.At(20, 3), kWhite);
}

// Every pixel its own colour, so that a copy from the wrong place shows.
void FillPattern(Bitmap& bmp) {
  Dc dc(bmp);
  const Size s = bmp.GetSize();
  // 7 and 11 share no factor with 256, so red differs for each column and green for each row up to
  // 256 of them. At x = 36 red is 252, at 37 it wraps to 3, a value no earlier column has.
  for (int y = 0; y < s.cy; ++y)
    for (int x = 0; x < s.cx; ++x) dc.SetPixel(x, y, RGB(x * 7 % 256, y * 11 % 256, (x + y) % 256));
}

TEST(DcBlit, CopiesAndScrollsMoveEveryPixelWhereThePainterWould) {
  // The layer copies rows itself between images of one format; what lands where, under a
  // clipping of several rectangles and a moved origin, is what a painter copy would give.
  struct Case {
    const char* what;
    bool scroll;   // ScrollDC within the image, else BitBlt from the image onto itself
    int dx, dy;    // scroll amount, or destination minus source
    bool clipped;  // a clipping of two rectangles with a hole
    bool moved;    // viewport origin at (3, 2)
  };
  const Case cases[] = {
      {"scroll left", true, -7, 0, false, false},   {"scroll right", true, 5, 0, false, false},
      {"scroll up", true, 0, -6, false, false},     {"scroll down", true, 0, 4, true, false},
      {"scroll both", true, 3, -2, true, true},     {"blit down-right", false, 4, 3, false, false},
      {"blit up-left", false, -5, -3, true, false}, {"blit moved", false, 2, 6, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bitmap bmp;
    ASSERT_TRUE(bmp.CreateBitmap(48, 36));
    FillPattern(bmp);
    const QImage before = bmp.GetImage();
    const QPoint org = c.moved ? QPoint(3, 2) : QPoint();
    // The logical rectangle (4, 5, 34, 29) used below, moved by the origin: with (3, 2) it starts
    // at (7, 7). The expected image is built without a context and needs device coordinates.
    const QRect area(QPoint(4, 5) + org, QSize(30, 24));  // device coordinates
    QRegion clip(QRect(0, 0, 48, 36));
    if (c.clipped) clip = QRegion(QRect(2, 2, 40, 30)) - QRegion(QRect(10, 12, 9, 5));
    {
      Dc dc(bmp);
      if (c.moved) dc.SetViewportOrg(org.x(), org.y());
      if (c.clipped) {
        // Clip rectangles are logical, while the region above is in device coordinates, so the
        // origin is subtracted. With origin x = 3 the left side becomes 2 - 3 = -1 and maps back
        // to 2. The origin therefore has to be set before the clipping.
        dc.IntersectClipRect(2 - org.x(), 2 - org.y(), 42 - org.x(), 32 - org.y());
        dc.ExcludeClipRect(10 - org.x(), 12 - org.y(), 19 - org.x(), 17 - org.y());
      }
      const Rect logical(4, 5, 34, 29);
      if (c.scroll) {
        ASSERT_TRUE(dc.ScrollDC(c.dx, c.dy, &logical, &logical));
      } else {
        // A second context on the same bitmap, so source and destination overlap. A copy that
        // reads pixels it has already overwritten would show up in the pattern.
        Dc src(bmp);
        if (c.moved) src.SetViewportOrg(org.x(), org.y());
        ASSERT_TRUE(dc.BitBlt(4 + c.dx, 5 + c.dy, 30, 24, &src, 4, 5, SRCCOPY));
      }
    }
    QImage expected = before;
    {
      QPainter p(&expected);
      QRegion target(area.translated(c.dx, c.dy));
      // A scroll changes nothing outside its rectangle, while a blit may land beyond the source
      // area. For "scroll left" the target -3 to 26 is cut to columns 4 to 26, and the uncovered
      // columns 27 to 33 keep their old pixels.
      if (c.scroll) target &= QRegion(area);
      p.setClipRegion(target & clip);
      // Source mode replaces the pixels instead of blending them. The drawn piece is a separate
      // copy of the old image, so overlap can't disturb the expected result.
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.drawImage(area.topLeft() + QPoint(c.dx, c.dy), before.copy(area));
    }
    const QImage got = bmp.GetImage();
    // Counted instead of checked one by one, so a bad case gives one failure under its trace name
    // and not hundreds.
    int wrong = 0;
    for (int y = 0; y < 36; ++y)
      for (int x = 0; x < 48; ++x) wrong += got.pixel(x, y) != expected.pixel(x, y);
    EXPECT_EQ(wrong, 0);
  }
}

TEST(DcDamage, ABitmapTellsTheRectanglesDrawnOnSinceItLastTold) {
  Bitmap bmp;
  ASSERT_TRUE(bmp.CreateBitmap(200, 100));
  // True only if a single rectangle holds all of r. A figure whose damage is split over two
  // rectangles does not count as covered.
  auto covers = [](const std::vector<Rect>& rects, const Rect& r) {
    for (const Rect& c : rects)
      if (c.left <= r.left && c.top <= r.top && c.right >= r.right && c.bottom >= r.bottom)
        return true;
    return false;
  };
  // Overlapping rectangles are added twice, so the sum can be larger than the area really covered
  // but not smaller.
  auto area = [](const std::vector<Rect>& rects) {
    long long a = 0;
    for (const Rect& c : rects) a += static_cast<long long>(c.Width()) * c.Height();
    return a;
  };
  // A new bitmap has changed all over, once.
  std::vector<Rect> first = bmp.TakeChangedRects();
  EXPECT_TRUE(covers(first, Rect(0, 0, 200, 100)));
  EXPECT_TRUE(bmp.TakeChangedRects().empty());
  {
    Dc dc(bmp);
    dc.MoveTo(10, 10);
    dc.LineTo(10, 60);  // an upright line
    dc.MoveTo(150, 20);
    dc.LineTo(180, 40);  // a slanted one
    dc.FillSolidRect(Rect(100, 80, 110, 90), kBlack);
    dc.SetPixel(5, 95, kBlack);
  }
  std::vector<Rect> drawn = bmp.TakeChangedRects();
  EXPECT_TRUE(covers(drawn, Rect(10, 10, 11, 60)));
  EXPECT_TRUE(covers(drawn, Rect(150, 20, 180, 40)));
  EXPECT_TRUE(covers(drawn, Rect(100, 80, 110, 90)));
  EXPECT_TRUE(covers(drawn, Rect(5, 95, 6, 96)));
  // The tight boxes add up to 50 + 600 + 100 + 1 = 751 pixels, well under the limit of 5000. One
  // box round all four figures, (5, 10) to (180, 96), would be 15050 and fail.
  EXPECT_LT(area(drawn), 200 * 100 / 4) << "far less than the whole bitmap";
  EXPECT_TRUE(bmp.TakeChangedRects().empty());
  {
    // Text, with the viewport origin moved.
    Dc dc(bmp);
    dc.SetViewportOrg(20, 30);
    dc.SetBkMode(TRANSPARENT);
    // White, because the figures above were drawn in black on a black bitmap. A pixel of another
    // colour can then come from the text alone.
    dc.SetTextColor(kWhite);
    dc.TextOut(0, 0, "Wg");
  }
  drawn = bmp.TakeChangedRects();
  ASSERT_FALSE(drawn.empty());
  // The rectangles are told in bitmap coordinates: text at logical (0, 0) begins at (20, 30).
  EXPECT_LE(drawn[0].left, 20);
  EXPECT_LE(drawn[0].top, 30);
  const QImage img = bmp.GetImage();
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) != 0) {  // the text's ink (the rest is black)
        EXPECT_TRUE(covers(drawn, Rect(x, y, x + 1, y + 1))) << x << "," << y;
      }
}

TEST(DcClip, ClippingAndViewportOriginApply) {
  Canvas cv;
  {
    Dc dc(cv.bmp);
    dc.IntersectClipRect(10, 10, 20, 20);
    // Larger than the clip on all sides, so the clipping alone decides which pixels change.
    dc.FillSolidRect(Rect(0, 0, 40, 40), kBlack);
    Rect box;
    dc.GetClipBox(&box);
    EXPECT_EQ(box, Rect(10, 10, 20, 20));
  }
  EXPECT_EQ(cv.Ink(), Rect(10, 10, 20, 20));

  Canvas moved;
  {
    Dc dc(moved.bmp);
    dc.SetViewportOrg(5, 7);  // a view scrolled by (-5, -7)
    dc.FillSolidRect(Rect(0, 0, 3, 3), kBlack);
    Point p(1, 1);
    dc.LPtoDP(&p);
    EXPECT_EQ(p, Point(6, 8));
  }
  EXPECT_EQ(moved.Ink(), Rect(5, 7, 8, 10));
}

TEST(DcMapping, AnisotropicMappingScalesAPage) {
  Canvas cv(100, 100);
  {
    Dc dc(cv.bmp);
    // Comes before the extents, since in GDI the modes with fixed scales ignore them.
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1000, 1000);  // a page of 1000 x 1000 logical units
    dc.SetViewportExt(100, 50);
    dc.FillSolidRect(Rect(0, 0, 500, 500), kBlack);
    Point p(1000, 1000);
    dc.LPtoDP(&p);
    // x is scaled by 100/1000 and y by 50/1000. The filled square of 500 units thus becomes 50 by
    // 25 pixels.
    EXPECT_EQ(p, Point(100, 50));
  }
  EXPECT_EQ(cv.Ink(), Rect(0, 0, 50, 25));
}

TEST(DcText, DrawTextFormats) {
  Font font;
  font.CreateFont(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  struct Case {
    unsigned format;
    // Gets the box of the inked pixels and the layout box. The checks allow a few pixels because
    // glyphs don't fill their cells; "Messdauer" for one has nothing below the baseline.
    bool (*check)(const Rect& ink, const Rect& box);
    const char* name;
  } cases[] = {
      {DT_SINGLELINE | DT_LEFT | DT_TOP,
       [](const Rect& ink, const Rect& box) {
         return ink.left - box.left < 4 && ink.top - box.top < 6;
       },
       "left top"},
      {DT_SINGLELINE | DT_RIGHT | DT_BOTTOM,
       [](const Rect& ink, const Rect& box) {
         return box.right - ink.right < 4 && box.bottom - ink.bottom < 6 &&
                box.bottom >= ink.bottom;
       },
       "right bottom"},
      {DT_SINGLELINE | DT_CENTER | DT_VCENTER,
       [](const Rect& ink, const Rect& box) {
         // Sums of opposite sides are twice the centre, which avoids halves: a difference of 4
         // means the centres are 2 pixels apart.
         return std::abs((ink.left + ink.right) - (box.left + box.right)) <= 4 &&
                std::abs((ink.top + ink.bottom) - (box.top + box.bottom)) <= 6;
       },
       "centre"},
  };
  for (const auto& c : cases) {
    Canvas cv(200, 60);
    Rect box(20, 5, 180, 55);
    {
      Dc dc(cv.bmp);
      dc.SelectObject(font);
      dc.SetBkMode(TRANSPARENT);
      dc.DrawText("Messdauer", &box, c.format);
    }
    Rect ink = cv.Ink();
    EXPECT_TRUE(c.check(ink, box)) << c.name << ": ink " << ink.left << "," << ink.top << ","
                                   << ink.right << "," << ink.bottom;
  }

  Canvas cv(200, 100);
  Dc dc(cv.bmp);
  dc.SelectObject(font);
  TextMetric tm;
  dc.GetTextMetrics(&tm);
  EXPECT_GT(tm.tmHeight, 12);
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  // Word break: three words in a narrow box give three lines.
  Rect narrow(0, 0, dc.GetTextExtent("Channel").cx + 4, 100);
  // DT_CALCRECT measures without drawing, and the return value is the text height. The box has
  // room for one word and 4 pixels more, so each word takes its own line.
  EXPECT_EQ(dc.DrawText("Channel Channel Channel", &narrow, DT_WORDBREAK | DT_CALCRECT),
            3 * tm.tmHeight);
  // Line breaks of the system ("\r\n", "\n", "\r") each start a line.
  Rect wide(0, 0, 200, 100);
  // "\r\n" has to count as one break; taken as two it would give five lines.
  EXPECT_EQ(dc.DrawText("a\r\nb\nc\rd", &wide, DT_CALCRECT), 4 * tm.tmHeight);
  // Single line: no breaks; the rectangle becomes the text's size.
  Rect one(10, 10, 11, 11);
  EXPECT_EQ(dc.DrawText("a\r\nb", &one, DT_SINGLELINE | DT_CALCRECT), tm.tmHeight);
  EXPECT_EQ(one.Width(), dc.GetTextExtent("ab").cx);
  // "&&" is a literal '&', a single '&' marks a mnemonic and is not shown.
  Rect p1(0, 0, 0, 0), p2(0, 0, 0, 0);
  // With prefixes on, "&&" shrinks to one '&'; with DT_NOPREFIX the single '&' stands as it is.
  // Both calls measure the same visible text.
  dc.DrawText("Drag&&Drop", &p1, DT_SINGLELINE | DT_CALCRECT);
  dc.DrawText("Drag&Drop", &p2, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
  EXPECT_EQ(p1.Width(), p2.Width());
}

TEST(DcText, EndEllipsisStaysInsideTheRectangle) {
  Canvas cv(200, 30);
  Rect box(10, 5, 70, 25);
  {
    Dc dc(cv.bmp);
    dc.SetBkMode(TRANSPARENT);
    // DT_NOCLIP switches clipping off, so the ink can stay inside the box only if the text itself
    // was shortened.
    dc.DrawText("C:\\Messdaten\\Versuch\\sehr_lange_datei.kdt", &box,
                DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX | DT_NOCLIP);
  }
  Rect ink = cv.Ink();
  EXPECT_GE(ink.left, 10);
  EXPECT_LE(ink.right, 70);
}

TEST(DcText, TextAlignCentreBottomAndOpaqueBackground) {
  Canvas cv(200, 80);
  {
    Dc dc(cv.bmp);
    dc.SetTextAlign(TA_CENTER | TA_BOTTOM);
    // The opaque background fills the whole text cell, so the ink box below measures the cell and
    // not the glyph shapes.
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(RGB(255, 255, 0));
    dc.TextOut(100, 50, "Kanal 12");
  }
  Rect ink = cv.Ink();
  EXPECT_EQ(ink.bottom, 50);  // the opaque cell ends at the point
  EXPECT_LE(std::abs((ink.left + ink.right) / 2 - 100), 1);
  // Nothing in "Kanal 12" reaches below the baseline, so the lowest row of the cell shows pure
  // background.
  EXPECT_EQ(cv.At((ink.left + ink.right) / 2, ink.bottom - 1), RGB(255, 255, 0));
}

TEST(DcText, EscapementTurnsTheText) {
  Canvas cv(80, 200);
  {
    Dc dc(cv.bmp);
    Font f;
    // Escapement is in tenths of a degree, counter-clockwise: 900 makes the text run upwards.
    f.CreateFont(-16, 0, 900, 900, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    dc.SelectObject(f);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextAlign(TA_CENTER | TA_BOTTOM);
    dc.TextOut(40, 100, "Temperatur");
  }
  Rect ink = cv.Ink();
  EXPECT_GT(ink.Height(), 2 * ink.Width());
  EXPECT_LE(ink.right, 41);  // bottom alignment of text turned left lies left of the point
  // Alignment follows the text's own direction, so after the turn TA_CENTER centres it vertically
  // on y = 100.
  EXPECT_LE(std::abs((ink.top + ink.bottom) / 2 - 100), 2);
}

TEST(DcText, FontHeightsInPixelsAndPoints) {
  Canvas cv;
  Dc dc(cv.bmp);
  Font cell, chars, points;
  cell.CreateFont(20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");    // cell height
  chars.CreateFont(-20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");  // character height
  points.CreatePointFont(90, "Arial", &dc);                            // 9 pt at 96 dpi
  TextMetric a, b, c;
  dc.SelectObject(cell);
  dc.GetTextMetrics(&a);
  dc.SelectObject(chars);
  dc.GetTextMetrics(&b);
  dc.SelectObject(points);
  dc.GetTextMetrics(&c);
  EXPECT_NEAR(a.tmHeight, 20, 1);
  // A negative height leaves out the internal leading, so the cell of the second font is higher
  // than 20.
  EXPECT_GT(b.tmHeight, a.tmHeight);
  // 9 pt * 96 / 72 = 12 pixels, negative because a point size means the character height.
  EXPECT_EQ(points.GetLogFont().lfHeight, -12);
  // A weight beyond the scale is taken as the heaviest.
  Font heavy;
  heavy.CreateFont(-14, 0, 0, 0, 2000, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  EXPECT_GE(heavy.ToQFont().weight(), 700);
}

TEST(DcDib, DeviceIndependentBitmapsAndDamagedData) {
  // 24 bits, 3 x 2, bottom-up: the first stored row is the lower one.
  BitmapInfoHeader h;
  h.biWidth = 3;
  h.biHeight = 2;
  h.biBitCount = 24;
  // A row of 3 pixels has 9 bytes and is padded to a multiple of four, 12, so two rows need 24.
  unsigned char bits[24] = {};
  bits[2] = 255;           // lower row, first pixel red (B, G, R)
  // Byte 16: the second row starts at 12, its second pixel 3 further on, and green follows blue.
  bits[12 + 3 + 1] = 255;  // upper row, second pixel green
  QImage img = DibToImage(h, nullptr, 0, bits, sizeof bits);
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.pixel(0, 1), qRgb(255, 0, 0));
  EXPECT_EQ(img.pixel(1, 0), qRgb(0, 255, 0));

  std::string why;
  // One byte short is enough for refusal, though it would only be missing from the padding.
  EXPECT_TRUE(DibToImage(h, nullptr, 0, bits, 23, &why).isNull());
  EXPECT_EQ(why, "the pixel data is too short");
  BitmapInfoHeader pal = h;
  pal.biBitCount = 8;
  // Three 8-bit pixels are padded to 4 bytes a row. The first row is again the lower one, so index
  // 1 at its start shows at (0, 1) as blue.
  unsigned char idx[8] = {1, 0, 1, 0, 0, 1, 0, 0};
  RgbQuad colors[2];
  colors[1].rgbBlue = 255;
  EXPECT_TRUE(DibToImage(pal, nullptr, 0, idx, sizeof idx, &why).isNull());
  QImage p8 = DibToImage(pal, colors, 2, idx, sizeof idx);
  ASSERT_FALSE(p8.isNull());
  EXPECT_EQ(p8.pixel(0, 1), qRgb(0, 0, 255));
  BitmapInfoHeader huge = h;
  // In 32-bit arithmetic 24 * 2^30 bits wrap round to 0, and a row of no bytes would pass the
  // length check. The size has to be worked out in a wider type or limited first.
  huge.biWidth = 1 << 30;
  EXPECT_TRUE(DibToImage(huge, nullptr, 0, bits, sizeof bits).isNull());

  Canvas cv(30, 20);
  {
    Dc dc(cv.bmp);
    dc.SetStretchBltMode(HALFTONE);
    // The result is the number of source rows used, not the 20 rows painted; data that is too
    // short gives 0.
    EXPECT_EQ(dc.StretchDIBits(0, 0, 30, 20, 0, 0, 3, 2, bits, sizeof bits, &h, nullptr, 0,
                               DIB_RGB_COLORS, SRCCOPY),
              2);
    EXPECT_EQ(dc.StretchDIBits(0, 0, 30, 20, 0, 0, 3, 2, bits, 5, &h, nullptr, 0, DIB_RGB_COLORS,
                               SRCCOPY),
              0);
  }
  // Each source pixel covers 10 by 10, and this point lies outside the centre (5, 15) of the lower
  // left one, so smoothing mixes in no neighbour. It also shows that the refused call left the
  // picture alone.
  EXPECT_EQ(cv.At(1, 18), RGB(255, 0, 0));
}

TEST(DcState, SaveAndRestoreAndSelectionReturnsThePrevious) {
  Canvas cv;
  Dc dc(cv.bmp);
  Pen red(PS_SOLID, 1, RGB(255, 0, 0));
  Pen old = dc.SelectObject(red);
  EXPECT_EQ(old, Pen());
  int saved = dc.SaveDC();
  dc.SetTextColor(RGB(1, 2, 3));
  dc.SetViewportOrg(10, 10);
  dc.SelectObject(Pen(PS_DASH, 1, 0));
  // One call brings back pen, text colour and origin together. The saved level is used up by it,
  // so level 5 below doesn't exist.
  EXPECT_TRUE(dc.RestoreDC(saved));
  EXPECT_EQ(dc.GetCurrentPen(), red);
  EXPECT_EQ(dc.GetTextColor(), RGB(0, 0, 0));
  EXPECT_EQ(dc.GetViewportOrg(), Point(0, 0));
  EXPECT_FALSE(dc.RestoreDC(5));
  // Pens wider than a pixel draw solid whatever style they were given.
  EXPECT_EQ(Pen(PS_DOT, 3, 0).Style(), PS_SOLID);
}

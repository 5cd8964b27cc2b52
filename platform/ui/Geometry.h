// Points, sizes and rectangles in the system's terms: integer pixels (or logical units),
// rectangles with right and bottom exclusive.
#pragma once

#include <algorithm>

namespace fw {

// The difference of two points is again a Point, used as an offset; the operators do no overflow
// check.
struct Point {
  int x = 0;
  int y = 0;
  constexpr Point() = default;
  constexpr Point(int px, int py) : x(px), y(py) {}
  constexpr bool operator==(const Point&) const = default;
  constexpr Point operator+(const Point& o) const { return {x + o.x, y + o.y}; }
  constexpr Point operator-(const Point& o) const { return {x - o.x, y - o.y}; }
};

struct Size {
  int cx = 0;
  int cy = 0;
  constexpr Size() = default;
  constexpr Size(int w, int h) : cx(w), cy(h) {}
  constexpr bool operator==(const Size&) const = default;
};

// Edges are stored as given and nothing puts them in order. Rect(10, 0, 4, 8) keeps a Width() of
// -6 and counts as empty until NormalizeRect swaps left and right.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  constexpr Rect() = default;
  constexpr Rect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
  constexpr Rect(Point p, Size s) : left(p.x), top(p.y), right(p.x + s.cx), bottom(p.y + s.cy) {}
  constexpr bool operator==(const Rect&) const = default;

  constexpr int Width() const { return right - left; }
  constexpr int Height() const { return bottom - top; }
  constexpr Size GetSize() const { return {Width(), Height()}; }
  constexpr Point TopLeft() const { return {left, top}; }
  constexpr Point BottomRight() const { return {right, bottom}; }
  // Integer division rounds towards zero: edges 0 and 5 give 2, edges -5 and 0 give -2. The sum of
  // two opposite edges has to fit an int.
  constexpr Point CenterPoint() const { return {(left + right) / 2, (top + bottom) / 2}; }
  constexpr bool IsRectEmpty() const { return right <= left || bottom <= top; }
  // Right and bottom edges are outside.
  constexpr bool PtInRect(Point p) const {
    // Rect(0, 0, 10, 10) holds (9, 9) but not (10, 9), so adjoining rectangles share no point.
    return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
  }
  constexpr void SetRect(int l, int t, int r, int b) { *this = Rect(l, t, r, b); }
  constexpr void OffsetRect(int dx, int dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
  }
  // Each edge moves, so the width grows by twice dx and the height by twice dy. Negative values
  // shrink, and may turn the rectangle inside out.
  constexpr void InflateRect(int dx, int dy) {
    left -= dx;
    right += dx;
    top -= dy;
    bottom += dy;
  }
  constexpr void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
  constexpr void DeflateRect(int l, int t, int r, int b) {
    left += l;
    top += t;
    right -= r;
    bottom -= b;
  }
  constexpr void NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
  }
  // Empty (all zero) when they do not meet.
  constexpr bool IntersectRect(const Rect& a, const Rect& b) {
    // Built apart from *this, so that a or b may be this very rectangle. (0, 0, 10, 10) and (5, 5,
    // 20, 20) give (5, 5, 10, 10); rectangles that only share an edge give the zero rectangle and
    // false.
    Rect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom));
    *this = r.IsRectEmpty() ? Rect() : r;
    return !IsRectEmpty();
  }
  constexpr void UnionRect(const Rect& a, const Rect& b) {
    // An empty operand is left out, otherwise a zero rectangle would stretch the union to the
    // origin. When both are empty, b is copied as it is.
    if (a.IsRectEmpty()) {
      *this = b;
      return;
    }
    if (b.IsRectEmpty()) {
      *this = a;
      return;
    }
    *this = Rect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom));
  }
};

// 16-bit packing of points and words into message parameters.
constexpr unsigned long MakeLong(unsigned lo, unsigned hi) {
  return (lo & 0xFFFFu) | ((hi & 0xFFFFu) << 16);
}
constexpr unsigned LoWord(unsigned long v) { return static_cast<unsigned>(v & 0xFFFFu); }
constexpr unsigned HiWord(unsigned long v) { return static_cast<unsigned>((v >> 16) & 0xFFFFu); }
// The cast to short restores the sign: a low word of 0xFFFF reads as -1.
constexpr int GetXLParam(long long l) { return static_cast<short>(l & 0xFFFF); }
constexpr int GetYLParam(long long l) { return static_cast<short>((l >> 16) & 0xFFFF); }
// Each coordinate keeps its low 16 bits, so only -32768 to 32767 survive the trip. Point(-1, 2)
// packs to 0x0002FFFF, which GetXLParam and GetYLParam read back as -1 and 2.
constexpr long long MakePointLParam(Point p) {
  return static_cast<long long>(MakeLong(static_cast<unsigned>(p.x), static_cast<unsigned>(p.y)));
}

}  // namespace fw

// RectTracker: the rectangle with which a window lets the user move and resize an object
// by mouse. It draws the rectangle with its resize handles, tells which part a point hits,
// sets the matching cursor, and runs the drag: Track holds the mouse until the left button
// comes up (Esc cancels), drawing the tracking rectangle with DrawTrackerRect, which draws
// an XOR mark that the next call with the same rectangle takes away again.
#pragma once

#include "Geometry.h"

namespace fw {

class Dc;
class Wnd;

class RectTracker {
public:
  enum StyleFlags : unsigned {
    solidLine = 1,
    dottedLine = 2,
    hatchedBorder = 4,
    resizeInside = 8,
    resizeOutside = 16,
    hatchInside = 32,
  };
  enum TrackerHit : int {
    hitNothing = -1,
    hitTopLeft = 0,
    hitTopRight = 1,
    hitBottomRight = 2,
    hitBottomLeft = 3,
    hitTop = 4,
    hitRight = 5,
    hitBottom = 6,
    hitLeft = 7,
    hitMiddle = 8,
  };

  RectTracker() = default;
  RectTracker(const Rect& rect, unsigned style) : m_rect(rect), m_nStyle(style) {}
  virtual ~RectTracker() = default;

  Rect m_rect;
  unsigned m_nStyle = 0;
  int m_nHandleSize = 6;
  Size m_sizeMin{4, 4};  // the smallest size a resize leaves (without inversion)

  // The rectangle's outline and handles as the style says.
  void Draw(Dc* dc) const;
  // The rectangle with its outside handles.
  void GetTrueRect(Rect* rect) const;
  // The part of the tracker at the point (client coordinates), hitNothing outside it.
  int HitTest(Point point) const;
  // The cursor of the part under the point; false (cursor untouched) outside the tracker.
  bool SetCursor(Wnd* wnd, Point point) const;
  // Moves (inside) or resizes (on a handle) m_rect with the mouse held down at point until
  // the left button is released; true when the rectangle changed. Esc, a lost capture or
  // a release without a move leave it as it was (false).
  bool Track(Wnd* wnd, Point point, bool allowInvert = false);

  // Draws the rectangle being dragged (an XOR mark: a second call takes it away); the
  // default is a dotted frame.
  virtual void DrawTrackerRect(const Rect& rect, Wnd* wnd, Dc* dc);

  // The handle rectangle of hit 0..7.
  Rect HandleRect(int hit) const;
  // The rectangle as a drag from start to now of the part hit makes it.
  Rect DraggedRect(int hit, const Rect& start, Point from, Point now, bool allowInvert) const;
};

}  // namespace fw

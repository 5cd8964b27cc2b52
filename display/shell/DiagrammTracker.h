// CDiagrammTracker: the rectangle with which the combined page moves and resizes its
// objects. Always a solid outline with the handles outside; while a rectangle is dragged,
// four guide lines run through the whole window along its edges and the status bar's
// pane 2 shows "x:%d,y:%d  dx:%d,dy:%d" (left, top, width, height). Drawing the same
// rectangle again takes the lines away.
#pragma once

#include <string>

#include "RectTracker.h"

class CDiagrammTracker : public fw::RectTracker {
public:
  CDiagrammTracker();
  void DrawTrackerRect(const fw::Rect& rect, fw::Wnd* wnd, fw::Dc* dc) override;
  // The status text of a rectangle.
  static std::string PositionText(const fw::Rect& rect);
};

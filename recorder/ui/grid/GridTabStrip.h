// The row of tabs above the table when one module group is shown at a time: grey tabs
// with a filled outline, the selected one yellow and drawn last so that it lies on top.
#pragma once

#include <string>
#include <vector>

#include "Geometry.h"

namespace fw {
class Dc;
}

class CGridTabStrip {
public:
  // Removes every tab and sets the tab width in pixels.
  void Reset(int tabWidth);
  void AddTab(const std::string& name);
  void Select(int index) { m_nSelected = index; }
  int GetSelected() const { return m_nSelected; }
  int GetTabCount() const { return static_cast<int>(m_arNames.size()); }
  int GetTabWidth() const { return m_nTabWidth; }
  const std::string& GetTabName(int index) const;

  // Paints the strip into rect (the tabs start 8 pixels right of its left edge).
  void Draw(fw::Dc& dc, const fw::Rect& rect);
  // The tab under a point, or -1.
  int HitTest(fw::Point point) const;
  // Height of the rectangle of the last paint.
  int GetHeight() const { return m_rcStrip.bottom - m_rcStrip.top; }

private:
  std::vector<std::string> m_arNames;
  fw::Rect m_rcStrip;
  int m_nTabWidth = 64;
  int m_nSelected = 0;
};

/*
 * Paints a row of slanted tabs and maps points back to tab indexes. Draw stores the rectangle it
 * painted into and HitTest measures against that copy, so a hit test answers for the last paint.
 * Reset and AddTab supply the names and the width that both of them use.
 */
#include "GridTabStrip.h"

#include "Dc.h"
#include "Gdi.h"

namespace {

constexpr int kStripIndent = 8;  // the first tab starts this far right of the strip's left edge
constexpr fw::ColorRef kTabFill = fw::RGB(160, 160, 160);
constexpr fw::ColorRef kTabOutline = fw::RGB(192, 192, 192);
constexpr fw::ColorRef kSelectedFill = fw::RGB(255, 255, 0);
constexpr fw::ColorRef kSelectedText = fw::RGB(0, 127, 127);
constexpr fw::ColorRef kOtherText = fw::RGB(255, 255, 255);

}  // namespace

// The selected index survives a reset and may then lie beyond the new tabs; Draw checks its range
// for that reason.
void CGridTabStrip::Reset(int tabWidth) {
  m_arNames.clear();
  m_nTabWidth = tabWidth;
}

void CGridTabStrip::AddTab(const std::string& name) { m_arNames.push_back(name); }

const std::string& CGridTabStrip::GetTabName(int index) const {
  static const std::string none;
  if (index < 0 || index >= GetTabCount()) return none;
  return m_arNames[static_cast<std::size_t>(index)];
}

void CGridTabStrip::Draw(fw::Dc& dc, const fw::Rect& rect) {
  m_rcStrip = rect;
  const int left = rect.left + kStripIndent;
  const int top = rect.top;
  const int bottom = rect.bottom;
  const int n = GetTabCount();
  const int w = m_nTabWidth;

  dc.SaveDC();
  dc.SelectObject(fw::Brush(kTabFill));
  fw::Pen outline(fw::PS_SOLID, 1, kTabOutline);
  dc.SelectObject(outline);
  fw::Font font;
  font.CreateFont(rect.Height() - 1, 0, 0, 0, 2000, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  dc.SelectObject(font);
  dc.SetBkMode(fw::TRANSPARENT);
  dc.SetTextAlign(fw::TA_CENTER | fw::TA_BOTTOM);
  fw::Pen yellow(fw::PS_SOLID, 1, kSelectedFill);

  // The selected tab is drawn last, so that it overlaps its neighbours: its step draws
  // the last tab instead.
  for (int step = 0; step < n; ++step) {
    // With 4 tabs and tab 1 selected the order is 0, 3, 2, 1. Without a valid selection it is
    // plain 0 to 3.
    int k = step;
    if (step == n - 1)
      k = m_nSelected >= 0 && m_nSelected < n ? m_nSelected : step;
    else if (step == m_nSelected)
      k = n - 1;
    bool selected = k == m_nSelected;
    int x = left + k * w;
    // The foot is wider than the top: with x 8 and w 64 the top runs from 8 to 76 and the foot
    // from 3 to 81, while the next tab already starts at 72.
    fw::Point outlinePts[] = {
        {x, top}, {x - 5, bottom - 2}, {x + w + 4 + 5, bottom - 2}, {x + w + 4, top}, {x, top}};
    dc.SelectObject(fw::Brush(selected ? kSelectedFill : kTabFill));
    dc.Polygon(outlinePts, 5);
    if (selected) {
      // The selected tab joins the line below it.
      fw::Pen old = dc.SelectObject(yellow);
      for (int y : {bottom - 2, bottom - 1}) {
        dc.MoveTo(x - 5, y);
        dc.LineTo(x + w + 4 + 5, y);
      }
      dc.SelectObject(old);
    }
    dc.SetTextColor(selected ? kSelectedText : kOtherText);
    dc.TextOut((x + x + w + 4) / 2, bottom - 1, m_arNames[static_cast<std::size_t>(k)]);
  }

  dc.SelectObject(yellow);
  dc.MoveTo(0, bottom - 1);
  dc.LineTo(rect.right, bottom - 1);
  // Puts back the objects and text settings selected since SaveDC, before the local pens and the
  // font are destroyed.
  dc.RestoreDC(-1);
}

int CGridTabStrip::HitTest(fw::Point p) const {
  const fw::Rect& r = m_rcStrip;
  if (!(r.top < p.y && p.y < r.bottom && r.left < p.x && p.x < r.right)) return -1;
  // Guards the division. The slanted overlap is ignored there: with width 64 and a left edge of 0,
  // x 100 gives (100 - 8) / 64 = 1.
  if (m_nTabWidth <= 0) return -1;
  // Points 1 to 7 pixels right of the left edge divide to 0 as well: tab 0.
  int k = (p.x - r.left - kStripIndent) / m_nTabWidth;
  return k < GetTabCount() ? k : -1;
}

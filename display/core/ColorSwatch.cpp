/*
 * Stores a colour and a display mode and paints the button from them; the setters write the fields
 * before Repaint, because UpdateWindow can bring about DrawItem before it returns.
 */
#include "ColorSwatch.h"

#include "Dc.h"

void CColorSwatch::SetColor(fw::ColorRef color) {
  m_crColor = color;
  m_bLineSample = false;
  Repaint();
}

void CColorSwatch::SetLineSample(fw::ColorRef color, fw::ColorRef background) {
  m_crColor = color;
  m_crBackground = background;
  m_bLineSample = true;
  Repaint();
}

void CColorSwatch::Repaint() {
  // Before the window exists the setters only store; a later painting shows the values.
  if (!IsCreated()) return;
  Invalidate(true);
  UpdateWindow();
}

void CColorSwatch::DrawItem(fw::DrawItemStruct* dis) {
  if (!dis || !dis->dc) return;
  fw::Dc& dc = *dis->dc;
  const fw::Rect r = dis->rcItem;
  if (!m_bLineSample) {
    dc.FillSolidRect(r, m_crColor);
    return;
  }
  dc.FillSolidRect(r, m_crBackground);
  fw::Pen pen(fw::PS_SOLID, 1, m_crColor);
  fw::Pen old = dc.SelectObject(pen);
  const int y = (r.top + r.bottom) / 2;
  dc.MoveTo(r.left, y);
  dc.LineTo(r.right, y);
  // The context gets its former pen back before pen goes out of scope.
  dc.SelectObject(old);
}

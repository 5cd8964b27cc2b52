/*
 * Extends the base tracker's drawing with guide lines and a position text in the main frame's
 * status bar.
 */
#include "DiagrammTracker.h"

#include "Dc.h"
#include "MainFrame.h"
#include "TextUtil.h"

CDiagrammTracker::CDiagrammTracker() { m_nStyle = solidLine | resizeOutside; }

std::string CDiagrammTracker::PositionText(const fw::Rect& r) {
  // Left 10, top 20, right 110, bottom 70 gives "x:10,y:20  dx:100,dy:50".
  return FormatC("x:%d,y:%d  dx:%d,dy:%d", r.left, r.top, r.Width(), r.Height());
}

void CDiagrammTracker::DrawTrackerRect(const fw::Rect& rect, fw::Wnd* wnd, fw::Dc* dc) {
  m_nStyle = solidLine | resizeOutside;
  fw::RectTracker::DrawTrackerRect(rect, wnd, dc);
  if (!dc) return;
  // Not-xor drawing restores the pixels on a second pass; the old mode is put back for later
  // drawing on this dc.
  const int oldRop = dc->SetROP2(fw::R2_NOTXORPEN);
  dc->MoveTo(rect.left, 0);
  dc->LineTo(rect.left, 2000);
  dc->MoveTo(rect.right, 0);
  dc->LineTo(rect.right, 2000);
  dc->MoveTo(0, rect.top);
  dc->LineTo(2000, rect.top);
  dc->MoveTo(0, rect.bottom);
  dc->LineTo(2000, rect.bottom);
  dc->SetROP2(oldRop);
  if (CMainFrame* main = CMainFrame::Get())
    main->GetStatusBarCtrl().SetPaneText(2, PositionText(rect));
}

/*
 * Fills the area to be repainted with the panel colour on erase.
 */
#include "BackgroundPanel.h"

#include "Dc.h"

bool CBackgroundPanel::OnEraseBkgnd(fw::Dc* dc) {
  fw::Rect r;
  dc->GetClipBox(&r);
  dc->FillSolidRect(r, BACKGROUND_PANEL_COLOR);
  return true;
}

/*
 * Erases just the clip box, and reports failure without a device context.
 */
#include "MdiClientBack.h"

#include "Dc.h"

bool CMdiClientBack::OnEraseBkgnd(fw::Dc* dc) {
  if (!dc) return false;
  fw::Rect clip;
  dc->GetClipBox(&clip);
  fw::Brush brush;
  brush.CreateSysColorBrush(fw::COLOR_BTNFACE);
  dc->FillRect(clip, brush);
  return true;
}

// CMdiClientBack: the background of the main frame's MDI client area, filled in the
// button face colour. The main frame makes it the window of its MDI client area
// (SubclassWindow of the frame layer, or Attach of the client widget).
#pragma once

#include "Wnd.h"

class CMdiClientBack : public fw::Wnd {
public:
  // Fills the clip box with COLOR_BTNFACE; the background counts as erased.
  bool OnEraseBkgnd(fw::Dc* dc) override;
};

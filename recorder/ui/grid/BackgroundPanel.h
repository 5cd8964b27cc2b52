// A plain child window that paints itself blue (the member window of some card classes).
#pragma once

#include "Wnd.h"

constexpr fw::ColorRef BACKGROUND_PANEL_COLOR = fw::RGB(0, 0, 255);

class CBackgroundPanel : public fw::Wnd {
protected:
  bool OnEraseBkgnd(fw::Dc* dc) override;
};

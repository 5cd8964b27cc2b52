// Track bars; letting go of the thumb is NM_RELEASEDCAPTURE to the parent.
#pragma once

#include "Control.h"

class QSlider;

namespace fw {

class SliderCtrl : public Control {
public:
  bool Create(std::uint32_t style, const Rect& rect, Wnd* parent, int id);
  void SetRange(int min, int max, bool redraw = false);
  int GetRangeMin() const;
  int GetRangeMax() const;
  void SetPos(int pos);
  int GetPos() const;
  void SetTicFreq(int freq);
  int SetPageSize(int size);
  int SetLineSize(int size);

private:
  QSlider* Slider() const;
};

}  // namespace fw

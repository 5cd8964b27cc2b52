/*
 * Wraps a Qt slider as a track bar: Create maps the TBS_ style bits to slider settings and reports
 * the release of the thumb to the parent, and the other methods pass through to the widget.
 * Without a live slider the getters give 0 and the setters do nothing.
 */
#include "SliderCtrl.h"

#include <QSignalBlocker>

#include "ControlWidgets.h"

namespace fw {

QSlider* SliderCtrl::Slider() const { return qobject_cast<QSlider*>(Widget()); }

bool SliderCtrl::Create(std::uint32_t style, const Rect& rect, Wnd* parent, int id) {
  auto* s = new SliderWidget((style & TBS_VERT) ? Qt::Vertical : Qt::Horizontal);
  // The system's vertical track bars have their minimum at the top.
  if (style & TBS_VERT) s->setInvertedAppearance(true);
  s->setRange(0, 100);
  s->setTickPosition((style & TBS_NOTICKS) ? QSlider::NoTicks
                     : (style & TBS_BOTH)  ? QSlider::TicksBothSides
                                           : QSlider::TicksBelow);
  if (style & TBS_AUTOTICKS) s->setTickInterval(1);
  if (!CreateControl(s, rect, style, parent, id, {})) return false;
  // The window is looked up from the widget at release time, so the connection holds no SliderCtrl
  // pointer that could outlive its object.
  QObject::connect(s, &QSlider::sliderReleased, s, [s] {
    if (Wnd* me = Wnd::FromWidget(s)) {
      NmHdr n;
      n.code = NM_RELEASEDCAPTURE;
      me->NotifyParent(&n);
    }
  });
  return true;
}

void SliderCtrl::SetRange(int min, int max, bool) {
  if (QSlider* s = Slider()) {
    // A new range can also move the value, and the blocker keeps such changes made by the program
    // from sending signals.
    QSignalBlocker b(s);
    s->setRange(min, max);
  }
}

int SliderCtrl::GetRangeMin() const { return Slider() ? Slider()->minimum() : 0; }
int SliderCtrl::GetRangeMax() const { return Slider() ? Slider()->maximum() : 0; }

void SliderCtrl::SetPos(int pos) {
  if (QSlider* s = Slider()) {
    QSignalBlocker b(s);
    s->setValue(pos);
  }
}

int SliderCtrl::GetPos() const { return Slider() ? Slider()->value() : 0; }

void SliderCtrl::SetTicFreq(int freq) {
  if (QSlider* s = Slider()) s->setTickInterval(std::max(0, freq));
}

int SliderCtrl::SetPageSize(int size) {
  QSlider* s = Slider();
  if (!s) return 0;
  int old = s->pageStep();
  s->setPageStep(size);
  return old;
}

int SliderCtrl::SetLineSize(int size) {
  QSlider* s = Slider();
  if (!s) return 0;
  int old = s->singleStep();
  s->setSingleStep(size);
  return old;
}

}  // namespace fw

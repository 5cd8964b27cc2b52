/*
 * Shows fixed text in a Qt label, mapping style bits to alignment and frame, and tells the parent
 * of clicks only when SS_NOTIFY is set.
 */
#include "Static.h"

#include "ControlWidgets.h"
#include "QtText.h"

namespace fw {

bool Static::Create(const std::string& text, std::uint32_t style, const Rect& rect, Wnd* parent,
                    int id) {
  auto* w = new StaticWidget;
  w->setTextFormat(Qt::PlainText);
  w->setWordWrap(true);  // static texts wrap at word boundaries
  w->setFocusPolicy(Qt::NoFocus);
  if (!CreateControl(w, rect, style & ~WS_TABSTOP, parent, id, text)) return false;
  // ApplyStyle reaches the label through Widget(), so it has to wait until CreateControl has
  // succeeded.
  ApplyStyle(0);
  return true;
}

void Static::ApplyText(const std::string& text) {
  if (auto* l = qobject_cast<QLabel*>(Widget())) l->setText(StripMnemonic(ToQtLines(text)));
}

void Static::ApplyStyle(std::uint32_t old) {
  Control::ApplyStyle(old);
  auto* l = qobject_cast<QLabel*>(Widget());
  if (!l) return;
  std::uint32_t s = GetStyle();
  // The low two bits are one value, not separate flags, so they are compared whole; anything but
  // center or right goes left.
  Qt::Alignment h = (s & 3) == SS_CENTER  ? Qt::AlignHCenter
                    : (s & 3) == SS_RIGHT ? Qt::AlignRight
                                          : Qt::AlignLeft;
  l->setAlignment(h | ((s & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop));
  l->setFrameStyle((s & SS_SUNKEN) ? (QFrame::Panel | QFrame::Sunken) : QFrame::NoFrame);
}

LResult Static::DefWindowProc(std::uint32_t msg, WParam w, LParam l) {
  if (msg == WM_LBUTTONUP && (GetStyle() & SS_NOTIFY)) {
    NotifyParent(STN_CLICKED);
    return 0;
  }
  return Control::DefWindowProc(msg, w, l);
}

}  // namespace fw

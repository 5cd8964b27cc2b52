/*
 * Holds what controls share around their Qt widget: CreateControl attaches the widget to its
 * parent window, PaintControl paints it, and DefWindowProc turns focus messages into parent
 * notifications. A paint first asks for colours through AskCtlColor, then runs the widget's base
 * painting or the owner drawing, then adds the overlay.
 */
#include "Control.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include "Dc.h"
#include "QtText.h"

namespace fw {

struct Control::Colors {
  // Tells an answer that sets no colours from no answer at all.
  bool any = false;
  std::optional<ColorRef> text, background, textBackground;
  bool operator==(const Colors&) const = default;
};

Control::Control() = default;
Control::~Control() = default;

// A doubled & becomes one and a single one vanishes: "&Save && Exit" gives "Save & Exit".
QString StripMnemonic(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] == QLatin1Char('&')) {
      if (i + 1 < s.size() && s[i + 1] == QLatin1Char('&')) {
        out += QLatin1Char('&');
        ++i;
      }
      continue;
    }
    out += s[i];
  }
  return out;
}

// Takes ownership of widget even on failure, when it is deleted, so callers must not touch it
// after false. Visibility comes last, so the control appears with its text and place set.
bool Control::CreateControl(QWidget* widget, const Rect& rect, std::uint32_t style, Wnd* parent,
                            int id, const std::string& text) {
  if (IsCreated() || !widget || !parent || !parent->Widget()) {
    delete widget;
    return false;
  }
  widget->setParent(parent->Widget());
  if (!Attach(widget, id, style | WS_CHILD, true)) {
    delete widget;
    return false;
  }
  widget->setMouseTracking(true);
  if (!(style & WS_TABSTOP) && widget->focusPolicy() != Qt::NoFocus)
    widget->setFocusPolicy(Qt::ClickFocus);
  text_ = text;
  ApplyText(text);
  ApplyGeometry(rect.left, rect.top, rect.Width(), rect.Height());
  widget->setEnabled(!(style & WS_DISABLED));
  widget->setVisible((style & WS_VISIBLE) != 0);
  return true;
}

void Control::ApplyCtlColor(QWidget* w) {
  CtlColor c;
  c.type = CtlColorType();
  Colors now;
  now.any = AskCtlColor(c);
  if (now.any) {
    now.text = c.text;
    now.background = c.background;
    now.textBackground = c.textBackground;
  }
  // Unchanged colours leave the palette alone; setting it at every paint would cost events and
  // repaints.
  if (applied_ && *applied_ == now) return;
  applied_ = std::make_unique<Colors>(now);
  if (!now.any) {
    w->setPalette(QPalette());
    w->setAutoFillBackground(false);
    return;
  }
  QPalette pal = w->palette();
  auto q = [](ColorRef v) { return QColor(GetRValue(v), GetGValue(v), GetBValue(v)); };
  if (now.text) {
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      pal.setColor(role, q(*now.text));
  }
  // A background covers the window, base and button roles; textBackground counts only without one,
  // and only for Base.
  if (now.background) {
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
      pal.setColor(role, q(*now.background));
  } else if (now.textBackground) {
    pal.setColor(QPalette::Base, q(*now.textBackground));
  }
  w->setPalette(pal);
  w->setAutoFillBackground(now.background.has_value());
}

void Control::PaintOwnerDraw(QWidget*, Dc&) {}

void Control::PaintControl(QWidget* w, const std::function<void()>& base) {
  ApplyCtlColor(w);
  if (IsOwnerDraw()) {
    Bitmap bmp;
    if (bmp.CreateBitmap(std::max(1, w->width()), std::max(1, w->height()))) {
      {
        Dc dc(bmp);
        dc.FillSolidRect(Rect(0, 0, w->width(), w->height()), GetSysColor(COLOR_BTNFACE));
        dc.SelectObject(FontFromQFont(w->font()));
        PaintOwnerDraw(w, dc);
      }
      QPainter p(w);
      p.drawImage(0, 0, bmp.GetImage());
    }
  } else {
    base();
  }
  if (auto overlay = ExistingBacking()) {
    // The overlay lies above the control and is left out while its painter is set.
    if (!overlay->painter) {
      QPainter p(w);
      p.drawImage(0, 0, overlay->image);
    }
  }
}

unsigned Control::FocusCode(bool) const { return 0; }

LResult Control::DefWindowProc(std::uint32_t msg, WParam w, LParam l) {
  // Focus messages end here with 0 and do not reach Wnd, even when FocusCode gives no code to
  // send.
  if (msg == WM_SETFOCUS || msg == WM_KILLFOCUS) {
    unsigned code = FocusCode(msg == WM_SETFOCUS);
    if (code) NotifyParent(code);
    return 0;
  }
  return Wnd::DefWindowProc(msg, w, l);
}

}  // namespace fw

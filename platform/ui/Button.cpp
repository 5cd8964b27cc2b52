/*
 * Chooses a Qt widget for each button type and turns its clicks into notifications to the parent.
 * The clicked signal, which Click also triggers, leads to OnClicked; the arrow keys call OnClicked
 * directly. The check state lives in the widget, and a radio group is not stored but worked out by
 * RadioGroup from the siblings' order and WS_GROUP styles each time it is needed.
 */
#include "Button.h"

#include "ControlWidgets.h"
#include "Dc.h"
#include "QtText.h"

namespace fw {

bool Button::Create(const std::string& text, std::uint32_t style, const Rect& rect, Wnd* parent,
                    int id) {
  // b stays null for a group box, which has no clicked signal to connect; w is set for every type.
  QAbstractButton* b = nullptr;
  QWidget* w = nullptr;
  switch (style & BS_TYPEMASK) {
    case BS_AUTOCHECKBOX:
    case BS_AUTO3STATE: {
      auto* c = new CheckWidget;
      c->setTristate((style & BS_TYPEMASK) == BS_AUTO3STATE);
      b = c;
      w = c;
      break;
    }
    case BS_AUTORADIOBUTTON: {
      auto* r = new RadioWidget;
      r->setAutoExclusive(false);  // groups follow the tab order, not the parent
      b = r;
      w = r;
      break;
    }
    case BS_GROUPBOX: {
      auto* g = new GroupWidget;
      g->setFocusPolicy(Qt::NoFocus);
      w = g;
      break;
    }
    default: {
      auto* p = new ButtonWidget;
      // In a dialog Qt would otherwise let a focused button become the default one; here
      // ApplyStyle decides that from the style.
      p->setAutoDefault(false);
      b = p;
      w = p;
      break;
    }
  }
  if (!CreateControl(w, rect, style, parent, id, text)) return false;
  ApplyStyle(0);
  if (b) {
    // The Wnd is looked up at each click instead of being captured, so a widget without one does
    // nothing. With b as context the connection ends with the widget.
    QObject::connect(b, &QAbstractButton::clicked, b, [b] {
      Wnd* w = Wnd::FromWidget(b);
      if (auto* me = dynamic_cast<Button*>(w))
        me->OnClicked();
      else if (w)
        w->NotifyParent(BN_CLICKED);
    });
  }
  return true;
}

void Button::OnClicked() {
  if (IsRadio()) {
    for (Button* other : RadioGroup())
      if (other != this) other->SetCheck(BST_UNCHECKED);
    // This is needed even after a Qt click: with auto-exclusion off, clicking a checked radio
    // button can switch it off. The arrow keys come here with no Qt click at all. The parent is
    // told last, when the group is consistent.
    SetCheck(BST_CHECKED);
  }
  NotifyParent(BN_CLICKED);
}

void Button::Click() {
  // Qt ignores click on a disabled button, so no notification follows then.
  if (auto* b = qobject_cast<QAbstractButton*>(Widget())) b->click();
}

std::vector<Button*> Button::RadioGroup() const {
  std::vector<Button*> group;
  if (!Widget() || !Widget()->parentWidget() || !IsRadio()) return group;
  // Siblings in creation (tab) order.
  std::vector<Wnd*> siblings;
  for (QObject* o : Widget()->parentWidget()->children())
    if (auto* cw = qobject_cast<QWidget*>(o))
      if (Wnd* w = Wnd::FromWidget(cw)) siblings.push_back(w);
  std::size_t me = 0;
  while (me < siblings.size() && siblings[me] != this) ++me;
  if (me == siblings.size()) return group;
  auto radio = [](Wnd* w) {
    auto* b = dynamic_cast<Button*>(w);
    return b && b->IsRadio() ? b : nullptr;
  };
  std::size_t first = me;
  // Walks back to the button that carries WS_GROUP or to the last one before a sibling that is no
  // radio button. For A (WS_GROUP), B, C (WS_GROUP), D, a start at B goes back to A, and the loop
  // below collects A and B and stops at C.
  while (first > 0 && !(siblings[first]->GetStyle() & WS_GROUP) && radio(siblings[first - 1]))
    --first;
  for (std::size_t i = first; i < siblings.size(); ++i) {
    Button* b = radio(siblings[i]);
    if (!b || (i > first && (b->GetStyle() & WS_GROUP))) break;
    group.push_back(b);
  }
  return group;
}

int Button::GetCheck() const {
  // Check boxes come first because isChecked cannot tell the third state apart.
  auto* c = qobject_cast<QCheckBox*>(Widget());
  if (c) {
    switch (c->checkState()) {
      case Qt::Checked: return BST_CHECKED;
      case Qt::PartiallyChecked: return BST_INDETERMINATE;
      default: return BST_UNCHECKED;
    }
  }
  auto* b = qobject_cast<QAbstractButton*>(Widget());
  return b && b->isCheckable() && b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

// Setting the state from code does not emit clicked, so the parent gets no BN_CLICKED.
void Button::SetCheck(int state) {
  if (auto* c = qobject_cast<QCheckBox*>(Widget())) {
    // Qt makes a box three-state when it is given PartiallyChecked, so a two-state box gets
    // Checked instead.
    c->setCheckState(state == BST_CHECKED ? Qt::Checked
                     : state == BST_INDETERMINATE
                         ? (c->isTristate() ? Qt::PartiallyChecked : Qt::Checked)
                         : Qt::Unchecked);
    return;
  }
  if (auto* b = qobject_cast<QAbstractButton*>(Widget())) {
    if (b->isCheckable()) b->setChecked(state != BST_UNCHECKED);
  }
}

// Only the type bits change; the widget chosen in Create stays.
void Button::SetButtonStyle(unsigned type, bool redraw) {
  ModifyStyle(BS_TYPEMASK, type & BS_TYPEMASK);
  if (redraw) Invalidate(true);
}

void Button::ApplyText(const std::string& text) {
  QString t = ToQtLines(text);
  if (auto* g = qobject_cast<QGroupBox*>(Widget()))
    g->setTitle(t);
  else if (auto* b = qobject_cast<QAbstractButton*>(Widget()))
    b->setText(t);
}

void Button::ApplyStyle(std::uint32_t old) {
  Control::ApplyStyle(old);
  if (auto* p = qobject_cast<QPushButton*>(Widget())) {
    p->setDefault(GetButtonStyle() == BS_DEFPUSHBUTTON);
    p->update();
  }
}

unsigned Button::CtlColorType() const {
  switch (GetButtonStyle()) {
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON:
    case BS_OWNERDRAW: return CTLCOLOR_BTN;
    default: return CTLCOLOR_STATIC;
  }
}

LResult Button::DefWindowProc(std::uint32_t msg, WParam w, LParam l) {
  if (msg == WM_KEYDOWN && IsRadio() &&
      (w == VK_UP || w == VK_DOWN || w == VK_LEFT || w == VK_RIGHT)) {
    std::vector<Button*> group = RadioGroup();
    std::size_t n = group.size(), me = 0;
    while (me < n && group[me] != this) ++me;
    if (n > 1 && me < n) {
      bool forward = w == VK_DOWN || w == VK_RIGHT;
      // The next button that can take the focus, round the group.
      for (std::size_t step = 1; step < n; ++step) {
        // Adding n - step goes backwards without a negative unsigned value: in a group of 3, up
        // from index 0 gives (0 + 3 - 1) % 3 = 2. Disabled and hidden buttons are passed over.
        Button* b = group[(me + (forward ? step : n - step)) % n];
        if (b->IsWindowEnabled() && (b->GetStyle() & WS_VISIBLE)) {
          b->SetFocus();
          b->OnClicked();
          break;
        }
      }
    }
    // The arrow key counts as handled even when no other button could take it.
    return 0;
  }
  return Control::DefWindowProc(msg, w, l);
}

void Button::DrawItem(DrawItemStruct* dis) {
  if (Wnd* p = GetParent()) p->OnDrawItem(GetDlgCtrlID(), dis);
}

void Button::PaintOwnerDraw(QWidget* w, Dc& dc) {
  auto* b = qobject_cast<QAbstractButton*>(w);
  // The structure and the dc it points to are good only during the DrawItem call.
  DrawItemStruct dis;
  dis.CtlType = ODT_BUTTON;
  dis.CtlID = GetDlgCtrlID();
  dis.itemID = 0;
  dis.hwndItem = GetSafeHwnd();
  dis.dc = &dc;
  dis.rcItem = Rect(0, 0, w->width(), w->height());
  if (b && b->isDown()) dis.itemState |= ODS_SELECTED;
  if (!w->isEnabled()) dis.itemState |= ODS_DISABLED;
  if (w->hasFocus()) dis.itemState |= ODS_FOCUS;
  DrawItem(&dis);
}

}  // namespace fw

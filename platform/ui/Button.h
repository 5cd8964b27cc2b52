// Push buttons (default and owner-drawn), check boxes, radio buttons and group boxes.
// A run of radio buttons in tab order is one group: clicking one clears the others.
#pragma once

#include <vector>

#include "Control.h"

namespace fw {

class Button : public Control {
public:
  // The button type (BS_PUSHBUTTON, BS_DEFPUSHBUTTON, BS_OWNERDRAW, BS_AUTOCHECKBOX,
  // BS_AUTO3STATE, BS_AUTORADIOBUTTON, BS_GROUPBOX) is in the low bits of style.
  bool Create(const std::string& text, std::uint32_t style, const Rect& rect, Wnd* parent, int id);
  int GetCheck() const;  // BST_UNCHECKED, BST_CHECKED, BST_INDETERMINATE
  void SetCheck(int state);
  unsigned GetButtonStyle() const { return GetStyle() & BS_TYPEMASK; }
  void SetButtonStyle(unsigned type, bool redraw = true);
  // As a user's click: the state changes and the parent gets BN_CLICKED.
  void Click();
  bool IsRadio() const { return GetButtonStyle() == BS_AUTORADIOBUTTON; }
  // The radio buttons of this one's group, in tab order.
  std::vector<Button*> RadioGroup() const;
  // Owner-drawn buttons: the default hands the drawing to the parent (OnDrawItem).
  virtual void DrawItem(DrawItemStruct* dis);

  // For the widget's signals.
  void OnClicked();

protected:
  void ApplyText(const std::string& text) override;
  void ApplyStyle(std::uint32_t oldStyle) override;
  unsigned CtlColorType() const override;
  bool IsOwnerDraw() const override { return GetButtonStyle() == BS_OWNERDRAW; }
  void PaintOwnerDraw(QWidget* widget, Dc& dc) override;
  unsigned FocusCode(bool gained) const override { return gained ? BN_SETFOCUS : BN_KILLFOCUS; }
  // Arrow keys move through a radio group (and check the button they reach).
  LResult DefWindowProc(std::uint32_t msg, WParam wParam, LParam lParam) override;
};

}  // namespace fw

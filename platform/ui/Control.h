// The base of the controls (static texts, buttons, edits, lists, ...): a window over a Qt
// control that asks its parent for colours (OnCtlColor) before it paints, may be drawn by
// its owner, and shows what a client context drew on it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Wnd.h"

class QPaintEvent;

namespace fw {

class Control : public Wnd {
public:
  Control();
  ~Control() override;

  // Called by the control's widget when it paints; base paints the Qt control.
  void PaintControl(QWidget* widget, const std::function<void()>& base);
  // Colours from the parent (OnCtlColor) applied to the widget; called before painting.
  void ApplyCtlColor(QWidget* widget);

protected:
  // Binds a new Qt control as a child of parent and places it.
  bool CreateControl(QWidget* widget, const Rect& rect, std::uint32_t style, Wnd* parent, int id,
                     const std::string& text);
  virtual unsigned CtlColorType() const { return CTLCOLOR_STATIC; }
  virtual bool IsOwnerDraw() const { return false; }
  // Owner drawing into dc over the whole control.
  virtual void PaintOwnerDraw(QWidget* widget, Dc& dc);
  LResult DefWindowProc(std::uint32_t msg, WParam wParam, LParam lParam) override;
  // Focus notifications of this kind of control (EN_SETFOCUS, CBN_SETFOCUS, ...); 0: none.
  virtual unsigned FocusCode(bool gained) const;

private:
  struct Colors;
  std::unique_ptr<Colors> applied_;
};

// The text of a static control or button caption: "&x" marks a mnemonic, "&&" is '&'.
QString StripMnemonic(const QString& text);

}  // namespace fw

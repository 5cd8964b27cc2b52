// A form: a dialog template as the view of a document window, in a scroll area. Enter
// and Esc do not end it; the document layer calls OnInitialUpdate once it is placed.
#pragma once

#include "Dialog.h"

class QScrollArea;

namespace fw {

class FormView : public Dialog {
public:
  explicit FormView(int templateId);
  // Creates the form as a child of parent over rect.
  bool Create(Wnd* parent, const Rect& rect, int id = 0);
  // The default fills the controls from the members (UpdateData(false)).
  virtual void OnInitialUpdate();
  void ScrollToPosition(Point p);
  Point GetScrollPosition() const;
  // The size of the whole form (the template's size in pixels).
  Size GetTotalSize() const;

protected:
  void OnOK() override {}
  void OnCancel() override {}
  void ApplyStyle(std::uint32_t oldStyle) override;

private:
  QScrollArea* area_ = nullptr;
};

}  // namespace fw

// A form: a dialog template as the view of a document, in a scroll area. Enter and Esc do
// not end it; OnInitialUpdate fills the controls once the frame and document are there.
// As a view it gets OnUpdate(hint) from its document, and its commands go on to the
// document (a form is made stand-alone too: Create(parent, rect, id)).
#pragma once

#include "Dialog.h"
#include "View.h"

class QScrollArea;

namespace fw {

class FormView : public Dialog, public ViewBase {
public:
  explicit FormView(int templateId);
  ~FormView() override;
  // Creates the form as a child of parent over rect.
  bool Create(Wnd* parent, const Rect& rect, int id = 0);
  // The default fills the controls from the members (UpdateData(false)).
  void OnInitialUpdate() override;
  void ScrollToPosition(Point p);
  Point GetScrollPosition() const;
  // The size of the whole form (the template's size in pixels).
  Size GetTotalSize() const;
  // Sizes the parent frame so that the form fits exactly (shrinkOnly: only smaller).
  void ResizeParentToFit(bool shrinkOnly = true);

  Wnd* GetViewWnd() override { return this; }
  FrameWnd* GetParentFrame() const { return Wnd::GetParentFrame(); }
  bool CreateView(FrameWnd* frame, const Rect& rect, int id) override;
  LResult WindowProc(std::uint32_t msg, WParam wParam, LParam lParam) override;

protected:
  void OnOK() override {}
  void OnCancel() override {}
  void ApplyStyle(std::uint32_t oldStyle) override;
  // The form's own table, its buttons, then its document's.
  bool OnCmdMsg(int id, unsigned code, CmdUI* ui) override;

private:
  QScrollArea* area_ = nullptr;
};

}  // namespace fw

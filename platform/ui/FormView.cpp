/*
 * Shows a dialog template as a document's view inside a scroll area. Create builds the dialog's
 * widget within the area and makes the area the outer widget, so geometry and border apply to the
 * area while the form keeps its own size and scrolls. Focus and destroy messages are reported to
 * the view side, and commands the dialog does not take go on to the document.
 */
#include "FormView.h"

#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

#include "CommandIds.h"
#include "Frame.h"
#include "UiDefs.h"

namespace fw {

FormView::FormView(int templateId) : Dialog(templateId, nullptr) {}

FormView::~FormView() { ViewGone(); }

bool FormView::CreateView(FrameWnd* frame, const Rect& rect, int id) {
  return Create(frame, rect, id ? id : IDW_PANE_FIRST);
}

LResult FormView::WindowProc(std::uint32_t msg, WParam w, LParam l) {
  if (msg == WM_SETFOCUS) ViewFocused();
  if (msg == WM_DESTROY) {
    // The dialog handles the message first, so its handlers run before ViewGone.
    LResult r = Dialog::WindowProc(msg, w, l);
    ViewGone();
    return r;
  }
  return Dialog::WindowProc(msg, w, l);
}

bool FormView::OnCmdMsg(int id, unsigned code, CmdUI* ui) {
  if (Dialog::OnCmdMsg(id, code, ui)) return true;
  return RouteToDocument(id, code, ui);
}

void FormView::ResizeParentToFit(bool shrinkOnly) {
  FrameWnd* frame = GetParentFrame();
  QWidget* outer = Outer();
  if (!frame || !outer || !Widget()) return;
  // What the frame adds around the form (its bars and borders) stays as it is.
  QSize now = outer->size();
  int frameW = 2 * (area_ ? area_->frameWidth() : 0);
  // Example: a form 400 wide with a border of 1 in an area 500 wide gives 400 + 2 - 500 = -98, so
  // the frame gets 98 narrower. With shrinkOnly a positive difference becomes 0.
  int dw = Widget()->width() + frameW - now.width(),
      dh = Widget()->height() + frameW - now.height();
  if (shrinkOnly) {
    dw = std::min(dw, 0);
    dh = std::min(dh, 0);
  }
  if (dw == 0 && dh == 0) return;
  QWidget* fo = frame->Outer();
  fo->resize(std::max(1, fo->width() + dw), std::max(1, fo->height() + dh));
}

bool FormView::Create(Wnd* parent, const Rect& rect, int id) {
  if (IsCreated() || !parent || !parent->Widget()) return false;
  parent_ = parent;
  auto* area = new QScrollArea(parent->Widget());
  // The form must not be stretched to the area, or there would be nothing to scroll.
  area->setWidgetResizable(false);
  area->setFrameShape(QFrame::StyledPanel);
  area->setBackgroundRole(QPalette::Button);
  if (!BuildWindow(area)) {
    delete area;
    return false;
  }
  area->setWidget(Widget());
  // Set before the styles change, because ApplyStyle leaves the border alone while area_ is null.
  area_ = area;
  SetOuter(area);
  SetDlgCtrlID(id);
  ModifyStyle(0, WS_CHILD | WS_VISIBLE);
  ModifyStyleEx(0, WS_EX_CLIENTEDGE);
  ApplyGeometry(rect.left, rect.top, rect.Width(), rect.Height());
  area->show();
  Widget()->show();
  return true;
}

void FormView::OnInitialUpdate() { UpdateData(false); }

void FormView::ApplyStyle(std::uint32_t old) {
  Dialog::ApplyStyle(old);
  if (area_)
    area_->setFrameShape((GetExStyle() & WS_EX_CLIENTEDGE) ? QFrame::StyledPanel : QFrame::NoFrame);
}

void FormView::ScrollToPosition(Point p) {
  if (!area_) return;
  // The scroll bars clamp the values to their range, so a position outside the form ends at its
  // edge.
  area_->horizontalScrollBar()->setValue(p.x);
  area_->verticalScrollBar()->setValue(p.y);
}

Point FormView::GetScrollPosition() const {
  if (!area_) return {};
  return {area_->horizontalScrollBar()->value(), area_->verticalScrollBar()->value()};
}

Size FormView::GetTotalSize() const {
  if (!Widget()) return {};
  return {Widget()->width(), Widget()->height()};
}

}  // namespace fw

#include "FormView.h"

#include <QScrollArea>
#include <QScrollBar>

#include "UiDefs.h"

namespace fw {

FormView::FormView(int templateId) : Dialog(templateId, nullptr) {}

bool FormView::Create(Wnd* parent, const Rect& rect, int id) {
  if (IsCreated() || !parent || !parent->Widget()) return false;
  parent_ = parent;
  auto* area = new QScrollArea(parent->Widget());
  area->setWidgetResizable(false);
  area->setFrameShape(QFrame::StyledPanel);
  area->setBackgroundRole(QPalette::Button);
  if (!BuildWindow(area)) {
    delete area;
    return false;
  }
  area->setWidget(Widget());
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
  if (area_) area_->setFrameShape((GetExStyle() & WS_EX_CLIENTEDGE) ? QFrame::StyledPanel : QFrame::NoFrame);
}

void FormView::ScrollToPosition(Point p) {
  if (!area_) return;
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

/*
 * Connects windows that show a document with their frame and that document, and adds painting,
 * printing and scrolling. Focus makes a view the frame's active one, and commands its window does
 * not handle go on to the document. When a view's window is destroyed, the view leaves both frame
 * and document. The scrolling view keeps its offset in pos_, in step with two scroll bars, and
 * applies it as the drawing origin before each paint.
 */
#include "View.h"

#include <QGridLayout>
#include <QPainter>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>

#include "CommandIds.h"
#include "Dc.h"
#include "Document.h"
#include "Frame.h"

namespace fw {

// ---------------------------------------------------------------------------------------
// ViewBase

ViewBase::~ViewBase() {
  // A view that goes without its window going first (a frame deleting its views).
  if (doc_) doc_->RemoveView(this);
}

FrameWnd* ViewBase::GetParentFrame() const {
  const Wnd* w = GetViewWnd();
  return w ? w->GetParentFrame() : nullptr;
}

void ViewBase::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void ViewBase::OnUpdate(ViewBase*, LParam, void*) {
  if (Wnd* w = GetViewWnd()) w->Invalidate(true);
}

void ViewBase::OnActivateView(bool, ViewBase*, ViewBase*) {}

void ViewBase::OnPrint(Dc* dc, const Rect& page) {
  // The view's own window (a form's dialog, not the scroll area around it), laid out also
  // when it has never been shown (a document printed from the command line).
  Wnd* w = GetViewWnd();
  QWidget* widget = w ? w->Widget() : nullptr;
  QPainter* p = dc ? dc->Painter() : nullptr;
  if (!widget || !p || page.Width() <= 0) return;
  widget->ensurePolished();
  // A window that was never laid out may have no size, which would make the scale below divide by
  // zero.
  if (widget->width() <= 0 || widget->height() <= 0) widget->resize(widget->sizeHint());
  // Everything the window holds, also controls beyond a size it was never given.
  const QRect all = widget->rect() | widget->childrenRect();
  if (all.width() <= 0 || all.height() <= 0) return;
  // QRect::right() is the last pixel inside, hence the + 1: a child at x = 380, 100 wide, ends at
  // 479 and needs a width of 480.
  if (all.size() != widget->size()) widget->resize(all.right() + 1, all.bottom() + 1);
  // The smaller ratio keeps the proportions and fits both directions: a 400 x 300 window on a 2000
  // x 1200 page gets min(5, 4) = 4 and prints 1600 x 1200.
  const double scale = std::min(static_cast<double>(page.Width()) / widget->width(),
                                static_cast<double>(page.Height()) / widget->height());
  p->save();
  p->translate(page.left, page.top);
  p->scale(scale, scale);
  widget->render(p, QPoint(), QRegion(), QWidget::DrawChildren);
  p->restore();
}

bool ViewBase::RouteToDocument(int id, unsigned code, CmdUI* ui) {
  return doc_ && doc_->OnCmdMsg(id, code, ui);
}

// Clears the frame's active view before leaving the document, so the frame does not keep a pointer
// to a view that is going. It can run twice for one view, at WM_DESTROY and from ~View.
void ViewBase::ViewGone() {
  if (FrameWnd* f = GetParentFrame()) {
    if (f->GetActiveView() == this) f->SetActiveView(nullptr, false);
  }
  if (doc_) doc_->RemoveView(this);
}

void ViewBase::ViewFocused() {
  if (FrameWnd* f = GetParentFrame()) {
    // Focus returning to the view that is already active must not activate it again.
    if (f->GetActiveView() != this) f->SetActiveView(this);
  }
}

// ---------------------------------------------------------------------------------------
// View

View::View() = default;

View::~View() {
  ViewGone();
  DestroyQuietly();
}

bool View::CreateView(FrameWnd* frame, const Rect& rect, int id) {
  if (!frame || !frame->Widget()) return false;
  return Create(frame, rect, WS_CHILD | WS_VISIBLE, id ? id : IDW_PANE_FIRST);
}

void View::OnDraw(Dc*) {}

void View::OnPrepareDC(Dc*) {}

void View::OnPrint(Dc* dc, const Rect& page) {
  if (!dc) return;
  const int save = dc->SaveDC();
  // Logical units are the screen's pixels (96 to the inch).
  const int dpi = std::max(1, dc->GetDeviceCaps(LOGPIXELSX));
  dc->SetMapMode(MM_ANISOTROPIC);
  // 96 logical units cover dpi device pixels, so sizes on paper match the screen's: at 600 dpi, 48
  // units become 300 pixels, half an inch. OnPrepareDC is not called here, so a scroll offset does
  // not shift the print.
  dc->SetWindowExt(96, 96);
  dc->SetViewportExt(dpi, dpi);
  dc->SetViewportOrg(page.left, page.top);
  OnDraw(dc);
  dc->RestoreDC(save);
}

void View::OnUpdate(ViewBase*, LParam, void*) { Invalidate(true); }

void View::OnPaint() {
  PaintDc dc(this);
  // Comes before OnDraw so that a derived view can move the origin; OnDraw then draws in its own
  // coordinates, whatever the scroll position.
  OnPrepareDC(&dc);
  OnDraw(&dc);
}

LResult View::WindowProc(std::uint32_t msg, WParam w, LParam l) {
  if (msg == WM_SETFOCUS) ViewFocused();
  if (msg == WM_DESTROY) {
    // The window's own handling runs first, while the view is still attached to its frame and
    // document.
    LResult r = Wnd::WindowProc(msg, w, l);
    ViewGone();
    return r;
  }
  return Wnd::WindowProc(msg, w, l);
}

bool View::OnCmdMsg(int id, unsigned code, CmdUI* ui) {
  if (Wnd::OnCmdMsg(id, code, ui)) return true;
  return RouteToDocument(id, code, ui);
}

// ---------------------------------------------------------------------------------------
// ScrollView

ScrollView::ScrollView() = default;

ScrollView::~ScrollView() = default;

bool ScrollView::CreateView(FrameWnd* frame, const Rect& rect, int id) {
  if (!frame || !frame->Widget() || IsCreated()) return false;
  // The drawing surface beside its two scroll bars, in one container that the frame
  // places; the view's client area is the surface only.
  auto* box = new QWidget(frame->Widget());
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  hbar_ = new QScrollBar(Qt::Horizontal, box);
  vbar_ = new QScrollBar(Qt::Vertical, box);
  hbar_->hide();
  vbar_->hide();
  if (!Create(frame, Rect(0, 0, std::max(1, rect.Width()), std::max(1, rect.Height())),
              WS_CHILD | WS_VISIBLE, id ? id : IDW_PANE_FIRST)) {
    // The bars are children of box and go with it, so the pointers to them are cleared too.
    delete box;
    hbar_ = vbar_ = nullptr;
    return false;
  }
  // Create made the surface a child of the frame. Qt hides a widget when its parent changes, which
  // is why show() is called again below.
  Widget()->setParent(box);
  grid->addWidget(Widget(), 0, 0);
  grid->addWidget(vbar_, 0, 1);
  grid->addWidget(hbar_, 1, 0);
  container_ = box;
  SetOuter(box);
  box->setGeometry(rect.left, rect.top, std::max(1, rect.Width()), std::max(1, rect.Height()));
  Widget()->show();
  box->show();
  // With box as the context object, the connection ends when the container is deleted. The
  // updatingBars_ test ignores changes the view makes to the bars itself.
  QObject::connect(hbar_, &QScrollBar::valueChanged, box, [this](int v) {
    if (!updatingBars_) SetPosition(Point(v, pos_.y), true);
  });
  QObject::connect(vbar_, &QScrollBar::valueChanged, box, [this](int v) {
    if (!updatingBars_) SetPosition(Point(pos_.x, v), true);
  });
  return true;
}

void ScrollView::SetScrollSizes(int, Size total, Size page, Size line) {
  total_ = Size(std::max(0, total.cx), std::max(0, total.cy));
  // By default a page is a tenth of the total and a line a tenth of a page: a total of 2000 gives
  // 200 and 20.
  page_ = page == kDefaultScrollSize ? Size(total_.cx / 10, total_.cy / 10) : page;
  line_ = line == kDefaultScrollSize ? Size(page_.cx / 10, page_.cy / 10) : line;
  UpdateBars();
}

void ScrollView::UpdateBars() {
  // Showing or hiding a bar can resize the surface and bring WM_SIZE back here; the flag stops
  // that recursion.
  if (!Widget() || !hbar_ || !vbar_ || updatingBars_) return;
  updatingBars_ = true;
  // Showing one bar takes room from the other direction; two rounds settle it.
  for (int round = 0; round < 2; ++round) {
    QSize area = container_ ? container_->size() : Widget()->size();
    int w = area.width() - (vbar_->isVisibleTo(container_) ? vbar_->sizeHint().width() : 0);
    int h = area.height() - (hbar_->isVisibleTo(container_) ? hbar_->sizeHint().height() : 0);
    // Example with 15-pixel bars, both hidden at first: an area of 200 x 200 and a total of 195 x
    // 300 need only the vertical bar in round one. That leaves a width of 185, so round two shows
    // the horizontal bar as well.
    bool needH = total_.cx > w, needV = total_.cy > h;
    hbar_->setVisible(needH);
    vbar_->setVisible(needV);
  }
  QSize client = Widget()->size();
  QSize area = container_ ? container_->size() : client;
  int cw = area.width() - (vbar_->isVisibleTo(container_) ? vbar_->sizeHint().width() : 0);
  int ch = area.height() - (hbar_->isVisibleTo(container_) ? hbar_->sizeHint().height() : 0);
  // The range ends where the last part of the content meets the edge: a total of 300 with 185
  // visible gives 0 to 115.
  hbar_->setRange(0, std::max(0, total_.cx - cw));
  vbar_->setRange(0, std::max(0, total_.cy - ch));
  hbar_->setPageStep(std::max(1, page_.cx > 0 ? page_.cx : cw));
  vbar_->setPageStep(std::max(1, page_.cy > 0 ? page_.cy : ch));
  hbar_->setSingleStep(std::max(1, line_.cx));
  vbar_->setSingleStep(std::max(1, line_.cy));
  updatingBars_ = false;
  // A smaller range may leave pos_ beyond its end, and the bars' own signals were ignored above,
  // so the position is corrected here.
  Point p(std::clamp(pos_.x, 0, hbar_->maximum()), std::clamp(pos_.y, 0, vbar_->maximum()));
  if (!(p == pos_)) SetPosition(p, false);
  updatingBars_ = true;
  hbar_->setValue(pos_.x);
  vbar_->setValue(pos_.y);
  updatingBars_ = false;
}

void ScrollView::SetPosition(Point p, bool fromBar) {
  if (hbar_ && vbar_) {
    p.x = std::clamp(p.x, 0, std::max(0, hbar_->maximum()));
    p.y = std::clamp(p.y, 0, std::max(0, vbar_->maximum()));
  }
  if (p == pos_) return;
  pos_ = p;
  if (!fromBar && hbar_ && vbar_) {
    // UpdateBars may already hold the flag, so the former value is put back rather than false.
    bool was = updatingBars_;
    updatingBars_ = true;
    hbar_->setValue(p.x);
    vbar_->setValue(p.y);
    updatingBars_ = was;
  }
  Invalidate(true);
}

void ScrollView::ScrollToPosition(Point p) { SetPosition(p, false); }

void ScrollView::OnPrepareDC(Dc* dc) {
  // With pos_.y = 100, content at y = 150 appears at 50 in the client area.
  if (dc) dc->SetViewportOrg(-pos_.x, -pos_.y);
}

LResult ScrollView::WindowProc(std::uint32_t msg, WParam w, LParam l) {
  LResult r = View::WindowProc(msg, w, l);
  if (msg == WM_SIZE) UpdateBars();
  if (msg == WM_MOUSEWHEEL && vbar_ && vbar_->isVisible() && r == 0) {
    // Left to the default: three lines per notch.
    auto delta = static_cast<short>(HiWord(static_cast<unsigned long>(w)));
    int step = std::max(1, vbar_->singleStep()) * 3;
    // A wheel turn away from the user gives a positive delta and moves up: with a line of 20, one
    // notch of 120 takes y from 200 to 140. SetPosition keeps the result within the bar's range.
    SetPosition(Point(pos_.x, pos_.y - delta / 120 * step), false);
    return 1;
  }
  return r;
}

}  // namespace fw

/*
 * Draws a rectangle with handles, finds the part under a point and drags it. HandleRect places the
 * handles for both Draw and HitTest, so what is seen is what can be grabbed. Track passes the part
 * hit to a TrackFilter, which runs a nested event loop on the window's widget, gets each new
 * rectangle from DraggedRect and shows it with DrawTrackerRect. m_rect receives the result only
 * after that loop has ended.
 */
#include "RectTracker.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <algorithm>

#include "Cursor.h"
#include "Dc.h"
#include "Gdi.h"
#include "Wnd.h"

namespace fw {

namespace {

Rect Normalized(Rect r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

// Holds the drag: mouse moves and the release come here instead of to the window.
class TrackFilter : public QObject {
public:
  TrackFilter(RectTracker& t, Wnd* wnd, int hit, Point from, bool invert)
      : t_(t),
        wnd_(wnd),
        hit_(hit),
        from_(from),
        invert_(invert),
        start_(t.m_rect),
        shown_(t.m_rect) {}

  // The first mark has to be drawn before any move, since Move begins by drawing shown_ again to
  // erase it; the last one is erased after the loop. The widget may be destroyed while the loop
  // runs, hence the guard around the cleanup.
  bool Run() {
    QWidget* w = wnd_->Widget();
    {
      ClientDc dc(wnd_);
      t_.DrawTrackerRect(shown_, wnd_, &dc);
    }
    w->installEventFilter(this);
    QPointer<QWidget> guard(w);
    wnd_->SetCapture();
    loop_.exec();
    if (guard) {
      guard->removeEventFilter(this);
      if (Wnd::GetCapture() == wnd_) Wnd::ReleaseCapture();
      ClientDc dc(wnd_);
      t_.DrawTrackerRect(shown_, wnd_, &dc);
    }
    // done_ is set only by releasing the left button, so leaving the loop by Esc or by hiding the
    // window restores the start.
    if (!done_ || !moved_) {
      t_.m_rect = start_;
      return false;
    }
    t_.m_rect = shown_;
    return !(shown_ == start_);
  }

protected:
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseMove: {
        const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
        Move({p.x(), p.y()});
        return true;
      }
      case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
          const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
          // The release may come at a point for which no move was reported.
          Move({p.x(), p.y()});
          done_ = true;
          loop_.quit();
        }
        return true;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: return true;
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) loop_.quit();
        return true;
      case QEvent::Hide:
      case QEvent::FocusOut:
        if (e->type() == QEvent::Hide) loop_.quit();
        return false;
      default: return false;
    }
  }

private:
  void Move(Point p) {
    // Worked out from the start of the drag, not from shown_, so an edge held at the least size
    // follows again correctly when the mouse comes back.
    const Rect next = t_.DraggedRect(hit_, start_, from_, p, invert_);
    if (next == shown_) return;
    // The rectangle can change without the mouse moving: one 2 wide with a least width of 4 grows
    // as soon as its side handle is clicked. moved_ then stays false and Run puts the start back.
    if (!(p.x == from_.x && p.y == from_.y)) moved_ = true;
    ClientDc dc(wnd_);
    t_.DrawTrackerRect(shown_, wnd_, &dc);
    shown_ = next;
    t_.DrawTrackerRect(shown_, wnd_, &dc);
  }

  RectTracker& t_;
  Wnd* wnd_;
  int hit_;
  Point from_;
  bool invert_;
  Rect start_, shown_;
  bool done_ = false, moved_ = false;
  QEventLoop loop_;
};

}  // namespace

// For a rectangle 10,10 to 50,30 and size 6, the outside top left handle is 4,4 to 10,10 and the
// inside one 10,10 to 16,16; the top handle starts at x (60 - 6) / 2 = 27 either way. Other hits,
// the middle included, give an empty rectangle.
Rect RectTracker::HandleRect(int hit) const {
  const Rect r = Normalized(m_rect);
  const int s = m_nHandleSize;
  // Outside handles lie just outside the outline, inside ones just within it.
  const bool out = (m_nStyle & resizeOutside) != 0;
  const int l = out ? r.left - s : r.left, t = out ? r.top - s : r.top;
  const int rr = out ? r.right : r.right - s, b = out ? r.bottom : r.bottom - s;
  const int mx = (r.left + r.right - s) / 2, my = (r.top + r.bottom - s) / 2;
  switch (hit) {
    case hitTopLeft: return Rect(l, t, l + s, t + s);
    case hitTopRight: return Rect(rr, t, rr + s, t + s);
    case hitBottomRight: return Rect(rr, b, rr + s, b + s);
    case hitBottomLeft: return Rect(l, b, l + s, b + s);
    case hitTop: return Rect(mx, t, mx + s, t + s);
    case hitRight: return Rect(rr, my, rr + s, my + s);
    case hitBottom: return Rect(mx, b, mx + s, b + s);
    case hitLeft: return Rect(l, my, l + s, my + s);
    default: return Rect();
  }
}

void RectTracker::GetTrueRect(Rect* rect) const {
  Rect r = Normalized(m_rect);
  if (m_nStyle & resizeOutside) r.InflateRect(m_nHandleSize, m_nHandleSize);
  *rect = r;
}

void RectTracker::Draw(Dc* dc) const {
  if (!dc || m_rect.IsRectEmpty()) return;
  const Rect r = Normalized(m_rect);
  if (m_nStyle & (solidLine | dottedLine)) {
    const Pen old =
        dc->SelectObject(Pen((m_nStyle & dottedLine) ? PS_DOT : PS_SOLID, 1, RGB(0, 0, 0)));
    const Brush oldBrush = dc->SelectObject(Brush::Null());
    // Rectangle leaves out the right and bottom edge it is given, so the + 1 puts the lines on
    // r.right and r.bottom.
    dc->Rectangle(r.left, r.top, r.right + 1, r.bottom + 1);
    dc->SelectObject(oldBrush);
    dc->SelectObject(old);
  }
  if (m_nStyle & (resizeInside | resizeOutside))
    for (int h = hitTopLeft; h <= hitLeft; ++h) dc->FillSolidRect(HandleRect(h), RGB(0, 0, 0));
}

int RectTracker::HitTest(Point p) const {
  if (m_rect.IsRectEmpty()) return hitNothing;
  // Handles come before the interior, which inside handles overlap, and corners before sides, so a
  // corner wins where handles of a small rectangle overlap.
  if (m_nStyle & (resizeInside | resizeOutside))
    for (int h = hitTopLeft; h <= hitLeft; ++h)
      if (HandleRect(h).PtInRect(p)) return h;
  Rect r = Normalized(m_rect);
  // Widened by one so that the right and bottom lines drawn by Draw count as part of the
  // rectangle.
  r.right += 1;
  r.bottom += 1;
  return r.PtInRect(p) ? hitMiddle : hitNothing;
}

bool RectTracker::SetCursor(Wnd*, Point p) const {
  // Indexed by the hit value, so the order must follow TrackerHit from hitTopLeft to hitMiddle.
  static const int kCursors[] = {IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZENS,
                                 IDC_SIZEWE,   IDC_SIZENS,   IDC_SIZEWE,   IDC_SIZEALL};
  const int hit = HitTest(p);
  if (hit < 0) return false;
  fw::SetCursor(LoadCursor(kCursors[hit]));
  return true;
}

Rect RectTracker::DraggedRect(int hit, const Rect& start, Point from, Point now,
                              bool allowInvert) const {
  const int dx = now.x - from.x, dy = now.y - from.y;
  Rect r = start;
  if (hit == hitMiddle) {
    r.OffsetRect(dx, dy);
    return r;
  }
  const bool left = hit == hitTopLeft || hit == hitBottomLeft || hit == hitLeft;
  const bool right = hit == hitTopRight || hit == hitBottomRight || hit == hitRight;
  const bool top = hit == hitTopLeft || hit == hitTopRight || hit == hitTop;
  const bool bottom = hit == hitBottomLeft || hit == hitBottomRight || hit == hitBottom;
  if (left) r.left += dx;
  if (right) r.right += dx;
  if (top) r.top += dy;
  if (bottom) r.bottom += dy;
  // With 10..50 across and a least width of 4, dragging the left edge by 60 gives 70, held at 50 -
  // 4 = 46. With inversion allowed it stays 70, beyond the right edge, and the drawing code swaps
  // the sides.
  if (!allowInvert) {
    // The dragged edge stops where the rectangle would become smaller than the least size.
    if (left) r.left = std::min(r.left, r.right - m_sizeMin.cx);
    if (right) r.right = std::max(r.right, r.left + m_sizeMin.cx);
    if (top) r.top = std::min(r.top, r.bottom - m_sizeMin.cy);
    if (bottom) r.bottom = std::max(r.bottom, r.top + m_sizeMin.cy);
  }
  return r;
}

// Returns only when the drag is over; other events of the program are handled meanwhile, so the
// tracker and the window must outlive the call.
bool RectTracker::Track(Wnd* wnd, Point point, bool allowInvert) {
  if (!wnd || !wnd->Widget()) return false;
  const int hit = HitTest(point);
  if (hit < 0) return false;
  TrackFilter filter(*this, wnd, hit, point, allowInvert);
  return filter.Run();
}

void RectTracker::DrawTrackerRect(const Rect& rect, Wnd*, Dc* dc) {
  if (!dc) return;
  const Rect r = Normalized(rect);
  // With a black pen this mode inverts the pixels under the line, so the same call again restores
  // them. An override must cancel itself out in the same way, because the drag erases by drawing
  // twice.
  const int oldRop = dc->SetROP2(R2_NOTXORPEN);
  const int oldBk = dc->SetBkMode(TRANSPARENT);
  const Pen old = dc->SelectObject(Pen(PS_DOT, 1, RGB(0, 0, 0)));
  const Brush oldBrush = dc->SelectObject(Brush::Null());
  dc->Rectangle(r.left, r.top, r.right + 1, r.bottom + 1);
  dc->SelectObject(oldBrush);
  dc->SelectObject(old);
  dc->SetBkMode(oldBk);
  dc->SetROP2(oldRop);
}

}  // namespace fw

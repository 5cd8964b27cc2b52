/*
 * Turns cursor ids into Qt cursors, standard shapes first and then images from the program's
 * resources, and puts them on the widget of the current mouse window. An id that is not found, or
 * whose image does not decode, gives a default Cursor. The wait cursor is separate: it goes onto
 * Qt's application-wide override stack and hides what SetCursor chose.
 */
#include "Cursor.h"

#include <QApplication>
#include <QPixmap>
#include <QWidget>

#include "Resources.h"
#include "Wnd.h"

namespace fw {

Cursor LoadCursor(int id) {
  switch (id) {
    case IDC_ARROW: return Cursor(QCursor(Qt::ArrowCursor));
    case IDC_IBEAM: return Cursor(QCursor(Qt::IBeamCursor));
    case IDC_WAIT: return Cursor(QCursor(Qt::WaitCursor));
    case IDC_CROSS: return Cursor(QCursor(Qt::CrossCursor));
    case IDC_SIZENWSE: return Cursor(QCursor(Qt::SizeFDiagCursor));
    case IDC_SIZENESW: return Cursor(QCursor(Qt::SizeBDiagCursor));
    case IDC_SIZEWE: return Cursor(QCursor(Qt::SizeHorCursor));
    case IDC_SIZENS: return Cursor(QCursor(Qt::SizeVerCursor));
    case IDC_SIZEALL: return Cursor(QCursor(Qt::SizeAllCursor));
    case IDC_NO: return Cursor(QCursor(Qt::ForbiddenCursor));
    case IDC_HAND: return Cursor(QCursor(Qt::PointingHandCursor));
    default: break;
  }
  const res::Blob* b = FindBlob(res::BlobKind::Cursor, id);
  if (!b) return Cursor();
  QImage img = QImage::fromData(b->data, static_cast<int>(b->size));
  if (img.isNull()) return Cursor();
  return Cursor(QCursor(QPixmap::fromImage(img), b->hotX, b->hotY));
}

Cursor SetCursor(const Cursor& cursor) {
  Wnd* w = Wnd::MouseWnd();
  if (!w || !w->Widget()) return Cursor();
  Cursor old(w->Widget()->cursor());
  w->Widget()->setCursor(cursor.ToQt());
  return old;
}

WaitCursor::WaitCursor() { Restore(); }

WaitCursor::~WaitCursor() {
  if (active_ && QApplication::instance()) QApplication::restoreOverrideCursor();
}

void WaitCursor::Restore() {
  // Qt stacks override cursors, so each push needs its own pop. active_ keeps an object to one
  // push, which its destructor takes back.
  if (active_ || !QApplication::instance()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  active_ = true;
}

}  // namespace fw

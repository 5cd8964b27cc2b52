/*
 * Puts a Win32-style window object on top of a Qt widget. Qt events are packed into numbered
 * messages and go through WindowProc to a mapped handler, a virtual method or the default
 * handling; input passes the pre-translate chain first, and defaultAsked_ carries back whether Qt
 * should still process the event. Binding ties object, widget and handle together through global
 * maps and a shared cell, and WidgetGone undoes those ties. Self-drawn windows collect an invalid
 * region, draw it into a backing image on WM_PAINT and copy that to the screen. A handler may
 * destroy the window it runs in, which is why widget_ is tested again after many dispatches.
 */
#include "Wnd.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "Dc.h"
#include "Idle.h"
#include "KeyLocks.h"
#include "Log.h"
#include "QtText.h"
#include "Resources.h"
#include "UiThread.h"
#include "WndWidget.h"

namespace fw {

namespace {

// Handle -> object, for FromHandle; widget -> object, for the event bridge.
std::mutex gMapMutex;
// Guarded by gMapMutex, unlike the two maps below, so a handle can be looked up from other
// threads. The lock covers the lookup alone: it does not keep the object alive that FromHandle
// returns.
std::unordered_map<Hwnd, Wnd*> gByHandle;
// Holds just the widgets bound to an object. Plain Qt helpers such as viewports and containers
// have no entry, and the parent searches walk past them.
std::unordered_map<const QWidget*, Wnd*> gByWidget;  // GUI thread only
// Needed because such a form is not a direct Qt child of its dialog: GetDlgItem meets the scroll
// area first and finds the form through this map.
std::unordered_map<const QWidget*, Wnd*> gByOuter;   // scroll areas around forms

// The window of the last SetCapture. WidgetGone clears it when that window goes, so that it does
// not point to an object without a widget.
Wnd* gCapture = nullptr;
// The window whose mouse message is being dispatched. TranslateEvent saves and restores it around
// the dispatch, so a nested mouse event leaves the outer one's value in place.
Wnd* gMouseWnd = nullptr;

// Empty objects that exist for their distinct addresses, which become the two special values
// wndTop and wndTopMost.
struct TopMarker {};
TopMarker gTop, gTopMost;

// Rect's right and bottom lie just outside the area, while QRect's right() is left + width - 1.
// Both conversions therefore go through width and height: a Rect from 10 to 30 becomes a QRect at
// 10 with width 20, and comes back as 10 to 30.
QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }
Rect FromQRect(const QRect& r) { return Rect(r.x(), r.y(), r.x() + r.width(), r.y() + r.height()); }

// Makes m the current message for one WindowProc call and puts the former one back at the end, so
// that Default() still passes on the outer message after a nested call. The slot is a member of
// the Wnd, and the destructor writes to it: the Wnd object has to outlive its own WindowProc call.
struct CurrentMessage {
  CurrentMessage(const Msg*& slot, const Msg* m) : slot_(slot), saved_(slot) { slot_ = m; }
  ~CurrentMessage() { slot_ = saved_; }
  const Msg*& slot_;
  const Msg* saved_;
};

// The buttons are those held after the event, as Qt reports them: on a release the released
// button's bit is already missing. A move with the left button and Shift down gives MK_LBUTTON |
// MK_SHIFT.
WParam MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  WParam f = 0;
  if (buttons & Qt::LeftButton) f |= MK_LBUTTON;
  if (buttons & Qt::RightButton) f |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) f |= MK_MBUTTON;
  if (mods & Qt::ShiftModifier) f |= MK_SHIFT;
  if (mods & Qt::ControlModifier) f |= MK_CONTROL;
  return f;
}

Point CursorNow() {
  QPoint p = QCursor::pos();
  return {p.x(), p.y()};
}

// The cursor position of the last input message: what the messages handled after it
// carry. Asking the window system (a round trip to the X server) for every timer tick
// and paint would cost more than the tick's own work.
thread_local Point gInputCursor;

}  // namespace

// These are addresses to compare with, not windows. SetWindowPos tests for both before it calls
// anything on its "after" argument; a method called through them would read memory that is no Wnd.
Wnd* const wndTop = reinterpret_cast<Wnd*>(&gTop);
Wnd* const wndTopMost = reinterpret_cast<Wnd*>(&gTopMost);

// ---------------------------------------------------------------------------------------
// Creation and destruction

Wnd::Wnd() : invalid_(new QRegion), painting_(new QRegion) {}

// Sends no WM_DESTROY, because the derived part of the object is already gone here: whoever needs
// OnDestroy calls DestroyWindow first. The cell is emptied before anything else, so that a message
// or timer tick still under way finds no object. A widget that was merely attached stays alive.
Wnd::~Wnd() {
  if (cell_) *cell_ = nullptr;
  if (widget_) {
    // Taken before WidgetGone, which clears both members. The guarded pointer turns null by itself
    // if the widget is deleted in between.
    QPointer<QWidget> w = outer_ ? outer_ : widget_;
    WidgetGone();
    if (ownsWidget_ && w) {
      w->hide();
      // The widget may be in the middle of one of its own events.
      if (QCoreApplication::instance())
        w->deleteLater();
      else
        delete w;
    }
  } else if (hwnd_) {
    DestroyWindowHandle(hwnd_);
  }
}

// The callback holds the shared cell and not the object. Once the cell is emptied, a late message
// is answered with 0, and SubclassDlgItem redirects the handle by writing another address into it.
// After a failure here the callers run WidgetGone, which also drops the cell.
bool Wnd::CreateHandle(const WindowInfo& info) {
  if (!AttachThreadQueue()) {
    LogLine("ui: no event loop for windows on this thread");
    return false;
  }
  cell_ = std::make_shared<Wnd*>(this);
  std::shared_ptr<Wnd*> cell = cell_;
  std::string reason;
  hwnd_ = CreateWindowHandle(
      [cell](std::uint32_t msg, WParam w, LParam l) -> LResult {
        Wnd* wnd = *cell;
        return wnd ? wnd->WindowProc(msg, w, l) : 0;
      },
      info, &reason);
  if (!hwnd_) {
    LogLine("ui: no window handle: %s", reason.c_str());
    return false;
  }
  std::lock_guard<std::mutex> lock(gMapMutex);
  gByHandle[hwnd_] = this;
  return true;
}

// Enters the widget in the map, then listens to its events and its deletion. With owns set,
// destroying this object also deletes the widget; otherwise its deletion is left to others,
// usually its Qt parent.
void Wnd::BindWidget(QWidget* widget, bool owns) {
  widget_ = widget;
  guard_ = widget;
  ownsWidget_ = owns;
  gByWidget[widget] = this;
  widget->installEventFilter(EventBridge::Instance());
  // In a scroll area the mouse events arrive at the viewport, a widget of its own, so it needs the
  // filter as well. TranslateEvent maps their positions back to the bound widget.
  if (auto* sa = qobject_cast<QAbstractScrollArea*>(widget))
    sa->viewport()->installEventFilter(EventBridge::Instance());
  // Looks the object up again instead of capturing this: after SubclassDlgItem the widget belongs
  // to another object, and after WidgetGone to none. The pointer serves just as a key here.
  QObject::connect(widget, &QObject::destroyed, [widget] {
    auto it = gByWidget.find(widget);
    if (it != gByWidget.end()) it->second->WidgetGone();
  });
}

// Order matters: the widget is bound, then gets its handle and geometry, then WM_CREATE is sent,
// and it is shown last, so that OnCreate has run before the window appears. A child style needs a
// parent that has a widget. An answer of -1 to WM_CREATE destroys the window again and makes
// Create return false.
bool Wnd::Create(Wnd* parent, const Rect& rect, std::uint32_t style, int id, const WindowInfo& info,
                 const std::string& title) {
  if (widget_) return false;
  bool top = !(style & WS_CHILD);
  QWidget* pw = parent ? parent->Widget() : nullptr;
  if (!top && !pw) {
    LogLine("ui: a child window needs a parent");
    return false;
  }
  style_ = style;
  id_ = id;
  drawsItself_ = true;
  Qt::WindowFlags flags = top ? Qt::Window : Qt::Widget;
  // A caption needs both of its bits: a pop-up with a border alone (WS_BORDER is one of
  // them) has no title bar.
  if (top && (style & WS_POPUP) && (style & WS_CAPTION) != WS_CAPTION)
    flags |= Qt::FramelessWindowHint;
  // A top-level window gets the parent's outermost window as its Qt parent, so Qt deletes it along
  // with that one; a child sits directly in the parent's widget.
  auto* w = new WndWidget(top ? (pw ? pw->window() : nullptr) : pw, flags);
  if (!top) w->setFocusPolicy(Qt::ClickFocus);
  BindWidget(w, true);
  WindowInfo wi = info;
  if (!top) wi.reachable = false;
  if (wi.title.empty()) wi.title = title;
  if (!CreateHandle(wi)) {
    WidgetGone();
    delete w;
    return false;
  }
  text_ = title;
  if (top) {
    w->setWindowTitle(ToQt(title));
    w->move(rect.left, rect.top);
    w->resize(std::max(1, rect.Width()), std::max(1, rect.Height()));
  } else {
    w->setGeometry(ToQRect(rect));
  }
  if (style & WS_DISABLED) w->setEnabled(false);
  if (WindowProc(WM_CREATE, 0, 0) == -1) {
    DestroyNow(true);
    return false;
  }
  // The WM_CREATE handler may have destroyed the window without answering -1. Then there is
  // nothing to show, and Create reports failure.
  if (widget_) w->setVisible((style & WS_VISIBLE) != 0);
  return widget_ != nullptr;
}

// Gives an existing Qt widget this object and a handle. The widget's geometry and visibility stay
// as they are and no WM_CREATE is sent. On failure the widget is left to the caller, even when
// owns is true.
bool Wnd::Attach(QWidget* widget, int id, std::uint32_t style, bool owns, const WindowInfo& info) {
  if (widget_ || !widget) return false;
  id_ = id;
  style_ = style;
  BindWidget(widget, owns);
  WindowInfo wi = info;
  if (!widget->isWindow()) wi.reachable = false;
  if (!CreateHandle(wi)) {
    WidgetGone();
    return false;
  }
  return true;
}

// Puts this object in the place of the one behind a dialog control, while widget, handle, style,
// text and running timers carry on. Handlers mapped on the old object are not taken over. Fails if
// the parent has no such control or this object already has a widget.
bool Wnd::SubclassDlgItem(int id, Wnd* parent) {
  if (!parent || widget_) return false;
  Wnd* old = parent->GetDlgItem(id);
  if (!old) return false;
  if (old == this) return true;
  // Take over the widget and the handle; the old object is left empty.
  QWidget* w = old->widget_;
  widget_ = w;
  guard_ = w;
  // The control belongs to the dialog: deleting this object must not take it away.
  ownsWidget_ = false;
  hwnd_ = old->hwnd_;
  cell_ = old->cell_;
  *cell_ = this;
  id_ = old->id_;
  style_ = old->style_;
  exStyle_ = old->exStyle_;
  text_ = old->text_;
  drawsItself_ = old->drawsItself_;
  backing_ = std::move(old->backing_);
  timers_ = std::move(old->timers_);
  old->timers_.clear();
  old->widget_ = nullptr;
  old->guard_ = nullptr;
  old->hwnd_ = 0;
  // The cell is shared and now names this object. If the old object kept hold of it, its
  // destructor would write null there and the handle and timers would go dead.
  old->cell_.reset();
  gByWidget[w] = this;
  {
    std::lock_guard<std::mutex> lock(gMapMutex);
    gByHandle[hwnd_] = this;
  }
  // Timer lambdas reach the object through the cell, so they follow.
  return true;
}

// Tells the window first and its children afterwards, while the widgets still exist, so a handler
// can read its controls one last time. The children are collected before any is told, since a
// handler may change the child list; those already being destroyed are passed over.
void Wnd::SendDestroy() {
  if (!widget_) return;
  WindowProc(WM_DESTROY, 0, 0);
  if (!widget_) return;
  // Children after their parent, in creation order.
  std::vector<Wnd*> children;
  for (QObject* o : widget_->children()) {
    if (auto* cw = qobject_cast<QWidget*>(o)) {
      if (Wnd* c = FromWidget(cw)) children.push_back(c);
    }
  }
  for (Wnd* c : children) {
    if (c->widget_ && !c->destroying_) {
      c->destroying_ = true;
      c->SendDestroy();
    }
  }
}

// Sends WM_DESTROY if asked, then cuts the objects of the descendants loose, then this one, and
// deletes the widget last if it is owned. While destroying_ is set, DestroyWindow refuses a second
// call and TranslateEvent ignores Qt events, so the hide below sends no message.
void Wnd::DestroyNow(bool dispatch) {
  if (!widget_) return;
  destroying_ = true;
  if (dispatch) SendDestroy();
  QWidget* w = widget_;
  QWidget* outer = outer_;  // a scroll area owns the form inside it
  bool owns = ownsWidget_;
  // Unbind the children now, so that nothing reaches them through the layer.
  std::vector<Wnd*> all;
  // Unlike the child list in SendDestroy, this search goes down through all levels, so it also
  // reaches objects that sit below plain Qt containers.
  for (QWidget* cw : w->findChildren<QWidget*>()) {
    if (Wnd* c = FromWidget(cw)) all.push_back(c);
  }
  for (Wnd* c : all) c->WidgetGone();
  WidgetGone();
  if (owns) {
    QWidget* top = outer ? outer : w;
    top->hide();
    // Deleted from the event loop and not at once, because a close button or key handler may have
    // led here from one of the widget's own events.
    top->deleteLater();
  }
  destroying_ = false;
}

bool Wnd::DestroyWindow() {
  if (!widget_ || destroying_) return false;
  DestroyNow(true);
  return true;
}

// Cuts every tie between object and widget but deletes no widget, and may run twice: the second
// time it finds everything empty. It also runs while Qt is deleting the widget, so it uses the
// pointer as a map key and nothing more. The timers are Qt children of the widget and are deleted
// with it; here they are just stopped.
void Wnd::WidgetGone() {
  if (widget_) {
    gByWidget.erase(widget_);
    for (auto& [id, t] : timers_) {
      (void)id;
      if (t) t->stop();
    }
  }
  timers_.clear();
  widget_ = nullptr;
  guard_ = nullptr;
  if (outer_) gByOuter.erase(outer_);
  outer_ = nullptr;
  backing_.reset();
  if (gCapture == this) gCapture = nullptr;
  if (gMouseWnd == this) gMouseWnd = nullptr;
  // The map entry goes before the handle, so that FromHandle does not return this object for a
  // handle that is already destroyed.
  if (hwnd_) {
    {
      std::lock_guard<std::mutex> lock(gMapMutex);
      gByHandle.erase(hwnd_);
    }
    DestroyWindowHandle(hwnd_);
    hwnd_ = 0;
  }
  if (cell_) *cell_ = nullptr;
  cell_.reset();
}

// The widget that stands for the window in its surroundings: the scroll area around a form or an
// MDI sub-window, otherwise the bound widget itself. Placing, showing and finding the parent go
// through it; drawing and client coordinates use widget_.
QWidget* Wnd::Outer() const { return outer_ ? outer_ : widget_; }

void Wnd::SetOuter(QWidget* outer) {
  if (outer_) gByOuter.erase(outer_);
  outer_ = outer;
  if (outer) gByOuter[outer] = this;
}

Wnd* Wnd::FromHandle(Hwnd hwnd) {
  std::lock_guard<std::mutex> lock(gMapMutex);
  auto it = gByHandle.find(hwnd);
  return it == gByHandle.end() ? nullptr : it->second;
}

Wnd* Wnd::FromWidget(const QWidget* widget) {
  auto it = gByWidget.find(widget);
  return it == gByWidget.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------------------
// Messages

bool Wnd::PostMessage(std::uint32_t msg, WParam wParam, LParam lParam) {
  return hwnd_ && fw::PostMessage(hwnd_, msg, wParam, lParam);
}

// Goes through the handle, where NotifyParent and SendCommand call WindowProc directly. Without a
// handle the answer is 0, which a caller cannot tell from a handler's own 0.
LResult Wnd::SendMessage(std::uint32_t msg, WParam wParam, LParam lParam) {
  if (!hwnd_) return 0;
  LResult r = 0;
  fw::SendMessage(hwnd_, msg, wParam, lParam, &r);
  return r;
}

// Runs the command before it returns. The zero lParam marks it as coming from no control, so with
// code 0 or 1 OnCommand first checks whether the command is enabled.
void Wnd::SendCommand(int id, unsigned code) {
  WindowProc(WM_COMMAND, MakeLong(static_cast<unsigned>(id), code), 0);
}

// Passes the address of fn in the message, which relies on the send returning only after the
// handler has run: fn belongs to the caller. The invoke branch of DefWindowProc answers 1, an
// emptied cell answers 0, so true means that the branch was reached.
bool Wnd::RunOnWindowThread(const std::function<void()>& fn) {
  if (!hwnd_) return false;
  LResult r = 0;
  if (!fw::SendMessage(hwnd_, WM_FW_INVOKE, 0, reinterpret_cast<LParam>(&fn), &r)) return false;
  return r == 1;
}

// A mapped handler takes the place of the virtual method for that message, because WindowProc
// looks here first. It gets the standard processing by calling Default(). Mapping a message again
// replaces the handler.
void Wnd::MapMessage(std::uint32_t msg, MessageHandler handler) {
  messageMap_[msg] = std::move(handler);
}

// A later handler for the same notice replaces the earlier one.
void Wnd::MapNotify(int id, int code, std::function<void(NmHdr*, LResult*)> handler) {
  for (auto& e : notifyMap_) {
    if (e.id == id && e.code == code) {
      e.fn = std::move(handler);
      return;
    }
  }
  notifyMap_.push_back({id, code, std::move(handler)});
}

// Tries the mapped handler, then the virtual method with its parameters unpacked, then
// DefWindowProc; the result is the answer to the message. Direct calls are common in this layer,
// so it can be entered again while an outer message is still being handled.
LResult Wnd::WindowProc(std::uint32_t msg, WParam w, LParam l) {
  Msg m{hwnd_, msg, w, l, gInputCursor};
  CurrentMessage scope(current_, &m);
  // Goes round the message map, so that a mapped handler cannot swallow a call meant for this
  // window's thread.
  if (msg == WM_FW_INVOKE) return DefWindowProc(msg, w, l);
  auto it = messageMap_.find(msg);
  if (it != messageMap_.end()) {
    MessageHandler h = it->second;  // the handler may change the map
    return h(w, l);
  }
  // Unpacked for every message but meaningful just for those that carry a point in lParam; the
  // others ignore it.
  Point pt(GetXLParam(l), GetYLParam(l));
  auto flags = static_cast<unsigned>(w);
  switch (msg) {
    case WM_COMMAND:
      if (OnCommand(w, l)) return 0;
      return DefWindowProc(msg, w, l);
    case WM_NOTIFY: {
      LResult r = 0;
      if (OnNotify(w, l, &r)) return r;
      return DefWindowProc(msg, w, l);
    }
    case WM_CREATE: return OnCreate();
    case WM_DESTROY: OnDestroy(); return 0;
    case WM_CLOSE: OnClose(); return 0;
    case WM_PAINT: OnPaint(); return 0;
    case WM_ERASEBKGND: return OnEraseBkgnd(reinterpret_cast<Dc*>(w)) ? 1 : 0;
    case WM_SIZE:
      OnSize(flags, static_cast<int>(LoWord(static_cast<unsigned long>(l))),
             static_cast<int>(HiWord(static_cast<unsigned long>(l))));
      return 0;
    case WM_MOVE: OnMove(pt.x, pt.y); return 0;
    case WM_SHOWWINDOW: OnShowWindow(w != 0); return 0;
    case WM_TIMER: OnTimer(static_cast<std::uintptr_t>(w)); return 0;
    case WM_VSCROLL:
      OnVScroll(static_cast<unsigned>(LoWord(static_cast<unsigned long>(w))),
                static_cast<unsigned>(HiWord(static_cast<unsigned long>(w))),
                l ? FromHandle(static_cast<Hwnd>(l)) : nullptr);
      return 0;
    // Windows keeps the low four bits of a system command for itself, so they are masked off
    // before a comparison: 0xF123 and 0xF120 are the same command.
    case WM_SYSCOMMAND: OnSysCommand(static_cast<unsigned>(w & 0xFFF0), l); return 0;
    case WM_MOUSEMOVE: OnMouseMove(flags, pt); return 0;
    case WM_LBUTTONDOWN: OnLButtonDown(flags, pt); return 0;
    case WM_LBUTTONUP: OnLButtonUp(flags, pt); return 0;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(flags, pt); return 0;
    case WM_RBUTTONDOWN: OnRButtonDown(flags, pt); return 0;
    case WM_RBUTTONUP: OnRButtonUp(flags, pt); return 0;
    case WM_RBUTTONDBLCLK: OnRButtonDblClk(flags, pt); return 0;
    case WM_MBUTTONDOWN: OnMButtonDown(flags, pt); return 0;
    case WM_MBUTTONUP: OnMButtonUp(flags, pt); return 0;
    // The high word holds a signed turn, hence the cast to short: a notch of -120 travels as
    // 0xFF88 and becomes -120 again. Without the cast it would read as 65416.
    case WM_MOUSEWHEEL:
      return OnMouseWheel(LoWord(static_cast<unsigned long>(w)),
                          static_cast<short>(HiWord(static_cast<unsigned long>(w))), pt)
                 ? 1
                 : 0;
    case WM_CONTEXTMENU: OnContextMenu(FromHandle(static_cast<Hwnd>(w)), pt); return 0;
    case WM_KEYDOWN:
      OnKeyDown(flags, LoWord(static_cast<unsigned long>(l)),
                HiWord(static_cast<unsigned long>(l)));
      return 0;
    case WM_KEYUP:
      OnKeyUp(flags, LoWord(static_cast<unsigned long>(l)), HiWord(static_cast<unsigned long>(l)));
      return 0;
    case WM_SYSKEYDOWN:
      OnSysKeyDown(flags, LoWord(static_cast<unsigned long>(l)),
                   HiWord(static_cast<unsigned long>(l)));
      return 0;
    case WM_CHAR:
      OnChar(flags, LoWord(static_cast<unsigned long>(l)), HiWord(static_cast<unsigned long>(l)));
      return 0;
    case WM_SETFOCUS: OnSetFocus(FromHandle(static_cast<Hwnd>(w))); return 0;
    case WM_KILLFOCUS: OnKillFocus(FromHandle(static_cast<Hwnd>(w))); return 0;
    // WM_MBUTTONDBLCLK and WM_SYSKEYUP have no case above, so they come here unless a handler is
    // mapped for them.
    default: return DefWindowProc(msg, w, l);
  }
}

// Passes on the message with the parameters it arrived with, whatever the handler has done to its
// own arguments. Outside a message it does nothing and returns 0.
LResult Wnd::Default() {
  if (!current_) return 0;
  return DefWindowProc(current_->message, current_->wParam, current_->lParam);
}

// Handles what nobody else took. Input messages have no action here except to set defaultAsked_,
// by which DispatchInput and the key code learn that Qt is to process the event.
LResult Wnd::DefWindowProc(std::uint32_t msg, WParam w, LParam l) {
  switch (msg) {
    case WM_FW_INVOKE:
      if (l) (*reinterpret_cast<const std::function<void()>*>(l))();
      return 1;
    case WM_CLOSE:
      // By default only a window of its own closes; WM_CLOSE to a child is ignored.
      if (widget_ && widget_->isWindow()) DestroyWindow();
      return 0;
    case WM_PAINT: {
      PaintDc dc(this);
      return 0;
    }
    // The Dc travels as a pointer in wParam. The answer is 1 even when no background colour is set
    // and nothing was filled.
    case WM_ERASEBKGND: {
      auto* dc = reinterpret_cast<Dc*>(w);
      if (dc && background_) {
        Rect r;
        dc->GetClipBox(&r);
        dc->FillSolidRect(r, *background_);
      }
      return 1;
    }
    case WM_SYSCOMMAND:
      if (!widget_) return 0;
      // window() of an MDI child leads to the main frame around it, so the branch further down
      // would minimise or maximise the whole frame. ShowWindow acts on the sub-window instead.
      if (qobject_cast<QMdiSubWindow*>(Outer())) {
        switch (w & 0xFFF0) {
          case SC_MINIMIZE: ShowWindow(SW_MINIMIZE); break;
          case SC_MAXIMIZE: ShowWindow(SW_SHOWMAXIMIZED); break;
          case SC_RESTORE: ShowWindow(SW_RESTORE); break;
          case SC_CLOSE: WindowProc(WM_CLOSE, 0, 0); break;
          default: break;
        }
        return 0;
      }
      switch (w & 0xFFF0) {
        case SC_MINIMIZE: widget_->window()->showMinimized(); break;
        case SC_MAXIMIZE: widget_->window()->showMaximized(); break;
        case SC_RESTORE: widget_->window()->showNormal(); break;
        // Sent as WM_CLOSE and not destroyed here, so that an OnClose override can refuse.
        case SC_CLOSE: WindowProc(WM_CLOSE, 0, 0); break;
        default: break;
      }
      return 0;
    case WM_FW_BRINGTOFRONT:
      if (widget_) {
        QWidget* top = widget_->window();
        if (top->isMinimized()) top->showNormal();
        top->show();
        top->raise();
        top->activateWindow();
      }
      return 1;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
    case WM_MOUSEWHEEL:
    case WM_CONTEXTMENU:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_CHAR:
      // Input left to the default: the Qt control does its own handling.
      defaultAsked_ = true;
      return 0;
    default: (void)l; return 0;
  }
}

bool Wnd::PreTranslateMessage(Msg&) { return false; }

// A command that comes from no control (lParam 0, code 0 or 1) is first sent along the route as an
// update request. If a rule ran and left it disabled, the command counts as handled and does not
// run. Notices from controls carry the control's handle in lParam and skip this check.
bool Wnd::OnCommand(WParam w, LParam l) {
  int id = static_cast<int>(LoWord(static_cast<unsigned long>(w)));
  unsigned code = HiWord(static_cast<unsigned long>(w));
  if (l == 0 && (code == 0 || code == 1)) {
    // The command may have become disabled since it was posted or the key was pressed.
    CmdUI probe(id);
    OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &probe);
    if (probe.RuleRan() && !probe.IsEnabled()) return true;  // dropped silently
    // An update handler may have destroyed the window; the command then counts as handled.
    if (!widget_) return true;
  }
  return OnCmdMsg(id, code, nullptr);
}

// The plain window asks its own table. Overrides lengthen the route, as View does by asking its
// document next.
bool Wnd::OnCmdMsg(int id, unsigned code, CmdUI* ui) { return DispatchOwn(id, code, ui); }

bool Wnd::OnNotify(WParam, LParam l, LResult* result) {
  auto* hdr = reinterpret_cast<NmHdr*>(l);
  if (!hdr) return false;
  for (const auto& e : notifyMap_) {
    if (e.id == static_cast<int>(hdr->idFrom) && e.code == hdr->code) {
      // Copied before the call, because the handler may map further notices and so move the entry
      // in memory.
      auto fn = e.fn;
      fn(hdr, result);
      return true;
    }
  }
  return false;
}

int Wnd::OnCreate() { return 0; }
void Wnd::OnDestroy() {}
// The methods below that call Default() mark an input message as not handled, so the Qt control
// still acts on it. An override that does not call its base version thereby keeps the event from
// the control.
void Wnd::OnClose() { Default(); }
void Wnd::OnPaint() { Default(); }
bool Wnd::OnEraseBkgnd(Dc*) { return Default() != 0; }
void Wnd::OnSize(unsigned, int, int) {}
void Wnd::OnMove(int, int) {}
void Wnd::OnShowWindow(bool) {}
void Wnd::OnTimer(std::uintptr_t) {}
void Wnd::OnVScroll(unsigned, unsigned, Wnd*) { Default(); }
void Wnd::OnSysCommand(unsigned, LParam) { Default(); }
void Wnd::OnMouseMove(unsigned, Point) { Default(); }
void Wnd::OnLButtonDown(unsigned, Point) { Default(); }
void Wnd::OnLButtonUp(unsigned, Point) { Default(); }
void Wnd::OnLButtonDblClk(unsigned, Point) { Default(); }
void Wnd::OnRButtonDown(unsigned, Point) { Default(); }
void Wnd::OnRButtonUp(unsigned, Point) { Default(); }
void Wnd::OnRButtonDblClk(unsigned, Point) { Default(); }
void Wnd::OnMButtonDown(unsigned, Point) { Default(); }
void Wnd::OnMButtonUp(unsigned, Point) { Default(); }
bool Wnd::OnMouseWheel(unsigned, short, Point) { return Default() != 0; }
void Wnd::OnContextMenu(Wnd*, Point) { Default(); }
void Wnd::OnKeyDown(unsigned, unsigned, unsigned) { Default(); }
void Wnd::OnKeyUp(unsigned, unsigned, unsigned) { Default(); }
void Wnd::OnSysKeyDown(unsigned, unsigned, unsigned) { Default(); }
void Wnd::OnChar(unsigned, unsigned, unsigned) { Default(); }
void Wnd::OnSetFocus(Wnd*) { Default(); }
void Wnd::OnKillFocus(Wnd*) { Default(); }
bool Wnd::OnCtlColor(CtlColor&) { return false; }
void Wnd::OnDrawItem(int, DrawItemStruct*) {}
void Wnd::OnMeasureItem(int, MeasureItemStruct*) {}

// Packs the control's id in the low word and the notice code in the high word, with the handle as
// lParam. That handle is what tells OnCommand that this is a control's notice and no menu command.
void Wnd::NotifyParent(unsigned code) {
  Wnd* p = GetParent();
  if (p) p->WindowProc(WM_COMMAND, MakeLong(static_cast<unsigned>(id_), code), hwnd_);
}

// Fills in the sender's handle and id, so the caller sets just the code and any data of its own.
// The answer is the parent's, or 0 without a parent.
LResult Wnd::NotifyParent(NmHdr* hdr) {
  Wnd* p = GetParent();
  if (!p) return 0;
  hdr->hwndFrom = hwnd_;
  hdr->idFrom = static_cast<unsigned>(id_);
  return p->WindowProc(WM_NOTIFY, static_cast<WParam>(id_), reinterpret_cast<LParam>(hdr));
}

// False means that there is no parent or that the parent left the colours alone.
bool Wnd::AskCtlColor(CtlColor& color) {
  Wnd* p = GetParent();
  color.control = this;
  return p && p->OnCtlColor(color);
}

// ---------------------------------------------------------------------------------------
// Qt events as messages

Wnd* Wnd::MouseWnd() { return gMouseWnd ? gMouseWnd : gCapture; }

namespace {
// A static inside a function is made at first use, so a hook can be set even while other files'
// globals are still being initialised.
std::function<bool(Msg&)>& PreTranslateHook() {
  static std::function<bool(Msg&)> hook;
  return hook;
}
}  // namespace

void SetPreTranslateHook(std::function<bool(Msg&)> hook) { PreTranslateHook() = std::move(hook); }

void RunAfterMessage(std::function<void()> fn) { detail::Defer(std::move(fn)); }

// True means the message is finished: the hook or a window took it, or this window was destroyed
// meanwhile. The walk goes from this window up to and including its top-level window and stops
// there, so a dialog's keys are not offered to the frame that owns it. The hook is copied first
// and may replace itself while it runs.
bool Wnd::WalkPreTranslate(Msg& m) {
  if (auto hook = PreTranslateHook()) {
    if (hook(m)) return true;
    if (!widget_) return true;
  }
  for (Wnd* w = this; w; w = w->GetParent()) {
    if (w->PreTranslateMessage(m)) return true;
    if (!w->widget_ || w->widget_->isWindow()) break;
  }
  return false;
}

// Returns true when Qt must not see the event any more, which includes the case that the window
// has gone. defaultAsked_ is saved and cleared first, so that an input message nested inside
// another of the same window does not change the outer one's outcome.
bool Wnd::DispatchInput(std::uint32_t msg, WParam w, LParam l, Wnd*) {
  gInputCursor = CursorNow();
  Msg m{hwnd_, msg, w, l, gInputCursor};
  if (WalkPreTranslate(m)) return true;
  if (!widget_) return true;
  bool saved = defaultAsked_;
  defaultAsked_ = false;
  // Taken from m and not from the arguments, since pre-translation gets m by reference and may
  // have rewritten it.
  WindowProc(m.message, m.wParam, m.lParam);
  bool wantsDefault = defaultAsked_;
  defaultAsked_ = saved;
  return !wantsDefault;
}

// Turns one Qt event into messages; true keeps the event from Qt. The target can be the viewport
// of a scroll area, while the messages refer to the bound widget. Focus, size, move, show and hide
// are reported and then left to Qt.
bool Wnd::TranslateEvent(QObject* target, QEvent* e) {
  if (!widget_ || destroying_) return false;
  auto* targetWidget = static_cast<QWidget*>(target);
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
      auto* me = static_cast<QMouseEvent*>(e);
      QPoint pos = me->position().toPoint();
      if (targetWidget != widget_) pos = targetWidget->mapTo(widget_, pos);
      std::uint32_t msg = WM_MOUSEMOVE;
      // Qt reports a double click as press, release, double click, release. With dblClicks_ off
      // the third event becomes a second button-down, as Windows does for window classes that did
      // not ask for double clicks.
      bool dbl = e->type() == QEvent::MouseButtonDblClick && dblClicks_;
      bool down = e->type() == QEvent::MouseButtonPress ||
                  (e->type() == QEvent::MouseButtonDblClick && !dblClicks_);
      if (e->type() != QEvent::MouseMove) {
        switch (me->button()) {
          case Qt::LeftButton:
            msg = dbl ? WM_LBUTTONDBLCLK : down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            break;
          case Qt::RightButton:
            msg = dbl ? WM_RBUTTONDBLCLK : down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            break;
          case Qt::MiddleButton:
            msg = dbl ? WM_MBUTTONDBLCLK : down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
            break;
          default: return false;
        }
      }
      Wnd* savedMouse = gMouseWnd;
      gMouseWnd = this;
      bool eat = DispatchInput(msg, MouseFlags(me->buttons(), me->modifiers()),
                               MakePointLParam({pos.x(), pos.y()}), this);
      gMouseWnd = savedMouse;
      // Our own windows keep their mouse input (Qt would pass it on to the parent).
      return eat || drawsItself_;
    }
    case QEvent::Wheel: {
      auto* we = static_cast<QWheelEvent*>(e);
      // The wheel message carries screen coordinates, unlike the other mouse messages, which use
      // client coordinates. Just the vertical turn is passed on.
      QPoint g = we->globalPosition().toPoint();
      auto delta = static_cast<unsigned>(static_cast<short>(we->angleDelta().y()));
      WParam w = MakeLong(static_cast<unsigned>(MouseFlags(we->buttons(), we->modifiers())), delta);
      bool eat = DispatchInput(WM_MOUSEWHEEL, w, MakePointLParam({g.x(), g.y()}), this);
      return eat || drawsItself_;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      // Only the window with the focus sees its keys (Qt passes unused keys to parents).
      QWidget* focus = QApplication::focusWidget();
      // A widget and its focus proxy count as one here, whichever of the two Qt names as the
      // focus.
      if (focus && focus != targetWidget && focus->focusProxy() != targetWidget &&
          targetWidget->focusProxy() != focus)
        return false;
      // Accepts the bound widget and its direct children, such as a viewport; keys of widgets
      // deeper down are not this window's.
      if (targetWidget != widget_ && targetWidget->parentWidget() != widget_) return false;
      auto* ke = static_cast<QKeyEvent*>(e);
      unsigned vk = VirtualKeyFromQt(ke->key(), (ke->modifiers() & Qt::KeypadModifier) != 0);
      bool alt = (ke->modifiers() & Qt::AltModifier) != 0;
      // The low word is the repeat count 1, bit 30 says that the key was already down, and bit 31,
      // added for a release, that it goes up. A first press gives 1 and an automatic repeat
      // 0x40000001.
      LParam lp = 1 | (ke->isAutoRepeat() ? (1LL << 30) : 0);
      if (e->type() == QEvent::KeyRelease) {
        if (!vk) return false;
        return DispatchInput(alt ? WM_SYSKEYUP : WM_KEYUP, vk, lp | (1LL << 31), this);
      }
      // As a message loop does: the key down, then (unless it was taken out of the stream
      // before dispatch) its characters. Qt handles the key itself only when every one of
      // these messages was left to the default.
      bool eat = false;
      // Written out instead of calling DispatchInput, whose answer would not tell two cases apart:
      // a key down taken by pre-translation ends here and yields no characters, while one that a
      // handler consumed is still followed by its WM_CHAR messages.
      if (vk) {
        gInputCursor = CursorNow();
        Msg m{hwnd_, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, lp, gInputCursor};
        if (WalkPreTranslate(m)) return true;
        if (!widget_) return true;
        bool saved = defaultAsked_;
        defaultAsked_ = false;
        WindowProc(m.message, m.wParam, m.lParam);
        eat = !defaultAsked_;
        defaultAsked_ = saved;
      }
      // With Alt held no WM_CHAR follows. If the window has gone, the event is reported as used,
      // so that Qt does not go on with it.
      if (alt || !widget_) return eat || !widget_;
      std::string chars = FromQt(ke->text());
      for (char c : chars) {
        // Each byte of the converted text is a message of its own. The cast keeps bytes above 127
        // positive: 0xE9 is sent as 233 and not as -23.
        if (DispatchInput(WM_CHAR, static_cast<unsigned char>(c), lp, this)) eat = true;
        if (!widget_) return true;
      }
      return eat;
    }
    // The other window involved is not passed on, so the focus handlers receive null.
    case QEvent::FocusIn: WindowProc(WM_SETFOCUS, 0, 0); return false;
    case QEvent::FocusOut: WindowProc(WM_KILLFOCUS, 0, 0); return false;
    case QEvent::ContextMenu: {
      auto* ce = static_cast<QContextMenuEvent*>(e);
      // A menu asked for by keyboard has no mouse position. It is reported as (-1, -1), the
      // Windows convention, and handlers have to choose a place themselves.
      QPoint g = ce->reason() == QContextMenuEvent::Mouse ? ce->globalPos() : QPoint(-1, -1);
      bool eat = DispatchInput(WM_CONTEXTMENU, hwnd_, MakePointLParam({g.x(), g.y()}), this);
      return eat || drawsItself_;
    }
    case QEvent::Resize: {
      if (target != widget_) return false;
      // The order counts: the frame's share is settled first, then the backing image gets the new
      // size, then the bar is placed, and WM_SIZE comes last, when a handler can already draw and
      // ask for the client rectangle.
      if (pendingFrame_) ApplyPendingFrame();
      if (drawsItself_) HandleResize();
      PlaceScrollBar();
      QSize s = widget_->size();
      // isVisibleTo also holds while the window itself is still hidden. A widget 400 wide with a
      // bar of 17 reports 383.
      if (vscroll_ && vscroll_->isVisibleTo(widget_))
        s.setWidth(std::max(0, s.width() - vscroll_->width()));
      unsigned type = widget_->isMinimized()   ? SIZE_MINIMIZED
                      : widget_->isMaximized() ? SIZE_MAXIMIZED
                                               : SIZE_RESTORED;
      WindowProc(WM_SIZE, type,
                 static_cast<LParam>(MakeLong(static_cast<unsigned>(s.width()),
                                              static_cast<unsigned>(s.height()))));
      return false;
    }
    case QEvent::WindowStateChange:
      if (target == widget_ && widget_->isWindow()) {
        // Keeps in mind whether a minimised window was maximised before, for SW_RESTORE and
        // GetWindowPlacement. Minimising without the maximised flag leaves the earlier value
        // standing.
        if (!widget_->isMinimized())
          wasMaximized_ = widget_->isMaximized();
        else if (widget_->isMaximized())
          wasMaximized_ = true;
      }
      return false;
    case QEvent::Move:
      if (target != widget_) return false;
      if (pendingFrame_) ApplyPendingFrame();
      WindowProc(WM_MOVE, 0, MakePointLParam({widget_->x(), widget_->y()}));
      return false;
    case QEvent::Show:
      if (target != widget_) return false;
      if (pendingFrame_) ApplyPendingFrame();
      if (drawsItself_) InvalidateRect(nullptr, true);
      WindowProc(WM_SHOWWINDOW, 1, 0);
      return false;
    case QEvent::Hide:
      if (target == widget_) WindowProc(WM_SHOWWINDOW, 0, 0);
      return false;
    case QEvent::Close: {
      if (target != widget_ || !widget_->isWindow()) return false;
      // Qt's own closing is refused each time. WM_CLOSE decides: its default destroys the window,
      // and an override that does not pass it on keeps the window open.
      e->ignore();
      WindowProc(WM_CLOSE, 0, 0);
      return true;
    }
    default: return false;
  }
}

// ---------------------------------------------------------------------------------------
// Painting

std::shared_ptr<detail::Surface> Wnd::BackingSurface() {
  // The image that client drawing goes to, made at first use and kept until WidgetGone.
  // HandleResize keeps it at the widget's size.
  if (!widget_) return nullptr;
  if (!backing_) {
    backing_ = std::make_shared<detail::Surface>();
    backing_->isWindow = true;
    // At least one pixel each way, because a QImage with no area is null and cannot be drawn on.
    QSize s = widget_->size().expandedTo(QSize(1, 1));
    if (drawsItself_) {
      backing_->image = QImage(s, QImage::Format_RGB32);
      ColorRef bg = background_.value_or(GetSysColor(COLOR_WINDOW));
      backing_->image.fill(qRgb(GetRValue(bg), GetGValue(bg), GetBValue(bg)));
    } else {
      // Controls paint themselves; what a client context draws lies over them.
      backing_->image = QImage(s, QImage::Format_ARGB32_Premultiplied);
      backing_->image.fill(Qt::transparent);
    }
    // The callbacks hold a guarded pointer to the widget and not this object: the surface is
    // shared and can outlive both.
    QPointer<QWidget> g = widget_;
    if (drawsItself_) {
      // Only what was drawn is shown again.
      backing_->onReleased = [g](detail::Surface& s) {
        const std::vector<QRect> drawn = s.TakeDamage();
        if (!g) return;
        for (const QRect& r : drawn) g->update(r);
      };
    } else {
      backing_->onReleased = [g](detail::Surface& s) {
        s.damage.clear();
        if (g) g->update();
      };
    }
  }
  return backing_;
}

void Wnd::HandleResize() {
  if (!widget_) return;
  if (backing_) {
    ColorRef bg = background_.value_or(GetSysColor(COLOR_WINDOW));
    backing_->Resize(widget_->size().expandedTo(QSize(1, 1)),
                     qRgb(GetRValue(bg), GetGValue(bg), GetBValue(bg)));
  }
  // The whole client is painted again after a size change.
  InvalidateRect(nullptr, true);
}

// Marks an area for a later paint and draws nothing itself. Null means the whole client; parts
// outside the client are cut off. A requested erase stays pending until it is painted or
// validated, even if later calls pass false. Controls keep no region of ours and are simply told
// to repaint.
void Wnd::InvalidateRect(const Rect* r, bool erase) {
  if (!widget_) return;
  if (!drawsItself_) {
    if (auto* sa = qobject_cast<QAbstractScrollArea*>(widget_)) sa->viewport()->update();
    widget_->update();
    return;
  }
  QRect client(QPoint(0, 0), widget_->size());
  QRect q = r ? ToQRect(*r).intersected(client) : client;
  if (q.isEmpty()) return;
  *invalid_ += q;
  if (erase) erasePending_ = true;
  widget_->update(q);
}

void Wnd::Invalidate(bool erase) { InvalidateRect(nullptr, erase); }

void Wnd::ValidateRect(const Rect* r) {
  if (r)
    *invalid_ -= ToQRect(*r);
  else
    *invalid_ = QRegion();
  // A pending erase lapses just when nothing is left invalid, since the remaining area still needs
  // it.
  if (invalid_->isEmpty()) erasePending_ = false;
}

bool Wnd::GetUpdateRect(Rect* r, bool erase) const {
  // The bounding rectangle: two small invalid spots in opposite corners give one rectangle over
  // the whole client.
  QRect b = invalid_->boundingRect();
  if (r) *r = FromQRect(b);
  (void)erase;
  return !b.isEmpty();
}

bool Wnd::BeginPaint(QRegion* region, bool* erase) {
  // During WM_PAINT the area has already been moved to painting_, and that is what is handed out.
  // Outside a paint the invalid region is taken directly and thereby validated. The erase flag is
  // given out once, so a second BeginPaint in the same paint does not erase what the first has
  // drawn.
  if (!widget_) return false;
  if (inPaint_) {
    *region = *painting_;
  } else {
    *region = *invalid_;
    *invalid_ = QRegion();
  }
  *erase = erasePending_;
  erasePending_ = false;
  return true;
}

void Wnd::EndPaint() {}

// Paints now whatever is invalid. The region moves to painting_ before the message is sent, so
// that what a handler invalidates while painting counts for the next paint. inPaint_ stops a
// handler that calls UpdateWindow from recursing.
void Wnd::UpdateWindow() {
  if (!widget_ || !drawsItself_ || inPaint_ || invalid_->isEmpty()) return;
  BackingSurface();
  *painting_ = *invalid_ & QRegion(QRect(QPoint(0, 0), widget_->size()));
  *invalid_ = QRegion();
  inPaint_ = true;
  WindowProc(WM_PAINT, 0, 0);
  inPaint_ = false;
  erasePending_ = false;
  QRect shown = painting_->boundingRect();
  *painting_ = QRegion();
  if (widget_) widget_->update(shown);
}

// Lets the window first draw what is still invalid into the backing image and then copies the
// region Qt asks for. Areas merely uncovered on the screen thus come from the image without a
// WM_PAINT.
void Wnd::HandlePaint(const QRegion& region) {
  if (!widget_) return;
  UpdateWindow();
  if (!widget_ || !backing_) return;
  QPainter wp(widget_);
  // Rectangle by rectangle, each its own clip: under a clip of several rectangles Qt
  // takes its general span path (and wakes its thread pool for every few lines) instead
  // of copying rows.
  wp.setCompositionMode(QPainter::CompositionMode_Source);
  for (const QRect& r : region) {
    wp.setClipRect(r);
    wp.drawImage(r.topLeft(), backing_->image, r);
  }
}

bool Wnd::RedrawWindow(const Rect* r, unsigned flags) {
  if (!widget_) return false;
  // Invalidated before updating, so both flags together repaint the area at once.
  if (flags & RDW_INVALIDATE) InvalidateRect(r, (flags & RDW_ERASE) != 0);
  if (flags & RDW_UPDATENOW) UpdateWindow();
  return true;
}

void Wnd::SetBackgroundColor(std::optional<ColorRef> color) { background_ = color; }

// ---------------------------------------------------------------------------------------
// State

void Wnd::ApplyText(const std::string& text) {
  if (widget_ && widget_->isWindow()) widget_->setWindowTitle(ToQt(text));
}

void Wnd::SetWindowText(const std::string& text) {
  text_ = text;
  if (!widget_) return;
  ApplyText(text);
  if (widget_ && widget_->isWindow() && hwnd_) SetWindowTitle(hwnd_, text);
}

std::string Wnd::GetWindowText() const {
  if (widget_ && widget_->isWindow()) return FromQt(widget_->windowTitle());
  return text_;
}

// Returns whether the window was disabled before, as the Windows call does. The state is read from
// style_ because Qt also counts a child as disabled when just its parent is.
bool Wnd::EnableWindow(bool enable) {
  bool wasDisabled = (style_ & WS_DISABLED) != 0;
  if (enable)
    style_ &= ~WS_DISABLED;
  else
    style_ |= WS_DISABLED;
  if (widget_) widget_->setEnabled(enable);
  return wasDisabled;
}

bool Wnd::IsWindowEnabled() const { return widget_ && !(style_ & WS_DISABLED); }

// Returns whether the window was shown before, judged by its own hidden state even if its parent
// is hidden. WS_VISIBLE in style_ is kept in step in each branch, because SetWindowPos and
// ModifyStyle rely on it.
bool Wnd::ShowWindow(int cmd) {
  QWidget* w = Outer();
  if (!w) return false;
  bool was = !w->isHidden();
  if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
    // MDI child frames are minimised and maximised inside the MDI client.
    switch (cmd) {
      case SW_HIDE:
        sub->hide();
        style_ &= ~WS_VISIBLE;
        return was;
      case SW_SHOWMINIMIZED:
      case SW_MINIMIZE:
      case SW_SHOWMINNOACTIVE: sub->showMinimized(); break;
      case SW_SHOWMAXIMIZED: sub->showMaximized(); break;
      case SW_RESTORE:
      case SW_SHOWNORMAL: sub->showNormal(); break;
      default: sub->show(); break;
    }
    style_ |= WS_VISIBLE;
    return was;
  }
  switch (cmd) {
    case SW_HIDE:
      w->hide();
      style_ &= ~WS_VISIBLE;
      return was;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
      if (w->isWindow())
        w->showMinimized();
      else
        w->show();
      break;
    case SW_SHOWMAXIMIZED:
      if (w->isWindow())
        w->showMaximized();
      else
        w->show();
      break;
    case SW_RESTORE:
      // A window minimised from maximised comes back maximised.
      if (w->isWindow() && w->isMinimized() && wasMaximized_)
        w->showMaximized();
      else if (w->isWindow())
        w->showNormal();
      else
        w->show();
      break;
    case SW_SHOWNORMAL:
      if (w->isWindow())
        w->showNormal();
      else
        w->show();
      break;
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
      // Set for this one call and taken back, or later shows would not activate the window either.
      w->setAttribute(Qt::WA_ShowWithoutActivating, true);
      w->show();
      w->setAttribute(Qt::WA_ShowWithoutActivating, false);
      break;
    default: w->show(); break;
  }
  style_ |= WS_VISIBLE;
  return was;
}

bool Wnd::IsWindowVisible() const { return Outer() && Outer()->isVisible(); }
bool Wnd::IsIconic() const {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(Outer())) return sub->isMinimized();
  return widget_ && widget_->window()->isMinimized();
}
bool Wnd::IsZoomed() const {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(Outer())) return sub->isMaximized();
  return widget_ && widget_->window()->isMaximized();
}

void Wnd::FrameMargins(int* l, int* t, int* r, int* b) const {
  // The margins the platform last showed on any window: a window placed before it is
  // shown (a dialog that restores its place while it initialises) takes those, so that it
  // does not grow by its frame at every opening.
  static int lastL = 0, lastT = 0, lastR = 0, lastB = 0;
  static bool lastKnown = false;
  QWidget* w = Outer();
  if (w && w->isWindow()) {
    QRect fg = w->frameGeometry(), g = w->geometry();
    // A frame holds its client: while the platform rebuilds the frame it may report one that
    // does not, whose margins would be negative.
    if (fg != g && fg.contains(g) && !(w->windowState() & Qt::WindowFullScreen)) {
      // The inclusive right and bottom edges of both rectangles cancel out, so no 1 is added: a
      // frame from x 100 to 499 around a client from 108 to 491 gives 8 on each side. A measured
      // frame replaces margins borrowed from another window.
      frameL_ = lastL = g.left() - fg.left();
      frameT_ = lastT = g.top() - fg.top();
      frameR_ = lastR = fg.right() - g.right();
      frameB_ = lastB = fg.bottom() - g.bottom();
      frameKnown_ = lastKnown = true;
    } else if (!frameKnown_ && lastKnown && !w->isVisible()) {
      frameL_ = lastL;
      frameT_ = lastT;
      frameR_ = lastR;
      frameB_ = lastB;
    }
  }
  // Tested last, so that a window without a frame reports zeros even if margins were borrowed for
  // it above.
  bool frameless = w && (w->windowFlags() & Qt::FramelessWindowHint);
  *l = frameless ? 0 : frameL_;
  *t = frameless ? 0 : frameT_;
  *r = frameless ? 0 : frameR_;
  *b = frameless ? 0 : frameB_;
}

void Wnd::ApplyGeometry(int x, int y, int cx, int cy) {
  QWidget* w = Outer();
  if (!w) return;
  if (w->isWindow()) {
    // The window rectangle includes the frame.
    PlaceTopLevel(Rect(x, y, x + cx, y + cy));
  } else {
    w->setGeometry(x, y, std::max(0, cx), std::max(0, cy));
  }
}

// Takes the rectangle with the frame, whereas setGeometry wants the client. A frame from (100,100)
// to (500,400) with margins 8, 30, 8, 8 puts the client at (108,130) with 384 by 262. If the
// margins are still unknown, the rectangle is kept in pendingFrame_ and ApplyPendingFrame finishes
// the job.
void Wnd::PlaceTopLevel(const Rect& frame) {
  QWidget* w = Outer();
  const int cx = std::max(1, frame.Width()), cy = std::max(1, frame.Height());
  int l, t, r, b;
  FrameMargins(&l, &t, &r, &b);
  pendingFrame_.reset();
  if (l || t || r || b || (w->windowFlags() & Qt::FramelessWindowHint)) {
    w->setGeometry(frame.left + l, frame.top + t, std::max(1, cx - l - r), std::max(1, cy - t - b));
    return;
  }
  // No frame reported yet: a window not made yet takes a position that includes its frame
  // (the window system puts the frame there), one made already puts its client there; once
  // the frame is known the client gives up the frame's part and moves inside it.
  w->resize(cx, cy);
  w->move(frame.left, frame.top);
  pendingFrame_ = Rect(frame.left, frame.top, frame.left + cx, frame.top + cy);
  pendingTries_ = 0;
}

// Runs on the window's resize, move and show events and from its own retry timer. It waits until
// the window is visible, in its normal state and has known margins, then shrinks the client so
// that the frame fills the wanted rectangle.
void Wnd::ApplyPendingFrame() {
  QWidget* w = Outer();
  if (!pendingFrame_ || !w || !w->isWindow() || !w->isVisible()) return;
  // A maximised window keeps its normal rectangle for later.
  if (w->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) return;
  int l, t, r, b;
  FrameMargins(&l, &t, &r, &b);
  if (!l && !t && !r && !b) {
    // The window system tells the frame a little after the window shows, a loaded one
    // seconds later (none may come where there is no window manager: then the client keeps
    // the rectangle): quick tries first, then slower ones for a while.
    if (pendingTries_ < kPendingFrameTries + kPendingFrameSlowTries) {
      // Retries started by events and by the timer share this count, so it limits them together.
      const int ms =
          pendingTries_++ < kPendingFrameTries ? kPendingFrameRetryMs : kPendingFrameSlowRetryMs;
      QTimer::singleShot(ms, w, [this] { ApplyPendingFrame(); });
    }
    return;
  }
  const Rect f = *pendingFrame_;
  // Cleared before the geometry is set, because the resize and move that follow come back to this
  // method and would start over.
  pendingFrame_.reset();
  w->setGeometry(f.left + l, f.top + t, std::max(1, f.Width() - l - r),
                 std::max(1, f.Height() - t - b));
}

namespace {

// Distance between two rectangles (0 when they touch or overlap).
long long Distance(const QRect& a, const QRect& b) {
  // The result is the squared distance, which is enough for comparing. A screen that ends at x
  // 1920 and a window that starts at 2000 on the same height give 80 * 80 = 6400.
  const long long dx =
      std::max({0, b.left() - (a.left() + a.width()), a.left() - (b.left() + b.width())});
  const long long dy =
      std::max({0, b.top() - (a.top() + a.height()), a.top() - (b.top() + b.height())});
  return dx * dx + dy * dy;
}

// Picks the screen that shares the largest area with r. If none overlaps, as with an empty r, the
// nearest one wins. On a tie the first in Qt's list stays.
QScreen* ScreenFor(const QRect& r) {
  QScreen* best = nullptr;
  long long bestArea = 0, bestDistance = -1;
  for (QScreen* s : QGuiApplication::screens()) {
    const QRect a = s->availableGeometry();
    const QRect i = a.intersected(r);
    const long long area = i.isEmpty() ? 0 : static_cast<long long>(i.width()) * i.height();
    if (area > bestArea) {
      best = s;
      bestArea = area;
      continue;
    }
    if (bestArea > 0) continue;
    const long long d = Distance(a, r);
    if (bestDistance < 0 || d < bestDistance) {
      best = s;
      bestDistance = d;
    }
  }
  return best ? best : QGuiApplication::primaryScreen();
}

}  // namespace

// Without a GUI application there are no screens to ask, so a fixed area is returned.
Rect GetWorkArea(const Rect& r) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return Rect(0, 0, 1024, 768);
  QScreen* s = ScreenFor(ToQRect(r));
  return s ? FromQRect(s->availableGeometry()) : Rect(0, 0, 1024, 768);
}

// A rectangle that lies wholly on one screen comes back unchanged; one spread over two screens is
// moved onto the one that holds more of it. The size is cut to the work area first, which keeps
// the clamp limits in order. With an area from 0 to 1920, a window from 1800 to 2200 keeps its
// width of 400 and moves to 1520.
Rect KeepOnScreen(const Rect& r) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return r;
  const QRect q = ToQRect(r);
  for (QScreen* s : QGuiApplication::screens())
    if (s->availableGeometry().contains(q)) return r;
  const Rect area = GetWorkArea(r);
  const int cx = std::min(r.Width(), area.Width()), cy = std::min(r.Height(), area.Height());
  const int x = std::clamp(r.left, area.left, area.right - cx);
  const int y = std::clamp(r.top, area.top, area.bottom - cy);
  return Rect(x, y, x + cx, y + cy);
}

Rect CentreOnScreen(int cx, int cy, Point on) {
  // A rectangle of one pixel finds the screen that contains the point. On an area of 1920 by 1040
  // at the origin, a window of 400 by 300 lands at (760,370).
  const Rect area = GetWorkArea(Rect(on.x, on.y, on.x + 1, on.y + 1));
  cx = std::clamp(cx, 1, std::max(1, area.Width()));
  cy = std::clamp(cy, 1, std::max(1, area.Height()));
  const int x = area.left + (area.Width() - cx) / 2, y = area.top + (area.Height() - cy) / 2;
  return Rect(x, y, x + cx, y + cy);
}

void Wnd::ApplyStyle(std::uint32_t old) {
  if (!widget_) return;
  // The exclusive-or leaves the bits that changed. Just WS_DISABLED and WS_VISIBLE act on the
  // widget; other style bits are merely recorded.
  if ((old ^ style_) & WS_DISABLED) widget_->setEnabled(!(style_ & WS_DISABLED));
  if ((old ^ style_) & WS_VISIBLE) Outer()->setVisible((style_ & WS_VISIBLE) != 0);
}

void Wnd::MoveWindow(int x, int y, int cx, int cy, bool repaint) {
  ApplyGeometry(x, y, cx, cy);
  if (repaint && drawsItself_) Invalidate(true);
}

// The present rectangle supplies whichever half the flags keep. For a child it is converted to the
// parent's client coordinates, which ApplyGeometry expects. Place and size come first, then the
// stacking order, then showing or hiding.
bool Wnd::SetWindowPos(const Wnd* after, int x, int y, int cx, int cy, unsigned flags) {
  QWidget* w = Outer();
  if (!w) return false;
  Rect r;
  GetWindowRect(&r);
  if (!w->isWindow() && GetParent()) GetParent()->ScreenToClient(&r);
  if (flags & SWP_NOMOVE) {
    x = r.left;
    y = r.top;
  }
  if (flags & SWP_NOSIZE) {
    cx = r.Width();
    cy = r.Height();
  }
  if (!(flags & SWP_NOMOVE) || !(flags & SWP_NOSIZE)) ApplyGeometry(x, y, cx, cy);
  if (!(flags & SWP_NOZORDER) && after) {
    if (after == wndTopMost) {
      if (w->isWindow()) {
        w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        // Qt hides a window when its flags change, so a visible one has to be shown again.
        if (style_ & WS_VISIBLE) w->show();
      }
      w->raise();
    } else if (after == wndTop) {
      w->raise();
    } else if (after->Outer()) {
      // Puts the window directly below the given one, which is what "after" means here.
      w->stackUnder(after->Outer());
    }
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow((flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(SW_HIDE);
  return true;
}

void Wnd::GetWindowRect(Rect* r) const {
  QWidget* w = Outer();
  if (!w) {
    *r = Rect();
    return;
  }
  if (w->isWindow()) {
    *r = FromQRect(w->frameGeometry());
  } else {
    QPoint p = w->mapToGlobal(QPoint(0, 0));
    *r = Rect(p.x(), p.y(), p.x() + w->width(), p.y() + w->height());
  }
}

// The top left corner is (0,0). A form inside a scroll area reports the visible part and not the
// whole form, and the window's own scroll bar is taken off the width.
void Wnd::GetClientRect(Rect* r) const {
  if (!widget_) {
    *r = Rect();
    return;
  }
  QSize s = widget_->size();
  if (auto* sa = qobject_cast<QAbstractScrollArea*>(outer_)) s = sa->viewport()->size();
  if (vscroll_ && vscroll_->isVisibleTo(widget_))
    s.setWidth(std::max(0, s.width() - vscroll_->width()));
  *r = Rect(0, 0, s.width(), s.height());
}

// The bar is a child lying over the right edge at full height; it does not shrink the widget, so
// GetClientRect and WM_SIZE subtract its width.
void Wnd::PlaceScrollBar() {
  if (!vscroll_ || !widget_) return;
  const int w = vscroll_->sizeHint().width();
  vscroll_->setGeometry(std::max(0, widget_->width() - w), 0, w, widget_->height());
}

// Serves the vertical bar alone and creates it hidden on the first call. Values not named in fMask
// keep their former setting. The return value is the position after clamping, which can differ
// from the one asked for.
int Wnd::SetScrollInfo(int bar, const ScrollInfo& info, bool) {
  if (bar != SB_VERT || !widget_) return 0;
  if (!vscroll_) {
    vscroll_ = new QScrollBar(Qt::Vertical, widget_);
    vscroll_->hide();
    // The bar's moves become WM_VSCROLL. Qt applies the move after the signal, from the
    // slider position, which SetScrollInfo sets: so the window decides where it goes.
    QObject::connect(vscroll_, &QAbstractSlider::actionTriggered, vscroll_, [this](int action) {
      unsigned code = SB_ENDSCROLL;
      switch (action) {
        case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
        case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
        case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
        case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
        case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
        case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
        case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
        default: return;
      }
      const int track = vscroll_->sliderPosition();
      // The message has room for 16 bits of position. A window with a longer range reads the full
      // value from nTrackPos through GetScrollInfo.
      vscrollInfo_.nTrackPos = track;
      // The bar stays where the window left it unless the window moves it.
      if (code != SB_THUMBTRACK) vscroll_->setSliderPosition(vscrollInfo_.nPos);
      SendMessage(WM_VSCROLL, MakeLong(code, static_cast<unsigned>(std::max(0, track))), 0);
      // A drag gets its end notice from the sliderReleased handler below instead.
      if (code != SB_THUMBTRACK) SendMessage(WM_VSCROLL, SB_ENDSCROLL, 0);
    });
    QObject::connect(vscroll_, &QAbstractSlider::sliderReleased, vscroll_, [this] {
      const unsigned pos = static_cast<unsigned>(std::max(0, vscroll_->sliderPosition()));
      SendMessage(WM_VSCROLL, MakeLong(SB_THUMBPOSITION, pos), 0);
      SendMessage(WM_VSCROLL, SB_ENDSCROLL, 0);
    });
  }
  if (info.fMask & SIF_RANGE) {
    vscrollInfo_.nMin = info.nMin;
    vscrollInfo_.nMax = std::max(info.nMin, info.nMax);
  }
  if (info.fMask & SIF_PAGE) vscrollInfo_.nPage = info.nPage;
  const int span = vscrollInfo_.nMax - vscrollInfo_.nMin + 1;
  // Capped so that a huge unsigned page size does not turn negative as an int.
  const int page = static_cast<int>(std::min<unsigned>(vscrollInfo_.nPage, 1u << 30));
  // The last position that still shows a full page, as nMax is inclusive. With 0 to 99 and a page
  // of 20 this is 80, and that becomes the end of the Qt range. A page larger than the range gives
  // nMin.
  const int top = std::max(vscrollInfo_.nMin, vscrollInfo_.nMax - std::max(page, 1) + 1);
  if (info.fMask & SIF_POS) vscrollInfo_.nPos = info.nPos;
  vscrollInfo_.nPos = std::clamp(vscrollInfo_.nPos, vscrollInfo_.nMin, top);
  const bool was = vscroll_->isVisibleTo(widget_);
  vscroll_->setRange(vscrollInfo_.nMin, top);
  vscroll_->setPageStep(std::max(1, page));
  vscroll_->setSingleStep(1);
  vscroll_->setSliderPosition(vscrollInfo_.nPos);
  vscroll_->setValue(vscrollInfo_.nPos);
  const bool show = page > 0 && span > page;
  // The bar is switched before WM_SIZE is sent, so a size handler that calls SetScrollInfo again
  // with the same values finds no change and the recursion ends.
  if (show != was) {
    vscroll_->setVisible(show);
    PlaceScrollBar();
    // The client area changed: the window lays itself out again.
    const Rect c = GetClientRect();
    WindowProc(WM_SIZE, SIZE_RESTORED,
               static_cast<LParam>(
                   MakeLong(static_cast<unsigned>(c.Width()), static_cast<unsigned>(c.Height()))));
  }
  return vscrollInfo_.nPos;
}

bool Wnd::GetScrollInfo(int bar, ScrollInfo* info) const {
  if (bar != SB_VERT || !vscroll_ || !info) return false;
  *info = vscrollInfo_;
  info->fMask = SIF_ALL;
  return true;
}

void Wnd::ClientToScreen(Point* p) const {
  if (!widget_) return;
  QPoint g = widget_->mapToGlobal(QPoint(p->x, p->y));
  *p = {g.x(), g.y()};
}

void Wnd::ClientToScreen(Rect* r) const {
  Point a = r->TopLeft(), b = r->BottomRight();
  ClientToScreen(&a);
  ClientToScreen(&b);
  *r = Rect(a.x, a.y, b.x, b.y);
}

void Wnd::ScreenToClient(Point* p) const {
  if (!widget_) return;
  QPoint c = widget_->mapFromGlobal(QPoint(p->x, p->y));
  *p = {c.x(), c.y()};
}

void Wnd::ScreenToClient(Rect* r) const {
  Point a = r->TopLeft(), b = r->BottomRight();
  ScreenToClient(&a);
  ScreenToClient(&b);
  *r = Rect(a.x, a.y, b.x, b.y);
}

// Starts at the outer widget and skips Qt widgets without an object, such as containers. The
// search also crosses the border of a top-level window, so for a dialog it finds the window that
// owns it.
Wnd* Wnd::GetParent() const {
  QWidget* w = Outer();
  if (!w) return nullptr;
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    if (Wnd* found = FromWidget(p)) return found;
  }
  return nullptr;
}

// Where the outermost widget has no object, the search goes on with the window that owns it.
Wnd* Wnd::GetTopLevelParent() const {
  if (!widget_) return nullptr;
  for (QWidget* p = widget_->window(); p;
       p = p->parentWidget() ? p->parentWidget()->window() : nullptr) {
    if (Wnd* found = FromWidget(p)) return found;
  }
  return nullptr;
}

// Centres over the alternate window, else over the owner, else on the screen; an invisible owner
// is passed over in favour of the screen. The frame sizes are used, and the last term makes up for
// any difference between pos() and the frame's corner.
void Wnd::CenterWindow(Wnd* alternate) {
  QWidget* w = Outer();
  if (!w || !w->isWindow()) return;
  QRect area;
  QWidget* over =
      alternate && alternate->Widget() ? alternate->Widget()->window() : w->parentWidget();
  if (over) over = over->window();
  if (over && over->isVisible()) {
    area = over->frameGeometry();
  } else if (QScreen* sc = w->screen()) {
    area = sc->availableGeometry();
  } else {
    return;
  }
  QRect f = w->frameGeometry();
  w->move(area.center() - QPoint(f.width() / 2, f.height() / 2) + (w->pos() - f.topLeft()));
}

// Works for top-level windows. The colour argument is not used and LWA_ALPHA alone has an effect:
// an alpha of 255 is opaque, 128 about half.
bool Wnd::SetLayeredWindowAttributes(ColorRef, std::uint8_t alpha, unsigned flags) {
  QWidget* w = Outer();
  if (!w || !w->isWindow()) return false;
  exStyle_ |= WS_EX_LAYERED;
  // Qt leaves the window opaque where the window system has no translucency.
  if (flags & LWA_ALPHA) w->setWindowOpacity(alpha / 255.0);
  return true;
}

bool Wnd::GetWindowPlacement(WindowPlacement* wp) const {
  QWidget* w = Outer();
  if (!wp || !w) return false;
  *wp = WindowPlacement{};
  Qt::WindowStates st = w->windowState();
  if (!w->isWindow()) {
    Rect r;
    GetWindowRect(&r);
    if (GetParent()) GetParent()->ScreenToClient(&r);
    wp->rcNormalPosition = r;
    wp->showCmd = w->isHidden() ? SW_HIDE : SW_SHOWNORMAL;
    return true;
  }
  // The normal rectangle with the frame, as far as the platform reports one.
  QRect g = w->geometry();
  QRect n = (st & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
                ? w->normalGeometry()
                : g;
  // Qt may know no normal rectangle for the window; the present one then has to do.
  if (!n.isValid()) n = g;
  int dl, dt, dr, db;
  FrameMargins(&dl, &dt, &dr, &db);
  // Adds the frame that PlaceTopLevel takes off again, so saving and restoring returns the same
  // place. QRect's right edge is inclusive, hence the 1: a client at 108 with width 384 has
  // right() 491, and 491 + 1 + 8 gives 500.
  wp->rcNormalPosition = Rect(n.left() - dl, n.top() - dt, n.right() + 1 + dr, n.bottom() + 1 + db);
  if (st & Qt::WindowMinimized) {
    wp->showCmd = SW_SHOWMINIMIZED;
    if ((st & Qt::WindowMaximized) || wasMaximized_) wp->flags |= WPF_RESTORETOMAXIMIZED;
  } else if (st & Qt::WindowMaximized) {
    wp->showCmd = SW_SHOWMAXIMIZED;
  } else {
    wp->showCmd = w->isHidden() ? SW_HIDE : SW_SHOWNORMAL;
  }
  return true;
}

// The rectangle is applied before the show state, so that a window shown maximised or minimised
// has a normal place to return to. An empty rectangle leaves the place alone.
bool Wnd::SetWindowPlacement(const WindowPlacement* wp) {
  QWidget* w = Outer();
  if (!wp || !w) return false;
  const Rect& r = wp->rcNormalPosition;
  if (!r.IsRectEmpty()) {
    if (w->isWindow()) {
      // The normal rectangle is set while the window is normal; one that lies off every
      // screen (a screen that has gone, a damaged profile) comes back onto one.
      if (w->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
        w->showNormal();
      PlaceTopLevel(KeepOnScreen(r));
    } else {
      ApplyGeometry(r.left, r.top, r.Width(), r.Height());
    }
  }
  switch (wp->showCmd) {
    case SW_HIDE:
      w->hide();
      style_ &= ~WS_VISIBLE;
      return true;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      if (w->isWindow()) {
        // Minimised with "restore to maximised": maximised first, so the restore maximises.
        if (wp->flags & WPF_RESTORETOMAXIMIZED) w->showMaximized();
        w->showMinimized();
        // Set last, because the state changes just made pass through TranslateEvent, which writes
        // this flag too.
        wasMaximized_ = (wp->flags & WPF_RESTORETOMAXIMIZED) != 0;
      } else {
        w->show();
      }
      break;
    case SW_SHOWMAXIMIZED:
      if (w->isWindow())
        w->showMaximized();
      else
        w->show();
      break;
    default:
      if (w->isWindow())
        w->showNormal();
      else
        w->show();
      break;
  }
  style_ |= WS_VISIBLE;
  return true;
}

std::string RectToText(const Rect& r) {
  char buf[64];
  // Four numbers of at most 11 characters, three commas and the end mark need 48 bytes, so the
  // text is not cut.
  std::snprintf(buf, sizeof buf, "%d,%d,%d,%d", r.left, r.top, r.right, r.bottom);
  return buf;
}

// Reads what RectToText writes and leaves *r untouched on failure. Spaces may stand before a
// number, and any single character separates two, so "1,2,3,4" and "1 2 3 4" both pass, but "1
// ,2,3,4" fails: the space is taken as the separator and the comma is no digit.
bool RectFromText(std::string_view text, Rect* r) {
  int v[4];
  std::size_t i = 0;
  for (int k = 0; k < 4; ++k) {
    while (i < text.size() && text[i] == ' ') ++i;
    bool neg = i < text.size() && text[i] == '-';
    if (neg) ++i;
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    long long n = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      n = n * 10 + (text[i] - '0');
      // Tested at every digit, so n cannot overflow however long the text is.
      if (n > 1000000) return false;  // no screen is that large
      ++i;
    }
    v[k] = static_cast<int>(neg ? -n : n);
    if (k < 3) {
      if (i >= text.size()) return false;
      ++i;  // one separator character
    }
  }
  while (i < text.size() && (text[i] == ' ' || text[i] == '\r' || text[i] == '\n')) ++i;
  if (i != text.size()) return false;
  *r = Rect(v[0], v[1], v[2], v[3]);
  return true;
}

// Looks at direct children alone and returns the first with this id, so a control nested inside
// another container is not found from here.
Wnd* Wnd::GetDlgItem(int id) const {
  if (!widget_) return nullptr;
  for (QObject* o : widget_->children()) {
    auto* cw = qobject_cast<QWidget*>(o);
    if (!cw) continue;
    Wnd* c = FromWidget(cw);
    if (!c) {
      // A form in its scroll area counts as a direct child.
      auto it = gByOuter.find(cw);
      c = it == gByOuter.end() ? nullptr : it->second;
    }
    if (c && c->id_ == id) return c;
  }
  return nullptr;
}

// The window is activated first, because Qt holds back the focus of a widget in an inactive window
// until that window becomes active. Returns the previous focus window, possibly null.
Wnd* Wnd::SetFocus() {
  Wnd* old = GetFocus();
  if (!widget_) return old;
  QWidget* top = widget_->window();
  if (top->isVisible() && !top->isActiveWindow()) top->activateWindow();
  widget_->setFocus(Qt::OtherFocusReason);
  return old;
}

// Climbs from Qt's focus widget to the nearest one with an object, because the focus may be on an
// inner part of a control that has none.
Wnd* Wnd::GetFocus() {
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
    if (Wnd* found = FromWidget(w)) return found;
  }
  return nullptr;
}

void Wnd::SetFont(const Font& font, bool redraw) {
  if (!widget_) return;
  widget_->setFont(font.ToQFont());
  if (redraw) widget_->update();
}

Font Wnd::GetFont() const {
  if (!widget_) return Font();
  return FontFromQFont(widget_->font());
}

bool Wnd::ModifyStyle(std::uint32_t remove, std::uint32_t add) {
  std::uint32_t old = style_;
  // Removal comes first, so a bit named in both arguments ends up set.
  style_ = (style_ & ~remove) | add;
  if (old == style_) return false;
  ApplyStyle(old);
  return true;
}

bool Wnd::ModifyStyleEx(std::uint32_t remove, std::uint32_t add) {
  std::uint32_t old = exStyle_;
  exStyle_ = (exStyle_ & ~remove) | add;
  if (old == exStyle_) return false;
  ApplyStyle(style_);
  return true;
}

bool Wnd::SetForegroundWindow() {
  if (!widget_) return false;
  QWidget* top = widget_->window();
  if (top->isMinimized()) top->showNormal();
  top->raise();
  top->activateWindow();
  return true;
}

void Wnd::BringWindowToTop() {
  if (widget_) widget_->window()->raise();
}

// ---------------------------------------------------------------------------------------
// Timers and capture

std::uintptr_t Wnd::SetTimer(std::uintptr_t id, unsigned ms) {
  if (!widget_ || !cell_) return 0;
  // One timer per id: setting an id that is already running just restarts it with the new
  // interval.
  QTimer*& t = timers_[id];
  if (!t) {
    t = new QTimer(widget_);
    t->setTimerType(Qt::PreciseTimer);  // the display's 10 ms cycle must keep its pace
    std::shared_ptr<Wnd*> cell = cell_;
    QObject::connect(t, &QTimer::timeout, t, [cell, id] {
      if (Wnd* w = *cell) w->WindowProc(WM_TIMER, id, 0);
    });
  }
  // An interval of 0 is raised to 1 ms, since a Qt timer of 0 fires on every pass of the event
  // loop.
  t->start(static_cast<int>(std::max(1u, ms)));
  return id;
}

bool Wnd::KillTimer(std::uintptr_t id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return false;
  if (it->second) {
    it->second->stop();
    // Not deleted at once, as OnTimer often stops its own timer and the call then comes from
    // within that timer's signal.
    it->second->deleteLater();
  }
  timers_.erase(it);
  return true;
}

// Another window's grab is released first. An invisible window is recorded as the capture without
// a grab, because Qt grabs the mouse just for visible widgets. Returns the previous holder.
Wnd* Wnd::SetCapture() {
  Wnd* old = gCapture;
  if (old && old != this && old->widget_) old->widget_->releaseMouse();
  gCapture = this;
  if (widget_ && widget_->isVisible()) widget_->grabMouse();
  return old;
}

// Releases the capture whichever window holds it.
bool Wnd::ReleaseCapture() {
  if (!gCapture) return false;
  if (gCapture->widget_) gCapture->widget_->releaseMouse();
  gCapture = nullptr;
  return true;
}

Wnd* Wnd::GetCapture() { return gCapture; }

// ---------------------------------------------------------------------------------------
// Helpers

int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  // The product is formed in 64 bits, so it does not overflow before the division; the final
  // result has to fit an int. With half the denominator added first, 7 * 1 / 2 gives 4 and -7 * 1
  // / 2 gives -4. A zero denominator yields -1, which is also a possible true result.
  long long p = static_cast<long long>(number) * numerator;
  long long d = denominator;
  if (d < 0) {
    p = -p;
    d = -d;
  }
  // Rounded half away from zero.
  long long r = p >= 0 ? (p + d / 2) / d : -((-p + d / 2) / d);
  return static_cast<int>(r);
}

bool GetCursorPos(Point* p) {
  *p = CursorNow();
  return true;
}

// A pressed key sets the high bit and so makes the result negative, which is why callers test for
// < 0. Modifiers and buttons are as of Qt's latest input events. Keys without a case read as not
// pressed.
short GetKeyState(int vk) {
  Qt::KeyboardModifiers mods = QGuiApplication::keyboardModifiers();
  Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
  bool down = false;
  switch (vk) {
    case VK_SHIFT: down = mods & Qt::ShiftModifier; break;
    case VK_CONTROL: down = mods & Qt::ControlModifier; break;
    case VK_MENU: down = mods & Qt::AltModifier; break;
    case VK_LBUTTON: down = buttons & Qt::LeftButton; break;
    case VK_RBUTTON: down = buttons & Qt::RightButton; break;
    case VK_MBUTTON: down = buttons & Qt::MiddleButton; break;
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      // The low bit: the lock is on.
      return IsKeyLockOn(vk) ? 1 : 0;
    default: break;
  }
  return down ? static_cast<short>(0x8000) : 0;
}

// Returns 0 where there is no counterpart; TranslateEvent then sends no key message for the key,
// just its characters. Letters and digits use their ASCII codes, while a digit on the keypad gets
// a code of its own.
unsigned VirtualKeyFromQt(int key, bool keypad) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<unsigned>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    return keypad ? VK_NUMPAD0 + static_cast<unsigned>(key - Qt::Key_0)
                  : static_cast<unsigned>('0' + (key - Qt::Key_0));
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
    return VK_F1 + static_cast<unsigned>(key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Plus: return keypad ? VK_ADD : 0xBB;
    case Qt::Key_Minus: return keypad ? VK_SUBTRACT : 0xBD;
    case Qt::Key_Asterisk: return keypad ? VK_MULTIPLY : 0;
    case Qt::Key_Slash: return keypad ? VK_DIVIDE : 0xBF;
    // The keyboard layout decides whether the keypad's decimal key types a comma or a period, so
    // both give VK_DECIMAL.
    case Qt::Key_Comma: return keypad ? VK_DECIMAL : 0xBC;
    case Qt::Key_Period: return keypad ? VK_DECIMAL : 0xBE;
    default: return 0;
  }
}

// Key messages are looked up by key code and modifiers, character messages by character; 0 means
// that nothing matched. Code 1 marks the command as an accelerator, so OnCommand drops it if it is
// disabled. The result is true even then, and the key is used up.
bool TranslateAccelerator(Wnd* wnd, const AcceleratorTable& table, const Msg& msg) {
  if (!wnd || !table.IsLoaded()) return false;
  int cmd = 0;
  if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
    bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0,
         alt = msg.message == WM_SYSKEYDOWN || GetKeyState(VK_MENU) < 0;
    cmd = table.CommandForKey(static_cast<std::uint16_t>(msg.wParam), shift, ctrl, alt);
  } else if (msg.message == WM_CHAR) {
    cmd = table.CommandForChar(static_cast<unsigned char>(msg.wParam));
  }
  if (!cmd) return false;
  wnd->WindowProc(WM_COMMAND, MakeLong(static_cast<unsigned>(cmd), 1), 0);
  return true;
}

}  // namespace fw

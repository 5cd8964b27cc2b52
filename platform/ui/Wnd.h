// A window in the system's terms: a 32-bit handle from the message bus, messages
// (message, wParam, lParam) dispatched to a message map and virtual handlers, controls
// addressed by id, timers by id, invalidation and painting, capture and cursors.
//
// A Wnd wraps one QWidget. Qt events become messages and go through WindowProc; posted
// and sent messages arrive through the bus on the window's thread (see UiThread.h).
// Windows that the code draws on (views, data windows, dialogs) keep a backing image:
// WM_PAINT and client contexts draw into it, and the widget shows it.
#pragma once

#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CmdTarget.h"
#include "Color.h"
#include "Gdi.h"
#include "Geometry.h"
#include "MessageBus.h"
#include "UiDefs.h"

class QWidget;
class QObject;
class QEvent;
class QRegion;
class QTimer;
class QScrollBar;

namespace fw {

class Dc;
class Cursor;
class FrameWnd;

// GetWindowPlacement / SetWindowPlacement.
constexpr unsigned WPF_SETMINPOSITION = 0x0001;
constexpr unsigned WPF_RESTORETOMAXIMIZED = 0x0002;
struct WindowPlacement {
  unsigned flags = 0;
  int showCmd = SW_SHOWNORMAL;  // SW_SHOWMAXIMIZED, SW_SHOWMINIMIZED, SW_SHOWMINNOACTIVE
  Point ptMinPosition{-1, -1};
  Point ptMaxPosition{-1, -1};
  Rect rcNormalPosition;  // screen pixels (MDI children: client pixels of the MDI area)
};

// Rectangles as the profile keeps them: "left,top,right,bottom" ("%d,%d,%d,%d").
std::string RectToText(const Rect& r);
// Four integers, each followed by one separator character (commas, blanks); false (and r
// unchanged) for anything else.
bool RectFromText(std::string_view text, Rect* r);

// The work area (the screen less the desktop's panels) of the screen that shows most of r,
// or of the screen nearest to it when none does.
Rect GetWorkArea(const Rect& r);
// r where it is when it lies inside one screen's work area; otherwise moved onto the work
// area of the screen it shows on most or lies nearest to (and made smaller where it
// is larger than that area), so that its title bar can be reached.
Rect KeepOnScreen(const Rect& r);
// A rectangle of size cx x cy (at most the work area) centred on the work area of the
// screen that shows the point.
Rect CentreOnScreen(int cx, int cy, Point on = {0, 0});

// The message being handled, as PreTranslateMessage and GetCurrentMessage see it.
struct Msg {
  Hwnd hwnd = 0;
  std::uint32_t message = 0;
  WParam wParam = 0;
  LParam lParam = 0;
  Point pt;  // cursor position in screen coordinates at the last input message
};

// Owner drawing (buttons, owner-drawn combo boxes).
struct DrawItemStruct {
  unsigned CtlType = 0;
  int CtlID = 0;
  int itemID = -1;  // -1: the closed box of a combo without selection
  unsigned itemAction = ODA_DRAWENTIRE;
  unsigned itemState = 0;
  Hwnd hwndItem = 0;
  Dc* dc = nullptr;
  Rect rcItem;
  std::uintptr_t itemData = 0;
};

struct MeasureItemStruct {
  unsigned CtlType = 0;
  int CtlID = 0;
  int itemID = -1;
  int itemWidth = 0;
  int itemHeight = 0;
};

// Colour painting of a control, asked of its parent (OnCtlColor) before the control paints.
struct CtlColor {
  class Wnd* control = nullptr;
  unsigned type = CTLCOLOR_STATIC;
  std::optional<ColorRef> text;        // text colour
  std::optional<ColorRef> background;  // fill of the control (the brush)
  std::optional<ColorRef> textBackground;
};

class Wnd : public CmdTarget {
public:
  Wnd();
  virtual ~Wnd();
  Wnd(const Wnd&) = delete;
  Wnd& operator=(const Wnd&) = delete;

  // ---- creation

  // A window of ours that draws itself (views, data windows): a child of parent, or a
  // top-level window when parent is null or style has WS_POPUP. info names the window
  // class and whether other programs may reach it (top-level windows only).
  bool Create(Wnd* parent, const Rect& rect, std::uint32_t style, int id = 0,
              const WindowInfo& info = {}, const std::string& title = {});
  // Takes a widget made elsewhere (the frames of the document layer, a control) as this
  // window's widget; with owns the Wnd deletes it. Sends WM_CREATE unless quiet.
  bool Attach(QWidget* widget, int id, std::uint32_t style, bool owns, const WindowInfo& info = {});
  // Makes this object the window of the control id of parent (which keeps its handle).
  virtual bool SubclassDlgItem(int id, Wnd* parent);
  // WM_DESTROY to this window and its children, then the widget goes. Frames override it
  // to keep their placement first.
  virtual bool DestroyWindow();

  Hwnd GetSafeHwnd() const { return hwnd_; }
  bool IsCreated() const { return widget_ != nullptr; }
  QWidget* Widget() const { return widget_; }
  // The widget that places the window (a scroll area around a form); usually Widget().
  QWidget* Outer() const;
  static Wnd* FromHandle(Hwnd hwnd);  // windows of this process only
  static Wnd* FromWidget(const QWidget* widget);

  // ---- messages

  bool PostMessage(std::uint32_t msg, WParam wParam = 0, LParam lParam = 0);
  // Direct call on the window's own thread; waits for the handler from other threads.
  LResult SendMessage(std::uint32_t msg, WParam wParam = 0, LParam lParam = 0);
  // Sends WM_COMMAND(id) to this window, as a menu or button would.
  void SendCommand(int id, unsigned code = 0);

  virtual LResult WindowProc(std::uint32_t msg, WParam wParam, LParam lParam);
  virtual LResult DefWindowProc(std::uint32_t msg, WParam wParam, LParam lParam);
  // The default processing of the message being handled (what the base handler does).
  LResult Default();
  // Seen first for every keyboard and mouse message of this window and its children,
  // innermost first; true takes the message out of the stream.
  virtual bool PreTranslateMessage(Msg& msg);
  const Msg* GetCurrentMessage() const { return current_; }

  // The message map: handlers run before the virtual ones. Commands (MapCommand,
  // MapCommandRange, MapUpdateCommandUI, MapControl) are the CmdTarget's table.
  using MessageHandler = std::function<LResult(WParam, LParam)>;
  void MapMessage(std::uint32_t msg, MessageHandler handler);
  // WM_NOTIFY code of control id (NM_CLICK, LVN_BEGINDRAG, ...).
  void MapNotify(int id, int code, std::function<void(NmHdr*, LResult*)> handler);

  // ---- handlers (the base implementations do the default processing)

  // WM_COMMAND: a command without a control (menu, accelerator, tool bar, posted) is
  // dropped when its update rule disables it at this moment; then OnCmdMsg routes it.
  virtual bool OnCommand(WParam wParam, LParam lParam);
  // Command routing: true when id/code was handled (frames route on to views and
  // documents); with ui the update rule is asked instead (CmdTarget.h).
  bool OnCmdMsg(int id, unsigned code, CmdUI* ui) override;
  virtual bool OnNotify(WParam wParam, LParam lParam, LResult* result);
  virtual int OnCreate();  // -1 fails the creation
  virtual void OnDestroy();
  virtual void OnClose();
  virtual void OnPaint();
  virtual bool OnEraseBkgnd(Dc* dc);
  virtual void OnSize(unsigned type, int cx, int cy);
  virtual void OnMove(int x, int y);
  virtual void OnShowWindow(bool show);
  virtual void OnTimer(std::uintptr_t id);
  // WM_VSCROLL from the window's own scroll bar (bar null): code SB_..., pos the thumb's.
  virtual void OnVScroll(unsigned code, unsigned pos, Wnd* bar);
  virtual void OnSysCommand(unsigned id, LParam lParam);
  virtual void OnMouseMove(unsigned flags, Point pt);
  virtual void OnLButtonDown(unsigned flags, Point pt);
  virtual void OnLButtonUp(unsigned flags, Point pt);
  virtual void OnLButtonDblClk(unsigned flags, Point pt);
  virtual void OnRButtonDown(unsigned flags, Point pt);
  virtual void OnRButtonUp(unsigned flags, Point pt);
  virtual void OnRButtonDblClk(unsigned flags, Point pt);
  virtual void OnMButtonDown(unsigned flags, Point pt);
  virtual void OnMButtonUp(unsigned flags, Point pt);
  virtual bool OnMouseWheel(unsigned flags, short delta, Point screenPt);
  virtual void OnContextMenu(Wnd* wnd, Point screenPt);
  virtual void OnKeyDown(unsigned vk, unsigned repeat, unsigned flags);
  virtual void OnKeyUp(unsigned vk, unsigned repeat, unsigned flags);
  virtual void OnSysKeyDown(unsigned vk, unsigned repeat, unsigned flags);
  virtual void OnChar(unsigned ch, unsigned repeat, unsigned flags);
  virtual void OnSetFocus(Wnd* oldWnd);
  virtual void OnKillFocus(Wnd* newWnd);
  // Asked by a child control before it paints; fill in what to change, return true.
  virtual bool OnCtlColor(CtlColor& color);
  // Owner-drawn children whose own DrawItem does not draw them.
  virtual void OnDrawItem(int id, DrawItemStruct* dis);
  virtual void OnMeasureItem(int id, MeasureItemStruct* mis);

  // ---- state

  void SetWindowText(const std::string& text);
  virtual std::string GetWindowText() const;
  int GetWindowTextLength() const { return static_cast<int>(GetWindowText().size()); }
  bool EnableWindow(bool enable = true);  // returns whether it was disabled before
  bool IsWindowEnabled() const;
  bool ShowWindow(int cmd);  // returns whether it was visible before
  bool IsWindowVisible() const;
  bool IsIconic() const;
  bool IsZoomed() const;
  void MoveWindow(int x, int y, int cx, int cy, bool repaint = true);
  void MoveWindow(const Rect& r, bool repaint = true) {
    MoveWindow(r.left, r.top, r.Width(), r.Height(), repaint);
  }
  // insertAfter: wndTop, wndTopMost or nullptr (with SWP_NOZORDER).
  bool SetWindowPos(const Wnd* insertAfter, int x, int y, int cx, int cy, unsigned flags);
  void GetWindowRect(Rect* r) const;  // screen coordinates
  void GetClientRect(Rect* r) const;
  Rect GetClientRect() const {
    Rect r;
    GetClientRect(&r);
    return r;
  }
  void ClientToScreen(Point* p) const;
  void ClientToScreen(Rect* r) const;
  void ScreenToClient(Point* p) const;
  void ScreenToClient(Rect* r) const;
  Wnd* GetParent() const;
  Wnd* GetTopLevelParent() const;
  // The frame window this window lies in (its MDI child frame, else the top-level frame);
  // null when there is none.
  FrameWnd* GetParentFrame() const;
  // Centres a top-level window over its owner (or alternate), else over the screen.
  void CenterWindow(Wnd* alternate = nullptr);
  // Translucency of a top-level window (LWA_ALPHA; 255 opaque). Where the window system
  // cannot show translucent windows the window stays opaque. False for child windows.
  bool SetLayeredWindowAttributes(ColorRef key, std::uint8_t alpha, unsigned flags);
  // Placement of a top-level window or MDI child frame: normal rectangle, show state
  // and whether a minimised window comes back maximised.
  virtual bool GetWindowPlacement(WindowPlacement* wp) const;
  virtual bool SetWindowPlacement(const WindowPlacement* wp);
  Wnd* GetDlgItem(int id) const;
  int GetDlgCtrlID() const { return id_; }
  void SetDlgCtrlID(int id) { id_ = id; }
  Wnd* SetFocus();  // returns the window that had the focus
  static Wnd* GetFocus();
  void SetFont(const Font& font, bool redraw = true);
  Font GetFont() const;
  std::uint32_t GetStyle() const { return style_; }
  bool ModifyStyle(std::uint32_t remove, std::uint32_t add);
  std::uint32_t GetExStyle() const { return exStyle_; }
  bool ModifyStyleEx(std::uint32_t remove, std::uint32_t add);
  bool SetForegroundWindow();
  void BringWindowToTop();

  // ---- painting

  // Marks (part of) the client area for WM_PAINT; erase asks for WM_ERASEBKGND first.
  void Invalidate(bool erase = true);
  void InvalidateRect(const Rect* r, bool erase = true);
  void ValidateRect(const Rect* r);
  // Runs WM_PAINT now when something is invalid.
  void UpdateWindow();
  bool RedrawWindow(const Rect* r = nullptr,
                    unsigned flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  bool GetUpdateRect(Rect* r, bool erase = false) const;
  // The class background that WM_ERASEBKGND fills with; none: not erased.
  void SetBackgroundColor(std::optional<ColorRef> color);
  std::optional<ColorRef> GetBackgroundColor() const { return background_; }
  // The window's backing image (created with the window's client size).
  std::shared_ptr<detail::Surface> BackingSurface();
  // Whether double clicks arrive as such (else as a second button down).
  void SetDoubleClicks(bool on) { dblClicks_ = on; }

  // ---- timers, capture, helpers

  // The window's vertical scroll bar (bar SB_VERT), along its right edge, shown while
  // its range is larger than its page; the client area leaves it out. The window sets
  // the position itself in answer to WM_VSCROLL (during thumb tracking the bar follows
  // the mouse). The range is nMin..nMax, the page nPage entries of it.
  int SetScrollInfo(int bar, const ScrollInfo& info, bool redraw = true);
  bool GetScrollInfo(int bar, ScrollInfo* info) const;
  std::uintptr_t SetTimer(std::uintptr_t id, unsigned ms);
  bool KillTimer(std::uintptr_t id);
  Wnd* SetCapture();
  static bool ReleaseCapture();
  static Wnd* GetCapture();
  // Tells the parent of a control event: WM_COMMAND(id, code), or WM_NOTIFY with hdr
  // (whose sender fields are filled in here).
  void NotifyParent(unsigned code);
  LResult NotifyParent(NmHdr* hdr);
  // Runs fn on this window's thread and waits for it (a direct call on the same thread).
  bool RunOnWindowThread(const std::function<void()>& fn);

  // ---- for the layer

  // The event filter's entry: a Qt event of widget (or of its viewport) as a message.
  // True takes the event away from the widget.
  bool TranslateEvent(QObject* target, QEvent* event);
  // WndWidget: paint, resize and close of windows that draw themselves.
  void HandlePaint(const QRegion& region);
  void HandleResize();
  // Called by controls while they paint (OnCtlColor of the parent).
  bool AskCtlColor(CtlColor& color);
  // The part being painted (PaintDc) and whether it asked for erasing.
  bool BeginPaint(QRegion* region, bool* erase);
  void EndPaint();
  // The Wnd whose mouse message is being handled (SetCursor applies to it).
  static Wnd* MouseWnd();

protected:
  // Builds the handle and the bus entry; called by the Create functions.
  bool CreateHandle(const WindowInfo& info);
  // Hooks for subclasses that wrap a Qt control.
  virtual void ApplyGeometry(int x, int y, int cx, int cy);
  virtual void ApplyText(const std::string& text);
  virtual void ApplyStyle(std::uint32_t oldStyle);
  // Binds this object to widget (map, event filter, destroyed signal).
  void BindWidget(QWidget* widget, bool owns);
  void SetOuter(QWidget* outer);
  std::shared_ptr<detail::Surface> ExistingBacking() const { return backing_; }
  // Forgets the widget and the handle (the widget is gone or about to go).
  void WidgetGone();
  // Destroys the window without sending WM_DESTROY (for destructors: the handlers of
  // derived classes are gone by then).
  void DestroyQuietly() { DestroyNow(false); }
  // Windows drawn by the layer keep a backing image.
  bool drawsItself_ = false;
  std::string text_;  // window text of windows without a Qt text of their own

private:
  friend class Dc;
  bool DispatchInput(std::uint32_t msg, WParam wParam, LParam lParam, Wnd* preTarget);
  bool WalkPreTranslate(Msg& msg);
  void DestroyNow(bool dispatch);
  void SendDestroy();

  Hwnd hwnd_ = 0;
  std::shared_ptr<Wnd*> cell_;  // the handle's procedure finds this object through it
  QWidget* widget_ = nullptr;
  QPointer<QWidget> guard_;
  QWidget* outer_ = nullptr;
  QObject* filter_ = nullptr;
  bool ownsWidget_ = false;
  bool destroying_ = false;
  int id_ = 0;
  std::uint32_t style_ = 0;
  std::uint32_t exStyle_ = 0;
  bool dblClicks_ = true;

  std::map<std::uint32_t, MessageHandler> messageMap_;
  struct NotifyEntry {
    int id;
    int code;
    std::function<void(NmHdr*, LResult*)> fn;
  };
  std::vector<NotifyEntry> notifyMap_;

  const Msg* current_ = nullptr;
  bool defaultAsked_ = false;

  // Painting state.
  std::shared_ptr<detail::Surface> backing_;
  std::unique_ptr<QRegion> invalid_;
  std::unique_ptr<QRegion> painting_;
  bool erasePending_ = false;
  bool inPaint_ = false;
  std::optional<ColorRef> background_ = GetSysColor(COLOR_WINDOW);

  std::map<std::uintptr_t, QTimer*> timers_;

  // The own vertical scroll bar, made by the first SetScrollInfo.
  QScrollBar* vscroll_ = nullptr;
  ScrollInfo vscrollInfo_;
  void PlaceScrollBar();

  // The window frame of a top-level window as last reported (platforms report it only
  // while the window is shown), and whether a minimised window comes back maximised.
  void FrameMargins(int* l, int* t, int* r, int* b) const;
  mutable int frameL_ = 0, frameT_ = 0, frameR_ = 0, frameB_ = 0;
  mutable bool frameKnown_ = false;  // the margins above were measured on this window
  bool wasMaximized_ = false;
  // A top-level window's rectangle (with its frame) is the frame's: before the platform
  // has shown the frame, the window system places the frame at the position, and the
  // client keeps the whole size until the frame is known (then it gives up the frame's).
  void PlaceTopLevel(const Rect& frame);
  void ApplyPendingFrame();
  std::optional<Rect> pendingFrame_;
  int pendingTries_ = 0;
  static constexpr int kPendingFrameTries = 60;
  static constexpr int kPendingFrameRetryMs = 50;
  static constexpr int kPendingFrameSlowTries = 150;
  static constexpr int kPendingFrameSlowRetryMs = 200;
};

// The application's first look at every keyboard and mouse message, before the windows'
// PreTranslateMessage (the App installs it; a splash window takes clicks this way).
void SetPreTranslateHook(std::function<bool(Msg&)> hook);

// Runs fn once the message being handled is over: a window object whose own handler
// destroyed its window deletes itself this way.
void RunAfterMessage(std::function<void()> fn);

// Helpers of the system's code.
int MulDiv(int number, int numerator, int denominator);
bool GetCursorPos(Point* p);
// High bit set (negative) while the key is down: VK_SHIFT, VK_CONTROL, VK_MENU, mouse keys.
short GetKeyState(int vk);
// The virtual-key code of a Qt key (0 when the system has none for it).
unsigned VirtualKeyFromQt(int qtKey, bool keypad);
// Sends WM_COMMAND(cmd) to wnd when msg is a key the table binds; true when it did.
class AcceleratorTable;
bool TranslateAccelerator(Wnd* wnd, const AcceleratorTable& table, const Msg& msg);

}  // namespace fw

// Views: the windows that show a document. A document tells its views what changed with
// UpdateAllViews(sender, hint); each view's OnUpdate decides what to redraw.
//
// ViewBase is what every view is to its document and frame (drawn views and form views
// alike); View is a window that draws itself in OnDraw; ScrollView scrolls a larger
// drawing; FormView (FormView.h) is a dialog template as a view.
#pragma once

#include "Geometry.h"
#include "Wnd.h"

class QScrollBar;
class QWidget;

namespace fw {

class Document;
class FrameWnd;

class ViewBase {
public:
  ViewBase() = default;
  virtual ~ViewBase();
  ViewBase(const ViewBase&) = delete;
  ViewBase& operator=(const ViewBase&) = delete;

  Document* GetDocument() const { return doc_; }
  // The view's window.
  virtual Wnd* GetViewWnd() = 0;
  const Wnd* GetViewWnd() const { return const_cast<ViewBase*>(this)->GetViewWnd(); }
  FrameWnd* GetParentFrame() const;

  // Creates the view's window in the frame's client area.
  virtual bool CreateView(FrameWnd* frame, const Rect& rect, int id) = 0;

  // Once, after the frame and its views exist (and after a document was opened): the
  // default calls OnUpdate(nullptr, 0, nullptr).
  virtual void OnInitialUpdate();
  // The document changed (hint and object say what); the default repaints the view.
  virtual void OnUpdate(ViewBase* sender, LParam hint, void* hintObject);
  // The view became (or stopped being) the active view of its frame.
  virtual void OnActivateView(bool activate, ViewBase* activated, ViewBase* deactivated);
  // Prints the view on a printer page (page: the printable area in device pixels); the
  // default draws what the view's window shows, scaled to the page's width.
  virtual void OnPrint(Dc* dc, const Rect& page);

  // ---- for the layer
  void SetDocument(Document* doc) { doc_ = doc; }

protected:
  // The document's part of the command route.
  bool RouteToDocument(int id, unsigned code, CmdUI* ui);
  // The view's window goes: it leaves its document and frame.
  void ViewGone();
  // Called by the view windows on WM_SETFOCUS: this view becomes its frame's active view.
  void ViewFocused();

private:
  Document* doc_ = nullptr;
};

class View : public Wnd, public ViewBase {
public:
  View();
  ~View() override;

  Wnd* GetViewWnd() override { return this; }
  bool CreateView(FrameWnd* frame, const Rect& rect, int id) override;
  FrameWnd* GetParentFrame() const { return Wnd::GetParentFrame(); }

  // Draws the view; dc is prepared by OnPrepareDC (scroll views: the scroll position).
  virtual void OnDraw(Dc* dc);
  virtual void OnPrepareDC(Dc* dc);
  void OnUpdate(ViewBase* sender, LParam hint, void* hintObject) override;
  // OnDraw on the page, one screen pixel to the printer's size of one.
  void OnPrint(Dc* dc, const Rect& page) override;

  LResult WindowProc(std::uint32_t msg, WParam wParam, LParam lParam) override;
  // The view's own table, then its document's.
  bool OnCmdMsg(int id, unsigned code, CmdUI* ui) override;

protected:
  void OnPaint() override;
};

// Scroll bar sizes (SetScrollSizes): the default page and line sizes.
constexpr Size kDefaultScrollSize{0, 0};

class ScrollView : public View {
public:
  ScrollView();
  ~ScrollView() override;

  bool CreateView(FrameWnd* frame, const Rect& rect, int id) override;

  // The size of the whole drawing (logical units = pixels in MM_TEXT); page and line
  // steps default to a tenth and a hundredth of it. Only MM_TEXT is offered.
  void SetScrollSizes(int mapMode, Size total, Size page = kDefaultScrollSize,
                      Size line = kDefaultScrollSize);
  Size GetTotalSize() const { return total_; }
  Point GetScrollPosition() const { return pos_; }
  Point GetDeviceScrollPosition() const { return pos_; }
  // Scrolls so that p is at the top left (clamped to the scroll range).
  void ScrollToPosition(Point p);

  // Sets the viewport origin to minus the scroll position.
  void OnPrepareDC(Dc* dc) override;
  LResult WindowProc(std::uint32_t msg, WParam wParam, LParam lParam) override;

private:
  void UpdateBars();
  void SetPosition(Point p, bool fromBar);
  Size total_{0, 0};
  Size page_{0, 0};
  Size line_{0, 0};
  Point pos_;
  QWidget* container_ = nullptr;
  QScrollBar* hbar_ = nullptr;
  QScrollBar* vbar_ = nullptr;
  bool updatingBars_ = false;
};

}  // namespace fw

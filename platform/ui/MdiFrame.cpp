/*
 * Builds the MDI main frame and its child frames on Qt's QMdiArea, where a child frame is a
 * QMainWindow inside a QMdiSubWindow. The main frame keeps the window handles of its children in
 * creation order and the handle of the active one, and looks the objects up at each use.
 * Activation, whether it starts in Qt or in MDIActivate, ends in ChildActivated, which notifies
 * both children and then switches menu and title. BuildWidget links a child to its main frame;
 * ChildGone undoes that on WM_DESTROY or deletion and picks a successor.
 */
#include "MdiFrame.h"

#include <QCloseEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <algorithm>

#include "App.h"
#include "CommandIds.h"
#include "Document.h"
#include "QtText.h"
#include "View.h"

namespace fw {

namespace {

// The sub-window around a child frame: its close box asks the frame (WM_CLOSE), and its
// normal rectangle is kept for the placement.
class FrameSubWindow : public QMdiSubWindow {
public:
  explicit FrameSubWindow(Hwnd frame) : frame_(frame) {}

protected:
  void closeEvent(QCloseEvent* e) override {
    // Ignoring the event keeps Qt from closing the sub-window by itself; whether the window goes
    // is left to the frame's handling of WM_CLOSE.
    e->ignore();
    if (Wnd* w = Wnd::FromHandle(frame_)) w->SendMessage(WM_CLOSE, 0, 0);
  }
  void moveEvent(QMoveEvent* e) override {
    QMdiSubWindow::moveEvent(e);
    Remember();
  }
  void resizeEvent(QResizeEvent* e) override {
    QMdiSubWindow::resizeEvent(e);
    Remember();
  }

private:
  // Events that arrive while BuildWidget is still setting up the child do no harm:
  // RememberNormalGeometry returns as long as sub_ is null.
  void Remember() {
    if (auto* c = dynamic_cast<MdiChildWnd*>(Wnd::FromHandle(frame_))) c->RememberNormalGeometry();
  }
  Hwnd frame_;
};

// Maps a sub-window back to its child frame through the inner QMainWindow, the widget the child
// attached itself to. Null for a null or empty sub-window.
MdiChildWnd* ChildOf(QMdiSubWindow* sub) {
  if (!sub || !sub->widget()) return nullptr;
  return dynamic_cast<MdiChildWnd*>(Wnd::FromWidget(sub->widget()));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// MDI main frame

bool MdiFrameWnd::ClientWnd::AttachArea(QMdiArea* area) {
  return Attach(area, IDW_PANE_FIRST, WS_CHILD | WS_VISIBLE, false);
}

MdiFrameWnd::MdiFrameWnd() {
  MapCommand(ID_WINDOW_TILE_HORZ, [this] { MDITile(MDITILE_HORIZONTAL); });
  MapCommand(ID_WINDOW_TILE_VERT, [this] { MDITile(MDITILE_VERTICAL); });
  MapCommand(ID_WINDOW_CASCADE, [this] { MDICascade(); });
  MapCommand(ID_WINDOW_ARRANGE, [] {});
  // One child is enough to enable the window commands, even a hidden one, since GetChildren does
  // not look at visibility.
  auto any = [this](CmdUI* ui) { ui->Enable(!GetChildren().empty()); };
  for (int id : {ID_WINDOW_TILE_HORZ, ID_WINDOW_TILE_VERT, ID_WINDOW_CASCADE, ID_WINDOW_ARRANGE})
    MapUpdateCommandUI(id, any);
}

MdiFrameWnd::~MdiFrameWnd() = default;

bool MdiFrameWnd::BuildWidget(const CreateStruct& cs, Wnd* parent) {
  // The base class has to run first: the area needs the main window as its parent and is then made
  // its central widget.
  if (!FrameWnd::BuildWidget(cs, parent)) return false;
  area_ = new QMdiArea(MainWindow());
  area_->setActivationOrder(QMdiArea::CreationOrder);
  MainWindow()->setCentralWidget(area_);
  client_.AttachArea(area_);
  // The area is also the connection's context object, so the connection ends together with the
  // area.
  QObject::connect(area_, &QMdiArea::subWindowActivated, area_, [this](QMdiSubWindow* sub) {
    // Null when the program loses the focus: the last child stays the active one.
    if (MdiChildWnd* c = ChildOf(sub)) ChildActivated(c);
  });
  return true;
}

void MdiFrameWnd::RecalcLayout() {
  if (MainWindow() && !MainWindow()->centralWidget() && area_)
    MainWindow()->setCentralWidget(area_);
  // The main frame's own menu is recorded on the first call only. Later GetMenuResource may return
  // the menu of an active child, and recording that would lose the one ApplyChildMenu has to go
  // back to.
  if (!ownMenuKnown_) {
    ownMenuId_ = GetMenuResource();
    ownMenuKnown_ = true;
  }
}

// The colour is not stored, so a call before BuildWidget has created the area has no effect.
void MdiFrameWnd::SetMdiClientBackground(ColorRef c) {
  if (area_) area_->setBackground(QBrush(QColor(GetRValue(c), GetGValue(c), GetBValue(c))));
}

// Returns a fresh vector, so callers may destroy or activate children while they walk it although
// ChildGone edits children_. Handles that do not resolve to a child frame are left out.
std::vector<MdiChildWnd*> MdiFrameWnd::GetChildren() const {
  std::vector<MdiChildWnd*> out;
  for (Hwnd h : children_)
    if (auto* c = dynamic_cast<MdiChildWnd*>(Wnd::FromHandle(h))) out.push_back(c);
  return out;
}

MdiChildWnd* MdiFrameWnd::MDIGetActive(bool* maximized) const {
  auto* c = dynamic_cast<MdiChildWnd*>(Wnd::FromHandle(active_));
  if (maximized) *maximized = c && c->SubWindow() && c->SubWindow()->isMaximized();
  return c;
}

void MdiFrameWnd::ChildCreated(MdiChildWnd* child) {
  if (child &&
      std::find(children_.begin(), children_.end(), child->GetSafeHwnd()) == children_.end())
    children_.push_back(child->GetSafeHwnd());
}

// Matches by handle, so the child's handle must still be set when this is called. If the child was
// not the active one, nothing but the list changes.
void MdiFrameWnd::ChildGone(MdiChildWnd* child) {
  Hwnd h = child ? child->GetSafeHwnd() : 0;
  children_.erase(std::remove(children_.begin(), children_.end(), h), children_.end());
  if (active_ != h) return;
  // Cleared before the successor is activated, so ChildActivated finds no old child and sends no
  // deactivation to the one that is going.
  active_ = 0;
  // The next child takes over, as the MDI client activates it.
  MdiChildWnd* next = nullptr;
  // The loop keeps overwriting next, so the last visible child in creation order wins: with A, B
  // and C, closing C activates B, and closing A activates C.
  for (MdiChildWnd* c : GetChildren())
    if (c != child && c->IsWindowVisible()) next = c;
  if (next)
    MDIActivate(next);
  else
    ApplyChildMenu(nullptr);
}

// Can be reached twice for one switch, from Qt's signal and from MDIActivate; the comparison with
// active_ drops the repeat.
void MdiFrameWnd::ChildActivated(MdiChildWnd* child) {
  if (!child || child->GetSafeHwnd() == active_) return;
  MdiChildWnd* old = MDIGetActive();
  // Set before the notices go out, so MDIGetActive already returns the new child inside both
  // OnMDIActivate calls. The old child hears first, then the new one.
  active_ = child->GetSafeHwnd();
  if (old) old->OnMDIActivate(false, child, old);
  child->OnMDIActivate(true, child, old);
  ApplyChildMenu(child);
  OnUpdateFrameTitle((createStyle_ & FWS_ADDTOTITLE) != 0);
}

// A child without a menu, or no child at all, brings back the main frame's own menu. The
// comparison avoids setting the same menu again when two children share one.
void MdiFrameWnd::ApplyChildMenu(MdiChildWnd* child) {
  int want = child && child->GetChildMenu() ? child->GetChildMenu() : ownMenuId_;
  if (want != GetMenuResource()) SetMenuResource(want);
}

void MdiFrameWnd::MDIActivate(MdiChildWnd* child) {
  if (!child || !child->SubWindow() || !area_) return;
  area_->setActiveSubWindow(child->SubWindow());
  // Qt's signal may have done this already; the direct call covers the case where it was not sent.
  ChildActivated(child);
}

void MdiFrameWnd::MDIMaximize(MdiChildWnd* child) {
  if (child && child->SubWindow()) child->SubWindow()->showMaximized();
}

void MdiFrameWnd::MDIRestore(MdiChildWnd* child) {
  if (child && child->SubWindow()) child->SubWindow()->showNormal();
}

void MdiFrameWnd::MDIDestroy(MdiChildWnd* child) {
  if (child) child->DestroyWindow();
}

void MdiFrameWnd::MDINext() {
  std::vector<MdiChildWnd*> all = GetChildren();
  if (all.empty()) return;
  auto it = std::find(all.begin(), all.end(), MDIGetActive());
  // Wraps round: with A, B and C, the step after C is A. Without an active child the first one is
  // taken.
  MdiChildWnd* next = (it == all.end() || it + 1 == all.end()) ? all.front() : *(it + 1);
  MDIActivate(next);
}

void MdiFrameWnd::MDITile(unsigned how) {
  if (!area_) return;
  std::vector<MdiChildWnd*> tiles;
  for (MdiChildWnd* c : GetChildren()) {
    QMdiSubWindow* s = c->SubWindow();
    // isVisible is also false while a parent is hidden, so tiling before the main frame is shown
    // changes nothing.
    if (s && s->isVisible() && !s->isMinimized()) tiles.push_back(c);
  }
  if (tiles.empty()) return;
  QRect r = area_->viewport()->rect();
  int n = static_cast<int>(tiles.size());
  for (int i = 0; i < n; ++i) {
    QMdiSubWindow* s = tiles[static_cast<std::size_t>(i)]->SubWindow();
    // Leaves the maximised state first, so that the tile becomes the geometry of a normal window.
    // The resulting move and resize events also make it the child's remembered normal rectangle.
    if (s->isMaximized()) s->showNormal();
    if (how & MDITILE_HORIZONTAL) {
      // Both edges come from the same formula, so neighbours meet without a gap and the rounding
      // is spread. A height of 100 with three children gives 0 to 33, 33 to 66 and 66 to 100.
      int top = r.top() + r.height() * i / n, bottom = r.top() + r.height() * (i + 1) / n;
      s->setGeometry(r.left(), top, r.width(), bottom - top);
    } else {
      int left = r.left() + r.width() * i / n, right = r.left() + r.width() * (i + 1) / n;
      s->setGeometry(left, r.top(), right - left, r.height());
    }
  }
}

void MdiFrameWnd::MDICascade() {
  if (area_) area_->cascadeSubWindows();
}

Document* MdiFrameWnd::GetActiveDocument() const {
  // The active child's answer is final, even when it is null; the main frame's own document counts
  // only without an active child.
  if (MdiChildWnd* c = MDIGetActive()) return c->GetActiveDocument();
  return FrameWnd::GetActiveDocument();
}

bool MdiFrameWnd::OnCmdMsg(int id, unsigned code, CmdUI* ui) {
  if (MdiChildWnd* c = MDIGetActive(); c && c->IsCreated()) {
    // A command the child takes ends here, so the main frame's handler for the same id is not
    // asked.
    if (c->OnCmdMsg(id, code, ui)) return true;
  }
  return FrameWnd::OnCmdMsg(id, code, ui);
}

void MdiFrameWnd::OnUpdateFrameTitle(bool addToTitle) { FrameWnd::OnUpdateFrameTitle(addToTitle); }

LResult MdiFrameWnd::WindowProc(std::uint32_t msg, WParam w, LParam l) {
  // Runs before the base class handles the message. Each destroyed child calls ChildGone, so while
  // the loop runs the activation can still pass to children that are next to go.
  if (msg == WM_DESTROY) {
    // The children go first, each with its own WM_DESTROY.
    for (MdiChildWnd* c : GetChildren()) c->DestroyWindow();
  }
  return FrameWnd::WindowProc(msg, w, l);
}

// ---------------------------------------------------------------------------------------
// MDI child frame

MdiChildWnd::MdiChildWnd() = default;

MdiChildWnd::~MdiChildWnd() {
  // Covers a child object deleted while the main frame still lists it. A child that BuildWidget
  // never linked has no main frame to tell.
  if (auto* mdi = GetMDIFrame()) mdi->ChildGone(this);
}

MdiFrameWnd* MdiChildWnd::GetMDIFrame() const {
  return dynamic_cast<MdiFrameWnd*>(Wnd::FromHandle(mdiFrame_));
}

bool MdiChildWnd::Create(const std::string& title, std::uint32_t style, const Rect& rect,
                         Wnd* parent, int menuId, CreateContext* context) {
  // The menu belongs to the main frame while this child is active.
  childMenu_ = menuId;
  // The base class gets menu 0, so the child shows no menu itself; ApplyChildMenu reads childMenu_
  // instead.
  return FrameWnd::Create(title, style | WS_CHILD, rect, parent, 0, context);
}

bool MdiChildWnd::LoadFrame(int resourceId, std::uint32_t style, Wnd* parent,
                            CreateContext* context) {
  std::string s = LoadString(resourceId);
  // The title is the first line of the resource string: "Trend\nTrend data" gives "Trend", and a
  // string without a line break is used whole.
  std::string title = s.substr(0, s.find('\n'));
  int menu = FindMenu(resourceId) ? resourceId : 0;
  if (!Create(title, style, {}, parent, menu, context)) return false;
  LoadAccelTable(resourceId);
  return true;
}

bool MdiChildWnd::BuildWidget(const CreateStruct& cs, Wnd* parent) {
  // The parent may be the main frame itself or a window whose parent frame is one. Creation fails
  // without a parent, or when the main frame has no area yet.
  auto* mdi = dynamic_cast<MdiFrameWnd*>(parent);
  if (!mdi && parent) mdi = dynamic_cast<MdiFrameWnd*>(parent->GetParentFrame());
  if (!mdi || !mdi->Area()) return false;
  auto* mw = new QMainWindow(nullptr, Qt::Widget);
  // WS_VISIBLE is taken out because the child starts hidden; InitialUpdateFrame or
  // SetWindowPlacement shows it later.
  if (!Attach(mw, 0, (cs.style | WS_CHILD) & ~WS_VISIBLE, true)) {
    delete mw;
    return false;
  }
  SetMainWindow(mw);
  // Attach must have succeeded by now, since the sub-window finds its frame through this handle.
  auto* sub = new FrameSubWindow(GetSafeHwnd());
  // sub_ is a plain pointer and would dangle if Qt deleted the sub-window on closing.
  sub->setAttribute(Qt::WA_DeleteOnClose, false);
  sub->setWidget(mw);
  // Child frames without a caption have no title bar and no border: their document
  // places them.
  if (!(cs.style & WS_CAPTION)) sub->setWindowFlags(Qt::FramelessWindowHint);
  mdi->Area()->addSubWindow(sub);
  sub->setWindowTitle(ToQt(cs.title));
  sub_ = sub;
  SetOuter(sub);
  mdiFrame_ = mdi->GetSafeHwnd();
  mdi->ChildCreated(this);
  Rect r = cs.rect;
  if (r.IsRectEmpty()) {
    QSize a = mdi->Area()->viewport()->size();
    int w = std::max(200, a.width() * 2 / 3), h = std::max(150, a.height() * 2 / 3);
    // ChildCreated has already counted this child, hence the minus one. In an area of 900 by 600
    // the third child gets n = 2 and lies at 48, 48 with a size of 600 by 400; the ninth starts at
    // 0, 0 again.
    int n = static_cast<int>(mdi->GetChildren().size()) - 1;
    int off = 24 * (n % 8);
    r = Rect(off, off, off + w, off + h);
  }
  sub->setGeometry(r.left, r.top, r.Width(), r.Height());
  // Set by hand because Qt may hold back move and resize events until a hidden widget is shown.
  normal_ = r;
  // An explicit hide also keeps Qt from showing the sub-window along with its parent.
  sub->hide();
  return true;
}

void MdiChildWnd::RememberNormalGeometry() {
  // The geometry of a maximised or minimised window is not its normal one and must not overwrite
  // normal_.
  if (!sub_ || sub_->isMaximized() || sub_->isMinimized()) return;
  QRect g = sub_->geometry();
  // Rect's right and bottom lie one past the last pixel, while QRect::right() is the last pixel
  // itself: x 10 and width 200 give 210 here, not 209.
  normal_ = Rect(g.x(), g.y(), g.x() + g.width(), g.y() + g.height());
}

void MdiChildWnd::MDIActivate() {
  if (auto* m = GetMDIFrame()) m->MDIActivate(this);
}
void MdiChildWnd::MDIMaximize() {
  if (auto* m = GetMDIFrame()) m->MDIMaximize(this);
}
void MdiChildWnd::MDIRestore() {
  if (auto* m = GetMDIFrame()) m->MDIRestore(this);
}
void MdiChildWnd::MDIDestroy() { DestroyWindow(); }

void MdiChildWnd::OnMDIActivate(bool activate, MdiChildWnd*, MdiChildWnd*) {
  // The view is passed in the slot that fits the change and the other slot stays null; the other
  // child's view is not handed over.
  if (ViewBase* v = GetActiveView())
    v->OnActivateView(activate, activate ? v : nullptr, activate ? nullptr : v);
}

void MdiChildWnd::InitialUpdateFrame(Document* doc, bool makeVisible) {
  // The base class is told not to show anything, because the window to show is the sub-window
  // around the frame. With makeVisible false the child stays hidden and the active child does not
  // change.
  FrameWnd::InitialUpdateFrame(doc, false);
  if (makeVisible && sub_) {
    sub_->show();
    MDIActivate();
    if (ViewBase* v = GetActiveView(); v && v->GetViewWnd()) v->GetViewWnd()->SetFocus();
  }
}

bool MdiChildWnd::GetWindowPlacement(WindowPlacement* wp) const {
  if (!wp || !sub_) return false;
  *wp = WindowPlacement{};
  wp->rcNormalPosition = normal_;
  // Tested before the maximised state, because a window minimised from maximised carries both
  // flags in Qt. That case is reported through WPF_RESTORETOMAXIMIZED.
  if (sub_->isMinimized()) {
    wp->showCmd = SW_SHOWMINIMIZED;
    if (sub_->windowState() & Qt::WindowMaximized) wp->flags |= WPF_RESTORETOMAXIMIZED;
  } else if (sub_->isMaximized()) {
    wp->showCmd = SW_SHOWMAXIMIZED;
  } else {
    QRect g = sub_->geometry();
    wp->rcNormalPosition = Rect(g.x(), g.y(), g.x() + g.width(), g.y() + g.height());
    wp->showCmd = sub_->isHidden() ? SW_HIDE : SW_SHOWNORMAL;
  }
  return true;
}

bool MdiChildWnd::SetWindowPlacement(const WindowPlacement* wp) {
  if (!wp || !sub_) return false;
  const Rect& r = wp->rcNormalPosition;
  if (!r.IsRectEmpty()) {
    // The rectangle is applied in the normal state and the requested state follows below, so a
    // child shown maximised later restores to this rectangle. An empty rectangle leaves the
    // geometry alone.
    if (sub_->isMaximized() || sub_->isMinimized()) sub_->showNormal();
    sub_->setGeometry(r.left, r.top, r.Width(), r.Height());
    normal_ = r;
  }
  switch (wp->showCmd) {
    case SW_HIDE: sub_->hide(); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE: sub_->showMinimized(); break;
    case SW_SHOWMAXIMIZED: sub_->showMaximized(); break;
    default: sub_->showNormal(); break;
  }
  return true;
}

void MdiChildWnd::OnUpdateFrameTitle(bool addToTitle) {
  if (!sub_) return;
  std::string t = GetTitle();
  if (addToTitle) {
    // An empty document title does not replace the frame's own title.
    if (Document* d = GetActiveDocument(); d && !d->GetTitle().empty()) t = d->GetTitle();
  }
  QString q = ToQt(t);
  if (sub_->windowTitle() != q) sub_->setWindowTitle(q);
}

LResult MdiChildWnd::WindowProc(std::uint32_t msg, WParam w, LParam l) {
  if (msg != WM_DESTROY) return FrameWnd::WindowProc(msg, w, l);
  // The base class finishes first; only then does the main frame drop this child and, if it was
  // active, activate another.
  LResult r = FrameWnd::WindowProc(msg, w, l);
  if (auto* mdi = GetMDIFrame()) mdi->ChildGone(this);
  return r;
}

void MdiChildWnd::OnDestroy() { FrameWnd::OnDestroy(); }

}  // namespace fw

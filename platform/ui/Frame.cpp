/*
 * Runs the frame windows on top of QMainWindow: creation, views, menu, bars, full screen, title,
 * command routing and closing. LoadFrame reads the resources and calls Create, which builds the
 * widget and sends WM_CREATE; OnCreate then makes the view from the context held for that moment.
 * InitialUpdateFrame comes afterwards, when the document is linked, to choose the active view and
 * fill the views. A command goes to the active view, then to the frame, then to the application.
 * The frame owns the views it has adopted but merely lists its bars.
 */
#include "Frame.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "App.h"
#include "CommandIds.h"
#include "Document.h"
#include "DragDrop.h"
#include "Idle.h"
#include "KeyLocks.h"
#include "Keys.h"
#include "Log.h"
#include "QtText.h"
#include "StatusBar.h"
#include "ToolBar.h"
#include "View.h"

namespace fw {

namespace {

// Frames enter this list in their constructor and leave it in their destructor; the list does not
// own them.
std::vector<FrameWnd*>& Frames() {
  static std::vector<FrameWnd*> frames;
  return frames;
}

// Picks a single side, testing bottom, left and right in that order. Anything else, 0 included,
// means the top.
Qt::ToolBarArea AreaOf(std::uint32_t side) {
  if (side & CBRS_ALIGN_BOTTOM) return Qt::BottomToolBarArea;
  if (side & CBRS_ALIGN_LEFT) return Qt::LeftToolBarArea;
  if (side & CBRS_ALIGN_RIGHT) return Qt::RightToolBarArea;
  return Qt::TopToolBarArea;
}

Qt::ToolBarAreas AreasOf(std::uint32_t sides) {
  Qt::ToolBarAreas a;
  if (sides & CBRS_ALIGN_TOP) a |= Qt::TopToolBarArea;
  if (sides & CBRS_ALIGN_BOTTOM) a |= Qt::BottomToolBarArea;
  if (sides & CBRS_ALIGN_LEFT) a |= Qt::LeftToolBarArea;
  if (sides & CBRS_ALIGN_RIGHT) a |= Qt::RightToolBarArea;
  return a;
}

// Files dropped on a frame are opened.
class FileDrop : public DropTarget {
public:
  // Keeps the handle and not the pointer, so the frame is looked up afresh when a drop arrives.
  explicit FileDrop(FrameWnd* frame) : frame_(frame->GetSafeHwnd()) {}
  unsigned OnDragEnter(Wnd* w, const DataObject& d, unsigned k, Point p) override {
    return OnDragOver(w, d, k, p);
  }
  unsigned OnDragOver(Wnd*, const DataObject& d, unsigned, Point) override {
    // A drag without local files is refused here, and so never gets as far as OnDrop.
    return d.GetFiles().empty() ? DROPEFFECT_NONE : DROPEFFECT_COPY;
  }
  bool OnDrop(Wnd*, const DataObject& d, unsigned, Point) override {
    auto* f = dynamic_cast<FrameWnd*>(Wnd::FromHandle(frame_));
    std::vector<std::string> files = d.GetFiles();
    if (!f || files.empty()) return false;
    f->SetForegroundWindow();
    f->OnDropFiles(files);
    return true;
  }

private:
  Hwnd frame_;
};

}  // namespace

FrameWnd* GetMainWnd() {
  App* app = App::Current();
  return app ? app->GetMainWnd() : nullptr;
}

FrameWnd* Wnd::GetParentFrame() const {
  // Starts at the parent, so a frame asked for its parent frame does not get itself.
  for (Wnd* p = GetParent(); p; p = p->GetParent()) {
    if (auto* f = dynamic_cast<FrameWnd*>(p)) return f;
  }
  return nullptr;
}

std::vector<FrameWnd*> FrameWnd::AllFrames() { return Frames(); }

namespace {

// The view that holds the focus (the view itself or one of its controls) becomes its
// frame's active view, as a click into a form's edit makes the form active.
void TrackActiveViews() {
  static bool connected = false;
  // Connects once per process. While there is no application object yet the flag stays false, and
  // the next frame tries again.
  if (connected || !qApp) return;
  connected = true;
  QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
    for (QWidget* w = now; w; w = w->parentWidget()) {
      if (auto* v = dynamic_cast<ViewBase*>(Wnd::FromWidget(w))) {
        if (FrameWnd* f = v->GetParentFrame(); f && f->GetActiveView() != v) f->SetActiveView(v);
        return;
      }
      // Stops at the window's edge: focus in a separate dialog does not change the active view of
      // the frame that owns it.
      if (w->isWindow()) return;
    }
  });
}

}  // namespace

FrameWnd::FrameWnd() {
  Frames().push_back(this);
  detail::EnsureIdleUpdates();
  TrackActiveViews();
  // The key-lock indicators show while the lock is on (empty where the platform does
  // not report the lock states).
  static const std::pair<int, int> kLocks[] = {
      {ID_INDICATOR_CAPS, VK_CAPITAL}, {ID_INDICATOR_NUM, VK_NUMLOCK}, {ID_INDICATOR_SCRL, VK_SCROLL}};
  for (const auto& [id, vk] : kLocks)
    MapUpdateCommandUI(id, [vk = vk](CmdUI* ui) { ui->Enable(IsKeyLockOn(vk)); });
  MapCommand(ID_VIEW_TOOLBAR, [this] {
    if (ToolBar* b = GetToolBar(IDW_TOOLBAR)) ShowControlBar(b, !IsBarShown(b));
  });
  MapUpdateCommandUI(ID_VIEW_TOOLBAR, [this](CmdUI* ui) {
    ToolBar* b = GetToolBar(IDW_TOOLBAR);
    // Without a tool bar the command is greyed, and IsBarShown answers false for null, so it is
    // unchecked too.
    ui->Enable(b != nullptr);
    ui->SetCheck(IsBarShown(b) ? 1 : 0);
  });
  MapCommand(ID_VIEW_STATUS_BAR, [this] {
    if (StatusBar* b = GetStatusBar()) ShowControlBar(b, !IsBarShown(b));
  });
  MapUpdateCommandUI(ID_VIEW_STATUS_BAR, [this](CmdUI* ui) {
    StatusBar* b = GetStatusBar();
    ui->Enable(b != nullptr);
    ui->SetCheck(IsBarShown(b) ? 1 : 0);
  });
}

FrameWnd::~FrameWnd() {
  auto& f = Frames();
  f.erase(std::remove(f.begin(), f.end(), this), f.end());
  // Cleared before the views go, so that no command or title update reaches a view that is being
  // destroyed.
  activeView_ = nullptr;
  fileDrop_.reset();
  // The views go before the window: their handlers still find a frame object.
  auto views = std::move(ownedViews_);
  ownedViews_.clear();
  views.clear();
  DestroyQuietly();
}

bool FrameWnd::PreCreateWindow(CreateStruct&) { return true; }

bool FrameWnd::BuildWidget(const CreateStruct& cs, Wnd* parent) {
  QWidget* owner = parent && parent->Widget() ? parent->Widget()->window() : nullptr;
  Qt::WindowFlags flags = Qt::Window;
  if ((cs.style & WS_POPUP) && !(cs.style & WS_CAPTION)) flags |= Qt::FramelessWindowHint;
  if (cs.exStyle & WS_EX_TOOLWINDOW) flags |= Qt::Tool;
  auto* mw = new QMainWindow(owner, flags);
  mw->setWindowTitle(ToQt(cs.title));
  mw->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
  WindowInfo info{cs.className, cs.title, !cs.className.empty()};
  // WS_VISIBLE is held back here; Create shows the window at its end, once the view and layout are
  // in place.
  if (!Attach(mw, 0, cs.style & ~WS_VISIBLE, true, info)) {
    delete mw;
    return false;
  }
  main_ = mw;
  if (cs.exStyle) ModifyStyleEx(0, cs.exStyle);
  Rect r = cs.rect;
  if (r.IsRectEmpty()) {
    // A default place: a little below and right of the last frame.
    static int cascade = 0;
    // Each default frame is shifted by 30 pixels, starting over after eight: the third frame gets
    // 60 and so its left edge at 100, the ninth is back at 40.
    int off = 30 * (cascade++ % 8);
    r = Rect(40 + off, 40 + off, 40 + off + 720, 40 + off + 520);
  }
  ApplyGeometry(r.left, r.top, r.Width(), r.Height());
  return true;
}

bool FrameWnd::Create(const std::string& title, std::uint32_t style, const Rect& rect, Wnd* parent,
                      int menuId, CreateContext* context) {
  if (IsCreated()) return false;
  CreateStruct cs;
  cs.title = title;
  cs.style = style;
  cs.rect = rect;
  if (!PreCreateWindow(cs)) return false;
  // Read from cs and not from the arguments, since PreCreateWindow may have changed them.
  createStyle_ = cs.style;
  title_ = cs.title;
  if (!BuildWidget(cs, parent)) return false;
  if (menuId) SetMenuResource(menuId);
  // The context belongs to the caller and is kept just while WM_CREATE runs, where OnCreate reads
  // it.
  pendingContext_ = context;
  LResult r = WindowProc(WM_CREATE, 0, 0);
  pendingContext_ = nullptr;
  // A handler can refuse with -1 or destroy the window during WM_CREATE; both count as failure.
  if (r == -1 || !IsCreated()) {
    DestroyWindow();
    return false;
  }
  RecalcLayout();
  OnUpdateFrameTitle((createStyle_ & FWS_ADDTOTITLE) != 0);
  if (cs.style & WS_VISIBLE) ShowWindow(SW_SHOW);
  return true;
}

bool FrameWnd::LoadFrame(int resourceId, std::uint32_t style, Wnd* parent, CreateContext* context) {
  std::string s = LoadString(resourceId);
  // The title is the part before the first line break: "Editor\nText" gives "Editor", and a string
  // without a break is used whole. An empty title falls back to the application's name.
  std::string title = s.substr(0, s.find('\n'));
  if (title.empty() && App::Current()) title = App::Current()->GetAppName();
  int menu = FindMenu(resourceId) ? resourceId : 0;
  if (!Create(title, style, {}, parent, menu, context)) return false;
  LoadAccelTable(resourceId);
  QImage icon = LoadResourceImage(res::BlobKind::Icon, resourceId);
  if (!icon.isNull() && main_) main_->setWindowIcon(QIcon(QPixmap::fromImage(icon)));
  return true;
}

int FrameWnd::OnCreate() {
  // A frame without a view factory is valid and starts out empty.
  if (pendingContext_ && pendingContext_->newView) {
    if (!OnCreateClient(pendingContext_)) return -1;
  }
  return 0;
}

bool FrameWnd::OnCreateClient(CreateContext* context) {
  return CreateView(context, IDW_PANE_FIRST) != nullptr;
}

ViewBase* FrameWnd::CreateView(CreateContext* context, int id) {
  if (!context || !context->newView || !main_) return nullptr;
  std::unique_ptr<ViewBase> view = context->newView();
  if (!view) return nullptr;
  // The rectangle is a placeholder: as the central widget the view gets its size from the main
  // window's layout.
  if (!view->CreateView(this, Rect(0, 0, 100, 100), id ? id : IDW_PANE_FIRST)) {
    LogLine("ui: a view of the frame could not be created");
    return nullptr;
  }
  if (context->doc) context->doc->AddView(view.get());
  // The plain pointer is needed afterwards, because AdoptView takes the unique_ptr.
  ViewBase* raw = view.get();
  AdoptView(std::move(view));
  // The first view becomes the central widget. Later ones are owned by the frame too but do not
  // replace it.
  if (!main_->centralWidget() && raw->GetViewWnd())
    main_->setCentralWidget(raw->GetViewWnd()->Outer());
  return raw;
}

void FrameWnd::AdoptView(std::unique_ptr<ViewBase> view) {
  if (view) ownedViews_.push_back(std::move(view));
}

void FrameWnd::ForgetView(ViewBase* view) {
  if (activeView_ == view) activeView_ = nullptr;
  for (auto& v : ownedViews_) {
    if (v.get() == view) {
      // Gives up ownership without deleting, so the view's lifetime is then someone else's
      // business. The emptied slot is removed below, outside the loop over the list.
      v.release();
      break;
    }
  }
  ownedViews_.erase(std::remove(ownedViews_.begin(), ownedViews_.end(), nullptr),
                    ownedViews_.end());
}

void FrameWnd::SetActiveView(ViewBase* view, bool notify) {
  ViewBase* old = activeView_;
  if (old == view) return;
  // Changed before the calls, so both views already find the new active view in the frame. The old
  // view hears first, then the new one.
  activeView_ = view;
  if (!notify) return;
  if (old) old->OnActivateView(false, view, old);
  if (view) view->OnActivateView(true, view, old);
}

Document* FrameWnd::GetActiveDocument() const {
  return activeView_ ? activeView_->GetDocument() : nullptr;
}

void FrameWnd::InitialUpdateFrame(Document*, bool makeVisible) {
  RecalcLayout();
  // Every view of the frame (its own and child windows that are views).
  std::vector<ViewBase*> views;
  if (main_) {
    // findChildren searches the whole tree below the window, so views nested in child windows are
    // found as well. The check for duplicates keeps a view from being initialised twice.
    for (QWidget* cw : main_->findChildren<QWidget*>()) {
      if (auto* v = dynamic_cast<ViewBase*>(Wnd::FromWidget(cw))) {
        if (std::find(views.begin(), views.end(), v) == views.end()) views.push_back(v);
      }
    }
  }
  if (!activeView_ && !views.empty()) {
    // The pane view first, else the first one.
    ViewBase* first = views.front();
    for (ViewBase* v : views)
      if (v->GetViewWnd() && v->GetViewWnd()->GetDlgCtrlID() == IDW_PANE_FIRST) {
        first = v;
        break;
      }
    // The active view is chosen before the initial updates, so the handlers and the title below
    // can already ask for the active document. Focus comes last, after the window is shown.
    SetActiveView(first);
  }
  for (ViewBase* v : views) v->OnInitialUpdate();
  OnUpdateFrameTitle((createStyle_ & FWS_ADDTOTITLE) != 0);
  if (makeVisible) {
    ShowWindow(SW_SHOW);
    if (activeView_ && activeView_->GetViewWnd()) activeView_->GetViewWnd()->SetFocus();
  }
}

void FrameWnd::RecalcLayout() {
  if (!main_ || main_->centralWidget()) return;
  Wnd* pane = GetDlgItem(IDW_PANE_FIRST);
  if (!pane && !ownedViews_.empty()) pane = ownedViews_.front()->GetViewWnd();
  // A pane that sits inside another widget is left where it is; taking it as the central widget
  // would pull it out of there.
  if (pane && pane->Outer() && pane->Outer()->parentWidget() == main_)
    main_->setCentralWidget(pane->Outer());
}

// ---------------------------------------------------------------------------------------
// Menu and accelerators

bool FrameWnd::SetMenuResource(int id) {
  if (!main_) return false;
  if (id == menuId_ && (id == 0 || menu_)) return true;
  // The old menu goes before the new one is loaded. If loading fails the bar stays empty and
  // menuId_ is 0, so a later call with the same id tries again.
  main_->menuBar()->clear();
  menu_.reset();
  menuId_ = 0;
  if (id == 0) {
    main_->menuBar()->hide();
    return true;
  }
  auto m = std::make_unique<Menu>();
  if (!m->LoadMenu(id)) return false;
  m->SetOwner(this);
  m->InstallInBar(main_->menuBar());
  menu_ = std::move(m);
  main_->menuBar()->show();
  menuId_ = id;
  return true;
}

bool FrameWnd::LoadAccelTable(int id) { return accel_.Load(id); }

bool FrameWnd::PreTranslateMessage(Msg& msg) {
  if (accel_.IsLoaded() && TranslateAccelerator(this, accel_, msg)) return true;
  return Wnd::PreTranslateMessage(msg);
}

// ---------------------------------------------------------------------------------------
// Bars

void FrameWnd::AddBar(Wnd* bar) {
  if (bar && std::find(bars_.begin(), bars_.end(), bar) == bars_.end()) bars_.push_back(bar);
}

void FrameWnd::RemoveBar(Wnd* bar) {
  bars_.erase(std::remove(bars_.begin(), bars_.end(), bar), bars_.end());
}

ToolBar* FrameWnd::GetToolBar(int id) const {
  for (Wnd* b : bars_)
    if (auto* t = dynamic_cast<ToolBar*>(b); t && t->GetDlgCtrlID() == id) return t;
  return nullptr;
}

StatusBar* FrameWnd::GetStatusBar() const {
  for (Wnd* b : bars_)
    if (auto* s = dynamic_cast<StatusBar*>(b)) return s;
  return nullptr;
}

void FrameWnd::SetMessageText(const std::string& text) {
  if (StatusBar* s = GetStatusBar()) s->SetMessage(text);
}

void FrameWnd::EnableDocking(std::uint32_t sides) {
  if (!main_) return;
  // The side a bar is on now stays allowed even when sides leaves it out.
  for (Wnd* b : bars_)
    if (auto* t = dynamic_cast<ToolBar*>(b))
      t->Bar()->setAllowedAreas(AreasOf(sides) | AreaOf(t->GetBarSide()));
}

void FrameWnd::DockControlBar(ToolBar* bar, std::uint32_t side) {
  if (!main_ || !bar || !bar->Bar()) return;
  if (side) bar->SetSide(side);
  QToolBar* tb = bar->Bar();
  if (QWidget* holder = bar->FloatWindow()) {
    bar->SetFloatWindow(nullptr);
    // The tool bar must leave the floating window before that is deleted, or it would be deleted
    // along with it as its child.
    tb->setParent(main_);
    holder->deleteLater();
  }
  main_->addToolBar(AreaOf(bar->GetBarSide()), tb);
  tb->show();
}

void FrameWnd::FloatControlBar(ToolBar* bar, Point pt) {
  if (!main_ || !bar || !bar->Bar() || bar->FloatWindow()) return;
  QToolBar* tb = bar->Bar();
  // Qt hides a tool bar it removes without deleting it, hence the show() further down.
  main_->removeToolBar(tb);
  auto* holder = new QWidget(main_, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  holder->setWindowTitle(tb->windowTitle());
  auto* lay = new QVBoxLayout(holder);
  lay->setContentsMargins(0, 0, 0, 0);
  tb->setParent(holder);
  lay->addWidget(tb);
  tb->show();
  holder->move(pt.x, pt.y);
  holder->adjustSize();
  holder->show();
  bar->SetFloatWindow(holder);
}

bool FrameWnd::IsBarShown(Wnd* bar) const {
  if (!bar || !bar->Outer()) return false;
  // A floating bar is shown or hidden through its holder window, so that window's state is the one
  // that counts.
  if (auto* t = dynamic_cast<ToolBar*>(bar); t && t->FloatWindow())
    return !t->FloatWindow()->isHidden();
  // Shown as far as the bar itself goes (the frame may not be on the screen yet).
  return !bar->Outer()->isHidden();
}

void FrameWnd::ShowControlBar(Wnd* bar, bool show, bool) {
  if (!bar) return;
  if (auto* t = dynamic_cast<ToolBar*>(bar); t && t->FloatWindow()) {
    t->FloatWindow()->setVisible(show);
    return;
  }
  bar->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void FrameWnd::SaveBarState(const std::string& section) const {
  App* app = App::Current();
  if (!app || !main_) return;
  // Qt's state is binary; written as hex it can be kept as a plain string.
  app->WriteProfileString(section, "BarState", main_->saveState().toHex().toStdString());
}

void FrameWnd::LoadBarState(const std::string& section) {
  App* app = App::Current();
  if (!app || !main_) return;
  std::string hex = app->GetProfileString(section, "BarState");
  // Qt matches the saved state to the bars by object name, so the bars have to exist before this
  // call.
  if (!hex.empty()) main_->restoreState(QByteArray::fromHex(QByteArray::fromStdString(hex)));
}

// ---------------------------------------------------------------------------------------
// Frame state

void FrameWnd::SetFullScreen(bool on) {
  if (!main_ || on == fullScreen_ || IsChildFrame()) return;
  if (on) {
    GetWindowPlacement(&beforeFullScreen_);
    barsBeforeFullScreen_.clear();
    for (Wnd* b : bars_) {
      // The visibility is noted before the bar is hidden, so that leaving full screen brings back
      // just the bars that were showing.
      barsBeforeFullScreen_.emplace_back(b, IsBarShown(b));
      ShowControlBar(b, false);
    }
    if (main_->menuBar()) main_->menuBar()->hide();
    main_->showFullScreen();
  } else {
    main_->showNormal();
    if (main_->menuBar() && menu_) main_->menuBar()->show();
    // A bar may have been removed during full screen. The stored pointer is therefore only
    // compared with the current list, and used when it is still there.
    for (auto& [b, vis] : barsBeforeFullScreen_)
      if (std::find(bars_.begin(), bars_.end(), b) != bars_.end()) ShowControlBar(b, vis);
    barsBeforeFullScreen_.clear();
    SetWindowPlacement(&beforeFullScreen_);
  }
  fullScreen_ = on;
}

void FrameWnd::DragAcceptFiles(bool accept) {
  if (!accept) {
    fileDrop_.reset();
    return;
  }
  if (fileDrop_) return;
  // A second call that accepts files keeps the existing target; turning it off destroys the
  // target, which revokes itself.
  fileDrop_ = std::make_unique<FileDrop>(this);
  fileDrop_->Register(this);
}

void FrameWnd::OnDropFiles(const std::vector<std::string>& paths) {
  App* app = App::Current();
  if (!app) return;
  for (const std::string& p : paths) app->OpenDocumentFile(p);
}

void FrameWnd::OnUpdateFrameTitle(bool addToTitle) {
  if (!main_ || IsChildFrame()) return;
  std::string t = title_;
  if (addToTitle) {
    if (Document* d = GetActiveDocument(); d && !d->GetTitle().empty())
      t = title_.empty() ? d->GetTitle() : title_ + " - " + d->GetTitle();
  }
  // This runs with each update of the frame's interface, so the window text is set only when it
  // differs from the last one set here.
  if (t != lastTitle_) {
    lastTitle_ = t;
    SetWindowText(t);
  }
}

void FrameWnd::OnUpdateFrameUI() {
  if (!IsCreated()) return;
  // Works on a copy, so the loop stays valid if an update handler adds or removes a bar.
  std::vector<Wnd*> bars = bars_;
  for (Wnd* b : bars) {
    if (auto* t = dynamic_cast<ToolBar*>(b))
      t->OnUpdateCmdUI(this);
    else if (auto* s = dynamic_cast<StatusBar*>(b))
      s->OnUpdateCmdUI(this);
  }
  OnUpdateFrameTitle((createStyle_ & FWS_ADDTOTITLE) != 0);
}

void FrameWnd::ApplyStyle(std::uint32_t old) {
  QWidget* w = Outer();
  if (w && w->isWindow() && ((old ^ GetStyle()) & (WS_CAPTION | WS_POPUP))) {
    bool frameless = (GetStyle() & WS_POPUP) && !(GetStyle() & WS_CAPTION);
    // Changing a window flag makes Qt hide the window, so one that was visible has to be shown
    // again.
    bool shown = w->isVisible();
    w->setWindowFlag(Qt::FramelessWindowHint, frameless);
    if (shown) w->show();
  }
  Wnd::ApplyStyle(old);
}

// ---------------------------------------------------------------------------------------
// Routing and messages

bool FrameWnd::RouteToSelf(int id, unsigned code, CmdUI* ui) {
  // Names the base class on purpose: the virtual call would come back to FrameWnd::OnCmdMsg and
  // recurse.
  if (Wnd::OnCmdMsg(id, code, ui)) return true;
  // A child frame stops here and reports the command as not handled, without asking the
  // application.
  if (!IsChildFrame()) {
    if (App* app = App::Current()) return app->OnCmdMsg(id, code, ui);
  }
  return false;
}

bool FrameWnd::OnCmdMsg(int id, unsigned code, CmdUI* ui) {
  // View > Toolbar and View > Status bar are the main frame's bars, whatever child frame
  // is active and whatever bars it has of its own.
  if (IsChildFrame() && (id == ID_VIEW_TOOLBAR || id == ID_VIEW_STATUS_BAR)) return false;
  if (ViewBase* v = activeView_) {
    // The view passes the command on by its own rules first; a FormView, for one, also asks its
    // document before the frame gets its turn.
    if (Wnd* w = v->GetViewWnd(); w && w->IsCreated()) {
      if (w->OnCmdMsg(id, code, ui)) return true;
    }
  }
  return RouteToSelf(id, code, ui);
}

void FrameWnd::OnClose() {
  App* app = App::Current();
  if (app && app->GetMainWnd() == this) {
    // The main window: every document may be saved first; then everything closes.
    if (!app->SaveAllModified()) return;
    app->CloseAllDocuments(false);
    DestroyWindow();
    return;
  }
  Document* doc = GetActiveDocument();
  if (doc && !doc->CanCloseFrame(this)) return;
  // The document's last frame closes the document itself. With other frames still open, just this
  // window goes.
  if (doc && doc->GetFrames().size() == 1) {
    doc->OnCloseDocument();  // takes this frame along
    return;
  }
  DestroyWindow();
}

void FrameWnd::OnDestroy() {}

bool FrameWnd::DestroyWindow() { return Wnd::DestroyWindow(); }

LResult FrameWnd::WindowProc(std::uint32_t msg, WParam w, LParam l) {
  if (msg != WM_DESTROY) return Wnd::WindowProc(msg, w, l);
  // The base class handles the destruction first; the drop target is released and the application
  // told after that.
  LResult r = Wnd::WindowProc(msg, w, l);
  fileDrop_.reset();
  if (App* app = App::Current(); app && app->GetMainWnd() == this) app->MainWindowGone(this);
  if (autoDelete_) {
    // The object goes once the event that destroyed its window is over.
    autoDelete_ = false;
    FrameWnd* self = this;
    detail::Defer([self] { delete self; });
  }
  return r;
}

}  // namespace fw

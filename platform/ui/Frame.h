// Frame windows: a window with a menu bar, tool bars, a status bar and a client area that
// holds the views. Top-level frames (a program's main window, the CAN viewer) and MDI
// child frames (MdiFrame.h) share this class.
//
// Commands reach a frame from its menu, accelerators and tool bars; the frame routes them
// to its active view (and the view to its document), then takes them itself, and a
// top-level frame hands the rest to the application. While the program is idle, frames
// update their tool bars, status bar indicators and title from the update rules.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Menu.h"
#include "Resources.h"
#include "Wnd.h"

class QMainWindow;
class QToolBar;
class QMenuBar;

namespace fw {

class ViewBase;
class Document;
class DocTemplate;
class ToolBar;
class StatusBar;
class DropTarget;

// What a frame is made with: set by PreCreateWindow overrides.
struct CreateStruct {
  std::string className;  // non-empty for top-level frames: other programs find them by it
  std::string title;
  std::uint32_t style = WS_OVERLAPPEDWINDOW;
  std::uint32_t exStyle = 0;
  Rect rect;  // empty: a default place
};

// What a frame's client area is made of: the document and how to make its view.
struct CreateContext {
  Document* doc = nullptr;
  DocTemplate* docTemplate = nullptr;
  std::function<std::unique_ptr<ViewBase>()> newView;
};

// Docking sides of bars (EnableDocking, bar styles).
constexpr std::uint32_t CBRS_ALIGN_LEFT = 0x1000;
constexpr std::uint32_t CBRS_ALIGN_TOP = 0x2000;
constexpr std::uint32_t CBRS_ALIGN_RIGHT = 0x4000;
constexpr std::uint32_t CBRS_ALIGN_BOTTOM = 0x8000;
constexpr std::uint32_t CBRS_ALIGN_ANY = 0xF000;
constexpr std::uint32_t CBRS_LEFT = CBRS_ALIGN_LEFT;
constexpr std::uint32_t CBRS_TOP = CBRS_ALIGN_TOP;
constexpr std::uint32_t CBRS_RIGHT = CBRS_ALIGN_RIGHT;
constexpr std::uint32_t CBRS_BOTTOM = CBRS_ALIGN_BOTTOM;
// Bar behaviour: tool tips, status-bar prompts ("fly-by"), gripper, free sizing.
constexpr std::uint32_t CBRS_TOOLTIPS = 0x0010;
constexpr std::uint32_t CBRS_FLYBY = 0x0020;
constexpr std::uint32_t CBRS_GRIPPER = 0x0040;
constexpr std::uint32_t CBRS_SIZE_DYNAMIC = 0x0080;
constexpr std::uint32_t CBRS_FLOATING = 0x0100;

class FrameWnd : public Wnd {
public:
  FrameWnd();
  ~FrameWnd() override;

  // A top-level frame (parent: the owner, or null), or with parent an MDI frame (see
  // MdiChildWnd). menuId > 0 loads that menu into the bar. Sends WM_CREATE (OnCreate),
  // in which the client area is made from context.
  virtual bool Create(const std::string& title, std::uint32_t style = WS_OVERLAPPEDWINDOW,
                      const Rect& rect = {}, Wnd* parent = nullptr, int menuId = 0,
                      CreateContext* context = nullptr);
  // Create with the title (first part of string resourceId), menu, accelerators and icon
  // of resourceId.
  virtual bool LoadFrame(int resourceId, std::uint32_t style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                         Wnd* parent = nullptr, CreateContext* context = nullptr);
  // Sets class, title, style or rectangle before the window is made; false stops it.
  virtual bool PreCreateWindow(CreateStruct& cs);

  // ---- client area and views
  // Makes the view of context (WM_CREATE calls it); false fails the creation.
  virtual bool OnCreateClient(CreateContext* context);
  // Creates a view from context in this frame (owned by the frame).
  ViewBase* CreateView(CreateContext* context, int id = 0);
  ViewBase* GetActiveView() const { return activeView_; }
  void SetActiveView(ViewBase* view, bool notify = true);
  // The active view's document (MDI frames: the active child's).
  virtual Document* GetActiveDocument() const;
  // Calls OnInitialUpdate of the frame's views and makes the first one active.
  virtual void InitialUpdateFrame(Document* doc, bool makeVisible);
  // Lays the client area out again: the child window with id IDW_PANE_FIRST (or the
  // first view) fills what the bars leave.
  virtual void RecalcLayout();
  // Views owned by the frame (made by CreateView).
  void AdoptView(std::unique_ptr<ViewBase> view);
  void ForgetView(ViewBase* view);

  // ---- menu and accelerators
  Menu* GetMenu() { return menu_ && menu_->IsLoaded() ? menu_.get() : nullptr; }
  // Replaces the menu bar by menu resource id (0: no menu).
  bool SetMenuResource(int id);
  int GetMenuResource() const { return menuId_; }
  bool LoadAccelTable(int id);
  const AcceleratorTable& GetAccelerators() const { return accel_; }

  // ---- bars
  void EnableDocking(std::uint32_t sides);
  // Docks the bar at a side (0: its own side, else the top).
  void DockControlBar(ToolBar* bar, std::uint32_t side = 0);
  // Takes the bar out of the frame into a small window of its own at the screen point.
  void FloatControlBar(ToolBar* bar, Point screenPt);
  void ShowControlBar(Wnd* bar, bool show, bool delay = false);
  // Whether the bar is shown (as far as it goes; the frame itself may be hidden).
  bool IsBarShown(Wnd* bar) const;
  ToolBar* GetToolBar(int id) const;
  StatusBar* GetStatusBar() const;
  // Messages for the message pane ("" restores the idle text).
  void SetMessageText(const std::string& text);
  // Keeps and restores where the tool bars lie (a text in the profile section).
  void SaveBarState(const std::string& section) const;
  void LoadBarState(const std::string& section);

  // ---- frame state
  // Full-screen mode: the window covers the screen without title bar, tool and status
  // bars; leaving it restores window and bars.
  void SetFullScreen(bool on);
  bool IsFullScreen() const { return fullScreen_; }
  // Accepts files dropped on the frame: each one is opened (OnDropFiles).
  void DragAcceptFiles(bool accept = true);
  virtual void OnDropFiles(const std::vector<std::string>& paths);
  // The frame's own title (the part before " - document").
  void SetTitle(const std::string& title) { title_ = title; }
  const std::string& GetTitle() const { return title_; }
  virtual void OnUpdateFrameTitle(bool addToTitle);
  // Runs the update rules of the bars and refreshes the title (the idle update).
  virtual void OnUpdateFrameUI();
  // The frame deletes itself once its window is destroyed (frames made by the layer).
  void SetAutoDelete(bool on) { autoDelete_ = on; }
  bool IsAutoDelete() const { return autoDelete_; }
  QMainWindow* MainWindow() const { return main_; }

  // ---- routing and messages
  bool OnCmdMsg(int id, unsigned code, CmdUI* ui) override;
  LResult WindowProc(std::uint32_t msg, WParam wParam, LParam lParam) override;
  bool DestroyWindow() override;
  // Every frame of this process, oldest first (the idle update walks them).
  static std::vector<FrameWnd*> AllFrames();

  // ---- for the layer
  void AddBar(Wnd* bar);
  void RemoveBar(Wnd* bar);
  const std::vector<Wnd*>& Bars() const { return bars_; }

protected:
  int OnCreate() override;
  void OnClose() override;
  void OnDestroy() override;
  bool PreTranslateMessage(Msg& msg) override;
  void ApplyStyle(std::uint32_t oldStyle) override;
  // Builds the QMainWindow (with the WindowInfo for top-level frames); MDI children wrap
  // it in their sub-window.
  virtual bool BuildWidget(const CreateStruct& cs, Wnd* parent);
  // The frame's own part of the route (its table), then the application for top-level
  // frames.
  bool RouteToSelf(int id, unsigned code, CmdUI* ui);
  // Is this frame a child of another frame (MDI child)?
  virtual bool IsChildFrame() const { return false; }
  void SetMainWindow(QMainWindow* mw) { main_ = mw; }
  CreateContext* pendingContext_ = nullptr;
  std::uint32_t createStyle_ = 0;

private:
  QMainWindow* main_ = nullptr;
  std::unique_ptr<Menu> menu_;
  int menuId_ = 0;
  AcceleratorTable accel_;
  std::string title_;
  ViewBase* activeView_ = nullptr;
  std::vector<std::unique_ptr<ViewBase>> ownedViews_;
  std::vector<Wnd*> bars_;
  bool autoDelete_ = false;
  bool fullScreen_ = false;
  WindowPlacement beforeFullScreen_;
  std::vector<std::pair<Wnd*, bool>> barsBeforeFullScreen_;
  std::unique_ptr<DropTarget> fileDrop_;
  std::string lastTitle_;
};

// The application's main window (the App's), or null.
FrameWnd* GetMainWnd();

}  // namespace fw

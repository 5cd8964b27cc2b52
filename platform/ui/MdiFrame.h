// MDI: a main frame whose client area (the MDI client) holds child frames, one of which is
// active. Commands of the main frame go to the active child first (its view, its
// document, the child), then to the main frame and the application. The active child's
// template menu replaces the main menu while it is active, when it has one.
//
// Child frames may be frameless (a style without WS_CAPTION): the system's configuration
// windows are laid out by their document instead of by the user.
#pragma once

#include <vector>

#include "Frame.h"

class QMdiArea;
class QMdiSubWindow;

namespace fw {

class MdiChildWnd;

// MDITile.
constexpr unsigned MDITILE_VERTICAL = 0x0000;    // side by side
constexpr unsigned MDITILE_HORIZONTAL = 0x0001;  // one below the other

class MdiFrameWnd : public FrameWnd {
public:
  MdiFrameWnd();
  ~MdiFrameWnd() override;

  // The active child frame (also while another program or a dialog is active); null
  // when there is none.
  MdiChildWnd* MDIGetActive(bool* maximized = nullptr) const;
  void MDIActivate(MdiChildWnd* child);
  void MDIMaximize(MdiChildWnd* child);
  void MDIRestore(MdiChildWnd* child);
  void MDIDestroy(MdiChildWnd* child);
  void MDINext();
  // Tiles the visible, not minimised children: MDITILE_HORIZONTAL one below the other,
  // MDITILE_VERTICAL side by side.
  void MDITile(unsigned how = MDITILE_VERTICAL);
  void MDICascade();
  // The children in creation order.
  std::vector<MdiChildWnd*> GetChildren() const;

  // The MDI client window (its rectangle is where children lie; children's coordinates
  // are its client coordinates).
  Wnd* GetMdiClient() { return &client_; }
  // The colour the MDI client fills its background with.
  void SetMdiClientBackground(ColorRef color);

  Document* GetActiveDocument() const override;
  bool OnCmdMsg(int id, unsigned code, CmdUI* ui) override;
  void OnUpdateFrameTitle(bool addToTitle) override;
  LResult WindowProc(std::uint32_t msg, WParam wParam, LParam lParam) override;
  // ID_WINDOW_TILE_HORZ, ID_WINDOW_TILE_VERT, ID_WINDOW_CASCADE are taken here.

  // ---- for the layer
  QMdiArea* Area() const { return area_; }
  void ChildCreated(MdiChildWnd* child);
  void ChildGone(MdiChildWnd* child);
  void ChildActivated(MdiChildWnd* child);

protected:
  bool BuildWidget(const CreateStruct& cs, Wnd* parent) override;
  void RecalcLayout() override;

private:
  class ClientWnd : public Wnd {
  public:
    bool AttachArea(QMdiArea* area);
  };
  void ApplyChildMenu(MdiChildWnd* child);

  QMdiArea* area_ = nullptr;
  ClientWnd client_;
  std::vector<Hwnd> children_;
  Hwnd active_ = 0;
  int ownMenuId_ = 0;
  bool ownMenuKnown_ = false;
};

class MdiChildWnd : public FrameWnd {
public:
  MdiChildWnd();
  ~MdiChildWnd() override;

  // A child frame in parent's MDI client. Without WS_CAPTION in style it has no title
  // bar and no border. An empty rect: the MDI client's next default place.
  bool Create(const std::string& title, std::uint32_t style = WS_OVERLAPPEDWINDOW,
              const Rect& rect = {}, Wnd* parent = nullptr, int menuId = 0,
              CreateContext* context = nullptr) override;
  bool LoadFrame(int resourceId, std::uint32_t style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                 Wnd* parent = nullptr, CreateContext* context = nullptr) override;

  MdiFrameWnd* GetMDIFrame() const;
  void MDIActivate();
  void MDIMaximize();
  void MDIRestore();
  void MDIDestroy();
  // The menu shown in the main frame while this child is active (0: the main menu).
  int GetChildMenu() const { return childMenu_; }

  // Called on activation changes (activate: this one became active).
  virtual void OnMDIActivate(bool activate, MdiChildWnd* activated, MdiChildWnd* deactivated);

  void InitialUpdateFrame(Document* doc, bool makeVisible) override;
  bool GetWindowPlacement(WindowPlacement* wp) const override;
  bool SetWindowPlacement(const WindowPlacement* wp) override;
  void OnUpdateFrameTitle(bool addToTitle) override;
  LResult WindowProc(std::uint32_t msg, WParam wParam, LParam lParam) override;

  // ---- for the layer
  QMdiSubWindow* SubWindow() const { return sub_; }
  void RememberNormalGeometry();

protected:
  bool BuildWidget(const CreateStruct& cs, Wnd* parent) override;
  bool IsChildFrame() const override { return true; }
  void OnDestroy() override;

private:
  QMdiSubWindow* sub_ = nullptr;
  Hwnd mdiFrame_ = 0;
  int childMenu_ = 0;
  Rect normal_;
};

}  // namespace fw

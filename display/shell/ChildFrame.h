// CChildFrame: the MDI child frame of every data window. It holds exactly one view
// (CChildWndDataView or a subclass), forwards the main frame's calls to it, and routes
// commands to the view first. Closing it asks the main frame to remove it
// (CMainFrame::RemoveRecorder), which renumbers the frames after it.
//
// A data window kind derives from this class: its constructor sets m_nViewType (0..6),
// NewView makes its view and CreateBars its tool bars. Kinds are made known to the main
// frame with RegisterWindowKind (ShellHooks.h).
#pragma once

#include <memory>

#include "ChildWndDataView.h"
#include "MdiFrame.h"
#include "TextArchive.h"

class CChildFrame : public fw::MdiChildWnd {
public:
  CChildFrame();
  ~CChildFrame() override;

  CChildWndDataView* GetView() const { return m_pView.get(); }
  // The frame's slot in the main frame's array.
  int GetIndex() const { return m_nIndex; }
  void SetIndex(int index) { m_nIndex = index; }
  // 0..6 as in the layout document; -1 for the base frame.
  int GetViewType() const { return m_nViewType; }

  virtual void OnStartTrigger();
  virtual void ResolveKanaele();
  virtual void Reset();
  // The window's block of the layout document (the view's).
  virtual bool StoreLoad(TextArchive& ar, bool store);
  virtual void UpdateFromLink();

  bool OnCmdMsg(int id, unsigned code, fw::CmdUI* ui) override;

protected:
  // The view of this kind; the base view writes "leer".
  virtual std::unique_ptr<CChildWndDataView> NewView();
  // The kind's bars, after the view exists; false fails the creation.
  virtual bool CreateBars();

  bool PreCreateWindow(fw::CreateStruct& cs) override;
  int OnCreate() override;
  void OnClose() override;
  void OnDestroy() override;

  int m_nViewType = -1;

private:
  std::unique_ptr<CChildWndDataView> m_pView;
  int m_nIndex = -1;
};

#include "ChildFrame.h"

#include "CommandIds.h"
#include "MainFrame.h"

CChildFrame::CChildFrame() {
  MapCommand(fw::ID_FILE_CLOSE, [this] { OnClose(); });
}

CChildFrame::~CChildFrame() {
  // The view goes with its frame; its window went with the frame's window.
  m_pView.reset();
}

std::unique_ptr<CChildWndDataView> CChildFrame::NewView() {
  return std::make_unique<CChildWndDataView>();
}

bool CChildFrame::CreateBars() { return true; }

bool CChildFrame::PreCreateWindow(fw::CreateStruct& cs) {
  // Only the main frame sets titles; the caption is the recorder name.
  cs.style &= ~fw::FWS_ADDTOTITLE;
  cs.exStyle &= ~fw::WS_EX_CLIENTEDGE;
  return fw::MdiChildWnd::PreCreateWindow(cs);
}

int CChildFrame::OnCreate() {
  if (fw::MdiChildWnd::OnCreate() == -1) return -1;
  std::unique_ptr<CChildWndDataView> view = NewView();
  if (!view || !view->Create(this, fw::Rect(), fw::WS_CHILD | fw::WS_VISIBLE | fw::WS_BORDER,
                             fw::IDW_PANE_FIRST))
    return -1;
  m_pView = std::move(view);
  RecalcLayout();
  return CreateBars() ? 0 : -1;
}

void CChildFrame::OnClose() {
  if (CMainFrame* main = dynamic_cast<CMainFrame*>(GetMDIFrame())) {
    main->RemoveRecorder(m_nIndex);
    return;
  }
  DestroyWindow();
}

void CChildFrame::OnDestroy() {
  // A frame that goes another way than RemoveRecorder leaves no stale slot behind.
  if (CMainFrame* main = dynamic_cast<CMainFrame*>(GetMDIFrame())) main->ForgetRecorder(this);
  fw::MdiChildWnd::OnDestroy();
}

bool CChildFrame::OnCmdMsg(int id, unsigned code, fw::CmdUI* ui) {
  if (m_pView && m_pView->IsCreated() && m_pView->OnCmdMsg(id, code, ui)) return true;
  return fw::MdiChildWnd::OnCmdMsg(id, code, ui);
}

void CChildFrame::OnStartTrigger() {
  if (m_pView) m_pView->OnStartTrigger();
}

void CChildFrame::ResolveKanaele() {
  if (m_pView) m_pView->ResolveKanaele();
}

void CChildFrame::Reset() {
  if (m_pView) m_pView->Reset();
}

bool CChildFrame::StoreLoad(TextArchive& ar, bool store) {
  return m_pView ? m_pView->StoreLoad(ar, store) : true;
}

void CChildFrame::UpdateFromLink() {
  if (m_pView) m_pView->UpdateFromLink();
}

#include "ChildWndFrameTime.h"

#include "ChildWndDataViewTime.h"
#include "MainFrame.h"

std::unique_ptr<CChildWndDataView> CChildWndFrameTime::NewView() {
  return std::make_unique<CChildWndDataViewTime>();
}

void CChildWndFrameTime::OnMDIActivate(bool activate, fw::MdiChildWnd* activated,
                                       fw::MdiChildWnd* deactivated) {
  CChildFrame::OnMDIActivate(activate, activated, deactivated);
  // The page's alignment commands show the bar while several objects are selected; no
  // other window answers them, so the bar goes with the page.
  if (!activate)
    if (CMainFrame* main = dynamic_cast<CMainFrame*>(GetMDIFrame()))
      main->SendMessage(CMainFrame::WM_SHOW_RECORDER_BAR, 0);
}

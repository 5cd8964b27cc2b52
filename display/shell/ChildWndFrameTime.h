// CChildWndFrameTime: the frame of the combined page (view type 1). The alignment tool bar
// 185 goes when another window becomes active.
#pragma once

#include "ChildFrame.h"

class CChildWndFrameTime : public CChildFrame {
public:
  CChildWndFrameTime() { m_nViewType = 1; }
  void OnMDIActivate(bool activate, fw::MdiChildWnd* activated,
                     fw::MdiChildWnd* deactivated) override;

protected:
  std::unique_ptr<CChildWndDataView> NewView() override;
};

// CChildFrameSynchron: the frame of the line recorder window (view type 0), with the bar
// of the three time-range buttons (1028..1030); their texts and the pressed one come from
// the view's update rules.
#pragma once

#include "ChildFrame.h"
#include "ToolBar.h"

class CChildWndDataViewSynchron;

class CChildFrameSynchron : public CChildFrame {
public:
  CChildFrameSynchron() { m_nViewType = 0; }
  CChildWndDataViewSynchron* GetSynchronView() const;
  fw::ToolBar& GetRangeBar() { return m_wndRangeBar; }

protected:
  std::unique_ptr<CChildWndDataView> NewView() override;
  bool CreateBars() override;

private:
  fw::ToolBar m_wndRangeBar;
};

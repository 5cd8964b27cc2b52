// The frames of the data logger (view type 2, with tool bar 155: print the last page,
// automatic printing), the min/max window (3) and the level monitor (4).
#pragma once

#include "ChildFrame.h"
#include "ToolBar.h"

class CChildWndFrameLogger : public CChildFrame {
public:
  CChildWndFrameLogger() { m_nViewType = 2; }
  fw::ToolBar& GetLoggerBar() { return m_wndLoggerBar; }

protected:
  std::unique_ptr<CChildWndDataView> NewView() override;
  bool CreateBars() override;

private:
  fw::ToolBar m_wndLoggerBar;
};

class CChildWndFrameMinMax : public CChildFrame {
public:
  CChildWndFrameMinMax() { m_nViewType = 3; }

protected:
  std::unique_ptr<CChildWndDataView> NewView() override;
};

class CChildWndFramePegel : public CChildFrame {
public:
  CChildWndFramePegel() { m_nViewType = 4; }

protected:
  std::unique_ptr<CChildWndDataView> NewView() override;
};

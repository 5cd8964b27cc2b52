#include "DataWindowFrames.h"

#include "ChildWndDataViewLogger.h"
#include "ChildWndDataViewMinMax.h"
#include "ChildWndDataViewPegel.h"
#include "DataWindowIds.h"

std::unique_ptr<CChildWndDataView> CChildWndFrameLogger::NewView() {
  return std::make_unique<CChildWndDataViewLogger>();
}

bool CChildWndFrameLogger::CreateBars() {
  if (!m_wndLoggerBar.CreateEx(
          this, fw::TBSTYLE_FLAT,
          fw::WS_CHILD | fw::WS_VISIBLE | fw::CBRS_TOP | fw::CBRS_TOOLTIPS | fw::CBRS_FLYBY) ||
      !m_wndLoggerBar.LoadToolBar(IDR_LOGGERBAR))
    return false;
  EnableDocking(fw::CBRS_ALIGN_ANY);
  m_wndLoggerBar.EnableDocking(fw::CBRS_ALIGN_ANY);
  DockControlBar(&m_wndLoggerBar);
  RecalcLayout();
  return true;
}

std::unique_ptr<CChildWndDataView> CChildWndFrameMinMax::NewView() {
  return std::make_unique<CChildWndDataViewMinMax>();
}

std::unique_ptr<CChildWndDataView> CChildWndFramePegel::NewView() {
  return std::make_unique<CChildWndDataViewPegel>();
}

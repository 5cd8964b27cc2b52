// The frames of the data logger (view type 2, with tool bar 155: print the last page,
// automatic printing), the min/max window (3), the level monitor (4), the scope (5) and the
// FFT window (6, with tool bar 208 and its lists of window functions and point counts).
#pragma once

#include "ChildFrame.h"
#include "ComboBox.h"
#include "Gdi.h"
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

class CChildWndFrameScope : public CChildFrame {
public:
  CChildWndFrameScope() { m_nViewType = 5; }

protected:
  std::unique_ptr<CChildWndDataView> NewView() override;
  // The wheel works the view's boxes wherever it turns over the frame.
  bool OnMouseWheel(unsigned flags, short delta, fw::Point screenPt) override;
};

class CChildWndFrameFFT : public CChildFrame {
public:
  CChildWndFrameFFT() { m_nViewType = 6; }
  fw::ToolBar& GetFFTBar() { return m_wndFFTBar; }
  fw::ComboBox& GetWindowList() { return m_WindowList; }
  fw::ComboBox& GetPointsList() { return m_PointsList; }

protected:
  std::unique_ptr<CChildWndDataView> NewView() override;
  bool CreateBars() override;

private:
  bool PlaceList(fw::ComboBox& list, int id, const char* const* items, int count);

  fw::ToolBar m_wndFFTBar;
  fw::ComboBox m_WindowList;
  fw::ComboBox m_PointsList;
  fw::Font m_ListFont;
};

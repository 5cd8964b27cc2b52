/*
 * Gives each of five child frames its own kind of data view and builds the docked tool bars of the
 * logger and FFT frames. Both CreateBars follow one order: create and load the bar, allow docking
 * on frame and bar, dock it, recalculate the layout. A failure while the bar or its lists are made
 * returns false before docking. The FFT frame also sets two drop-down lists into its bar through
 * PlaceList, and calls the view's SyncToolBar once they are filled.
 */
#include "DataWindowFrames.h"

#include "ChildWndDataViewLogger.h"
#include "ChildWndDataViewMinMax.h"
#include "ChildWndDataViewFFT.h"
#include "ChildWndDataViewPegel.h"
#include "ChildWndDataViewScope.h"
#include "DataWindowIds.h"
#include "ScopeFftIds.h"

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

std::unique_ptr<CChildWndDataView> CChildWndFrameScope::NewView() {
  return std::make_unique<CChildWndDataViewScope>();
}

bool CChildWndFrameScope::OnMouseWheel(unsigned flags, short delta, fw::Point screenPt) {
  // With another kind of view, or none, the cast gives null and the base class gets the wheel.
  if (auto* view = dynamic_cast<CChildWndDataViewScope*>(GetView()))
    return view->Wheel(flags, delta, screenPt);
  return CChildFrame::OnMouseWheel(flags, delta, screenPt);
}

std::unique_ptr<CChildWndDataView> CChildWndFrameFFT::NewView() {
  return std::make_unique<CChildWndDataViewFFT>();
}

bool CChildWndFrameFFT::PlaceList(fw::ComboBox& list, int id, const char* const* items, int count) {
  const int index = m_wndFFTBar.CommandToIndex(id);
  if (index < 0) return false;
  // The button becomes a gap 100 wide for the list; its rectangle is read only afterwards, so that
  // it has the new width.
  m_wndFFTBar.SetButtonInfo(index, id, fw::TBBS_SEPARATOR, 100);
  fw::Rect r;
  m_wndFFTBar.GetItemRect(index, &r);
  // A drop-down combo box is created with the height of its opened list included: a top of 2 gives
  // a bottom of 252.
  r.bottom = r.top + 250;
  if (!list.Create(fw::CBS_DROPDOWNLIST | fw::WS_VSCROLL | fw::WS_VISIBLE | fw::WS_CHILD, r,
                   &m_wndFFTBar, id))
    return false;
  list.SetFont(m_ListFont);
  for (int i = 0; i < count; ++i) list.AddString(items[i]);
  return m_wndFFTBar.PlaceControl(id, &list);
}

bool CChildWndFrameFFT::CreateBars() {
  static const char* const kWindows[] = {"Rectangle", "Bartlett", "Hann",       "Hamming",
                                         "Blackman",  "Flattop",  "low sidelob"};
  static const char* const kPoints[] = {"128",  "256",  "512",  "1024",
                                        "2048", "4096", "8192", "16384"};
  if (!m_wndFFTBar.CreateEx(
          this, fw::TBSTYLE_FLAT,
          fw::WS_CHILD | fw::WS_VISIBLE | fw::CBRS_TOP | fw::CBRS_TOOLTIPS | fw::CBRS_FLYBY) ||
      !m_wndFFTBar.LoadToolBar(IDR_FFTBAR))
    return false;
  m_ListFont.CreatePointFont(90, "Arial");
  // The font must exist by now, as PlaceList hands it to each list. The counts 7 and 8 must match
  // the arrays, the only bound of the loop there.
  if (!PlaceList(m_WindowList, ID_FFT_WINDOW_LIST, kWindows, 7) ||
      !PlaceList(m_PointsList, ID_FFT_POINTS_LIST, kPoints, 8))
    return false;
  EnableDocking(fw::CBRS_ALIGN_ANY);
  m_wndFFTBar.EnableDocking(fw::CBRS_ALIGN_ANY);
  DockControlBar(&m_wndFFTBar);
  RecalcLayout();
  if (auto* view = dynamic_cast<CChildWndDataViewFFT*>(GetView())) view->SyncToolBar();
  return true;
}

/*
 * Makes the view of this frame and, once that view exists, a flat bar with three range buttons
 * whose texts come from the view.
 */
#include "ChildFrameSynchron.h"

#include "ChildWndDataViewSynchron.h"
#include "DiagramIds.h"

CChildWndDataViewSynchron* CChildFrameSynchron::GetSynchronView() const {
  return dynamic_cast<CChildWndDataViewSynchron*>(GetView());
}

std::unique_ptr<CChildWndDataView> CChildFrameSynchron::NewView() {
  return std::make_unique<CChildWndDataViewSynchron>();
}

bool CChildFrameSynchron::CreateBars() {
  static const int kRanges[] = {IDC_RANGE_0, IDC_RANGE_1, IDC_RANGE_2};
  if (!m_wndRangeBar.CreateEx(this, fw::TBSTYLE_FLAT,
                              fw::WS_CHILD | fw::WS_VISIBLE | fw::CBRS_TOP) ||
      !m_wndRangeBar.SetButtons(kRanges, 3))
    return false;
  // CChildFrame::OnCreate stores the view before it calls CreateBars, so the texts are available
  // here.
  if (CChildWndDataViewSynchron* view = GetSynchronView())
    for (int i = 0; i < 3; ++i) m_wndRangeBar.SetButtonText(i, view->GetRangeText(i));
  RecalcLayout();
  return true;
}

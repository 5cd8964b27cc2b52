/*
 * Sends a drag or drop to the view's own handlers when the window under it is a CChildWndDataView,
 * found by dynamic_cast, and leaves any other window to the CKanalDropTarget base class.
 */
#include "ChannelDropTarget.h"

#include "ChannelDrag.h"
#include "ChildWndDataView.h"

unsigned CChannelDropTarget::OnDragOver(fw::Wnd* wnd, const fw::DataObject& data, unsigned keyState,
                                        fw::Point point) {
  if (auto* view = dynamic_cast<CChildWndDataView*>(wnd))
    return view->OnDragOver(data, keyState, point);
  return CKanalDropTarget::OnDragOver(wnd, data, keyState, point);
}

bool CChannelDropTarget::OnDrop(fw::Wnd* wnd, const fw::DataObject& data, unsigned effect,
                                fw::Point point) {
  if (auto* view = dynamic_cast<CChildWndDataView*>(wnd)) return view->OnDrop(data, effect, point);
  return CKanalDropTarget::OnDrop(wnd, data, effect, point);
}

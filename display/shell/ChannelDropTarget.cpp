#include "ChannelDropTarget.h"

#include "ChannelDrag.h"
#include "ChildWndDataView.h"

unsigned CChannelDropTarget::OnDragEnter(fw::Wnd* wnd, const fw::DataObject& data,
                                         unsigned keyState, fw::Point point) {
  return OnDragOver(wnd, data, keyState, point);
}

unsigned CChannelDropTarget::OnDragOver(fw::Wnd* wnd, const fw::DataObject& data, unsigned keyState,
                                        fw::Point point) {
  if (auto* view = dynamic_cast<CChildWndDataView*>(wnd))
    return view->OnDragOver(data, keyState, point);
  return dynamic_cast<CKanalDropClient*>(wnd) && HasKanalDrag(data) ? fw::DROPEFFECT_LINK
                                                                    : fw::DROPEFFECT_NONE;
}

bool CChannelDropTarget::OnDrop(fw::Wnd* wnd, const fw::DataObject& data, unsigned effect,
                                fw::Point point) {
  if (auto* view = dynamic_cast<CChildWndDataView*>(wnd)) return view->OnDrop(data, effect, point);
  auto* client = dynamic_cast<CKanalDropClient*>(wnd);
  return client && HasKanalDrag(data) && client->OnDropKanaele(data, effect, point);
}

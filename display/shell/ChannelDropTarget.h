// CChannelDropTarget: the drop target of the data views. Only channel drag blocks of this
// program are taken (ChannelDrag.h); anything else, such as text dragged in from another
// program, is refused while it is dragged over.
//
// A data view (CChildWndDataView) answers and takes the drop itself. Any other window
// takes it as CKanalDropTarget (display/core) does, when it is a CKanalDropClient.
#pragma once

#include "ChannelDrag.h"

class CChannelDropTarget : public CKanalDropTarget {
public:
  unsigned OnDragOver(fw::Wnd* wnd, const fw::DataObject& data, unsigned keyState,
                      fw::Point point) override;
  bool OnDrop(fw::Wnd* wnd, const fw::DataObject& data, unsigned effect, fw::Point point) override;
};

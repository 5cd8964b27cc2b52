// CChannelDropTarget: the drop target of the data views and of the formula box. Only
// channel drag blocks of this program are taken (ChannelDrag.h); anything else, such as
// text dragged in from another program, is refused while it is dragged over.
//
// A data view (CChildWndDataView) answers and takes the drop itself. Any other window
// takes it when it is a CKanalDropClient (the formula box inserts channel references).
#pragma once

#include "DragDrop.h"

// What a window other than a data view does with dropped channels.
class CKanalDropClient {
public:
  virtual ~CKanalDropClient() = default;
  // data holds a channel block (checked with ReadKanalDrag before use); true when taken.
  virtual bool OnDropKanaele(const fw::DataObject& data, unsigned effect, fw::Point point) = 0;
};

class CChannelDropTarget : public fw::DropTarget {
public:
  unsigned OnDragEnter(fw::Wnd* wnd, const fw::DataObject& data, unsigned keyState,
                       fw::Point point) override;
  unsigned OnDragOver(fw::Wnd* wnd, const fw::DataObject& data, unsigned keyState,
                      fw::Point point) override;
  bool OnDrop(fw::Wnd* wnd, const fw::DataObject& data, unsigned effect, fw::Point point) override;
};

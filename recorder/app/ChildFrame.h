// CChildFrame: the child frame of the configuration windows. It has no caption, border
// or system menu: the document places its two windows itself (CTolvarDoc::ArrangeViews).
#pragma once

#include "MdiFrame.h"

class CChildFrame : public fw::MdiChildWnd {
public:
  // The style becomes WS_CHILD only, then the child frame's own preparation.
  bool PreCreateWindow(fw::CreateStruct& cs) override;
};

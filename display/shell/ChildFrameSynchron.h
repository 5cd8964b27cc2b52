// CChildFrameSynchron: the frame of the line recorder window (view type 0).
#pragma once

#include "ChildFrame.h"

class CChildWndDataViewSynchron;

class CChildFrameSynchron : public CChildFrame {
 public:
  CChildFrameSynchron() { m_nViewType = 0; }
  CChildWndDataViewSynchron* GetSynchronView() const;

 protected:
  std::unique_ptr<CChildWndDataView> NewView() override;
};

#include "ChildFrameSynchron.h"

#include "ChildWndDataViewSynchron.h"

CChildWndDataViewSynchron* CChildFrameSynchron::GetSynchronView() const {
  return dynamic_cast<CChildWndDataViewSynchron*>(GetView());
}

std::unique_ptr<CChildWndDataView> CChildFrameSynchron::NewView() {
  return std::make_unique<CChildWndDataViewSynchron>();
}

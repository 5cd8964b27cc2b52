/*
 * Strips the configuration windows' frame to a bare child before the base class prepares it.
 */
#include "ChildFrame.h"

bool CChildFrame::PreCreateWindow(fw::CreateStruct& cs) {
  cs.style = fw::WS_CHILD;
  return fw::MdiChildWnd::PreCreateWindow(cs);
}

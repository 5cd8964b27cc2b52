/*
 * Passes navigation codes from a cell control to its parent and reads Shift's state.
 */
#include "GridKeys.h"

#include "GridCellEditor.h"

void SendGridCode(fw::Wnd* control, unsigned code) {
  fw::Wnd* parent = control->GetParent();
  if (parent) parent->SendMessage(WM_GRIDCELL, code, 0);
}

bool ShiftDown(bool flag) { return flag || fw::GetKeyState(fw::VK_SHIFT) < 0; }

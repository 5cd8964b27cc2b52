/*
 * Turns Enter and Tab into navigation codes before the list box sees them; Shift, tracked between
 * messages, picks Tab's direction.
 */
#include "GridListBox.h"

#include "GridCellEditor.h"
#include "GridKeys.h"

bool CGridListBox::PreTranslateMessage(fw::Msg& msg) {
  if (msg.message == fw::WM_KEYDOWN) {
    switch (msg.wParam) {
      case fw::VK_SHIFT: m_bShift = true; break;
      case fw::VK_RETURN: SendGridCode(this, GRID_DOWN); return true;
      case fw::VK_TAB:
        SendGridCode(this, ShiftDown(m_bShift) ? GRID_LEFT : GRID_RIGHT);
        return true;
      default: break;  // the arrow keys move the list's own selection
    }
  } else if (msg.message == fw::WM_KEYUP && msg.wParam == fw::VK_SHIFT) {
    m_bShift = false;
  }
  return fw::ListBox::PreTranslateMessage(msg);
}

void CGridListBox::OnKillFocus(fw::Wnd* newWnd) {
  // The key-up may reach another window, which would leave the flag set.
  m_bShift = false;
  fw::ListBox::OnKillFocus(newWnd);
}

#include "GridEdit.h"

#include "GridCellEditor.h"
#include "GridKeys.h"
#include "NumberText.h"

namespace {

// The framework's Copy and Paste commands; while the edit has the focus they act on it.
constexpr int ID_EDIT_COPY = 57634;
constexpr int ID_EDIT_PASTE = 57637;

}  // namespace

CGridEdit::CGridEdit(int type) : m_nType(type) {
  MapCommand(ID_EDIT_COPY, [this] { SendMessage(fw::WM_COPY); });
  MapCommand(ID_EDIT_PASTE, [this] { SendMessage(fw::WM_PASTE); });
}

bool CGridEdit::AcceptChar(unsigned char ch) const {
  if (m_nType & 1) {
    int start = 0, end = 0;
    GetSel(start, end);
    // Typing over a selection replaces it: the text counts as empty.
    return AcceptNumberChar(start != end ? std::string() : GetWindowText(), ch);
  }
  if (m_nType & 2) return (ch >= '0' && ch <= '9') || ch == 'x' || ch == 127;
  return true;
}

bool CGridEdit::PreTranslateMessage(fw::Msg& msg) {
  if (msg.message == fw::WM_KEYDOWN) {
    switch (msg.wParam) {
      case fw::VK_SHIFT: m_bShift = true; break;
      case fw::VK_UP: SendGridCode(this, GRID_UP); return true;
      case fw::VK_DOWN:
      case fw::VK_RETURN: SendGridCode(this, GRID_DOWN); return true;
      case fw::VK_TAB:
        SendGridCode(this, ShiftDown(m_bShift) ? GRID_LEFT : GRID_RIGHT);
        return true;
      case fw::VK_ESCAPE: SendGridCode(this, GRID_ESCAPE); return true;
      default: break;
    }
  } else if (msg.message == fw::WM_KEYUP && msg.wParam == fw::VK_SHIFT) {
    m_bShift = false;
  } else if (msg.message == fw::WM_RBUTTONDOWN) {
    // Reported, and the click still reaches the edit. The handler may end the edit.
    fw::Hwnd self = GetSafeHwnd();
    SendGridCode(this, GRID_RBUTTON);
    return !fw::IsWindow(self);
  }
  return fw::Edit::PreTranslateMessage(msg);
}

void CGridEdit::OnChar(unsigned ch, unsigned repeat, unsigned flags) {
  // Refused characters are dropped without a sound.
  if (AcceptChar(static_cast<unsigned char>(ch))) fw::Edit::OnChar(ch, repeat, flags);
}

void CGridEdit::OnKillFocus(fw::Wnd* newWnd) {
  // A Shift released elsewhere is not seen here.
  m_bShift = false;
  fw::Edit::OnKillFocus(newWnd);
}

#include "GridCombo.h"

#include <QComboBox>

#include "GridCellEditor.h"
#include "GridKeys.h"

bool CGridCombo::Create(std::uint32_t style, const fw::Rect& rect, fw::Wnd* parent, int id) {
  if (!fw::ComboBox::Create(style, rect, parent, id)) return false;
  // The user's choice goes to the view as a posted code, as a reflected selection change
  // would: the view ends the edit after the combo has finished its own handling.
  fw::Hwnd view = parent->GetSafeHwnd();
  if (auto* box = qobject_cast<QComboBox*>(Widget())) {
    QObject::connect(box, &QComboBox::activated, box,
                     [view] { fw::PostMessage(view, WM_GRIDCELL, GRID_SELCHANGE, 0); });
  }
  return true;
}

bool CGridCombo::PreTranslateMessage(fw::Msg& msg) {
  if (msg.message == fw::WM_KEYDOWN) {
    switch (msg.wParam) {
      case fw::VK_SHIFT: m_bShift = true; break;
      case fw::VK_UP: SendGridCode(this, GRID_UP); return true;
      case fw::VK_DOWN:
      case fw::VK_RETURN: SendGridCode(this, GRID_DOWN); return true;
      case fw::VK_TAB:
        SendGridCode(this, ShiftDown(m_bShift) ? GRID_LEFT : GRID_RIGHT);
        return true;
      default: break;
    }
  } else if (msg.message == fw::WM_KEYUP && msg.wParam == fw::VK_SHIFT) {
    m_bShift = false;
  }
  return fw::ComboBox::PreTranslateMessage(msg);
}

void CGridCombo::OnKillFocus(fw::Wnd* newWnd) {
  m_bShift = false;
  fw::ComboBox::OnKillFocus(newWnd);
}

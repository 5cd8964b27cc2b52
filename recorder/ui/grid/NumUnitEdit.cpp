/*
 * Lets through only characters that can continue the number typed so far, reports Enter to the
 * parent and checks the finished text when a dialog saves. The rules for both checks come from
 * NumberText.
 */
#include "NumUnitEdit.h"

#include "DataExchange.h"
#include "Dialog.h"
#include "MessageBox.h"
#include "NumberText.h"
#include "Resources.h"

bool CNumUnitEdit::HoldsNumber() const { return IsNumberWithPrefix(GetWindowText()); }

bool CNumUnitEdit::PreTranslateMessage(fw::Msg& msg) {
  if (msg.message == fw::WM_KEYDOWN && msg.wParam == fw::VK_RETURN) {
    if (fw::Wnd* parent = GetParent()) parent->SendMessage(WM_NUMEDIT_RETURN, 0, 0);
    // The key goes on to the dialog's own handling.
  }
  return fw::Edit::PreTranslateMessage(msg);
}

void CNumUnitEdit::OnChar(unsigned ch, unsigned repeat, unsigned flags) {
  int start = 0, end = 0;
  GetSel(start, end);
  // Typing replaces a selection, so the character is judged as the first one: over a selected 12,
  // '-' passes and 'k' does not.
  if (AcceptNumberChar(start != end ? std::string() : GetWindowText(),
                       static_cast<unsigned char>(ch)))
    fw::Edit::OnChar(ch, repeat, flags);
}

void DDV_NumberWithPrefix(fw::DataExchange* dx, const std::string& text, bool allowEmpty) {
  if (!dx->m_bSaveAndValidate) return;
  // An empty text depends on allowEmpty alone; a half-typed 1e fails.
  if (text.empty() ? allowEmpty : IsNumberWithPrefix(text)) return;
  fw::MessageBox(dx->m_pDlgWnd,
                 fw::GetUiLanguage() == fw::Language::English ? "Please enter a number."
                                                              : "Bitte geben Sie eine Zahl ein.",
                 {}, fw::MB_OK | fw::MB_ICONEXCLAMATION);
  dx->Fail();
}

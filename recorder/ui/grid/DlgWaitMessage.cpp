/*
 * Creates the modeless wait window and hands its ownership to the caller.
 */
#include "DlgWaitMessage.h"

#include "DlgSetupIds.h"
#include "UiDefs.h"

CDlgWaitMessage::CDlgWaitMessage(std::string title)
    : fw::Dialog(IDD_WAIT_MESSAGE, nullptr), m_strTitle(std::move(title)) {}

bool CDlgWaitMessage::OnInitDialog() {
  fw::Dialog::OnInitDialog();
  if (!m_strTitle.empty()) SetWindowText(m_strTitle);
  return false;  // nothing to type into
}

std::unique_ptr<CDlgWaitMessage> CDlgWaitMessage::Show(const std::string& title) {
  auto wait = std::make_unique<CDlgWaitMessage>(title);
  if (!wait->Create()) return nullptr;
  // Leaves the activation where it is.
  wait->ShowWindow(fw::SW_SHOWNOACTIVATE);
  // Paints at once, because the caller's work may hold up the message loop.
  wait->UpdateWindow();
  return wait;
}

/*
 * Fills the window red at start-up and answers each colour request with the same red, so text
 * backgrounds blend in.
 */
#include "DlgTimeout.h"

#include "DlgSetupIds.h"

CDlgTimeout::CDlgTimeout(fw::Wnd* parent) : fw::Dialog(IDD_TIMEOUT, parent) {}

bool CDlgTimeout::OnInitDialog() {
  SetBackgroundColor(kRed);
  return fw::Dialog::OnInitDialog();
}

bool CDlgTimeout::OnCtlColor(fw::CtlColor& color) {
  color.background = kRed;
  color.textBackground = kRed;
  color.text = fw::RGB(255, 255, 255);
  return true;
}

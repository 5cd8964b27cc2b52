/*
 * Shows a text in a dialog whose text control follows the window size. OnDestroy writes the
 * placement that the next OnInitDialog restores.
 */
#include "DlgVersionTracking.h"

#include "App.h"
#include "VersionTrackingIds.h"

CDlgVersionTracking::CDlgVersionTracking(fw::Wnd* parent)
    : fw::Dialog(IDD_VERSIONTRACKING, parent) {}

bool CDlgVersionTracking::OnInitDialog() {
  fw::Dialog::OnInitDialog();
  if (!m_strCaption.empty()) SetWindowText(m_strCaption);
  SetDlgItemText(IDC_VERSION_TEXT, m_strText);
  if (fw::App* app = fw::App::Current()) {
    const std::string pos = app->GetProfileString("DlgVersion", "WPos");
    if (!pos.empty()) SetPlacementText(pos);
  }
  LayoutText();
  return true;
}

void CDlgVersionTracking::OnSize(unsigned type, int cx, int cy) {
  fw::Dialog::OnSize(type, cx, cy);
  LayoutText();
}

void CDlgVersionTracking::OnDestroy() {
  // Done before the base class handles the destruction, while the window can still report its
  // placement.
  if (fw::App* app = fw::App::Current())
    app->WriteProfileString("DlgVersion", "WPos", GetPlacementText());
  fw::Dialog::OnDestroy();
}

void CDlgVersionTracking::LayoutText() {
  fw::Wnd* edit = GetDlgItem(IDC_VERSION_TEXT);
  if (!edit) return;
  const fw::Rect r = GetClientRect();
  // Margins are 10 left, right and below, and 24 above: a client area of 320 by 234 gives a
  // control of 300 by 200.
  const int w = r.Width() - 20, h = r.Height() - 24 - 10;
  if (w > 0 && h > 0) edit->MoveWindow(10, 24, w, h);
}

/*
 * Offers fixed bit rates in an editable combo and hands the chosen or typed text back without
 * turning it into a number. FillRates shows the list and the stored text for both dialogs, after
 * the base class's OnInitDialog has run. DoDataExchange therefore acts only on the way out, when
 * the controls are read.
 */
#include "DlgBusBitrate.h"

#include <initializer_list>

#include "ComboBox.h"
#include "DataExchange.h"
#include "DlgSetupIds.h"

namespace {

void FillRates(fw::Dialog& dlg, std::initializer_list<const char*> rates, const std::string& text) {
  auto* combo = dlg.GetDlgItemAs<fw::ComboBox>(IDC_BUS_BITRATE);
  if (!combo) return;
  combo->ResetContent();
  for (const char* r : rates) combo->AddString(r);
  // The stored rate: its entry, or (a rate the list does not offer) only the text.
  const int exact = combo->FindStringExact(-1, text);
  // Clearing the selection (-1) also empties the edit part, so the text is set after it: a stored
  // "200" stays readable in the combo.
  combo->SetCurSel(exact);
  if (exact < 0) combo->SetWindowText(text);
}

}  // namespace

CDlgCANBus::CDlgCANBus(fw::Wnd* parent) : fw::Dialog(IDD_CAN_BUS, parent) {}

bool CDlgCANBus::OnInitDialog() {
  const bool focus = fw::Dialog::OnInitDialog();
  if (m_bLowSpeed)
    FillRates(*this, {"125", "100", "50", "20", "10"}, m_strBitrate);
  else
    FillRates(*this, {"1000", "500", "250", "125", "100"}, m_strBitrate);
  return focus;
}

void CDlgCANBus::DoDataExchange(fw::DataExchange* dx) {
  fw::Dialog::DoDataExchange(dx);
  // Filled by OnInitDialog; only the text is taken back.
  if (dx->m_bSaveAndValidate) m_strBitrate = GetDlgItemText(IDC_BUS_BITRATE);
}

CDlgFlexRayBus::CDlgFlexRayBus(fw::Wnd* parent) : fw::Dialog(IDD_FLEXRAY_BUS, parent) {}

bool CDlgFlexRayBus::OnInitDialog() {
  const bool focus = fw::Dialog::OnInitDialog();
  FillRates(*this, {"125", "250", "500", "1000"}, m_strBitrate);
  return focus;
}

void CDlgFlexRayBus::DoDataExchange(fw::DataExchange* dx) {
  fw::Dialog::DoDataExchange(dx);
  if (dx->m_bSaveAndValidate) m_strBitrate = GetDlgItemText(IDC_BUS_BITRATE);
}

/*
 * Exchanges the scope's trigger settings; the pre-trigger share and the level stay texts, so
 * turning them into numbers is left to the caller.
 */
#include "DlgTrigger.h"

#include <string>

#include "ComboBox.h"
#include "DataExchange.h"
#include "DataWindowIds.h"

CDlgTrigger::CDlgTrigger(fw::Wnd* parent) : fw::Dialog(IDD_TRIGGER, parent) {}

bool CDlgTrigger::OnInitDialog() {
  if (auto* combo = GetDlgItemAs<fw::ComboBox>(IDC_TRG_PRETRIGGER)) {
    combo->ResetContent();
    for (int p = 0; p <= 100; p += 10) combo->AddString(std::to_string(p) + "%");
  }
  // Called last, so that the list is filled before the exchange runs.
  return fw::Dialog::OnInitDialog();
}

void CDlgTrigger::DoDataExchange(fw::DataExchange* dx) {
  fw::DDX_CBString(dx, IDC_TRG_PRETRIGGER, m_strPreTrigger);
  fw::DDX_Text(dx, IDC_TRG_LEVEL, m_strLevel);
  fw::DDX_Radio(dx, IDC_RADIO_FIRST, m_nSlope);
  fw::DDX_Radio(dx, IDC_TRG_AUTO, m_nMode);
}

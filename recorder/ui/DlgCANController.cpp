/*
 * Fills two bit-rate lists from the members when a dialog opens and writes the choices back when
 * its data is saved. The lists go only one way through DoDataExchange: it reads them, while
 * OnInitDialog loads them. Both dialogs share the two helpers and the control ids of the lists.
 */
#include "DlgCANController.h"

#include "ComboBox.h"
#include "DataExchange.h"
#include "TolvarCanIds.h"

namespace {

// These texts are also the values kept in the members, so respelling one leaves a stored old text
// without a match.
const char* const kBitRates[] = {"100000", "125000", "250000", "500000", "1000000"};

// The bit-rate list with the stored text's entry chosen (none when it is not there).
void FillBitRates(fw::Dialog& dlg, int id, const std::string& stored) {
  auto* combo = dlg.GetDlgItemAs<fw::ComboBox>(id);
  if (!combo) return;
  combo->ResetContent();
  for (const char* r : kBitRates) combo->AddString(r);
  combo->SetCurSel(combo->FindStringExact(-1, stored));
}

void TakeBitRate(fw::Dialog& dlg, int id, std::string& value) {
  const auto* combo = dlg.GetDlgItemAs<fw::ComboBox>(id);
  const int sel = combo ? combo->GetCurSel() : -1;
  // Without a list or a choice sel is -1 and value stays untouched. A stored "83333", which
  // matches no entry, thus survives OK unless the user picks a rate.
  if (sel >= 0) value = combo->GetLBText(sel);
}

}  // namespace

CDlgCANController::CDlgCANController(fw::Wnd* parent) : fw::Dialog(IDD_CAN_CONTROLLER, parent) {}

bool CDlgCANController::OnInitDialog() {
  const bool focus = fw::Dialog::OnInitDialog();
  FillBitRates(*this, IDC_CANCTL_BITRATE1, m_strBitRate1);
  FillBitRates(*this, IDC_CANCTL_BITRATE2, m_strBitRate2);
  return focus;
}

void CDlgCANController::DoDataExchange(fw::DataExchange* dx) {
  fw::Dialog::DoDataExchange(dx);
  fw::DDX_Check(dx, IDC_CANCTL_MODULES1, m_bModules1);
  fw::DDX_Check(dx, IDC_CANCTL_MODULES2, m_bModules2);
  if (dx->m_bSaveAndValidate) {
    TakeBitRate(*this, IDC_CANCTL_BITRATE1, m_strBitRate1);
    TakeBitRate(*this, IDC_CANCTL_BITRATE2, m_strBitRate2);
  }
}

CDlgCANUsbDelay::CDlgCANUsbDelay(fw::Wnd* parent) : fw::Dialog(IDD_CAN_USB_DELAY, parent) {}

bool CDlgCANUsbDelay::OnInitDialog() {
  const bool focus = fw::Dialog::OnInitDialog();
  FillBitRates(*this, IDC_CANCTL_BITRATE1, m_strBitRate1);
  FillBitRates(*this, IDC_CANCTL_BITRATE2, m_strBitRate2);
  return focus;
}

void CDlgCANUsbDelay::DoDataExchange(fw::DataExchange* dx) {
  fw::Dialog::DoDataExchange(dx);
  fw::DDX_Control(dx, IDC_CANCTL_DELAY, m_Delay);
  fw::DDX_Text(dx, IDC_CANCTL_DELAY, m_strDelay);
  // Has to follow DDX_Text, so that on saving it checks the newly entered text.
  DDV_NumberWithPrefix(dx, m_strDelay, false);
  if (dx->m_bSaveAndValidate) {
    TakeBitRate(*this, IDC_CANCTL_BITRATE1, m_strBitRate1);
    TakeBitRate(*this, IDC_CANCTL_BITRATE2, m_strBitRate2);
  }
}

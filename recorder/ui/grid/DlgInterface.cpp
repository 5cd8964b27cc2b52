/*
 * Edits how the MGC system and the GPS receiver are connected. The MGC dialog exchanges its fields
 * in the usual way and switches the address edits with the interface choice. The GPS dialog runs
 * its four combos from one table, kGpsCombos: they are filled before the base class's
 * OnInitDialog, selected after it and read back in OnOK, while port and scale go through
 * DoDataExchange.
 */
#include "DlgInterface.h"

#include "ComboBox.h"
#include "DataExchange.h"
#include "DlgBoard.h"
#include "DlgSetupIds.h"
#include "UiDefs.h"

// ---- MGC interface ---------------------------------------------------------------------

CDlgMGCInterface::CDlgMGCInterface(fw::Wnd* parent) : fw::Dialog(IDD_MGC_INTERFACE, parent) {
  for (int id : {IDC_SETUP_PARALLEL, IDC_SETUP_RADIO2})
    MapControl(id, fw::BN_CLICKED, [this] {
      // The interface choice is exchanged before the address fields, so m_nInterface is new even
      // when an address number is refused.
      UpdateData(true);
      EnableAddress();
    });
}

bool CDlgMGCInterface::OnInitDialog() {
  const bool focus = fw::Dialog::OnInitDialog();
  EnableAddress();
  return focus;
}

void CDlgMGCInterface::EnableAddress() {
  // Needs the four ids to follow one another; with no choice (-1) the edits are disabled too.
  for (int id = IDC_SETUP_IP1; id <= IDC_SETUP_IP4; ++id)
    if (fw::Wnd* edit = GetDlgItem(id)) edit->EnableWindow(m_nInterface == 1);
}

void CDlgMGCInterface::DoDataExchange(fw::DataExchange* dx) {
  fw::Dialog::DoDataExchange(dx);
  fw::DDX_Radio(dx, IDC_SETUP_PARALLEL, m_nInterface);
  for (int k = 0; k < 4; ++k) {
    fw::DDX_Text(dx, IDC_SETUP_IP1 + k, m_nIP[k]);
    // The range check follows its own field: 255 passes, 256 does not.
    fw::DDV_MinMaxUInt(dx, m_nIP[k], 0, 255);
  }
  fw::DDX_Radio(dx, IDC_SETUP_CAN_NONE, m_nCANHardware);
}

// ---- GPS interface ---------------------------------------------------------------------

namespace {

struct GpsCombo {
  int id;
  // The member pointer lets the loops reach a combo's text without naming it.
  std::string CDlgGPSInterface::*text;
  std::initializer_list<const char*> entries;
};

// "19200" and "38400" stand twice, as the receivers' lists have them.
const GpsCombo kGpsCombos[] = {
    {IDC_SETUP_BITRATE,
     &CDlgGPSInterface::m_strBitRate,
     {"1200", "2400", "4800", "9600", "19200", "38400", "19200", "38400", "57600", "115200"}},
    {IDC_SETUP_DATABITS, &CDlgGPSInterface::m_strDatabits, {"7", "8"}},
    {IDC_SETUP_STOPBITS, &CDlgGPSInterface::m_strStopBits, {"0", "1", "2"}},
    {IDC_SETUP_PARITY, &CDlgGPSInterface::m_strParity, {"none", "even", "odd"}},
};

}  // namespace

CDlgGPSInterface::CDlgGPSInterface(fw::Wnd* parent) : fw::Dialog(IDD_GPS_INTERFACE, parent) {}

bool CDlgGPSInterface::OnInitDialog() {
  for (const GpsCombo& c : kGpsCombos)
    if (auto* combo = GetDlgItemAs<fw::ComboBox>(c.id)) {
      combo->ResetContent();
      for (const char* e : c.entries) combo->AddString(e);
    }
  const bool focus = fw::Dialog::OnInitDialog();
  // The receiver keeps texts ("n" for no parity): the entry that equals it, else the
  // first that begins with it.
  for (const GpsCombo& c : kGpsCombos) {
    auto* combo = GetDlgItemAs<fw::ComboBox>(c.id);
    // Example: "n" selects "none"; a stored "5" for the data bits has no entry, leaves no
    // selection and is kept by OnOK.
    if (combo && SelectExactOrPrefix(combo, this->*c.text) < 0) combo->SetCurSel(-1);
  }
  return focus;
}

void CDlgGPSInterface::DoDataExchange(fw::DataExchange* dx) {
  fw::Dialog::DoDataExchange(dx);
  fw::DDX_Text(dx, IDC_SETUP_COM, m_nCom);
  fw::DDV_MinMaxUInt(dx, m_nCom, 0, 255);
  fw::DDX_Radio(dx, IDC_SETUP_SCALE_MIN, m_nScale);
}

void CDlgGPSInterface::OnOK() {
  if (!UpdateData(true)) return;
  // A combo without a choice keeps its text.
  for (const GpsCombo& c : kGpsCombos) {
    auto* combo = GetDlgItemAs<fw::ComboBox>(c.id);
    if (combo && combo->GetCurSel() != fw::CB_ERR) this->*c.text = combo->GetWindowText();
  }
  EndDialog(fw::IDOK);
}

/*
 * Fills the lists of the module dialogs and moves the settings between controls and members.
 * CDlgCanModule does the common part and asks the derived class for its clock entries through
 * ClockEntries. A derived OnInitDialog fills its own lists, calls the base, and only then makes
 * selections or disables controls. Clock, supply and channel count are selected by text at opening
 * and go back into the members on saving through ChosenText, which keeps the old text when nothing
 * is chosen.
 */
#include "CanModuleDialogs.h"

#include "CanModul.h"
#include "ComboBox.h"
#include "DataExchange.h"
#include "TextUtil.h"
#include "TolvarCanIds.h"

namespace {

// The spelling has to equal that of CCANModul::TypeName, because TypeOfName compares whole texts;
// a name that differs would give type 0.
const char* const kTypeNames[] = {"Thermo-Scan MiniModul",
                                  "Thermo-Scan MiniModul MC",
                                  "AD-Scan MiniModul",
                                  "Thermo-Scan",
                                  "AD-Scan",
                                  "DUAL-Scan"};

// The list is emptied first, so a refill replaces the entries instead of adding to them. A missing
// control is passed over.
void Fill(fw::ComboBox* combo, const std::vector<std::string>& entries) {
  if (!combo) return;
  combo->ResetContent();
  for (const std::string& e : entries) combo->AddString(e);
}

}  // namespace

// ---- CDlgModulTyp ----------------------------------------------------------------------------

CDlgModulTyp::CDlgModulTyp(fw::Wnd* parent) : fw::Dialog(IDD_CAN_MODULE_TYPE, parent) {}

// Searches by asking TypeName for each type that can be added, so number and name are paired in
// one place. The 0 for no match is also the value of kFreeTable, so a caller must take it as no
// choice.
int CDlgModulTyp::TypeOfName(const std::string& name) {
  for (int type : {CCANModul::kThermoScanMini, CCANModul::kThermoScanMiniMC, CCANModul::kADScanMini,
                   CCANModul::kThermoScan, CCANModul::kADScan, CCANModul::kDualScan})
    if (CCANModul::TypeName(type) == name) return type;
  return 0;
}

bool CDlgModulTyp::OnInitDialog() {
  Fill(GetDlgItemAs<fw::ComboBox>(IDC_CANMOD_TYPE), {std::begin(kTypeNames), std::end(kTypeNames)});
  return fw::Dialog::OnInitDialog();
}

void CDlgModulTyp::DoDataExchange(fw::DataExchange* dx) {
  fw::Dialog::DoDataExchange(dx);
  fw::DDX_CBStringExact(dx, IDC_CANMOD_TYPE, m_strType);
}

// ---- CDlgCanModule ---------------------------------------------------------------------------

CDlgCanModule::CDlgCanModule(int templateId, fw::Wnd* parent) : fw::Dialog(templateId, parent) {}

bool CDlgCanModule::OnInitDialog() {
  // The order of the entries is the meaning of m_nByteOrder. It is not the code in
  // CCANModul::Format, where Intel is 1 and Motorola 3, so the opener has to convert.
  Fill(GetDlgItemAs<fw::ComboBox>(IDC_CANMOD_FORMAT), {"Intel", "Motorola"});
  const bool focus = fw::Dialog::OnInitDialog();
  // Comes after the base call and selects by m_strClock, since DoDataExchange does not put the
  // clock into the list.
  FillClockList();
  return focus;
}

void CDlgCanModule::FillClockList() {
  auto* clock = GetDlgItemAs<fw::ComboBox>(IDC_CANMOD_CLOCK);
  Fill(clock, ClockEntries());
  if (clock) clock->SetCurSel(clock->FindStringExact(-1, m_strClock));
}

// With no selection or no control, sel is -1 and keep comes back unchanged. A stored clock "250"
// is not an entry of the Thermo-Scan MiniModul, so nothing is selected and saving leaves "250" in
// place.
std::string CDlgCanModule::ChosenText(int id, const std::string& keep) const {
  const auto* combo = GetDlgItemAs<fw::ComboBox>(id);
  const int sel = combo ? combo->GetCurSel() : -1;
  return sel >= 0 ? combo->GetLBText(sel) : keep;
}

void CDlgCanModule::DoDataExchange(fw::DataExchange* dx) {
  fw::Dialog::DoDataExchange(dx);
  // Skipped for the Counter-Scan, whose dialog shows no serial number.
  if (m_bHasSerialNo) fw::DDX_Text(dx, IDC_CANMOD_SN, m_nSerialNo);
  fw::DDX_Text(dx, IDC_CANMOD_ID, m_strCanId);
  fw::DDX_CBIndex(dx, IDC_CANMOD_FORMAT, m_nByteOrder);
  if (dx->m_bSaveAndValidate) m_strClock = ChosenText(IDC_CANMOD_CLOCK, m_strClock);
}

// ---- The four module dialogs -----------------------------------------------------------------

CDlgThermoScanMini::CDlgThermoScanMini(fw::Wnd* parent)
    : CDlgCanModule(IDD_CAN_THERMO_SCAN_MINI, parent) {}

std::vector<std::string> CDlgThermoScanMini::ClockEntries() const {
  return {"100", "200", "500", "1000"};
}

bool CDlgThermoScanMini::OnInitDialog() {
  // The entry's index is the value of CCANModul::Resolution, 0 for 0.1 and 1 for 1.0, so the order
  // must stay.
  Fill(GetDlgItemAs<fw::ComboBox>(IDC_CANMOD_RESOLUTION), {"0.1", "1.0"});
  const bool focus = CDlgCanModule::OnInitDialog();
  // Disabling only blocks the choice; DoDataExchange still carries the index both ways.
  if (fw::Wnd* w = GetDlgItem(IDC_CANMOD_RESOLUTION)) w->EnableWindow(m_bResolutionEnabled);
  return focus;
}

void CDlgThermoScanMini::DoDataExchange(fw::DataExchange* dx) {
  CDlgCanModule::DoDataExchange(dx);
  fw::DDX_CBIndex(dx, IDC_CANMOD_RESOLUTION, m_nResolution);
}

CDlgADScanMini::CDlgADScanMini(fw::Wnd* parent) : CDlgCanModule(IDD_CAN_AD_SCAN_MINI, parent) {}

std::vector<std::string> CDlgADScanMini::ClockEntries() const {
  return {"0.5", "1", "2", "5", "10", "20", "50", "100", "200", "500", "1000"};
}

bool CDlgADScanMini::OnInitDialog() {
  auto* supply = GetDlgItemAs<fw::ComboBox>(IDC_CANMOD_SUPPLY);
  Fill(supply, {"0", "5", "8", "10", "12", "15"});
  const bool focus = CDlgCanModule::OnInitDialog();
  // The supply is selected here because the exchange handles it on saving only.
  if (supply) supply->SetCurSel(supply->FindString(-1, m_strSensVers));
  return focus;
}

void CDlgADScanMini::DoDataExchange(fw::DataExchange* dx) {
  CDlgCanModule::DoDataExchange(dx);
  if (dx->m_bSaveAndValidate) m_strSensVers = ChosenText(IDC_CANMOD_SUPPLY, m_strSensVers);
}

CDlgCounterScanMini::CDlgCounterScanMini(fw::Wnd* parent)
    : CDlgCanModule(IDD_CAN_COUNTER_SCAN_MINI, parent) {
  m_bHasSerialNo = false;
}

std::vector<std::string> CDlgCounterScanMini::ClockEntries() const {
  return {"10", "20", "50", "100", "200", "500", "1000"};
}

CDlgADScan::CDlgADScan(fw::Wnd* parent) : CDlgCanModule(IDD_CAN_AD_SCAN, parent) {
  MapControl(IDC_CANMOD_CHANNELS, fw::CBN_SELCHANGE, [this] { OnChannelsChanged(); });
}

// The channel count is looked at before m_bDualScan, so a DUAL-Scan with 1 or 2 channels gets the
// plain lists, and the paired entries appear only with 14.
std::vector<std::string> CDlgADScan::ClockEntries() const {
  std::vector<std::string> out;
  switch (m_nChannels) {
    case 1:
      for (const char* e : {"1", "2", "5", "10", "20", "50", "100", "200"}) out.push_back(e);
      break;
    case 2:
      // Multiplied by 2, as RateFactor gives for two channels: 1, 5 and 25 become "2", "10" and
      // "50". The list for 14 channels uses the factor 10 in the same way.
      for (int v : {1, 5, 10, 25, 50, 100, 250}) out.push_back(FormatC("%d", v * 2));
      break;
    default:
      if (m_bDualScan) {
        for (const char* e : {"15/150", "50/500", "100/1000", "200/2000"}) out.push_back(e);
      } else {
        for (int v : {1, 2, 5, 10, 20, 50, 100}) out.push_back(FormatC("%d", v * 10));
      }
      break;
  }
  return out;
}

bool CDlgADScan::OnInitDialog() {
  if (m_bDualScan) SetWindowText("DUAL-Scan");
  // Has to precede the base call, which builds the clock list from m_nChannels. It also makes sure
  // that the selection below finds its entry.
  if (m_nChannels != 1 && m_nChannels != 2) m_nChannels = 14;
  auto* channels = GetDlgItemAs<fw::ComboBox>(IDC_CANMOD_CHANNELS);
  Fill(channels, {"1", "2", "14"});
  const bool focus = CDlgCanModule::OnInitDialog();
  if (channels) channels->SetCurSel(channels->FindStringExact(-1, FormatC("%d", m_nChannels)));
  return focus;
}

void CDlgADScan::OnChannelsChanged() {
  // The other controls first, so that a clock chosen before stays chosen where it can.
  m_strClock = ChosenText(IDC_CANMOD_CLOCK, m_strClock);
  m_nChannels = AtoiC(ChosenText(IDC_CANMOD_CHANNELS, FormatC("%d", m_nChannels)));
  if (m_nChannels != 1 && m_nChannels != 2) m_nChannels = 14;
  // Going from 1 to 2 channels, a clock "20" is in both lists and stays selected. A clock "5" is
  // missing from the new one, so no entry is selected while m_strClock still holds "5".
  FillClockList();
}

void CDlgADScan::DoDataExchange(fw::DataExchange* dx) {
  CDlgCanModule::DoDataExchange(dx);
  if (dx->m_bSaveAndValidate) {
    // Without a selection the present count passes through its own text and comes back the same.
    m_nChannels = AtoiC(ChosenText(IDC_CANMOD_CHANNELS, FormatC("%d", m_nChannels)));
    if (m_nChannels != 1 && m_nChannels != 2) m_nChannels = 14;
  }
}

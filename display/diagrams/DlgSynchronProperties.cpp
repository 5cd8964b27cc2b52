/*
 * Edits the line recorder's time ranges and display settings. The caller has to set m_strXUnit and
 * m_bRunning before the dialog starts, because OnInitDialog reads them to build the unit lists and
 * to lock fields. DoDataExchange handles the three ranges in one loop, in which index i picks the
 * same range in the control tables and in the member arrays.
 */
#include "DlgSynchronProperties.h"

#include "ComboBox.h"
#include "DataExchange.h"
#include "DataWindowIds.h"
#include "DiagramIds.h"
#include "Resources.h"

namespace {
constexpr int kRangeIds[3] = {IDC_SYN_RANGE0, IDC_SYN_RANGE1, IDC_SYN_RANGE2};
constexpr int kUnitIds[3] = {IDC_SYN_UNIT0, IDC_SYN_UNIT1, IDC_SYN_UNIT2};
constexpr int kDivIds[3] = {IDC_SYN_DIV0, IDC_SYN_DIV1, IDC_SYN_DIV2};
}  // namespace

CDlgSynchronProperties::CDlgSynchronProperties(fw::Wnd* parent)
    : fw::Dialog(IDD_SYNCHRONPROPERTIES, parent) {}

std::array<std::string, 3> CDlgSynchronProperties::UnitNames(const std::string& xUnit) {
  // The unit "m" gives "mm", "m" and "km". Only the index is kept in m_nUnit, so the order of
  // these items fixes what 0, 1 and 2 mean.
  if (!xUnit.empty()) return {"m" + xUnit, xUnit, "k" + xUnit};
  return {"sec", "min", fw::LoadString(IDS_UNIT_HOURS)};
}

bool CDlgSynchronProperties::OnInitDialog() {
  // The lists are filled before the exchange selects each member's index.
  const std::array<std::string, 3> names = UnitNames(m_strXUnit);
  for (int id : kUnitIds) {
    if (auto* combo = GetDlgItemAs<fw::ComboBox>(id)) {
      // Items already in the list would shift those indexes.
      combo->ResetContent();
      for (const std::string& n : names) combo->AddString(n);
    }
  }
  const bool result = fw::Dialog::OnInitDialog();
  for (int i = 0; i < 3; ++i) {
    // The division fields are left out and stay editable during a measurement.
    for (int id : {kRangeIds[i], kUnitIds[i]})
      if (fw::Wnd* w = GetDlgItem(id)) w->EnableWindow(!m_bRunning);
  }
  return result;
}

void CDlgSynchronProperties::DoDataExchange(fw::DataExchange* dx) {
  for (std::size_t i = 0; i < 3; ++i) {
    fw::DDX_Text(dx, kRangeIds[i], m_dRange[i]);
    fw::DDV_MinMaxDouble(dx, m_dRange[i], 1, 1e10);
    fw::DDX_CBIndex(dx, kUnitIds[i], m_nUnit[i]);
    fw::DDX_Text(dx, kDivIds[i], m_dDivision[i]);
    fw::DDV_MinMaxDouble(dx, m_dDivision[i], 0, 1e10);
  }
  fw::DDX_Text(dx, IDC_SYN_SCROLL, m_nScroll);
  fw::DDV_MinMaxInt(dx, m_nScroll, 0, 90);
  fw::DDX_Check(dx, IDC_SYN_GRID, m_bGrid);
  fw::DDX_Radio(dx, IDC_RADIO_FIRST, m_nOrientation);
  fw::DDX_Text(dx, IDC_SYN_SIGNALWIDTH, m_nSignalWidth);
  fw::DDV_MinMaxInt(dx, m_nSignalWidth, 1, 99);
}

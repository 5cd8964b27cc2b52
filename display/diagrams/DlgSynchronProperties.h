// CDlgSynchronProperties (IDD 131): the line recorder's three time ranges (value, unit,
// x division), the scroll range, the grid, the orientation and the signal width. The unit
// lists follow the link's x-axis unit; while a measurement runs the ranges and units
// cannot be changed.
#pragma once

#include <array>
#include <string>

#include "Dialog.h"

class CDlgSynchronProperties : public fw::Dialog {
public:
  explicit CDlgSynchronProperties(fw::Wnd* parent = nullptr);

  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;

  // The three items of a unit list for the x-axis unit ("" means time).
  static std::array<std::string, 3> UnitNames(const std::string& xUnit);

  std::array<double, 3> m_dRange{1, 10, 1};     // 1 to 1e10
  std::array<int, 3> m_nUnit{1, 1, 2};          // index into the unit list
  std::array<double, 3> m_dDivision{6, 10, 6};  // 0 to 1e10
  int m_nScroll = 10;                           // per cent, 0 to 90
  bool m_bGrid = true;
  int m_nOrientation = 0;   // 0 horizontal, 1 vertical
  int m_nSignalWidth = 1;   // pixels, 1 to 99
  bool m_bRunning = false;  // the main frame's running flag
  std::string m_strXUnit;   // the link's x-axis unit
};

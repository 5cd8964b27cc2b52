// CDlgKalibrierung: the two-point calibration (template 231). Every 300 ms it reads the
// channel's present value through the card (CCard::ReadPresentValue: the mean, or the
// rms of the alternating couplings, and the standard deviation) and shows both in volts.
// Its two buttons take the present mean as the voltage of the unloaded and of the loaded
// point; the physical values of both points are typed. The card's calibration-view flag
// is set while the dialog is open and no point was taken yet.
//
// OK needs a point taken and two different voltages: the calibration divides by their
// difference.
#pragma once

#include <cstdint>
#include <string>

#include "CardWindows.h"
#include "ColorButton.h"
#include "Dialog.h"
#include "NumUnitEdit.h"

class CCard;
namespace fw {
class Dc;
}

class CDlgKalibrierung : public fw::Dialog {
public:
  static constexpr std::uintptr_t kTimer = 7;
  static constexpr unsigned kIntervalMs = 300;
  static constexpr fw::ColorRef kDisplayColor = 0xD5F5FF;  // RGB(255, 245, 213)

  // points: the channel, its unit, coupling mode and scaling texts; on OK what was taken.
  CDlgKalibrierung(CCard& card, CalibrationPoints& points, fw::Wnd* parent = nullptr);

  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;
  void OnOK() override;
  void OnTimer(std::uintptr_t id) override;
  void OnPaint() override;
  void OnDestroy() override;

  // Reads the present value and draws it.
  void Refresh();
  void TakeUnloaded();
  void TakeLoaded();
  // OK is possible: a point taken and the two voltages differ.
  bool CanTake() const;

  std::string m_strVon, m_strBis, m_strVonUe, m_strBisUe, m_strUnit;
  std::string m_strMean, m_strDeviation;  // texts of the last reading
  double m_dMean = 0.0;
  bool m_bUnloadedTaken = false, m_bLoadedTaken = false;
  double m_dUnloadedVolts = 0.0, m_dLoadedVolts = 0.0;
  int m_nReadings = 0;

private:
  void Draw(fw::Dc& dc);
  void UpdateOk();
  double Volts(int id) const;
  std::string MeanText() const;

  CCard& m_Card;
  CalibrationPoints& m_Points;
  CNumUnitEdit m_editVon, m_editBis;
  CColorButton m_btnOk, m_btnCancel, m_btnUnloaded, m_btnLoaded;
};

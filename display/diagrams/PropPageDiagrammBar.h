// The pages of the single-channel instruments: the calculation page (template 158, the
// instrument's own formula) and the bar page (template 160). Each page writes and reads
// its own block of the layout document.
#pragma once

#include <string>

#include "CalcBox.h"
#include "ColorCombo.h"
#include "ColorPalette.h"
#include "PropSheetDiagramm.h"
#include "PropertySheet.h"
#include "TextArchive.h"

class CPropPageDiagrammRundCalc : public CFormulaPage {
public:
  CPropPageDiagrammRundCalc();

  // "PropertiesCalc:", the formula's "CalcBox:" block, "End:". Loading starts after the
  // "PropertiesCalc:" line.
  bool StoreLoad(TextArchive& ar, bool store);
  void DoDataExchange(fw::DataExchange* dx) override;
};

class CPropPageDiagrammBar : public fw::PropertyPage {
public:
  static constexpr int kMaxLineWidth = 5;

  explicit CPropPageDiagrammBar(CColorPalette* palette);

  std::string m_strName;
  std::string m_strUnit;
  std::string m_strLow = "-10";
  std::string m_strHigh = "10";
  double m_dYDiv = 2.0;
  std::string m_strWarnHigh;
  std::string m_strWarnLow;
  std::string m_strOrigin;  // empty: the bar stands on the low value
  int m_nDrawMode = 0;      // 0 bar, 1 line
  int m_nLineWidth = 1;     // 1..5
  double m_dHigh = 10;
  double m_dLow = -10;
  int m_nColorSignal = 0;
  int m_nColorDiag = CColorPalette::kDiagBack;
  int m_nColorTick = CColorPalette::kGrid;
  int m_nColorWarn = 0;
  std::string m_strFormat;  // scale labels
  CColorPalette* m_pPalette;

  // Values and label format from the texts.
  void Derive();
  // The block after the diagram's "PropertiesDiag:" line: the lines and "End:".
  bool StoreLoad(TextArchive& ar, bool store);
  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;

private:
  CColorCombo m_SignalCombo, m_BackCombo, m_TickCombo, m_WarnCombo;
};

// The round instrument's page (template 154), also the store of its settings: range,
// angles, scale, needle, colours and the labels' font. It writes and reads its own block
// of the layout document.
#pragma once

#include <memory>
#include <string>

#include "ColorCombo.h"
#include "ColorPalette.h"
#include "FontInfo.h"
#include "PropertySheet.h"
#include "TextArchive.h"

class CPropPageDiagrammRund : public fw::PropertyPage {
public:
  static constexpr int kMaxNeedleWidth = 99;
  static constexpr double kMaxAngle = 360;
  static constexpr int kMaxCircleChars = 5;

  explicit CPropPageDiagrammRund(CColorPalette* palette);

  double m_dAngleMax = 0;    // degrees at the maximum
  double m_dAngleMin = 180;  // degrees at the minimum
  std::string m_strHigh = "10";
  std::string m_strLow = "-10";
  double m_dDiv = 2.0;  // 0: no scale labels
  int m_nNeedleWidth = 1;
  std::string m_strName;
  std::string m_strUnit;
  std::string m_strCircle = "115";  // the labels' circle, percent of the radius
  double m_dHigh = 10;
  double m_dLow = -10;
  std::string m_strFormat;   // scale labels
  double m_dDegPerUnit = 0;  // 0 when the range has no span
  double m_dDegOffset = 0;
  std::unique_ptr<CFontInfo> m_pFont;  // the labels' font (none: the window's)
  int m_nColorNeedle = 0;
  int m_nColorDiag = CColorPalette::kDiagBack;
  int m_nColorTick = CColorPalette::kGrid;
  CColorPalette* m_pPalette;

  // Values, angle mapping and label format from the texts.
  void Derive();
  // The block after the diagram's "PropertiesDiag:" line: the lines, a "Font:" block,
  // "End:".
  bool StoreLoad(TextArchive& ar, bool store);
  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;
  void OnPaint() override;

private:
  CColorCombo m_NeedleCombo, m_BackCombo, m_TickCombo;
};

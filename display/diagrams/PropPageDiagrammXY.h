// The XY diagram's general page (template 168), also the store of its settings: both axes'
// ranges and divisions, grid, cursor, dead time after the start, colours, legend position
// and the background picture or course file. It writes and reads its own block of the
// layout document.
#pragma once

#include <string>

#include "ColorCombo.h"
#include "ColorPalette.h"
#include "PropertySheet.h"
#include "TextArchive.h"

class CPropPageDiagrammXY : public fw::PropertyPage {
public:
  static constexpr float kMaxDeadTime = 86400;  // seconds

  explicit CPropPageDiagrammXY(CColorPalette* palette);

  bool m_bGrid = true;
  double m_dXDiv = 2.0;
  std::string m_strXHigh = "10";
  std::string m_strXLow = "0";
  std::string m_strYHigh = "10";
  std::string m_strYLow = "-10";
  double m_dYDiv = 5.0;
  float m_fDeadTime = 2.0f;  // seconds after the start without points
  bool m_bCursor = false;
  CColorPalette* m_pPalette;
  int m_nColorDiag = CColorPalette::kDiagBack;
  int m_nColorGrid = CColorPalette::kGrid;
  int m_nColorLabel = CColorPalette::kLabel;
  int m_nColorSignal = 0;
  std::string m_strYFormat, m_strXFormat;  // scale labels
  int m_nLegendPos = 1;
  double m_dYHigh = 10, m_dYLow = -10, m_dXHigh = 10, m_dXLow = 0;
  std::string m_strPicture;  // a JPEG or BMP picture, or a course file (".krs")

  // Values and label formats from the texts.
  void Derive();
  // The open dialog for the picture or course file; OK stores the path.
  void ChoosePicture();
  // The block after the diagram's "PropertiesDiag:" line: the lines and "End:".
  bool StoreLoad(TextArchive& ar, bool store);
  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;

private:
  void ShowPicture();
  CColorCombo m_BackCombo, m_GridCombo, m_LabelCombo, m_SignalCombo;
};

// The property pages of the time diagram, which are also the store of its settings: the
// general page (template 148) and one channel page (template 144) per channel record.
// Each page writes and reads its own block of the layout document.
#pragma once

#include <string>

#include "CalcBox.h"
#include "ColorCombo.h"
#include "ColorPalette.h"
#include "ComboBox.h"
#include "PropSheetDiagramm.h"
#include "PropertySheet.h"
#include "TextArchive.h"

class CPropPageDiagrammZeit1 : public fw::PropertyPage {
public:
  static constexpr int kMaxXDiv = 50;

  explicit CPropPageDiagrammZeit1(CColorPalette* palette);

  int m_nTimeUnit = 1;  // 0 sec, 1 min, 2 h
  int m_nXDiv = 6;      // 1..50
  double m_dXRange = 1.0;
  bool m_bVertical = false;
  int m_nScrollRange = 10;  // 1..100 %
  bool m_bGrid = true;
  int m_nScroll = -1;  // 0 scope, 1 scroll, -1 neither chosen (scrolls)
  int m_nColorDiag = CColorPalette::kDiagBack;
  int m_nColorGrid = CColorPalette::kGrid;
  int m_nColorBschr = CColorPalette::kLabel;
  CColorPalette* m_pPalette;
  int m_nLegendPos = 1;  // 1 top, 2 top in box, 3 left, 4 bottom

  // The legend positions' names in the user-interface language (1..4).
  static const char* LegendName(int position, bool english);

  // "PropertiesDiag:" is the diagram's line; the block is the page's lines and "End:".
  bool StoreLoad(TextArchive& ar, bool store);
  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;

private:
  void EnableScrollRange();
  CColorCombo m_LabelCombo, m_GridCombo, m_BackCombo;
};

// The legend position combo of a page: filled with the four names of the running language
// (the German ones with germanOnly) when the page is loaded, the position taken from the
// selected name when it is saved.
void DDX_LegendCombo(fw::DataExchange* dx, fw::Dialog* page, int id, int& position,
                     bool germanOnly = false);

class CPropPageDiagrammZeit : public CFormulaPage {
public:
  static constexpr int kMaxDigits = 15;
  static constexpr int kMaxSignalWidth = 99;

  CPropPageDiagrammZeit();

  std::string m_strYMax;
  std::string m_strYMin;
  double m_dYDiv = 2.0;
  std::string m_strName;
  std::string m_strUnit;
  int m_nSignalWidth = 0;
  std::string m_strMnr;  // shown only
  int m_nPChan = 0;      // shown only
  bool m_bYAxis = true;
  int m_nDigits = 0;
  std::string m_strFormat;  // scale labels
  int m_nColor = 0;
  CColorPalette* m_pPalette = nullptr;

  // "PropertiesKanal:", the lines, the formula's "CalcBox:" block, "End:". Loading starts
  // after the "PropertiesKanal:" line.
  bool StoreLoad(TextArchive& ar, bool store);
  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;

private:
  CColorCombo m_ColorCombo;
};

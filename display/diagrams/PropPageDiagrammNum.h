// The property pages of the numeric display, which are also the store of its settings: the
// general page (template 165) and one channel page (template 145) per channel record.
// Each page writes and reads its own block of the layout document.
#pragma once

#include <memory>
#include <string>

#include "CalcBox.h"
#include "ColorCombo.h"
#include "ColorPalette.h"
#include "FontInfo.h"
#include "PropSheetDiagramm.h"
#include "PropertySheet.h"
#include "TextArchive.h"

// The font description a new numeric display starts from; every font chosen on a page
// replaces it. All zero (the window's font) until then.
fw::LogFont& SharedValueFontDescription();
// The font dialog from font (or the shared description); OK makes the chosen font font and
// the shared description. False when cancelled.
bool ChooseSharedValueFont(fw::Wnd* parent, std::unique_ptr<CFontInfo>& font);

class CPropPageDiagrammNum1 : public fw::PropertyPage {
public:
  // Arrangements: name unit xxx, name xxx unit, xxx name unit, name and unit small with
  // xxx below large, xxx alone.
  enum Order { kNameUnitValue = 0, kNameValueUnit = 1, kValueNameUnit = 2, kBoxes = 3, kValue = 4 };
  static constexpr int kOrderCount = 5;
  static constexpr int kMaxWidth = 99;

  explicit CPropPageDiagrammNum1(CColorPalette* palette);

  static const char* OrderName(int order, bool english);

  int m_nOrder = kBoxes;
  int m_nWidthName = 20;               // characters, 0..99
  int m_nWidthUnit = 8;                // characters, 0..99
  int m_nWidthValue = 8;               // characters, 0..99
  std::unique_ptr<CFontInfo> m_pFont;  // the values' font (none: the window's)
  int m_nColorDiag = CColorPalette::kDiagBack;
  int m_nColorFrame = CColorPalette::kGrid;
  CColorPalette* m_pPalette;

  // The font dialog; OK makes the chosen font the values' font and the shared default.
  void ChooseFont();
  // The block after the diagram's "PropertiesDiag:" line: the lines, a "Font:" block,
  // "End:".
  bool StoreLoad(TextArchive& ar, bool store);
  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;

private:
  void EnableWidths();
  CColorCombo m_FrameCombo, m_BackCombo;
};

class CPropPageDiagrammNum : public CFormulaPage {
public:
  static constexpr int kMaxDigits = 20;

  CPropPageDiagrammNum();

  int m_nDigits = 1;  // 0..20
  std::string m_strName;
  std::string m_strUnit;
  std::string m_strFormat = "%0.1f";  // the value's
  int m_nColorText = 0;
  CColorPalette* m_pPalette = nullptr;

  // The value format of a width and the page's digits.
  void SetFormat(int width);
  // "PropertiesKanal:", the lines, the formula's "CalcBox:" block, "End:". Loading starts
  // after the "PropertiesKanal:" line.
  bool StoreLoad(TextArchive& ar, bool store);
  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;

private:
  CColorCombo m_ColorCombo;
};

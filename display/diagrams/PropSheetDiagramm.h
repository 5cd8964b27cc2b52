// CPropSheetDiagramm: the property sheet every diagram and layout object opens on its
// pages (caption, no parent, first page shown), and what those pages share: the colour
// combos, the refusal of ranges that are not positive, and passing over a page block
// that has no page.
#pragma once

#include <string>
#include <string_view>

#include "CalcBox.h"
#include "ColorCombo.h"
#include "ColorPalette.h"
#include "PropertySheet.h"
#include "TextArchive.h"

namespace fw {
class DataExchange;
}

// A channel's page with a formula box: the box's keypad is shown while the page is the
// active one.
class CFormulaPage : public fw::PropertyPage {
public:
  explicit CFormulaPage(int templateId) : fw::PropertyPage(templateId) {}

  CCalcBox m_CalcBox;  // the formula

  bool OnSetActive() override;
  bool OnKillActive() override;
};

class CPropSheetDiagramm : public fw::PropertySheet {
public:
  explicit CPropSheetDiagramm(const std::string& caption, fw::Wnd* parent = nullptr)
      : fw::PropertySheet(caption, parent, 0) {}
};

// Makes the template's combo id the colour combo of the page's palette, its sixteen
// entries, with index shown.
void SetupColorCombo(CColorCombo& combo, fw::Dialog* page, int id, const CColorPalette* palette,
                     int index);
// The entry the user chose (index when none is selected).
int SelectedColor(const CColorCombo& combo, int index);
// Keeps color at the entry the user chooses in the page's combo id, as soon as it is
// chosen (CBN_SELCHANGE).
void MapColorCombo(fw::Dialog* page, int id, CColorCombo& combo, int& color);

// A value that must be a positive number (a range, a division): while saving, anything
// else shows IDS_RANGE_NOT_POSITIVE and keeps the field (after its DDX_Text).
void DDV_Positive(fw::DataExchange* dx, double value);
// A range's high and low fields, in that order, then DDV_Positive of high - low (an empty
// or turned range leaves the scale without a span).
void DDX_Range(fw::DataExchange* dx, int highId, std::string& high, int lowId, std::string& low);

// The scale-label format of a range text: "%W.Dfe  E" when the text has an exponent, else
// "%W.Df", W the text's width + 1 and D its decimals + extraDecimals.
std::string ScaleLabelFormat(const std::string& text, int extraDecimals);
// A scale division from v (a tenth of a range): its integer part from 1 on, below 1 scaled
// by a power of ten; 2 when v is not a positive number.
double DivisionOf(double v);

// "first,second" split at the first comma (second empty without one), control characters
// removed.
void SplitPair(std::string_view v, std::string* first, std::string* second);

// Reads the rest of a block whose opening line was read, nested blocks included, up to
// its "End:" (or the end of the text).
void SkipBlock(TextArchive& ar);

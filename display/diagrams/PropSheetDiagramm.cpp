/*
 * Helpers shared by the diagrams' property pages. The colour functions work as a set:
 * MapColorCombo registers the handler, SetupColorCombo attaches and fills the combo when the
 * dialog opens, and SelectedColor reads the choice back. The others check ranges, derive scale
 * formats and divisions, and step through layout text.
 */
#include "PropSheetDiagramm.h"

#include <algorithm>
#include <cmath>

#include "DataExchange.h"
#include "Dialog.h"
#include "KombiIds.h"
#include "MessageBox.h"
#include "Resources.h"
#include "SettingsForm.h"
#include "TextUtil.h"

void SetupColorCombo(CColorCombo& combo, fw::Dialog* page, int id, const CColorPalette* palette,
                     int index) {
  // A combo that is already attached is only refilled. The entries have no text; their position is
  // the palette index.
  if (!combo.IsCreated()) combo.SubclassDlgItem(id, page);
  combo.ResetContent();
  combo.SetPalette(palette);
  for (int i = 0; i < CColorPalette::kCount; ++i) combo.AddString("");
  combo.SetColorIndex(index);
  combo.SetCurSel(index >= 0 && index < CColorPalette::kCount ? index : -1);
}

int SelectedColor(const CColorCombo& combo, int index) {
  const int sel = combo.IsCreated() ? combo.GetCurSel() : -1;
  return sel >= 0 ? sel : index;
}

void MapColorCombo(fw::Dialog* page, int id, CColorCombo& combo, int& color) {
  page->MapControl(id, fw::CBN_SELCHANGE,
                   [&combo, &color] { color = SelectedColor(combo, color); });
}

void DDV_Positive(fw::DataExchange* dx, double value) {
  // After an earlier failure nothing more is reported, so the user gets one message at a time. NaN
  // fails the comparison with 0, infinity the finite test.
  if (!dx->m_bSaveAndValidate || dx->Failed() || (value > 0 && std::isfinite(value))) return;
  fw::MessageBox(dx->m_pDlgWnd, fw::LoadString(IDS_RANGE_NOT_POSITIVE), {},
                 fw::MB_OK | fw::MB_ICONEXCLAMATION);
  dx->Fail();
}

void DDX_Range(fw::DataExchange* dx, int highId, std::string& high, int lowId, std::string& low) {
  fw::DDX_Text(dx, highId, high);
  fw::DDX_Text(dx, lowId, low);
  DDV_Positive(dx, AtofC(high) - AtofC(low));
}

std::string ScaleLabelFormat(const std::string& text, int extraDecimals) {
  int w = 0, d = 0, e = 0;
  if (!AnalyseNumberText(text, &w, &d, &e)) w = d = e = 0;
  d = std::max(d, 0);
  // With w 4, d 1 and one extra decimal the result is "%5.2f". With an exponent of 3 it is "%5.1fe
  // 3": the exponent is fixed text and the extra decimals are not added.
  return e != 0 ? FormatC("%%%d.%dfe%3d", w + 1, d, e)
                : FormatC("%%%d.%df", w + 1, d + extraDecimals);
}

double DivisionOf(double v) {
  // 2.7 gives 2. Zero, negative values and NaN fail both tests and end at 2.0.
  if (v >= 1 && std::isfinite(v)) return std::trunc(v);
  if (v > 0) return v / std::pow(10.0, std::trunc(std::log10(v)));
  return 2.0;
}

void SplitPair(std::string_view v, std::string* first, std::string* second) {
  const std::size_t comma = v.find(',');
  *first = StripControlChars(v.substr(0, comma));
  *second =
      comma == std::string_view::npos ? std::string() : StripControlChars(v.substr(comma + 1));
}

void SkipBlock(TextArchive& ar) {
  // Nested blocks of the pages: formula boxes, fonts, further page blocks.
  std::string line;
  int depth = 0;
  while (ar.ReadString(line)) {
    if (IsEndLine(line)) {
      // At depth 0 the "End:" belongs to the block being skipped. A "Font:" line raises depth to
      // 1, its "End:" brings it back to 0, and the next one returns.
      if (depth-- == 0) return;
    } else if (MatchKey(line, "CalcBox:") || MatchKey(line, "Font:") ||
               (line.rfind("Properties", 0) == 0 && line.back() == ':')) {
      ++depth;
    }
  }
}

bool CFormulaPage::OnSetActive() {
  m_CalcBox.ShowKeypadWindow(true);
  return fw::PropertyPage::OnSetActive();
}

bool CFormulaPage::OnKillActive() {
  // The base class may refuse to leave the page; the keypad then stays, as the page is still
  // active.
  if (!fw::PropertyPage::OnKillActive()) return false;
  m_CalcBox.ShowKeypadWindow(false);
  return true;
}

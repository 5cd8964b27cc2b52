/*
 * Runs three colour dialogs that differ in what they change. CDlgDefaultColors edits a working
 * set: SetFromPalette fills it, EditColor changes it, and a palette sees the result only when the
 * caller runs CopyToPalette. CDlgColorPalette writes each chosen colour into m_Palette at once,
 * and CDlgColor changes no colour but picks an entry's index. In each, the controls are subclassed
 * in OnInitDialog before they are given colours.
 */
#include "DlgDefaultColors.h"

#include "CommonDialogs.h"
#include "DiagramIds.h"
#include "UiDefs.h"

namespace {
// Runs parallel to kSwatchColor: the same position means the same swatch. ShowColors also relies
// on this order through its fixed numbers 8 to 11, so a change here must be made in all three
// places.
constexpr int kSwatchIds[12] = {IDC_DEF_KANAL1,   IDC_DEF_KANAL2, IDC_DEF_KANAL3,  IDC_DEF_KANAL4,
                                IDC_DEF_KANAL5,   IDC_DEF_KANAL6, IDC_DEF_KANAL7,  IDC_DEF_KANAL8,
                                IDC_DEF_DIAGBACK, IDC_DEF_GRID,   IDC_DEF_WINBACK, IDC_DEF_LABEL};
// The colour of swatch i in the twenty colours.
constexpr int kSwatchColor[12] = {0,
                                  1,
                                  2,
                                  3,
                                  4,
                                  5,
                                  6,
                                  7,
                                  CDlgDefaultColors::kDiagBack,
                                  CDlgDefaultColors::kGrid,
                                  CDlgDefaultColors::kWindowBack,
                                  CDlgDefaultColors::kLabel};
}  // namespace

int CDlgDefaultColors::ControlId(int swatch) {
  return swatch >= 0 && swatch < 12 ? kSwatchIds[swatch] : -1;
}

CDlgDefaultColors::CDlgDefaultColors(fw::Wnd* parent) : fw::Dialog(IDD_DEFAULTCOLORS, parent) {
  for (int id : kSwatchIds) MapCommand(id, [this, id] { EditColor(id); });
}

// Does not refresh the swatches, so it belongs before the dialog is opened. Only entries 0 to 7
// have a swatch; any further ones are carried along and written back unchanged by CopyToPalette.
void CDlgDefaultColors::SetFromPalette(const CColorPalette& palette) {
  for (int i = 0; i < CColorPalette::kCount; ++i)
    m_Colors[static_cast<std::size_t>(i)] = palette.GetColor(i);
  m_Colors[kDiagBack] = palette.GetDiagBackColor();
  m_Colors[kGrid] = palette.GetGridColor();
  m_Colors[kWindowBack] = palette.GetWindowBackColor();
  m_Colors[kLabel] = palette.GetLabelColor();
}

void CDlgDefaultColors::CopyToPalette(CColorPalette& palette) const {
  for (int i = 0; i < CColorPalette::kCount; ++i)
    palette.SetColor(i, m_Colors[static_cast<std::size_t>(i)]);
  palette.SetDiagBackColor(m_Colors[kDiagBack]);
  palette.SetGridColor(m_Colors[kGrid]);
  palette.SetWindowBackColor(m_Colors[kWindowBack]);
  palette.SetLabelColor(m_Colors[kLabel]);
}

bool CDlgDefaultColors::OnInitDialog() {
  for (int i = 0; i < 12; ++i) Swatch(i).SubclassDlgItem(kSwatchIds[i], this);
  ShowColors();
  return fw::Dialog::OnInitDialog();
}

// The channel and grid samples are drawn on the diagram background, so a new background alters
// nine other swatches as well. That is why all are set again after each edit.
void CDlgDefaultColors::ShowColors() {
  if (!IsCreated()) return;
  const fw::ColorRef back = m_Colors[kDiagBack];
  for (int i = 0; i < 8; ++i) Swatch(i).SetLineSample(m_Colors[static_cast<std::size_t>(i)], back);
  Swatch(8).SetColor(back);
  Swatch(9).SetLineSample(m_Colors[kGrid], back);
  Swatch(10).SetColor(m_Colors[kWindowBack]);
  Swatch(11).SetColor(m_Colors[kLabel]);
}

// Finds the swatch by its control id, then the colour through kSwatchColor: the grid swatch is at
// position 9, which leads to m_Colors[kGrid]. Cancelling leaves the colour as it was.
void CDlgDefaultColors::EditColor(int id) {
  for (int i = 0; i < 12; ++i) {
    if (kSwatchIds[i] != id) continue;
    fw::ColorRef& c = m_Colors[static_cast<std::size_t>(kSwatchColor[i])];
    fw::ColorDialog dlg(c, fw::CC_FULLOPEN | fw::CC_RGBINIT, this);
    if (dlg.DoModal() != fw::IDOK) return;
    c = dlg.GetColor();
    ShowColors();
    return;
  }
}

// Entries 0 and 1 have ids of their own; from 2 on they are counted up, so entry 5 is IDC_PAL_2 +
// 3. The ids from IDC_PAL_2 must therefore stay consecutive.
int CDlgColorPalette::ControlId(int entry) {
  if (entry == 0) return IDC_PAL_0;
  if (entry == 1) return IDC_PAL_1;
  return entry >= 2 && entry < CColorPalette::kCount ? IDC_PAL_2 + entry - 2 : -1;
}

CDlgColorPalette::CDlgColorPalette(CColorPalette& palette, fw::Wnd* parent)
    : fw::Dialog(IDD_COLORPALETTE, parent), m_Palette(palette) {
  for (int e = 0; e < CColorPalette::kCount; ++e)
    MapCommand(ControlId(e), [this, e] { EditColor(e); });
}

bool CDlgColorPalette::OnInitDialog() {
  for (int e = 0; e < CColorPalette::kCount; ++e) {
    Swatch(e).SubclassDlgItem(ControlId(e), this);
    Swatch(e).SetColor(m_Palette.GetColor(e));
  }
  return fw::Dialog::OnInitDialog();
}

void CDlgColorPalette::EditColor(int entry) {
  if (entry < 0 || entry >= CColorPalette::kCount) return;
  fw::ColorDialog dlg(m_Palette.GetColor(entry), fw::CC_FULLOPEN | fw::CC_RGBINIT, this);
  if (dlg.DoModal() != fw::IDOK) return;
  m_Palette.SetColor(entry, dlg.GetColor());
  // The swatch control can only be updated while the dialog window exists; the palette entry is
  // changed either way.
  if (IsCreated()) Swatch(entry).SetColor(dlg.GetColor());
}

CDlgColor::CDlgColor(const CColorPalette& palette, int index, fw::Wnd* parent)
    : fw::Dialog(IDD_COLOR, parent), m_nColor(index), m_Palette(palette) {
  MapControl(IDC_COLOR_COMBO, fw::CBN_SELCHANGE, [this] {
    const int sel = m_Combo.GetCurSel();
    // A negative selection means no row is chosen, and the previous index is kept.
    if (sel >= 0) m_nColor = sel;
  });
}

bool CDlgColor::OnInitDialog() {
  m_Combo.SubclassDlgItem(IDC_COLOR_COMBO, this);
  m_Combo.SetPalette(&m_Palette);
  // One row per palette entry in palette order, which lets the row number serve directly as the
  // colour index.
  for (int i = 0; i < CColorPalette::kCount; ++i) m_Combo.AddString("");
  m_Combo.SetColorIndex(m_nColor);
  // An index outside the palette selects no row, and m_nColor keeps it until the user picks one.
  if (m_nColor >= 0 && m_nColor < CColorPalette::kCount) m_Combo.SetCurSel(m_nColor);
  return fw::Dialog::OnInitDialog();
}

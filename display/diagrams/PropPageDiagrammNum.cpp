/*
 * Holds the settings of a numeric display and of its channels, moves them between dialog controls
 * and members, and writes them to or reads them from a block of "Key:value" lines. Both pages
 * follow the same path: the constructor hooks up the controls, OnInitDialog fills the combos,
 * DoDataExchange copies and checks the values, and StoreLoad handles the block. The font chosen
 * last is shared through one process-wide description, which the round instrument's page uses too.
 * What is read from a block is clamped to the limits that the dialog checks.
 */
#include "PropPageDiagrammNum.h"

#include <algorithm>

#include "CommonDialogs.h"
#include "ComboBox.h"
#include "DataExchange.h"
#include "KombiIds.h"
#include "PropSheetDiagramm.h"
#include "SettingsForm.h"
#include "SkorvaGlobals.h"
#include "TextUtil.h"

namespace {

// The row is the Order value and the column the language, 0 German and 1 English. The same row
// number is the combo index and the number stored after "Order:", so moving a row changes what
// existing blocks mean.
const char* const kOrderNames[CPropPageDiagrammNum1::kOrderCount][2] = {
    {"Name Einheit xxx", "name unit xxx"},
    {"Name xxx Einheit", "name xxx unit"},
    {"xxx Name Einheit", "xxx name unit"},
    {"Name Einheit klein und xxx darunter groß", "name and unit small; xxx below large"},
    {"xxx", "xxx"}};

}  // namespace

// The object is created on the first call and lives until the program ends. Callers get a
// reference to it, so an assignment through it is seen by every later caller.
fw::LogFont& SharedValueFontDescription() {
  static fw::LogFont lf;
  return lf;
}

// ---------------------------------------------------------------------------------------
// General page

CPropPageDiagrammNum1::CPropPageDiagrammNum1(CColorPalette* palette)
    : fw::PropertyPage(IDD_PROP_NUM_GENERAL), m_pPalette(palette) {
  // Only the arrangement is taken here: a half-typed width would bring its message.
  const auto retake = [this] {
    // Without a selection the index is negative, and the last valid arrangement is kept.
    if (auto* order = GetDlgItemAs<fw::ComboBox>(IDC_NG_ORDER); order && order->GetCurSel() >= 0)
      m_nOrder = order->GetCurSel();
    EnableWidths();
  };
  // Both notifications are needed: the arrow keys can change the selection without a list being
  // closed.
  MapControl(IDC_NG_ORDER, fw::CBN_CLOSEUP, retake);
  MapControl(IDC_NG_ORDER, fw::CBN_SELCHANGE, retake);
  MapCommand(IDC_NG_FONT, [this] { ChooseFont(); });
  MapColorCombo(this, IDC_NG_COLOR_FRAME, m_FrameCombo, m_nColorFrame);
  MapColorCombo(this, IDC_NG_COLOR_DIAG, m_BackCombo, m_nColorDiag);
}

// An order outside 0..4 gives an empty text instead of reading past the table.
const char* CPropPageDiagrammNum1::OrderName(int order, bool english) {
  return order >= 0 && order < kOrderCount ? kOrderNames[order][english ? 1 : 0] : "";
}

// Only the name and unit widths depend on the arrangement; the value's width stays as it is. The
// disabled edits keep their numbers, which are still exchanged and stored.
void CPropPageDiagrammNum1::EnableWidths() {
  for (int id : {IDC_NG_WIDTH_NAME, IDC_NG_WIDTH_UNIT})
    if (fw::Wnd* edit = GetDlgItem(id)) edit->EnableWindow(m_nOrder != kBoxes);
}

// The dialog starts from a copy, so a cancel leaves both font and the shared description as they
// were. A font already set takes precedence over the shared one as the starting point.
bool ChooseSharedValueFont(fw::Wnd* parent, std::unique_ptr<CFontInfo>& font) {
  fw::LogFont lf = font ? font->GetLogFont() : SharedValueFontDescription();
  fw::FontDialog dlg(&lf, fw::CF_SCREENFONTS | fw::CF_INITTOLOGFONTSTRUCT, nullptr, parent);
  if (dlg.DoModal() != fw::IDOK) return false;
  font = std::make_unique<CFontInfo>(dlg.GetLogFont());
  SharedValueFontDescription() = dlg.GetLogFont();
  return true;
}

void CPropPageDiagrammNum1::ChooseFont() { ChooseSharedValueFont(this, m_pFont); }

bool CPropPageDiagrammNum1::OnInitDialog() {
  SetupColorCombo(m_FrameCombo, this, IDC_NG_COLOR_FRAME, m_pPalette, m_nColorFrame);
  SetupColorCombo(m_BackCombo, this, IDC_NG_COLOR_DIAG, m_pPalette, m_nColorDiag);
  // DDX_CBIndex selects by position, so the entries have to be in the list before the values are
  // first shown, and in the order of the table.
  if (auto* order = GetDlgItemAs<fw::ComboBox>(IDC_NG_ORDER))
    for (int i = 0; i < kOrderCount; ++i) order->AddString(OrderName(i, g_bEnglish));
  const bool result = fw::PropertyPage::OnInitDialog();
  EnableWidths();
  return result;
}

// Each width is checked right after its own transfer, against 0..99. The colours have no text to
// check and are fetched from the combos only when saving.
void CPropPageDiagrammNum1::DoDataExchange(fw::DataExchange* dx) {
  fw::DDX_CBIndex(dx, IDC_NG_ORDER, m_nOrder);
  fw::DDX_Text(dx, IDC_NG_WIDTH_NAME, m_nWidthName);
  fw::DDV_MinMaxInt(dx, m_nWidthName, 0, kMaxWidth);
  fw::DDX_Text(dx, IDC_NG_WIDTH_UNIT, m_nWidthUnit);
  fw::DDV_MinMaxInt(dx, m_nWidthUnit, 0, kMaxWidth);
  fw::DDX_Text(dx, IDC_NG_WIDTH_VALUE, m_nWidthValue);
  fw::DDV_MinMaxInt(dx, m_nWidthValue, 0, kMaxWidth);
  if (dx->m_bSaveAndValidate) {
    m_nColorFrame = SelectedColor(m_FrameCombo, m_nColorFrame);
    m_nColorDiag = SelectedColor(m_BackCombo, m_nColorDiag);
  }
}

// Storing writes the lines in a fixed order, while loading takes them in any order. A key that is
// absent leaves its member unchanged, and the end of the archive ends the block just as "End:"
// does; the result is true in each case. The frame's colour goes under the key "ColorGrid:".
bool CPropPageDiagrammNum1::StoreLoad(TextArchive& ar, bool store) {
  if (store) {
    WriteSettingInt(ar, "Order:", m_nOrder);
    WriteSettingInt(ar, "WidthName:", m_nWidthName);
    WriteSettingInt(ar, "WidthUnit:", m_nWidthUnit);
    WriteSettingInt(ar, "WidthValue:", m_nWidthValue);
    WriteSettingInt(ar, "ColorDiag:", m_nColorDiag);
    WriteSettingInt(ar, "ColorGrid:", m_nColorFrame);
    // Without a font of its own the page writes no font block, and loading such a block leaves
    // m_pFont as it is.
    if (m_pFont) m_pFont->StoreLoad(ar, true);
    WriteEnd(ar);
    return true;
  }
  std::string line;
  while (ar.ReadString(line)) {
    std::string_view v;
    if (IsEndLine(line)) break;
    // Held to what the page accepts: a damaged block never gives areas wider than a
    // window can have.
    if (MatchKey(line, "Order:", &v)) {
      // "Order:9" becomes 4, the value alone, and "Order:-1" becomes 0.
      m_nOrder = std::clamp(AtoiC(v), 0, kOrderCount - 1);
    } else if (MatchKey(line, "WidthName:", &v)) {
      m_nWidthName = std::clamp(AtoiC(v), 0, kMaxWidth);
    } else if (MatchKey(line, "WidthUnit:", &v)) {
      m_nWidthUnit = std::clamp(AtoiC(v), 0, kMaxWidth);
    } else if (MatchKey(line, "WidthValue:", &v)) {
      m_nWidthValue = std::clamp(AtoiC(v), 0, kMaxWidth);
    } else if (MatchKey(line, "ColorDiag:", &v)) {
      m_nColorDiag = AtoiC(v);
    } else if (MatchKey(line, "ColorGrid:", &v)) {
      m_nColorFrame = AtoiC(v);
    } else if (CFontInfo::IsFontBlock(line)) {
      // The line that opens the font block is already consumed, so the new object reads on from
      // the line after it.
      m_pFont = std::make_unique<CFontInfo>();
      m_pFont->StoreLoad(ar, false);
    } else if (line.rfind("Properties", 0) == 0 && line.back() == ':') {
      // A nested block has to be skipped whole, otherwise its "End:" would end this loop too
      // early. The prefix test comes first, so back() is not reached with an empty line.
      SkipBlock(ar);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Channel page

CPropPageDiagrammNum::CPropPageDiagrammNum() : CFormulaPage(IDD_PROP_NUM_KANAL) {
  MapColorCombo(this, IDC_NK_COLOR, m_ColorCombo, m_nColorText);
}

// The doubled percent sign leaves one in the result: width 8 with 2 digits gives "%8.2f", width 0
// with 1 digit gives "%0.1f". Only the digits are clamped; the width is used as passed.
void CPropPageDiagrammNum::SetFormat(int width) {
  m_strFormat = FormatC("%%%d.%df", width, std::clamp(m_nDigits, 0, kMaxDigits));
}

bool CPropPageDiagrammNum::OnInitDialog() {
  SetupColorCombo(m_ColorCombo, this, IDC_NK_COLOR, m_pPalette, m_nColorText);
  return fw::PropertyPage::OnInitDialog();
}

// m_strFormat is not rebuilt here; a changed number of digits reaches it through SetFormat.
void CPropPageDiagrammNum::DoDataExchange(fw::DataExchange* dx) {
  fw::DDX_Text(dx, IDC_NK_DIGITS, m_nDigits);
  fw::DDV_MinMaxInt(dx, m_nDigits, 0, kMaxDigits);
  fw::DDX_Text(dx, IDC_NK_NAME, m_strName);
  fw::DDX_Text(dx, IDC_NK_UNIT, m_strUnit);
  DDX_CalcBox(dx, IDC_NK_FORMEL, m_CalcBox);
  if (dx->m_bSaveAndValidate) m_nColorText = SelectedColor(m_ColorCombo, m_nColorText);
}

// Unlike the general page, this one writes its own opening line. The reader does not expect it, as
// the caller has consumed it to find out which block follows.
bool CPropPageDiagrammNum::StoreLoad(TextArchive& ar, bool store) {
  if (store) {
    WriteLine(ar, "PropertiesKanal:");
    WriteSettingInt(ar, "Stellen:", m_nDigits);
    WriteSetting(ar, "Name:", m_strName);
    WriteSetting(ar, "Unit:", m_strUnit);
    WriteSettingInt(ar, "ColorText:", m_nColorText);
    m_CalcBox.StoreLoad(ar, true);
    WriteEnd(ar);
    return true;
  }
  std::string line;
  while (ar.ReadString(line)) {
    std::string_view v;
    if (IsEndLine(line)) break;
    if (MatchKey(line, "Stellen:", &v)) {
      m_nDigits = std::clamp(AtoiC(v), 0, kMaxDigits);
      // The format has to follow the digits at once. Width 0 means no padding, so "Stellen:3"
      // gives "%0.3f".
      SetFormat(0);
    } else if (CCalcBox::IsCalcBoxLine(line)) {
      m_CalcBox.StoreLoad(ar, false);
    } else if (MatchKey(line, "ColorText:", &v)) {
      m_nColorText = AtoiC(v);
    } else if (MatchKey(line, "Name:", &v)) {
      m_strName = StripControlChars(v);
    } else if (MatchKey(line, "Unit:", &v)) {
      m_strUnit = StripControlChars(v);
    } else if (line.rfind("Properties", 0) == 0 && line.back() == ':') {
      SkipBlock(ar);
    }
  }
  return true;
}

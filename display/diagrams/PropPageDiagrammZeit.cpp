/*
 * Moves the time diagram's settings between three places: the members of the two pages, the
 * controls of an open dialog, and lines of the layout document. DoDataExchange fills the controls
 * or checks them and takes them back, with colours going through the combo helpers of
 * PropSheetDiagramm.h. StoreLoad writes one key per line up to "End:" and accepts the keys in any
 * order when loading. A key that does not occur leaves its member as it was, apart from the
 * channel's axis flag.
 */
#include "PropPageDiagrammZeit.h"

#include <algorithm>
#include <cmath>

#include "DataExchange.h"
#include "KombiIds.h"
#include "PropSheetDiagramm.h"
#include "SettingsForm.h"
#include "SkorvaGlobals.h"
#include "TextUtil.h"
#include "UiDefs.h"

namespace {

// The row is the legend position minus 1, the column 0 for German and 1 for English.
// DDX_LegendCombo finds the position by comparing texts, so no name may occur twice in a column.
const char* const kLegendNames[4][2] = {
    {"oben", "top"}, {"oben in Box", "top in box"}, {"links", "left"}, {"unten", "bottom"}};

}  // namespace

// ---------------------------------------------------------------------------------------
// General page

CPropPageDiagrammZeit1::CPropPageDiagrammZeit1(CColorPalette* palette)
    : fw::PropertyPage(IDD_PROP_ZEIT_GENERAL), m_pPalette(palette) {
  // A click updates m_nScroll at once, without waiting for a save, so that EnableScrollRange can
  // follow it. With neither button checked the value stays, which keeps a -1.
  const auto radio = [this] {
    m_nScroll = IsDlgButtonChecked(IDC_ZG_SCOPE) == fw::BST_CHECKED    ? 0
                : IsDlgButtonChecked(IDC_ZG_SCROLL) == fw::BST_CHECKED ? 1
                                                                       : m_nScroll;
    EnableScrollRange();
  };
  MapCommand(IDC_ZG_SCOPE, radio);
  MapCommand(IDC_ZG_SCROLL, radio);
  // The handlers hold references to the combo and the colour member, so both must keep their
  // addresses while the page exists.
  MapColorCombo(this, IDC_ZG_COLOR_LABEL, m_LabelCombo, m_nColorBschr);
  MapColorCombo(this, IDC_ZG_COLOR_GRID, m_GridCombo, m_nColorGrid);
  MapColorCombo(this, IDC_ZG_COLOR_DIAG, m_BackCombo, m_nColorDiag);
}

// Position 3 in English reads kLegendNames[2][1], "left"; a position outside 1..4 gives an empty
// text instead of reading past the table.
const char* CPropPageDiagrammZeit1::LegendName(int position, bool english) {
  return position >= 1 && position <= 4 ? kLegendNames[position - 1][english ? 1 : 0] : "";
}

void DDX_LegendCombo(fw::DataExchange* dx, fw::Dialog* page, int id, int& position,
                     bool germanOnly) {
  auto* legend = page->GetDlgItemAs<fw::ComboBox>(id);
  if (!legend) return;
  const bool english = g_bEnglish && !germanOnly;
  if (!dx->m_bSaveAndValidate) {
    // The names of the running language, the entry of the position selected.
    legend->ResetContent();
    for (int p = 1; p <= 4; ++p) legend->AddString(CPropPageDiagrammZeit1::LegendName(p, english));
    legend->SetCurSel(position >= 1 && position <= 4 ? position - 1 : -1);
  } else if (const int sel = legend->GetCurSel(); sel >= 0) {
    // The text is looked up in the language now running. With no selection, or a text that matches
    // none of the names, position keeps its value.
    const std::string text = legend->GetLBText(sel);
    for (int p = 1; p <= 4; ++p)
      if (text == CPropPageDiagrammZeit1::LegendName(p, english)) position = p;
  }
}

// Only scroll mode (1) opens the range field for input; with 0 and -1 it is disabled, though
// DoDataExchange still reads and checks it.
void CPropPageDiagrammZeit1::EnableScrollRange() {
  if (fw::Wnd* edit = GetDlgItem(IDC_ZG_SCROLLRANGE)) edit->EnableWindow(m_nScroll == 1);
}

bool CPropPageDiagrammZeit1::OnInitDialog() {
  SetupColorCombo(m_LabelCombo, this, IDC_ZG_COLOR_LABEL, m_pPalette, m_nColorBschr);
  SetupColorCombo(m_GridCombo, this, IDC_ZG_COLOR_GRID, m_pPalette, m_nColorGrid);
  SetupColorCombo(m_BackCombo, this, IDC_ZG_COLOR_DIAG, m_pPalette, m_nColorDiag);
  // The list index is stored as m_nTimeUnit, so the order must stay sec 0, min 1, h 2.
  if (auto* unit = GetDlgItemAs<fw::ComboBox>(IDC_ZG_UNIT))
    for (const char* u : {"sec", "min", "h"}) unit->AddString(u);
  const bool result = fw::PropertyPage::OnInitDialog();
  // The radio handlers run only on a click, so the field's first state is set here.
  EnableScrollRange();
  return result;
}

// Each check follows the exchange of its own field, because it judges the value just read. The
// colours have no DDX call: SetupColorCombo shows them, and saving takes the selection or keeps
// the old index when there is none.
void CPropPageDiagrammZeit1::DoDataExchange(fw::DataExchange* dx) {
  fw::DDX_CBIndex(dx, IDC_ZG_UNIT, m_nTimeUnit);
  fw::DDX_Text(dx, IDC_ZG_XDIV, m_nXDiv);
  fw::DDV_MinMaxInt(dx, m_nXDiv, 1, kMaxXDiv);
  fw::DDX_Text(dx, IDC_ZG_XRANGE, m_dXRange);
  DDV_Positive(dx, m_dXRange);
  fw::DDX_Check(dx, IDC_ZG_VERTICAL, m_bVertical);
  fw::DDX_Text(dx, IDC_ZG_SCROLLRANGE, m_nScrollRange);
  fw::DDV_MinMaxInt(dx, m_nScrollRange, 1, 100);
  fw::DDX_Check(dx, IDC_ZG_GRID, m_bGrid);
  fw::DDX_Radio(dx, IDC_ZG_SCOPE, m_nScroll);
  DDX_LegendCombo(dx, this, IDC_ZG_LEGEND, m_nLegendPos);
  if (dx->m_bSaveAndValidate) {
    m_nColorBschr = SelectedColor(m_LabelCombo, m_nColorBschr);
    m_nColorGrid = SelectedColor(m_GridCombo, m_nColorGrid);
    m_nColorDiag = SelectedColor(m_BackCombo, m_nColorDiag);
  }
}

bool CPropPageDiagrammZeit1::StoreLoad(TextArchive& ar, bool store) {
  if (store) {
    WriteSettingInt(ar, "Einheit:", m_nTimeUnit);
    WriteSettingInt(ar, "XDiv:", m_nXDiv);
    WriteSettingG(ar, "XRange:", m_dXRange);
    WriteSettingInt(ar, "TopDown:", m_bVertical ? 1 : 0);
    WriteSettingInt(ar, "scrollrange:", m_nScrollRange);
    WriteSettingInt(ar, "scroll:", m_nScroll);
    WriteSettingInt(ar, "posYtxt:", m_nLegendPos);
    WriteSettingInt(ar, "Grid:", m_bGrid ? 1 : 0);
    WriteSettingInt(ar, "ColorDiag:", m_nColorDiag);
    WriteSettingInt(ar, "ColorGrid:", m_nColorGrid);
    WriteSettingInt(ar, "ColorBschr:", m_nColorBschr);
    WriteEnd(ar);
    return true;
  }
  std::string line;
  while (ar.ReadString(line)) {
    std::string_view v;
    if (IsEndLine(line)) break;
    // Held to what the page accepts: a damaged layout never gives an axis without range or
    // divisions (a division by zero, an endless tick loop).
    if (MatchKey(line, "Einheit:", &v)) {
      m_nTimeUnit = std::clamp(AtoiC(v), 0, 2);
    } else if (MatchKey(line, "XDiv:", &v)) {
      m_nXDiv = std::clamp(AtoiC(v), 1, kMaxXDiv);
    } else if (MatchKey(line, "XRange:", &v)) {
      const double r = AtofC(v);
      // Zero, negative numbers, NaN and infinity become 1.0; on the page DDV_Positive refuses
      // them.
      m_dXRange = r > 0 && std::isfinite(r) ? r : 1.0;
    } else if (MatchKey(line, "TopDown:", &v)) {
      m_bVertical = AtoiC(v) != 0;
    } else if (MatchKey(line, "scrollrange:", &v)) {
      const double r = AtofC(v);
      // Clamped as a double before the cast, because converting a value outside the int range is
      // undefined: 250 gives 100, 12.7 gives 12, and NaN or infinity gives 10.
      m_nScrollRange = std::isfinite(r) ? static_cast<int>(std::clamp(r, 1.0, 100.0)) : 10;
    } else if (MatchKey(line, "scroll:", &v)) {
      m_nScroll = std::clamp(AtoiC(v), -1, 1);
    } else if (MatchKey(line, "posYtxt:", &v)) {
      m_nLegendPos = std::clamp(AtoiC(v), 1, 4);
    } else if (MatchKey(line, "Grid:", &v)) {
      m_bGrid = AtoiC(v) != 0;
    } else if (MatchKey(line, "ColorDiag:", &v)) {
      m_nColorDiag = AtoiC(v);
    } else if (MatchKey(line, "ColorGrid:", &v)) {
      m_nColorGrid = AtoiC(v);
    } else if (MatchKey(line, "ColorBschr:", &v)) {
      m_nColorBschr = AtoiC(v);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Channel page

CPropPageDiagrammZeit::CPropPageDiagrammZeit() : CFormulaPage(IDD_PROP_ZEIT_KANAL) {
  MapColorCombo(this, IDC_ZK_COLOR, m_ColorCombo, m_nColor);
}

bool CPropPageDiagrammZeit::OnInitDialog() {
  SetupColorCombo(m_ColorCombo, this, IDC_ZK_COLOR, m_pPalette, m_nColor);
  return fw::PropertyPage::OnInitDialog();
}

void CPropPageDiagrammZeit::DoDataExchange(fw::DataExchange* dx) {
  fw::DDX_Text(dx, IDC_ZK_DIGITS, m_nDigits);
  fw::DDV_MinMaxInt(dx, m_nDigits, 0, kMaxDigits);
  DDX_Range(dx, IDC_ZK_YHIGH, m_strYMax, IDC_ZK_YLOW, m_strYMin);
  fw::DDX_Text(dx, IDC_ZK_YDIV, m_dYDiv);
  DDV_Positive(dx, m_dYDiv);
  fw::DDX_Text(dx, IDC_ZK_NAME, m_strName);
  fw::DDX_Text(dx, IDC_ZK_UNIT, m_strUnit);
  fw::DDX_Text(dx, IDC_ZK_WIDTH, m_nSignalWidth);
  fw::DDV_MinMaxInt(dx, m_nSignalWidth, 0, kMaxSignalWidth);
  fw::DDX_Text(dx, IDC_ZK_MNR, m_strMnr);
  fw::DDX_Text(dx, IDC_ZK_PCHAN, m_nPChan);
  fw::DDX_Check(dx, IDC_ZK_YAXIS, m_bYAxis);
  DDX_CalcBox(dx, IDC_ZK_FORMEL, m_CalcBox);
  if (dx->m_bSaveAndValidate) m_nColor = SelectedColor(m_ColorCombo, m_nColor);
}

bool CPropPageDiagrammZeit::StoreLoad(TextArchive& ar, bool store) {
  if (store) {
    WriteLine(ar, "PropertiesKanal:");
    WriteLine(ar, "YRange:" + m_strYMin + "," + m_strYMax);
    WriteSettingG(ar, "YDiv:", m_dYDiv);
    WriteSettingInt(ar, "NachKomma:", m_nDigits);
    WriteSettingInt(ar, "ColorSignal:", m_nColor);
    WriteSetting(ar, "Name:", m_strName);
    WriteSetting(ar, "Unit:", m_strUnit);
    WriteSettingInt(ar, "YAchse:", m_bYAxis ? 1 : 0);
    WriteSettingInt(ar, "SignalWidth:", m_nSignalWidth);
    m_CalcBox.StoreLoad(ar, true);
    WriteEnd(ar);
    return true;
  }
  // A block without a "YAchse:" line means a visible axis, even if the flag was off before
  // loading.
  m_bYAxis = true;
  std::string line;
  while (ar.ReadString(line)) {
    std::string_view v;
    if (IsEndLine(line)) break;
    if (MatchKey(line, "YRange:", &v)) {
      // "-10,10" gives the minimum "-10" and the maximum "10". Without a comma the whole text
      // becomes the minimum and the maximum is empty.
      const std::size_t comma = v.find(',');
      m_strYMin = StripControlChars(v.substr(0, comma));
      m_strYMax =
          comma == std::string_view::npos ? std::string() : StripControlChars(v.substr(comma + 1));
    } else if (CCalcBox::IsCalcBoxLine(line)) {
      // The box reads its lines from the same archive, so that its nested "End:" does not end the
      // page's block early.
      m_CalcBox.StoreLoad(ar, false);
    } else if (MatchKey(line, "ColorSignal:", &v)) {
      m_nColor = AtoiC(v);
    } else if (MatchKey(line, "YAchse:", &v)) {
      m_bYAxis = AtoiC(v) != 0;
    } else if (MatchKey(line, "NachKomma:", &v)) {
      m_nDigits = std::clamp(AtoiC(v), 0, kMaxDigits);
    } else if (MatchKey(line, "YDiv:", &v)) {
      m_dYDiv = AtofC(v);
    } else if (MatchKey(line, "SignalWidth:", &v)) {
      const double w = AtofC(v);
      m_nSignalWidth = std::isfinite(w) ? static_cast<int>(std::clamp(w, 0.0, 99.0)) : 0;
    } else if (MatchKey(line, "Name:", &v)) {
      m_strName = StripControlChars(v);
    } else if (MatchKey(line, "Unit:", &v)) {
      m_strUnit = StripControlChars(v);
    }
  }
  return true;
}

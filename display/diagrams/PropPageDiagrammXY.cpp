/*
 * Holds the settings of an XY diagram: ranges, divisions, look, background picture, dead time and
 * cursor. The dialog and the layout block both fill the same members, and each path ends in
 * Derive, which turns the range texts into numbers and label formats. The picture goes its own
 * way: the file dialog writes it straight into the member, and the button's caption shows it. The
 * dialog refuses unsuitable input with a failed exchange, whereas loading replaces or limits it
 * and goes on.
 */
#include "PropPageDiagrammXY.h"

#include <algorithm>
#include <cmath>

#include "CommonDialogs.h"
#include "DataExchange.h"
#include "KombiIds.h"
#include "PropPageDiagrammZeit.h"
#include "PropSheetDiagramm.h"
#include "SettingsForm.h"
#include "TextUtil.h"

namespace {

// A division read from a block: what is no positive number takes the default.
double DivisionRead(std::string_view v, double fallback) {
  // Not-a-number fails the first comparison and infinity the second, so both take the fallback, as
  // do 0 and negative values.
  const double d = AtofC(v);
  return d > 0 && std::isfinite(d) ? d : fallback;
}

}  // namespace

CPropPageDiagrammXY::CPropPageDiagrammXY(CColorPalette* palette)
    : fw::PropertyPage(IDD_PROP_XY), m_pPalette(palette) {
  MapColorCombo(this, IDC_XY_COLOR_DIAG, m_BackCombo, m_nColorDiag);
  MapColorCombo(this, IDC_XY_COLOR_GRID, m_GridCombo, m_nColorGrid);
  MapColorCombo(this, IDC_XY_COLOR_LABEL, m_LabelCombo, m_nColorLabel);
  MapColorCombo(this, IDC_XY_COLOR_SIGNAL, m_SignalCombo, m_nColorSignal);
  MapCommand(IDC_XY_PICTURE, [this] { ChoosePicture(); });
  // Makes the derived numbers and formats match the default texts before anything is loaded or
  // shown.
  Derive();
}

// Has to run after each change of a range text, as nothing else here updates these values. The
// label formats come from the text of the upper end, not from its number, so the way it was typed
// can count. The span is not checked here.
void CPropPageDiagrammXY::Derive() {
  m_strYFormat = ScaleLabelFormat(m_strYHigh, 1);
  m_strXFormat = ScaleLabelFormat(m_strXHigh, 1);
  m_dYHigh = AtofC(m_strYHigh);
  m_dYLow = AtofC(m_strYLow);
  m_dXHigh = AtofC(m_strXHigh);
  m_dXLow = AtofC(m_strXLow);
}

void CPropPageDiagrammXY::ShowPicture() {
  // Without a picture the button shows "..." so that it still has a caption to click on.
  if (fw::Wnd* button = GetDlgItem(IDC_XY_PICTURE))
    button->SetWindowText(m_strPicture.empty() ? std::string("...") : m_strPicture);
}

void CPropPageDiagrammXY::ChoosePicture() {
  // The dialog opens on the present picture and accepts existing files only. In the filter each
  // description is followed by its pattern, separated by bars, and a double bar ends the list.
  fw::FileDialog dlg(true, {}, m_strPicture, fw::OFN_HIDEREADONLY | fw::OFN_FILEMUSTEXIST,
                     "JPEG File Interchange Format(*.jpg)|*.jpg|Bitmap-Dateien(*.bmp)|*.bmp|"
                     "Kursdateien(*.krs)|*.krs||",
                     this);
  // A cancel keeps the old picture and caption.
  if (dlg.DoModal() != fw::IDOK) return;
  m_strPicture = dlg.GetPathName();
  ShowPicture();
}

bool CPropPageDiagrammXY::OnInitDialog() {
  SetupColorCombo(m_BackCombo, this, IDC_XY_COLOR_DIAG, m_pPalette, m_nColorDiag);
  SetupColorCombo(m_GridCombo, this, IDC_XY_COLOR_GRID, m_pPalette, m_nColorGrid);
  SetupColorCombo(m_LabelCombo, this, IDC_XY_COLOR_LABEL, m_pPalette, m_nColorLabel);
  SetupColorCombo(m_SignalCombo, this, IDC_XY_COLOR_SIGNAL, m_pPalette, m_nColorSignal);
  const bool result = fw::PropertyPage::OnInitDialog();
  // DoDataExchange does not carry the picture, so its caption is set separately here.
  ShowPicture();
  return result;
}

// The ranges and divisions are checked first, X before Y, then the dead time. Everything after the
// Failed test relies on these values having been accepted.
void CPropPageDiagrammXY::DoDataExchange(fw::DataExchange* dx) {
  fw::DDX_Check(dx, IDC_XY_GRID, m_bGrid);
  fw::DDX_Check(dx, IDC_XY_CURSOR, m_bCursor);
  // Ranges and divisions of nothing or less would leave an axis without scale.
  DDX_Range(dx, IDC_XY_XHIGH, m_strXHigh, IDC_XY_XLOW, m_strXLow);
  fw::DDX_Text(dx, IDC_XY_XDIV, m_dXDiv);
  DDV_Positive(dx, m_dXDiv);
  DDX_Range(dx, IDC_XY_YHIGH, m_strYHigh, IDC_XY_YLOW, m_strYLow);
  fw::DDX_Text(dx, IDC_XY_YDIV, m_dYDiv);
  DDV_Positive(dx, m_dYDiv);
  fw::DDX_Text(dx, IDC_XY_DEADTIME, m_fDeadTime);
  fw::DDV_MinMaxFloat(dx, m_fDeadTime, 0, kMaxDeadTime);
  // After a failure the legend, the colours and the derived values keep their last state, and the
  // scale is not computed from refused input.
  if (dx->Failed()) return;
  DDX_LegendCombo(dx, this, IDC_XY_LEGEND, m_nLegendPos, true);
  if (dx->m_bSaveAndValidate) {
    m_nColorDiag = SelectedColor(m_BackCombo, m_nColorDiag);
    m_nColorGrid = SelectedColor(m_GridCombo, m_nColorGrid);
    m_nColorLabel = SelectedColor(m_LabelCombo, m_nColorLabel);
    m_nColorSignal = SelectedColor(m_SignalCombo, m_nColorSignal);
    // Comes last, when both range texts have been taken over from the controls.
    Derive();
  }
}

// Both ranges are stored as texts with the lower end first, just as SplitPair hands them back.
// Loading depends on the keys and not on their order; a missing line leaves its member alone, and
// the loop ends at "End:" or at the end of the archive.
bool CPropPageDiagrammXY::StoreLoad(TextArchive& ar, bool store) {
  if (store) {
    WriteLine(ar, "YRange:" + m_strYLow + "," + m_strYHigh);
    WriteSettingG(ar, "YDiv:", m_dYDiv);
    WriteLine(ar, "XRange:" + m_strXLow + "," + m_strXHigh);
    WriteSettingG(ar, "XDiv:", m_dXDiv);
    WriteSettingInt(ar, "posYtxt:", m_nLegendPos);
    WriteSettingBool(ar, "Grid:", m_bGrid);
    WriteSettingInt(ar, "ColorDiag:", m_nColorDiag);
    WriteSettingInt(ar, "ColorSignal:", m_nColorSignal);
    WriteSettingInt(ar, "ColorGrid:", m_nColorGrid);
    WriteSettingInt(ar, "ColorBschr:", m_nColorLabel);
    WriteSetting(ar, "Picture:", m_strPicture);
    // One decimal place is kept, so a dead time of 1.26 comes back as 1.3.
    WriteLine(ar, FormatC("TotZeit:%3.1f", static_cast<double>(m_fDeadTime)));
    WriteSettingBool(ar, "Cursor:", m_bCursor);
    WriteEnd(ar);
    return true;
  }
  std::string line;
  while (ar.ReadString(line)) {
    std::string_view v;
    if (IsEndLine(line)) break;
    // Held to what the page accepts: divisions and the dead time are never negative or
    // without end; a range without span is drawn over one unit.
    if (MatchKey(line, "YRange:", &v)) {
      SplitPair(v, &m_strYLow, &m_strYHigh);
    } else if (MatchKey(line, "XRange:", &v)) {
      SplitPair(v, &m_strXLow, &m_strXHigh);
    } else if (MatchKey(line, "YDiv:", &v)) {
      // "YDiv:0" and "YDiv:-3" both give 5; the X division falls back to 2 in the same way.
      m_dYDiv = DivisionRead(v, 5.0);
    } else if (MatchKey(line, "XDiv:", &v)) {
      m_dXDiv = DivisionRead(v, 2.0);
    } else if (MatchKey(line, "posYtxt:", &v)) {
      // Legend positions run from 1 to 4, so "posYtxt:0" becomes 1 and "posYtxt:7" becomes 4.
      m_nLegendPos = std::clamp(AtoiC(v), 1, 4);
    } else if (MatchKey(line, "Grid:", &v)) {
      m_bGrid = AtoiC(v) != 0;
    } else if (MatchKey(line, "ColorDiag:", &v)) {
      m_nColorDiag = AtoiC(v);
    } else if (MatchKey(line, "ColorSignal:", &v)) {
      m_nColorSignal = AtoiC(v);
    } else if (MatchKey(line, "ColorGrid:", &v)) {
      m_nColorGrid = AtoiC(v);
    } else if (MatchKey(line, "ColorBschr:", &v)) {
      m_nColorLabel = AtoiC(v);
    } else if (MatchKey(line, "Picture:", &v)) {
      m_strPicture = StripControlChars(v);
    } else if (MatchKey(line, "TotZeit:", &v)) {
      const double t = AtofC(v);
      // The limit is applied while the number is still a double: a value such as 1e300 does not
      // fit a float and has to be cut before the conversion. Negative and non-finite times become
      // 0.
      m_fDeadTime = t >= 0 && std::isfinite(t)
                        ? static_cast<float>(std::min(t, static_cast<double>(kMaxDeadTime)))
                        : 0.0f;
    } else if (MatchKey(line, "Cursor:", &v)) {
      m_bCursor = AtoiC(v) != 0;
    } else if (line.rfind("Properties", 0) == 0 && line.back() == ':') {
      // A block nested in this one is passed over with its own "End:", which would otherwise be
      // taken for the end of these settings.
      SkipBlock(ar);
    }
  }
  // Runs once after the loop, when both ranges are known, and also when the block ended early or
  // held no range.
  Derive();
  return true;
}

/*
 * Carries the settings of a single-channel instrument between page members, dialog controls and
 * text lines of the layout document. One page holds the formula, the other the scale, warning
 * limits, colours and drawing mode. DoDataExchange and StoreLoad are the two ways into the
 * members, and on the bar page both finish with Derive, which turns the limit texts into numbers
 * and a label format. The texts are what is stored; the derived values are not, so code that
 * changes a limit text directly has to call Derive itself.
 */
#include "PropPageDiagrammBar.h"

#include <algorithm>
#include <cmath>

#include "DataExchange.h"
#include "KombiIds.h"
#include "PropSheetDiagramm.h"
#include "SettingsForm.h"
#include "TextUtil.h"

// ---------------------------------------------------------------------------------------
// Calculation page

CPropPageDiagrammRundCalc::CPropPageDiagrammRundCalc() : CFormulaPage(IDD_PROP_RUND_CALC) {}

void CPropPageDiagrammRundCalc::DoDataExchange(fw::DataExchange* dx) {
  DDX_CalcBox(dx, IDC_CALC_FORMEL, m_CalcBox);
}

// Unlike the bar page, this one writes its own heading line, which the caller must have consumed
// before loading. On reading, the box takes over the archive at its first line and must read its
// block to the end: an "End:" left behind would be taken for the end of the page.
bool CPropPageDiagrammRundCalc::StoreLoad(TextArchive& ar, bool store) {
  if (store) {
    WriteLine(ar, "PropertiesCalc:");
    m_CalcBox.StoreLoad(ar, true);
    WriteEnd(ar);
    return true;
  }
  std::string line;
  while (ar.ReadString(line)) {
    if (IsEndLine(line)) break;
    if (CCalcBox::IsCalcBoxLine(line)) m_CalcBox.StoreLoad(ar, false);
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Bar page

CPropPageDiagrammBar::CPropPageDiagrammBar(CColorPalette* palette)
    : fw::PropertyPage(IDD_PROP_BAR), m_pPalette(palette) {
  MapColorCombo(this, IDC_BAR_COLOR_SIGNAL, m_SignalCombo, m_nColorSignal);
  MapColorCombo(this, IDC_BAR_COLOR_DIAG, m_BackCombo, m_nColorDiag);
  MapColorCombo(this, IDC_BAR_COLOR_TICK, m_TickCombo, m_nColorTick);
  MapColorCombo(this, IDC_BAR_COLOR_WARN, m_WarnCombo, m_nColorWarn);
  Derive();
}

// The label format follows the high text alone, with 1 as its second argument. With the initial
// texts "-10" and "10" the numbers become -10 and 10.
void CPropPageDiagrammBar::Derive() {
  m_strFormat = ScaleLabelFormat(m_strHigh, 1);
  m_dHigh = AtofC(m_strHigh);
  m_dLow = AtofC(m_strLow);
}

bool CPropPageDiagrammBar::OnInitDialog() {
  SetupColorCombo(m_SignalCombo, this, IDC_BAR_COLOR_SIGNAL, m_pPalette, m_nColorSignal);
  SetupColorCombo(m_BackCombo, this, IDC_BAR_COLOR_DIAG, m_pPalette, m_nColorDiag);
  SetupColorCombo(m_TickCombo, this, IDC_BAR_COLOR_TICK, m_pPalette, m_nColorTick);
  SetupColorCombo(m_WarnCombo, this, IDC_BAR_COLOR_WARN, m_pPalette, m_nColorWarn);
  return fw::PropertyPage::OnInitDialog();
}

void CPropPageDiagrammBar::DoDataExchange(fw::DataExchange* dx) {
  fw::DDX_Text(dx, IDC_BAR_NAME, m_strName);
  fw::DDX_Text(dx, IDC_BAR_UNIT, m_strUnit);
  DDX_Range(dx, IDC_BAR_HIGH, m_strHigh, IDC_BAR_LOW, m_strLow);
  fw::DDX_Text(dx, IDC_BAR_YDIV, m_dYDiv);
  DDV_Positive(dx, m_dYDiv);
  fw::DDX_Text(dx, IDC_BAR_WHIGH, m_strWarnHigh);
  fw::DDX_Text(dx, IDC_BAR_WLOW, m_strWarnLow);
  fw::DDX_Text(dx, IDC_BAR_ORIGIN, m_strOrigin);
  fw::DDX_Radio(dx, IDC_BAR_MODE_BAR, m_nDrawMode);
  fw::DDX_Text(dx, IDC_BAR_LINE_WIDTH, m_nLineWidth);
  fw::DDV_MinMaxInt(dx, m_nLineWidth, 1, kMaxLineWidth);
  if (dx->m_bSaveAndValidate) {
    m_nColorSignal = SelectedColor(m_SignalCombo, m_nColorSignal);
    m_nColorDiag = SelectedColor(m_BackCombo, m_nColorDiag);
    m_nColorTick = SelectedColor(m_TickCombo, m_nColorTick);
    m_nColorWarn = SelectedColor(m_WarnCombo, m_nColorWarn);
    Derive();
  }
}

bool CPropPageDiagrammBar::StoreLoad(TextArchive& ar, bool store) {
  if (store) {
    // The pair is written low value first, while DDX_Range takes the high one first. The initial
    // limits give "PhysRange:-10,10".
    WriteLine(ar, "PhysRange:" + m_strLow + "," + m_strHigh);
    WriteLine(ar, "WRange:" + m_strWarnLow + "," + m_strWarnHigh);
    // The trailing comma makes this a pair with an empty second half, so that the reader can use
    // SplitPair and drop that half into unused.
    WriteLine(ar, "Bar0:" + m_strOrigin + ",");
    WriteSettingG(ar, "YDiv:", m_dYDiv);
    WriteSetting(ar, "Name:", m_strName);
    WriteSetting(ar, "Unit:", m_strUnit);
    // Some keys differ from the member names: "ColorZeiger:" is the signal colour and "ColorGrid:"
    // the tick colour. The reading branches below must use the same pairing.
    WriteSettingInt(ar, "ColorZeiger:", m_nColorSignal);
    WriteSettingInt(ar, "ColorDiag:", m_nColorDiag);
    WriteSettingInt(ar, "ColorGrid:", m_nColorTick);
    WriteSettingInt(ar, "ColorWarn:", m_nColorWarn);
    WriteSettingInt(ar, "DrawMode:", m_nDrawMode);
    WriteSettingInt(ar, "Lw:", m_nLineWidth);
    WriteEnd(ar);
    return true;
  }
  std::string line, unused;
  while (ar.ReadString(line)) {
    std::string_view v;
    if (IsEndLine(line)) break;
    // Held to what the page accepts: a damaged block never gives a scale without span.
    if (MatchKey(line, "PhysRange:", &v)) {
      SplitPair(v, &m_strLow, &m_strHigh);
    } else if (MatchKey(line, "WRange:", &v)) {
      SplitPair(v, &m_strWarnLow, &m_strWarnHigh);
    } else if (MatchKey(line, "Bar0:", &v)) {
      SplitPair(v, &m_strOrigin, &unused);
    } else if (MatchKey(line, "YDiv:", &v)) {
      const double d = AtofC(v);
      // Zero, a negative value, infinity or NaN falls back to 2.0, the member's initial value, so
      // the division is a positive step.
      m_dYDiv = d > 0 && std::isfinite(d) ? d : 2.0;
    } else if (MatchKey(line, "Name:", &v)) {
      m_strName = StripControlChars(v);
    } else if (MatchKey(line, "Unit:", &v)) {
      m_strUnit = StripControlChars(v);
    } else if (MatchKey(line, "ColorZeiger:", &v)) {
      m_nColorSignal = AtoiC(v);
    } else if (MatchKey(line, "ColorDiag:", &v)) {
      m_nColorDiag = AtoiC(v);
    } else if (MatchKey(line, "ColorGrid:", &v)) {
      m_nColorTick = AtoiC(v);
    } else if (MatchKey(line, "ColorWarn:", &v)) {
      m_nColorWarn = AtoiC(v);
    } else if (MatchKey(line, "DrawMode:", &v)) {
      m_nDrawMode = std::clamp(AtoiC(v), 0, 1);
    } else if (MatchKey(line, "Lw:", &v)) {
      m_nLineWidth = std::clamp(AtoiC(v), 1, kMaxLineWidth);
    }
  }
  // Runs after the loop because the limits may come in any order, or be absent and keep their
  // earlier texts.
  Derive();
  return true;
}

/*
 * Keeps the settings of a round instrument and turns its range and angles into a straight line
 * from value to needle angle. The range is held as text, and Derive computes the numbers, the
 * slope, the offset and the label format from it, so it has to run after each change of range or
 * angles. The constructor, a successful save from the dialog and the end of a load each do that.
 * Only the texts and angles go into the block, not the derived values.
 */
#include "PropPageDiagrammRund.h"

#include <algorithm>
#include <cmath>

#include "DataExchange.h"
#include "Dc.h"
#include "KombiIds.h"
#include "MessageBox.h"
#include "PropPageDiagrammNum.h"
#include "PropSheetDiagramm.h"
#include "Resources.h"
#include "SettingsForm.h"
#include "TextUtil.h"

namespace {

// A number outside -360..360 is moved to the nearer limit, so 400 becomes 360. Infinity and
// not-a-number take the fallback, since clamping would let not-a-number through.
double AngleOf(std::string_view text, double fallback) {
  const double a = AtofC(text);
  return std::isfinite(a)
             ? std::clamp(a, -CPropPageDiagrammRund::kMaxAngle, CPropPageDiagrammRund::kMaxAngle)
             : fallback;
}

}  // namespace

CPropPageDiagrammRund::CPropPageDiagrammRund(CColorPalette* palette)
    : fw::PropertyPage(IDD_PROP_RUND), m_pPalette(palette) {
  MapColorCombo(this, IDC_RUND_COLOR_NEEDLE, m_NeedleCombo, m_nColorNeedle);
  MapColorCombo(this, IDC_RUND_COLOR_DIAG, m_BackCombo, m_nColorDiag);
  MapColorCombo(this, IDC_RUND_COLOR_TICK, m_TickCombo, m_nColorTick);
  MapCommand(IDC_RUND_FONT, [this] { ChooseSharedValueFont(this, m_pFont); });
  // An all-zero description means that no font has been chosen yet; m_pFont then stays empty and
  // the window's font is used.
  if (const fw::LogFont& lf = SharedValueFontDescription(); !(lf == fw::LogFont()))
    m_pFont = std::make_unique<CFontInfo>(lf);
  Derive();
}

// The needle's angle is m_dDegPerUnit * value + m_dDegOffset. With the defaults, -10..10 over
// 180..0 degrees, the slope is -180 / 20 = -9 and the offset 180 - 90 = 90, so -10 lies at 180
// degrees, 0 at 90 and 10 at 0.
void CPropPageDiagrammRund::Derive() {
  m_dHigh = AtofC(m_strHigh);
  m_dLow = AtofC(m_strLow);
  // A range without span (only a damaged block brings one) maps every value to the angle
  // at the minimum instead of dividing by zero.
  const double span = m_dHigh - m_dLow;
  m_dDegPerUnit = span != 0 && std::isfinite(span) && std::isfinite(m_dLow)
                      ? (m_dAngleMax - m_dAngleMin) / span
                      : 0;
  // With a slope of 0 the offset is the angle at the minimum. An infinite minimum is replaced by
  // 0, because 0 times infinity is not a number and would spoil the offset.
  m_dDegOffset = m_dAngleMin - m_dDegPerUnit * (std::isfinite(m_dLow) ? m_dLow : 0);
  m_strFormat = ScaleLabelFormat(m_strHigh, 0);
}

bool CPropPageDiagrammRund::OnInitDialog() {
  SetupColorCombo(m_NeedleCombo, this, IDC_RUND_COLOR_NEEDLE, m_pPalette, m_nColorNeedle);
  SetupColorCombo(m_BackCombo, this, IDC_RUND_COLOR_DIAG, m_pPalette, m_nColorDiag);
  SetupColorCombo(m_TickCombo, this, IDC_RUND_COLOR_TICK, m_pPalette, m_nColorTick);
  return fw::PropertyPage::OnInitDialog();
}

void CPropPageDiagrammRund::DoDataExchange(fw::DataExchange* dx) {
  fw::DDX_Text(dx, IDC_RUND_NAME, m_strName);
  fw::DDX_Text(dx, IDC_RUND_UNIT, m_strUnit);
  fw::DDX_Text(dx, IDC_RUND_ANGLE_MAX, m_dAngleMax);
  fw::DDV_MinMaxDouble(dx, m_dAngleMax, -kMaxAngle, kMaxAngle);
  fw::DDX_Text(dx, IDC_RUND_ANGLE_MIN, m_dAngleMin);
  fw::DDV_MinMaxDouble(dx, m_dAngleMin, -kMaxAngle, kMaxAngle);
  fw::DDX_Text(dx, IDC_RUND_HIGH, m_strHigh);
  fw::DDX_Text(dx, IDC_RUND_LOW, m_strLow);
  // Equal ends (and turned ones, which would run the scale backwards past its labels)
  // leave no range: the page stays, the minimum selected.
  if (dx->m_bSaveAndValidate && !dx->Failed()) {
    const double span = AtofC(m_strHigh) - AtofC(m_strLow);
    // Written as a negation so that a span that is not a number, for which every comparison is
    // false, is refused as well.
    if (!(span > 0 && std::isfinite(span))) {
      fw::MessageBox(this, fw::LoadString(IDS_ILLEGAL_RANGE), {},
                     fw::MB_OK | fw::MB_ICONEXCLAMATION);
      dx->Fail();
    }
  }
  fw::DDX_Text(dx, IDC_RUND_WDIV, m_dDiv);
  DDV_Positive(dx, m_dDiv);
  fw::DDX_Text(dx, IDC_RUND_NEEDLE_WIDTH, m_nNeedleWidth);
  fw::DDV_MinMaxInt(dx, m_nNeedleWidth, 1, kMaxNeedleWidth);
  // Only the length of this text is limited, to five characters; its value is not checked here.
  fw::DDX_Text(dx, IDC_RUND_CIRCLE, m_strCircle);
  fw::DDV_MaxChars(dx, m_strCircle, kMaxCircleChars);
  // Colours and derived values follow only when every check has passed, so the mapping is not
  // computed from refused input.
  if (dx->m_bSaveAndValidate && !dx->Failed()) {
    m_nColorNeedle = SelectedColor(m_NeedleCombo, m_nColorNeedle);
    m_nColorDiag = SelectedColor(m_BackCombo, m_nColorDiag);
    m_nColorTick = SelectedColor(m_TickCombo, m_nColorTick);
    Derive();
  }
}

void CPropPageDiagrammRund::OnPaint() {
  // The paint context is made before the frame is looked up: a window that gets no paint context
  // stays marked for painting and is asked again and again.
  fw::PaintDc dc(this);
  fw::Wnd* frame = GetDlgItem(IDC_RUND_CROSS);
  if (!frame) return;
  // A cross over the frame: the reference the angles are counted from.
  fw::Rect r;
  frame->GetWindowRect(&r);
  // The frame's rectangle comes in screen coordinates, while the context draws in those of the
  // page.
  ScreenToClient(&r);
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  dc.MoveTo(cx, r.top);
  dc.LineTo(cx, r.bottom);
  dc.MoveTo(r.left, cy);
  dc.LineTo(r.right, cy);
}

// In both pairs the minimum comes first: the defaults give "WinkelRange:180,0" and
// "YRange:-10,10". The range is written as typed, so its decimal places survive and the label
// format can be derived from them again.
bool CPropPageDiagrammRund::StoreLoad(TextArchive& ar, bool store) {
  if (store) {
    WriteLine(ar, FormatC("WinkelRange:%g,%g", m_dAngleMin, m_dAngleMax));
    WriteLine(ar, "YRange:" + m_strLow + "," + m_strHigh);
    WriteSettingG(ar, "WDiv:", m_dDiv);
    WriteSetting(ar, "Name:", m_strName);
    WriteSetting(ar, "Unit:", m_strUnit);
    WriteSettingInt(ar, "ZeigerPixel:", m_nNeedleWidth);
    WriteSettingInt(ar, "ColorZeiger:", m_nColorNeedle);
    WriteSettingInt(ar, "ColorDiag:", m_nColorDiag);
    WriteSettingInt(ar, "ColorGrid:", m_nColorTick);
    WriteSetting(ar, "BeschrKreis:", m_strCircle);
    if (m_pFont) m_pFont->StoreLoad(ar, true);
    WriteEnd(ar);
    return true;
  }
  std::string line;
  while (ar.ReadString(line)) {
    std::string_view v;
    if (IsEndLine(line)) break;
    // Held to what the page accepts: angles in -360..360, a needle of 1..99 pixels, a
    // division that is no positive number gives no labels.
    if (MatchKey(line, "WinkelRange:", &v)) {
      std::string a, b;
      SplitPair(v, &a, &b);
      // The fallbacks are the defaults of the two members, 180 at the minimum and 0 at the
      // maximum.
      m_dAngleMin = AngleOf(a, 180);
      m_dAngleMax = AngleOf(b, 0);
    } else if (MatchKey(line, "YRange:", &v)) {
      // The texts are taken unchecked; Derive copes with a range that is empty or not finite.
      SplitPair(v, &m_strLow, &m_strHigh);
    } else if (MatchKey(line, "WDiv:", &v)) {
      const double d = AtofC(v);
      // Zero is accepted here as the mark for a scale without labels, although the dialog asks for
      // a positive division.
      m_dDiv = d > 0 && std::isfinite(d) ? d : 0;
    } else if (MatchKey(line, "Name:", &v)) {
      m_strName = StripControlChars(v);
    } else if (MatchKey(line, "Unit:", &v)) {
      m_strUnit = StripControlChars(v);
    } else if (MatchKey(line, "ZeigerPixel:", &v)) {
      m_nNeedleWidth = std::clamp(AtoiC(v), 1, kMaxNeedleWidth);
    } else if (MatchKey(line, "ColorZeiger:", &v)) {
      m_nColorNeedle = AtoiC(v);
    } else if (MatchKey(line, "ColorDiag:", &v)) {
      m_nColorDiag = AtoiC(v);
    } else if (MatchKey(line, "ColorGrid:", &v)) {
      m_nColorTick = AtoiC(v);
    } else if (MatchKey(line, "BeschrKreis:", &v)) {
      // Cut to the length the dialog allows: "115.25" becomes "115.2".
      m_strCircle = StripControlChars(v).substr(0, kMaxCircleChars);
    } else if (CFontInfo::IsFontBlock(line)) {
      m_pFont = std::make_unique<CFontInfo>();
      m_pFont->StoreLoad(ar, false);
    } else if (line.rfind("Properties", 0) == 0 && line.back() == ':') {
      // Skipping the nested block as a whole keeps its "End:" from closing this one.
      SkipBlock(ar);
    }
  }
  // Range and angles may stand in any order in the block, so the mapping is computed once, after
  // the last line.
  Derive();
  return true;
}

/*
 * Maps values to angles on an ellipse and draws a scale band, its ticks and a needle directly on
 * the window. DrawStatic must come first: it computes the centre and radii that ValueToPoint and
 * DrawSignals use, and marks the needle as not shown. Each DrawSignals then erases the previous
 * needle by repeating it in XOR mode and draws one at m_dValue. The pen and end points of the
 * drawn needle are kept as members for that repeat.
 */
#include "DiagrammRund.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "TextUtil.h"

namespace {

constexpr double kOuter = 1.0;  // the scale band between 0.9 and 1.0 of the radius
constexpr double kInner = 0.9;
constexpr int kArcSteps = 100;

int TextHeight(const fw::Dc& dc, int fallback) {
  fw::TextMetric tm;
  return dc.GetTextMetrics(&tm) && tm.tmHeight > 0 ? tm.tmHeight : fallback;
}

}  // namespace

CDiagrammRund::CDiagrammRund(CColorPalette* palette) : CInstrumentDiagramm(palette) {
  m_nTyp = kRund;
  m_dValue = m_Page.m_dLow;
}

CDiagrammRund::~CDiagrammRund() = default;

int CDiagrammRund::AddKanal(int kanal) {
  bool first = false;
  const int n = ReplaceKanal(kanal, &first);
  // Only the first channel, and not during loading, sets the range; a replacement keeps the page's
  // scale.
  if (n < 0 || !first || m_bLoading) return n;
  const CDiagrammKanal& k = *GetKanal(n);
  m_Page.m_strHigh = k.GetYMaxText();
  m_Page.m_strLow = k.GetYMinText();
  m_Page.Derive();
  // The division is taken from the numeric limits, so Derive has to run after the texts are set. A
  // range of 0 to 50 passes 5 to DivisionOf.
  m_Page.m_dDiv = DivisionOf((m_Page.m_dHigh - m_Page.m_dLow) * 0.1);
  return n;
}

void CDiagrammRund::ApplySettings() {
  if (GetKanalCount() == 0) return;
  if (!m_bLoading) CompileFormulas();
  GetKanal(0)->SetLabelOverrides(m_Page.m_strName, m_Page.m_strUnit);
  m_nBackColor = m_Page.m_nColorDiag;
  m_nGridColor = m_Page.m_nColorTick;
  // The needle returns to the low end of the scale until another value arrives.
  m_dValue = m_Page.m_dLow;
}

// Width and height give separate radii, so a rectangle that is not square yields an elliptical
// scale.
void CDiagrammRund::Geometry() {
  const fw::Rect& p = m_rcPosition;
  m_nRx = (p.right - p.left) / 2;
  m_nRy = (p.bottom - p.top) / 2;
  m_nCx = (p.left + p.right) / 2;
  m_nCy = (p.top + p.bottom) / 2;
}

// Angles run counter-clockwise from the right, because the sine is subtracted from a y that grows
// downwards. With 0.9 degrees per unit and an offset of 45, the value 50 lies at 90 degrees,
// straight up. An angle that is not finite is drawn as 0.
fw::Point CDiagrammRund::ValueToPoint(double value, double radius) const {
  const double degrees = value * m_Page.m_dDegPerUnit + m_Page.m_dDegOffset;
  const double a = std::isfinite(degrees) ? degrees * std::numbers::pi / 180 : 0;
  return fw::Point(ClampToPixel(m_nCx + std::cos(a) * m_nRx * radius),
                   ClampToPixel(m_nCy - radius * std::sin(a) * m_nRy));
}

void CDiagrammRund::DrawStatic(fw::Dc* dc, bool) {
  // If this stayed true after the background was repainted, the next DrawSignals would paint the
  // old needle instead of erasing it.
  m_bNeedleShown = false;
  if (!dc) return;
  Geometry();
  std::optional<fw::Font> oldFont;
  if (m_Page.m_pFont) oldFont = dc->SelectObject(*m_Page.m_pFont);
  // The band over the angle range: outer arc up, inner arc back.
  const double lo = m_Page.m_dLow, hi = m_Page.m_dHigh;
  std::vector<fw::Point> band;
  band.reserve(2 * (kArcSteps + 1));
  for (int i = 0; i <= kArcSteps; ++i)
    band.push_back(ValueToPoint(lo + (hi - lo) * i / kArcSteps, kOuter));
  for (int i = kArcSteps; i >= 0; --i)
    band.push_back(ValueToPoint(lo + (hi - lo) * i / kArcSteps, kInner));
  const fw::Pen oldPen = dc->SelectObject(fw::Pen(fw::PS_NULL, 0, 0));
  const fw::Brush oldBrush = dc->SelectObject(fw::Brush(Color(m_Page.m_nColorDiag)));
  dc->Polygon(band);
  dc->SelectObject(oldBrush);
  dc->SelectObject(oldPen);
  DrawLabels(dc);
  if (oldFont) dc->SelectObject(*oldFont);
}

void CDiagrammRund::DrawLabels(fw::Dc* dc) {
  const double div = m_Page.m_dDiv;
  if (!dc || !(div > 0)) return;
  const int textHeight = TextHeight(*dc, m_nTextHeight);
  const fw::ColorRef tick = Color(m_Page.m_nColorTick);
  const unsigned oldAlign = dc->SetTextAlign(fw::TA_CENTER | fw::TA_BOTTOM);
  const int oldBk = dc->SetBkMode(fw::TRANSPARENT);
  const fw::ColorRef oldColor = dc->SetTextColor(tick);
  const fw::Pen oldPen = dc->SelectObject(fw::Pen(fw::PS_SOLID, 3, tick));
  const double lo = AtofC(m_Page.m_strLow), hi = AtofC(m_Page.m_strHigh);
  const double circle = AtofC(m_Page.m_strCircle) * 0.01;
  // A very small division is raised so that the range holds at most kMaxDivisions steps.
  const double step = std::max(div, std::fabs(hi - lo) / kMaxDivisions);
  double v = step * static_cast<double>(TruncDiv(lo, step));
  // The guard also ends the loop when v is so large that adding step no longer changes it.
  for (int guard = 0; v <= hi && guard <= kMaxDivisions + 2; ++guard, v += step) {
    dc->MoveTo(ValueToPoint(v, kOuter));
    dc->LineTo(ValueToPoint(v, kInner));
    std::string label;
    FormatValueText(label, m_Page.m_strFormat.c_str(), static_cast<float>(v));
    const fw::Point at = ValueToPoint(v, std::isfinite(circle) ? circle : 1.15);
    // Text is aligned by its bottom edge, so half the text height centres it on the point.
    dc->TextOut(at.x, at.y + textHeight / 2, label);
  }
  dc->SetTextAlign(fw::TA_CENTER | fw::TA_TOP);
  if (GetKanalCount() > 0)
    dc->TextOut(m_nCx, ValueToPoint(m_Page.m_dLow, kOuter).y + textHeight,
                GetKanalLabel(0) + "  " + GetKanalUnit(0));
  dc->SelectObject(oldPen);
  dc->SetTextColor(oldColor);
  dc->SetBkMode(oldBk);
  dc->SetTextAlign(oldAlign);
}

void CDiagrammRund::DrawNeedle(fw::Dc* dc) {
  const fw::Pen oldPen = dc->SelectObject(m_NeedlePen);
  const int oldRop = dc->SetROP2(fw::R2_XORPEN);
  dc->MoveTo(m_ptCentre);
  dc->LineTo(m_ptNeedle);
  dc->SetROP2(oldRop);
  dc->SelectObject(oldPen);
}

int CDiagrammRund::DrawSignals(fw::Dc* dc) {
  if (!dc) return 0;
  // The shown needle goes with the pen and place it was drawn with, even when the
  // settings or the position changed since.
  if (m_bNeedleShown) DrawNeedle(dc);
  // XOR with the background cancels out where the needle crosses it: red 0x0000FF on white
  // 0xFFFFFF needs the pen 0xFFFF00, which shows as 0x0000FF again. Over the scale band the colour
  // differs.
  const fw::ColorRef color =
      Color(m_Page.m_nColorNeedle) ^ (m_pPalette ? m_pPalette->GetWindowBackColor() : 0);
  m_NeedlePen = fw::Pen(fw::PS_SOLID, m_Page.m_nNeedleWidth, color);
  m_ptCentre = fw::Point(m_nCx, m_nCy);
  m_ptNeedle = ValueToPoint(m_dValue, kOuter);
  DrawNeedle(dc);
  m_bNeedleShown = true;
  return 0;
}

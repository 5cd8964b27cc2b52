/*
 * Shows one value as a bar or a line on a vertical scale, painted straight onto the window.
 * AddKanal seeds the page with the first channel's range, and ApplySettings turns the page's texts
 * into the limits used for drawing. DrawStatic paints the frame and sets the pixel scale that
 * ValueToY reads, so it has to run before DrawSignals whenever the position or range has changed.
 * DrawSignals then repaints the inside of the frame with the current value.
 */
#include "DiagrammBar.h"

#include <algorithm>
#include <cmath>

#include "TextUtil.h"

namespace {

double TextOr(const std::string& text, double fallback) {
  const double v = AtofC(text);
  return text.empty() || !std::isfinite(v) ? fallback : v;
}

}  // namespace

CDiagrammBar::CDiagrammBar(CColorPalette* palette) : CInstrumentDiagramm(palette) { m_nTyp = kBar; }

CDiagrammBar::~CDiagrammBar() = default;

int CDiagrammBar::AddKanal(int kanal) {
  bool first = false;
  const int n = ReplaceKanal(kanal, &first);
  // A replacement channel leaves the page's range alone, and so does a channel added while
  // loading.
  if (n < 0 || !first || m_bLoading) return n;
  const CDiagrammKanal& k = *GetKanal(n);
  m_Page.m_strHigh = m_Page.m_strWarnHigh = k.GetYMaxText();
  m_Page.m_strLow = m_Page.m_strWarnLow = k.GetYMinText();
  m_dTop = m_dWarnHigh = k.GetYMax();
  m_dBottom = m_dWarnLow = m_dOrigin = k.GetYMin();
  m_Page.Derive();
  m_Page.m_dYDiv = DivisionOf((m_Page.m_dHigh - m_Page.m_dLow) * 0.1);
  return n;
}

void CDiagrammBar::ApplySettings() {
  if (GetKanalCount() == 0) return;
  if (!m_bLoading) CompileFormulas();
  GetKanal(0)->SetLabelOverrides(m_Page.m_strName, m_Page.m_strUnit);
  m_dTop = TextOr(m_Page.m_strHigh, 10);
  m_dBottom = TextOr(m_Page.m_strLow, -10);
  // The range ends above must be set first, as they are the fallbacks here. An empty warning text
  // yields the range end, where DrawSignals draws no warning line.
  m_dWarnHigh = TextOr(m_Page.m_strWarnHigh, m_dTop);
  m_dWarnLow = TextOr(m_Page.m_strWarnLow, m_dBottom);
  m_dOrigin = TextOr(m_Page.m_strOrigin, m_dBottom);
  m_nLineWidth = std::max(m_Page.m_nLineWidth, 1);
  m_nBackColor = m_Page.m_nColorDiag;
  m_nGridColor = m_Page.m_nColorTick;
  m_dValue = m_dBottom;
}

int CDiagrammBar::ValueToY(double value) const {
  return ClampToPixel(value * m_dYScale + m_dYOffset);
}

void CDiagrammBar::DrawStatic(fw::Dc* dc, bool) {
  if (!dc) return;
  const fw::Rect& p = m_rcPosition;
  const fw::Pen oldPen = dc->SelectObject(fw::Pen(fw::PS_SOLID, 1, Color(m_Page.m_nColorTick)));
  const fw::Brush oldBrush = dc->SelectObject(fw::Brush(Color(m_Page.m_nColorDiag)));
  dc->Rectangle(p);
  dc->SelectObject(oldBrush);
  dc->SelectObject(oldPen);
  // A stored range without span gets one unit, so that the scale stays finite.
  const double span = m_Page.m_dHigh - m_Page.m_dLow;
  // Negative because rows grow downwards: a range of 0 to 10 on 200 pixels gives -20 per unit,
  // which puts 0 on p.bottom and 10 on p.top.
  m_dYScale = -(p.bottom - p.top) / (span > 0 && std::isfinite(span) ? span : 1.0);
  m_dYOffset = p.bottom - m_dYScale * m_Page.m_dLow;
  DrawLabels(dc);
}

void CDiagrammBar::DrawLabels(fw::Dc* dc) {
  const double div = m_Page.m_dYDiv;
  if (!dc || !(div > 0)) return;
  const fw::Rect& p = m_rcPosition;
  const fw::ColorRef tick = Color(m_Page.m_nColorTick);
  const unsigned oldAlign = dc->SetTextAlign(fw::TA_RIGHT | fw::TA_BOTTOM);
  const int oldBk = dc->SetBkMode(fw::TRANSPARENT);
  const fw::ColorRef oldColor = dc->SetTextColor(tick);
  const fw::Pen oldPen = dc->SelectObject(fw::Pen(fw::PS_SOLID, 1, tick));
  const double lo = m_Page.m_dLow, hi = m_Page.m_dHigh;
  const double step = std::max(div, std::fabs(hi - lo) / kMaxDivisions);
  // Ticks sit on multiples of the step: from -7 with step 2 the first is at -6. The guard ends the
  // loop even where v is so large that adding step no longer changes it.
  double v = step * static_cast<double>(TruncDiv(lo, step));
  for (int guard = 0; v <= hi && guard <= kMaxDivisions + 2; ++guard, v += step) {
    const int y = ValueToY(v);
    dc->MoveTo(p.left, y);
    dc->LineTo(p.left - 3, y);
    std::string label;
    FormatValueText(label, m_Page.m_strFormat.c_str(), static_cast<float>(v));
    dc->TextOut(p.left - 3, y + m_nTextHeight / 2, label);
  }
  dc->SetTextAlign(fw::TA_CENTER | fw::TA_BOTTOM);
  if (GetKanalCount() > 0)
    dc->TextOut((p.left + p.right) / 2, p.bottom + m_nTextHeight + m_nTextHeight / 2,
                GetKanalLabel(0) + "  " + GetKanalUnit(0));
  dc->SelectObject(oldPen);
  dc->SetTextColor(oldColor);
  dc->SetBkMode(oldBk);
  dc->SetTextAlign(oldAlign);
}

int CDiagrammBar::DrawSignals(fw::Dc* dc) {
  if (!dc) return 0;
  const fw::Rect& p = m_rcPosition;
  // The inner max keeps the clamp's bounds in order when the position is too flat to have an
  // inside.
  const int c = std::clamp(ValueToY(m_dValue), p.top + 1, std::max(p.top + 1, p.bottom - 1));
  const int z = ValueToY(m_dOrigin);
  fw::Rect inner = p;
  inner.DeflateRect(1, 1);
  dc->FillSolidRect(inner, Color(m_Page.m_nColorDiag));
  const fw::ColorRef signal = Color(m_Page.m_nColorSignal);
  if (m_Page.m_nDrawMode == 1) {
    const int w = m_nLineWidth;
    // Width 1 needs its own case because 1 / 2 is 0 and would leave an empty rectangle.
    const int from = w == 1 ? c - 1 : c - w / 2;
    const int to = w == 1 ? c : c + w / 2;
    dc->FillSolidRect(fw::Rect(p.left + 1, from, p.right - 1, to), signal);
  } else {
    fw::Rect bar(p.left + 1, std::min(z, c), p.right - 1, std::max(z, c));
    bar.top = std::max(bar.top, inner.top);
    bar.bottom = std::min(bar.bottom, inner.bottom);
    if (bar.bottom > bar.top) dc->FillSolidRect(bar, signal);
  }
  const fw::ColorRef warn = Color(m_Page.m_nColorWarn);
  const auto line = [&](double v) {
    const int y = ValueToY(v);
    if (y > inner.top && y < inner.bottom)
      dc->FillSolidRect(fw::Rect(inner.left, y, inner.right, y + 1), warn);
  };
  if (m_dWarnHigh < m_dTop) line(m_dWarnHigh);
  if (m_dWarnLow > m_dBottom) line(m_dWarnLow);
  return 0;
}

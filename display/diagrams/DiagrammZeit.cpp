/*
 * Keeps the time diagram's channel records and their property pages in step, and draws value grid,
 * scales and legend from both. AddKanal makes a record, fills a page from it and calls
 * ApplySettings, which carries the page values into the records and diagram fields and then
 * recalculates the scaling. DrawGrid and DrawLabels take ranges and divisions from the pages but
 * pixel positions from the records, so ApplySettings has to run after a page changes and before
 * either draws. Both get their step from ScaleStep, so grid lines and the first channel's ticks
 * fall on the same values.
 */
#include "DiagrammZeit.h"

#include <algorithm>
#include <cmath>

#include "KanalInfo.h"
#include "KombiIds.h"
#include "SettingsForm.h"
#include "SkorvaGlobals.h"
#include "TextUtil.h"

namespace {

// A scale label: the page's format ("%N.Mf", built from numbers) of the value.
std::string ScaleLabel(const std::string& format, double v) {
  if (format.empty()) return FormatC("%g", v);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // The compiler cannot check a format built at run time, so it must hold exactly one
  // floating-point conversion to match the double passed here.
  return FormatC(format.c_str(), v);
#pragma GCC diagnostic pop
}

}  // namespace

CDiagrammZeit::CDiagrammZeit(CColorPalette* palette) : CPagedDiagramm(palette) { m_nTyp = kZeit; }

CDiagrammZeit::~CDiagrammZeit() = default;

// Uses the page's division unless it would cut the span into more than kMaxDivisions steps; then
// span / kMaxDivisions is the step. Non-finite input gives 0, which the drawing loops take as "no
// scale".
double CDiagrammZeit::ScaleStep(double low, double high, double division) {
  const double span = std::fabs(high - low);
  if (!std::isfinite(span) || !std::isfinite(division)) return 0;
  const double least = span / kMaxDivisions;
  return division > least ? division : least;
}

// ---------------------------------------------------------------------------------------
// Channels and settings

int CDiagrammZeit::AddKanal(int kanal) {
  if (GetKanalCount() >= kMaxKanaele) return -1;
  m_bScopeMode = m_General.m_nScroll == 0;
  // The base class makes the record first, because the page is filled from its range and colour. A
  // negative result is passed on before a page exists, so no page is left without a record.
  const int n = CDiagramm::AddKanal(kanal);
  if (n < 0) return n;
  const CDiagrammKanal& k = *GetKanal(n);
  auto page = std::make_unique<CPropPageDiagrammZeit>();
  page->m_strYMax = k.GetYMaxText();
  page->m_strYMin = k.GetYMinText();
  page->m_nColor = k.GetColorIndex();
  page->m_pPalette = m_pPalette;
  // A quarter of the range: its integer part from 1 on, below 1 scaled by a power of ten.
  const double v = (AtofC(page->m_strYMax) - AtofC(page->m_strYMin)) * 0.25;
  if (v >= 1)
    page->m_dYDiv = std::trunc(v);
  else if (v > 0 && std::isfinite(v))
    page->m_dYDiv = v / std::pow(10.0, std::trunc(std::log10(v)));
  // The page goes to the end of the list, at the position of its new record, and ApplySettings
  // needs it there to find it by the record's index.
  m_Pages.push_back(std::move(page));
  ApplySettings();
  return n;
}

void CDiagrammZeit::ApplySettings() {
  const CPropPageDiagrammZeit1& g = m_General;
  int unit = g.m_nTimeUnit;
  // A zero, negative, NaN or infinite range falls back to 1, so the division width and scale below
  // stay usable.
  double range = g.m_dXRange > 0 && std::isfinite(g.m_dXRange) ? g.m_dXRange : 1.0;
  // With a global x unit set, the range is taken as it stands, without a time factor. Otherwise it
  // is converted to seconds: a range of 2 with unit 1 becomes 2 * 60 = 120.
  if (!g_strXUnit.empty()) {
    unit = 1;
  } else {
    static const double kFactor[3] = {1, 60, 3600};
    // The clamp keeps the index inside the three factors even when the page holds another number.
    unit = std::clamp(unit, 0, 2);
    range *= kFactor[unit];
  }
  // At least one division, so that the range is never divided by zero.
  const int divisions = std::clamp(g.m_nXDiv, 1, CPropPageDiagrammZeit1::kMaxXDiv);
  m_bVertical = g.m_bVertical;
  SetXRange(range, range / divisions, unit, g.m_nScrollRange);
  for (int i = 0; i < GetKanalCount(); ++i) {
    CPropPageDiagrammZeit* page = GetKanalPage(i);
    if (!page) continue;
    CDiagrammKanal& k = *GetKanal(i);
    k.SetColorIndex(page->m_nColor);
    k.SetYRange(page->m_strYMin, page->m_strYMax);
    k.SetLabelOverrides(page->m_strName, page->m_strUnit);
    k.SetLineWidth(page->m_nSignalWidth);
    // The width is the length of the maximum's text plus the decimals plus one for the point:
    // "100" with 2 digits gives 3 + 2 + 1 = 6, hence "%6.2f".
    page->m_strFormat =
        FormatC("%%%d.%df", static_cast<int>(page->m_strYMax.size()) + page->m_nDigits + 1,
                page->m_nDigits);
  }
  // Not while loading, when ApplySettings may run before the settings are complete.
  if (!m_bLoading) CompileFormulas();
  m_bGrid = g.m_bGrid;
  m_nBackColor = g.m_nColorDiag;
  m_nGridColor = g.m_nColorGrid;
  m_nLabelColor = g.m_nColorBschr;
  m_bScopeMode = g.m_nScroll == 0;
  // The pixels and the scale follow the new range and orientation.
  RecalcXScale();
  // Handing the current percentage back in applies the same relative scroll position to the new
  // range.
  SetScrollPercent(m_dScrollPercent);
  RescaleKanaele();
}

void CDiagrammZeit::PreparePage(CPropPageDiagrammZeit& page, int i) {
  page.m_strMnr = GetKanal(i)->GetMnr();
  page.m_nPChan = GetKanal(i)->GetPChan();
}

// ---------------------------------------------------------------------------------------
// Drawing

void CDiagrammZeit::DrawGrid(fw::Dc*, bool stripOnly) {
  // The grid goes only into the off-screen picture, so without one there is nothing to draw on;
  // the dc passed in is not used.
  if (!m_bOffscreen || !m_bGrid) return;
  fw::Dc* mem = m_pMemDc.get();
  const fw::Pen oldPen = mem->SelectObject(fw::Pen(fw::PS_SOLID, 1, Color(m_nGridColor)));
  DrawTimeGridLines(mem, stripOnly);
  // The value lines follow channel 0 alone. The other channels have ranges of their own, so their
  // ticks need not meet these lines.
  const CPropPageDiagrammZeit* page = GetKanalPage(0);
  if (page && GetKanalCount() > 0 && page->m_dYDiv > 0) {
    const CDiagrammKanal& k = *GetKanal(0);
    const double lo = AtofC(page->m_strYMin), hi = AtofC(page->m_strYMax);
    const double step = ScaleStep(lo, hi, page->m_dYDiv);
    if (step > 0) {
      // Starting from a whole multiple of step puts the lines on round values instead of at odd
      // distances counted from lo.
      double v = step * static_cast<double>(TruncDiv(lo, step));
      const int along = m_bVertical ? m_rcDraw.Height() : m_rcDraw.Width();
      // The guard ends the loop even if v stops growing: in a double, 1e17 + 1 is still 1e17.
      for (int guard = 0; hi >= v && guard <= kMaxDivisions + 2; ++guard, v += step) {
        const int p = k.ValueToPixel(v) + m_rcDraw.top;
        MoveToOriented(mem, 0, p);
        LineToOriented(mem, along, p);
      }
    }
  }
  mem->SelectObject(oldPen);
}

void CDiagrammZeit::DrawLabels(fw::Dc* dc) {
  if (!dc) return;
  const fw::Rect& r = m_rcPosition;
  const int n = GetKanalCount();
  m_LegendRects.clear();
  // The scale column: 12 pixels a character of the widest range text.
  int chars = 0, axes = 0;
  for (int i = 0; i < n; ++i)
    if (const CPropPageDiagrammZeit* p = GetKanalPage(i); p && p->m_bYAxis) {
      ++axes;
      if (static_cast<int>(p->m_strYMin.size()) > chars)
        chars = static_cast<int>(p->m_strYMax.size());
    }
  const int w = 12 * chars;
  const unsigned oldAlign = dc->GetTextAlign();
  const fw::ColorRef oldColor = dc->GetTextColor();
  const int oldBk = dc->SetBkMode(fw::TRANSPARENT);
  if (m_bVertical) {
    for (int i = 0; i < n; ++i) {
      const CDiagrammKanal& k = *GetKanal(i);
      dc->SetTextColor(GetKanalColor(i));
      fw::Rect box(r.left, r.bottom + 16 * i, r.right, r.bottom + 16 * i + 16);
      m_LegendRects.push_back(box);
      fw::Rect t = box;
      dc->DrawText(k.GetYMinText(), &t, fw::DT_LEFT | fw::DT_SINGLELINE | fw::DT_NOPREFIX);
      t = box;
      dc->DrawText(k.GetYMaxText(), &t, fw::DT_RIGHT | fw::DT_SINGLELINE | fw::DT_NOPREFIX);
    }
    dc->SetBkMode(oldBk);
    dc->SetTextColor(oldColor);
    // This path leaves the text alignment untouched, so only the background mode and the colour
    // have to be put back.
    return;
  }
  for (int i = 0; i < n; ++i) {
    const CPropPageDiagrammZeit* page = GetKanalPage(i);
    if (!page || !page->m_bYAxis) continue;
    const CDiagrammKanal& k = *GetKanal(i);
    // A single axis is drawn in the neutral label colour; with several, each takes its channel's
    // colour so that they can be told apart.
    const fw::ColorRef c = Color(axes == 1 ? m_nLabelColor : k.GetColorIndex());
    const fw::Pen oldPen = dc->SelectObject(fw::Pen(fw::PS_SOLID, 1, c));
    // The column follows the channel index, not the number of axes drawn so far: with w = 36,
    // channel 2's axis stands 72 pixels left of channel 0's.
    const int x = r.left - m_nAxisGap - i * w - 1;
    dc->MoveTo(x, r.top);
    dc->LineTo(x, r.bottom);
    dc->SetTextAlign(fw::TA_RIGHT | fw::TA_BOTTOM);
    dc->SetTextColor(c);
    const double lo = AtofC(page->m_strYMin), hi = AtofC(page->m_strYMax);
    const double step = ScaleStep(lo, hi, page->m_dYDiv);
    if (page->m_dYDiv > 0 && step > 0) {
      double v = step * static_cast<double>(TruncDiv(lo, step));
      for (int guard = 0; v <= hi && guard <= kMaxDivisions + 2; ++guard, v += step) {
        const int y = k.ValueToPixel(v) + r.top;
        dc->MoveTo(x, y);
        dc->LineTo(x - 6, y);
        // The text is aligned by its bottom edge, so half a text height down centres it on the
        // tick.
        dc->TextOut(x - 7, y + m_nTextHeight / 2, ScaleLabel(page->m_strFormat, v));
      }
    }
    dc->SelectObject(oldPen);
  }
  const auto text = [this](int i) { return GetKanalLabel(i) + "  " + GetKanalUnit(i); };
  switch (m_General.m_nLegendPos) {
    case 2: {
      const fw::Rect box(r.left - 1, r.top - 15, r.right - 1, r.top);
      dc->FillSolidRect(box, Color(m_nBackColor));
      const fw::Pen oldPen = dc->SelectObject(fw::Pen(fw::PS_SOLID, 1, Color(m_nGridColor)));
      // The null brush keeps Rectangle from painting over the background just filled; only the
      // frame is drawn.
      const fw::Brush oldBrush = dc->SelectObject(fw::Brush::Null());
      dc->Rectangle(box);
      dc->SelectObject(oldBrush);
      dc->SelectObject(oldPen);
      // With TA_UPDATECP, TextOut ignores its coordinates and writes at the current position, then
      // moves it to the end of the text. MoveTo sets the start, and the labels line up one after
      // another in their own colours.
      dc->SetTextAlign(fw::TA_BOTTOM | fw::TA_LEFT | fw::TA_UPDATECP);
      dc->MoveTo(r.left - 1, r.top);
      for (int i = 0; i < n; ++i) {
        dc->SetTextColor(GetKanalColor(i));
        dc->TextOut(0, 0, (i ? "  " : "") + text(i));
      }
      // One box covers the whole line here, while the other legend positions add a box per
      // channel.
      m_LegendRects.push_back(box);
      break;
    }
    case 3: {
      const fw::Font oldFont = dc->SelectObject(TurnedFont(*dc));
      dc->SetTextAlign(fw::TA_CENTER | fw::TA_BOTTOM);
      for (int i = 0; i < n; ++i) {
        const int o = i * w;
        dc->SetTextColor(GetKanalColor(i));
        dc->TextOut(r.left - o - 40, (r.top + r.bottom) / 2, text(i));
        m_LegendRects.push_back(fw::Rect(r.left - o - 40, r.top, r.left - o - 20, r.bottom));
      }
      dc->SelectObject(oldFont);
      break;
    }
    case 4:
      dc->SetTextAlign(fw::TA_BOTTOM | fw::TA_LEFT);
      for (int i = 0; i < n; ++i) {
        dc->SetTextColor(GetKanalColor(i));
        // Rows are 14 pixels high and the text sits on the bottom of its row: channel 1 is written
        // at r.bottom + 56, the lower edge of its box.
        dc->TextOut(r.left, r.bottom + 28 + 14 * i + 14, text(i));
        m_LegendRects.push_back(
            fw::Rect(r.left, r.bottom + 28 + 14 * i, r.right, r.bottom + 42 + 14 * i));
      }
      break;
    default:
      dc->SetTextAlign(fw::TA_BOTTOM | fw::TA_LEFT);
      for (int i = 0; i < n; ++i) {
        dc->SetTextColor(GetKanalColor(i));
        // The rows stack upwards from the drawing area, so channel 0 is nearest to it and channel
        // 1 stands 14 pixels higher.
        dc->TextOut(r.left, r.top - 14 * i, text(i));
        m_LegendRects.push_back(fw::Rect(r.left, r.top - 14 * i - 14, r.right, r.top - 14 * i));
      }
      break;
  }
  dc->SetTextAlign(oldAlign);
  dc->SetTextColor(oldColor);
  dc->SetBkMode(oldBk);
}

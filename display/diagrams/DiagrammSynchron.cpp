/*
 * Adds the grid and the legend to a recorder row, for a time axis running either across or down.
 * The grid goes into the off-screen picture, while labels and value ticks go straight onto the
 * window around the row. DrawLabels also rebuilds m_LegendRects, one rectangle per channel in
 * channel order, so these match the last labels drawn.
 */
#include "DiagrammSynchron.h"

#include <algorithm>
#include <cmath>

CDiagrammSynchron::CDiagrammSynchron(CColorPalette* palette) : CDiagramm(palette) {}

int CDiagrammSynchron::AddKanal(int kanal) {
  if (GetKanalCount() >= kMaxKanaele) return -1;
  return CDiagramm::AddKanal(kanal);
}

void CDiagrammSynchron::OnStartTrigger() {}

bool CDiagrammSynchron::StoreLoad(TextArchive& ar, bool store) {
  return StoreLoadKanaele(ar, store);
}

void CDiagrammSynchron::DrawGrid(fw::Dc*, bool stripOnly) {
  if (!m_bOffscreen || !m_bGrid) return;
  fw::Dc* mem = m_pMemDc.get();
  const fw::Pen oldPen = mem->SelectObject(fw::Pen(fw::PS_SOLID, 1, Color(m_nGridColor)));
  const int along = AxisLength();
  const int across = m_bVertical ? m_rcDraw.Width() : m_rcDraw.Height();
  DrawTimeGridLines(mem, stripOnly);
  const int d = std::max(1, m_nYDivisions);
  // The spacing stays fractional, so rounding does not add up: 100 pixels in 3 divisions give
  // lines at 33 and 66.
  const double s = static_cast<double>(across) / d;
  // When only a strip is renewed, the value lines start at the current column and leave the older
  // part untouched.
  const int from = stripOnly ? std::max(1, m_nCurrentColumn) : 1;
  for (int i = 1; i < d; ++i) {
    const int at = static_cast<int>(i * s);
    MoveToOriented(mem, from, at);
    LineToOriented(mem, along - 1, at);
  }
  mem->SelectObject(oldPen);
}

void CDiagrammSynchron::DrawLabels(fw::Dc* dc) {
  if (!dc) return;
  const CColorPalette fallback;
  const CColorPalette& palette = m_pPalette ? *m_pPalette : fallback;
  const fw::ColorRef oldBk = dc->SetBkColor(palette.GetWindowBackColor());
  const fw::ColorRef oldText = dc->GetTextColor();
  const fw::Rect& r = m_rcPosition;
  const int n = GetKanalCount();
  m_LegendRects.clear();
  if (m_bVertical) {
    for (int i = 0; i < n; ++i) {
      const CDiagrammKanal& k = *GetKanal(i);
      dc->SetTextColor(palette.GetColor(i));
      // Each channel gets a 16-pixel line below the row, with its minimum at the left and maximum
      // at the right. The label takes what remains less 4 pixels on each side, and is omitted if
      // nothing remains.
      fw::Rect box(r.left, r.bottom + 16 * i, r.right, r.bottom + 16 * i + 16);
      m_LegendRects.push_back(box);
      fw::Rect t = box;
      dc->DrawText(k.GetYMinText(), &t, fw::DT_LEFT | fw::DT_SINGLELINE | fw::DT_NOPREFIX);
      t = box;
      dc->DrawText(k.GetYMaxText(), &t, fw::DT_RIGHT | fw::DT_SINGLELINE | fw::DT_NOPREFIX);
      fw::Rect mid = box;
      mid.left += dc->GetTextExtent(k.GetYMinText()).cx + 4;
      mid.right -= dc->GetTextExtent(k.GetYMaxText()).cx + 4;
      if (mid.right > mid.left)
        dc->DrawText(GetKanalLabel(i) + "  " + GetKanalUnit(i), &mid,
                     fw::DT_CENTER | fw::DT_SINGLELINE | fw::DT_NOPREFIX | fw::DT_END_ELLIPSIS);
    }
  } else {
    const int d = std::max(1, m_nYDivisions);
    const fw::Pen oldPen = dc->SelectObject(fw::Pen(fw::PS_SOLID, 1, Color(m_nGridColor)));
    for (int i = 1; i < d; ++i) {
      const int y = static_cast<int>(i * m_rcDraw.Height() / d + r.top);
      dc->MoveTo(r.left - 4, y);
      dc->LineTo(r.right - 1, y);
    }
    dc->SelectObject(oldPen);
    const int m = (r.top + r.bottom) / 2;
    const unsigned fmt = fw::DT_RIGHT | fw::DT_VCENTER | fw::DT_SINGLELINE | fw::DT_NOPREFIX;
    for (int i = 0; i < n; ++i) {
      const CDiagrammKanal& k = *GetKanal(i);
      // A single channel uses the configured label colour; with several, palette entry i tells
      // them apart.
      dc->SetTextColor(n == 1 ? palette.GetColor(m_nLabelColor) : palette.GetColor(i));
      // Maximum texts stack downwards from the top edge and minimum texts upwards from the bottom,
      // 14 pixels apart.
      fw::Rect hi(0, r.top + 14 * i - 8, r.left, r.top + 14 * i + 8);
      dc->DrawText(k.GetYMaxText(), &hi, fmt);
      fw::Rect lo(0, r.bottom - 14 * i - 6, r.left, r.bottom - 14 * i + 8);
      dc->DrawText(k.GetYMinText(), &lo, fmt);
      // Subtracting 8 * n centres the block of labels on the row: two channels fill m - 16 to m +
      // 16.
      fw::Rect label(0, m + 16 * i - 8 * n, r.left, m + 16 * i - 8 * n + 16);
      m_LegendRects.push_back(label);
      dc->DrawText(GetKanalLabel(i) + "  " + GetKanalUnit(i), &label, fmt);
    }
  }
  dc->SetTextColor(oldText);
  dc->SetBkColor(oldBk);
}

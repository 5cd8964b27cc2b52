/*
 * Paints a combo row as its number on a fill of its palette colour, with the text colour chosen
 * from that fill.
 */
#include "ColorCombo.h"

#include <cstdio>

#include "Dc.h"

void CColorCombo::SetColorIndex(int index) {
  m_nColorIndex = index;
  if (IsCreated()) Invalidate(true);
}

fw::ColorRef CColorCombo::TextColorOn(fw::ColorRef c) {
  // Averages the three channels unweighted: yellow (255, 255, 0) has mean 170 and gets black text,
  // pure green has mean 85 and gets white.
  const int mean = (fw::GetRValue(c) + fw::GetGValue(c) + fw::GetBValue(c)) / 3;
  return mean <= 128 ? fw::RGB(255, 255, 255) : fw::RGB(0, 0, 0);
}

void CColorCombo::DrawItem(fw::DrawItemStruct* dis) {
  if (!dis || !dis->dc) return;
  const int index = dis->itemID < 0 ? m_nColorIndex : dis->itemID;
  // Stands in with the default colours while no palette is set.
  const CColorPalette fallback;
  const fw::ColorRef color = (m_pPalette ? *m_pPalette : fallback).GetColor(index);
  fw::Dc& dc = *dis->dc;
  dc.FillSolidRect(dis->rcItem, color);
  char text[16];
  std::snprintf(text, sizeof text, "%d", index);
  const int oldMode = dc.SetBkMode(fw::TRANSPARENT);
  const fw::ColorRef oldColor = dc.SetTextColor(TextColorOn(color));
  dc.TextOut(dis->rcItem.left + 1, dis->rcItem.top + 2, text);
  dc.SetTextColor(oldColor);
  dc.SetBkMode(oldMode);
}

void CColorCombo::MeasureItem(fw::MeasureItemStruct* mis) {
  if (!mis) return;
  mis->itemWidth = kItemWidth;
  mis->itemHeight = kItemHeight;
}

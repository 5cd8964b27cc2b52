/*
 * Shows the newest value of each channel as text. Update picks the value, SetValue formats it into
 * m_Texts, and DrawSignals paints the texts into the rows that DrawStatic laid out in
 * m_LegendRects, so no value appears before DrawStatic has run. Pages and texts run parallel to
 * the channels by index; AddKanal and RemoveKanaele must change them together.
 */
#include "DiagrammNum.h"

#include <algorithm>
#include <optional>

#include "TextUtil.h"

CDiagrammNum::CDiagrammNum(CColorPalette* palette) : CPagedDiagramm(palette) {
  m_nTyp = kNumerisch;
  // All zero means the window's font: no font of our own then.
  if (const fw::LogFont& lf = SharedValueFontDescription(); !(lf == fw::LogFont()))
    m_General.m_pFont = std::make_unique<CFontInfo>(lf);
}

CDiagrammNum::~CDiagrammNum() = default;

// An index out of range gives a static empty string, so the returned reference is valid then too.
// A reference to a real text must not be kept while channels are added or removed.
const std::string& CDiagrammNum::GetValueText(int i) const {
  static const std::string kNone;
  return i >= 0 && i < static_cast<int>(m_Texts.size()) ? m_Texts[static_cast<std::size_t>(i)]
                                                        : kNone;
}

void CDiagrammNum::SetValue(int i, float value) {
  CPropPageDiagrammNum* page = GetKanalPage(i);
  if (!page || i >= static_cast<int>(m_Texts.size())) return;
    // The format is built from two numbers by the page.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  m_Texts[static_cast<std::size_t>(i)] =
      FormatC(page->m_strFormat.c_str(), static_cast<double>(value));
#pragma GCC diagnostic pop
}

void CDiagrammNum::BeforeGeneralRestore() {
  // Without the reset, a saved block that has no font would leave the constructor's font in use.
  m_General.m_pFont.reset();  // the saved block has the font when there was one
}

// ---------------------------------------------------------------------------------------
// Channels and settings

int CDiagrammNum::AddKanal(int kanal) {
  if (GetKanalCount() >= kMaxKanaele) return -1;
  const int n = CDiagramm::AddKanal(kanal);
  // When the base refuses the channel, neither page nor text is added, so the lists keep equal
  // lengths.
  if (n < 0) return n;
  auto page = std::make_unique<CPropPageDiagrammNum>();
  // Text colours repeat after eight channels: index 8 gets colour 0 again.
  page->m_nColorText = n % 8;
  page->m_pPalette = m_pPalette;
  m_Pages.push_back(std::move(page));
  m_Texts.emplace_back();
  // Gives the new page its number format, which SetValue needs before the first value arrives.
  ApplySettings();
  return n;
}

void CDiagrammNum::RemoveKanaele(int n, const int* indexes) {
  // Erasing moves later entries down, so the highest index goes first: with 1 and 3, erasing 3
  // leaves 1 pointing at the right text. The texts are this class's own list, so they are removed
  // here and the rest by the base.
  for (int i : Descending(n, indexes))
    if (i < static_cast<int>(m_Texts.size())) m_Texts.erase(m_Texts.begin() + i);
  CPagedDiagramm::RemoveKanaele(n, indexes);
}

void CDiagrammNum::ApplySettings() {
  for (int i = 0; i < GetKanalCount(); ++i) {
    CPropPageDiagrammNum* page = GetKanalPage(i);
    if (!page) continue;
    GetKanal(i)->SetLabelOverrides(page->m_strName, page->m_strUnit);
    page->SetFormat(m_General.m_nWidthValue);
  }
  // During loading, names, formats and colours are applied but the formulas are left uncompiled.
  if (!m_bLoading) CompileFormulas();
  m_nBackColor = m_General.m_nColorDiag;
  m_nGridColor = m_General.m_nColorFrame;
}

// ---------------------------------------------------------------------------------------
// Values and drawing

int CDiagrammNum::Update(fw::Dc* dc) {
  bool any = false;
  for (int i = 0; i < GetKanalCount(); ++i) {
    CDiagrammKanal& k = *GetKanal(i);
    float* values = nullptr;
    const int n = k.GetFormula().IsActive() ? k.GetFormula().Evaluate(&values) : 0;
    float newest = 0;
    if (n > 0 && values) {
      // Only the last result of the batch is shown; of 50 new ones that is values[49].
      SetValue(i, values[n - 1]);
      any = true;
    } else if (k.ReadChannelFromEnd(&newest, 1) > 0) {
      SetValue(i, newest);
      any = true;
    }
  }
  // One repaint serves all channels, and with no new value the picture stays as it is.
  if (any && dc) DrawSignals(dc);
  return 0;
}

void CDiagrammNum::DrawStatic(fw::Dc* dc, bool) {
  if (!dc) return;
  const fw::Rect& p = m_rcPosition;
  const int n = GetKanalCount();
  m_LegendRects.clear();
  // Without channels there are no rows (and no division by their count).
  const int h = n > 0 ? (p.bottom - p.top) / n : 0;
  for (int i = 0; i < n; ++i) {
    // With a height of 100 and 3 channels h is 33: the rows start 1, 34 and 67 pixels below the
    // top and are 30 high, which leaves a gap of 3 between them.
    const int top = p.top + 1 + i * h;
    m_LegendRects.push_back(fw::Rect(p.left + 1, top, p.right - 1, top + h - 3));
  }
  const fw::Pen oldPen = dc->SelectObject(fw::Pen(fw::PS_SOLID, 1, Color(m_nGridColor)));
  const fw::Brush oldBrush = dc->SelectObject(fw::Brush(Color(m_nBackColor)));
  if (m_General.m_nOrder == CPropPageDiagrammNum1::kBoxes) {
    const unsigned oldAlign = dc->SetTextAlign(fw::TA_CENTER | fw::TA_TOP);
    const int oldBk = dc->SetBkMode(fw::TRANSPARENT);
    const fw::ColorRef oldColor = dc->SetTextColor(Color(m_nGridColor));
    for (int i = 0; i < n; ++i) {
      fw::Rect g = m_LegendRects[static_cast<std::size_t>(i)];
      // The frame lies one pixel outside the row. DrawSignals fills from one pixel inside the row
      // and starts below the title line, so new values do not wipe out frame or title.
      g.InflateRect(1, 1);
      dc->Rectangle(g);
      dc->MoveTo(g.left + 1, g.top + m_nTextHeight);
      dc->LineTo(g.right - 1, g.top + m_nTextHeight);
      dc->TextOut((g.left + g.right) / 2, g.top, GetKanalLabel(i) + " " + GetKanalUnit(i));
    }
    dc->SetTextColor(oldColor);
    dc->SetBkMode(oldBk);
    dc->SetTextAlign(oldAlign);
  } else {
    dc->Rectangle(p);
  }
  dc->SelectObject(oldBrush);
  dc->SelectObject(oldPen);
}

int CDiagrammNum::DrawSignals(fw::Dc* dc) {
  if (!dc) return 0;
  std::optional<fw::Font> oldFont;
  if (m_General.m_pFont) oldFont = dc->SelectObject(*m_General.m_pFont);
  fw::TextMetric tm;
  // Measured after the font is selected, because the column widths are given in average characters
  // of that font.
  dc->GetTextMetrics(&tm);
  const int cw = tm.tmAveCharWidth;
  const unsigned oldAlign = dc->SetTextAlign(fw::TA_BOTTOM | fw::TA_LEFT);
  const int oldBk = dc->SetBkMode(fw::TRANSPARENT);
  const fw::ColorRef oldColor = dc->GetTextColor();
  const fw::ColorRef back = Color(m_nBackColor);
  // Without channels the loop below clears nothing, so old text would remain.
  if (GetKanalCount() == 0) dc->FillSolidRect(m_rcPosition, back);
  const CPropPageDiagrammNum1& g = m_General;
  const int wn = g.m_nWidthName * cw, wu = g.m_nWidthUnit * cw, wv = g.m_nWidthValue * cw;
  // The shortest list sets the row count. A channel just added has no rectangle until DrawStatic
  // runs again, and is left out until then.
  const int n = std::min({GetKanalCount(), static_cast<int>(m_LegendRects.size()),
                          static_cast<int>(m_Pages.size()), static_cast<int>(m_Texts.size())});
  constexpr unsigned kText =
      fw::DT_LEFT | fw::DT_TOP | fw::DT_SINGLELINE | fw::DT_NOPREFIX | fw::DT_END_ELLIPSIS;
  for (int i = 0; i < n; ++i) {
    const std::string& text = m_Texts[static_cast<std::size_t>(i)];
    dc->SetTextColor(Color(m_Pages[static_cast<std::size_t>(i)]->m_nColorText));
    fw::Rect r = m_LegendRects[static_cast<std::size_t>(i)];
    r.DeflateRect(1, 1);
    if (g.m_nOrder == CPropPageDiagrammNum1::kBoxes) {
      r.top += m_nTextHeight + 1;
      dc->SetTextAlign(fw::TA_BOTTOM | fw::TA_LEFT);
      // Text is written with a transparent background, so the fill has to remove the previous
      // value first.
      dc->FillSolidRect(r, back);
      dc->TextOut(r.left, r.bottom - 1, text);
      continue;
    }
    // The label, unit and value areas along the row.
    const auto area = [&r](int from, int to) {
      return fw::Rect(r.left + from, r.top, r.left + to, r.bottom);
    };
    fw::Rect label = r, unit = r, value = r;
    switch (g.m_nOrder) {
      case CPropPageDiagrammNum1::kNameUnitValue:
        label = area(0, wn);
        unit = area(wn, wn + wu);
        // The value starts two unit widths after the name: with widths 80, 40 and 60 the unit
        // covers 80 to 120 and the value 160 to 220.
        value = area(wn + 2 * wu, wn + 2 * wu + wv);
        break;
      case CPropPageDiagrammNum1::kNameValueUnit:
        label = area(0, wn);
        unit = area(wn + wv, wn + wv + wu);
        value = area(wn, wn + wv);
        break;
      case CPropPageDiagrammNum1::kValueNameUnit:
        label = area(wv, wv + wn);
        unit = area(wv + wn, wv + wn + wu);
        value = area(0, wv);
        break;
      case CPropPageDiagrammNum1::kValue:
        // Label and unit get a rectangle of zero width, which the test before DrawText skips.
        label = unit = area(wv, wv);
        value = area(0, wv);
        break;
      default: break;
    }
    // The bottom alignment set at the start suits TextOut in the boxes; DrawText places text
    // within a rectangle and needs left and top.
    dc->SetTextAlign(fw::TA_LEFT | fw::TA_TOP);
    dc->FillSolidRect(r, back);
    // In the braces text is still the formatted value; in the loop body the same name means the
    // piece being drawn. A piece too long for its area ends in dots.
    for (auto [text, rect] : {std::pair{GetKanalLabel(i), label}, std::pair{GetKanalUnit(i), unit},
                              std::pair{text, value}})
      if (rect.right > rect.left) dc->DrawText(text, &rect, kText);
  }
  dc->SetTextColor(oldColor);
  dc->SetBkMode(oldBk);
  dc->SetTextAlign(oldAlign);
  if (oldFont) dc->SelectObject(*oldFont);
  return 0;
}

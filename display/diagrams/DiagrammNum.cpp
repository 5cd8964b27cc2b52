#include "DiagrammNum.h"

#include <algorithm>
#include <optional>

#include "KombiIds.h"
#include "MessageBox.h"
#include "Resources.h"
#include "SettingsForm.h"
#include "SkorvaGlobals.h"
#include "TextUtil.h"

CDiagrammNum::CDiagrammNum(CColorPalette* palette) : CDiagramm(palette), m_General(palette) {
  m_nTyp = kNumerisch;
  // All zero means the window's font: no font of our own then.
  if (const fw::LogFont& lf = SharedValueFontDescription(); !(lf == fw::LogFont()))
    m_General.m_pFont = std::make_unique<CFontInfo>(lf);
}

CDiagrammNum::~CDiagrammNum() = default;

CPropPageDiagrammNum* CDiagrammNum::GetKanalPage(int i) const {
  return i >= 0 && i < static_cast<int>(m_Rows.size())
             ? m_Rows[static_cast<std::size_t>(i)].page.get()
             : nullptr;
}

const std::string& CDiagrammNum::GetValueText(int i) const {
  static const std::string kNone;
  return i >= 0 && i < static_cast<int>(m_Rows.size()) ? m_Rows[static_cast<std::size_t>(i)].text
                                                       : kNone;
}

void CDiagrammNum::SetValue(Row& row, float value) {
  row.value = value;
  // The format is built from two numbers by the page.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  row.text = FormatC(row.page->m_strFormat.c_str(), static_cast<double>(value));
#pragma GCC diagnostic pop
}

// ---------------------------------------------------------------------------------------
// Channels and settings

int CDiagrammNum::AddKanal(int kanal) {
  if (GetKanalCount() >= kMaxKanaele) return -1;
  const int n = CDiagramm::AddKanal(kanal);
  if (n < 0) return n;
  Row row;
  row.page = std::make_unique<CPropPageDiagrammNum>();
  row.page->m_nColorText = n % 8;
  row.page->m_pPalette = m_pPalette;
  m_Rows.push_back(std::move(row));
  ApplySettings();
  return n;
}

void CDiagrammNum::RemoveKanaele(int n, const int* indexes) {
  if (n <= 0 || !indexes) return;
  std::vector<int> order(indexes, indexes + n);
  std::sort(order.begin(), order.end());
  order.erase(std::unique(order.begin(), order.end()), order.end());
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    if (*it >= 0 && *it < static_cast<int>(m_Rows.size())) m_Rows.erase(m_Rows.begin() + *it);
  CDiagramm::RemoveKanaele(n, indexes);
}

void CDiagrammNum::CompileFormulas() {
  for (int i = 0; i < GetKanalCount(); ++i) {
    CPropPageDiagrammNum* page = GetKanalPage(i);
    if (!page) continue;
    CDiagrammKanal& k = *GetKanal(i);
    if (!k.CompileFormula(page->m_CalcBox.m_Tokens))
      fw::MessageBox(nullptr, k.GetFormula().GetMessage(g_bEnglish), {},
                     fw::MB_OK | fw::MB_ICONEXCLAMATION);
  }
}

void CDiagrammNum::ApplySettings() {
  for (int i = 0; i < GetKanalCount(); ++i) {
    CPropPageDiagrammNum* page = GetKanalPage(i);
    if (!page) continue;
    GetKanal(i)->SetLabelOverrides(page->m_strName, page->m_strUnit);
    page->SetFormat(m_General.m_nWidthValue);
  }
  if (!m_bLoading) CompileFormulas();
  m_nBackColor = m_General.m_nColorDiag;
  m_nGridColor = m_General.m_nColorFrame;
}

std::string CDiagrammNum::SaveSettings() {
  StringArchive ar;
  StoreLoad(ar, true);
  return ar.Text();
}

void CDiagrammNum::RestoreSettings(const std::string& text) {
  StringArchive ar(text);
  std::string line;
  int page = 0;
  while (ar.ReadString(line)) {
    if (MatchKey(line, "PropertiesDiag:")) {
      m_General.m_pFont.reset();  // the saved block has the font when there was one
      m_General.StoreLoad(ar, false);
    } else if (MatchKey(line, "PropertiesKanal:")) {
      if (CPropPageDiagrammNum* p = GetKanalPage(page++))
        p->StoreLoad(ar, false);
      else
        SkipBlock(ar);
    }
  }
}

void CDiagrammNum::PrepareSheet(CPropSheetDiagramm& sheet) {
  m_General.m_pPalette = m_pPalette;
  sheet.AddPage(&m_General);
  for (int i = 0; i < GetKanalCount(); ++i) {
    CPropPageDiagrammNum* page = GetKanalPage(i);
    if (!page) continue;
    page->SetTitle(GetKanalLabel(i));
    page->m_pPalette = m_pPalette;
    sheet.AddPage(page);
  }
}

bool CDiagrammNum::ShowProperties() {
  const std::string before = SaveSettings();
  CPropSheetDiagramm sheet(fw::LoadString(IDS_NUM_PROPERTIES));
  PrepareSheet(sheet);
  if (sheet.DoModal() != fw::IDOK) {
    RestoreSettings(before);
    return false;
  }
  ApplySettings();
  return true;
}

// ---------------------------------------------------------------------------------------
// Block

bool CDiagrammNum::StoreLoad(TextArchive& ar, bool store) {
  if (store) {
    const fw::Rect& r = m_rcPosition;
    WriteLine(ar, FormatC("DiagrammPos:%d,%d,%d,%d", r.left, r.top, r.right, r.bottom));
    WriteLine(ar, "PropertiesDiag:");
    m_General.StoreLoad(ar, true);
    for (int i = 0; i < GetKanalCount(); ++i) {
      const CDiagrammKanal& k = *GetKanal(i);
      WriteSettingInt(ar, "DiagrammKanal:", k.GetKanal());
      WriteSetting(ar, "Mnr:", k.GetMnr());
      WriteSettingInt(ar, "PChan:", k.GetPChan());
      if (CPropPageDiagrammNum* page = GetKanalPage(i)) page->StoreLoad(ar, true);
    }
    WriteEnd(ar);
    return true;
  }
  std::string line;
  CDiagrammKanal* current = nullptr;
  int nextPage = 0;
  m_bLoading = true;
  while (ar.ReadString(line)) {
    std::string_view v;
    if (IsEndLine(line)) break;
    if (fw::Rect r; MatchKey(line, "DiagrammPos:", &v) && ParseStoredRect(v, &r)) {
      SetStoredPosition(r);
    } else if (MatchKey(line, "DiagrammKanal:", &v)) {
      const int n = AddKanal(AtoiC(v));
      current = n >= 0 ? GetKanal(n) : nullptr;
    } else if (MatchKey(line, "Mnr:", &v)) {
      if (current) current->SetMnr(StripControlChars(v));
    } else if (MatchKey(line, "PChan:", &v)) {
      if (current) current->SetPChan(AtoiC(v));
    } else if (MatchKey(line, "PropertiesDiag:")) {
      m_General.StoreLoad(ar, false);
    } else if (MatchKey(line, "PropertiesKanal:")) {
      if (CPropPageDiagrammNum* page = GetKanalPage(nextPage++))
        page->StoreLoad(ar, false);
      else
        SkipBlock(ar);
    } else if (line.rfind("Properties", 0) == 0 && line.back() == ':') {
      SkipBlock(ar);
    }
  }
  m_bLoading = false;
  ApplySettings();
  return true;
}

// ---------------------------------------------------------------------------------------
// Values and drawing

int CDiagrammNum::Update(fw::Dc* dc) {
  bool any = false;
  for (int i = 0; i < GetKanalCount() && i < static_cast<int>(m_Rows.size()); ++i) {
    CDiagrammKanal& k = *GetKanal(i);
    Row& row = m_Rows[static_cast<std::size_t>(i)];
    float* values = nullptr;
    const int n = k.GetFormula().IsActive() ? k.GetFormula().Evaluate(&values) : 0;
    float newest = 0;
    if (n > 0 && values) {
      SetValue(row, values[n - 1]);
      any = true;
    } else if (k.ReadChannelFromEnd(&newest, 1) > 0) {
      SetValue(row, newest);
      any = true;
    }
  }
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
  dc->GetTextMetrics(&tm);
  const int cw = tm.tmAveCharWidth;
  const unsigned oldAlign = dc->SetTextAlign(fw::TA_BOTTOM | fw::TA_LEFT);
  const int oldBk = dc->SetBkMode(fw::TRANSPARENT);
  const fw::ColorRef oldColor = dc->GetTextColor();
  const fw::ColorRef back = Color(m_nBackColor);
  if (GetKanalCount() == 0) dc->FillSolidRect(m_rcPosition, back);
  const CPropPageDiagrammNum1& g = m_General;
  const int wn = g.m_nWidthName * cw, wu = g.m_nWidthUnit * cw, wv = g.m_nWidthValue * cw;
  const int n = std::min(
      {GetKanalCount(), static_cast<int>(m_LegendRects.size()), static_cast<int>(m_Rows.size())});
  constexpr unsigned kText =
      fw::DT_LEFT | fw::DT_TOP | fw::DT_SINGLELINE | fw::DT_NOPREFIX | fw::DT_END_ELLIPSIS;
  for (int i = 0; i < n; ++i) {
    const Row& row = m_Rows[static_cast<std::size_t>(i)];
    dc->SetTextColor(Color(row.page->m_nColorText));
    fw::Rect r = m_LegendRects[static_cast<std::size_t>(i)];
    r.DeflateRect(1, 1);
    if (g.m_nOrder == CPropPageDiagrammNum1::kBoxes) {
      r.top += m_nTextHeight + 1;
      dc->SetTextAlign(fw::TA_BOTTOM | fw::TA_LEFT);
      dc->FillSolidRect(r, back);
      dc->TextOut(r.left, r.bottom - 1, row.text);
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
        label = unit = area(wv, wv);
        value = area(0, wv);
        break;
      default: break;
    }
    dc->SetTextAlign(fw::TA_LEFT | fw::TA_TOP);
    dc->FillSolidRect(r, back);
    for (auto [text, rect] : {std::pair{GetKanalLabel(i), label}, std::pair{GetKanalUnit(i), unit},
                              std::pair{row.text, value}})
      if (rect.right > rect.left) dc->DrawText(text, &rect, kText);
  }
  dc->SetTextColor(oldColor);
  dc->SetBkMode(oldBk);
  dc->SetTextAlign(oldAlign);
  if (oldFont) dc->SelectObject(*oldFont);
  return 0;
}

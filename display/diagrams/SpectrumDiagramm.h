// CSpectrumDiagramm: what the FFT and octave-band diagrams share on top of the paged
// diagram: the channel pages (template 348, no formula), the block in their order (the
// records and their pages first, then "PropertiesDiag:" with the general page), the
// scales of the plot, grid, value scale, legend and the cursor's texts.
//
// General derives from CSpectrumGeneralPage.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KanalInfo.h"
#include "PagedDiagramm.h"
#include "PropPageDiagrammFFT.h"
#include "TextUtil.h"

template <class General>
class CSpectrumDiagramm : public CPagedDiagramm<General, CPropPageDiagrammFFTSignal> {
  using Base = CPagedDiagramm<General, CPropPageDiagrammFFTSignal>;

public:
  explicit CSpectrumDiagramm(CColorPalette* palette) : Base(palette) {
    this->m_bVertical = false;  // frequency runs along x
  }

  bool StoreLoad(TextArchive& ar, bool store) override {
    if (!store) {
      this->m_General.m_bRead = false;
      return Base::StoreLoad(ar, false);
    }
    const fw::Rect& r = this->m_rcPosition;
    WriteLine(ar, FormatC("DiagrammPos:%d,%d,%d,%d", r.left, r.top, r.right, r.bottom));
    for (int i = 0; i < this->GetKanalCount(); ++i) {
      const CDiagrammKanal& k = *this->GetKanal(i);
      WriteSettingInt(ar, "DiagrammKanal:", k.GetKanal());
      WriteSetting(ar, "Mnr:", k.GetMnr());
      WriteSettingInt(ar, "PChan:", k.GetPChan());
      if (CPropPageDiagrammFFTSignal* page = this->GetKanalPage(i)) page->StoreLoad(ar, true);
    }
    WriteLine(ar, "PropertiesDiag:");
    this->m_General.StoreLoad(ar, true);
    WriteEnd(ar);
    return true;
  }

  // Pixels of the off-screen picture for a plot position (x in the unit of the x range).
  int XPixel(double x) const { return ClampToPixel(x * this->m_dXScale + this->m_dXOffset); }
  int YPixel(double y) const { return ClampToPixel(y * m_dYPix + m_dYOff); }

protected:
  // A record for the channel and its page (the channel's label and unit, colour index
  // record mod 8); -1 when max records exist. An index outside the channel list names no
  // channel (-1).
  int AddSignal(int kanal, int max) {
    if (this->GetKanalCount() >= max) return -1;
    if (kanal >= g_KanalListe.GetSize() || kanal < 0) kanal = -1;
    const int n = CDiagramm::AddKanal(kanal);
    if (n < 0) return n;
    auto page = std::make_unique<CPropPageDiagrammFFTSignal>();
    page->m_strName = this->GetKanalLabel(n);
    page->m_strUnit = this->GetKanalUnit(n);
    page->m_nColorSignal = n % 8;
    page->m_pPalette = this->m_pPalette;
    this->m_Pages.push_back(std::move(page));
    return n;
  }

  // The general page's and the channel pages' settings taken into the diagram.
  void ApplyCommon() {
    const General& g = this->m_General;
    for (int i = 0; i < this->GetKanalCount(); ++i)
      if (const CPropPageDiagrammFFTSignal* page = this->GetKanalPage(i)) {
        CDiagrammKanal& k = *this->GetKanal(i);
        k.SetColorIndex(page->m_nColorSignal);
        k.SetLabelOverrides(page->m_strName, page->m_strUnit);
      }
    this->m_bGrid = g.m_bGrid;
    this->m_nBackColor = g.m_nColorDiag;
    this->m_nGridColor = g.m_nColorGrid;
    this->m_nLabelColor = g.m_nColorBschr;
    this->m_nCursorMode = g.m_nCursorMode;
    this->m_strPicture = g.m_strPicture;
    DeriveScales();
  }

  // Pixels per unit from the inner drawing rectangle and the page's ranges (a range
  // without span counts as one unit).
  void DeriveScales() {
    const General& g = this->m_General;
    const fw::Rect& r = this->m_rcInnerDraw;
    const double xs = g.m_dXHigh - g.m_dXLow, ys = g.m_dYHigh - g.m_dYLow;
    this->m_dXScale = r.Width() / (xs > 0 && std::isfinite(xs) ? xs : 1.0);
    this->m_dXOffset = r.left - g.m_dXLow * this->m_dXScale;
    m_dYPix = -r.Height() / (ys > 0 && std::isfinite(ys) ? ys : 1.0);
    m_dYOff = r.bottom - g.m_dYLow * m_dYPix;
  }

  // The values v = step × n inside low..high (at most kMaxDivisions + 1 of them).
  template <class Fn>
  static void ForDivisions(double low, double high, double step, Fn fn) {
    if (!(step > 0) || !(high >= low) || !std::isfinite(high - low)) return;
    step = std::max(step, (high - low) / CDiagramm::kMaxDivisions);
    double v = step * std::ceil(low / step - 1e-9);
    for (int guard = 0; v <= high * (1 + 1e-12) && guard <= CDiagramm::kMaxDivisions;
         ++guard, v += step)
      fn(v + 0.0);  // -0 (ceil of a tiny negative) is labelled 0
  }

  // Background (or picture) and, with the grid on, lines at the y divisions and the x
  // divisions (none for xDiv 0), into the off-screen picture.
  void DrawPlotBackground(double xDiv) {
    CDiagramm::DrawBackground(nullptr);
    fw::Dc* mem = this->GetOffscreenDc();
    if (!mem || !this->m_bGrid) return;
    const General& g = this->m_General;
    const fw::Rect& r = this->m_rcInnerDraw;
    const fw::Pen old = mem->SelectObject(fw::Pen(fw::PS_SOLID, 1, this->Color(g.m_nColorGrid)));
    ForDivisions(g.m_dYLow, g.m_dYHigh, g.m_dYDiv, [&](double v) {
      const int y = YPixel(v);
      if (y <= r.top || y >= r.bottom) return;
      mem->MoveTo(r.left, y);
      mem->LineTo(r.right, y);
    });
    ForDivisions(g.m_dXLow, g.m_dXHigh, xDiv, [&](double v) {
      const int x = XPixel(v);
      if (x <= r.left || x >= r.right) return;
      mem->MoveTo(x, r.top);
      mem->LineTo(x, r.bottom);
    });
    mem->SelectObject(old);
  }

  // The value scale left of the plot (texts right-aligned, 2-pixel ticks) onto the window.
  void DrawYScale(fw::Dc* dc) {
    const General& g = this->m_General;
    const fw::Rect& p = this->m_rcPosition;
    const fw::ColorRef c = this->Color(g.m_nColorBschr);
    const fw::Pen oldPen = dc->SelectObject(fw::Pen(fw::PS_SOLID, 1, c));
    const fw::ColorRef oldColor = dc->SetTextColor(c);
    const unsigned oldAlign = dc->SetTextAlign(fw::TA_RIGHT | fw::TA_BOTTOM);
    int last = std::numeric_limits<int>::max();
    ForDivisions(g.m_dYLow, g.m_dYHigh, g.m_dYDiv, [&](double v) {
      const int y = YPixel(v) + p.top;
      dc->MoveTo(p.left, y);
      dc->LineTo(p.left - 2, y);
      // A label closer than a line to the one below it is left out (a low diagram).
      if (last - y < this->m_nTextHeight) return;
      last = y;
      std::string label;
      FormatValueText(label, g.m_strYFormat.c_str(), static_cast<float>(v));
      dc->TextOut(p.left - 3, y + this->m_nTextHeight / 2, label);
    });
    dc->SetTextAlign(oldAlign);
    dc->SetTextColor(oldColor);
    dc->SelectObject(oldPen);
  }

  // The channels' labels (label, two blanks, the unit text of unit(i)) at the page's
  // legend position, each in its channel's colour; each kept as a legend rectangle.
  template <class Unit>
  void DrawLegend(fw::Dc* dc, Unit unit) {
    const fw::Rect& p = this->m_rcPosition;
    const int h = this->m_nTextHeight;
    const int n = this->GetKanalCount();
    this->m_LegendRects.clear();
    const auto text = [&](int i) { return this->GetKanalLabel(i) + "  " + unit(i); };
    const auto color = [&](int i) { return this->Color(this->GetKanal(i)->GetColorIndex()); };
    switch (this->m_General.m_nLegendPos) {
      case 2: {
        const fw::Rect box(p.left, p.top - h - 8, p.right, p.top - 4);
        const fw::Pen oldPen =
            dc->SelectObject(fw::Pen(fw::PS_SOLID, 1, this->Color(this->m_nGridColor)));
        const fw::Brush oldBrush = dc->SelectObject(fw::Brush(fw::RGB(240, 240, 240)));
        dc->Rectangle(box);
        dc->SelectObject(oldBrush);
        dc->SelectObject(oldPen);
        dc->SetTextAlign(fw::TA_TOP | fw::TA_LEFT | fw::TA_UPDATECP);
        dc->MoveTo(box.left + 2, box.top + 2);
        for (int i = 0; i < n; ++i) {
          dc->SetTextColor(color(i));
          dc->TextOut(0, 0, (i ? "  " : "") + text(i));
        }
        this->m_LegendRects.push_back(box);
        break;
      }
      case 3: {
        const fw::Font oldFont = dc->SelectObject(TurnedFont(*dc));
        dc->SetTextAlign(fw::TA_CENTER | fw::TA_BOTTOM);
        for (int i = 0; i < n; ++i) {
          const int x = p.left - 40 * (i + 1);
          dc->SetTextColor(color(i));
          dc->TextOut(x + 20, (p.top + p.bottom) / 2, text(i));
          this->m_LegendRects.push_back(fw::Rect(x, p.top, x + 40, p.bottom));
        }
        dc->SelectObject(oldFont);
        break;
      }
      case 4:
        dc->SetTextAlign(fw::TA_TOP | fw::TA_LEFT);
        for (int i = 0; i < n; ++i) {
          const int y = p.bottom + 28 + 14 * i;
          dc->SetTextColor(color(i));
          dc->TextOut(p.left, y, text(i));
          this->m_LegendRects.push_back(fw::Rect(p.left, y, p.right, y + 14));
        }
        break;
      default:
        dc->SetTextAlign(fw::TA_BOTTOM | fw::TA_LEFT);
        for (int i = 0; i < n; ++i) {
          const int y = p.top - h * i;
          dc->SetTextColor(color(i));
          dc->TextOut(p.left, y, text(i));
          this->m_LegendRects.push_back(fw::Rect(p.left, y - h, p.right, y));
        }
        break;
    }
  }

  // The cursor's texts beside the line at x of the off-screen picture: the head line at
  // the top, then one line per entry in its colour; left-aligned 4 pixels right of the
  // line in the left half of the plot, else right-aligned 4 pixels left of it.
  void DrawCursorTexts(fw::Dc& mem, int x, const std::string& head,
                       const std::vector<std::pair<std::string, fw::ColorRef>>& lines) {
    const fw::Rect& r = this->m_rcInnerDraw;
    const bool left = x < (r.left + r.right) / 2;
    const unsigned oldAlign = mem.SetTextAlign((left ? fw::TA_LEFT : fw::TA_RIGHT) | fw::TA_TOP);
    const int oldBk = mem.SetBkMode(fw::TRANSPARENT);
    const fw::ColorRef oldColor = mem.SetTextColor(this->Color(this->m_General.m_nColorCursor));
    const int tx = left ? x + 4 : x - 4;
    int y = r.top + 2;
    mem.TextOut(tx, y, head);
    for (const auto& [text, color] : lines) {
      y += this->m_nTextHeight;
      mem.SetTextColor(color);
      mem.TextOut(tx, y, text);
    }
    mem.SetTextColor(oldColor);
    mem.SetBkMode(oldBk);
    mem.SetTextAlign(oldAlign);
  }

  // A dotted circle of radius 8 around the point, in the cursor colour.
  void DrawCursorMark(fw::Dc& mem, int x, int y) {
    const fw::Pen oldPen =
        mem.SelectObject(fw::Pen(fw::PS_DOT, 1, this->Color(this->m_General.m_nColorCursor)));
    const fw::Brush oldBrush = mem.SelectObject(fw::Brush::Null());
    mem.Ellipse(x - 8, y - 8, x + 9, y + 9);
    mem.SelectObject(oldBrush);
    mem.SelectObject(oldPen);
  }

  double m_dYPix = 1.0;  // pixels per y unit (negative: values grow upwards)
  double m_dYOff = 0.0;
};

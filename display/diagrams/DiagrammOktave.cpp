/*
 * Feeds each channel's new samples to the analysis object and draws the resulting band levels into
 * the off-screen picture. Adding or removing channels and applying settings all end in SetupBands,
 * which hands the page settings and sample intervals to the analysis. DeriveBars then turns the
 * band count and drawing rectangle into bar positions, and the drawing and mouse paths call it
 * again before using them. These positions are picture pixels, so m_rcPosition.left is added for
 * text drawn on the window and subtracted from mouse positions. DrawSignals paints the cursor
 * last, over the bars.
 */
#include "DiagrammOktave.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "UiDefs.h"

namespace {

// One buffer serves all diagrams of this type and is allocated once, on first use. Its contents
// count only until the next ReadChannel, so Update hands them on before it reads another channel.
std::vector<float>& Scratch() {
  static std::vector<float> values(CDiagrammOktave::kMaxRead);
  return values;
}

// The tolerance is relative to a, so rounding in a stored interval does not reject a channel. With
// a zero only an exact zero matches, and a NaN on either side matches nothing.
bool SameRate(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::fabs(a); }

}  // namespace

CDiagrammOktave::CDiagrammOktave(CColorPalette* palette) : CSpectrumDiagramm(palette) {
  m_nTyp = kOktave;
}

CDiagrammOktave::~CDiagrammOktave() = default;

// ---------------------------------------------------------------------------------------
// Channels, settings, bands

void CDiagrammOktave::DefaultsFrom(const CDiagrammKanal& k) {
  CPropPageDiagrammOktave& g = m_General;
  g.m_strYLow = "0";
  g.m_strYHigh = "100";
  g.m_dYDiv = 10;
  g.m_nYDigits = 1;
  g.m_strXLow = "100";
  const double interval = k.GetSampleInterval();
  // The upper frequency is half the sample rate: an interval of 0.0001 s gives 5000 Hz. An
  // interval that is zero, negative or not finite leaves the page's text unchanged.
  if (interval > 0 && std::isfinite(interval)) g.m_strXHigh = FormatC("%g", 0.5 / interval);
  g.Derive();
}

int CDiagrammOktave::AddKanal(int kanal) {
  // The filter banks and blocks belong to one sample interval.
  if (GetKanalCount() > 0 && GetKanal(0)->GetKanal() >= 0 && kanal >= 0 &&
      kanal < g_KanalListe.GetSize() &&
      !SameRate(GetKanal(0)->GetSampleInterval(), g_KanalListe[kanal].GetClkRate()))
    return -1;
  const int n = AddSignal(kanal, kMaxKanaele);
  if (n < 0) return n;
  // Ranges come from the channel only when it is the first one. While loading, a general page that
  // has already been read keeps its stored ranges.
  if (n == 0 && !(m_bLoading && m_General.m_bRead)) DefaultsFrom(*GetKanal(0));
  ApplySettings();
  return n;
}

void CDiagrammOktave::RemoveKanaele(int n, const int* indexes) {
  CSpectrumDiagramm::RemoveKanaele(n, indexes);
  SetupBands();
}

void CDiagrammOktave::ApplySettings() {
  ApplyCommon();
  SetupBands();
}

// Intervals are listed in channel order, because Write and GetLevel address the analysis by the
// same index as GetKanal. After any change of the channel list this has to run before new values
// are written.
void CDiagrammOktave::SetupBands() {
  const CPropPageDiagrammOktave& g = m_General;
  OktavSettings s;
  s.bandwidth = g.m_nBandwidth;
  s.weighting = g.m_nWeighting;
  s.calcMode = g.m_nCalcMode;
  s.timeFilter = g.m_nTimeFilter;
  s.fmin = g.m_dXLow;
  s.fmax = g.m_dXHigh;
  std::vector<double> intervals;
  for (int i = 0; i < GetKanalCount(); ++i) intervals.push_back(GetKanal(i)->GetSampleInterval());
  m_Analyse.Setup(s, intervals);
  DeriveBars();
}

// Half a bar stays free on either side of the bands. With 10 bands, a width of 600 and the overall
// bar on, that bar gets 600 / 12 = 50 and each band (600 - 50) / 11 = 50, so the first centre lies
// 50 pixels from the left. The added 1 and 2 also keep the divisors above zero when there are no
// bands.
void CDiagrammOktave::DeriveBars() {
  const CPropPageDiagrammOktave& g = m_General;
  const int bands = m_Analyse.GetTable().GetCount();
  const double width = m_rcInnerDraw.Width();
  m_dOasplWidth = g.m_bOASPL ? width / (bands + 2) : 0.0;
  m_dBarWidth = (width - m_dOasplWidth) / (bands + 1);
  m_dXStart = m_rcInnerDraw.left + m_dBarWidth;
  // The outer max keeps the upper limit at 0 when there are no bands, since std::clamp needs a
  // limit no lower than its minimum.
  m_nCursorBand = std::clamp(m_nCursorBand, 0, std::max(m_dOasplWidth > 0 ? bands : bands - 1, 0));
}

int CDiagrammOktave::AddValues(int i, const float* values, int n) {
  return m_Analyse.Write(i, values, n);
}

int CDiagrammOktave::BandCentre(int j) const {
  const int bands = m_Analyse.GetTable().GetCount();
  if (j >= bands && m_dOasplWidth > 0)
    return ClampToPixel(m_rcInnerDraw.right - m_dOasplWidth * 0.5);
  return ClampToPixel(j * m_dBarWidth + m_dXStart);
}

double CDiagrammOktave::Level(int channel, int band) const {
  return band >= m_Analyse.GetTable().GetCount() ? m_Analyse.GetOverallLevel(channel)
                                                 : m_Analyse.GetLevel(channel, band);
}

void CDiagrammOktave::SetCursorBand(int x) {
  DeriveBars();
  const int bands = m_Analyse.GetTable().GetCount();
  if (bands == 0 || !(m_dBarWidth > 0)) return;
  // The mouse position is in window pixels. With the diagram at 100, m_dXStart 50 and bars of 50,
  // x = 270 gives 2.4 and so band 2. Clamping happens before the cast, so a far-off position
  // cannot overflow the int.
  const double at = std::round((x - m_rcPosition.left - m_dXStart) / m_dBarWidth);
  const int last = m_dOasplWidth > 0 ? bands : bands - 1;
  m_nCursorBand = static_cast<int>(std::clamp(at, 0.0, static_cast<double>(last)));
}

void CDiagrammOktave::OnCursorDown(unsigned, int x, int) { SetCursorBand(x); }

void CDiagrammOktave::OnCursorMove(unsigned flags, int x, int) {
  if (flags & fw::MK_LBUTTON) SetCursorBand(x);
}

int CDiagrammOktave::Update(fw::Dc* dc) {
  std::vector<float>& scratch = Scratch();
  int blocks = 0;
  for (int i = 0; i < GetKanalCount(); ++i) {
    const int n = GetKanal(i)->ReadChannel(scratch.data(), kMaxRead);
    if (n <= 0) continue;
    // Without bands the values are dropped, and the later channels wait.
    if (!m_Analyse.IsReady()) break;
    blocks += m_Analyse.Write(i, scratch.data(), n);
  }
  // One redraw follows the whole loop, however many channels completed blocks. Without a device
  // context the analysis still advances and only the drawing is skipped.
  if (blocks > 0 && dc) DrawSignals(dc);
  return 0;
}

// ---------------------------------------------------------------------------------------
// Drawing

void CDiagrammOktave::DrawStatic(fw::Dc* dc, bool) {
  DeriveScales();
  DeriveBars();
  DrawPlotBackground(0.0);
  if (!dc) return;
  const CPropPageDiagrammOktave& g = m_General;
  const fw::Rect& p = m_rcPosition;
  const int oldBk = dc->SetBkMode(fw::TRANSPARENT);
  DrawYScale(dc);
  const fw::ColorRef oldColor = dc->SetTextColor(Color(g.m_nColorBschr));
  const unsigned oldAlign = dc->SetTextAlign(fw::TA_CENTER | fw::TA_TOP);
  const COktavBandTable& t = m_Analyse.GetTable();
  // A label that would run into the one before it is left out (narrow octave bands).
  int right = std::numeric_limits<int>::min();
  // Labels must be passed from left to right, as right holds the end of the last one drawn plus a
  // gap of 2. Two labels 30 wide centred at 100 and 120 collide: the first sets right to 117, the
  // second would start at 105 and is dropped.
  const auto label = [&](int j, const std::string& text) {
    const int x = BandCentre(j) + p.left, half = dc->GetTextExtent(text).cx / 2;
    if (x - half <= right) return;
    dc->TextOut(x, p.bottom + 2, text);
    right = x + half + 2;
  };
  for (int j = 0; j < t.GetCount(); ++j)
    if (t.IsOctaveCentre(j)) label(j, FormatC("%g", t.GetBand(j).centre));
  if (m_dOasplWidth > 0 && t.GetCount() > 0) label(t.GetCount(), "OASPL");
  DrawLegend(dc, [&g](int) {
    return std::string(CPropPageDiagrammOktave::WeightingUnit(g.m_nWeighting));
  });
  dc->SetTextAlign(oldAlign);
  dc->SetTextColor(oldColor);
  dc->SetBkMode(oldBk);
}

int CDiagrammOktave::DrawSignals(fw::Dc*) {
  // Cleared first, so that each early return and a switched-off cursor report no shown band.
  m_nShownBand = -1;
  if (!m_bOffscreen) return 0;
  DeriveScales();
  DeriveBars();
  const COktavBandTable& t = m_Analyse.GetTable();
  const int bands = t.GetCount();
  // The smaller count keeps both GetKanal(i) and the analysis index within range.
  const int n = std::min(GetKanalCount(), m_Analyse.GetChannelCount());
  // An empty diagram or an empty band range has nothing but its background.
  if (n == 0 || bands == 0 || !m_Analyse.IsReady()) {
    CDiagramm::DrawBackground(nullptr);
    return 0;
  }
  fw::Dc& mem = *GetOffscreenDc();
  const CPropPageDiagrammOktave& g = m_General;
  const fw::Rect& r = m_rcInnerDraw;
  DrawPlotBackground(0.0);
  if (m_dOasplWidth > 0) {
    const fw::Pen old = mem.SelectObject(fw::Pen(fw::PS_SOLID, 1, Color(g.m_nColorGrid)));
    const int x = ClampToPixel(r.right - m_dOasplWidth);
    mem.MoveTo(x, r.top);
    mem.LineTo(x, r.bottom);
    mem.SelectObject(old);
  }
  const double bw = m_dBarWidth;
  const int base = r.bottom;
  // A level below the scale collapses to the bottom line, and one above it stops at the top edge.
  const auto top = [&](double level) { return std::clamp(YPixel(level), r.top, r.bottom); };
  const auto px = [](double x) { return ClampToPixel(x); };
  for (int i = 0; i < n; ++i) {
    const fw::ColorRef c = Color(GetKanal(i)->GetColorIndex());
    const fw::Pen oldPen = mem.SelectObject(fw::Pen(fw::PS_SOLID, 2, c));
    const fw::Brush oldBrush = mem.SelectObject(fw::Brush::Null());
    for (int j = 0; j < bands; ++j) {
      const double x0 = (j - 0.5) * bw + m_dXStart, x1 = (j + 0.5) * bw + m_dXStart;
      const int y = top(m_Analyse.GetLevel(i, j));
      switch (g.m_nDrawMode) {
        case CPropPageDiagrammOktave::kBar: {
          // Outlines of several channels nest, each 2 pixels further in on both sides. With bw =
          // 40 channel 0 is inset by 6 and channel 2 by 10; a bar whose insets would meet is left
          // out.
          const double inset = 0.15 * bw + 2 * i;
          if (x1 - x0 > 2 * inset) mem.Rectangle(px(x0 + inset), y, px(x1 - inset), base);
          break;
        }
        case CPropPageDiagrammOktave::kFilledBar: {
          // Filled bars stand side by side in the middle 80 percent of the band. Two channels at
          // bw = 40 get 16 pixels each, starting 4 and 20 pixels after x0.
          const double w = n == 1 ? 0.7 * bw : 0.8 * bw / n;
          const double from = n == 1 ? x0 + 0.15 * bw : x0 + 0.1 * bw + i * w;
          mem.FillSolidRect(fw::Rect(px(from), y, std::max(px(from + w), px(from) + 1), base), c);
          break;
        }
        default:
          // The stepped line rises from the base at the first band only; later bands join on to
          // the end of the one before.
          if (j == 0) mem.MoveTo(px(x0), base);
          mem.LineTo(px(x0), y);
          mem.LineTo(px(x1), y);
          break;
      }
    }
    mem.SelectObject(oldBrush);
    mem.SelectObject(oldPen);
    if (m_dOasplWidth > 0) {
      // The channels share the middle 80 percent of the overall area, leaving a tenth free on each
      // side.
      const double w = m_dOasplWidth * 0.8 / n;
      const double from = r.right - m_dOasplWidth * 0.9 + i * w;
      mem.FillSolidRect(fw::Rect(px(from), top(m_Analyse.GetOverallLevel(i)),
                                 std::max(px(from + w), px(from) + 1), base),
                        c);
    }
  }
  DrawCursor(mem);
  return 0;
}

// Needs at least one channel and one band, which DrawSignals has checked. Mode 1 takes the highest
// band of channel 0, the lower band winning a tie, and never the overall bar; mode 2 takes the
// band chosen with the mouse.
void CDiagrammOktave::DrawCursor(fw::Dc& mem) {
  const CPropPageDiagrammOktave& g = m_General;
  const COktavBandTable& t = m_Analyse.GetTable();
  const int bands = t.GetCount();
  int band = 0;
  if (g.m_nCursorMode == 1) {
    for (int j = 1; j < bands; ++j)
      if (m_Analyse.GetLevel(0, j) > m_Analyse.GetLevel(0, band)) band = j;
  } else if (g.m_nCursorMode == 2) {
    band = std::clamp(m_nCursorBand, 0, m_dOasplWidth > 0 ? bands : bands - 1);
  } else {
    return;
  }
  m_nShownBand = band;
  const int x = BandCentre(band);
  const fw::Rect& r = m_rcInnerDraw;
  const fw::Pen old = mem.SelectObject(fw::Pen(fw::PS_DOT, 1, Color(g.m_nColorCursor)));
  // Three neighbouring lines make the dotted cursor three pixels wide with a pen of width 1.
  for (int d = -1; d <= 1; ++d) {
    mem.MoveTo(x + d, r.top);
    mem.LineTo(x + d, r.bottom);
  }
  mem.SelectObject(old);
  std::vector<std::pair<std::string, fw::ColorRef>> lines;
  const char* unit = CPropPageDiagrammOktave::WeightingUnit(g.m_nWeighting);
  for (int i = 0; i < std::min(GetKanalCount(), m_Analyse.GetChannelCount()); ++i)
    lines.emplace_back(FormatC("%5.1f %s", Level(i, band), unit),
                       Color(GetKanal(i)->GetColorIndex()));
  DrawCursorTexts(
      mem, x, band >= bands ? std::string("OASPL") : FormatC("%6.2f Hz", t.GetBand(band).centre),
      lines);
}

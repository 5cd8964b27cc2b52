/*
 * Collects each channel's samples into blocks of m_nPoints, transforms every full block into a
 * spectrum of half as many bins and draws the spectra over a common frequency axis. Update drives
 * this: it reads the channels, AddValues fills the blocks and calls ComputeSpectrum when one is
 * complete, and DrawSignals then paints curves and cursor into the off-screen picture. m_Blocks
 * runs parallel to the channel records by index, so a change of the channels or of the point count
 * has to go through Restart before more values arrive.
 */
#include "DiagrammFFT.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "Fft.h"
#include "UiDefs.h"

namespace {

constexpr double kTwoPi = 6.28318530717958;

// Digits after the point of "%.12g" of v, at most 4.
int DigitsOf(double v) {
  const std::string text = FormatC("%.12g", v);
  const std::size_t point = text.find('.');
  if (point == std::string::npos) return 0;
  // Counting stops at an exponent: 0.125 gives 3 digits, 1.5e-07 gives 1.
  std::size_t end = point + 1;
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
  return std::min(static_cast<int>(end - point - 1), 4);
}

// One read buffer shared by all diagrams of this type, so its content holds only until the next
// read. This relies on the diagrams running on a single thread.
std::vector<float>& Scratch() {
  static std::vector<float> values(CDiagrammFFT::kMaxRead);
  return values;
}

}  // namespace

CDiagrammFFT::CDiagrammFFT(CColorPalette* palette) : CSpectrumDiagramm(palette) {
  m_nTyp = kFFT;
  m_nCursorMode = m_General.m_nCursorMode;
}

CDiagrammFFT::~CDiagrammFFT() = default;

// ---------------------------------------------------------------------------------------
// Channels and settings

void CDiagrammFFT::DefaultsFrom(const CDiagrammKanal& k) {
  CPropPageDiagrammFFT& g = m_General;
  g.m_strYHigh = k.GetYMaxText();
  // A channel whose range ends at or below 0 would give no span above the low "0".
  if (!(AtofC(g.m_strYHigh) > 0) || !std::isfinite(AtofC(g.m_strYHigh))) g.m_strYHigh = "10";
  g.m_strYLow = "0";
  g.m_dYDiv = AtofC(g.m_strYHigh) * 0.1;
  g.m_nYDigits = DigitsOf(g.m_dYDiv);
  const double interval = k.GetSampleInterval();
  if (interval > 0 && std::isfinite(interval)) {
    // The highest frequency the sampling can show becomes the axis end: an interval of 0.0001
    // gives 5000 and picks scale 1, while exactly 1000 still stays on scale 0. Without a usable
    // interval the frequency range is left as it was.
    const double nyquist = 0.5 / interval;
    g.m_nXScale = nyquist > 1000000 ? 2 : nyquist > 1000 ? 1 : 0;
    g.m_strXHigh = FormatC("%g", nyquist * CPropPageDiagrammFFT::UnitFactor(g.m_nXScale));
    g.m_strXLow = "0";
    g.m_dXDiv = AtofC(g.m_strXHigh) * 0.1;
    g.m_nXDigits = DigitsOf(g.m_dXDiv);
  }
  g.Derive();
}

int CDiagrammFFT::AddKanal(int kanal) {
  const int n = AddSignal(kanal, kMaxKanaele);
  if (n < 0) return n;
  // A stored general block read before the channel keeps its ranges.
  if (n == 0 && !(m_bLoading && m_General.m_bRead)) DefaultsFrom(*GetKanal(0));
  // Ends in Restart, which gives the new record its block; the other channels lose their
  // part-filled blocks and spectra too.
  ApplySettings();
  return n;
}

void CDiagrammFFT::RemoveKanaele(int n, const int* indexes) {
  CSpectrumDiagramm::RemoveKanaele(n, indexes);
  // The remaining records have moved to other indexes, so the old blocks would belong to the wrong
  // channels.
  Restart(nullptr);
}

void CDiagrammFFT::ApplySettings() {
  ApplyCommon();
  // Must come before Restart, which sizes the blocks by it.
  m_nPoints = m_General.GetPoints();
  Restart(nullptr);
}

void CDiagrammFFT::Restart(fw::Dc*) {
  m_nCurrentColumn = 0;
  m_Blocks.assign(static_cast<std::size_t>(GetKanalCount()), Block());
  const auto n = static_cast<std::size_t>(m_nPoints);
  for (Block& b : m_Blocks) {
    b.time.assign(n, 0.0f);
    b.imag.assign(n, 0.0f);
    b.spectrum.assign(n / 2, 0.0f);
  }
}

// Kept relative to the left edge of the position, the coordinates of the off-screen picture,
// because DrawCursor turns it back into a frequency with that picture's scale.
void CDiagrammFFT::OnCursorDown(unsigned, int x, int) { m_nCursorX = x - m_rcPosition.left; }

void CDiagrammFFT::OnCursorMove(unsigned flags, int x, int) {
  if (flags & fw::MK_LBUTTON) m_nCursorX = x - m_rcPosition.left;
}

// ---------------------------------------------------------------------------------------
// Values and spectra

const std::vector<float>& CDiagrammFFT::GetSpectrum(int i) const {
  // Static, so that the reference returned for a bad index stays valid after the call.
  static const std::vector<float> kNone;
  return i >= 0 && i < static_cast<int>(m_Blocks.size())
             ? m_Blocks[static_cast<std::size_t>(i)].spectrum
             : kNone;
}

int CDiagrammFFT::GetFill(int i) const {
  return i >= 0 && i < static_cast<int>(m_Blocks.size())
             ? m_Blocks[static_cast<std::size_t>(i)].fill
             : 0;
}

double CDiagrammFFT::GetBinSpacing(int i) const {
  const CDiagrammKanal* k = GetKanal(i);
  const double interval = k ? k->GetSampleInterval() : 0.0;
  if (!(interval > 0) || !std::isfinite(interval)) return 0.0;
  // Half the sampling rate spread over the bins: an interval of 0.001 with 1024 points gives 500 /
  // 512, about 0.977. The 0 returned above means unknown, and drawing skips such a channel.
  return 0.5 / interval / (m_nPoints / 2);
}

std::string CDiagrammFFT::GetValueUnit(int i) const {
  // Tested before the decibel setting because ComputeSpectrum never converts a phase.
  if (m_General.m_nCalc == CPropPageDiagrammFFT::kPhase) return "rad";
  if (m_General.m_nLinLog != 0) return "dB";
  return GetKanalUnit(i);
}

bool CDiagrammFFT::AddValues(int i, const float* values, int n) {
  if (i < 0 || i >= static_cast<int>(m_Blocks.size()) || !values || n <= 0) return false;
  Block& b = m_Blocks[static_cast<std::size_t>(i)];
  // A block ends within the call that fills it, and the surplus is not carried over: with 1000 of
  // 1024 points present, 100 new values add 24.
  const int take = std::min(n, m_nPoints - b.fill);
  std::copy(values, values + take, b.time.begin() + b.fill);
  b.fill += take;
  if (b.fill < m_nPoints) return false;
  ComputeSpectrum(i);
  b.fill = 0;
  return true;
}

void CDiagrammFFT::ComputeSpectrum(int i) {
  if (i < 0 || i >= static_cast<int>(m_Blocks.size())) return;
  Block& b = m_Blocks[static_cast<std::size_t>(i)];
  const CPropPageDiagrammFFT& g = m_General;
  const int n = m_nPoints, bins = n / 2;
  float* re = b.time.data();
  float* im = b.imag.data();
  float* out = b.spectrum.data();
  // The transform works in place, so the imaginary part still holds the previous block's result.
  // The samples in b.time are overwritten as well, which is why AddValues starts again at 0.
  std::fill(b.imag.begin(), b.imag.end(), 0.0f);
  // On failure the previous spectrum stays on display.
  if (!ApplyWindowAndFFT(re, im, n, g.m_nWindow, true)) return;
  const double df = GetBinSpacing(i);
  // Peak setting 1 scales an amplitude of 10 to about 7.07. The power case does without f, as its
  // own 0.5 is already the square of that factor.
  const double f = g.m_nPeak == 1 ? std::sqrt(0.5) : 1.0;
  switch (g.m_nCalc) {
    case CPropPageDiagrammFFT::kPower:
      for (int k = 0; k < bins; ++k)
        out[k] = static_cast<float>((re[k] * re[k] + im[k] * im[k]) * 0.5);
      break;
    case CPropPageDiagrammFFT::kPhase:
      // Never in decibels.
      ComputeSpectrumPhase(re, im, out, bins);
      return;
    case CPropPageDiagrammFFT::kInt:
    case CPropPageDiagrammFFT::kIntInt: {
      const bool twice = g.m_nCalc == CPropPageDiagrammFFT::kIntInt;
      // The constant has no integral: bin 0 (and any bin without frequency) is 0.
      for (int k = 0; k < bins; ++k) {
        // Integrating over time is a division by the angular frequency, once or twice. With an
        // unknown bin spacing every bin becomes 0.
        const double w = kTwoPi * k * df;
        const double d = twice ? w * w : w;
        out[k] = d > 0 ? static_cast<float>(f * std::hypot(re[k], im[k]) / d) : 0.0f;
      }
      break;
    }
    default:
      for (int k = 0; k < bins; ++k) out[k] = static_cast<float>(f * std::hypot(re[k], im[k]));
      break;
  }
  ConvertToDecibel(out, bins, g.m_nLinLog, AtofC(g.m_strRef));
}

int CDiagrammFFT::Update(fw::Dc* dc) {
  bool any = false;
  std::vector<float>& scratch = Scratch();
  for (int i = 0; i < GetKanalCount(); ++i) {
    const int n = GetKanal(i)->ReadChannel(scratch.data(), kMaxRead);
    // AddValues is true only when a block was completed, so nothing is redrawn while all blocks
    // are still filling.
    if (n > 0 && AddValues(i, scratch.data(), n)) any = true;
  }
  if (any && dc) DrawSignals(dc);
  return 0;
}

// ---------------------------------------------------------------------------------------
// Drawing

void CDiagrammFFT::DrawStatic(fw::Dc* dc, bool) {
  // Both calls come before the null check, so the off-screen picture is renewed even without a
  // window context.
  DeriveScales();
  DrawPlotBackground(m_General.m_dXDiv);
  if (!dc) return;
  const CPropPageDiagrammFFT& g = m_General;
  const fw::Rect& p = m_rcPosition;
  const int oldBk = dc->SetBkMode(fw::TRANSPARENT);
  DrawYScale(dc);
  const fw::ColorRef oldColor = dc->SetTextColor(Color(g.m_nColorBschr));
  const unsigned oldAlign = dc->SetTextAlign(fw::TA_CENTER | fw::TA_TOP);
  ForDivisions(g.m_dXLow, g.m_dXHigh, g.m_dXDiv, [&](double v) {
    std::string label;
    FormatValueText(label, g.m_strXFormat.c_str(), static_cast<float>(v));
    // XPixel counts from the left edge of the picture; p.left moves the label to window
    // coordinates.
    dc->TextOut(XPixel(v) + p.left, p.bottom + 2, label);
  });
  dc->TextOut((p.left + p.right) / 2, p.bottom + 2 + m_nTextHeight,
              CPropPageDiagrammFFT::UnitText(g.m_nXScale));
  DrawLegend(dc, [this](int i) { return GetKanalUnit(i); });
  dc->SetTextAlign(oldAlign);
  dc->SetTextColor(oldColor);
  dc->SetBkMode(oldBk);
}

int CDiagrammFFT::DrawSignals(fw::Dc*) {
  // Reset before the early return, so that no bin of an earlier drawing remains.
  m_nCursorBin = -1;
  if (!m_bOffscreen) return 0;
  DeriveScales();
  DrawPlotBackground(m_General.m_dXDiv);
  const double unit = CPropPageDiagrammFFT::UnitFactor(m_General.m_nXScale);
  for (int i = 0; i < GetKanalCount() && i < static_cast<int>(m_Blocks.size()); ++i) {
    const double df = GetBinSpacing(i);
    if (!(df > 0)) continue;
    const std::vector<float>& s = m_Blocks[static_cast<std::size_t>(i)].spectrum;
    // The step is each channel's own bin spacing in axis units, which lets channels of different
    // sampling rates share one axis.
    DrawCurve(s.data(), static_cast<int>(s.size()), df * unit, 0.0,
              fw::Pen(fw::PS_SOLID, 1, Color(GetKanal(i)->GetColorIndex())), m_dYPix, m_dYOff);
  }
  DrawCursor(*GetOffscreenDc());
  return 0;
}

void CDiagrammFFT::DrawCursor(fw::Dc& mem) {
  const int mode = m_General.m_nCursorMode;
  const double df0 = GetBinSpacing(0);
  if ((mode != 1 && mode != 2) || m_Blocks.empty() || !(df0 > 0)) return;
  const double unit = CPropPageDiagrammFFT::UnitFactor(m_General.m_nXScale);
  const std::vector<float>& s0 = m_Blocks[0].spectrum;
  const int bins = static_cast<int>(s0.size());
  if (bins == 0) return;
  int bin = 0;
  if (mode == 1) {
    bin = static_cast<int>(std::max_element(s0.begin(), s0.end()) - s0.begin());
  } else {
    // Reverses the x scale from pixel to frequency. The clamp below works on the double, so a
    // cursor far outside the plot still gives a valid bin.
    const double f = (m_nCursorX - m_dXOffset) / m_dXScale / unit;
    bin = static_cast<int>(std::clamp(std::round(f / df0), 0.0, bins - 1.0));
  }
  m_nCursorBin = bin;
  const double frequency = bin * df0;
  const int x = XPixel(frequency * unit);
  const int y = YPixel(s0[static_cast<std::size_t>(bin)]);
  const fw::Rect& r = m_rcInnerDraw;
  const fw::Pen oldPen =
      mem.SelectObject(fw::Pen(fw::PS_SOLID, 1, Color(m_General.m_nColorCursor)));
  // Two passes make the lines two pixels wide. The level line is left out with several channels,
  // since it would fit only the first.
  for (int d : {0, 1}) {
    mem.MoveTo(x + d, r.top);
    mem.LineTo(x + d, r.bottom);
    if (GetKanalCount() == 1) {
      mem.MoveTo(r.left, y + d);
      mem.LineTo(r.right, y + d);
    }
  }
  mem.SelectObject(oldPen);
  DrawCursorMark(mem, x, y);
  std::vector<std::pair<std::string, fw::ColorRef>> lines;
  for (int i = 0; i < GetKanalCount() && i < static_cast<int>(m_Blocks.size()); ++i) {
    const std::vector<float>& s = m_Blocks[static_cast<std::size_t>(i)].spectrum;
    const double df = GetBinSpacing(i);
    if (!(df > 0) || s.empty()) continue;
    // The frequency is looked up again in each channel's own bins: 100 is bin 200 at a spacing of
    // 0.5 but bin 50 at 2. Beyond a channel's range its last bin is shown.
    const auto k = static_cast<std::size_t>(
        std::clamp(std::round(frequency / df), 0.0, static_cast<double>(s.size() - 1)));
    lines.emplace_back(FormatC("%5.1f %s", static_cast<double>(s[k]), GetValueUnit(i).c_str()),
                       Color(GetKanal(i)->GetColorIndex()));
  }
  DrawCursorTexts(
      mem, x,
      FormatC("%6.2f %s", frequency * unit, CPropPageDiagrammFFT::UnitText(m_General.m_nXScale)),
      lines);
}

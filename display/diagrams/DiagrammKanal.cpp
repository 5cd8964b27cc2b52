/*
 * Carries a channel's samples to the screen: Fill takes new raw values or formula results and
 * passes them to the reducer, while ApplyScale holds the linear mapping that ValueToPixel and
 * TracePixel use. A range set through SetYRangeValues takes effect on the pixels only once SetRect
 * has run again. StoreLoad keeps the texts and numbers that identify the channel, and ResolveKanal
 * turns them back into a list index and a sample interval.
 */
#include "DiagrammKanal.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ChannelSnapshot.h"
#include "KanalCalcSource.h"
#include "KanalInfo.h"
#include "SettingsForm.h"
#include "TextUtil.h"

namespace {

// Allocated on the first call and shared by all records, so its contents hold only until the next
// record's Fill; they have to be used up before that, and two fills must not run at the same time.
std::vector<float>& SharedReadBuffer() {
  static std::vector<float> buffer(CDiagrammKanal::kReadBufferValues);
  return buffer;
}

void RemoveBlanks(std::string& text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
}

}  // namespace

// Pixels are ints; a value far outside the range must not overflow the conversion.
int ClampToPixel(double pixel) {
  // Only NaN is unequal to itself; clamp would let it through, and converting it to int is
  // undefined.
  if (!(pixel == pixel)) return 0;
  return static_cast<int>(std::clamp(pixel, -1.0e6, 1.0e6));
}

// Constructor and destructor are defined here because the unique_ptr members need the complete
// reader and source types to delete them, and the header only declares those.
CDiagrammKanal::CDiagrammKanal() = default;
CDiagrammKanal::~CDiagrammKanal() = default;

void CDiagrammKanal::ApplyScale() {
  double span = m_dYMax - m_dYMin;
  // An empty or reversed-to-nothing range would divide by zero: one unit then.
  if (!(std::fabs(span) > 0.0) || !std::isfinite(span)) span = 1.0;
  if (m_bVertical) {
    m_dYScale = (m_rect.right - m_rect.left) / span;
    m_dYOffset = m_rect.left - m_dYScale * m_dYMin;
  } else {
    // Pixels grow downwards, so the scale is negative. For the range -10 to 10 between top 0 and
    // bottom 200 the scale is -10 and the offset 100, which puts the value 10 at pixel 0 and -10
    // at pixel 200.
    m_dYScale = -(m_rect.bottom - m_rect.top) / span;
    m_dYOffset = m_rect.bottom - m_dYScale * m_dYMin;
  }
  if (!std::isfinite(m_dYOffset)) m_dYOffset = 0.0;
}

void CDiagrammKanal::SetYRange(std::string& minimum, std::string& maximum) {
  RemoveBlanks(minimum);
  RemoveBlanks(maximum);
  m_strYMin = minimum;
  m_strYMax = maximum;
  m_dYMin = AtofC(minimum);
  m_dYMax = AtofC(maximum);
  // As the texts are given: the horizontal mapping until SetRect sets the orientation's.
  const bool vertical = m_bVertical;
  m_bVertical = false;
  ApplyScale();
  m_bVertical = vertical;
  int width = 0, decimals = 0, exponent = 0;
  if (AnalyseNumberText(maximum, &width, &decimals, &exponent)) {
    if (decimals < 0) decimals = 0;
    // With width 5, two decimals and exponent 3 the format becomes "%6.2fe  3", where the exponent
    // is fixed text; without an exponent it is "%6.2f".
    m_strAxisFormat = exponent != 0 ? FormatC("%%%d.%dfe%3d", width + 1, decimals, exponent)
                                    : FormatC("%%%d.%df", width + 1, decimals);
  } else {
    // Not a plain decimal number ("1e" typed half, a name): the shortest form.
    m_strAxisFormat = "%g";
  }
}

void CDiagrammKanal::SetYRangeValues(double minimum, double maximum) {
  m_dYMin = minimum;
  m_dYMax = maximum;
  m_strYMin = FormatC("%g", minimum);
  m_strYMax = FormatC("%g", maximum);
}

void CDiagrammKanal::SetRect(const fw::Rect& rect, double xRange, bool vertical) {
  m_rect = rect;
  m_bVertical = vertical;
  ApplyScale();
  // The reducer counts pixels along the time axis, which is the height in a vertical diagram.
  const int pixels = vertical ? rect.bottom - rect.top : rect.right - rect.left;
  m_Reducer.SetRate(pixels, xRange, m_dSampleInterval);
}

bool CDiagrammKanal::Rescale(double xRange, int width, bool scopeMode) {
  m_bScopeMode = scopeMode;
  // Both calls run before their results are joined, so a refusal by the first does not leave the
  // second undone.
  const bool a = m_Reducer.Setup(xRange, 0, 0, m_dSampleInterval, scopeMode);
  const bool b = m_Reducer.SetupSingle(width, xRange, m_dSampleInterval);
  return a && b;
}

int CDiagrammKanal::ValueToPixel(double value) const {
  return ClampToPixel(value * m_dYScale + m_dYOffset);
}

int CDiagrammKanal::TracePixel(float value) const {
  if (m_nBitMask != 0) {
    const double v = std::clamp(static_cast<double>(value), -2147483648.0, 2147483647.0);
    // A bit record is drawn at the pixel of 0 or of 1: the offset is where 0 lies, and one scale
    // step further is 1. With mask 4 the value 6 counts as set and 3 as not set.
    const bool set = (static_cast<long long>(v) & m_nBitMask) != 0;
    return ClampToPixel(set ? m_dYOffset + m_dYScale : m_dYOffset);
  }
  return ValueToPixel(value);
}

CSnapshotReader& CDiagrammKanal::Reader() {
  if (!m_pReader) m_pReader = std::make_unique<CSnapshotReader>(GetCycleSnapshot());
  return *m_pReader;
}

int CDiagrammKanal::Fill() {
  if (m_Formula.IsActive()) {
    if (!m_pCalcSource) {
      m_pCalcSource = std::make_unique<CKanalCalcSource>();
      m_Formula.SetSource(m_pCalcSource.get());
    }
    float* values = nullptr;
    const int n = m_Formula.Evaluate(&values);
    // Also with nothing new: the increment is this update's pairs only, never the last ones.
    m_Reducer.Process(values, values ? n : 0);
    return 0;
  }
  std::vector<float>& buffer = SharedReadBuffer();
  // One call takes at most the buffer's 100000 values, because ReadChannel cuts the reader's count
  // to the capacity.
  const int n = ReadChannel(buffer.data(), static_cast<int>(buffer.size()));
  m_Reducer.Process(buffer.data(), n);
  return 0;
}

bool CDiagrammKanal::CompileFormula(const std::vector<std::string>& tokens) {
  if (!m_pCalcSource) m_pCalcSource = std::make_unique<CKanalCalcSource>();
  m_Formula.SetSource(m_pCalcSource.get());
  return m_Formula.Compile(tokens);
}

int CDiagrammKanal::ReadChannel(float* buffer, int capacity) {
  if (m_nKanal < 0 || capacity <= 0) return 0;
  CSnapshotReader& reader = Reader();
  const int n = std::min(reader.CheckChan(m_nKanal), capacity);
  return n > 0 ? reader.ReadChan(m_nKanal, buffer, n) : 0;
}

int CDiagrammKanal::ReadChannelFromEnd(float* buffer, int n) {
  if (m_nKanal < 0 || n <= 0) return 0;
  return Reader().ReadChanFromEnd(m_nKanal, buffer, n);
}

void CDiagrammKanal::ResolveKanal() {
  // The first match wins, so of several entries with the same number the one nearest the start of
  // the list is taken.
  const auto first = [](const auto& matches) {
    for (int i = 0; i < g_KanalListe.GetSize(); ++i)
      if (matches(g_KanalListe[i])) return i;
    return -1;
  };
  int found = -1;
  if (m_nBitMask != 0) {
    // The bits of one digital channel share its Mnr and PChan: only the mask tells them
    // apart (by the Mnr alone every bit record would land on the channel's first bit).
    if (!m_strMnr.empty())
      found = first([&](const CKanalInfo& k) {
        return k.GetMnr() == m_strMnr && k.GetBitMask() == m_nBitMask;
      });
    if (found < 0)
      found = first([&](const CKanalInfo& k) {
        return k.GetPChan() == m_nPChan && k.GetBitMask() == m_nBitMask;
      });
  } else if (!m_strMnr.empty()) {
    found = first([&](const CKanalInfo& k) { return k.GetMnr() == m_strMnr; });
  } else {
    // Bit entries are passed over here, since they carry the same PChan as their channel and could
    // be found first.
    found = first([&](const CKanalInfo& k) { return k.GetPChan() == m_nPChan && !k.GetBitMask(); });
  }
  m_nKanal = found;
  // The interval follows the list entry; when the channel is gone the old interval stays.
  if (found >= 0) m_dSampleInterval = g_KanalListe[found].GetClkRate();
}

bool CDiagrammKanal::StoreLoad(TextArchive& ar, bool store) {
  if (store) {
    WriteLine(ar, "YRange:" + m_strYMin + "," + m_strYMax);
    WriteSettingInt(ar, "Kanalnr:", m_nKanal);
    WriteSetting(ar, "Mnr:", m_strMnr);
    WriteSettingInt(ar, "PChan:", m_nPChan);
    WriteSettingInt(ar, "Bit:", m_nBitMask);
    WriteEnd(ar);
    return true;
  }
  std::string line;
  // Keys may come in any order, unknown lines are skipped, and a key that is absent leaves its
  // field as it was. Reading stops at the end line or when the text runs out.
  while (ar.ReadString(line)) {
    std::string_view value;
    if (IsEndLine(line)) break;
    if (MatchKey(line, "YRange:", &value)) {
      // Without a comma the whole value becomes the minimum text and the maximum text is empty.
      // Both are copied into strings because SetYRange strips blanks from its arguments in place.
      const std::size_t comma = value.find(',');
      std::string lo(value.substr(0, comma));
      std::string hi(comma == std::string_view::npos ? std::string_view()
                                                     : value.substr(comma + 1));
      SetYRange(lo, hi);
    } else if (MatchKey(line, "Mnr:", &value)) {
      m_strMnr = StripControlChars(value);
    } else if (MatchKey(line, "PChan:", &value)) {
      m_nPChan = AtoiC(value);
    } else if (MatchKey(line, "Bit:", &value)) {
      m_nBitMask = AtoiC(value);
    } else if (MatchKey(line, "Kanalnr:", &value)) {
      const int k = AtoiC(value);
      // A stored index is only a hint: one outside the list names no channel.
      m_nKanal = g_KanalListe.IsValidIndex(k) ? k : -1;
      if (m_nKanal >= 0) {
        m_dSampleInterval = g_KanalListe[m_nKanal].GetClkRate();
        m_nColorIndex = m_nKanal % 16;
      }
    }
  }
  return true;
}

/*
 * Shows one channel as a triggered picture: the samples read in a tick go into a ring, a level
 * crossing fixes the trigger, and the samples around it are copied into a trace that painting
 * draws. UpdateFromLink drives this. It sizes the ring for the sample interval, refreshes the
 * split before and after the trigger, appends, and then either waits for the rest of a screen or
 * searches. SearchTrigger leaves its result in m_nTriggerIndex and m_nRemaining, which Capture and
 * later ticks depend on, so the order append, search, capture must hold. Mouse, dialogs and layout
 * loading only change settings, which the next tick or paint picks up.
 */
#include "ChildWndDataViewScope.h"

#include <algorithm>
#include <cmath>

#include "Cursor.h"
#include "Dc.h"
#include "DiagrammKanal.h"
#include "DlgTrigger.h"
#include "DlgYParameter.h"
#include "KanalInfo.h"
#include "Log.h"
#include "SettingsForm.h"
#include "TextUtil.h"

namespace {

const char* const kTimeTexts[CChildWndDataViewScope::kTimeCount] = {
    "1.0", "0.5", "0.2", "0.1", "0.05", "0.02", "0.01", "0.005", "0.002", "0.001"};
constexpr unsigned kFixedOne = 1u << 24;

// The values of the shared read buffer of one tick.
std::vector<float>& ReadBuffer() {
  // One buffer serves all scope windows, so its values hold only until the next window reads.
  // Append copies them into the window's own ring within the same tick.
  static std::vector<float> buffer(CChildWndDataViewScope::kMaxReadValues);
  return buffer;
}

// AutoY's formats pad with blanks, so an exponent of 2 is written as "e  2"; the blanks have to go
// before the text can be read as one number.
std::string WithoutBlanks(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\t') out += c;
  return out;
}

// The integer part of log10(x), one less below 1 (log10 = -1 gives -2), then moved by one
// where x / 10^e would be 10 or more: a bound of 10^e would then lie below x.
int Exponent(double x) {
  const double l = std::log10(x);
  const int i = static_cast<int>(std::clamp(l, -300.0, 300.0));
  int e = l >= 0 ? i : i - 1;
  if (x / std::pow(10.0, e) >= 10.0) ++e;
  return e;
}

// Rounds a mantissa up to 1, 2, 5 or 10: 3.2 gives 5 and 7 gives 10. It expects a value already
// divided by the power from Exponent, because 10 or more comes back as 1, which would be a bound
// below the value.
double Nice(double m) {
  if (m <= 1 || m >= 10) return 1;
  if (m <= 2) return 2;
  if (m <= 5) return 5;
  return 10;
}

}  // namespace

const char* CChildWndDataViewScope::TimeText(int index) {
  return kTimeTexts[std::clamp(index, 0, kTimeCount - 1)];
}

// TakeKanal writes the channel's own range into the Y texts, so the reversed limits must be set
// after it. A top of -1e37 and a bottom of 1e37 enclose nothing, which makes the first AutoY over
// a trace replace both.
CChildWndDataViewScope::CChildWndDataViewScope() {
  if (!g_KanalListe.IsEmpty()) {
    TakeKanal(0);
    m_strYTop = "-1e37";
    m_strYBottom = "1e37";
  }
}

CChildWndDataViewScope::~CChildWndDataViewScope() {
  // What it showed, for whoever compares the display with the data file.
  if (m_nCaptures > 0)
    fw::LogLine("display: scope \"%s\" channel %d captured %lld screens", m_strName.c_str(),
                m_nKanal, static_cast<long long>(m_nCaptures));
}

int CChildWndDataViewScope::OnCreate() {
  if (CChildWndDataView::OnCreate() == -1) return -1;
  SetBackgroundColor(fw::RGB(255, 255, 255));
  SetDoubleClicks(false);
  return 0;
}

// ---------------------------------------------------------------------------------------
// Settings

bool CChildWndDataViewScope::HasValidKanal() const {
  // No interval, no time axis: such a channel is none.
  const CKanalInfo* info = g_KanalListe.Find(m_nKanal);
  // GetClkRate is used as seconds per sample. Ring and split divide by it, so zero, negative,
  // infinite and NaN intervals are refused here, before SetupRing sees them.
  return info && info->GetClkRate() > 0.0 && std::isfinite(info->GetClkRate());
}

double CChildWndDataViewScope::GetScreenTime() const { return AtofC(TimeText(m_nTimeIdx)); }

void CChildWndDataViewScope::SetTimeIndex(int index) {
  m_nTimeIdx = std::clamp(index, 0, kTimeCount - 1);
}

// The text is what the box, the dialog and the layout carry; the number is what the search
// compares. The bound lies below the float maximum of about 3.4e38, so the cast cannot overflow;
// anything beyond it, or not finite, gives level 0.
void CChildWndDataViewScope::SetTriggerLevel(const std::string& text) {
  m_strTriggerLevel = StripControlChars(text);
  const double v = AtofC(m_strTriggerLevel);
  m_fTriggerLevel = std::isfinite(v) && std::fabs(v) < 3.0e38 ? static_cast<float>(v) : 0.0f;
}

void CChildWndDataViewScope::SetTriggerPos(const std::string& text) {
  // A share of the screen: from 0 to 100 %, as written when it is one.
  const double v = AtofC(text);
  // A text that reads as a share is kept as typed. Others are rewritten: 150 becomes "100%", -5
  // becomes "0%", and a value that is not finite becomes "20%".
  if (std::isfinite(v) && v >= 0 && v <= 100)
    m_strTriggerPos = StripControlChars(text);
  else
    m_strTriggerPos = FormatC("%g%%", std::isfinite(v) ? std::clamp(v, 0.0, 100.0) : 20.0);
}

void CChildWndDataViewScope::SetAutoY(bool on) {
  m_bAutoY = on;
  if (!on) return;
  m_strYTop = "-1e37";
  m_strYBottom = "1e37";
  AutoY();
}

void CChildWndDataViewScope::SetYTexts(const std::string& top, const std::string& bottom) {
  m_strYTop = WithoutBlanks(top);
  m_strYBottom = WithoutBlanks(bottom);
  ComputeMapping();
}

int CChildWndDataViewScope::AddKanal(int kanal, fw::Point, bool) {
  if (!TakeKanal(kanal)) return -1;
  MarkLayoutModified();
  return 0;
}

// The common path for drops, wheel, loading and the constructor. The trace goes first, even for a
// bad index, as it belongs to the previous channel. m_nRemaining is zeroed so that the new
// channel's samples do not complete a screen that the old one triggered.
bool CChildWndDataViewScope::TakeKanal(int kanal) {
  m_nTraceCount = 0;
  if (!g_KanalListe.IsValidIndex(kanal)) return false;
  m_nKanal = kanal;
  m_bKanalPending = false;
  const CKanalInfo& info = g_KanalListe[kanal];
  m_strYTop = FormatC("%g", info.GetRangeMax());
  m_strYBottom = FormatC("%g", info.GetRangeMin());
  ComputeMapping();
  m_nRemaining = 0;
  return true;
}

std::string CChildWndDataViewScope::KanalText() const {
  const CKanalInfo* info = g_KanalListe.Find(m_nKanal);
  if (!info) return std::string();
  return info->GetMnr() + " " + info->GetName() + " " + info->GetUnit();
}

// ---------------------------------------------------------------------------------------
// Ring, trigger and capture

void CChildWndDataViewScope::SetupRing(double interval) {
  // At 0.001 s per sample this is 4 * 1001 = 4004 values. Very slow channels are raised to 8; for
  // very fast ones the limit of 1e12 applies before the cast to an integer, which could otherwise
  // overflow.
  const double values = 4.0 * std::floor(1.0 / interval + 1.0);
  const std::int64_t capacity = std::clamp<std::int64_t>(
      static_cast<std::int64_t>(std::min(values, 1.0e12)), 8, kMaxRingValues);
  m_Ring.assign(static_cast<std::size_t>(capacity), 0.0f);
  m_Trace.assign(static_cast<std::size_t>(capacity), 0.0f);
  m_nWrite = 0;
  m_bFull = false;
  m_nTraceCount = 0;
  m_nTriggerIndex = -1;
  m_nRemaining = 0;
  m_dInterval = interval;
}

int CChildWndDataViewScope::GetRingCount() const {
  return m_bFull ? static_cast<int>(m_Ring.size()) : m_nWrite;
}

// Takes positions before 0 and past the end, since callers count back from the write index: with 8
// values, -1 becomes 7. The remainder keeps its sign in C++, hence the added capacity.
float CChildWndDataViewScope::RingValue(int position) const {
  const int cap = GetRingCapacity();
  return cap > 0 ? m_Ring[static_cast<std::size_t>(((position % cap) + cap) % cap)] : 0.0f;
}

// With a 1 s screen, 0.001 s interval, 20 % and a ring of 4004, n is 1000, pre 200, post 800 and
// perScreen 1001, as 1000 steps have 1001 ends. post is the rest of n, so truncating pre loses no
// sample. Before a ring exists the interval counts as 1 s.
void CChildWndDataViewScope::ComputeSplit(int* n, int* pre, int* post, int* perScreen) const {
  const double screen = GetScreenTime();
  const double interval = m_dInterval > 0 ? m_dInterval : 1.0;
  // A screen has its history in the ring: at most half of it.
  const double most = std::max(1.0, GetRingCapacity() / 2.0 - 1.0);
  *n = static_cast<int>(std::clamp(screen / interval, 0.0, most));
  const double position = std::clamp(AtofC(m_strTriggerPos), 0.0, 100.0);
  *pre = static_cast<int>(*n * position * 0.01);
  *post = *n - *pre;
  *perScreen = static_cast<int>(std::clamp(screen / interval + 1.0, 0.0, most + 1.0));
}

// The returned count, at most one ring length, is what SearchTrigger takes as its range of new
// values. A block may wrap: with capacity 8, write index 6 and 5 values, 2 go to the end and 3 to
// the start, and the index becomes 3.
int CChildWndDataViewScope::Append(const float* values, int count) {
  const int cap = GetRingCapacity();
  if (cap == 0 || count <= 0) return 0;
  if (count > cap) {
    values += count - cap;
    count = cap;
  }
  const int first = std::min(count, cap - m_nWrite);
  std::copy(values, values + first, m_Ring.begin() + m_nWrite);
  std::copy(values + first, values + count, m_Ring.begin());
  // Reaching the end exactly counts as full too: the index returns to 0, and without the flag
  // GetRingCount would report an empty ring.
  if (m_nWrite + count >= cap) m_bFull = true;
  m_nWrite = (m_nWrite + count) % cap;
  return count;
}

// Looks at the newest screen of samples and keeps a level that lies within their range. Otherwise
// the level moves to 0 if the signal has both signs, else to the middle: samples from 2 to 6 with
// level 0 give 4. Only the number changes; the level text stays.
void CChildWndDataViewScope::AdaptLevel() {
  int n = 0, pre = 0, post = 0, perScreen = 0;
  ComputeSplit(&n, &pre, &post, &perScreen);
  const int count = std::min(perScreen, GetRingCount());
  float mn = 1e37f, mx = -1e37f;
  for (int i = 1; i <= count; ++i) {
    const float v = RingValue(m_nWrite - i);
    mn = std::min(mn, v);
    mx = std::max(mx, v);
  }
  if (count == 0 || (mn <= m_fTriggerLevel && m_fTriggerLevel <= mx)) return;
  m_fTriggerLevel = mx > 0 && mn < 0 ? 0.0f : (mn + mx) / 2;
}

void CChildWndDataViewScope::SearchTrigger(int a) {
  m_nTriggerIndex = -1;
  m_nRemaining = 0;
  const int cap = GetRingCapacity();
  // Even the oldest new value needs m_nPre samples before it, or Capture would reach back past
  // what the ring holds. With pre = 200 and 50 new values, the search starts once 250 are stored.
  if (cap == 0 || a <= 0 || GetRingCount() - a < m_nPre) return;
  const float level = m_fTriggerLevel;
  for (int i = 0; i < a; ++i) {
    const int pos = ((m_nWrite - a + i) % cap + cap) % cap;
    const float s = m_Ring[static_cast<std::size_t>(pos)];
    const float p = RingValue(pos - 1);
    // The previous sample may lie on the level, this one must be strictly beyond it. A signal
    // resting exactly on the level thus triggers when it leaves, not when it arrives.
    const bool hit = m_cTriggerSlope == '-' ? (p >= level && level > s) : (p <= level && level < s);
    if (!hit) continue;
    m_nTriggerIndex = pos;
    // Samples from the trigger to the newest, the trigger included. Equal indices mean that the
    // trigger is the oldest value of a full ring. With post = 800 and 50 behind, 750 are still
    // awaited.
    int behind = ((m_nWrite - pos) % cap + cap) % cap;
    if (behind == 0) behind = cap;
    m_nRemaining = behind >= m_nPost ? 0 : m_nPost - behind;
    return;
  }
}

void CChildWndDataViewScope::Capture() {
  const int cap = GetRingCapacity();
  if (cap == 0 || m_nTriggerIndex < 0) return;
  const int count = std::min(m_nPre + m_nPost, cap);
  const int start = m_nTriggerIndex - m_nPre;
  const int width = std::max(0, m_rcPlot.Width());
  if (2 * width >= count) {
    for (int i = 0; i < count; ++i) m_Trace[static_cast<std::size_t>(i)] = RingValue(start + i);
    m_nTraceCount = count;
    m_bPairs = false;
  } else {
    // Min/max pairs to the plot's width, the step in 24-bit fixed point.
    const std::uint64_t step =
        static_cast<std::uint64_t>((width + 1.0) / count * static_cast<double>(kFixedOne));
    // A sample adds the share of a column it covers, for 1000 samples on 100 pixels 101 / 1000. A
    // pair is written when the sum reaches a whole column, here first at the eleventh sample; the
    // fraction is kept, so rounding does not add up, and 100 pairs result.
    std::uint64_t phase = 0;
    float mn = 1e37f, mx = -1e37f;
    int pairs = 0;
    for (int i = 0; i < count; ++i) {
      const float v = RingValue(start + i);
      mn = std::min(mn, v);
      mx = std::max(mx, v);
      if (phase > kFixedOne - 1 && 2 * pairs + 1 < cap) {
        m_Trace[static_cast<std::size_t>(2 * pairs)] = mn;
        m_Trace[static_cast<std::size_t>(2 * pairs + 1)] = mx;
        ++pairs;
        phase &= kFixedOne - 1;
        mn = 1e37f;
        mx = -1e37f;
      }
      phase += step;
    }
    m_nTraceCount = pairs;
    m_bPairs = true;
  }
  ++m_nCaptures;
  if (m_bAutoY) AutoY();
  if (IsCreated()) RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_ERASE | fw::RDW_UPDATENOW);
}

// Sets round limits around the trace, but leaves the present ones alone while they enclose those,
// so the axis does not jump from capture to capture. Without a trace or a finite value nothing
// changes.
void CChildWndDataViewScope::AutoY() {
  if (m_nTraceCount <= 0) return;
  // Every value of the trace: in pair mode both values of every pair.
  const int n = m_bPairs ? 2 * m_nTraceCount : m_nTraceCount;
  bool any = false;
  float lo = 0, hi = 0;
  for (int i = 0; i < n; ++i) {
    const float v = m_Trace[static_cast<std::size_t>(i)];
    if (!std::isfinite(v)) continue;
    lo = any ? std::min(lo, v) : v;
    hi = any ? std::max(hi, v) : v;
    any = true;
  }
  if (!any) return;
  // Negative values give limits symmetrical about zero: for -3 to 2 the larger size, 3, is rounded
  // to 5, so -5 to 5.
  if (lo < 0) {
    hi = std::max(hi, -lo);
    const int e = hi > 0 ? Exponent(hi) : 1;
    const double p = std::pow(10.0, e);
    hi = static_cast<float>(Nice(hi / p) * p);
    lo = -hi;
  } else if (hi == lo) {
    // All values equal: a span around the value (its range would be empty).
    const double d = lo != 0 ? std::fabs(lo) * 0.2 : 1.0;
    const int e = Exponent(d);
    const double c = Nice(d / std::pow(10.0, e)) * std::pow(10.0, e);
    const double v = lo;
    lo = static_cast<float>(std::floor((v - c / 2) / (0.1 * c)) * 0.1 * c);
    hi = static_cast<float>(lo + c);
  } else {
    // Values from 12 to 47 differ by 35, rounded to a span of 50. The lower limit drops to a
    // multiple of a tenth of the span, 10, and the upper becomes 60.
    const double d = static_cast<double>(hi) - lo;
    const int e = hi > 0 ? Exponent(d) : 1;
    double c = Nice(d / std::pow(10.0, e)) * std::pow(10.0, e);
    lo = static_cast<float>(static_cast<long long>(lo / (0.1 * c)) * 0.1 * c);
    // Lowering the start can leave the maximum outside: 19 to 66 gives 15 to 65, so the span
    // doubles to 100 and the limits become 10 and 110.
    if (hi > lo + c) {
      c *= 2;
      lo = static_cast<float>(static_cast<long long>(lo / (0.1 * c)) * 0.1 * c);
    }
    hi = static_cast<float>(lo + c);
  }
  const double top = AtofC(m_strYTop), bottom = AtofC(m_strYBottom);
  if (top >= hi && bottom <= lo) return;
  // A bound that is passed replaces both, in one format for the pair.
  int decimals = 0, exponent = -1;
  ComputeLabelDigits(lo, hi, 6, &decimals, &exponent);
  const std::string format =
      exponent >= 0 ? FormatC("%%6.%dfe%3d", decimals, exponent) : FormatC("%%6.%df", decimals);
  FormatValueText(m_strYTop, format.c_str(), hi);
  FormatValueText(m_strYBottom, format.c_str(), lo);
  ComputeMapping();
}

void CChildWndDataViewScope::UpdateFromLink() {
  if (m_bKanalPending && HasValidKanal()) {
    // The loaded channel has come: taken as the layout would have taken it.
    TakeKanal(m_nKanal);
    if (m_bAutoY) SetYTexts("-1e37", "1e37");
  }
  if (!HasValidKanal()) return;
  const double interval = g_KanalListe[m_nKanal].GetClkRate();
  if (interval != m_dInterval || m_Ring.empty()) SetupRing(interval);
  int n = 0, perScreen = 0;
  ComputeSplit(&n, &m_nPre, &m_nPost, &perScreen);
  std::vector<float>& buffer = ReadBuffer();
  const int k = GetReader().ReadChan(m_nKanal, buffer.data(), kMaxReadValues);
  if (k <= 0) return;
  // While a screen is awaited the trigger stays fixed and no search runs; the values of the tick
  // that completes it are not searched either.
  if (m_nRemaining > 0) {
    Append(buffer.data(), k);
    // With exactly the awaited count the screen is complete as well.
    if (k >= m_nRemaining) {
      m_nRemaining = 0;
      Capture();
    } else {
      m_nRemaining -= k;
    }
    return;
  }
  const int a = Append(buffer.data(), k);
  // Before the search, so that a moved level already applies to the values just read, and only
  // once a whole screen is stored.
  if (m_nTriggerMode == 0 && GetRingCount() >= perScreen) AdaptLevel();
  SearchTrigger(a);
  if (m_nTriggerIndex >= 0 && m_nRemaining == 0) Capture();
}

// ---------------------------------------------------------------------------------------
// Geometry and painting

void CChildWndDataViewScope::ComputeMapping() {
  // Sets up y = value * scale + offset. Limits 10 and 0 on a plot from y 30 to 230 give scale -20
  // and offset 230, so 10 lands on 30. It has to run again after a change of the plot or the Y
  // texts.
  const double top = AtofC(WithoutBlanks(m_strYTop)), bottom = AtofC(WithoutBlanks(m_strYBottom));
  double span = top - bottom;
  // Equal texts would divide by zero: one unit then.
  if (!(std::fabs(span) > 0) || !std::isfinite(span)) span = 1.0;
  m_dYScale = (m_rcPlot.top - m_rcPlot.bottom) / span;
  m_dYOffset = m_rcPlot.bottom - bottom * m_dYScale;
  if (!std::isfinite(m_dYOffset)) m_dYOffset = m_rcPlot.bottom;
}

int CChildWndDataViewScope::ValueToY(double value) const {
  return ClampToPixel(std::trunc(value * m_dYScale + m_dYOffset));
}

void CChildWndDataViewScope::OnSize(unsigned type, int cx, int cy) {
  CChildWndDataView::OnSize(type, cx, cy);
  const fw::Rect c = GetClientRect();
  m_rcPlot = fw::Rect(80, c.top + 30, c.right - 20, c.bottom - 32);
  ComputeMapping();
  ComputeZones();
}

void CChildWndDataViewScope::ComputeZones() {
  const fw::Rect& p = m_rcPlot;
  const int m = p.top + (p.bottom - p.top) / 2;
  m_Zones[0] = fw::Rect(p.right - 80, p.bottom + 8, p.right, p.bottom + 24);
  m_Zones[1] = fw::Rect(p.left, p.top - 24, p.right, p.top - 8);
  m_Zones[2] = fw::Rect(8, m - 30, p.left - 8, m + 30);
  m_Zones[3] = fw::Rect(8, p.top - 24, p.left - 8, p.top - 8);
}

const fw::Rect& CChildWndDataViewScope::GetZone(int zone) const {
  return m_Zones[static_cast<std::size_t>(std::clamp(zone, 1, 4) - 1)];
}

int CChildWndDataViewScope::HitZone(fw::Point pt) const {
  for (int z = 1; z <= 4; ++z)
    if (GetZone(z).PtInRect(pt)) return z;
  return 0;
}

bool CChildWndDataViewScope::OnEraseBkgnd(fw::Dc* dc) {
  dc->FillSolidRect(GetClientRect(), fw::RGB(255, 255, 255));
  return true;
}

void CChildWndDataViewScope::OnPaint() {
  fw::PaintDc dc(this);
  DrawScope(&dc);
}

// The pen and brush found here are selected back at the end, because the local ones are destroyed
// on return and must not stay selected in the device context.
void CChildWndDataViewScope::DrawScope(fw::Dc* dc) {
  const fw::Rect& p = m_rcPlot;
  const int l = p.left, t = p.top, r = p.right, b = p.bottom;
  ComputeZones();
  dc->SelectObject(m_Font);
  const fw::Pen black(fw::PS_SOLID, 1, fw::RGB(0, 0, 0));
  const fw::Pen oldPen = dc->SelectObject(black);
  const fw::Brush oldBrush = dc->SelectObject(fw::Brush::Null());
  dc->Rectangle(p);
  const fw::Brush yellow(fw::RGB(255, 255, 211));
  dc->SelectObject(yellow);
  for (const fw::Rect& z : m_Zones) dc->Rectangle(z);
  dc->SelectObject(fw::Brush::Null());
  dc->MoveTo(r, b);
  dc->LineTo(m_Zones[0].left + 40, m_Zones[0].top);

  const int oldMode = dc->SetBkMode(fw::TRANSPARENT);
  const fw::ColorRef oldColor = dc->SetTextColor(fw::RGB(0, 0, 0));
  fw::Rect z = m_Zones[0];
  dc->DrawText(FormatC("%s sec", TimeText(m_nTimeIdx)), &z,
               fw::DT_CENTER | fw::DT_VCENTER | fw::DT_SINGLELINE);
  if (HasValidKanal()) {
    z = m_Zones[1];
    dc->DrawText(KanalText(), &z, fw::DT_LEFT | fw::DT_VCENTER | fw::DT_SINGLELINE);
  }
  z = m_Zones[2];
  dc->DrawText(FormatC("Trg: %s\nLvl:%s\nSlope: %c", m_nTriggerMode == 0 ? "Aut." : "Man.",
                       m_strTriggerLevel.c_str(), m_cTriggerSlope),
               &z, fw::DT_CENTER);
  z = m_Zones[3];
  dc->DrawText("Auto", &z, fw::DT_CENTER | fw::DT_VCENTER | fw::DT_SINGLELINE);

  const double screen = GetScreenTime();
  int n = 0, pre = 0, post = 0, perScreen = 0;
  ComputeSplit(&n, &pre, &post, &perScreen);
  const double xScale = (r - l) / screen;
  const double step = perScreen > 1 ? static_cast<double>(r - l) / (perScreen - 1) : 0.0;
  ComputeMapping();
  const fw::Pen grid(fw::PS_SOLID, 1, fw::RGB(192, 192, 192));
  dc->SelectObject(grid);
  for (int i = 0; i <= 10; ++i) {
    const int x = l + static_cast<int>(i * screen * xScale * 0.1);
    dc->MoveTo(x, t);
    dc->LineTo(x, b);
  }
  for (int i = 0; i <= 8; ++i) {
    const int y = t + (b - t) * i / 8;
    dc->MoveTo(l, y);
    dc->LineTo(r, y);
  }
  const fw::Pen dotted(fw::PS_DOT, 1, fw::RGB(32, 32, 128));
  dc->SelectObject(dotted);
  const int xt =
      l + static_cast<int>(std::clamp(AtofC(m_strTriggerPos), 0.0, 100.0) * (r - l) * 0.01);
  for (int x : {xt, xt + 1}) {
    dc->MoveTo(x, t);
    dc->LineTo(x, b);
  }
  const unsigned oldAlign = dc->SetTextAlign(fw::TA_RIGHT | fw::TA_TOP);
  dc->TextOut(l - 8, t - 4, m_strYTop);
  dc->TextOut(l - 8, b - 4, m_strYBottom);
  dc->SetTextAlign(oldAlign);

  if (m_nTraceCount > 0) {
    dc->SelectObject(fw::Pen(fw::PS_SOLID, 1, fw::RGB(0, 0, 128)));
    if (m_bPairs) {
      for (int i = 0; i < m_nTraceCount; ++i) {
        // One pixel column per pair, from minimum to maximum. Equal ends would make a line without
        // length, so it goes one pixel up.
        const int y0 = ValueToY(m_Trace[static_cast<std::size_t>(2 * i)]);
        const int y1 = ValueToY(m_Trace[static_cast<std::size_t>(2 * i + 1)]);
        dc->MoveTo(l + i, y0);
        dc->LineTo(l + i, y0 == y1 ? y0 - 1 : y1);
      }
    } else {
      dc->MoveTo(l, ValueToY(m_Trace[0]));
      for (int i = 1; i < m_nTraceCount; ++i)
        dc->LineTo(ClampToPixel(l + i * step), ValueToY(m_Trace[static_cast<std::size_t>(i)]));
    }
  }
  dc->SetTextColor(oldColor);
  dc->SetBkMode(oldMode);
  dc->SelectObject(oldBrush);
  dc->SelectObject(oldPen);
}

// ---------------------------------------------------------------------------------------
// Mouse

void CChildWndDataViewScope::OnMouseMove(unsigned, fw::Point pt) {
  switch (HitZone(pt)) {
    case 1: fw::SetCursor(fw::LoadCursor(fw::IDC_SIZEWE)); break;
    case 2:
    case 3:
    case 4: fw::SetCursor(fw::LoadCursor(fw::IDC_HAND)); break;
    default: fw::SetCursor(fw::LoadCursor(fw::IDC_ARROW)); break;
  }
}

void CChildWndDataViewScope::OnLButtonDown(unsigned, fw::Point pt) {
  if (HitZone(pt) != 1) return;
  SetTimeIndex(m_nTimeIdx + 1);
  MarkLayoutModified();
  Invalidate();
}

void CChildWndDataViewScope::OnRButtonDown(unsigned, fw::Point pt) {
  if (HitZone(pt) != 1) return;
  SetTimeIndex(m_nTimeIdx - 1);
  MarkLayoutModified();
  Invalidate();
}

void CChildWndDataViewScope::OnRButtonUp(unsigned, fw::Point) {}

void CChildWndDataViewScope::OnLButtonUp(unsigned, fw::Point pt) {
  switch (HitZone(pt)) {
    case 2: EditYRange(); break;
    case 3: EditTrigger(); break;
    case 4:
      SetAutoY(true);
      MarkLayoutModified();
      Invalidate();
      break;
    default: break;
  }
}

// OK takes the typed limits and ends automatic Y, which could otherwise replace them at the next
// capture. Deleting sets the channel to -1; HasValidKanal then fails and ticks read nothing until
// another channel is taken. Other answers change nothing.
void CChildWndDataViewScope::EditYRange() {
  CDlgYParameter dlg(this);
  dlg.m_strYHigh = m_strYTop;
  dlg.m_strYLow = m_strYBottom;
  const int answer = dlg.DoModalFor(KanalText());
  if (answer == fw::IDOK) {
    SetYTexts(dlg.m_strYHigh, dlg.m_strYLow);
    m_bAutoY = false;
    MarkLayoutModified();
    Invalidate();
  } else if (answer == CDlgYParameter::kDeleteKanal) {
    m_nKanal = -1;
    m_nTraceCount = 0;
    MarkLayoutModified();
    Invalidate();
  }
}

void CChildWndDataViewScope::EditTrigger() {
  CDlgTrigger dlg(this);
  dlg.m_strLevel = m_strTriggerLevel;
  dlg.m_nSlope = m_cTriggerSlope == '-' ? 1 : 0;
  dlg.m_nMode = m_nTriggerMode;
  dlg.m_strPreTrigger = m_strTriggerPos;
  if (dlg.DoModal() != fw::IDOK) return;
  SetTriggerLevel(dlg.m_strLevel);
  SetTriggerSlope(dlg.m_nSlope == 1 ? '-' : '+');
  SetTriggerMode(dlg.m_nMode);
  SetTriggerPos(dlg.m_strPreTrigger);
  int n = 0, perScreen = 0;
  ComputeSplit(&n, &m_nPre, &m_nPost, &perScreen);
  MarkLayoutModified();
  Invalidate();
}

// Only the sign of delta counts, so a fast turn still moves one step per message. On false,
// OnMouseWheel passes the turn to the base class.
bool CChildWndDataViewScope::Wheel(unsigned, short delta, fw::Point screenPt) {
  fw::Point pt = screenPt;
  ScreenToClient(&pt);
  const int zone = HitZone(pt);
  // Toward the user (negative) is one back, away one on.
  const int by = delta < 0 ? -1 : delta > 0 ? 1 : 0;
  if (zone == 1 && by != 0) {
    SetTimeIndex(m_nTimeIdx + by);
  } else if (zone == 2 && by != 0 && !g_KanalListe.IsEmpty()) {
    TakeKanal(std::clamp(m_nKanal + by, 0, g_KanalListe.GetSize() - 1));
  } else {
    return false;
  }
  MarkLayoutModified();
  Invalidate();
  return true;
}

bool CChildWndDataViewScope::OnMouseWheel(unsigned flags, short delta, fw::Point screenPt) {
  return Wheel(flags, delta, screenPt) || CChildWndDataView::OnMouseWheel(flags, delta, screenPt);
}

// ---------------------------------------------------------------------------------------
// Layout block

bool CChildWndDataViewScope::StoreLoad(TextArchive& ar, bool store) {
  if (store) {
    WritePlacement(ar);
    WriteSetting(ar, "Title:", m_strName);
    WriteSettingInt(ar, "XTimeIdx:", m_nTimeIdx);
    WriteSettingInt(ar, "Kanalnr:", m_nKanal);
    WriteSetting(ar, "Triggerpos:", m_strTriggerPos);
    WriteLine(ar, std::string("TriggerSlope:") + m_cTriggerSlope);
    WriteSetting(ar, "TriggerLevel:", m_strTriggerLevel);
    WriteSettingInt(ar, "Triggermode:", m_nTriggerMode);
    WriteSettingInt(ar, "AutoY:", m_bAutoY ? 1 : 0);
    WriteEnd(ar);
    return true;
  }
  std::string line;
  // Only noted while reading and taken after the loop: TakeKanal rewrites the Y limits, and
  // whether they are then reversed depends on the AutoY line.
  int kanal = m_nKanal;
  while (ar.ReadString(line)) {
    std::string_view value;
    if (IsEndLine(line)) break;
    if (ReadPlacementOrTitle(line)) continue;
    if (MatchKey(line, "XTimeIdx:", &value)) {
      SetTimeIndex(AtoiC(value));
    } else if (MatchKey(line, "Kanalnr:", &value)) {
      kanal = AtoiC(value);
    } else if (MatchKey(line, "Triggerpos:", &value)) {
      SetTriggerPos(std::string(value));
    } else if (MatchKey(line, "TriggerSlope:", &value)) {
      SetTriggerSlope(value.empty() ? '+' : value[0]);
    } else if (MatchKey(line, "TriggerLevel:", &value)) {
      SetTriggerLevel(std::string(value));
    } else if (MatchKey(line, "Triggermode:", &value)) {
      SetTriggerMode(AtoiC(value));
    } else if (MatchKey(line, "AutoY:", &value)) {
      m_bAutoY = AtoiC(value) != 0;
    }
  }
  ApplyTitle();
  m_nTraceCount = 0;
  if (g_KanalListe.IsValidIndex(kanal)) {
    TakeKanal(kanal);
  } else {
    // Not in the list (yet): nothing is shown until the list holds it or a channel is
    // dropped; a layout opened before the recorder published keeps its channel so.
    m_nKanal = kanal;
    m_bKanalPending = kanal >= 0;
  }
  if (m_bAutoY) {
    m_strYTop = "-1e37";
    m_strYBottom = "1e37";
    ComputeMapping();
  }
  if (IsCreated()) Invalidate();
  return true;
}

/*
 * Draws channel traces over a scrolling x axis. SetPosition fixes the rectangles, the scale and
 * the scroll step and makes an off-screen bitmap; DrawStatic and DrawSignals paint it afresh,
 * Update adds the newly arrived values, and Blit copies it to the window. The trace methods draw
 * in bitmap coordinates starting at 0, while the time axis goes straight to the window around
 * m_rcPosition. They share m_dXScale, m_dXOffset and m_nCurrentColumn, and ScrollX moves picture,
 * column and x origin together. Without a bitmap the trace and background methods return at once.
 */
#include "Diagramm.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <algorithm>
#include <cmath>

#include "Archive.h"
#include "CommonDialogs.h"
#include "KanalInfo.h"
#include "Paths.h"
#include "QtText.h"
#include "ResourceData.h"
#include "SettingsForm.h"
#include "TextUtil.h"

namespace {

const char* const kTypNamen[CDiagramm::kTypCount][2] = {
    {"Zeitliniendiagramm", "Time diagram"}, {"Numerisch", "Numeric"},
    {"Rundinstrument", "Round diagram"},    {"Barinstrument", "Bar diagram"},
    {"XY-Diagramm", "XY-diagram"},          {"FFT-Diagramm", "FFT-diagram"},
    {"Oktave-Diagramm", "Octave-Diagram"}};

// Integer part of a double, held to the long long range.
long long Trunc(double v) {
  // NaN is the one value unequal to itself. It would pass through the clamp, and casting it to an
  // integer is undefined; the limit of 9.0e18 stays below the long long maximum of about 9.22e18.
  if (!(v == v)) return 0;
  return static_cast<long long>(std::clamp(v, -9.0e18, 9.0e18));
}

}  // namespace

// Finds the extension anywhere after the first character, not just at the end, so "plan.bmp.bak"
// matches ".bmp" too. Only the name is lowered, so the extension has to be passed in lower case.
bool NameContains(const std::string& name, std::string_view extension) {
  // After the first character, in any case: "x.BMP" is a bitmap as much as "x.bmp".
  for (std::size_t i = 1; i + extension.size() <= name.size(); ++i) {
    std::string part = name.substr(i, extension.size());
    std::transform(part.begin(), part.end(), part.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (part == extension) return true;
  }
  return false;
}

const char* CDiagramm::TypName(int typ, bool english) {
  if (typ < 0 || typ >= kTypCount) return "";
  return kTypNamen[typ][english ? 1 : 0];
}

struct CDiagramm::PictureCache {
  std::string path;
  QDateTime modified;
  qint64 size = -1;
  QImage picture;
};

CDiagramm::CDiagramm(CColorPalette* palette) : m_pPalette(palette) {}

CDiagramm::~CDiagramm() { FreeOffscreen(); }

fw::ColorRef CDiagramm::Color(int index) const {
  static const CColorPalette kDefault;
  return (m_pPalette ? *m_pPalette : kDefault).GetColor(index);
}

CDiagrammKanal* CDiagramm::GetKanal(int i) const {
  return i >= 0 && i < GetKanalCount() ? m_Kanaele[static_cast<std::size_t>(i)].get() : nullptr;
}

CDiagrammKanal& CDiagramm::AppendKanal() {
  m_Kanaele.push_back(std::make_unique<CDiagrammKanal>());
  return *m_Kanaele.back();
}

int CDiagramm::AxisLength() const {
  return m_bVertical ? m_rcDraw.bottom - m_rcDraw.top : m_rcDraw.right - m_rcDraw.left;
}

// ---------------------------------------------------------------------------------------
// Position and x axis

void CDiagramm::FreeOffscreen() {
  // The device context goes before the bitmap that is selected into it.
  m_pMemDc.reset();
  m_Bitmap.DeleteObject();
  m_bOffscreen = false;
}

void CDiagramm::SetPosition(const fw::Rect& rect, fw::Dc* dc) {
  fw::Rect r = rect;
  // A window smaller than its margins gives an inverted rectangle: one pixel then.
  if (r.right <= r.left) r.right = r.left + 1;
  if (r.bottom <= r.top) r.bottom = r.top + 1;
  m_rcPosition = r;
  m_rcInner = r;
  m_rcInner.DeflateRect(1, 1);
  m_nCurrentColumn = 0;
  // From here on the drawing rectangles start at 0,0, the corner of the bitmap; m_rcPosition keeps
  // the window coordinates that Blit and DrawTimeAxis need.
  m_rcDraw = fw::Rect(0, 0, r.Width(), r.Height());
  m_rcInnerDraw = m_rcDraw;
  m_rcInnerDraw.DeflateRect(1, 1);
  for (auto& k : m_Kanaele) k->m_bHasColumn = false;
  RecalcXScale();
  // Has to follow RecalcXScale, because the scroll step is worked out from m_dXScale. The
  // percentage itself stays the same; only its pixels change with the new size.
  SetScrollPercent(m_dScrollPercent);
  FreeOffscreen();
  // With a null dc the rectangles and scales are set but m_bOffscreen stays false, so the drawing
  // methods that test it do nothing.
  if (dc) {
    m_pMemDc = std::make_unique<fw::Dc>();
    m_pMemDc->CreateCompatibleDC(dc);
    m_Bitmap.CreateCompatibleBitmap(dc, r.Width() + 1, r.Height() + 1);
    m_pMemDc->SelectObject(m_Bitmap);
    m_bOffscreen = true;
  }
}

void CDiagramm::RecalcXScale() {
  const int len = AxisLength();
  // Pixels per x unit: an axis of 500 pixels over a range of 10 gives 50. SetXRange lets only
  // positive, finite ranges in, which keeps this division defined.
  m_dXScale = len / m_dXRange;
  m_dXOffset = m_bVertical ? m_rcDraw.top : m_rcDraw.left;
  for (auto& k : m_Kanaele) k->SetRect(m_rcDraw, m_dXRange, m_bVertical);
}

void CDiagramm::SetXLimits(double minimum, double maximum) {
  const double span = maximum - minimum;
  // Written as a negation so that NaN limits are refused along with empty and reversed ones; the
  // old scale then stays in force.
  if (!(span > 0.0) || !std::isfinite(span)) return;
  m_dXScale = m_rcDraw.Width() / span;
  // The offset puts the minimum on the left edge. For limits -10 to 10 over 400 pixels the scale
  // is 20 and the offset 200, so -10 falls on pixel 0 and 10 on pixel 400.
  m_dXOffset = m_rcDraw.left - minimum * m_dXScale;
  for (auto& k : m_Kanaele) k->SetRect(m_rcDraw, m_dXRange, m_bVertical);
}

void CDiagramm::SetScrollPercent(double percent) {
  if (!std::isfinite(percent)) percent = 10.0;
  m_dScrollPercent = percent;
  const int len = AxisLength();
  // At least one pixel, or the trace would stand at the edge for ever; at most the axis.
  long long step = Trunc(m_dScrollPercent * m_dXScale * m_dXRange * 0.01);
  step = std::clamp<long long>(step, 1, std::max(1, len - 1));
  m_nScrollStep = static_cast<int>(step);
  // Derived from the clamped whole-pixel step, not from the percentage, so that it matches what
  // really scrolls. With 500 pixels, a range of 10 and 10 percent, the step is 50 pixels and this
  // is 1.
  m_dXPerScrollStep = len > 0 ? static_cast<double>(m_nScrollStep) / len * m_dXRange : m_dXRange;
}

int CDiagramm::SetXRange(double xRange, double xDivision, int timeUnit, double scrollPercent) {
  // A range that is zero, negative or not finite leaves the previous one in place. The scale is
  // then recalculated before the scroll step that depends on it.
  if (xRange > 0.0 && std::isfinite(xRange)) m_dXRange = xRange;
  m_nTimeUnit = std::clamp(timeUnit, 0, 2);
  RecalcXScale();
  if (std::isfinite(xDivision)) m_dXDivision = xDivision;
  SetScrollPercent(scrollPercent);
  return m_nScrollStep;
}

double CDiagramm::EffectiveDivision() const {
  // The smallest division allowed, so that no more than kMaxDivisions fit into the range. A
  // division of zero, a negative one or NaN fails the comparison below and ends up here too, which
  // bounds the label and grid loops.
  const double least = m_dXRange / kMaxDivisions;
  return m_dXDivision > least && std::isfinite(m_dXDivision) ? m_dXDivision : least;
}

void CDiagramm::RescaleKanaele() {
  for (auto& k : m_Kanaele) k->Rescale(m_dXRange, AxisLength(), m_bScopeMode);
}

void CDiagramm::ResetKanaele() {
  for (auto& k : m_Kanaele) k->ClearReducer();
}

// ---------------------------------------------------------------------------------------
// The operations of the holding window

int CDiagramm::Update(fw::Dc* dc) {
  for (auto& k : m_Kanaele) k->Fill();
  // In scope mode the picture is repainted as a whole once the last row has a complete buffer.
  // Clearing the flag afterwards keeps the same buffer from being drawn again on the next update.
  if (m_bScopeMode && !m_Kanaele.empty() && m_Kanaele.back()->GetReducer().IsBufferCompleted()) {
    DrawStatic(dc, true);
    DrawSignals(dc);
    Blit(dc);
    m_Kanaele.back()->GetReducer().ClearBufferCompleted();
    return 0;
  }
  // Set once for all rows: DrawTraceIncrement starts each of them at m_nMarkedColumn, while
  // m_nCurrentColumn is moved on by every row drawn.
  MarkXPosition();
  int most = 0;
  for (int i = 0; i < GetKanalCount(); ++i) {
    const CMinMaxReducer& r = m_Kanaele[static_cast<std::size_t>(i)]->GetReducer();
    if (r.GetIncrementCount() > 0)
      most = std::max(most, DrawTraceIncrement(dc, r.GetIncrementPairs(), i, r.GetIncrementCount(),
                                               r.IsIncrementReducing()));
  }
  // The largest scroll of a single row, not the sum. Unlike the scope branch, this one leaves the
  // bitmap uncopied.
  return most;
}

void CDiagramm::DrawLabels(fw::Dc*) {}
void CDiagramm::DrawGrid(fw::Dc*, bool) {}

void CDiagramm::DrawBackground(fw::Dc*) {
  if (!m_bOffscreen) return;
  fw::Dc& mem = *m_pMemDc;
  const fw::Pen oldPen = mem.SelectObject(fw::Pen(fw::PS_SOLID, 1, Color(m_nGridColor)));
  // The null brush keeps Rectangle to an outline. The later fill covers only the inner rectangle,
  // so this one-pixel frame survives it.
  const fw::Brush oldBrush = mem.SelectObject(fw::Brush::Null());
  mem.Rectangle(m_rcDraw);
  mem.SelectObject(oldBrush);
  mem.SelectObject(oldPen);
  if (!m_strPicture.empty()) {
    DrawBackgroundPicture(m_strPicture);
    return;
  }
  mem.FillSolidRect(m_rcInnerDraw, Color(m_nBackColor));
}

bool CDiagramm::DrawBackgroundPicture(const std::string& path) {
  if (!m_bOffscreen) return false;
  // The name keeps its case: file systems here tell "Plan.JPG" from "plan.jpg".
  const QString name = fw::ToQt(fw::NativePath(path));
  const QFileInfo info(name);
  const QDateTime modified = info.lastModified();
  const qint64 size = info.exists() ? info.size() : -1;
  // The file is decoded again only when its path, time or size differs from the cached one. A
  // picture that failed to load is cached as a null image as well, so it is not tried anew at each
  // repaint while the file stays the same.
  if (!m_pPicture || m_pPicture->path != path || m_pPicture->modified != modified ||
      m_pPicture->size != size)
    m_pPicture.reset(new PictureCache{path, modified, size, QImage(name)});
  const QImage& picture = m_pPicture->picture;
  if (picture.isNull()) return false;
  fw::Dc& mem = *m_pMemDc;
  const int oldMode =
      mem.SetStretchBltMode(NameContains(path, ".bmp") ? fw::COLORONCOLOR : fw::HALFTONE);
  mem.DrawImage(fw::Rect(0, 0, m_rcPosition.Width(), m_rcPosition.Height()), picture);
  mem.SetStretchBltMode(oldMode);
  return true;
}

int CDiagramm::DrawSignals(fw::Dc* dc) {
  int column = 0;
  // One buffer of full ring size serves every row in turn. The returned column is that of the last
  // row that had values, since each DrawTrace overwrites it.
  std::vector<MinMaxPair> pairs(CMinMaxReducer::kRingPairs);
  for (int i = 0; i < GetKanalCount(); ++i) {
    CDiagrammKanal& k = *m_Kanaele[static_cast<std::size_t>(i)];
    bool reducing = false;
    const int n = k.GetReducer().GetPairs(pairs.data(), 0, &reducing);
    if (n > 0)
      DrawTrace(dc, pairs.data(), k.GetReducer().GetStageInterval(0), n, i, &column, reducing);
  }
  return column;
}

void CDiagramm::DrawStatic(fw::Dc* dc, bool) {
  if (!m_bOffscreen) return;
  // The background comes first because its fill would wipe out the grid. The time axis lies
  // outside the bitmap and is drawn directly on dc.
  DrawBackground(dc);
  DrawGrid(dc, false);
  DrawLabels(dc);
  DrawTimeAxis(dc);
}

std::string CDiagramm::TimeLabel(double t) const {
  if (g_strXUnit.empty()) {
    switch (m_nTimeUnit) {
      case 1: {
        // Without a unit of its own the axis counts seconds. In unit 1 a t of 125 becomes "2:05";
        // in unit 2 a t of 5400 is 90 minutes and becomes "1:30". The absolute value keeps a
        // second minus sign out of the part after the colon.
        const long long s = Trunc(t);
        return FormatC("%lld:%02lld", Trunc(t / 60), std::llabs(s % 60));
      }
      case 2: {
        const long long m = Trunc(t / 60);
        return FormatC("%lld:%02lld", m / 60, std::llabs(m % 60));
      }
      default: return FormatC("%g", t);
    }
  }
  // With a named unit the numbers are scaled to suit the prefix that AxisTitle puts before it:
  // 0.25 is shown as 250 under "m", 1500 as 1.5 under "k". The two switches have to change
  // together.
  switch (m_nTimeUnit) {
    case 1: return FormatC("%g", t);
    case 2: return FormatC("%g", t * 0.001);
    default: return FormatC("%g", t * 1000);
  }
}

std::string CDiagramm::AxisTitle() const {
  if (g_strXUnit.empty()) {
    static const char* const kTitles[3] = {"Zeit / sec", "Zeit / min", "Zeit / h"};
    return kTitles[std::clamp(m_nTimeUnit, 0, 2)];
  }
  switch (m_nTimeUnit) {
    case 1: return g_strXUnit;
    case 2: return "k" + g_strXUnit;
    default: return "m" + g_strXUnit;
  }
}

void CDiagramm::DrawTimeAxis(fw::Dc* dc) {
  if (!dc) return;
  const fw::Rect& r = m_rcPosition;
  const fw::ColorRef back = m_pPalette ? m_pPalette->GetWindowBackColor() : fw::RGB(255, 255, 255);
  // The strip beside the plot is cleared first, or the labels of the previous origin would show
  // through the new ones.
  if (m_bVertical)
    dc->FillSolidRect(fw::Rect(r.right, r.top, r.right + 40, r.bottom + 15), back);
  else
    dc->FillSolidRect(fw::Rect(r.left, r.bottom, r.right, r.bottom + m_nAxisGap + 19), back);
  const unsigned oldAlign = dc->SetTextAlign(fw::TA_LEFT | fw::TA_TOP);
  const fw::ColorRef oldColor = dc->SetTextColor(Color(m_nLabelColor));
  const fw::Pen oldPen = dc->SelectObject(fw::Pen(fw::PS_SOLID, 1, Color(m_nLabelColor)));
  const int axisY = r.bottom + m_nAxisGap;
  if (!m_bVertical) {
    dc->MoveTo(r.left, axisY);
    dc->LineTo(r.right, axisY);
  }
  const double div = EffectiveDivision();
  if (div > 0.0) {
    // Starts on a whole multiple of the division, so labels keep round values while the axis
    // scrolls. With an origin of 12.3 and a division of 5 the first t is 10; it lies left of the
    // plot and is skipped by the pixel test, and 15 is the first one written.
    double t = div * static_cast<double>(Trunc(m_dXOrigin / div));
    // The counter ends the loop even when t is so large that adding div no longer changes it.
    for (int guard = 0; t <= m_dXRange + m_dXOrigin && guard <= kMaxDivisions + 2;
         ++guard, t += div) {
      const double along = (t - m_dXOrigin) * m_dXScale;
      const int pixel =
          ClampToPixel(m_bVertical ? along + r.top + m_dXOffset - 5 : along + r.left + m_dXOffset);
      const std::string label = TimeLabel(t);
      if (m_bVertical) {
        dc->TextOut(r.right + 1, pixel, label);
      } else if (pixel >= r.left && pixel + 8 * static_cast<int>(label.size()) <= r.right) {
        dc->TextOut(pixel, axisY + 6, label);
        dc->MoveTo(pixel, axisY);
        dc->LineTo(pixel, axisY + 4);
      }
    }
  }
  if (m_bVertical)
    dc->TextOut(r.right, r.bottom + 15, AxisTitle());
  else
    dc->TextOut((r.left + r.right) / 2, axisY + 19, AxisTitle());
  dc->SelectObject(oldPen);
  dc->SetTextColor(oldColor);
  dc->SetTextAlign(oldAlign);
}

int CDiagramm::AddKanal(int kanal) {
  auto k = std::make_unique<CDiagrammKanal>();
  k->SetKanal(kanal);
  // A number beyond the channel list still gets a row, with a range of -1 to 1 and an interval of
  // 0.1, so the rows keep their order. A negative number leaves the row at its initial values.
  if (kanal >= g_KanalListe.GetSize()) {
    k->SetYRangeValues(-1.0, 1.0);
    k->SetSampleInterval(0.1);
  } else if (kanal >= 0) {
    const CKanalInfo& info = g_KanalListe[kanal];
    k->SetSampleInterval(info.GetClkRate());
    k->SetMnr(info.GetMnr());
    k->SetPChan(info.GetPChan());
    if (info.IsDigitalBit()) {
      // The range of 0 to 2 leaves room above a bit's value of 1.
      k->SetYRangeValues(0.0, 2.0);
      k->SetBitMask(info.GetBitMask());
    } else {
      k->SetYRangeValues(info.GetRangeMin(), info.GetRangeMax());
      k->SetBitMask(0);
    }
  }
  m_Kanaele.push_back(std::move(k));
  const int index = GetKanalCount() - 1;
  CDiagrammKanal& added = *m_Kanaele.back();
  added.SetRect(m_rcDraw, m_dXRange, m_bVertical);
  added.Rescale(m_dXRange, AxisLength(), m_bScopeMode);
  // Colours repeat after 16 rows: the row with index 16 gets colour 0 again.
  added.SetColorIndex(index % 16);
  return index;
}

bool CDiagramm::WriteTemplate(const std::string& path) {
  fw::Archive ar(fw::Archive::store, path);
  StringArchive text;
  // The text is put together in memory and handed to the file in one piece. The type line comes
  // first, followed by whatever StoreLoad writes; success is decided by Commit.
  text.WriteString(FormatC("Diagramm:%d\n", m_nTyp));
  StoreLoad(text, true);
  ar.WriteString(text.Text());
  return ar.Commit();
}

bool CDiagramm::SaveAsTemplate() {
  fw::FileDialog dlg(false, "dgt", "", fw::OFN_HIDEREADONLY | fw::OFN_OVERWRITEPROMPT,
                     "Diagram template(*.dgt)|*.dgt||", nullptr);
  if (dlg.DoModal() != fw::IDOK) return false;
  // A template that cannot be made is skipped without a message.
  return WriteTemplate(dlg.GetPathName());
}

void CDiagramm::OnCursorMove(unsigned, int, int) {}
void CDiagramm::OnCursorUp(unsigned, int, int) {}
void CDiagramm::OnCursorDown(unsigned, int, int) {}

void CDiagramm::Restart(fw::Dc*) {
  // Drawing begins again at the left edge, and the first new column is not joined to an old one.
  // The x origin is not reset here.
  m_nCurrentColumn = 0;
  for (auto& k : m_Kanaele) k->m_bHasColumn = false;
}

void CDiagramm::CompileFormulas() {}
void CDiagramm::OnStartTrigger() {}

fw::Font TurnedFont(const fw::Dc& dc) {
  fw::LogFont lf = dc.GetCurrentFont().GetLogFont();
  // Font angles are in tenths of a degree, so 900 turns the text by 90 degrees, to read upwards.
  lf.lfEscapement = lf.lfOrientation = 900;
  fw::Font turned;
  turned.CreateFontIndirect(lf);
  return turned;
}

void DrawSelectionFrame(fw::Dc* dc, const fw::Rect& r) {
  if (!dc) return;
  const fw::Pen old = dc->SelectObject(fw::Pen(fw::PS_SOLID, 5, fw::RGB(255, 0, 0)));
  dc->MoveTo(r.left, r.bottom);
  dc->LineTo(r.right, r.bottom);
  dc->LineTo(r.right, r.top);
  dc->LineTo(r.left, r.top);
  dc->LineTo(r.left, r.bottom);
  dc->SelectObject(old);
}

void CDiagramm::DrawSelection(fw::Dc* dc) {
  if (m_bSelected) DrawSelectionFrame(dc, m_rcPosition);
}

void CDiagramm::ResolveKanaele() {
  for (auto& k : m_Kanaele) k->ResolveKanal();
}

void CDiagramm::RemoveKanaele(int n, const int* indexes) {
  if (n <= 0 || !indexes) return;
  // From the highest index down, so that each index still names the record it named.
  std::vector<int> order(indexes, indexes + n);
  std::sort(order.begin(), order.end());
  // Duplicates have to go, or the second removal would hit the row that moved into the gap:
  // indexes 1, 3, 1 remove row 3 and then row 1, once each.
  order.erase(std::unique(order.begin(), order.end()), order.end());
  for (auto it = order.rbegin(); it != order.rend(); ++it) RemoveKanal(*it);
}

void CDiagramm::RemoveKanal(int i) {
  if (i >= 0 && i < GetKanalCount()) m_Kanaele.erase(m_Kanaele.begin() + i);
}

void CDiagramm::ApplySettings() {}
bool CDiagramm::ShowProperties() { return false; }
bool CDiagramm::StoreLoad(TextArchive&, bool) { return true; }

void CDiagramm::Blit(fw::Dc* dc) {
  if (!m_bOffscreen || !dc) return;
  // Onto the window goes what changed since the last copy; a paint gets all of it, since
  // the window's picture may have been erased beneath.
  const std::vector<fw::Rect> changed = m_Bitmap.TakeChangedRects();
  const fw::Rect whole(0, 0, m_rcPosition.Width(), m_rcPosition.Height());
  if (dynamic_cast<fw::PaintDc*>(dc)) {
    dc->BitBlt(m_rcPosition.left, m_rcPosition.top, whole.Width(), whole.Height(), m_pMemDc.get(),
               0, 0, fw::SRCCOPY);
    return;
  }
  for (const fw::Rect& c : changed) {
    fw::Rect r;
    // The bitmap is one pixel wider and taller than the window area, so each changed rectangle is
    // cut to that area before it is shifted by the window position.
    if (!r.IntersectRect(c, whole)) continue;
    dc->BitBlt(m_rcPosition.left + r.left, m_rcPosition.top + r.top, r.Width(), r.Height(),
               m_pMemDc.get(), r.left, r.top, fw::SRCCOPY);
  }
}

// ---------------------------------------------------------------------------------------
// Labels

std::string CDiagramm::GetKanalLabel(int i) const {
  const CDiagrammKanal* k = GetKanal(i);
  if (!k) return std::string();
  const CKanalInfo* info = g_KanalListe.Find(k->GetKanal());
  // A row whose channel is not in the list is marked as invalid even if it has a name override;
  // the override counts only for a channel that exists. The umlaut is a single Latin-1 byte.
  if (!info) return "Ung\xFCltig";
  if (!k->GetNameOverride().empty()) return k->GetNameOverride();
  if (!info->GetMnr().empty()) return info->GetMnr() + " " + info->GetName();
  return FormatC("[%d] ", k->GetPChan()) + info->GetName();
}

std::string CDiagramm::GetKanalUnit(int i) const {
  const CDiagrammKanal* k = GetKanal(i);
  if (!k) return std::string();
  const CKanalInfo* info = g_KanalListe.Find(k->GetKanal());
  if (!info) return std::string();
  return !k->GetUnitOverride().empty() ? k->GetUnitOverride() : info->GetUnit();
}

fw::ColorRef CDiagramm::GetKanalColor(int i) const {
  const CDiagrammKanal* k = GetKanal(i);
  // A single trace needs no telling apart, so its text takes the general label colour instead of
  // the row's own.
  if (GetKanalCount() < 2 || !k) return Color(m_nLabelColor);
  return Color(k->GetColorIndex());
}

void CDiagramm::GetKanalLabels(std::vector<std::string>& labels) const {
  // Appends to the caller's list without clearing it.
  for (int i = 0; i < GetKanalCount(); ++i) labels.push_back(GetKanalLabel(i));
}

int CDiagramm::HitTestLegend(fw::Point pt) const {
  for (std::size_t i = 0; i < m_LegendRects.size(); ++i)
    if (m_LegendRects[i].PtInRect(pt)) return static_cast<int>(i);
  return -1;
}

// ---------------------------------------------------------------------------------------
// Traces

void CDiagramm::MoveToOriented(fw::Dc* dc, int along, int across) {
  if (m_bVertical)
    dc->MoveTo(across, along);
  else
    dc->MoveTo(along, across);
}

void CDiagramm::LineToOriented(fw::Dc* dc, int along, int across) {
  if (m_bVertical)
    dc->LineTo(across, along);
  else
    dc->LineTo(along, across);
}

void CDiagramm::SetPixelOriented(fw::Dc* dc, int along, int across, fw::ColorRef color) {
  if (m_bVertical)
    dc->SetPixel(across, along, color);
  else
    dc->SetPixel(along, across, color);
}

void CDiagramm::DrawColumn(fw::Dc* mem, CDiagrammKanal& k, int column, int lo, int hi) {
  // One column covers lo..hi inclusive (LineTo leaves out its end point), joined to the
  // column before it; in either orientation, whichever way the scale runs.
  int from = lo, to = hi;
  if (k.m_bHasColumn) {
    // Reaches back to the nearer end of the previous column. After 40 to 50, a column of 60 to 70
    // is drawn from 50 to 70, closing the gap; where the two overlap, nothing is added.
    from = std::min(lo, k.m_nMaxPixel);
    to = std::max(hi, k.m_nMinPixel);
  }
  MoveToOriented(mem, column, from);
  LineToOriented(mem, column, to + 1);
  // Keeps the column's own extent, not the lengthened one, since the next column has to join to
  // the values and not to the connecting piece.
  k.m_nMinPixel = lo;
  k.m_nMaxPixel = hi;
  k.m_bHasColumn = true;
}

int CDiagramm::DrawTraceIncrement(fw::Dc*, const MinMaxPair* pairs, int kanal, int count,
                                  bool minMax) {
  CDiagrammKanal* pk = GetKanal(kanal);
  if (!m_bOffscreen || !pk || !pairs || count <= 0) return 0;
  CDiagrammKanal& k = *pk;
  fw::Dc* mem = m_pMemDc.get();
  const fw::Pen pen(fw::PS_SOLID, k.GetLineWidth(), Color(k.GetColorIndex()));
  const fw::Pen oldPen = mem->SelectObject(pen);
  // The last usable column; reaching it makes the picture scroll. The return value adds up all
  // pixels scrolled for this row.
  const int far = AxisLength() - 1;
  int scrolled = 0;
  if (minMax) {
    int column = m_nMarkedColumn;
    for (int i = 0; i < count; ++i) {
      if (pairs[i].IsGap()) {
        // Lost values: the column stays empty and the next one starts afresh.
        k.m_bHasColumn = false;
      } else {
        const int a = k.TracePixel(pairs[i].fMin), b = k.TracePixel(pairs[i].fMax);
        DrawColumn(mem, k, column, std::min(a, b), std::max(a, b));
      }
      ++column;
      if (column >= far) {
        // ScrollX subtracts from m_nCurrentColumn, so the local column is stored before the call
        // and read back after it. With 500 pixels and a step of 50, column 499 becomes 449.
        m_nCurrentColumn = column;
        const int step = std::min(m_nScrollStep, std::max(1, column));
        ScrollX(nullptr, step);
        // ScrollX redraws the grid, which may select another pen, so the trace pen is selected
        // again.
        mem->SelectObject(pen);
        scrolled += step;
        // The mark moves with the picture, so the next row of the same update starts at the same
        // point in time as this one.
        m_nMarkedColumn -= step;
        column = m_nCurrentColumn;
      }
    }
    m_nCurrentColumn = column;
  } else {
    const double interval = k.GetSampleInterval();
    // Takes up the line at the last value of the previous update, so the two pieces connect.
    MoveToOriented(mem, m_nMarkedColumn, k.TracePixel(static_cast<float>(k.m_dLastValue)));
    double position = m_nMarkedColumn;
    for (int i = 0; i < count; ++i) {
      // Worked out from the mark each time, so rounding does not add up. Value i lies i + 1
      // intervals after the mark: at 5 pixels an interval and a mark of 100, the first two values
      // fall on 105 and 110.
      position = (i + 1) * interval * m_dXScale + m_nMarkedColumn + m_dXOffset;
      if (position >= far) {
        const double overshoot = position - far;
        double amount = m_nScrollStep;
        // Normally one step is enough: with far at 499 and a step of 50, position 505 goes back to
        // 455. For position 560 the overshoot of 61 is more than a step can absorb, so the picture
        // moves by 61 and the value lands on 499.
        if (overshoot >= m_nScrollStep + 2) amount = overshoot;
        const int n = static_cast<int>(
            std::clamp(amount, 1.0, static_cast<double>(std::max(1, AxisLength()))));
        // The pen position is saved across the scroll, because the grid drawing may move it, and
        // is then put back n pixels earlier, where the end of the trace now lies.
        const fw::Point cur = mem->GetCurrentPosition();
        m_nCurrentColumn = ClampToPixel(position);
        ScrollX(nullptr, n);
        mem->SelectObject(pen);
        scrolled += n;
        m_nMarkedColumn -= n;
        position -= n;
        if (m_bVertical)
          mem->MoveTo(cur.x, cur.y - n);
        else
          mem->MoveTo(cur.x - n, cur.y);
      }
      if (pairs[i].IsGap()) {
        // The flag lives in the row, so a gap at the end of one update still breaks the line at
        // the start of the next.
        k.m_bAfterGap = true;
        continue;
      }
      const float v = pairs[i].fMin;
      if (k.m_bAfterGap) {
        // The line starts again at the first value after lost ones.
        MoveToOriented(mem, ClampToPixel(position), k.TracePixel(v));
        // A move alone draws nothing; this pixel makes a lone value between two gaps visible.
        SetPixelOriented(mem, ClampToPixel(position), k.TracePixel(v), Color(k.GetColorIndex()));
        k.m_bAfterGap = false;
      } else {
        LineToOriented(mem, ClampToPixel(position), k.TracePixel(v));
      }
      k.m_dLastValue = v;
    }
    m_nCurrentColumn = ClampToPixel(position);
  }
  mem->SelectObject(oldPen);
  return scrolled;
}

void CDiagramm::DrawTrace(fw::Dc*, const MinMaxPair* pairs, double xPerPair, int count, int kanal,
                          int* column, bool minMax) {
  CDiagrammKanal* pk = GetKanal(kanal);
  if (!m_bOffscreen || !pk || !pairs || count <= 0) return;
  CDiagrammKanal& k = *pk;
  fw::Dc* mem = m_pMemDc.get();
  const fw::Pen oldPen =
      mem->SelectObject(fw::Pen(fw::PS_SOLID, k.GetLineWidth(), Color(k.GetColorIndex())));
  int position = 0;
  // A full redraw must not join its first column to what the row drew before.
  k.m_bHasColumn = false;
  // Pairs in a gap (lost values) draw nothing and break the trace.
  if (minMax) {
    for (int i = 0; i < count; ++i) {
      position = ClampToPixel(xPerPair * i * m_dXScale + m_dXOffset);
      if (pairs[i].IsGap()) {
        k.m_bHasColumn = false;
        continue;
      }
      const int a = k.TracePixel(pairs[i].fMin), b = k.TracePixel(pairs[i].fMax);
      DrawColumn(mem, k, position, std::min(a, b), std::max(a, b));
    }
    // The next column the increments draw follows the last one drawn here.
    m_nCurrentColumn = position + 1;
  } else {
    int pixel = 0, drawn = 0;
    bool drawing = false;
    for (int i = 0; i < count; ++i) {
      position = ClampToPixel(xPerPair * i * m_dXScale + m_dXOffset);
      if (pairs[i].IsGap()) {
        // The end point of the piece before the gap (LineTo leaves it out).
        if (drawing) SetPixelOriented(mem, drawn, pixel, Color(k.GetColorIndex()));
        drawing = false;
        continue;
      }
      pixel = k.TracePixel(pairs[i].fMin);
      // The pen is moved only at the start of a piece, at the beginning or after a gap; otherwise
      // the line runs on from the previous value.
      if (!drawing) MoveToOriented(mem, i == 0 ? ClampToPixel(m_dXOffset) : position, pixel);
      LineToOriented(mem, position, pixel);
      drawn = position;
      drawing = true;
    }
    // The end point itself (LineTo leaves it out).
    if (drawing) {
      SetPixelOriented(mem, position, pixel, Color(k.GetColorIndex()));
      // Leaves the last point as a column of one pixel, so that a min/max increment coming next
      // joins to it.
      k.m_nMinPixel = k.m_nMaxPixel = pixel;
      k.m_bHasColumn = true;
    }
    // Tells the next increment to start afresh when the trace ended in a gap.
    k.m_bAfterGap = !drawing;
    m_nCurrentColumn = position;
  }
  // Looks for the newest real value from the end, as the starting point for the next increment. If
  // everything is a gap, the earlier last value stays.
  for (int i = count - 1; i >= 0; --i)
    if (!pairs[i].IsGap()) {
      k.m_dLastValue = pairs[i].fMax;
      break;
    }
  if (column) *column = m_nCurrentColumn;
  mem->SelectObject(oldPen);
}

void CDiagramm::ScrollX(fw::Dc* dc, int pixels) {
  if (!m_bOffscreen || pixels <= 0) return;
  const int len = AxisLength();
  const int n = std::min(pixels, std::max(1, len));
  fw::Dc& mem = *m_pMemDc;
  const fw::Rect inner = m_rcInnerDraw;
  fw::Rect strip = inner;
  if (m_bVertical) {
    // Only the inner rectangle is moved, so the frame stays where it is.
    mem.ScrollDC(0, -n, &inner, &inner);
    strip.top = std::max(inner.top, inner.bottom - n);
  } else {
    mem.ScrollDC(-n, 0, &inner, &inner);
    strip.left = std::max(inner.left, inner.right - n);
  }
  mem.FillSolidRect(strip, Color(m_nBackColor));
  m_nCurrentColumn -= n;
  // The origin advances by the time the pixels stand for: 50 of 500 pixels over a range of 10 add
  // 1. m_nMarkedColumn is left alone here and has to be adjusted by the caller.
  if (len > 0) m_dXOrigin += n * m_dXRange / len;
  // The grid comes after the fill of the freed strip, which would otherwise erase its new lines.
  DrawGrid(dc, true);
}

void CDiagramm::DrawCurve(const float* values, int count, double xStep, double xStart, int kanal) {
  if (const CDiagrammKanal* k = GetKanal(kanal))
    DrawCurve(values, count, xStep, xStart,
              fw::Pen(fw::PS_SOLID, k->GetLineWidth(), Color(k->GetColorIndex())), k->GetYScale(),
              k->GetYOffset());
}

void CDiagramm::DrawCurve(const float* values, int count, double xStep, double xStart,
                          const fw::Pen& pen, double yScale, double yOffset) {
  if (!m_bOffscreen || !values || count <= 0) return;
  fw::Dc& mem = *m_pMemDc;
  const fw::Pen old = mem.SelectObject(pen);
  // A curve of more values than the row has pixels puts many on one column: the run of a
  // column is drawn as its entry, lowest, highest and exit point, which covers the pixels
  // the lines through every value would, with at most four lines a column.
  int column = 0, entry = 0, low = 0, high = 0, exit = 0;
  const auto drawRun = [&](bool firstRun) {
    if (firstRun)
      MoveToOriented(&mem, column, entry);
    else
      LineToOriented(&mem, column, entry);
    int at = entry;
    // Values on pixels 20, 35, 12 and 18 of one column are drawn as 20 to 12, up to 35 and back to
    // 18. Points equal to the current one are skipped.
    for (int to : {low, high, exit})
      if (to != at) {
        LineToOriented(&mem, column, to);
        at = to;
      }
  };
  bool firstRun = true;
  for (int i = 0; i < count; ++i) {
    const int along = ClampToPixel((xStart + i * xStep) * m_dXScale + m_dXOffset);
    const int across = ClampToPixel(values[i] * yScale + yOffset);
    // The test for i keeps the first value from being taken into column 0, which is just the
    // initial setting.
    if (i > 0 && along == column) {
      low = std::min(low, across);
      high = std::max(high, across);
      exit = across;
      continue;
    }
    if (i > 0) {
      drawRun(firstRun);
      firstRun = false;
    }
    column = along;
    entry = low = high = exit = across;
  }
  // A run is drawn when the next column begins, so the last one is still waiting after the loop.
  drawRun(firstRun);
  mem.SelectObject(old);
}

void CDiagramm::DrawXYCurve(int count, const float* x, const float* y) {
  CDiagrammKanal* k = GetKanal(0);
  if (!m_bOffscreen || !k || !x || !y || count <= 0) return;
  fw::Dc& mem = *m_pMemDc;
  // Red and two pixels wide: a border line stands out from every trace.
  const fw::Pen old = mem.SelectObject(fw::Pen(fw::PS_SOLID, 2, fw::RGB(255, 0, 0)));
  for (int i = 0; i < count; ++i) {
    // The x values go through the scale set by SetXLimits or RecalcXScale; the y values use the
    // scale of row 0, whatever other rows there are.
    const int px = ClampToPixel(x[i] * m_dXScale + m_dXOffset);
    const int py = k->ValueToPixel(y[i]);
    if (i == 0)
      mem.MoveTo(px, py);
    else
      mem.LineTo(px, py);
  }
  mem.SelectObject(old);
}

// ---------------------------------------------------------------------------------------
// The rows' block

bool CDiagramm::StoreLoadKanaele(TextArchive& ar, bool store) {
  if (store) {
    const fw::Rect& r = m_rcPosition;
    WriteLine(ar, FormatC("DiagrammPos:%d,%d,%d,%d", r.left, r.top, r.right, r.bottom));
    for (int i = 0; i < GetKanalCount(); ++i) {
      WriteLine(ar, FormatC("DiagrammKanal:%d", i));
      m_Kanaele[static_cast<std::size_t>(i)]->StoreLoad(ar, true);
    }
    WriteEnd(ar);
    return true;
  }
  std::string line;
  while (ar.ReadString(line)) {
    std::string_view value;
    if (IsEndLine(line)) break;
    if (MatchKey(line, "DiagrammKanal:")) {
      // The row reads its own lines from the archive. The number after the key is not used: rows
      // are appended in file order behind any already there, and lines with unknown keys are
      // passed over.
      AppendKanal().StoreLoad(ar, false);
    } else if (fw::Rect r; MatchKey(line, "DiagrammPos:", &value) && ParseStoredRect(value, &r)) {
      SetStoredPosition(r);
    }
  }
  return true;
}

void CDiagramm::SetStoredPosition(const fw::Rect& r) {
  // Sets the rectangles only; the scale, the scroll step and the bitmap still belong to the old
  // size until SetPosition runs.
  m_rcPosition = r;
  m_rcDraw = fw::Rect(0, 0, r.Width(), r.Height());
  m_rcInnerDraw = m_rcDraw;
  m_rcInnerDraw.DeflateRect(1, 1);
}

bool CDiagramm::ReadPageChannelLine(const std::string& line, CDiagrammKanal*& current) {
  std::string_view v;
  if (fw::Rect r; MatchKey(line, "DiagrammPos:", &v) && ParseStoredRect(v, &r)) {
    SetStoredPosition(r);
  } else if (MatchKey(line, "DiagrammKanal:", &v)) {
    // Here the number is the channel itself, not the row index that StoreLoadKanaele writes. The
    // caller keeps current between calls, so following "Mnr:" and "PChan:" lines go to the row
    // made last.
    const int n = AddKanal(AtoiC(v));
    current = n >= 0 ? GetKanal(n) : nullptr;
  } else if (MatchKey(line, "Mnr:", &v)) {
    if (current) current->SetMnr(StripControlChars(v));
  } else if (MatchKey(line, "PChan:", &v)) {
    if (current) current->SetPChan(AtoiC(v));
  } else {
    // Tells the caller that the line was not used; a "DiagrammPos:" line with unreadable
    // coordinates ends here too.
    return false;
  }
  return true;
}

bool ParseStoredRect(std::string_view text, fw::Rect* rect) {
  std::vector<std::string> parts;
  SplitToArray(text, parts, ",");
  if (parts.size() != 4) return false;
  fw::Rect r(AtoiC(parts[0]), AtoiC(parts[1]), AtoiC(parts[2]), AtoiC(parts[3]));
  // Stored coordinates are held to what a window can have.
  r.left = std::clamp(r.left, -32768, 32767);
  r.top = std::clamp(r.top, -32768, 32767);
  // Bounded from below by left, so the width cannot be negative: "100,50,20,400" gives a right
  // edge of 100. bottom is held to top in the same way.
  r.right = std::clamp(r.right, r.left, 32767);
  r.bottom = std::clamp(r.bottom, r.top, 32767);
  *rect = r;
  return true;
}

long long TruncDiv(double v, double d) {
  const double q = v / d;
  // Zero divided by zero gives NaN and returns 0; a quotient that is infinite or too large is cut
  // to the limits instead.
  if (!(q == q)) return 0;
  return static_cast<long long>(std::clamp(q, -9.0e18, 9.0e18));
}

void CDiagramm::DrawTimeGridLines(fw::Dc* mem, bool stripOnly) {
  const int across = m_bVertical ? m_rcDraw.Width() : m_rcDraw.Height();
  const double div = EffectiveDivision();
  if (!(div > 0.0)) return;
  // For a strip the start is the multiple at or before the freed part: origin 2.5, range 10,
  // scroll step 1 and division 2 give 11.5 / 2, cut to 5, so lines at 10 and 12. A full grid
  // starts at the first multiple after the origin, here 4, so no line falls on the left frame.
  double t =
      stripOnly
          ? div * static_cast<double>(TruncDiv(m_dXOrigin + m_dXRange - m_dXPerScrollStep, div))
          : div * static_cast<double>(TruncDiv(m_dXOrigin + div, div));
  for (int guard = 0; t < m_dXOrigin + m_dXRange && guard <= kMaxDivisions + 2; ++guard, t += div) {
    const int p = ClampToPixel((t - m_dXOrigin) * m_dXScale + m_dXOffset);
    // Lines run from 1 to just short of the far edge and leave the frame untouched.
    MoveToOriented(mem, p, 1);
    LineToOriented(mem, p, across - 1);
  }
}

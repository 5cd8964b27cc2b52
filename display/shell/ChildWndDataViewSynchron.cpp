/*
 * Draws a line recorder: rows of curves that share one time axis, with three selectable time
 * ranges. m_Reducers holds one min/max reducer per channel list entry, and the rows only name the
 * entries they show. UpdateFromLink feeds the reducers and adds the new pairs to the rows'
 * pictures, while PaintRows rebuilds those pictures from the reducers' stored pairs. The ranges go
 * through ComputeRanges before anything uses their seconds, and SetupReducers starts reducers and
 * received counts over, so it belongs to a changed range or a reset. Row rectangles come from
 * RowRect alone, for arranging and painting alike.
 */
#include "ChildWndDataViewSynchron.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

#include "ChannelDrag.h"
#include "ChildFrame.h"
#include "ChildFrameSynchron.h"
#include "Cursor.h"
#include "DiagramIds.h"
#include "DiagrammSynchron.h"
#include "DlgSynchronProperties.h"
#include "DlgYParameter.h"
#include "KanalInfo.h"
#include "Log.h"
#include "MainFrame.h"
#include "Menu.h"
#include "MessageBox.h"
#include "Resources.h"
#include "SettingsForm.h"
#include "SkorvaGlobals.h"
#include "SkorvaIds.h"
#include "TextUtil.h"
#include "WindowPlacementText.h"

namespace {

constexpr double kDefaultRangeValue[3] = {1, 10, 1};

fw::Pen SplitterPen() { return fw::Pen(fw::PS_DOT, 1, fw::RGB(0, 0, 255)); }

// Mantissa of the autorange: the next of 1, 2, 4, 8, 10 at or above m (1 <= m <= 10).
double Mantissa(double m) {
  if (m <= 1) return 1;
  if (m <= 2) return 2;
  if (m <= 4) return 4;
  if (m < 8) return 8;
  return 10;  // 8 itself and above: 10 still encloses the value
}

// The power of ten to divide by before Mantissa. Below 1 it is one less than the truncated
// logarithm: 0.5 gives -1, so 0.5 / 0.1 = 5. An exact 0.1 gives -2 and a mantissa of 10, which
// Mantissa keeps as 10, so the product is 0.1 again. Zero, negative and non-finite values give 1.
int Decade(double v) {
  if (!(v > 0) || !std::isfinite(v)) return 1;
  const double l = std::log10(v);
  const int e = static_cast<int>(std::clamp(l, -300.0, 300.0));
  return l >= 0 ? e : e - 1;
}

}  // namespace

// ComputeRanges comes first because SetupReducers takes the seconds it computes. The range
// commands count on consecutive ids, as id minus IDC_RANGE_0 is the range index. DeleteRow gets
// the row that OnRButtonDown noted when it opened the menu.
CChildWndDataViewSynchron::CChildWndDataViewSynchron() {
  ComputeRanges();
  SetupReducers();
  MapCommandRange(IDC_RANGE_0, IDC_RANGE_2, [this](int id) { SetActiveRange(id - IDC_RANGE_0); });
  MapUpdateCommandUIRange(IDC_RANGE_0, IDC_RANGE_2, [this](fw::CmdUI* ui) {
    const int i = ui->GetID() - IDC_RANGE_0;
    ui->SetCheck(i == m_nSel2 ? 1 : 0);
    ui->SetText(m_strRangeText[static_cast<std::size_t>(Range(i))]);
  });
  MapCommand(ID_DELETE_DIAGRAMM, [this] { DeleteRow(m_nContextDiagramm); });
  MapCommand(ID_SYNCHRON_COLORS, [this] { EditColors(); });
  MapCommand(ID_SYNCHRON_PROPERTIES, [this] { OnProperties(); });
  MapUpdateCommandUI(ID_STORE_TEMPLATE, [](fw::CmdUI* ui) { ui->Enable(false); });
  const auto editing = [](fw::CmdUI* ui) { ui->Enable(g_bEditAllowed); };
  MapCommand(ID_AUTORANGE_BIPOLAR, [this] {
    AutoRange(false);
    Invalidate();
  });
  MapUpdateCommandUI(ID_AUTORANGE_BIPOLAR, editing);
  MapCommand(ID_AUTORANGE_UNIPOLAR, [this] {
    AutoRange(true);
    Invalidate();
  });
  MapUpdateCommandUI(ID_AUTORANGE_UNIPOLAR, editing);
  MapCommand(ID_DELETE_ALL_DIAGRAMS, [this] { DeleteAllRows(); });
  MapUpdateCommandUI(ID_DELETE_ALL_DIAGRAMS, editing);
}

CChildWndDataViewSynchron::~CChildWndDataViewSynchron() {
  // What each list entry received, for whoever compares the display with the data file.
  for (int k = 0; k < kReducers; ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    if (m_nReceived[i] == 0) continue;
    const CKanalInfo* info = g_KanalListe.Find(k);
    fw::LogLine(
        "display: line recorder \"%s\" channel %d (Mnr \"%s\") received %lld values from %g to %g",
        m_strName.c_str(), k, info ? info->GetMnr().c_str() : "",
        static_cast<long long>(m_nReceived[i]), static_cast<double>(m_fReceivedMin[i]),
        static_cast<double>(m_fReceivedMax[i]));
  }
  // The rows are ours; the base would free them through the diagram hooks.
  for (int i = 0; i < m_nDiagramme; ++i) {
    delete GetRow(i);
    m_pDiagramme[static_cast<std::size_t>(i)] = nullptr;
  }
  m_nDiagramme = 0;
}

int CChildWndDataViewSynchron::OnCreate() {
  if (CChildWndDataView::OnCreate() == -1) return -1;
  // The main frame's line default palette (the first window is made while the frame is
  // still being created, before the application knows it as its main window).
  CMainFrame* main = CMainFrame::Get();
  if (CChildFrame* f = GetFrame(); !main && f) main = dynamic_cast<CMainFrame*>(f->GetMDIFrame());
  if (main) m_Palette = main->GetLinePalette();
  SetBackgroundColor(m_Palette.GetWindowBackColor());
  UpdateRangeTexts();
  return 0;
}

CDiagrammSynchron* CChildWndDataViewSynchron::GetRow(int i) const {
  return static_cast<CDiagrammSynchron*>(GetDiagramm(i));
}

// Guards both the channel list and the reducer array. A row may name an entry the list does not
// hold, so this is asked before a reducer is indexed with a row's channel.
bool CChildWndDataViewSynchron::ValidKanal(int k) const {
  return k >= 0 && k < kReducers && k < g_KanalListe.GetSize();
}

double CChildWndDataViewSynchron::ClkRate(int k) const {
  const CKanalInfo* info = g_KanalListe.Find(k);
  return info ? info->GetClkRate() : 0.0;
}

// The row's extent along the time axis in pixels: with orientation 1 time runs over the height,
// otherwise over the width.
int CChildWndDataViewSynchron::RowLength(const CDiagrammSynchron* row) const {
  const fw::Rect& r = row->GetPosition();
  return m_nOrientation == 1 ? r.Height() : r.Width();
}

std::int64_t CChildWndDataViewSynchron::GetReceivedCount(int listIndex) const {
  return listIndex >= 0 && listIndex < kReducers ? m_nReceived[static_cast<std::size_t>(listIndex)]
                                                 : 0;
}

bool CChildWndDataViewSynchron::GetReceivedRange(int listIndex, float* minimum,
                                                 float* maximum) const {
  if (GetReceivedCount(listIndex) == 0) return false;
  *minimum = m_fReceivedMin[static_cast<std::size_t>(listIndex)];
  *maximum = m_fReceivedMax[static_cast<std::size_t>(listIndex)];
  return true;
}

const CMinMaxReducer* CChildWndDataViewSynchron::GetReducer(int listIndex) const {
  return listIndex >= 0 && listIndex < kReducers ? &m_Reducers[static_cast<std::size_t>(listIndex)]
                                                 : nullptr;
}

// ---------------------------------------------------------------------------------------
// Ranges and reducers

std::string CChildWndDataViewSynchron::UnitName(int unit) const {
  // The prefixes for an own X unit match the factors 0.001, 1 and 1000 in ComputeRanges, so the
  // two tables must change together.
  unit = Range(unit);
  if (!g_strXUnit.empty()) {
    static const char* const kPrefix[3] = {"m", "", "k"};
    return kPrefix[unit] + g_strXUnit;
  }
  if (unit == 0) return "sec";
  if (unit == 1) return "min";
  const std::string letter = fw::LoadString(IDS_DIAG_LANGUAGE);
  return !letter.empty() && letter[0] == 'D' ? "Std" : "h";
}

// Turns value, unit and divisions into seconds: 10 in minutes gives 600 s, and with 10 divisions
// 60 s each. With an own X unit the three units scale by 0.001, 1 and 1000 instead. It corrects
// the stored settings themselves, so it has to run after each change to them.
void CChildWndDataViewSynchron::ComputeRanges() {
  const double timeFactor[3] = {1, 60, 3600};
  const double unitFactor[3] = {0.001, 1, 1000};
  for (std::size_t i = 0; i < 3; ++i) {
    // A range or division count that is no positive number would divide by zero in
    // every axis and reducer below: the default range, at least one division.
    if (!(m_dRangeValue[i] > 0) || !std::isfinite(m_dRangeValue[i]))
      m_dRangeValue[i] = kDefaultRangeValue[i];
    m_nRangeUnit[i] = Range(m_nRangeUnit[i]);
    m_nRangeDiv[i] = std::clamp(m_nRangeDiv[i], 1, 1000);
    const double f = g_strXUnit.empty() ? timeFactor[m_nRangeUnit[i]] : unitFactor[m_nRangeUnit[i]];
    m_dRangeSeconds[i] = m_dRangeValue[i] * f;
    m_dDivSeconds[i] = m_dRangeSeconds[i] / m_nRangeDiv[i];
  }
}

// Sets up the reducers for all three ranges at once, which is what lets the view switch between
// them later. The received counts go back to 0 and the dump restarts, so a call in the middle of a
// measurement would lose what was gathered.
void CChildWndDataViewSynchron::SetupReducers() {
  if (g_KanalListe.GetSize() > kReducers) fw::MessageBox(this, "zu viele Kan\xE4le", {}, fw::MB_OK);
  const int n = std::min(g_KanalListe.GetSize(), kReducers);
  for (int i = 0; i < kReducers; ++i) {
    CMinMaxReducer& r = m_Reducers[static_cast<std::size_t>(i)];
    // Entries past the 512th are neither shown nor measured.
    if (i < n)
      r.Setup(m_dRangeSeconds[0], m_dRangeSeconds[1], m_dRangeSeconds[2], ClkRate(i), false);
    else
      r.FreeStages();
    m_nReceived[static_cast<std::size_t>(i)] = 0;
  }
  m_Dump.Restart();
}

// The first channel of the first row supplies the time origin for all rows, so that a moment
// stands at the same place in each of them. An origin of -1 means that there is no such channel;
// the rows then keep the origin they have.
void CChildWndDataViewSynchron::ApplyXRange() {
  const std::size_t a = static_cast<std::size_t>(Range(m_nSel2));
  double origin = -1;
  if (CDiagrammSynchron* first = GetRow(0); first && first->GetKanalCount() > 0) {
    const int k = first->GetKanal(0)->GetKanal();
    if (ValidKanal(k))
      origin = m_Reducers[static_cast<std::size_t>(k)].GetRingStart(static_cast<int>(a));
  }
  for (int i = 0; i < m_nDiagramme; ++i) {
    CDiagrammSynchron* row = GetRow(i);
    row->SetXRange(m_dRangeSeconds[a], m_dDivSeconds[a], m_nRangeUnit[a], m_dScrollPercent);
    if (origin >= 0) row->SetXOrigin(origin);
  }
}

void CChildWndDataViewSynchron::ApplySampleIntervals() {
  for (int i = 0; i < m_nDiagramme; ++i) {
    CDiagrammSynchron* row = GetRow(i);
    for (int j = 0; j < row->GetKanalCount(); ++j) {
      CDiagrammKanal* k = row->GetKanal(j);
      if (ValidKanal(k->GetKanal())) k->SetSampleInterval(ClkRate(k->GetKanal()));
    }
  }
}

void CChildWndDataViewSynchron::ApplyOrientation() {
  for (int i = 0; i < m_nDiagramme; ++i) {
    CDiagrammSynchron* row = GetRow(i);
    row->SetVertical(m_nOrientation == 1);
    for (int j = 0; j < row->GetKanalCount(); ++j) row->GetKanal(j)->SetLineWidth(m_nSignalWidth);
  }
}

void CChildWndDataViewSynchron::UpdateRangeTexts() {
  for (std::size_t i = 0; i < 3; ++i)
    m_strRangeText[i] = FormatC("%g", m_dRangeValue[i]) + UnitName(m_nRangeUnit[i]);
  // The frame's buttons take the texts from the update rule; now, not at the next idle.
  if (auto* f = dynamic_cast<CChildFrameSynchron*>(GetFrame()); f && f->GetRangeBar().IsCreated())
    for (int i = 0; i < 3; ++i)
      f->GetRangeBar().SetButtonText(i, m_strRangeText[static_cast<std::size_t>(i)]);
}

// Only the view changes. The reducers were set up with all three ranges, and PaintRows picks the
// pairs by this index, so no history is lost. The pixel rate for new pairs follows in that paint
// through SetRate.
void CChildWndDataViewSynchron::SetActiveRange(int range) {
  m_nSel2 = Range(range);
  ApplyXRange();
  Invalidate();
}

// The values are stored as given and corrected by ComputeRanges, so the texts are made last, from
// what really applies. SetupReducers discards the history of all three ranges, not just of this
// one.
void CChildWndDataViewSynchron::SetRange(int i, double value, int unit, int divisions) {
  const std::size_t r = static_cast<std::size_t>(Range(i));
  m_dRangeValue[r] = value;
  m_nRangeUnit[r] = unit;
  m_nRangeDiv[r] = divisions;
  ComputeRanges();
  ApplyXRange();
  SetupReducers();
  UpdateRangeTexts();
}

void CChildWndDataViewSynchron::SetOrientation(int orientation) {
  m_nOrientation = orientation == 1 ? 1 : 0;
  ApplyOrientation();
  ArrangeDiagramme();
}

// ---------------------------------------------------------------------------------------
// Rows and channels

fw::Rect CChildWndDataViewSynchron::RowRect(int i) const {
  // Horizontal rows share the height less 30 pixels kept below for the time axis: 630 pixels and 3
  // rows give 200 each, and row 1 runs from 208 to 388. Vertical rows share the width less 50 and
  // leave 15 pixels per channel of the fullest row below. Counting at least one row avoids a
  // division by zero.
  const fw::Rect c = GetClientRect();
  const int count = std::max(1, m_nDiagramme);
  if (m_nOrientation == 1) {
    const int w = (c.Width() - 50) / count;
    const int legend = GetMaxKanalCount() * 15;
    return fw::Rect(c.left + i * w + 8, c.top + 8, c.left + i * w + w - 2, c.bottom - legend);
  }
  const int h = (c.Height() - 30) / count;
  return fw::Rect(c.left + m_nLegendWidth, c.top + i * h + 8, c.right - 30, c.top + i * h + h - 12);
}

void CChildWndDataViewSynchron::ArrangeDiagramme() {
  // One layout for arranging, loading and painting, so that a stored layout reads back to
  // the rectangles it was written with.
  // Before the window exists the rows get their rectangles only, and their pictures with
  // the first paint.
  std::optional<fw::ClientDc> dc;
  if (IsCreated()) dc.emplace(this);
  const std::size_t a = static_cast<std::size_t>(Range(m_nSel2));
  for (int i = 0; i < m_nDiagramme; ++i) {
    CDiagrammSynchron* row = GetRow(i);
    row->SetPosition(RowRect(i), dc ? &*dc : nullptr);
    // The rectangle must be set before this, as RowLength reads it. All rows have the same length
    // along the time axis, so a channel shown in two rows asks its one reducer for the same setup
    // twice.
    for (int j = 0; j < row->GetKanalCount(); ++j) {
      const int k = row->GetKanal(j)->GetKanal();
      if (ValidKanal(k))
        m_Reducers[static_cast<std::size_t>(k)].SetupSingle(RowLength(row), m_dRangeSeconds[a],
                                                            ClkRate(k));
    }
  }
}

// Makes room by moving the later rows down, from the end so that none is overwritten. The window
// owns the new row until DeleteRow or the destructor frees it. It has no rectangle yet;
// ArrangeDiagramme or the next paint gives it one. Returns -1 when the window is full.
int CChildWndDataViewSynchron::InsertRow(int p) {
  if (m_nDiagramme >= kMaxDiagramme) return -1;
  p = std::clamp(p, 0, m_nDiagramme);
  for (int i = m_nDiagramme; i > p; --i)
    m_pDiagramme[static_cast<std::size_t>(i)] = m_pDiagramme[static_cast<std::size_t>(i - 1)];
  m_pDiagramme[static_cast<std::size_t>(p)] = new CDiagrammSynchron(&m_Palette);
  ++m_nDiagramme;
  const std::size_t a = static_cast<std::size_t>(Range(m_nSel2));
  GetRow(p)->SetXRange(m_dRangeSeconds[a], m_dDivSeconds[a], m_nRangeUnit[a], m_dScrollPercent);
  GetRow(p)->SetVertical(m_nOrientation == 1);
  return p;
}

// A drop that hits no insert position adds the row at the end, and a negative channel makes an
// empty row. The row above passes on its time origin. When several channels are dropped, only the
// last one arranges the rows.
int CChildWndDataViewSynchron::AddKanal(int kanal, fw::Point drop, bool last) {
  int p = InsertPosition(drop);
  if (p == -1) p = m_nDiagramme;
  p = InsertRow(p);
  if (p < 0) return -1;
  if (kanal >= 0) {
    InsertKanal(p, kanal);
    if (p > 0) GetRow(p)->SetXOrigin(GetRow(p - 1)->GetXOrigin());
  }
  GetRow(p)->SetVertical(m_nOrientation == 1);
  if (last) ArrangeDiagramme();
  MarkLayoutModified();
  return p;
}

int CChildWndDataViewSynchron::InsertKanal(int row, int kanal) {
  CDiagrammSynchron* d = GetRow(row);
  if (!d) return -1;
  const int index = d->AddKanal(kanal);
  if (index < 0) return -1;  // a 33rd channel
  // After the channel is in, because it may be the first of the first row and then supplies the
  // origin for all rows.
  ApplyXRange();
  const std::size_t a = static_cast<std::size_t>(Range(m_nSel2));
  if (ValidKanal(kanal))
    m_Reducers[static_cast<std::size_t>(kanal)].SetupSingle(RowLength(d), m_dRangeSeconds[a],
                                                            ClkRate(kanal));
  d->SetVertical(m_nOrientation == 1);
  d->GetKanal(index)->SetLineWidth(m_nSignalWidth);
  MarkLayoutModified();
  return index;
}

// The rows behind move up, so a noted context row could now mean another one and is reset to -1,
// which a later delete command ignores. The remaining rows get their new rectangles in the paint
// that Invalidate asks for, since PaintRows places them again.
void CChildWndDataViewSynchron::DeleteRow(int row) {
  if (row < 0 || row >= m_nDiagramme) return;
  delete GetRow(row);
  for (int i = row; i + 1 < m_nDiagramme; ++i)
    m_pDiagramme[static_cast<std::size_t>(i)] = m_pDiagramme[static_cast<std::size_t>(i + 1)];
  m_pDiagramme[static_cast<std::size_t>(--m_nDiagramme)] = nullptr;
  m_nContextDiagramm = -1;
  MarkLayoutModified();
  Invalidate();
}

void CChildWndDataViewSynchron::DeleteAllRows() {
  while (m_nDiagramme > 0) DeleteRow(m_nDiagramme - 1);
  MarkLayoutModified();
  Invalidate();
}

unsigned CChildWndDataViewSynchron::OnDragOver(const fw::DataObject& data, unsigned keyState,
                                               fw::Point point) {
  const unsigned effect = CChildWndDataView::OnDragOver(data, keyState, point);
  const int p = InsertPosition(point);
  if (effect == fw::DROPEFFECT_NONE || p < 0) return effect;
  const int y = InsertMarkerY(p);
  // The insertion mark, drawn with XOR and taken away again.
  const auto mark = [&] {
    fw::ClientDc dc(this);
    dc.SetROP2(fw::R2_NOTXORPEN);
    dc.MoveTo(point.x, y);
    dc.LineTo(point.x + 20, y);
    if (p >= 1) {
      dc.MoveTo(point.x, y - 3);
      dc.LineTo(point.x, y - 7);
    }
    if (p < m_nDiagramme) {
      dc.MoveTo(point.x, y + 3);
      dc.LineTo(point.x, y + 7);
    }
  };
  // NOTXOR drawing inverts, so the second call restores the pixels that the first one changed.
  // Between them the mark shows for 100 ms, and the drag message returns only after that.
  mark();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  mark();
  return effect;
}

void CChildWndDataViewSynchron::OnStartTrigger() {
  for (int i = 0; i < m_nDiagramme; ++i) GetRow(i)->OnStartTrigger();
}

void CChildWndDataViewSynchron::ResolveKanaele() {
  const std::size_t a = static_cast<std::size_t>(Range(m_nSel2));
  for (int i = 0; i < m_nDiagramme; ++i) {
    CDiagrammSynchron* row = GetRow(i);
    row->ResolveKanaele();
    for (int j = 0; j < row->GetKanalCount(); ++j) {
      CDiagrammKanal* rec = row->GetKanal(j);
      const int k = rec->GetKanal();
      if (ValidKanal(k))
        m_Reducers[static_cast<std::size_t>(k)].SetupSingle(RowLength(row), m_dRangeSeconds[a],
                                                            ClkRate(k));
      // The colour follows the place in the row, so the first channel of every row has the same
      // colour index.
      rec->SetColorIndex(j);
    }
  }
  UpdateRangeTexts();
}

// Orientation and ranges come before the arranging, which takes row lengths and seconds from them.
// The origin is set after SetupReducers, so it comes from the reducers as newly set up and not
// from their earlier state.
void CChildWndDataViewSynchron::Reset() {
  ApplyOrientation();
  ComputeRanges();
  ArrangeDiagramme();
  SetupReducers();
  ApplyXRange();
  ApplySampleIntervals();
  if (IsCreated()) RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_ERASE | fw::RDW_UPDATENOW);
}

// ---------------------------------------------------------------------------------------
// The tick and the paint

void CChildWndDataViewSynchron::UpdateFromLink() {
  CSnapshotReader& reader = GetReader();
  const int n = std::min(g_KanalListe.GetSize(), kReducers);
  for (int i = 0; i < n; ++i) {
    const std::int64_t gap = reader.TakeGap(i);
    int count = 0;
    const float* values = reader.PeekChan(i, &count);
    // A null pointer counts as no values. The clamp bounds the work per channel and tick; only
    // this count is consumed, so any rest is left with the reader.
    count = values ? std::clamp(count, 0, kMaxReadValues) : 0;
    const std::size_t e = static_cast<std::size_t>(i);
    // Every tick, new values or not: a tick without any completes no pairs, so the pairs
    // of an earlier tick are never drawn again (the recorder writes its blocks less often
    // than the display ticks). Values lost before these leave their time empty.
    if (gap > 0) {
      // The empty call ends the pairs of the last tick, as the other branch does with its values.
      // Skip then leaves the lost time blank before Continue adds the values that came after it.
      m_Reducers[e].Process(nullptr, 0);
      m_Reducers[e].Skip(gap);
      m_Reducers[e].Continue(values, count);
    } else {
      m_Reducers[e].Process(values, count);
    }
    if (count == 0) continue;
    reader.Consume(i, count);
    // The reducer's extremes of these values; a first value that is NaN stays, as the
    // first value seen.
    float lo = values[0], hi = values[0];
    if (lo == lo) m_Reducers[e].GetLastExtremes(&lo, &hi);
    const bool first = m_nReceived[e] == 0;
    // The stored extreme stands first on purpose: a comparison with NaN is false, so a NaN that
    // comes later is passed over, while one stored at the very first tick stays.
    m_fReceivedMin[e] = first ? lo : std::min(m_fReceivedMin[e], lo);
    m_fReceivedMax[e] = first ? hi : std::max(m_fReceivedMax[e], hi);
    m_nReceived[e] += count;
    m_Dump.Write(m_strName, i, values, count);
  }
  if (!IsCreated() || m_nDiagramme == 0) return;
  fw::ClientDc dc(this);
  dc.SelectObject(m_Font);
  int total = 0;
  for (int r = 0; r < m_nDiagramme; ++r) {
    CDiagrammSynchron* row = GetRow(r);
    // A row without a picture has not been painted yet. It misses nothing, since PaintRows draws
    // it from the reducers' stored pairs.
    if (!row->HasOffscreen()) continue;
    row->MarkXPosition();
    for (int j = 0; j < row->GetKanalCount(); ++j) {
      const int k = row->GetKanal(j)->GetKanal();
      if (!ValidKanal(k)) continue;
      const CMinMaxReducer& red = m_Reducers[static_cast<std::size_t>(k)];
      if (red.GetIncrementCount() <= 0) continue;
      const int p = row->DrawTraceIncrement(&dc, red.GetIncrementPairs(), j,
                                            red.GetIncrementCount(), red.IsIncrementReducing());
      if (p > 0) {
        // When one row scrolls to make room for new pairs, the others move by the same number of
        // pixels, or the rows would no longer share the time axis below.
        for (int o = 0; o < m_nDiagramme; ++o)
          if (o != r) GetRow(o)->ScrollX(&dc, p);
        total += p;
      }
    }
  }
  if (total > 0) GetRow(m_nDiagramme - 1)->DrawTimeAxis(&dc);
  // The rows are copied to the window once all drawing and scrolling is done, so a row that
  // another one scrolled appears in its final state.
  for (int r = 0; r < m_nDiagramme; ++r) GetRow(r)->Blit(&dc);
}

bool CChildWndDataViewSynchron::OnEraseBkgnd(fw::Dc* dc) {
  dc->FillSolidRect(GetClientRect(), m_Palette.GetWindowBackColor());
  return true;
}

void CChildWndDataViewSynchron::OnSize(unsigned type, int cx, int cy) {
  CChildWndDataView::OnSize(type, cx, cy);
  ArrangeDiagramme();
}

void CChildWndDataViewSynchron::OnPaint() {
  fw::PaintDc dc(this);
  PaintRows(&dc);
}

// Rebuilds everything from the reducers: places the rows, sets the pixel rates, takes the common
// origin, and then draws background, grid, labels and curves into each row before copying it to
// the screen. The rectangles come first because rates and scales follow from them.
void CChildWndDataViewSynchron::PaintRows(fw::Dc* dc) {
  if (m_nDiagramme == 0) return;
  dc->SelectObject(m_Font);
  const int a = Range(m_nSel2);
  for (int i = 0; i < m_nDiagramme; ++i) {
    CDiagrammSynchron* row = GetRow(i);
    row->SetPosition(RowRect(i), dc);
    for (int j = 0; j < row->GetKanalCount(); ++j) {
      const int k = row->GetKanal(j)->GetKanal();
      if (ValidKanal(k))
        m_Reducers[static_cast<std::size_t>(k)].SetRate(
            RowLength(row), m_dRangeSeconds[static_cast<std::size_t>(a)], ClkRate(k));
    }
  }
  double origin = 0.0;
  if (CDiagrammSynchron* first = GetRow(0);
      first->GetKanalCount() > 0 && ValidKanal(first->GetKanal(0)->GetKanal()))
    origin = m_Reducers[static_cast<std::size_t>(first->GetKanal(0)->GetKanal())].GetRingStart(a);
  // Room for a whole ring of pairs, the most that a range keeps; allocated once and reused for all
  // channels.
  std::vector<MinMaxPair> pairs(CMinMaxReducer::kRingPairs);
  for (int i = 0; i < m_nDiagramme; ++i) {
    CDiagrammSynchron* row = GetRow(i);
    row->SetXOrigin(origin);
    row->RecalcXScale();
    row->DrawBackground(dc);
    row->SetGrid(m_bGrid);
    row->DrawGrid(dc, false);
    row->DrawLabels(dc);
    for (int j = 0; j < row->GetKanalCount(); ++j) {
      const int k = row->GetKanal(j)->GetKanal();
      if (!ValidKanal(k)) continue;
      const CMinMaxReducer& red = m_Reducers[static_cast<std::size_t>(k)];
      bool reducing = false;
      const int n = red.GetPairs(pairs.data(), a, &reducing);
      int column = 0;
      if (n > 0) row->DrawTrace(dc, pairs.data(), red.GetStageInterval(a), n, j, &column, reducing);
    }
    row->Blit(dc);
  }
  GetRow(m_nDiagramme - 1)->DrawTimeAxis(dc);
}

// ---------------------------------------------------------------------------------------
// Autorange

void CChildWndDataViewSynchron::AutoRange(bool unipolar) {
  const int a = Range(m_nSel2);
  for (int i = 0; i < m_nDiagramme; ++i) {
    CDiagrammSynchron* row = GetRow(i);
    for (int j = 0; j < row->GetKanalCount(); ++j) {
      CDiagrammKanal* rec = row->GetKanal(j);
      const int k = rec->GetKanal();
      if (!ValidKanal(k)) continue;
      double mn = 1e37, mx = -1e37;
      if (!m_Reducers[static_cast<std::size_t>(k)].GetMinMax(a, mn, mx) || mn > mx) continue;
      // A bit row shows two levels; the reducer holds the digital channel's raw words.
      if (rec->GetBitMask() != 0) mn = 0, mx = 1;
      double lo, hi, span;
      // The unipolar request holds only for values without a negative minimum; the others fall
      // back to the bipolar limits below.
      if (unipolar && mn >= 0) {
        // Values from 12 to 47 differ by 35, rounded to a span of 40. The lower limit falls to a
        // multiple of a quarter of it, 10, and the upper is 50. Equal values take a span of 10: 7
        // gives 5 to 15.
        const double d = mx - mn;
        const int e = d > 0 ? Decade(d) : 1;
        span = std::pow(10.0, e) * Mantissa(d / std::pow(10.0, e));
        double step = span / 4;
        lo = step * std::trunc(mn / step);
        // Lowering the start can leave the maximum outside: 19 to 57 gives 10 to 50, so the span
        // doubles to 80, the start drops to a multiple of 20, and the limits are 0 and 80.
        if (mx > lo + span) {
          span *= 2;
          step = span / 4;
          lo = step * std::trunc(lo / step);
        }
        hi = lo + span;
      } else {
        // The larger size decides: -3 to 2 gives 3, rounded to 4, so -4 to 4. Without negative
        // values the lower limit is 0.
        const double m = std::max(std::fabs(mn), std::fabs(mx));
        const int e = m > 0 ? Decade(m) : 1;
        span = std::pow(10.0, e) * Mantissa(m / std::pow(10.0, e));
        hi = span;
        lo = mn >= 0 ? 0 : -span;
      }
      int decimals = 0, exponent = -1;
      ComputeLabelDigits(lo, hi, 6, &decimals, &exponent);
      const std::string format =
          exponent >= 0 ? FormatC("%%6.%dfe%3d", decimals, exponent) : FormatC("%%6.%df", decimals);
      std::string loText, hiText;
      FormatValueText(loText, format.c_str(), static_cast<float>(lo));
      FormatValueText(hiText, format.c_str(), static_cast<float>(hi));
      rec->SetYRange(loText, hiText);
      rec->SetRect(row->GetDrawRect(), row->GetXRange(), row->IsVertical());
    }
  }
  MarkLayoutModified();
}

// ---------------------------------------------------------------------------------------
// Mouse: legend splitter, y ranges, context menus

void CChildWndDataViewSynchron::OnMouseMove(unsigned flags, fw::Point pt) {
  if (m_bSplitterDrag && (flags & fw::MK_LBUTTON)) {
    DrawDragLine(m_nLegendWidth, SplitterPen());
    m_nLegendWidth = std::clamp(pt.x, 0, 32767);
    DrawDragLine(m_nLegendWidth, SplitterPen());
  }
  bool legend = false;
  for (int i = 0; i < m_nDiagramme && !legend; ++i) legend = GetRow(i)->HitTestLegend(pt) >= 0;
  if (std::abs(pt.x - m_nLegendWidth) <= 2)
    fw::SetCursor(fw::LoadCursor(fw::IDC_SIZEWE));
  else
    fw::SetCursor(fw::LoadCursor(legend ? fw::IDC_HAND : fw::IDC_ARROW));
}

void CChildWndDataViewSynchron::OnLButtonDown(unsigned, fw::Point pt) {
  // Only with horizontal rows, because RowRect uses the legend width there alone.
  if (std::abs(pt.x - m_nLegendWidth) <= 3 && m_nOrientation == 0) {
    m_bSplitterDrag = true;
    SetCapture();
    DrawDragLine(m_nLegendWidth, SplitterPen());
    MarkLayoutModified();
  }
}

void CChildWndDataViewSynchron::OnLButtonUp(unsigned, fw::Point pt) {
  // The end of a drag is no click: it arranges the rows for the new legend width and returns, so
  // that no Y dialog opens.
  if (m_bSplitterDrag) {
    m_bSplitterDrag = false;
    ReleaseCapture();
    ArrangeDiagramme();
    RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_ERASE | fw::RDW_UPDATENOW);
    return;
  }
  EditYRange(pt);
}

// A click on a legend edits that one channel, a click elsewhere in a row all of its channels.
// After a cancelled or deleting dialog the loop goes on to the next row, and legendHit keeps the
// click from opening the dialog for the whole row as well.
void CChildWndDataViewSynchron::EditYRange(fw::Point pt) {
  bool legendHit = false;
  for (int i = 0; i < m_nDiagramme; ++i) {
    CDiagrammSynchron* row = GetRow(i);
    const int j = row->HitTestLegend(pt);
    if (j < 0) continue;
    legendHit = true;
    CDiagrammKanal* rec = row->GetKanal(j);
    if (!rec) continue;
    CDlgYParameter dlg(this);
    dlg.m_strYHigh = rec->GetYMaxText();
    dlg.m_strYLow = rec->GetYMinText();
    const int answer = dlg.DoModalFor(row->GetKanalLabel(j));
    if (answer == fw::IDOK) {
      rec->SetYRange(dlg.m_strYLow, dlg.m_strYHigh);
      MarkLayoutModified();
      Invalidate();
      return;
    }
    if (answer == CDlgYParameter::kDeleteKanal) {
      row->RemoveKanal(j);
      MarkLayoutModified();
      Invalidate();
    }
  }
  if (legendHit) return;
  const int hit = HitTestDiagramm(pt);
  CDiagrammSynchron* row = GetRow(hit);
  if (!row || row->GetKanalCount() == 0) return;
  CDlgYParameter dlg(this);
  dlg.m_strYHigh = row->GetKanal(0)->GetYMaxText();
  dlg.m_strYLow = row->GetKanal(0)->GetYMinText();
  if (dlg.DoModalFor(fw::LoadString(IDS_ALL_KANAELE), false) != fw::IDOK) return;
  for (int j = 0; j < row->GetKanalCount(); ++j) {
    // Fresh copies for each channel, so that whatever SetYRange does to its arguments does not
    // reach the next one.
    std::string lo = dlg.m_strYLow, hi = dlg.m_strYHigh;
    row->GetKanal(j)->SetYRange(lo, hi);
  }
  MarkLayoutModified();
  Invalidate();
}

void CChildWndDataViewSynchron::OnRButtonDown(unsigned, fw::Point pt) {
  const int hit = HitTestDiagramm(pt);
  fw::Menu menu;
  if (!menu.LoadMenu(hit >= 0 ? IDR_SYNCHRON_ROW : IDR_SYNCHRON)) return;
  // Kept beyond this call: the delete command arrives after the menu is chosen from and has no
  // position of its own.
  if (hit >= 0) m_nContextDiagramm = hit;
  fw::Point screen = pt;
  ClientToScreen(&screen);
  if (fw::Menu* popup = menu.GetSubMenu(0))
    popup->TrackPopupMenu(fw::TPM_LEFTALIGN | fw::TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

void CChildWndDataViewSynchron::OnProperties() {
  CDlgSynchronProperties dlg(this);
  for (std::size_t i = 0; i < 3; ++i) {
    dlg.m_dRange[i] = m_dRangeValue[i];
    dlg.m_nUnit[i] = m_nRangeUnit[i];
    dlg.m_dDivision[i] = m_nRangeDiv[i];
  }
  dlg.m_nScroll = static_cast<int>(m_dScrollPercent);
  dlg.m_bGrid = m_bGrid;
  dlg.m_nOrientation = m_nOrientation;
  dlg.m_nSignalWidth = m_nSignalWidth;
  const auto running = [] {
    const CMainFrame* main = CMainFrame::Get();
    return main && main->IsRunning();
  };
  dlg.m_bRunning = running();
  dlg.m_strXUnit = g_strXUnit;
  if (dlg.DoModal() != fw::IDOK) return;
  // The time ranges stay while a measurement runs: the reducers hold its history.
  if (!running()) {
    for (std::size_t i = 0; i < 3; ++i) {
      m_dRangeValue[i] = dlg.m_dRange[i];
      m_nRangeUnit[i] = dlg.m_nUnit[i];
      m_nRangeDiv[i] = static_cast<int>(std::clamp(dlg.m_dDivision[i], 1.0, 1000.0));
    }
    m_dScrollPercent = dlg.m_nScroll;
    ComputeRanges();
    ApplyXRange();
    SetupReducers();
  }
  m_bGrid = dlg.m_bGrid;
  m_nOrientation = dlg.m_nOrientation == 1 ? 1 : 0;
  m_nSignalWidth = std::clamp(dlg.m_nSignalWidth, 1, 99);
  ApplyOrientation();
  UpdateRangeTexts();
  ArrangeDiagramme();
  MarkLayoutModified();
  RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_ERASE | fw::RDW_UPDATENOW);
}

// ---------------------------------------------------------------------------------------
// Layout block

bool CChildWndDataViewSynchron::StoreLoad(TextArchive& ar, bool store) {
  // The range lines carry their index before a comma, as in "XRange:1,10". Each row follows its
  // own "Diagramm:" line and writes its lines itself, so the reading side must hand the archive to
  // the row at that point.
  if (store) {
    WritePlacement(ar);
    WriteSettingInt(ar, "DiagLeftXpos:", m_nLegendWidth);
    WriteSettingInt(ar, "TopDown:", m_nOrientation);
    WriteSettingInt(ar, "SignalWidth:", m_nSignalWidth);
    WriteSetting(ar, "Title:", m_strName);
    for (int i = 0; i < 3; ++i)
      WriteLine(ar, FormatC("XRange:%d,%g", i, m_dRangeValue[static_cast<std::size_t>(i)]));
    for (int i = 0; i < 3; ++i)
      WriteLine(ar, FormatC("XRangeUnit:%d,%d", i, m_nRangeUnit[static_cast<std::size_t>(i)]));
    for (int i = 0; i < 3; ++i)
      WriteLine(ar, FormatC("XDiv:%d,%d", i, m_nRangeDiv[static_cast<std::size_t>(i)]));
    WriteLine(ar, FormatC("XScrollRange:%g%%", m_dScrollPercent));
    WritePaletteLine(ar);
    for (int i = 0; i < m_nDiagramme; ++i) {
      WriteLine(ar, FormatC("Diagramm:%d", i));
      GetRow(i)->StoreLoad(ar, true);
    }
    WriteEnd(ar);
    return true;
  }
  std::string line;
  while (ar.ReadString(line)) {
    std::string_view value;
    if (IsEndLine(line)) break;
    if (MatchKey(line, "WindowPlc:", &value)) {
      ReadPlacement(value);
    } else if (MatchKey(line, "DiagLeftXpos:", &value)) {
      m_nLegendWidth = std::clamp(AtoiC(value), 0, 32767);
    } else if (MatchKey(line, "TopDown:", &value)) {
      m_nOrientation = AtoiC(value) == 1 ? 1 : 0;
    } else if (MatchKey(line, "SignalWidth:", &value)) {
      m_nSignalWidth = std::clamp(AtoiC(value), 1, 99);
    } else if (MatchKey(line, "Title:", &value)) {
      m_strName = StripControlChars(value);
    } else if (MatchKey(line, "XRangeUnit:", &value) || MatchKey(line, "XRange:", &value) ||
               MatchKey(line, "XDiv:", &value)) {
      const std::size_t comma = value.find(',');
      // The index is read from the front of the value, up to the comma. Value and divisions are
      // stored unchecked here, as Reset below runs ComputeRanges before they are used.
      const int i = AtoiC(value);
      // An entry outside the three ranges is skipped: it would index past them.
      if (comma == std::string_view::npos || i < 0 || i > 2) continue;
      const std::string_view rest = value.substr(comma + 1);
      const std::size_t e = static_cast<std::size_t>(i);
      if (MatchKey(line, "XRangeUnit:"))
        m_nRangeUnit[e] = Range(AtoiC(rest));
      else if (MatchKey(line, "XRange:"))
        m_dRangeValue[e] = AtofC(rest);
      else
        m_nRangeDiv[e] = AtoiC(rest);
    } else if (MatchKey(line, "XScrollRange:", &value)) {
      const double v = AtofC(value);
      m_dScrollPercent = std::isfinite(v) ? std::clamp(v, 0.0, 90.0) : 10.0;
    } else if (MatchKey(line, "Palette:", &value)) {
      ReadPaletteLine(value);
    } else if (MatchKey(line, "Diagramm:")) {
      // Added behind the rows already there, which keeps the stored order.
      const int p = InsertRow(m_nDiagramme);
      if (p >= 0) {
        GetRow(p)->StoreLoad(ar, false);
        GetRow(p)->SetPalette(&m_Palette);
      } else {
        // More rows than the window holds: the block is read and dropped.
        CDiagrammSynchron spare(&m_Palette);
        spare.StoreLoad(ar, false);
      }
    }
  }
  SetBackgroundColor(m_Palette.GetWindowBackColor());
  ApplyTitle();
  // A stored index is a hint only: each record finds its channel by measuring-point
  // number (or physical channel and bit) in the list as it is now.
  if (!g_KanalListe.IsEmpty()) ResolveKanaele();
  // Puts all that was read into effect: rectangles, reducers, time axis and sample intervals. It
  // has to follow ResolveKanaele, because the reducers and intervals are looked up by the list
  // index that each record now has.
  Reset();
  UpdateRangeTexts();
  if (IsCreated()) RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_ERASE | fw::RDW_UPDATENOW);
  return true;
}

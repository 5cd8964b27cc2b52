/*
 * Collects the samples of its channel traces in FIFOs and turns them, block by block, into rms
 * spectra, power spectra, densities or autocorrelations, drawn in stacked rows. UpdateFromLink
 * feeds the FIFOs from the cycle snapshot, Compute transforms the blocks once all valid traces
 * have one, and DrawRowCurves draws the result; a paint draws again from the same buffers and adds
 * the axes. Traces are numbered through the rows from top to bottom, so SetupTraces must run after
 * rows or channels change. BuildEnvelopes turns the border lines into one limit per frequency bin,
 * which the monitor compares with new spectra.
 */
#include "ChildWndDataViewFFT.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <thread>

#include "BorderLineEditor.h"
#include "ChildFrame.h"
#include "CommonDialogs.h"
#include "Cursor.h"
#include "DataWindowFrames.h"
#include "DiagramIds.h"
#include "DiagrammFFTPlot.h"
#include "DlgYParameter.h"
#include "Fft.h"
#include "FftSpectrum.h"
#include "KanalInfo.h"
#include "Log.h"
#include "MainFrame.h"
#include "Menu.h"
#include "MessageBox.h"
#include "Resources.h"
#include "ScopeFftIds.h"
#include "SettingsForm.h"
#include "SkorvaGlobals.h"
#include "SkorvaIds.h"
#include "TextUtil.h"

namespace {

// The limit of a bin that no border line covers: so large that an ordinary spectrum value does not
// exceed it.
constexpr float kNoLimit = 1e37f;
constexpr const char* kBorderLineFilter = "FFT Border line(*.kbl;*.kbl)|*.kbl||";
// Most labels or ticks one axis draws, whatever its values claim.
constexpr int kMaxAxisSteps = 1000;

// The folder of the last border-line file chosen while the program runs.
std::string& LastBorderLineFolder() {
  // One string for the whole program run, so all FFT windows start their file dialogs in the same
  // folder.
  static std::string folder;
  return folder;
}

// Converting a double outside the range of long long is undefined in C++, so the value is clamped
// first. NaN and infinity become 0.
long long Trunc(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<long long>(std::clamp(v, -9.0e18, 9.0e18));
}

int Pixel(double v) { return ClampToPixel(v); }

}  // namespace

// Rounds half away from zero by adding or taking off 0.5 before the cut. 0.30004 becomes 3000.4,
// then 3000.9, is cut to 3000 and gives 0.3; -0.30006 gives -0.3001.
double RoundTo4Decimals(double value) {
  const double v = value * 1e4;
  return static_cast<double>(Trunc(v >= 0 ? v + 0.5 : v - 0.5)) * 1e-4;
}

// Commands reach the view through the maps filled here. The update handlers run each time a menu
// or button is refreshed, so they read the members at that moment instead of keeping a state of
// their own.
CChildWndDataViewFFT::CChildWndDataViewFFT() : m_BoundaryPen(fw::PS_DOT, 1, fw::RGB(0, 0, 255)) {
  const auto editing = [](fw::CmdUI* ui) { ui->Enable(g_bEditAllowed); };
  MapCommand(ID_FFT_DELETE_ALL, [this] { DeleteAllRows(); });
  MapUpdateCommandUI(ID_FFT_DELETE_ALL, editing);
  const int calcIds[4] = {ID_FFT_CALC_FFT, ID_FFT_CALC_POWER, ID_FFT_CALC_DENSITY,
                          ID_FFT_CALC_AUTOCORRELATION};
  for (int c = 0; c < 4; ++c) {
    // c is captured by value, because the loop variable is gone when the command runs.
    MapCommand(calcIds[c], [this, c] { SetFFTCalc(c); });
    MapUpdateCommandUI(calcIds[c], [this, c](fw::CmdUI* ui) { ui->SetCheck(m_nFFTCalc == c); });
  }
  // Both list handlers look the frame up again on every call and do nothing when the view sits in
  // another kind of frame.
  MapControl(ID_FFT_WINDOW_LIST, fw::CBN_SELCHANGE, [this] {
    if (auto* f = dynamic_cast<CChildWndFrameFFT*>(GetFrame()))
      SetFFTWindow(f->GetWindowList().GetCurSel());
  });
  MapControl(ID_FFT_POINTS_LIST, fw::CBN_SELCHANGE, [this] {
    auto* f = dynamic_cast<CChildWndFrameFFT*>(GetFrame());
    if (!f) return;
    const int sel = f->GetPointsList().GetCurSel();
    if (sel >= 0) SetFFTPoints(AtoiC(f->GetPointsList().GetLBText(sel)));
  });
  MapCommand(ID_FFT_AUTOSCALE, [this] {
    Autoscale();
    MarkLayoutModified();
  });
  MapCommand(ID_FFT_MONITOR, [this] { SetMonitor(!m_bMonitor); });
  MapUpdateCommandUI(ID_FFT_MONITOR, [this](fw::CmdUI* ui) {
    ui->Enable(g_bEditAllowed);
    ui->SetCheck(m_bMonitor);
  });
  MapCommand(ID_SYNCHRON_COLORS, [this] { EditColors(); });
  MapCommand(ID_SYNCHRON_PROPERTIES, [] {});
  MapUpdateCommandUI(ID_STORE_TEMPLATE, [](fw::CmdUI* ui) { ui->Enable(false); });
  // The row commands work on the row of the last right click, so they are greyed out while that
  // index names no row.
  const auto rowSelected = [this](fw::CmdUI* ui) { ui->Enable(GetRow(m_nContextDiagramm)); };
  MapCommand(ID_FFT_DELETE_ROW, [this] { DeleteRow(m_nContextDiagramm); });
  MapCommand(ID_FFT_LOAD_BORDERLINE, [this] { LoadBorderLine(); });
  MapCommand(ID_FFT_SAVE_BORDERLINE, [this] { SaveBorderLine(); });
  MapCommand(ID_FFT_EDIT_BORDERLINE, [this] { EditBorderLine(); });
  MapCommand(ID_FFT_DELETE_BORDERLINE, [this] { DeleteBorderLine(); });
  for (int id : {ID_FFT_DELETE_ROW, ID_FFT_LOAD_BORDERLINE, ID_FFT_SAVE_BORDERLINE,
                 ID_FFT_EDIT_BORDERLINE, ID_FFT_DELETE_BORDERLINE})
    MapUpdateCommandUI(id, rowSelected);
  MapMessage(CBorderLineEditor::WM_BORDERLINE_CLOSED, [this](fw::WParam, fw::LParam) {
    OnBorderLineClosed();
    return fw::LResult(0);
  });
  // There are no rows yet, but this call derives the frequency step that BuildEnvelopes then
  // divides by.
  SetupTraces();
  BuildEnvelopes();
}

CChildWndDataViewFFT::~CChildWndDataViewFFT() {
  CloseBorderLineEditor();
  // What it computed, for whoever compares the display with the data file: the strongest
  // bin above 0 Hz of each trace's last spectrum.
  if (m_nPasses == 0) return;
  for (int t = 0; t < m_nTraces; ++t) {
    const Trace& tr = m_Traces[static_cast<std::size_t>(t)];
    if (!tr.valid) continue;
    const CKanalInfo* info = g_KanalListe.Find(tr.kanal);
    std::string peak;
    // With at least 4 points the range from bin 1 to n / 2 - 1 is not empty, so max_element
    // returns a real bin. Its index times the frequency step is the frequency. In autocorrelation
    // mode the buffer holds no spectrum, so no peak is given.
    if (m_nFFTCalc != kCalcAutocorrelation && m_nFFTPoints >= 4) {
      const auto top =
          std::max_element(tr.spectrum.begin() + 1, tr.spectrum.begin() + m_nFFTPoints / 2);
      peak = FormatC(", peak %g at %g Hz", static_cast<double>(*top),
                     (top - tr.spectrum.begin()) * m_dFrequencyStep);
    }
    fw::LogLine("display: FFT window \"%s\" trace %d (Mnr \"%s\") computed %lld blocks of %d%s",
                m_strName.c_str(), t, info ? info->GetMnr().c_str() : "",
                static_cast<long long>(m_nPasses), m_nFFTPoints, peak.c_str());
  }
}

int CChildWndDataViewFFT::OnCreate() {
  if (CChildWndDataView::OnCreate() == -1) return -1;
  CMainFrame* main = CMainFrame::Get();
  // While the program has no registered main frame, the MDI frame around the view is asked
  // instead.
  if (CChildFrame* f = GetFrame(); !main && f) main = dynamic_cast<CMainFrame*>(f->GetMDIFrame());
  // A copy: later colour changes in this window do not reach the main frame's palette.
  if (main) m_Palette = main->GetLinePalette();
  SetBackgroundColor(m_Palette.GetWindowBackColor());
  SetDoubleClicks(false);
  return 0;
}

// ---------------------------------------------------------------------------------------
// Rows and traces

CDiagrammFFTPlot* CChildWndDataViewFFT::GetRow(int i) const {
  // The cast holds because InsertRow puts nothing but CDiagrammFFTPlot objects into the table. An
  // index outside the table gives null.
  return static_cast<CDiagrammFFTPlot*>(GetDiagramm(i));
}

bool CChildWndDataViewFFT::ValidKanal(int kanal) const {
  // A channel without a positive interval has no frequency axis (and Δf would divide by 0).
  const CKanalInfo* info = g_KanalListe.Find(kanal);
  return info && info->GetClkRate() > 0.0 && std::isfinite(info->GetClkRate());
}

// A power of two has a single bit set, so n & (n - 1) is 0: 512 passes, while 600 & 599 is 592 and
// fails. The upper bound matters because Compute waits until a FIFO holds more than n values; a
// larger block would never become ready.
bool CChildWndDataViewFFT::IsValidPoints(int points) {
  return points >= kMinPoints && points <= kFifoValues - 2 && (points & (points - 1)) == 0;
}

int CChildWndDataViewFFT::GetTraceCount() const {
  int n = 0;
  for (int i = 0; i < m_nDiagramme; ++i) n += GetRow(i)->GetKanalCount();
  return n;
}

// Takes the channel count of each row off t until t falls inside a row. With rows of 2 and 3
// channels, trace 3 becomes index 1 of row 1. A negative number or one past the last trace gives
// null, and row and index are then left untouched.
CDiagrammKanal* CChildWndDataViewFFT::TraceRecord(int t, int* row, int* index) const {
  for (int i = 0; i < m_nDiagramme && t >= 0; ++i) {
    const int n = GetRow(i)->GetKanalCount();
    if (t < n) {
      if (row) *row = i;
      if (index) *index = t;
      return GetRow(i)->GetKanal(t);
    }
    t -= n;
  }
  return nullptr;
}

bool CChildWndDataViewFFT::IsTraceValid(int t) const {
  return t >= 0 && t < m_nTraces && m_Traces[static_cast<std::size_t>(t)].valid;
}

// The pointer leads into the trace's own buffer, so it must not be kept across SetupTraces, which
// assigns the buffers anew. Bins 0 to n / 2 - 1 carry the spectrum.
const float* CChildWndDataViewFFT::GetSpectrum(int t) const {
  return IsTraceValid(t) ? m_Traces[static_cast<std::size_t>(t)].spectrum.data() : nullptr;
}

const float* CChildWndDataViewFFT::GetAutocorrelation(int t) const {
  return IsTraceValid(t) ? m_Traces[static_cast<std::size_t>(t)].autocorrelation.data() : nullptr;
}

int CChildWndDataViewFFT::GetFifoCount(int t) const {
  return IsTraceValid(t) ? m_Traces[static_cast<std::size_t>(t)].fifo.GetCount() : 0;
}

int CChildWndDataViewFFT::GetExceedCount(int t) const {
  return t >= 0 && t < m_nTraces ? m_Traces[static_cast<std::size_t>(t)].exceed : 0;
}

const std::vector<float>& CChildWndDataViewFFT::GetEnvelope(int row) const {
  // An index out of range gets a reference to a shared empty object, so callers need no null test.
  static const std::vector<float> kNone;
  return row >= 0 && row < kMaxRows ? m_Rows[static_cast<std::size_t>(row)].envelope : kNone;
}

const CBorderLine& CChildWndDataViewFFT::GetBorderLine(int row) const {
  static const CBorderLine kNone;
  return row >= 0 && row < m_nDiagramme ? m_Rows[static_cast<std::size_t>(row)].line : kNone;
}

void CChildWndDataViewFFT::SetBorderLine(int row, const CBorderLine& line) {
  if (row < 0 || row >= m_nDiagramme) return;
  m_Rows[static_cast<std::size_t>(row)].line = line;
  BuildEnvelopes();
}

const std::string& CChildWndDataViewFFT::GetUnitText(int row) const {
  static const std::string kNone;
  return row >= 0 && row < kMaxRows ? m_Rows[static_cast<std::size_t>(row)].unit : kNone;
}

// Rebuilds the whole trace table from the rows: which record and channel each number stands for,
// and buffers of n + 1 zeroed values. Former results are dropped, and m_bComputed goes back to
// false so that no empty curve is painted. A channel the list does not know, or one without a
// usable interval, keeps its number but becomes invalid and gives its memory back.
void CChildWndDataViewFFT::SetupTraces() {
  const std::size_t n1 = static_cast<std::size_t>(m_nFFTPoints) + 1;
  // The counts follow their records wherever rows moved.
  std::array<std::pair<const CDiagrammKanal*, int>, kMaxTraces> counts{};
  for (int t = 0; t < m_nTraces; ++t)
    counts[static_cast<std::size_t>(t)] = {m_Traces[static_cast<std::size_t>(t)].record,
                                           m_Traces[static_cast<std::size_t>(t)].exceed};
  const int oldTraces = m_nTraces;
  m_nTraces = std::min(GetTraceCount(), kMaxTraces);
  m_dSampleInterval = 0.0;
  for (int t = 0; t < kMaxTraces; ++t) {
    Trace& tr = m_Traces[static_cast<std::size_t>(t)];
    CDiagrammKanal* rec = t < m_nTraces ? TraceRecord(t) : nullptr;
    tr.record = rec;
    tr.kanal = rec ? rec->GetKanal() : -1;
    tr.valid = rec && ValidKanal(tr.kanal);
    tr.exceed = 0;
    // Looks for the record among the traces as they were before this call, so a count stays with
    // its channel when an inserted or deleted row shifts the numbers. New records start at 0.
    for (int o = 0; o < oldTraces; ++o)
      if (rec && counts[static_cast<std::size_t>(o)].first == rec)
        tr.exceed = counts[static_cast<std::size_t>(o)].second;
    if (!tr.valid) {
      tr.fifo.SetSize(0);
      tr.spectrum = {};
      tr.imag = {};
      tr.autocorrelation = {};
      continue;
    }
    tr.fifo.SetSize(kFifoValues);
    tr.spectrum.assign(n1, 0.0f);
    tr.imag.assign(n1, 0.0f);
    tr.autocorrelation.assign(n1, 0.0f);
    // The first valid trace sets the sample interval for the whole window, since all rows share
    // one frequency axis.
    if (m_dSampleInterval == 0.0) m_dSampleInterval = g_KanalListe[tr.kanal].GetClkRate();
  }
  const int half = m_nFFTPoints / 2;
  if (m_dSampleInterval > 0.0) {
    // The step is 1 / (n * interval), written through half the block. With 1024 points and 0.001 s
    // it is 0.5 / 0.001 / 512 = 0.9765625 Hz, and the axis ends at 1024 * 0.9765625 * 0.5 = 500
    // Hz, half the sample rate.
    m_dFrequencyStep = 0.5 / m_dSampleInterval / half;
    m_dFMax = m_nFFTPoints * m_dFrequencyStep * 0.5;
  } else {
    // Without a valid trace the axis end stays as it was, for example as read from a layout, and
    // the step follows from it, so axes and envelopes still have a scale.
    m_dFrequencyStep = m_dFMax / half;
  }
  for (int i = 0; i < m_nDiagramme; ++i) GetRow(i)->SetXRange(m_dFMax, m_dFMax * 0.1, 0, 100.0);
  m_bComputed = false;
}

// Puts an empty row at p, held to 0..count, and moves the later rows with their border lines down
// one slot. The loop runs from the end so that no entry is overwritten before it has moved. The
// traces are not renumbered here: the caller runs SetupTraces when the row is complete.
int CChildWndDataViewFFT::InsertRow(int p) {
  if (m_nDiagramme >= kMaxRows) return -1;
  p = std::clamp(p, 0, m_nDiagramme);
  for (int i = m_nDiagramme; i > p; --i) {
    m_pDiagramme[static_cast<std::size_t>(i)] = m_pDiagramme[static_cast<std::size_t>(i - 1)];
    m_Rows[static_cast<std::size_t>(i)] = std::move(m_Rows[static_cast<std::size_t>(i - 1)]);
  }
  auto* row = new CDiagrammFFTPlot();
  row->SetPalette(&m_Palette);
  row->SetTextHeight(m_nFontHeight);
  row->SetVertical(false);
  row->SetXRange(m_dFMax, m_dFMax * 0.1, 0, 100.0);
  m_pDiagramme[static_cast<std::size_t>(p)] = row;
  // The slot still holds the moved-from data of the row that was here, so it starts again from a
  // fresh RowExtra without a border line.
  m_Rows[static_cast<std::size_t>(p)] = RowExtra();
  m_Rows[static_cast<std::size_t>(p)].envelope.assign(static_cast<std::size_t>(m_nFFTPoints) + 1,
                                                      kNoLimit);
  ++m_nDiagramme;
  // An open editor belongs to a row, not to a slot, so its index moves along. With no editor the
  // index is -1, which is below any p.
  if (m_nEditorRow >= p) ++m_nEditorRow;
  return p;
}

// Needs a valid row index and leaves the traces stale until the caller runs SetupTraces. The last
// slot is cleared after the shift, since its pointer now also stands one slot earlier.
void CChildWndDataViewFFT::RemoveRowAt(int row) {
  delete GetRow(row);
  for (int i = row; i + 1 < m_nDiagramme; ++i) {
    m_pDiagramme[static_cast<std::size_t>(i)] = m_pDiagramme[static_cast<std::size_t>(i + 1)];
    m_Rows[static_cast<std::size_t>(i)] = std::move(m_Rows[static_cast<std::size_t>(i + 1)]);
  }
  --m_nDiagramme;
  m_pDiagramme[static_cast<std::size_t>(m_nDiagramme)] = nullptr;
  m_Rows[static_cast<std::size_t>(m_nDiagramme)] = RowExtra();
  // An editor over the removed row has nowhere to return its line to, so it closes; one over a
  // later row follows its row.
  if (m_nEditorRow == row)
    CloseBorderLineEditor();
  else if (m_nEditorRow > row)
    --m_nEditorRow;
}

// A negative channel makes a row without a trace, so the trace limit does not apply to it. A drop
// on a row or into an empty window finds no gap, and the new row then goes to the end.
int CChildWndDataViewFFT::AddKanal(int kanal, fw::Point drop, bool) {
  // The window holds 16 traces: a 17th channel is refused, not given a row of its own.
  if (kanal >= 0 && GetTraceCount() >= kMaxTraces) return -1;
  int p = InsertPosition(drop);
  if (p == -1) p = m_nDiagramme;
  p = InsertRow(p);
  if (p < 0) return -1;
  if (kanal >= 0) InsertKanal(p, kanal);
  ArrangeDiagramme();
  SetupTraces();
  MarkLayoutModified();
  return p;
}

int CChildWndDataViewFFT::InsertKanal(int row, int kanal) {
  CDiagrammFFTPlot* d = GetRow(row);
  if (!d || GetTraceCount() >= kMaxTraces) return -1;
  const int index = d->AddKanal(kanal);
  SetupTraces();
  // Channels of one row are read against one y axis, so a further channel takes the range texts of
  // the first one.
  if (index > 0) {
    std::string lo = d->GetKanal(0)->GetYMinText(), hi = d->GetKanal(0)->GetYMaxText();
    d->GetKanal(index)->SetYRange(lo, hi);
  }
  MarkLayoutModified();
  return index;
}

void CChildWndDataViewFFT::DeleteRow(int row) {
  if (!GetRow(row)) return;
  RemoveRowAt(row);
  // The remembered right-click row is gone, and its number may now belong to another row.
  m_nContextDiagramm = -1;
  // The traces behind the row now have other numbers: their FIFOs and buffers follow.
  SetupTraces();
  MarkLayoutModified();
  ArrangeDiagramme();
  Invalidate();
}

void CChildWndDataViewFFT::DeleteAllRows() {
  // Closed up front, so that removing the rows from the end does not have to carry the editor's
  // index along.
  CloseBorderLineEditor();
  while (m_nDiagramme > 0) RemoveRowAt(m_nDiagramme - 1);
  m_nContextDiagramm = -1;
  SetupTraces();
  MarkLayoutModified();
  Invalidate();
}

// The base class finds the channels again by their records, and the colours then follow the
// position in the row. SetupTraces comes last, because it reads the channel indices just found.
void CChildWndDataViewFFT::ResolveKanaele() {
  CChildWndDataView::ResolveKanaele();
  for (int i = 0; i < m_nDiagramme; ++i)
    for (int j = 0; j < GetRow(i)->GetKanalCount(); ++j) GetRow(i)->GetKanal(j)->SetColorIndex(j);
  SetupTraces();
}

void CChildWndDataViewFFT::Reset() {
  ArrangeDiagramme();
  SetupTraces();
  // SetupTraces carries the exceed counts over, so they are cleared after it.
  for (Trace& t : m_Traces) t.exceed = 0;
  m_bComputed = false;
  if (IsCreated()) RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_UPDATENOW | fw::RDW_ERASE);
}

// Divides the client height, less 30 pixels for the labels of the x axis, evenly among the rows.
// With a height of 630 and 3 rows, h is 200, and row 1 runs from 208 to 388, which leaves 20
// pixels to the next row at 408. On the right, 100 pixels stay free for the channel labels and
// exceed counts.
void CChildWndDataViewFFT::ArrangeDiagramme() {
  if (m_nDiagramme == 0) return;  // no rows: nothing to divide the height by
  std::optional<fw::ClientDc> dc;
  // The DC exists only together with the window; without one the rows get their positions but a
  // null DC.
  if (IsCreated()) dc.emplace(this);
  const fw::Rect c = GetClientRect();
  const int h = (c.Height() - 30) / m_nDiagramme;
  for (int i = 0; i < m_nDiagramme; ++i) {
    const int top = c.top + i * h + 8;
    GetRow(i)->SetPosition(fw::Rect(c.left + m_nDiagLeftXpos, top, c.right - 100, top + h - 20),
                           dc ? &*dc : nullptr);
  }
}

// ---------------------------------------------------------------------------------------
// The cycle and the computations

void CChildWndDataViewFFT::UpdateFromLink() {
  if (m_nDiagramme == 0) return;
  CSnapshotReader& reader = GetReader();
  // Traces of one channel share what the reader gives in this cycle.
  struct Taken {
    int kanal;
    int count;
    std::int64_t gap;
    const float* values;
  };
  // Each channel is asked once per cycle and its answer is kept here. A second trace of the same
  // channel thus sees the same gap and the same values, instead of what is left after the first
  // one took them.
  std::array<Taken, kMaxTraces> taken{};
  int nTaken = 0;
  for (int t = 0; t < m_nTraces; ++t) {
    Trace& tr = m_Traces[static_cast<std::size_t>(t)];
    if (!tr.valid) continue;
    int e = 0;
    while (e < nTaken && taken[static_cast<std::size_t>(e)].kanal != tr.kanal) ++e;
    if (e == nTaken) {
      Taken& n = taken[static_cast<std::size_t>(nTaken++)];
      n.kanal = tr.kanal;
      n.gap = reader.TakeGap(tr.kanal);
      n.count = 0;
      n.values = reader.PeekChan(tr.kanal, &n.count);
      n.count = n.values ? std::clamp(n.count, 0, kFifoValues) : 0;
    }
    const Taken& v = taken[static_cast<std::size_t>(e)];
    // A block never spans lost values: the FIFO starts again after a gap.
    if (v.gap > 0) tr.fifo.Reset();
    if (v.count > 0) tr.fifo.Write(v.values, v.count);
  }
  // Consumed after the loop, since the kept pointers into the reader are used until the last trace
  // has been fed. Each channel is consumed once, by the number of values actually written.
  for (int e = 0; e < nTaken; ++e)
    if (taken[static_cast<std::size_t>(e)].count > 0)
      reader.Consume(taken[static_cast<std::size_t>(e)].kanal,
                     taken[static_cast<std::size_t>(e)].count);
  // In most cases of a short cycle no block is complete, and the picture on the screen stays as it
  // is.
  if (!Compute()) return;
  // The first result after a setup asks for a full paint, because the drawing below renews the
  // rows but not the axes beside them.
  if (!m_bComputed) {
    m_bComputed = true;
    Invalidate();  // the paint draws the axes
  }
  if (!IsCreated()) return;
  fw::ClientDc dc(this);
  dc.SelectObject(m_Font);
  for (int j = 0; j < m_nDiagramme; ++j) {
    CDiagrammFFTPlot* row = GetRow(j);
    row->RecalcXScale();
    row->DrawBackground(&dc);
    DrawRowCurves(j, true);
    row->DrawLabels(&dc);
    row->Blit(&dc);
  }
  DrawExceedCounts(&dc);
}

// Draws the curves of row j from the last computed buffers. The number of the row's first trace is
// the channel count of all rows above it. update is true for a new result and false for a repaint,
// so that covering and uncovering the window does not raise the exceed counts.
void CChildWndDataViewFFT::DrawRowCurves(int j, bool update) {
  CDiagrammFFTPlot* row = GetRow(j);
  const RowExtra& extra = m_Rows[static_cast<std::size_t>(j)];
  const int n = m_nFFTPoints;
  const double t = n * m_dSampleInterval;
  int first = 0;
  for (int i = 0; i < j; ++i) first += GetRow(i)->GetKanalCount();
  for (int k = 0; k < row->GetKanalCount(); ++k) {
    const int trace = first + k;
    if (!IsTraceValid(trace)) continue;
    Trace& tr = m_Traces[static_cast<std::size_t>(trace)];
    if (m_nFFTCalc == kCalcAutocorrelation) {
      // An autocorrelation runs over time shifts from minus to plus half a block, so the x range
      // is set in seconds here. With 1000 values at 0.01 s it would run from -5 to 5.
      row->SetXLimits(-t / 2, t / 2);
      row->DrawCurve(tr.autocorrelation.data(), n, m_dSampleInterval, -t / 2, k);
      continue;
    }
    row->DrawCurve(tr.spectrum.data(), n / 2, m_dFrequencyStep, 0.0, k);
    // Two points are no line to watch for the cycle (the paint draws them).
    if (update && m_bMonitor && extra.line.count > 2) {
      row->DrawXYCurve(extra.line.count, extra.line.x, extra.line.y);
      // Counts drawn results, at most one per trace and cycle: when Compute made several passes,
      // the last spectrum is the one tested.
      if (ExceedsEnvelope(j, tr.spectrum.data())) ++tr.exceed;
    }
  }
}

// Makes as many passes as there are complete blocks and returns whether there was at least one.
// Each pass takes n values from every valid trace and overwrites the previous result, so after a
// delay the backlog is worked off and the newest block is shown.
bool CChildWndDataViewFFT::Compute() {
  const int n = m_nFFTPoints, half = n / 2;
  bool any = false;
  for (;;) {
    // Every valid trace has a block waiting, so that the blocks of one pass are of one
    // time and no FIFO is read short.
    bool ready = false;
    for (int t = 0; t < m_nTraces; ++t) {
      const Trace& tr = m_Traces[static_cast<std::size_t>(t)];
      if (!tr.valid) continue;
      // One trace without enough values stops the pass for all. The FIFO must hold more than n
      // values, not just n, which is why IsValidPoints keeps n below the FIFO size. Without a
      // valid trace ready stays false and the loop ends.
      if (tr.fifo.GetCount() <= n) {
        ready = false;
        break;
      }
      ready = true;
    }
    if (!ready) break;
    for (int t = 0; t < m_nTraces; ++t) {
      Trace& tr = m_Traces[static_cast<std::size_t>(t)];
      if (!tr.valid) continue;
      int row = 0, index = 0;
      TraceRecord(t, &row, &index);
      // A row has one unit text, so its last valid trace determines what the axis shows.
      std::string& unit = m_Rows[static_cast<std::size_t>(row)].unit;
      float* re = tr.spectrum.data();
      float* im = tr.imag.data();
      tr.fifo.Read(re, n);
      // The samples are real numbers. The imaginary part still holds the result of the previous
      // pass and has to be zero before the transform.
      std::fill(im, im + n, 0.0f);
      if (m_nFFTCalc == kCalcAutocorrelation) {
        // In this mode the spectrum buffer serves as the sample block, and the result goes into
        // the autocorrelation buffer. The cleared unit makes DrawYAxis show a power of ten
        // instead.
        ComputeAutocorrelation(re, re, tr.autocorrelation.data(), n, true);
        unit.clear();
        continue;
      }
      ApplyWindowAndFFT(re, im, n, m_nFFTWindow, true);
      const std::string channelUnit = GetRow(row)->GetKanalUnit(index);
      if (m_nFFTCalc == kCalcFFT) {
        // The magnitude is sqrt(re² + im²), and the factor sqrt(0.5) turns a sine's peak value
        // into its rms value: re = 3 and im = 4 give 5 and then about 3.54. The squares are formed
        // in double, as those of large floats would overflow.
        for (int k = 0; k < half; ++k)
          re[k] = static_cast<float>(
              std::sqrt(static_cast<double>(re[k]) * re[k] + static_cast<double>(im[k]) * im[k]) *
              std::sqrt(0.5));
        unit = channelUnit + "rms";
      } else {
        ComputePowerSpectrum(half, re, im, m_nFFTWindow, m_nFFTCalc == kCalcDensity,
                             m_dFrequencyStep);
        // The escape \xB2 is the superscript two of Latin-1. It ends before the r, which is no
        // hexadecimal digit, so the text reads as the squared unit followed by rms.
        unit = channelUnit + "\xB2rms" + (m_nFFTCalc == kCalcDensity ? "/Hz" : "");
      }
    }
    any = true;
    ++m_nPasses;
  }
  // After a change of the computation the scaling has to wait for the first result of the new
  // kind, which exists from here on.
  if (any && m_bAutoscalePending) {
    m_bAutoscalePending = false;
    Autoscale();
  }
  return any;
}

// Finds a round axis division so that ten of them cover the finite values, and the low end to go
// with it. Values from 0 up start at 0, mixed signs get five divisions on either side of 0, and
// values from 0 down end at 0. For -3..2, e is 0.6 and the division 1, so low is -5; for -40..-5,
// e is 4 and the division 5, so low is -50.
void CChildWndDataViewFFT::NiceScale(const float* values, int count, double* division,
                                     double* low) {
  double mx = -1e35, mn = 1e35;
  for (int i = 0; values && i < count; ++i) {
    const double v = values[i];
    if (!std::isfinite(v)) continue;
    mx = std::max(mx, v);
    mn = std::min(mn, v);
  }
  double e = 0.0, lowDivisions = 0.0;
  if (mn >= 0 && mx > 0) {
    e = mx * 0.1;
  } else if (mn < 0 && mx > 0) {
    e = std::max(mx, -mn) * 0.2;
    lowDivisions = -5;
  } else if (mn < 0 && mx <= 0) {
    e = -mn * 0.1;
    lowDivisions = -10;
  }
  if (!(e > 0) || !std::isfinite(e)) {
    // Nothing but zeros (or nothing): a range of 0 to 1.
    *division = 0.1;
    *low = 0.0;
    return;
  }
  // Splits e into a power of ten and a factor f of about 1 to 10: 0.15 gives b = 0.1 and f = 1.5.
  const double b = std::pow(10.0, std::floor(std::log10(e)));
  const double f = e / b;
  // A hair of tolerance: 0.2 / 0.1 must count as 2, whatever the last bit says.
  constexpr double kTolerance = 1.0 + 1e-9;
  // Rounds f up to 2, 5 or 10, so the division is not smaller than needed: 1.5 becomes 2 and 7.3
  // becomes 10. Rounding in log10 can put f just below 1 or above 10; both ends take 10 as well.
  const double g = f < 1 ? 10 : f <= 2 * kTolerance ? 2 : f <= 5 * kTolerance ? 5 : 10;
  *division = b * g;
  *low = lowDivisions * *division;
}

// t counts on through all rows, invalid traces included, because the trace numbers do so too. A
// row without a valid trace keeps its range. The largest division among the traces serves the
// whole row.
void CChildWndDataViewFFT::Autoscale() {
  const bool autocorrelation = m_nFFTCalc == kCalcAutocorrelation;
  int t = 0;
  for (int j = 0; j < m_nDiagramme; ++j) {
    CDiagrammFFTPlot* row = GetRow(j);
    double step = 0.0, low = 0.0;
    bool any = false;
    for (int k = 0; k < row->GetKanalCount(); ++k, ++t) {
      if (!IsTraceValid(t)) continue;
      const Trace& tr = m_Traces[static_cast<std::size_t>(t)];
      double division = 0, lo = 0;
      if (autocorrelation)
        NiceScale(tr.autocorrelation.data(), m_nFFTPoints, &division, &lo);
      else
        NiceScale(tr.spectrum.data(), m_nFFTPoints / 2, &division, &lo);
      // Works on what the buffers hold at the moment; zeros, as after SetupTraces, lead to the
      // default division of 0.1.
      step = std::max(step, division);
      low = lo;
      any = true;
    }
    if (!any) continue;
    for (int k = 0; k < row->GetKanalCount(); ++k)
      row->GetKanal(k)->SetYRangeValues(low, 10 * step);
  }
  Invalidate();
}

// Turns each border line, given in Hz, into one limit per bin by linear interpolation. With a step
// of 0.5 Hz, the points (10, 1) and (20, 3) become bins 20 and 40 with a slope of 0.1 per bin, so
// bin 30 gets 1 + 0.1 * 10 = 2. A segment fills its first bin but not its last, which belongs to
// the next segment. Bins outside the line keep kNoLimit. It depends on the point count and the
// frequency step.
void CChildWndDataViewFFT::BuildEnvelopes() {
  const int n = m_nFFTPoints;
  const double df = m_dFrequencyStep;
  for (int j = 0; j < kMaxRows; ++j) {
    RowExtra& row = m_Rows[static_cast<std::size_t>(j)];
    row.envelope.assign(static_cast<std::size_t>(n) + 1, kNoLimit);
    if (j >= m_nDiagramme || row.line.count < 2 || !(df > 0)) continue;
    for (int p = 0; p + 1 < row.line.count; ++p) {
      const double k0 = std::trunc(row.line.x[p] / df), k1 = std::trunc(row.line.x[p + 1] / df);
      // A segment of no width has no slope.
      if (!std::isfinite(k0) || !std::isfinite(k1) || !(k1 > k0)) continue;
      const double slope = (row.line.y[p + 1] - static_cast<double>(row.line.y[p])) / (k1 - k0);
      // The bins are held to the buffer, but the value is still computed from the unclamped k0, so
      // a segment that begins below 0 Hz enters at its proper height.
      const long long from = static_cast<long long>(std::max(k0, 0.0));
      const long long to = static_cast<long long>(std::min(k1, static_cast<double>(n)));
      for (long long k = from; k < to; ++k)
        row.envelope[static_cast<std::size_t>(k)] =
            static_cast<float>(row.line.y[p] + slope * (static_cast<double>(k) - k0));
    }
  }
}

// One bin above its limit is enough, and a value equal to the limit does not count. Only the lower
// half of the block is compared, as that is where the spectrum lies.
bool CChildWndDataViewFFT::ExceedsEnvelope(int row, const float* values) const {
  if (row < 0 || row >= kMaxRows || !values) return false;
  const std::vector<float>& env = m_Rows[static_cast<std::size_t>(row)].envelope;
  const std::size_t half = std::min(static_cast<std::size_t>(m_nFFTPoints / 2), env.size());
  for (std::size_t k = 0; k < half; ++k)
    if (values[k] > env[k]) return true;
  return false;
}

// ---------------------------------------------------------------------------------------
// Commands

void CChildWndDataViewFFT::SetFFTCalc(int calc) {
  m_nFFTCalc = std::clamp(calc, 0, 3);
  // Scales at once with what the buffers hold now; the pending flag repeats it when the first
  // result of the new computation is there.
  Autoscale();
  m_bAutoscalePending = true;
  MarkLayoutModified();
}

void CChildWndDataViewFFT::SetFFTWindow(int window) {
  // A list box without a selection reports -1, which is ignored here. A valid window takes effect
  // with the next block.
  if (window < 0 || window >= kFftWindowCount) return;
  m_nFFTWindow = window;
  MarkLayoutModified();
}

void CChildWndDataViewFFT::SetFFTPoints(int points) {
  if (!IsValidPoints(points) || points == m_nFFTPoints) return;
  m_nFFTPoints = points;
  // The order matters: SetupTraces derives the new frequency step, and BuildEnvelopes places the
  // border lines on the bins with it.
  SetupTraces();
  BuildEnvelopes();
  MarkLayoutModified();
  Invalidate();
}

void CChildWndDataViewFFT::SetMonitor(bool monitor) {
  m_bMonitor = monitor;
  MarkLayoutModified();
  Invalidate();
}

void CChildWndDataViewFFT::SyncToolBar() {
  auto* f = dynamic_cast<CChildWndFrameFFT*>(GetFrame());
  // While a layout is read the bar may not have its lists yet, so there may be nothing to set.
  if (!f || !f->GetPointsList().IsCreated()) return;
  fw::ComboBox& points = f->GetPointsList();
  points.SetCurSel(points.FindStringExact(-1, FormatC("%d", m_nFFTPoints)));
  f->GetWindowList().SetCurSel(m_nFFTWindow);
}

// Shows the range of the row's first channel and gives the answer to all of them, so the row keeps
// one y axis. A click outside the rows arrives as -1 and ends here. Each channel gets its own
// copies of the two texts.
void CChildWndDataViewFFT::EditYRange(int j) {
  CDiagrammFFTPlot* row = GetRow(j);
  if (!row || row->GetKanalCount() == 0) return;
  CDlgYParameterFFT dlg(this);
  dlg.m_strYHigh = row->GetKanal(0)->GetYMaxText();
  dlg.m_strYLow = row->GetKanal(0)->GetYMinText();
  if (dlg.DoModalFor(row->GetKanalLabel(0)) != fw::IDOK) return;
  for (int k = 0; k < row->GetKanalCount(); ++k) {
    std::string lo = dlg.m_strYLow, hi = dlg.m_strYHigh;
    row->GetKanal(k)->SetYRange(lo, hi);
  }
  MarkLayoutModified();
  Invalidate();
}

// ---------------------------------------------------------------------------------------
// Border lines

void CChildWndDataViewFFT::LoadBorderLine() {
  const int row = m_nContextDiagramm;
  if (!GetRow(row)) return;
  fw::FileDialog dlg(true, "kbl", "*.kbl", fw::OFN_HIDEREADONLY, kBorderLineFilter, this);
  dlg.SetInitialDir(LastBorderLineFolder());
  if (dlg.DoModal() != fw::IDOK) return;
  LastBorderLineFolder() = GetFolderPart(dlg.GetPathName());
  CBorderLine& line = m_Rows[static_cast<std::size_t>(row)].line;
  // If the file cannot be opened, nothing is rebuilt or marked as modified. With too many lines
  // the user gets a message, and what was read is still put to use.
  switch (ReadBorderLineFile(dlg.GetPathName(), &line)) {
    case BorderLineFileResult::kCannotOpen: return;
    case BorderLineFileResult::kTooManyLines:
      fw::MessageBox(this, "To much lines", {}, fw::MB_OK);
      break;
    case BorderLineFileResult::kRead: break;
  }
  BuildEnvelopes();
  MarkLayoutModified();
  Invalidate();
}

void CChildWndDataViewFFT::SaveBorderLine() {
  const int row = m_nContextDiagramm;
  if (!GetRow(row)) return;
  // A save dialog that asks before an existing file is overwritten.
  fw::FileDialog dlg(false, "kbl", "*.kbl", fw::OFN_HIDEREADONLY | fw::OFN_OVERWRITEPROMPT,
                     kBorderLineFilter, this);
  dlg.SetInitialDir(LastBorderLineFolder());
  if (dlg.DoModal() != fw::IDOK) return;
  LastBorderLineFolder() = GetFolderPart(dlg.GetPathName());
  if (!WriteBorderLineFile(dlg.GetPathName(), m_Rows[static_cast<std::size_t>(row)].line))
    fw::MessageBox(this, fw::LoadString(IDS_CANT_OPEN_FILE), {}, fw::MB_OK | fw::MB_ICONSTOP);
}

void CChildWndDataViewFFT::DeleteBorderLine() {
  if (!GetRow(m_nContextDiagramm)) return;
  m_Rows[static_cast<std::size_t>(m_nContextDiagramm)].line.count = 0;
  MarkLayoutModified();
  Invalidate();
}

// Opens the editor over the row of the last right click and gives it a copy of the border line.
// The row's own line stays unchanged until the editor reports that it was closed, and
// OnBorderLineClosed then takes the edited line over.
void CChildWndDataViewFFT::EditBorderLine() {
  if (m_pEditor) {
    // One editor at a time: the open one comes to the front and keeps the mouse.
    m_pEditor->BringWindowToTop();
    m_pEditor->SetCapture();
    return;
  }
  CDiagrammFFTPlot* row = GetRow(m_nContextDiagramm);
  double xScale = 0, yScale = 0, yOffset = 0;
  // No scale to map the points with (an empty row or y range): no editor.
  if (!row || !IsCreated() || !EditorScales(m_nContextDiagramm, &xScale, &yScale, &yOffset)) return;
  // Set before the editor is placed, because PlaceBorderLineEditor finds its row through this
  // index.
  m_nEditorRow = m_nContextDiagramm;
  fw::Rect r = row->GetPosition();
  ClientToScreen(&r);
  m_pEditor = std::make_unique<CBorderLineEditor>();
  if (!m_pEditor->CreateOver(this, r)) {
    m_pEditor.reset();
    m_nEditorRow = -1;
    return;
  }
  PlaceBorderLineEditor();
  // An opacity of 160 out of 255, about 63 percent, lets the spectrum show through.
  m_pEditor->SetLayeredWindowAttributes(0, 160, fw::LWA_ALPHA);
  CBorderLine line = m_Rows[static_cast<std::size_t>(m_nEditorRow)].line;
  // A line needs two points to be dragged, so a row without one starts with a flat line from 0 Hz
  // to the end of the axis, at mid-height: 5 for a range of 0 to 10. Channel 0 exists, as
  // EditorScales has already checked.
  if (line.count < 2) {
    const CDiagrammKanal* k = row->GetKanal(0);
    const float m = static_cast<float>((k->GetYMin() + k->GetYMax()) / 2);
    line = CBorderLine();
    line.Add(0.0f, m);
    line.Add(static_cast<float>(m_dFMax), m);
  }
  m_pEditor->SetBorderLine(line);
  m_pEditor->SetUnitText(m_Rows[static_cast<std::size_t>(m_nEditorRow)].unit);
  m_pEditor->Invalidate();
}

// Gives Hz and value units per pixel of row j. With 500 Hz over 250 pixels xScale is 2; with a
// range of 0 to 10 over 100 pixels yScale is 10 / -100 = -0.1, negative because pixels count
// downwards. From the offset 10, pixel row 50 is then 10 - 5 = 5. The outputs are left untouched
// when false is returned.
bool CChildWndDataViewFFT::EditorScales(int j, double* xScale, double* yScale,
                                        double* yOffset) const {
  const CDiagrammFFTPlot* row = GetRow(j);
  if (!row || row->GetKanalCount() == 0) return false;
  const fw::Rect& r = row->GetPosition();
  const CDiagrammKanal* k = row->GetKanal(0);
  const double span = k->GetYMax() - k->GetYMin();
  // Every scale divides by one of these: an editor is never placed with a scale of 0.
  if (r.Width() <= 0 || r.Height() <= 0 || !(m_dFMax > 0) || !std::isfinite(m_dFMax) ||
      !(std::fabs(span) > 0) || !std::isfinite(span))
    return false;
  *xScale = m_dFMax / r.Width();
  *yScale = span / (r.top - r.bottom);
  *yOffset = k->GetYMax();
  return true;
}

bool CChildWndDataViewFFT::PlaceBorderLineEditor() {
  double xScale = 0, yScale = 0, yOffset = 0;
  if (!m_pEditor || !EditorScales(m_nEditorRow, &xScale, &yScale, &yOffset)) return false;
  fw::Rect r = GetRow(m_nEditorRow)->GetPosition();
  ClientToScreen(&r);
  m_pEditor->MoveWindow(r);
  // The offset puts the end of the axis at the right edge, which makes the left edge 0 Hz apart
  // from rounding. Scale and window size are renewed together, so the points stay over the curve.
  m_pEditor->SetScale(xScale, m_dFMax - r.Width() * xScale, yScale, yOffset);
  return true;
}

// Discards what was edited; OnBorderLineClosed fetches the line first when it is to be kept. It
// may be called without an open editor.
void CChildWndDataViewFFT::CloseBorderLineEditor() {
  if (m_pEditor) {
    m_pEditor->DestroyWindow();
    m_pEditor.reset();
  }
  m_nEditorRow = -1;
}

void CChildWndDataViewFFT::OnBorderLineClosed() {
  if (!m_pEditor) return;
  // The line has to be read before the editor is destroyed below, and the envelopes are rebuilt
  // from it afterwards.
  if (m_nEditorRow >= 0 && m_nEditorRow < m_nDiagramme)
    m_Rows[static_cast<std::size_t>(m_nEditorRow)].line = m_pEditor->GetBorderLine();
  CloseBorderLineEditor();
  BuildEnvelopes();
  MarkLayoutModified();
  Invalidate();
}

// ---------------------------------------------------------------------------------------
// Painting

bool CChildWndDataViewFFT::OnEraseBkgnd(fw::Dc* dc) {
  dc->FillSolidRect(GetClientRect(), m_Palette.GetWindowBackColor());
  return true;
}

void CChildWndDataViewFFT::OnPaint() {
  fw::PaintDc dc(this);
  PaintWindow(&dc);
}

// Draws each row into its off-screen picture, from background over curves and border line to
// labels, and copies it to dc with Blit; the axes go directly onto dc. The x axis appears once,
// under the last row, as all rows share it.
void CChildWndDataViewFFT::PaintWindow(fw::Dc* dc) {
  if (m_nDiagramme == 0) return;
  // A row that was arranged before the window existed got no DC, so ArrangeDiagramme is repeated
  // here, and one call serves all rows.
  for (int j = 0; j < m_nDiagramme; ++j)
    if (!GetRow(j)->HasOffscreen()) {
      ArrangeDiagramme();
      break;
    }
  dc->SelectObject(m_Font);
  const double t = m_nFFTPoints * m_dSampleInterval;
  for (int j = 0; j < m_nDiagramme; ++j) {
    CDiagrammFFTPlot* row = GetRow(j);
    row->RecalcXScale();
    row->DrawBackground(dc);
    if (m_bComputed) {
      if (m_nFFTCalc == kCalcAutocorrelation)
        row->SetXLimits(-t / 2, t / 2);
      else
        row->RecalcXScale();
      DrawRowCurves(j, false);
    }
    const CBorderLine& line = m_Rows[static_cast<std::size_t>(j)].line;
    if (m_bMonitor && line.count > 0) row->DrawXYCurve(line.count, line.x, line.y);
    // The y axis comes from the first channel, so a row without channels has none. It gets ten
    // divisions, each with ten small ticks.
    if (const CDiagrammKanal* first = row->GetKanal(0)) {
      const fw::Rect& r = row->GetPosition();
      const double lo = first->GetYMin(), hi = first->GetYMax();
      DrawYAxis(dc, r.left - 4, r.top, r.right, r.bottom, lo, hi, (hi - lo) * 0.1, (hi - lo) * 0.01,
                m_Palette.GetColor(CColorPalette::kLabel), m_Rows[static_cast<std::size_t>(j)].unit,
                true, 4);
    }
    row->DrawLabels(dc);
    row->Blit(dc);
  }
  DrawExceedCounts(dc);
  const fw::Rect& last = GetRow(m_nDiagramme - 1)->GetPosition();
  if (m_nFFTCalc == kCalcAutocorrelation)
    DrawXAxis(dc, last.left - 4, last.top, last.right, last.bottom, -t / 2, t / 2, t * 0.1,
              t * 0.01, "sec", false);
  else
    DrawXAxis(dc, last.left - 4, last.top, last.right, last.bottom, 0.0, m_dFMax, m_dFMax * 0.1,
              m_dFMax * 0.01, "Hz", false);
}

std::string CChildWndDataViewFFT::AxisLabelFormat(double step) {
  if (!(step > 0) || !std::isfinite(step)) return "%g";
  // The power of ten of the step decides the number of decimals: 0.05 gives -2 and "%5.2f", while
  // 20 gives 1 and "%3.0f". The result is itself a format string for one double.
  const int a = static_cast<int>(std::clamp(std::floor(std::log10(step)), -15.0, 30.0));
  return a >= 0 ? FormatC("%%%d.0f", a + 2) : FormatC("%%5.%df", -a);
}

void CChildWndDataViewFFT::DrawYAxis(fw::Dc* dc, int x, int top, int right, int bottom, double low,
                                     double high, double division, double subDivision,
                                     fw::ColorRef color, const std::string& text, bool grid,
                                     unsigned flags) {
  // The DC is shared with the rest of the paint, so mode, colours, alignment and pen are
  // remembered here and put back at the end.
  const int oldMode = dc->SetBkMode(fw::TRANSPARENT);
  const fw::ColorRef oldColor = dc->SetTextColor(color);
  const fw::Pen axisPen(fw::PS_SOLID, 1, color), gridPen(fw::PS_SOLID, 1, fw::RGB(0, 0, 0));
  const fw::Pen oldPen = dc->SelectObject(axisPen);
  const unsigned oldAlign = dc->GetTextAlign();
  if (flags & 4) {
    dc->MoveTo(x, top);
    dc->LineTo(x, bottom);
  }
  std::string prefix;
  int exponent = 0;
  // Labels only for a range and a division that can be drawn; never an endless loop.
  if (high > low && division > 0 && std::isfinite(high - low) && std::isfinite(division) &&
      top != bottom) {
    // Pixel = v * s + o, with s negative because larger values lie higher. For top 10, bottom 110
    // and a range of 0 to 10, s is -10 and o is 110, so the value 5 lands on 60.
    const double s = (top - bottom) / (high - low), o = top - s * high;
    // The 1 percent extra keeps rounding from losing the end label: 0.3 / 0.1 is slightly less
    // than 3 in double and would be cut to 2, while 0.303 / 0.1 gives 3.
    const double first = division * Trunc(low * 1.01 / division);
    const double last = division * Trunc(high * 1.01 / division);
    // The largest label chooses the prefix for all of them, so 5000 is written as 5 with "k". The
    // bounds lie above the round number, which leaves an axis that ends at 1000 without a prefix.
    const double m = std::max(std::fabs(first), std::fabs(last));
    double factor = 1;
    if (m > 1100000) {
      prefix = "M", factor = 1e-6, exponent = 6;
    } else if (m > 1100) {
      prefix = "k", factor = 0.001, exponent = 3;
    } else if (m < 0.0009) {
      prefix = "u", factor = 1000000, exponent = -6;
    } else if (m < 0.9) {
      prefix = "m", factor = 1000, exponent = -3;
    }
    const std::string format = AxisLabelFormat(division * factor);
    // g tells how many divisions fit into two text heights. With a font height of 15 and divisions
    // of 10 pixels it is 3, so every second division gets a label; at 5 pixels it is 6 and every
    // fifth gets one.
    const double g = std::trunc(2.0 * m_nFontHeight / std::fabs(s * division));
    const double step = g > 5 ? 5 * division : g > 1 ? 2 * division : division;
    dc->SetTextAlign(fw::TA_RIGHT | fw::TA_TOP);
    int steps = 0;
    for (double v = first; v <= last * 1.01 && steps < kMaxAxisSteps; v += step, ++steps) {
      const int y = Pixel(std::trunc(v * s + o));
      dc->MoveTo(x, y);
      dc->LineTo(x - 6, y);
      if (grid) {
        dc->SelectObject(gridPen);
        dc->MoveTo(x, y);
        dc->LineTo(right, y);
        dc->SelectObject(axisPen);
      }
      dc->TextOut(x - 6, y - 6, FormatC(format.c_str(), v * factor));
    }
    // Small ticks are left out when they would stand 3 pixels apart or less.
    if (subDivision > 0 && std::fabs(subDivision * s) > 3) {
      const double from = subDivision * Trunc(low * 1.01 / subDivision);
      const double to = subDivision * Trunc(high * 1.01 / subDivision);
      steps = 0;
      for (double v = from; v <= to && steps < 10 * kMaxAxisSteps; v += subDivision, ++steps) {
        const int y = Pixel(std::trunc(v * s + o));
        dc->MoveTo(x, y);
        dc->LineTo(x - 3, y);
      }
    }
  }
  dc->SetTextAlign(fw::TA_LEFT | fw::TA_TOP);
  // Without a unit a prefix letter would stand alone, so the factor is written as *10 with a
  // raised exponent, as for an autocorrelation.
  if (text.empty() && exponent != 0) {
    dc->TextOut(8, top, "*10");
    dc->TextOut(24, top - 8, FormatC("%d", exponent));
  } else {
    const std::string all = prefix + text;
    const std::size_t rms = all.find("rms");
    if (rms == std::string::npos) {
      dc->TextOut(8, top, all);
    } else {
      // The unit is split around "rms", so that these letters can be set smaller and 8 pixels
      // lower, like an index. Each part starts where the measured width of the one before it ends.
      const std::string before = all.substr(0, rms), after = all.substr(rms + 3);
      dc->TextOut(8, top, before);
      int xNext = 8 + dc->GetTextExtent(before).cx;
      fw::Font small;
      small.CreatePointFont(60, "Arial", dc);
      const fw::Font oldFont = dc->SelectObject(small);
      dc->TextOut(xNext, top + 8, "rms");
      xNext += dc->GetTextExtent("rms").cx;
      // The normal font comes back before the rest of the unit, such as "/Hz", is drawn.
      dc->SelectObject(oldFont);
      dc->TextOut(xNext, top, after);
    }
  }
  dc->SetTextAlign(oldAlign);
  dc->SelectObject(oldPen);
  dc->SetTextColor(oldColor);
  dc->SetBkMode(oldMode);
}

// Draws the axis 2 pixels below the row, with labels under it. Pixels grow to the right here, so s
// is positive, and o places the maximum at the right edge: for 0 to 500 between pixels 100 and
// 600, 250 falls on 350.
void CChildWndDataViewFFT::DrawXAxis(fw::Dc* dc, int left, int top, int right, int bottom,
                                     double minimum, double maximum, double division,
                                     double subDivision, const std::string& text, bool grid) {
  const int oldMode = dc->SetBkMode(fw::TRANSPARENT);
  const fw::ColorRef oldColor = dc->SetTextColor(fw::RGB(0, 0, 0));
  const fw::Font oldFont = dc->SelectObject(m_Font);
  const fw::Pen oldPen = dc->SelectObject(fw::Pen(fw::PS_SOLID, 1, fw::RGB(0, 0, 0)));
  const unsigned oldAlign = dc->GetTextAlign();
  dc->MoveTo(left, bottom + 2);
  dc->LineTo(right, bottom + 2);
  std::string prefix;
  if (maximum > minimum && division > 0 && std::isfinite(maximum - minimum) &&
      std::isfinite(division)) {
    const double s = (right - left) / (maximum - minimum), o = right - s * maximum;
    // Products of the division carry binary rounding errors, and cutting to four decimals keeps
    // them out of the labels and the end test.
    const double first = RoundTo4Decimals(division * Trunc(minimum / division));
    const double last = RoundTo4Decimals(division * Trunc(maximum / division));
    double factor = 1;
    if (maximum >= 1000)
      prefix = "k", factor = 0.001;
    else if (maximum <= 0.1)
      prefix = "m", factor = 1000;
    const std::string format = AxisLabelFormat(division * factor);
    dc->SetTextAlign(fw::TA_CENTER | fw::TA_TOP);
    int steps = 0;
    for (double v = first; v <= last * 1.01 && steps < kMaxAxisSteps; ++steps) {
      const int px = Pixel(std::trunc(v * s + o));
      dc->MoveTo(px, bottom + 2);
      dc->LineTo(px, bottom + 8);
      if (grid) {
        dc->MoveTo(px, bottom);
        dc->LineTo(px, top);
      }
      dc->TextOut(px, bottom + 8, FormatC(format.c_str(), v * factor));
      // Rounded at every step, so errors do not add up along the axis. A division such as 0.00004
      // rounds to 0 when added to 0, v would stand still, and the test below ends the loop.
      const double next = RoundTo4Decimals(v + division);
      if (!(next > v)) break;  // a division below the rounding: no further label
      v = next;
    }
    if (subDivision > 0 && subDivision * s > 3) {
      steps = 0;
      // Starts at the first multiple of the small division inside the range: from -0.45 with 0.1
      // that is -0.4.
      for (double v = std::ceil(minimum / subDivision) * subDivision;
           v <= std::floor(maximum / subDivision) * subDivision && steps < 10 * kMaxAxisSteps;
           v += subDivision, ++steps) {
        const int px = Pixel(std::trunc(v * s + o));
        dc->MoveTo(px, bottom + 2);
        dc->LineTo(px, bottom + 5);
      }
    }
  }
  dc->SetTextAlign(fw::TA_CENTER | fw::TA_TOP);
  dc->TextOut((left + right) / 2, bottom + 24, prefix + text);
  dc->SetTextAlign(oldAlign);
  dc->SelectObject(oldPen);
  dc->SelectObject(oldFont);
  dc->SetTextColor(oldColor);
  dc->SetBkMode(oldMode);
}

// Writes each valid trace's label and count into the strip to the right of its row, one line of 15
// pixels per channel. The text has an opaque background in the window colour, so a new number
// covers the old one.
void CChildWndDataViewFFT::DrawExceedCounts(fw::Dc* dc) {
  const fw::Font oldFont = dc->SelectObject(m_Font);
  const unsigned oldAlign = dc->SetTextAlign(fw::TA_LEFT | fw::TA_TOP);
  const fw::ColorRef oldBk = dc->SetBkColor(m_Palette.GetWindowBackColor());
  const fw::ColorRef oldColor = dc->GetTextColor();
  int t = 0;
  for (int j = 0; j < m_nDiagramme; ++j) {
    CDiagrammFFTPlot* row = GetRow(j);
    const fw::Rect& r = row->GetPosition();
    for (int k = 0; k < row->GetKanalCount(); ++k, ++t) {
      // An invalid trace is skipped but still counted by t, which has to match the numbering of
      // TraceRecord.
      if (!IsTraceValid(t)) continue;
      const int x = r.right + 8, y = r.top + 15 * k;
      dc->SetTextColor(m_Palette.GetColor(row->GetKanal(k)->GetColorIndex()));
      dc->TextOut(x, y, row->GetKanalLabel(k));
      dc->TextOut(x + 60, y, FormatC("%d", m_Traces[static_cast<std::size_t>(t)].exceed));
    }
  }
  dc->SetTextColor(oldColor);
  dc->SetBkColor(oldBk);
  dc->SetTextAlign(oldAlign);
  dc->SelectObject(oldFont);
}

// Draws an arrow at the insertion height, with a bracket above it for the row before and one below
// it for the row after. The first position has no row above and the last none below, so that
// bracket is missing. The same call with the same point and position removes the drawing again.
void CChildWndDataViewFFT::DrawInsertMarker(fw::Dc* dc, fw::Point point, int p) {
  const int y = InsertMarkerY(p);
  const int x = point.x;
  const int oldRop = dc->SetROP2(fw::R2_NOTXORPEN);
  dc->MoveTo(x, y);
  dc->LineTo(x + 10, y);
  dc->LineTo(x + 5, y - 2);
  dc->MoveTo(x + 10, y);
  dc->LineTo(x + 5, y + 2);
  if (p != 0) {
    dc->MoveTo(x, y - 7);
    dc->LineTo(x, y - 3);
    dc->LineTo(x + 20, y - 3);
    dc->LineTo(x + 20, y - 7);
  }
  if (p != m_nDiagramme) {
    dc->MoveTo(x, y + 7);
    dc->LineTo(x, y + 3);
    dc->LineTo(x + 20, y + 3);
    dc->LineTo(x + 20, y + 7);
  }
  dc->SetROP2(oldRop);
}

unsigned CChildWndDataViewFFT::OnDragOver(const fw::DataObject& data, unsigned keyState,
                                          fw::Point point) {
  const unsigned effect = CChildWndDataView::OnDragOver(data, keyState, point);
  const int p = InsertPosition(point);
  // No marker when the drop is refused, or when the point lies on a row, where the channel joins
  // that row.
  if (effect == fw::DROPEFFECT_NONE || p < 0 || !IsCreated()) return effect;
  // Drawn twice with not-XOR, 100 ms apart: it flashes and leaves nothing behind.
  {
    fw::ClientDc dc(this);
    DrawInsertMarker(&dc, point, p);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  fw::ClientDc dc(this);
  DrawInsertMarker(&dc, point, p);
  return effect;
}

void CChildWndDataViewFFT::OnSize(unsigned type, int cx, int cy) {
  // The editor is a pop-up in screen coordinates and does not move with its row, so it is placed
  // again, after the rows have their new positions.
  CChildWndDataView::OnSize(type, cx, cy);
  ArrangeDiagramme();
  PlaceBorderLineEditor();
  Invalidate();
}

void CChildWndDataViewFFT::OnMove(int x, int y) {
  CChildWndDataView::OnMove(x, y);
  ArrangeDiagramme();
  PlaceBorderLineEditor();
}

// ---------------------------------------------------------------------------------------
// Mouse

void CChildWndDataViewFFT::OnMouseMove(unsigned flags, fw::Point pt) {
  if (m_bBoundaryDrag && (flags & fw::MK_LBUTTON)) {
    // The first call wipes the line at the old x, which works only while m_nDiagLeftXpos still has
    // the value it was drawn with. The new position is held to the same range as the one read from
    // a layout.
    DrawDragLine(m_nDiagLeftXpos, m_BoundaryPen);
    m_nDiagLeftXpos = std::clamp(pt.x, -32768, 32767);
    DrawDragLine(m_nDiagLeftXpos, m_BoundaryPen);
    ArrangeDiagramme();
    Invalidate();
  }
  bool legend = false;
  for (int i = 0; i < m_nDiagramme && !legend; ++i) legend = GetRow(i)->HitTestLegend(pt) >= 0;
  int cursor = fw::IDC_ARROW;
  if (std::abs(pt.x - m_nDiagLeftXpos) < 2) cursor = fw::IDC_SIZEWE;
  // A legend under the pointer takes precedence over the boundary.
  if (legend) cursor = fw::IDC_HAND;
  fw::SetCursor(fw::LoadCursor(cursor));
}

void CChildWndDataViewFFT::OnLButtonDown(unsigned, fw::Point pt) {
  if (std::abs(pt.x - m_nDiagLeftXpos) < 3) {
    m_bBoundaryDrag = true;
    // With the mouse captured, the button's release reaches this window even when the pointer has
    // left it, so the drag can end.
    SetCapture();
    DrawDragLine(m_nDiagLeftXpos, m_BoundaryPen);
    MarkLayoutModified();
  }
}

void CChildWndDataViewFFT::OnLButtonUp(unsigned, fw::Point pt) {
  if (m_bBoundaryDrag) {
    m_bBoundaryDrag = false;
    ReleaseCapture();
    // Repaints with erase, which also removes the last drag line.
    RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_ERASE | fw::RDW_UPDATENOW);
    return;
  }
  EditYRange(HitTestDiagramm(pt));
}

void CChildWndDataViewFFT::OnRButtonDown(unsigned, fw::Point pt) {
  const int hit = HitTestDiagramm(pt);
  // Remembered before the menu opens, since the menu's commands and their update handlers read it.
  // A click beside the rows stores -1 and brings up the general menu.
  m_nContextDiagramm = hit;
  fw::Menu menu;
  if (!menu.LoadMenu(hit >= 0 ? IDR_POPUP_VIEWFFTDIAG : IDR_SYNCHRON)) return;
  fw::Point screen = pt;
  ClientToScreen(&screen);
  if (fw::Menu* popup = menu.GetSubMenu(0))
    popup->TrackPopupMenu(fw::TPM_LEFTALIGN | fw::TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

// ---------------------------------------------------------------------------------------
// Layout block

bool CChildWndDataViewFFT::StoreLoad(TextArchive& ar, bool store) {
  if (store) {
    WritePlacement(ar);
    WriteSettingInt(ar, "DiagLeftXpos:", m_nDiagLeftXpos);
    WriteSettingInt(ar, "FFTCalc:", m_nFFTCalc);
    WriteSettingInt(ar, "FFTPoints:", m_nFFTPoints);
    WriteSettingInt(ar, "FFTWindow:", m_nFFTWindow);
    WriteSettingInt(ar, "Monitor:", m_bMonitor ? 1 : 0);
    WriteSettingInt(ar, "SignalWidth:", m_nSignalWidth);
    WriteSetting(ar, "Title:", m_strName);
    // The end of the axis is stored so that a window whose channels are not in the list can still
    // show it after loading.
    WriteLine(ar, FormatC("FMax:%.12g", m_dFMax));
    WritePaletteLine(ar);
    for (int i = 0; i < m_nDiagramme; ++i) {
      WriteLine(ar, FormatC("Diagramm:%d", i));
      GetRow(i)->StoreLoad(ar, true);
      if (m_Rows[static_cast<std::size_t>(i)].line.count > 0)
        m_Rows[static_cast<std::size_t>(i)].line.StoreLoad(ar, true);
    }
    WriteEnd(ar);
    return true;
  }
  // The editor's row index would no longer be reliable once rows are read, so an open editor is
  // closed without taking its line.
  CloseBorderLineEditor();
  bool rowKept = false;  // the row read last has a place in the window
  std::string line;
  while (ar.ReadString(line)) {
    std::string_view value;
    if (IsEndLine(line)) break;
    if (MatchKey(line, "WindowPlc:", &value)) {
      ReadPlacement(value);
    } else if (MatchKey(line, "DiagLeftXpos:", &value)) {
      m_nDiagLeftXpos = std::clamp(AtoiC(value), -32768, 32767);
    } else if (MatchKey(line, "Title:", &value)) {
      m_strName = StripControlChars(value);
    } else if (MatchKey(line, "SignalWidth:", &value)) {
      m_nSignalWidth = std::clamp(AtoiC(value), 1, 99);
    } else if (MatchKey(line, "FFTPoints:", &value)) {
      const int points = AtoiC(value);
      // Set directly and not through SetFFTPoints: the buffers keep their old size until Reset
      // below runs SetupTraces, and nothing computes in between. A count that is not allowed falls
      // back to the default.
      m_nFFTPoints = IsValidPoints(points) ? points : kDefaultPoints;
    } else if (MatchKey(line, "FFTCalc:", &value)) {
      const int calc = AtoiC(value);
      m_nFFTCalc = calc >= 0 && calc <= 3 ? calc : kCalcFFT;
    } else if (MatchKey(line, "FFTWindow:", &value)) {
      const int window = AtoiC(value);
      m_nFFTWindow = window >= 0 && window < kFftWindowCount ? window : 0;
    } else if (MatchKey(line, "Monitor:", &value)) {
      m_bMonitor = AtoiC(value) != 0;
    } else if (MatchKey(line, "FMax:", &value)) {
      const double fmax = AtofC(value);
      if (fmax > 0 && std::isfinite(fmax)) m_dFMax = fmax;
    } else if (MatchKey(line, "Palette:", &value)) {
      ReadPaletteLine(value);
    } else if (MatchKey(line, "Diagramm:")) {
      const int p = InsertRow(m_nDiagramme);
      rowKept = p >= 0;
      if (!rowKept) {
        // More rows than the window holds: the block is read and dropped.
        CDiagrammFFTPlot spare;
        // The block still has to be read to its end, or the loop would take its lines for settings
        // of the window.
        spare.StoreLoad(ar, false);
        continue;
      }
      CDiagrammFFTPlot* row = GetRow(p);
      row->StoreLoad(ar, false);
      // Records past the 16th trace of the window are read and dropped.
      const int over = GetTraceCount() - kMaxTraces;
      for (int i = 0; i < over; ++i) row->RemoveKanal(row->GetKanalCount() - 1);
      row->SetPalette(&m_Palette);
    } else if (MatchKey(line, "Bl:")) {
      // A border line belongs to the row read last; before any row, or after one that was
      // dropped, it is read and dropped.
      CBorderLine read;
      read.StoreLoad(ar, false);
      if (rowKept && m_nDiagramme > 0)
        m_Rows[static_cast<std::size_t>(m_nDiagramme - 1)].line = read;
    }
  }
  SetBackgroundColor(m_Palette.GetWindowBackColor());
  ApplyTitle();
  // A stored index is a hint only: each record finds its channel in the list as it is now.
  if (!g_KanalListe.IsEmpty()) ResolveKanaele();
  // Runs after the channels are resolved: it gives the rows their positions and the traces buffers
  // for the point count just read, and sets the exceed counts to 0.
  Reset();
  BuildEnvelopes();  // with the frequency step of the traces just set up
  SyncToolBar();
  if (IsCreated()) Invalidate();
  return true;
}

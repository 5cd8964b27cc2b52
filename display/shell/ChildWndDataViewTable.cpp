/*
 * Keeps a table of channels with one row per channel, feeds it from the cycle snapshot and draws
 * it so that only changed cells are touched. Values come through TakeValues, which reads each
 * channel once per cycle and marks how many samples still fall into the dead time. Drawing goes
 * through DrawRow, either for all rows from OnPaint or for one from RedrawRow, and PaintRow
 * compares the cell texts with those last drawn. Painting also records the row tops that hit
 * testing and single-row drawing rely on. Row height follows the font, and the column boundaries
 * are shared by drawing, dragging and the layout text.
 */
#include "ChildWndDataViewTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "CommonDialogs.h"
#include "Cursor.h"
#include "Dc.h"
#include "DataWindowIds.h"
#include "KanalInfo.h"
#include "Menu.h"
#include "SettingsForm.h"
#include "SkorvaIds.h"
#include "TextUtil.h"

// The row commands act on m_nSelected, which the right click that opens the menu sets; -1 greys
// them out.
CChildWndDataViewTable::CChildWndDataViewTable() {
  MapCommand(ID_TABLE_DELETE, [this] { DeleteRow(m_nSelected); });
  const auto selected = [this](fw::CmdUI* ui) { ui->Enable(m_nSelected >= 0); };
  MapUpdateCommandUI(ID_TABLE_DELETE, selected);
  MapCommand(ID_TABLE_FONT, [this] { OnFont(); });
  MapCommand(ID_TABLE_PROPERTIES, [this] { OnGeneralProperties(); });
  MapCommand(ID_TABLE_KANAL_PROPERTIES, [this] {
    // LoadTable replaces the rows without touching the selection, so the upper bound is tested
    // here too.
    if (m_nSelected >= 0 && m_nSelected < GetRowCount()) OnKanalProperties();
  });
  MapUpdateCommandUI(ID_TABLE_KANAL_PROPERTIES, selected);
}

CChildWndDataViewTable::~CChildWndDataViewTable() = default;

// ---------------------------------------------------------------------------------------
// Rows

bool CChildWndDataViewTable::MakeRow(int kanal, CLogKanal* row) const {
  // The row is built aside and copied at the end, so a refused channel leaves *row untouched. A
  // number that is not in the list still gives a row, holding little more than that number.
  CLogKanal r;
  r.m_nKanalnr = kanal;
  if (const CKanalInfo* k = g_KanalListe.Find(kanal)) {
    if (k->IsDigitalBit()) return false;
    r.m_strTitle = k->GetName();
    r.SetMnr(k->GetMnr());
    r.SetPChan(k->GetPChan());
    r.m_dRangeMin = k->GetRangeMin();
    r.m_dRangeMax = k->GetRangeMax();
    r.SetFormatWidth(8);
    r.SetPrecision(2);
  }
  r.m_bExceeded = false;
  *row = r;
  return true;
}

void CChildWndDataViewTable::DeleteRow(int i) {
  if (i < 0 || i >= GetRowCount()) return;
  m_Rows.erase(m_Rows.begin() + i);
  // The rows behind i have moved up, so a kept index would name a different channel.
  m_nSelected = -1;
  MarkLayoutModified();
  Invalidate();
}

void CChildWndDataViewTable::ResolveKanaele() {
  for (CLogKanal& r : m_Rows) r.ResolveKanal();
}

void CChildWndDataViewTable::SetTotZeit(float seconds) {
  // NaN and infinity become 2 s, as a clamp alone would let NaN through; 12.5 becomes 10.
  m_fTotZeit = std::isfinite(seconds) ? std::clamp(seconds, 0.0f, 10.0f) : 2.0f;
}

// ---------------------------------------------------------------------------------------
// Reading after the dead time

namespace {

// This row is the clock of the whole table: its channel gives the sample interval, and its values
// advance m_nSampleCounter.
int FirstValidRow(const std::vector<CLogKanal>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (g_KanalListe.Find(rows[i].m_nKanalnr)) return static_cast<int>(i);
  return -1;
}

// The dead time in samples of that row's channel; 0 without a usable interval.
std::int64_t DeadSamples(const std::vector<CLogKanal>& rows, float totZeit) {
  const int f = FirstValidRow(rows);
  if (f < 0) return 0;
  // The index is known to be in the list here, because FirstValidRow has just found it.
  const double interval = g_KanalListe[rows[static_cast<std::size_t>(f)].m_nKanalnr].GetClkRate();
  if (!(interval > 0) || !(totZeit > 0)) return 0;
  // 2.0 / 0.001 is 1999.9999999999998 in doubles: a hair more keeps whole quotients whole.
  const double q = totZeit / interval;
  // Rounds down to whole samples: 0.5 s at an interval of 0.2 s gives 2.5, hence 2. The cap at
  // 1e15 keeps the conversion to an integer defined when the interval is tiny.
  return static_cast<std::int64_t>(std::floor(std::min(q + 1e-9 * std::max(1.0, q), 1e15)));
}

}  // namespace

bool CChildWndDataViewTable::IsDeadTimeOver() const {
  const std::int64_t dead = DeadSamples(m_Rows, m_fTotZeit);
  // No dead time counts as over at once, even before the first sample. With 2000 dead samples the
  // counter must reach 2001, so that at least one sample lies behind them.
  return dead == 0 || m_nSampleCounter > dead;
}

// Gives row i its new values of this cycle; those from *first on lie behind the dead time, and
// *first equal to *count means none do. When it returns false the outputs are not set. For a bit
// row the pointer leads into m_fMasked, which the next bit row overwrites.
bool CChildWndDataViewTable::TakeValues(int i, const float** values, int* count, int* first) {
  const CLogKanal& row = m_Rows[static_cast<std::size_t>(i)];
  const CKanalInfo* k = g_KanalListe.Find(row.m_nKanalnr);
  if (!k) return false;
  // Rows of one channel share the cycle's values: the first takes them from the reader.
  const unsigned cycle = GetCycleSnapshot().GetCycle();
  // A new cycle drops the whole cache, so no pointer from an earlier cycle is handed out.
  if (cycle != m_nTakenCycle) {
    m_Taken.clear();
    m_nTakenCycle = cycle;
  }
  auto taken = m_Taken.find(row.m_nKanalnr);
  if (taken == m_Taken.end()) {
    CSnapshotReader& reader = GetReader();
    int waiting = 0;
    const float* p = reader.PeekChan(row.m_nKanalnr, &waiting);
    // At most kMaxReadValues are taken at once; what exceeds that is not consumed.
    waiting = p ? std::min(waiting, kMaxReadValues) : 0;
    if (waiting > 0) reader.Consume(row.m_nKanalnr, waiting);
    // An empty result is stored as well, so a second row of the channel gets the same answer
    // within the cycle.
    taken = m_Taken.emplace(row.m_nKanalnr, std::make_pair(p, waiting)).first;
  }
  const float* v = taken->second.first;
  int n = taken->second.second;
  if (!v || n <= 0) return false;
  if (const int mask = k->GetBitMask()) {
    // A bit row (read from a layout) shows its bit, not the digital channel's word.
    m_fMasked.resize(static_cast<std::size_t>(n));
    // A word of 5 with mask 4 gives 1, with mask 2 it gives 0.
    for (int j = 0; j < n; ++j)
      m_fMasked[static_cast<std::size_t>(j)] = (static_cast<long long>(v[j]) & mask) ? 1.0f : 0.0f;
    v = m_fMasked.data();
  }
  // Only one row may advance the counter, or the dead time would run faster the more rows there
  // are. The rows below see the counter already advanced, so they have to be taken after this one,
  // and they use a block either whole or not at all.
  if (i == FirstValidRow(m_Rows)) {
    const std::int64_t before = m_nSampleCounter;
    m_nSampleCounter += n;
    // With 2000 dead samples, 1500 counted before and 800 new ones, the first 500 are skipped.
    // Once the dead time is over the difference is negative and the clamp gives 0.
    const std::int64_t dead = DeadSamples(m_Rows, m_fTotZeit);
    *first = static_cast<int>(std::clamp<std::int64_t>(dead - before, 0, n));
  } else {
    *first = IsDeadTimeOver() ? 0 : n;
  }
  *values = v;
  *count = n;
  return true;
}

// ---------------------------------------------------------------------------------------
// Drawing

void CChildWndDataViewTable::EnsureFont() {
  // A font from the layout or the dialog stays; the default is made only when there is none.
  // Drawing dereferences m_pWindowFont, so this has to run first.
  if (m_pWindowFont) return;
  fw::LogFont lf;
  lf.lfHeight = 20;
  lf.lfWeight = fw::FW_NORMAL;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Arial");
  m_pWindowFont = std::make_unique<CFontInfo>(lf);
  m_nRowHeight = 20;
}

// The text is white and drawn transparently, so the header needs a darker ground before this call.
// The line at the right closes the cell.
void CChildWndDataViewTable::DrawHeaderCell(fw::Dc* dc, int left, int right,
                                            const std::string& text) {
  fw::Rect cell(left, 0, right, m_nRowHeight);
  dc->SetTextColor(fw::RGB(255, 255, 255));
  dc->DrawText(text, &cell, fw::DT_CENTER | fw::DT_SINGLELINE | fw::DT_VCENTER);
  dc->MoveTo(right, 0);
  dc->LineTo(right, m_nRowHeight);
}

// Column c lies between boundaries c and c + 1, so the last usable column is two less than the
// number of boundaries.
fw::Rect CChildWndDataViewTable::CellRect(int c, int top) const {
  c = std::clamp(c, 0, kMaxBoundaries - 2);
  return fw::Rect(m_nColumnX[static_cast<std::size_t>(c)], top,
                  m_nColumnX[static_cast<std::size_t>(c + 1)], top + m_nRowHeight);
}

void CChildWndDataViewTable::RememberRowPosition(int i, int top) {
  // After a change in the number of rows the old tops belong to other rows, so all are forgotten.
  if (m_nRowTop.size() != m_Rows.size()) m_nRowTop.assign(m_Rows.size(), -1);
  m_nRowTop[static_cast<std::size_t>(i)] = top;
  m_rcCell.bottom = std::max(m_rcCell.bottom, top + m_nRowHeight);
}

void CChildWndDataViewTable::RedrawRow(int i) {
  if (!IsCreated()) return;
  EnsureFont();
  fw::ClientDc dc(this);
  dc.SelectObject(*m_pWindowFont);
  dc.SetBkMode(fw::TRANSPARENT);
  // A row drawn on its own takes the place it had in the last drawing.
  m_nRowsDrawn = 0;
  // Rows that were not drawn do not count: with tops 20, -1 and 40, row 2 is drawn with a count of
  // 1, just as in a full painting.
  for (int j = 0; j < i; ++j)
    if (j < static_cast<int>(m_nRowTop.size()) && m_nRowTop[static_cast<std::size_t>(j)] >= 0)
      ++m_nRowsDrawn;
  DrawRow(&dc, i);
}

bool CChildWndDataViewTable::Touches(const fw::Rect* only, const fw::Rect& r) {
  // No rectangle means the whole row is wanted. The comparisons are strict, so two cells sharing
  // just an edge do not touch.
  return !only || (r.left < only->right && only->left < r.right && r.top < only->bottom &&
                   only->top < r.bottom);
}

// Draws row i through the callback, whole or one changed cell at a time. The texts in cells are
// swapped into the memory of what is shown, so the caller gets the former ones back and must not
// use them as current.
void CChildWndDataViewTable::PaintRow(fw::Dc* dc, int i, int top, fw::ColorRef back,
                                      std::vector<std::string>& cells,
                                      const std::function<void(const fw::Rect* only)>& draw) {
  const fw::LogFont& font = m_pWindowFont->GetLogFont();
  if (m_bPainting || m_nShownColumnX != m_nColumnX || m_nShownRowHeight != m_nRowHeight ||
      !(m_ShownFont == font)) {
    // Everything is drawn afresh: nothing drawn before tells what is on the window.
    m_Shown.clear();
    m_nShownColumnX = m_nColumnX;
    m_nShownRowHeight = m_nRowHeight;
    m_ShownFont = font;
  }
  if (m_Shown.size() < m_Rows.size()) m_Shown.resize(m_Rows.size());
  ShownRow& shown = m_Shown[static_cast<std::size_t>(i)];
  // Comparing texts makes sense only while the row keeps its place, background and number of
  // cells; otherwise it is drawn whole.
  if (m_bPainting || shown.top != top || shown.back != back || shown.cells.size() != cells.size()) {
    draw(nullptr);
  } else {
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (shown.cells[c] == cells[c]) continue;
      const fw::Rect cell = CellRect(static_cast<int>(c), top);
      // The new text of a column without width is still remembered below; widening the column
      // changes m_nColumnX and so forces a full drawing.
      if (cell.Width() <= 0) continue;
      // Under the clip the row's parts in the cell are drawn in their order, so the cell
      // gets the pixels a whole drawing would give it.
      dc->SaveDC();
      dc->IntersectClipRect(cell);
      draw(&cell);
      // Without restoring, the next cell would be intersected with this one and nothing of it
      // would appear.
      dc->RestoreDC(-1);
    }
  }
  shown.top = top;
  shown.back = back;
  shown.cells.swap(cells);
}

int CChildWndDataViewTable::RowAt(fw::Point pt) const {
  // After a deletion and before the next painting the two vectors can differ in length, so both
  // limit the search.
  for (std::size_t i = 0; i < m_nRowTop.size() && i < m_Rows.size(); ++i) {
    const int top = m_nRowTop[i];
    if (top >= 0 && pt.y >= top && pt.y < top + m_nRowHeight) return static_cast<int>(i);
  }
  return -1;
}

bool CChildWndDataViewTable::OnEraseBkgnd(fw::Dc* dc) {
  dc->FillSolidRect(GetClientRect(), fw::RGB(255, 255, 255));
  return true;
}

void CChildWndDataViewTable::OnPaint() {
  fw::PaintDc dc(this);
  EnsureFont();
  dc.SelectObject(*m_pWindowFont);
  dc.SetBkMode(fw::TRANSPARENT);
  // Rows that are not drawn this time keep -1, and RowAt then cannot hit them.
  m_nRowTop.assign(m_Rows.size(), -1);
  // Starts with the header alone; each remembered row extends the bottom, which limits where
  // OnMouseMove looks for boundaries.
  m_rcCell = fw::Rect(0, 0, 2000, m_nRowHeight);
  DrawHeader(&dc);
  m_nRowsDrawn = 0;
  // While this is set PaintRow draws rows whole, since the background has to be filled again.
  m_bPainting = true;
  for (int i = 0; i < GetRowCount(); ++i) DrawRow(&dc, i);
  m_bPainting = false;
  if (m_nRowsDrawn == 0 && ShowsAutoHint()) {
    dc.SetTextColor(fw::RGB(0, 0, 0));
    dc.TextOut(0, 2 * m_nRowHeight, "Auto.");
  }
  UpdateScrollBar();
}

void CChildWndDataViewTable::UpdateScrollBar() {
  fw::ScrollInfo si;
  si.fMask = fw::SIF_RANGE | fw::SIF_PAGE | fw::SIF_POS;
  si.nMin = 0;
  si.nMax = GetRowCount();
  // The scroll bar counts rows, not pixels: a client height of 190 with rows of 20 gives a page of
  // 9. A window lower than one row still has a page of 1.
  si.nPage = static_cast<unsigned>(std::max(1, GetClientRect().Height() / m_nRowHeight));
  si.nPos = m_nScrollPos;
  // The position is taken back from the scroll bar, which may have limited it to the new range and
  // page.
  m_nScrollPos = SetScrollInfo(fw::SB_VERT, si);
}

void CChildWndDataViewTable::OnSize(unsigned type, int cx, int cy) {
  CChildWndDataView::OnSize(type, cx, cy);
  if (IsCreated()) UpdateScrollBar();
}

void CChildWndDataViewTable::OnVScroll(unsigned code, unsigned pos, fw::Wnd*) {
  const int page = std::max(1, GetClientRect().Height() / m_nRowHeight);
  int p = m_nScrollPos;
  switch (code) {
    case fw::SB_LINEUP: --p; break;
    case fw::SB_LINEDOWN: ++p; break;
    case fw::SB_PAGEUP: p -= page; break;
    case fw::SB_PAGEDOWN: p += page; break;
    case fw::SB_TOP: p = 0; break;
    case fw::SB_BOTTOM: p = GetRowCount(); break;
    case fw::SB_THUMBTRACK: p = static_cast<int>(pos); break;
    // Only stores the position; any repaint still pending is done when scrolling ends.
    case fw::SB_THUMBPOSITION:
      m_nScrollPos = std::clamp(static_cast<int>(pos), 0, GetRowCount());
      return;
    case fw::SB_ENDSCROLL:
      if (m_bRepaintPending) {
        m_bRepaintPending = false;
        RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_ERASE | fw::RDW_UPDATENOW);
      }
      return;
    default: return;
  }
  // Every step is limited to the rows there are, so the cases above need no checks of their own.
  m_nScrollPos = std::clamp(p, 0, GetRowCount());
  m_bRepaintPending = true;
  Invalidate();
}

// ---------------------------------------------------------------------------------------
// Column boundaries, selection, font

void CChildWndDataViewTable::OnMouseMove(unsigned flags, fw::Point pt) {
  if (m_nDragged > 0 && (flags & fw::MK_LBUTTON)) {
    // The boundary and every one to its right move with the mouse.
    const int dx = pt.x - m_nDragX;
    // With boundaries 0, 80, 160 and 240, dragging the second by 10 gives 0, 90, 170 and 250: one
    // column grows and the others keep their width.
    for (int k = m_nDragged; k < kMaxBoundaries; ++k)
      m_nColumnX[static_cast<std::size_t>(k)] =
          std::clamp(m_nColumnX[static_cast<std::size_t>(k)] + dx, 0, 32767);
    // The next move is measured from here; otherwise the distance already applied would be added
    // again.
    m_nDragX = pt.x;
    MarkLayoutModified();
    Invalidate();
    fw::SetCursor(fw::LoadCursor(fw::IDC_SIZEWE));
    return;
  }
  // OnLButtonDown has no hit test of its own and relies on the boundary found here. A boundary at
  // 80 is gripped from 79 to 81.
  m_nHover = -1;
  if (pt.y < m_rcCell.bottom && GetRowCount() > 1)
    for (int k = 0; k <= m_nVisibleColumns && k < kMaxBoundaries && m_nHover < 0; ++k)
      if (m_nColumnX[static_cast<std::size_t>(k)] - 2 < pt.x &&
          pt.x < m_nColumnX[static_cast<std::size_t>(k)] + 2)
        m_nHover = k;
  fw::SetCursor(fw::LoadCursor(m_nHover >= 0 ? fw::IDC_SIZEWE : fw::IDC_ARROW));
}

void CChildWndDataViewTable::OnLButtonDown(unsigned, fw::Point pt) {
  // -1 means no boundary under the mouse, and boundary 0 is the left edge of the table, which
  // stays put.
  if (m_nHover <= 0) return;
  m_nDragged = m_nHover;
  m_nDragX = pt.x;
  // With the capture, moves and the button release still arrive when the mouse leaves the window.
  SetCapture();
}

void CChildWndDataViewTable::OnLButtonUp(unsigned, fw::Point) {
  if (m_nDragged > 0) ReleaseCapture();
  m_nDragged = -1;
}

void CChildWndDataViewTable::OnRButtonDown(unsigned, fw::Point pt) {
  m_nSelected = RowAt(pt);
  fw::Menu menu;
  if (!menu.LoadMenu(IDR_POPUP_VIEWMINMAX)) return;
  fw::Point screen = pt;
  // The menu is placed in screen coordinates, while the click comes in client coordinates.
  ClientToScreen(&screen);
  if (fw::Menu* popup = menu.GetSubMenu(0))
    popup->TrackPopupMenu(fw::TPM_LEFTALIGN | fw::TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

void CChildWndDataViewTable::OnFont() {
  EnsureFont();
  fw::FontDialog dlg(&m_pWindowFont->GetLogFont(), fw::CF_SCREENFONTS | fw::CF_INITTOLOGFONTSTRUCT,
                     nullptr, this);
  if (dlg.DoModal() != fw::IDOK) return;
  fw::LogFont lf = dlg.GetLogFont();
  // A font height may be negative, as -16 for a character height of 16, but the row height must be
  // positive: the scroll code divides by it.
  lf.lfHeight = std::clamp(std::abs(lf.lfHeight), 1, 2000);
  m_pWindowFont = std::make_unique<CFontInfo>(lf);
  m_nRowHeight = lf.lfHeight;
  MarkLayoutModified();
  Invalidate();
}

// ---------------------------------------------------------------------------------------
// The common lines of the blocks

bool CChildWndDataViewTable::ReadCommonLine(TextArchive& ar, const std::string& line) {
  // Returns whether the line was one of the common ones; blocks for a font or a row read their
  // further lines from the archive themselves.
  std::string_view value;
  if (ReadPlacementOrTitle(line)) {
    return true;
  } else if (MatchKey(line, "TotZeit:", &value)) {
    // Goes through the setter, so a value from a layout obeys the same limits.
    SetTotZeit(static_cast<float>(AtofC(value)));
  } else if (MatchKey(line, "XPositions:", &value)) {
    // Ten boundaries at most: more would index past the table.
    std::vector<std::string> parts;
    SplitToArray(value, parts, ",");
    const std::size_t n = std::min<std::size_t>(parts.size(), kMaxBoundaries);
    for (std::size_t i = 0; i < n; ++i) m_nColumnX[i] = std::clamp(AtoiC(parts[i]), 0, 32767);
    // n boundaries bound n - 1 columns; the next header drawing counts them again.
    m_nVisibleColumns = std::max(0, static_cast<int>(n) - 1);
  } else if (CFontInfo::IsFontBlock(line)) {
    auto font = std::make_unique<CFontInfo>();
    font->StoreLoad(ar, false);
    m_nRowHeight = std::clamp(std::abs(font->GetLogFont().lfHeight), 1, 2000);
    m_pWindowFont = std::move(font);
  } else if (CLogKanal::IsLogKanalBlock(line)) {
    CLogKanal row;
    row.SetFormatWidth(8);
    row.StoreLoad(ar, false);
    m_Rows.push_back(row);
  } else {
    return false;
  }
  return true;
}

void CChildWndDataViewTable::LoadTable(TextArchive& ar,
                                       const std::function<void(const std::string&)>& other) {
  // Loading replaces the rows instead of adding to them. It ends at the end line or with the
  // archive, and lines that are not common go to the callback, if there is one.
  m_Rows.clear();
  std::string line;
  while (ar.ReadString(line)) {
    if (IsEndLine(line)) break;
    if (!ReadCommonLine(ar, line) && other) other(line);
  }
  FinishLoading();
}

void CChildWndDataViewTable::WriteHead(TextArchive& ar) {
  WritePlacement(ar);
  WriteSetting(ar, "Title:", m_strName);
}

void CChildWndDataViewTable::WriteTail(TextArchive& ar) {
  // One decimal is kept, so 1.26 s comes back as 1.3 s.
  WriteLine(ar, FormatC("TotZeit:%3.1f", static_cast<double>(m_fTotZeit)));
  WriteXPositions(ar);
  for (CLogKanal& r : m_Rows) r.StoreLoad(ar, true);
  if (m_pWindowFont) m_pWindowFont->StoreLoad(ar, true);
  // This is the line LoadTable stops at, so nothing of the block may be written after the tail.
  WriteEnd(ar);
}

void CChildWndDataViewTable::WriteXPositions(TextArchive& ar) const {
  std::string text;
  // Two visible columns have three boundaries, hence the inclusive end; reading three numbers
  // gives two columns again.
  const int last = std::clamp(m_nVisibleColumns, 0, kMaxBoundaries - 1);
  for (int k = 0; k <= last; ++k)
    text += FormatC(k ? ",%d" : "%d", m_nColumnX[static_cast<std::size_t>(k)]);
  WriteSetting(ar, "XPositions:", text);
}

void CChildWndDataViewTable::FinishLoading() {
  // With an empty channel list the rows keep their stored indices until ResolveKanaele runs later.
  ApplyTitle();
  // A stored index is a hint only: each row finds its channel in the list as it is now.
  if (!g_KanalListe.IsEmpty()) ResolveKanaele();
}

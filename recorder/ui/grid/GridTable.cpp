/*
 * Builds a table block from columns and a row count, paints its frame and answers hit tests from
 * the cell rectangles that the paint recorded. The order is AddColumn for the columns, then
 * SetRowCount, then SetScrollOffset and Draw for a paint; cell rectangles and hit tests reflect
 * the last Draw. Titles, widths and line flags are parallel vectors indexed by column. Blocks
 * stack by passing the point that Draw returns to the next block as its origin.
 */
#include "GridTable.h"

#include <algorithm>

#include "Dc.h"
#include "Gdi.h"
#include "Resources.h"

namespace {

// The style-5 caption when the program's string table lacks it.
std::string NotAssignedText() {
  std::string s;
  if (fw::LoadString(IDS_GRID_NOT_ASSIGNED, s)) return s;
  return fw::GetUiLanguage() == fw::Language::English ? "Not assigned" : "Nicht zugewiesen";
}

}  // namespace

fw::ColorRef GridCaptionColor(int style) {
  switch (style) {
    case GRID_STYLE_RED: return fw::RGB(255, 0, 0);
    case GRID_STYLE_NAVY: return fw::RGB(0, 0, 128);
    case GRID_STYLE_DARKRED: return fw::RGB(192, 0, 0);
    case GRID_STYLE_GREY:
    case GRID_STYLE_UNASSIGNED: return fw::RGB(160, 160, 160);
    // GRID_STYLE_DEFAULT and unknown styles end up here.
    default: return fw::RGB(112, 112, 112);
  }
}

CGridTable::CGridTable() = default;

CGridTable::~CGridTable() = default;

void CGridTable::AddColumn(const std::string& title, unsigned width, unsigned lineFlag) {
  m_arTitles.push_back(title);
  m_arWidths.push_back(width);
  m_arLineFlags.push_back(lineFlag);
  ++m_nCols;
}

void CGridTable::AddColumnRes(int stringId, unsigned width, unsigned lineFlag) {
  AddColumn(fw::LoadString(stringId), width, lineFlag);
}

void CGridTable::SetRowCount(int n) {
  // A negative count becomes 0. One row of rectangles is kept even then, because Draw stores the
  // title rectangles in it: 0 rows and 5 columns give 5 rectangles and an empty row map. Earlier
  // row map entries are lost, so the card class has to fill the map after this call.
  m_nRows = std::max(0, n);
  m_nRectCols = m_nCols;
  m_Rects.assign(static_cast<std::size_t>(std::max(m_nRows, 1)) * static_cast<std::size_t>(m_nCols),
                 fw::Rect());
  m_RowMap.assign(static_cast<std::size_t>(m_nRows), -1);
}

int CGridTable::GetTotalWidth() const {
  // Summed in 64 bits and capped at 1 << 30, so that large unsigned widths neither wrap nor
  // overflow the int result.
  long long w = 0;
  for (unsigned v : m_arWidths) w += v;
  return static_cast<int>(std::min<long long>(w, 1 << 30));
}

void CGridTable::SetCaption(const std::string& text) {
  m_strCaption = text;
  // Draw shows the caption text only when this count is 2.
  m_nHeaderRows = 2;
}

void CGridTable::SetCaptionText(const std::string& text) { m_strCaption = text; }

void CGridTable::SetBitmaps(int bitmap1, int bitmap2) {
  m_nBitmap1 = bitmap1;
  m_nBitmap2 = bitmap2;
}

void CGridTable::SetColumnWidth(int column, unsigned width) {
  // Just the width is stored: the cell rectangles keep their old edges until the next Draw. A
  // column outside the table is ignored.
  if (column >= 0 && column < m_nCols) m_arWidths[static_cast<std::size_t>(column)] = width;
}

unsigned CGridTable::GetColumnWidth(int column) const {
  if (column < 0 || column >= m_nCols) return 0;
  return m_arWidths[static_cast<std::size_t>(column)];
}

const std::string& CGridTable::GetColumnTitle(int column) const {
  // The result is a reference, so the empty title needs an object that outlives the call.
  static const std::string none;
  if (column < 0 || column >= m_nCols) return none;
  return m_arTitles[static_cast<std::size_t>(column)];
}

int CGridTable::GetRowChannel(int row) const {
  // Checked against the map's own size, since the map is public and can be resized apart from the
  // row count.
  if (row < 0 || row >= static_cast<int>(m_RowMap.size())) return -1;
  return m_RowMap[static_cast<std::size_t>(row)];
}

const fw::Rect* CGridTable::CellSlot(int column, int row) const {
  if (column < 0 || column >= m_nCols || column >= m_nRectCols || row < 0) return nullptr;
  // Row-major: with 4 columns, column 1 of row 2 is entry 9. The stride is the column count the
  // array was sized for, which can differ from m_nCols until SetRowCount or Draw runs again.
  std::size_t i = static_cast<std::size_t>(row) * static_cast<std::size_t>(m_nRectCols) +
                  static_cast<std::size_t>(column);
  if (i >= m_Rects.size()) return nullptr;
  return &m_Rects[i];
}

fw::Point CGridTable::Draw(fw::Dc& dc, fw::Point origin) {
  m_bShown = true;
  const int x0 = origin.x, y0 = origin.y;
  const int W = GetTotalWidth();
  const int H = GRID_ROW_HEIGHT;
  const int R = m_nHeaderRows;
  const int N = m_nRows;
  // Two header rows and 3 data rows from y0 = 0 end at (2 + 3) * 15 = 75.
  const int bottom = y0 + (R + N) * H;

  // Columns added after the last SetRowCount would run past the rectangles: size them
  // for what is there now.
  if (m_nRectCols != m_nCols || m_Rects.size() != static_cast<std::size_t>(std::max(N, 1)) *
                                                      static_cast<std::size_t>(m_nCols)) {
    m_nRectCols = m_nCols;
    m_Rects.assign(static_cast<std::size_t>(std::max(N, 1)) * static_cast<std::size_t>(m_nCols),
                   fw::Rect());
  }

  // 1. White block; the origin of this paint.
  dc.FillSolidRect(fw::Rect(x0, y0, x0 + W, bottom), GRID_COLOR_BACKGROUND);
  m_ptOrigin = origin;
  m_nRowHeight = H;
  fw::ColorRef savedBk = dc.GetBkColor();
  dc.SetBkMode(fw::TRANSPARENT);

  // 2, 3. Caption and title rows.
  fw::ColorRef caption = GridCaptionColor(m_nStyle);
  if (R == 2) {
    dc.FillSolidRect(fw::Rect(x0, y0, x0 + W, y0 + H), caption);
    dc.FillSolidRect(fw::Rect(x0, y0 + H, x0 + W, y0 + H + (R - 1) * H),
                     fw::GetSysColor(fw::COLOR_INACTIVECAPTION));
  } else {
    // With one header row the titles stand directly on the caption colour. After Clear the count
    // is 0 and this rectangle has no height.
    dc.FillSolidRect(fw::Rect(x0, y0, x0 + W, y0 + R * H), caption);
  }

  // 4. Caption bitmaps; the caption text moves right of them.
  int textOffset = 0;
  // A bitmap that cannot be loaded is left out, but the text offsets below are applied all the
  // same.
  auto blit = [&dc](int id, int x, int y) {
    fw::Bitmap bmp;
    if (!bmp.LoadBitmap(id)) return;
    fw::Dc mem;
    if (!mem.CreateCompatibleDC(&dc)) return;
    mem.SelectObject(bmp);
    fw::Size s = bmp.GetSize();
    dc.BitBlt(x, y, s.cx, s.cy, &mem, 0, 0, fw::SRCCOPY);
  };
  if (m_nBitmap1 > 0) {
    blit(m_nBitmap1, x0 + 2, y0 + 2);
    textOffset = 80;
  }
  // After a first bitmap this one starts at x0 + 80, without one at x0; the text starts at x0 +
  // 160 in both cases.
  if (m_nBitmap2 > 0) {
    blit(m_nBitmap2, x0 + textOffset, y0 + 2);
    textOffset = 160;
  }

  // 5, 6. Caption text.
  dc.SetBkColor(savedBk);
  fw::ColorRef titleColor = fw::GetSysColor(fw::COLOR_CAPTIONTEXT);
  dc.SetTextColor(titleColor);
  if (R == 2 && W > 0) {
    dc.SetTextColor(GRID_COLOR_CAPTION_TEXT);
    fw::Rect rc(x0 + textOffset, y0, x0 + W, y0 + H);
    if (m_nStyle == GRID_STYLE_UNASSIGNED) {
      rc.OffsetRect(0, 1);
      dc.SetBkMode(fw::OPAQUE);
      dc.SetBkColor(GRID_COLOR_UNASSIGNED_BACK);
      dc.DrawText(NotAssignedText(), &rc, fw::DT_LEFT | fw::DT_TOP);
      // The column titles are drawn next and rely on transparent mode, so the opaque setting must
      // not outlast this text.
      dc.SetBkColor(savedBk);
      dc.SetBkMode(fw::TRANSPARENT);
    } else {
      dc.DrawText(m_strCaption, &rc, fw::DT_LEFT | fw::DT_TOP);
    }
    dc.SetTextColor(titleColor);
  }

  // 7. Column titles; their rectangles go into row 0's slots.
  const int titleTop = y0 + (R - 1) * H;
  const int titleBottom = y0 + R * H;
  int x = x0;
  for (int c = 0; c < m_nCols; ++c) {
    fw::Rect rc(x, titleTop, x + static_cast<int>(m_arWidths[static_cast<std::size_t>(c)]),
                titleBottom);
    m_Rects[static_cast<std::size_t>(c)] = rc;
    // A hidden column still gets its zero-width rectangle, which keeps slots and columns in step,
    // but no title.
    if (rc.Width() > 0) {
      fw::Rect t = rc;
      dc.DrawText(m_arTitles[static_cast<std::size_t>(c)], &t, fw::DT_CENTER);
    }
    x = rc.right;
  }

  // 8. Data rows: odd rows light grey; each cell takes its column's left and right.
  for (int r = 0; r < N; ++r) {
    int top = y0 + (R + r) * H;
    if (r % 2 == 1) dc.FillSolidRect(fw::Rect(x0, top, x0 + W, top + H), GRID_COLOR_ODD_ROW);
    for (int c = 0; c < m_nCols; ++c) {
      // For r = 0 source and target are the same slot. The new rectangle is complete before it is
      // stored and its left and right stay the same, so later rows still find their column edges
      // here. Without data rows the slots keep the title rectangles.
      const fw::Rect& t = m_Rects[static_cast<std::size_t>(c)];
      m_Rects[static_cast<std::size_t>(r) * static_cast<std::size_t>(m_nCols) +
              static_cast<std::size_t>(c)] = fw::Rect(t.left, top, t.right, top + H);
    }
  }

  // 9. Grid lines: column edges (doubled where flagged), the right edge, top of the
  // titles and the bottom; none between data rows. A block without columns has none.
  if (m_nCols > 0) {
    fw::Pen pen(fw::PS_SOLID, 1, GRID_COLOR_LINE);
    fw::Pen old = dc.SelectObject(pen);
    for (int c = 0; c < m_nCols; ++c) {
      int left = m_Rects[static_cast<std::size_t>(c)].left;
      dc.MoveTo(left, titleTop);
      dc.LineTo(left, bottom);
      if (m_arLineFlags[static_cast<std::size_t>(c)]) {
        dc.MoveTo(left + 1, titleTop);
        dc.LineTo(left + 1, bottom);
      }
    }
    // The right edge covers the full height, whereas the column lines start at the titles and
    // leave the caption undivided.
    dc.MoveTo(x0 + W, y0);
    dc.LineTo(x0 + W, bottom);
    dc.MoveTo(x0, titleTop);
    dc.LineTo(x0 + W, titleTop);
    dc.MoveTo(x0, bottom);
    dc.LineTo(x0 + W, bottom);
    // The local pen must be out of the context before it is destroyed.
    dc.SelectObject(old);
  }

  // 10. The next block starts below this one.
  return fw::Point(x0, bottom);
}

bool CGridTable::HitTestCell(fw::Point p, int& column, int& row) const {
  if (!m_bShown || m_nCols <= 0 || m_nRows <= 0) return false;
  // From client to logical coordinates: with a scroll offset of y 30, a click at y 50 is tested at
  // y 80.
  fw::Point q = p + m_ptScroll;
  fw::Point end = GetEndPoint();
  fw::Rect data(m_ptOrigin.x, m_ptOrigin.y + m_nHeaderRows * m_nRowHeight, end.x, end.y);
  if (!data.PtInRect(q)) return false;
  // With origin y 0, height 15 and two header rows, q.y 80 gives 80 / 15 - 2 = row 3.
  int r = (q.y - m_ptOrigin.y) / m_nRowHeight - m_nHeaderRows;
  if (r < 0 || r >= m_nRows) return false;
  for (int c = 0; c < m_nCols; ++c) {
    const fw::Rect* t = CellSlot(c, 0);
    // Row 0's left and right hold for the other rows too. Both comparisons are strict, so a column
    // of width 0 can never be hit.
    if (t && t->left < q.x && q.x < t->right) {
      column = c;
      row = r;
      return true;
    }
  }
  return false;
}

bool CGridTable::HitTestHeader(fw::Point p) const {
  if (!m_bShown || m_nCols <= 0) return false;
  const fw::Rect* last = CellSlot(m_nCols - 1, 0);
  if (!last) return false;
  fw::Point q = p + m_ptScroll;
  fw::Rect head(m_ptOrigin.x, m_ptOrigin.y, last->right,
                m_ptOrigin.y + m_nHeaderRows * m_nRowHeight);
  return head.PtInRect(q);
}

fw::Rect CGridTable::GetCellRect(int column, int row, int inset) const {
  // Without data rows, row 0 is still accepted and gives the title rectangle of the last Draw.
  if (row >= std::max(m_nRows, 1)) return fw::Rect();
  const fw::Rect* slot = CellSlot(column, row);
  if (!slot) return fw::Rect();
  fw::Rect r = *slot;
  // The inset would turn a hidden column's zero width negative.
  if (r.Width() > 0) {
    r.left += inset;
    r.right -= inset;
  }
  return r;
}

fw::Point CGridTable::GetEndPoint() const {
  if (m_nCols <= 0) return m_ptOrigin;
  // Without data rows this is row 0 with the title rectangles, so the block ends at the bottom of
  // its titles.
  const fw::Rect* last = CellSlot(m_nCols - 1, std::max(m_nRows, 1) - 1);
  return last ? last->BottomRight() : m_ptOrigin;
}

fw::Rect CGridTable::GetTableRect() const {
  if (!m_bShown) return fw::Rect();
  fw::Point end = GetEndPoint();
  return fw::Rect(m_ptOrigin.x, m_ptOrigin.y - m_ptScroll.y, end.x, end.y - m_ptScroll.y);
}

void CGridTable::Clear() {
  // Style, bitmaps, origin and scroll offset are kept. Without columns the hit tests fail and
  // GetEndPoint falls back to the origin.
  m_strCaption.clear();
  m_arTitles.clear();
  m_arWidths.clear();
  m_arLineFlags.clear();
  m_nCols = 0;
  m_nRows = 0;
  m_nHeaderRows = 0;
  m_nRectCols = 0;
  m_Rects.clear();
  m_RowMap.clear();
}

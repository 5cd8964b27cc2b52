// One block of the recorder's channel table: the column layout, an optional caption row,
// the number of data rows and, after each paint, the rectangle of every cell, so that
// mouse points map back to cells. The card classes build the blocks and draw the cell
// texts themselves into the rectangles GetCellRect gives; the block paints only its frame.
//
// Coordinates are logical (the table view's scrolled context); the hit tests add the
// scroll offset that the card passes before each paint. Rectangles have right and bottom
// exclusive.
#pragma once

#include <string>
#include <vector>

#include "Color.h"
#include "Geometry.h"

namespace fw {
class Dc;
}

// Height of every header and data row, in pixels.
constexpr int GRID_ROW_HEIGHT = 15;

// Caption styles (SetStyle): they select the caption colour; 5 also shows "Not assigned"
// instead of the caption text.
constexpr int GRID_STYLE_DEFAULT = 0;
constexpr int GRID_STYLE_RED = 1;
constexpr int GRID_STYLE_NAVY = 2;
constexpr int GRID_STYLE_DARKRED = 3;
constexpr int GRID_STYLE_GREY = 4;
constexpr int GRID_STYLE_UNASSIGNED = 5;

// String of the style-5 caption ("Nicht zugewiesen" / "Not assigned").
constexpr int IDS_GRID_NOT_ASSIGNED = 3163;

// Colours the block paints with.
constexpr fw::ColorRef GRID_COLOR_BACKGROUND = fw::RGB(255, 255, 255);
constexpr fw::ColorRef GRID_COLOR_ODD_ROW = fw::RGB(248, 248, 248);
constexpr fw::ColorRef GRID_COLOR_LINE = fw::RGB(160, 160, 160);
constexpr fw::ColorRef GRID_COLOR_CAPTION_TEXT = fw::RGB(255, 255, 0);
constexpr fw::ColorRef GRID_COLOR_UNASSIGNED_BACK = fw::RGB(192, 0, 0);

// The caption colour of a style.
fw::ColorRef GridCaptionColor(int style);

class CGridTable {
public:
  CGridTable();
  virtual ~CGridTable();
  CGridTable(const CGridTable&) = default;
  CGridTable& operator=(const CGridTable&) = default;

  // ---- building (by the card classes)

  void AddColumn(const std::string& title, unsigned width, unsigned lineFlag);
  // The title from the string table of the running language.
  void AddColumnRes(int stringId, unsigned width, unsigned lineFlag);
  // Call after the last column was added and whenever the columns change: sizes the cell
  // rectangles (max(n, 1) rows of the present columns, zeroed) and the row map (n entries).
  void SetRowCount(int n);
  int GetRowCount() const { return m_nRows; }
  int GetColumnCount() const { return m_nCols; }
  int GetHeaderRows() const { return m_nHeaderRows; }
  // Sum of the column widths; 0 without columns.
  int GetTotalWidth() const;
  // Caption text and the caption row shown (two header rows).
  void SetCaption(const std::string& text);
  // Caption text only; the header rows stay as they are.
  void SetCaptionText(const std::string& text);
  const std::string& GetCaption() const { return m_strCaption; }
  void SetStyle(int style) { m_nStyle = style; }
  int GetStyle() const { return m_nStyle; }
  // Bitmap resources drawn at the left of the caption row; 0 or less: none.
  void SetBitmaps(int bitmap1, int bitmap2);
  // Column widths change after construction (hidden columns have width 0).
  void SetColumnWidth(int column, unsigned width);
  unsigned GetColumnWidth(int column) const;
  // The column's left edge is a double line.
  bool HasDoubleLine(int column) const {
    return column >= 0 && column < m_nCols && m_arLineFlags[static_cast<std::size_t>(column)] != 0;
  }
  const std::string& GetColumnTitle(int column) const;
  // The table view's scroll position, set for every block before each paint.
  void SetScrollOffset(fw::Point offset) { m_ptScroll = offset; }
  fw::Point GetScrollOffset() const { return m_ptScroll; }

  // The channel (or item) shown in each data row; filled by the card class.
  std::vector<int> m_RowMap;
  // The row map entry of row, -1 outside the map.
  int GetRowChannel(int row) const;

  // ---- painting and hit tests

  // Paints the block frame with its top-left at origin and computes the cell rectangles;
  // returns the origin of the next block (bottom-left corner of this one).
  fw::Point Draw(fw::Dc& dc, fw::Point origin);
  // The data cell under a point of the view (client coordinates): a point on the shared
  // edge of two columns hits neither.
  bool HitTestCell(fw::Point point, int& column, int& row) const;
  // Whether a point lies on the caption or title rows.
  bool HitTestHeader(fw::Point point) const;
  // The rectangle of a data cell, narrowed by inset on both sides when it is wider than 0;
  // an empty rectangle outside the block.
  fw::Rect GetCellRect(int column, int row, int inset = 0) const;
  // Bottom-right corner of the last cell.
  fw::Point GetEndPoint() const;
  // The block on the view: (origin x, origin y - scroll y, end x, end y - scroll y).
  fw::Rect GetTableRect() const;
  fw::Point GetOrigin() const { return m_ptOrigin; }

  // Empties caption, columns and rows (header rows 0).
  void Clear();
  // A block the last paint left out (another module tab) is hit by nothing and has no
  // table rectangle until it is drawn again.
  void Hide() { m_bShown = false; }
  bool IsShown() const { return m_bShown; }

private:
  std::string m_strCaption;
  std::vector<std::string> m_arTitles;
  int m_nStyle = GRID_STYLE_DEFAULT;
  int m_nHeaderRows = 1;
  std::vector<unsigned> m_arWidths;
  std::vector<unsigned> m_arLineFlags;
  int m_nRowHeight = GRID_ROW_HEIGHT;
  int m_nRows = 0;
  int m_nCols = 0;
  // max(rows, 1) x columns rectangles, row-major; row 0 holds the title rectangles while
  // Draw runs and the first data row afterwards (same left and right).
  std::vector<fw::Rect> m_Rects;
  int m_nRectCols = 0;  // columns the rectangle array was sized for
  fw::Point m_ptOrigin;
  fw::Point m_ptScroll;
  int m_nBitmap1 = 0;
  int m_nBitmap2 = 0;
  bool m_bShown = true;

  const fw::Rect* CellSlot(int column, int row) const;
};

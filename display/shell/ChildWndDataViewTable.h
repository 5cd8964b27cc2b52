// CChildWndDataViewTable: the table mechanics the min/max window and the level monitor
// share: one row per channel (CLogKanal) under a header bar, the rows scrolled with the
// window's scroll bar, column boundaries moved with the mouse, the row under a right
// click selected, the window font and its "Font:" block, the dead time after a reset, and
// the lines of their layout blocks they have in common.
//
// The dead time counts the samples of the first row whose channel is in the list, in that
// channel's own sample interval; an interval of 0 or less means no dead time.
#pragma once

#include <array>
#include <map>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChildWndDataView.h"
#include "FontInfo.h"
#include "LogKanal.h"

class CChildWndDataViewTable : public CChildWndDataView {
public:
  static constexpr int kMaxBoundaries = 10;
  // The most values one row takes per cycle; the rest wait for the next cycle.
  static constexpr int kMaxReadValues = 100000;

  CChildWndDataViewTable();
  ~CChildWndDataViewTable() override;

  void ResolveKanaele() override;

  // ---- what the layout, the frames and the tests use
  int GetRowCount() const { return static_cast<int>(m_Rows.size()); }
  CLogKanal& GetRow(int i) { return m_Rows[static_cast<std::size_t>(i)]; }
  const CLogKanal& GetRow(int i) const { return m_Rows[static_cast<std::size_t>(i)]; }
  void DeleteRow(int i);
  int GetSelectedRow() const { return m_nSelected; }
  void SelectRow(int i) { m_nSelected = i >= 0 && i < GetRowCount() ? i : -1; }
  float GetTotZeit() const { return m_fTotZeit; }
  void SetTotZeit(float seconds);
  int GetColumnX(int i) const { return m_nColumnX[static_cast<std::size_t>(i)]; }
  int GetVisibleColumns() const { return m_nVisibleColumns; }
  int GetRowHeight() const { return m_nRowHeight; }
  const CFontInfo* GetWindowFont() const { return m_pWindowFont.get(); }
  int GetScrollPosition() const { return m_nScrollPos; }
  // The row drawn at a client point (the positions of the last drawing), -1 for none.
  int RowAt(fw::Point pt) const;
  // Whether the dead time after the last reset is over.
  bool IsDeadTimeOver() const;

protected:
  // The header bar and the rows; the window draws its own columns.
  virtual void DrawHeader(fw::Dc* dc) = 0;
  // Draws row i (a shown row gets its place from rows drawn so far).
  virtual void DrawRow(fw::Dc* dc, int i) = 0;
  // Whether the empty window says "Auto." (its rows come by themselves).
  virtual bool ShowsAutoHint() const { return false; }
  virtual void OnGeneralProperties() = 0;
  virtual void OnKanalProperties() = 0;

  // A new row for list entry kanal with the values the windows give every row: false for
  // a digital bit (refused).
  bool MakeRow(int kanal, CLogKanal* row) const;
  // Starts the dead time again.
  void RestartDeadTime() { m_nSampleCounter = 0; }
  // The values waiting for row i (masked for a bit row) and how many of them lie after
  // the dead time (the rest, at the front, do not count yet). False when none wait.
  bool TakeValues(int i, const float** values, int* count, int* first);

  // The header cell [left, right) of the header bar, white on the caption colour.
  void DrawHeaderCell(fw::Dc* dc, int left, int right, const std::string& text);
  // The cell rectangle of a row's column (boundaries c and c + 1) at top.
  fw::Rect CellRect(int c, int top) const;
  // The top of the row drawn at position p; below one row height: scrolled off.
  int RowTop(int position) const { return (position - m_nScrollPos + 1) * m_nRowHeight; }
  void RememberRowPosition(int i, int top);
  void RedrawRow(int i);
  // Draws row i at top with its background through draw: the whole row (only = nullptr)
  // when it was not drawn there before with this background, these columns and this font,
  // or inside a paint; otherwise once for each cell c whose cells[c] (all its pixels depend
  // on: texts, colours, marks) differs from the last drawing, clipped to that cell (only =
  // its rectangle). So the cycle draws what changed and nothing else.
  void PaintRow(fw::Dc* dc, int i, int top, fw::ColorRef back, std::vector<std::string>& cells,
                const std::function<void(const fw::Rect* only)>& draw);
  // Whether a part of a row at r is to be drawn: always for a whole row, else when it
  // reaches into the cell only.
  static bool Touches(const fw::Rect* only, const fw::Rect& r);

  // The lines every table block has: "WindowPlc:", "Title:", "TotZeit:", "XPositions:",
  // "LogKanal:" and "Font:". True when the line was one of them (its block read).
  bool ReadCommonLine(TextArchive& ar, const std::string& line);
  // Reads a block up to "End:": the common lines here, every other line to other; then the
  // caption and the rows' channels.
  void LoadTable(TextArchive& ar, const std::function<void(const std::string&)>& other);
  // Writing: "WindowPlc:" and "Title:"; after the window's own lines "TotZeit:",
  // "XPositions:", the rows, the font and "End:".
  void WriteHead(TextArchive& ar);
  void WriteTail(TextArchive& ar);
  void WriteXPositions(TextArchive& ar) const;
  void FinishLoading();

  void OnPaint() override;
  bool OnEraseBkgnd(fw::Dc* dc) override;
  void OnSize(unsigned type, int cx, int cy) override;
  void OnVScroll(unsigned code, unsigned pos, fw::Wnd* bar) override;
  void OnMouseMove(unsigned flags, fw::Point pt) override;
  void OnLButtonDown(unsigned flags, fw::Point pt) override;
  void OnLButtonUp(unsigned flags, fw::Point pt) override;
  void OnRButtonDown(unsigned flags, fw::Point pt) override;

  std::vector<CLogKanal> m_Rows;
  std::unique_ptr<CFontInfo> m_pWindowFont;
  int m_nRowHeight = 15;
  std::array<int, kMaxBoundaries> m_nColumnX{0, 100, 200, 300, 400, 500, 600, 700, 800, 900};
  int m_nHover = -1;
  int m_nDragged = 0;
  int m_nDragX = 0;
  fw::Rect m_rcCell;
  int m_nVisibleColumns = 0;
  int m_nSelected = -1;
  int m_nScrollPos = 0;
  int m_nRowsDrawn = 0;
  bool m_bRepaintPending = false;
  float m_fTotZeit = 2.0f;
  std::int64_t m_nSampleCounter = 0;
  std::vector<int> m_nRowTop;  // per row: its top in the last drawing, -1 when not drawn
  // What each row showed when it was drawn last, and the columns and font of those drawings.
  struct ShownRow {
    int top = -1;
    fw::ColorRef back = 0;
    std::vector<std::string> cells;
  };
  std::vector<ShownRow> m_Shown;
  std::array<int, kMaxBoundaries> m_nShownColumnX{};
  int m_nShownRowHeight = 0;
  fw::LogFont m_ShownFont;
  bool m_bPainting = false;
  std::vector<float> m_fMasked;
  // The values each channel brought in the current cycle (valid until the next freeze).
  std::map<int, std::pair<const float*, int>> m_Taken;
  unsigned m_nTakenCycle = 0;

private:
  void EnsureFont();
  void UpdateScrollBar();
  void OnFont();
};

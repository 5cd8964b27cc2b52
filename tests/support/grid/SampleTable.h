// A small channel table as a card class keeps one, for the grid tests and the sample
// program: three table blocks one below the other, the cell texts, a cell cursor, the
// selected rows and the open cell editor, with the key codes of the editors handled the
// way the card base does (commit and move, commit, cancel). SampleTableView is the view
// that paints it, hands clicks and editor codes to it and opens the editor from the
// keyboard.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "GridCellEditor.h"
#include "GridTable.h"
#include "Wnd.h"

namespace qztest {

struct SampleColumn {
  const char* title;
  unsigned width;
  unsigned doubleLine;
  int cellType;  // -1: not editable
  const char* choices;
};

// Kanal, Name, Einheit, von, bis, Kopplung (drop-down), Filter (list), CAN-ID (digits).
const std::vector<SampleColumn>& SampleColumns();
constexpr int kSampleFirstEditColumn = 1;
constexpr int kSampleLastEditColumn = 7;

class SampleTable {
public:
  SampleTable();

  std::vector<CGridTable> m_Blocks;
  // Per channel (all rows of all blocks in order), one text per column.
  std::vector<std::vector<std::string>> m_Cells;
  std::vector<bool> m_Selected;
  int m_nCurChannel = 0;
  int m_nCurColumn = kSampleFirstEditColumn;
  std::unique_ptr<CGridCellEditor> m_pEditor;
  // What reached the table: editor codes, and edits that changed a cell.
  std::vector<unsigned> m_Codes;
  int m_nChanges = 0;
  fw::Point m_ptScroll;

  int GetChannelCount() const { return static_cast<int>(m_Cells.size()); }
  // Paints every block from the top left, the cell texts and the selected rows (inverted).
  void Draw(fw::Dc& dc);
  bool HitTest(fw::Point p, int& column, int& channel, int& block) const;
  bool ChannelToBlock(int channel, int& block, int& row) const;
  // Column 0 toggles the row's selection; an editable cell opens its editor.
  void Click(fw::Wnd* view, fw::Point p);
  void TableCommand(unsigned code, fw::Wnd* view);
  void EditCurrentCell(fw::Wnd* view);
  void EndCellEdit(bool commit, fw::Wnd* view);
  void CursorUp(fw::Wnd* view);
  void CursorDown(fw::Wnd* view);
  void CursorRight(fw::Wnd* view);
  void CursorLeft(fw::Wnd* view);
  int GetTotalHeight() const;
  int GetTotalWidth() const;
};

class SampleTableView : public fw::Wnd {
public:
  explicit SampleTableView(SampleTable& table);
  ~SampleTableView() override;
  // A top-level window as large as the table, or a child of parent.
  bool CreateView(fw::Wnd* parent = nullptr);

protected:
  void OnPaint() override;
  void OnLButtonDown(unsigned flags, fw::Point pt) override;
  void OnKeyDown(unsigned vk, unsigned repeat, unsigned flags) override;

private:
  SampleTable& m_Table;
};

}  // namespace qztest

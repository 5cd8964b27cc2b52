/*
 * Keeps a small editable channel table in three stacked grid blocks and shows it in a window. A
 * channel number indexes the cell texts and selection flags, while each block's row map ties its
 * rows to those numbers. The view passes clicks, keys and editor codes to the table, which moves
 * one cell cursor and opens an editor at it. At most one editor is held at a time, and opening
 * another commits the current one first. The view refers to the table without owning it, so the
 * table must outlive the view.
 */
#include "SampleTable.h"

#include <cstdio>

#include "Dc.h"
#include "Keys.h"
#include "UiDefs.h"

namespace qztest {

// Built once, on the first call. The position of an entry is the column number used in m_Cells, in
// the blocks and by the cursor limits, so a new column also needs a text per row in the
// constructor and perhaps a new kSampleLastEditColumn. Each choice ends with \r.
const std::vector<SampleColumn>& SampleColumns() {
  static const std::vector<SampleColumn> columns = {
      {"Kanal", 40, 0, -1, nullptr},
      {"Name", 110, 0, GRIDCELL_TEXT, nullptr},
      {"Einheit", 50, 0, GRIDCELL_TEXT, nullptr},
      {"von", 60, 1, GRIDCELL_NUMBER, nullptr},
      {"bis", 60, 0, GRIDCELL_NUMBER, nullptr},
      {"Kopplung", 70, 1, GRIDCELL_COMBO, "AC\rAC+DC\rDC\rGND\r"},
      {"Filter", 70, 0, GRIDCELL_LIST, "aus\r10 Hz\r100 Hz\r1 kHz\r"},
      {"CAN-ID", 60, 0, GRIDCELL_DIGITS, nullptr},
  };
  return columns;
}

SampleTable::SampleTable() {
  struct BlockDef {
    const char* caption;
    int style;
    int rows;
  } defs[] = {
      {"Analogeing\xE4nge", GRID_STYLE_NAVY, 4},
      {"Z\xE4hler", GRID_STYLE_RED, 3},
      {"CAN", GRID_STYLE_UNASSIGNED, 2},
  };
  int channel = 0;
  for (const auto& d : defs) {
    CGridTable t;
    for (const auto& c : SampleColumns()) t.AddColumn(c.title, c.width, c.doubleLine);
    t.SetCaption(d.caption);
    t.SetStyle(d.style);
    t.SetRowCount(d.rows);
    for (int r = 0; r < d.rows; ++r) {
      // Channels count on across the blocks: 0 to 3, 4 to 6, then 7 and 8. Channel 5 is therefore
      // row 1 of the second block.
      t.m_RowMap[static_cast<std::size_t>(r)] = channel;
      char nr[16];
      std::snprintf(nr, sizeof nr, "%d", channel);
      char name[32];
      std::snprintf(name, sizeof name, "Kanal %d", channel);
      // One text per column, in the order of SampleColumns. Rows are pushed in channel order,
      // which makes the index in m_Cells the channel number.
      m_Cells.push_back({nr, name, "Volt", "-10", "10", "DC", "aus", ""});
      ++channel;
    }
    m_Blocks.push_back(t);
  }
  m_Selected.assign(static_cast<std::size_t>(channel), false);
}

int SampleTable::GetTotalHeight() const {
  int h = 0;
  for (const auto& b : m_Blocks) h += (b.GetHeaderRows() + b.GetRowCount()) * GRID_ROW_HEIGHT;
  return h;
}

int SampleTable::GetTotalWidth() const {
  int w = 0;
  for (const auto& b : m_Blocks) w = std::max(w, b.GetTotalWidth());
  return w;
}

void SampleTable::Draw(fw::Dc& dc) {
  fw::Font font;
  font.CreateFont(15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  fw::Font old = dc.SelectObject(font);
  fw::Point origin(0, 0);
  for (auto& b : m_Blocks) {
    b.SetScrollOffset(m_ptScroll);
    // The point returned by one block is the origin of the next, which stacks them.
    origin = b.Draw(dc, origin);
    dc.SetTextColor(fw::RGB(0, 0, 0));
    dc.SetBkMode(fw::TRANSPARENT);
    for (int r = 0; r < b.GetRowCount(); ++r) {
      int ch = b.GetRowChannel(r);
      // A row mapped to no known channel has no texts or selection flag to index, so only its grid
      // is drawn.
      if (ch < 0 || ch >= GetChannelCount()) continue;
      for (int c = 0; c < b.GetColumnCount(); ++c) {
        fw::Rect rc = b.GetCellRect(c, r, 2);
        int type = SampleColumns()[static_cast<std::size_t>(c)].cellType;
        unsigned align = (type == GRIDCELL_NUMBER || type == GRIDCELL_DIGITS || c == 0)
                             ? fw::DT_RIGHT
                             : fw::DT_LEFT;
        dc.DrawText(m_Cells[static_cast<std::size_t>(ch)][static_cast<std::size_t>(c)], &rc,
                    align | fw::DT_SINGLELINE | fw::DT_VCENTER | fw::DT_NOPREFIX);
      }
      if (m_Selected[static_cast<std::size_t>(ch)]) {
        for (int c = 0; c < b.GetColumnCount(); ++c) {
          fw::Rect rc = b.GetCellRect(c, r, 1);
          // DSTINVERT flips the pixels already there and needs no source. It has to follow the
          // text, so that the text is inverted with its background.
          dc.BitBlt(rc.left, rc.top, rc.Width(), rc.Height(), nullptr, 0, 0, fw::DSTINVERT);
        }
      }
    }
  }
  // The previous font goes back in before the local one is destroyed.
  dc.SelectObject(old);
}

// The first block that reports a hit decides. The outputs count only when the result is true: a
// hit on a row without a channel sets them, with a negative channel, and still returns false.
bool SampleTable::HitTest(fw::Point p, int& column, int& channel, int& block) const {
  for (int b = 0; b < static_cast<int>(m_Blocks.size()); ++b) {
    int row = 0;
    if (m_Blocks[static_cast<std::size_t>(b)].HitTestCell(p, column, row)) {
      channel = m_Blocks[static_cast<std::size_t>(b)].GetRowChannel(row);
      block = b;
      return channel >= 0;
    }
  }
  return false;
}

bool SampleTable::ChannelToBlock(int channel, int& block, int& row) const {
  for (int b = 0; b < static_cast<int>(m_Blocks.size()); ++b) {
    const CGridTable& t = m_Blocks[static_cast<std::size_t>(b)];
    for (int r = 0; r < t.GetRowCount(); ++r) {
      if (t.GetRowChannel(r) == channel) {
        block = b;
        row = r;
        return true;
      }
    }
  }
  // On failure block is -1 and row keeps the caller's value.
  block = -1;
  return false;
}

void SampleTable::Click(fw::Wnd* view, fw::Point p) {
  // Committed before the hit test, so a click beside the cells also ends an open edit.
  EndCellEdit(true, view);
  int column = 0, channel = 0, block = 0;
  if (!HitTest(p, column, channel, block)) return;
  m_nCurChannel = channel;
  m_nCurColumn = column;
  if (column == 0) {
    m_Selected[static_cast<std::size_t>(channel)] = !m_Selected[static_cast<std::size_t>(channel)];
    if (view) view->Invalidate(true);
    return;
  }
  EditCurrentCell(view);
}

void SampleTable::TableCommand(unsigned code, fw::Wnd* view) {
  // Recorded before the switch, so codes it does not handle are kept too.
  m_Codes.push_back(code);
  switch (code) {
    case GRID_UP:
      // The edit is committed while the cursor is still on its cell. EditCurrentCell, reached
      // through the cursor method, tries again and finds no editor.
      EndCellEdit(true, view);
      CursorUp(view);
      break;
    case GRID_DOWN:
      EndCellEdit(true, view);
      CursorDown(view);
      break;
    case GRID_RIGHT:
      EndCellEdit(true, view);
      CursorRight(view);
      break;
    case GRID_LEFT:
      EndCellEdit(true, view);
      CursorLeft(view);
      break;
    case GRID_SELCHANGE: EndCellEdit(true, view); break;
    // The one code that closes the editor without committing.
    case GRID_ESCAPE: EndCellEdit(false, view); break;
    default: break;
  }
}

void SampleTable::CursorUp(fw::Wnd* view) {
  // At the first channel the cursor stays put, but the editor is still opened again there.
  if (m_nCurChannel > 0) --m_nCurChannel;
  EditCurrentCell(view);
}

void SampleTable::CursorDown(fw::Wnd* view) {
  if (m_nCurChannel < GetChannelCount() - 1) ++m_nCurChannel;
  EditCurrentCell(view);
}

void SampleTable::CursorRight(fw::Wnd* view) {
  if (m_nCurColumn < kSampleLastEditColumn) ++m_nCurColumn;
  EditCurrentCell(view);
}

void SampleTable::CursorLeft(fw::Wnd* view) {
  // A click in column 0 leaves the cursor at 0, below the first editable column. Left then does
  // not move it, while Right takes it to column 1.
  if (m_nCurColumn > kSampleFirstEditColumn) --m_nCurColumn;
  EditCurrentCell(view);
}

void SampleTable::EditCurrentCell(fw::Wnd* view) {
  EndCellEdit(true, view);
  int block = 0, row = 0;
  if (!view || !ChannelToBlock(m_nCurChannel, block, row)) return;
  int type = SampleColumns()[static_cast<std::size_t>(m_nCurColumn)].cellType;
  // Column 0 has type -1 and gets no editor; any earlier one has already been committed above.
  if (type < 0) return;
  const CGridTable& t = m_Blocks[static_cast<std::size_t>(block)];
  fw::Rect rc = t.GetCellRect(m_nCurColumn, row);
  // Moves the rectangle by the scroll offset into the view's coordinates: a left edge of 200 with
  // a scroll of 30 becomes 170.
  rc.OffsetRect(-t.GetScrollOffset().x, -t.GetScrollOffset().y);
  const char* choices = SampleColumns()[static_cast<std::size_t>(m_nCurColumn)].choices;
  m_pEditor = std::make_unique<CGridCellEditor>();
  // The editor receives the address of the cell's string, so m_Cells and its rows must not be
  // resized while it is open.
  m_pEditor->Open(
      rc, view,
      &m_Cells[static_cast<std::size_t>(m_nCurChannel)][static_cast<std::size_t>(m_nCurColumn)],
      choices ? choices : "", type);
}

void SampleTable::EndCellEdit(bool commit, fw::Wnd* view) {
  if (!m_pEditor) return;
  // The host goes first: a nested end (a message box shown while closing) finds none.
  std::unique_ptr<CGridCellEditor> editor = std::move(m_pEditor);
  // A change is counted and repainted only when Close returns true.
  if (editor->Close(commit)) {
    ++m_nChanges;
    if (view) view->Invalidate(true);
  }
}

// ---- the view --------------------------------------------------------------------------

SampleTableView::SampleTableView(SampleTable& table) : m_Table(table) {
  MapMessage(WM_GRIDCELL, [this](fw::WParam code, fw::LParam) -> fw::LResult {
    m_Table.TableCommand(static_cast<unsigned>(code), this);
    return 0;
  });
}

SampleTableView::~SampleTableView() {
  // The editor was opened on this view, so it goes before the window does. It is dropped without
  // EndCellEdit, so m_nChanges stays as it is.
  m_Table.m_pEditor.reset();
  DestroyQuietly();
}

bool SampleTableView::CreateView(fw::Wnd* parent) {
  fw::Rect r(0, 0, m_Table.GetTotalWidth() + 1, m_Table.GetTotalHeight() + 1);
  // Without a parent the style is 0 and lacks WS_VISIBLE; a child is created visible.
  std::uint32_t style = parent ? (fw::WS_CHILD | fw::WS_VISIBLE) : 0u;
  if (!Create(parent, r, style, 0, {}, "Grid")) return false;
  SetBackgroundColor(fw::GetSysColor(fw::COLOR_BTNFACE));
  return true;
}

void SampleTableView::OnPaint() {
  fw::PaintDc dc(this);
  m_Table.Draw(dc);
}

void SampleTableView::OnLButtonDown(unsigned, fw::Point pt) { m_Table.Click(this, pt); }

void SampleTableView::OnKeyDown(unsigned vk, unsigned, unsigned) {
  // With no editor open, the keyboard moves the cell cursor and opens the editor.
  switch (vk) {
    case fw::VK_RETURN:
    case fw::VK_F1 + 1:  // F2
      m_Table.EditCurrentCell(this);
      break;
    case fw::VK_UP: m_Table.CursorUp(this); break;
    case fw::VK_DOWN: m_Table.CursorDown(this); break;
    case fw::VK_RIGHT: m_Table.CursorRight(this); break;
    case fw::VK_LEFT: m_Table.CursorLeft(this); break;
    default: Default(); break;
  }
}

}  // namespace qztest

// The card's table blocks: stacking, drawing and hit tests, the cell cursor and the
// editor, the row selection, the channel clipboard and text insertion.
#include <algorithm>
#include <cstring>

#include "Card.h"
#include "Dc.h"
#include "GridCellEditor.h"
#include "GridTable.h"
#include "RecorderGlobals.h"
#include "SettingsForm.h"
#include "TextUtil.h"
#include "UiDefs.h"
#include "Wnd.h"

// Both deleters stand here because this file includes the full class definitions; deleting through
// a pointer to an incomplete type could leave out the destructor.
void GridTableDeleter::operator()(CGridTable* table) const { delete table; }
void GridCellEditorDeleter::operator()(CGridCellEditor* editor) const { delete editor; }

namespace {

// The channel clipboard of the process, shared by all card objects.
std::vector<CChanDef>& Clipboard() {
  // Made at the first call. No lock guards it, so the clipboard functions belong on one thread.
  static std::vector<CChanDef> records;
  return records;
}

constexpr fw::ColorRef kDividerRed = fw::RGB(255, 0, 0);
constexpr fw::ColorRef kDividerGreen = fw::RGB(0, 128, 0);

}  // namespace

// ---- Blocks --------------------------------------------------------------------------------

void CCard::SetModuleCount(int n) {
  if (n < 0) return;
  // The open editor belongs to a cell of the old blocks, so it is closed, its text discarded,
  // before they are deleted. A negative count has left everything as it was; 0 removes the blocks.
  EndCellEdit(false);
  m_Blocks.clear();
  for (int i = 0; i < n; ++i) m_Blocks.emplace_back(new CGridTable);
}

// The card keeps ownership, and the pointer is valid until SetModuleCount builds the blocks anew.
// An index out of range gives nullptr.
CGridTable* CCard::GetBlock(int module) const {
  if (module < 0 || module >= static_cast<int>(m_Blocks.size())) return nullptr;
  return m_Blocks[static_cast<std::size_t>(module)].get();
}

void CCard::SetScrollOffset(fw::Point offset) {
  for (auto& b : m_Blocks) b->SetScrollOffset(offset);
}

// Counts header rows too, unlike GetChannelCount: two blocks with 2 header rows and 16 channel
// rows each give 36 here and 32 there. A negative module means all blocks.
int CCard::GetRowCount(int module) {
  int rows = 0;
  for (int m = 0; m < GetModuleCount(); ++m) {
    if (module >= 0 && m != module) continue;
    const CGridTable* b = GetBlock(m);
    rows += b->GetHeaderRows() + b->GetRowCount();
  }
  return rows;
}

int CCard::GetChannelCount() {
  int rows = 0;
  for (auto& b : m_Blocks) rows += b->GetRowCount();
  return rows;
}

// The blocks stand below one another, so the width is that of the widest one, not the sum.
int CCard::GetTableWidth(int module) {
  int width = 0;
  for (int m = 0; m < GetModuleCount(); ++m)
    if (module < 0 || m == module) width = std::max(width, GetBlock(m)->GetTotalWidth());
  return width;
}

// row counts within the block that was hit, while channel is the number that block gives for the
// row. Without a hit the four outputs keep the caller's values.
bool CCard::HitTest(fw::Point point, int& column, int& row, int& channel, int& module) {
  for (int m = 0; m < GetModuleCount(); ++m) {
    const CGridTable* b = GetBlock(m);
    int c = 0, r = 0;
    if (b->HitTestCell(point, c, r)) {
      column = c;
      row = r;
      channel = b->GetRowChannel(r);
      module = m;
      return true;
    }
  }
  return false;
}

// The way back from a channel number to its block and the row within it; both stay -1 when no row
// shows the channel.
void CCard::ChannelToModule(int channel, int& module, int& row) {
  module = -1;
  row = -1;
  for (int m = 0; m < GetModuleCount(); ++m) {
    const CGridTable* b = GetBlock(m);
    for (int r = 0; r < b->GetRowCount(); ++r) {
      if (b->GetRowChannel(r) == channel) {
        module = m;
        row = r;
        return;
      }
    }
  }
}

bool CCard::ModuleFromPoint(fw::Point point, int& module) {
  for (int m = 0; m < GetModuleCount(); ++m) {
    if (GetBlock(m)->GetTableRect().PtInRect(point)) {
      module = m;
      return true;
    }
  }
  return false;
}

// ---- Drawing ------------------------------------------------------------------------------------

void CCard::DrawChannelRow(int, fw::Dc*, int) {}
void CCard::TableClick(unsigned, fw::Point, fw::Wnd*) {}

void CCard::DrawTableBlocks(fw::Dc* dc, fw::Point origin, int first, int last) {
  if (!dc) return;
  fw::Point at = origin;
  for (int m = std::max(first, 0); m <= last && m < GetModuleCount(); ++m)
    at = GetBlock(m)->Draw(*dc, at);
}

void CCard::DrawTable(fw::Dc* dc, fw::Point origin, int first, int last) {
  if (!dc || m_Blocks.empty()) return;
  // A negative first asks for all blocks, whatever last says.
  if (first < 0) {
    first = 0;
    last = GetModuleCount() - 1;
  }
  last = std::min(last, GetModuleCount() - 1);
  // The blocks not shown (other module tabs) keep no cells the mouse could hit.
  for (int m = 0; m < GetModuleCount(); ++m)
    if (m < first || m > last) GetBlock(m)->Hide();
  DrawTableBlocks(dc, origin, first, last);
  // Numbers the switched-on channels in row order: with rows 0, 2 and 3 on, m_AcqPos begins 0, -1,
  // 1, 2. This is done before the rows are drawn, so DrawChannelRow can use the current numbers.
  int pos = 0;
  for (int r = 0; r < kMaxChannels; ++r) {
    const CChanDef* d = GetChanDef(r);
    m_AcqPos[r] = d && d->bEin ? pos++ : -1;
  }
  for (int m = first; m <= last; ++m)
    for (int r = 0; r < GetBlock(m)->GetRowCount(); ++r) DrawChannelRow(m, dc, r);
  // Drawn last so that the rows do not paint over the marker.
  if (m_nMarkedRow >= 0) DrawRowMarker(dc, m_nMarkedRow);
}

void CCard::DrawDividerCell(int channel, fw::Dc* dc, int module, int row, int column) {
  const CChanDef* d = GetChanDef(channel);
  const CGridTable* b = GetBlock(module);
  if (!d || !b || !dc) return;
  const bool physical = !d->strVon.empty() && !d->strBis.empty();
  // The cell stays blank for a row that has no complete physical range, no CAN id and is not
  // switched on.
  if (!physical && d->strCANId.empty() && !d->bEin) return;
  fw::Rect rect = b->GetCellRect(column, row);
  // Red with "1:10" marks a channel on the subclock when Teiler is 10, green with "1:1" one on the
  // full clock. Colour and background mode are put back below, since the caller goes on drawing
  // with the same dc.
  const fw::ColorRef oldColor = dc->SetTextColor(d->bSubClk ? kDividerRed : kDividerGreen);
  const int oldMode = dc->SetBkMode(fw::TRANSPARENT);
  const std::string text = d->bSubClk ? FormatC("1:%d", Teiler) : std::string("1:1");
  dc->DrawText(text, &rect, fw::DT_CENTER | fw::DT_VCENTER | fw::DT_SINGLELINE);
  dc->SetBkMode(oldMode);
  dc->SetTextColor(oldColor);
}

// ---- Cell cursor and editing ------------------------------------------------------------------

void CCard::EditCurrentCell() {
  int module = -1, row = -1;
  ChannelToModule(m_nCurrentRow, module, row);
}

void CCard::EndCellEdit(bool commit) {
  if (m_pEditor) {
    // The editor goes first: CommitCell may repaint, and a repaint must not meet it.
    std::unique_ptr<CGridCellEditor, GridCellEditorDeleter> editor = std::move(m_pEditor);
    // The view is notified and the cell committed only when Close returns true.
    if (editor->Close(commit)) {
      if (m_pTableView) m_pTableView->SendMessage(WM_MODIFIED);
      CommitCell(m_nCurrentRow, m_nCurrentColumn);
    }
  }
  // Set even when no editor was open.
  m_bEditDone = true;
}

void CCard::TableCommand(int code, fw::Wnd* view) {
  m_pTableView = view;
  switch (code) {
    case 0:
      // The edit ends before the cursor moves, here and in the next three cases: CommitCell
      // receives the current row and column, which after the move would name the wrong cell.
      EndCellEdit(true);
      CursorUp();
      break;
    case 1:
      EndCellEdit(true);
      CursorDown();
      break;
    case 2:
      EndCellEdit(true);
      CursorRight();
      break;
    case 3:
      EndCellEdit(true);
      CursorLeft();
      break;
    case 6:
      m_bPendingEdit = false;
      EndCellEdit(true);
      break;
    case 7: EndCellEdit(false); break;
    default: break;
  }
}

void CCard::CursorUp() {
  if (m_nCurrentRow > 0) --m_nCurrentRow;
  EditCurrentCell();
}

void CCard::CursorDown() {
  // With no channels the limit is -1, so the row stays where it is.
  if (m_nCurrentRow < GetChannelCount() - 1) ++m_nCurrentRow;
  EditCurrentCell();
}

void CCard::CursorRight() {
  // The cursor moves between columns 2 and 9; CursorLeft keeps the lower limit.
  if (m_nCurrentColumn < 9) ++m_nCurrentColumn;
  EditCurrentCell();
}

void CCard::CursorLeft() {
  if (m_nCurrentColumn > 2) --m_nCurrentColumn;
  EditCurrentCell();
}

// ---- Selection
// ------------------------------------------------------------------------------------

void CCard::ToggleChannelSelection(int row, unsigned keys) {
  if (row < 0 || row >= kMaxChannels) return;
  if (keys & fw::MK_CONTROL) {
    // Flips this row alone and leaves the anchor for a later Shift click.
    m_Selection[row] = !m_Selection[row];
  } else if (keys & fw::MK_SHIFT) {
    // The rows before the clicked one are cleared, then everything between anchor and click is
    // set: anchor 2 and row 5 clear 0 and 1 and select 2 to 5. Without an anchor the range is the
    // clicked row.
    for (int r = 0; r < row; ++r) m_Selection[r] = 0;
    const int anchor = m_nSelectionAnchor >= 0 ? m_nSelectionAnchor : row;
    for (int r = std::min(anchor, row); r <= std::max(anchor, row); ++r) m_Selection[r] = 1;
  } else {
    // Read before the memset wipes it: a plain click on a selected row ends with nothing selected,
    // on another row with just that one.
    const bool was = m_Selection[row] != 0;
    std::memset(m_Selection, 0, sizeof m_Selection);
    if (!was) m_Selection[row] = 1;
    m_nSelectionAnchor = row;
  }
}

void CCard::SelectAllChannels() {
  // Clamped because the tables may report more rows than m_Selection is used for.
  const int count = std::clamp(GetChannelCount(), 0, kMaxChannels);
  for (int r = 0; r < count; ++r) m_Selection[r] = 1;
}

bool CCard::IsRowSelected(int row) const {
  return row >= 0 && row < kMaxChannels && m_Selection[row] != 0;
}

int CCard::GetSelectedChannels(std::vector<int>& rows) {
  rows.clear();
  for (int r = 0; r < kMaxChannels; ++r)
    if (m_Selection[r]) rows.push_back(r);
  return static_cast<int>(rows.size());
}

// The return value is the number of selected rows; whether row is among them is told by found.
int CCard::IsChannelSelected(std::vector<int>& rows, int row, bool& found) {
  const int n = GetSelectedChannels(rows);
  found = std::find(rows.begin(), rows.end(), row) != rows.end();
  return n;
}

// ---- Clipboard
// -----------------------------------------------------------------------------------------

int CCard::GetClipboardCount() { return static_cast<int>(Clipboard().size()); }

const CChanDef& CCard::GetClipboardRecord(int k) {
  // at() throws for an index outside the clipboard, a negative one included. The reference lasts
  // until the next copy or cut.
  return Clipboard().at(static_cast<std::size_t>(k));
}

void CCard::CopyChannels(int row) {
  std::vector<int> rows;
  // A selection wins over row, even if row is not part of it. CutChannels differs: with rows 3 and
  // 4 selected and row 8 given, copying takes 3 and 4, cutting takes 8.
  if (GetSelectedChannels(rows) == 0) rows.push_back(row);
  std::vector<CChanDef> copy;
  for (int r : rows)
    if (const CChanDef* d = GetChanDef(r)) copy.push_back(*d);
  Clipboard() = std::move(copy);
}

void CCard::CutChannels(int row) {
  std::vector<int> rows;
  bool found = false;
  const int n = IsChannelSelected(rows, row, found);
  // Several rows are cut only when row is one of them; otherwise row alone.
  if (!(n > 1 && found)) rows.assign(1, row);
  std::vector<CChanDef> copy;
  for (int r : rows) {
    if (CChanDef* d = GetChanDef(r)) {
      // Copied before Reset empties the definition.
      copy.push_back(*d);
      d->Reset();
    }
  }
  Clipboard() = std::move(copy);
}

// Gives a number not yet taken, adding a sub-number if needed: 7 stays "7" while it is free,
// becomes "7.00" beside a "7", and "7.04" beside "7" and "7.03". exceptRow keeps a row from
// clashing with its own entry.
std::string CCard::FormatChannelNumber(int number, int exceptRow) {
  bool taken = false;
  int highestSub = -1;
  // The smaller count, because r indexes m_pChanDef.
  const int rows = std::min(GetChannelCount(), m_nChanDefCount);
  for (int r = 0; r < rows; ++r) {
    if (r == exceptRow) continue;
    const std::string& mnr = m_pChanDef[r].strMnr;
    if (mnr.empty() || AtoiC(mnr) != number) continue;
    const std::size_t dot = mnr.find('.');
    // "7" and "7.xx" carry the number; "70" or "7a" do not.
    const std::string whole = mnr.substr(0, dot);
    if (whole.find_first_not_of(" +-0123456789") != std::string::npos) continue;
    taken = true;
    if (dot != std::string::npos) highestSub = std::max(highestSub, AtoiC(mnr.substr(dot + 1)));
  }
  if (!taken) return FormatC("%d", number);
  if (highestSub < 0) return FormatC("%d.00", number);
  return FormatC("%d.%02d", number, highestSub + 1);
}

void CCard::PasteChannels(int firstRow) {
  // A negative row means the cursor row.
  const int start = firstRow < 0 ? m_nCurrentRow : firstRow;
  const int rows = std::min(GetChannelCount(), m_nChanDefCount);
  const std::vector<CChanDef> records = Clipboard();
  for (std::size_t k = 0; k < records.size(); ++k) {
    const int r = start + static_cast<int>(k);
    // Records that would fall behind the last row are dropped.
    if (r < 0 || r >= rows) break;
    CChanDef& d = m_pChanDef[r];
    const int index = d.nIndex;  // the row keeps its own number
    d = records[k];
    d.nIndex = index;
    // Done record by record, so each number takes account of those pasted before it: two records
    // "7" pasted below an existing "7" become "7.00" and "7.01".
    d.strMnr = FormatChannelNumber(AtoiC(d.strMnr), r);
  }
}

// ---- Text insertion -----------------------------------------------------------------------------

bool CCard::IsKeyedChannelText(const std::string& text) {
  // The sensor table's first word goes on after its key ("SEN:ZavaVoz2").
  const std::string word = text.substr(0, text.find_first_of("\t \r\n"));
  for (const char* key : {"MSL:", "CAN:", "FIBEX:"})
    if (word == key) return true;
  return word.compare(0, 4, "SEN:") == 0;
}

void CCard::InsertChannelText(const std::string& text, int firstRow) {
  // Committed before the rows change, so that the open editor cannot later write its old text over
  // an inserted one.
  EndCellEdit(true);
  if (IsKeyedChannelText(text)) return;
  const int rows = std::min(GetChannelCount(), m_nChanDefCount);
  int r = firstRow;
  std::size_t pos = 0;
  while (r >= 0 && r < rows) {
    const std::size_t lf = text.find('\n', pos);
    // A line counts only with its line feed; text after the last one is not inserted.
    if (lf == std::string::npos) break;
    std::vector<std::string> fields;
    std::string line = text.substr(pos, lf - pos);
    pos = lf + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t start = 0;
    while (true) {
      const std::size_t tab = line.find('\t', start);
      fields.push_back(StripControlChars(line.substr(start, tab - start)));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    CChanDef& d = m_pChanDef[r];
    std::string* targets[] = {&d.strMnr,   &d.strName,  &d.strUnit, &d.strPol,
                              &d.strVonUe, &d.strBisUe, &d.strVon,  &d.strBis};
    // Fields fill the targets from the left: "12\tDruck\tbar" sets number, name and unit and
    // leaves the other five. An empty field clears its target, and fields beyond the eighth are
    // ignored.
    for (std::size_t i = 0; i < fields.size() && i < std::size(targets); ++i)
      *targets[i] = fields[i];
    ++r;
  }
}

void CCard::DropChannels(const std::string& text, fw::Point point) {
  int column = 0, row = 0, channel = -1, module = -1;
  // The insertion starts at the channel number, not at the row within the block; a drop outside
  // the cells changes nothing.
  if (HitTest(point, column, row, channel, module) && channel >= 0)
    InsertChannelText(text, channel);
}

// The FlexRay card's channel table: the blocks and the numbering that follows from their
// row counts, the drawing of a row, clicks, cell editing, switching, deleting, GPS.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "CardFLX.h"
#include "Dc.h"
#include "FlexRayStrings.h"
#include "GridCellEditor.h"
#include "GridTable.h"
#include "RecorderGlobals.h"
#include "TextUtil.h"
#include "UiDefs.h"
#include "Wnd.h"

namespace {

struct Column {
  int title;
  unsigned width;
};

// The position in these arrays is the column index that DrawChannelRow, TableClick and
// EditCurrentCell use. FlexRay has one column more than CAN, title 4030 at index 13, so the
// columns after it sit one further right than in a CAN block.
const Column kFlexRayColumns[] = {{4000, 44}, {4001, 30}, {4002, 40},  {4003, 120}, {4004, 40},
                                  {4005, 80}, {4008, 80}, {4009, 80},  {4029, 50},  {4013, 70},
                                  {4014, 50}, {4015, 60}, {4016, 100}, {4030, 80},  {4017, 50},
                                  {4018, 50}, {4019, 60}};
const Column kCanColumns[] = {{4000, 44},  {4001, 30}, {4002, 40}, {4003, 120},
                              {4004, 40},  {4005, 80}, {4008, 80}, {4009, 80},
                              {4012, 50},  {4013, 70}, {4014, 50}, {4015, 60},
                              {4016, 100}, {4017, 50}, {4018, 50}, {4019, 60}};
const Column kGpsColumns[] = {{4000, 44},  {4001, 30}, {4002, 40},
                              {4003, 120}, {4004, 40}, {4019, 60}};

// These are the last indices of the arrays above: 17 FlexRay columns end at 16, 16 CAN columns at
// 15, 6 GPS columns at 5. Adding or removing a column changes them too.
constexpr int kFlexRayDivider = 16;
constexpr int kCanDivider = 15;
constexpr int kGpsLastColumn = 5;

constexpr fw::ColorRef kSwitchGreen = fw::RGB(0, 192, 0);
constexpr fw::ColorRef kRed = fw::RGB(255, 0, 0);
constexpr fw::ColorRef kBlack = fw::RGB(0, 0, 0);

struct GpsName {
  const char* name;
  const char* unit;  // nullptr: by the GPS scale
};
const GpsName kGpsNames[CCardFLX::kGpsChannels] = {
    {"Latitude", nullptr}, {"Longitude", nullptr}, {"Altitude", "m"}, {"Speed", "m/s"},
    {"Direction", "\xB0"}, {"Satelitts", ""},      {"Quality", ""},   {"HDOP", ""}};

// A fixed unit from the table wins; only latitude and longitude depend on the scale. A scale other
// than 0 and 1 gives them an empty unit.
std::string GpsUnit(int g, int scale) {
  if (kGpsNames[g].unit) return kGpsNames[g].unit;
  return scale == 0 ? "Min*100000" : scale == 1 ? "\xB0" : "";
}

// The cells of one row as the card draws them: texts left or right, fills that keep the
// column's grid line.
class Cells {
public:
  // Keeps the context's text colour and background mode for the destructor to put back, so the
  // object must end before the context and the block do. Copying is barred because a copy would
  // restore them a second time.
  Cells(const CGridTable& block, fw::Dc& dc, int row) : block_(block), dc_(dc), row_(row) {
    oldColor_ = dc_.SetTextColor(kBlack);
    oldMode_ = dc_.SetBkMode(fw::TRANSPARENT);
  }
  ~Cells() {
    dc_.SetBkMode(oldMode_);
    dc_.SetTextColor(oldColor_);
  }
  Cells(const Cells&) = delete;
  Cells& operator=(const Cells&) = delete;

  void Fill(int column, fw::ColorRef color) {
    fw::Rect rc = block_.GetCellRect(column, row_);
    if (rc.Width() > 0) rc.left += 1;
    // The width is tested again because a cell one pixel wide is empty once its grid line is left
    // out.
    if (rc.Width() > 0) dc_.FillSolidRect(rc, color);
  }
  void Text(int column, const std::string& text, bool right = false, fw::ColorRef color = kBlack) {
    fw::Rect rc = block_.GetCellRect(column, row_, 2);
    if (rc.Width() <= 0 || text.empty()) return;
    dc_.SetTextColor(color);
    dc_.DrawText(text, &rc,
                 (right ? fw::DT_RIGHT : fw::DT_LEFT) | fw::DT_SINGLELINE | fw::DT_VCENTER |
                     fw::DT_NOPREFIX);
    dc_.SetTextColor(kBlack);
  }
  // Works on the pixels already drawn; a second call on the same cell puts them back.
  void Invert(int column) {
    fw::Rect rc = block_.GetCellRect(column, row_);
    if (rc.Width() > 0) rc.left += 1;
    if (rc.Width() > 0)
      dc_.BitBlt(rc.left, rc.top, rc.Width(), rc.Height(), nullptr, 0, 0, fw::DSTINVERT);
  }

private:
  const CGridTable& block_;
  fw::Dc& dc_;
  int row_;
  fw::ColorRef oldColor_ = 0;
  int oldMode_ = 0;
};

}  // namespace

// ---- Blocks and numbering -----------------------------------------------------------------

void CCardFLX::RebuildChannelTable() {
  // Channel numbers run through the blocks without gaps: with 3 and 2 rows in the first two
  // blocks, these start at 0 and 3 and the next one at 5. A changed row count therefore shifts the
  // later blocks, and the records have to be moved to match.
  SetModuleCount(bIncludeGPS ? kBusBlocks + 1 : kBusBlocks);
  int first = 0;
  auto build = [&](int block, const std::string& caption, const Column* columns, int count,
                   int rows) {
    CGridTable* b = GetBlock(block);
    b->SetCaption(caption);
    for (int c = 0; c < count; ++c) b->AddColumn(FlxString(columns[c].title), columns[c].width, 0);
    // Rows that would run past the record array are cut off, so the row map stays below kRecords.
    rows = std::clamp(rows, 0, kRecords - first);
    b->SetRowCount(rows);
    for (int r = 0; r < rows; ++r) b->m_RowMap[static_cast<std::size_t>(r)] = first + r;
    first += rows;
  };
  for (int i = 0; i < kBusBlocks; ++i) {
    m_Table[i].first = first;
    if (IsFlexRayBlock(i))
      build(i, "FlexRay", kFlexRayColumns, static_cast<int>(std::size(kFlexRayColumns)),
            m_Table[i].rows);
    else
      build(i, FormatC("CAN %d", i - 1), kCanColumns, static_cast<int>(std::size(kCanColumns)),
            m_Table[i].rows);
  }
  // GPS is built last, so its channels get the highest numbers. The frame layout needs this:
  // AddBusValuesToFrame expects the GPS words at the end.
  if (bIncludeGPS) {
    m_nFirstGpsChannel = first;
    m_Gps.nFirstChannel = first;
    m_nGpsChannels = kGpsChannels;
    build(kGpsBlock, "GPS", kGpsColumns, static_cast<int>(std::size(kGpsColumns)), kGpsChannels);
  } else {
    m_nFirstGpsChannel = kNoGps;
    m_nGpsChannels = 0;
  }
  RepaintTable();
}

// The block starts as -1, which the callers take as a channel that lies in no block.
int CCardFLX::BlockOfChannel(int channel) {
  int block = -1, row = -1;
  ChannelToModule(channel, block, row);
  return block;
}

void CCardFLX::RepaintTable() {
  if (fw::Wnd* view = GetTableView()) view->Invalidate();
}

// SendMessage returns only after the view has handled the message. Without a view nothing is sent.
void CCardFLX::TellTable(std::uint32_t message) {
  if (fw::Wnd* view = GetTableView()) view->SendMessage(message);
}

// Puts an empty row at the channel's number and moves that channel and those after it down by one,
// the GPS rows included. Returns false with nothing changed for a GPS row, a channel in no block
// or a full bus table.
bool CCardFLX::InsertChannelRow(int channel) {
  const int block = BlockOfChannel(channel);
  if (block < 0 || block >= kBusBlocks) return false;
  int busChannels = 0;
  for (const TableEntry& t : m_Table) busChannels += t.rows;
  if (busChannels >= kMaxBusChannels) return false;
  // Runs from the end downwards, so that a record is copied on before it is overwritten. The copy
  // brings the old index along, hence nIndex is set anew.
  for (int r = kRecords - 1; r > channel; --r) {
    m_pRecords[r] = m_pRecords[r - 1];
    m_pRecords[r].nIndex = r;
    m_Selection[r] = m_Selection[r - 1];
  }
  m_pRecords[channel].Reset();
  m_Selection[channel] = 0;
  ++m_Table[block].rows;
  RebuildChannelTable();
  return true;
}

// Closes the gap in records and selection only; row counts and numbering are left to the caller.
// With first 20 and count 8, record 28 moves to 20 and the last 8 records are emptied.
void CCardFLX::RemoveBlockChannels(int first, int count) {
  if (first < 0 || count <= 0 || first >= kRecords) return;
  count = std::min(count, kRecords - first);
  for (int r = first; r + count < kRecords; ++r) {
    m_pRecords[r] = m_pRecords[r + count];
    m_pRecords[r].nIndex = r;
    m_Selection[r] = m_Selection[r + count];
  }
  for (int r = kRecords - count; r < kRecords; ++r) {
    m_pRecords[r].Reset();
    m_pRecords[r].nIndex = r;
    m_Selection[r] = 0;
  }
}

// ---- Drawing ------------------------------------------------------------------------------------

void CCardFLX::DrawChannelRow(int module, fw::Dc* dc, int row) {
  const CGridTable* b = GetBlock(module);
  if (!b || !dc) return;
  const int channel = b->GetRowChannel(row);
  const CChanDef* d = GetChanDef(channel);
  if (!d) return;
  Cells cells(*b, *dc, row);
  cells.Text(0, FormatC("%d", row), true);
  cells.Fill(1, d->bEin ? kSwitchGreen : GRID_COLOR_BACKGROUND);
  const int position = AcqPositionOfRow(channel);
  // The number in the switch cell is the channel's place in the acquisition. A negative position
  // leaves just the green fill.
  if (d->bEin && position >= 0) cells.Text(1, FormatC("%d", position), true);
  cells.Text(2, d->strMnr);
  cells.Text(3, d->strName);
  cells.Text(4, d->strUnit);
  const bool signedText = !d->strPol.empty() && (d->strPol[0] == '+' || d->strPol[0] == '-');
  cells.Text(5, d->strPol, false, signedText ? kBlack : kRed);
  if (module < kBusBlocks) {
    cells.Text(6, d->strCANVon, true);
    cells.Text(7, d->strCANBis, true);
    cells.Text(8, d->strCANId, true);
    cells.Text(9, d->strCANDatenBytes, true);
    cells.Text(10, d->strCANStartBit, true);
    cells.Text(11, d->strCANWortLaenge, true);
    cells.Text(12, d->strCANFormat);
    if (IsFlexRayBlock(module)) {
      cells.Text(13, d->strCANByteOrder);
      cells.Text(14, d->strCANFaktor, true);
      cells.Text(15, d->strCANOffset, true);
      DrawDividerCell(channel, dc, module, row, kFlexRayDivider);
    } else {
      cells.Text(13, d->strCANFaktor, true);
      cells.Text(14, d->strCANOffset, true);
      DrawDividerCell(channel, dc, module, row, kCanDivider);
    }
  }
  // Comes last, since the inversion needs the finished cells. Column 1 is left out and keeps its
  // switch colour.
  if (IsRowSelected(channel)) {
    cells.Invert(0);
    for (int c = 2; c <= 5; ++c) cells.Invert(c);
  }
}

// Marks the row from column 2 to its last column, leaving number and switch alone. Drawing the
// marker again over the same pixels removes it, as both steps cancel out.
void CCardFLX::DrawRowMarker(fw::Dc* dc, int channel) {
  int block = -1, row = -1;
  ChannelToModule(channel, block, row);
  const CGridTable* b = GetBlock(block);
  if (!dc || !b) return;
  const int last = block == kGpsBlock      ? kGpsLastColumn
                   : IsFlexRayBlock(block) ? kFlexRayDivider
                                           : kCanDivider;
  const fw::Rect from = b->GetCellRect(2, row);
  const fw::Rect to = b->GetCellRect(last, row);
  const fw::Rect rc(from.left, from.top, to.right, to.bottom);
  if (rc.Width() <= 0 || rc.Height() <= 0) return;
  // Exclusive-or with red, then inverted: the cells show through in the marker's colours.
  const fw::Brush red(kRed);
  const fw::Brush oldBrush = dc->SelectObject(red);
  // White FFFFFF turns into 00FFFF by the exclusive-or and into red FF0000 by the inversion. Black
  // turns into FF0000 and then 00FFFF, so black text shows as cyan on red.
  const int oldRop = dc->SetROP2(fw::R2_XORPEN);
  const fw::Pen oldPen = dc->GetCurrentPen();
  dc->SelectStockObject(fw::NULL_PEN);
  dc->Rectangle(rc);
  dc->SetROP2(oldRop);
  // Pen and brush go back before the red brush leaves its scope, so the context does not keep a
  // brush that is gone.
  dc->SelectObject(oldPen);
  dc->SelectObject(oldBrush);
  dc->BitBlt(rc.left, rc.top, rc.Width(), rc.Height(), nullptr, 0, 0, fw::DSTINVERT);
}

// Brings the whole block into view, not the single row. At position 100 and height 300, a block
// from 150 to 390 leaves the position at 100, while one from 350 to 450 gives 350. Without a block
// the result is 0.
int CCardFLX::ScrollPosOfChannel(const fw::Rect& rect, int channel) {
  const CGridTable* b = GetBlock(BlockOfChannel(channel));
  const fw::Point current = b ? b->GetScrollOffset() : fw::Point(0, 0);
  if (!b) return current.y;
  const int top = b->GetOrigin().y;
  const int bottom = b->GetEndPoint().y;
  // The block's top when it does not fit below the present position.
  if (top < current.y || bottom > current.y + rect.Height()) return top;
  return current.y;
}

// ---- Clicks and editing ----------------------------------------------------------------------

void CCardFLX::TableClick(unsigned keys, fw::Point point, fw::Wnd* view) {
  SetTableView(view);
  // The open edit ends before the hit test, so a click beside the cells closes it too, and before
  // the current cell moves on.
  EndCellEdit(true);
  int column = 0, row = 0, channel = -1, block = -1;
  if (!HitTest(point, column, row, channel, block)) return;
  if (!GetChanDef(channel)) return;
  m_nCurrentColumn = column;
  // This holds the channel number and not the row within the block; EditCurrentCell turns it back
  // into block and row.
  m_nCurrentRow = channel;
  // -1 matches no column, so in the GPS block a click outside columns 0 and 1 goes to
  // EditCurrentCell.
  const int divider = IsFlexRayBlock(block) ? kFlexRayDivider
                      : IsCanBlock(block)   ? kCanDivider
                                            : -1;
  if (column == 0) {
    ToggleChannelSelection(channel, keys);
    RepaintTable();
    return;
  }
  if (column != 1 && column != divider) {
    EditCurrentCell();
    return;
  }
  // The switch and the divider of the whole selection when the clicked row belongs to it.
  std::vector<int> rows;
  bool found = false;
  IsChannelSelected(rows, channel, found);
  // A row outside the selection is switched alone, and the selection stays as it is.
  if (!found) rows.assign(1, channel);
  if (column == 1) {
    // The clicked row decides for the others: they all take the reverse of its state, so a mixed
    // selection ends up uniform.
    const bool on = !m_pRecords[channel].bEin;
    for (int r : rows) SwitchChannel(r, on);
  } else {
    const bool on = !m_pRecords[channel].bSubClk;
    for (int r : rows)
      if (CChanDef* d = GetChanDef(r)) d->bSubClk = on;
  }
  RepaintTable();
  // Both messages follow the change of the records, so that their receivers find the new values.
  TellTable(WM_MODIFIED);
  if (fw::Wnd* form = GetFormView()) form->SendMessage(WM_FORM_TAKE_VALUES);
}

// Switching off leaves the texts alone, so the channel comes back as it was. Switching on fills
// only what is missing; unit and limits come with the default name, and a row that has a name
// keeps its own.
void CCardFLX::SwitchChannel(int channel, bool on) {
  CChanDef* d = GetChanDef(channel);
  if (!d) return;
  d->bEin = on;
  if (!on) return;
  if (d->strMnr.empty()) d->strMnr = FormatChannelNumber(channel, channel);
  if (d->strName.empty()) {
    d->strName = FormatC("CAN %d", channel);
    d->strUnit = "V";
    d->strVon = "0";
    d->strBis = "1";
  }
}

namespace {

struct Field {
  int column;
  // A pointer to member lets one table serve the records of different channels; EditCurrentCell
  // binds it to the current record.
  std::string CChanDef::*field;
  int type;
  const char* choices;
};

const Field kCommonFields[] = {{2, &CChanDef::strMnr, GRIDCELL_TEXT, nullptr},
                               {3, &CChanDef::strName, GRIDCELL_TEXT, nullptr},
                               {4, &CChanDef::strUnit, GRIDCELL_TEXT, nullptr}};

}  // namespace

// Opens an editor if the current column has a field. The column alone does not settle it: 13 is
// the byte order in a FlexRay block and the factor in a CAN block, so only the tables that suit
// the block are searched. Columns without an entry, such as the divider, get no editor.
void CCardFLX::EditCurrentCell() {
  CCard::EditCurrentCell();
  int block = -1, row = -1;
  ChannelToModule(m_nCurrentRow, block, row);
  CChanDef* d = GetChanDef(m_nCurrentRow);
  const CGridTable* b = GetBlock(block);
  if (!d || !b || !GetTableView()) return;
  const Field busFields[] = {{5, &CChanDef::strPol, GRIDCELL_TEXT, nullptr},
                             {6, &CChanDef::strCANVon, GRIDCELL_NUMBER, nullptr},
                             {7, &CChanDef::strCANBis, GRIDCELL_NUMBER, nullptr},
                             {8, &CChanDef::strCANId, GRIDCELL_DIGITS, nullptr},
                             {9, &CChanDef::strCANDatenBytes, GRIDCELL_DIGITS, nullptr},
                             {10, &CChanDef::strCANStartBit, GRIDCELL_DIGITS, nullptr},
                             {11, &CChanDef::strCANWortLaenge, GRIDCELL_DIGITS, nullptr}};
  const Field flexRayFields[] = {
      {12, &CChanDef::strCANFormat, GRIDCELL_COMBO_REPAINT, FlexRayCodedTypeList},
      {13, &CChanDef::strCANByteOrder, GRIDCELL_COMBO_REPAINT, ByteOrderList},
      {14, &CChanDef::strCANFaktor, GRIDCELL_NUMBER, nullptr},
      {15, &CChanDef::strCANOffset, GRIDCELL_NUMBER, nullptr}};
  const Field canFields[] = {
      {12, &CChanDef::strCANFormat, GRIDCELL_COMBO_REPAINT, CChanDef::CANFormatList},
      {13, &CChanDef::strCANFaktor, GRIDCELL_NUMBER, nullptr},
      {14, &CChanDef::strCANOffset, GRIDCELL_NUMBER, nullptr}};
  const Field* found = nullptr;
  auto look = [&](const Field* fields, std::size_t n) {
    for (std::size_t i = 0; i < n && !found; ++i)
      if (fields[i].column == m_nCurrentColumn) found = &fields[i];
  };
  look(kCommonFields, std::size(kCommonFields));
  if (block < kBusBlocks) look(busFields, std::size(busFields));
  if (IsFlexRayBlock(block)) look(flexRayFields, std::size(flexRayFields));
  if (IsCanBlock(block)) look(canFields, std::size(canFields));
  if (!found) return;
  fw::Rect rect = b->GetCellRect(found->column, row);
  const fw::Point scroll = b->GetScrollOffset();
  // The cell rectangle does not take the scroll position into account, but the editor sits in the
  // view: a cell at 500 with the table scrolled by 120 opens at 380.
  rect.OffsetRect(-scroll.x, -scroll.y);
  m_pEditor.reset(new CGridCellEditor);
  // The editor is handed the address of the string inside the record, and row shifts copy other
  // channels into that same record. An edit should therefore be ended before records move, as
  // ToggleGPS does.
  m_pEditor->Open(rect, GetTableView(), &(d->*found->field), found->choices ? found->choices : "",
                  found->type);
}

// Column 2 is brought into the form FormatChannelNumber gives, while an emptied cell stays empty.
// The other columns only need the repaint.
void CCardFLX::CommitCell(int channel, int column) {
  CChanDef* d = GetChanDef(channel);
  if (d && column == 2 && !d->strMnr.empty())
    d->strMnr = FormatChannelNumber(AtoiC(d->strMnr), channel);
  RepaintTable();
}

// Column 2 is the leftmost stop, since 0 and 1 hold the row number and the switch. The editor is
// opened again even if the column did not change.
void CCardFLX::CursorLeft() {
  if (m_nCurrentColumn == 5)
    m_nCurrentColumn = 3;
  else if (m_nCurrentColumn > 2)
    --m_nCurrentColumn;
  EditCurrentCell();
}

// ---- Resetting, deleting, GPS ----------------------------------------------------------------

void CCardFLX::ClearChannels() {
  // This removes the blocks along with the records' contents; RebuildChannelTable sets the module
  // count again.
  SetModuleCount(0);
  for (int r = 0; r < kRecords; ++r) {
    m_pRecords[r].Reset();
    m_pRecords[r].nIndex = r;
  }
  SetTableView(nullptr);
  bIncludeGPS = false;
}

void CCardFLX::ClearChannel(int channel) {
  const int block = BlockOfChannel(channel);
  if (block < 0) return;
  // The GPS block has a fixed number of rows, so such a channel is emptied in place and gets its
  // name and unit back. A bus channel is taken out, and those after it move up.
  if (block == kGpsBlock) {
    const int g = channel - m_nFirstGpsChannel;
    CChanDef& d = m_pRecords[channel];
    d.Reset();
    d.nIndex = channel;
    if (g >= 0 && g < kGpsChannels) {
      d.strName = kGpsNames[g].name;
      d.strUnit = GpsUnit(g, m_Gps.nGPSScale);
    }
    return;
  }
  RemoveBlockChannels(channel, 1);
  m_Table[block].rows = std::max(0, m_Table[block].rows - 1);
  // The rebuild derives the first channel of each block from the row counts, so records and count
  // must both be corrected by now.
  RebuildChannelTable();
}

void CCardFLX::ToggleGPS() {
  EndCellEdit(true);
  // The base class call comes first, because the flag tested next is read as the new state.
  CCard::ToggleGPS();
  if (!bIncludeGPS) {
    // m_nFirstGpsChannel still holds the old place here. The rebuild sets it to kNoGps, so the
    // records have to be removed before it.
    if (m_nFirstGpsChannel != kNoGps) RemoveBlockChannels(m_nFirstGpsChannel, kGpsChannels);
    RebuildChannelTable();
    return;
  }
  // Here the rebuild must come first, since it sets the m_nFirstGpsChannel that the loop counts
  // from.
  RebuildChannelTable();
  for (int g = 0; g < kGpsChannels; ++g) {
    CChanDef& d = m_pRecords[m_nFirstGpsChannel + g];
    d.strName = kGpsNames[g].name;
    d.strUnit = GpsUnit(g, m_Gps.nGPSScale);
  }
}

// Overwrites the channel's limits with those that follow from length, factor and offset. Factor
// 0.5, offset 10 and 8 bits give 10 to 138; for a signed format half is 64, which gives -54 to 74.
void CCardFLX::ComputeRangeFromScaling(int channel) {
  CChanDef* d = GetChanDef(channel);
  if (!d) return;
  const double f = ParseNumberWithPrefix(d->strCANFaktor);
  const double o = ParseNumberWithPrefix(d->strCANOffset);
  const int n = std::clamp(AtoiC(d->strCANWortLaenge), 0, 64);
  // ldexp forms the power as a double, so even 64 bits do not overflow as an integer shift would.
  double low = o, high = o + f * std::ldexp(1.0, n);
  if (d->strCANFormat == "Signed Intel" || d->strCANFormat == "Signed Motorola") {
    const double half = f * std::ldexp(1.0, n - 1);
    low = o - half;
    high = o + half;
  }
  // %g keeps six significant digits, so a limit of 4294967296 is stored as 4.29497e+09.
  d->strCANVon = FormatC("%g", low);
  d->strCANBis = FormatC("%g", high);
}

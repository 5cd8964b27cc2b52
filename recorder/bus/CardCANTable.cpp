// CCardCAN: the table blocks of the modules, their defaults and drawing, the row marker,
// the scaling of voltage channels, and the editing of cells (clicks, editors, commits).
#include <algorithm>
#include <cmath>

#include "CanStrings.h"
#include "CardCAN.h"
#include "Dc.h"
#include "GridCellEditor.h"
#include "GridTable.h"
#include "RecorderGlobals.h"
#include "TextUtil.h"
#include "Wnd.h"

namespace {

constexpr fw::ColorRef kGrey = fw::RGB(192, 192, 192);
constexpr fw::ColorRef kGreen = fw::RGB(0, 192, 0);
constexpr fw::ColorRef kRed = fw::RGB(255, 0, 0);

// The layout decides which columns a block has and therefore what a column number from 10 on means
// when a row is drawn or a cell is edited.
enum class Layout { None, Free, Temperature, Voltage };

// A type without a case, such as the Counter-Scan, has no layout: its block shows a caption but
// gets neither columns nor rows.
Layout LayoutOf(int type) {
  switch (type) {
    case CCANModul::kFreeTable: return Layout::Free;
    case CCANModul::kThermoScanMini:
    case CCANModul::kThermoScanMiniMC:
    case CCANModul::kThermoScan: return Layout::Temperature;
    case CCANModul::kADScanMini:
    case CCANModul::kADScan:
    case CCANModul::kDualScan: return Layout::Voltage;
    default: return Layout::None;
  }
}

struct ResColumn {
  int stringId;
  unsigned width;
};
// The position in these tables is the column number used by the drawing, the editing and
// CommitCell. These ten are columns 0 to 9 of every layout, and the columns of the layout itself
// follow from 10. Inserting one here shifts all the numbers after it.
constexpr ResColumn kCommonColumns[] = {{4000, 40}, {4001, 30}, {4002, 40}, {4003, 120},
                                        {4004, 40}, {4005, 80}, {4006, 80}, {4007, 80},
                                        {4008, 80}, {4009, 80}};
constexpr ResColumn kTemperatureColumns[] = {{4010, 80}, {4011, 60}};
// These become columns 10 to 15. The last four hold the two points of the scaling: input value and
// physical value of the lower point, then of the upper one.
constexpr ResColumn kVoltageColumns[] = {{4010, 80}, {4011, 60}, {4058, 80},
                                         {4059, 80}, {4060, 80}, {4061, 80}};
constexpr ResColumn kFreeColumns[] = {{4012, 50},  {4013, 70}, {4014, 50}, {4015, 60},
                                      {4016, 100}, {4017, 50}, {4018, 50}};
// The divider cell gets a column of its own after the last one, so that it lies inside
// the block (hit tests and drawing stay within the block's columns).
constexpr const char* kDividerTitle = "Messtakt";
constexpr unsigned kDividerWidth = 60;

double Number(const std::string& text) { return ParseNumberWithPrefix(text); }

// A DUAL-Scan with more than two channels: rows 0 to 6 are its temperature channels.
bool IsDualTemperatureRow(const CCANModul& m, int row) {
  return m.Typ == CCANModul::kDualScan && m.nrofchan > 2 && row < 7;
}

// The channel rows a module's block has (a Counter-Scan has none).
int RowsOf(const CCANModul& m) {
  if (LayoutOf(m.Typ) == Layout::None) return 0;
  return std::max(0, m.GetChannelCount());
}

}  // namespace

// The number equals the count of columns added before the divider cell: 10 + 7 for the free table,
// 10 + 2 for temperature, 10 + 6 for voltage. It must change together with the column tables. The
// -1 matches no column.
int CCardCAN::DividerColumn(int type) {
  switch (LayoutOf(type)) {
    case Layout::Free: return 17;
    case Layout::Temperature: return 12;
    case Layout::Voltage: return 16;
    default: return -1;
  }
}

// Counts what the modules ask for, before RebuildTable cuts the rows to the records there are, so
// the sum can exceed kMaxChannels.
int CCardCAN::ConfiguredChannels() const {
  int n = 0;
  for (const CCANModul& m : Modules) n += RowsOf(m);
  return n;
}

// Searches by the rows of the blocks and not by the modules' channel counts, because RebuildTable
// may have given a block fewer rows. With FirstChannel 8 and 8 rows, channel 10 is row 2 and
// channel 16 belongs to the next block. Without a match both outputs are -1.
bool CCardCAN::ModuleOfChannel(int channel, int& module, int& row) const {
  module = row = -1;
  for (std::size_t i = 0; i < Modules.size(); ++i) {
    const CGridTable* b = GetBlock(static_cast<int>(i));
    const int first = Modules[i].FirstChannel;
    if (b && channel >= first && channel < first + b->GetRowCount()) {
      module = static_cast<int>(i);
      row = channel - first;
      return true;
    }
  }
  return false;
}

// The pointer leads into Modules and must not be kept across an insertion or removal there. The
// row is written only if the channel was found, and row may be null.
CCANModul* CCardCAN::ModuleAt(int channel, int* row) {
  int m = -1, r = -1;
  if (!ModuleOfChannel(channel, m, r)) return nullptr;
  if (row) *row = r;
  return &Modules[static_cast<std::size_t>(m)];
}

// ---- Blocks ----------------------------------------------------------------------------------

void CCardCAN::RebuildTable() {
  if (FreeCANTable && std::none_of(Modules.begin(), Modules.end(), [](const CCANModul& m) {
        return m.Typ == CCANModul::kFreeTable;
      })) {
    CCANModul free;
    free.SetType(CCANModul::kFreeTable);
    Modules.push_back(free);
  }
  // An open editor works on a field and a cell position of the present table, so it has to go
  // before the blocks are discarded.
  EndCellEdit(false);
  m_Blocks.clear();
  // One block for each module, also for those without channels, keeps the index of a block equal
  // to that of its module.
  for (std::size_t i = 0; i < Modules.size(); ++i) m_Blocks.emplace_back(new CGridTable);
  // The channels are numbered straight through all modules. Counts of 8, 0 and 4 give FirstChannel
  // 0, 8 and 8, and the last module gets the records 8 to 11.
  int next = 0;
  for (std::size_t i = 0; i < Modules.size(); ++i) {
    CCANModul& m = Modules[i];
    CGridTable* b = GetBlock(static_cast<int>(i));
    b->SetCaption(m.GetDisplayLine(m_Ports));
    m.FirstChannel = next;
    const Layout layout = LayoutOf(m.Typ);
    if (layout != Layout::None) {
      for (const ResColumn& c : kCommonColumns) b->AddColumnRes(c.stringId, c.width, 0);
      auto add = [&](const auto& columns) {
        for (const ResColumn& c : columns) b->AddColumnRes(c.stringId, c.width, 0);
      };
      if (layout == Layout::Free) add(kFreeColumns);
      if (layout == Layout::Temperature) add(kTemperatureColumns);
      if (layout == Layout::Voltage) add(kVoltageColumns);
      b->AddColumn(kDividerTitle, kDividerWidth, 0);
    }
    // A damaged configuration may promise more channels than there are records.
    const int rows = std::min(RowsOf(m), kMaxChannels - next);
    // Once the records are used up the limit is 0, so the modules after that keep an empty block.
    b->SetRowCount(rows);
    const std::string format = CChanDef::GetCANFormatName(m.Format);
    for (int r = 0; r < rows; ++r) {
      const int c = next++;
      // The row map leads from a row of the block to its record, and nIndex gives the record its
      // own number; both follow the new numbering.
      b->m_RowMap[static_cast<std::size_t>(r)] = c;
      CChanDef& d = m_pRecords[c];
      d.nIndex = c;
      // Identifier, start bit, word length and format of a free channel are entered by the user,
      // so they are left alone here.
      if (layout == Layout::Free) {
        d.strVonUe = FormatC("%.12g", -1.0);
        d.strBisUe = FormatC("%.12g", 1.0);
        continue;
      }
      d.strCANId = FormatC("%d", m.GetChannelCANId(r));
      d.strCANWortLaenge = "16";
      if (!format.empty()) d.strCANFormat = format;
      // The word's place in its message; a Motorola word begins with its high byte.
      const int slot = m.Typ == CCANModul::kDualScan && r >= 7 ? r + 1 : r;
      // Four words of 16 bits make up a message, so the start bit repeats after four slots. Row 6
      // gives 32 with Format 1 and 40 with Format 3. On a DUAL-Scan row 7 takes slot 8 and starts
      // at bit 0 of a message, leaving slot 7 unused.
      d.strCANStartBit = FormatC("%d", (slot % 4) * 16 + (m.Format / 2 == 1 ? 8 : 0));
      if (layout == Layout::Temperature) {
        d.strVonUe = FormatC("%.12g", -1.0);
        d.strBisUe = FormatC("%.12g", 1.0);
        if (m.Typ == CCANModul::kThermoScan)
          d.strCANFaktor = "1.0";
        else if (m.Resolution == 0)
          d.strCANFaktor = "0.1";
        else if (m.Resolution == 1)
          d.strCANFaktor = "1.0";
        d.strCANOffset = "0";
        // The limits belong to the user and are written only for new rows, whereas identifier,
        // start bit and factor follow the module at each rebuild.
        if (m.ApplyDefaults) {
          d.strCANVon = "-100";
          d.strCANBis = "1372";
        }
        continue;
      }
      // From here on everything is a default for a voltage module; without the flag the user's
      // unit, range and scaling must survive the rebuild.
      if (!m.ApplyDefaults) continue;
      m.Found = true;
      if (m.Typ == CCANModul::kADScanMini) {
        const int k = std::min(r, CCANModul::kMaxChannels - 1);
        // In mode 0 the code counts tenths of a volt: 100 becomes 10, so the limits are "10.0"
        // and, if bipolar, "-10.0", and the factor is 10 / 32768 for a full scale of 32768 counts.
        double v = m.ChannelRange[k];
        if (m.ChannelMode[k] == 0) {
          d.strUnit = "V";
          v *= 0.1;
        }
        d.strCANBis = FormatC("%2.1f", v);
        d.strCANVon = m.ChannelBipolar[k] == 0 ? std::string("0") : FormatC("%3.1f", -v);
        d.strCANFaktor = FormatC("%g", v / 32768.0);
        d.strCANOffset = "0";
      } else if (IsDualTemperatureRow(m, r)) {
        d.strUnit =
            "\xB0"
            "C";
        d.strCANBis = "1372";
        d.strCANVon = "-100";
        d.strCANFaktor = "1.0";
        d.strCANOffset = "0";
      } else {
        d.strUnit = "V";
        d.strCANBis = "16.5";
        d.strCANVon = "-3.5";
        d.strCANFaktor = FormatC("%g", 0.001);
        d.strCANOffset = FormatC("%g", 0.0);
      }
    }
    // Cleared after the last row, so that the next rebuild does not overwrite what the user has
    // entered since.
    m.ApplyDefaults = false;
  }
}

void CCardCAN::UpdateModuleMarks() {
  // The free table is the last entry when it is shown and is left out: it stands for no module
  // whose settings could differ or that could be missing.
  const std::size_t blocks = FreeCANTable && !Modules.empty() ? Modules.size() - 1 : Modules.size();
  for (std::size_t i = 0; i < blocks; ++i) {
    CGridTable* b = GetBlock(static_cast<int>(i));
    if (!b) continue;
    const CCANModul& m = Modules[i];
    b->SetCaptionText(m.GetDisplayLine(m_Ports));
    // Style 1 means settings that differ from the module, 0 none. Style 2, not found on the bus,
    // is set last and so wins over both.
    b->SetStyle(m.IsChanged() ? 1 : 0);
    if (!m.Found) b->SetStyle(2);
  }
  if (fw::Wnd* view = GetTableView()) view->Invalidate();
}

// ---- Drawing ----------------------------------------------------------------------------------

void CCardCAN::DrawChannelRow(int module, fw::Dc* dc, int row) {
  // Draws in layers: fills first, then the texts, the divider cell and at the end the inversion of
  // a selected row. The device context gets its text colour and background mode back before the
  // return.
  const CGridTable* b = GetBlock(module);
  if (!b || !dc || module >= static_cast<int>(Modules.size())) return;
  const CCANModul& m = Modules[static_cast<std::size_t>(module)];
  const int c = b->GetRowChannel(row);
  CChanDef* d = GetChanDef(c);
  if (!d) return;
  const Layout layout = LayoutOf(m.Typ);
  const fw::ColorRef oldColor = dc->SetTextColor(fw::RGB(0, 0, 0));
  const int oldMode = dc->SetBkMode(fw::TRANSPARENT);
  // Fills stay inside the cell's border.
  auto cell = [&](int column) {
    fw::Rect rc = b->GetCellRect(column, row);
    if (rc.Width() > 0) rc.left += 1;
    return rc;
  };
  auto fill = [&](int column, fw::ColorRef color) {
    const fw::Rect rc = cell(column);
    if (rc.Width() > 0) dc->FillSolidRect(rc, color);
  };
  auto text = [&](int column, const std::string& s, unsigned align) {
    fw::Rect rc = b->GetCellRect(column, row, 2);
    if (rc.Width() > 0 && !s.empty())
      dc->DrawText(s, &rc, align | fw::DT_SINGLELINE | fw::DT_VCENTER | fw::DT_NOPREFIX);
  };
  const unsigned left = fw::DT_LEFT, right = fw::DT_RIGHT;
  // With 14 channels the numbering runs twice from 1 to 7, for the temperature and the voltage
  // channels: row 6 shows 7 and row 7 shows 1 again.
  const bool dual14 = m.Typ == CCANModul::kDualScan && m.nrofchan == 14;

  fill(0, kGrey);
  text(0, FormatC("%d", dual14 ? row % 7 + 1 : row + 1), right);
  // The row is tested against the array size before it is used as an index. Red for a setting not
  // yet in the module takes precedence over the green of a channel that is on.
  const bool changed =
      layout == Layout::Voltage && row < CCANModul::kMaxChannels && m.ChannelChanged[row] != 0;
  fill(1, changed ? kRed : d->bEin ? kGreen : kGrey);
  if (d->bEin && c < kMaxChannels && m_AcqPos[c] >= 0) text(1, FormatC("%d", m_AcqPos[c]), right);
  text(2, d->strMnr, right);
  text(3, d->strName, left);
  text(4, d->strUnit, left);
  text(5, d->strPol, left);

  // The measuring range, kept in the record and drawn on grey.
  MeasuringRangeOf(m, row, *d, d->strRangeLow, d->strRangeHigh);
  fill(6, kGrey);
  fill(7, kGrey);
  text(6, d->strRangeLow, right);
  text(7, d->strRangeHigh, right);
  text(8, d->strCANVon, right);
  text(9, d->strCANBis, right);
  if (layout == Layout::Free) {
    text(10, d->strCANId, right);
    text(11, d->strCANDatenBytes, right);
    text(12, d->strCANStartBit, right);
    text(13, d->strCANWortLaenge, right);
    text(14, d->strCANFormat, left);
    text(15, d->strCANFaktor, right);
    text(16, d->strCANOffset, right);
  } else {
    text(10, d->strSensor, left);
    text(11, d->strSensorSn, left);
  }
  if (layout == Layout::Voltage) {
    // These rows have no two-point scaling, so their cells are greyed; EditCurrentCell opens no
    // editor there under the same condition.
    if (IsDualTemperatureRow(m, row) && dual14) {
      for (int col = 12; col <= 15; ++col) fill(col, kGrey);
    } else {
      text(12, d->strVonUe, right);
      text(13, d->strVon, right);
      text(14, d->strBisUe, right);
      text(15, d->strBis, right);
    }
  }
  const int divider = DividerColumn(m.Typ);
  DrawDividerCell(c, dc, module, row, divider);

  // Must come after all other drawing, as it inverts the pixels already there. Column 1 is left
  // out and keeps its state colour, and the divider cell is not included either.
  if (IsRowSelected(c)) {
    auto invert = [&](const fw::Rect& rc) {
      if (rc.Width() > 0 && rc.Height() > 0)
        dc->BitBlt(rc.left, rc.top, rc.Width(), rc.Height(), nullptr, 0, 0, fw::DSTINVERT);
    };
    invert(cell(0));
    fw::Rect span = cell(2);
    span.right = cell(divider - 1).right;
    invert(span);
  }
  dc->SetBkMode(oldMode);
  dc->SetTextColor(oldColor);
}

// Works out the physical values at the ends of the raw range from factor and offset, and returns
// them as text. Nothing is read from the module, so a change to the factor shows at the next
// drawing.
void CCardCAN::MeasuringRangeOf(const CCANModul& m, int row, const CChanDef& d, std::string& low,
                                std::string& high) {
  const Layout layout = LayoutOf(m.Typ);
  const double f = Number(d.strCANFaktor), o = Number(d.strCANOffset);
  if (layout == Layout::Free) {
    // Limits a word length typed by the user to what a CAN message of 8 bytes can hold, and keeps
    // negative numbers out of the powers of two.
    const int n = std::max(0, std::min(AtoiC(d.strCANWortLaenge), 64));
    if (d.strCANFormat == "Signed Intel" || d.strCANFormat == "Signed Motorola") {
      // A signed word of n bits reaches from -2^(n-1) to 2^(n-1): 16 bits with factor 0.1 and
      // offset 0 give -3276.8 to 3276.8.
      const double h = (n > 0 ? std::ldexp(1.0, n - 1) : 0.5) * f;
      low = FormatC("%g", o - h);
      high = FormatC("%g", o + h);
    } else {
      low = FormatC("%g", o);
      // The upper end is the full 2^n and not the largest count: 8 bits with factor 0.5 and offset
      // 10 give 10 to 138.
      high = FormatC("%g", std::ldexp(1.0, n) * f + o);
    }
  } else if (layout == Layout::Temperature || IsDualTemperatureRow(m, row)) {
    low = "-100";
    high = "1372";
  } else if (m.Typ == CCANModul::kADScanMini) {
    // Full scale is 32768 counts in both directions; with the factor 10 / 32768 and offset 0 this
    // shows -10 to 10.
    low = FormatC("%.5g", o - f * 32768.0);
    high = FormatC("%.5g", o + f * 32768.0);
  } else {
    // One count is a millivolt and the input reaches from -3.5 to 16.5 V. With the factor 0.001
    // and offset 0 exactly these limits appear.
    low = FormatC("%g", o - f * 3500.0);
    high = FormatC("%g", o + f * 16500.0);
  }
}

void CCardCAN::DrawRowMarker(fw::Dc* dc, int channel) {
  int module = -1, row = -1;
  // A channel that lies in no block has no cells, so nothing is drawn for it.
  if (!dc || channel < 0 || !ModuleOfChannel(channel, module, row)) return;
  const CGridTable* b = GetBlock(module);
  // The marker ends before the divider cell. For a module without a layout the result is -2, which
  // the next test rejects.
  const int last = DividerColumn(Modules[static_cast<std::size_t>(module)].Typ) - 1;
  if (!b || last < 0) return;
  fw::Rect rect = b->GetCellRect(0, row);
  rect.right = b->GetCellRect(last, row).right;
  if (rect.Width() <= 0 || rect.Height() <= 0) return;
  // Drawn twice, the marker leaves the picture as it was.
  const fw::Brush red(kRed);
  const fw::Brush oldBrush = dc->SelectObject(red);
  const fw::Pen none(fw::PS_NULL, 0, 0);
  const fw::Pen oldPen = dc->SelectObject(none);
  // This mode combines the brush with the picture by an exclusive or and inverts the result.
  // Together with the inversion at the end it amounts to a plain exclusive or with red, which a
  // second pass undoes.
  const int oldRop = dc->SetROP2(fw::R2_NOTXORPEN);
  // Rectangle leaves out the right and bottom edge, and without a pen the filled area is one pixel
  // smaller again; the added 1 makes up for that.
  dc->Rectangle(rect.left, rect.top, rect.right + 1, rect.bottom + 1);
  // Mode, pen and brush go back in before the end of the function, since the local pen and brush
  // must not be destroyed while the device context still has them selected.
  dc->SetROP2(oldRop);
  dc->SelectObject(oldPen);
  dc->SelectObject(oldBrush);
  dc->BitBlt(rect.left, rect.top, rect.Width(), rect.Height(), nullptr, 0, 0, fw::DSTINVERT);
}

// ---- Channel defaults and scaling ------------------------------------------------------------

void CCardCAN::ClearChannel(int channel) {
  CChanDef* d = GetChanDef(channel);
  if (!d) return;
  // The record is emptied even if the channel belongs to no module; the defaults below need the
  // module's type.
  d->Reset();
  int row = -1;
  const CCANModul* m = ModuleAt(channel, &row);
  if (!m) return;
  switch (m->Typ) {
    case CCANModul::kFreeTable:
      d->strVon = "-1";
      d->strBis = "1";
      break;
    case CCANModul::kThermoScanMini:
    case CCANModul::kThermoScanMiniMC:
    case CCANModul::kThermoScan:
      d->strCANVon = "-100";
      d->strCANBis = "1372";
      break;
    case CCANModul::kADScanMini:
      d->strCANVon = FormatC("%.12g", m_dRangeLow);
      d->strCANBis = FormatC("%.12g", m_dRangeHigh);
      // The factor for the 10 V range, where 32768 counts stand for 10 V. It matches the range
      // code 100 in ScaleADScanMiniChannel.
      d->strCANFaktor = FormatC("%g", 10.0 / 32768.0);
      d->strCANOffset = "0";
      break;
    case CCANModul::kADScan:
      d->strCANVon = d->strRangeLow = "-3.5";
      d->strCANBis = d->strRangeHigh = "16.5";
      break;
    case CCANModul::kDualScan:
      if (IsDualTemperatureRow(*m, row)) {
        d->strCANVon = d->strRangeLow = "-100";
        d->strCANBis = d->strRangeHigh = "1372";
      } else {
        d->strCANVon = d->strRangeLow = "-3.5";
        d->strCANBis = d->strRangeHigh = "16.5";
        // Runs after the limits are set, because the scaling checks them against the input range
        // and then derives factor and offset.
        ScaleADScanChannel(channel);
      }
      break;
    default: break;
  }
}

namespace {

// The two-point scaling of a voltage channel: x in volts, p in physical units, c the
// user's range; equal points give the identity.
struct TwoPoint {
  double x1, x2, p1, p2, c1, c2;
};

TwoPoint ScalingOf(const CChanDef& d) {
  // The order of the values must follow the members of TwoPoint: both input values, both physical
  // values, then the limits of the user's range.
  TwoPoint t{Number(d.strVonUe), Number(d.strBisUe),  Number(d.strVon),
             Number(d.strBis),   Number(d.strCANVon), Number(d.strCANBis)};
  // Both scaling functions divide by each of these differences. Equal points would make that a
  // division by zero, so they are replaced by 0 to 0 and 1 to 1, where a volt is a unit.
  if (t.x2 == t.x1 || t.p2 == t.p1) {
    t.x1 = t.p1 = 0.0;
    t.x2 = t.p2 = 1.0;
  }
  return t;
}

void TellRangeTooLarge() { CCard::Tell(CCardMessage::kWarning, "Bereich zu gross"); }

}  // namespace

// Converts the user's range into volts, picks the smallest range of the module that covers it, and
// writes factor and offset for that range into the record. The returned code is the range in
// tenths of a volt; a channel without a record gives 1.
int CCardCAN::ScaleADScanMiniChannel(int channel) {
  CChanDef* d = GetChanDef(channel);
  if (!d) return 1;
  const TwoPoint t = ScalingOf(*d);
  // s is volts per unit and z the voltage at the physical value 0. With 0 V for 0 and 10 V for
  // 100, s is 0.1; a user range of 0 to 50 then needs 0 to 5 V, which leads to code 100.
  const double s = (t.x2 - t.x1) / (t.p2 - t.p1);
  const double z = t.x1 - s * t.p1;
  const double a = z + s * t.c1, b = z + s * t.c2;
  const double e = std::fabs(a) > b ? std::fabs(a) : b;
  int code;
  // The limits are in volts, the codes in tenths of a volt. A value exactly on a limit still fits
  // the smaller range: 20.0 gives 200, 20.1 gives 600.
  if (e > 60.0) {
    // The warning does not stop the scaling: the channel gets the largest range, and factor and
    // offset are computed for it.
    TellRangeTooLarge();
    code = 600;  // the largest range the module has
  } else if (e > 20.0) {
    code = 600;
  } else if (e > 10.0) {
    code = 200;
  } else if (e > 0.5) {
    code = 100;
  } else if (e > 0.1) {
    code = 5;
  } else {
    code = 1;
  }
  // k is units per volt, the inverse of s. With 10 units per volt and code 100 the factor is 100 *
  // 0.1 * 10 / 32768, so full scale stands for 100 units.
  const double k = (t.p2 - t.p1) / (t.x2 - t.x1);
  d->strCANFaktor = FormatC("%.12g", code * 0.1 * k / 32768.0);
  // The offset is the physical value at 0 V. With 1 V for 0 and 5 V for 100, k is 25 and the
  // offset -25, so that 1 V gives 0 again.
  d->strCANOffset = FormatC("%.12g", t.p1 - t.x1 * k);
  return code;
}

// The input range of these modules is fixed, so no range code is chosen and only the record's
// factor and offset are written. With 25 units per volt the factor is 0.025 for each millivolt.
void CCardCAN::ScaleADScanChannel(int channel) {
  CChanDef* d = GetChanDef(channel);
  if (!d) return;
  const TwoPoint t = ScalingOf(*d);
  const double s = (t.x2 - t.x1) / (t.p2 - t.p1);
  const double z = t.x1 - s * t.p1;
  // Compares the user's limits, converted to volts, with the input range. The user is warned, but
  // the scaling is still computed.
  if (z + s * t.c2 > 16.5 || z + s * t.c1 < -3.5) TellRangeTooLarge();
  const double k = (t.p2 - t.p1) / (t.x2 - t.x1);
  // The module counts in millivolts.
  d->strCANFaktor = FormatC("%.12g", k * 0.001);
  d->strCANOffset = FormatC("%.12g", t.p1 - t.x1 * k);
}

// ---- Editing ------------------------------------------------------------------------------------

void CCardCAN::ToggleChannelOn(int channel) {
  CChanDef* d = GetChanDef(channel);
  if (!d) return;
  if (d->bEin) {
    d->bEin = false;
  } else {
    d->bEin = true;
    // Number and name are filled in only if empty, so switching a channel off and on again keeps
    // what the user has entered.
    if (d->strMnr.empty()) d->strMnr = FormatChannelNumber(channel, channel);
    int row = -1;
    const CCANModul* m = ModuleAt(channel, &row);
    // An empty name is taken as the sign of a channel not yet set up; unit and initial scaling are
    // therefore written only together with the name.
    if (m && d->strName.empty()) {
      const int s = m->SerialNo;
      switch (m->Typ) {
        case CCANModul::kFreeTable:
          // Free channels are named by their channel number, as they have no module; the others by
          // serial number and row, as in "TH_1234_0" for the first row of module 1234.
          d->strName = FormatC("CAN %d", channel);
          d->strUnit = "V";
          d->strVon = "-1";
          d->strBis = "1";
          break;
        case CCANModul::kThermoScanMini:
        case CCANModul::kThermoScanMiniMC:
        case CCANModul::kThermoScan:
          d->strName = FormatC("TH_%d_%d", s, row);
          d->strUnit =
              "\xB0"
              "C";
          break;
        case CCANModul::kADScanMini:
          d->strName = FormatC("AD_%d_%d", s, row);
          d->strUnit = "V";
          ScaleADScanMiniChannel(channel);
          break;
        case CCANModul::kADScan:
          d->strName = FormatC("AD_%d_%d", s, row);
          d->strUnit = "V";
          break;
        case CCANModul::kDualScan:
          d->strName = FormatC("DS_%d_%d", s, row);
          if (IsDualTemperatureRow(*m, row)) {
            d->strUnit =
                "\xB0"
                "C";
          } else {
            d->strUnit = "V";
            ScaleADScanChannel(channel);
          }
          break;
        default: break;
      }
    }
  }
  // Called after switching on as well as off.
  UpdateClockFromModules();
}

void CCardCAN::TableClick(unsigned keys, fw::Point point, fw::Wnd* view) {
  SetTableView(view);
  // The open editor is ended while m_nCurrentRow and m_nCurrentColumn still name its cell; they
  // are set to the clicked one only further down.
  EndCellEdit(true);
  int column = 0, row = 0, channel = -1, block = -1;
  if (!HitTest(point, column, row, channel, block)) return;
  CChanDef* d = GetChanDef(channel);
  if (!d || block >= static_cast<int>(Modules.size())) return;
  m_nCurrentColumn = column;
  m_nCurrentRow = channel;
  auto repaint = [this] {
    if (fw::Wnd* v = GetTableView()) v->Invalidate();
  };
  // A click on the number column changes only the selection and opens no editor.
  if (column == 0) {
    ToggleChannelSelection(channel, keys);
    repaint();
    return;
  }
  std::vector<int> selected;
  bool inSelection = false;
  IsChannelSelected(selected, channel, inSelection);
  if (column == 1) {
    // The clicked channel decides the new state for the whole selection, so a mixed selection ends
    // up uniform. ToggleChannelOn flips the state, so it is called only for channels that are
    // still off.
    const bool on = !d->bEin;
    if (inSelection) {
      for (int c : selected) {
        CChanDef* s = GetChanDef(c);
        if (!s) continue;
        if (on && !s->bEin)
          ToggleChannelOn(c);
        else if (!on)
          s->bEin = false;
      }
    } else {
      ToggleChannelOn(channel);
    }
    repaint();
    // The messages go out after the records have changed, because SendMessage returns only once
    // the receiver has handled them.
    if (fw::Wnd* v = GetTableView()) v->SendMessage(WM_MODIFIED);
    if (fw::Wnd* form = GetFormView()) form->SendMessage(WM_FORM_TAKE_VALUES);
    return;
  }
  if (column == DividerColumn(Modules[static_cast<std::size_t>(block)].Typ)) {
    // The clicked channel is switched first and its new state is then copied to the selection,
    // instead of switching each channel by itself.
    d->bSubClk = !d->bSubClk;
    if (inSelection)
      for (int c : selected)
        if (CChanDef* s = GetChanDef(c)) s->bSubClk = d->bSubClk;
    if (fw::Wnd* v = GetTableView()) v->SendMessage(WM_MODIFIED);
    repaint();
    return;
  }
  EditCurrentCell();
  repaint();
}

// Finds the record field behind the current cell and opens an editor of the fitting kind on it.
// Columns without a field, such as the computed range in 6 and 7, open none. An earlier editor is
// closed in any case.
void CCardCAN::EditCurrentCell() {
  m_pEditor.reset();
  int module = -1, row = -1;
  CChanDef* d = GetChanDef(m_nCurrentRow);
  if (!d || !ModuleOfChannel(m_nCurrentRow, module, row) || !GetTableView()) return;
  const CCANModul& m = Modules[static_cast<std::size_t>(module)];
  const Layout layout = LayoutOf(m.Typ);
  std::string* field = nullptr;
  int type = GRIDCELL_TEXT;
  const char* choices = "";
  switch (m_nCurrentColumn) {
    case 2: field = &d->strMnr; break;
    case 3: field = &d->strName; break;
    case 4: field = &d->strUnit; break;
    case 5: field = &d->strPol; break;
    case 8: field = &d->strCANVon, type = GRIDCELL_NUMBER; break;
    case 9: field = &d->strCANBis, type = GRIDCELL_NUMBER; break;
    default: break;
  }
  const int col = m_nCurrentColumn;
  // From column 10 on the meaning depends on the layout: column 12 is the start bit of a free
  // channel but the lower input value of a voltage channel.
  if (layout == Layout::Free) {
    if (col == 10) field = &d->strCANId, type = GRIDCELL_DIGITS;
    if (col == 11) field = &d->strCANDatenBytes, type = GRIDCELL_DIGITS;
    if (col == 12) field = &d->strCANStartBit, type = GRIDCELL_DIGITS;
    if (col == 13) field = &d->strCANWortLaenge, type = GRIDCELL_DIGITS;
    if (col == 14)
      field = &d->strCANFormat, type = GRIDCELL_COMBO, choices = CChanDef::CANFormatList;
    if (col == 15) field = &d->strCANFaktor, type = GRIDCELL_NUMBER;
    if (col == 16) field = &d->strCANOffset, type = GRIDCELL_NUMBER;
  } else if (layout != Layout::None) {
    if (col == 10) field = &d->strSensor;
    if (col == 11) field = &d->strSensorSn;
    const bool open = !(m.Typ == CCANModul::kDualScan && m.nrofchan == 14 && row < 7);
    if (layout == Layout::Voltage && open) {
      if (col == 12) field = &d->strVonUe, type = GRIDCELL_NUMBER;
      if (col == 13) field = &d->strVon, type = GRIDCELL_NUMBER;
      if (col == 14) field = &d->strBisUe, type = GRIDCELL_NUMBER;
      if (col == 15) field = &d->strBis, type = GRIDCELL_NUMBER;
    }
  } else {
    // Takes back what the switch over the common columns may have set, since a module without a
    // layout has no cells to edit.
    field = nullptr;
  }
  if (!field) return;
  m_pEditor.reset(new CGridCellEditor);
  const CGridTable* b = GetBlock(module);
  // The cell's place is given within the table, while the editor is placed in the view;
  // subtracting the scroll offset puts it over the visible cell.
  fw::Rect rect = b->GetCellRect(col, row);
  const fw::Point scroll = b->GetScrollOffset();
  rect.OffsetRect(-scroll.x, -scroll.y);
  // The editor receives a pointer to the field in the record and not a copy, so it must not
  // outlive the table's present state; RebuildTable ends it for that reason.
  m_pEditor->Open(rect, GetTableView(), field, choices, type);
}

// Brings the record into line after a cell has changed: a channel number is put into its standard
// form, and a changed range or scaling is marked for the module.
void CCardCAN::CommitCell(int channel, int column) {
  CChanDef* d = GetChanDef(channel);
  if (!d) return;
  if (column == 2) d->strMnr = FormatChannelNumber(AtoiC(d->strMnr), channel);
  int row = -1;
  CCANModul* m = ModuleAt(channel, &row);
  // In the voltage layout columns 8 to 15 include the user's range and the two scaling points,
  // which the range of the module depends on. The row test protects the ChannelChanged array.
  if (m && column >= 8 && column <= 15 && row < CCANModul::kMaxChannels) {
    switch (m->Typ) {
      case CCANModul::kADScanMini:
        ScaleADScanMiniChannel(channel);
        // The mark turns the row's state cell red until SendModuleSettings has programmed the
        // module or found that its range code already fits.
        m->ChannelChanged[row] = 1;
        break;
      case CCANModul::kADScan:
        ScaleADScanChannel(channel);
        m->ChannelChanged[row] = 1;
        break;
      case CCANModul::kDualScan:
        // The temperature rows have no range to be programmed, so they are not marked here.
        if (!IsDualTemperatureRow(*m, row)) m->ChannelChanged[row] = 1;
        break;
      default: break;
    }
  }
  if (fw::Wnd* view = GetTableView()) view->Invalidate();
}

// A temporary module record serves only to read the identifier text. The trigger takes the number
// over once, so a later change of the channel's identifier does not reach it.
void CCardCAN::SetTriggerFromChannel(int channel) {
  const CChanDef* d = GetChanDef(channel);
  if (!d) return;
  // Hexadecimal after "0x", as the identifiers are read everywhere else.
  CCANModul id;
  id.SetCANIdFromText(d->strCANId);
  CANTriggerId = id.CANid;
}

// The cells of the ZAVaVoz 4 card's channel table: what each cell of a row shows, its fill
// and its editor, by the section's module type, its bus port and the sensor mode; the row
// marker and the highlight of a section under a dragged module.
//
// One description (DescribeCell) serves the painting and the editor, so that what a cell
// shows and what its editor writes cannot drift apart.
#include <algorithm>

#include "CardStrings.h"
#include "CardVOZA.h"
#include "Dc.h"
#include "Gdi.h"
#include "GridCellEditor.h"
#include "GridTable.h"
#include "TextUtil.h"
#include "VozaLists.h"
#include "Wnd.h"
#include "ZavaVoz4Ids.h"

namespace {

constexpr fw::ColorRef kBlack = fw::RGB(0, 0, 0);
constexpr fw::ColorRef kWhite = fw::RGB(255, 255, 255);
constexpr fw::ColorRef kGrey = fw::RGB(192, 192, 192);
constexpr fw::ColorRef kGreen = fw::RGB(0, 192, 0);
constexpr fw::ColorRef kDarkRed = fw::RGB(192, 0, 0);
constexpr fw::ColorRef kRed = fw::RGB(255, 0, 0);
constexpr fw::ColorRef kOrange = fw::RGB(255, 127, 0);
constexpr fw::ColorRef kLightBlue = fw::RGB(153, 217, 234);
constexpr fw::ColorRef kPaleYellow = fw::RGB(239, 228, 176);
constexpr fw::ColorRef kSand = fw::RGB(232, 216, 140);
constexpr fw::ColorRef kLavender = fw::RGB(224, 224, 255);
constexpr fw::ColorRef kBlue = fw::RGB(0, 0, 255);

// Rows alternate by their index within the section: row 0 gets (255, 255, 224) and row 1 the
// slightly darker (248, 248, 224). The pattern starts afresh in each section, because the index
// does.
fw::ColorRef TintA(int row) {
  return row % 2 == 0 ? fw::RGB(255, 255, 224) : fw::RGB(248, 248, 224);
}
fw::ColorRef TintB(int row) {
  return row % 2 == 0 ? fw::RGB(255, 255, 208) : fw::RGB(248, 248, 208);
}

// The weight of the blue over a section a dragged module would go to.
constexpr int kHighlightWeight = 40;

// The CAN formats of the bus cells.
const std::string& CanFormats() {
  // A cell keeps only a pointer to its list, so the list must outlive the call. The static string
  // is built once, on first use, and gives that pointer a stable target.
  static const std::string list = CChanDef::CANFormatList;
  return list;
}

// What a row is drawn from: its section, module, channel and record.
struct RowContext {
  // The context is built afresh for each request by MakeContext. Its pointers d and m refer to the
  // card's own record and module, so it must not be kept across a change to the module list.
  int section = -1;
  int row = -1;
  int channel = -1;
  CChanDef* d = nullptr;
  const CVOZAModul* m = nullptr;
  int type = VOZA_NONE;
  int port = -1;   // bus port 0..5, -1 for a module's own section
  int number = 0;  // the channel's number within its module, from 1
  bool sensor = false;
  bool ebu = false;      // channels 1 and 2 of a "DEBU"
  bool dcDic24 = false;  // a "DIC24" with DC coupling available
};

}  // namespace

// ---- Row context ----------------------------------------------------------------------------

namespace {

// Fills ctx for a row of a section; false when the row has no record or module.
bool MakeContext(CCardVOZA& card, int section, int row, RowContext& ctx) {
  // The module index is checked against the count before the module list is indexed. On false, ctx
  // may be partly filled, as when the channel has no record, so callers must drop it.
  const CGridTable* block = card.GetBlock(section);
  const int mi = card.GetSectionModule(section);
  if (!block || mi < 0 || mi >= card.GetModuleCount()) return false;
  ctx.section = section;
  ctx.row = row;
  ctx.channel = block->GetRowChannel(row);
  ctx.d = card.GetChanDef(ctx.channel);
  if (!ctx.d) return false;
  ctx.m = &card.Modules()[static_cast<std::size_t>(mi)];
  ctx.type = ctx.m->GetType();
  ctx.port = card.GetSectionPort(section);
  // A module whose first channel is 8 gives channel 8 the number 1 and channel 13 the number 6.
  // The rules below that tell channels apart use this number and not the channel index.
  ctx.number = ctx.channel - ctx.m->m_nFirstChannel + 1;
  ctx.sensor = card.m_bSensorMode;
  ctx.ebu = ctx.type == VOZA_DEBU && (ctx.number == 1 || ctx.number == 2);
  ctx.dcDic24 = ctx.type == VOZA_DIC24 && ctx.m->OptDC != 0;
  return true;
}

using Cell = CCardVOZA::TableCell;

// Sets neither target nor editor, so a cell that is only Shown stays read-only: EditCurrentCell
// opens nothing without a target.
Cell Shown(const std::string& text, unsigned align) {
  Cell c;
  c.text = text;
  c.align = align;
  return c;
}

Cell Filled(Cell c, fw::ColorRef fill) {
  c.filled = true;
  c.fill = fill;
  return c;
}

// Stores the addresses of the field and the list, not copies. Both must outlive the cell, so a
// temporary string must not be passed for either.
Cell Edited(Cell c, std::string& target, int type, const std::string* list = nullptr) {
  c.target = &target;
  c.editor = type;
  c.list = list;
  return c;
}

Cell TextCell(std::string& field, unsigned align = fw::DT_LEFT) {
  return Edited(Shown(field, align), field, GRIDCELL_TEXT);
}

// The shown text may differ from the stored one: a field "5" with the unit "kN" can appear as "5
// kN" while the editor still opens on the bare "5".
Cell NumberCell(std::string& field, const std::string& shown, unsigned align = fw::DT_RIGHT) {
  return Edited(Shown(shown, align), field, GRIDCELL_NUMBER);
}

Cell ListCell(std::string& field, const std::string& list, unsigned align = fw::DT_CENTER) {
  return Edited(Shown(field, align), field, GRIDCELL_COMBO_REPAINT, &list);
}

// Carries no text. The flag makes DrawChannelRow hand the column to DrawDividerCell, which reads
// the divider from the record itself.
Cell DividerCell(CChanDef& d, bool editable) {
  Cell c;
  c.divider = true;
  if (editable) c = Edited(c, d.strClkDiv, GRIDCELL_COMBO_REPAINT, &vozalists::Dividers());
  return c;
}

// The input colour of the voltage group, "CHG6" and "MIC6": grey on the rows without a
// speed input of the modules that have only some.
fw::ColorRef InputColour(const RowContext& x) {
  // On a DIC24 only channel 24 stays light blue, on a DIC24PLUS only channels 5 and 6.
  // InputModeList draws the same line for its editors, so the two must change together.
  if (x.type == VOZA_DIC24 && x.number != 24) return kGrey;
  if (x.type == VOZA_DIC24PLUS && x.number != 5 && x.number != 6) return kGrey;
  return kLightBlue;
}

// The rules of the voltage group's setting cells: the list, nullptr for no editor.
const std::string* InputModeList(const RowContext& x) {
  using namespace vozalists;
  // This test has to come first: channel 24 of a DIC24 with DC coupling would otherwise get the
  // input mode list from the next condition.
  if (x.dcDic24) return nullptr;
  if ((x.type == VOZA_DIC24 && x.number == 24) ||
      (x.type == VOZA_DIC24PLUS && (x.number == 5 || x.number == 6)))
    return &InputModes();
  if (x.type == VOZA_GIM282) return &Gim282InputModes();
  if (x.type == VOZA_DIC6B || x.type == VOZA_DIC6L || x.type == VOZA_DEBU) return &InputModes();
  return nullptr;
}

const std::string* CouplingList(const RowContext& x) {
  using namespace vozalists;
  // On a DIC24PLUS, channels 1 to 6 get the full list and the channels from 7 on the AC list. A
  // DIC24 with DC coupling gets no editor, since DrawChannelRow writes "DC" into the field at each
  // draw and would overwrite a choice.
  switch (x.type) {
    case VOZA_DIC24PLUS: return x.number <= 6 ? &Couplings() : &AcCouplings();
    case VOZA_DIC24: return x.dcDic24 ? nullptr : &AcCouplings();
    case VOZA_GIM282: return &Gim282Couplings();
    case VOZA_DIC6B:
    case VOZA_DIC6L:
    case VOZA_DEBU: return &Couplings();
    default: return nullptr;
  }
}

const std::string* InputTypeList(const RowContext& x) {
  return x.type == VOZA_DIC6L || x.type == VOZA_GIM282 ? &vozalists::InputTypes() : nullptr;
}

const std::string* FilterList(const RowContext& x) {
  if (x.type == VOZA_DIC6B || x.type == VOZA_DIC6L || x.type == VOZA_GIM282 ||
      (x.type == VOZA_DIC24PLUS && x.number <= 6))
    return &vozalists::Filters();
  return nullptr;
}

// A setting cell edited with a list when the rule gives one.
Cell RuleCell(std::string& field, const std::string* list, fw::ColorRef fill) {
  // Without a list the cell still shows its value on the given fill but has no target, which makes
  // it read-only.
  Cell c = Filled(Shown(field, fw::DT_CENTER), fill);
  return list ? Edited(c, field, GRIDCELL_COMBO_REPAINT, list) : c;
}

// Returned by reference because ListCell stores the address of the list it is given.
const std::string& RangeListOf(int type) {
  using namespace vozalists;
  switch (type) {
    case VOZA_GIM282: return Gim282Ranges().items;
    case VOZA_CHG6: return Chg6Ranges().items;
    case VOZA_MIC6: return Mic6Ranges().items;
    case VOZA_SGU9: return Sgu9Ranges().items;
    case VOZA_ANH100:
    case VOZA_ANH101: return AnhRanges().items;
    default: return DicRanges().items;
  }
}

}  // namespace

// ---- Cells ------------------------------------------------------------------------------------

CCardVOZA::TableCell CCardVOZA::DescribeCell(int section, int row, int column) {
  // The result is found by elimination: the shared columns 2 to 5 first, then GPS, bus and output
  // modules, then the label column, and after that the amplifier types. A block placed later
  // relies on the earlier ones having returned. Columns 0 and 1 match no case and come back empty,
  // as DrawChannelRow paints them itself. An empty cell also means that nothing can be edited
  // there.
  RowContext x;
  if (!MakeContext(*this, section, row, x)) return {};
  CChanDef& d = *x.d;
  const int type = x.type;
  const bool bus = x.m->IsBusModule();
  // Ports count from 0, so ports 4 and 5 of a bus module take the FlexRay layout, which has one
  // column more.
  const bool flexRay = bus && x.port >= 4;

  // The columns every row begins with.
  if (column == 2 || column == 3) {
    Cell c = TextCell(column == 2 ? d.strMnr : d.strName);
    // A negative editor number makes EditCurrentCell refuse the cell although its target is set.
    if (type == VOZA_OUT6) c.editor = -1;
    return c;
  }
  if (column == 4) {
    Cell c = TextCell(d.strUnit);
    // The amplifier settings show volts and are not edited (a charge amplifier's unit is).
    if (!x.sensor && !bus && type != VOZA_GPS) {
      c = Filled(c, kGrey);
      if (IsVozaVoltageType(type) || type == VOZA_MIC6) c.editor = -1;
    }
    if (type == VOZA_OUT6 || (x.ebu && !x.sensor)) c.editor = -1;
    return c;
  }
  if (column == 5) {
    // A GPS row ends at column 5, so its divider stands where other types show the polarity.
    // GetRowLastColumn returns 5 for it accordingly.
    if (type == VOZA_GPS) return DividerCell(d, true);
    Cell c = TextCell(d.strPol);
    // Only the first character counts: "+" or "-" keeps the normal colour and so does an empty
    // field, while any other beginning is shown in red.
    if (!d.strPol.empty() && d.strPol[0] != '+' && d.strPol[0] != '-') c.color = kRed;
    if (type == VOZA_OUT6) c.editor = -1;
    return c;
  }
  if (type == VOZA_GPS) return {};

  if (bus) {
    switch (column) {
      case 6: return NumberCell(d.strCANVon, d.strCANVon);
      case 7: return NumberCell(d.strCANBis, d.strCANBis);
      case 8: return Edited(Shown(d.strCANId, fw::DT_RIGHT), d.strCANId, GRIDCELL_DIGITS);
      case 9:
        return Edited(Shown(d.strCANDatenBytes, fw::DT_RIGHT), d.strCANDatenBytes, GRIDCELL_DIGITS);
      case 10:
        return Edited(Shown(d.strCANStartBit, fw::DT_RIGHT), d.strCANStartBit, GRIDCELL_DIGITS);
      case 11:
        return Edited(Shown(d.strCANWortLaenge, fw::DT_RIGHT), d.strCANWortLaenge, GRIDCELL_DIGITS);
      case 12:
        return ListCell(d.strCANFormat, flexRay ? vozalists::FlexRayDataTypes() : CanFormats(),
                        fw::DT_LEFT);
      default: break;
    }
    // The FlexRay byte order takes column 13 and pushes the rest one to the right. Factor, offset
    // and divider are therefore columns 14, 15 and 16 there, against 13, 14 and 15 on the other
    // ports.
    const int k = column - (flexRay ? 1 : 0);
    if (flexRay && column == 13)
      return ListCell(d.strCANByteOrder, vozalists::ByteOrders(), fw::DT_RIGHT);
    if (k == 13) return NumberCell(d.strCANFaktor, d.strCANFaktor);
    if (k == 14) return NumberCell(d.strCANOffset, d.strCANOffset);
    // The divider of a bus channel is displayed without an editor.
    if (k == 15) return DividerCell(d, false);
    return {};
  }

  // Column 6 has no content for this type, and DrawChannelRow passes over it as well. The two
  // value pairs are told apart by their fill, pale yellow for columns 7 and 8 and sand for 9 and
  // 10.
  if (type == VOZA_OUT6) {
    switch (column) {
      case 7: return Filled(NumberCell(d.strVonUe, d.strVonUe), kPaleYellow);
      case 8: return Filled(NumberCell(d.strVon, d.strVon), kPaleYellow);
      case 9: return Filled(NumberCell(d.strBisUe, d.strBisUe), kSand);
      case 10: return Filled(NumberCell(d.strBis, d.strBis), kSand);
      default: return {};
    }
  }

  if (column == 6) {
    Cell c = TextCell(d.strLabel);
    return c;
  }

  using namespace vozalists;
  const std::string& unit = d.strUnit;
  // Used by the sensor columns 7 and 8 further down: the range limits turn orange when
  // IsWantedRangeInside returns false for the channel.
  const fw::ColorRef rangeColour = IsWantedRangeInside(x.channel) ? kGrey : kOrange;

  // From column 7 on, these two channels offer an editor for the divider alone. The other cells
  // are built with Shown and have no target, so they display the record without letting it be
  // changed.
  if (x.ebu) {
    const std::string label = FormatC("EBU In %d", x.number);
    if (!x.sensor) {
      if (column == 7) return Filled(Shown(label, fw::DT_LEFT), kGrey);
      if (column >= 8 && column <= 11) return Filled(Cell{}, kGrey);
      if (column == 12) return DividerCell(d, true);
      return {};
    }
    switch (column) {
      case 7: return Filled(Shown(d.strRangeLow, fw::DT_RIGHT), kGrey);
      case 8: return Filled(Shown(d.strRangeHigh, fw::DT_RIGHT), kGrey);
      case 9: return Filled(Shown(d.strCANVon, fw::DT_RIGHT), kGrey);
      case 10: return Filled(Shown(d.strCANBis, fw::DT_RIGHT), kGrey);
      case 11: return Filled(Shown(label, fw::DT_LEFT), kGrey);
      case 12: return Filled(Shown(d.strSensorSn, fw::DT_LEFT), kGrey);
      case 13: return Filled(Shown(d.strVonUe, fw::DT_RIGHT), kPaleYellow);
      case 14: return Filled(Shown(d.strVon, fw::DT_RIGHT), kPaleYellow);
      case 15: return Filled(Shown(d.strBisUe, fw::DT_RIGHT), kSand);
      case 16: return Filled(Shown(d.strBis, fw::DT_RIGHT), kSand);
      case 17: return Filled(Shown(d.strVOZAInputMode, fw::DT_CENTER), kLightBlue);
      case 18: return Filled(Shown(d.strVOZACoupling, fw::DT_CENTER), kLightBlue);
      case 19: return Filled(Shown(d.strVOZAInputType, fw::DT_CENTER), kGrey);
      case 20: return Filled(Shown(d.strVOZAFilter, fw::DT_CENTER), kLightBlue);
      case 21: return DividerCell(d, true);
      default: return {};
    }
  }

  // This type has its own column order in both modes, so it must be handled before the general
  // sensor columns, which would otherwise claim columns 7 to 16.
  if (type == VOZA_SGU9) {
    if (!x.sensor) {
      switch (column) {
        case 7:
          return Filled(ListCell(d.strVOZABereich, Sgu9Ranges().items, fw::DT_LEFT), kLavender);
        case 8: return Filled(NumberCell(d.strVOZASupply, d.strVOZASupply), kLavender);
        case 9: return DividerCell(d, true);
        default: return {};
      }
    }
    switch (column) {
      case 7: return Filled(Shown(d.strRangeLow + " " + unit, fw::DT_RIGHT), kGrey);
      case 8: return Filled(Shown(d.strRangeHigh + " " + unit, fw::DT_RIGHT), kGrey);
      // The unit is added for display only. The editor gets the plain field, so the unit never
      // becomes part of the stored number.
      case 9: return NumberCell(d.strCANVon, d.strCANVon + " " + unit);
      case 10: return NumberCell(d.strCANBis, d.strCANBis + " " + unit);
      case 11: return Filled(TextCell(d.strSensor), TintA(row));
      case 12: return Filled(TextCell(d.strSensorSn), TintA(row));
      case 13: return Filled(NumberCell(d.strVOZASens, d.strVOZASens), TintB(row));
      case 14:
        return Filled(NumberCell(d.strVOZANennwert, d.strVOZANennwert + " " + unit), TintB(row));
      case 15: return Filled(ListCell(d.strVOZABridge, BridgeTypes()), TintB(row));
      case 16: return Filled(ListCell(d.strVOZAActiv, SensorSupply()), TintB(row));
      case 17: return Filled(NumberCell(d.strVOZASupply, d.strVOZASupply), TintB(row));
      case 18: return DividerCell(d, true);
      default: return {};
    }
  }

  // The sensor columns 7 to 16 of every other amplifier in sensor mode.
  const std::string volts = type == VOZA_CHG6 ? "pC" : "V";
  // Returns for all ten columns, so in sensor mode the code below sees only columns from 17 on,
  // apart from the empty columns 0 and 1. The default case stands for column 16, the one value the
  // condition leaves over.
  if (x.sensor && column >= 7 && column <= 16) {
    switch (column) {
      case 7: return Filled(Shown(d.strRangeLow, fw::DT_RIGHT), rangeColour);
      case 8: return Filled(Shown(d.strRangeHigh, fw::DT_RIGHT), rangeColour);
      case 9: return NumberCell(d.strCANVon, d.strCANVon + unit);
      case 10: return NumberCell(d.strCANBis, d.strCANBis + unit);
      case 11: return Filled(TextCell(d.strSensor), TintA(row));
      case 12: return Filled(TextCell(d.strSensorSn), TintA(row));
      case 13: return Filled(NumberCell(d.strVonUe, d.strVonUe + volts), kPaleYellow);
      case 14: return Filled(NumberCell(d.strVon, d.strVon + unit), kPaleYellow);
      case 15: return Filled(NumberCell(d.strBisUe, d.strBisUe + volts), kSand);
      default: return Filled(NumberCell(d.strBis, d.strBis + unit), kSand);
    }
  }

  if (type == VOZA_ANH100 || type == VOZA_ANH101) {
    // The range choice exists only outside sensor mode, so the same setting sits one k lower in
    // sensor mode. The termination is column 8 without sensors and column 17, k = 7, with them;
    // the divider is column 11 or column 20.
    const int k = x.sensor ? column - 10 : column;  // mode 1 columns 17.. are mode 0's 7..
    switch (k) {
      case 7:
        if (!x.sensor)
          return Filled(ListCell(d.strVOZABereich, AnhRanges().items, fw::DT_LEFT), kLightBlue);
        return Filled(ListCell(d.strVOZATerm, AnhTerminations()), kLightBlue);
      case 8:
        if (!x.sensor) return Filled(ListCell(d.strVOZATerm, AnhTerminations()), kLightBlue);
        return Filled(ListCell(d.strVOZACoupling, AnhCouplings()), kLightBlue);
      case 9:
        if (!x.sensor) return Filled(ListCell(d.strVOZACoupling, AnhCouplings()), kLightBlue);
        return Filled(ListCell(d.strVOZAInputType, InputTypes()), kLightBlue);
      case 10:
        if (!x.sensor) return Filled(ListCell(d.strVOZAInputType, InputTypes()), kLightBlue);
        return DividerCell(d, true);
      case 11:
        if (!x.sensor) return DividerCell(d, true);
        return {};
      default: return {};
    }
  }

  // The voltage group, "CHG6" and "MIC6": the settings from column 17 (sensor mode) or 7.
  const int k = x.sensor ? column - 10 : column;
  const fw::ColorRef input = InputColour(x);
  // Returns in both modes: the input mode in sensor mode, the range list otherwise. The cases for
  // s = 7 below are therefore reached only outside sensor mode, where they mean column 8.
  if (k == 7) {
    if (x.sensor) {
      // InputModeList has no entry for CHG6 and MIC6 and would make their cells read-only, so the
      // list is given here directly.
      const std::string* modes =
          type == VOZA_CHG6 || type == VOZA_MIC6 ? &InputModes() : InputModeList(x);
      return RuleCell(d.strVOZAInputMode, modes, input);
    }
    return Filled(ListCell(d.strVOZABereich, RangeListOf(type), fw::DT_LEFT), kLightBlue);
  }
  // Mode 0 shifts the settings one column right of mode 1's (the range stands first).
  const int s = x.sensor ? k : k - 1;
  // In sensor mode the grey of a channel without a speed input extends to its further settings.
  // Outside sensor mode it stays on the input mode cell.
  const fw::ColorRef second = x.sensor ? input : kLightBlue;
  if (type == VOZA_CHG6) {
    switch (s) {
      case 7: return RuleCell(d.strVOZAInputMode, &InputModes(), input);
      case 8: return RuleCell(d.strVOZAFilter, &Chg6Filters(), second);
      case 9: return DividerCell(d, true);
      default: return {};
    }
  }
  if (type == VOZA_MIC6) {
    switch (s) {
      case 7: return RuleCell(d.strVOZAInputMode, &InputModes(), input);
      case 8: return RuleCell(d.strVOZACoupling, &AcCouplings(), second);
      // The input type can be chosen in sensor mode only; otherwise the null list leaves the cell
      // as display.
      case 9: return RuleCell(d.strVOZAInputType, x.sensor ? &InputTypes() : nullptr, kGrey);
      case 10: return RuleCell(d.strVOZAFilter, &Mic6Filters(), second);
      case 11: return ListCell(d.strVOZAMIC6Power, Mic6Power());
      case 12: return ListCell(d.strVOZAMIC6Pol, Mic6Polarisation());
      case 13: return DividerCell(d, true);
      default: return {};
    }
  }
  switch (s) {
    case 7: return RuleCell(d.strVOZAInputMode, InputModeList(x), input);
    case 8: return RuleCell(d.strVOZACoupling, CouplingList(x), x.dcDic24 ? kGrey : second);
    case 9: {
      // The fill does not tell whether the cell can be edited: a GIM282 gets a list from
      // InputTypeList but keeps the grey fill.
      const fw::ColorRef fill = x.sensor || type != VOZA_DIC6L ? kGrey : kLightBlue;
      return RuleCell(d.strVOZAInputType, InputTypeList(x), fill);
    }
    case 10: {
      // A DIC24 is grey here in both modes. A DIC24PLUS outside sensor mode is grey from channel 7
      // on, the channels for which FilterList gives no list.
      const bool grey = type == VOZA_DIC24 || (!x.sensor && type == VOZA_DIC24PLUS && x.number > 6);
      return RuleCell(d.strVOZAFilter, FilterList(x), grey ? kGrey : second);
    }
    case 11: return DividerCell(d, true);
    default: return {};
  }
}

// These numbers must follow DescribeCell: except for OUT6, the last column is the one where it
// returns the divider. For CHG6 that is s = 9, hence column 19 in sensor mode and 10 otherwise;
// for MIC6 it is s = 13, hence 23 and 14. Without a valid module or known type the result is -1.
int CCardVOZA::GetRowLastColumn(int section) const {
  const int mi = GetSectionModule(section);
  if (mi < 0 || mi >= GetModuleCount()) return -1;
  const int type = m_Modules[static_cast<std::size_t>(mi)].GetType();
  const bool s = m_bSensorMode;
  switch (type) {
    case VOZA_CHG6: return s ? 19 : 10;
    case VOZA_SGU9: return s ? 18 : 9;
    case VOZA_ANH100:
    case VOZA_ANH101: return s ? 20 : 11;
    case VOZA_MIC6: return s ? 23 : 14;
    case VOZA_CAN: return 15;
    case VOZA_CAN4F: return GetSectionPort(section) >= 4 ? 16 : 15;
    case VOZA_OUT6: return 10;
    case VOZA_GPS: return 5;
    default: return IsVozaVoltageType(type) ? (s ? 21 : 12) : -1;
  }
}

// The divider closes the row, so its column is the last one. An OUT6 row ends with a value instead
// and reports -1.
int CCardVOZA::GetDividerColumn(int section) const {
  const int mi = GetSectionModule(section);
  const int type = GetModuleType(mi);
  if (type == VOZA_OUT6) return -1;
  return GetRowLastColumn(section);
}

// ---- Drawing a row --------------------------------------------------------------------------

void CCardVOZA::DrawChannelRow(int section, fw::Dc* dc, int row) {
  if (!dc || GetModuleCount() == 0) return;
  RowContext x;
  if (!MakeContext(*this, section, row, x)) return;
  CChanDef& d = *x.d;
  const int c = x.channel;

  // What drawing a row keeps up to date, drawn or not.
  if (x.dcDic24) d.strVOZACoupling = "DC";
  if (x.sensor && IsVozaAmplifierType(x.type) && !x.ebu) {
    ComputeSensorRange(c);
    // The range is the offset plus and minus the gain times full scale, 2^31 or 2^15 counts. With
    // 16 bits, a gain of 0.001 and an offset of 10, the limits become "-22.768" and "42.768". They
    // are stored in the record because DescribeCell reads them from there.
    const double full = b32Bit ? 2147483648.0 : 32768.0;
    const double gain = m_SensorGain[c], offset = m_SensorOffset[c];
    d.strRangeLow = FormatC("%.5g", offset - gain * full);
    d.strRangeHigh = FormatC("%.5g", offset + gain * full);
  }

  // Only the rows the paint needs.
  const CGridTable& block = *GetBlock(section);
  const int last = block.GetColumnCount() - 1;
  fw::Rect rowRect = block.GetCellRect(0, row);
  rowRect.right = block.GetCellRect(last, row).right;
  fw::Rect clip;
  dc->GetClipBox(&clip);
  fw::Rect visible;
  if (!visible.IntersectRect(rowRect, clip)) return;

  const fw::ColorRef oldColor = dc->SetTextColor(kBlack);
  const int oldMode = dc->SetBkMode(fw::TRANSPARENT);
  // Leaves the grid lines standing: one pixel at the top and left, two at the left of a column
  // with a double line. A column without width is returned unchanged, and callers test the width
  // before painting.
  auto fillRect = [&](int column) {
    fw::Rect r = block.GetCellRect(column, row);
    if (r.Width() <= 0) return r;
    r.top += 1;
    r.left += block.HasDoubleLine(column) ? 2 : 1;
    return r;
  };
  // While m_bGreyTable is set, the fills from column 2 on turn grey whatever colour is asked for;
  // columns 0 and 1 keep theirs.
  auto fill = [&](int column, fw::ColorRef colour) {
    const fw::Rect r = fillRect(column);
    if (r.Width() <= 0) return;
    dc->FillSolidRect(r, m_bGreyTable && column > 1 ? kGrey : colour);
  };
  // Black is restored after each text, so that one red cell does not colour what is drawn next.
  // DrawDividerCell sets no colour of its own and depends on this.
  auto text = [&](int column, const std::string& t, unsigned align, fw::ColorRef colour) {
    fw::Rect r = block.GetCellRect(column, row, 2);
    if (r.Width() <= 0 || t.empty()) return;
    dc->SetTextColor(colour);
    dc->DrawText(t, &r, align | fw::DT_SINGLELINE | fw::DT_VCENTER | fw::DT_NOPREFIX);
    dc->SetTextColor(kBlack);
  };

  fill(0, kGrey);
  // The mark appears only on channels that are switched on. The previous font goes back into the
  // DC before the local one is destroyed at the end of the block.
  if (d.bEin && m_bCalExpired[c]) {
    fill(0, kOrange);
    fw::Font font;
    font.CreateFont(12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    const fw::Font old = dc->SelectObject(font);
    const fw::Rect r = block.GetCellRect(0, row);
    dc->SetTextColor(kWhite);
    dc->TextOut(r.left + 1, r.top + 2, "SCal");
    dc->SetTextColor(kBlack);
    dc->SelectObject(old);
  }
  if (c == m_nVideoClockChannel) {
    fw::Bitmap picture;
    fw::Dc memory;
    // The picture is cut to 20 by 13 pixels. Being declared first, it is destroyed after the
    // memory DC that has it selected.
    if (picture.LoadBitmap(IDB_VOZA_VIDEO) && memory.CreateCompatibleDC(dc)) {
      memory.SelectObject(picture);
      const fw::Rect r = block.GetCellRect(0, row);
      const fw::Size size = picture.GetSize();
      dc->BitBlt(r.left + 3, r.top + 3, std::min(size.cx, 20), std::min(size.cy, 13), &memory, 0, 0,
                 fw::SRCCOPY);
    }
    // Set even if the picture could not be loaded. The flag is a member and is cleared only at the
    // end of this method, so a return added in between would leave the next rows grey.
    m_bGreyTable = true;
  }
  text(0, FormatC("%d", x.number), fw::DT_RIGHT, kBlack);

  // Grey means off, dark red on and changed, green on and unchanged. The first nChannels rows of
  // an OUT6 are green even when their record is off.
  fw::ColorRef on = !d.bEin ? kGrey : m_bChanged[c] ? kDarkRed : kGreen;
  if (x.type == VOZA_OUT6 && row < m_OutputBlock.nChannels) on = kGreen;
  fill(1, on);
  if (m_AcqPos[c] >= 0) text(1, FormatC("%d", m_AcqPos[c]), fw::DT_RIGHT, kBlack);

  int divider = -1;
  for (int column = 2; column <= last; ++column) {
    if (x.type == VOZA_OUT6 && column == 6) continue;
    const TableCell cell = DescribeCell(section, row, column);
    // The divider cell is put off until after the loop, and neither its fill nor its text is used
    // here.
    if (cell.divider) {
      divider = column;
      continue;
    }
    if (cell.filled) fill(column, cell.fill);
    text(column, cell.text, cell.align, cell.color);
  }
  if (divider >= 0) DrawDividerCell(c, dc, section, row, divider);

  // Inverting comes last so that the number, the picture and the "SCal" mark in column 0 are
  // inverted together with the fill.
  if (IsRowSelected(c)) {
    const fw::Rect r = fillRect(0);
    if (r.Width() > 0)
      dc->BitBlt(r.left, r.top, r.Width(), r.Height(), nullptr, 0, 0, fw::DSTINVERT);
  }
  m_bGreyTable = false;
  dc->SetBkMode(oldMode);
  dc->SetTextColor(oldColor);
}

// A channel that is off shows its divider only if it has a lower value or a CAN identifier; with
// both fields empty the cell stays blank. The text uses the colour and background mode the caller
// has set.
void CCardVOZA::DrawDividerCell(int channel, fw::Dc* dc, int section, int row, int column) {
  const CChanDef* d = GetChanDef(channel);
  const CGridTable* block = GetBlock(section);
  if (!d || !block || !dc) return;
  if (!d->bEin && d->strVon.empty() && d->strCANId.empty()) return;
  fw::Rect r = block->GetCellRect(column, row);
  if (r.Width() <= 0) return;
  dc->DrawText(d->strClkDiv, &r,
               fw::DT_CENTER | fw::DT_VCENTER | fw::DT_SINGLELINE | fw::DT_NOPREFIX);
}

// ---- The row marker ---------------------------------------------------------------------------

void CCardVOZA::DrawRowMarker(fw::Dc* dc, int channel) {
  // The view keeps the marker and asks for the row it marks; nothing is remembered here.
  if (!dc || channel < 0) return;
  int section = -1, row = -1;
  ChannelToModule(channel, section, row);
  const CGridTable* block = GetBlock(section);
  // The marker spans column 2 to the last column of the section's type, leaving out the channel
  // number and the on/off cell. A section without a module gives -1 and is not marked.
  const int last = GetRowLastColumn(section);
  if (!block || last < 2) return;
  fw::Rect r;
  r.UnionRect(block->GetCellRect(2, row), block->GetCellRect(last, row));
  if (r.IsRectEmpty()) return;
  // Not-XOR with red, then inverted: red XOR the screen, which a second marker undoes.
  const int oldRop = dc->SetROP2(fw::R2_NOTXORPEN);
  const fw::Brush brush(kRed);
  const fw::Brush oldBrush = dc->SelectObject(brush);
  dc->Rectangle(r);
  dc->SelectObject(oldBrush);
  dc->SetROP2(oldRop);
  // On a white screen the brush leaves (255, 0, 0), and this inversion makes it (0, 255, 255).
  // Drawing the marker a second time brings back (255, 255, 255), so erasing needs no repaint.
  dc->BitBlt(r.left, r.top, r.Width(), r.Height(), nullptr, 0, 0, fw::DSTINVERT);
}

// ---- The editor ---------------------------------------------------------------------------------

void CCardVOZA::EditCurrentCell() {
  int section = -1, row = -1;
  ChannelToModule(m_nCurrentRow, section, row);
  // The base card deletes the editor when the edit ends, also when nothing opened.
  m_pEditor.reset(new CGridCellEditor);
  const CGridTable* block = GetBlock(section);
  if (!block || !m_pTableView) return;
  const TableCell cell = DescribeCell(section, row, m_nCurrentColumn);
  // Both conditions are needed: some cells keep a target but have their editor set to -1, others
  // never had a target.
  if (cell.editor < 0 || !cell.target) return;
  fw::Rect rect = block->GetCellRect(m_nCurrentColumn, row);
  // Cell rectangles are in table coordinates, while the editor is placed in the view's window. A
  // cell at y = 500 in a table scrolled by 120 opens at y = 380.
  const fw::Point scroll = block->GetScrollOffset();
  rect.OffsetRect(-scroll.x, -scroll.y);
  // The editor gets the address of the record's own field, so that field has to stay in place
  // while the editor is open. A cell without a list passes an empty string.
  m_pEditor->Open(rect, m_pTableView, cell.target, cell.list ? *cell.list : std::string(),
                  cell.editor);
}

// ---- The highlight of a section ----------------------------------------------------------------

void CCardVOZA::TintRect(fw::Dc& dc, const fw::Rect& rect, fw::ColorRef colour, int weight) {
  // One pixel of the colour at that weight over the area: the composition blends every
  // pixel at once.
  QImage tint(1, 1, QImage::Format_ARGB32);
  // The weight serves as the alpha value. At 40 of 255, blue over a white pixel gives about (215,
  // 215, 255), which leaves the table readable.
  tint.setPixel(0, 0,
                qRgba(fw::GetRValue(colour), fw::GetGValue(colour), fw::GetBValue(colour),
                      std::clamp(weight, 0, 255)));
  dc.DrawImage(rect, tint);
}

void CCardVOZA::HighlightModule(fw::Wnd* view, int section) {
  // Returning early for an unchanged section keeps repeated calls from laying tint over tint,
  // which would darken the section step by step.
  if (section == m_nHighlightedModule) return;
  m_nHighlightedModule = section;
  if (!view || !view->GetSafeHwnd()) return;
  // Must finish before the tint is drawn. It paints the view at once and so removes the old tint;
  // a repaint still pending would wipe out the new one. A negative section stops after this step,
  // which clears the highlight.
  view->RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_ERASE | fw::RDW_UPDATENOW);
  const CGridTable* block = GetBlock(section);
  if (section < 0 || !block) return;
  fw::ClientDc dc(view);
  TintRect(dc, block->GetTableRect(), kBlue, kHighlightWeight);
}

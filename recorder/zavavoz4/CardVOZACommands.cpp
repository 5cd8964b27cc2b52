// What the ZAVaVoz 4 card does with the channel table: clicks, the cursor keys, committed
// cells, the divider of a module, the video clock channel, showing a channel, and the
// small slots of the card base it answers in its own way.
#include <algorithm>

#include "CardStrings.h"
#include "CardVOZA.h"
#include "DlgVozaTable.h"
#include "GridTable.h"
#include "RecorderGlobals.h"
#include "TextUtil.h"
#include "Wnd.h"

namespace {

// The name and unit a channel switched on with an empty name gets ("%d": the section and
// the row within it, from 1); nullptr for the GPS module.
const char* DefaultName(int type) {
  switch (type) {
    case VOZA_DIC6B:
    case VOZA_DIC6L: return "DIC6_Mod%d_Ch%d";
    case VOZA_DIC24: return "DIC24_Mod%d_Ch%d";
    case VOZA_DIC24PLUS: return "DIC24Plus_Mod%d_Ch%d";
    case VOZA_MIC6: return "MIC6_Mod%d_Ch%d";
    case VOZA_GIM282: return "GIM282_Mod%d_Ch%d";
    case VOZA_DEBU: return "DEBU_Mod%d_Ch%d";
    case VOZA_CHG6: return "CHG6_Mod%d_Ch%d";
    case VOZA_SGU9: return "SGU_Mod%d_Ch%d";
    case VOZA_ANH100: return "ANH100_Mod%d_Ch%d";
    case VOZA_ANH101: return "ANH101_Mod%d_Ch%d";
    case VOZA_OUT6: return "OUT6_Mod%d_Ch%d";
    // CAN types end up here as well, but SetChannelOn names those itself before it asks for a
    // default name.
    default: return nullptr;
  }
}

}  // namespace

// ---- Clicks -----------------------------------------------------------------------------------

void CCardVOZA::TableClick(unsigned keys, fw::Point point, fw::Wnd* view) {
  m_pTableView = view;
  // The open edit belongs to the old cell, so it is ended before the current row and column move.
  EndCellEdit(true);
  int column = 0, row = 0, channel = -1, section = -1;
  // A click outside the channel rows ends the edit but leaves the current cell where it was.
  if (!HitTest(point, column, row, channel, section) || channel < 0) return;
  m_nCurrentColumn = column;
  m_nCurrentRow = channel;
  const int type = GetModuleType(GetSectionModule(section));
  if (column == 0) {
    ToggleChannelSelection(channel, keys);
    RepaintTable();
    return;
  }
  if (column == 1 && type != VOZA_OUT6) {
    // The new state comes from the clicked channel and is then given to the whole selection, so a
    // mixed selection ends uniform: clicking a channel that is off switches the others on too,
    // even those already on.
    const bool on = !m_ChanDefs[channel].bEin;
    std::vector<int> selected;
    if (IsRowSelected(channel)) {
      GetSelectedChannels(selected);
    } else {
      // A click outside the selection acts on that one channel and leaves the selected ones alone.
      selected.push_back(channel);
    }
    for (int c : selected) SetChannelOn(c, on);
    RepaintTable();
    TellTableModified();
    // Switching a GPS channel does not ask for the recorder to be programmed again; the form takes
    // its values in either case.
    if (type != VOZA_GPS) TellMainWindow(WM_VOZA_REPROGRAM, 1);
    if (fw::Wnd* form = GetFormView()) form->SendMessage(WM_FORM_TAKE_VALUES);
    return;
  }
  // Reached for the remaining columns, and for column 1 of an output module, which has no on/off
  // toggle here.
  EditCurrentCell();
}

// Switching off changes nothing but the flag, so number, name and scaling are there again when the
// channel is switched back on. Defaults are filled in only where texts are empty.
void CCardVOZA::SetChannelOn(int c, bool on) {
  if (c < 0 || c >= kMaxChannels) return;
  CChanDef& d = m_ChanDefs[c];
  d.bEin = on;
  if (!on) return;
  if (d.strMnr.empty()) d.strMnr = FormatChannelNumber(c, c);
  // A channel that has a name keeps its unit and scaling too; the defaults below belong together
  // with the default name.
  if (!d.strName.empty()) return;
  int section = -1, row = -1;
  ChannelToModule(c, section, row);
  const int type = GetModuleType(GetSectionModule(section));
  if (type == VOZA_CAN || type == VOZA_CAN4F) {
    // Bus signals are named by their index in the whole channel list, the others by section and
    // row.
    d.strName = FormatC("CAN %d", c);
    d.strUnit = "V";
    d.strVon = "-1";
    d.strBis = "1";
  } else if (const char* name = DefaultName(type)) {
    // Row 0 of section 2 on a DIC6B becomes "DIC6_Mod2_Ch1". The section goes in as it is, while
    // the row is counted from 1.
    d.strName = FormatC(name, section, row + 1);
    d.strUnit = type == VOZA_CHG6 ? "pC" : "V";
  }
}

// ---- The cursor keys ---------------------------------------------------------------------------

void CCardVOZA::CursorLeft() {
  // Steps over columns that CursorRight also jumps: 7 and 8 in sensor mode, 4 otherwise. The
  // movement ends at column 0 in sensor mode and at column 2 in the other mode, and does not
  // depend on the module type.
  int& k = m_nCurrentColumn;
  if (m_bSensorMode) {
    if (k == 9)
      k = 6;
    else if (k > 0)
      --k;
  } else {
    if (k == 5)
      k = 3;
    else if (k > 2)
      --k;
  }
  EditCurrentCell();
}

// The last reachable column and the jumps depend on the module type and the mode. On a DIC6B in
// sensor mode the cursor goes from 6 to 9, on to 18, then to 20, where it stays.
void CCardVOZA::CursorRight() {
  const int type = GetModuleType(GetChannelModule(m_nCurrentRow));
  const bool s = m_bSensorMode;
  int& k = m_nCurrentColumn;
  // From the label past the hidden range columns; then one right up to a last column.
  auto step = [&k](std::initializer_list<std::pair<int, int>> jumps, int below) {
    for (auto [from, to] : jumps)
      if (k == from) {
        // Returning here keeps a jump from being followed by the normal step: 3 becomes 5, not 6.
        // A jump is also taken when its start lies at or above the limit.
        k = to;
        return;
      }
    if (k < below) ++k;
  };
  switch (type) {
    case VOZA_DIC6B:
    case VOZA_DIC6L:  // moves like a DIC6B
    case VOZA_DIC24:
    case VOZA_DEBU:
    case VOZA_DIC24PLUS:
    case VOZA_GIM282:
      if (s)
        step({{6, 9}, {18, 20}}, 20);
      else
        step({{3, 5}, {9, 11}}, 11);
      break;
    case VOZA_CHG6:
      if (s)
        step({{6, 9}}, 18);
      else
        step({{3, 5}}, 9);
      break;
    case VOZA_SGU9:
      if (s)
        step({{6, 9}}, 17);
      else
        step({{3, 5}, {8, 9}}, 7);
      break;
    case VOZA_CAN:
    case VOZA_CAN4F: step({}, 15); break;
    case VOZA_OUT6: step({}, 2); break;
    default: return;  // "ANH100", "ANH101", "MIC6" and GPS channels stay
  }
  // The cell is opened even when the cursor could not move, as it is in CursorLeft.
  EditCurrentCell();
}

// ---- Committed cells ------------------------------------------------------------------------

void CCardVOZA::CommitCell(int c, int k) {
  if (c < 0 || c >= kMaxChannels) return;
  // Sent for any valid channel, before the type and the column are looked at.
  TellMainWindow(WM_VOZA_REPROGRAM, 1);
  CChanDef& d = m_ChanDefs[c];
  // The typed number is read as an integer and written back in the common format, with the channel
  // index passed along.
  if (k == 2) d.strMnr = FormatChannelNumber(AtoiC(d.strMnr), c);
  if (m_bSensorMode) ComputeSensorRange(c);
  // Columns from 7 on mark the channel as changed; number, name, unit, polarity and label do not.
  if (k >= 7) m_bChanged[c] = true;
  const int mi = GetChannelModule(c);
  const int type = GetModuleType(mi);
  const bool s = m_bSensorMode;
  // -1 matches no column, so types without an entry below go on to the normal handling of the
  // selection.
  int dividerColumn = -1;
  switch (type) {
    case VOZA_DIC6B:
    case VOZA_DIC6L:
    case VOZA_DIC24:
    case VOZA_DEBU: dividerColumn = s ? 21 : 12; break;
    case VOZA_CHG6: dividerColumn = s ? 19 : 10; break;
    case VOZA_SGU9: dividerColumn = s ? 18 : 9; break;
    default: break;
  }
  if (k == dividerColumn) {
    // A divider applies to the whole module rather than to the selected channels, so it leaves
    // before the selection copy. CopyDividerToModule does its own notification and repaint.
    CopyDividerToModule(c);
    return;
  }

  // A committed setting goes to every selected channel.
  std::vector<int> selected;
  bool found = false;
  // Copying needs more than one selected channel with the edited one among them. An edit outside
  // the selection therefore stays with its own channel.
  if (IsChannelSelected(selected, c, found) > 1 && found) {
    // Stays null for columns whose value belongs to one channel, such as number and name, and
    // nothing is copied then. The same column number can mean another field in the other mode: 9
    // is the coupling without sensor mode and the lower range limit with it.
    std::string CChanDef::*field = nullptr;
    if (k == 4) field = &CChanDef::strUnit;
    if (k == 5) field = &CChanDef::strPol;
    if (k == 6) field = &CChanDef::strLabel;
    if (!s) {
      if (k == 7) field = &CChanDef::strVOZABereich;
      if (k == 9) field = &CChanDef::strVOZACoupling;
      if (k == 11) field = &CChanDef::strVOZAFilter;
    } else {
      if (k == 9) field = &CChanDef::strCANVon;
      if (k == 10) field = &CChanDef::strCANBis;
      if (k == 18) field = &CChanDef::strVOZACoupling;
      // The type tested is that of the edited channel; column 20 is copied as a filter for these
      // types only.
      if (k == 20 && (type == VOZA_DIC6B || type == VOZA_DIC24 || type == VOZA_DIC24PLUS))
        field = &CChanDef::strVOZAFilter;
    }
    if (field)
      for (int r : selected)
        if (r != c && r < kMaxChannels) m_ChanDefs[r].*field = d.*field;
  }
  // A bus module may gain rows after an edit. The table is then rebuilt before it is painted, so
  // that rows and records agree again.
  if ((type == VOZA_CAN || type == VOZA_CAN4F) && AddEmptySignalRows(mi)) RebuildChannelTable();
  RepaintTable();
}

// Gives the divider of one channel to its whole module and marks each of those channels as
// changed. Without a valid module nothing is written.
void CCardVOZA::CopyDividerToModule(int c) {
  const int mi = GetChannelModule(c);
  if (mi < 0 || mi >= GetModuleCount()) return;
  const CVOZAModul& m = m_Modules[static_cast<std::size_t>(mi)];
  // The module may reach past the configured channels. With a first channel of 8, 6 channels and
  // 12 configured, the loop covers 8 to 11.
  const int end = std::min({m.m_nFirstChannel + m.GetChannelCount(), GetConfiguredChannelCount(),
                            static_cast<int>(kMaxChannels)});
  for (int r = m.m_nFirstChannel; r < end; ++r) {
    m_ChanDefs[r].strClkDiv = m_ChanDefs[c].strClkDiv;
    m_bChanged[r] = true;
  }
  TellMainWindow(WM_VOZA_REPROGRAM, 1);
  RepaintTable();
}

// ---- The video clock ------------------------------------------------------------------------

bool CCardVOZA::CanBeVideoClock(int c) {
  // Not a mere test: when the answer is true, the channel has already been given the name and
  // settings of a video clock input. A refused channel stays unchanged.
  if (c < 0 || c >= kMaxChannels) return false;
  const int type = GetModuleType(GetChannelModule(c));
  CChanDef& d = m_ChanDefs[c];
  const bool sensor = m_bSensorMode;
  switch (type) {
    case VOZA_DIC6B:
    case VOZA_DIC24:
    case VOZA_DEBU:
    case VOZA_DIC24PLUS:
    case VOZA_MIC6:
      d.strName = "Video Clk";
      d.strVOZACoupling = "AC";
      d.strVOZAFilter = "No Filter";
      d.strVOZAInputMode = "Analog";
      if (sensor) {
        d.strUnit = "V";
        // The two scaling points map 0 to 0 and 1 to 1, so the channel shows plain volts.
        d.strVonUe = "0";
        d.strVon = "0";
        d.strBisUe = "1";
        d.strBis = "1";
        d.strCANVon = "-10";
        d.strCANBis = "10";
      }
      d.strVOZABereich = "17dBV,7.07Vrms,10Vpeak";
      return true;
    case VOZA_SGU9:
      d.strName = "Video Clk";
      d.strVOZAFilter = "No Filter";
      d.strVOZAInputMode = "Analog";
      if (sensor) {
        d.strUnit = "V";
        d.strCANVon = "-10";
        d.strCANBis = "10";
        // Together with the "Activ" below this scales one to one: the calibration counts an active
        // sensor's supply as 1, and a change of 1 gives 1 * 1000 / 1 = 1000 for a nominal value of
        // 1.
        d.strVOZASens = "1000";
        d.strVOZANennwert = "1";
        d.strVOZABridge = "Full";
        d.strVOZASupply = "0";
        d.strVOZAActiv = "Activ";
      }
      // The largest range of the bridge amplifier (a voltage range would not be one of its).
      d.strVOZABereich = "5V";
      return true;
    default: return false;
  }
}

void CCardVOZA::SetVideoClockChannel(int c) {
  // Choosing the current clock channel again clears the choice. The settings written when it was
  // chosen stay in the channel.
  if (c == m_nVideoClockChannel) {
    m_nVideoClockChannel = -1;
    return;
  }
  // The settings are overwritten by this call, so it must come after the test for clearing. On a
  // refusal the previous clock channel remains in force.
  if (CanBeVideoClock(c)) {
    m_nVideoClockChannel = c;
    m_bChanged[c] = true;
    TellMainWindow(WM_VOZA_REPROGRAM, 1);
    return;
  }
  Tell(CCardMessage::kWarning, "This Channel can't function as Video clock input.");
}

// ---- Showing a channel -------------------------------------------------------------------------

int CCardVOZA::ScrollPosOfChannel(const fw::Rect& rect, int c) {
  // Works by section: the row within it has no influence on the result. A channel without a block
  // gives 0.
  int section = -1, row = -1;
  ChannelToModule(c, section, row);
  const CGridTable* block = GetBlock(section);
  if (!block) return 0;
  const int top = block->GetOrigin().y;
  const int offset = block->GetScrollOffset().y;
  // Keeps the present offset if the whole block is visible. With an offset of 300, a block from
  // 400 to 700 and a window bottom of 350, its end lies at 400, so the result is the block's top,
  // 400.
  if (top - offset < 0 || block->GetEndPoint().y - offset > rect.bottom) return top;
  return offset;
}

void CCardVOZA::ShowChannel(int mode, int value) {
  // The meaning of value depends on mode: 0 takes a module index and shows its first channel, 2
  // takes a channel number as displayed, and any other mode takes the channel index itself.
  int c = value;
  if (mode == 0) {
    if (value < 0 || value >= GetModuleCount()) return;
    c = m_Modules[static_cast<std::size_t>(value)].m_nFirstChannel;
  } else if (mode == 2) {
    c = -1;
    const int channels = std::min(GetConfiguredChannelCount(), static_cast<int>(kMaxChannels));
    // The first channel with the number wins if several carry it. Empty numbers are passed over
    // before they are parsed, so they do not count as a match.
    for (int r = 0; r < channels && c < 0; ++r)
      if (!m_ChanDefs[r].strMnr.empty() && AtoiC(m_ChanDefs[r].strMnr) == value) c = r;
    if (c < 0) return;
  }
  if (fw::Wnd* view = GetTableView()) view->SendMessage(WM_SHOW_CHANNEL, c, -1);
}

void CCardVOZA::ExportCanDatabase(int) {
  // The base class gets the first channel of the current section, not the current row, so any row
  // of the section leads to the same export. Without a block it gets channel 0.
  int section = -1, row = -1;
  ChannelToModule(m_nCurrentRow, section, row);
  const CGridTable* block = GetBlock(section);
  CCard::ExportCanDatabase(block ? block->GetRowChannel(0) : 0);
}

// ---- The commands of the table and the form -----------------------------------------------

bool CCardVOZA::IsRPMChannel(int c) const {
  return c >= 0 && c < kMaxChannels && m_ChanDefs[c].strVOZAInputMode == "RPM";
}

// Works on a copy in the dialog, and the record changes only after OK. False covers both a channel
// that is not in RPM mode and a cancelled dialog.
bool CCardVOZA::EditRPMParameters(int c) {
  if (!IsRPMChannel(c)) return false;
  CChanDef& d = m_ChanDefs[c];
  CDlgCounterParams dlg(GetTableView());
  dlg.m_dLevel = d.dVOZAZLevel;
  // The dialog field is unsigned; without the limit a stored -1 would appear as 4294967295.
  dlg.m_nHoldoff = static_cast<unsigned>(std::max(d.nVOZAZHoldoff, 0));
  dlg.m_strTeeth = d.strZaehne.empty() ? "1" : d.strZaehne;
  dlg.m_nAccuracy = static_cast<unsigned>(std::max(d.nVOZAZAccuray, 0));
  if (dlg.DoModal() != fw::IDOK) return false;
  d.dVOZAZLevel = dlg.m_dLevel;
  d.nVOZAZHoldoff = static_cast<std::int32_t>(dlg.m_nHoldoff);
  d.strZaehne = dlg.m_strTeeth;
  d.nVOZAZAccuray = static_cast<std::int32_t>(dlg.m_nAccuracy);
  m_bChanged[c] = true;
  TellMainWindow(WM_VOZA_REPROGRAM, 1);
  RepaintTable();
  return true;
}

// The three switches are read into the dialog and written back together after OK. The table must
// then be rebuilt, since its columns have changed.
bool CCardVOZA::EditOptionalColumns() {
  CDlgOptionalColumns dlg(GetTableView());
  dlg.m_bLabel = ColLabel;
  dlg.m_bPolarity = ColPolarity;
  dlg.m_bTrueRange = ColTruerange;
  if (dlg.DoModal() != fw::IDOK) return false;
  ColLabel = dlg.m_bLabel;
  ColPolarity = dlg.m_bPolarity;
  ColTruerange = dlg.m_bTrueRange;
  RebuildTable();
  return true;
}

// The open edit is committed first, while the row it belongs to still exists; the sections follow
// the new rows.
void CCardVOZA::RebuildTable() {
  EndCellEdit(true);
  RebuildChannelTable();
  UpdateModuleSections();
}

void CCardVOZA::ListActiveChannels(std::vector<std::string>& list) const {
  list.clear();
  const int channels = std::min(GetConfiguredChannelCount(), static_cast<int>(kMaxChannels));
  for (int c = 0; c < channels; ++c) {
    const CChanDef& d = m_ChanDefs[c];
    // Number, name and unit are separated by tabs, in this order, for the list in the output
    // channel dialog.
    if (d.bEin) list.push_back(d.strMnr + "\t" + d.strName + "\t" + d.strUnit);
  }
}

// Lets an output channel take over an active channel chosen by number. It is offered on OUT6
// modules in mode 2 or 3; the first parameter is not used.
bool CCardVOZA::SelectMeasuringPoint(int, int c) {
  const int mi = GetChannelModule(c);
  if (GetModuleType(mi) != VOZA_OUT6) return false;
  const int mode = m_Modules[static_cast<std::size_t>(mi)].OUT6;
  if (mode != 2 && mode != 3) return false;
  CDlgOut6Channels dlg(GetTableView());
  ListActiveChannels(dlg.m_Points);
  if (dlg.DoModal() != fw::IDOK) return false;
  if (dlg.m_strChosen.empty()) {
    Tell(CCardMessage::kWarning, "Kein Messstellennummer!");
    return false;
  }
  CChanDef& d = m_ChanDefs[c];
  // The number is stored before the search. If no input carries it, the output keeps its own name,
  // unit and scaling.
  d.strMnr = dlg.m_strChosen;
  // The source is an input: an output would find itself by its own number.
  const int channels = std::min(GetConfiguredChannelCount(), static_cast<int>(kMaxChannels));
  for (int j = 0; j < channels; ++j) {
    if (j == c || m_ChanDefs[j].strMnr != d.strMnr) continue;
    if (GetModuleType(m_ChannelModule[j]) == VOZA_OUT6) continue;
    const CChanDef& s = m_ChanDefs[j];
    // Name, unit and both scaling points are taken over together, so the output reads in the same
    // physical values as its source. The first matching input ends the search.
    d.strName = s.strName;
    d.strUnit = s.strUnit;
    d.strVonUe = s.strVonUe;
    d.strBisUe = s.strBisUe;
    d.strVon = s.strVon;
    d.strBis = s.strBis;
    RepaintTable();
    break;
  }
  TellMainWindow(WM_VOZA_REPROGRAM, 1);
  return true;
}

// Edits copies of the trigger settings; Cancel leaves the settings as they were, and OK writes
// them back as a set and asks for reprogramming.
bool CCardVOZA::EditSMMTrigger() {
  CDlgSMMTrigger dlg(GetFormView());
  GetChannelNameList(dlg.m_Channels);
  dlg.m_bOn = SMMTrgOn;
  dlg.m_strChannel = SMMTrgCH;
  dlg.m_strLevel = SMMTrgLvl;
  // Negative stored times are shown as 0, because these dialog fields are unsigned.
  dlg.m_nPreTrigger = static_cast<unsigned>(std::max(SMMPreTrigger, 0));
  dlg.m_nPostTrigger = static_cast<unsigned>(std::max(SMMPostTrg, 0));
  dlg.m_nElapse = static_cast<unsigned>(std::max(SMMElapseTime, 0));
  dlg.m_bRestart = SMMRstrt;
  dlg.m_bRetrigger = SMMRetrg;
  if (dlg.DoModal() != fw::IDOK) return false;
  SMMTrgOn = dlg.m_bOn;
  SMMTrgCH = dlg.m_strChannel;
  SMMTrgLvl = dlg.m_strLevel;
  SMMPreTrigger = static_cast<std::int32_t>(dlg.m_nPreTrigger);
  SMMPostTrg = static_cast<std::int32_t>(dlg.m_nPostTrigger);
  SMMElapseTime = static_cast<std::int32_t>(dlg.m_nElapse);
  SMMRstrt = dlg.m_bRestart;
  SMMRetrg = dlg.m_bRetrigger;
  TellMainWindow(WM_VOZA_REPROGRAM, 1);
  return true;
}

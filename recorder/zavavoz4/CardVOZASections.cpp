// The channel table of the ZAVaVoz 4 card: one section per module and one per bus port,
// their columns and captions, the channel records' places, the defaults of a fresh channel,
// and the user's edits of the module list (add, delete, properties, drops from the module
// finder).
//
// The channel list holds 2048 records: nothing adds channels past the last one. A module,
// an inserted scanned module, a GPS module or a configuration that would not fit is
// refused with a message, so that no record in use ever falls off the end.
#include <algorithm>
#include <cstring>

#include "CardStrings.h"
#include "CardVOZA.h"
#include "DlgVOZAScan.h"
#include "DlgVozaModule.h"
#include "GridTable.h"
#include "RecorderGlobals.h"
#include "TextUtil.h"
#include "VozaLists.h"
#include "Wnd.h"
#include "ZavaVoz4Ids.h"

namespace {

// The amplifier types whose sections have the DIC column layout (and take "V" in
// sensor mode 0).
bool IsDicLayout(int type) { return IsVozaVoltageType(type) || type == VOZA_MIC6; }

// A type that passes neither here nor as bus, OUT6 or GPS module gets no section, so
// RebuildChannelTable numbers no rows for it. ClearModuleChannel asks the same question before it
// fills in amplifier defaults, so a new amplifier type has to be added here for both.
bool IsAmplifierType(int type) {
  return IsDicLayout(type) || type == VOZA_CHG6 || type == VOZA_SGU9 || type == VOZA_ANH100 ||
         type == VOZA_ANH101;
}

// Table sections of a module type: one, one per bus port, or none for an unknown type.
int SectionsOfType(const CVOZAModul& m) {
  if (m.IsBusModule()) return m.GetPortCount();
  return IsAmplifierType(m.GetType()) || m.GetType() == VOZA_OUT6 || m.GetType() == VOZA_GPS ? 1
                                                                                             : 0;
}

// The modules a type name of the add dialog makes: type and channel groups.
struct NamedType {
  const char* name;
  int type;
  int channels;  // amplifier modules; bus modules get one signal a port
  // Goes into OptDC as 1 or 0. It is all that tells DIC24DC from DIC24, which share type and
  // channel count.
  bool dc;
};

// InsertModuleOfType compares these names exactly, upper and lower case included, which is why
// DIC24PLUS stands here in two spellings. The 0 channels of CAN and CAN4F are not used: their size
// comes from the port count.
const NamedType kNamedTypes[] = {
    {"DIC6B", VOZA_DIC6B, 6, false},
    {"DIC6L", VOZA_DIC6L, 6, false},
    {"MIC6", VOZA_MIC6, 6, false},
    {"DIC24DC", VOZA_DIC24, 24, true},
    {"DIC24", VOZA_DIC24, 24, false},
    {"DIC24PLUS", VOZA_DIC24PLUS, 24, false},
    {"DIC24Plus", VOZA_DIC24PLUS, 24, false},
    {"CHG6", VOZA_CHG6, 6, false},
    {"DEBU", VOZA_DEBU, 6, false},
    {"SGU9", VOZA_SGU9, 9, false},
    {"ANH100", VOZA_ANH100, 2, false},
    {"ANH101", VOZA_ANH101, 1, false},
    {"CAN", VOZA_CAN, 0, false},
    {"CAN4F", VOZA_CAN4F, 0, false},
    {"GIM282", VOZA_GIM282, 10, false},
    {"OUT6", VOZA_OUT6, 6, false},
};

// The GPS module's channels.
const char* const kGpsNames[] = {"Latitude",  "Longitude", "Altitude", "Speed",
                                 "Direction", "Satelitts", "Quality",  "HDOP"};

// At most this many characters of a dropped text are taken.
constexpr std::size_t kMaxDropText = 32767;

}  // namespace

// ---- Sections --------------------------------------------------------------------------------

int CCardVOZA::GetConfiguredChannelCount() const {
  // Summed from the module list at each call, so the result is right as soon as a module or signal
  // is added, even before the table is rebuilt. The GPS module's channels count too.
  int n = 0;
  for (const CVOZAModul& m : m_Modules) n += m.GetChannelCount();
  return n;
}

// The order of the calls fixes each column's index, so a column that is only switched off is added
// with width 0 instead of being left out. The port matters for bus modules only; other modules
// pass -1.
void CCardVOZA::BuildSectionColumns(CGridTable& s, const CVOZAModul& m, int port) {
  auto col = [&s](int id, unsigned width, unsigned line = 0) { s.AddColumnRes(id, width, line); };
  // Channel, On, measuring point, name and unit begin every section.
  auto head = [&col] {
    for (auto [id, w] : {std::pair{IDS_COL_CHANNEL, 44u},
                         {IDS_COL_ON, 30u},
                         {IDS_COL_MNR, 40u},
                         {IDS_COL_NAME, 120u},
                         {IDS_COL_UNIT, 40u}})
      col(id, w);
  };
  const int type = m.GetType();
  const bool sensor = m_bSensorMode;
  if (m.IsBusModule()) {
    // Ports 0 to 3 get the CAN columns, ports from 4 on the FlexRay ones. The extra byte order
    // column moves the factor from index 13 to 14 and the columns after it likewise.
    const bool flexRay = port >= 4;
    head();
    col(IDS_COL_POL, ColPolarity ? 80 : 0);
    col(IDS_COL_MR_USER_FROM, 80);
    col(IDS_COL_MR_USER_TO, 80);
    col(flexRay ? IDS_COL_SLOT_ID : IDS_COL_CAN_ID, 50);
    col(IDS_COL_DATA_BYTES, 70);
    col(IDS_COL_START_BIT, 50);
    col(IDS_COL_LENGTH, 60);
    col(IDS_COL_FORMAT, 100);
    if (flexRay) col(IDS_COL_BYTE_ORDER, 80);
    col(IDS_COL_FACTOR, 50);
    col(IDS_COL_OFFSET, 50);
    col(IDS_COL_CLKRATE, 60);
    return;
  }
  if (type == VOZA_GPS) {
    head();
    col(IDS_COL_CLKRATE, 60);
    return;
  }
  // A scaling of two points: a value and its unit each (the values with a double line).
  auto scaling = [&col](int from, int unit1, int to, int unit2, unsigned w, unsigned wu,
                        unsigned line) {
    col(from, w, line);
    col(unit1, wu);
    col(to, w, line);
    col(unit2, wu);
  };
  // The head of every amplifier and output section: columns 0 to 6; hidden optional
  // columns keep their indices (width 0).
  head();
  col(IDS_COL_POL, ColPolarity ? 80 : 0);
  col(IDS_COL_LABEL, ColLabel ? 80 : 0);
  if (type == VOZA_OUT6) {
    scaling(IDS_COL_V1, IDS_COL_ENG_UNIT1, IDS_COL_V2, IDS_COL_ENG_UNIT2, 70, 70, 1);
    return;
  }
  // Sensor mode puts six columns where the amplifier settings have one range column, so the type's
  // own columns start at index 13 or at 8. With the four scaling columns a DIC section has its
  // input at 17 in sensor mode and at 8 otherwise.
  if (sensor) {
    col(IDS_COL_MR_FROM, ColTruerange ? 80 : 0);
    col(IDS_COL_MR_TO, ColTruerange ? 80 : 0);
    col(IDS_COL_MR_USER_FROM, 80);
    col(IDS_COL_MR_USER_TO, 80);
    col(IDS_COL_SENSOR, 70);
    col(IDS_COL_SN, 60);
  } else {
    col(IDS_COL_RANGE, 200);
  }
  if (IsDicLayout(type)) {
    if (sensor) scaling(IDS_COL_V1, IDS_COL_ENG_UNIT1, IDS_COL_V2, IDS_COL_ENG_UNIT2, 70, 70, 1);
    col(IDS_COL_INPUT, 70);
    col(IDS_COL_COUPLING, 60);
    // Input type and filter are hidden by width where a type lacks them, so all DIC layouts agree
    // on the indices up to the filter. The two MIC6 columns follow after it and move only the
    // clock rate.
    col(IDS_COL_INPUT_TYPE, type == VOZA_DIC6L ? 60 : 0);
    col(IDS_COL_FILTER, type == VOZA_GIM282 ? 0 : 60);
    if (type == VOZA_MIC6) {
      col(IDS_COL_POWER, 60);
      col(IDS_COL_POLARISATION, 60);
    }
  } else if (type == VOZA_CHG6) {
    if (sensor)
      scaling(IDS_COL_CHG_FROM, IDS_COL_ENG_UNIT1, IDS_COL_CHG_TO, IDS_COL_ENG_UNIT2, 80, 60, 0);
    col(IDS_COL_INPUT, 50);
    col(IDS_COL_FILTER, 60);
  } else if (type == VOZA_ANH100 || type == VOZA_ANH101) {
    if (sensor) scaling(IDS_COL_V1, IDS_COL_ENG_UNIT1, IDS_COL_V2, IDS_COL_ENG_UNIT2, 80, 60, 0);
    col(IDS_COL_TERM, 60);
    col(IDS_COL_COUPLING, 40);
    col(IDS_COL_INPUT_TYPE, 60);
  } else if (type == VOZA_SGU9) {
    if (sensor) {
      col(IDS_COL_SENS, 80);
      col(IDS_COL_NOM_VALUE, 80);
      col(IDS_COL_BRIDGE, 80);
      col(IDS_COL_AP, 80);
    }
    col(IDS_COL_SUPPLY, 80);
  }
  col(IDS_COL_CLKRATE, 60);
}

// Lays the table out anew from m_Modules: it settles the GPS module, creates the sections, then
// numbers channels and sections in one pass. Modules with 6 and 24 channels start at channels 0
// and 6. It moves no record contents, so whoever changes the module list must first shift the
// records with InsertRecords or RemoveRecords.
void CCardVOZA::RebuildChannelTable() {
  m_bHasSGU9 = false;
  m_bHasOUT6 = false;
  // The GPS module stands last while "Include GPS Information" is on.
  const bool gpsLast = !m_Modules.empty() && m_Modules.back().GetType() == VOZA_GPS;
  if (bIncludeGPS && !gpsLast) {
    // If the GPS channels don't fit, the option is switched off without a message; ToggleGPS does
    // the check with a message beforehand. A module added here carries m_bReset, so the pass below
    // gives its channels their names and units.
    if (GetConfiguredChannelCount() + kGpsChannels <= kMaxChannels) {
      CVOZAModul gps;
      gps.SetType(VOZA_GPS);
      gps.nrofchan = kGpsChannels;
      gps.m_bReset = true;
      gps.m_nScanIndex = CVOZAModul::kGpsScanIndex;
      m_Modules.push_back(gps);
    } else {
      bIncludeGPS = false;
    }
  } else if (!bIncludeGPS && gpsLast) {
    // The GPS channels are the last ones in use, so taking the module out moves no other module's
    // records.
    m_Modules.pop_back();
  }

  int sections = 0;
  for (const CVOZAModul& m : m_Modules) sections += SectionsOfType(m);
  // Takes the number of sections, not of modules: a bus module counts once for each port. It must
  // come before the pass below, which fetches every section with GetBlock.
  SetModuleCount(sections);
  m_SectionModule.assign(static_cast<std::size_t>(sections), -1);
  m_SectionPort.assign(static_cast<std::size_t>(sections), -1);
  m_nFirstGpsChannel = -1;

  int channel = 0;
  int section = 0;
  for (int mi = 0; mi < static_cast<int>(m_Modules.size()); ++mi) {
    CVOZAModul& m = m_Modules[static_cast<std::size_t>(mi)];
    m.m_nFirstChannel = channel;
    m.m_nFirstSection = section;
    const int count = SectionsOfType(m);
    for (int k = 0; k < count; ++k, ++section) {
      CGridTable& s = *GetBlock(section);
      const int port = m.IsBusModule() ? k : -1;
      m_SectionModule[static_cast<std::size_t>(section)] = mi;
      m_SectionPort[static_cast<std::size_t>(section)] = port;
      BuildSectionColumns(s, m, port);
      s.SetCaption(m.GetDescription(port));
      // The channel list ends at its last record: rows beyond it are not numbered.
      const int wanted = m.IsBusModule() ? m.GetGroupCount(port) : m.GetChannelCount();
      // The channel number can't pass kMaxChannels, so the upper limit is at least 0. From channel
      // 2040 a module wanting 24 rows would get 8, and a later one none.
      const int rows = std::clamp(wanted, 0, kMaxChannels - channel);
      s.SetRowCount(rows);
      for (int r = 0; r < rows; ++r, ++channel) {
        s.m_RowMap[static_cast<std::size_t>(r)] = channel;
        m_ChanDefs[channel].nIndex = channel;
        m_ChannelModule[channel] = mi;
      }
    }
    // The mark is used up by the first rebuild after the module came in. Were it left set, each
    // further rebuild would overwrite what the user has entered for these channels.
    if (m.m_bReset) {
      m.m_bReset = false;
      for (int c = m.m_nFirstChannel; c < channel; ++c) {
        if (m.IsBusModule())
          ResetRecord(c);  // a fresh signal row; the ports keep their rows
        else
          ClearModuleChannel(c, m, c - m.m_nFirstChannel);
      }
    }
    // The amplifier settings show volts.
    if (!m_bSensorMode && IsDicLayout(m.GetType()))
      for (int c = m.m_nFirstChannel; c < channel; ++c) m_ChanDefs[c].strUnit = "V";
    if (m.GetType() == VOZA_SGU9) m_bHasSGU9 = true;
    if (m.GetType() == VOZA_OUT6) m_bHasOUT6 = true;
    if (m.GetType() == VOZA_GPS) {
      m_nFirstGpsChannel = m.m_nFirstChannel;
      // GPS channels lose their changed mark at every rebuild; ProgramModules leaves their records
      // out of the count it passes to drv_init.
      for (int c = m.m_nFirstChannel; c < channel; ++c) m_bChanged[c] = false;
    }
  }
  UpdateMinSamplePeriod();
  RepaintTable();
}

// Works on the sections and their module numbers from the last RebuildChannelTable, so after a
// change to the module list the rebuild has to come first. It changes looks only, no channel
// records.
void CCardVOZA::UpdateModuleSections() {
  for (int s = 0; s < GetSectionCount(); ++s) {
    const int mi = GetSectionModule(s);
    if (mi < 0 || mi >= GetModuleCount()) continue;
    const CVOZAModul& m = m_Modules[static_cast<std::size_t>(mi)];
    const int port = GetSectionPort(s);
    CGridTable& section = *GetBlock(s);
    section.SetCaptionText(m.GetDescription(port));
    section.SetBitmaps(m.GetTypeBitmapId(), m.GetPortBitmapId(port));
    // A scan sets the index of all modules but GPS to -1 before it compares serial numbers. What
    // still has -1 here was not reported by the recorder under its serial number.
    section.SetStyle(m.m_nScanIndex == -1 ? GRID_STYLE_UNASSIGNED : GRID_STYLE_GREY);
  }
  RepaintTable();
}

// ---- Channel defaults ----------------------------------------------------------------------

void CCardVOZA::ResetRecord(int channel) {
  // The index is written again after Reset because it is the record's place in the list, not a
  // setting. The selection mark is left alone: code that empties a place for good clears
  // m_Selection itself.
  CChanDef& d = m_ChanDefs[channel];
  d.Reset();
  d.nIndex = channel;
  m_bChanged[channel] = false;
}

// The place is counted from the module's first channel and matters only for GPS, where it picks
// name and unit. Output, bus and unknown modules get no more than the plain reset.
void CCardVOZA::ClearModuleChannel(int channel, const CVOZAModul& m, int place) {
  ResetRecord(channel);
  CChanDef& d = m_ChanDefs[channel];
  const int type = m.GetType();
  if (type == VOZA_GPS) {
    if (place >= 0 && place < kGpsChannels) d.strName = kGpsNames[place];
    // Places 0 and 1, latitude and longitude, follow the GPS scale setting: degrees for 1,
    // otherwise Min*100000. Places from 5 on, satellites, quality and HDOP, have no unit.
    if (place <= 1)
      d.strUnit = m_Gps.nGPSScale == 1 ? "\xB0" : "Min*100000";
    else if (place == 2)
      d.strUnit = "m";
    else if (place == 3)
      d.strUnit = "m/s";
    else if (place == 4)
      d.strUnit = "\xB0";
    else
      d.strUnit.clear();
    return;
  }
  if (type == VOZA_OUT6 || m.IsBusModule() || !IsAmplifierType(type)) return;
  using namespace vozalists;
  // The defaults are picked by line number from the lists in VozaLists, so reordering or
  // shortening such a list changes the range a fresh channel gets. Voltage types without a case of
  // their own, and MIC6, take the DIC list.
  switch (type) {
    case VOZA_CHG6: d.strVOZABereich = GetTextLine(Chg6Ranges().items, 11); break;
    case VOZA_SGU9: d.strVOZABereich = GetTextLine(Sgu9Ranges().items, 11); break;
    case VOZA_GIM282: d.strVOZABereich = GetTextLine(Gim282Ranges().items, 9); break;
    case VOZA_ANH100:
    case VOZA_ANH101:
      d.strVOZABereich = GetTextLine(AnhRanges().items, 1);
      d.strVOZATerm = GetTextLine(AnhTerminations(), 1);
      break;
    default: d.strVOZABereich = GetTextLine(DicRanges().items, 9); break;
  }
  // From here on every amplifier type gets all the fields, also those its section has no column
  // for, such as the MIC6 power on a DIC24. Only the coupling and the upper value strBisUe depend
  // on the type.
  d.strVOZACoupling = type == VOZA_SGU9 || type == VOZA_DIC24PLUS ? "DC" : "AC";
  d.strVOZAFilter = "No Filter";
  d.strVOZAInputMode = "Analog";
  d.strVOZAInputType = "Single";
  d.strRangeLow = "-1.0";
  d.strRangeHigh = "1.0";
  d.strCANVon = "-1.0";
  d.strCANBis = "1.0";
  d.strVonUe = "0";
  d.strBisUe = type == VOZA_CHG6 ? "10000" : "1.0";
  d.strVon = "0";
  d.strBis = "1.0";
  d.strVOZASens = "1000";
  d.strVOZANennwert = "1";
  d.strVOZABridge = "Full";
  d.strVOZASupply = "0";
  d.strVOZAActiv = "Passiv";
  d.strVOZAMIC6Power = "+28V";
  d.strVOZAMIC6Pol = "0V";
}

// Does one of three things: a record outside the modules is just reset, a channel of a module with
// a fixed channel count goes back to its defaults, and a bus signal is taken out so that the
// records behind it close the gap.
void CCardVOZA::ClearChannel(int channel) {
  if (channel < 0 || channel >= kMaxChannels) return;
  // m_ChannelModule is renewed only for rows in use, so an entry past the configured channels may
  // be left over from an earlier layout and is not consulted.
  const int mi = channel < GetConfiguredChannelCount() ? m_ChannelModule[channel] : -1;
  if (mi < 0 || mi >= GetModuleCount()) {
    ResetRecord(channel);
    return;
  }
  CVOZAModul& m = m_Modules[static_cast<std::size_t>(mi)];
  const int place = channel - m.m_nFirstChannel;
  if (!m.IsBusModule()) {
    ClearModuleChannel(channel, m, place);
    return;
  }
  // The port of the channel: its place among the ports' rows.
  int port = 0, end = m.GetGroupCount(0);
  while (port < m.GetPortCount() - 1 && place >= end) end += m.GetGroupCount(++port);
  // With 3, 1 and 2 rows on ports 0 to 2, place 4 passes the ends 3 and 4 and is found on port 2.
  // That port has two rows, so one may go.
  if (m.GetGroupCount(port) < 2) {
    ResetRecord(channel);  // the only signal of a port stays, reset
    return;
  }
  m.SetGroupCount(port, m.GetGroupCount(port) - 1);
  // The records above move down a place, with their selection marks.
  for (int c = channel; c < kMaxChannels - 1; ++c) MoveRecord(c + 1, c);
  // After the shift the last two places hold the same record, so the last one is emptied along
  // with its selection mark.
  ResetRecord(kMaxChannels - 1);
  m_Selection[kMaxChannels - 1] = 0;
  // If the row removed was the port's empty last one, this puts an empty row back. It relies on
  // the lowered group count and the shifted records agreeing; the rebuild then renumbers the
  // modules behind.
  AddEmptySignalRows(mi);
  RebuildChannelTable();
}

void CCardVOZA::ClearChannels() {
  m_Modules.clear();
  SetModuleCount(0);
  m_SectionModule.clear();
  m_SectionPort.clear();
  for (int c = 0; c < kMaxChannels; ++c) ResetRecord(c);
  std::memset(m_Selection, 0, sizeof m_Selection);
  SetTableView(nullptr);
  // Switched off together with the list, or the next rebuild would add a GPS module to the emptied
  // card.
  bIncludeGPS = false;
  m_nVideoClockChannel = -1;
}

void CCardVOZA::ToggleGPS() {
  // Only switching on needs room. The check belongs here because RebuildChannelTable would drop
  // the option without telling the user.
  if (!bIncludeGPS && !ChannelsFit(kGpsChannels, "GPS")) return;
  CCard::ToggleGPS();
  RebuildChannelTable();
  UpdateModuleSections();
}

// ---- Record shifts -------------------------------------------------------------------------

void CCardVOZA::MoveRecord(int from, int to) {
  // Copies rather than moves: the source keeps its contents until the caller overwrites or resets
  // it. The copied index names the old place and must be set anew. m_ChannelModule is not carried
  // along; the next rebuild fills it.
  m_ChanDefs[to] = m_ChanDefs[from];
  m_ChanDefs[to].nIndex = to;
  m_bChanged[to] = m_bChanged[from];
  m_Selection[to] = m_Selection[from];
}

// Runs from the end down so that no record is overwritten before it has been copied: with first 6
// and n 24, record 6 goes to 30 and places 6 to 29 are emptied. The last n records drop out, so
// callers check the room first. The module list is the caller's to change.
void CCardVOZA::InsertRecords(int first, int n) {
  if (n <= 0 || first < 0 || first >= kMaxChannels) return;
  for (int c = kMaxChannels - 1; c >= first + n; --c) MoveRecord(c - n, c);
  for (int c = first; c < first + n && c < kMaxChannels; ++c) {
    ResetRecord(c);
    m_Selection[c] = 0;
  }
}

// The counterpart of InsertRecords, running upwards for the same reason: with first 0 and n 6,
// record 6 goes to 0, and the last six places are reset. Limiting n keeps both loops within the
// list.
void CCardVOZA::RemoveRecords(int first, int n) {
  if (n <= 0 || first < 0 || first >= kMaxChannels) return;
  n = std::min(n, kMaxChannels - first);
  for (int c = first; c + n < kMaxChannels; ++c) MoveRecord(c + n, c);
  for (int c = kMaxChannels - n; c < kMaxChannels; ++c) {
    ResetRecord(c);
    m_Selection[c] = 0;
  }
}

// Gives each port whose last signal has a CAN ID a new empty row to type into. It needs a valid
// m_nFirstChannel and leaves the numbering to the caller, who must rebuild the table when it
// returns true.
bool CCardVOZA::AddEmptySignalRows(int mi) {
  if (mi < 0 || mi >= GetModuleCount()) return false;
  CVOZAModul& m = m_Modules[static_cast<std::size_t>(mi)];
  if (!m.IsBusModule()) return false;
  bool added = false;
  // From the last port to the first, so that the places of earlier ports stay valid.
  for (int port = m.GetPortCount() - 1; port >= 0; --port) {
    // Finds the port's last row: with first channel 10 and 2 and 3 rows on two ports, it is 14 for
    // port 1 and 11 for port 0. An empty CAN ID there means the spare row already exists.
    int last = m.m_nFirstChannel - 1;
    for (int p = 0; p <= port; ++p) last += m.GetGroupCount(p);
    if (last < 0 || last >= kMaxChannels || m_ChanDefs[last].strCANId.empty()) continue;
    // No room: a full channel list or a full port gets no empty row.
    if (GetConfiguredChannelCount() >= kMaxChannels || m.GetGroupCount(port) >= kMaxPortSignals)
      continue;
    InsertRecords(last + 1, 1);
    m.SetGroupCount(port, m.GetGroupCount(port) + 1);
    added = true;
  }
  return added;
}

// ---- Module edits --------------------------------------------------------------------------

bool CCardVOZA::ChannelsFit(int n, const std::string& what) {
  // Counts what is in the list now, so it has to be asked before the new module goes in. With 2040
  // channels in use, 6 more fit and 9 are refused.
  const int total = GetConfiguredChannelCount();
  if (total + n <= kMaxChannels) return true;
  Tell(CCardMessage::kWarning,
       FillText(CardText("%s hat %d Kan\xE4le: sie passen nicht mehr in die Kanalliste (%d von "
                         "%d Kan\xE4len belegt).",
                         "%s has %d channels: they do not fit the channel list any more (%d of "
                         "%d channels in use)."),
                {what, FormatC("%d", n), FormatC("%d", total), FormatC("%d", kMaxChannels)}));
  return false;
}

int CCardVOZA::AppendPosition() const {
  // RebuildChannelTable looks for the GPS module only at the end of the list. A module placed
  // behind it would hide it, and a second GPS module would be added.
  const int n = GetModuleCount();
  return n > 0 && m_Modules.back().GetType() == VOZA_GPS ? n - 1 : n;
}

void CCardVOZA::RefreshFinder() {
  if (m_pFinder) m_pFinder->FillList();
}

void CCardVOZA::RefreshAfterModuleEdit() {
  // The rebuild comes first so that new modules have their channels and sections when the scan
  // assigns scan indices. The quiet scan adds no modules, but it renews m_ScanModules, which is
  // why the finder is refreshed after it.
  RebuildChannelTable();
  ScanModules(false);
  RefreshFinder();
  RefreshModuleWindow();
}

// Changes the records and the module list only; the caller rebuilds the table. An unknown name or
// a lack of room returns false with nothing changed.
bool CCardVOZA::InsertModuleOfType(const std::string& typeName, int position) {
  const NamedType* named = nullptr;
  for (const NamedType& t : kNamedTypes)
    if (typeName == t.name) named = &t;
  if (!named) return false;
  CVOZAModul m;
  m.SetType(named->type);
  m.OptDC = named->dc ? 1 : 0;
  if (m.IsBusModule())
    for (int p = 0; p < m.GetPortCount(); ++p) m.SetGroupCount(p, 1);
  else
    m.nrofchan = named->channels;
  m.m_bReset = true;
  if (!ChannelsFit(m.GetChannelCount(), typeName)) return false;
  position = std::clamp(position, 0, AppendPosition());
  // The records behind must be shifted while the module now at this position still has its old
  // first channel. At the end of the list nothing follows, and the reset mark sees to the new
  // module's records.
  if (position < GetModuleCount())
    InsertRecords(m_Modules[static_cast<std::size_t>(position)].m_nFirstChannel,
                  m.GetChannelCount());
  m_Modules.insert(m_Modules.begin() + position, m);
  return true;
}

void CCardVOZA::AddModule(int module) {
  // The highlight goes before the dialog opens, since an added module can shift the sections it
  // refers to.
  HighlightModule(GetTableView(), -1);
  m_nHighlightedModule = -1;
  CDlgAddVOZAModul dlg;
  if (dlg.DoModal() != fw::IDOK) return;
  if (!InsertModuleOfType(dlg.m_strType, GetModuleCount() > 0 ? module : 0)) return;
  TellTableModified();
  RefreshAfterModuleEdit();
}

// Takes a section but removes the whole module: any port of a bus module takes all its ports with
// it.
void CCardVOZA::DeleteModule(int section) {
  HighlightModule(GetTableView(), -1);
  m_nHighlightedModule = -1;
  const int mi = GetSectionModule(section);
  if (mi < 0 || mi >= GetModuleCount()) return;
  const CVOZAModul& m = m_Modules[static_cast<std::size_t>(mi)];
  // Must precede the erase: afterwards the reference would name the next module, or none, and the
  // wrong records would go.
  RemoveRecords(m.m_nFirstChannel, m.GetChannelCount());
  m_Modules.erase(m_Modules.begin() + mi);
  RefreshAfterModuleEdit();
  TellTableModified();
}

bool CCardVOZA::ModuleProperties(int module) {
  if (module < 0 || module >= GetModuleCount()) return false;
  CVOZAModul& m = m_Modules[static_cast<std::size_t>(module)];
  if (m.IsBusModule()) {
    CDlgCANModulProps dlg;
    dlg.m_strSerial = m.m_strSerial;
    dlg.m_strName = m.ModuleName;
    for (int p = 0; p < CVOZAModul::kPorts; ++p) {
      dlg.m_strBitRate[p] = m.BitRate[p];
      dlg.m_bTermination[p] = m.Termination[p];
    }
    dlg.m_bFlexRay = m.GetType() == VOZA_CAN4F;
    if (dlg.DoModal() != fw::IDOK) return false;
    m.m_strSerial = dlg.m_strSerial;
    m.ModuleName = dlg.m_strName;
    for (int p = 0; p < CVOZAModul::kPorts; ++p) {
      m.BitRate[p] = dlg.m_strBitRate[p];
      m.Termination[p] = dlg.m_bTermination[p];
    }
    // The serial number may have been changed, and only a scan can tell which reported module it
    // now belongs to.
    ScanModules(false);
    UpdateModuleSections();
    TellTableModified();
    return true;
  }
  CDlgModulProps dlg;
  dlg.m_strSerial = m.m_strSerial;
  dlg.m_strName = m.ModuleName;
  dlg.m_nOutputMode = m.OUT6;
  dlg.m_strOutputFile = m.OUT6File;
  dlg.m_bPlayLast = m.OUT6PlayLastRec;
  dlg.m_bOutputModule = m.GetType() == VOZA_OUT6;
  if (dlg.DoModal() != fw::IDOK) return false;
  TellMainWindow(WM_MODIFIED);
  m.m_strSerial = dlg.m_strSerial;
  m.ModuleName = dlg.m_strName;
  if (dlg.m_bOutputModule) {
    m.OUT6 = dlg.m_nOutputMode;
    m.OUT6File = dlg.m_strOutputFile;
    m.OUT6PlayLastRec = dlg.m_bPlayLast;
    // The card has a single output block, which ProgramModules hands to drv_init.
    m_OutputBlock.nMode = m.OUT6;
    m_OutputBlock.nScanIndex = m.m_nScanIndex;
    // The dialog takes no name that would not fit the block with its terminating zero.
    std::memset(m_OutputBlock.szFile, 0, sizeof m_OutputBlock.szFile);
    std::memcpy(m_OutputBlock.szFile, m.OUT6File.data(),
                std::min(m.OUT6File.size(), sizeof m_OutputBlock.szFile - 1));
  }
  // Read before the scan, whose rebuild can add or drop the GPS module and so move the vector's
  // storage. For the same reason the captions below reach the module through its index and not
  // through m.
  const bool output = m.GetType() == VOZA_OUT6;
  ScanModules(false);
  // This start value makes an empty range, so the loop does nothing if no sections are filled in.
  int first = 0, last = -1;
  GetModuleSections(module, first, last);
  for (int s = first; s <= last; ++s)
    GetBlock(s)->SetCaptionText(m_Modules[static_cast<std::size_t>(module)].GetDescription(-1));
  RepaintTable();
  TellTableModified();
  if (output) TellMainWindow(WM_VOZA_REPROGRAM, 1);
  return true;
}

// ---- Drops ---------------------------------------------------------------------------------

int CCardVOZA::SectionFromPoint(fw::Point point) {
  // Tries the table's cells first, then the wider module area, so a drop beside the rows still
  // finds its section. The result is -1 where neither is hit.
  int column = 0, row = 0, channel = -1, section = -1;
  if (HitTest(point, column, row, channel, section)) return section;
  if (ModuleFromPoint(point, section)) return section;
  return -1;
}

// Takes three kinds of text: "Modul:" with a scan index assigns that scanned module to the one
// under the point, "ModulInsert:" inserts it as a new one, and anything else is channel text for
// the row hit. "Modul:", a tab and "3" thus means the scanned module with index 3.
void CCardVOZA::DropChannels(const std::string& dropped, fw::Point point) {
  const std::string text = dropped.substr(0, kMaxDropText);
  const std::size_t tab = text.find('\t');
  const std::string first = text.substr(0, tab);
  const bool assign = first == "Modul:";
  const bool insert = first == "ModulInsert:";
  if (!assign && !insert) {
    int column = 0, row = 0, channel = -1, section = -1;
    if (!HitTest(point, column, row, channel, section) || channel < 0) return;
    InsertChannelText(text, channel);
    RebuildChannelTable();
    UpdateModuleSections();
    return;
  }
  // The index of the scanned module; anything but one of them does nothing.
  const std::string rest = tab == std::string::npos ? std::string() : text.substr(tab + 1);
  const std::string second = rest.substr(0, rest.find_first_of("\t\r\n"));
  // Six digits at most keep the number within an int. Signs, blanks and letters are refused here,
  // since a lenient conversion could turn them into index 0.
  if (second.empty() || second.size() > 6 ||
      second.find_first_not_of("0123456789") != std::string::npos)
    return;
  const int index = AtoiC(second);
  if (index < 0 || index >= GetScannedModuleCount()) return;
  const CVOZAModul& scanned = m_ScanModules[static_cast<std::size_t>(index)];
  const int section = SectionFromPoint(point);
  if (assign) {
    const int mi = GetSectionModule(section);
    if (mi < 0 || mi >= GetModuleCount()) return;
    CVOZAModul& target = m_Modules[static_cast<std::size_t>(mi)];
    if (target.GetType() != scanned.GetType()) {
      Tell(CCardMessage::kWarning, CardString(IDS_VOZA_TYPE_MISMATCH));
      return;
    }
    // Both values are taken before the scan, which clears m_ScanModules and leaves the reference
    // scanned pointing at nothing.
    target.m_strSerial = scanned.m_strSerial;
    target.m_nScanIndex = scanned.m_nScanIndex;
    ScanModules(false);
    RefreshFinder();
    RefreshModuleWindow();
    RebuildChannelTable();
    UpdateModuleSections();
    TellMainWindow(WM_MODIFIED);
    TellMainWindow(WM_VOZA_REPROGRAM, 1);
    return;
  }
  // A copy, because the scan further down empties the list it comes from. The reset mark gives its
  // channels fresh defaults at the first rebuild.
  CVOZAModul copy = scanned;
  copy.m_bReset = true;
  if (!ChannelsFit(copy.GetChannelCount(), copy.GetTypeName())) return;
  const int mi = GetSectionModule(section);
  // A drop on a module goes in front of it, a drop elsewhere to the end, and in both cases before
  // the GPS module.
  const int position = mi < 0 ? AppendPosition() : std::min(mi, AppendPosition());
  if (position < GetModuleCount())
    InsertRecords(m_Modules[static_cast<std::size_t>(position)].m_nFirstChannel,
                  copy.GetChannelCount());
  m_Modules.insert(m_Modules.begin() + position, copy);
  // Numbers the new module's channels and uses up its reset mark before the scan looks at the
  // list.
  RebuildChannelTable();
  ScanModules(false);
  RefreshFinder();
  RefreshModuleWindow();
  RebuildChannelTable();
  UpdateModuleSections();
  TellMainWindow(WM_MODIFIED);
}

// Channel definitions other windows drop on the ZAVaVoz 4 table as text: a measuring-point
// list ("MSL:"), a sensor table ("SEN:ZavaVoz2") or the sensor items of one channel
// ("SEN:"), CAN signals ("CAN:") and FlexRay signals ("FIBEX:"). Items are separated by
// tabs, each a key with its colon and the value.
//
// Every value is taken without CR, LF and zero bytes (they would split the settings text
// and the data-file header), and nothing is written past the table's last channel.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "CardStrings.h"
#include "CardVOZA.h"
#include "GridTable.h"
#include "MessageBox.h"
#include "RecorderGlobals.h"
#include "SettingsForm.h"
#include "TextUtil.h"
#include "ZavaVoz4Ids.h"

namespace {

// A value as a record takes it.
std::string Clean(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  for (char c : v)
    if (c != '\r' && c != '\n' && c != '\0') out += c;
  return out;
}

std::string WithoutLeadingSpace(std::string s) {
  // For a text of blanks only, the search returns npos, and erasing that many characters leaves an
  // empty string.
  s.erase(0, s.find_first_not_of(" \t"));
  return s;
}

// The items of a text: the pieces between tabs, empty ones skipped.
std::vector<std::string> Items(const std::string& text) {
  std::vector<std::string> pieces, items;
  SplitToArray(text, pieces, "\t");
  for (std::string& p : pieces)
    if (!p.empty()) items.push_back(std::move(p));
  return items;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The casts matter for umlauts and other characters above 127: a negative char passed to tolower
  // would be undefined.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Whether a sensor of a kind fits a module type.
bool SensorFits(int type, const std::string& kind) {
  // The kind is accepted in German and English spelling. Output modules take no sensor, and types
  // without a case, such as the bus modules, take any.
  if (IsVozaVoltageType(type) || type == VOZA_MIC6) return kind == "Spannung" || kind == "Voltage";
  switch (type) {
    case VOZA_CHG6: return kind == "Ladung" || kind == "Charge";
    case VOZA_SGU9: return kind == "DMS" || kind == "Strain Gauge";
    case VOZA_OUT6: return false;
    default: return true;
  }
}

}  // namespace

// ---- Services of the bus imports --------------------------------------------------------------

bool CCardVOZA::InsertSignalRow(int module, int section, int channel) {
  if (module < 0 || module >= GetModuleCount() || channel < 0 || channel >= kMaxChannels)
    return false;
  CVOZAModul& m = m_Modules[static_cast<std::size_t>(module)];
  // Each port of a bus module is a section of its own: with a first section of 3, section 5 is
  // port 2. A section of another module falls outside the port count and is refused.
  const int port = section - m.m_nFirstSection;
  if (!m.IsBusModule() || port < 0 || port >= m.GetPortCount()) return false;
  // A full port or a full channel list takes no row: the last record is in use.
  if (m.GetGroupCount(port) >= kMaxPortSignals || GetConfiguredChannelCount() >= kMaxChannels)
    return false;
  // Both steps belong together, since the group count must match the number of records. The caller
  // has to rebuild the channel table afterwards, as the mapping from channels to rows has moved.
  m.SetGroupCount(port, m.GetGroupCount(port) + 1);
  InsertRecords(channel, 1);
  return true;
}

void CCardVOZA::SplitMnrFromName(int c) {
  CChanDef& d = m_ChanDefs[c];
  // Splits at the first underscore, and only if the name begins with a digit: "12_Oil_Temp" gives
  // number "12" and name "Oil_Temp", while "Oil_Temp" stays whole. What stands before the
  // underscore need not be all digits.
  const std::size_t bar = d.strName.find('_');
  if (d.strName.empty() || !std::isdigit(static_cast<unsigned char>(d.strName[0])) ||
      bar == std::string::npos || bar == 0)
    return;
  d.strMnr = d.strName.substr(0, bar);
  d.strName = d.strName.substr(bar + 1);
}

void CCardVOZA::SetSignalRange(int c) {
  CChanDef& d = m_ChanDefs[c];
  const double f = AtofC(d.strCANFaktor), o = AtofC(d.strCANOffset);
  // Held to 64 bits. The powers are formed as doubles with ldexp, because an integer shift by 64
  // would be undefined.
  const int n = std::clamp(AtoiC(d.strCANWortLaenge), 0, 64);
  // Unsigned range from the raw limits 0 and 2^n: 8 bits with factor 0.5 and offset -10 give -10
  // to -10 + 256 * 0.5 = 118. The signed formats below give -10 - 64 = -74 to -10 + 64 = 54.
  double from = o, to = o + std::ldexp(1.0, n) * f;
  if (d.strCANFormat == "Signed Intel" || d.strCANFormat == "Signed Motorola") {
    from = o - std::ldexp(1.0, n - 1) * f;
    to = o + std::ldexp(1.0, n - 1) * f;
  } else if (d.strCANFormat.compare(0, 4, "Real") == 0) {
    // A floating-point signal has no range that follows from its word length, so wide fixed limits
    // stand in for it.
    from = -1e36;
    to = 1e36;
  }
  d.strCANVon = FormatC("%g", from);
  d.strCANBis = FormatC("%g", to);
}

// ---- The import -------------------------------------------------------------------------------

void CCardVOZA::InsertChannelText(const std::string& text, int row) {
  // A pending edit is committed before any record is overwritten or moved by an inserted row.
  EndCellEdit(true);
  const std::vector<std::string> items = Items(text);
  if (items.empty() || row < 0 || row >= GetConfiguredChannelCount()) return;
  const std::string& first = items[0];
  bool told = false;
  if (first == "MSL:") {
    ImportMeasuringPoints(items, row);
  } else if (first.compare(0, 4, "SEN:") == 0 && first.size() >= 12 &&
             EqualNoCase(std::string_view(first).substr(4, 8), "ZavaVoz2")) {
    // Gets the raw text, because empty fields and line ends carry meaning in a table and are lost
    // in items.
    ImportSensorTable(text, row);
  } else if (first.compare(0, 4, "SEN:") == 0) {
    ImportSensorItems(items, row);
  } else if (first.compare(0, 4, "CAN:") == 0) {
    // A false result means the import has already shown a mismatch warning; the notification below
    // is then left out.
    told = !ImportBusSignals(items, row, false);
  } else if (first.compare(0, 6, "FIBEX:") == 0) {
    told = !ImportBusSignals(items, row, true);
  } else {
    // An unknown key changes nothing, so no modification is reported.
    return;
  }
  if (!told) TellMainWindow(WM_MODIFIED);
}

void CCardVOZA::ImportMeasuringPoints(const std::vector<std::string>& items, int row) {
  const int channels = GetConfiguredChannelCount();
  // Items before the first "Mnr:" belong to no channel of the drop.
  int r = row - 1;
  for (std::size_t i = 1; i < items.size(); ++i) {
    std::string_view v;
    const std::string& item = items[i];
    if (MatchKey(item, "Mnr:", &v)) {
      if (r + 1 >= channels) break;  // the table ends
      ++r;
      const int mi = GetChannelModule(r);
      const int type = GetModuleType(mi);
      if (type == VOZA_CAN || type == VOZA_CAN4F) {
        int section = -1, place = -1;
        ChannelToModule(r, section, place);
        // On a bus module the measuring point gets a new row at r instead of overwriting a signal.
        // The table is rebuilt at once, because the next "Mnr:" looks up its module through it. A
        // full port ends the import.
        if (!InsertSignalRow(mi, section, r)) break;
        RebuildChannelTable();
      }
      m_ChanDefs[r].strMnr = Clean(v);
      continue;
    }
    if (r < row) continue;
    CChanDef& d = m_ChanDefs[r];
    if (MatchKey(item, "Name:", &v)) {
      d.strName = Clean(v);
    } else if (MatchKey(item, "Einheit:", &v)) {
      d.strUnit = Clean(v);
    } else if (MatchKey(item, "Pol:", &v)) {
      d.strPol = Clean(v);
    } else if (MatchKey(item, "BereichSollVon:", &v)) {
      d.strCANVon = Clean(v);
    } else if (MatchKey(item, "BereichSollBis:", &v)) {
      // The upper limit completes the range: if no lower limit came before it, the negated text is
      // used, so "10" gives "-10". This relies on "BereichSollVon:" standing before
      // "BereichSollBis:".
      d.strCANBis = WithoutLeadingSpace(Clean(v));
      d.strCANVon = WithoutLeadingSpace(d.strCANVon);
      if (d.strCANVon.empty()) d.strCANVon = "-" + d.strCANBis;
      if (d.strLabel.empty()) d.strLabel = d.strMnr;
    }
  }
  if (r >= row) m_ChanDefs[r].strMnr = FormatChannelNumber(AtoiC(m_ChanDefs[r].strMnr), r);
}

void CCardVOZA::ImportSensorTable(const std::string& text, int row) {
  const int channels = GetConfiguredChannelCount();
  std::vector<std::string> lines;
  SplitToArray(text, lines, "\n");
  int r = row;
  // One line per sensor, going down from the drop row. The first line carries the key in field 0,
  // so the same field numbers hold for it as for the rest.
  for (const std::string& line : lines) {
    if (r >= channels) break;
    std::vector<std::string> f;
    SplitToArray(line, f, "\t");
    // Also removes the CR that a line ending in CR LF keeps after the split.
    for (std::string& field : f) field = Clean(field);
    // Blank lines use up no channel.
    if (f.empty() || (f.size() == 1 && f[0].empty())) continue;
    // Taken before the padding, to tell a missing field from an empty one: a line with 18 fields
    // sets the bridge type and leaves supply and sensor activity as they were.
    const std::size_t given = f.size();
    // A short line reads its missing fields as empty.
    if (f.size() < 20) f.resize(20);
    CChanDef& d = m_ChanDefs[r];
    // The warning does not stop the import; the sensor is entered all the same.
    if (!SensorFits(GetModuleType(GetChannelModule(r)), f[1]))
      Tell(CCardMessage::kWarning, CardString(IDS_VOZA_SENSOR_MISMATCH));
    d.strSensor = f[2];
    d.strSensorSn = f[4];
    d.strCalDate = f[5];
    d.strVOZASens = f[6];
    d.strVOZANennwert = f[7];
    d.strVonUe = f[10];
    d.strVon = f[11];
    d.strBisUe = f[12];
    d.strBis = f[13];
    d.strVOZACoupling = f[14];
    d.strVOZAInputType = f[15];
    d.strVOZAFilter = f[16];
    if (given > 17) d.strVOZABridge = f[17];
    if (given > 18) d.strVOZASupply = f[18];
    if (given > 19) d.strVOZAActiv = f[19];
    // A given sensitivity replaces the four scaling points just read. Offset 0.5, signal 2 and
    // nominal value 100 give the points 0.5 to 0 and 2.5 to 100.
    if (!f[6].empty()) {
      const double offset = AtofC(f[9]), signal = AtofC(f[6]);
      d.strVonUe = FormatC("%.6g", offset);
      d.strVon = "0";
      d.strBisUe = FormatC("%.6g", offset + signal);
      d.strBis = f[7];
    }
    // An empty unit field keeps the unit the channel has.
    if (!f[8].empty()) d.strUnit = f[8];
    ++r;
  }
  CheckSensorCalDates();
}

// Fills a single channel. Signal, nominal value and offset are first collected and applied after
// the loop, so their order in the text does not matter.
void CCardVOZA::ImportSensorItems(const std::vector<std::string>& items, int r) {
  CChanDef& d = m_ChanDefs[r];
  bool hasSignal = false, hasUnit = false;
  double signal = 0.0, offset = 0.0;
  std::string nominal, unit;
  for (std::size_t i = 1; i < items.size(); ++i) {
    std::string_view v;
    const std::string& item = items[i];
    bool taken = true;
    if (MatchKey(item, "Typ:", &v)) {
      d.strSensor = Clean(v);
    } else if (MatchKey(item, "Seriennr:", &v)) {
      d.strSensorSn = Clean(v);
    } else if (MatchKey(item, "UeVon:", &v)) {
      d.strVonUe = Clean(v);
    } else if (MatchKey(item, "PhysVon:", &v)) {
      d.strVon = Clean(v);
    } else if (MatchKey(item, "UeBis:", &v)) {
      d.strBisUe = Clean(v);
    } else if (MatchKey(item, "PhysBis:", &v)) {
      d.strBis = Clean(v);
    } else if (MatchKey(item, "SensorSignal:", &v)) {
      signal = AtofC(Clean(v));
      hasSignal = true;
    } else if (MatchKey(item, "SensorNennwert:", &v)) {
      nominal = Clean(v);
    } else if (MatchKey(item, "SensorOffset:", &v)) {
      offset = AtofC(Clean(v));
    } else if (MatchKey(item, "Einheit:", &v)) {
      unit = Clean(v);
      hasUnit = true;
    } else {
      taken = false;
    }
    // Unknown keys are skipped and do not mark the channel as changed.
    if (taken) m_bChanged[r] = true;
  }
  // The sensor's signal and offset are millivolts.
  if (hasSignal) {
    // A signal takes precedence over points given directly. Offset 100 and signal 2000 give 0.1
    // for the physical 0 and 2.1 for the nominal value.
    d.strVonUe = FormatC("%.6g", offset * 0.001);
    d.strVon = "0";
    d.strBisUe = FormatC("%.6g", (offset + signal) * 0.001);
    d.strBis = nominal;
  }
  if (hasUnit) d.strUnit = unit;
  CheckSensorCalDates();
}

// Reads a run of signals, each opened by the key and closed by the next key or the end of the
// text. False means a signal met an unsuitable port; a full port or the end of the table ends the
// import with true.
bool CCardVOZA::ImportBusSignals(const std::vector<std::string>& items, int row, bool flexRay) {
  const char* signalKey = flexRay ? "FIBEX:" : "CAN:";
  const int channels = GetConfiguredChannelCount();
  int r = row;
  bool open = false;  // a signal is being read into r
  bool fill = false;  // r keeps its name and unit
  int section = -1;
  // r fits the import: a CAN port of a bus module, or a FlexRay port of a "CAN4F".
  auto fits = [&]() {
    int place = -1;
    // Sets section as a side effect, which insert relies on; fits therefore has to run first for
    // each signal.
    ChannelToModule(r, section, place);
    const int type = GetModuleType(GetSectionModule(section));
    const int port = GetSectionPort(section);
    return flexRay ? type == VOZA_CAN4F && (port == 4 || port == 5)
                   : (type == VOZA_CAN || type == VOZA_CAN4F) && port >= 0 && port <= 3;
  };
  auto insert = [&]() {
    if (!InsertSignalRow(GetSectionModule(section), section, r)) return false;
    RebuildChannelTable();
    return true;
  };
  // Ends the signal of r; false when the import ends with it.
  auto finish = [&]() {
    CChanDef& d = m_ChanDefs[r];
    // The bus identifier becomes the channel number, so the signal can be closed only after its
    // items have been read.
    d.strMnr = FormatChannelNumber(AtoiC(d.strCANId), r);
    // A FlexRay signal brings its limits in its own scale items, which a computed range would
    // overwrite.
    if (!flexRay) SetSignalRange(r);
    open = false;
    int place = -1;
    ChannelToModule(r, section, place);
    // Allows another signal only if this one is not in the last row a port can have and a channel
    // follows. The count is asked again because insertions have raised it.
    return place < kMaxPortSignals - 1 && r + 1 < GetConfiguredChannelCount();
  };
  // Starts the signal of r: a FlexRay signal gets a row of its own.
  enum Begun { kBegun, kMismatch, kFull };
  auto begin = [&]() {
    if (!fits()) {
      Tell(CCardMessage::kWarning,
           CardString(flexRay ? IDS_VOZA_FIBEX_MISMATCH : IDS_VOZA_CAN_MISMATCH));
      return kMismatch;
    }
    fill = false;
    open = true;
    // A CAN signal gets its row later, at "Typ:", where it is known whether the present row can be
    // filled or overwritten.
    return !flexRay || insert() ? kBegun : kFull;
  };
  if (r >= channels) return true;
  // Starts at 0, because the first item is itself the key that opens the first signal.
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string& item = items[i];
    std::string_view v;
    if (MatchKey(item, signalKey)) {
      if (open) {
        // The previous signal is completed before r moves on, since finish works on r.
        if (!finish()) return true;
        ++r;
      }
      const Begun begun = begin();
      if (begun != kBegun) return begun == kFull;
      continue;
    }
    if (!open) continue;
    CChanDef& d = m_ChanDefs[r];
    const bool byType = !g_bImportCANName;
    if (MatchKey(item, "Typ:", &v)) {
      if (!flexRay) {
        // A row with a number but no identifier was prepared for a signal: it is filled in place
        // and keeps its name and unit. A row with neither gets a new row in front of it, and for
        // an occupied one the user decides.
        fill = !d.strMnr.empty() && d.strCANId.empty();
        bool insertRow = !fill && d.strCANId.empty();
        if (!d.strCANId.empty())
          insertRow = !Tell(CCardMessage::kQuestion, "Overwrite (ja) oder Insert (nein)");
        if (insertRow && !insert()) return true;
      }
      CChanDef& e = m_ChanDefs[r];
      // Depending on the setting, the name comes from "Typ:" or from "Bezeichnung:", and the other
      // item does not change it. A number leading the name is split off in both cases.
      if (byType) {
        if (!fill) e.strName = Clean(v);
        SplitMnrFromName(r);
      }
    } else if (MatchKey(item, "Bezeichnung:", &v)) {
      const std::string name = WithoutLeadingSpace(Clean(v));
      if (!byType && !name.empty()) {
        d.strName = name;
        SplitMnrFromName(r);
      }
    } else if (MatchKey(item, "Einheit:", &v)) {
      // A FlexRay signal takes the unit only while its own is empty; a CAN signal takes it unless
      // it fills a prepared row.
      if (flexRay ? d.strUnit.empty() : !fill) d.strUnit = Clean(v);
    } else if (MatchKey(item, "CanID:", &v)) {
      d.strCANId = Clean(v);
    } else if (MatchKey(item, "CANDatenBytes:", &v)) {
      d.strCANDatenBytes = Clean(v);
    } else if (MatchKey(item, "CANStartBit:", &v)) {
      d.strCANStartBit = Clean(v);
    } else if (MatchKey(item, "CANWortLaenge:", &v)) {
      d.strCANWortLaenge = Clean(v);
    } else if (MatchKey(item, "CANFormat:", &v)) {
      d.strCANFormat = Clean(v);
    } else if (MatchKey(item, "CANFaktor:", &v)) {
      d.strCANFaktor = Clean(v);
    } else if (MatchKey(item, "CANOffset:", &v)) {
      d.strCANOffset = Clean(v);
    } else if (!flexRay && MatchKey(item, "CAN11Bit:", &v)) {
      d.strCAN11Bit = Clean(v);
    } else if (flexRay && MatchKey(item, "CANByteOrder:", &v)) {
      d.strCANByteOrder = Clean(v);
    } else if (flexRay && MatchKey(item, "FBXScaleFrom:", &v)) {
      d.strCANVon = Clean(v);
    } else if (flexRay && MatchKey(item, "FBXScaleTo:", &v)) {
      d.strCANBis = Clean(v);
    } else if (flexRay && MatchKey(item, "FBXBaseCycle:", &v)) {
      d.strBaseCycle = Clean(v);
    } else if (flexRay && MatchKey(item, "FBXCycleRepetition:", &v)) {
      d.strCycleRep = Clean(v);
    }
  }
  // The last signal has no following key to close it. The result is not needed, as nothing comes
  // after it.
  if (open) finish();
  return true;
}

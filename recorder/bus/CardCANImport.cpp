// CCardCAN: whole modules in the table (add, delete, their settings dialogs, the free CAN
// table, found modules dropped from the found-modules window) and channel texts from other
// programs (measuring points "MSL:", sensors "SEN:", CAN signals "CAN:").
#include <algorithm>

#include "CanModuleDialogs.h"
#include "CanStrings.h"
#include "CardCAN.h"
#include "DlgCSMScan.h"
#include "GridTable.h"
#include "RecorderGlobals.h"
#include "SettingsForm.h"
#include "TextUtil.h"
#include "Wnd.h"

namespace {

// Strips blanks and tabs only. Line ends need no handling for the words cut by Words, since they
// are separators there.
std::string Trim(const std::string& text) {
  const std::size_t a = text.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  const std::size_t b = text.find_last_not_of(" \t");
  return text.substr(a, b - a + 1);
}

// Words between tabs and line ends.
std::vector<std::string> Words(const std::string& text) {
  // Only tabs and line ends separate, so a value such as "Oil temp" keeps its blank. Empty pieces
  // are dropped: "\r\n" or two tabs in a row give no word, and words[0] is the first piece with
  // text, even after leading separators.
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find_first_of("\t\r\n", start);
    std::string w = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!w.empty()) words.push_back(std::move(w));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return words;
}

// The value of a word with that key, or false.
bool Value(const std::string& word, const char* key, std::string& value) {
  // On a mismatch the value stays as it was, so callers can try one key after another with the
  // same string.
  std::string_view v;
  if (!MatchKey(word, key, &v)) return false;
  value = std::string(v);
  return true;
}

}  // namespace

// ---- Channel records -------------------------------------------------------------------------

bool CCardCAN::RoomForChannels(int n) {
  // The limit is inclusive: with 2040 channels configured, 8 more fit (2048), while 9 are refused
  // with the message.
  if (ConfiguredChannels() + n <= kMaxChannels) return true;
  Tell(CCardMessage::kWarning,
       FillText(CardText("Die Tabelle fasst h\xF6"
                         "chstens 2048 Kan\xE4le: f\xFCr %d weitere ist kein Platz.",
                         "The table holds at most 2048 channels: there is no room for %d more."),
                {FormatC("%d", n)}));
  return false;
}

// Opens a gap of n blank records before the module's first channel. It reads FirstChannel of the
// module now at that index, so callers run it before they insert the new module into Modules. An
// index outside the list or n <= 0 returns true without any room check, because nothing has to
// move.
bool CCardCAN::InsertChannelRows(int module, int n) {
  if (module < 0 || module >= static_cast<int>(Modules.size()) || n <= 0) return true;
  if (!RoomForChannels(n)) return false;
  const int b = Modules[static_cast<std::size_t>(module)].FirstChannel;
  // Runs downwards so that each record is read before it is overwritten. With b = 8 and n = 4,
  // record 2047 takes 2043 and finally 12 takes 8; then 8 to 11 are reset.
  for (int c = kMaxChannels - 1; c >= b + n; --c) m_pRecords[c] = m_pRecords[c - n];
  for (int c = b; c < b + n && c < kMaxChannels; ++c) m_pRecords[c].Reset();
  // The copies brought the index of their old place along, so nIndex is written anew from the gap
  // to the end.
  for (int c = b; c < kMaxChannels; ++c) m_pRecords[c].nIndex = c;
  return true;
}

// Closes the gap of a module's rows. The row count comes from the block in the table, not from the
// module, so this has to run while Modules and the blocks still match, before an erase or
// RebuildTable.
void CCardCAN::DeleteChannelRows(int module) {
  if (module < 0 || module >= static_cast<int>(Modules.size())) return;
  const CGridTable* block = GetBlock(module);
  const int b = Modules[static_cast<std::size_t>(module)].FirstChannel;
  const int n = block ? block->GetRowCount() : 0;
  if (n <= 0) return;
  for (int c = b; c + n < kMaxChannels; ++c) m_pRecords[c] = m_pRecords[c + n];
  // After the shift the last n records still hold what was copied down and would appear twice.
  // With b = 0 and n = 8, record 2039 takes 2047, and 2040 to 2047 are reset.
  for (int c = std::max(b, kMaxChannels - n); c < kMaxChannels; ++c) m_pRecords[c].Reset();
  for (int c = b; c < kMaxChannels; ++c) m_pRecords[c].nIndex = c;
}

// ---- Module commands ------------------------------------------------------------------------

void CCardCAN::AddModule(int module) {
  const int count = static_cast<int>(Modules.size());
  // The free table has to stay the last block, so nothing may be appended behind it. Adding at the
  // free table's own index is allowed and pushes it down.
  if (FreeCANTable && module >= count) {
    Tell(CCardMessage::kInformation, CanString(IDS_CAN_FREE_TABLE_LAST));
    return;
  }
  CDlgModulTyp dlg(GetTableView());
  if (dlg.DoModal() != fw::IDOK) return;
  const int type = CDlgModulTyp::TypeOfName(dlg.m_strType);
  // The free table is not added here; ToggleFreeCANTable switches it on and off.
  if (type == CCANModul::kFreeTable) return;
  CCANModul m;
  m.SerialNo = 0;
  m.SetType(type);
  m.ApplyDefaults = true;
  int at = 0;
  if (count > 0) {
    at = std::max(0, std::min(module, count));
    // Needed besides the check in InsertChannelRows: when the module is appended (at == count),
    // that method returns true before it looks at the room.
    if (!RoomForChannels(m.GetChannelCount())) return;
    if (!InsertChannelRows(at, m.GetChannelCount())) return;
  }
  Modules.insert(Modules.begin() + at, m);
  RebuildTable();
}

void CCardCAN::DeleteModule(int module) {
  if (module < 0 || module >= static_cast<int>(Modules.size())) return;
  // The rows go first: DeleteChannelRows needs the module's FirstChannel and its block, and after
  // the erase the index would mean the next module.
  DeleteChannelRows(module);
  Modules.erase(Modules.begin() + module);
  RebuildTable();
}

bool CCardCAN::ModuleProperties(int module) {
  if (module < 0 || module >= static_cast<int>(Modules.size())) return false;
  CCANModul& m = Modules[static_cast<std::size_t>(module)];
  // The dialogs' results are collected in a copy, so Cancel returns with the module unchanged.
  CCANModul copy = m;
  std::string idText = FormatC("0x%x (%d)", m.CANid, m.CANid);
  // Format holds the byte order in Format / 2 and the sign in its lowest bit. The way back is
  // byteOrder * 2 + 1, so OK always sets the lowest bit: 0 and 1 become 1, 2 and 3 become 3.
  int byteOrder = m.Format / 2;
  fw::Wnd* owner = GetTableView();
  auto common = [&](CDlgCanModule& dlg) {
    dlg.m_nSerialNo = static_cast<unsigned>(m.SerialNo);
    dlg.m_strCanId = idText;
    dlg.m_nByteOrder = byteOrder;
    dlg.m_strClock = m.clkmsec;
  };
  // The identifier and the byte order go back into the locals they came from, because they are
  // converted for all dialogs together after the switch.
  auto take = [&](const CDlgCanModule& dlg) {
    copy.SerialNo = static_cast<int>(dlg.m_nSerialNo);
    idText = dlg.m_strCanId;
    byteOrder = dlg.m_nByteOrder;
    copy.clkmsec = dlg.m_strClock;
  };
  switch (m.Typ) {
    case CCANModul::kThermoScanMini:
    case CCANModul::kThermoScanMiniMC:
    case CCANModul::kThermoScan: {
      CDlgThermoScanMini dlg(owner);
      common(dlg);
      dlg.m_nResolution = m.Resolution;
      dlg.m_bResolutionEnabled = m.Typ != CCANModul::kThermoScan;
      if (dlg.DoModal() != fw::IDOK) return false;
      take(dlg);
      copy.Resolution = dlg.m_nResolution;
      break;
    }
    case CCANModul::kADScanMini: {
      CDlgADScanMini dlg(owner);
      common(dlg);
      dlg.m_strSensVers = m.SensVers;
      if (dlg.DoModal() != fw::IDOK) return false;
      take(dlg);
      copy.SensVers = dlg.m_strSensVers;
      break;
    }
    case CCANModul::kCounterScanMini: {
      CDlgCounterScanMini dlg(owner);
      common(dlg);
      if (dlg.DoModal() != fw::IDOK) return false;
      take(dlg);
      break;
    }
    case CCANModul::kADScan:
    case CCANModul::kDualScan: {
      CDlgADScan dlg(owner);
      common(dlg);
      dlg.m_nChannels = m.nrofchan;
      dlg.m_bDualScan = m.Typ == CCANModul::kDualScan;
      if (dlg.DoModal() != fw::IDOK) return false;
      take(dlg);
      copy.nrofchan = dlg.m_nChannels;
      break;
    }
    default: return false;
  }
  copy.Format = byteOrder * 2 + 1;
  copy.SetCANIdFromText(idText);
  // Gets the old settings in m, so it has to run before m is overwritten by the copy.
  copy.CompareFlags(m);
  // Only the dialog of these two types edits the number of channels, so only they can change the
  // row layout and need the table rebuilt.
  const bool full = m.Typ == CCANModul::kADScan || m.Typ == CCANModul::kDualScan;
  if (full && copy.nrofchan != m.nrofchan) {
    if (copy.nrofchan > m.nrofchan && !RoomForChannels(copy.nrofchan - m.nrofchan)) return false;
    DeleteChannelRows(module);
    InsertChannelRows(module, copy.nrofchan);
    copy.ApplyDefaults = true;
  }
  m = copy;
  if (full) RebuildTable();
  UpdateModuleMarks();
  return true;
}

// Switching on sets just the flag and leaves the block to RebuildTable. Switching off is refused
// while a row of the free table has an identifier, a number or a name; other texts, such as a unit
// alone, do not hold it back.
void CCardCAN::ToggleFreeCANTable() {
  if (!FreeCANTable) {
    FreeCANTable = true;
    RebuildTable();
    return;
  }
  for (const CCANModul& m : Modules) {
    if (m.Typ != CCANModul::kFreeTable) continue;
    for (int r = 0; r < m.GetChannelCount(); ++r) {
      const CChanDef* d = GetChanDef(m.FirstChannel + r);
      if (d && (!d->strCANId.empty() || !d->strMnr.empty() || !d->strName.empty())) {
        Tell(CCardMessage::kInformation, CanString(IDS_CAN_FREE_TABLE_USED));
        return;
      }
    }
  }
  FreeCANTable = false;
  // After an erase the next module stands at i, so i advances only when nothing was removed. The
  // size is read again on each pass because the list changes inside the loop. No records are
  // shifted, as the free table is the last block.
  for (std::size_t i = 0; i < Modules.size();) {
    if (Modules[i].Typ == CCANModul::kFreeTable) {
      Modules.erase(Modules.begin() + static_cast<std::ptrdiff_t>(i));
      RebuildTable();
    } else {
      ++i;
    }
  }
}

// ---- Drops ------------------------------------------------------------------------------------

void CCardCAN::DropChannels(const std::string& text, fw::Point point) {
  // An open cell edit is ended before the records or blocks under it change.
  EndCellEdit(true);
  const std::vector<std::string> words = Words(text);
  const std::string first = words.empty() ? std::string() : words[0];
  const bool found = first == "Modul:" || first == "ModulInsert:";
  int column = 0, row = 0, channel = -1, block = -1;
  // Channel texts need a channel row under the point. A found module needs only a block, so when
  // no row is hit, ModuleFromPoint still gets a chance to name one.
  if (HitTest(point, column, row, channel, block) && channel >= 0) {
    if (!found) {
      InsertChannelText(text, channel);
      return;
    }
  } else if (!found || !ModuleFromPoint(point, block)) {
    return;
  }
  DropFoundModule(text, block);
}

// The second word is an index into FoundModules, so "Modul:", tab, "2" means the third found
// module. "Modul:" assigns it to the existing block, whose channel rows stay; "ModulInsert:" puts
// it in as a new block before the one it was dropped on.
void CCardCAN::DropFoundModule(const std::string& text, int block) {
  const std::vector<std::string> words = Words(text);
  if (words.size() < 2 || block < 0 || block >= static_cast<int>(Modules.size())) return;
  const int x = AtoiC(words[1]);
  if (x < 0 || x >= static_cast<int>(FoundModules.size())) return;
  CCANModul& f = FoundModules[static_cast<std::size_t>(x)];
  // The window exists only after a scan has opened it. The list is refilled in the drag mode it
  // already shows.
  auto refill = [this] {
    if (m_pFoundWindow) m_pFoundWindow->FillList(m_pFoundWindow->GetDragMode() == 1);
  };
  if (words[0] == "Modul:") {
    CCANModul& m = Modules[static_cast<std::size_t>(block)];
    if (m.Typ != f.Typ) {
      Tell(CCardMessage::kInformation, CanString(IDS_CAN_TYPES_DIFFER));
      return;
    }
    m.Device = f.Device;
    m.PortIndex = f.PortIndex;
    m.Resolution = f.Resolution;
    m.SerialNo = f.SerialNo;
    m.SetCANIdBase(f.CANid);
    // Runs after the device, port, resolution, serial number and identifier were taken over, so
    // the comparison sees the new values.
    m.CompareFlags(f);
    m.Found = true;
    f.Found = true;  // assigned now: the list tells so
    refill();
    RebuildTable();
    UpdateModuleMarks();
    return;
  }
  CCANModul copy = f;
  copy.ApplyDefaults = true;
  copy.Found = true;
  // Rows before module: the gap is opened at the first channel of the block that is moved down.
  // When there is no room, nothing has been changed yet.
  if (!InsertChannelRows(block, copy.GetChannelCount())) return;
  Modules.insert(Modules.begin() + block, copy);
  RebuildTable();
  // The scan refills FoundModules, so f is not used from here on. The table is rebuilt before it,
  // to include the new module, and again after it.
  ScanModules(false);
  refill();
  RebuildTable();
}

// ---- Channel texts ---------------------------------------------------------------------------

void CCardCAN::InsertChannelText(const std::string& text, int channel) {
  EndCellEdit(true);
  // The import methods index m_pRecords directly and rely on this check of the channel.
  if (!GetChanDef(channel)) return;
  const std::vector<std::string> words = Words(text);
  if (words.empty()) return;
  if (words[0] == "MSL:") ImportMsl(words, channel);
  if (words[0] == "SEN:") ImportSensor(words, channel);
  if (words[0] == "CAN:") ImportCan(words, channel);
  if (fw::Wnd* view = GetTableView()) view->Invalidate();
}

void CCardCAN::ImportMsl(const std::vector<std::string>& words, int channel) {
  CChanDef& d = m_pRecords[channel];
  for (const std::string& w : words) {
    std::string v;
    if (Value(w, "Mnr:", v)) {
      d.strMnr = v;
    } else if (Value(w, "Name:", v)) {
      d.strName = v;
    } else if (Value(w, "Einheit:", v)) {
      d.strUnit = v;
    } else if (Value(w, "Pol:", v)) {
      d.strPol = v;
    } else if (Value(w, "BereichSollVon:", v)) {
      d.strCANVon = v;
    } else if (Value(w, "BereichSollBis:", v)) {
      // The upper limit completes the range: with an empty lower limit, " 50 " gives -50 to 50.
      // The words are applied in their order, so a lower limit in the text counts here only if it
      // comes first; otherwise the one already in the record does.
      d.strCANBis = Trim(v);
      d.strCANVon = Trim(d.strCANVon);
      if (d.strCANVon.empty()) d.strCANVon = "-" + d.strCANBis;
    }
  }
  d.strMnr = FormatChannelNumber(AtoiC(d.strMnr), channel);
}

void CCardCAN::ImportSensor(const std::vector<std::string>& words, int channel) {
  CChanDef& d = m_pRecords[channel];
  int row = -1;
  CCANModul* m = ModuleAt(channel, &row);
  // Collected first and used after the loop, since the scaling needs signal, offset and nominal
  // value together, in whatever order they come.
  std::string signal, nominal, offset, unit;
  for (const std::string& w : words) {
    std::string v;
    if (Value(w, "Typ:", v))
      d.strSensor = v;
    else if (Value(w, "Seriennr:", v))
      d.strSensorSn = v;
    else if (Value(w, "UeVon:", v))
      d.strVonUe = v;
    else if (Value(w, "PhysVon:", v))
      d.strVon = v;
    else if (Value(w, "UeBis:", v))
      d.strBisUe = v;
    else if (Value(w, "PhysBis:", v))
      d.strBis = v;
    else if (Value(w, "SensorSignal:", v))
      signal = v;
    else if (Value(w, "SensorNennwert:", v))
      nominal = v;
    else if (Value(w, "SensorOffset:", v))
      offset = v;
    else if (Value(w, "Einheit:", v))
      unit = v;
    for (std::string* t : {&d.strVonUe, &d.strBisUe, &d.strVon, &d.strBis}) NormalizeDecimal(*t);
    // Marks the row as changed for the AD-Scan MiniModul only; the row check keeps the index
    // inside ChannelChanged.
    if (m && m->Typ == CCANModul::kADScanMini && row >= 0 && row < CCANModul::kMaxChannels)
      m->ChannelChanged[row] = 1;
  }
  // A sensor signal replaces the scaling points read in the loop. Signal 2000 with offset 500
  // gives 0.5 at physical 0 and 2.5 at the nominal value.
  if (!signal.empty()) {
    NormalizeDecimal(signal);
    NormalizeDecimal(offset);
    const double s = AtofC(signal), o = AtofC(offset);
    d.strVonUe = FormatC("%.6g", o * 0.001);
    d.strVon = FormatC("%.6g", 0.0);
    d.strBisUe = FormatC("%.6g", (s + o) * 0.001);
    d.strBis = nominal;
  }
  if (!unit.empty()) d.strUnit = unit;
}

void CCardCAN::ImportCan(const std::vector<std::string>& words, int channel) {
  // The signals fill the rows of the block they were dropped on, and no more.
  int module = -1, row = -1;
  // A drop on a record outside every block is ignored.
  if (!ModuleOfChannel(channel, module, row)) return;
  const CCANModul& m = Modules[static_cast<std::size_t>(module)];
  // The last row of the block. With FirstChannel 16 and 8 rows it is 23: three signals dropped on
  // 22 fill 22 and 23, and the third is left out.
  const int last = m.FirstChannel + GetBlock(module)->GetRowCount() - 1;
  // One before the target, because the first "CAN:" word already steps to the next row.
  int c = channel - 1;
  // Closes a row once all its words are read, as the range is computed from the complete record. A
  // row still without a number gets its channel index.
  auto finish = [this](int ch) {
    CChanDef& d = m_pRecords[ch];
    ComputeCANRange(ch);
    if (d.strMnr.empty()) d.strMnr = FormatC("%d", ch);
  };
  for (const std::string& w : words) {
    if (w == "CAN:") {
      // Each further "CAN:" closes the signal before it, then steps on. Leaving at the end of the
      // block therefore loses nothing of the last row.
      if (c >= channel) finish(c);
      if (++c > last) return;
      continue;
    }
    if (c < channel) continue;
    CChanDef& d = m_pRecords[c];
    std::string v;
    if (Value(w, "Typ:", v)) {
      // The switch decides which word names the channel: "Typ:" when off, "Bezeichnung:" when on.
      // A blank "Bezeichnung:" leaves the name as it was.
      if (!g_bImportCANName) {
        d.strName = v;
        SplitNameIntoMnr(c);
      }
    } else if (Value(w, "Bezeichnung:", v)) {
      if (g_bImportCANName && !Trim(v).empty()) {
        d.strName = Trim(v);
        SplitNameIntoMnr(c);
      }
    } else if (Value(w, "Einheit:", v)) {
      // Unlike the identifier and the signal layout, a unit already in the row is kept.
      if (d.strUnit.empty()) d.strUnit = v;
    } else if (Value(w, "CanID:", v)) {
      d.strCANId = v;
    } else if (Value(w, "CANDatenBytes:", v)) {
      d.strCANDatenBytes = v;
    } else if (Value(w, "CANStartBit:", v)) {
      d.strCANStartBit = v;
    } else if (Value(w, "CANWortLaenge:", v)) {
      d.strCANWortLaenge = v;
    } else if (Value(w, "CAN11Bit:", v)) {
      d.strCAN11Bit = v;
    } else if (Value(w, "CANFormat:", v)) {
      d.strCANFormat = v;
    } else if (Value(w, "CANFaktor:", v)) {
      d.strCANFaktor = v;
    } else if (Value(w, "CANOffset:", v)) {
      d.strCANOffset = v;
    }
  }
  // No "CAN:" follows the last signal, so it is closed here.
  if (c >= channel && c <= last) finish(c);
}

// Moves a leading number from the name to the measuring-point number: "4711_Oil_T" becomes number
// "4711" and name "Oil_T". Only the first character has to be a digit, and the first underscore
// cuts. Without an underscore nothing changes; otherwise a number already there is replaced.
void CCardCAN::SplitNameIntoMnr(int channel) {
  CChanDef* d = GetChanDef(channel);
  if (!d || d->strName.empty() || d->strName[0] < '0' || d->strName[0] > '9') return;
  const std::size_t bar = d->strName.find('_', 1);
  if (bar == std::string::npos) return;
  d->strMnr = d->strName.substr(0, bar);
  d->strName = d->strName.substr(bar + 1);
}

// CCardCAN: finding the CAN measurement modules through the module server, matching them
// with the configured ones, resolving identifier overlaps, and programming the settings
// the configuration changed into the modules.
//
// One server connection serves one operation: a port that cannot be opened is told and
// passed over, the next port is still scanned, and the server is released once at the end.
// A failed server call that the operation has no answer of its own for ends it, and its
// text is told once.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "CanStrings.h"
#include "CardCAN.h"
#include "D3UZIZDispatch.h"
#include "DlgCSMScan.h"
#include "TextUtil.h"

namespace {

// The server's type codes in the order of a scan, and the module type of each.
constexpr int kScanCodes[] = {1, 2, 5, 10, 11, 12, 13};

// Codes without a case fall to kFreeTable, which the scan and the merge treat as "no module type":
// such a record is listed in FoundModules but matched with nothing. A new code needs an entry in
// kScanCodes as well, or ScanPorts never asks the server for it.
int TypeOfServerCode(int code) {
  switch (code) {
    case 1: return CCANModul::kThermoScan;
    case 2: return CCANModul::kADScan;
    case 5: return CCANModul::kDualScan;
    case 10: return CCANModul::kThermoScanMini;
    case 11: return CCANModul::kADScanMini;
    case 12: return CCANModul::kCounterScanMini;
    case 13: return CCANModul::kThermoScanMiniMC;
    default: return CCANModul::kFreeTable;  // no module type
  }
}

// Three numbers separated by single characters ("0,100,1"); those not there stay.
void ReadChannelWord(const std::string& value, int& mode, int& range, int& bipolar) {
  // The outputs are filled in order and the reading stops at the first part that is no number, so
  // the later ones keep their values too. For "0,100,1" pos goes 0, 2, 6, giving mode 0, range
  // 100, bipolar 1.
  int* out[] = {&mode, &range, &bipolar};
  std::size_t pos = 0;
  for (int* o : out) {
    if (pos >= value.size()) return;
    const char* start = value.c_str() + pos;
    char* end = nullptr;
    const long v = std::strtol(start, &end, 10);
    if (end == start) return;
    *o = static_cast<int>(std::max(-1000000L, std::min(v, 1000000L)));
    // The added 1 steps over the separator, whatever character it is. After the last number pos
    // lies beyond the text, which the size test at the top of the loop catches.
    pos = static_cast<std::size_t>(end - value.c_str()) + 1;
  }
}

// Every card type other than CanKvaser gets the Vector prefix. FindDeviceName compares it with the
// start of the server's device names, so the colon belongs to it.
const char* DevicePrefix(int cardType) {
  return cardType == CardType::CanKvaser ? "Kvaser:" : "Vector:";
}

}  // namespace

// Returns the characters between the first occurrence of the key and the next blank, or an empty
// string if the key is missing. With "S/N=1234 Type=10" the key "S/N=" gives "1234". The key is
// searched as plain text, so it can also be found inside a longer word.
std::string CCardCAN::GetConfigValue(const std::string& text, const std::string& key) {
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return {};
  const std::size_t start = at + key.size();
  const std::size_t end = text.find(' ', start);
  std::string value =
      text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // The server's words fit a buffer of 255 characters.
  if (value.size() > 255) value.resize(255);
  return value;
}

// Turns the server's configuration text into a module record without calling the server itself.
// The type is set before the channel count and the rate, because the count read here replaces the
// type's own and the conversion of the rate depends on both.
CCANModul CCardCAN::ModuleFromConfiguration(const std::string& text, int port,
                                            const std::string& device) {
  CCANModul m;
  m.PortIndex = port;
  m.Device = device;
  m.SerialNo = AtoiC(GetConfigValue(text, "S/N="));
  m.SetType(TypeOfServerCode(AtoiC(GetConfigValue(text, "Type="))));
  int base = AtoiC(GetConfigValue(text, "IDBase="));
  const int format = AtoiC(GetConfigValue(text, "Format="));
  // SendModuleSettings reverses this with Format / 2: 1 becomes 0 again and 3 becomes 1. With any
  // other number the record keeps the format it already has.
  if (format == 0) m.Format = 1;
  if (format == 1) m.Format = 3;
  // The leading blank in the key makes sure that a word of its own is found and not the end of a
  // longer one.
  std::string rate = GetConfigValue(text, " Rate=");
  m.clkmsec = rate == "0" ? std::string("0.5") : rate;
  // No module has more channels than the table has records; a module that does not tell
  // its count keeps its type's.
  if (text.find("Channels=") != std::string::npos)
    m.nrofchan = std::max(0, std::min(AtoiC(GetConfigValue(text, "Channels=")), kMaxChannels));
  // Taken from the server's word and not from clkmsec, which may already read "0.5". The old
  // module types below use it as a code or a multiplier.
  const int r = AtoiC(rate);
  // Multiplies in 64 bits and then limits the result, since an int product of two numbers from the
  // server's text could overflow.
  auto times = [](int a, int b) {
    const long long v = static_cast<long long>(a) * b;
    return FormatC(
        "%d", static_cast<int>(std::max<long long>(INT32_MIN, std::min<long long>(v, INT32_MAX))));
  };
  // These types report a rate code that has to become a clock text; the Mini types keep the word
  // as it came. A THERMO-Scan with Rate=5 gets "500", and SendModuleSettings divides by 100 to
  // send 5 again.
  switch (m.Typ) {
    case CCANModul::kThermoScan: m.clkmsec = times(r, 100); break;
    case CCANModul::kADScan: m.clkmsec = times(r, m.RateFactor()); break;
    case CCANModul::kDualScan:
      if (m.nrofchan <= 2) {
        m.clkmsec = times(r, m.RateFactor());
      } else {
        // The code is the index: 1 gives "50/500". When the clock is sent back, the first number
        // divided by 50 returns the code: 15 gives 0, 50 gives 1, 100 gives 2, 200 gives 4. Code 3
        // has no pair and leaves clkmsec as read.
        static const char* const pairs[] = {"15/150", "50/500", "100/1000", nullptr, "200/2000"};
        if (r >= 0 && r <= 4 && pairs[r]) m.clkmsec = pairs[r];
      }
      break;
    default: break;
  }
  // For these three types the identifier base depends on the device number: IDBase=512, DevNr=3
  // and IDStep=4 give 524. The sum is formed in 64 bits and limited to the range of an int.
  if (m.Typ == CCANModul::kThermoScan || m.Typ == CCANModul::kADScan ||
      m.Typ == CCANModul::kDualScan)
    base = static_cast<int>(std::max<long long>(
        INT32_MIN,
        std::min<long long>(static_cast<long long>(base) +
                                static_cast<long long>(AtoiC(GetConfigValue(text, "DevNr="))) *
                                    AtoiC(GetConfigValue(text, "IDStep=")),
                            INT32_MAX)));
  m.SetCANIdBase(base);
  // The word is looked for first, so that a module which does not report a resolution keeps the
  // record's value.
  if (text.find("Resolution=") != std::string::npos)
    m.Resolution = AtoiC(GetConfigValue(text, "Resolution="));
  m.SensVers = GetConfigValue(text, "SensSupply=");
  m.InfoMsg = AtoiC(GetConfigValue(text, "InfoMsg=")) != 0;
  // The "=" at the end of the key keeps Channel1 from matching Channel10. A channel missing from
  // the text keeps the mode, range and polarity the record has.
  for (int k = 0; k < CCANModul::kMaxChannels; ++k) {
    const std::string key = FormatC("Channel%d=", k);
    if (text.find(key) == std::string::npos) continue;
    ReadChannelWord(GetConfigValue(text, key), m.ChannelMode[k], m.ChannelRange[k],
                    m.ChannelBipolar[k]);
  }
  return m;
}

// The pointer form of dynamic_cast gives null for an exception that is not from the server, and
// its what() is told instead. An empty description replaces the whole text, the source included.
void CCardCAN::TellServerFailure(const std::exception& e) {
  const auto* d = dynamic_cast<const fw::DispatchException*>(&e);
  std::string text = d ? d->m_strSource + " - " + d->m_strDescription : std::string(e.what());
  if (d && d->m_strDescription.empty()) text = "unknown error";
  Tell(CCardMessage::kError, text);
}

// Runs one operation on an open connection. An exception leaves done at false, and the server is
// released whether the work returned or threw, so the operations need no release of their own.
bool CCardCAN::RunOnServer(CD3UZIZDispatch& server, bool (CCardCAN::*work)(CD3UZIZDispatch&)) {
  bool done = false;
  try {
    done = (this->*work)(server);
  } catch (const std::exception& e) {
    TellServerFailure(e);
  }
  server.ReleaseDispatch();
  return done;
}

// Only a server exception counts as a port that cannot be opened; it is told here and the caller
// goes on with the next port. Other exceptions pass on to RunOnServer and end the operation.
bool CCardCAN::OpenPort(CD3UZIZDispatch& server, const std::string& device, int port) {
  try {
    server.OpenDevice(device, m_Ports[port].bitrate);
    return true;
  } catch (const fw::DispatchException&) {
    Tell(CCardMessage::kError, FillText(CanString(IDS_CAN_PORT_FAILED), {device}, "s"));
    return false;
  }
}

// The server lists its devices one after the other, so this must be called for the ports in
// ascending order and for disabled ports too. With "Vector:1", "Kvaser:1", "Kvaser:2" and a Kvaser
// card, port 0 gets "Kvaser:1" and port 1 "Kvaser:2".
std::string CCardCAN::FindDeviceName(CD3UZIZDispatch& server, int port) {
  const std::string prefix = DevicePrefix(m_nCardType);
  // The second port takes the device after the first port's one.
  std::string name = port == 0 ? server.GetFirstDevice() : server.GetNextDevice();
  while (!name.empty() && name.compare(0, prefix.size(), prefix) != 0)
    name = server.GetNextDevice();
  if (name.empty()) Tell(CCardMessage::kError, CanString(IDS_CAN_NO_DEVICE));
  return name;
}

// ---- Scan -----------------------------------------------------------------------------------

bool CCardCAN::ScanModules(bool showWindow) {
  ReadCANPorts();
  if (m_nPortCount == 0 || !IsAnyPortEnabled()) return false;
  CD3UZIZDispatch server;
  if (!server.CreateDispatch(CD3UZIZDispatch::kProgId)) {
    Tell(CCardMessage::kError, CanString(IDS_CAN_NO_SERVER));
    return false;
  }
  // Modules start as not found and ScanPorts sets the flag on a matching serial number. The free
  // table is no device on the bus, so it counts as found and is not missed after a scan.
  for (CCANModul& m : Modules) m.Found = m.Typ == CCANModul::kFreeTable;
  FoundModules.clear();
  const bool scanned = RunOnServer(server, &CCardCAN::ScanPorts);
  // Rows dragged from an open window must name what the list now holds.
  if (m_pFoundWindow && !showWindow) m_pFoundWindow->FillList(m_pFoundWindow->GetDragMode() == 1);
  // The failure is returned only now, after an open window has been refilled, because FoundModules
  // was cleared and may hold just a part of the modules.
  if (!scanned) return false;
  // The rebuild makes new blocks, so the marks have to be set after it.
  RebuildTable();
  UpdateModuleMarks();
  if (showWindow) {
    if (m_pFoundWindow) m_pFoundWindow->DestroyWindow();
    m_pFoundWindow = std::make_unique<CDlgCSMScan>(*this);
    m_pFoundWindow->Open();
  } else {
    // Without a window the scan only compares: settings that differ are flagged, but nothing is
    // taken over from the bus and no module is added.
    MergeScannedModules(false, false);
  }
  return true;
}

// For each enabled port the device is opened and asked for its modules type by type. A missing
// device or an unreadable configuration ends the whole scan with false; a failed module list ends
// only the work on that port.
bool CCardCAN::ScanPorts(CD3UZIZDispatch& server) {
  for (int p = 0; p < m_nPortCount; ++p) {
    const std::string name = FindDeviceName(server, p);
    if (name.empty()) return false;
    // The device name was fetched before this test on purpose: skipping it for a disabled port
    // would give the next port the wrong device.
    if (!m_Ports[p].enabled || !OpenPort(server, name, p)) continue;
    // Carries a failure in the inner loop out through the loop over the type codes, so that the
    // device is still closed before the next port is opened.
    bool listFailed = false;
    for (int code : kScanCodes) {
      std::string module;
      try {
        module = server.GetFirstModule(static_cast<short>(code));
      } catch (const fw::DispatchException&) {
        listFailed = true;
        break;
      }
      while (!module.empty()) {
        std::string text;
        try {
          text = server.GetConfiguration(module);
        } catch (const fw::DispatchException&) {
          Tell(CCardMessage::kError, "GetConfiguration");
          try {
            // The failure has already been told. An exception from closing would reach RunOnServer
            // and be told as a second message, so it is dropped here.
            server.CloseDevice();
          } catch (const fw::DispatchException&) {}
          return false;
        }
        CCANModul f = ModuleFromConfiguration(text, p, module);
        if (f.Typ != CCANModul::kFreeTable) {
          // Only the first configured module with this serial number is matched. The flag is set
          // on both sides, so the found list also knows which of its entries are configured.
          for (CCANModul& m : Modules) {
            if (m.Typ != CCANModul::kFreeTable && m.SerialNo == f.SerialNo) {
              m.Found = true;
              f.Found = true;
              break;
            }
          }
        }
        FoundModules.push_back(f);
        try {
          module = server.GetNextModule();
        } catch (const fw::DispatchException&) {
          listFailed = true;
          break;
        }
      }
      if (listFailed) break;
    }
    // Not guarded here: if closing fails after an otherwise good port, RunOnServer tells it and
    // the scan counts as failed.
    server.CloseDevice();
  }
  return true;
}

// ---- Merge ----------------------------------------------------------------------------------

void CCardCAN::MergeScannedModules(bool takeOver, bool addNew) {
  for (const CCANModul& found : FoundModules) {
    // The merge works on a copy, because it sets flags on the record; FoundModules keeps what the
    // scan read and can be merged again.
    CCANModul f = found;
    // The free table is no module of the bus: a found record of no type matches nothing.
    if (f.Typ == CCANModul::kFreeTable) continue;
    // The serial number alone decides whether a found module is a configured one; the type is not
    // compared.
    auto it = std::find_if(Modules.begin(), Modules.end(), [&](const CCANModul& m) {
      return m.Typ != CCANModul::kFreeTable && m.SerialNo == f.SerialNo;
    });
    if (it != Modules.end()) {
      const int i = static_cast<int>(it - Modules.begin());
      it->Found = true;
      if (takeOver) {
        // Another channel count lays the module's rows out anew, as its dialog does.
        const int before = it->GetChannelCount(), after = f.GetChannelCount();
        // The rows are exchanged while the entry still has its old channel count, so this must
        // stay before the record is overwritten. Going from 2 to 14 channels needs room for 12
        // more; without it the configured module stays as it is and the next found one is tried.
        if (after != before) {
          if (after > before && !RoomForChannels(after - before)) continue;
          DeleteChannelRows(i);
          InsertChannelRows(i, after);
          // The new rows hold no settings yet; this makes RebuildTable fill in the default ranges
          // and scaling.
          f.ApplyDefaults = true;
        }
        f.Found = true;
        *it = f;
        it->SetCANIdBase(it->CANid);
        // Rebuilt within the loop, because the next found module relies on the FirstChannel
        // numbers, which a changed channel count shifts.
        RebuildTable();
      } else {
        it->CompareFlags(f);
        // Device and port are taken from the scan even if the settings are not: ProgramPorts
        // selects the modules by PortIndex and SendModuleSettings addresses them by Device.
        it->Device = f.Device;
        it->PortIndex = f.PortIndex;
        if (it->Typ == CCANModul::kADScanMini) {
          const int n = std::min(it->GetChannelCount(), CCANModul::kMaxChannels);
          for (int k = 0; k < n; ++k) {
            const CChanDef* d = GetChanDef(it->FirstChannel + k);
            if (!d || !d->bEin) continue;
            // The scaling returns the range code the configured channel needs. A channel set to -8
            // to 8 V needs 100; if the module reports 200, the channel is marked as changed. The
            // call also renews the record's factor and offset.
            if (ScaleADScanMiniChannel(it->FirstChannel + k) != f.ChannelRange[k])
              it->ChannelChanged[k] = 1;
          }
        }
      }
    } else if (addNew) {
      // A module that does not fit is passed over, but a later one with fewer channels may still
      // be added.
      if (!RoomForChannels(f.GetChannelCount())) continue;
      f.Found = true;
      f.ApplyDefaults = true;
      // Rows and module both go in at the front, which keeps the free table last in Modules, where
      // UpdateModuleMarks expects it.
      InsertChannelRows(0, f.GetChannelCount());
      Modules.insert(Modules.begin(), f);
      RebuildTable();
    }
  }
  ResolveIdOverlaps();
  UpdateModuleMarks();
}

// Compares the modules in pairs. The earlier one keeps its identifiers and the later one moves, so
// of three modules on the same base the first stays and the other two get new bases.
void CCardCAN::ResolveIdOverlaps() {
  for (CCANModul& m : Modules) m.OverlapMark = false;
  for (std::size_t i = 0; i < Modules.size(); ++i) {
    if (Modules[i].OverlapMark) continue;
    for (std::size_t k = i + 1; k < Modules.size(); ++k) {
      if (Modules[k].OverlapMark || !Modules[i].IdsOverlap(Modules[k])) continue;
      Modules[i].OverlapMark = Modules[k].OverlapMark = true;
      MoveToFreeIdBase(static_cast<int>(k));
    }
  }
  // Both partners of an overlap are flagged, the one that stayed included, so SendModuleSettings
  // writes the base of each.
  bool moved = false;
  for (CCANModul& m : Modules) {
    if (m.OverlapMark) {
      m.IdChanged = true;
      moved = true;
    }
  }
  // The channels' identifiers follow the new bases.
  if (moved) RebuildTable();
}

void CCardCAN::MoveToFreeIdBase(int module) {
  CCANModul& k = Modules[static_cast<std::size_t>(module)];
  // Standard identifiers end at 0x7FF; a bus full of modules keeps the last base tried.
  for (int base = 1536; base <= 0x7FF; base += 2) {
    // The base is set on the module itself for each try, since IdsOverlap compares the identifiers
    // the modules hold. The tries run 1536, 1538 and so on up to 2046, and the first base free of
    // overlaps with the other modules is kept.
    k.SetCANIdBase(base);
    bool overlaps = false;
    for (std::size_t j = 0; j < Modules.size() && !overlaps; ++j)
      overlaps = static_cast<int>(j) != module && k.IdsOverlap(Modules[j]);
    if (!overlaps) return;
  }
}

// ---- Programming -------------------------------------------------------------------------

bool CCardCAN::ProgramModules(bool) {
  // Done before the scan, because the scan rebuilds the table and RebuildTable ends an open editor
  // with false.
  EndCellEdit(true);
  if (!IsAnyPortEnabled()) return false;
  // Renews the device names, ports and change flags that the sending below depends on. The scan
  // uses a server connection of its own and has released it before the next one is created.
  ScanModules(false);
  CD3UZIZDispatch server;
  std::string reason;
  if (!server.CreateDispatch(CD3UZIZDispatch::kProgId, &reason)) {
    Tell(CCardMessage::kError, std::string(CD3UZIZDispatch::kProgId) + " - " + reason);
    return false;
  }
  if (!RunOnServer(server, &CCardCAN::ProgramPorts)) return false;
  UpdateClockFromModules();
  UpdateModuleMarks();
  return true;
}

// Walks the ports in the same order as ScanPorts, so that a port number leads to the same device
// in both. The first setting that cannot be written ends the programming, and the remaining ports
// are not opened.
bool CCardCAN::ProgramPorts(CD3UZIZDispatch& server) {
  for (int p = 0; p < m_nPortCount; ++p) {
    const std::string name = FindDeviceName(server, p);
    if (name.empty()) return false;
    if (!m_Ports[p].enabled || !OpenPort(server, name, p)) continue;
    try {
      for (std::size_t i = 0; i < Modules.size(); ++i)
        if (Modules[i].PortIndex == p) SendModuleSettings(server, Modules[i]);
    } catch (const fw::DispatchException&) {
      Tell(CCardMessage::kError, CanString(IDS_CAN_WRITE_FAILED));
      try {
        server.CloseDevice();
      } catch (const fw::DispatchException&) {}
      return false;
    }
    server.CloseDevice();
  }
  return true;
}

// Sends the settings flagged as changed and clears each flag only after its send has succeeded. A
// server exception passes to ProgramPorts with the failed setting still flagged, so the next
// programming sends it again.
void CCardCAN::SendModuleSettings(CD3UZIZDispatch& server, CCANModul& m) {
  auto send = [&](const std::string& setting) { server.SetConfiguration(m.Device, setting); };
  if (m.IdChanged) {
    send(FormatC("IDBase=%d", m.CANid));
    m.IdChanged = false;
  }
  if (m.FormatChanged) {
    send(FormatC("Format=%d", m.Format / 2));
    m.FormatChanged = false;
  }
  if (m.ChannelCountChanged) {
    send(FormatC("Channels=%d", m.nrofchan));
    m.ChannelCountChanged = false;
  }
  // The flag stays until the next scan reads the module again.
  if (m.InfoMsg) send("InfoMsg=0");
  // The rows are limited to the size of the module's channel arrays, which are indexed with k
  // below.
  const int rows = std::min(m.GetChannelCount(), CCANModul::kMaxChannels);
  auto on = [&](int k) {
    const CChanDef* d = GetChanDef(m.FirstChannel + k);
    return d && d->bEin;
  };
  switch (m.Typ) {
    case CCANModul::kThermoScanMini:
    case CCANModul::kThermoScanMiniMC:
      if (m.ClockChanged) send("Rate=" + m.clkmsec);
      if (m.ResolutionChanged) send(FormatC("Resolution=%d", m.Resolution));
      m.ClockChanged = m.ResolutionChanged = false;
      break;
    case CCANModul::kADScanMini:
      if (m.ClockChanged) send("Rate=" + m.clkmsec);
      m.ClockChanged = false;
      for (int k = 0; k < rows; ++k) {
        if (on(k)) {
          // Computes the range code and renews the record's factor and offset in one step. Only a
          // code the module does not have yet is sent, such as "Channel2=0,100,1" in the order
          // mode, range, bipolar that ReadChannelWord reads.
          const int code = ScaleADScanMiniChannel(m.FirstChannel + k);
          if (code != m.ChannelRange[k]) {
            send(FormatC("Channel%d=0,%d,1", k, code));
            m.ChannelRange[k] = code;
          }
        }
        // Cleared for channels that are off as well, so that no mark stays behind on a row whose
        // range is not sent.
        m.ChannelChanged[k] = 0;
      }
      if (m.SupplyChanged) send("SensSupply=" + m.SensVers);
      m.SupplyChanged = false;
      break;
    case CCANModul::kThermoScan:
      if (m.ClockChanged) send(FormatC("Rate=%d", AtoiC(m.clkmsec) / 100));
      m.ClockChanged = false;
      break;
    case CCANModul::kADScan:
      if (m.ClockChanged) send(FormatC("Rate=%d", AtoiC(m.clkmsec) / m.RateFactor()));
      m.ClockChanged = false;
      // Its scaling is the card's own: programmed, its channels match the module again.
      for (int k = 0; k < rows; ++k) {
        if (on(k)) ScaleADScanChannel(m.FirstChannel + k);
        m.ChannelChanged[k] = 0;
      }
      break;
    case CCANModul::kDualScan:
      if (m.ClockChanged) {
        // The inverse of the conversion in ModuleFromConfiguration: with more than two channels
        // "100/1000" gives 100 / 50 = 2, the index of that pair.
        const int divisor = m.nrofchan > 2 ? 50 : m.RateFactor();
        send(FormatC("Rate=%d", AtoiC(m.clkmsec) / divisor));
      }
      m.ClockChanged = false;
      for (int k = 0; k < rows; ++k) {
        // With more than two channels only the rows from 7 on measure voltage; the temperature
        // rows before them have no scaling to compute. With one or two channels every row is a
        // voltage channel.
        if (on(k) && (m.nrofchan < 3 || k >= 7)) {
          ScaleADScanChannel(m.FirstChannel + k);
          m.ChannelChanged[k] = 0;
        }
      }
      break;
    default: break;
  }
}

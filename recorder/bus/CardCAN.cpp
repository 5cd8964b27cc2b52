// CCardCAN: construction and destruction, the plug-ins, the CAN ports, the sample clock
// that the modules set, the settings text.
#include "CardCAN.h"

#include <algorithm>

#include "CanStrings.h"
#include "CardProfile.h"
#include "DlgCSMScan.h"
#include "GridCellEditor.h"
#include "Log.h"
#include "RecorderGlobals.h"
#include "SettingsForm.h"
#include "TextArchive.h"
#include "TextUtil.h"
#include "Wnd.h"

namespace {

constexpr const char* kProfileSection = "CAN";

// "Kanal:<n>" with a whole number (a sign allowed): only such a line names a record.
bool ReadChannelLine(const std::string& line, int& channel) {
  std::string_view value;
  if (!MatchKey(line, "Kanal:", &value)) return false;
  std::size_t i = 0;
  while (i < value.size() && value[i] == ' ') ++i;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) ++i;
  if (i >= value.size() || value[i] < '0' || value[i] > '9') return false;
  channel = AtoiC(value);
  return true;
}

// The lines that begin an item of the card's own text (not of a block inside it).
bool IsCardLine(const std::string& line) {
  for (const char* key : {"Kanal:", "MiniModul:", "StdEinst:", "BitRate1:", "BitRate2:",
                          "CANModulEnable1:", "CANModulEnable2:", "CANTriggerId:", "CANVideoPort:"})
    if (MatchKey(line, key)) return true;
  return false;
}

}  // namespace

CCardCAN::CCardCAN(int cardType) : m_nCardType(cardType) {
  SetDefaultRange();
  CreateRecords(kMaxChannels, false);
  RebuildTable();
  CANTriggerId = -1;
  CANVideoCtrlId = cardprofile::GetInt(kProfileSection, "CANVideoCtrlId", 0);
}

CCardCAN::~CCardCAN() {
  if (IsRunning() || m_AcqThread.joinable()) {
    fw::LogLine("CAN card destroyed while measuring; the measurement is ended");
    ClearRunning();
    JoinAcquisitionThread();
  }
  m_pEditor.reset();
  if (m_pFoundWindow) m_pFoundWindow->DestroyWindow();
  m_pFoundWindow.reset();
  cardprofile::WriteInt(kProfileSection, "CANVideoCtrlId", CANVideoCtrlId);
  // The blocks and the base must not look at the records any more.
  m_Blocks.clear();
  SetChannelRecords(nullptr, 0);
  UnloadDriver();
}

bool CCardCAN::SetupHardware() { return true; }

// ---- Services ---------------------------------------------------------------------------

bool CCardCAN::IsTypedModule(int block) const {
  return block >= 0 && block < static_cast<int>(Modules.size()) &&
         Modules[static_cast<std::size_t>(block)].Typ != CCANModul::kFreeTable;
}

bool CCardCAN::IsFreeTableWithOneModule() const { return FreeCANTable && Modules.size() == 1; }

bool CCardCAN::IsAnyPortEnabled() const { return g_bCANModulEnable1 || g_bCANModulEnable2; }

void CCardCAN::SetTakeFoundModules(std::function<void()> take) {
  m_TakeFoundModules = std::move(take);
}

void CCardCAN::TakeFoundModules() {
  if (m_TakeFoundModules) m_TakeFoundModules();
}

// ---- Plug-ins ------------------------------------------------------------------------------

bool CCardCAN::LoadDriver() {
  if (m_Plugin.IsLoaded()) return true;
  const char* name = m_nCardType == CardType::CanKvaser ? kKvaserPlugin : kVectorPlugin;
  std::string reason;
  if (!m_Plugin.Load(name, &reason)) {
    Tell(CCardMessage::kInformation, reason, "CAN.DLL");
    return false;
  }
  if (!(BindEntry("drv_setBitrate", m_pDrvSetBitrate) && BindEntry("drv_init", m_pDrvInit) &&
        BindEntry("drv_run", m_pDrvRun) && BindEntry("drv_stop", m_pDrvStop) &&
        BindEntry("drv_getdata", m_pDrvGetData) &&
        BindEntry("drv_GetCanPorts", m_pDrvGetCanPorts) &&
        BindEntry("drv_startlog", m_pDrvStartLog) && BindEntry("drv_getlog", m_pDrvGetLog) &&
        BindEntry("drv_stoplog", m_pDrvStopLog)))
    return false;
  // Without drv_sendcan the CAN viewer sends nothing; the rest works.
  m_pDrvSendCan = m_Plugin.Function<DRV_SENDCAN>("drv_sendcan");
  if (m_pDrvSendCan) m_BoundEntries.push_back([this] { m_pDrvSendCan = nullptr; });
  return true;
}

bool CCardCAN::LoadSingleValueDriver() {
  // Its own library: in the measurement plug-in's handle it would make LoadDriver take
  // it for a bound measurement plug-in.
  std::string reason;
  if (!m_ValuePlugin.Load(kValuePlugin, &reason)) {
    Tell(CCardMessage::kInformation, reason, "Error");
    Tell(CCardMessage::kInformation, CardString(IDS_CANT_LOAD_DRIVER));
    return false;
  }
  m_pDrvGetOneValue = m_ValuePlugin.Function<DRV_GETONEVALUE>("drv_getonevalue");
  m_pDrvValueInit = m_ValuePlugin.Function<DRV_INIT_CAN>("drv_init");
  // Freed with the measurement plug-in's entry points, after the present values were read.
  m_BoundEntries.push_back([this] {
    m_pDrvGetOneValue = nullptr;
    m_pDrvValueInit = nullptr;
    m_ValuePlugin.Free();
  });
  if (!m_pDrvGetOneValue || !m_pDrvValueInit) {
    m_pDrvGetOneValue = nullptr;
    m_pDrvValueInit = nullptr;
    m_ValuePlugin.Free();
    return false;
  }
  m_pDrvValueInit(0, m_ChanInfo, GetSampleInterval(), CANTriggerId, 0, 0, AtoiC(CANVideoPort));
  return true;
}

// ---- Ports ---------------------------------------------------------------------------------

void CCardCAN::ReadCANPorts() {
  if (!LoadDriver()) return;
  char buffer[QZ_DRV_CAN_PORTS_BYTES] = {};
  int n = m_pDrvGetCanPorts(buffer);
  // The names end at byte 255 whatever the plug-in wrote.
  buffer[QZ_DRV_CAN_PORTS_BYTES - 1] = '\0';
  const std::string text(buffer);
  for (CANModulePort& p : m_Ports) p.name.clear();
  if (n > 2) {
    Tell(CCardMessage::kInformation, FillText(CanString(IDS_CAN_TOO_MANY_PORTS), {text}, "s"));
    m_nPortCount = 0;
    return;
  }
  std::vector<std::string> names;
  SplitToArray(text, names, "\t");
  // A count above the names present would make ports of nothing.
  n = std::max(0, std::min(n, static_cast<int>(names.size())));
  m_nPortCount = n;
  for (int i = 0; i < n; ++i) m_Ports[i].name = names[static_cast<std::size_t>(i)];
  m_Ports[0].bitrate = AtoiC(g_strCANBitrate1);
  m_Ports[0].enabled = g_bCANModulEnable1;
  m_Ports[1].bitrate = AtoiC(g_strCANBitrate2);
  m_Ports[1].enabled = g_bCANModulEnable2;
  UnloadDriver();
}

// ---- Clock ---------------------------------------------------------------------------------

void CCardCAN::UpdateClockFromModules() {
  // The free table alone keeps the period and trigger identifier the user gave.
  if (IsFreeTableWithOneModule()) return;
  CANTriggerId = m_ChanInfo[0].nCANId;
  int best = 10000;
  for (const CCANModul& m : Modules) {
    if (m.Typ == CCANModul::kFreeTable || !m.Found) continue;
    bool on = false;
    for (int r = 0; r < m.GetChannelCount() && !on; ++r)
      if (const CChanDef* d = GetChanDef(m.FirstChannel + r)) on = d->bEin;
    if (!on) continue;
    const int c = AtoiC(m.clkmsec);
    if (c < best) {
      best = c;
      CANTriggerId = m.CANid;
    }
  }
  // The base keeps seconds; a clock text "0.5" reads as 0 milliseconds.
  const double ms = best == 0 ? 0.5 : best;
  m_dSampleInterval = ms / 1000.0;
  Clkrate = FormatC("%g", ms);
  ClkUnitScale = "msec";
  if (fw::Wnd* form = GetFormView()) form->SendMessage(WM_FORM_SHOW_CLOCK);
}

// ---- Settings text ----------------------------------------------------------------------

void CCardCAN::Serialize(TextArchive& ar) {
  if (ar.IsStoring()) {
    CCard::Serialize(ar);
    WriteSetting(ar, "BitRate1:", g_strCANBitrate1);
    WriteSetting(ar, "BitRate2:", g_strCANBitrate2);
    WriteSettingBool(ar, "CANModulEnable1:", g_bCANModulEnable1);
    WriteSettingBool(ar, "CANModulEnable2:", g_bCANModulEnable2);
    WriteSettingInt(ar, "CANTriggerId:", CANTriggerId);
    WriteSetting(ar, "CANVideoPort:", CANVideoPort);
    const int channels = std::min(GetChannelCount(), kMaxChannels);
    for (int c = 0; c < channels; ++c) {
      WriteSettingInt(ar, "Kanal:", c);
      m_pRecords[c].Serialize(ar);
    }
    for (CCANModul& m : Modules) {
      WriteSettingInt(ar, "MiniModul:", m.SerialNo);
      m.Serialize(ar);
    }
    return;
  }
  Modules.clear();
  // A block that lacks its "End:" (a damaged text) ends before the next line of the card's
  // own, which is then read as such: nothing after it is swallowed into the block.
  std::string line, held;
  bool holding = false;
  auto next = [&](std::string& out) {
    if (!holding) return ar.ReadString(out);
    out = std::move(held);
    holding = false;
    return true;
  };
  // nested: the key of a block inside the block (the settings' "GPS:"), closed by its own
  // "End:".
  auto block = [&](const char* nested = nullptr) {
    std::string text, l;
    int depth = 0;
    while (next(l)) {
      if (IsCardLine(l)) {
        held = std::move(l);
        holding = true;
        break;
      }
      text += l + "\n";
      if (nested && MatchKey(l, nested)) ++depth;
      if (IsEndLine(l) && depth-- == 0) break;
    }
    return StringArchive(std::move(text));
  };
  while (next(line)) {
    int n = 0;
    bool flag = false;
    if (ReadChannelLine(line, n)) {
      StringArchive lines = block();
      // Only the card's records; any other index reads nothing.
      if (n >= 0 && n < kMaxChannels) m_pRecords[n].Serialize(lines);
    } else if (ReadSettingInt(line, "MiniModul:", n)) {
      StringArchive lines = block();
      CCANModul m;
      m.SerialNo = n;
      m.Serialize(lines);
      m.SetCANIdBase(m.CANid);
      Modules.push_back(m);
    } else if (ReadSetting(line, "BitRate1:", g_strCANBitrate1) ||
               ReadSetting(line, "BitRate2:", g_strCANBitrate2)) {
    } else if (ReadSettingBool(line, "CANModulEnable1:", flag)) {
      g_bCANModulEnable1 = flag;
    } else if (ReadSettingBool(line, "CANModulEnable2:", flag)) {
      g_bCANModulEnable2 = flag;
    } else if (ReadSettingInt(line, "CANTriggerId:", n)) {
      CANTriggerId = n;
    } else if (ReadSetting(line, "CANVideoPort:", CANVideoPort)) {
    } else if (MatchKey(line, "StdEinst:")) {
      StringArchive lines = block("GPS:");
      CCard::Serialize(lines);
    }
  }
  ReadCANPorts();
  if (!Modules.empty()) ScanModules(false);
  RebuildTable();
  UpdateModuleMarks();
}

void CCardCAN::ClearChannels() {
  EndCellEdit(true);
  Modules.clear();
  m_Blocks.clear();
  for (int c = 0; c < kMaxChannels; ++c) m_pRecords[c].Reset();
  CANTriggerId = -1;
  m_bSensorMode = false;
  SetTableView(nullptr);
}

void CCardCAN::ComputeMeasuringRange(int) {}

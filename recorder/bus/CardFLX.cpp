// The FlexRay card: construction, the plug-in binding, the settings text, the bit-rate
// dialogs and the data-loss stop.
#include "CardFLX.h"

#include <algorithm>
#include <cstdlib>

#include "CardStrings.h"
#include "DlgBusBitrate.h"
#include "GridCellEditor.h"
#include "Log.h"
#include "RecorderGlobals.h"
#include "SettingsForm.h"
#include "TextArchive.h"
#include "TextUtil.h"
#include "UiDefs.h"

namespace {

// What the program-modules command is to the main window: the settings read post it.
constexpr int kProgramModulesCommand = 32883;

// "Table:i,first,rows": three whole numbers separated by commas, nothing else.
bool ParseTableLine(std::string_view value, int (&out)[3]) {
  for (int k = 0; k < 3; ++k) {
    const std::size_t comma = value.find(',');
    const std::string_view part = k < 2 ? value.substr(0, comma) : value;
    if ((k < 2 && comma == std::string_view::npos) || part.empty()) return false;
    std::size_t i = 0;
    bool negative = false;
    if (part[0] == '-' || part[0] == '+') {
      negative = part[0] == '-';
      i = 1;
    }
    if (i >= part.size()) return false;
    long long v = 0;
    for (; i < part.size(); ++i) {
      if (part[i] < '0' || part[i] > '9') return false;
      v = v * 10 + (part[i] - '0');
      if (v > 1000000) return false;
    }
    out[k] = static_cast<int>(negative ? -v : v);
    if (k < 2) value.remove_prefix(comma + 1);
  }
  return true;
}

}  // namespace

const char* const CCardFLX::FlexRayCodedTypeList =
    "A_ASCIISTRING\rA_BITFIELD\rA_BOOLEAN\rA_BYTEFIELD\rA_FLOAT32\rA_FLOAT64\rA_INT16\rA_INT32\r"
    "A_INT64\rA_INT8\rA_UINT16\rA_UINT32\rA_UINT64\rA_UINT8\rA_UNICODE2STRING\r";
const char* const CCardFLX::ByteOrderList = "Little Endian\rBig Endian\r";

// ---- Construction and destruction ----------------------------------------------------------

CCardFLX::CCardFLX() : m_pRecords(new CChanDef[kRecords]), m_pBus(new CFlexRayBusData) {
  SetChannelRecords(m_pRecords.get(), kRecords);
  for (int r = 0; r < kRecords; ++r) m_pRecords[r].nIndex = r;
  RebuildChannelTable();
  ClkEinheit = "kHz";
  SetClock("1", "kHz", "", false, false);
  g_Acq.nIdleSleepMs = 10;
  // The plug-in delivers no sample frames: their count follows the bus time.
  m_bTimeDriven2 = true;
  m_bKeepDriver = true;
}

CCardFLX::~CCardFLX() {
  // A measurement that is (wrongly) still running ends before the records and rings go.
  if (IsRunning() || m_AcqThread.joinable()) {
    ClearRunning();
    JoinAcquisitionThread();
  }
  EndCellEdit(false);
  SetChannelRecords(nullptr, 0);
}

// ---- Plug-in ------------------------------------------------------------------------------------

bool CCardFLX::LoadDriver() {
  // Loaded once from the program folder and kept: a loaded plug-in is bound already.
  if (IsDriverLoaded() && m_pDrvInit && m_pDrvGetFlexRay) return true;
  return LoadPlugin(kPlugin) && BindEntry("drv_init", m_pDrvInit) &&
         BindEntry("drv_run", m_pDrvRun) && BindEntry("drv_stop", m_pDrvStop) &&
         BindEntry("drv_getdata", m_pDrvGetData) && BindEntry("drv_getCAN", m_pDrvGetCan) &&
         BindEntry("drv_getFLEXRAY", m_pDrvGetFlexRay);
}

bool CCardFLX::ProgramModules(bool) {
  EndCellEdit(true);
  return !IsRunning();
}

// ---- Settings text ---------------------------------------------------------------------------

void CCardFLX::Serialize(TextArchive& ar) {
  if (ar.IsStoring()) {
    CCard::Serialize(ar);
    WriteSettingInt(ar, "SensorMode:", m_bSensorMode ? 1 : 0);
    const int channels = std::min(GetChannelCount(), kRecords);
    for (int c = 0; c < channels; ++c) {
      WriteSettingInt(ar, "Kanal:", c);
      m_pRecords[c].Serialize(ar);
    }
    for (int i = 0; i < kBusBlocks; ++i)
      WriteLine(ar, FormatC("Table:%d,%d,%d", i, m_Table[i].first, m_Table[i].rows));
    WriteSetting(ar, "FlxBR:", FlxBR);
    WriteSetting(ar, "CAN1BR:", CAN1BR);
    WriteSetting(ar, "CAN2BR:", CAN2BR);
    WriteSetting(ar, "CAN3BR:", CAN3BR);
    return;
  }
  std::string line;
  while (ar.ReadString(line)) {
    int number = -1;
    std::string_view value;
    if (ReadSettingInt(line, "Kanal:", number)) {
      if (number >= 0 && number < kRecords) m_pRecords[number].Serialize(ar);
    } else if (ReadSettingInt(line, "SensorMode:", number)) {
      m_bSensorMode = number != 0;
    } else if (MatchKey(line, "StdEinst:")) {
      CCard::Serialize(ar);
    } else if (MatchKey(line, "Table:", &value)) {
      int t[3] = {};
      // Entries outside 0..4 and negative counts are no table layout.
      if (ParseTableLine(value, t) && t[0] >= 0 && t[0] < kBusBlocks && t[2] >= 0) {
        m_Table[t[0]].first = t[1];
        m_Table[t[0]].rows = t[2];
      }
    } else {
      ReadSetting(line, "FlxBR:", FlxBR) || ReadSetting(line, "CAN1BR:", CAN1BR) ||
          ReadSetting(line, "CAN2BR:", CAN2BR) || ReadSetting(line, "CAN3BR:", CAN3BR);
    }
  }
  // The blocks and the GPS channels must fit the records.
  int left = kMaxBusChannels;
  for (TableEntry& t : m_Table) {
    t.rows = std::min(t.rows, left);
    left -= t.rows;
  }
  RebuildChannelTable();
  PostToMainWnd(fw::WM_COMMAND, kProgramModulesCommand, 0);
}

// ---- Bit-rate dialogs ---------------------------------------------------------------------------

bool CCardFLX::EditFlexRayBitrate() {
  EndCellEdit(true);
  CDlgFlexRayBus dlg(GetTableView());
  dlg.m_strBitrate = FlxBR;
  if (dlg.DoModal() != fw::IDOK) return false;
  FlxBR = StripControlChars(dlg.m_strBitrate);
  return true;
}

bool CCardFLX::EditCANBitrate(int bus) {
  if (bus < 0 || bus > 2) return false;
  EndCellEdit(true);
  std::string* rates[] = {&CAN1BR, &CAN2BR, &CAN3BR};
  CDlgCANBus dlg(GetTableView());
  dlg.m_strBitrate = *rates[bus];
  dlg.m_bLowSpeed = bus == 2;
  if (dlg.DoModal() != fw::IDOK) return false;
  *rates[bus] = StripControlChars(dlg.m_strBitrate);
  return true;
}

// ---- Video clock and data loss
// --------------------------------------------------------------------

void CCardFLX::SetVideoClockChannel(int) {
  Tell(CCardMessage::kInformation, CardText("Dieser Kanal kann nicht als Video-Takteingang dienen.",
                                            "This Channel can't function as Video clock input."));
}

void CCardFLX::StopOnDataLoss() {
  fw::LogLine("FlexRay: no bus data; the measurement ends and the program with it");
  // The thread finishes the file itself once the flag is clear and the device stopped;
  // nothing is closed or unloaded under it.
  ClearRunning();
  if (m_pDrvStop) m_pDrvStop();
  if (!WaitForAcquisitionThread(10000)) {
    fw::LogLine("FlexRay: the acquisition thread did not end; its file stays as it is");
  } else {
    if (bIncludeGPS) m_Gps.Stop();
    m_nFramesWritten = g_Acq.nFramesInFile.load();
    WriteHeader();
    CloseDataFile();
    SyncDataFiles();
    StopSoundRecording();
    g_Acq.pBlockBuffer.reset();
    UnloadDriver();
    if (!m_bRingAdvanced.exchange(false)) NextRingFile();
  }
  QuitAfterDataLoss();
}

void CCardFLX::ExportCanDatabase(int) {
  int block = -1, row = -1;
  ChannelToModule(m_nCurrentRow, block, row);
  if (block < 0 || block >= kBusBlocks) return;
  CCard::ExportCanDatabase(m_Table[block].first);
}

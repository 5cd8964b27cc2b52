// The ZAVaVoz 4 card's programming: the channel records, the amplifier table, the sample
// interval and the output block go to the recorder through drv_init; the bus ports through
// drv_initCAN; the medium trigger's settings are checked.
#include <cctype>

#include "CardStrings.h"
#include "CardVOZA.h"
#include "Log.h"
#include "TextUtil.h"
#include "Wnd.h"

int CCardVOZA::FindSMMTriggerChannel() const {
  if (SMMTrgCH.empty()) return 0;
  const int channels = GetConfiguredChannelCount();
  if (std::isdigit(static_cast<unsigned char>(SMMTrgCH[0]))) {
    const double wanted = ParseNumberWithPrefix(SMMTrgCH);
    for (int c = 0; c < channels; ++c) {
      const CChanDef& d = m_ChanDefs[c];
      if (d.bEin && !d.strMnr.empty() && ParseNumberWithPrefix(d.strMnr) == wanted) return c;
    }
  }
  for (int c = 0; c < channels; ++c)
    if (m_ChanDefs[c].bEin && m_ChanDefs[c].strName == SMMTrgCH) return c;
  return -1;
}

const CVOZAModul* CCardVOZA::FindBusModule() const {
  for (const CVOZAModul& m : m_Modules)
    if (m.IsBusModule() && m.m_nScanIndex >= 0) return &m;
  return nullptr;
}

void CCardVOZA::ConfigureCANBuses() {
  const CVOZAModul* bus = FindBusModule();
  if (!m_pInitCAN || !bus) return;
  const CVOZAModul& m = *bus;
  m_pInitCAN(m.m_nScanIndex, m.GetType() == VOZA_CAN4F ? 1 : 0, m.GetBitRate(0), m.GetBitRate(1),
             m.GetBitRate(2), m.GetBitRate(3), m.GetBitRate(4), m.GetBitRate(5), m.Termination[0],
             m.Termination[1], m.Termination[2], m.Termination[3], m.Termination[4],
             m.Termination[5]);
}

int CCardVOZA::GetRestartMode() const {
  return (StorageMode == 2 || StorageMode == 3) && SMMPwrRstrt ? 2 : 0;
}

bool CCardVOZA::ProgramModules(bool calibrate) {
  EndCellEdit(true);
  // The recorder measures with the programmed settings: nothing is sent while it runs.
  if (IsRunning() || !m_pInit) return false;
  ScanModules(false);
  BuildAmplifierTable();
  ConfigureCANBuses();
  // The GPS values are the card's own, the last records: the recorder gets the others.
  const int records = m_nPluginRecords - (m_nGpsWords > 0 ? CountGpsRecords() : 0);
  const double asked = m_dSampleInterval;
  const fw::Hwnd view = GetTableView() ? GetTableView()->GetSafeHwnd() : 0;
  const int result =
      m_pInit(records, m_ChanInfo, m_Amplifiers.data(), &m_dSampleInterval, calibrate ? 1 : 0,
              b32Bit ? 1 : 0, GetRestartMode(), static_cast<std::uint32_t>(view), m_OutputBlock);
  fw::LogLine("ZAVaVoz 4: drv_init(%d records, %g s) = %d", records, asked, result);
  if (result != 0) {
    // The recorder holds no valid programming: the modules stay marked.
    TellMainWindow(WM_VOZA_REPROGRAM, 1);
    Tell(CCardMessage::kError,
         FillText(CardText("Die Module lassen sich nicht programmieren (drv_init: %s).",
                           "The modules cannot be programmed (drv_init: %s)."),
                  {FormatC("%d", result)}));
    return false;
  }
  // Programmed, also when a check of the medium trigger below fails.
  TellMainWindow(WM_VOZA_REPROGRAM, 0);
  if ((StorageMode == 2 || StorageMode == 3) && SMMTrgOn) {
    const bool newFirmware = ParseNumberWithPrefix(m_RecorderUnit.GetFirmware()) > 2.59999;
    auto refuse = [](const char* text) {
      Tell(CCardMessage::kError, text);
      return false;
    };
    if (!newFirmware)
      return refuse(
          "SMM Trigger in LMF is not supported for Firmware < 2.60.\nPlease update your Firmware");
    if (StorageMode == 3 && !SMMRstrt)
      return refuse(
          "SMM Trigger and PC recording functions only with Aut.restart set on in SMM trigger "
          "dialog");
    const int trigger = FindSMMTriggerChannel();
    if (trigger >= 0 && trigger < GetConfiguredChannelCount()) {
      const int mi = m_ChannelModule[trigger];
      if (mi >= 0 && mi < GetModuleCount() && m_Modules[static_cast<std::size_t>(mi)].IsBusModule())
        return refuse("Trigger channel for SMM recording is a CAN signal.\nThis is illegal");
      if (m_ChanDefs[trigger].strVOZAInputMode == "RPM")
        return refuse("Trigger channel for SMM recording is a RPM channel.\nThis is illegal");
    }
  }
  const int channels = GetConfiguredChannelCount();
  for (int c = 0; c < channels && c < kMaxChannels; ++c) m_bChanged[c] = false;
  // A recorder with its own medium keeps the channels' header with its recordings.
  if (m_bPanelLocked) WriteMediaHeader();
  RepaintTable();
  return true;
}

int CCardVOZA::CountGpsRecords() const {
  int n = 0;
  for (int r = 0; r < m_nPluginRecords; ++r)
    if (m_ChanInfo[r].nKind >= QZ_VOZA_KIND_GPS_FIRST) ++n;
  return n;
}

std::int64_t CCardVOZA::GetRecState() { return m_pGetRecState ? m_pGetRecState(1) : 0; }

bool CCardVOZA::StartLMFMeasurement() {
  if (!m_pStartLMFMeasurement) return false;
  m_pStartLMFMeasurement();
  return true;
}

void CCardVOZA::StopLMFMeasurement() {
  if (m_pStopLMFMeasurement) m_pStopLMFMeasurement();
}

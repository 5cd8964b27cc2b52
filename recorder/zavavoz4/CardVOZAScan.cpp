// The module scan of the ZAVaVoz 4 card: the modules the recorder reports, their scan
// indices in the configuration (by serial number), the module finder or the quiet merge,
// and the connection settings the finder hands back.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "CardStrings.h"
#include "CardVOZA.h"
#include "DlgVOZAScan.h"
#include "SettingsForm.h"
#include "TextUtil.h"

namespace {

// A text field of the plug-in, which need not be terminated: at most size - 1 characters.
std::string FieldText(const char* field, std::size_t size) {
  return std::string(field, strnlen(field, size - 1));
}

void AppendListing(const std::string& line) {
  const std::size_t used = std::strlen(g_szVozaScanListing);
  if (used + 1 >= sizeof g_szVozaScanListing) return;
  std::snprintf(g_szVozaScanListing + used, sizeof g_szVozaScanListing - used, "%s", line.c_str());
}

}  // namespace

void CCardVOZA::ScanModules(bool showFinder) {
  for (CVOZAModul& m : m_Modules)
    m.m_nScanIndex = m.GetType() == VOZA_GPS ? CVOZAModul::kGpsScanIndex : -1;
  m_ScanModules.clear();
  char text[QZ_VOZA_RECORDER_TEXT_BYTES] = {};
  VozaRecorderRecord recorder{};
  std::vector<VozaScanRecord> records(QZ_VOZA_MAX_SCAN_MODULES, VozaScanRecord{});
  int n = m_pScanModul ? m_pScanModul(text, &recorder, records.data(), IsEthernet() ? 1 : 0) : 0;
  // The buffer holds 64 records whatever the count says.
  n = std::clamp(n, 0, QZ_VOZA_MAX_SCAN_MODULES);
  m_strRecorderText = StripControlChars(FieldText(text, sizeof text));
  if (n >= 1) {
    m_RecorderUnit.m_strSerial =
        StripControlChars(FieldText(recorder.unit.szSerial, sizeof recorder.unit.szSerial));
    m_RecorderUnit.m_strFirmware =
        VozaFirmwareText(recorder.unit.nFirmwareMajor, recorder.unit.nFirmwareMinor);
  } else {
    m_RecorderUnit.m_strSerial = "None";
    m_RecorderUnit.m_strFirmware.clear();
  }
  g_szVozaScanListing[0] = '\0';
  for (int i = 0; i < n; ++i) {
    const VozaScanRecord& r = records[static_cast<std::size_t>(i)];
    CVOZAModul m;
    m.m_strSerial = StripControlChars(FieldText(r.szSerial, sizeof r.szSerial));
    m.m_strFirmware = VozaFirmwareText(r.nFirmwareMajor, r.nFirmwareMinor);
    m.SetFromScanCode(r.nType);
    m.m_bLowPass = r.bLowPass;
    m.m_bHighPass = r.bHighPass;
    m.m_bAC = r.bACCoupling;
    m.OptDC = r.bDCCoupling;
    AppendListing(
        FormatC("%2d  Typ:%s  Fw:%s\n", i + 1, m.GetTypeName().c_str(), m.m_strFirmware.c_str()));
    for (CVOZAModul& c : m_Modules) {
      if (c.GetType() == VOZA_GPS || c.m_strSerial != m.m_strSerial) continue;
      c.m_nScanIndex = i;
      c.m_bLowPass = m.m_bLowPass;
      c.m_bHighPass = m.m_bHighPass;
      c.m_bAC = m.m_bAC;
      c.OptDC = m.OptDC;
      m.m_nScanIndex = i;
      break;
    }
    m_ScanModules.push_back(m);
  }
  RebuildChannelTable();
  UpdateModuleSections();
  if (showFinder) {
    m_pFinder.reset();
    m_pFinder = std::make_unique<CDlgVOZAScan>(*this);
    m_pFinder->Create();
  } else {
    MergeScannedModules(false, false);
  }
}

void CCardVOZA::MergeScannedModules(bool rebuildOnMatch, bool appendNew) {
  // New modules go before the GPS module, which keeps its channels: taking it out and
  // adding it anew would give every GPS channel its defaults at every scan.
  for (int j = 0; j < GetScannedModuleCount(); ++j) {
    const CVOZAModul& scanned = m_ScanModules[static_cast<std::size_t>(j)];
    const bool configured =
        std::any_of(m_Modules.begin(), m_Modules.end(), [&](const CVOZAModul& m) {
          return m.GetType() != VOZA_GPS && m.m_strSerial == scanned.m_strSerial;
        });
    if (configured) {
      if (rebuildOnMatch) RebuildChannelTable();
      continue;
    }
    if (!appendNew) continue;
    CVOZAModul copy = scanned;
    copy.m_bReset = true;
    copy.m_nScanIndex = j;
    if (!ChannelsFit(copy.GetChannelCount(), copy.GetTypeName() + " " + copy.m_strSerial)) break;
    const int position = AppendPosition();
    if (position < GetModuleCount())
      InsertRecords(m_Modules[static_cast<std::size_t>(position)].m_nFirstChannel,
                    copy.GetChannelCount());
    m_Modules.insert(m_Modules.begin() + position, copy);
    RebuildChannelTable();
  }
  RepaintTable();
  UpdateModuleSections();
}

void CCardVOZA::TakeConnectionSettings() {
  if (!m_pFinder) return;
  m_pFinder->UpdateData(true);
  USBFirewire = m_pFinder->m_nInterface == 1 ? 1 : 0;
  for (int i = 0; i < 4; ++i) ip[i] = static_cast<int>(m_pFinder->m_nIp[i]);
}

void CCardVOZA::UpdateMinSamplePeriod() {
  m_dMinSamplePeriod = 1e-8;
  for (const CVOZAModul& m : m_Modules)
    m_dMinSamplePeriod = std::max(m_dMinSamplePeriod, m.GetMinSamplePeriod());
}

// The ZAVaVoz 4 card's section of the configuration document: the base's "StdEinst:"
// block, the card's own settings, one "Kanal:" block per channel of the table and one
// "MiniModul:" block per configured module. The section is the document's last: reading
// takes every remaining line.
#include <string>

#include "CardStrings.h"
#include "CardVOZA.h"
#include "RecorderGlobals.h"
#include "SettingsForm.h"
#include "UiDefs.h"
#include "TextUtil.h"

namespace {

// "Program modules": reading a configuration programs it into the modules.
constexpr int kProgramModulesCommand = 32883;

}  // namespace

void CCardVOZA::Serialize(TextArchive& ar) {
  if (ar.IsStoring()) {
    CCard::Serialize(ar);
    WriteSettingInt(ar, "SensorMode:", m_bSensorMode ? 1 : 0);
    WriteSettingBool(ar, "ColLabel:", ColLabel);
    WriteSettingBool(ar, "ColPolarity:", ColPolarity);
    WriteSettingBool(ar, "ColTruerange:", ColTruerange);
    WriteSettingInt(ar, "VidClkCh:", m_nVideoClockChannel);
    WriteSettingBool(ar, "SMMTrgOn:", SMMTrgOn);
    WriteSetting(ar, "SMMTrgCH:", SMMTrgCH);
    WriteSettingInt(ar, "SMMPostTrg:", SMMPostTrg);
    WriteSettingInt(ar, "SMMElapseTime:", SMMElapseTime);
    WriteSettingInt(ar, "SMMPreTrigger:", SMMPreTrigger);
    WriteSetting(ar, "SMMTrgLvl:", SMMTrgLvl);
    WriteSettingBool(ar, "SMMRetrg:", SMMRetrg);
    WriteSettingBool(ar, "SMMRstrt:", SMMRstrt);
    WriteSettingBool(ar, "SMMPwrRstrt:", SMMPwrRstrt);
    const int channels = std::min(GetChannelCount(), kMaxChannels);
    for (int c = 0; c < channels; ++c) {
      WriteSettingInt(ar, "Kanal:", c);
      m_ChanDefs[c].Serialize(ar);
    }
    for (CVOZAModul& m : m_Modules) {
      WriteSetting(ar, "MiniModul:", m.m_strSerial);
      m.Serialize(ar);
    }
    return;
  }

  m_Modules.clear();
  std::string leftOut;  // the first module that did not fit
  int channels = 0;
  bool modulesRead = false;
  std::string line;
  while (ar.ReadString(line)) {
    int n = 0;
    bool flag = false;
    std::string text;
    if (ReadSettingInt(line, "Kanal:", n)) {
      // A larger index is skipped: the lines of its block match no key here.
      if (n >= 0 && n < kMaxChannels) {
        m_ChanDefs[n].Serialize(ar);
        m_ChanDefs[n].nIndex = n;
      }
    } else if (ReadSetting(line, "MiniModul:", text)) {
      CVOZAModul m;
      m.m_strSerial = text;
      m.Serialize(ar);
      modulesRead = true;
      // The channel list ends at its last record: the modules that fit are loaded.
      if (!leftOut.empty() || channels + m.GetChannelCount() > kMaxChannels) {
        if (leftOut.empty()) leftOut = m.GetTypeName() + " " + m.m_strSerial;
        continue;
      }
      channels += m.GetChannelCount();
      m_Modules.push_back(m);
    } else if (MatchKey(line, "StdEinst:")) {
      CCard::Serialize(ar);
    } else if (ReadSettingInt(line, "SensorMode:", n)) {
      m_bSensorMode = n != 0;
    } else if (ReadSettingBool(line, "ColLabel:", ColLabel) ||
               ReadSettingBool(line, "ColPolarity:", ColPolarity) ||
               ReadSettingBool(line, "ColTruerange:", ColTruerange) ||
               ReadSettingInt(line, "VidClkCh:", m_nVideoClockChannel) ||
               ReadSettingBool(line, "SMMTrgOn:", SMMTrgOn) ||
               ReadSetting(line, "SMMTrgCH:", SMMTrgCH) ||
               ReadSettingInt(line, "SMMPostTrg:", SMMPostTrg) ||
               ReadSettingInt(line, "SMMElapseTime:", SMMElapseTime) ||
               ReadSettingInt(line, "SMMPreTrigger:", SMMPreTrigger) ||
               ReadSetting(line, "SMMTrgLvl:", SMMTrgLvl) ||
               ReadSettingBool(line, "SMMRetrg:", SMMRetrg) ||
               ReadSettingBool(line, "SMMRstrt:", SMMRstrt) ||
               ReadSettingBool(line, "SMMPwrRstrt:", SMMPwrRstrt)) {
    } else if (ReadSettingBool(line, "FreeCANTable:", flag)) {
      FreeCANTable = flag;
    }
  }
  for (int c = 0; c < kMaxChannels; ++c) m_ChanDefs[c].nIndex = c;
  if (!leftOut.empty())
    Tell(CCardMessage::kWarning,
         FillText(CardText("Die Module ab %s passen nicht mehr in die Kanalliste (%d Kan\xE4le) "
                           "und wurden nicht geladen.",
                           "The modules from %s on do not fit the channel list (%d channels) "
                           "and were not loaded."),
                  {leftOut, FormatC("%d", kMaxChannels)}));
  if (modulesRead) ScanModules(false);
  RebuildChannelTable();
  UpdateModuleSections();
  if (modulesRead) PostToMainWnd(fw::WM_COMMAND, kProgramModulesCommand, 0);
}

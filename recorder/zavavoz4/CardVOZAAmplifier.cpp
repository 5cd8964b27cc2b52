// The amplifier table the ZAVaVoz 4 card hands to drv_init: one 72-byte record per channel
// index with the codes of the channel's settings (their positions in the setting lists).
#include <algorithm>
#include <cmath>

#include "CardVOZA.h"
#include "TextUtil.h"
#include "VozaLists.h"

namespace {

int RecorderTypeCode(int type) {
  switch (type) {
    case VOZA_DIC6B: return 0;
    case VOZA_DIC6L: return 1;
    case VOZA_DIC24: return 2;
    case VOZA_CHG6: return 3;
    case VOZA_CAN: return 4;
    case VOZA_DEBU: return 5;
    case VOZA_SGU9: return 6;
    case VOZA_CAN4F: return 7;
    case VOZA_ANH100: return 8;
    case VOZA_ANH101: return 9;
    case VOZA_DIC24PLUS: return 10;
    case VOZA_MIC6: return 17;
    case VOZA_GIM282: return 99;
    case VOZA_OUT6: return 18;
    default: return 0;
  }
}

int Code(const std::string& list, const std::string& text) {
  return CCard::FindTextLine(list, text);
}

}  // namespace

void CCardVOZA::BuildAmplifierTable() {
  using namespace vozalists;
  std::fill(m_Amplifiers.begin(), m_Amplifiers.end(), VozaAmplifierRecord{});
  for (const CVOZAModul& m : m_Modules) {
    const int type = m.GetType();
    for (int k = 0; k < m.GetChannelCount(); ++k) {
      const int index = m.m_nFirstChannel + k;
      // The table has 1024 records: channels above have none.
      if (index < 0 || index >= kAmplifierRecords || index >= kMaxChannels) break;
      VozaAmplifierRecord& a = m_Amplifiers[static_cast<std::size_t>(index)];
      a.nScanIndex = m.m_nScanIndex;
      if (m.m_nScanIndex == -1) continue;  // a module the scan did not find: nothing else
      const CChanDef& d = m_ChanDefs[index];
      a.nChannel = k;
      a.nDivider = d.strClkDiv.size() > 2 ? AtoiC(d.strClkDiv.substr(2)) : 0;
      bool amplifier = true;
      switch (type) {
        case VOZA_DIC6B:
        case VOZA_DIC6L:
        case VOZA_DIC24:
        case VOZA_DEBU:
        case VOZA_DIC24PLUS:
          a.nRange = Code(DicRanges().items, d.strVOZABereich);
          a.nCoupling = Code(Couplings(), d.strVOZACoupling);
          a.nInputType = Code(InputTypes(), d.strVOZAInputType);
          a.nFilter = Code(Filters(), d.strVOZAFilter);
          break;
        case VOZA_GIM282:
          a.nRange = Code(Gim282Ranges().items, d.strVOZABereich);
          a.nCoupling = Code(Gim282Couplings(), d.strVOZACoupling);
          a.nInputType = Code(InputTypes(), d.strVOZAInputType);
          a.nFilter = Code(Filters(), d.strVOZAFilter);
          break;
        case VOZA_CHG6:
          a.nRange = Code(Chg6Ranges().items, d.strVOZABereich);
          a.nFilter = Code(Chg6Filters(), d.strVOZAFilter);
          break;
        case VOZA_SGU9:
          a.nRange = Code(Sgu9Ranges().items, d.strVOZABereich);
          a.nBridge = Code(BridgeTypes(), d.strVOZABridge);
          a.dSupply = ParseNumberWithPrefix(d.strVOZASupply);
          break;
        case VOZA_ANH100:
        case VOZA_ANH101:
          a.nRange = Code(AnhRanges().items, d.strVOZABereich);
          a.nTermination = Code(AnhTerminations(), d.strVOZATerm);
          a.nInputType = Code(InputTypes(), d.strVOZAInputType);
          break;
        case VOZA_MIC6:
          a.nRange = Code(Mic6Ranges().items, d.strVOZABereich);
          a.nCoupling = Code(Couplings(), d.strVOZACoupling);
          a.nInputType = Code(InputTypes(), d.strVOZAInputType);
          a.nFilter = Code(Mic6Filters(), d.strVOZAFilter);
          a.nPower = Code(Mic6Power(), d.strVOZAMIC6Power);
          a.nPolarisation = Code(Mic6Polarisation(), d.strVOZAMIC6Pol);
          break;
        default: amplifier = false; break;
      }
      if (amplifier)
        a.nInputMode =
            Code(type == VOZA_GIM282 ? Gim282InputModes() : InputModes(), d.strVOZAInputMode);
      a.nModuleType = RecorderTypeCode(type);
      if (d.strVOZAInputMode == "RPM" || d.strVOZAInputMode == "Digital") {
        // The integer part; a level a settings text made huge or no number is held to int.
        const double level = std::isfinite(d.dVOZAZLevel) ? d.dVOZAZLevel : 0.0;
        a.nZeroLevel = static_cast<int>(std::clamp(level, -2147483648.0, 2147483647.0));
        a.nHoldoff = d.nVOZAZHoldoff;
      }
    }
  }
  // One bus module and nothing else: no sampled channel, so the frames come from the
  // device time. The GPS module beside it adds no words the plug-in delivers.
  int others = 0, bus = 0;
  for (const CVOZAModul& m : m_Modules) {
    if (m.GetType() == VOZA_GPS) continue;
    ++(m.IsBusModule() ? bus : others);
  }
  m_bBusOnly = bus == 1 && others == 0;
}

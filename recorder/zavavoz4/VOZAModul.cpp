/*
 * Describes one module of the recorder: its type, signal counts, port settings and output mode.
 * Fixed tables turn the type number into name, bitmap and shortest sample period, and a scan code
 * into a type with starting counts. The signal counts lie in three fields but are addressed as
 * groups 0 to 5, which for a bus module are its ports. SetGroupCount keeps them in range, so the
 * type must be known before counts are set; Serialize therefore corrects them last.
 */
#include "VOZAModul.h"

#include <algorithm>
#include <cstdlib>

#include "SettingsForm.h"
#include "TextUtil.h"
#include "ZavaVoz4Ids.h"

namespace {

// A bitmap of 0 means there is none, the same answer GetTypeBitmapId gives for an unknown type.
struct TypeInfo {
  int type;
  const char* name;
  int bitmap;
  double minPeriod;
};

const TypeInfo kTypes[] = {
    {VOZA_DIC6B, "DIC6B", IDB_VOZA_DIC6B, 5e-6},
    {VOZA_DIC6L, "DIC6L", IDB_VOZA_DIC6L, 5e-6},
    {VOZA_DIC24, "DIC24", IDB_VOZA_DIC24, 20e-6},
    {VOZA_CHG6, "CHG6", IDB_VOZA_CHG6, 5e-6},
    {VOZA_CAN, "CAN", IDB_VOZA_CAN, 5e-6},
    {VOZA_DEBU, "DEBU", IDB_VOZA_DEBU, 5e-6},
    {VOZA_SGU9, "SGU9", IDB_VOZA_SGU9, 40e-6},
    {VOZA_CAN4F, "CAN4F", IDB_VOZA_CAN4F, 5e-6},
    {VOZA_ANH100, "ANH100", IDB_VOZA_ANH100, 0.05e-6},
    {VOZA_ANH101, "ANH101", IDB_VOZA_ANH101, 0.05e-6},
    {VOZA_DIC24PLUS, "DIC24 Plus", IDB_VOZA_DIC24PLUS, 20e-6},
    {VOZA_MIC6, "MIC6", IDB_VOZA_MIC6, 5e-6},
    {VOZA_GIM282, "GIM282", IDB_VOZA_GIM282, 1e-6},
    {VOZA_OUT6, "OUT6", IDB_VOZA_OUT6, 5e-6},
    {VOZA_GPS, "GPS", 0, 5e-6},
};

// Null for a type outside the table, so callers supply their own fallback. The result points into
// the static table and must not be freed.
const TypeInfo* FindType(int type) {
  for (const TypeInfo& t : kTypes)
    if (t.type == type) return &t;
  return nullptr;
}

// The recorder's scan codes: the module type and its channel count (bus modules: one
// signal on each port).
struct ScanCode {
  int code;
  int type;
  int channels;
};

// The codes have gaps (10 to 17, 18 to 99), so they are searched and not used as an index. For the
// bus modules the 1 is not read: SetFromScanCode gives each port one signal itself.
const ScanCode kScanCodes[] = {
    {0, VOZA_DIC6B, 6},  {1, VOZA_DIC6L, 6},    {2, VOZA_DIC24, 24},      {3, VOZA_CHG6, 6},
    {4, VOZA_CAN, 1},    {5, VOZA_DEBU, 6},     {6, VOZA_SGU9, 9},        {7, VOZA_CAN4F, 1},
    {8, VOZA_ANH100, 2}, {9, VOZA_ANH101, 1},   {10, VOZA_DIC24PLUS, 24}, {17, VOZA_MIC6, 6},
    {18, VOZA_OUT6, 6},  {99, VOZA_GIM282, 10},
};

// The most signals a bus port shows in its table section.
constexpr int kMaxPortSignals = 128;

// Up to count decimal numbers, each followed by one separator character ("1,2,3").
void ReadCounts(std::string_view text, std::int32_t* out, int count) {
  // With "3,12,5" the numbers start at 0, 2 and 5; after the last one pos is 7, past the length of
  // 6. A shorter text such as "4" ends the loop early, and the remaining entries of out keep their
  // old values.
  std::size_t pos = 0;
  for (int i = 0; i < count && pos <= text.size(); ++i) {
    out[i] = AtoiC(text.substr(pos));
    std::size_t end = pos;
    if (end < text.size() && (text[end] == '-' || text[end] == '+')) ++end;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    pos = end + 1;
  }
}

}  // namespace

// The minor number is padded to two digits: 3 and 7 give "3.07", 3 and 12 give "3.12".
std::string VozaFirmwareText(int major, int minor) { return FormatC("%d.%02d", major, minor); }

CVOZAModul::CVOZAModul() {
  for (int p = 0; p < kPorts; ++p) BitRate[p] = p < 4 ? "500000" : "10000000";
}

CVOZAModul::~CVOZAModul() = default;

std::string CVOZAModul::GetTypeName() const {
  // The DC variant shares the type number VOZA_DIC24 and has no row in the table, so it must be
  // caught before the lookup. GetTypeBitmapId needs the same test.
  if (m_nTyp == VOZA_DIC24 && OptDC) return "DIC24DC";
  const TypeInfo* t = FindType(m_nTyp);
  return t ? t->name : "";
}

int CVOZAModul::GetTypeBitmapId() const {
  if (m_nTyp == VOZA_DIC24 && OptDC) return IDB_VOZA_DIC24DC;
  const TypeInfo* t = FindType(m_nTyp);
  return t ? t->bitmap : 0;
}

int CVOZAModul::GetPortBitmapId(int port) const {
  static const int kPortBitmaps[kPorts] = {IDB_VOZA_CAN1, IDB_VOZA_CAN2,     IDB_VOZA_CAN3,
                                           IDB_VOZA_CAN4, IDB_VOZA_FLEXRAY1, IDB_VOZA_FLEXRAY2};
  // The port count is tested and not the array size: a CAN module has four ports, so port index 4
  // gives 0 although the array has an entry for it.
  if (!IsBusModule() || port < 0 || port >= GetPortCount()) return 0;
  return kPortBitmaps[port];
}

double CVOZAModul::GetMinSamplePeriod() const {
  const TypeInfo* t = FindType(m_nTyp);
  // An unknown type reports 1.0, far longer than any period in the table.
  return t ? t->minPeriod : 1.0;
}

int CVOZAModul::GetPortCount() const {
  return m_nTyp == VOZA_CAN ? 4 : m_nTyp == VOZA_CAN4F ? 6 : 0;
}

// Group 0 is nrofchan, groups 1 to 3 are nrofchan13[0] to [2], groups 4 and 5 are nrofchan56[0]
// and [1]. SetGroupCount must use the same mapping.
int CVOZAModul::GetGroupCount(int group) const {
  switch (group) {
    case 0: return nrofchan;
    case 1:
    case 2:
    case 3: return nrofchan13[group - 1];
    case 4:
    case 5: return nrofchan56[group - 4];
    default: return 0;
  }
}

void CVOZAModul::SetGroupCount(int group, int count) {
  // A port's table section holds at most 128 signals: a larger count would number
  // channels that no row shows.
  count = std::max(count, 0);
  // The limit depends on the current type: 200 becomes 128 on a CAN port but stays 200 for other
  // modules. Set m_nTyp first.
  if (IsBusModule()) count = std::min(count, kMaxPortSignals);
  switch (group) {
    case 0: nrofchan = count; break;
    case 1:
    case 2:
    case 3: nrofchan13[group - 1] = count; break;
    case 4:
    case 5: nrofchan56[group - 4] = count; break;
    default: break;
  }
}

int CVOZAModul::GetChannelCount() const {
  int n = 0;
  for (int g = 0; g < kGroups; ++g) n += GetGroupCount(g);
  return n;
}

void CVOZAModul::GetGroupCounts(int& g1, int& g2, int& g3, int& g4, int& g5, int& g6) const {
  g1 = nrofchan;
  g2 = nrofchan13[0];
  g3 = nrofchan13[1];
  g4 = nrofchan13[2];
  g5 = nrofchan56[0];
  g6 = nrofchan56[1];
}

int CVOZAModul::GetBitRate(int port) const {
  // Tests against all six stored ports, not those the type has, so port index 5 of a CAN module
  // still returns its stored rate.
  if (port < 0 || port >= kPorts || BitRate[port].empty()) return 0;
  return AtoiC(BitRate[port]);
}

// The port matters only for a bus module. Outside 0 to 5 a bus module gets the plain text of the
// last line, with serial number and name alone.
std::string CVOZAModul::GetDescription(int port) const {
  if (IsBusModule() && port >= 0 && port < kPorts)
    return "SN " + m_strSerial + "   " + ModuleName + "       " + BitRate[port] +
           " Bits/sec   Termination:  " + (Termination[port] ? "on" : "off");
  if (m_nTyp == VOZA_OUT6) {
    std::string mode;
    switch (OUT6) {
      case 0: mode = "Off"; break;
      case 1: mode = "Play:" + OUT6File; break;
      case 2: mode = "Loop"; break;
      default: break;
    }
    return "SN " + m_strSerial + "   " + ModuleName + "   " + mode;
  }
  if (m_nTyp == VOZA_GPS) return GetTypeName() + "     " + ModuleName;
  return "SN " + m_strSerial + "      " + ModuleName;
}

bool CVOZAModul::SetFromScanCode(int code) {
  for (const ScanCode& s : kScanCodes) {
    if (s.code != code) continue;
    m_nTyp = s.type;
    // All groups are cleared so that no count of an earlier type survives. The type is set before,
    // because IsBusModule decides what follows: code 7 gives six ports with one signal each, code
    // 2 gives 24 channels in group 0.
    for (int g = 0; g < kGroups; ++g) SetGroupCount(g, 0);
    if (IsBusModule())
      for (int p = 0; p < GetPortCount(); ++p) SetGroupCount(p, 1);
    else
      nrofchan = s.channels;
    return true;
  }
  return false;
}

void CVOZAModul::Serialize(TextArchive& ar) {
  if (ar.IsStoring()) {
    WriteSettingInt(ar, "Typ:", m_nTyp);
    WriteSettingInt(ar, "OptDC:", OptDC ? 1 : 0);
    WriteSettingInt(ar, "OUT6:", OUT6);
    WriteSettingInt(ar, "OUT6PlayLastRec:", OUT6PlayLastRec ? 1 : 0);
    WriteSetting(ar, "OUT6File:", OUT6File);
    WriteSettingInt(ar, "nrofchan:", nrofchan);
    WriteSetting(ar,
                 "nrofchan13:", FormatC("%d,%d,%d", nrofchan13[0], nrofchan13[1], nrofchan13[2]));
    WriteSetting(ar, "nrofchan56:", FormatC("%d,%d", nrofchan56[0], nrofchan56[1]));
    WriteSetting(ar, "ModuleName:", ModuleName);
    // The keys count from 1, the arrays from 0: "BitRate1:" belongs to BitRate[0]. The reading
    // loop below builds the same keys.
    for (int p = 0; p < kPorts; ++p)
      WriteSetting(ar, FormatC("BitRate%d:", p + 1).c_str(), BitRate[p]);
    for (int p = 0; p < kPorts; ++p)
      WriteSettingInt(ar, FormatC("Termination%d:", p + 1).c_str(), Termination[p] ? 1 : 0);
    WriteEnd(ar);
    return;
  }
  std::string line;
  // The keys may come in any order up to the end line. A key that is absent leaves its member as
  // it was, and an unknown line is passed over.
  while (ar.ReadString(line)) {
    if (IsEndLine(line)) break;
    std::string_view value;
    int n = 0;
    bool flag = false;
    if (ReadSettingInt(line, "Typ:", n)) {
      m_nTyp = n;
    } else if (ReadSettingBool(line, "OptDC:", flag)) {
      OptDC = flag ? 1 : 0;
    } else if (ReadSettingBool(line, "OUT6PlayLastRec:", flag)) {
      OUT6PlayLastRec = flag;
    } else if (ReadSetting(line, "OUT6File:", OUT6File)) {
    } else if (ReadSettingInt(line, "OUT6:", n)) {
      OUT6 = n;
    } else if (MatchKey(line, "nrofchan13:", &value)) {
      // Written straight into the array without a limit, since the line with the type may still
      // follow; the loop at the end corrects the counts.
      ReadCounts(value, nrofchan13, 3);
    } else if (MatchKey(line, "nrofchan56:", &value)) {
      ReadCounts(value, nrofchan56, 2);
    } else if (ReadSettingInt(line, "nrofchan:", n)) {
      nrofchan = n;
    } else if (ReadSetting(line, "ModuleName:", ModuleName)) {
    } else {
      for (int p = 0; p < kPorts; ++p) {
        if (ReadSetting(line, FormatC("BitRate%d:", p + 1).c_str(), BitRate[p])) break;
        if (ReadSettingBool(line, FormatC("Termination%d:", p + 1).c_str(), flag)) {
          Termination[p] = flag;
          break;
        }
      }
    }
  }
  // Counts the settings may hold that no table can show: no negative counts, and at most
  // 128 signals a bus port.
  for (int g = 0; g < kGroups; ++g) SetGroupCount(g, GetGroupCount(g));
}

// A type not listed here counts as no voltage type, so a new one has to be added by hand.
bool IsVozaVoltageType(int type) {
  switch (type) {
    case VOZA_DIC6B:
    case VOZA_DIC6L:
    case VOZA_DIC24:
    case VOZA_DEBU:
    case VOZA_DIC24PLUS:
    case VOZA_GIM282: return true;
    default: return false;
  }
}

// Covers the voltage types as well, so a type added there is included here. Of the types in
// kTypes, CAN, CAN4F, OUT6 and GPS give false.
bool IsVozaAmplifierType(int type) {
  return IsVozaVoltageType(type) || type == VOZA_MIC6 || type == VOZA_CHG6 || type == VOZA_SGU9 ||
         type == VOZA_ANH100 || type == VOZA_ANH101;
}

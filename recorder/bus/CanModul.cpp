/*
 * Holds the settings record of one CAN module and derives from it the message identifiers, the
 * message of each channel, the change flags and the title of the table block. The type steers
 * nearly all of this, so it has to be set before SetCANIdBase, which lays out MessageIds by type.
 * IdsOverlap relies on that array, while GetChannelCANId works from CANid directly. Serialize
 * restores the plain settings only, and the card calls SetCANIdBase after reading to rebuild the
 * identifiers. CompareFlags collects differences that AnyFlag, IsChanged and the title then read.
 */
#include "CanModul.h"

#include <algorithm>

#include "CanStrings.h"
#include "ChanDef.h"
#include "SettingsForm.h"
#include "TextArchive.h"
#include "TextUtil.h"

namespace {

// The message of each channel of a DUAL-Scan with more than two channels: rows 0 to 6
// are the temperature channels, 7 to 13 the voltage channels.
constexpr int kDualScanOffsets[14] = {2, 2, 2, 2, 3, 3, 3, 0, 0, 0, 0, 1, 1, 1};

}  // namespace

// A brace initializer with one value would set the first element and zero the rest, so both arrays
// are filled here. The range 100 means 10.0 V, as it counts in 0.1 V.
CCANModul::CCANModul() {
  std::fill(std::begin(ChannelRange), std::end(ChannelRange), 100);
  std::fill(std::begin(ChannelBipolar), std::end(ChannelBipolar), 1);
}

CCANModul::~CCANModul() = default;

std::string CCANModul::TypeName(int type) {
  switch (type) {
    case kThermoScanMini: return "Thermo-Scan MiniModul";
    case kADScanMini: return "AD-Scan MiniModul";
    case kThermoScanMiniMC: return "Thermo-Scan MiniModul MC";
    case kThermoScan: return "Thermo-Scan";
    case kADScan: return "AD-Scan";
    case kDualScan: return "DUAL-Scan";
    default: return {};
  }
}

std::string CCANModul::GetTypeName() const { return TypeName(Typ); }

int CCANModul::DefaultChannelCount(int type) {
  switch (type) {
    case kFreeTable: return 256;
    case kThermoScanMini:
    case kThermoScanMiniMC: return 8;
    case kADScanMini: return 4;
    case kThermoScan:
    case kADScan:
    case kDualScan: return 14;
    default: return 0;
  }
}

// A count that is already set survives a change of type: a record with 14 channels that becomes an
// AD-Scan MiniModul keeps 14 instead of getting 4. MessageIds are not touched, so SetCANIdBase has
// to follow.
void CCANModul::SetType(int type) {
  Typ = type;
  if (nrofchan == 0 && type != kCounterScanMini) nrofchan = DefaultChannelCount(type);
}

int CCANModul::GetChannelCount() const { return Typ == kFreeTable ? 256 : nrofchan; }

void CCANModul::SetCANIdBase(int id) {
  // CAN identifiers have 29 bits at most; the messages above the base stay in range.
  CANid = std::max(0, std::min(id, kMaxCanId));
  // Cleared first, so that a type with fewer messages keeps no identifiers of an earlier layout.
  // With base 0x1F0 a Thermo-Scan fills 0x1F0 to 0x1F3, a Thermo-Scan MiniModul only 0x1F0 and
  // 0x1F1.
  std::fill(std::begin(MessageIds), std::end(MessageIds), 0);
  switch (Typ) {
    case kThermoScanMini:
    case kThermoScanMiniMC:
      MessageIds[0] = CANid;
      MessageIds[1] = CANid + 1;
      break;
    case kADScanMini: MessageIds[0] = CANid; break;
    case kThermoScan:
    case kADScan:
    case kDualScan:
      for (int i = 0; i < 4; ++i) MessageIds[i] = CANid + i;
      break;
    default: break;
  }
}

void CCANModul::SetCANIdFromText(const std::string& text) {
  SetCANIdBase(CChanDef::CanIdOfText(text));
}

int CCANModul::GetChannelCANId(int channel) const {
  if (channel == -1 || Typ == kFreeTable || Typ == kADScanMini) return CANid;
  switch (Typ) {
    case kThermoScanMini:
    case kThermoScanMiniMC:
    case kThermoScan:
    // Four channels share a message: channel 9 with base 0x200 gives 9 / 4 = 2, so 0x202.
    case kADScan: return CANid + std::max(channel, 0) / 4;
    case kDualScan:
      if (nrofchan <= 2 || channel < 0 || channel >= 14) return CANid;
      // The voltage channels come first in the messages although their rows come last: with base
      // 0x200, row 4 maps to 0x203 and row 7 to 0x200.
      return CANid + kDualScanOffsets[channel];
    default: return 0;
  }
}

bool CCANModul::IdsOverlap(const CCANModul& other) const {
  for (int a : MessageIds) {
    // The first 0 ends a list: types with fewer than four messages leave zeros behind theirs, and
    // the free table has none at all.
    if (a == 0) break;
    for (int b : other.MessageIds) {
      if (b == 0) break;
      if (a == b) return true;
    }
  }
  return false;
}

// The type of this record alone decides which settings are compared; other's type is not looked
// at. Clock and supply are compared as texts, so "1" and "1.0" count as different.
void CCANModul::CompareFlags(const CCANModul& other) {
  switch (Typ) {
    case kThermoScanMini:
    case kThermoScanMiniMC:
      if (Resolution != other.Resolution) ResolutionChanged = true;
      break;
    default: break;
  }
  switch (Typ) {
    case kThermoScanMini:
    case kADScanMini:
    case kThermoScanMiniMC:
    case kThermoScan:
    case kADScan:
    case kDualScan:
      if (clkmsec != other.clkmsec) ClockChanged = true;
      if (Format != other.Format) FormatChanged = true;
      if (nrofchan != other.nrofchan) ChannelCountChanged = true;
      if (CANid != other.CANid) IdChanged = true;
      break;
    default: break;
  }
  if (Typ == kADScanMini && SensVers != other.SensVers) SupplyChanged = true;
  // The rate factor of these types depends on the channel count, so a changed count marks the
  // clock too, even when both clkmsec texts agree. The test reads the flag, so one set by an
  // earlier comparison counts as well.
  if ((Typ == kADScan || Typ == kDualScan) && ChannelCountChanged) ClockChanged = true;
}

bool CCANModul::AnyFlag() const {
  return ClockChanged || ChannelCountChanged || FormatChanged || SupplyChanged || IdChanged ||
         ResolutionChanged;
}

bool CCANModul::IsChanged() const {
  if (Typ == kADScanMini) {
    // nrofchan can come from a settings text and exceed 16, the size of ChannelChanged, hence the
    // limit.
    const int n = std::min(GetChannelCount(), kMaxChannels);
    for (int k = 0; k < n; ++k)
      if (ChannelChanged[k]) return true;
  }
  return AnyFlag();
}

int CCANModul::RateFactor() const {
  switch (nrofchan) {
    case 2: return 2;
    case 14: return 10;
    default: return 1;
  }
}

std::string CCANModul::GetDisplayLine(const CANModulePort ports[2]) const {
  if (Typ == kFreeTable) {
    // Bitrates are kept in bit/s: 500000 shows as 500kBaud. The second port appears only if it has
    // a name.
    std::string line = FormatC("%s  %dkBaud", ports[0].name.c_str(), ports[0].bitrate / 1000);
    if (!ports[1].name.empty())
      line += FormatC("   /   %s  %dkBaud", ports[1].name.c_str(), ports[1].bitrate / 1000);
    return line;
  }
  std::string line = SerialNo != 0 ? FormatC("%05d    ", SerialNo) : std::string(6, ' ');
  line += GetTypeName();
  line += "  clk = " + clkmsec + "ms   ";
  // A PortIndex other than 1 falls back to the first port, so the index cannot leave the array.
  const CANModulePort& port = ports[PortIndex == 1 ? 1 : 0];
  line += FormatC("                %s  %dkBaud", port.name.c_str(), port.bitrate / 1000);
  if (Typ == kADScanMini) line += "    Sensor Supply " + SensVers + " V";
  // AnyFlag tests the same six flags as the list below, so words holds at least one entry when its
  // leading space is overwritten. A flag added to AnyFlag alone would leave words empty there.
  if (AnyFlag()) {
    std::string words;
    const std::pair<bool, const char*> flags[] = {
        {ClockChanged, " clk"},   {ChannelCountChanged, " n"}, {FormatChanged, " Format"},
        {SupplyChanged, " Vers"}, {IdChanged, " id"},          {ResolutionChanged, " res"}};
    for (const auto& [set, word] : flags)
      if (set) words += word;
    // " clk id" -> "[clk,id]"
    words[0] = '[';
    std::replace(words.begin() + 1, words.end(), ' ', ',');
    line += std::string(10, ' ') + words + "]";
  }
  if (!Found) line += CanString(IDS_CAN_NOT_CONNECTED);
  return line;
}

// SerialNo is not part of the block: the card writes it in the "MiniModul:" line before and sets
// it itself on reading. Port, message identifiers and change flags are not stored either.
void CCANModul::Serialize(TextArchive& ar) {
  if (ar.IsStoring()) {
    WriteSettingInt(ar, "Typ:", Typ);
    WriteSettingInt(ar, "CANid:", CANid);
    WriteSettingInt(ar, "Format:", Format);
    WriteSettingInt(ar, "Resolution:", Resolution);
    WriteSetting(ar, "clkmsec:", clkmsec);
    WriteSettingInt(ar, "nrofchan:", nrofchan);
    WriteSetting(ar, "SensVers:", SensVers);
    WriteSetting(ar, "Device:", Device);
    WriteEnd(ar);
    return;
  }
  std::string line;
  while (ar.ReadString(line)) {
    if (IsEndLine(line)) break;
    // The chain stops at the first key that matches. A line with an unknown key is skipped, and a
    // setting without a line keeps the value it had.
    ReadSettingInt(line, "Typ:", Typ) || ReadSettingInt(line, "CANid:", CANid) ||
        ReadSettingInt(line, "Format:", Format) ||
        ReadSettingInt(line, "Resolution:", Resolution) || ReadSetting(line, "clkmsec:", clkmsec) ||
        ReadSettingInt(line, "nrofchan:", nrofchan) || ReadSetting(line, "SensVers:", SensVers) ||
        ReadSetting(line, "Device:", Device);
  }
}

// CCANModul: one CAN measurement module of the CAN card, a module of the Thermo-Scan,
// AD-Scan or DUAL-Scan families that sends its values as CAN messages, or the free CAN
// table, which the card keeps as a module of type 0. The card holds two lists of them: the
// configured modules (one table block each) and the modules the last scan found. A record
// carries the module's settings, the identifiers of its messages, where its channel
// records begin, and the change flags that tell which settings of the configuration differ
// from the module itself. Records are values: the card copies them field by field.
#pragma once

#include <string>

class TextArchive;

// A CAN port of the interface as the plug-in reports it, with its settings.
struct CANModulePort {
  std::string name;
  int bitrate = 0;  // bit/s
  bool enabled = false;
};

class CCANModul {
public:
  static constexpr int kMaxChannels = 16;
  static constexpr int kMaxCanId = 0x1FFFFFFF;

  // Module types.
  enum : int {
    kFreeTable = 0,
    kThermoScanMini = 1,
    kADScanMini = 2,
    kCounterScanMini = 3,
    kThermoScanMiniMC = 4,
    kThermoScan = 5,
    kADScan = 6,
    kDualScan = 7,
  };

  CCANModul();
  virtual ~CCANModul();
  CCANModul(const CCANModul&) = default;
  CCANModul& operator=(const CCANModul&) = default;

  int GetType() const { return Typ; }
  // The type name; empty for the free table and the Counter-Scan.
  std::string GetTypeName() const;
  static std::string TypeName(int type);
  // Sets the type; a record without channels gets the type's default count.
  void SetType(int type);
  static int DefaultChannelCount(int type);
  // 256 for the free table, else nrofchan.
  int GetChannelCount() const;
  // The base identifier and the identifiers of the messages derived from it.
  void SetCANIdBase(int id);
  // "0x1F0" (hexadecimal after the prefix) or "496" (leading decimal digits, 0 without).
  void SetCANIdFromText(const std::string& text);
  // The identifier of the message that carries a channel; -1: the base identifier.
  int GetChannelCANId(int channel) const;
  // A non-zero message identifier of one record equals one of the other's.
  bool IdsOverlap(const CCANModul& other) const;
  // Sets (never clears) the change flags where this record differs from other.
  void CompareFlags(const CCANModul& other);
  bool AnyFlag() const;
  // A change flag is set, or (AD-Scan MiniModul) a channel differs from the module.
  bool IsChanged() const;
  // The rate divisor and multiplier of the AD-Scan and DUAL-Scan: 1, 2 or 10 for 1, 2 and
  // 14 channels, 1 for any other count.
  int RateFactor() const;
  // The title of the module's table block.
  std::string GetDisplayLine(const CANModulePort ports[2]) const;
  // The module's block of the configuration document ("Typ:" ... "End:").
  void Serialize(TextArchive& ar);

  int CANid = 0;
  std::string Device;  // name under which the module server knows the module
  int PortIndex = 0;   // 0 or 1
  int Typ = kFreeTable;
  int SerialNo = 0;
  int FirstChannel = 0;  // the module's first channel record, set by every table rebuild
  int Format = 1;        // CAN number format code: 1 "Signed Intel", 3 "Signed Motorola"
  std::string clkmsec = "100";
  int nrofchan = 0;
  int Resolution = 0;  // Thermo-Scan MiniModul: 0 for 0.1, 1 for 1.0 per digit
  bool Found = false;  // configured: seen by the last scan; found: configured already
  std::string SensVers = "0";
  bool ApplyDefaults = false;  // the next rebuild fills the channels with the defaults
  bool InfoMsg = false;
  int MessageIds[4] = {};
  // Change flags: the configuration differs from the module in that setting.
  bool ClockChanged = false;
  bool ChannelCountChanged = false;
  bool FormatChanged = false;
  bool SupplyChanged = false;
  bool IdChanged = false;
  bool ResolutionChanged = false;
  bool OverlapMark = false;
  // Per channel, as the server reports "Channel%d=": mode (0 voltage input), input range
  // in 0.1 V, 1 bipolar; and whether the channel's settings differ from the module.
  int ChannelMode[kMaxChannels] = {};
  int ChannelRange[kMaxChannels];
  int ChannelBipolar[kMaxChannels];
  int ChannelChanged[kMaxChannels] = {};
};

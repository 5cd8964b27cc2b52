// CVOZAModul: one scan module of the ZAVaVoz 4 recorder as the card keeps it: its type,
// serial number and firmware, the channel count of each of its six channel groups (an
// amplifier module has one; a bus module one per port), the capabilities the scan
// reported, the settings of its bus ports and of an output module, and where its
// channels begin in the card's channel list. The card keeps the configured modules, the
// modules of the last scan and one record of the recorder unit itself; a GPS receiver of
// the recorder is the pseudo module of type 20.
//
// Records are values: the copy takes every field.
#pragma once

#include <cstdint>
#include <string>

class TextArchive;

// Module types (the "Typ:" of the settings text).
enum VozaModuleType : int {
  VOZA_NONE = 0,
  VOZA_DIC6B = 1,
  VOZA_DIC6L = 2,
  VOZA_DIC24 = 3,  // "DIC24DC" with DC coupling available
  VOZA_CHG6 = 4,
  VOZA_CAN = 5,  // four CAN ports
  VOZA_DEBU = 6,
  VOZA_SGU9 = 7,
  VOZA_CAN4F = 8,  // four CAN and two FlexRay ports
  VOZA_ANH100 = 9,
  VOZA_ANH101 = 10,
  VOZA_DIC24PLUS = 11,
  VOZA_MIC6 = 12,
  VOZA_GIM282 = 13,
  VOZA_OUT6 = 14,
  VOZA_GPS = 20,
};

class CVOZAModul {
public:
  static constexpr int kGroups = 6;
  static constexpr int kPorts = 6;
  // Scan index of the GPS pseudo module.
  static constexpr int kGpsScanIndex = 999;

  CVOZAModul();
  virtual ~CVOZAModul();
  CVOZAModul(const CVOZAModul&) = default;
  CVOZAModul& operator=(const CVOZAModul&) = default;

  int GetType() const { return m_nTyp; }
  void SetType(int type) { m_nTyp = type; }
  // "DIC6B", ... ("DIC24DC" for a DIC24 with DC coupling available); "" for an unknown type.
  std::string GetTypeName() const;
  // Picture of the type name for the caption, 0 for none.
  int GetTypeBitmapId() const;
  // Picture of a bus port's name (port 0..5), 0 for none.
  int GetPortBitmapId(int port) const;
  // The shortest sample interval of the module in seconds (1 s for an unknown type).
  double GetMinSamplePeriod() const;
  bool IsBusModule() const { return m_nTyp == VOZA_CAN || m_nTyp == VOZA_CAN4F; }
  // Bus ports of the module: 4 for "CAN", 6 for "CAN4F", 0 otherwise.
  int GetPortCount() const;

  // Channel groups: the sum of the six counts, one count, all six.
  int GetChannelCount() const;
  int GetGroupCount(int group) const;
  void SetGroupCount(int group, int count);
  void GetGroupCounts(int& g1, int& g2, int& g3, int& g4, int& g5, int& g6) const;
  // The bit rate of a port as a number, 0 for an empty text.
  int GetBitRate(int port) const;
  const std::string& GetFirmware() const { return m_strFirmware; }
  // The caption of a table section of the module: port 0..5 for the sections of a bus
  // module's ports, -1 for the module's own.
  std::string GetDescription(int port) const;

  // The settings block, from "Typ:" to "End:". Reading stops after "End:" or at the end
  // of the text with what it read; keys it does not meet keep their values.
  void Serialize(TextArchive& ar);

  // The type and channel groups a module of the recorder's scan type code gets; false
  // for a code the recorder does not have (the record keeps type 0).
  bool SetFromScanCode(int code);

  // ---- fields
  std::int32_t nrofchan = 0;         // group 1: the only group, or bus port 1
  std::int32_t nrofchan13[3] = {};   // groups 2..4 (bus ports 2..4)
  std::int32_t nrofchan56[2] = {};   // groups 5, 6 (bus ports 5, 6)
  std::int32_t m_nFirstChannel = 0;  // the module's first channel (set by the rebuild)
  std::int32_t m_nFirstSection = 0;  // its first table section (set by the rebuild)
  std::int32_t m_nTyp = VOZA_NONE;
  std::string m_strSerial;
  bool m_bReset = false;           // the next rebuild gives every channel its defaults
  std::int32_t m_nScanIndex = -1;  // position in the last scan, -1 not found
  std::uint8_t m_bAC = 0;          // capabilities from the scan
  std::uint8_t OptDC = 0;          // DC coupling available (the one that is stored)
  std::uint8_t m_bHighPass = 0;
  std::uint8_t m_bLowPass = 0;
  std::int32_t OUT6 = 0;  // output module: 0 off, 1 play a file, 2 loop, 3 play the medium
  std::string OUT6File;
  bool OUT6PlayLastRec = false;
  std::string m_strFirmware;  // "%d.%02d"
  std::string ModuleName;
  std::string BitRate[kPorts];
  bool Termination[kPorts] = {};
};

// The voltage group: "DIC6B", "DIC6L", "DIC24", "DEBU", "DIC24 Plus" and "GIM282" (their
// table cells follow one set of rules).
bool IsVozaVoltageType(int type);
// Every amplifier: the voltage group, "MIC6", "CHG6", "SGU9", "ANH100" and "ANH101".
bool IsVozaAmplifierType(int type);

// The firmware text of a major and minor number ("2.05").
std::string VozaFirmwareText(int major, int minor);

// The recorder's record of one channel as the user configured it.
//
// Every card owns a fixed array of these, one per row of its channel table. The record
// stores itself as key:value lines closed by "End:" inside the card's section of the
// configuration document; numbers the user types are kept as texts and converted where
// they are used. Texts are Windows-1252.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TextArchive;

class CChanDef {
public:
  CChanDef();
  virtual ~CChanDef() = default;
  CChanDef(const CChanDef&) = default;
  CChanDef& operator=(const CChanDef&) = default;

  // Stores or loads the record's lines; loading stops after "End:" or at the end of the
  // archive, keys that do not occur keep their values and unknown lines are skipped.
  virtual void Serialize(TextArchive& ar);

  // Back to the defaults; the fields marked "kept by Reset" stay as they are.
  void Reset();

  const std::string& GetCANFormat() const { return strCANFormat; }
  // The format name of a code (0..3, 10..13); empty for any other code (reason in *error).
  static std::string GetCANFormatName(int code, std::string* error = nullptr);
  // The choice list of the CAN format cells: the four names of codes 0 to 3, each followed
  // by a carriage return.
  static const char* const CANFormatList;
  // Code of the CANFormat text; a type word of a signal database ("A_INT16") is
  // classified by the byte order.
  int GetCANFormatCode() const;
  // The identifier a CAN id text names: hexadecimal after "0x" or "0X", else the leading
  // decimal digits (0 without any); at most 0x7FFFFFFF.
  static int CanIdOfText(std::string_view text);

  // The channel's own data-file header lines, each ending in CR LF: the CAN lines for a
  // CAN channel (nKind 2), then the sensor lines.
  std::string GetHeaderLines() const;

  // Working values of the card classes: kept, copied and (where said) reset here only.
  std::int32_t nWorkA = 0;
  std::int32_t nWorkB = 0;   // reset to 0
  std::int32_t nKind = 0;    // 2 CAN channel, 5 GPS value (set by the card classes)
  bool bEin = false;         // "Ein"
  std::int32_t nIndex = -1;  // table row; the card constructors set it
  std::int32_t nWorkC = 0;

  std::string strMnr;                        // "Mnr"
  std::string strUnit;                       // "Unit"
  std::string strName;                       // "Name"
  std::string strPol;                        // "Pol"
  std::string strVon;                        // "Von"   physical range
  std::string strBis;                        // "Bis"
  std::string strVonUe;                      // "VonUe" voltage range
  std::string strBisUe;                      // "BisUe"
  std::string strWork1, strWork2, strWork3;  // working texts, kept by Reset
  std::string strSensor;                     // "Sensor"
  std::string strSensorSn;                   // "SensorSn"
  std::string strCalDate;                    // "CalDate", kept by Reset
  std::string strZMode;                      // "ZMode"
  std::string strZaehne;                     // "Zaehne"
  bool bSubClk = false;                      // "SubClk"
  std::string strStartBit;                   // "StartBit"
  std::string strStopBit;                    // "StopBit"
  std::string strVTBSAdr;                    // "VTBSAdr", kept by Reset
  std::string strVTBSTyp;                    // "VTBSTyp", kept by Reset
  std::string strVTBSFaktor;                 // "VTBSFAktor", kept by Reset
  std::string strVTBSOffset;                 // "VTBSOffset", kept by Reset
  std::string strRangeLow, strRangeHigh;     // working texts (computed range), reset to empty
  std::string strCANVon;                     // "CANVon"
  std::string strCANBis;                     // "CANBis"
  std::string strClkDiv;                     // "ClkDiv"
  std::string strCANId;                      // "CANId"
  std::string strCANStartBit;                // "CANStartBit"
  std::string strCANWortLaenge;              // "CANWortLaenge"
  std::string strCANFormat;                  // "CANFormat"
  std::string strCANByteOrder;               // "CANByteOrder", kept by Reset
  std::string strCANDatenBytes;              // "CANDatenBytes"
  std::string strCAN11Bit;                   // "CAN11Bit"
  std::string strCANFaktor;                  // "CANFaktor"
  std::string strCANOffset;                  // "CANOffset"
  std::int32_t nWorkD = 0;
  std::string strBaseCycle;  // "BaseCycle", kept by Reset
  std::string strCycleRep;   // "CycleRep", kept by Reset
  // ZAVaVoz 4 amplifier settings, all kept by Reset.
  std::string strVOZASens, strVOZANennwert, strVOZABridge, strVOZASupply, strVOZAActiv;
  std::string strLabel;  // "Label"
  std::string strVOZABereich, strVOZAInputMode, strVOZACoupling, strVOZAInputType, strVOZAFilter,
      strVOZATerm;
  std::string strVOZAMIC6Power, strVOZAMIC6Pol;
  double dVOZAZLevel = 0.0;         // "VOZAZLevel"
  std::int32_t nVOZAZHoldoff = 10;  // "VOZAZHoldoff"
  std::int32_t nVOZAZAccuray = 1;   // "VOZAZAccuray"
  bool bWorkFlag = true;            // working flag, set by the constructor only
  std::string strICInterpol;        // "ICInterpol"
  std::string strICNull;            // "ICNull"
  std::string strICIncrement;       // "ICIncrement"
  std::string strAmplifier;         // "Amplifier", kept by Reset
};

/*
 * Keeps one channel's settings, mostly as texts, and turns them into a CAN format code, a CAN
 * identifier number, data-file header lines and the key:value lines of the configuration.
 * Serialize uses one key table for both directions, so a text field takes a single row there,
 * while the bools and numbers are handled beside the table. Loading changes only fields whose keys
 * occur; for missing keys the record keeps what Reset or earlier use left in it.
 */
#include "ChanDef.h"

#include <algorithm>
#include <cstring>

#include "Log.h"
#include "SettingsForm.h"
#include "TextArchive.h"
#include "TextUtil.h"

CChanDef::CChanDef() { Reset(); }

// Also runs in the constructor, on top of the member initialisers. Fields not named here, such as
// nIndex, strCalDate and the amplifier texts, survive, so a record loaded after a Reset can still
// carry earlier values for keys its lines lack.
void CChanDef::Reset() {
  bEin = false;
  strMnr.clear();
  strName.clear();
  strUnit.clear();
  strLabel.clear();
  strPol.clear();
  strVon.clear();
  strBis.clear();
  strVonUe.clear();
  strBisUe.clear();
  strZMode.clear();
  strSensor.clear();
  strSensorSn.clear();
  strCANVon.clear();
  strCANBis.clear();
  strCANId.clear();
  strRangeLow.clear();
  strRangeHigh.clear();
  strZaehne = "1";
  bSubClk = false;
  strStartBit = "0";
  strStopBit = "1";
  strClkDiv = "1:1";
  strCANStartBit = "0";
  strCANWortLaenge = "16";
  // A name from kFormatNames, so GetCANFormatCode gives 1 after a Reset, whatever strCANByteOrder
  // still holds.
  strCANFormat = "Signed Intel";
  strCANDatenBytes = "8";
  strCAN11Bit = "11";
  strCANFaktor = "1";
  strCANOffset = "0";
  dVOZAZLevel = 0.0;
  nVOZAZHoldoff = 10;
  nVOZAZAccuray = 1;
  strICInterpol = "1";
  strICNull = "None";
  strICIncrement = "1";
  nKind = 0;
  nWorkB = 0;
}

namespace {

// Text keys in the order they are stored, with their fields. Ein, SubClk and the three
// numeric ZAVaVoz 4 zero settings are written where they belong between them.
struct TextKey {
  const char* key;
  // Pointer to member, so one static table serves every record; null marks a value that is not a
  // text.
  std::string CChanDef::*field;
};

}  // namespace

void CChanDef::Serialize(TextArchive& ar) {
  // Stored order; nullptr fields are the non-text values handled by the switch below.
  static const TextKey kOrder[] = {
      {"Ein:", nullptr},
      {"Mnr:", &CChanDef::strMnr},
      {"Name:", &CChanDef::strName},
      {"Unit:", &CChanDef::strUnit},
      {"Pol:", &CChanDef::strPol},
      {"Von:", &CChanDef::strVon},
      {"Bis:", &CChanDef::strBis},
      {"VonUe:", &CChanDef::strVonUe},
      {"BisUe:", &CChanDef::strBisUe},
      {"StartBit:", &CChanDef::strStartBit},
      {"StopBit:", &CChanDef::strStopBit},
      {"ZMode:", &CChanDef::strZMode},
      {"Zaehne:", &CChanDef::strZaehne},
      {"VTBSAdr:", &CChanDef::strVTBSAdr},
      {"VTBSTyp:", &CChanDef::strVTBSTyp},
      {"VTBSFAktor:", &CChanDef::strVTBSFaktor},
      {"VTBSOffset:", &CChanDef::strVTBSOffset},
      {"SubClk:", nullptr},
      {"Amplifier:", &CChanDef::strAmplifier},
      {"CANId:", &CChanDef::strCANId},
      {"CANStartBit:", &CChanDef::strCANStartBit},
      {"CANWortLaenge:", &CChanDef::strCANWortLaenge},
      {"CANDatenBytes:", &CChanDef::strCANDatenBytes},
      {"CANFormat:", &CChanDef::strCANFormat},
      {"CANByteOrder:", &CChanDef::strCANByteOrder},
      {"CAN11Bit:", &CChanDef::strCAN11Bit},
      {"CANFaktor:", &CChanDef::strCANFaktor},
      {"CANOffset:", &CChanDef::strCANOffset},
      {"CANVon:", &CChanDef::strCANVon},
      {"CANBis:", &CChanDef::strCANBis},
      {"Sensor:", &CChanDef::strSensor},
      {"SensorSn:", &CChanDef::strSensorSn},
      {"CalDate:", &CChanDef::strCalDate},
      {"VOZASens:", &CChanDef::strVOZASens},
      {"VOZANennwert:", &CChanDef::strVOZANennwert},
      {"VOZABridge:", &CChanDef::strVOZABridge},
      {"VOZASupply:", &CChanDef::strVOZASupply},
      {"VOZAActiv:", &CChanDef::strVOZAActiv},
      {"VOZABereich:", &CChanDef::strVOZABereich},
      {"VOZAInputMode:", &CChanDef::strVOZAInputMode},
      {"VOZACoupling:", &CChanDef::strVOZACoupling},
      {"VOZATerm:", &CChanDef::strVOZATerm},
      {"VOZAInputType:", &CChanDef::strVOZAInputType},
      {"VOZAFilter:", &CChanDef::strVOZAFilter},
      {"Label:", &CChanDef::strLabel},
      {"VOZAZLevel:", nullptr},
      {"VOZAZHoldoff:", nullptr},
      {"VOZAZAccuray:", nullptr},
      {"VOZAMIC6Power:", &CChanDef::strVOZAMIC6Power},
      {"VOZAMIC6Pol:", &CChanDef::strVOZAMIC6Pol},
      {"ClkDiv:", &CChanDef::strClkDiv},
      {"ICInterpol:", &CChanDef::strICInterpol},
      {"ICNull:", &CChanDef::strICNull},
      {"ICIncrement:", &CChanDef::strICIncrement},
      {"BaseCycle:", &CChanDef::strBaseCycle},
      {"CycleRep:", &CChanDef::strCycleRep},
  };

  if (ar.IsStoring()) {
    for (const TextKey& k : kOrder) {
      if (k.field) {
        WriteSetting(ar, k.key, this->*k.field);
      } else if (std::strcmp(k.key, "Ein:") == 0) {
        WriteSettingBool(ar, k.key, bEin);
      } else if (std::strcmp(k.key, "SubClk:") == 0) {
        WriteSettingBool(ar, k.key, bSubClk);
      } else if (std::strcmp(k.key, "VOZAZLevel:") == 0) {
        WriteSettingG(ar, k.key, dVOZAZLevel);
      } else if (std::strcmp(k.key, "VOZAZHoldoff:") == 0) {
        WriteSettingInt(ar, k.key, nVOZAZHoldoff);
      } else {
        // Takes whatever null row is left, so a new non-text key needs its own branch above, or
        // nVOZAZAccuray would be written under it.
        WriteSettingInt(ar, k.key, nVOZAZAccuray);
      }
    }
    WriteEnd(ar);
    return;
  }

  std::string line;
  while (ar.ReadString(line)) {
    // Leaves the archive just behind this record, so that what follows can be read by its own
    // loader.
    if (IsEndLine(line)) break;
    // The null rows of kOrder are read here, because the loop below skips them; a new non-text key
    // needs a call in this chain too.
    if (ReadSettingBool(line, "Ein:", bEin) || ReadSettingBool(line, "SubClk:", bSubClk) ||
        ReadSettingDouble(line, "VOZAZLevel:", dVOZAZLevel) ||
        ReadSettingInt(line, "VOZAZHoldoff:", nVOZAZHoldoff) ||
        ReadSettingInt(line, "VOZAZAccuray:", nVOZAZAccuray))
      continue;
    for (const TextKey& k : kOrder) {
      if (k.field && ReadSetting(line, k.key, this->*k.field)) break;
    }
  }
}

namespace {
// The index is the code itself.
const char* const kFormatNames[] = {"Unsigned Intel", "Signed Intel", "Unsigned Motorola",
                                    "Signed Motorola"};
// The index plus 10 is the code: "Real32 Motorola" has index 2 and code 12.
const char* const kRealNames[] = {"Real32 Intel", "Real64 Intel", "Real32 Motorola",
                                  "Real64 Motorola"};
}  // namespace

// Spelled as in kFormatNames, because GetCANFormatCode compares the whole text; a name that
// differs would fall through to the byte order.
const char* const CChanDef::CANFormatList =
    "Unsigned Intel\rSigned Intel\rUnsigned Motorola\rSigned Motorola\r";

std::string CChanDef::GetCANFormatName(int code, std::string* error) {
  if (code >= 0 && code <= 3) return kFormatNames[code];
  if (code >= 10 && code <= 13) return kRealNames[code - 10];
  if (error) *error = "CAN-Formatangabe ung\xFCltig";
  fw::LogLine("CAN-Formatangabe ung\xFCltig (%d)", code);
  return {};
}

int CChanDef::GetCANFormatCode() const {
  for (int i = 0; i < 4; ++i)
    if (strCANFormat == kFormatNames[i]) return i;
  for (int i = 0; i < 4; ++i)
    if (strCANFormat == kRealNames[i]) return 10 + i;
  // Reached only by texts that are no format name. "A_UINT16" is cut to "A_UIN" and gives 2 with
  // "Big Endian"; "A_INT16" gives 1 with "Little Endian". What fits nothing ends as 0, the code of
  // "Unsigned Intel".
  std::string_view head = std::string_view(strCANFormat).substr(0, 5);
  if (strCANByteOrder == "Little Endian") return head == "A_INT" ? 1 : 0;
  if (strCANByteOrder == "Big Endian") {
    if (head == "A_INT") return 3;
    if (head == "A_UIN") return 2;
  }
  return 0;
}

int CChanDef::CanIdOfText(std::string_view text) {
  text = text.substr(0, 79);
  if (text.size() < 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return AtoiC(text);
  // The first character that is no hex digit ends the number, so "0x7DFx" gives 2015 and "0x"
  // alone stays 0.
  unsigned value = 0;
  for (std::size_t i = 2; i < text.size(); ++i) {
    const char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      break;
    // Digits enter from the left: "0x1F4" runs through 1, 31 and 500.
    value = value * 16 + digit;
    if (value > 0x7FFFFFFFu) break;
  }
  return static_cast<int>(std::min(value, 0x7FFFFFFFu));
}

std::string CChanDef::GetHeaderLines() const {
  std::string out;
  auto line = [&out](const char* key, const std::string& value) {
    out += key;
    // A line break inside a typed value would split the header line in two, so control characters
    // are taken out first.
    out += StripControlChars(value);
    out += "\r\n";
  };
  if (nKind == 2) {
    line("$W38CANIdent:", strCANId);
    line("$W38CANWortl\xE4nge:", strCANWortLaenge);
    line("$W38CANStartBit:", strCANStartBit);
    line("$W38CANFaktor:", strCANFaktor);
    line("$W38CANOffset:", strCANOffset);
    line("$W38CANDlc:", strCANDatenBytes);
    line("$W38CANFormat:", strCANFormat);
  }
  line("$W38SensorName:", strSensor);
  line("$W38SensorSerialno:", strSensorSn);
  return out;
}

// The FlexRay card's channel text import: signal definitions dropped by the sensor
// database program, "FIBEX:" records into the FlexRay blocks (and CAN 1), "CAN:" records
// into the CAN blocks. Values are taken as texts; the channel preparation reads them.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "CardFLX.h"
#include "FlexRayStrings.h"
#include "RecorderGlobals.h"
#include "SettingsForm.h"
#include "TextUtil.h"
#include "UiDefs.h"

namespace {

// The tokens of a dropped text: separated by tabs (line ends separate as well, so that
// records on lines of their own are read alike); empty ones are left out.
std::vector<std::string> Tokens(const std::string& text) {
  std::vector<std::string> tokens;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find_first_of("\t\r\n", start);
    const std::string token = text.substr(start, end - start);
    if (!token.empty()) tokens.push_back(token);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return tokens;
}

enum class Kind { Fibex, Can };

struct TokenField {
  const char* key;
  std::string CChanDef::*field;
  bool fibex;
  bool can;
};

// Keys and the fields they fill; "Typ:", "Bezeichnung:" and "Einheit:" have rules of
// their own.
const TokenField kFields[] = {
    {"FBXScaleFrom:", &CChanDef::strCANVon, true, false},
    {"FBXScaleTo:", &CChanDef::strCANBis, true, false},
    {"CanID:", &CChanDef::strCANId, true, true},
    {"FBXBaseCycle:", &CChanDef::strBaseCycle, true, false},
    {"FBXCycleRepetition:", &CChanDef::strCycleRep, true, false},
    {"CANDatenBytes:", &CChanDef::strCANDatenBytes, true, true},
    {"CANStartBit:", &CChanDef::strCANStartBit, true, true},
    {"CANWortLaenge:", &CChanDef::strCANWortLaenge, true, true},
    {"CAN11Bit:", &CChanDef::strCAN11Bit, false, true},
    {"CANFormat:", &CChanDef::strCANFormat, true, true},
    {"CANByteOrder:", &CChanDef::strCANByteOrder, true, false},
    {"CANFaktor:", &CChanDef::strCANFaktor, true, true},
    {"CANOffset:", &CChanDef::strCANOffset, true, true},
};

// "12_Speed": the part before the first '_' is the measuring-point number.
void SplitNumberedName(CChanDef& d) {
  const std::size_t bar = d.strName.find('_');
  if (d.strName.empty() || d.strName[0] < '0' || d.strName[0] > '9' || bar == std::string::npos ||
      bar == 0)
    return;
  d.strMnr = d.strName.substr(0, bar);
  d.strName = d.strName.substr(bar + 1);
}

int IdentifierValue(const std::string& text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    return static_cast<int>(std::strtol(text.c_str() + 2, nullptr, 16));
  return AtoiC(text);
}

}  // namespace

void CCardFLX::DropChannels(const std::string& text, fw::Point point) {
  int column = 0, row = 0, channel = -1, block = -1;
  if (!HitTest(point, column, row, channel, block) || channel < 0) return;
  InsertChannelText(text, channel);
  RebuildChannelTable();
}

void CCardFLX::InsertChannelText(const std::string& dropped, int channel) {
  EndCellEdit(true);
  const std::vector<std::string> tokens = Tokens(dropped);
  if (tokens.empty() || (tokens[0] != "FIBEX:" && tokens[0] != "CAN:")) return;
  const Kind kind = tokens[0] == "FIBEX:" ? Kind::Fibex : Kind::Can;
  const std::string& kindWord = tokens[0];
  const int block = BlockOfChannel(channel);
  if (kind == Kind::Fibex && (block < 0 || block > 2)) {
    Tell(CCardMessage::kInformation, FlxString(IDS_FLX_FIBEX_MISMATCH));
    return;
  }
  if (kind == Kind::Can && !IsCanBlock(block)) {
    Tell(CCardMessage::kInformation, FlxString(IDS_FLX_CAN_MISMATCH));
    return;
  }
  const int first = m_Table[block].first;
  int ch = channel;
  bool keepNameAndUnit = false;  // a CAN record filling a row in place
  // FIBEX records each get a new row at once; a CAN record decides at its "Typ:".
  if (kind == Kind::Fibex && !InsertChannelRow(ch)) return;
  bool open = true;  // the record at ch takes tokens and is not finished yet
  auto finish = [&] {
    CChanDef& d = m_pRecords[ch];
    d.strMnr = FormatChannelNumber(IdentifierValue(d.strCANId), ch);
    if (kind == Kind::Can) ComputeRangeFromScaling(ch);
    open = false;
  };
  for (std::size_t k = 1; k < tokens.size(); ++k) {
    const std::string& token = tokens[k];
    if (token == kindWord) {
      finish();
      if (ch - first > kMaxDropRow) break;
      ++ch;
      keepNameAndUnit = false;
      if (kind == Kind::Fibex ? !InsertChannelRow(ch) : !IsCanBlock(BlockOfChannel(ch))) break;
      open = true;
      continue;
    }
    CChanDef& d = m_pRecords[ch];
    std::string_view value;
    if (MatchKey(token, "Typ:", &value)) {
      if (kind == Kind::Can) {
        if (!d.strMnr.empty() && d.strCANId.empty()) {
          keepNameAndUnit = true;
        } else if (d.strCANId.empty() ||
                   !Tell(CCardMessage::kQuestion, "Overwrite (ja) oder Insert (nein)")) {
          if (!InsertChannelRow(ch)) {
            open = false;
            break;
          }
        }
      }
      CChanDef& target = m_pRecords[ch];
      if (!g_bImportCANName && !keepNameAndUnit) {
        target.strName = StripControlChars(value);
        SplitNumberedName(target);
      }
    } else if (MatchKey(token, "Bezeichnung:", &value)) {
      std::string name = StripControlChars(value);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      if (g_bImportCANName && !keepNameAndUnit && !name.empty()) {
        d.strName = name;
        SplitNumberedName(d);
      }
    } else if (MatchKey(token, "Einheit:", &value)) {
      if (kind == Kind::Fibex ? d.strUnit.empty() : !keepNameAndUnit)
        d.strUnit = StripControlChars(value);
    } else {
      for (const TokenField& f : kFields)
        if ((kind == Kind::Fibex ? f.fibex : f.can) && MatchKey(token, f.key, &value)) {
          d.*f.field = StripControlChars(value);
          break;
        }
    }
  }
  if (open) finish();
  if (g_hMainWnd) fw::SendMessage(g_hMainWnd, WM_MODIFIED, 0, 0);
}

// The texts of the FlexRay card by their string-table ids (those it shares with the plug-in
// cards come from CardsStrings.h). As with the card base's texts,
// the program's string table wins; without the recorder's resources (tests, tools) the
// built-in German or English text of the running language is used. Texts are never
// printf formats: FillText puts the arguments in place of their marks.
#pragma once

#include <string>

enum FlexRayStringId : int {
  IDS_FLX_RATE_TOO_LOW = 3154,    // "Clkrate must be greater as 500 Hz"
  IDS_FLX_CAN_MISMATCH = 3159,    // "CAN definition does not match the module."
  IDS_FLX_FIBEX_MISMATCH = 3160,  // "FIBEX definition does not match the module."
  IDS_FLX_COL_CHANNEL = 4000,     // 4000..4019: column titles
  IDS_FLX_COL_SLOT = 4029,        // "SlotId"
  IDS_FLX_COL_BYTE_ORDER = 4030,  // "Byte order"
};

// The text of a string id in the running language ("" for an unknown id).
std::string FlxString(int id);

// The texts of the plug-in card classes, by their string-table ids.
//
// As with the card base's texts, the program's string table wins; without the recorder's
// resources (tests, tools) the built-in German or English text of the running language is
// used, so no message is ever empty. Texts from a string table are never printf formats:
// FillText (CardStrings.h) puts the arguments in place of their marks.
#pragma once

#include <string>

enum CardsStringId : int {
  IDS_NO_DT_BOARDS = 3098,            // "No boards found\nIs your board correct installed?..."
  IDS_NO_MC_BOARDS = 3099,            // "No boards found\nIs your hardware correct installed?..."
  IDS_MGC_UNDEFINED_RATE = 3100,      // "Undefined clockrate"
  IDS_MGC_UNDEFINED_RATE2 = 3101,     // "Undefines  2.clockrate"
  IDS_NO_CHANNELS_DEFINED = 3139,     // "No channels defined."
  IDS_NO_ANALOG_CHANNEL = 4074,       // "One channel must be defined at minimum."
  IDS_RATE_TOO_HIGH = 4075,           // "Samplerate to high\nmax:%g sec / %g Hz"
  IDS_CHANNEL_NAME = 4077,            // "Channel  %d"
  IDS_MC_ANALOG_CAPTION = 4078,       // "Analog inputs  %3.0f   to   %3.0f Volt / %s"
  IDS_MGC_RATE_NOT_SUPPORTED = 4080,  // "One or more amplifier don't support the ..."
  // Column titles of the channel tables: 4000 "Kanal" ... 4018 "Offset" (the CAN
  // columns), 4019 "Messtakt", 4020 "Zähne", 4023 "Verst.", 4062 to 4065 the voltage and
  // physical ranges, 4103 to 4105 the incremental inputs' columns.
  IDS_COL_CHANNEL = 4000,
};

// The text of a string id in the running language ("" for an unknown id).
std::string CardsString(int id);

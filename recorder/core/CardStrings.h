// The texts the card base shows, by their string-table ids.
//
// The program's string table (the recorder's resources) is asked first, so that its
// wording wins; a program or test without the recorder's resources gets the built-in
// text of the running language, so that no message is ever shown empty.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "TextUtil.h"

// The text of a string id in the running language.
std::string CardString(int id);
// A text that a part of the program brings along for its string id (Windows-1252).
struct CardBuiltInText {
  int id;
  const char* german;
  const char* english;
};
// The program's string table first, then the text of the list in the running language
// ("" when neither has the id). Card classes with texts of their own use it.
std::string CardStringFrom(int id, std::span<const CardBuiltInText> texts);
// German or English by the running language (texts without an id).
std::string CardText(const char* german, const char* english);
// The arguments go into their marks with FillText (common/TextUtil.h).

// The string ids of the card base.
enum CardStringId : int {
  IDS_LAST_FILE_INDEX = 3093,     // "Last file index reached."
  IDS_CANT_OPEN_DATAFILE = 3094,  // "Can't open Datafile"
  IDS_DELETE_DATAFILE = 3095,     // "Existing data file, delete ?"
  IDS_REBOOT_HINT = 3096,         // "Change will be vald after reboot the pc!"
  IDS_CANT_LOAD_DRIVER = 3097,    // "Can't load driver dll."
  IDS_NO_DISK_SPACE = 3103,       // "Not enough disk space."
  IDS_DELETE_FILE_RANGE = 3156,   // "In the file name range from\n%s\nto\n%s\n..."
  IDS_CHECK_DATA_PATH = 4088,     // "Please control the path for your data files ..."
  IDS_CHANGE_FILE_NAME = 4089,    // "PLease change name of measurement file."
  IDS_DEFINE_CLOCKRATE = 4090,    // "Please define a clockrate."
  IDS_NO_STORING = 4094,          // "No storing"
  IDS_DIVIDER_MISMATCH = 4117,    // "The subclock divider doesn't match ..."
};

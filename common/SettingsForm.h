// The text settings form: one setting per line, the key, a colon and the value; a group
// opens with a line of its name and a colon ("GPS:") and closes with "End:". Readers test
// each line against the keys they know with MatchKey and skip every other line.
//
// A value never holds a control character: a CR or LF inside a value (a path set by an
// outside program, a name from a database) would split its line and inject settings.
// Values are cleaned when they are taken in and again when they are written.
#pragma once

#include <string>
#include <string_view>

#include "TextArchive.h"

// Compares line and key character by character up to and including the key's first
// colon. On a match *value (when given) points behind that colon in the line. A
// difference before the colon, or a key without a colon, gives false. Case-sensitive.
bool MatchKey(const char* line, const char* key, const char** value = nullptr);
bool MatchKey(std::string_view line, std::string_view key, std::string_view* value = nullptr);

// The text without bytes below 0x20 and without 0x7F (Windows-1252 keeps 0x80..0xFF).
std::string StripControlChars(std::string_view text);
inline bool IsEndLine(std::string_view line) { return MatchKey(line, "End:"); }

// Writing: "key:value\n" with the key given with its colon ("Mnr:").
void WriteSetting(TextArchive& ar, const char* key, std::string_view value);
void WriteSettingInt(TextArchive& ar, const char* key, int value);    // "%d"
void WriteSettingBool(TextArchive& ar, const char* key, bool value);  // 0 or 1
void WriteSettingG(TextArchive& ar, const char* key, double value);   // "%g", C locale
// A line of its own: a group name ("GPS:") or "End:"; control characters removed.
void WriteLine(TextArchive& ar, std::string_view text);
inline void WriteEnd(TextArchive& ar) { WriteLine(ar, "End:"); }

// Reading: true when the line carries the key; the value is then stored in out.
bool ReadSetting(std::string_view line, const char* key, std::string& out);   // text, cleaned
bool ReadSettingInt(std::string_view line, const char* key, int& out);        // decimal
bool ReadSettingBool(std::string_view line, const char* key, bool& out);      // decimal != 0
bool ReadSettingDouble(std::string_view line, const char* key, double& out);  // '.' decimal point

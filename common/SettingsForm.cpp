/*
 * Matches setting lines against a key and turns values into text lines and back. The writers end
 * in TextArchive::WriteString with a cleaned value, and the typed readers go through the
 * string_view form of MatchKey.
 */
#include "SettingsForm.h"

#include "TextUtil.h"

// Needs no length check: the line's closing zero differs from any key character compared with it,
// so the scan stops there.
bool MatchKey(const char* line, const char* key, const char** value) {
  for (size_t i = 0;; ++i) {
    if (key[i] == '\0' || line[i] != key[i]) return false;
    if (key[i] == ':') {
      if (value) *value = line + i + 1;
      return true;
    }
  }
}

bool MatchKey(std::string_view line, std::string_view key, std::string_view* value) {
  for (size_t i = 0; i < key.size(); ++i) {
    if (i >= line.size() || line[i] != key[i]) return false;
    if (key[i] == ':') {
      if (value) *value = line.substr(i + 1);
      return true;
    }
  }
  return false;
}

std::string StripControlChars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Without the cast a signed char would make 0x80 to 0xFF negative, and those letters would be
    // dropped as below 0x20.
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7F) out += c;
  }
  return out;
}

void WriteSetting(TextArchive& ar, const char* key, std::string_view value) {
  std::string line(key);
  line += StripControlChars(value);
  line += '\n';
  ar.WriteString(line);
}

void WriteSettingInt(TextArchive& ar, const char* key, int value) {
  WriteSetting(ar, key, FormatC("%d", value));
}

void WriteSettingBool(TextArchive& ar, const char* key, bool value) {
  WriteSetting(ar, key, value ? "1" : "0");
}

// "%g" keeps six significant digits: 1234567 is written as 1.23457e+06.
void WriteSettingG(TextArchive& ar, const char* key, double value) {
  WriteSetting(ar, key, FormatC("%g", value));
}

void WriteLine(TextArchive& ar, std::string_view text) {
  std::string line = StripControlChars(text);
  line += '\n';
  ar.WriteString(line);
}

// Leaves out untouched when the line carries another key, as do the three readers below.
bool ReadSetting(std::string_view line, const char* key, std::string& out) {
  std::string_view value;
  if (!MatchKey(line, key, &value)) return false;
  out = StripControlChars(value);
  return true;
}

bool ReadSettingInt(std::string_view line, const char* key, int& out) {
  std::string_view value;
  if (!MatchKey(line, key, &value)) return false;
  // A value without digits stores 0 and still counts as read.
  out = AtoiC(value);
  return true;
}

bool ReadSettingBool(std::string_view line, const char* key, bool& out) {
  int v = 0;
  if (!ReadSettingInt(line, key, v)) return false;
  out = v != 0;
  return true;
}

bool ReadSettingDouble(std::string_view line, const char* key, double& out) {
  std::string_view value;
  if (!MatchKey(line, key, &value)) return false;
  out = AtofC(value);
  return true;
}

/*
 * Checks the "Key:value" lines in which settings are stored: matching a key, writing and reading
 * typed values, and splitting text into lines. StringArchive stands at both ends, collecting what
 * the Write functions produce and handing lines to the Read functions. A value must never break
 * into a second line, because that line would be read as a setting of its own.
 */
#include <gtest/gtest.h>

#include "SettingsForm.h"
#include "TextArchive.h"

TEST(SettingsForm, MatchKey) {
  struct Case {
    const char* line;
    const char* key;
    bool match;
    const char* value;
  } cases[] = {
      {"StorageMode:2", "StorageMode:", true, "2"},
      {"StorageMode:2", "Storage:", false, nullptr},
      {"Mnr", "Mnr:", false, nullptr},  // line shorter than the key
      {"Mnr:", "Mnr:", true, ""},
      {"mnr:1", "Mnr:", false, nullptr},               // case counts
      {"Ein:1", "Ein", false, nullptr},                // a key without colon never matches
      {"Kanal:3 extra", "Kanal:%d", true, "3 extra"},  // only up to the first colon
      {"End:", "End:", true, ""},
      {"VonUe:0", "Von:", false, nullptr},
  };
  for (const Case& c : cases) {
    const char* v = nullptr;
    EXPECT_EQ(MatchKey(c.line, c.key, &v), c.match) << c.line << " / " << c.key;
    if (c.match) {
      EXPECT_STREQ(v, c.value);
    }
    // The string_view overload must agree with the pointer version on every row.
    std::string_view sv;
    EXPECT_EQ(MatchKey(std::string_view(c.line), std::string_view(c.key), &sv), c.match);
    if (c.match) {
      EXPECT_EQ(sv, c.value);
    }
  }
}

TEST(SettingsForm, ControlCharactersNeverSplitALine) {
  StringArchive out;
  WriteSetting(out, "Path:", "c:\\data\r\nStorageMode:9\x7f\t");
  WriteSettingInt(out, "Count:", -3);
  WriteSettingG(out, "Rate:", 0.5);
  WriteEnd(out);
  // CR, LF, 0x7F and the tab vanish, so "StorageMode:9" stays part of the path.
  EXPECT_EQ(out.Text(), "Path:c:\\dataStorageMode:9\nCount:-3\nRate:0.5\nEnd:\n");

  // The literal is split because "\x01b" would be read as a single hex escape.
  StringArchive in(
      "Path:a\x01"
      "b\r\nCount:7\nRate:2.25\nFlag:3\nEnd:\nAfter:1\n");
  std::string line, path;
  int count = 0;
  double rate = 0;
  bool flag = false;
  while (in.ReadString(line)) {
    if (IsEndLine(line)) break;
    // The || chain stops at the first reader that accepts the line.
    ReadSetting(line, "Path:", path) || ReadSettingInt(line, "Count:", count) ||
        ReadSettingDouble(line, "Rate:", rate) || ReadSettingBool(line, "Flag:", flag);
  }
  EXPECT_EQ(path, "ab");
  EXPECT_EQ(count, 7);
  EXPECT_DOUBLE_EQ(rate, 2.25);
  // "Flag:3" counts as true: the value need not be 1.
  EXPECT_TRUE(flag);
  ASSERT_TRUE(in.ReadString(line));
  // Reading stopped right behind "End:", so the following line is still available.
  EXPECT_EQ(line, "After:1");
}

TEST(SettingsForm, StringArchiveLines) {
  StringArchive in("a\r\nb\n\nc");
  std::string line;
  std::vector<std::string> got;
  while (in.ReadString(line)) got.push_back(line);
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "", "c"}));
  // With a line length, the rest of a longer line comes as the next line; the line end
  // is no character of it.
  StringArchive cut("abcdef\r\nxyz\r\n", 4);
  got.clear();
  while (cut.ReadString(line)) got.push_back(line);
  // Six characters at a length of 4 give "abcd" and "ef"; "xyz" fits whole.
  EXPECT_EQ(got, (std::vector<std::string>{"abcd", "ef", "xyz"}));
  // Windows-1252 bytes pass untouched.
  EXPECT_EQ(StripControlChars("Temp \xB0"
                              "C \xE4\x80"),
            "Temp \xB0"
            "C \xE4\x80");
}

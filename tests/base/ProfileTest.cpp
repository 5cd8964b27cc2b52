// The profile: HKCU\Software\QZ\<name> as an ini file, 8-bit text inside, UTF-8 on disk,
// written whole through a temporary file.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CodePage.h"
#include "Paths.h"
#include "Profile.h"
#include "TestWorld.h"

namespace {

// Values are written through one fw::Profile, stored with Save and read back through a second
// object, through Reload or from the raw bytes, so that memory and disk are checked separately.
// Further tests feed in hand-made files and paths that cannot be read or written, where the values
// already held must survive. Entries lists a folder to show what a save leaves there; it skips
// names that begin with a dot and gives an empty list when the folder cannot be opened.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> out;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') out.push_back(e->d_name);
    ::closedir(d);
  }
  return out;
}

TEST(Profile, NamedProfileLivesInTheConfigFolderAndRoundTrips) {
  fw::Profile p("Tolvar");
  EXPECT_EQ(p.Path(), fw::ConfigFolder() + "/Tolvar.ini");
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // Checked before use, because building a std::string from a null pointer is undefined.
  ASSERT_NE(config, nullptr) << "runs in the test world (ctest)";
  EXPECT_EQ(fw::ConfigFolder(), std::string(config) + "/QZ");

  // Texts are 8-bit (Windows-1252) in the code. Values that a plain ini line cannot hold, and every
  // 8-bit byte but NUL.
  std::string all;
  // The counter is an int since a char could never reach 256. The result holds line ends, quotes
  // and backslashes among its 255 bytes.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  struct Case {
    std::string section, key, value;
  };
  // Some literals are split after a hex escape because the escape takes in every hex digit that
  // follows: \xfc directly before "fstand" would swallow the f. An empty section stands for keys
  // outside any section.
  const std::vector<Case> cases = {
      {"", "Lang", "1"},
      {"", "Own value", "of the key itself"},
      {"Einstellungen", "Pfad",
       "C:\\Messdaten\\Pr\xfc"
       "fstand"},
      {"Einstellungen", "WPos", "10,20,300,400"},
      {"Einstellungen", "Leer", ""},
      {"Einstellungen", " padded key ", "  padded value  "},
      {"Einstellungen", "a=b", "x=y"},
      {"Einstellungen", "[not a section", ";not a comment"},
      {"Einstellungen", "quoted", "\"in quotes\""},
      {"Einstellungen", "lines", "one\ntwo\r\nthree\ttab"},
      {"Einstellungen", "bytes", all},
      {"Gr\xf6\xdf"
       "e \xe4",
       "\x80uro", "\x80\x81\x8d\x8f\x90\x9d\xff"},
      {"with]bracket", "k", "v"},
      {"HardWare\\Sub", "Card", "3"},
  };
  for (const Case& c : cases) p.WriteString(c.section, c.key, c.value);
  p.WriteInt("HardWare", "Negative", -12345);
  std::string reason;
  ASSERT_TRUE(p.Save(&reason)) << reason;

  std::string file = qztest::ReadFile(p.Path());
  EXPECT_NE(file.find("Pfad=C:\\Messdaten\\Pr\xc3\xbc"
                      "fstand\n"),
            std::string::npos)
      << "plain values stay plain and UTF-8 on disk:\n"
      << file;
  // The byte FC never occurs in UTF-8, so finding it would mean that some text was written
  // unconverted. The "bytes" case contains it too.
  EXPECT_EQ(file.find("\xfc"), std::string::npos);

  // A second object of the same name has only the saved file to take its values from.
  fw::Profile q("Tolvar");
  for (const Case& c : cases) {
    EXPECT_TRUE(q.Has(c.section, c.key)) << c.section << "/" << c.key;
    // No case has "?" as its value, so a lost key cannot pass for a stored one, not even for the
    // empty "Leer".
    EXPECT_EQ(q.GetString(c.section, c.key, "?"), c.value) << c.section << "/" << c.key;
  }
  EXPECT_EQ(q.GetInt("HardWare", "Negative"), -12345);
  EXPECT_EQ(q.GetInt("", "Lang", 7), 1);
  // Card was written under HardWare\Sub and must not appear here: a backslash in a section name
  // does not make its keys part of the parent.
  EXPECT_EQ(q.Keys("HardWare"), std::vector<std::string>{"Negative"});

  q.Remove("HardWare", "Negative");
  EXPECT_FALSE(q.Has("HardWare", "Negative"));
  // A section whose last key was removed answers like one without keys.
  EXPECT_TRUE(q.Keys("HardWare").empty());
}

TEST(Profile, IntegersAndDefaults) {
  fw::Profile p = fw::Profile::FromFile(qztest::MakeTempDir("ints") + "/x.ini");
  struct Case {
    const char* text;
    int want;
  };
  // Blanks and a sign may lead, then decimal digits count up to the first other character: "12abc"
  // gives 12 and "0x10" gives 0. Without digits, or out of range, the default 99 comes back;
  // 2147483648 is one too many and is not clamped. The lowest int is written as a subtraction
  // because 2147483648 does not fit an int literal.
  const Case cases[] = {{"42", 42},
                        {" -7 ", -7},
                        {"+5", 5},
                        {"12abc", 12},
                        {"abc", 99},
                        {"", 99},
                        {"2147483647", 2147483647},
                        {"2147483648", 99},
                        {"-2147483648", -2147483647 - 1},
                        {"0x10", 0}};
  for (const Case& c : cases) {
    p.WriteString("n", "v", c.text);
    EXPECT_EQ(p.GetInt("n", "v", 99), c.want) << "\"" << c.text << "\"";
  }
  EXPECT_EQ(p.GetInt("n", "missing", 3), 3);
  EXPECT_EQ(p.GetInt("nosection", "v", 4), 4);
  EXPECT_EQ(p.GetString("nosection", "v", "def"), "def");
  EXPECT_FALSE(p.Has("nosection", "v"));
}

TEST(Profile, ReadsHandWrittenAndOldEightBitFiles) {
  std::string dir = qztest::MakeTempDir("read");
  std::string path = dir + "/hand.ini";
  // Mixes a byte order mark, both kinds of line end, and blanks around names and values, which are
  // trimmed.
  ASSERT_TRUE(qztest::WriteFile(path,
                                "\xEF\xBB\xBF; a comment\r\n"
                                "top = level\r\n"
                                "[ Sect ]\r\n"
                                "  key =  value with spaces inside  \r\n"
                                "# another comment\r\n"
                                "no equals sign here\r\n"
                                "umlaut=\xc3\xa4\r\n"
                                "[Other]\n"
                                "k=\"unterminated\n"));
  fw::Profile p = fw::Profile::FromFile(path);
  EXPECT_EQ(p.GetString("", "top"), "level");
  EXPECT_EQ(p.GetString("Sect", "key"), "value with spaces inside");
  EXPECT_EQ(p.GetString("Sect", "umlaut"), "\xe4");
  // An opening quote without its partner is an ordinary character and stays in the value.
  EXPECT_EQ(p.GetString("Other", "k"), "\"unterminated");
  // Only key and umlaut count; the comment and the line without an equals sign make no keys.
  EXPECT_EQ(p.Keys("Sect").size(), 2u);

  // A file from an old installation holds 8-bit text already.
  ASSERT_TRUE(qztest::WriteFile(path, "[Einstellungen]\nOrt=M\xfcnchen\n"));
  ASSERT_TRUE(p.Reload());
  // FC followed by n is not valid UTF-8, so the byte must come through unchanged instead of being
  // replaced.
  EXPECT_EQ(p.GetString("Einstellungen", "Ort"), "M\xfcnchen");
}

TEST(Profile, SaveReplacesTheFileWholeAndFailsCleanly) {
  std::string dir = qztest::MakeTempDir("atomic");
  std::string path = dir + "/sub/folder/s.ini";
  fw::Profile p = fw::Profile::FromFile(path);
  p.WriteString("A", "k", "first");
  std::string reason;
  ASSERT_TRUE(p.Save(&reason)) << reason;  // creates the folders

  // A reader holding the old file keeps seeing it whole: the new one is a new file.
  int old = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(old, 0);
  struct stat before;
  ASSERT_EQ(::fstat(old, &before), 0);
  ::fchmod(old, 0640);
  p.WriteString("A", "k", "second, and longer than the first");
  ASSERT_TRUE(p.Save(&reason)) << reason;
  char buf[256] = {};
  // Reads from offset 0 through the old descriptor; the zeroed buffer keeps one byte free as the
  // terminator.
  ASSERT_GT(::pread(old, buf, sizeof buf - 1, 0), 0);
  EXPECT_STREQ(buf, "[A]\nk=first\n");
  ::close(old);
  struct stat after;
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  // The old file was still open during Save, so its inode number could not be reused for the new
  // one and a difference is certain.
  EXPECT_NE(after.st_ino, before.st_ino);
  // The mode was changed to 0640 after the first save, so the new file must have taken it from the
  // one it replaced.
  EXPECT_EQ(after.st_mode & 0777, 0640u) << "the file keeps its mode";
  EXPECT_EQ(Entries(dir + "/sub/folder"), std::vector<std::string>{"s.ini"}) << "no temporary left";

  // Cannot be written: false with the reason, the old file untouched.
  ASSERT_TRUE(qztest::WriteFile(dir + "/blocker", "a file where a folder should be"));
  // A plain file in the place of a folder stops even root, whom permission bits would not.
  fw::Profile bad = fw::Profile::FromFile(dir + "/blocker/x.ini");
  bad.WriteString("A", "k", "v");
  EXPECT_FALSE(bad.Save(&reason));
  EXPECT_NE(reason.find("blocker"), std::string::npos) << reason;
  fw::Profile again = fw::Profile::FromFile(path);
  EXPECT_EQ(again.GetString("A", "k"), "second, and longer than the first");

  // An unreadable file is reported and the values in memory stay.
  fw::Profile folderAsFile = fw::Profile::FromFile(dir);
  folderAsFile.WriteString("A", "k", "kept");
  EXPECT_FALSE(folderAsFile.Reload(&reason));
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(folderAsFile.GetString("A", "k"), "kept");
  // A default-built profile was given neither a name nor a file, so there is nowhere to save.
  EXPECT_FALSE(fw::Profile().Save(&reason));
}

TEST(Profile, NameIsOneFileInTheConfigFolder) {
  fw::Profile p("../../escape");
  EXPECT_EQ(p.Path().rfind(fw::ConfigFolder() + "/", 0), 0u) << p.Path();
  // The search starts behind the slash that ends the config folder; finding no other slash means
  // the name stayed a single path component.
  EXPECT_EQ(p.Path().find('/', fw::ConfigFolder().size() + 1), std::string::npos) << p.Path();
}

}  // namespace

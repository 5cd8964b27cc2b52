// The resource compiler as the build runs it: malformed files fail with file:line and a
// message and leave no output; a good file becomes tables with cp1252 texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

#include "TestWorld.h"

namespace {

// Runs the resource compiler at QZRC_PATH as a child process and judges it by its exit code, its
// printed text and the files it leaves. RunQzrc gathers the first two in an RcRun, and Exists
// looks for the output. The failure tests write small bad sources into a temporary directory and
// search the messages for file, line and wording. The last test compiles a real resource file and
// searches the generated C++ source and the dependency file as plain text.
struct RcRun {
  // Stays -1 when the command could not be started or did not exit normally, so neither case
  // passes for a reported error (1) or a success (0).
  int exitCode = -1;
  std::string output;
};

RcRun RunQzrc(const std::string& args) {
  RcRun r;
  // popen reads standard output only; the redirection brings the error messages into the same
  // pipe.
  std::string cmd = std::string(QZRC_PATH) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  // A line longer than 511 characters arrives in several pieces, which the appending joins again.
  char buf[512];
  while (fgets(buf, sizeof buf, p)) r.output += buf;
  // pclose waits for the child and returns a wait status, not the exit code, so the code has to be
  // extracted with the macros.
  int status = pclose(p);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

TEST(ResourceCompiler, MalformedFilesFailWithTheirLine) {
  struct Case {
    // Written to the file byte for byte. The two encoding cases differ: the omega is valid UTF-8
    // without a place in the code page, while 0xC3 followed by 0x28 is no UTF-8 at all.
    const char* text;
    int line;
    // A fragment that must occur somewhere in the output, not the whole message.
    const char* message;
  } cases[] = {
      {"dialgo 1 \"x\" 0 0 10 10\n", 1, "unknown keyword \"dialgo\""},
      {"# no end\ndialog 1 \"x\" 0 0 100 50\n  1 static \"a\" 0 0 10 10\n", 2,
       "the dialog has no \"end\""},
      {"dialog 1 \"x\" 0 0 100 50\n  1 static \"a\" 0 0 10 10\n  2 slider \"\" 0 0 10 10\nend\n", 3,
       "unknown control kind \"slider\""},
      {"dialog 1 \"x\" 0 0 100 50\n  1 static \"abc 0 0 10 10\nend\n", 2,
       "text without its closing quote"},
      {"dialog 1 \"x\" 0 0 100 50\n  1 static abc 0 0 10 10\nend\n", 2, "missing control caption"},
      {"dialog 1 \"x\" 0 0 100 50\n  IDC_NOPE edit \"\" 0 0 10 10\nend\n", 2,
       "unknown name \"IDC_NOPE\""},
      {"dialog 1 \"x\" 0 0 100 50\n  5 edit \"\" 0 0 10 10\n  5 edit \"\" 0 20 10 10\nend\n", 3,
       "control id 5 is used twice"},
      {"strings\n  10 \"a\"\n  10 \"b\"\nend\n", 3, "string 10 is defined twice"},
      {"strings\n  10 \"Ω\"\nend\n", 2, "U+03A9 is not in the Windows-1252 code page"},
      {"strings\n  10 \"\xC3\x28\"\nend\n", 2, "invalid UTF-8"},
      {"strings\n  10 \"de\" | \nend\n", 2, "missing English string after '|'"},
      {"accelerators 1\n  Ctrl+Foo 100\nend\n", 2, "unknown key \"Foo\""},
      {"accelerators 1\n  F8 100\n  F8 101\nend\n", 3, "bound twice"},
      {"dialog 1 \"x\" 0 0 100 50\n  1 edit \"\" 0 0 -5 10\nend\n", 2,
       "control width -5 is outside 0..32767"},
      {"dialog 1 \"x\" 0 0 100 50\n  1 edit \"\" 120 0 10 10\nend\n", 2, "lies outside the dialog"},
      {"dialog 1 \"x\" 0 0 100 50\n  1 list \"items\" 0 0 10 10\nend\n", 2,
       "a list has no caption"},
      {"dialog 1 \"x\" 0 0 100 50\n  1 edit \"\" 0 0 10 10 bold\nend\n", 2,
       "unknown style flag \"bold\""},
      {"menu 1\n  popup \"a\"\n    item 5 \"b\"\nend\n", 1, "the menu has no \"end\""},
      {"bitmap 170 \"missing.png\"\n", 1, "cannot find the file \"missing.png\""},
      {"dialog 1 \"x\" 0 0 100 50\n  1 edit \"\" 0 0 10 10\ndialog 2 \"y\" 0 0 10 10\nend\n", 3,
       "lacks its \"end\""},
      {"dialog 1 \"x\" 0 0 100 50\nend\ndialog 1 \"y\" 0 0 10 10\nend\n", 3,
       "dialog 1 is defined twice"},
      {"dialog 1 \"x\" 0 0 100 50\n  1 edit \"\" 0 0 10 10\n  font 8 \"Arial\"\nend\n", 3,
       "the font line must come before the controls"},
      {"include \"nowhere.h\"\n", 1, "cannot find the file \"nowhere.h\""},
  };
  std::string dir = qztest::MakeTempDir("rc");
  // Gives each case its own file names, so output from one case cannot upset the check for a
  // missing file in another.
  int n = 0;
  for (const auto& c : cases) {
    std::string in = dir + "/bad" + std::to_string(n) + ".qzr";
    std::string out = dir + "/bad" + std::to_string(n) + ".cpp";
    ++n;
    ASSERT_TRUE(qztest::WriteFile(in, c.text));
    RcRun r = RunQzrc("-o " + out + " " + in);
    EXPECT_EQ(r.exitCode, 1) << c.text;
    // For the first case this ends in "/bad0.qzr:1: error: ".
    std::string where = in + ":" + std::to_string(c.line) + ": error: ";
    EXPECT_NE(r.output.find(where), std::string::npos) << "want " << where << "\ngot " << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos)
        << "want " << c.message << "\ngot " << r.output;
    EXPECT_FALSE(Exists(out)) << "no output after errors";
  }
}

TEST(ResourceCompiler, ReportsEveryBadLineOfAFile) {
  std::string dir = qztest::MakeTempDir("rc");
  std::string in = dir + "/two.qzr";
  ASSERT_TRUE(qztest::WriteFile(in, "strings\n  1 \"a\"\n  x \"b\"\n  3 c\nend\n"));
  RcRun r = RunQzrc("-o " + dir + "/two.cpp " + in);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find(in + ":3:"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(in + ":4:"), std::string::npos) << r.output;
}

TEST(ResourceCompiler, GoodFileBecomesTablesInTheCodePage) {
  std::string dir = qztest::MakeTempDir("rc");
  std::string out = dir + "/good.cpp", dep = dir + "/good.d";
  RcRun r = RunQzrc("-o " + out + " -d " + dep + " -n tests " + std::string(TEST_RES_DIR) +
                    "/TestDialogs.qzr");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::string src = qztest::ReadFile(out);
  // "Kanäle": ä is 0xE4 in the code page; "–" (U+2013) is 0x96, "€" 0x80.
  EXPECT_NE(src.find("Kan\\344le"), std::string::npos);
  // The generated source spells these bytes as octal escapes, and the doubled backslash searches
  // for the escape's text, not for the byte: 0x96 is \226 and 0x80 is \200.
  EXPECT_NE(src.find("\\226"), std::string::npos);
  EXPECT_NE(src.find("\\200"), std::string::npos);
  // Octal 303 is 0xC3, the first byte of "ä" in UTF-8; finding it would mean that a text was
  // copied unconverted.
  EXPECT_EQ(src.find("\\303"), std::string::npos) << "no UTF-8 left";
  // The id expression must arrive as a number: 3139 + 2 = 3141.
  EXPECT_NE(src.find("{3141, "), std::string::npos) << "IDS_MEAS_TIME = IDS_NO_CHANNELS + 2";
  // Lists the included id header, so that a build can run the compiler again when an id changes.
  EXPECT_NE(qztest::ReadFile(dep).find("TestIds.h"), std::string::npos);
}

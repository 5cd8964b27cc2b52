/*
 * Checks the text helpers for numbers, lists, paths and marks, mostly through tables of input and
 * expected output. Number parsing accepts a comma or a point as the decimal separator, while
 * formatting must write a point even under a German process locale. The list and mark tests fix
 * the edge cases: empty pieces, oversized pieces, missing arguments and arguments that look like
 * marks.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "GermanLocale.h"
#include "TextUtil.h"

TEST(NumberText, ParseWithPrefixAndEitherDecimalSeparator) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"2.5k", 2500},      {"2,5k", 2500}, {"10u", 1e-5},    {"7", 7},
      {"1.5M", 1.5e6},     {"3m", 3e-3},   {"-4,25", -4.25}, {"1.234,5", 1234.5},
      {"1,234.5", 1234.5}, {",5", 0.5},    {"", 0},          {"abc", 0},
      {" 12", 12},         {"1e3", 1000},  {"2.5 k", 2500},  {"250 m", 0.25},
  };
  // When both separators occur, the last one is the decimal separator: "1.234,5" and "1,234.5" are
  // both 1234.5. A prefix may follow a blank, and text without a number gives 0.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ParseNumberWithPrefix(c.text), c.value) << c.text;
}

TEST(NumberText, FormatNumberUnitChoosesPrefixAndReadsBack) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1500, "1.5 k"}, {0.25, "250 m"},   {2e6, "2 M"},      {0, "0 u"},
      {5, "5 "},       {-1500, "-1.5 k"}, {0.0005, "500 u"}, {1100, "1100 "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatNumberUnit(c.value), c.text) << c.value;
    // The tolerance grows with the value, since a fixed one would be too strict for 2e6.
    EXPECT_NEAR(ParseNumberWithPrefix(FormatNumberUnit(c.value)), c.value,
                1e-9 * (1 + std::abs(c.value)));
  }
}

TEST(NumberText, NormalizeDecimal) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"1.234,5", "1234.5"}, {"1,234.5", "1234.5"}, {",5", ",5"},
               {"12", "12"},          {"3,75", "3.75"},      {"1.000.000", "1000.000"}};
  for (const Case& c : cases) {
    std::string t = c.in;
    NormalizeDecimal(t);
    // Only the last separator survives, as a point: "1.000.000" becomes "1000.000". A leading
    // comma, as in ",5", is left alone.
    EXPECT_EQ(t, c.out) << c.in;
  }
}

// The width counts the sign and the point but not the exponent: "-12.345" has 7, "2.50E-2" only 4.
TEST(NumberText, AnalyzeNumberText) {
  struct Case {
    const char* text;
    bool ok;
    int width, decimals, exponent;
  } cases[] = {
      {"-12.345", true, 7, 3, 0},  {"100", true, 3, 0, 0},   {"1.5e3", true, 3, 1, 3},
      {"2.50E-2", true, 4, 2, -2}, {"7.0\n", true, 3, 1, 0}, {"", true, 0, -1, 0},
      {"12a", false, 99, 99, 0},
  };
  for (const Case& c : cases) {
    // The 99s reveal which outputs are written: for "12a" width and decimals keep them, while the
    // exponent is set to 0.
    int w = 99, d = 99, e = 99;
    EXPECT_EQ(AnalyzeNumberText(c.text, &w, &d, &e), c.ok) << c.text;
    EXPECT_EQ(w, c.width) << c.text;
    EXPECT_EQ(d, c.decimals) << c.text;
    EXPECT_EQ(e, c.exponent) << c.text;
  }
}

TEST(NumberText, LabelDigitsAndValueText) {
  int d = 0, e = 0;
  ComputeLabelDigits(0, 100000, 10, &d, &e);
  EXPECT_EQ(d, 5);
  EXPECT_EQ(e, 3);
  ComputeLabelDigits(0, 50, 8, &d, &e);
  EXPECT_EQ(d, 5);
  EXPECT_EQ(e, -1);
  ComputeLabelDigits(0, 0, 8, &d, &e);  // log of 0 is taken as 0
  EXPECT_EQ(d, 6);
  EXPECT_EQ(e, -1);

  std::string out;
  FormatValueText(out, "%8.3f", 2.5f);
  // "%8.3f" alone would give "   2.500"; the padding and the trailing zeros are removed.
  EXPECT_EQ(out, "2.5");
  FormatValueText(out, "%8.3f", 3.0f);
  EXPECT_EQ(out, "3");
  FormatValueText(out, "%8.3f", 120.0f);
  // Only zeros behind the decimal point may go; the one in 120 must stay.
  EXPECT_EQ(out, "120");
  // The doubled percent signs leave "%8.2fe%3d". With exponent 3 the value 25000 is shown as
  // 25.00, followed by "e  3".
  std::string format = FormatC("%%%d.%dfe%3d", 8, 2, 3);
  FormatValueText(out, format.c_str(), 25000.0f);
  EXPECT_EQ(out, "25.00e  3");
}

TEST(NumberText, CLocaleWhateverTheProcessLocale) {
  // The object must live to the end of the test, as its destructor restores the previous locale.
  qztest::GermanLocale german;
  if (!german.Active()) GTEST_SKIP() << "no German locale can be made here";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", 1.5);
  ASSERT_STREQ(buf, "1,5") << "the process locale did not take effect";
  EXPECT_EQ(FormatC("%g", 1.5), "1.5");
  EXPECT_EQ(FormatNumberUnit(1500), "1.5 k");
  EXPECT_DOUBLE_EQ(AtofC("2.75"), 2.75);
  EXPECT_DOUBLE_EQ(ParseNumberWithPrefix("2,5k"), 2500);
  EXPECT_DOUBLE_EQ(ParseNumberWithPrefix("2.5k"), 2500);
  std::string out;
  FormatValueText(out, "%8.3f", 2.5f);
  EXPECT_EQ(out, "2.5");
}

TEST(Lists, SplitToArray) {
  std::vector<std::string> v;
  SplitToArray("a;;b;", v, ";");
  // An empty piece between separators is kept, but the separator at the end adds none.
  EXPECT_EQ(v, (std::vector<std::string>{"a", "", "b"}));
  v.clear();
  SplitToArray("x\ry\nz", v, "\r\n");
  // Each character of the separator text splits on its own; "\r\n" need not occur as a pair.
  EXPECT_EQ(v, (std::vector<std::string>{"x", "y", "z"}));
  // A piece of 8,192 characters or more is skipped; the split goes on after it.
  v.clear();
  SplitToArray(std::string(8192, 'q') + ",tail", v, ",");
  EXPECT_EQ(v, (std::vector<std::string>{"tail"}));
  v = {"kept"};
  SplitToArray("one", v, ",");
  EXPECT_EQ(v, (std::vector<std::string>{"kept", "one"}));
}

TEST(Lists, FolderPartOfStoredAndNativePaths) {
  EXPECT_EQ(GetFolderPart("c:\\data\\run01.kdt"), "c:\\data");
  EXPECT_EQ(GetFolderPart("/home/u/run01.kdt"), "/home/u");
  EXPECT_EQ(GetFolderPart("run01.kdt"), "run01.kdt");
}

TEST(Lists, AtoiClamps) {
  EXPECT_EQ(AtoiC(" -42x"), -42);
  EXPECT_EQ(AtoiC("99999999999999"), 2147483647);
  // Written as a subtraction because 2147483648 does not fit an int, so its negation would not be
  // an int constant.
  EXPECT_EQ(AtoiC("-99999999999999"), -2147483647 - 1);
  EXPECT_EQ(AtoiC("x"), 0);
}

namespace {

TEST(FillText, PutsTheArgumentsInTheirMarksAndReadsNothingElse) {
  // The recorder's texts: "%s", "%d" and "%g" marks.
  EXPECT_EQ(FillText("Teiler %d statt %s (%g)", {"4", "5", "0.5"}), "Teiler 4 statt 5 (0.5)");
  EXPECT_EQ(FillText("%s und %s", {"a"}), "a und ") << "a mark without an argument is dropped";
  EXPECT_EQ(FillText("100%% %x %n %", {"z"}), "100% %x %n %");
  // The display's texts: only "%s".
  EXPECT_EQ(FillText("Projekt:%s    Versuch:%s    Datei:%s", {"P", "T", "F"}, "s"),
            "Projekt:P    Versuch:T    Datei:F");
  // With "s" the "%d" stays as text, yet "%%" still becomes one percent sign.
  EXPECT_EQ(FillText("%s %n %x %d %% %s", {"1.00"}, "s"), "1.00 %n %x %d % ");
  EXPECT_EQ(FillText("100%", {}, "s"), "100%");
  // An argument is put in as it is, never read for marks.
  EXPECT_EQ(FillText("%s", {"%s%n"}, "s"), "%s%n");
  // Scanning the result again would replace the inserted "%s" with the second argument.
  EXPECT_EQ(FillText("%d%s", {"%s", "%d"}), "%s%d");
}

}  // namespace

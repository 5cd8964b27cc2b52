// The shell's texts and tables: layout paths derived from the recorder's configuration,
// placement values, palettes and font blocks as layout files and the profile hold them,
// the channel drag block, release-note selection, the about text, the settings location.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AboutDlg.h"
#include "ChannelDrag.h"
#include "ChildWndDataView.h"
#include "ColorCombo.h"
#include "ColorPalette.h"
#include "FontInfo.h"
#include "LayoutPath.h"
#include "NumEdit.h"
#include "Paths.h"
#include "ReleaseNotes.h"
#include "Resources.h"
#include "SkorvaApp.h"
#include "SkorvaGlobals.h"
#include "TestWorld.h"
#include "TextArchive.h"
#include "WindowPlacementText.h"

// The extension is looked for behind the last separator only, and a dot that begins the file name
// does not start one: ".tvr" is a whole name and becomes ".tvr.skv". A path that ends in a
// separator, or an empty one, has no file name and gives no layout path.
TEST(LayoutPath, ReplacesTheExtensionOfTheFileNameOnly) {
  struct Case {
    const char* config;
    const char* layout;  // null: no layout path
  } cases[] = {
      {"C:\\Data\\run.tvr", "C:\\Data\\run.skv"},
      // A dot in a folder is no extension (cutting at the path's last '.' gave "C:\Data\v1.skv").
      {"C:\\Data\\v1.2\\run", "C:\\Data\\v1.2\\run.skv"},
      {"/home/u/x.y/conf.tvr", "/home/u/x.y/conf.skv"},
      {"/home/u/x.y/conf", "/home/u/x.y/conf.skv"},
      {"run.tvr", "run.skv"},
      {"a.b.tvr", "a.b.skv"},
      {"C:\\Data\\.tvr", "C:\\Data\\.tvr.skv"},
      {"C:\\Data\\Backup_1.tvr", "C:\\Data\\Backup_1.skv"},
      {"layout.skv", "layout.skv"},
      {"C:\\Data\\", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    std::string out = "unchanged";
    EXPECT_EQ(DeriveLayoutPath(c.config, &out), c.layout != nullptr) << c.config;
    if (c.layout) {
      EXPECT_EQ(out, c.layout) << c.config;
      EXPECT_EQ(out.substr(out.size() - 4), ".skv");
    }
  }
}

TEST(LayoutPath, BackupNamesProjectPartsAndTheDataFilePane) {
  // The name is compared without regard to case and in the file name alone: "C:\Backup\run.skv"
  // has it in a folder and is no backup.
  EXPECT_TRUE(IsBackupName("C:\\Data\\Backup_1.skv"));
  EXPECT_TRUE(IsBackupName("bAcKuP.skv"));
  EXPECT_FALSE(IsBackupName("C:\\Backup\\run.skv"));
  EXPECT_FALSE(IsBackupName("Back.skv"));

  std::string p, t, f;
  // The parts are the last two folders and the file name, with either kind of separator. A drive
  // is no folder, so "C:\run.skv" leaves project and test empty.
  SplitProjectPath("C:\\Proj\\Test7\\run.skv", &p, &t, &f);
  EXPECT_EQ(p + "|" + t + "|" + f, "Proj|Test7|run.skv");
  SplitProjectPath("/home/u/Proj/Test7/run.skv", &p, &t, &f);
  EXPECT_EQ(p + "|" + t + "|" + f, "Proj|Test7|run.skv");
  SplitProjectPath("C:\\run.skv", &p, &t, &f);
  EXPECT_EQ(p + "|" + t + "|" + f, "||run.skv");
  SplitProjectPath("run.skv", &p, &t, &f);
  EXPECT_EQ(p + "|" + t + "|" + f, "||run.skv");

  // Forty characters lose their first ten and get "..." in front, 33 in all. The remaining thirty
  // come back unchanged, so the limit lies somewhere from 30 to 39.
  const std::string forty = "C:\\Messungen\\Projekt\\Versuch_0001.kdt_xy";
  ASSERT_EQ(forty.size(), 40u);
  EXPECT_EQ(ShortenDataFileText(forty), "..." + forty.substr(10));
  EXPECT_EQ(ShortenDataFileText(forty.substr(10)), forty.substr(10));
}

// The text holds left, top, right and bottom, then a minimized and a maximized number. Minimized
// decides showCmd when both are 1; the maximized number then lives on in WPF_RESTORETOMAXIMIZED,
// so that restoring the window can bring it back maximized. Blanks and commas both separate.
TEST(WindowPlacement, WrittenAndReadWithTheirFlags) {
  fw::WindowPlacement wp;
  struct Case {
    const char* text;
    int show;
    unsigned flags;
  } cases[] = {
      {"10 20 300 400 0 0", fw::SW_SHOWNORMAL, fw::WPF_SETMINPOSITION},
      {"10 20 300 400 0 1", fw::SW_SHOWMAXIMIZED, fw::WPF_RESTORETOMAXIMIZED},
      {"10 20 300 400 1 1", fw::SW_SHOWMINNOACTIVE, fw::WPF_RESTORETOMAXIMIZED},
      {"10 20 300 400 1 0", fw::SW_SHOWMINNOACTIVE, fw::WPF_SETMINPOSITION},
      {"-10,-20,300,400,0,0", fw::SW_SHOWNORMAL, fw::WPF_SETMINPOSITION},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(ParseWindowPlacement(c.text, &wp)) << c.text;
    EXPECT_EQ(wp.showCmd, c.show) << c.text;
    EXPECT_EQ(wp.flags, c.flags) << c.text;
    EXPECT_EQ(wp.rcNormalPosition.right, 300);
  }
  // What is written is read back alike.
  ASSERT_TRUE(ParseWindowPlacement("10 20 300 400 1 1", &wp));
  // Both trailing numbers must survive: the first 1 stands for the minimized state, the second for
  // the flag that was kept beside it.
  EXPECT_EQ(FormatWindowPlacement(wp), "10 20 300 400 1 1");
  // Only showCmd and the rectangle are set here, and the maximized state is still written as "0
  // 1".
  fw::WindowPlacement max;
  max.showCmd = fw::SW_SHOWMAXIMIZED;
  max.rcNormalPosition = fw::Rect(1, 2, 3, 4);
  EXPECT_EQ(FormatWindowPlacement(max), "1 2 3 4 0 1");
}

TEST(WindowPlacement, DamagedValuesAreClampedOrLeaveTheWindowAlone) {
  fw::WindowPlacement wp;
  // A known rectangle is put in first, so that a refused text which had already stored some of its
  // numbers would show up in right, which must stay 2.
  wp.rcNormalPosition = fw::Rect(1, 1, 2, 2);
  // Besides missing numbers and letters, reversed edges are refused: left 300 with right 10, and
  // top 400 with bottom 20.
  for (const char* bad : {"", "10 20 300", "10 20 300 400 0", "a b c d e f", "300 20 10 400 0 0",
                          "10 400 300 20 0 0", "10 20 300 400 x 0"}) {
    EXPECT_FALSE(ParseWindowPlacement(bad, &wp)) << bad;
    EXPECT_EQ(wp.rcNormalPosition.right, 2) << bad;
  }
  // Edges are held to the signed 16-bit range. Both large numbers also exceed 32 bits, so they
  // must be clamped without wrapping round on the way.
  ASSERT_TRUE(ParseWindowPlacement("-99999999999 0 99999999999 50 0 0", &wp));
  EXPECT_EQ(wp.rcNormalPosition.left, -32768);
  EXPECT_EQ(wp.rcNormalPosition.right, 32767);
}

TEST(ColorPalette, DefaultsAndIndicesOutsideTheTable) {
  CColorPalette p;
  EXPECT_EQ(p.GetColor(1), fw::RGB(255, 0, 0));
  EXPECT_EQ(p.GetColor(13), fw::RGB(127, 0, 127));
  EXPECT_EQ(p.GetWindowBackColor(), fw::RGB(127, 0, 127));
  EXPECT_EQ(p.GetDiagBackColor(), fw::RGB(0, 127, 127));
  EXPECT_EQ(p.GetGridColor(), fw::RGB(127, 127, 127));
  EXPECT_EQ(p.GetLabelColor(), fw::RGB(0, 0, 127));
  // Reading treats a negative index as entry 0, while an index above the table's last entry, 15,
  // is handed back as the colour itself.
  EXPECT_EQ(p.GetColor(-5), p.GetColor(0));
  EXPECT_EQ(p.GetColor(20), 20u) << "an index above 15 is a colour value";
  // The grid colour is entry 15 of the same table, not a separate value, so setting it by name
  // changes what the index returns.
  p.SetGridColor(fw::RGB(1, 2, 3));
  EXPECT_EQ(p.GetColor(15), fw::RGB(1, 2, 3));
  p.SetColor(16, 7);  // ignored
  // Writing does not follow the reading rule: if -1 were taken as entry 0 here, the check below
  // would find 7 instead of 0.
  p.SetColor(-1, 7);
  EXPECT_EQ(p.GetColor(0), 0u);
}

TEST(ColorPalette, ProfileTextRoundTripAndDamagedValues) {
  CColorPalette p;
  const std::string line =
      "8388608,4129020,48636,16579584,12402495,8273853,16515261,16515072,0,0,0,0,0,16777215,"
      "15790320,12632256";
  EXPECT_EQ(p.ReadProfileText(line), 16);
  EXPECT_EQ(p.GetColor(0), 8388608u);
  EXPECT_EQ(p.GetColor(15), 12632256u);
  // Writing puts a comma after the last value too. The reader must not count an empty seventeenth
  // value there, which the round trip through q checks.
  EXPECT_EQ(p.FormatProfileText(), line + ",");
  CColorPalette q;
  EXPECT_EQ(q.ReadProfileText(p.FormatProfileText()), 16);
  EXPECT_EQ(q, p);

  // The combination default lists eight; the rest stays as it was.
  CColorPalette k;
  // All sixteen entries get known colours first. The short list then changes entry 0 from 8388608
  // to 8257536, while entry 13, beyond its eight values, keeps 16777215.
  k.ReadProfileText(line);
  EXPECT_EQ(k.ReadProfileText("8257536,4129020,48636,16579584,12402495,8273853,16515261,16515072"),
            8);
  EXPECT_EQ(k.GetColor(0), 8257536u);
  EXPECT_EQ(k.GetColor(13), 16777215u);

  // A damaged value ends the reading; what follows keeps its colour.
  CColorPalette d;
  EXPECT_EQ(d.ReadProfileText("1,2,x,4"), 2);
  EXPECT_EQ(d.GetColor(2), CColorPalette().GetColor(2));
  EXPECT_EQ(d.ReadProfileText("1,99999999999999,3"), 1);
  // 16777215 is the largest 24-bit colour; one more is damaged, and as it is the first value,
  // nothing is read.
  EXPECT_EQ(d.ReadProfileText("16777216"), 0);
}

TEST(FontInfo, BlockRoundTripAndClampedValues) {
  fw::LogFont lf;
  lf.lfHeight = -13;
  lf.lfWeight = 700;
  lf.lfItalic = 1;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Courier New");
  CFontInfo font(lf);
  StringArchive out;
  font.StoreLoad(out, true);
  // rfind with position 0 matches only at the very start, so this checks that the block begins
  // with these lines.
  EXPECT_EQ(out.Text().rfind("Font:\nHeight:-13\nWidth:0\n", 0), 0u);
  EXPECT_NE(out.Text().find("FaceName:Courier New\nEnd:\n"), std::string::npos);

  StringArchive in(out.Text() + "Next:1\n");
  std::string first;
  // The caller reads the "Font:" line itself to recognise the block; StoreLoad then goes on from
  // the line after it. The damaged block below therefore starts at "Height:".
  ASSERT_TRUE(in.ReadString(first));
  EXPECT_TRUE(CFontInfo::IsFontBlock(first));
  CFontInfo back;
  back.StoreLoad(in, false);
  EXPECT_EQ(back.GetLogFont(), lf);
  std::string next;
  ASSERT_TRUE(in.ReadString(next));
  EXPECT_EQ(next, "Next:1") << "the reader stops at its End:";

  // Values no font can have are held to what it can; a long face name is cut to its field.
  StringArchive damaged(
      "Height:-99999\nWidth:123456789012\nWeight:5000\nItalic:300\nCharSet:-4\nEscapement:99999\n"
      "FaceName:" +
      std::string(50, 'A') + "\nQuality:x\n");
  CFontInfo clamped;
  clamped.StoreLoad(damaged, false);  // no End: the rest of the file
  // Each number is held to its own range: height -99999 becomes -2000, weight 5000 becomes 1000,
  // and italic 300 becomes 255, the most a byte holds. The width does not even fit 32 bits and
  // still ends at 2000. Text that is no number counts as 0, and 31 letters leave room for the
  // closing zero of the face name.
  const fw::LogFont& c = clamped.GetLogFont();
  EXPECT_EQ(c.lfHeight, -2000);
  EXPECT_EQ(c.lfWidth, 2000);
  EXPECT_EQ(c.lfWeight, 1000);
  EXPECT_EQ(c.lfItalic, 255);
  EXPECT_EQ(c.lfCharSet, 0);
  EXPECT_EQ(c.lfEscapement, 3600);
  EXPECT_EQ(c.lfQuality, 0);
  EXPECT_EQ(std::string(c.lfFaceName), std::string(31, 'A'));
}

TEST(KanalDrag, BlocksAreCheckedAgainstTheirSizeAndTheList) {
  std::vector<int> idx;
  // The second argument is the length of the channel list, so with 4 the index 3 is the last one
  // allowed. The order of the indices is kept.
  EXPECT_TRUE(UnpackKanalDrag(PackKanalDrag({0, 3, 2}), 4, &idx));
  EXPECT_EQ(idx, (std::vector<int>{0, 3, 2}));
  // A block padded to the full 2,000 bytes, as the channel table may allocate it.
  std::string padded = PackKanalDrag({1});
  // The padding is not zero: read as an index it would lie far beyond the list, so the block
  // passes only if the reader stops at its count.
  padded.resize(2000, '\x55');
  EXPECT_TRUE(UnpackKanalDrag(padded, 2, &idx));

  // Builds a block with any count and size; bytes must be at least 4 to hold the count. The rest
  // is zero, a valid index, so a refusal comes from the count or the size. For example, count 3
  // needs 4 + 3 * 4 = 16 bytes but gets 12, while count 500 matches its 2004 bytes and only breaks
  // the 2000-byte limit.
  auto withCount = [](std::int32_t n, std::size_t bytes) {
    std::string b(bytes, '\0');
    std::memcpy(b.data(), &n, 4);
    return b;
  };
  const struct {
    std::string block;
    const char* why;
  } refused[] = {
      {"", "empty"},
      {"abc", "shorter than the count"},
      {withCount(0, 4), "no index"},
      {withCount(500, 2004), "more than a block holds"},
      {withCount(-1, 8), "negative count"},
      {withCount(3, 12), "count beyond the bytes"},
      {PackKanalDrag({4}), "index beyond the list"},
      {PackKanalDrag({-1}), "negative index"},
      {PackKanalDrag({0, 1, 7}), "one bad index among good ones"},
      {withCount(1, 2001), "larger than a block"},
  };
  for (const auto& r : refused) {
    // An old entry is left in the list to show that a refusal empties it, also when good indices
    // came before the bad one.
    idx = {9};
    EXPECT_FALSE(UnpackKanalDrag(r.block, 4, &idx)) << r.why;
    EXPECT_TRUE(idx.empty()) << r.why;
  }
  // At most 499 indices fit a block.
  std::vector<int> many(600, 0);
  // Packing drops what does not fit: 4 + 499 * 4 = 2000 bytes. All indices are 0, so a list of one
  // channel is enough.
  EXPECT_TRUE(UnpackKanalDrag(PackKanalDrag(many), 1, &idx));
  EXPECT_EQ(idx.size(), 499u);
}

TEST(ReleaseNotes, WhatTheVersionCommandShows) {
  const std::string notes =
      "Skorva\r\n\r\n- Version 1.94\r\n  neu\r\n- Version 1.92\r\n  besser\r\n- Version 1.90\r\n  "
      "alt\r\n"
      "- Version 1.88\r\n  älter\r\n";
  std::string text, caption;
  // The text runs up to the header of the stored version: 1.94 and 1.92 are newer than 1.90 and
  // stay, 1.90 and 1.88 are cut off. The heading lines in front are kept.
  ASSERT_TRUE(SelectReleaseNotes(notes, "1.90", "1.94", &text, &caption));
  EXPECT_EQ(text, "Skorva\r\n\r\n- Version 1.94\r\n  neu\r\n- Version 1.92\r\n  besser\r\n");
  EXPECT_EQ(caption, "\xC4nderung seit Version 1.90");

  // With the stored version equal to the running one there is nothing new to pick out, so the
  // whole text is shown without a caption.
  ASSERT_TRUE(SelectReleaseNotes(notes, "1.94", "1.94", &text, &caption));
  EXPECT_EQ(text, notes);
  EXPECT_EQ(caption, "");
  EXPECT_FALSE(SelectReleaseNotes(notes, "0.00", "1.94", &text, &caption)) << "first start";
  EXPECT_FALSE(SelectReleaseNotes(notes, "kaputt", "1.94", &text, &caption));
  // A stored version newer than every header: the lines above the first header.
  ASSERT_TRUE(SelectReleaseNotes(notes, "2.00", "1.94", &text, &caption));
  EXPECT_EQ(text, "Skorva\r\n\r\n");

  // A line of 8,192 characters or more is left out; bare line feeds are removed.
  const std::string longLine(9000, 'x');
  // Equal versions again select the whole text. Carriage returns part the lines: the line feed
  // after "a" goes, the 9000 characters are left out, and "a" and "b" each end in "\r\n", although
  // "b" had no line end.
  ASSERT_TRUE(SelectReleaseNotes("a\n\r" + longLine + "\rb", "1", "1", &text, &caption));
  EXPECT_EQ(text, "a\r\nb\r\n");

  // The program's own notes, in the code page, with a version header.
  const std::string de = LoadSkorvaReleaseNotes(false);
  EXPECT_NE(de.find("- Version 1.00\r\n"), std::string::npos);
  EXPECT_NE(de.find("f\xFCr Linux"), std::string::npos);
  EXPECT_NE(LoadSkorvaReleaseNotes(true).find("First version"), std::string::npos);
}

TEST(AboutText, FromTheInfoFileOrTheStringTable) {
  const std::string dir = qztest::MakeTempDir("about");
  // The new folder has no SkorvaInfo.txt yet, so the text comes from the string table. Files
  // written further down change the source for the later calls.
  EXPECT_EQ(CAboutDlg::MakeText(dir, "1.00"), FillText(fw::LoadString(3085), {"1.00"}, "s"));
  EXPECT_NE(CAboutDlg::MakeText(dir, "1.00").find("Version 1.00"), std::string::npos);
  // The file's text is no format: only its first %s is the version.
  ASSERT_TRUE(qztest::WriteFile(fw::JoinPath(dir, "SkorvaInfo.txt"), "Skorva %s %n %s%x"));
  // The second %s disappears, while %n and %x stay as plain characters. Handing the text to a
  // printf function would read arguments that do not exist.
  EXPECT_EQ(CAboutDlg::MakeText(dir, "1.00"), "Skorva 1.00 %n %x");
  ASSERT_TRUE(qztest::WriteFile(fw::JoinPath(dir, "SkorvaInfo.txt"), std::string(5000, 'y')));
  EXPECT_EQ(CAboutDlg::MakeText(dir, "1.00").size(), 1000u);
}

TEST(SettingsLocation, TheIniFileOnDriveD) {
  // Only a program folder on drive D gets an ini file beside it; the drive letter may be small.
  // Other folders give an empty path.
  const std::string d = fw::NativePath("D:");
  EXPECT_EQ(CSkorvaApp::ProfileFileFor(d + "/Skorva"), d + "/Skorva/Skorva.ini");
  EXPECT_EQ(CSkorvaApp::ProfileFileFor(fw::NativePath("d:\\Programme\\QZ")),
            d + "/Programme/QZ/Skorva.ini");
  EXPECT_EQ(CSkorvaApp::ProfileFileFor(d), d + "/Skorva.ini");
  // The drive's path must be followed by a separator or the end of the text; here an "r" follows,
  // so the matching beginning does not count.
  EXPECT_EQ(CSkorvaApp::ProfileFileFor(d + "rive/Skorva"), "")
      << "a folder whose name only starts like it";
  EXPECT_EQ(CSkorvaApp::ProfileFileFor(fw::NativePath("C:\\Skorva")), "");
  EXPECT_EQ(CSkorvaApp::ProfileFileFor(fw::ProgramFolder()), "");
}

TEST(SmallControls, NumberFilterAndComboTextColour) {
  struct Case {
    const char* text;
    const char* accepted;
    const char* refused;
  } cases[] = {
      {"", "0123456789-\b", ".eE+a"},
      {"-", "0\b", "-.eE"},
      {"1", "9.eE\b", "-+"},
      {"1.5e", "-3\b", ".e"},
      {"1.5e-", "3", "-.e"},
      {"1.5", "7eE", ".-"},
      {"12", "3.eE", "-"},
  };
  // Each key is judged as if added at the end of the text. A minus fits only at the start or right
  // after the exponent letter, and a point only after a digit and once, so "1.5" refuses a second
  // one and "1.5e" refuses any. The backspace character must pass as well.
  for (const auto& c : cases) {
    for (const char* p = c.accepted; *p; ++p)
      EXPECT_TRUE(CNumEdit::Accepts(c.text, static_cast<unsigned char>(*p)))
          << c.text << " + " << *p;
    for (const char* p = c.refused; *p; ++p)
      EXPECT_FALSE(CNumEdit::Accepts(c.text, static_cast<unsigned char>(*p)))
          << c.text << " + " << *p;
  }
  EXPECT_FALSE(CNumEdit::Accepts("1", 0x16)) << "the paste key";
  EXPECT_FALSE(CNumEdit::Accepts("1", 0x03)) << "the copy key";

  EXPECT_EQ(CColorCombo::TextColorOn(fw::RGB(0, 0, 255)), fw::RGB(255, 255, 255))
      << "blue: mean 85";
  EXPECT_EQ(CColorCombo::TextColorOn(fw::RGB(255, 255, 255)), fw::RGB(0, 0, 0));
  // The mean of red, green and blue decides: up to 128 the text is white, from 129 on it is black.
  // Pure blue gives 255 / 3 = 85.
  EXPECT_EQ(CColorCombo::TextColorOn(fw::RGB(128, 128, 128)), fw::RGB(255, 255, 255)) << "mean 128";
  EXPECT_EQ(CColorCombo::TextColorOn(fw::RGB(129, 129, 129)), fw::RGB(0, 0, 0));
}

TEST(HitTest, TheInnermostOfNestedDiagrams) {
  // Rectangle 1 lies in 0 and 3 lies in 1. Rectangle 2 shares three edges with 0 and still counts
  // as lying inside it.
  const std::vector<fw::Rect> rects = {fw::Rect(0, 0, 400, 300), fw::Rect(50, 50, 150, 150),
                                       fw::Rect(200, 0, 400, 300), fw::Rect(60, 60, 100, 100)};
  EXPECT_EQ(HitTestRects(rects, fw::Point(10, 10)), 0);
  EXPECT_EQ(HitTestRects(rects, fw::Point(120, 120)), 1);
  EXPECT_EQ(HitTestRects(rects, fw::Point(70, 70)), 3) << "inside 1 inside 0";
  EXPECT_EQ(HitTestRects(rects, fw::Point(250, 10)), 2) << "a later one lying inside the first";
  // The right and bottom edges, normally outside a rectangle, are hits here. The corner belongs to
  // 0 and 2, and the inner one wins; x = 402 is too far out.
  EXPECT_EQ(HitTestRects(rects, fw::Point(400, 300)), 2) << "one pixel beyond the border counts";
  EXPECT_EQ(HitTestRects(rects, fw::Point(402, 10)), -1);
  EXPECT_EQ(HitTestRects({fw::Rect(0, 0, 10, 10), fw::Rect(0, 0, 10, 10)}, fw::Point(5, 5)), 1)
      << "equal: the later";
  // A later hit replaces the earlier one only if its rectangle lies wholly inside it. The second
  // reaches to 200, beyond 100, so index 0 stays.
  EXPECT_EQ(HitTestRects({fw::Rect(0, 0, 100, 100), fw::Rect(50, 50, 200, 200)}, fw::Point(60, 60)),
            0)
      << "overlapping but not inside: the first stays";
  EXPECT_EQ(HitTestRects({}, fw::Point(0, 0)), -1);
}

// Documents, views and the application: text archives, a document type with two views
// that opens, edits, saves and re-opens a file, the questions and errors on the way, the
// recent-file list across a restart, the language and the command line.
#include <gtest/gtest.h>

#include <QMenu>
#include <cstdio>
#include <filesystem>

#include "App.h"
#include "Archive.h"
#include "CommandIds.h"
#include "MdiFrame.h"
#include "Paths.h"
#include "Profile.h"
#include "TestWorld.h"
#include "NotesIds.h"
#include "DocViewFixture.h"

using namespace fw;
using docviewtest::NotesRun;
using docviewtest::Settle;

namespace {

// The bytes of a notes file: {"a"} gives "Notes:1", "Line:a", "Marked:0" and "End:", each closed
// by CR LF. Tests use it both as input and as the expected result of a save, so it has to match
// the program's writer byte for byte.
std::string NotesFile(const std::vector<std::string>& lines) {
  std::string s = "Notes:1\r\n";
  for (const auto& l : lines) s += "Line:" + l + "\r\n";
  return s + "Marked:0\r\nEnd:\r\n";
}

int ChildCount(NotesRun& run) { return static_cast<int>(run.frame().GetChildren().size()); }

}  // namespace

TEST(Archive, LinesInTheCodePageWithCrLfOnDisk) {
  std::string dir = qztest::MakeTempDir("archive");
  std::string path = dir + "/a.txt";
  {
    Archive ar(Archive::store, path);
    ar.WriteString("Name:\xD6l\n");  // cp1252 "Öl"
    ar.WriteString("Two\r\n");       // a CR LF already there stays one
    // A last line without a line end stays that way; the archive adds none.
    ar.WriteString("no end");
    ASSERT_TRUE(ar.Commit());
  }
  EXPECT_EQ(qztest::ReadFile(path), "Name:\xD6l\r\nTwo\r\nno end");

  // Reading takes the line ends off, and the unterminated last line still arrives as a line before
  // ReadString gives false.
  Archive in(Archive::load, path);
  ASSERT_TRUE(in.Open());
  std::string line;
  std::vector<std::string> got;
  while (in.ReadString(line)) got.push_back(line);
  EXPECT_EQ(got, (std::vector<std::string>{"Name:\xD6l", "Two", "no end"}));

  // Files with bare line feeds read the same; a bounded read splits long lines.
  ASSERT_TRUE(qztest::WriteFile(path, "abcdefghij\nx\n"));
  // With a limit of 4 the ten letters come as 4 + 4 + 2. The line feed ends the third piece, so
  // "x" starts afresh instead of filling it up.
  Archive split(Archive::load, path);
  ASSERT_TRUE(split.Open());
  got.clear();
  while (split.ReadString(line, 4)) got.push_back(line);
  EXPECT_EQ(got, (std::vector<std::string>{"abcd", "efgh", "ij", "x"}));

  std::string reason;
  Archive missing(Archive::load, dir + "/none.txt");
  EXPECT_FALSE(missing.Open(&reason));
  EXPECT_NE(reason.find("cannot open"), std::string::npos) << reason;
  // A folder exists but is no file to read, so Open has to fail here too.
  Archive folder(Archive::load, dir);
  EXPECT_FALSE(folder.Open(&reason));
}

TEST(Archive, AFailedSaveLeavesTheOldFile) {
  std::string dir = qztest::MakeTempDir("archive-fail");
  std::string path = dir + "/doc.txt";
  ASSERT_TRUE(qztest::WriteFile(path, "old contents\r\n"));
  {
    Archive ar(Archive::store, path);
    ar.WriteString("new contents\n");
    // An error set by the writer makes Commit fail and comes back as its reason, although the text
    // itself was written without trouble.
    ar.SetError("the writer found a fault");
    std::string reason;
    EXPECT_FALSE(ar.Commit(&reason));
    EXPECT_EQ(reason, "the writer found a fault");
  }
  EXPECT_EQ(qztest::ReadFile(path), "old contents\r\n");
  // A folder in the way: nothing replaced, no temporary file left behind.
  std::filesystem::create_directory(dir + "/sub");
  Archive onFolder(Archive::store, dir + "/sub");
  onFolder.WriteString("x\n");
  EXPECT_FALSE(onFolder.Commit());
  // Only doc.txt may be counted: "sub" is a directory, and a temporary file left by either failed
  // Commit would make it 2.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);
}

TEST(DocView, OpenEditSaveAndReopenWithTwoViews) {
  // Declared before the run and so destroyed after it: the destructor of NotesRun still closes
  // documents, and the recorder has to be there for that.
  docviewtest::Hooks hooks;
  std::string dir = qztest::MakeTempDir("docview");
  std::string path = dir + "/notes.qzn";
  ASSERT_TRUE(qztest::WriteFile(path, NotesFile({"Drehzahl", "\xD6ldruck"})));
  // The default language is 0, German, which is why the frame title below begins with "Notizen".
  NotesRun run;
  ASSERT_TRUE(run.ok);

  Document* opened = run.app().OpenDocumentFile(path);
  ASSERT_NE(opened, nullptr);
  Settle();
  auto* doc = run.Doc();
  ASSERT_EQ(doc, opened);
  EXPECT_EQ(doc->lines, (std::vector<std::string>{"Drehzahl", "\xD6ldruck"}));
  EXPECT_EQ(doc->GetTitle(), "notes.qzn");
  EXPECT_EQ(doc->GetPathName(), path);
  EXPECT_FALSE(doc->IsModified());
  // Two views, each in its own child frame (the second from the second template).
  ASSERT_EQ(doc->GetViews().size(), 2u);
  EXPECT_EQ(doc->GetFrames().size(), 2u);
  EXPECT_EQ(ChildCount(run), 2);
  auto* form = run.Form();
  auto* table = run.Table();
  ASSERT_TRUE(form && table);
  EXPECT_EQ(form->GetDlgItemText(IDC_COUNT), "2");
  EXPECT_EQ(run.frame().GetWindowText(), "Notizen - notes.qzn");

  // An edit in the form reaches the document, which tells the table (not the form).
  int formUpdates = form->updates, tableUpdates = table->updates;
  form->SetDlgItemText(IDC_LINE, "Spannung 13,8 V");
  // SendCommand has done its work when it returns, so the results are checked without Settle; the
  // commands sent with PostMessage further down need it.
  form->SendCommand(IDC_ADD, BN_CLICKED);
  EXPECT_EQ(doc->lines.size(), 3u);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(table->updates, tableUpdates + 1);
  EXPECT_EQ(table->lastHint, notes::kHintLines);
  EXPECT_EQ(form->updates, formUpdates);
  EXPECT_EQ(form->GetDlgItemText(IDC_COUNT), "3");
  // Only a growing count is asked for, since the number of repaints is not fixed.
  int draws = table->draws;
  table->UpdateWindow();
  EXPECT_GT(table->draws, draws);

  // Saving through the menu command: the form hands over what is typed (hint 1) first.
  form->SetDlgItemText(IDC_LINE, "Vierte");
  run.frame().PostMessage(WM_COMMAND, ID_FILE_SAVE, 0);
  Settle();
  EXPECT_FALSE(doc->IsModified());
  // "Vierte" was typed but never added with the button; it is in the file only because the save
  // fetched it from the form.
  EXPECT_EQ(qztest::ReadFile(path),
            NotesFile({"Drehzahl", "\xD6ldruck", "Spannung 13,8 V", "Vierte"}));
  EXPECT_EQ(hooks.MessageBoxCount(), 0u);

  // Closed and opened again: the same lines.
  run.frame().PostMessage(WM_COMMAND, ID_FILE_CLOSE, 0);
  Settle();
  EXPECT_EQ(run.app().GetOpenDocumentCount(), 0);
  EXPECT_EQ(ChildCount(run), 0);
  ASSERT_NE(run.app().OpenDocumentFile(path), nullptr);
  Settle();
  ASSERT_NE(run.Doc(), nullptr);
  EXPECT_EQ(run.Doc()->lines.size(), 4u);
  // Opening it once more brings the open one forward instead of a second copy.
  EXPECT_EQ(run.app().OpenDocumentFile(path), run.Doc());
  EXPECT_EQ(run.app().GetOpenDocumentCount(), 1);
}

TEST(DocView, AFileThatCannotBeReadIsRefusedAndNothingStaysOpen) {
  docviewtest::Hooks hooks;
  std::string dir = qztest::MakeTempDir("damaged");
  struct Case {
    const char* name;
    // Empty: the file is not written at all, which makes the "missing" case.
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"garbage.qzn", "PNG\x89\x01\x02\r\n", "not a notes file"},
      {"cut.qzn", "Notes:1\r\nLine:a\r\n", "ends before its last line"},
      {"missing.qzn", "", "cannot open"},
  };
  // One run serves all the cases, so a refused file must also leave the program fit for the next
  // open.
  NotesRun run;
  ASSERT_TRUE(run.ok);
  for (const Case& c : cases) {
    std::string path = dir + "/" + c.name;
    if (!c.bytes.empty()) {
      ASSERT_TRUE(qztest::WriteFile(path, c.bytes));
    }
    // Drops the boxes of the case before, so that the count of 1 below belongs to this file alone.
    hooks.Clear();
    EXPECT_EQ(run.app().OpenDocumentFile(path), nullptr) << c.name;
    Settle();
    ASSERT_EQ(hooks.MessageBoxCount(), 1u) << c.name;
    EXPECT_NE(hooks.LastText().find(c.reason), std::string::npos) << hooks.LastText();
    EXPECT_NE(hooks.LastText().find(c.name), std::string::npos) << hooks.LastText();
    EXPECT_EQ(run.app().GetOpenDocumentCount(), 0) << c.name;
    EXPECT_EQ(ChildCount(run), 0) << c.name;
  }
}

TEST(DocView, SaveAsAsksBeforeOverwritingAndAFailedSaveKeepsTheFile) {
  docviewtest::Hooks hooks;
  std::string dir = qztest::MakeTempDir("saveas");
  std::string path = dir + "/x.qzn";
  ASSERT_TRUE(qztest::WriteFile(path, "keep\r\n"));
  NotesRun run;
  ASSERT_TRUE(run.ok);
  run.app().OnFileNew();
  Settle();
  auto* doc = run.Doc();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetTitle(), "Notiz1");  // the document name of the template and its count
  doc->AddLine("eins", nullptr);

  // The answers are laid ready before the command is posted, because both dialogs run inside
  // Settle. The No to the overwrite question must leave the file untouched and the document
  // without a path.
  hooks.ChooseFiles({path});
  hooks.AnswerNext(IDNO);
  run.frame().PostMessage(WM_COMMAND, ID_FILE_SAVE_AS, 0);
  Settle();
  ASSERT_EQ(hooks.FileDialogs().size(), 1u);
  EXPECT_FALSE(hooks.FileDialogs()[0].open);
  EXPECT_EQ(hooks.FileDialogs()[0].filter, "Notizdateien (*.qzn)|*.qzn||");
  ASSERT_EQ(hooks.MessageBoxCount(), 1u);
  EXPECT_NE(hooks.LastText().find("x.qzn"), std::string::npos);
  EXPECT_EQ(qztest::ReadFile(path), "keep\r\n");
  EXPECT_TRUE(doc->GetPathName().empty());

  // The same choice again, now with Yes: the old contents are replaced as a whole, and only now
  // does the document take over path and title.
  hooks.ChooseFiles({path});
  hooks.AnswerNext(IDYES);
  run.frame().PostMessage(WM_COMMAND, ID_FILE_SAVE_AS, 0);
  Settle();
  EXPECT_EQ(qztest::ReadFile(path), NotesFile({"eins"}));
  EXPECT_EQ(doc->GetPathName(), path);
  EXPECT_EQ(doc->GetTitle(), "x.qzn");

  // Contents the writer refuses: reported, and the file on disk stays as it was.
  doc->lines.insert(doc->lines.begin(), "#refuse");
  // Forgets the overwrite questions, so the one box counted below is the report of the refused
  // save.
  hooks.Clear();
  EXPECT_FALSE(doc->DoFileSave());
  ASSERT_EQ(hooks.MessageBoxCount(), 1u);
  EXPECT_NE(hooks.LastText().find("refuses"), std::string::npos) << hooks.LastText();
  // Still the state of the last good save, with neither "#refuse" nor an empty file in its place.
  EXPECT_EQ(qztest::ReadFile(path), NotesFile({"eins"}));
}

TEST(DocView, ClosingAModifiedDocumentAsksFirst) {
  docviewtest::Hooks hooks;
  NotesRun run;
  ASSERT_TRUE(run.ok);
  run.app().OnFileNew();
  Settle();
  ASSERT_NE(run.Doc(), nullptr);
  run.Doc()->AddLine("ungespeichert", nullptr);
  // Cancel has to keep the document open, which also lets the second close below ask again.
  hooks.AnswerNext(IDCANCEL);
  run.frame().PostMessage(WM_COMMAND, ID_FILE_CLOSE, 0);
  Settle();
  EXPECT_EQ(hooks.MessageBoxCount(), 1u);
  // The mask leaves the set of buttons and strips icon and default-button bits, which may vary.
  EXPECT_EQ(hooks.MessageBoxes()[0].type & MB_TYPEMASK, MB_YESNOCANCEL);
  EXPECT_EQ(run.app().GetOpenDocumentCount(), 1);
  hooks.AnswerNext(IDNO);
  run.frame().PostMessage(WM_COMMAND, ID_FILE_CLOSE, 0);
  Settle();
  EXPECT_EQ(run.app().GetOpenDocumentCount(), 0);
  // No means closing without saving, so neither attempt may have asked for a file name.
  EXPECT_EQ(hooks.FileDialogs().size(), 0u);
}

TEST(App, TheRecentFileListSurvivesARestart) {
  docviewtest::Hooks hooks;
  // A profile left by an earlier test or run would put foreign entries into the list.
  std::remove(docviewtest::ProfilePath("QzNotes").c_str());
  std::string dir = qztest::MakeTempDir("mru");
  std::vector<std::string> files;
  for (int i = 1; i <= 5; ++i) {
    files.push_back(dir + "/f" + std::to_string(i) + ".qzn");
    ASSERT_TRUE(qztest::WriteFile(files.back(), NotesFile({"n" + std::to_string(i)})));
  }
  {
    NotesRun run;
    ASSERT_TRUE(run.ok);
    for (const auto& f : files) {
      ASSERT_NE(run.app().OpenDocumentFile(f), nullptr);
      Settle();
    }
    // Five opens into four places leave f5, f4, f3, f2, with f1 pushed out. Opening f3 again moves
    // it up without a duplicate: f3, f5, f4, f2, which are files[2], [4], [3] and [1].
    run.app().OpenDocumentFile(files[2]);  // open already: it moves to the front
    RecentFileList* mru = run.app().GetRecentFileList();
    ASSERT_NE(mru, nullptr);
    EXPECT_EQ(mru->GetSize(), 4);
    std::vector<std::string> now{mru->GetEntry(0), mru->GetEntry(1), mru->GetEntry(2),
                                 mru->GetEntry(3)};
    EXPECT_EQ(now, (std::vector<std::string>{files[2], files[4], files[3], files[1]}));
    // Ends the program here so that the profile is written before it is read below; the
    // destructor's own Stop then does nothing.
    run.Stop();
  }
  Profile saved("QzNotes");
  EXPECT_EQ(saved.GetString("Recent File List", "File1"), files[2]);
  EXPECT_EQ(saved.GetString("Einstellungen", "Version"), "1.0.0");

  NotesRun again;
  ASSERT_TRUE(again.ok);
  RecentFileList* mru = again.app().GetRecentFileList();
  ASSERT_NE(mru, nullptr);
  EXPECT_EQ(mru->GetEntry(0), files[2]);
  EXPECT_EQ(mru->GetEntry(3), files[1]);
  // The File menu shows them where its recent-file item stands.
  Menu* file = again.frame().GetMenu()->GetSubMenu(0);
  ASSERT_NE(file, nullptr);
  // The menu is never really opened; the signal alone makes it bring its recent-file entries up to
  // date.
  emit file->GetQMenu()->aboutToShow();
  std::vector<std::string> texts;
  for (QAction* a : file->GetQMenu()->actions())
    if (a->isVisible() && !a->isSeparator()) texts.push_back(a->text().toStdString());
  // Two other visible items come first, so the four files stand at 2 to 5; the check keeps those
  // indexes within the vector.
  ASSERT_GE(texts.size(), 6u);
  EXPECT_EQ(texts[2], "&1 " + files[2]);
  EXPECT_EQ(texts[5], "&4 " + files[1]);

  // An entry whose file has gone: the open fails (reported) and the entry leaves the list.
  std::remove(files[4].c_str());
  // The second entry is files[4], just deleted. Once it is gone the list is files[2], files[3],
  // files[1], so files[3] moves up to index 1.
  again.frame().PostMessage(WM_COMMAND, ID_FILE_MRU_FILE1 + 1, 0);
  Settle();
  EXPECT_EQ(again.app().GetOpenDocumentCount(), 0);
  // The recorder is shared by both runs and never cleared, so this also shows that nothing was
  // reported before.
  EXPECT_EQ(hooks.MessageBoxCount(), 1u);
  EXPECT_EQ(mru->GetEntry(1), files[3]);
  EXPECT_EQ(mru->GetCount(), 3);
  // The first entry still works after the removal, so the command numbers follow the shortened
  // list.
  again.frame().PostMessage(WM_COMMAND, ID_FILE_MRU_FILE1, 0);
  Settle();
  ASSERT_NE(again.Doc(), nullptr);
  EXPECT_EQ(again.Doc()->GetPathName(), files[2]);
}

TEST(App, LanguageFromTheProfileAndTheCommandLine) {
  struct Case {
    const char* value;  // nullptr: no value
    Language before, expect;
  } cases[] = {
      {"1", Language::German, Language::English},
      {"0", Language::English, Language::German},
      {"5", Language::English, Language::English},  // an unknown value changes nothing
      {"5", Language::German, Language::German},
  };
  for (const Case& c : cases) {
    Profile lang("Lang");
    lang.WriteString("", "Lang", c.value);
    ASSERT_TRUE(lang.Save());
    // Sets the language the choice starts from. The value "5" is tried from both languages: one
    // alone could not tell keeping the current language from falling back to a fixed one.
    SetUiLanguage(c.before);
    App app("QzLangTest");
    EXPECT_EQ(app.SelectUiLanguage(), c.expect) << c.value;
    // The choice has to take effect for the whole program, not just be returned.
    EXPECT_EQ(GetUiLanguage(), c.expect);
  }
  // The language is kept outside the App objects and outlives the loop, so it is set back for what
  // follows.
  SetUiLanguage(Language::German);

  docviewtest::Hooks hooks;
  std::string path = qztest::MakeTempDir("cmdline") + "/start.qzn";
  ASSERT_TRUE(qztest::WriteFile(path, NotesFile({"vom Aufruf"})));
  // An absolute path begins with a slash just as "/start=1" does; the parser has to take the first
  // as the file and not the second.
  NotesRun run({path, "/start=1", "-nologo"});
  ASSERT_TRUE(run.ok);
  CommandLineInfo info = run.app().ParseCommandLine();
  EXPECT_EQ(info.shellCommand, CommandLineInfo::FileOpen);
  EXPECT_EQ(info.fileName, path);
  EXPECT_FALSE(info.showSplash);
  // The arguments are kept in full and in order, switches included, but without the program name
  // that NotesRun puts in front.
  EXPECT_EQ(info.args, (std::vector<std::string>{path, "/start=1", "-nologo"}));
  ASSERT_TRUE(run.app().ProcessShellCommand(info));
  Settle();
  ASSERT_NE(run.Doc(), nullptr);
  EXPECT_EQ(run.Doc()->lines, std::vector<std::string>{"vom Aufruf"});
  // The same command with a file that does not exist: the failed open has to come back as false.
  info.fileName = path + ".none";
  EXPECT_FALSE(run.app().ProcessShellCommand(info));
  EXPECT_EQ(run.app().GetProductVersion(), "1.0.0");
}

// The folder picker on a temporary folder tree, run modally and driven from a timer:
// accepting, creating, refusing, Enter that never closes, completion that keeps case.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "DlgSelectFolder.h"
#include "Edit.h"
#include "ListBox.h"
#include "ComboBox.h"
#include "Paths.h"
#include "QtTestSupport.h"
#include "Resources.h"
#include "TestWorld.h"

namespace fs = std::filesystem;

namespace {

class FolderPicker : public ::testing::Test {
protected:
  std::string root;
  qztest::DialogRecorder rec;

  void SetUp() override {
    fw::SetUiLanguage(fw::Language::English);
    // root/Alpha, root/Beta/Gamma, root/Better, root/DATA, root/daten, root/notes.txt
    root = qztest::MakeTempDir("folders");
    for (const char* d : {"Alpha", "Beta/Gamma", "Better", "DATA", "daten"})
      fs::create_directories(root + "/" + d);
    ASSERT_TRUE(qztest::WriteFile(root + "/notes.txt", "x"));
    ASSERT_TRUE(qztest::WriteFile(root + "/run1.kdt", "x"));
  }
  void TearDown() override { fw::SetUiLanguage(fw::Language::German); }

  // Runs dlg modally; drive runs once it is up and ends the dialog. One that is still open
  // after a fatal failure, or long after, is cancelled, so that a failing test never hangs.
  static int Run(CDlgSelectFolder& dlg, const std::function<void()>& drive) {
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
      ADD_FAILURE() << "the dialog was left open";
      dlg.EndDialog(fw::IDCANCEL);
    });
    QTimer::singleShot(0, &watchdog, [&] {
      drive();
      if (::testing::Test::HasFatalFailure()) dlg.EndDialog(fw::IDCANCEL);
    });
    watchdog.start(10000);
    return dlg.DoModal();
  }

  static fw::Edit* EditOf(CDlgSelectFolder& d) {
    return dynamic_cast<fw::Edit*>(d.GetDlgItem(IDC_FOLDER_EDIT));
  }
  static void SetText(CDlgSelectFolder& d, const std::string& t) {
    fw::Edit* e = EditOf(d);
    e->SetWindowText(t);
    e->SetSel(static_cast<int>(t.size()), static_cast<int>(t.size()));
  }
  // Typed into the edit one key at a time, as a user does.
  static void Type(CDlgSelectFolder& d, const std::string& t) {
    for (char c : t) QTest::keyClick(d.GetDlgItem(IDC_FOLDER_EDIT)->Widget(), c);
  }
  static void Key(CDlgSelectFolder& d, Qt::Key k) {
    QTest::keyClick(d.GetDlgItem(IDC_FOLDER_EDIT)->Widget(), k);
  }
  static void Open(CDlgSelectFolder& d) { d.SendCommand(IDC_FOLDER_OPEN, fw::BN_CLICKED); }
  static void Cancel(CDlgSelectFolder& d) { d.SendCommand(fw::IDCANCEL, fw::BN_CLICKED); }
  // The control that has the focus within the dialog (the offscreen window need not be
  // the active one).
  static fw::Wnd* Focused(CDlgSelectFolder& d) {
    QWidget* w = d.Widget() ? d.Widget()->focusWidget() : nullptr;
    return w ? fw::Wnd::FromWidget(w) : nullptr;
  }
  // A double click as the window system delivers it: press, release, double click, release.
  static void DoubleClick(QListWidget* list, QListWidgetItem* item) {
    QWidget* vp = list->viewport();
    QPoint c = list->visualItemRect(item).center();
    QPoint g = vp->mapToGlobal(c);
    QMouseEvent press(QEvent::MouseButtonPress, c, g, Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, c, g, Qt::LeftButton, {}, {});
    QMouseEvent dbl(QEvent::MouseButtonDblClick, c, g, Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent release2(QEvent::MouseButtonRelease, c, g, Qt::LeftButton, {}, {});
    for (QMouseEvent* e : {&press, &release, &dbl, &release2}) QApplication::sendEvent(vp, e);
    qztest::ProcessEvents();
  }
  static std::vector<std::string> ListEntries(CDlgSelectFolder& d) {
    std::vector<std::string> out;
    auto* list = dynamic_cast<fw::ListBox*>(d.GetDlgItem(IDC_FOLDER_LIST));
    for (int i = 0; list && i < list->GetCount(); ++i) out.push_back(list->GetText(i));
    return out;
  }
};

}  // namespace

TEST_F(FolderPicker, StartsInTheInitialFolderWithItsFilter) {
  CDlgSelectFolder dlg(root + "/Beta", "Datenfiles (*.kdt)|*.kdt|All Files (*.*)|*.*||");
  EXPECT_EQ(dlg.GetFilterText(),
            "Show Folders Only|.|Datenfiles (*.kdt)|*.kdt|All Files (*.*)|*.*||");
  EXPECT_EQ(CDlgSelectFolder(root).GetFilterText(), "Show Folders Only|.|All Files (*.*)|*.*||");
  int r = Run(dlg, [&] {
    EXPECT_EQ(dlg.GetWindowText(), "Select Folder");
    EXPECT_EQ(dlg.GetDlgItemText(IDC_FOLDER_LABEL), "Folder:");
    EXPECT_EQ(dlg.GetCurrentFolder(), root + "/Beta");
    EXPECT_EQ(EditOf(dlg)->GetWindowText(), root + "/Beta/");
    EXPECT_EQ(Focused(dlg), EditOf(dlg));
    EXPECT_EQ(ListEntries(dlg), (std::vector<std::string>{"../", "Gamma/"}));
    // Into the parent: folders only first, then the caller's file types.
    ASSERT_TRUE(dlg.GetDlgItemText(IDC_FOLDER_OPEN) == "Open");
    SetText(dlg, "..");
    Key(dlg, Qt::Key_Return);
    EXPECT_EQ(dlg.GetCurrentFolder(), root);
    EXPECT_EQ(ListEntries(dlg),
              (std::vector<std::string>{"../", "Alpha/", "Beta/", "Better/", "DATA/", "daten/"}));
    auto* types = dlg.GetDlgItemAs<fw::ComboBox>(IDC_FOLDER_FILTER);
    types->SetCurSel(1);
    dlg.SendMessage(fw::WM_COMMAND, fw::MakeLong(IDC_FOLDER_FILTER, fw::CBN_SELCHANGE), 0);
    EXPECT_EQ(ListEntries(dlg).back(), "run1.kdt");
    EXPECT_EQ(ListEntries(dlg).size(), 7u) << "notes.txt is no data file";
    types->SetCurSel(2);
    dlg.SendMessage(fw::WM_COMMAND, fw::MakeLong(IDC_FOLDER_FILTER, fw::CBN_SELCHANGE), 0);
    EXPECT_EQ(ListEntries(dlg).size(), 8u);
    Cancel(dlg);
  });
  EXPECT_EQ(r, fw::IDCANCEL);

  // The stored default "c:\" is the home folder.
  CDlgSelectFolder home("c:\\");
  Run(home, [&] {
    EXPECT_EQ(home.GetCurrentFolder(), fw::HomeFolder());
    Cancel(home);
  });
  EXPECT_EQ(home.GetFolderPath(), fw::HomeFolder() + "/") << "the folder shown, also after Cancel";

  // A stored path that no longer exists starts in the nearest folder above it.
  CDlgSelectFolder gone(root + "/Beta/missing/deeper");
  Run(gone, [&] {
    EXPECT_EQ(gone.GetCurrentFolder(), root + "/Beta");
    Cancel(gone);
  });
}

TEST_F(FolderPicker, OpenAcceptsExistingFolders) {
  struct Case {
    std::string typed;
    std::string result;
  } cases[] = {
      {root + "/Beta/Gamma/", root + "/Beta/Gamma/"},  // with the trailing slash
      {root + "/Alpha", root + "/Alpha/"},
      {"Alpha", root + "/Alpha/"},  // relative to the folder shown
      {"Beta/../DATA/", root + "/DATA/"},
      {"", root + "/"},  // the folder shown
      {"/", "/"},
  };
  for (const auto& c : cases) {
    CDlgSelectFolder dlg(root);
    int r = Run(dlg, [&] {
      SetText(dlg, c.typed);
      Open(dlg);
    });
    EXPECT_EQ(r, fw::IDOK) << c.typed;
    EXPECT_EQ(dlg.GetFolderPath(), c.result) << c.typed;
  }
  EXPECT_EQ(rec.MessageBoxCount(), 0u);
}

TEST_F(FolderPicker, MissingFoldersAreCreatedOnYes) {
  CDlgSelectFolder dlg(root);
  int r = Run(dlg, [&] {
    SetText(dlg, "New/Deeper");
    rec.AnswerNext(fw::IDNO);
    Open(dlg);
    ASSERT_EQ(rec.MessageBoxCount(), 1u);
    EXPECT_EQ(rec.LastText(),
              "New/Deeper\nThis folder does not exist.\n\nDo you want to create it?");
    EXPECT_EQ(rec.MessageBoxes()[0].type & fw::MB_TYPEMASK, fw::MB_YESNO);
    EXPECT_FALSE(fs::exists(root + "/New")) << "No creates nothing";
    EXPECT_TRUE(dlg.IsWindowVisible());
    EXPECT_EQ(Focused(dlg), EditOf(dlg)) << "the focus is back in the edit";
    rec.AnswerNext(fw::IDYES);
    Open(dlg);
  });
  EXPECT_EQ(r, fw::IDOK);
  EXPECT_TRUE(fs::is_directory(root + "/New/Deeper")) << "both levels";
  EXPECT_EQ(dlg.GetFolderPath(), root + "/New/Deeper/");
}

TEST_F(FolderPicker, FilesAreRefused) {
  CDlgSelectFolder dlg(root, "All Files (*.*)|*.*||");
  int r = Run(dlg, [&] {
    SetText(dlg, "notes.txt");
    Open(dlg);
    EXPECT_EQ(rec.LastText(), "notes.txt\nThis is a file not a directory.");
    SetText(dlg, root + "/notes.txt/");
    Open(dlg);
    EXPECT_EQ(rec.LastText(), root + "/notes.txt\nThis is a file not a directory.");
    EXPECT_TRUE(dlg.IsWindowVisible());
    // Choosing a file in the list never closes the dialog either.
    auto* types = dlg.GetDlgItemAs<fw::ComboBox>(IDC_FOLDER_FILTER);
    types->SetCurSel(1);
    dlg.SendMessage(fw::WM_COMMAND, fw::MakeLong(IDC_FOLDER_FILTER, fw::CBN_SELCHANGE), 0);
    auto* list = qobject_cast<QListWidget*>(dlg.GetDlgItem(IDC_FOLDER_LIST)->Widget());
    ASSERT_NE(list, nullptr);
    qztest::ProcessEvents();  // the list lays its items out
    auto found = list->findItems("notes.txt", Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    DoubleClick(list, found[0]);
    EXPECT_TRUE(dlg.IsWindowVisible());
    EXPECT_EQ(dlg.GetCurrentFolder(), root);
    // A folder of the list is entered by a double click.
    qztest::ProcessEvents();
    auto beta = list->findItems("Beta/", Qt::MatchExactly);
    ASSERT_EQ(beta.size(), 1);
    DoubleClick(list, beta[0]);
    EXPECT_EQ(dlg.GetCurrentFolder(), root + "/Beta");
    EXPECT_EQ(EditOf(dlg)->GetWindowText(), root + "/Beta/");
    Cancel(dlg);
  });
  EXPECT_EQ(r, fw::IDCANCEL);
  EXPECT_EQ(rec.MessageBoxCount(), 2u);
}

TEST_F(FolderPicker, EnterGoesIntoTheFolderAndNeverCloses) {
  CDlgSelectFolder dlg(root);
  int r = Run(dlg, [&] {
    SetText(dlg, "Beta");
    Key(dlg, Qt::Key_Return);
    EXPECT_TRUE(dlg.IsWindowVisible());
    EXPECT_EQ(dlg.GetCurrentFolder(), root + "/Beta");
    EXPECT_EQ(EditOf(dlg)->GetWindowText(), root + "/Beta/");
    // A missing folder: the question; No leaves everything as it was.
    SetText(dlg, "Nope");
    rec.AnswerNext(fw::IDNO);
    Key(dlg, Qt::Key_Return);
    EXPECT_EQ(rec.LastText(), "Nope\nThis folder does not exist.\n\nDo you want to create it?");
    EXPECT_EQ(EditOf(dlg)->GetWindowText(), "Nope");
    EXPECT_FALSE(fs::exists(root + "/Beta/Nope"));
    // Yes creates it and goes into it; the edit ends in a slash and keeps the focus.
    rec.AnswerNext(fw::IDYES);
    Key(dlg, Qt::Key_Return);
    EXPECT_TRUE(fs::is_directory(root + "/Beta/Nope"));
    EXPECT_EQ(dlg.GetCurrentFolder(), root + "/Beta/Nope");
    EXPECT_EQ(EditOf(dlg)->GetWindowText(), root + "/Beta/Nope/");
    EXPECT_EQ(Focused(dlg), EditOf(dlg));
    EXPECT_TRUE(dlg.IsWindowVisible()) << "Enter never closes";
    // Tab goes to the "Open" button; Enter there accepts.
    Key(dlg, Qt::Key_Tab);
    EXPECT_EQ(Focused(dlg), dlg.GetDlgItem(IDC_FOLDER_OPEN));
    QTest::keyClick(dlg.GetDlgItem(IDC_FOLDER_OPEN)->Widget(), Qt::Key_Return);
  });
  EXPECT_EQ(r, fw::IDOK);
  EXPECT_EQ(dlg.GetFolderPath(), root + "/Beta/Nope/");
}

TEST_F(FolderPicker, TypingCompletesTheOnlyFolderAndKeepsCase) {
  CDlgSelectFolder dlg(root);
  Run(dlg, [&] {
    fw::Edit* e = EditOf(dlg);
    struct Case {
      const char* typed;
      const char* text;
      int selFrom, selTo;
    } cases[] = {
        {"DA", "DATA", 2, 4},   // upper case typed: the upper-case folder
        {"da", "daten", 2, 5},  // lower case: the lower-case one, as spelt
        {"Be", "Be", 2, 2},     // Beta and Better: no completion
        {"Bett", "Better", 4, 6}, {"Al", "Alpha", 2, 5}, {"x", "x", 1, 1},
    };
    for (const auto& c : cases) {
      e->SetWindowText("");
      Type(dlg, c.typed);
      EXPECT_EQ(e->GetWindowText(), c.text) << c.typed;
      int s = 0, t = 0;
      e->GetSel(s, t);
      EXPECT_EQ(s, c.selFrom) << c.typed;
      EXPECT_EQ(t, c.selTo) << c.typed;
    }
    EXPECT_EQ(dlg.GetCurrentFolder(), root) << "completion goes nowhere";
    // A typed slash after an existing folder goes into it; completion then works there.
    e->SetWindowText("");
    Type(dlg, "Beta/");
    EXPECT_EQ(dlg.GetCurrentFolder(), root + "/Beta");
    EXPECT_EQ(e->GetWindowText(), root + "/Beta/");
    Type(dlg, "G");
    EXPECT_EQ(e->GetWindowText(), root + "/Beta/Gamma");
    // Backspace completes nothing; Delete of the completed part neither.
    Key(dlg, Qt::Key_Delete);
    EXPECT_EQ(e->GetWindowText(), root + "/Beta/G");
    Key(dlg, Qt::Key_Backspace);
    EXPECT_EQ(e->GetWindowText(), root + "/Beta/");
    // Deleting back to a folder's slash goes there.
    e->SetWindowText(root + "/Alpha/x");
    e->SetSel(static_cast<int>(root.size()) + 7, static_cast<int>(root.size()) + 7);
    Key(dlg, Qt::Key_Delete);
    EXPECT_EQ(dlg.GetCurrentFolder(), root + "/Alpha");
    // A typed "/" alone is the root.
    e->SetWindowText("");
    Type(dlg, "/");
    EXPECT_EQ(dlg.GetCurrentFolder(), "/");
    Cancel(dlg);
  });
}

TEST_F(FolderPicker, FolderThatCannotBeCreated) {
  // Below a file nothing can be created, whoever runs the test.
  CDlgSelectFolder dlg(root);
  int r = Run(dlg, [&] {
    SetText(dlg, "notes.txt/x");
    rec.AnswerNext(fw::IDYES);
    Open(dlg);
    EXPECT_EQ(rec.LastText(), "You do not have permission\nto create this folder.");
    EXPECT_TRUE(dlg.IsWindowVisible()) << "reported once, the dialog stays open";
    EXPECT_EQ(Focused(dlg), EditOf(dlg));
    SetText(dlg, "notes.txt/x");
    rec.AnswerNext(fw::IDYES);
    Key(dlg, Qt::Key_Return);
    EXPECT_EQ(rec.LastText(),
              "You do not have permission or\notherwise cannot create this folder.");
    EXPECT_EQ(rec.MessageBoxCount(), 4u) << "two questions, two failures";
    Cancel(dlg);
  });
  EXPECT_EQ(r, fw::IDCANCEL);

  // A folder without write permission (root may write anywhere).
  if (geteuid() == 0) return;
  fs::create_directories(root + "/ro");
  ASSERT_EQ(chmod((root + "/ro").c_str(), 0555), 0);
  CDlgSelectFolder ro(root);
  r = Run(ro, [&] {
    SetText(ro, "ro/x");
    rec.AnswerNext(fw::IDYES);
    Open(ro);
    EXPECT_EQ(rec.LastText(), "You do not have permission\nto create this folder.");
    Cancel(ro);
  });
  chmod((root + "/ro").c_str(), 0755);
  EXPECT_EQ(r, fw::IDCANCEL);
}

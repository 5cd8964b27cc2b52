// The recorder application in the test's process: start-up, settings at the end, the
// second instance, the Hardware menu, the stored window rectangle, the open modes, File
// New and Open, and the card that no command replaces while a measurement runs.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "AboutDlg.h"
#include "AppTest.h"
#include "Card.h"
#include "CodePage.h"
#include "CommandIds.h"
#include "DocTemplate.h"
#include "Library.h"
#include "MainFrame.h"
#include "Menu.h"
#include "MessageBox.h"
#include "NotifyCode.h"
#include "Paths.h"
#include "Print.h"
#include "StatusBar.h"
#include "Profile.h"
#include "Resources.h"
#include "TestWorld.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"
#include "TolvarIds.h"
#include "View.h"

namespace apptest {
namespace {

using qztest::WaitUntil;

// Called after FinishApp, since the values checked are the ones the recorder writes at its end.
fw::Profile Settings() { return fw::Profile("Tolvar"); }

// The application is run through its whole life here: SetUp leaves a profile that names card type
// 6 and no recent file, StartApp must make a configuration from that, and FinishApp must write the
// settings that are then read back.
TEST_F(Recorder, StartsWithANewConfigurationAndWritesItsSettingsAtTheEnd) {
  ASSERT_TRUE(StartApp());
  ASSERT_NE(Frame(), nullptr);
  EXPECT_EQ(fw::FindWindow("TolvarWnd"), Frame()->GetSafeHwnd());
  ASSERT_NE(ActiveDoc(), nullptr) << "no recent file: a new configuration";
  EXPECT_NE(dynamic_cast<qztest::CAppTestCard*>(Card()), nullptr);
  EXPECT_EQ(app->GetDocuments().size(), 1u);
  EXPECT_EQ(g_strProductVersion, "1.00");
  EXPECT_FALSE(g_szProgramDir.empty());
  // The closing slash is part of the value. File names are appended to it directly, as in the next
  // test, where "Demo.tvr" follows without a separator.
  EXPECT_EQ(g_szProgramDir.back(), '/');
  EXPECT_EQ(dialogs.MessageBoxCount(), 0u) << dialogs.LastText();

  // Changed in memory only, so that the 1 found in the profile below can come from nothing but the
  // write at the end.
  app->m_bAutostartSkorva = true;
  // Codes from the start-up are dropped; the quit code found below was sent during FinishApp.
  watcher.Clear();
  FinishApp();
  EXPECT_TRUE(watcher.Has(NOTIFY_QUIT)) << "the display learns that the recorder goes";
  EXPECT_EQ(fw::FindWindow("TolvarWnd"), 0u);
  fw::Profile p = Settings();
  // Each default differs from the value expected, so a missing entry fails the check: here it
  // would give -1 instead of 6, and for SoundDevice, where -1 is expected, the default is 0.
  EXPECT_EQ(p.GetInt("HardWare", "Card", -1), 6);
  EXPECT_EQ(p.GetString("Einstellungen", "Version"), "1.00");
  EXPECT_EQ(p.GetInt("Einstellungen", "AutostartSkorva", -1), 1);
  EXPECT_EQ(p.GetInt("Einstellungen", "SoundDevice", 0), -1);
  // The saved text goes through the parser that reads it at the next start. That proves its form
  // without fixing numbers that depend on the window.
  fw::Rect r;
  EXPECT_TRUE(CMainFrame::ParsePlacementRect(p.GetString("Window size", "Rechteck"), &r))
      << p.GetString("Window size", "Rechteck");
}

TEST_F(Recorder, WithoutACardTypeANewConfigurationAsksForOneAndTheHardwareMenuStaysUsable) {
  // Replaces the profile with card type 6 that SetUp wrote. It has to happen before StartApp,
  // which takes the card type from there.
  ASSERT_TRUE(qztest::WriteRecorderProfile(0));
  ASSERT_TRUE(StartApp());
  ASSERT_NE(ActiveDoc(), nullptr);
  EXPECT_EQ(Card(), nullptr);
  const std::string text = dialogs.LastText();
  // rfind with position 0 can match only at the very beginning, so this tests that the message
  // starts with the request to select a card; more text may follow.
  EXPECT_EQ(text.rfind(fw::LoadString(IDS_SELECT_CARD), 0), 0u) << text;
  // The first start says where the demonstration configuration lies.
  ASSERT_TRUE(app->m_bPluginPresent[PLUGIN_DEMO]);
  EXPECT_NE(text.find(g_szProgramDir + "Demo.tvr"), std::string::npos) << text;
  // The start commands need a card.
  EXPECT_FALSE(Frame()->QueryCommandEnabled(ID_START_MEASUREMENT, true));

  // A configuration opened without a card type is refused and its window goes ...
  const std::string config = MakeConfiguration("nocard", 1.0, 1);
  // The refusal is seen in two steps: null is returned at once, and the window is checked further
  // down, after events have run.
  EXPECT_EQ(app->OpenDocumentFile(config), nullptr);
  // The literal is cut after each \xFC because a hex escape takes in every hex digit that follows.
  // Uncut, the "b" of "berpr" and the "f" of "fen" would become part of the number. The byte 0xFC
  // is the u umlaut in the single-byte Western code page.
  EXPECT_NE(dialogs.LastText().find("Bitte \xFC"
                                    "berpr\xFC"
                                    "fen Sie die Datei"),
            std::string::npos)
      << dialogs.LastText();
  qztest::ProcessEvents(50);
  EXPECT_EQ(ActiveDoc(), nullptr);
  // ... and the Hardware menu still chooses a device: a configuration of it begins.
  EXPECT_TRUE(Frame()->QueryCommandEnabled(ID_CARD_DEMO, true));
  // Posted, not sent: the call returns before the command is handled, so the card is awaited with
  // events running instead of being checked at once.
  Frame()->PostMessage(fw::WM_COMMAND, ID_CARD_DEMO, 0);
  ASSERT_TRUE(WaitUntil([&] { return Card() != nullptr; }, 5000));
  EXPECT_EQ(app->m_nCardType, 6);
  // The same file that was refused above. Only the card type has changed in between, which shows
  // that the refusal did not lie in the file.
  EXPECT_NE(app->OpenDocumentFile(config), nullptr) << "now the configuration opens";
}

TEST_F(Recorder, ASecondStartBringsTheFirstToTheFrontAndEnds) {
  ASSERT_TRUE(StartApp());
  // Minimised first, so that coming to the front leaves something to observe: the window is no
  // longer iconic.
  Frame()->ShowWindow(fw::SW_MINIMIZE);
  ASSERT_TRUE(WaitUntil([&] { return Frame()->IsIconic(); }, 2000));
  // The whole settings file is kept as text and compared after the second program has ended; a
  // single changed entry would show.
  const std::string before = qztest::ReadFile(fw::ConfigFolder() + "/Tolvar.ini");
  qztest::ChildProgram second;
  ASSERT_TRUE(second.Start("tolvar_testcard"));
  // The first instance lives in this test's own process. Pump lets it go on handling messages
  // while the second one runs; with a plain wait it could not answer a request to come to the
  // front.
  EXPECT_EQ(second.Wait(20000, Pump), 0);
  EXPECT_TRUE(WaitUntil([&] { return !Frame()->IsIconic(); }, 5000))
      << "the first came to the front";
  EXPECT_EQ(qztest::ReadFile(fw::ConfigFolder() + "/Tolvar.ini"), before)
      << "the second wrote nothing";
  EXPECT_FALSE(watcher.Has(NOTIFY_QUIT)) << "nor did it broadcast the quit code";
}

TEST_F(Recorder, TheHardwareMenuKeepsTheEntriesOfInstalledPlugins) {
  ASSERT_TRUE(StartApp());
  // Positions count from 0, so this is the fourth menu of the bar. Moving a menu in front of it
  // means changing the number here.
  fw::Menu* hardware = Frame()->GetMenu()->GetSubMenu(3);
  ASSERT_NE(hardware, nullptr);
  struct Entry {
    const char* plugin;
    int command;
  };
  // Pairs a plug-in's file with the menu command that needs it. One file may serve several
  // commands, as qzdsp.dll does for two, and these entries must then stay or go together.
  const Entry entries[] = {{"qzdsp.dll", ID_CARD_QZDSP},
                           {"qzdsp.dll", ID_CARD_QZDSP32},
                           {"tbx27.dll", ID_CARD_TBX27},
                           {"nolar.dll", ID_CARD_NOLAR},
                           {"dtvtbs.dll", ID_CARD_DTVTBS},
                           {"demo.dll", ID_CARD_DEMO},
                           {"mgc.dll", ID_CARD_MGC},
                           {"mc.dll", ID_CARD_MULTICHOICE},
                           {"canvector.dll", ID_CARD_CANVECTOR},
                           {"cankvaser.dll", ID_CARD_CANKVASER},
                           {"voza.dll", ID_CARD_ZAVAVOZ4},
                           {"flx.dll", ID_CARD_FLEXRAY}};
  auto has = [&](int command) {
    for (int i = 0; i < hardware->GetMenuItemCount(); ++i)
      if (hardware->GetMenuItemID(i) == command) return true;
    return false;
  };
  // Compares presence in the menu with presence of the file, in both directions. The test
  // therefore holds on a machine with any set of plug-ins: a missing file demands a missing entry,
  // a file found demands the entry.
  for (const Entry& e : entries)
    EXPECT_EQ(has(e.command), !fw::Library::Locate(e.plugin).empty()) << e.plugin;
  EXPECT_FALSE(has(ID_CARD_VOZASYSTEMS)) << "always removed";
  EXPECT_TRUE(has(ID_SCAN_HARDWARE));
  // The CAN controller settings exist only for the card types with CAN ports.
  fw::Menu* bar = Frame()->GetMenu();
  // Collected over every menu of the bar, one level deep, because the command must be absent
  // wherever it might stand. An item that opens no submenu is passed over.
  bool canController = false;
  for (int m = 0; m < bar->GetMenuItemCount(); ++m)
    if (fw::Menu* sub = bar->GetSubMenu(m))
      for (int i = 0; i < sub->GetMenuItemCount(); ++i)
        canController |= sub->GetMenuItemID(i) == ID_CAN_CONTROLLER;
  EXPECT_FALSE(canController);
  // The remote control box stays off: its command is never enabled.
  EXPECT_FALSE(Frame()->QueryCommandEnabled(ID_REMOTE_BOX, true));
}

// The parser's contract: four numbers, separated by commas or blanks, are accepted if they form a
// rectangle with a width and a height that lies within bounds. Otherwise it returns false and
// leaves the caller's rectangle alone.
TEST(Placement, StoredRectanglesAreParsedWithBounds) {
  struct Case {
    const char* text;
    bool ok;
    fw::Rect rect;
  };
  // Leading zeros are padding and do not make a number octal: "0010" is 10, not 8. A minus sign
  // takes one place of the padding, as in "-008" for -8. The rect of a refused case is not looked
  // at.
  const Case cases[] = {
      {"0000,0000,0763,0407", true, {0, 0, 763, 407}},          // the profile's default
      {"0010 0020 0500 0400", true, {10, 20, 500, 400}},        // as the frame saves it
      {"-008 -008 1288 0808", true, {-8, -8, 1288, 808}},       // maximised on a screen edge
      {"-1200 0010 -0100 0400", true, {-1200, 10, -100, 400}},  // a screen to the left
      {"", false, {}},
      {"0010 0020", false, {}},  // too short
      {"0010 0020 0500 0400 trailing", false, {}},
      {"0500 0020 0010 0400", false, {}},  // right before left
      {"0010 0020 0500 0020", false, {}},  // no height
      {"99999 0 100000 10", false, {}},    // off every screen
      {"abcd efgh ijkl mnop", false, {}},
  };
  for (const Case& c : cases) {
    // A start value that no case yields. If the parser stored 10 and 20 from "0010 0020" before
    // noticing that two numbers are missing, the comparison with 1, 2, 3, 4 would fail.
    fw::Rect r(1, 2, 3, 4);
    EXPECT_EQ(CMainFrame::ParsePlacementRect(c.text, &r), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(r, c.rect) << c.text;
    } else {
      EXPECT_EQ(r, fw::Rect(1, 2, 3, 4)) << "unchanged: " << c.text;
    }
  }
}

TEST_F(Recorder, ADamagedStoredRectangleFallsBackToTheDefault) {
  // Two good numbers and then letters: the good part must not be used on its own. The entry has to
  // be in the profile before StartApp, as the frame takes its place from it.
  ASSERT_TRUE(qztest::WriteRecorderProfile(6, {{"Window size", "Rechteck", "0010 0020 xx"}}));
  ASSERT_TRUE(StartApp());
  fw::WindowPlacement wp;
  ASSERT_TRUE(Frame()->GetWindowPlacement(&wp));
  // Only the size is compared, so the test does not depend on where the window is put.
  EXPECT_EQ(wp.rcNormalPosition.Width(), CMainFrame::kDefaultRect.Width());
  EXPECT_EQ(wp.rcNormalPosition.Height(), CMainFrame::kDefaultRect.Height());
}

// An argument is the program's own only with a prefix and a known name. "start=2" lacks the
// prefix, "-stop=1" is unknown, and a path such as "/home/user/a.tvr" begins with the prefix
// character but must still pass as a file name.
TEST(CommandLine, OwnSwitchesWithEitherPrefixAndAnyCase) {
  struct Case {
    const char* arg;
    bool own;
    int start, exit;
    const char* dest;
  };
  // A known switch with no number or an unreadable one is still taken as the program's own, with
  // the value 0. The text after "/dest=" is kept as it is, with its slashes and its blank.
  const Case cases[] = {
      {"-start=2", true, 2, 0, ""},          {"/START=1", true, 1, 0, ""},
      {"-Exit=1", true, 0, 1, ""},           {"/dest=/data/run 1", true, 0, 0, "/data/run 1"},
      {"-start=", true, 0, 0, ""},           {"-start=x", true, 0, 0, ""},
      {"start=2", false, 0, 0, ""},          {"-stop=1", false, 0, 0, ""},
      {"/home/user/a.tvr", false, 0, 0, ""}, {"-", false, 0, 0, ""},
  };
  for (const Case& c : cases) {
    // Set anew for each case, so no value carries over from the one before. This also shows that a
    // switch leaves the other outputs alone: "-Exit=1" must give start 0 and exit 1.
    int start = 0, exit = 0;
    std::string dest;
    EXPECT_EQ(CTolvarApp::ParseOwnSwitch(c.arg, &start, &exit, &dest), c.own) << c.arg;
    EXPECT_EQ(start, c.start) << c.arg;
    EXPECT_EQ(exit, c.exit) << c.arg;
    EXPECT_EQ(dest, c.dest) << c.arg;
  }
}

TEST_F(Recorder, TheCommandLineOpensItsFileAndKeepsTheSwitches) {
  const std::string cfg = MakeConfiguration("run", 1.0, 0);
  // The file stands between two switches on purpose: neither of them may be taken for the file to
  // open, and the one behind it must still be read.
  ASSERT_TRUE(StartApp({"/dest=/data/x", cfg, "-exit=2"}));
  ASSERT_NE(ActiveDoc(), nullptr);
  EXPECT_EQ(ActiveDoc()->GetPathName(), cfg);
  EXPECT_EQ(app->m_strDest, "/data/x");
  EXPECT_EQ(app->m_nExitValue, 2);
  EXPECT_EQ(app->m_nStartValue, 0);
  EXPECT_FALSE(Card()->IsRunning());
  // The display heard of the opened configuration.
  bool opened = false;
  // Code and path have to match in the same entry; the right code with another path does not
  // count.
  for (const Watcher::Code& c : watcher.codes)
    opened |= c.code == NOTIFY_CONFIG_OPENED && c.text == cfg;
  EXPECT_TRUE(opened);
}

// The count includes the new configuration that a start without a file creates. Opening a makes
// two, so b would be the third.
TEST_F(Recorder, OpenModeTwoRefusesAThirdConfiguration) {
  const std::string a = MakeConfiguration("a"), b = MakeConfiguration("b");
  ASSERT_TRUE(StartApp());
  app->SetOpenMode(CTolvarApp::kOpenSecond);
  ASSERT_NE(app->OpenDocumentFile(a), nullptr);
  EXPECT_EQ(app->GetOpenDocumentCount(), 2);
  // Cleared so that the text read next belongs to the refusal of b and not to something earlier.
  dialogs.Clear();
  EXPECT_EQ(app->OpenDocumentFile(b), nullptr);
  EXPECT_EQ(dialogs.LastText(), fw::LoadString(IDS_TWO_DOCUMENTS));
  EXPECT_EQ(app->GetOpenDocumentCount(), 2);
  // Mode 1 replaces both without a question.
  app->SetOpenMode(CTolvarApp::kOpenReplace);
  dialogs.Clear();
  // The very file refused in mode 2 opens in mode 1, and the count falls from 2 to 1.
  ASSERT_NE(app->OpenDocumentFile(b), nullptr);
  qztest::ProcessEvents(20);
  EXPECT_EQ(app->GetOpenDocumentCount(), 1);
  EXPECT_EQ(dialogs.MessageBoxCount(), 0u);
  // Two configurations share the client area: one above the other.
  app->SetOpenMode(CTolvarApp::kOpenSecond);
  ASSERT_NE(app->OpenDocumentFile(a), nullptr);
  // Called directly so that the rectangles below are read after the layout has been made.
  Frame()->ArrangeWindows();
  // The documents come in the order of opening: b first, then a. The one opened first must lie
  // higher, that is, have the smaller top.
  std::vector<CTolvarDoc*> docs = app->GetDocuments();
  ASSERT_EQ(docs.size(), 2u);
  fw::Rect first, second;
  docs[0]->GetFirstView()->GetParentFrame()->GetWindowRect(&first);
  docs[1]->GetFirstView()->GetParentFrame()->GetWindowRect(&second);
  EXPECT_LT(first.top, second.top);
}

TEST_F(Recorder, FileNewStopsWhenTheSaveQuestionIsCancelled) {
  const std::string cfg = MakeConfiguration("kept");
  ASSERT_TRUE(StartApp({cfg}));
  // The pointer stays in use after both commands. File New empties this same document and does not
  // put another in its place.
  CTolvarDoc* doc = ActiveDoc();
  ASSERT_NE(doc, nullptr);
  // An unmodified configuration gives no reason to ask; the flag brings up the save question.
  doc->SetModifiedFlag(true);
  CCard* card = Card();
  // The answer is set before the command goes out, because the question is asked and answered
  // while SendCommand is still running.
  dialogs.AnswerNext(fw::IDCANCEL);
  Frame()->SendCommand(fw::ID_FILE_NEW);
  qztest::ProcessEvents(20);
  EXPECT_EQ(ActiveDoc(), doc);
  EXPECT_EQ(doc->GetPathName(), cfg);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(Card(), card) << "the configuration is kept as it was";
  // "No" goes on: the configuration is emptied and named anew, the card made afresh.
  dialogs.AnswerNext(fw::IDNO);
  Frame()->SendCommand(fw::ID_FILE_NEW);
  qztest::ProcessEvents(20);
  EXPECT_EQ(doc->GetPathName(), fw::LoadString(IDS_NEW_FILE_NAME));
  EXPECT_FALSE(doc->IsModified());
  // Only its presence is checked, not that the pointer differs: a card made after the old one was
  // freed may come to lie at the same address.
  EXPECT_NE(Card(), nullptr);
}

TEST_F(Recorder, FileOpenKeepsTheConfigurationsWhenTheSaveQuestionIsCancelled) {
  const std::string cfg = MakeConfiguration("kept"), other = MakeConfiguration("other");
  ASSERT_TRUE(StartApp({cfg}));
  ActiveDoc()->SetModifiedFlag(true);
  dialogs.AnswerNext(fw::IDCANCEL);
  // Chosen in advance although the dialog must not appear. If Cancel were ignored, the open would
  // go through with this file and the path check would fail.
  dialogs.ChooseFiles({other});
  Frame()->SendCommand(fw::ID_FILE_OPEN);
  qztest::ProcessEvents(20);
  EXPECT_EQ(ActiveDoc()->GetPathName(), cfg);
  EXPECT_TRUE(dialogs.FileDialogs().empty()) << "no open dialog after Cancel";
}

// Each way to a new card is tried during a measurement: the command state, the handlers called
// directly, opening a file, and closing the program. After them the same card must still be
// running with the same configuration.
TEST_F(Recorder, NothingReplacesTheCardWhileAMeasurementRuns) {
  // Paces the test card, so the 600 seconds of the configuration are not rushed through and the
  // measurement outlasts all the checks.
  ASSERT_TRUE(qztest::ConfigureTestPlugin(true));
  const std::string cfg = MakeConfiguration("long", 600.0);
  const std::string other = MakeConfiguration("other");
  ASSERT_TRUE(StartApp({cfg}));
  ASSERT_TRUE(ActiveDoc()->StartMeasurement()) << dialogs.LastText();
  CCard* card = Card();
  ASSERT_TRUE(card->IsRunning());
  // The commands are disabled, and refused when they arrive all the same.
  EXPECT_FALSE(Frame()->QueryCommandEnabled(fw::ID_FILE_NEW, true));
  EXPECT_FALSE(Frame()->QueryCommandEnabled(fw::ID_FILE_OPEN, true));
  EXPECT_FALSE(Frame()->QueryCommandEnabled(ID_CARD_DEMO, true));
  // Direct calls pass by the disabled state of the commands, so the handlers themselves have to
  // refuse.
  app->OnNewConfiguration();
  ActiveDoc()->OnSelectCardType(CardType::Demo);
  ActiveDoc()->OnSelectCardType(CardType::Dt);
  dialogs.Clear();
  EXPECT_EQ(app->OpenDocumentFile(other), nullptr);
  EXPECT_EQ(dialogs.LastText(), fw::LoadString(IDS_MEASUREMENT_RUNNING));
  EXPECT_EQ(Card(), card);
  EXPECT_TRUE(card->IsRunning());
  EXPECT_EQ(ActiveDoc()->GetPathName(), cfg);
  // Closing the program is refused too.
  dialogs.Clear();
  // Sent, not posted, so the refusal and its message are complete when the call returns.
  Frame()->SendMessage(fw::WM_CLOSE, 0, 0);
  EXPECT_TRUE(Frame()->IsCreated());
  EXPECT_EQ(dialogs.LastText(), fw::LoadString(IDS_MEASUREMENT_RUNNING));
  ActiveDoc()->OnStopMeasurement();
  EXPECT_TRUE(WaitForRunning(false));
  // The end of the running state and the closing of the data file are two separate events. Both
  // are awaited before the fixture takes the application down.
  ASSERT_TRUE(WaitUntil([&] { return !card->IsDataFileOpen(); }));
}

// FinishApp is called in the middle of a 600-second measurement. It has to stop the card, complete
// the data file and announce the stop, although nobody gave the stop command.
TEST_F(Recorder, TheProgramsEndFinishesAMeasurementStillRunning) {
  ASSERT_TRUE(qztest::ConfigureTestPlugin(true));
  const std::string cfg = MakeConfiguration("cut", 600.0);
  ASSERT_TRUE(StartApp({cfg}));
  ASSERT_TRUE(ActiveDoc()->StartMeasurement()) << dialogs.LastText();
  // Lets the measurement run for a moment, so the end meets one that is really under way.
  qztest::ProcessEvents(300);
  watcher.Clear();
  FinishApp();
  // The data file has its header: its end carries the text header of the card base.
  const std::string data = qztest::ReadFile(dir + "/cut.kdt");
  ASSERT_GT(data.size(), 32u);
  EXPECT_EQ(data.compare(0, 6, "PELN64"), 0);
  EXPECT_NE(data.find("endheader:"), std::string::npos);
  EXPECT_TRUE(watcher.Has(NOTIFY_STOPPED));
}

TEST(AboutText, TheVersionReplacesOnePlaceholderAndNothingElse) {
  const std::string folder = qztest::MakeTempDir("about");
  // The text holds "%s" twice and other percent signs as well. Only the first "%s" becomes the
  // version; the rest must come out unchanged, which rules out using the file's text as a printf
  // format.
  ASSERT_TRUE(qztest::WriteFile(folder + "/TolvarInfo.txt", "Tolvar %s\n100% %n %d %s %x"));
  EXPECT_EQ(CAboutDlg::MakeText(folder, "1.00"), "Tolvar 1.00\n100% %n %d %s %x");
  // Only the first 1,000 bytes of a long file.
  ASSERT_TRUE(qztest::WriteFile(folder + "/TolvarInfo.txt", std::string(5000, 'a')));
  // This text has no placeholder, so the version adds nothing and the size is exactly the 1,000
  // bytes read out of 5,000.
  EXPECT_EQ(CAboutDlg::MakeText(folder, "1.00").size(), 1000u);
  // Without the file the built-in text.
  const std::string none = qztest::MakeTempDir("about");
  const std::string text = CAboutDlg::MakeText(none, "9.99");
  EXPECT_NE(text.find("9.99"), std::string::npos);
}

// The card base tells and asks through the application: its question is a yes/no box of
// the program, and the answer decides whether the old file goes.
TEST_F(Recorder, TheCardsQuestionIsAYesNoBoxOfTheProgram) {
  ASSERT_TRUE(qztest::ConfigureTestPlugin(true));
  const std::string cfg = MakeConfiguration("again", 600.0);
  // The configuration's name decides the name of the data file, so "again" must match in both. The
  // known content "old" later tells whether the file was kept.
  ASSERT_TRUE(qztest::WriteFile(dir + "/again.kdt", "old"));
  ASSERT_TRUE(StartApp({cfg}));
  dialogs.Clear();
  dialogs.AnswerNext(fw::IDNO);
  EXPECT_FALSE(ActiveDoc()->StartMeasurement());
  ASSERT_GE(dialogs.MessageBoxCount(), 1u);
  // A copy, as the list is cleared further down. The first box is the question; others may follow
  // when the start is given up, hence only a lower bound on the count above.
  const fw::MessageBoxCall question = dialogs.MessageBoxes()[0];
  EXPECT_EQ(question.text, "Existing data file, delete ?\n" + dir + "/again.kdt");
  // The type packs buttons, icon and default button into one number; each mask picks out its own
  // part for comparison.
  EXPECT_EQ(question.type & fw::MB_TYPEMASK, fw::MB_YESNO);
  EXPECT_EQ(question.type & fw::MB_ICONMASK, fw::MB_ICONQUESTION);
  EXPECT_EQ(question.type & fw::MB_DEFMASK, fw::MB_DEFBUTTON2) << "the default keeps the file";
  EXPECT_EQ(qztest::ReadFile(dir + "/again.kdt"), "old");

  dialogs.Clear();
  dialogs.AnswerNext(fw::IDYES);
  ASSERT_TRUE(ActiveDoc()->StartMeasurement()) << dialogs.LastText();
  ActiveDoc()->OnStopMeasurement();
  EXPECT_TRUE(WaitForRunning(false));
  // Waits for the file to be closed before reading it, so the comparison does not meet one still
  // being written.
  ASSERT_TRUE(WaitUntil([&] { return !Card()->IsDataFileOpen(); }));
  EXPECT_NE(qztest::ReadFile(dir + "/again.kdt"), "old");
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

TEST_F(Recorder, ViewCommandsToggleTheMainBarsWhileAConfigurationIsActive) {
  ASSERT_TRUE(StartApp({MakeConfiguration("bars", 2.0)}));
  ASSERT_NE(Frame()->MDIGetActive(), nullptr) << "a configuration window is active";
  // The two arrays go by the same index: each command must stand at the place of the bar it
  // toggles. Sending it twice hides the bar and shows it again, which leaves the state as it was.
  fw::Wnd* bars[] = {&Frame()->m_wndToolBar, &Frame()->m_wndStatusBar};
  const int commands[] = {fw::ID_VIEW_TOOLBAR, fw::ID_VIEW_STATUS_BAR};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(commands[i]);
    EXPECT_TRUE(Frame()->QueryCommandEnabled(commands[i], true));
    ASSERT_TRUE(Frame()->IsBarShown(bars[i]));
    Frame()->SendMessage(fw::WM_COMMAND, static_cast<fw::WParam>(commands[i]), 0);
    EXPECT_FALSE(Frame()->IsBarShown(bars[i]));
    Frame()->SendMessage(fw::WM_COMMAND, static_cast<fw::WParam>(commands[i]), 0);
    EXPECT_TRUE(Frame()->IsBarShown(bars[i]));
  }
  // The title names the configuration once; the framework numbers new ones.
  EXPECT_EQ(Frame()->GetWindowText(), "Tolvar - bars.tvr");
}

// The rule is checked twice: first the plain function for every card type, without a running
// application, then the way through the frame to the toolbar for the one type that is active here.
TEST_F(Recorder, CardFamilyCommandsAreHiddenForTheCardTypesWithoutThem) {
  // Per card type: the commands of other families' devices are hidden. The card types this
  // program has (the demonstration device and the test card as type 6) show none of them.
  struct Row {
    int command;
    std::vector<int> shownFor;
  };
  const Row rows[] = {
      {ID_MGC_READ, {CardType::Mgc}},
      {ID_SCAN_HARDWARE, {CardType::CanVector, CardType::CanKvaser, CardType::ZavaVoz4}},
      {ID_PROGRAM_MODULES, {CardType::CanVector, CardType::CanKvaser, CardType::ZavaVoz4}},
      {ID_CAN_VIEWER, {CardType::CanVector, CardType::CanKvaser}},
      {ID_FREE_CAN_TABLE, {CardType::CanVector, CardType::CanKvaser}},
      {ID_MODULE_WINDOW, {CardType::ZavaVoz4}},
      {ID_MEASUREMENT_COMMENT, {CardType::ZavaVoz4}},
      {ID_INCLUDE_GPS, {CardType::Multichoice, CardType::ZavaVoz4, CardType::FlexRay}},
      {ID_NAVIGATOR, {}},
      {ID_TEST_CAN_MESSAGE, {}},
  };
  // Runs over all types from None to Last, so a type missing from a row is checked as hidden.
  // ID_MODULE_WINDOW, for example, must be shown for ZavaVoz4 and for no other.
  for (const Row& row : rows)
    for (int type = CardType::None; type <= CardType::Last; ++type) {
      const bool shown =
          std::find(row.shownFor.begin(), row.shownFor.end(), type) != row.shownFor.end();
      EXPECT_EQ(CMainFrame::IsCardCommandShown(row.command, type), shown)
          << "command " << row.command << ", card type " << type;
    }

  ASSERT_TRUE(StartApp({MakeConfiguration("prune", 2.0)}));
  qztest::ProcessEvents(100);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    if (row.command == ID_NAVIGATOR) continue;  // the menu's (below)
    fw::CmdUI ui(row.command);
    Frame()->OnCmdMsg(row.command, fw::CN_UPDATE_COMMAND_UI, &ui);
    // Visible holds a value only if a handler has set one. It is asserted first because the next
    // line reads through it.
    ASSERT_TRUE(ui.Visible().has_value());
    EXPECT_FALSE(*ui.Visible());
    EXPECT_FALSE(ui.IsEnabled());
    // A negative index means that the toolbar has no button for the command, and then there is
    // nothing to check.
    if (Frame()->m_wndToolBar.CommandToIndex(row.command) >= 0) {
      EXPECT_TRUE(Frame()->m_wndToolBar.IsButtonHidden(row.command));
    }
  }
  // The navigator is reached from the menu whatever the card; its button stays hidden.
  fw::CmdUI navigator(ID_NAVIGATOR);
  Frame()->OnCmdMsg(ID_NAVIGATOR, fw::CN_UPDATE_COMMAND_UI, &navigator);
  EXPECT_TRUE(navigator.IsEnabled());
  // Fails only if a handler has expressly hidden the entry. With nothing set, value_or gives true,
  // the comparison is false, and the check passes.
  EXPECT_FALSE(navigator.Visible().value_or(true) == false);
  EXPECT_TRUE(Frame()->m_wndToolBar.CommandToIndex(ID_NAVIGATOR) < 0 ||
              Frame()->m_wndToolBar.IsButtonHidden(ID_NAVIGATOR));
  // The menu entries that go altogether for this card type.
  fw::Menu* bar = Frame()->GetMenu();
  for (int command : {ID_CAN_CONTROLLER, ID_CAN_TRIGGER_MODULE, ID_DATA_LOSS_TIMEOUT}) {
    bool found = false;
    for (int m = 0; m < bar->GetMenuItemCount(); ++m)
      if (fw::Menu* sub = bar->GetSubMenu(m))
        for (int i = 0; i < sub->GetMenuItemCount(); ++i)
          if (sub->GetMenuItemID(i) == command) found = true;
    EXPECT_FALSE(found) << command;
  }
}

TEST_F(Recorder, TheMessagePaneShowsTheMeasurementAndItsFile) {
  // Paced, so that the measurement is still running when the pane is read.
  ASSERT_TRUE(qztest::ConfigureTestPlugin(true));
  ASSERT_TRUE(StartApp({MakeConfiguration("pane", 600.0)}));
  EXPECT_EQ(Frame()->m_wndStatusBar.GetPaneText(0), fw::StatusBar::IdleMessage());
  ASSERT_TRUE(ActiveDoc()->StartMeasurement()) << dialogs.LastText();
  const std::string file = Card()->GetDataFileName();
  // An empty name would make the search below meaningless, as find reports an empty string at
  // position 0 of any text.
  ASSERT_FALSE(file.empty());
  // The timer's handler is called directly, so the pane is brought up to date at this point
  // without waiting for a tick.
  Frame()->OnDeviceTimer();
  const std::string text = Frame()->m_wndStatusBar.GetPaneText(0);
  EXPECT_NE(text.find(fw::LoadString(IDS_MEASURING)), std::string::npos) << text;
  EXPECT_NE(text.find(file), std::string::npos) << text;
  ActiveDoc()->OnStopMeasurement();
  ASSERT_TRUE(WaitForRunning(false, 20000));
  Frame()->OnDeviceTimer();
  EXPECT_EQ(Frame()->m_wndStatusBar.GetPaneText(0), fw::StatusBar::IdleMessage());
}

// Takes the page count from the output of pdfinfo. It returns 0 when the tool cannot be run or
// prints no such line. The blank in the scan format matches any run of blanks, so the padding
// before the number does not matter.
int PdfPages(const std::string& pdf) {
  int pages = 0;
  if (FILE* p = popen(("pdfinfo '" + pdf + "' 2>/dev/null").c_str(), "r")) {
    char line[256];
    while (fgets(line, sizeof line, p))
      if (std::sscanf(line, "Pages: %d", &pages) == 1) break;
    pclose(p);
  }
  return pages;
}

TEST_F(Recorder, PrintSwitchPrintsTheConfigurationAndEnds) {
  const std::string config = MakeConfiguration("printed", 2.0);
  const std::string pdf = dir + "/printed.pdf";
  // No printer on this machine: the PDF printer beside the configuration.
  ASSERT_TRUE(fw::GetPrinterNames().empty()) << "a printer is installed here";
  // False is the expected result here: with "/p" the program prints during Start and does not go
  // on to run.
  EXPECT_FALSE(StartApp({"/p", config})) << "the program ends after printing";
  struct stat st {};
  ASSERT_EQ(::stat(pdf.c_str(), &st), 0) << "no " << pdf;
  // The printed file has been proved to exist by now; without the tool only the checks of its
  // content are skipped.
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "no pdftotext";
  std::string text;
  if (FILE* p = popen(("pdftotext '" + pdf + "' - 2>/dev/null").c_str(), "r")) {
    // A full block has no closing zero, so the text is appended by the count that fread returns.
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    pclose(p);
  }
  // The channel table's page names the configuration's channels.
  for (const char* name : {"Drehzahl", "Druck"})
    EXPECT_NE(text.find(name), std::string::npos) << text;
  EXPECT_EQ(PdfPages(pdf), 2) << "the form and the table, a page each";
}

}  // namespace
}  // namespace apptest

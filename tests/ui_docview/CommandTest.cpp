// Commands: the route from the active view through its document and the frames to the
// application, update rules that decide whether a posted, sent or typed command runs,
// menu items that show their rules when the menu opens, and pop-up menus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include "CommandIds.h"
#include "NotesIds.h"
#include "DocViewFixture.h"

using namespace fw;
using docviewtest::NotesRun;
using docviewtest::Settle;

namespace {

QAction* FindItem(QMenu* m, const QString& text) {
  for (QAction* a : m->actions())
    if (a->text() == text) return a;
  return nullptr;
}

}  // namespace

TEST(Commands, RouteFromTheViewThroughDocumentAndFramesToTheApplication) {
  docviewtest::Hooks hooks;
  NotesRun run;
  ASSERT_TRUE(run.ok);
  run.app().OnFileNew();
  Settle();
  notes::NotesTable* table = run.Table();
  ASSERT_NE(table, nullptr);
  auto* child = dynamic_cast<MdiChildWnd*>(table->GetParentFrame());
  ASSERT_NE(child, nullptr);
  run.frame().MDIActivate(child);
  ASSERT_EQ(run.frame().MDIGetActive(), child);
  ASSERT_EQ(child->GetActiveView(), table);

  // Command 33001 is known to all five, 33005 only to the application: each goes to the
  // first one on the route.
  std::vector<std::string> ran;
  auto note = [&ran](const char* who) { return [&ran, who] { ran.push_back(who); }; };
  CmdTarget* route[] = {table, run.Doc(), child, &run.frame(), &run.app()};
  const char* names[] = {"view", "document", "child frame", "main frame", "application"};
  for (int first = 0; first < 5; ++first)
    for (int t = first; t < 5; ++t) route[t]->MapCommand(33001 + first, note(names[t]));
  for (int id = 33001; id <= 33005; ++id)
    run.frame().PostMessage(WM_COMMAND, static_cast<WParam>(id), 0);
  Settle();
  EXPECT_EQ(ran, (std::vector<std::string>{"view", "document", "child frame", "main frame",
                                           "application"}));

  // The document's rule disables what the view would run.
  table->MapCommand(33010, note("view 33010"));
  run.Doc()->MapUpdateCommandUI(33010, [](CmdUI* ui) { ui->Enable(false); });
  EXPECT_FALSE(run.frame().QueryCommandEnabled(33010));
  run.frame().PostMessage(WM_COMMAND, 33010, 0);
  // Nobody takes 33011: nothing happens.
  run.frame().PostMessage(WM_COMMAND, 33011, 0);
  Settle();
  EXPECT_EQ(ran.size(), 5u);
  EXPECT_TRUE(run.frame().QueryCommandEnabled(33011));
  EXPECT_FALSE(run.frame().QueryCommandEnabled(33011, true));
}

TEST(Commands, APostedCommandRunsOnlyWhenItsRuleEnablesItOnArrival) {
  docviewtest::Hooks hooks;
  NotesRun run;
  ASSERT_TRUE(run.ok);
  notes::MainFrame& f = run.frame();
  f.PostMessage(WM_COMMAND, ID_RUN_START, 0);
  Settle();
  EXPECT_EQ(f.starts, 1);
  EXPECT_TRUE(f.running);
  // Start is disabled while running: posted again, it is dropped.
  f.PostMessage(WM_COMMAND, ID_RUN_START, 0);
  Settle();
  EXPECT_EQ(f.starts, 1);
  f.PostMessage(WM_COMMAND, ID_RUN_STOP, 0);
  Settle();
  EXPECT_EQ(f.stops, 1);
  // Posted while enabled, disabled before it arrives: the moment of arrival counts.
  f.PostMessage(WM_COMMAND, ID_RUN_START, 0);
  f.running = true;
  Settle();
  EXPECT_EQ(f.starts, 1);
  // Sent commands and commands of another thread obey the same rule.
  f.running = false;
  EXPECT_EQ(f.SendMessage(WM_COMMAND, ID_RUN_START, 0), 0);
  EXPECT_EQ(f.starts, 2);
  std::thread worker([h = f.GetSafeHwnd()] { PostMessage(h, WM_COMMAND, ID_RUN_START, 0); });
  worker.join();
  Settle();
  EXPECT_EQ(f.starts, 2);
}

TEST(Commands, AcceleratorsGoThroughTheSameRules) {
  docviewtest::Hooks hooks;
  NotesRun run;
  ASSERT_TRUE(run.ok);
  run.frame().ShowWindow(SW_SHOW);
  run.app().OnFileNew();
  Settle();
  notes::NotesTable* table = run.Table();
  ASSERT_NE(table, nullptr);
  run.frame().MDIActivate(dynamic_cast<MdiChildWnd*>(table->GetParentFrame()));
  table->SetFocus();
  ASSERT_TRUE(
      qztest::WaitUntil([&] { return QApplication::focusWidget() == table->Widget(); }, 2000));
  notes::MainFrame& f = run.frame();
  QTest::keyClick(table->Widget(), Qt::Key_F4);
  Settle();
  EXPECT_EQ(f.starts, 1);
  QTest::keyClick(table->Widget(), Qt::Key_F4);  // disabled while running
  Settle();
  EXPECT_EQ(f.starts, 1);
  QTest::keyClick(table->Widget(), Qt::Key_F5);
  Settle();
  EXPECT_EQ(f.stops, 1);
  // Ctrl+N makes a new document: the route reaches the application.
  int docs = run.app().GetOpenDocumentCount();
  QTest::keyClick(table->Widget(), Qt::Key_N, Qt::ControlModifier);
  Settle();
  EXPECT_EQ(run.app().GetOpenDocumentCount(), docs + 1);
}

TEST(Menus, ItemsShowTheirRulesWhenTheMenuOpens) {
  docviewtest::Hooks hooks;
  NotesRun run;
  ASSERT_TRUE(run.ok);
  notes::MainFrame& f = run.frame();
  EXPECT_EQ(f.GetMenuResource(), IDR_MAINFRAME);
  run.app().OnFileNew();
  Settle();
  // The document's menu while one of its frames is active.
  EXPECT_EQ(f.GetMenuResource(), IDR_NOTES);
  Menu* notesMenu = f.GetMenu()->GetSubMenu(1);
  ASSERT_NE(notesMenu, nullptr);
  QMenu* qm = notesMenu->GetQMenu();
  notesMenu->AppendMenu(MF_STRING, 33999, "Niemand");
  notesMenu->AppendMenu(MF_STRING, 33998, "Alt");
  f.MapCommand(33998, [] {});
  f.MapUpdateCommandUI(33998, [](CmdUI* ui) {
    ui->SetText("Umbenannt");
    ui->Show(false);
  });
  emit qm->aboutToShow();
  EXPECT_FALSE(FindItem(qm, "&Leeren")->isEnabled());        // rule: no lines yet
  EXPECT_TRUE(FindItem(qm, "Zeile &anfügen")->isEnabled());  // handler, no rule
  EXPECT_FALSE(FindItem(qm, "&Markiert")->isChecked());
  EXPECT_TRUE(FindItem(qm, "&Start\tF4")->isEnabled());
  EXPECT_FALSE(FindItem(qm, "S&topp\tF5")->isEnabled());
  EXPECT_FALSE(FindItem(qm, "Niemand")->isEnabled());  // nobody takes it
  QAction* renamed = FindItem(qm, "Umbenannt");
  ASSERT_NE(renamed, nullptr);
  EXPECT_FALSE(renamed->isVisible());

  run.Doc()->AddLine("eine", nullptr);
  run.Doc()->marked = true;
  f.running = true;
  emit qm->aboutToShow();
  EXPECT_TRUE(FindItem(qm, "&Leeren")->isEnabled());
  EXPECT_TRUE(FindItem(qm, "&Markiert")->isChecked());
  EXPECT_FALSE(FindItem(qm, "&Start\tF4")->isEnabled());
  EXPECT_TRUE(FindItem(qm, "S&topp\tF5")->isEnabled());
  // A chosen item posts its command; the document clears its lines.
  FindItem(qm, "&Leeren")->trigger();
  Settle();
  EXPECT_TRUE(run.Doc()->lines.empty());

  // Items are changed and removed by command, below the menu bar too.
  Menu* bar = f.GetMenu();
  EXPECT_TRUE(bar->ModifyMenu(ID_NOTES_ADD, MF_BYCOMMAND, ID_NOTES_ADD, "Neue &Zeile"));
  EXPECT_EQ(bar->GetMenuString(ID_NOTES_ADD, MF_BYCOMMAND), "Neue &Zeile");
  EXPECT_TRUE(bar->DeleteMenu(ID_NOTES_MARK, MF_BYCOMMAND));
  EXPECT_FALSE(bar->DeleteMenu(ID_NOTES_MARK, MF_BYCOMMAND));
  EXPECT_EQ(bar->GetMenuState(ID_NOTES_MARK, MF_BYCOMMAND), 0xFFFFFFFFu);

  // Without documents the main frame's own menu comes back.
  run.app().CloseAllDocuments(false);
  Settle();
  EXPECT_EQ(f.GetMenuResource(), IDR_MAINFRAME);
}

TEST(Menus, PopUpMenusFromTheFirstSubMenuAtAScreenPoint) {
  docviewtest::Hooks hooks;
  NotesRun run;
  ASSERT_TRUE(run.ok);
  notes::MainFrame& f = run.frame();
  int first = 0, second = 0, locked = 0;
  f.MapCommand(ID_POPUP_FIRST, [&] { ++first; });
  f.MapCommand(ID_POPUP_SECOND, [&] { ++second; });
  f.MapCommand(ID_POPUP_OFF, [&] { ++locked; });
  f.MapUpdateCommandUI(ID_POPUP_OFF, [](CmdUI* ui) { ui->Enable(false); });
  Menu menu;
  ASSERT_TRUE(menu.LoadMenu(IDR_POPUP));
  Menu* popup = menu.GetSubMenu(0);
  ASSERT_NE(popup, nullptr);

  hooks.popupChoices = {ID_POPUP_SECOND, ID_POPUP_OFF, ID_POPUP_FIRST};
  EXPECT_EQ(popup->TrackPopupMenu(TPM_RIGHTBUTTON, 300, 200, &f), 1);
  Settle();
  EXPECT_EQ(second, 1);
  ASSERT_EQ(hooks.popups.size(), 1u);
  const PopupMenuCall& call = hooks.popups[0];
  EXPECT_EQ(call.pt, Point(300, 200));
  EXPECT_EQ(call.owner, f.GetSafeHwnd());
  ASSERT_EQ(call.items.size(), 5u);
  EXPECT_EQ(call.items[0].id, ID_POPUP_FIRST);
  EXPECT_TRUE(call.items[0].enabled);
  EXPECT_EQ(call.items[2].id, ID_POPUP_OFF);
  EXPECT_FALSE(call.items[2].enabled);
  EXPECT_EQ(call.items[3].id, -1);  // the sub-menu "Mehr"
  EXPECT_EQ(call.items[4].id, ID_NOTES_CLEAR);
  EXPECT_EQ(call.items[4].depth, 1);
  EXPECT_FALSE(call.items[4].enabled);  // nothing takes "Leeren" without a document

  // A disabled item cannot be chosen; TPM_RETURNCMD hands the choice back instead.
  EXPECT_EQ(popup->TrackPopupMenu(TPM_RIGHTBUTTON, 10, 10, &f), 0);
  EXPECT_EQ(popup->TrackPopupMenu(TPM_RETURNCMD, 10, 10, &f), ID_POPUP_FIRST);
  Settle();
  EXPECT_EQ(locked, 0);
  EXPECT_EQ(first, 0);
  // Closed without a choice.
  EXPECT_EQ(popup->TrackPopupMenu(TPM_RIGHTBUTTON, 10, 10, &f), 0);
}

namespace {

// A class whose commands are one table, as the system's classes declare them.
class TableFrame : public FrameWnd {
public:
  int saves = 0, toggles = 0;
  bool on = false;
  TableFrame() { MapCommands(this, kRules); }
  void OnSave() { ++saves; }
  void OnUpdateSave(CmdUI* ui) { ui->Enable(toggles > 0); }
  void OnToggle() {
    on = !on;
    ++toggles;
  }
  void OnUpdateToggle(CmdUI* ui) { ui->SetCheck(on ? 1 : 0); }
  static const CommandRule<TableFrame> kRules[2];
};

const CommandRule<TableFrame> TableFrame::kRules[2] = {
    {ID_FILE_SAVE, &TableFrame::OnSave, &TableFrame::OnUpdateSave},
    {ID_NOTES_MARK, &TableFrame::OnToggle, &TableFrame::OnUpdateToggle},
};

}  // namespace

TEST(Commands, AClassTableOfHandlersAndRules) {
  TableFrame f;
  ASSERT_TRUE(f.Create("Tabelle"));
  f.SendMessage(WM_COMMAND, ID_FILE_SAVE, 0);  // disabled until toggled once
  EXPECT_EQ(f.saves, 0);
  f.SendMessage(WM_COMMAND, ID_NOTES_MARK, 0);
  f.SendMessage(WM_COMMAND, ID_FILE_SAVE, 0);
  EXPECT_EQ(f.saves, 1);
  CmdUI ui(ID_NOTES_MARK);
  EXPECT_TRUE(UpdateCommandUI(&f, ui, true));
  ASSERT_TRUE(ui.Check().has_value());
  EXPECT_EQ(*ui.Check(), 1);
}

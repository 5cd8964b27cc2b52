// Tool bars and status bars: buttons from the resource with tips, prompts and pictures,
// buttons hidden, disabled and checked by update rules when the program is idle, text
// buttons, a drop-down list on a separator, floating and docking; status panes of fixed
// width set from a timer and by rules.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include "CommandIds.h"
#include "NotesIds.h"
#include "DocViewFixture.h"

using namespace fw;
using docviewtest::NotesRun;
using docviewtest::Settle;

namespace {

QToolButton* Button(ToolBar& bar, int id) {
  int i = bar.CommandToIndex(id);
  const QList<QAction*> acts = bar.Bar()->actions();
  if (i < 0 || i >= acts.size()) return nullptr;
  return qobject_cast<QToolButton*>(bar.Bar()->widgetForAction(acts[i]));
}

}  // namespace

TEST(ToolBars, ButtonsFromTheResourceWithTipsPromptsAndPictures) {
  docviewtest::Hooks hooks;
  NotesRun run;
  ASSERT_TRUE(run.ok);
  ToolBar& bar = run.frame().toolBar;
  ASSERT_EQ(bar.GetCount(), 12);
  EXPECT_EQ(bar.GetItemID(3), 0);  // separator
  EXPECT_EQ(bar.GetItemID(7), ID_RUN_START);
  EXPECT_EQ(run.frame().GetToolBar(IDW_TOOLBAR), &bar);
  QToolButton* start = Button(bar, ID_RUN_START);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->defaultAction()->toolTip(), "Start (F4)");
  EXPECT_EQ(start->defaultAction()->statusTip(), "Startet die Messung");
  EXPECT_FALSE(start->icon().isNull());
  // The picture of each button is its own part of the strip.
  QImage a = Button(bar, ID_FILE_NEW)->icon().pixmap(16, 15).toImage();
  QImage b = Button(bar, ID_FILE_OPEN)->icon().pixmap(16, 15).toImage();
  EXPECT_NE(a.pixel(4, 4), b.pixel(4, 4));
  // The drop-down list sits where the separator ID_COMBO is, 100 pixels wide.
  EXPECT_EQ(run.frame().combo.Outer()->parentWidget(), bar.Bar());
  Rect r;
  bar.GetItemRect(bar.CommandToIndex(ID_COMBO), &r);
  EXPECT_EQ(r.Width(), run.frame().combo.Outer()->width());
  EXPECT_EQ(run.frame().MainWindow()->toolBarArea(bar.Bar()), Qt::TopToolBarArea);
}

TEST(ToolBars, UpdateRulesHideDisableAndCheckButtonsWhenIdle) {
  docviewtest::Hooks hooks;
  NotesRun run;
  ASSERT_TRUE(run.ok);
  notes::MainFrame& f = run.frame();
  ToolBar& bar = f.toolBar;
  Settle();
  // Hidden for ordinary devices, by the rule alone.
  EXPECT_TRUE(bar.IsButtonHidden(ID_SPECIAL));
  EXPECT_FALSE(Button(bar, ID_SPECIAL)->defaultAction()->isVisible());
  EXPECT_TRUE(bar.GetState(ID_RUN_START) & TBSTATE_ENABLED);
  EXPECT_FALSE(bar.GetState(ID_RUN_STOP) & TBSTATE_ENABLED);
  EXPECT_FALSE(bar.GetState(ID_NOTES_CLEAR) & TBSTATE_ENABLED);  // no handler without a document
  EXPECT_FALSE(bar.GetState(ID_FILE_SAVE) & TBSTATE_ENABLED);

  f.specialDevice = true;
  f.running = true;
  run.app().OnFileNew();
  run.Doc()->AddLine("x", nullptr);
  Settle();
  EXPECT_FALSE(bar.IsButtonHidden(ID_SPECIAL));
  EXPECT_TRUE(Button(bar, ID_SPECIAL)->defaultAction()->isVisible());
  EXPECT_FALSE(bar.GetState(ID_RUN_START) & TBSTATE_ENABLED);
  EXPECT_TRUE(bar.GetState(ID_RUN_STOP) & TBSTATE_ENABLED);
  EXPECT_TRUE(bar.GetState(ID_NOTES_CLEAR) & TBSTATE_ENABLED);
  EXPECT_TRUE(bar.GetState(ID_FILE_SAVE) & TBSTATE_ENABLED);

  // A click posts the command; a disabled button does nothing.
  Button(bar, ID_RUN_START)->click();
  Button(bar, ID_RUN_STOP)->click();
  Settle();
  EXPECT_EQ(f.starts, 0);
  EXPECT_EQ(f.stops, 1);

  // Checked, pressed and indeterminate states; a rule that checks a button.
  bar.CheckButton(ID_NOTES_ADD, true);
  EXPECT_TRUE(bar.GetState(ID_NOTES_ADD) & TBSTATE_CHECKED);
  EXPECT_TRUE(Button(bar, ID_NOTES_ADD)->isChecked());
  bar.CheckButton(ID_NOTES_ADD, false);
  bar.PressButton(ID_FILE_OPEN, true);
  EXPECT_TRUE(Button(bar, ID_FILE_OPEN)->isChecked());
  bar.Indeterminate(ID_FILE_OPEN, true);
  EXPECT_TRUE(bar.GetState(ID_FILE_OPEN) & TBSTATE_INDETERMINATE);
  f.MapUpdateCommandUI(ID_NOTES_ADD, [](CmdUI* ui) {
    ASSERT_NE(ui->GetToolBar(), nullptr);
    ui->SetCheck(2);
  });
  // The idle update follows whatever the program handles next.
  f.PostMessage(WM_NULL, 0, 0);
  Settle();
  EXPECT_TRUE(bar.GetState(ID_NOTES_ADD) & TBSTATE_INDETERMINATE);
  EXPECT_FALSE(bar.GetState(ID_NOTES_ADD) & TBSTATE_CHECKED);
}

TEST(ToolBars, TextButtonsAListOnASeparatorFloatingAndDocking) {
  docviewtest::Hooks hooks;
  NotesRun run;
  ASSERT_TRUE(run.ok);
  notes::MainFrame& f = run.frame();
  ToolBar text;
  ASSERT_TRUE(text.CreateEx(&f, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP, {}, 600));
  const int ids[] = {IDC_TEXT1, IDC_TEXT2, IDC_TEXT3};
  ASSERT_TRUE(text.SetButtons(ids, 3));
  text.SetSizes(Size(50, 22), Size(1, 1));
  for (int i = 0; i < 3; ++i) text.SetButtonText(i, "***");
  text.SetButtonText(1, "0,5 s");
  QToolButton* t1 = Button(text, IDC_TEXT2);
  ASSERT_NE(t1, nullptr);
  EXPECT_EQ(t1->text(), "0,5 s");
  EXPECT_EQ(t1->toolButtonStyle(), Qt::ToolButtonTextOnly);
  EXPECT_GE(t1->minimumWidth(), 50);
  EXPECT_EQ(f.GetToolBar(600), &text);

  // The user's choice in the list reaches the frame's route.
  auto* qc = qobject_cast<QComboBox*>(f.combo.Widget());
  ASSERT_NE(qc, nullptr);
  qc->setCurrentIndex(1);
  emit qc->activated(1);
  EXPECT_EQ(f.statusBar.GetPaneText(2), "Combo 1");

  f.FloatControlBar(&text, Point(300, 300));
  EXPECT_TRUE(text.IsFloating());
  ASSERT_NE(text.FloatWindow(), nullptr);
  EXPECT_TRUE(text.FloatWindow()->isWindow());
  EXPECT_EQ(text.GetParentFrame(), &f);
  f.DockControlBar(&text, CBRS_ALIGN_BOTTOM);
  Settle();
  EXPECT_FALSE(text.IsFloating());
  EXPECT_EQ(f.MainWindow()->toolBarArea(text.Bar()), Qt::BottomToolBarArea);
  // The View menu's commands hide and show the frame's bars.
  f.SendMessage(WM_COMMAND, ID_VIEW_TOOLBAR, 0);
  EXPECT_FALSE(f.toolBar.Bar()->isVisibleTo(f.MainWindow()));
  EXPECT_TRUE(f.QueryCommandEnabled(ID_VIEW_TOOLBAR));
  f.SendMessage(WM_COMMAND, ID_VIEW_TOOLBAR, 0);
  EXPECT_TRUE(f.toolBar.Bar()->isVisibleTo(f.MainWindow()));
}

TEST(StatusBars, PanesOfFixedWidthFromTimersAndRules) {
  docviewtest::Hooks hooks;
  NotesRun run;
  ASSERT_TRUE(run.ok);
  notes::MainFrame& f = run.frame();
  StatusBar& sb = f.statusBar;
  ASSERT_EQ(sb.GetCount(), 3);
  EXPECT_EQ(sb.GetPaneText(0), "Bereit");
  EXPECT_EQ(sb.GetPaneText(2), "Keine Datei");  // the indicator's string
  int id = 0, width = 0;
  unsigned style = 0;
  sb.GetPaneInfo(2, id, style, width);
  EXPECT_EQ(id, ID_INDICATOR_FILE);
  EXPECT_EQ(width, 200);
  auto labels = sb.Bar()->findChildren<QLabel*>();
  bool wide = false;
  for (QLabel* l : labels) wide = wide || l->width() >= 200;
  EXPECT_TRUE(wide);

  // The run pane: set by the frame's timer, shown only while its rule enables it.
  auto runLabel = [&] {
    for (QLabel* l : sb.Bar()->findChildren<QLabel*>())
      if (l->text() == "Running" || l->text() == "Stopped") return l->text().toStdString();
    return std::string();
  };
  ASSERT_TRUE(qztest::WaitUntil([&] { return sb.GetPaneText(1) == "Stopped"; }, 3000));
  Settle();
  EXPECT_EQ(runLabel(), "");  // disabled while stopped
  f.PostMessage(WM_COMMAND, ID_RUN_START, 0);
  ASSERT_TRUE(qztest::WaitUntil([&] { return runLabel() == "Running"; }, 3000));

  f.SetMessageText("Speichere...");
  EXPECT_EQ(sb.GetPaneText(0), "Speichere...");
  f.SetMessageText("");
  EXPECT_EQ(sb.GetPaneText(0), "Bereit");
  EXPECT_FALSE(sb.SetPaneText(7, "x"));
}

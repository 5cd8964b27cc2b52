// The modeless list windows: the errors and warnings of a failed check with a click that
// shows the channel in the table, the module list of the card, and their places and
// column widths across a restart of the recorder.
#include <QHeaderView>
#include <QTableWidget>
#include <QTest>

#include "Card.h"
#include "DialogsFixture.h"
#include "DlgListWindows.h"
#include "ListCtrl.h"
#include "Profile.h"
#include "TolvarApp.h"
#include "TolvarDialogIds.h"
#include "TolvarDoc.h"
#include "TolvarIds.h"
#include "ViewTabelle.h"

using namespace dlgtest;

namespace {

class ListsTest : public DialogsApp {
protected:
  static QTableWidget* Rows(CDlgListWindow& w) {
    return qobject_cast<QTableWidget*>(w.GetList().Widget());
  }
  static void ClickRow(CDlgListWindow& w, int row) {
    QTableWidget* t = Rows(w);
    ASSERT_NE(t, nullptr);
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {},
                      t->visualItemRect(t->item(row, 1)).center());
    qztest::ProcessEvents(5);
  }
  static std::vector<std::string> Titles(fw::ListCtrl& list) {
    std::vector<std::string> titles;
    auto* t = qobject_cast<QTableWidget*>(list.Widget());
    for (int c = 0; c < t->columnCount(); ++c)
      titles.push_back(t->horizontalHeaderItem(c)->text().toStdString());
    return titles;
  }
};

}  // namespace

TEST_F(ListsTest, AFailedCheckFillsTheErrorListAndAClickShowsTheChannel) {
  ASSERT_TRUE(StartApp(0));
  CDialogsCard* card = Card();
  card->m_Errors = {"3,4,Samplerate ist zu hoch.", "5,6,Modul ist nicht vorhanden"};
  card->m_Warnings = {"2,3,Bereich zu gross"};
  dialogs.Clear();
  Command(ID_CHECK_CONFIGURATION);
  auto* list = FindShown<CDlgErrorList>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(dialogs.MessageBoxCount(), 0u) << "the list, no box";
  EXPECT_EQ(list->GetWindowText(), "Fehler und Warnungen");
  fw::ListCtrl& rows = list->GetList();
  EXPECT_EQ(Titles(rows), (std::vector<std::string>{"Kanal", "Meldung"}));
  ASSERT_EQ(rows.GetItemCount(), 3);
  EXPECT_EQ(rows.GetItemText(0, 0), "4");
  EXPECT_EQ(rows.GetItemText(0, 1), "Samplerate ist zu hoch.");
  EXPECT_EQ(rows.GetItemText(2, 0), "3");
  EXPECT_EQ(rows.GetItemText(2, 1), "Bereich zu gross");
  EXPECT_EQ(rows.GetTextColor(), fw::RGB(255, 0, 0));
  EXPECT_EQ(list->GetRowChannels(), (std::vector<int>{3, 5, 2}));
  // A click on the second error shows channel 5 in the table (WM_USER+21, wParam 1).
  ASSERT_NE(Table(), nullptr);
  ClickRow(*list, 1);
  ASSERT_TRUE(qztest::WaitUntil([&] { return Table()->GetMarkedChannel() == 5; }));
  EXPECT_EQ(card->m_Shown.back(), std::make_pair(1, 5));
  // A click beside the rows, with nothing selected, shows nothing.
  ASSERT_TRUE(list->SetPlacementText("100,100,500,400"));
  qztest::ProcessEvents(20);
  rows.SetItemState(1, 0, fw::LVIS_SELECTED);
  const std::size_t shown = card->m_Shown.size();
  QTableWidget* t = Rows(*list);
  const int below = t->visualItemRect(t->item(2, 1)).bottom() + 10;
  ASSERT_LT(below, t->viewport()->height());
  QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, QPoint(5, below));
  qztest::ProcessEvents(50);
  EXPECT_EQ(card->m_Shown.size(), shown);
  // A start that fails its check shows the list again; a check that passes closes it.
  card->m_Errors = {"1,1,Nur ein Fehler"};
  card->m_Warnings.clear();
  Command(ID_START_MEASUREMENT);
  list = FindShown<CDlgErrorList>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetList().GetItemCount(), 1);
  EXPECT_FALSE(card->IsRunning());
  card->m_Errors.clear();
  card->m_Records[0].bEin = true;
  Command(ID_CHECK_CONFIGURATION);
  EXPECT_EQ(FindShown<CDlgErrorList>(), nullptr);
  EXPECT_EQ(Doc()->GetErrorList(), nullptr);
}

TEST_F(ListsTest, OneHundredErrorsThenOneHundredWarningsAtMost) {
  ASSERT_TRUE(StartApp());
  CDialogsCard* card = Card();
  for (int i = 1; i <= 150; ++i) {
    card->m_Errors.push_back(std::to_string(i) + ",1,Fehler " + std::to_string(i));
    card->m_Warnings.push_back(std::to_string(i) + ",2,Warnung " + std::to_string(i));
  }
  // A text of another form is listed as it is, and a click on it shows nothing.
  card->m_Errors.insert(card->m_Errors.begin(), "ohne Nummer");
  Command(ID_CHECK_CONFIGURATION);
  auto* list = FindShown<CDlgErrorList>();
  ASSERT_NE(list, nullptr);
  fw::ListCtrl& rows = list->GetList();
  EXPECT_EQ(Titles(rows), (std::vector<std::string>{"Channel", "Message"}));
  ASSERT_EQ(rows.GetItemCount(), 200);
  EXPECT_EQ(rows.GetItemText(0, 1), "ohne Nummer");
  EXPECT_EQ(list->GetRowChannels()[0], -1);
  EXPECT_EQ(rows.GetItemText(99, 1), "Fehler 99");
  EXPECT_EQ(rows.GetItemText(100, 1), "Warnung 1");
  EXPECT_EQ(rows.GetItemText(199, 1), "Warnung 100");
  const std::size_t shown = card->m_Shown.size();
  ClickRow(*list, 0);
  qztest::ProcessEvents(50);
  EXPECT_EQ(card->m_Shown.size(), shown);
}

TEST_F(ListsTest, PlacesAndColumnWidthsSurviveARestart) {
  ASSERT_TRUE(StartApp());
  Card()->m_Errors = {"0,1,Fehler"};
  Command(ID_CHECK_CONFIGURATION);
  auto* list = FindShown<CDlgErrorList>();
  ASSERT_NE(list, nullptr);
  // The default place "100,100,200,200": 100 x 100 at (100, 100).
  fw::Rect r;
  list->GetWindowRect(&r);
  EXPECT_EQ(r, fw::Rect(100, 100, 200, 200));
  ASSERT_TRUE(list->SetPlacementText("300,200,760,480"));
  list->GetList().SetColumnWidth(0, 83);
  qztest::ProcessEvents(20);
  // The list follows the window.
  const fw::Rect client = list->GetClientRect();
  fw::Rect inner;
  list->GetList().GetWindowRect(&inner);
  list->ScreenToClient(&inner);
  EXPECT_EQ(inner, fw::Rect(0, CDlgListWindow::kListMarginTop, client.right,
                            client.bottom - CDlgListWindow::kListMarginBottom));
  list->SendMessage(fw::WM_CLOSE);
  EXPECT_FALSE(list->IsWindowVisible());
  EXPECT_EQ(app->GetProfileString("DlgErrorList", "WPos", ""), "300,200,760,480");
  EXPECT_EQ(app->GetProfileString("DlgErrorList", "ColWidth", ""), "83");
  // The module list keeps its three widths.
  Card()->m_Modules = {{"4711", "Vorne", "DIC24"}};
  DocCommand(ID_MODULE_WINDOW);
  auto* modules = FindShown<CDlgNavigator>();
  ASSERT_NE(modules, nullptr);
  modules->GetList().SetColumnWidth(2, 91);
  modules->SendMessage(fw::WM_CLOSE);
  EXPECT_EQ(app->GetProfileString("DlgNavigator", "ColWidth", ""), "50,60,91");

  FinishApp();
  ASSERT_TRUE(StartApp());
  Card()->m_Errors = {"0,1,Fehler"};
  Command(ID_CHECK_CONFIGURATION);
  list = FindShown<CDlgErrorList>();
  ASSERT_NE(list, nullptr);
  list->GetWindowRect(&r);
  EXPECT_EQ(r, fw::Rect(300, 200, 760, 480));
  EXPECT_EQ(list->GetList().GetColumnWidth(0), 83);
  DocCommand(ID_MODULE_WINDOW);
  modules = FindShown<CDlgNavigator>();
  ASSERT_NE(modules, nullptr);
  EXPECT_EQ(modules->GetList().GetColumnWidth(2), 91);
}

TEST_F(ListsTest, ModuleListShowsTheCardsModulesAndAClickShowsTheModule) {
  ASSERT_TRUE(StartApp());
  CDialogsCard* card = Card();
  // A card without modules: the three titles only.
  DocCommand(ID_MODULE_WINDOW);
  auto* modules = FindShown<CDlgNavigator>();
  ASSERT_NE(modules, nullptr);
  EXPECT_EQ(modules->GetWindowText(), "Module");
  EXPECT_EQ(Titles(modules->GetList()), (std::vector<std::string>{"SN", "Name", "Type"}));
  EXPECT_EQ(modules->GetList().GetItemCount(), 0);
  EXPECT_EQ(modules->GetList().GetBkColor(), fw::GetSysColor(fw::COLOR_INFOBK));
  // The card's modules, refilled when the card says they changed.
  card->m_Modules = {{"4711", "Vorne", "DIC24"}, {"4712", "Hinten", "SGU9"}};
  card->RefreshModuleWindow();
  ASSERT_EQ(modules->GetList().GetItemCount(), 2);
  EXPECT_EQ(modules->GetList().GetItemText(1, 0), "4712");
  EXPECT_EQ(modules->GetList().GetItemText(1, 1), "Hinten");
  EXPECT_EQ(modules->GetList().GetItemText(1, 2), "SGU9");
  ClickRow(*modules, 1);
  ASSERT_TRUE(qztest::WaitUntil([&] { return !card->m_Shown.empty(); }));
  EXPECT_EQ(card->m_Shown.back(), std::make_pair(0, 1));
  // Closed it hides; the command shows the same window again.
  modules->SendMessage(fw::WM_CLOSE);
  EXPECT_EQ(FindShown<CDlgNavigator>(), nullptr);
  DocCommand(ID_MODULE_WINDOW);
  EXPECT_EQ(FindShown<CDlgNavigator>(), modules);
}

// The recorder application with the ZAVaVoz 4 card and the stand-in VOZA.so, used as a new
// user would: ZAVaVoz 4 chosen in the Hardware menu, the recorder connected and scanned,
// its modules taken from the module finder, the table's module tabs and menus, the module
// list, then the configuration saved and opened again.
#include <gtest/gtest.h>

#include <algorithm>

#include "Card.h"
#include "CardVOZA.h"
#include "DlgVOZAScan.h"
#include "DlgSetupIds.h"
#include "DragDrop.h"
#include "DlgVozaTable.h"
#include "Dialog.h"
#include "GridTable.h"
#include "MainFrame.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"
#include "TolvarFormIds.h"
#include "TolvarIds.h"
#include "TestWorld.h"
#include "ViewFormDsp.h"
#include "ViewTabelle.h"
#include "ViewsFixture.h"
#include "VozaFixture.h"
#include "ZavaVoz4Ids.h"

namespace {

using vozatest::DialogAnswers;

class VozaApp : public viewstest::ViewsApp, public vozatest::VozaStandIn {
protected:
  void SetUp() override {
    ViewsApp::SetUp();
    Begin();
    RegisterZavaVoz4Card();
    Scenario(
        "recorder LMF-3 1 7 ZAVaVoz4 bench\n"
        "module 0 S-DIC 1 0\n"
        "module 7 S-BUS 2 1\n"
        "module 6 S-SGU 1 3\n");
  }
  void TearDown() override {
    ViewsApp::TearDown();
    End();
  }
  CCardVOZA* Voza() const { return dynamic_cast<CCardVOZA*>(Card()); }
  void Command(int id) {
    app->GetMainFrame()->SendMessage(fw::WM_COMMAND, static_cast<fw::WParam>(id), 0);
  }
  // A right click on the caption of a section.
  void RightClickCaption(int section) {
    PaintTable();
    const fw::Rect rect = Card()->GetBlock(section)->GetTableRect();
    fw::Point p(rect.left + 120, rect.top + 4);
    Table()->ClientToScreen(&p);
    static_cast<fw::Wnd*>(Table())->OnContextMenu(Table(), p);
  }
  std::vector<std::string> ModuleTypes() const {
    std::vector<std::string> names;
    if (const CCardVOZA* card = Voza()) card->GetModuleNames(names);
    return names;
  }
};

TEST_F(VozaApp, ChosenConnectedScannedTakenEditedSavedAndOpenedAgain) {
  ASSERT_TRUE(StartApp(CardType::None));
  EXPECT_EQ(Card(), nullptr);
  // The Hardware menu.
  Command(ID_CARD_ZAVAVOZ4);
  ASSERT_NE(Voza(), nullptr);
  EXPECT_TRUE(Voza()->IsPluginBound());
  EXPECT_EQ(Entries("initDLL").size(), 1u);
  EXPECT_EQ(app->m_nCardType, CardType::ZavaVoz4);

  // Scan Hardware: the finder of a configuration without modules takes them all.
  Command(ID_SCAN_HARDWARE);
  ASSERT_NE(Voza()->GetFinder(), nullptr);
  ASSERT_TRUE(qztest::WaitUntil([&] { return Voza()->GetModuleCount() == 3; }));
  EXPECT_FALSE(Voza()->GetFinder()->IsWindowVisible());
  EXPECT_TRUE(Doc()->IsModified());
  EXPECT_EQ(ModuleTypes(), (std::vector<std::string>{"DIC6B", "CAN4F", "SGU9"}));

  // No channel is on: the start is refused with its reason and the plug-in never runs.
  const std::size_t boxes = dialogs.MessageBoxCount();
  EXPECT_FALSE(Doc()->StartMeasurement());
  EXPECT_FALSE(Card()->IsRunning());
  ASSERT_EQ(dialogs.MessageBoxCount(), boxes + 1);
  EXPECT_NE(dialogs.MessageBoxes().back().text.find("o channels defined"), std::string::npos)
      << dialogs.MessageBoxes().back().text;
  EXPECT_TRUE(Entries("run").empty());

  // "Program modules" prepares the channels first: the form's 20 Hz is refused with its
  // reason and the recorder gets nothing.
  const std::size_t shown = dialogs.MessageBoxCount();
  Command(ID_VOZA_PROGRAM_MODULES);
  Command(ID_VOZA_PROGRAM_CALIBRATE);
  ASSERT_EQ(dialogs.MessageBoxCount(), shown + 2);
  EXPECT_EQ(dialogs.MessageBoxes().back().text, "Clkrate must be greater as 500 Hz");
  EXPECT_TRUE(Entries("init").empty());
  // The program button shows the three ways as a menu; the entry chosen runs.
  dialogs.ChooseMenuItem(ID_VOZA_PROGRAM_MODULES);
  Command(ID_PROGRAM_MODULES);
  ASSERT_FALSE(dialogs.menus.empty());
  std::vector<int> entries;
  for (const fw::PopupMenuItem& item : dialogs.menus.back().items)
    if (item.id > 0) entries.push_back(item.id);
  EXPECT_EQ(entries, (std::vector<int>{ID_VOZA_PROGRAM_MODULES, ID_VOZA_PROGRAM_CALIBRATE,
                                       ID_VOZA_SAVE_PROGRAM_START}));
  ASSERT_EQ(dialogs.MessageBoxCount(), shown + 3) << "the chosen entry prepared the channels";

  // One module group at a time: a tab per module.
  ASSERT_TRUE(Table()->IsTabbed());
  PaintTable();
  EXPECT_EQ(Table()->GetTabStrip().GetTabCount(), 3);
  EXPECT_EQ(Table()->GetTabStrip().GetTabName(1), "CAN4F");
  EXPECT_EQ(Table()->m_nLastBlock, 0);
  Table()->SelectTab(1);
  PaintTable();
  EXPECT_EQ(Table()->m_nFirstBlock, 1);
  EXPECT_EQ(Table()->m_nLastBlock, 6);
  EXPECT_FALSE(Card()->GetBlock(0)->IsShown()) << "the first tab's section is not shown";
  // AutoFit: the window takes the size of the module group's sections.
  const int height = Card()->GetBlock(6)->GetTableRect().bottom + 1;
  EXPECT_TRUE(qztest::WaitUntil([&] {
    PaintTable();
    return Table()->GetClientRect().Height() == height;
  })) << Table()->GetClientRect().Height()
      << " for " << height;
  EXPECT_GE(Table()->GetClientRect().Width(), Card()->GetTableWidth(1));

  // Menu 179 on the CAN4F's caption: a module appended behind it (dialog 352).
  dialogs.ChooseMenuItem(ID_TABLE_APPEND_MODULE);
  {
    DialogAnswers type(IDD_ADD_VOZA_MODUL, {[](fw::Dialog& dlg) {
                         dlg.GetDlgItem(IDC_ADD_MODUL_TYPE)->SetWindowText("OUT6");
                         dlg.SendMessage(fw::WM_COMMAND, fw::IDOK, 0);
                       }});
    RightClickCaption(1);
    // The menu's choice arrives as a posted command.
    EXPECT_TRUE(qztest::WaitUntil([&] { return type.Answered() == 1; }));
    qztest::ProcessEvents(20);
  }
  ASSERT_FALSE(dialogs.menus.empty());
  EXPECT_TRUE(dialogs.ItemEnabled(ID_TABLE_PROPERTIES));
  EXPECT_EQ(ModuleTypes(), (std::vector<std::string>{"DIC6B", "CAN4F", "OUT6", "SGU9"}));
  EXPECT_EQ(Table()->GetTabStrip().GetTabCount(), 4);

  // All modules among each other: the SGU9's caption, "Delete Module".
  Command(ID_MODULES_AMONG);
  EXPECT_FALSE(Table()->IsTabbed());
  dialogs.ChooseMenuItem(ID_TABLE_REMOVE_MODULE);
  RightClickCaption(Card()->GetModuleCount() - 1);
  EXPECT_TRUE(qztest::WaitUntil([&] { return Voza()->GetModuleCount() == 3; }));
  EXPECT_EQ(ModuleTypes(), (std::vector<std::string>{"DIC6B", "CAN4F", "OUT6"}));
  Command(ID_MODULES_AMONG);
  EXPECT_TRUE(Table()->IsTabbed());

  // The module list window.
  Command(ID_MODULE_WINDOW);
  std::vector<CardModuleRow> rows;
  Card()->GetModuleList(rows);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].serialNumber, "S-BUS");
  EXPECT_EQ(rows[2].typeName, "OUT6");

  Card()->GetChanDef(2)->strName = "Drehzahl";
  const std::string path = ViewsApp::dir + "/voza.tvr";
  ASSERT_TRUE(Doc()->DoSave(path, true));
  const std::size_t before = Log().size();
  Doc()->OnCloseDocument();
  qztest::ProcessEvents(20);
  ASSERT_NE(app->OpenDocumentFile(path), nullptr);
  qztest::ProcessEvents(20);
  ASSERT_NE(Voza(), nullptr);
  EXPECT_EQ(ModuleTypes(), (std::vector<std::string>{"DIC6B", "CAN4F", "OUT6"}));
  EXPECT_EQ(Card()->GetChanDef(2)->strName, "Drehzahl");
  EXPECT_EQ(Voza()->Modules()[1].m_strSerial, "S-BUS");
  EXPECT_GE(Voza()->Modules()[1].m_nScanIndex, 0);
  EXPECT_EQ(Card()->GetBlock(1)->GetStyle(), GRID_STYLE_GREY);
  EXPECT_EQ(Card()->GetBlock(7)->GetStyle(), GRID_STYLE_UNASSIGNED) << "the OUT6 was added by hand";
  // The opened card connected and scanned quietly: no finder.
  const std::vector<qztest::SimLogEntry> after = Log();
  ASSERT_GT(after.size(), before);
  std::vector<std::string> kinds;
  for (std::size_t i = before; i < after.size(); ++i) kinds.push_back(after[i].kind);
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), "initDLL"), kinds.end());
  EXPECT_EQ(kinds.back(), "scanmodul");
  EXPECT_EQ(Voza()->GetFinder(), nullptr);
}

// GPS switched on adds the GPS module behind the others; the table shows it as a tab of its
// own at once, its caption opens the GPS settings, and switched off the tab goes again.
TEST_F(VozaApp, GpsBringsItsModuleTabAndTakesItAway) {
  ASSERT_TRUE(StartApp(CardType::None));
  Command(ID_CARD_ZAVAVOZ4);
  ASSERT_NE(Voza(), nullptr);
  Command(ID_SCAN_HARDWARE);
  ASSERT_TRUE(qztest::WaitUntil([&] { return Voza()->GetModuleCount() == 3; }));
  PaintTable();
  ASSERT_TRUE(Table()->IsTabbed());
  ASSERT_EQ(Table()->GetTabStrip().GetTabCount(), 3);
  Command(ID_INCLUDE_GPS);
  EXPECT_TRUE(Card()->bIncludeGPS);
  EXPECT_TRUE(Doc()->IsModified());
  PaintTable();
  ASSERT_EQ(Table()->GetTabStrip().GetTabCount(), 4);
  EXPECT_EQ(ModuleTypes().back(), "GPS");
  // Its caption opens the GPS receiver's settings instead of a menu.
  Command(ID_MODULES_AMONG);
  const std::size_t menus = dialogs.menus.size();
  {
    DialogAnswers settings(IDD_GPS_INTERFACE, {vozatest::EndWith(fw::IDOK)});
    RightClickCaption(Card()->GetModuleCount() - 1);
    EXPECT_EQ(settings.Answered(), 1);
  }
  EXPECT_EQ(dialogs.menus.size(), menus);
  Command(ID_MODULES_AMONG);
  Command(ID_INCLUDE_GPS);
  EXPECT_FALSE(Card()->bIncludeGPS);
  PaintTable();
  EXPECT_EQ(Table()->GetTabStrip().GetTabCount(), 3);
}

// The table of the running application: an output row's right click, a dragged module, a
// dropped sensor table, the channel menu's calibration, the form's trigger button and the
// sensor mode and optional columns of the Options menu.
TEST_F(VozaApp, TheTablesRowsMenusAndDropsReachTheCard) {
  ASSERT_TRUE(StartApp(CardType::None));
  Command(ID_CARD_ZAVAVOZ4);
  ASSERT_NE(Voza(), nullptr);
  Command(ID_SCAN_HARDWARE);
  ASSERT_TRUE(qztest::WaitUntil([&] { return Voza()->GetModuleCount() == 3; }));
  ASSERT_TRUE(Voza()->InsertModuleOfType("OUT6", 3));
  Voza()->Modules()[3].OUT6 = 2;
  Voza()->RebuildTable();
  Command(ID_MODULES_AMONG);  // every section one below the other
  ASSERT_FALSE(Table()->IsTabbed());
  const int out6 = Voza()->Modules()[3].m_nFirstChannel;
  const int outSection = Voza()->Modules()[3].m_nFirstSection;
  const int sgu9Section = Voza()->Modules()[2].m_nFirstSection;
  Card()->GetChanDef(0)->bEin = true;
  Card()->GetChanDef(0)->strMnr = "3";
  Card()->GetChanDef(0)->strName = "Kraft";
  PaintTable();
  auto at = [&](int section, int row) {
    const fw::Rect r = Card()->GetBlock(section)->GetCellRect(3, row);
    return fw::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  };
  auto rightClick = [&](int section, int row) {
    fw::Point p = at(section, row);
    Table()->ClientToScreen(&p);
    static_cast<fw::Wnd*>(Table())->OnContextMenu(Table(), p);
  };

  // An output's row chooses its measuring point; no menu opens.
  const std::size_t menus = dialogs.menus.size();
  {
    DialogAnswers choice(IDD_OUT6_CHANNELS, {[](fw::Dialog& dlg) {
                           auto& list = static_cast<CDlgOut6Channels&>(dlg).GetList();
                           list.SetItemState(0, fw::LVIS_SELECTED, fw::LVIS_SELECTED);
                           dlg.SendMessage(fw::WM_COMMAND, fw::IDOK, 0);
                         }});
    rightClick(outSection, 1);
    EXPECT_EQ(choice.Answered(), 1);
  }
  EXPECT_EQ(dialogs.menus.size(), menus);
  EXPECT_EQ(Card()->GetChanDef(out6 + 1)->strName, "Kraft");
  // The channel menu: calibration offered on a strain-gauge channel, not on a bus signal.
  rightClick(sgu9Section, 0);
  ASSERT_EQ(dialogs.menus.size(), menus + 1);
  EXPECT_TRUE(dialogs.ItemEnabled(ID_TABLE_CALIBRATE));
  EXPECT_FALSE(dialogs.ItemEnabled(ID_TABLE_RPM));
  rightClick(1, 0);
  EXPECT_FALSE(dialogs.ItemEnabled(ID_TABLE_CALIBRATE));

  // "Modul:" in any case over a row highlights its section; leaving takes it away.
  Table()->DragOver(std::make_unique<std::string>("MODUL:\t0").get(), at(sgu9Section, 1));
  EXPECT_EQ(Voza()->GetHighlightedModule(), sgu9Section);
  Table()->DragLeave();
  EXPECT_EQ(Voza()->GetHighlightedModule(), -1);
  // A sensor table reaches the card whole through the view's checks.
  fw::DataObject sensors;
  sensors.SetText("SEN:ZavaVoz2\tSpannung\tPT-7\t-\tSN 99\t1.1.2090\t2\t100\tbar\t0\n");
  EXPECT_NE(fw::DeliverDrop(Table(), sensors, at(0, 2), fw::DROPEFFECT_COPY), fw::DROPEFFECT_NONE);
  EXPECT_EQ(Card()->GetChanDef(2)->strSensor, "PT-7");
  EXPECT_EQ(Card()->GetChanDef(2)->strBisUe, "2");

  // The form's trigger button.
  {
    DialogAnswers trigger(IDD_SMM_TRIGGER, {[](fw::Dialog& dlg) {
                            dlg.CheckDlgButton(IDC_SMM_ON, 1);
                            dlg.SendMessage(fw::WM_COMMAND, fw::IDOK, 0);
                          }});
    Form()->SendCommand(IDC_SMM_TRIGGER, fw::BN_CLICKED);
    EXPECT_EQ(trigger.Answered(), 1);
  }
  EXPECT_TRUE(Voza()->SMMTrgOn);
  // Sensor mode builds the sections afresh with the sensor columns.
  const int columns = Card()->GetBlock(0)->GetColumnCount();
  Command(ID_SENSOR_MODE);
  EXPECT_TRUE(Card()->m_bSensorMode);
  EXPECT_GT(Card()->GetBlock(0)->GetColumnCount(), columns);
  {
    DialogAnswers optional(IDD_OPTIONAL_COLUMNS, {[](fw::Dialog& dlg) {
                             dlg.CheckDlgButton(IDC_COL_POLARITY, 1);
                             dlg.SendMessage(fw::WM_COMMAND, fw::IDOK, 0);
                           }});
    Command(ID_OPTIONAL_COLUMNS);
    EXPECT_EQ(optional.Answered(), 1);
  }
  EXPECT_EQ(Card()->GetBlock(0)->GetColumnWidth(5), 80u);
  Doc()->SetModifiedFlag(false);
}

}  // namespace

// The storage modes of the device's medium through the application's start and stop: without
// free space on the medium neither mode starts anything; with it, "medium only" starts the
// medium's recording alone, "PC and medium" the medium first, then the measurement.
class VozaAppMedium : public VozaApp {
protected:
  void StartAndStopBothModes(bool space) {
    Scenario(std::string("recorder LMF-3 1 7 ZAVaVoz4 bench\nmodule 0 S-DIC 1 0\n") +
             (space ? "free-space 1000000\n" : ""));
    ASSERT_TRUE(StartApp(CardType::None));
    Command(ID_CARD_ZAVAVOZ4);
    ASSERT_NE(Voza(), nullptr);
    Command(ID_SCAN_HARDWARE);
    ASSERT_TRUE(qztest::WaitUntil([&] { return Voza()->GetModuleCount() == 1; }));
    CChanDef& d = *Card()->GetChanDef(0);
    d.bEin = true;
    d.strName = "first";
    d.strVOZABereich = "3dBV,1.41Vrms,2Vpeak";
    Card()->SetClock("1", "kHz", "", false, false);
    Card()->Messdauer = 60.0;
    Card()->MessPath = ViewsApp::dir + "/";
    Card()->MessDatei = "medium";
    for (const int mode : {2, 3}) {
      SCOPED_TRACE(mode);
      Card()->StorageMode = mode;
      Doc()->UpdateAllViews(nullptr, HINT_NEW_CARD);
      Command(ID_VOZA_PROGRAM_MODULES);
      ASSERT_TRUE(qztest::WriteFile(log, ""));
      const std::size_t boxes = dialogs.MessageBoxCount();
      const bool started = Doc()->StartMeasurement();
      std::vector<std::string> kinds = Kinds();
      auto at = [&](const char* kind) {
        return std::find(kinds.begin(), kinds.end(), kind) - kinds.begin();
      };
      const long none = static_cast<long>(kinds.size());
      if (!space) {
        EXPECT_FALSE(started);
        ASSERT_EQ(dialogs.MessageBoxCount(), boxes + 1);
        EXPECT_EQ(dialogs.MessageBoxes().back().text,
                  "No free space on LMF media, or no media plugged in");
        EXPECT_EQ(at("startLMF"), none);
        EXPECT_EQ(at("run"), none);
        EXPECT_FALSE(Card()->IsRunning());
        continue;
      }
      ASSERT_TRUE(started) << (dialogs.MessageBoxCount() > boxes
                                   ? dialogs.MessageBoxes().back().text
                                   : std::string());
      ASSERT_LT(at("startLMF"), none);
      if (mode == 2) {
        EXPECT_EQ(at("run"), none) << "the medium records alone";
        EXPECT_TRUE(Card()->IsRunning()) << "the card stands for the medium's recording";
      } else {
        ASSERT_LT(at("run"), none);
        EXPECT_LT(at("startLMF"), at("run")) << "the medium starts before the PC";
        EXPECT_TRUE(Card()->IsRunning());
      }
      Doc()->OnStopMeasurement();
      ASSERT_TRUE(qztest::WaitUntil([&] {
        qztest::ProcessEvents(5);
        return !Card()->IsRunning() && !Doc()->IsMeasuring();
      }));
      kinds = Kinds();
      EXPECT_LT(at("stopLMF"), static_cast<long>(kinds.size())) << "the medium stopped";
    }
  }
};

TEST_F(VozaAppMedium, WithoutFreeSpaceNeitherMediumModeStartsAnything) {
  StartAndStopBothModes(false);
}

TEST_F(VozaAppMedium, WithFreeSpaceTheMediumRecordsAloneOrStartsBeforeThePc) {
  StartAndStopBothModes(true);
}

// Which document commands the real main frame offers for each card type: the recorder
// starts afresh with a new configuration of that card type, then every command of the
// table is asked as the menu and the tool bar ask it (entry there or deleted, shown,
// enabled), and each check mark follows its switch when the command is run.
#include <gtest/gtest.h>

#include <set>

#include "AppTest.h"
#include "BusCards.h"
#include "CanSignalCard.h"
#include "Card.h"
#include "CardType.h"
#include "CardVOZA.h"
#include "CmdTarget.h"
#include "CommandIds.h"
#include "MainFrame.h"
#include "Menu.h"
#include "PluginCards.h"
#include "QtTestSupport.h"
#include "TestWorld.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"
#include "TolvarIds.h"
#include "ToolBar.h"
#include "ZavaVoz4Services.h"

namespace apptest {
namespace {

using Types = std::set<int>;
using namespace CardType;

// Every card type this program has (the test card stands for the demonstration device).
const Types kAll = {Dsp,         Dt,           Tbx27,  Nolar,     Dsp32,     Demo,     Mgc,
                    Multichoice, Multichoice2, DtVtbs, CanVector, CanKvaser, ZavaVoz4, FlexRay};
const Types kNone = {};
const Types kCan = {CanVector, CanKvaser};
const Types kModules = {CanVector, CanKvaser, ZavaVoz4};
const Types kVoza = {ZavaVoz4};
const Types kGps = {Multichoice, ZavaVoz4, FlexRay};
// Also with no card at all (type 0).
const Types kAlways = [] {
  Types t = kAll;
  t.insert(None);
  return t;
}();

enum class Mark {
  None,    // no check mark
  Toggle,  // the command switches its check mark
};

struct Row {
  int command;
  const char* name;
  Types shown;    // menu entry or button shown (elsewhere hidden)
  Types enabled;  // enabled with nothing measuring
  Mark mark = Mark::None;
  // The menu entry is deleted for the card types where it is not shown.
  bool menuDeleted = false;
};

// The commands of the document and the main frame as they stand for a new configuration.
const Row kRows[] = {
    {ID_VISUALISATION, "visualisation", kAlways, kAll},
    {ID_CALCULATOR, "calculator", kAlways, kAlways},
    {ID_SELECT_ALL, "select all", kAlways, kAlways},
    {ID_FOUR_POINT_INPUT, "four-point input", kAlways, kAlways, Mark::Toggle},
    {ID_DRAVLON, "Dravlon", kAlways, kAlways},
    {fw::ID_FILE_OPEN, "open", kAlways, kAlways},
    {ID_FILE_OPEN_SECOND, "open second", kAlways, kAlways},
    {ID_SCAN_HARDWARE, "scan hardware", kModules, kModules},
    {ID_PROGRAM_MODULES, "program modules", kModules, kModules},
    // The blinking twin shows only while modules wait to be programmed.
    {ID_PROGRAM_MODULES_BLINK, "program modules (blinking)", kNone, kNone},
    // The Multichoice card's CAN mode is off in a new configuration.
    {ID_CAN_VIEWER, "CAN viewer", kCan, kCan},
    {ID_FREE_CAN_TABLE, "free CAN table", kCan, kCan, Mark::Toggle},
    {ID_CAN_TRIGGER_MODULE, "CAN trigger module", kCan, kCan, Mark::None, true},
    {ID_MODULE_WINDOW, "module list", kVoza, kVoza},
    {ID_NAVIGATOR, "navigator", kAlways, kAlways},
    {ID_INCLUDE_GPS, "GPS", kGps, kGps, Mark::Toggle},
    {ID_DATA_LOSS_TIMEOUT, "data-loss time-out", kVoza, kVoza, Mark::None, true},
    {ID_MEASUREMENT_COMMENT, "comment", kVoza, kVoza},
    {ID_TEST_CAN_MESSAGE, "test CAN message", kNone, kNone},
    {ID_MODULES_AMONG, "all modules among", kVoza, kVoza, Mark::Toggle},
    {ID_FIT_WINDOW, "fit window", kAlways, kVoza, Mark::Toggle},
    {ID_OPTIONAL_COLUMNS, "optional columns", kAlways, kVoza},
    {ID_SENSOR_MODE, "sensor mode", kAlways, kVoza, Mark::Toggle},
    // A new ZAVaVoz 4 configuration has no SGU9 module and no output module.
    {ID_AUTO_ZERO, "auto zero", kVoza, kNone},
    {ID_PLAY_CH10, "play CH10 file", kVoza, kNone},
    {ID_MGC_READ, "read MGC configuration", {Mgc}, {Mgc}},
};

bool MenuHolds(fw::Menu* menu, int command) {
  if (!menu) return false;
  for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
    if (menu->GetMenuItemID(i) == command) return true;
    if (MenuHolds(menu->GetSubMenu(i), command)) return true;
  }
  return false;
}

bool InMenuBar(fw::Menu* bar, int command) {
  for (int m = 0; bar && m < bar->GetMenuItemCount(); ++m)
    if (MenuHolds(bar->GetSubMenu(m), command)) return true;
  return false;
}

// The recorder started afresh with a new configuration of one card type.
class CardTypeApp : public Recorder {
protected:
  void SetUp() override {
    Recorder::SetUp();
    RegisterPluginCards();
    RegisterBusCards();
    RegisterZavaVoz4Card();
  }
  bool StartWith(int type) {
    if (!qztest::WriteRecorderProfile(type) || !StartApp({})) return false;
    qztest::ProcessEvents(100);
    return ActiveDoc() != nullptr;
  }

  // What the menu bar and the tool bar show for the command.
  struct Seen {
    bool inMenu = false;
    bool shown = false;  // in the menu: not hidden; on the bar: the button not hidden
    bool enabled = false;
    int check = -1;
    std::string Text() const {
      return std::string(inMenu ? "menu " : "") + (shown ? "shown " : "hidden ") +
             (enabled ? "enabled " : "disabled ") + "check " + std::to_string(check);
    }
  };
  Seen Observe(int command) {
    Seen s;
    fw::CmdUI ui(command);
    s.enabled = fw::UpdateCommandUI(Frame(), ui, true);
    s.shown = ui.Visible().value_or(true);
    s.check = ui.Check().value_or(-1);
    s.inMenu = InMenuBar(Frame()->GetMenu(), command);
    fw::ToolBar& bar = Frame()->m_wndToolBar;
    if (bar.CommandToIndex(command) >= 0) {
      bar.OnUpdateCmdUI(Frame());
      const unsigned state = bar.GetState(command);
      const bool buttonShown = (state & fw::TBSTATE_HIDDEN) == 0;
      // Button and menu entry agree where both exist; the button speaks for a bar-only one.
      if (s.inMenu) {
        EXPECT_EQ(buttonShown, s.shown && command != ID_NAVIGATOR) << "button " << command;
        if (buttonShown) {
          EXPECT_EQ((state & fw::TBSTATE_ENABLED) != 0, s.enabled) << command;
        }
      } else {
        s.shown = buttonShown;
        s.enabled = buttonShown && (state & fw::TBSTATE_ENABLED) != 0;
      }
    }
    return s;
  }
};

class Availability : public CardTypeApp, public ::testing::WithParamInterface<int> {};

TEST_P(Availability, CommandsOfTheCardType) {
  const int type = GetParam();
  ASSERT_TRUE(StartWith(type));
  ASSERT_EQ(Card() != nullptr, type != None) << "a new configuration of card type " << type;
  // What the start of a ZAVaVoz 4 configuration scans for shows no more than a list.
  dialogs.Clear();
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const bool shown = row.shown.count(type) != 0;
    const bool enabled = row.enabled.count(type) != 0;
    const Seen seen = Observe(row.command);
    if (row.menuDeleted) {
      EXPECT_EQ(seen.inMenu, shown) << "the menu entry goes for the other card types";
      if (!shown) continue;
    }
    EXPECT_EQ(seen.shown, shown) << seen.Text();
    EXPECT_EQ(seen.enabled, enabled) << seen.Text();
    if (row.command == ID_NAVIGATOR) {
      // Reached from the menu and the views; the button stays hidden.
      EXPECT_TRUE(Frame()->m_wndToolBar.IsButtonHidden(ID_NAVIGATOR));
    }
    if (row.mark == Mark::Toggle && enabled) {
      const int before = seen.check;
      ASSERT_TRUE(before == 0 || before == 1) << seen.Text();
      Frame()->SendCommand(row.command);
      qztest::ProcessEvents(20);
      EXPECT_EQ(Observe(row.command).check, 1 - before) << "switched";
      Frame()->SendCommand(row.command);
      qztest::ProcessEvents(20);
      EXPECT_EQ(Observe(row.command).check, before) << "switched back";
    } else if (row.mark == Mark::None && row.command != ID_NAVIGATOR) {
      EXPECT_EQ(seen.check, -1) << seen.Text();
    }
  }
  // The name taken from Senvik: one of two, whatever the card.
  Frame()->SendCommand(ID_IMPORT_COMMENT_NAME);
  EXPECT_EQ(Observe(ID_IMPORT_COMMENT_NAME).check, 1);
  EXPECT_EQ(Observe(ID_IMPORT_SENSOR_NAME).check, 0);
  Frame()->SendCommand(ID_IMPORT_SENSOR_NAME);
  EXPECT_EQ(Observe(ID_IMPORT_COMMENT_NAME).check, 0);
  EXPECT_EQ(Observe(ID_IMPORT_SENSOR_NAME).check, 1);
}

// Modules waiting to be programmed: the programming button and its twin take turns on each
// tick of the device timer, and the idle update of the bar leaves them so. Programmed,
// only the button is shown.
TEST_F(CardTypeApp, TheProgrammingButtonBlinksWhileModulesWait) {
  ASSERT_TRUE(StartWith(ZavaVoz4));
  fw::ToolBar& bar = Frame()->m_wndToolBar;
  auto shown = [&](int command) {
    bar.OnUpdateCmdUI(Frame());
    return !bar.IsButtonHidden(command);
  };
  Frame()->SetModulesProgrammed(false);
  bool twinBefore = shown(ID_PROGRAM_MODULES_BLINK);
  for (int tick = 0; tick < 4; ++tick) {
    SCOPED_TRACE(tick);
    Frame()->OnDeviceTimer();
    const bool twin = shown(ID_PROGRAM_MODULES_BLINK);
    EXPECT_NE(twin, twinBefore) << "the twin blinks";
    EXPECT_NE(shown(ID_PROGRAM_MODULES), twin) << "one of the two at a time";
    EXPECT_EQ(Observe(ID_PROGRAM_MODULES_BLINK).enabled, twin);
    twinBefore = twin;
  }
  Frame()->SetModulesProgrammed(true);
  Frame()->OnDeviceTimer();
  EXPECT_TRUE(shown(ID_PROGRAM_MODULES));
  EXPECT_FALSE(shown(ID_PROGRAM_MODULES_BLINK));
}

// The MGC and Multichoice (type 8) cards offer the CAN viewer while their CAN mode is on.
TEST_F(CardTypeApp, TheCanViewerFollowsTheCanMode) {
  for (int type : {Mgc, Multichoice, Multichoice2}) {
    SCOPED_TRACE(type);
    ASSERT_TRUE(StartWith(type));
    auto* card = dynamic_cast<CCanSignalCard*>(Card());
    ASSERT_NE(card, nullptr);
    card->CANmode = 1;
    const Seen seen = Observe(ID_CAN_VIEWER);
    const bool offered = type != Multichoice2;
    EXPECT_EQ(seen.shown, offered) << seen.Text();
    EXPECT_EQ(seen.enabled, offered) << seen.Text();
    FinishApp();
    app.reset();
  }
}

// With an SGU9 module among the recorder's modules, auto zero is offered.
TEST_F(CardTypeApp, AutoZeroIsOfferedWithAnSgu9Module) {
  const std::string scenario = dir + "/voza.scn";
  ASSERT_TRUE(qztest::WriteFile(scenario,
                                "recorder LMF-3 1 7 ZAVaVoz4 bench\n"
                                "module 0 S-DIC 1 0\n"
                                "module 6 S-SGU 1 3\n"));
  ::setenv("QZSIM_VOZA_SCENARIO", scenario.c_str(), 1);
  ::setenv("QZSIM_VOZA_LOG", (dir + "/VOZA.log").c_str(), 1);
  const bool started = StartWith(ZavaVoz4);
  CZavaVoz4Services* voza = ZavaVoz4ServicesOf(Card());
  // A new configuration takes the modules of its first scan.
  const bool scanned =
      started && voza && qztest::WaitUntil([&] { return voza->GetModuleCount() == 2; });
  const Seen seen = scanned ? Observe(ID_AUTO_ZERO) : Seen{};
  ::unsetenv("QZSIM_VOZA_SCENARIO");
  ::unsetenv("QZSIM_VOZA_LOG");
  ASSERT_TRUE(scanned);
  EXPECT_TRUE(seen.shown) << seen.Text();
  EXPECT_TRUE(seen.enabled) << seen.Text();
}

INSTANTIATE_TEST_SUITE_P(CardTypes, Availability,
                         ::testing::Values(None, Dsp, Dt, Tbx27, Nolar, Dsp32, Demo, Mgc,
                                           Multichoice, Multichoice2, DtVtbs, CanVector, CanKvaser,
                                           ZavaVoz4, FlexRay),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "type" + std::to_string(info.param);
                         });

// While the test card measures, what would change the card or the acquisition is off;
// what only looks or starts another program stays.
TEST_F(Recorder, WhileMeasuringTheOpenCommandsAreOffAndTheLookingOnesStay) {
  ASSERT_TRUE(qztest::ConfigureTestPlugin(true));
  ASSERT_TRUE(StartApp({MakeConfiguration("busy", 600.0)}));
  ASSERT_TRUE(ActiveDoc()->StartMeasurement()) << dialogs.LastText();
  struct Case {
    int command;
    bool enabled;
  } cases[] = {{fw::ID_FILE_OPEN, false},   {ID_FILE_OPEN_SECOND, false},
               {ID_CARD_DEMO, false},       {ID_VISUALISATION, true},
               {ID_CALCULATOR, true},       {ID_SELECT_ALL, true},
               {ID_FOUR_POINT_INPUT, true}, {ID_DRAVLON, true}};
  for (const Case& c : cases) {
    fw::CmdUI ui(c.command);
    EXPECT_EQ(fw::UpdateCommandUI(Frame(), ui, true), c.enabled) << c.command;
  }
  ActiveDoc()->OnStopMeasurement();
  EXPECT_TRUE(WaitForRunning(false));
}

}  // namespace
}  // namespace apptest

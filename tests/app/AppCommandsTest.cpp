// Document commands of the recorder in the test's own process: the visualisation with the
// real display program, the calculator with its stand-in, the deletion of channels.
#include <gtest/gtest.h>

#include "AppTest.h"
#include "Card.h"
#include "MainFrame.h"
#include "MessageBus.h"
#include "NotifyCode.h"
#include "QtTestSupport.h"
#include "SimStandIn.h"
#include "TestWorld.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"
#include "Resources.h"
#include "TolvarIds.h"
#include "UiDefs.h"

namespace apptest {
namespace {

using qztest::WaitUntil;

// Ends the display of this test world as the recorder's exit would (code 14).
void QuitDisplay() {
  const fw::Hwnd display = fw::FindWindow("SkorvaWnd");
  if (!display) return;
  fw::PostMessage(display, fw::RegisterWindowMessage(NOTIFY_MESSAGE_NAME), NOTIFY_QUIT, 0);
  WaitUntil([] { return fw::FindWindow("SkorvaWnd") == 0; }, 20000);
}

class Commands : public Recorder {
protected:
  void TearDown() override {
    if (Card() && Card()->IsRunning()) {
      ActiveDoc()->OnStopMeasurement();
      WaitForRunning(false);
    }
    QuitDisplay();
    Recorder::TearDown();
  }
  // Clears the watcher once every code sent so far has arrived: a code of no meaning goes
  // after them, and the bus keeps one sender's order.
  void SettleWatcher() {
    constexpr int kUnusedCode = 49;
    fw::BroadcastMessage(fw::RegisterWindowMessage(NOTIFY_MESSAGE_NAME), kUnusedCode, 0);
    ASSERT_TRUE(WaitUntil([&] { return watcher.Has(kUnusedCode); }));
    watcher.Clear();
  }
  // The display's codes the watcher saw since it was cleared: (code, lParam, text).
  std::vector<Watcher::Code> DisplayCodes() const {
    std::vector<Watcher::Code> out;
    for (const Watcher::Code& c : watcher.codes)
      if (c.code == NOTIFY_CONFIG_OPENED || c.code == NOTIFY_CHANNELS || c.code == NOTIFY_SHOW)
        out.push_back(c);
    return out;
  }
  std::string DisplayCodeText() const {
    std::string s;
    for (const Watcher::Code& c : DisplayCodes())
      s += std::to_string(c.code) + "/" + std::to_string(c.lParam) + " ";
    return s;
  }
};

TEST_F(Commands, VisualisationStartsTheDisplayOnceAndRepublishesOnlyWhileIdle) {
  ASSERT_TRUE(qztest::ConfigureTestPlugin(true));
  const std::string config = MakeConfiguration("vis", 600.0);
  ASSERT_TRUE(StartApp({config}));
  ASSERT_EQ(fw::FindWindow("SkorvaWnd"), 0u);
  EXPECT_TRUE(Frame()->QueryCommandEnabled(ID_VISUALISATION, true));

  // Started: the layout beside the configuration, the channels, shown.
  SettleWatcher();
  Frame()->SendCommand(ID_VISUALISATION);
  const fw::Hwnd display = fw::FindWindow("SkorvaWnd");
  ASSERT_NE(display, 0u) << "the command waits for the display's window";
  ASSERT_TRUE(WaitUntil([&] { return DisplayCodes().size() >= 3; }));
  ASSERT_EQ(DisplayCodeText(), "9/0 11/1 15/0 ");
  EXPECT_EQ(DisplayCodes()[0].text, config);

  // Already there: no second display, no layout, the channels again.
  SettleWatcher();
  Frame()->SendCommand(ID_VISUALISATION);
  ASSERT_TRUE(WaitUntil([&] { return DisplayCodes().size() >= 2; }));
  qztest::ProcessEvents(200);
  EXPECT_EQ(DisplayCodeText(), "11/1 15/0 ");
  EXPECT_EQ(fw::FindWindow("SkorvaWnd"), display);

  // While measuring, the running measurement's channels stay: only shown.
  ASSERT_TRUE(ActiveDoc()->StartMeasurement()) << dialogs.LastText();
  SettleWatcher();
  Frame()->SendCommand(ID_VISUALISATION);
  ASSERT_TRUE(WaitUntil([&] { return !DisplayCodes().empty(); }));
  qztest::ProcessEvents(200);
  EXPECT_EQ(DisplayCodeText(), "15/0 ");
  EXPECT_EQ(dialogs.MessageBoxCount(), 0u) << dialogs.LastText();
}

TEST_F(Commands, VisualisationWhileMeasuringStartsTheDisplayAndOnlyShowsIt) {
  ASSERT_TRUE(qztest::ConfigureTestPlugin(true));
  ASSERT_TRUE(StartApp({MakeConfiguration("vis2", 600.0)}));
  ASSERT_TRUE(ActiveDoc()->StartMeasurement()) << dialogs.LastText();
  SettleWatcher();
  Frame()->SendCommand(ID_VISUALISATION);
  EXPECT_NE(fw::FindWindow("SkorvaWnd"), 0u);
  ASSERT_TRUE(WaitUntil([&] { return !DisplayCodes().empty(); }));
  qztest::ProcessEvents(200);
  EXPECT_EQ(DisplayCodeText(), "15/0 ");
}

TEST_F(Commands, CalculatorStartsOnceThenComesToTheFront) {
  ASSERT_TRUE(StartApp({MakeConfiguration("calc")}));
  qztest::SetStandInLogFolder(dir);
  EXPECT_TRUE(Frame()->QueryCommandEnabled(ID_CALCULATOR, true));
  Frame()->SendCommand(ID_CALCULATOR);
  qztest::StandIn calc("calc");
  ASSERT_TRUE(calc.Adopt(qztest::StandInLogPath(dir, "calc")));
  // Found by its title, as the desktop's calculator is.
  ASSERT_TRUE(calc.WaitForEntry("window"));
  ASSERT_TRUE(WaitUntil([] { return fw::FindWindow({}, "SciCalc") != 0; }));
  Frame()->SendCommand(ID_CALCULATOR);
  EXPECT_TRUE(calc.WaitForEntry("msg", [](const qztest::SimLogEntry& e) {
    return e.Int("msg") == static_cast<long long>(fw::WM_FW_BRINGTOFRONT);
  }));
  qztest::ProcessEvents(300);
  EXPECT_EQ(calc.Entries("start").size(), 1u) << "no second calculator";
  EXPECT_EQ(calc.Stop(), 0);
  EXPECT_EQ(dialogs.MessageBoxCount(), 0u) << dialogs.LastText();
}

TEST_F(Commands, MissingProgramsAreLoggedNotReported) {
  // A companion folder without the display and the calculator.
  ASSERT_TRUE(qztest::WriteRecorderProfile(6, {{"Einstellungen", "CompanionFolder", dir}}));
  ASSERT_TRUE(StartApp({MakeConfiguration("alone")}));
  SettleWatcher();
  Frame()->SendCommand(ID_VISUALISATION);
  Frame()->SendCommand(ID_CALCULATOR);
  ASSERT_TRUE(WaitUntil([&] { return watcher.Has(NOTIFY_SHOW); }));
  qztest::ProcessEvents(200);
  // No display was started: no layout to open; the channels and the show request still go.
  EXPECT_EQ(DisplayCodeText(), "11/1 15/0 ");
  EXPECT_EQ(fw::FindWindow("SkorvaWnd"), 0u);
  EXPECT_EQ(dialogs.MessageBoxCount(), 0u) << dialogs.LastText();
}

TEST_F(Commands, DeleteClearsTheSelectionAfterOneQuestionOrElseTheGivenChannel) {
  ASSERT_TRUE(qztest::ConfigureTestPlugin(true));
  ASSERT_TRUE(StartApp({MakeConfiguration("del", 600.0)}));
  CCard* card = Card();
  for (int r = 0; r < 5; ++r) card->GetChanDef(r)->strName = "K" + std::to_string(r);
  auto names = [&] {
    std::string s;
    for (int r = 0; r < 5; ++r) s += card->GetChanDef(r)->strName + ",";
    return s;
  };
  for (int r : {1, 2, 4}) card->ToggleChannelSelection(r, fw::MK_CONTROL);
  std::vector<int> rows;
  ASSERT_EQ(card->GetSelectedChannels(rows), 3);

  // Answered No: nothing goes.
  dialogs.AnswerNext(fw::IDNO);
  ActiveDoc()->DeleteChannels(0);
  ASSERT_EQ(dialogs.MessageBoxCount(), 1u);
  EXPECT_EQ(dialogs.LastText(), fw::LoadString(3092));
  EXPECT_EQ(names(), "K0,K1,K2,K3,K4,");
  EXPECT_EQ(card->GetSelectedChannels(rows), 3);

  // Yes: the selected ones, not the given one, and the selection is gone.
  dialogs.AnswerNext(fw::IDYES);
  ActiveDoc()->DeleteChannels(0);
  EXPECT_EQ(names(), "K0,,,K3,,");
  EXPECT_EQ(card->GetSelectedChannels(rows), 0);
  EXPECT_TRUE(ActiveDoc()->IsModified());

  // Without a selection: the given channel after its own question.
  dialogs.AnswerNext(fw::IDYES);
  ActiveDoc()->DeleteChannels(3);
  ASSERT_EQ(dialogs.MessageBoxCount(), 3u);
  EXPECT_EQ(dialogs.LastText(), fw::LoadString(3132));
  EXPECT_EQ(names(), "K0,,,,,");

  // The acquisition reads the records while it measures: no question, nothing cleared.
  ASSERT_TRUE(ActiveDoc()->StartMeasurement()) << dialogs.LastText();
  ActiveDoc()->DeleteChannels(0);
  EXPECT_EQ(dialogs.MessageBoxCount(), 3u);
  EXPECT_EQ(names(), "K0,,,,,");
}

}  // namespace
}  // namespace apptest

// The hand-over of data files to the analysis program: the automatic hand-over after a
// measurement (ZarveskAutoStart 1) and after every file of a ring (2) through the
// stand-in's automation object on a session bus of the test's own, its re-create path and
// a missing program; the offline analysis with the program running.
#include <gtest/gtest.h>

#include "AppTest.h"
#include "Card.h"
#include "KXDLL.h"
#include "MainFrame.h"
#include "NotifyCode.h"
#include "SimStandIn.h"
#include "TestWorld.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"
#include "TolvarIds.h"

namespace apptest {
namespace {

using qztest::WaitUntil;

#define REQUIRE_SESSION_BUS()   \
  if (!qztest::OwnSessionBus()) \
  GTEST_SKIP() << "no session bus of our own: " << qztest::NoSessionBusReason()

class Analysis : public Recorder {
protected:
  void SetUp() override {
    Recorder::SetUp();
    ASSERT_TRUE(qztest::ConfigureTestPlugin(true));
    ASSERT_TRUE(StartApp({MakeConfiguration("run", 600.0)}));
    ASSERT_NE(Card(), nullptr);
  }
  void TearDown() override {
    if (Card() && Card()->IsRunning()) {
      ActiveDoc()->OnStopMeasurement();
      WaitForRunning(false);
    }
    Recorder::TearDown();
  }
  bool StartZarvesk(qztest::StandIn& z, const std::vector<std::string>& options = {}) {
    return z.Start(options) && z.WaitForEntry("dbus-ready");
  }
  // The calls the stand-in answered, as "method arg1 arg2".
  static std::vector<std::string> Calls(const qztest::StandIn& z) {
    std::vector<std::string> calls;
    for (const auto& e : z.Entries("dbus")) {
      std::string c = e.Get("method");
      for (const char* key : {"arg1", "arg2"})
        if (!e.Get(key).empty()) c += " " + e.Get(key);
      calls.push_back(c);
    }
    return calls;
  }
  // Runs the configuration to its end (measuring time or the ring's last file).
  void Measure(double seconds) {
    CCard* card = Card();
    card->Messdauer = seconds;
    ActiveDoc()->UpdateAllViews(nullptr, HINT_NEW_CARD);
    ActiveDoc()->OnStartMeasurement();
    ASSERT_TRUE(WaitForRunning(true)) << dialogs.LastText();
    ASSERT_TRUE(WaitForRunning(false, 30000));
    qztest::ProcessEvents(100);  // the notices posted before the end
  }
};

TEST_F(Analysis, ARingHandsOverEachFileJustFinishedAndNothingAtTheEnd) {
  REQUIRE_SESSION_BUS();
  qztest::StandIn zarvesk("Zarvesk");
  ASSERT_TRUE(StartZarvesk(zarvesk));
  CCard* card = Card();
  card->MessDatei = "ring##";
  card->AnzahlDateien = 3;
  card->AutoRestart = 1;
  card->ZarveskAutoStart = 2;
  card->ZarveskFileName = "Auswertung.pln";
  card->ZarveskPlayVideo = true;
  Measure(0.3005);  // short files: the next begins while the last is handed over
  ASSERT_TRUE(WaitUntil([&] { return Calls(zarvesk).size() >= 12; }, 20000));
  qztest::ProcessEvents(300);
  std::vector<std::string> want;
  for (int k = 0; k < 3; ++k)
    want.insert(want.end(),
                {"Attach", "LoadDocument Auswertung.pln",
                 "LoadDataFile 0 " + dir + "/ring0" + std::to_string(k) + ".kdt", "PlayVideo 1"});
  EXPECT_EQ(Calls(zarvesk), want);
  EXPECT_EQ(dialogs.MessageBoxCount(), 0u) << dialogs.LastText();
}

TEST_F(Analysis, TheEndOfAMeasurementHandsOverItsFileOrSaysNothingWasStored) {
  REQUIRE_SESSION_BUS();
  qztest::StandIn zarvesk("Zarvesk");
  ASSERT_TRUE(StartZarvesk(zarvesk));
  Card()->ZarveskAutoStart = 1;
  Measure(0.2);
  ASSERT_TRUE(WaitUntil([&] { return Calls(zarvesk).size() >= 3; }));
  EXPECT_EQ(Calls(zarvesk), (std::vector<std::string>{"Attach", "LoadDocument",
                                                      "LoadDataFile 0 " + dir + "/run.kdt"}));
  EXPECT_EQ(dialogs.MessageBoxCount(), 0u) << dialogs.LastText();

  // Without storing there is nothing to hand over: message 4081, no call.
  ActiveDoc()->OnStartWithoutStoring();
  ASSERT_TRUE(WaitForRunning(true)) << dialogs.LastText();
  ActiveDoc()->OnStopMeasurement();  // a manual stop hands over like the end of the time
  ASSERT_TRUE(WaitForRunning(false, 30000));
  ASSERT_TRUE(WaitUntil([&] { return dialogs.MessageBoxCount() > 0; }));
  ASSERT_EQ(dialogs.MessageBoxCount(), 1u);
  EXPECT_NE(dialogs.LastText().find("Zarvesk"), std::string::npos) << dialogs.LastText();
  EXPECT_EQ(Calls(zarvesk).size(), 3u);
}

TEST_F(Analysis, AFailingObjectIsMadeAnewOnceThenReportedOnce) {
  REQUIRE_SESSION_BUS();
  {
    // One failure: dropped, made anew, the hand-over goes through.
    qztest::StandIn zarvesk("Zarvesk");
    ASSERT_TRUE(StartZarvesk(zarvesk, {"--fail-attach", "1"}));
    EXPECT_TRUE(ActiveDoc()->HandOverToAnalysis("/d/a.kdt"));
    EXPECT_EQ(zarvesk.Entries("dbus-error").size(), 1u);
    EXPECT_EQ(Calls(zarvesk),
              (std::vector<std::string>{"Attach", "LoadDocument", "LoadDataFile 0 /d/a.kdt"}));
    EXPECT_EQ(dialogs.MessageBoxCount(), 0u);
    // The program ends: the next hand-over finds the object gone and makes it anew.
    EXPECT_EQ(zarvesk.Stop(), 0);
  }
  qztest::StandIn again("Zarvesk");
  ASSERT_TRUE(StartZarvesk(again, {"--fail-attach", "4"}));
  // Two failures in a row: one message, and no second one for the next hand-over.
  EXPECT_FALSE(ActiveDoc()->HandOverToAnalysis("/d/b.kdt"));
  EXPECT_EQ(again.Entries("dbus-error").size(), 2u) << "one re-create, no endless retry";
  ASSERT_EQ(dialogs.MessageBoxCount(), 1u);
  EXPECT_NE(dialogs.LastText().find("Zarvesk is busy"), std::string::npos) << dialogs.LastText();
  EXPECT_FALSE(ActiveDoc()->HandOverToAnalysis("/d/c.kdt"));
  EXPECT_EQ(dialogs.MessageBoxCount(), 1u);
  // It answers again: handed over, and a later failure is told again.
  EXPECT_TRUE(ActiveDoc()->HandOverToAnalysis("/d/d.kdt"));
  EXPECT_EQ(again.Stop(), 0);
  EXPECT_FALSE(ActiveDoc()->HandOverToAnalysis("/d/e.kdt"));
  EXPECT_EQ(dialogs.MessageBoxCount(), 2u);
}

TEST_F(Analysis, OfflineAnalysisHandsTheFileToTheRunningProgram) {
  qztest::StandIn zarvesk("Zarvesk");
  ASSERT_TRUE(zarvesk.Start({"--no-dbus"}));
  ASSERT_NE(zarvesk.WaitForWindow(), 0u);
  Measure(0.2);
  const std::string file = Card()->GetDataFileName();
  ASSERT_FALSE(file.empty());
  dialogs.AnswerNext(fw::IDYES);
  Frame()->SendCommand(ID_OFFLINE_ANALYSIS);
  ASSERT_EQ(dialogs.MessageBoxCount(), 1u);
  EXPECT_TRUE(dialogs.MessageBoxes()[0].type & fw::MB_YESNO);
  qztest::SimLogEntry handed;
  ASSERT_TRUE(zarvesk.WaitForEntry(
      "broadcast", [](const qztest::SimLogEntry& e) { return e.Int("code") == NOTIFY_ANALYSE; },
      10000, &handed));
  EXPECT_EQ(handed.Int("code"), NOTIFY_ANALYSE);
  EXPECT_EQ(handed.Get("text"), file);
  // Answered No: only brought to the front, nothing handed over.
  dialogs.AnswerNext(fw::IDNO);
  Frame()->SendCommand(ID_OFFLINE_ANALYSIS);
  EXPECT_EQ(dialogs.MessageBoxCount(), 2u);
  qztest::ProcessEvents(300);
  int analyse = 0;
  for (const auto& e : zarvesk.Entries("broadcast"))
    if (e.Int("code") == NOTIFY_ANALYSE) ++analyse;
  EXPECT_EQ(analyse, 1);
  EXPECT_EQ(zarvesk.Stop(), 0);
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

TEST_F(Analysis, SelectAllFourPointInputAndDravlon) {
  CCard* card = Card();
  const int count = card->GetChannelCount();
  ASSERT_GT(count, 1);
  card->ToggleChannelSelection(0, 0);
  Frame()->SendCommand(ID_SELECT_ALL);
  std::vector<int> rows;
  EXPECT_EQ(card->GetSelectedChannels(rows), count);
  EXPECT_FALSE(card->IsRowSelected(count));

  const bool before = ActiveDoc()->m_bFourPointInput;
  Frame()->SendCommand(ID_FOUR_POINT_INPUT);
  EXPECT_NE(ActiveDoc()->m_bFourPointInput, before);
  Frame()->SendCommand(ID_FOUR_POINT_INPUT);
  EXPECT_EQ(ActiveDoc()->m_bFourPointInput, before);

  // Dravlon gets the data file as one argument, blanks and all.
  card->MessDatei = "Lauf 1";
  Measure(0.1);
  qztest::SetStandInLogFolder(dir);
  Frame()->SendCommand(ID_DRAVLON);
  qztest::StandIn dravlon("Dravlon");
  ASSERT_TRUE(dravlon.Adopt(qztest::StandInLogPath(dir, "Dravlon")));
  qztest::SimLogEntry start;
  ASSERT_TRUE(dravlon.WaitForEntry("start", {}, 10000, &start));
  EXPECT_EQ(start.Int("argc"), 1);
  EXPECT_EQ(start.Get("arg1"), dir + "/Lauf 1.kdt");
  EXPECT_EQ(dravlon.Stop(), 0);
}

}  // namespace
}  // namespace apptest

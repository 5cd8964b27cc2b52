// Command 32811 of the real recorder with an MGC configuration: F8 reads the stand-in's
// amplifiers into the table; a refused command shows its text and leaves the table as it
// was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "AppTest.h"
#include "AppTestSupport.h"
#include "CardMGC.h"
#include "MainFrame.h"
#include "PluginCards.h"
#include "QtTestSupport.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"
#include "TolvarIds.h"

namespace apptest {
namespace {

class MgcApp : public Recorder {
protected:
  void SetUp() override {
    Recorder::SetUp();
    ::setenv("QZSIM_LOG_DIR", dir.c_str(), 1);
    RegisterPluginCards();
  }
  void TearDown() override {
    Recorder::TearDown();
    ::unsetenv("QZSIM_LOG_DIR");
    ::unsetenv("QZSIM_MGC_SCENARIO");
  }
  CCardMGC* Mgc() const { return dynamic_cast<CCardMGC*>(Card()); }
};

TEST_F(MgcApp, F8ReadsTheAmplifiersAndShowsARefusal) {
  ASSERT_TRUE(qztest::WriteRecorderProfile(CardType::Mgc));
  ASSERT_TRUE(StartApp({}));
  qztest::ProcessEvents(50);
  ASSERT_NE(Mgc(), nullptr);
  EXPECT_EQ(Mgc()->GetAmplifierChannelCount(), 8);
  Frame()->SendCommand(ID_MGC_READ);
  qztest::ProcessEvents(50);
  EXPECT_EQ(Mgc()->GetAmplifierChannelCount(), 5);
  EXPECT_EQ(Mgc()->GetChanDef(0)->strName, "Oil pressure");
  EXPECT_TRUE(dialogs.MessageBoxes().empty()) << dialogs.LastText();

  const std::string scenario = dir + "/refuse.scenario";
  std::ofstream(scenario) << "refuse PCS5\n";
  ::setenv("QZSIM_MGC_SCENARIO", scenario.c_str(), 1);
  Frame()->SendCommand(ID_MGC_READ);
  qztest::ProcessEvents(50);
  EXPECT_EQ(dialogs.LastText(), "PCS5\n");
  EXPECT_EQ(Mgc()->GetAmplifierChannelCount(), 5);
  EXPECT_FALSE(Mgc()->IsDriverLoaded());
}

}  // namespace
}  // namespace apptest

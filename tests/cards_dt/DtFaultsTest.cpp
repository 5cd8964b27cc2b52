// The DT boards with broken plug-ins, as a user with a damaged installation meets them:
// this test runs in the faults folder, where DT.so has no drv_option and DTVTBS.so no
// drv_vtbsdata. Start and set-up fail without a message and leave nothing loaded and no
// data file behind; the outputs reach nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "BoardsFixture.h"
#include "CardDT.h"
#include "CardDTVTBS.h"
#include "CardMessages.h"
#include "DtFixture.h"
#include "Paths.h"
#include "QtTestSupport.h"
#include "Resources.h"
#include "TestWorld.h"

namespace {

TEST(DtFaults, AMissingEntryPointFailsStartAndSetUpAndReleasesTheLibrary) {
  fw::SetUiLanguage(fw::Language::English);
  ASSERT_EQ(std::filesystem::path(fw::ProgramFolder()).filename(), "faults");
  qztest::DialogRecorder boxes;
  qztest::CardMessages told;
  dttest::WriteDtProfile({{"Board", "DT9802"}, {"Channels", "36"}, {"DigChan", "8"}});
  for (int type : {CardType::Dt, CardType::DtVtbs}) {
    const std::string dir = qztest::MakeTempDir("dtfaults");
    auto card = boards::MakeCard(type, dir);
    ASSERT_TRUE(card);
    boards::SetRow(*card, 0, "a", "0", "1");
    int count = 0;
    std::string message;
    ASSERT_TRUE(card->PrepareChannels(count, message, true)) << message;
    EXPECT_FALSE(card->Start()) << type;
    EXPECT_FALSE(card->IsRunning());
    EXPECT_FALSE(card->IsDriverLoaded());
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << "no data file";
    EXPECT_FALSE(card->SetupHardware()) << "the set-up binds the same entry points";
    EXPECT_FALSE(card->IsDriverLoaded());
    card->WriteDigitalOut(33, 1);
    EXPECT_EQ(card->ReadDigitalIn(33), 0);
  }
  EXPECT_EQ(told.Count(), 0u) << told.LastText();
  EXPECT_EQ(boxes.MessageBoxCount(), 0u);
}

}  // namespace

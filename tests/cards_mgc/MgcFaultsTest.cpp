// A broken installation: this test runs in the faults folder, where MGC.so lacks
// drv_ReadMGC. The configuration read and the start say so, change nothing and leave
// nothing loaded, no connection and no data file behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "BoardsFixture.h"
#include "CardMGC.h"
#include "CardMessages.h"
#include "Paths.h"
#include "PluginCards.h"
#include "Resources.h"
#include "TestWorld.h"

namespace {

TEST(MgcFaults, AMissingEntryPointIsToldAndLeavesNothingOpen) {
  fw::SetUiLanguage(fw::Language::English);
  ASSERT_EQ(std::filesystem::path(fw::ProgramFolder()).filename(), "faults");
  const std::string dir = qztest::MakeTempDir("faults");
  qztest::CardMessages told;
  RegisterPluginCards();
  std::unique_ptr<CCard> made = boards::MakeCard(CCardMGC::kCardType, dir);
  auto* card = dynamic_cast<CCardMGC*>(made.get());
  ASSERT_NE(card, nullptr);
  card->SetClock("", "100 Hz", "", true, false);
  EXPECT_NO_THROW(card->ReadConfiguration());
  ASSERT_EQ(told.Count(), 1u);
  EXPECT_EQ(told.LastText(), "MGC.DLL lacks an entry point.");
  EXPECT_EQ(card->GetAmplifierChannelCount(), 8);
  EXPECT_FALSE(card->IsDriverLoaded());

  CChanDef& can = *card->GetChanDef(128);
  can.bEin = true;
  can.strCANId = "0x120";
  can.strCANWortLaenge = "16";
  int count = 0;
  std::string message;
  ASSERT_TRUE(card->PrepareChannels(count, message, true)) << message;
  EXPECT_FALSE(card->Start());
  EXPECT_EQ(told.Count(), 2u);
  EXPECT_FALSE(card->IsRunning());
  EXPECT_FALSE(card->IsDriverLoaded());
  EXPECT_FALSE(card->IsConnectionOpen());
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

}  // namespace

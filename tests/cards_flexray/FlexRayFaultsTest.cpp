// A broken installation: this test runs in the faults folder, where FLX.so has no
// drv_getFLEXRAY. The start fails without a message and leaves nothing loaded and no file.
#include <gtest/gtest.h>

#include <filesystem>

#include "CardFLX.h"
#include "CardMessages.h"
#include "Paths.h"
#include "Resources.h"
#include "TestWorld.h"

TEST(FlexRayFaults, AMissingEntryPointFailsTheStartWithoutAMessage) {
  fw::SetUiLanguage(fw::Language::English);
  ASSERT_EQ(std::filesystem::path(fw::ProgramFolder()).filename(), "faults");
  const std::string dir = qztest::MakeTempDir("flxfaults");
  qztest::CardMessages told;
  CCardFLX card;
  card.MessPath = dir + "/";
  card.SetClock("1", "msec", "", false, false);
  CChanDef& d = *card.GetChanDef(2);
  d.bEin = true;
  d.strCANId = "1";
  int count = 0;
  std::string message;
  ASSERT_TRUE(card.PrepareChannels(count, message, true)) << message;
  EXPECT_FALSE(card.Start());
  EXPECT_EQ(0u, told.Count()) << told.LastText();
  EXPECT_FALSE(card.IsDriverLoaded());
  EXPECT_FALSE(card.IsRunning());
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

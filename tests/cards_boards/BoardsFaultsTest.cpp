// A broken installation as a user meets it: this test runs in the faults folder, where
// TBX27.so and DEMO.so are missing, NOLAR.so has no drv_getdata and QZDSP.so no
// drv_getonevalue. Every start and single-value binding fails with the message its
// family gives, and leaves nothing loaded and no data file behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "BoardsFixture.h"
#include "CardDSP.h"
#include "CardMessages.h"
#include "CardDemo.h"
#include "CardNOLAR.h"
#include "CardTBX27.h"
#include "Paths.h"
#include "Resources.h"
#include "TestWorld.h"

namespace {

class BoardsFaults : public ::testing::Test {
protected:
  void SetUp() override {
    fw::SetUiLanguage(fw::Language::English);
    ASSERT_EQ(std::filesystem::path(fw::ProgramFolder()).filename(), "faults");
    dir = qztest::MakeTempDir("faults");
  }
  bool NoDataFile() const { return std::filesystem::is_empty(dir); }

  qztest::DialogRecorder boxes;
  qztest::CardMessages told;
  std::string dir, message;
};

TEST_F(BoardsFaults, AMissingTbx27LibraryShowsTheSystemsReasonThenCantLoadDriver) {
  auto card = boards::MakeCard(CCardTBX27::kCardType, dir);
  boards::SetRow(*card, 0, "a", "0", "1");
  int count = 0;
  ASSERT_TRUE(card->PrepareChannels(count, message, true)) << message;
  EXPECT_FALSE(card->Start());
  ASSERT_EQ(told.Count(), 2u);
  const auto& calls = told.All();
  EXPECT_EQ(calls[0].caption, "Error");
  EXPECT_NE(calls[0].text.find("TBX27.so"), std::string::npos) << calls[0].text;
  EXPECT_EQ(calls[1].text, "Can't load driver dll.");
  EXPECT_FALSE(card->IsDriverLoaded());
  EXPECT_FALSE(card->IsRunning());
  EXPECT_TRUE(NoDataFile());

  told.Clear();
  EXPECT_FALSE(card->LoadSingleValueDriver());
  ASSERT_EQ(told.Count(), 2u);
  EXPECT_EQ(told.LastText(), "Can't load driver dll.");
  EXPECT_FALSE(card->IsDriverLoaded());
}

TEST_F(BoardsFaults, AMissingEntryPointFailsWithoutAMessageAndReleasesTheLibrary) {
  auto nolar = boards::MakeCard(CCardNOLAR::kCardType, dir);
  boards::SetRow(*nolar, 3, "a", "0", "1");
  int count = 0;
  ASSERT_TRUE(nolar->PrepareChannels(count, message, true)) << message;
  EXPECT_FALSE(nolar->Start()) << "NOLAR.so has no drv_getdata here";
  EXPECT_FALSE(nolar->IsDriverLoaded());
  EXPECT_FALSE(nolar->IsRunning());
  EXPECT_TRUE(NoDataFile());

  auto dsp = boards::MakeCard(CCardDSP::kCardType, dir);
  EXPECT_FALSE(dsp->LoadSingleValueDriver()) << "QZDSP.so has no drv_getonevalue here";
  EXPECT_FALSE(dsp->IsDriverLoaded());
  EXPECT_EQ(told.Count(), 0u) << told.LastText();

  // The DSP card still measures: its start binds what is there.
  boards::StandInOptions unpaced("QZDSP", "--unpaced");
  boards::SetRow(*dsp, 1, "b", "0", "1");
  EXPECT_TRUE(boards::Measure(*dsp, message)) << message;
  EXPECT_EQ(boards::FileValues(dsp->GetDataFileName(), 0).size(), 1000u);
}

TEST_F(BoardsFaults, AMissingDemoLibraryIsReported) {
  auto card = boards::MakeCard(CCardDemo::kCardType, dir);
  boards::SetRow(*card, 0, "a", "0", "1");
  int count = 0;
  ASSERT_TRUE(card->PrepareChannels(count, message, true)) << message;
  EXPECT_FALSE(card->Start());
  ASSERT_EQ(told.Count(), 1u);
  EXPECT_EQ(told.All()[0].caption, "Error");
  EXPECT_FALSE(card->IsDriverLoaded());
  EXPECT_TRUE(NoDataFile());
}

}  // namespace

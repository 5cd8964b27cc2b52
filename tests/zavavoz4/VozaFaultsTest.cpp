// The card in the faults folder, whose VOZA.so lacks drv_SetOption: the "DLL Error"
// message and no connection attempt; the document then makes no card of it.
#include <gtest/gtest.h>

#include "VozaFixture.h"

namespace {

class VozaFaults : public vozatest::VozaFixture {};

TEST_F(VozaFaults, AMissingEntryPointEndsTheBindingWithTheDllErrorAndNoConnection) {
  auto card = MakeCard();
  ASSERT_TRUE(g_hVozaDll.IsLoaded()) << "the faulty variant is there";
  EXPECT_FALSE(card->IsPluginBound());
  ASSERT_EQ(told.Count(), 1u);
  EXPECT_EQ(told.All()[0].kind, CCardMessage::kError);
  EXPECT_NE(told.LastText().find("The dll is missing"), std::string::npos);
  EXPECT_EQ(Kinds(), std::vector<std::string>{"load"}) << "no drv_initDLL";
  // Nothing bound stays behind: a scan calls nothing.
  card->ScanModules(false);
  EXPECT_EQ(Kinds(), std::vector<std::string>{"load"});
}

}  // namespace

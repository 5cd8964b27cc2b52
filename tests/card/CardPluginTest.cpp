// Binding hardware plug-ins: from the program folder only, the first missing entry point
// ends the bind without a message, a failed load shows the system's reason.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "CardMessages.h"
#include "Paths.h"
#include "QtTestSupport.h"
#include "TestCard.h"
#include "TestWorld.h"

namespace {

class CardPlugin : public ::testing::Test {
protected:
  qztest::CardMessages told;
  CTestCard card;
};

TEST_F(CardPlugin, BindsFromTheProgramFolder) {
  ASSERT_TRUE(card.LoadDriver());
  EXPECT_TRUE(card.IsDriverLoaded());
  EXPECT_NE(card.m_pDrvInit, nullptr);
  EXPECT_NE(card.m_pDrvRun, nullptr);
  EXPECT_NE(card.m_pDrvStop, nullptr);
  EXPECT_NE(card.m_pDrvGetData, nullptr);
  EXPECT_EQ(told.Count(), 0u);
  // Binding again (every start does) gives a fresh binding, not a second one.
  ASSERT_TRUE(card.LoadDriver());
  card.UnloadDriver();
  EXPECT_FALSE(card.IsDriverLoaded());
  EXPECT_EQ(card.m_pDrvInit, nullptr);
  EXPECT_EQ(card.m_pDrvStop, nullptr);
}

TEST_F(CardPlugin, AMissingEntryPointFailsTheBindSilently) {
  card.m_strPluginName = "TESTPLUGIN_NOGETDATA.DLL";
  EXPECT_FALSE(card.LoadDriver());
  EXPECT_EQ(told.Count(), 0u);
  EXPECT_FALSE(card.IsDriverLoaded()) << "no half-bound library stays";
  EXPECT_EQ(card.m_pDrvInit, nullptr) << "what was bound before the gap is forgotten";
  EXPECT_EQ(card.m_pDrvRun, nullptr);
}

TEST_F(CardPlugin, AFailedLoadShowsTheReasonInAnErrorBox) {
  card.m_strPluginName = "NOSUCHPLUGIN.DLL";
  EXPECT_FALSE(card.LoadDriver());
  ASSERT_EQ(told.Count(), 1u);
  const CCardMessage told0 = told.All()[0];
  EXPECT_EQ(told0.caption, "Error");
  EXPECT_EQ(told0.kind, CCardMessage::kInformation);
  EXPECT_FALSE(told0.text.empty());
}

TEST_F(CardPlugin, ALibraryOutsideTheProgramFolderIsNeverLoaded) {
  // A copy of the plug-in under another name in the current folder and in a folder
  // named in the text: neither may be loaded.
  const std::string dir = qztest::MakeTempDir("outside");
  const std::string source = fw::JoinPath(fw::ProgramFolder(), "TESTPLUGIN.so");
  {
    std::ifstream in(source, std::ios::binary);
    std::ofstream out(dir + "/OUTSIDE.so", std::ios::binary);
    out << in.rdbuf();
  }
  char cwd[4096] = {};
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  for (std::string name : {std::string("OUTSIDE.DLL"), dir + "/OUTSIDE.DLL",
                           std::string("..\\outside\\OUTSIDE.DLL"), std::string("./OUTSIDE.so")}) {
    card.m_strPluginName = name;
    told.Clear();
    EXPECT_FALSE(card.LoadDriver()) << name;
    EXPECT_FALSE(card.IsDriverLoaded()) << name;
    EXPECT_EQ(told.Count(), 1u) << name;
  }
  ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(CardPlugin, TheBaseCallsOnlyWhatIsBound) {
  // Without a plug-in every base service that would call one does nothing.
  std::string v, p, c, u;
  EXPECT_FALSE(card.ReadPresentValue(0, v, p, c, u));
  EXPECT_EQ(card.GetLog(nullptr), 0);
  card.SendCan(1, 0, nullptr);
  EXPECT_FALSE(card.StartLog()) << "the test plug-in has no drv_startlog";
  EXPECT_TRUE(card.IsDriverLoaded()) << "StartLog bound the plug-in";
  card.StopLog();
  EXPECT_FALSE(card.IsDriverLoaded());
}

}  // namespace

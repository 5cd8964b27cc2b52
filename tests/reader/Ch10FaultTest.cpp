// The ZAVaVoz 4 API library without one of its entry points (the faults folder's
// ch10.so): binding fails naming it, and the reader refuses chapter 10 recordings with
// both messages.
#include <gtest/gtest.h>

#include "Ch10Library.h"
#include "DataFile.h"
#include "TestWorld.h"

namespace {

TEST(Ch10Fault, AMissingEntryPointIsNamed) {
  std::string message;
  EXPECT_EQ(ch10::Init_ZAVaVoz4API_DLL(ch10::kLibraryPath, &message), -2);
  EXPECT_EQ(message, "Function 'DatCh10GetDataWidth' not found in DLL 'ZavaVoz4API.DLL' ");
  EXPECT_EQ(ch10::Init_ZAVaVoz4API_DLL("c:\\zarvesk\\nothere.dll", &message), -1);
  EXPECT_EQ(message, "DLL 'c:\\zarvesk\\nothere.dll' not loaded");

  const std::string path = qztest::MakeTempDir("ch10") + "/rec.ch10";
  ASSERT_TRUE(qztest::WriteFile(path, "anything"));
  CDataFile f;
  EXPECT_FALSE(f.Open(path, CDataFile::kReadFlags));
  EXPECT_EQ(f.GetUserMessage(),
            "Function 'DatCh10GetDataWidth' not found in DLL 'ZavaVoz4API.DLL' \n\n"
            "Something wrong with the ch10.dll library.\nMaybe old Version or not in the "
            "Zarvesk folder ?");
  EXPECT_FALSE(ch10::IsBound());
}

}  // namespace

// Loading plug-ins named the Windows way, from the program folder only.
#include <gtest/gtest.h>

#include <unistd.h>

#include "Library.h"
#include "Paths.h"
#include "TestWorld.h"

namespace {

// Tries fw::Library with names that must lead to testlib.so beside the test program and with names
// that must be refused. Load answers with a bool and fills the reason; Path, Function and Symbol
// are then asked about what was loaded, until Free or a failed Load takes it away. Locate is
// checked next to Load so that both agree on the file, with an empty string for a refused name.
TEST(Library, LoadsTheBareWindowsNameFromTheProgramFolderInAnyCase) {
  for (const char* name : {"TESTLIB.DLL", "testlib.dll", "TestLib.Dll", "testlib"}) {
    fw::Library lib;
    std::string reason;
    ASSERT_TRUE(lib.Load(name, &reason)) << name << ": " << reason;
    EXPECT_EQ(lib.Path(), fw::ProgramFolder() + "/testlib.so");
    auto answer = lib.Function<int (*)()>("qz_testlib_answer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(lib.Symbol("qz_no_such_symbol"), nullptr);
    std::string why;
    EXPECT_EQ(lib.Symbol("qz_no_such_symbol", &why), nullptr);
    // The reason pointer may be left out, as above; when given, it must name the missing symbol.
    EXPECT_NE(why.find("qz_no_such_symbol"), std::string::npos) << why;
    lib.Free();
    EXPECT_FALSE(lib.IsLoaded());
    // This symbol was found before Free, so null here shows that the handle is gone. The pointer
    // in answer must not be called from here on.
    EXPECT_EQ(lib.Symbol("qz_testlib_answer"), nullptr);
  }
  EXPECT_EQ(fw::Library::Locate("TESTLIB.DLL"), fw::ProgramFolder() + "/testlib.so");
}

TEST(Library, RefusesFolderPartsAndWhatLiesOutsideTheProgramFolder) {
  // A library beside us in the current folder and named by path is never loaded.
  std::string dir = qztest::MakeTempDir("lib");
  // The copy is a loadable library, so a refusal of outside.so comes from where it lies and not
  // from what it holds.
  std::string copy = qztest::ReadFile(fw::ProgramFolder() + "/testlib.so");
  ASSERT_FALSE(copy.empty());
  ASSERT_TRUE(qztest::WriteFile(dir + "/outside.so", copy));
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(dir.c_str()), 0);
  const std::string names[] = {"sub/testlib.dll",
                               "sub\\testlib.dll",
                               "C:\\testlib.dll",
                               "outside.dll",
                               dir + "/outside.so",
                               "../bin/testlib.dll",
                               "",
                               ".dll"};
  // Only EXPECT is used in this loop: a failure then still reaches the chdir back, which matters
  // as the current folder belongs to the whole process.
  for (const std::string& name : names) {
    fw::Library lib;
    std::string reason;
    EXPECT_FALSE(lib.Load(name, &reason)) << name;
    EXPECT_FALSE(lib.IsLoaded());
    EXPECT_FALSE(reason.empty()) << name;
    EXPECT_EQ(fw::Library::Locate(name), "") << name;
  }
  EXPECT_EQ(::chdir(cwd), 0);
}

TEST(Library, ReportsTheSystemsReason) {
  fw::Library lib;
  std::string reason;
  // The file is found but calls a function without a definition, which must show at Load and not
  // at the first call.
  EXPECT_FALSE(lib.Load("TESTLIB_UNRESOLVED.DLL", &reason));
  EXPECT_NE(reason.find("qz_no_such_function"), std::string::npos) << reason;
  EXPECT_FALSE(lib.Load("NOSUCHPLUGIN.DLL", &reason));
  // The ending .DLL is replaced by .so, while the caller's spelling of the name stays in the
  // message.
  EXPECT_NE(reason.find("NOSUCHPLUGIN.so"), std::string::npos) << reason;
  // A failed load leaves nothing loaded, also when something was loaded before.
  ASSERT_TRUE(lib.Load("TESTLIB.DLL", &reason)) << reason;
  EXPECT_FALSE(lib.Load("NOSUCHPLUGIN.DLL", &reason));
  EXPECT_FALSE(lib.IsLoaded());
}

}  // namespace

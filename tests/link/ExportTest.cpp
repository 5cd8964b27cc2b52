// The exported names of libKXDLL.so are an interface of their own: outside programs and
// both programs bind them by name. Exactly these, nothing of the library's insides.
#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>
#include <set>
#include <string>

#include "KXDLL.h"

namespace {

// In a C++ name the number is the length of the function name and the letters after it are the
// parameter types: "_Z13KX_SetChanClkid" is the 13 characters "KX_SetChanClk", then int and
// double. Changing a parameter type therefore renames the export, and the test reports one name
// missing and one extra.
const std::set<std::string> kExpected = {
    // Bare names (C linkage).
    "EX_GetChannelCount",
    "EX_GetChannelDef",
    "EX_GetData",
    "EX_GetDataAvailable",
    "EX_GetDataLost",
    "EX_LoadConfig",
    "EX_Register",
    "EX_SetDataPath",
    "EX_Start",
    "EX_Stop",
    "KX_ReadCommand",
    "nKXDLL",
    // Names carrying the argument types (C++ linkage).
    "_Z11KX_Register8KXCLIENTj",
    "_Z16KX_SetMemPointerv",
    "_Z9KX_Skorvab",
    "_Z16KX_IsSkorvaTherev",
    "_Z6KX_Runb",
    "_Z12KX_IsRunningv",
    "_Z14KX_SetNrOfChani",
    "_Z11KX_SetXUnitPKc",
    "_Z11KX_GetXUnitv",
    "_Z13KX_SetChanDefiiPKcS0_S0_S0_dddddi",
    "_Z14KX_SetChanNameiPKc",
    "_Z14KX_SetChanUnitiPKc",
    "_Z18KX_SetChanPolarityiPKc",
    "_Z13KX_SetChanClkid",
    "_Z14KX_GetNrOfChanv",
    "_Z14KX_GetChanNamei",
    "_Z15KX_GetChanMstnri",
    "_Z14KX_GetChanUniti",
    "_Z15KX_GetChanPChani",
    "_Z17KX_GetChanClkratei",
    "_Z12KX_GetDigMski",
    "_Z15KX_GetChanRangeiRdS_S_S_",
    "_Z13KX_GetChanDefiPiPcS0_S0_S0_PdS1_S1_S_",
    "_Z25KX_WriteChanOneFloatValueiPKv",
    "_Z12KX_WriteChaniPKvi",
    "_Z17KX_WriteChanFloatiPKfi",
    "_Z16KX_FreezeBuffers8KXCLIENT",
    "_Z17KX_DefrostBuffersv",
    "_Z12KX_CheckChan8KXCLIENTi",
    "_Z11KX_ReadChan8KXCLIENTiPvi",
    "_Z18KX_ReadChanFromEnd8KXCLIENTiPvi",
    "_Z14KX_CheckChanEx8KXCLIENTi",
    "_Z14KX_ResetBuffer8KXCLIENTi",
    "_Z13KX_ReadChanEx8KXCLIENTiPvii",
    "_Z16KX_GetLostValues8KXCLIENTi",
    "_Z15KX_WriteCommandPKc",
    "_Z13KX_SetCommand8ECOMMAND",
    "_Z13KX_GetCommandv",
    "_Z16KX_IsCommandDonev",
    "_Z14KX_QuitCommandv",
    "_Z11KX_SetStatePKc",
    "_Z11KX_GetStatev",
    "_Z12KX_Analogoutid",
    "_Z17KX_AnalogoutStatei",
    "_Z15KX_AnalogoutGeti",
    "_Z12KX_WriteBlobPKvii",
    "_Z11KX_ReadBlobPvii",
    "_ZN6CKXDLLC1Ev",
    "_ZN6CKXDLLC2Ev",
    "_ZN6CKXDLLaSERKS_",
};

// Asks the loader which file holds KX_ReadCommand, so the test inspects the library this process
// really runs with. Empty when the lookup fails, which the file name check in the test then
// catches.
std::string LibraryPath() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&KX_ReadCommand), &info) || !info.dli_fname) return {};
  return info.dli_fname;
}

// Names the linker and the sanitizers add to every shared object.
bool ToolchainName(const std::string& name) {
  // rfind with position 0 tests for a prefix. C++ names such as "_Z6KX_Runb" have a single
  // underscore and stay in the comparison.
  return name.rfind("__", 0) == 0 || name == "_init" || name == "_fini" || name == "_edata" ||
         name == "_end" || name == "__bss_start";
}

}  // namespace

TEST(LinkExports, ExactlyTheLinkFunctions) {
  const std::string lib = LibraryPath();
  ASSERT_NE(lib.find("libKXDLL.so"), std::string::npos) << lib;
  // Lists the dynamic symbols the library defines itself; without --defined-only its imports would
  // count as extra exports.
  std::FILE* nm = ::popen(("nm -D --defined-only '" + lib + "'").c_str(), "r");
  ASSERT_NE(nm, nullptr);
  std::set<std::string> found;
  char line[1024];
  while (std::fgets(line, sizeof line, nm)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    // nm prints address, type and name, so the name follows the last space: "00001a20 T EX_Stop"
    // gives "EX_Stop".
    const std::size_t sp = s.rfind(' ');
    const std::string name = sp == std::string::npos ? s : s.substr(sp + 1);
    if (!name.empty() && !ToolchainName(name)) found.insert(name);
  }
  // Checked before comparing, as a failed nm would otherwise show up as a long list of missing
  // names.
  ASSERT_EQ(::pclose(nm), 0) << "nm failed on " << lib;
  // Compared in both directions without stopping, so one run reports each difference.
  for (const std::string& name : kExpected) EXPECT_TRUE(found.count(name)) << "missing " << name;
  for (const std::string& name : found)
    EXPECT_TRUE(kExpected.count(name)) << "extra export " << name;

  // And a program binding them by name at run time finds them.
  void* handle = ::dlopen(lib.c_str(), RTLD_NOW | RTLD_NOLOAD);
  // RTLD_NOLOAD gives a handle only if the library is already loaded, so a null here means the
  // path does not match the loaded copy.
  ASSERT_NE(handle, nullptr);
  // A sample of both linkages; dlsym needs the C++ function's full encoded name.
  for (const char* name : {"EX_Start", "KX_ReadCommand", "_Z16KX_FreezeBuffers8KXCLIENT"})
    EXPECT_NE(::dlsym(handle, name), nullptr) << name;
  ::dlclose(handle);
}

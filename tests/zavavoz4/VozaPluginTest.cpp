// The stand-in VOZA.so as the card loads it: all 32 entry points of VozaApi.h, its
// scenario, its call log, and a real unload (a reload is a fresh load).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Library.h"
#include "Paths.h"
#include "SimStandIn.h"
#include "TestWorld.h"
#include "VozaApi.h"

namespace {

// Drives the plug-in library through its C entry points and compares the results with a scenario
// file the test wrote and with the log the library leaves. SetUp makes a folder and passes both
// paths in environment variables, so they are in place before lib.Load runs. A test then writes
// the scenario, loads, connects with Connect and calls further functions resolved by name. The log
// is read back afterwards as an ordered list of entries.
class VozaPlugin : public ::testing::Test {
protected:
  void SetUp() override {
    dir = qztest::MakeTempDir("vozaplugin");
    log = dir + "/VOZA.log";
    scenario = dir + "/voza.scn";
    setenv("QZSIM_VOZA_LOG", log.c_str(), 1);
    setenv("QZSIM_VOZA_SCENARIO", scenario.c_str(), 1);
    unsetenv("QZSIM_VOZA_ATTEMPTS");
    unsetenv("QZSIM_VOZA_OPTIONS");
  }
  void TearDown() override {
    // Freed first, while the log path is still set, because the unload itself writes an entry.
    lib.Free();
    unsetenv("QZSIM_VOZA_LOG");
    unsetenv("QZSIM_VOZA_SCENARIO");
    unsetenv("QZSIM_VOZA_ATTEMPTS");
  }
  void Scenario(const std::string& text) { ASSERT_TRUE(qztest::WriteFile(scenario, text)); }
  std::vector<std::string> Kinds() {
    std::vector<std::string> kinds;
    for (const qztest::SimLogEntry& e : qztest::ReadSimLog(log)) kinds.push_back(e.kind);
    return kinds;
  }
  // Searches the process's own memory map. The faults variant has the same file name, so it would
  // match here too while it is open.
  static bool Mapped() {
    return qztest::ReadFile("/proc/self/maps").find("/VOZA.so") != std::string::npos;
  }
  // Returns the status and drops the panel flag. The result is -99 when the function is missing or
  // leaves the status untouched, which cannot be taken for the 0 and 1 the tests expect. The
  // function is looked up anew on each call, so no pointer outlives a Free.
  int Connect() {
    auto initDLL = lib.Function<DRV_VOZA_INITDLL>("drv_initDLL");
    int32_t status = -99;
    uint8_t panel = 9;
    EXPECT_NE(initDLL, nullptr);
    if (initDLL) initDLL(&status, &panel);
    return status;
  }

  std::string dir, log, scenario;
  fw::Library lib;
};

TEST_F(VozaPlugin, ExportsAllEntryPointsAndTheFaultyVariantLacksOne) {
  ASSERT_TRUE(lib.Load("VOZA.DLL"));
  std::vector<std::string> names;
// Turns the header's list into strings, so a new entry point is tested without touching this test.
#define QZ_NAME(name, type) names.push_back(#name);
  QZ_VOZA_ENTRY_POINTS(QZ_NAME)
#undef QZ_NAME
  ASSERT_EQ(names.size(), static_cast<std::size_t>(QZ_VOZA_ENTRY_POINT_COUNT));
  for (const std::string& n : names) EXPECT_NE(lib.Symbol(n.c_str()), nullptr) << n;

  // The faults folder's variant: every entry point but drv_SetOption.
  void* faulty = dlopen((fw::ProgramFolder() + "/faults/VOZA.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(faulty, nullptr) << dlerror();
  for (const std::string& n : names)
    EXPECT_EQ(dlsym(faulty, n.c_str()) != nullptr, n != "drv_SetOption") << n;
  dlclose(faulty);
}

TEST_F(VozaPlugin, AnUnloadReallyUnloadsAndTheAttemptsCountOnAcrossLoads) {
  // One status per attempt, the last one repeating: attempts 1 and 2 give 0, attempts 3 and 4 give
  // 1. A count that began again with each load would give 0 four times.
  Scenario("connect 0 0 1\n");
  for (int attempt = 1; attempt <= 4; ++attempt) {
    ASSERT_TRUE(lib.Load("VOZA.DLL"));
    EXPECT_EQ(Connect(), attempt < 3 ? 0 : 1) << "attempt " << attempt;
    lib.Free();
    EXPECT_FALSE(Mapped()) << "the library stays mapped after its unload";
  }
  const std::vector<std::string> expected = {"load",    "initDLL", "unload",  "load",
                                             "initDLL", "unload",  "load",    "initDLL",
                                             "unload",  "load",    "initDLL", "unload"};
  EXPECT_EQ(Kinds(), expected);
}

TEST_F(VozaPlugin, TheScanReportsTheScenariosRecorderAndModules) {
  Scenario(
      "recorder LMF-77 2 5 ZAVaVoz4 bench 3\n"
      "module 0 SN100 1 2\n"
      "module 4 SN200 3 4 1 0 1 0\n"
      "panel-locked\n");
  ASSERT_TRUE(lib.Load("VOZA.DLL"));
  auto scan = lib.Function<DRV_VOZA_SCANMODUL>("drv_scanmodul");
  auto setip = lib.Function<DRV_VOZA_SETIPADR>("drv_setipadr");
  ASSERT_TRUE(scan && setip);
  char text[QZ_VOZA_RECORDER_TEXT_BYTES];
  VozaRecorderRecord unit{};
  std::vector<VozaScanRecord> records(QZ_VOZA_MAX_SCAN_MODULES);
  // No connection yet: nothing found.
  EXPECT_EQ(scan(text, &unit, records.data(), 1), 0);
  setip(0, 192, 168, 1, 20);
  EXPECT_EQ(Connect(), 1);
  ASSERT_EQ(scan(text, &unit, records.data(), 0), 2);
  EXPECT_STREQ(text, "ZAVaVoz4 bench 3");
  EXPECT_STREQ(unit.unit.szSerial, "LMF-77");
  EXPECT_EQ(unit.unit.nFirmwareMajor, 2);
  EXPECT_EQ(unit.unit.nFirmwareMinor, 5);
  // Records are packed: the scenario's second module line, which starts with 4, arrives at index
  // 1.
  EXPECT_EQ(records[1].nType, 4);
  EXPECT_STREQ(records[1].szSerial, "SN200");
  EXPECT_EQ(records[1].bLowPass, 1);
  EXPECT_EQ(records[1].bACCoupling, 1);
  EXPECT_EQ(records[1].bDCCoupling, 0);

  const std::vector<qztest::SimLogEntry> entries = qztest::ReadSimLog(log);
  // The load entry is dropped so that the indexes count calls: scan, address, connect, scan.
  std::vector<qztest::SimLogEntry> calls;
  for (const qztest::SimLogEntry& e : entries)
    if (e.kind != "load") calls.push_back(e);
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].kind, "scanmodul");
  EXPECT_EQ(calls[0].Get("ethernet"), "true");
  EXPECT_EQ(calls[1].kind, "setipadr");
  EXPECT_EQ(calls[1].Int("mode"), 0);
  EXPECT_EQ(calls[1].Get("ip"), "192.168.1.20");
  EXPECT_EQ(calls[2].Get("panel"), "true");
  EXPECT_EQ(calls[3].Int("count"), 2);
}

TEST_F(VozaPlugin, KnobsForAnOversizedCountAndUnterminatedSerials) {
  // One module is defined but the scan returns 100, so the count does not tell how many records
  // were filled.
  Scenario("module 2 ABC 1 0\nmodule-count 100\nunterminated-serial\n");
  ASSERT_TRUE(lib.Load("VOZA.DLL"));
  EXPECT_EQ(Connect(), 1);
  auto scan = lib.Function<DRV_VOZA_SCANMODUL>("drv_scanmodul");
  char text[QZ_VOZA_RECORDER_TEXT_BYTES];
  VozaRecorderRecord unit{};
  std::vector<VozaScanRecord> records(QZ_VOZA_MAX_SCAN_MODULES);
  EXPECT_EQ(scan(text, &unit, records.data(), 0), 100);
  EXPECT_EQ(std::memchr(records[0].szSerial, 0, sizeof records[0].szSerial), nullptr);
  EXPECT_EQ(std::memchr(text, 0, sizeof text), nullptr);

  // Rewritten while the library stays loaded; the next connect already goes by the new text.
  Scenario("connect 2 x\n");
  EXPECT_EQ(Connect(), 0) << "a scenario that cannot be read connects nothing";
  const std::vector<qztest::SimLogEntry> entries = qztest::ReadSimLog(log);
  bool error = false;
  for (const qztest::SimLogEntry& e : entries)
    if (e.kind == "error") error = e.Get("reason").find("connect") != std::string::npos;
  EXPECT_TRUE(error);
}

}  // namespace

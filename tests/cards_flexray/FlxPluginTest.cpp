// FLX.so as the FlexRay card uses it, loaded by its Windows name: what its records hold,
// its capacity per call, and knobs it cannot read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "FlxBus.h"
#include "Library.h"
#include "PluginApi.h"
#include "TestWorld.h"

namespace {

// Keeps the library together with the four entry points taken from it, since the pointers are of
// use only while it stays loaded.
struct Flx {
  fw::Library lib;
  DRV_INIT_FLX init = nullptr;
  DRV_RUN run = nullptr;
  DRV_STOP stop = nullptr;
  DRV_GETFLEXRAY get = nullptr;
  bool Load() {
    // The chain stops at the first entry point that is not found, so true means that all four
    // pointers are set.
    return lib.Load("FLX.DLL") && (init = lib.Function<DRV_INIT_FLX>("drv_init")) &&
           (run = lib.Function<DRV_RUN>("drv_run")) &&
           (stop = lib.Function<DRV_STOP>("drv_stop")) &&
           (get = lib.Function<DRV_GETFLEXRAY>("drv_getFLEXRAY"));
  }
};

// Copies record i out of the byte buffer, which need not be aligned for a BusRecord. The index is
// not checked: it must lie below the count that get returned.
BusRecord At(const std::vector<std::uint8_t>& buffer, int i) {
  BusRecord r;
  std::memcpy(&r, buffer.data() + static_cast<std::size_t>(i) * sizeof r, sizeof r);
  return r;
}

class FlxPlugin : public ::testing::Test {
protected:
  void SetUp() override {
    dir = qztest::MakeTempDir("flxplugin");
    // The tests count records exactly, so a CAN scenario left in the environment must not add its
    // own.
    unsetenv("QZSIM_CANBUS_SCENARIO");
    unsetenv("QZSIM_FLX_OPTIONS");
    ASSERT_TRUE(flx.Load());
  }
  void TearDown() override {
    unsetenv("QZSIM_FLX_SCENARIO");
    unsetenv("QZSIM_FLX_OPTIONS");
  }
  // Takes effect at the next init, which reads the file; a later call replaces the text before.
  void Scenario(const std::string& text) {
    ASSERT_TRUE(qztest::WriteFile(dir + "/s", text));
    setenv("QZSIM_FLX_SCENARIO", (dir + "/s").c_str(), 1);
  }

  Flx flx;
  std::string dir;
  // The call for records is given no size, so the buffer must have room for the full
  // QZ_DRV_BUS_RECORDS.
  std::vector<std::uint8_t> buffer =
      std::vector<std::uint8_t>(static_cast<std::size_t>(QZ_DRV_BUS_RECORDS) * sizeof(BusRecord));
};

}  // namespace

TEST_F(FlxPlugin, SlotsComeInTheirCyclesWithTheirPayload) {
  Scenario("unpaced\nslot B 7 2 8\npayload B 7 4 8 intel constant 0 1 165\n");
  double interval = 0.001;
  ASSERT_EQ(0, flx.init(&interval, 10, 500, 500, 500, 0));
  flx.run();
  const int n = flx.get(buffer.data());
  // One second: 200 cycles, every eighth from cycle 2.
  ASSERT_EQ(25, n);
  for (int i = 0; i < n; ++i) {
    const BusRecord r = At(buffer, i);
    // The running cycle goes 2, 10, ... 194, while the record's own counter wraps at 64: record 8
    // is cycle 66 and shows 2. The time stamp uses the running number.
    const std::int64_t cycle = 2 + 8 * i;
    EXPECT_EQ(QZ_BUS_KIND_FLEXRAY, r.nKind);
    EXPECT_EQ(QZ_BUS_FLEXRAY_B, r.nChannel);
    EXPECT_EQ(7u, r.nId);
    EXPECT_EQ(cycle % 64, r.nCycle);
    EXPECT_EQ(static_cast<std::uint32_t>(cycle * qzsim::kFlxCycleUs + 7 * qzsim::kFlxSlotUs),
              r.nTime);
    EXPECT_EQ(0x50, r.data[0]) << "165 = 0xA5 from bit 4";
    EXPECT_EQ(0x0A, r.data[1]);
  }
  flx.stop();
}

TEST_F(FlxPlugin, NeverMoreRecordsThanTheBufferHolds) {
  std::string text = "unpaced\n";
  // Each identifier is sent in every cycle, which gives more records in one second than a single
  // call can return.
  for (int id = 1; id <= 90; ++id) text += "slot A " + std::to_string(id) + " 0 1\n";
  Scenario(text);
  double interval = 0.001;
  ASSERT_EQ(0, flx.init(&interval, 10, 500, 500, 500, 0));
  flx.run();
  // 200 cycles of 90 slots: 18,000 records in the first second.
  EXPECT_EQ(QZ_DRV_BUS_RECORDS, flx.get(buffer.data()));
  const int rest = flx.get(buffer.data());
  EXPECT_EQ(QZ_DRV_BUS_RECORDS, rest) << "what was left, then the next second's";
  EXPECT_LT(At(buffer, 0).nTime, At(buffer, rest - 1).nTime);
  flx.stop();
}

TEST_F(FlxPlugin, KnobsThatCannotBeReadFailTheDevice) {
  // In turn: an unknown channel, identifier 0, repetition 0, a payload without its slot line, a
  // negative count, a zero interval and a word for a number.
  for (const char* bad :
       {"slot C 1 0 1", "slot A 0 0 1", "slot A 1 0 0", "payload A 9 0 8 intel sine 1 1",
        "stall-after -1", "interval 0", "stamp-start x"}) {
    SCOPED_TRACE(bad);
    Scenario(std::string(bad) + "\n");
    double interval = 0.001;
    EXPECT_EQ(-1, flx.init(&interval, 10, 500, 500, 500, 0));
  }
  // A readable init-result is passed on as it is, unlike the -1 above, and the interval is written
  // back even though the result is not 0.
  Scenario("init-result 3\ninterval 0.0005\n");
  double interval = 0.001;
  EXPECT_EQ(3, flx.init(&interval, 10, 500, 500, 500, 0));
  EXPECT_DOUBLE_EQ(0.0005, interval);
}

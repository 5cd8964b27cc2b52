// The stand-ins' device library (sim/device): the frame pacer, the signals, and the call
// log and failure knobs as a plug-in built on it shows them (DEMO.so, loaded by its
// Windows name from the program folder as a card loads it).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "Library.h"
#include "Paths.h"
#include "PluginApi.h"
#include "SimDevice.h"
#include "SimPacer.h"
#include "SimSignal.h"
#include "SimStandIn.h"
#include "TestWorld.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(SimPacer, CountsFromTheStartSoNothingDrifts) {
  using qzsim::FramePacer;
  // Ten hours at 10 us: exactly 3.6e9 frames, not one lost or gained to rounding.
  EXPECT_EQ(FramePacer::FramesAt(36000ull * 1000000000ull, 1e-5), 3600000000ll);
  EXPECT_EQ(FramePacer::FramesAt(999999, 0.001), 0);
  EXPECT_EQ(FramePacer::FramesAt(1000000, 0.001), 1);
  EXPECT_EQ(FramePacer::FramesAt(1000000, 0.0), 0) << "no interval, no frames";
  EXPECT_EQ(FramePacer::FramesAt(1000000, -1.0), 0);

  // Polled irregularly, the frames taken never run ahead of the clock and, at the end,
  // are all the clock allows.
  FramePacer p;
  EXPECT_EQ(p.Due(100), 0) << "nothing before the start";
  const double interval = 0.0005;
  const auto started = Clock::now();
  p.Start(interval, true);
  for (int poll = 0; poll < 40; ++poll) {
    std::this_thread::sleep_for(std::chrono::microseconds(300 * (poll % 7)));
    const std::int64_t due = p.Due(poll % 3 == 0 ? 2 : 1000000);
    p.Take(due);
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    ASSERT_LE(p.Taken(), static_cast<std::int64_t>(elapsed / interval) + 1) << "poll " << poll;
  }
  const auto before = Clock::now();
  p.Take(p.Due(1000000000));
  const double low = std::chrono::duration<double>(before - started).count();
  EXPECT_GE(p.Taken(), static_cast<std::int64_t>(low / interval) - 1);

  FramePacer fast;
  fast.Start(1.0, false);
  EXPECT_EQ(fast.Due(12345), 12345) << "unpaced: whatever the poll takes";
  fast.Stop();
  EXPECT_EQ(fast.Due(12345), 0);
}

TEST(SimSignal, KnownValuesOfEveryShape) {
  using namespace qzsim;
  struct Case {
    Shape shape;
    std::int64_t frame;
    double value;
  };
  // Amplitude 100, period 400 frames, offset 10.
  const Case cases[] = {
      {Shape::Constant, 77, 10.0},   {Shape::Sine, 0, 10.0},       {Shape::Sine, 100, 110.0},
      {Shape::Sine, 300, -90.0},     {Shape::Triangle, 0, -90.0},  {Shape::Triangle, 100, 10.0},
      {Shape::Triangle, 200, 110.0}, {Shape::Triangle, 300, 10.0}, {Shape::Square, 199, 110.0},
      {Shape::Square, 200, -90.0},   {Shape::Ramp, 0, -90.0},      {Shape::Ramp, 200, 10.0},
      {Shape::Ramp, 400, -90.0},     {Shape::Ramp, -200, 10.0},
  };
  for (const Case& c : cases) {
    const Signal s{c.shape, 100.0, 400, 10.0, 0};
    EXPECT_NEAR(SignalValue(s, c.frame), c.value, 1e-9)
        << "shape " << static_cast<int>(c.shape) << " frame " << c.frame;
  }
  const Signal phased{Shape::Ramp, 100.0, 400, 0.0, 100};
  EXPECT_NEAR(SignalValue(phased, 0), -50.0, 1e-9);
  // Raw words are rounded and clamped.
  EXPECT_EQ(SignalRaw16(Signal{Shape::Constant, 0, 1, 1e6, 0}, 0), 32767);
  EXPECT_EQ(SignalRaw16(Signal{Shape::Constant, 0, 1, -1e6, 0}, 0), -32768);
  EXPECT_EQ(SignalRaw16(Signal{Shape::Constant, 0, 1, 2.6, 0}, 0), 3);

  // The default rows: distinct, and none clips.
  for (int r = 0; r < 64; ++r) {
    const Signal s = DefaultAnalogSignal(r);
    EXPECT_LT(std::abs(s.offset) + s.amplitude, 32767.0) << "row " << r;
    if (r > 0) {
      const Signal o = DefaultAnalogSignal(r - 1);
      EXPECT_FALSE(o.shape == s.shape && o.amplitude == s.amplitude && o.period == s.period &&
                   o.offset == s.offset);
    }
    const Signal t = DefaultCounterPeriod(r);
    for (std::int64_t f = 0; f < t.period; f += 7) {
      ASSERT_GE(SignalValue(t, f), 0.002 - 1e-12);
      ASSERT_LE(SignalValue(t, f), 0.008 + 1e-12);
    }
  }
  // Every digital input changes within a few dozen frames.
  for (int b = 0; b < 16; ++b) {
    const int first = (DefaultDigitalWord(0) >> b) & 1;
    bool changed = false;
    for (std::int64_t f = 1; f <= 4 + 2 * b && !changed; ++f)
      changed = ((DefaultDigitalWord(f) >> b) & 1) != first;
    EXPECT_TRUE(changed) << "bit " << b;
  }
}

// DEMO.so as a card binds it, with the knobs of its environment.
class SimKnobs : public ::testing::Test {
protected:
  void SetUp() override {
    dir = qztest::MakeTempDir("knobs");
    log = dir + "/DEMO.log";
    setenv("QZSIM_DEMO_LOG", log.c_str(), 1);
    std::string why;
    ASSERT_TRUE(lib.Load("DEMO.DLL", &why)) << why;
    init = lib.Function<DRV_INIT_DEMO>("drv_init");
    run = lib.Function<DRV_RUN>("drv_run");
    stop = lib.Function<DRV_STOP>("drv_stop");
    getdata = lib.Function<DRV_GETDATA>("drv_getdata");
    ASSERT_TRUE(init && run && stop && getdata);
    buffer.assign(QZ_DRV_RAW_BUFFER_WORDS, 0);
    table[0].nSourceRow = 3;
    table[1].nSourceRow = 0;
  }
  void TearDown() override {
    if (stop) stop();
    for (const char* v : {"QZSIM_DEMO_LOG", "QZSIM_DEMO_OPTIONS", "QZSIM_DEMO_SCENARIO"})
      unsetenv(v);
  }
  int Init() {
    return init(2, table, 0.001, fw::JoinPath(fw::ProgramFolder(), "demo.bin").c_str());
  }
  std::vector<qztest::SimLogEntry> Entries(const std::string& kind) const {
    std::vector<qztest::SimLogEntry> out;
    for (const auto& e : qztest::ReadSimLog(log))
      if (e.kind == kind) out.push_back(e);
    return out;
  }

  std::string dir, log;
  fw::Library lib;
  DRV_INIT_DEMO init = nullptr;
  DRV_RUN run = nullptr;
  DRV_STOP stop = nullptr;
  DRV_GETDATA getdata = nullptr;
  ChanInfo table[2] = {};
  std::vector<int16_t> buffer;
};

TEST_F(SimKnobs, TheCallLogNamesEveryCallThatMatters) {
  setenv("QZSIM_DEMO_OPTIONS", "--unpaced", 1);
  ASSERT_EQ(Init(), 0);
  ASSERT_EQ(run(), 0);
  const int words = getdata(buffer.data());
  ASSERT_GT(words, 0);
  ASSERT_EQ(getdata(buffer.data()), words);
  stop();
  const auto inits = Entries("init");
  ASSERT_EQ(inits.size(), 1u);
  EXPECT_EQ(inits[0].Int("channels"), 2);
  EXPECT_EQ(inits[0].Get("interval"), "0.001");
  EXPECT_EQ(inits[0].Int("result"), 0);
  ASSERT_EQ(Entries("run").size(), 1u);
  EXPECT_EQ(Entries("run")[0].Get("paced"), "false");
  // The first delivery only, not every poll.
  ASSERT_EQ(Entries("data").size(), 1u);
  EXPECT_EQ(Entries("data")[0].Int("words"), words);
  ASSERT_EQ(Entries("stop").size(), 1u);
  EXPECT_EQ(Entries("stop")[0].Int("getdata"), 2);
  EXPECT_EQ(Entries("stop")[0].Int("frames"), words);  // two words a frame, two calls
}

TEST_F(SimKnobs, InitResultAndAFailingGetdataFromTheEnvironment) {
  setenv("QZSIM_DEMO_OPTIONS", "--init-result -4", 1);
  EXPECT_EQ(Init(), -4);
  EXPECT_EQ(run(), -4) << "a failed device does not run";
  EXPECT_EQ(getdata(buffer.data()), -4) << "and fails every poll";

  // Knobs are read anew at every drv_init.
  setenv("QZSIM_DEMO_OPTIONS", "--unpaced --fail-getdata 1000 -7", 1);
  ASSERT_EQ(Init(), 0);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(getdata(buffer.data()), 2000) << "the frames up to the failure";
  EXPECT_EQ(getdata(buffer.data()), -7);
  EXPECT_EQ(getdata(buffer.data()), -7);
  const auto fails = Entries("fail");
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].Int("code"), -7);
  EXPECT_EQ(fails[0].Int("frames"), 1000);

  // A positive result is handed back without failing the device.
  setenv("QZSIM_DEMO_OPTIONS", "--init-result 5 --unpaced", 1);
  EXPECT_EQ(Init(), 5);
  ASSERT_EQ(run(), 0);
  EXPECT_GT(getdata(buffer.data()), 0);
}

TEST_F(SimKnobs, AScenarioFileAndItsErrors) {
  const std::string scenario = dir + "/s.txt";
  ASSERT_TRUE(qztest::WriteFile(scenario,
                                "# a failing device\n"
                                "unpaced\n"
                                "fail-getdata 10 -9   # after ten frames\n"));
  setenv("QZSIM_DEMO_SCENARIO", scenario.c_str(), 1);
  ASSERT_EQ(Init(), 0);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(getdata(buffer.data()), 20);
  EXPECT_EQ(getdata(buffer.data()), -9);

  // The options come after the scenario: a later value wins.
  setenv("QZSIM_DEMO_OPTIONS", "--fail-getdata 3 -2", 1);
  ASSERT_EQ(Init(), 0);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(getdata(buffer.data()), 6);
  EXPECT_EQ(getdata(buffer.data()), -2);
  unsetenv("QZSIM_DEMO_OPTIONS");

  // Knobs that cannot be read fail the device with -1 and say why.
  const struct {
    const char* text;
    const char* reason;
  } bad[] = {
      {"fail-getdata 10 9\n", "negative code"},
      {"init-result x\n", "whole number"},
      {"signal 1 wobble 3 100\n", "ROW SHAPE"},
      {"whatever 1\n", "unknown knob"},
  };
  for (const auto& b : bad) {
    ASSERT_TRUE(qztest::WriteFile(scenario, b.text));
    EXPECT_EQ(Init(), -1) << b.text;
    EXPECT_EQ(getdata(buffer.data()), -1) << b.text;
    const auto errors = Entries("error");
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().Get("reason").find(b.reason), std::string::npos)
        << errors.back().Get("reason");
  }
  setenv("QZSIM_DEMO_SCENARIO", (dir + "/none.txt").c_str(), 1);
  EXPECT_EQ(Init(), -1) << "a scenario that is not there";
}

}  // namespace

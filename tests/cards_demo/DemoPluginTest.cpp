// The demonstration device's plug-in DEMO.so and the file it replays, demo.bin, as the
// card uses them: loaded by its Windows name from the program folder, driven through the
// drv_ entry points of the plug-in contract.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include "DemoBin.h"
#include "Library.h"
#include "Paths.h"
#include "PluginApi.h"
#include "TestWorld.h"

namespace {

using Clock = std::chrono::steady_clock;

// Expected values for the plug-in tests, read without the plug-in. The parser is handed a pointer
// into bytes and At later reads through bin alone, so bytes must stay alive and unchanged as long
// as bin is used.
struct DemoFile {
  std::string bytes;
  QzDemoBin bin{};
  bool ok = false;

  explicit DemoFile(const std::string& path) : bytes(qztest::ReadFile(path)) {
    const char* reason = "";
    ok = QzDemoParse(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &bin,
                     &reason) == 0;
  }
  // Wraps the frame number, so callers can count on past the end of the file: At(bin.frames + 3,
  // c) is At(3, c). Needs ok to be true and a frame of 0 or more; with no frames the remainder
  // would divide by zero.
  int16_t At(std::int64_t frame, int channel) const {
    return QzDemoSample(&bin, static_cast<uint32_t>(frame % bin.frames),
                        static_cast<uint32_t>(channel));
  }
};

std::string DemoBinPath() { return fw::JoinPath(fw::ProgramFolder(), "demo.bin"); }

class DemoPlugin : public ::testing::Test {
protected:
  // A failed ASSERT here keeps the test body from running, so the tests call the four pointers
  // without checking them.
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(lib.Load("DEMO.DLL", &why)) << why;
    init = lib.Function<DRV_INIT_DEMO>("drv_init");
    run = lib.Function<DRV_RUN>("drv_run");
    stop = lib.Function<DRV_STOP>("drv_stop");
    getdata = lib.Function<DRV_GETDATA>("drv_getdata");
    ASSERT_TRUE(init && run && stop && getdata);
    // drv_getdata gets a pointer and no length, so the buffer must have the full size that the
    // contract names.
    buffer.assign(QZ_DRV_RAW_BUFFER_WORDS, 0);
    setenv(QZ_DEMO_UNPACED_ENV, "1", 1);
  }
  // Runs even when SetUp failed, when stop may still be null. The plug-in is stopped while lib is
  // still alive, as members are destroyed later.
  void TearDown() override {
    if (stop) stop();
    unsetenv(QZ_DEMO_UNPACED_ENV);
  }
  // The place of an entry is its place in each delivered frame; nSourceRow names the channel of
  // the file that fills it.
  static std::vector<ChanInfo> Table(const std::vector<int>& rows) {
    std::vector<ChanInfo> t(rows.size());
    for (std::size_t e = 0; e < rows.size(); ++e) {
      t[e].nSourceRow = rows[e];
      t[e].nKind = QZ_CHAN_ANALOG;
    }
    return t;
  }

  fw::Library lib;
  DRV_INIT_DEMO init = nullptr;
  DRV_RUN run = nullptr;
  DRV_STOP stop = nullptr;
  DRV_GETDATA getdata = nullptr;
  std::vector<int16_t> buffer;
};

TEST(DemoBinFile, ThirtyTwoDistinctSignalsThatLoopWithoutASeam) {
  const DemoFile file(DemoBinPath());
  ASSERT_TRUE(file.ok) << "demo.bin beside the programs";
  ASSERT_EQ(file.bin.channels, 32u);
  ASSERT_EQ(file.bin.frames, QZ_DEMO_FRAMES);
  const std::int64_t n = file.bin.frames;
  std::set<std::vector<int16_t>> seen;
  for (int c = 0; c < 32; ++c) {
    std::vector<int16_t> v(static_cast<std::size_t>(n));
    // The difference of two samples is taken as int, so even 32767 - (-32768) = 65535 does not
    // overflow.
    int largestStep = 0;
    for (std::int64_t f = 0; f < n; ++f) {
      v[static_cast<std::size_t>(f)] = file.At(f, c);
      if (f > 0) largestStep = std::max(largestStep, std::abs(file.At(f, c) - file.At(f - 1, c)));
    }
    // From the last frame back to the first is a step like any other of the signal.
    EXPECT_LE(std::abs(file.At(0, c) - file.At(n - 1, c)), largestStep + 1) << "channel " << c;
    // The set compares whole signals, so two channels count as repeats only when every frame is
    // equal.
    EXPECT_TRUE(seen.insert(v).second) << "channel " << c << " repeats another channel";
  }
  // Channel 0 is the 5 V sine of 1,000 frames (1 Hz at 1 ms): +5 V at frame 250, -5 V at 750.
  EXPECT_EQ(file.At(250, 0), 16384);
  // The 20 V span has 65536 counts, so 5 V is 5 / 20 x 65536 = 16384.
  EXPECT_EQ(file.At(750, 0), -16384);
  // Channel 13 is noise of 1 V standard deviation around 0 V.
  double sum = 0.0, squares = 0.0;
  for (std::int64_t f = 0; f < n; ++f) {
    const double volts = file.At(f, 13) * 20.0 / 65536.0;
    sum += volts;
    squares += volts * volts;
  }
  EXPECT_NEAR(sum / n, 0.0, 0.05);
  // The root of the mean square equals the standard deviation only around a mean of 0, which the
  // line before checks.
  EXPECT_NEAR(std::sqrt(squares / n), 1.0, 0.05);
}

TEST_F(DemoPlugin, ReplaysTheFileInTheOrderOfTheChannelTableAndLoops) {
  const DemoFile file(DemoBinPath());
  ASSERT_TRUE(file.ok);
  // Rows beyond the file's 32 channels wrap around to its channels.
  const std::vector<int> rows{5, 0, 31, 33};
  const auto table = Table(rows);
  EXPECT_EQ(getdata(buffer.data()), 0) << "nothing before drv_init and drv_run";
  ASSERT_EQ(init(4, table.data(), 0.001, DemoBinPath().c_str()), 0);
  EXPECT_EQ(getdata(buffer.data()), 0) << "nothing before drv_run";
  ASSERT_EQ(run(), 0);
  const int words = getdata(buffer.data());
  ASSERT_EQ(words, QZ_DRV_RAW_BUFFER_WORDS) << "unpaced: as much as the raw buffer holds";
  // One word for each of the four table entries makes a frame.
  const std::int64_t frames = words / 4;
  // Without this the comparison below could pass without ever crossing from the last frame to the
  // first.
  ASSERT_GT(frames, file.bin.frames) << "one call goes past the loop";
  // Word f * 4 + e is table entry e of frame f. At wraps the frame and the remainder wraps the
  // row: entry 3 asks for row 33 and must bring channel 33 % 32 = 1.
  for (std::int64_t f = 0; f < frames; ++f)
    for (int e = 0; e < 4; ++e)
      ASSERT_EQ(buffer[static_cast<std::size_t>(f * 4 + e)],
                file.At(f, rows[static_cast<std::size_t>(e)] % 32))
          << "frame " << f << ", channel " << e;
  // The next call goes on where the last one ended.
  ASSERT_EQ(getdata(buffer.data()), words);
  EXPECT_EQ(buffer[0], file.At(frames, 5));
  EXPECT_EQ(buffer[3], file.At(frames, 1));

  stop();
  EXPECT_EQ(getdata(buffer.data()), 0) << "nothing after drv_stop";
  // A new measurement starts again at the file's first frame.
  ASSERT_EQ(init(1, table.data() + 1, 0.001, DemoBinPath().c_str()), 0);
  ASSERT_EQ(run(), 0);
  ASSERT_GT(getdata(buffer.data()), 0);
  // The table was passed from its second entry on, so row 0 is the only channel and neighbouring
  // words are neighbouring frames.
  EXPECT_EQ(buffer[0], file.At(0, 0));
  EXPECT_EQ(buffer[1], file.At(1, 0));
}

TEST_F(DemoPlugin, PacedByTheSampleIntervalOnTheMonotonicClock) {
  const DemoFile file(DemoBinPath());
  ASSERT_TRUE(file.ok);
  setenv(QZ_DEMO_UNPACED_ENV, "0", 1);  // "0" is paced as well
  const auto table = Table({2, 7});
  const double interval = 0.001;
  ASSERT_EQ(init(2, table.data(), interval, DemoBinPath().c_str()), 0);
  // Taken before drv_run, so the time measured here is never shorter than the time since the
  // plug-in started; the upper limit in the loop depends on that.
  const auto started = Clock::now();
  ASSERT_EQ(run(), 0);
  std::int64_t delivered = 0;
  int calls = 0;
  // 120 frames of 1 ms are due after about 0.12 s; the 20 s only keep a plug-in that delivers
  // nothing from hanging the test.
  while (delivered < 120 && Clock::now() - started < std::chrono::seconds(20)) {
    const int words = getdata(buffer.data());
    ASSERT_GE(words, 0);
    ASSERT_EQ(words % 2, 0) << "whole frames only";
    // Read after drv_getdata, so a delay between the two calls can only loosen the limit. After
    // 0.0153 s it allows 15 + 1 = 16 frames, the one extra being the frame due at the start.
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    for (int k = 0; k < words / 2; ++k) {
      ASSERT_EQ(buffer[static_cast<std::size_t>(2 * k)], file.At(delivered + k, 2));
      ASSERT_EQ(buffer[static_cast<std::size_t>(2 * k + 1)], file.At(delivered + k, 7));
    }
    delivered += words / 2;
    // Never ahead of the clock.
    ASSERT_LE(delivered, static_cast<std::int64_t>(elapsed / interval) + 1);
    ++calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  EXPECT_GE(delivered, 120);
  EXPECT_GT(calls, 1) << "the frames came over several polls";
}

TEST_F(DemoPlugin, AReplayFileItCannotUseEndsTheMeasurementWithACode) {
  const std::string dir = qztest::MakeTempDir("bin");
  const std::string good = qztest::ReadFile(DemoBinPath());
  ASSERT_GT(good.size(), 64u);
  // Overwrites bytes in place and keeps the length, so such a case differs from the good file in
  // one header field and not in its size.
  auto with = [&](std::size_t at, const std::string& bytes) {
    std::string b = good;
    b.replace(at, bytes.size(), bytes);
    return b;
  };
  // Built by count, because a literal of zero bytes would end at its first one.
  const std::string zero4(4, '\0');
  // Two bytes are one 16-bit sample, so the size cases are off by a single word either way. The
  // header case stores 0x7FFFFFFF with its low byte first, far more than the file's length.
  struct Case {
    const char* name;
    std::string bytes;
    int code;
  } cases[] = {
      {"signature", with(0, "QZDEMO2"), -3},
      {"empty", std::string(), -3},
      {"cut short", good.substr(0, good.size() - 2), -5},
      {"one word too many", good + std::string(2, '\0'), -5},
      {"no channels", with(12, zero4), -4},
      {"no frames", with(16, zero4), -4},
      {"header beyond the file", with(8, std::string("\xFF\xFF\xFF\x7F", 4)), -4},
  };
  const auto table = Table({0});
  for (const Case& c : cases) {
    const std::string path = dir + "/" + c.name + ".bin";
    ASSERT_TRUE(qztest::WriteFile(path, c.bytes));
    // The code of a failed drv_init is kept: drv_run and drv_getdata must return the same one, so
    // a caller that checks only the data call still learns of it.
    EXPECT_EQ(init(1, table.data(), 0.001, path.c_str()), c.code) << c.name;
    EXPECT_EQ(run(), c.code) << c.name;
    EXPECT_EQ(getdata(buffer.data()), c.code) << c.name << ": the thread ends the measurement";
  }
  EXPECT_EQ(init(1, table.data(), 0.001, (dir + "/missing.bin").c_str()), -2);
  EXPECT_EQ(getdata(buffer.data()), -2);
  // Arguments no card would pass.
  EXPECT_EQ(init(0, table.data(), 0.001, DemoBinPath().c_str()), -1);
  EXPECT_EQ(init(1, nullptr, 0.001, DemoBinPath().c_str()), -1);
  EXPECT_EQ(init(1, table.data(), 0.001, nullptr), -1);
  const auto negative = Table({-1});
  EXPECT_EQ(init(1, negative.data(), 0.001, DemoBinPath().c_str()), -1);
  // Replaces the fixture's unpaced setting first, since the interval of 0 is refused on account of
  // the pacing.
  setenv(QZ_DEMO_UNPACED_ENV, "", 1);
  EXPECT_EQ(init(1, table.data(), 0.0, DemoBinPath().c_str()), -1) << "pacing needs an interval";
  // A good file afterwards works again.
  ASSERT_EQ(init(1, table.data(), 0.001, DemoBinPath().c_str()), 0);
  // A successful drv_init clears the code that the failures before it left behind.
  EXPECT_EQ(run(), 0);
}

}  // namespace

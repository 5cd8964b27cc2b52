// Whole measurements through the demonstration device as the recorder runs them: CCardDemo,
// the real DEMO.so replaying demo.bin, the acquisition thread, the data file and the link,
// with an outside program reading the link while the measurement runs. The data file is
// read back with the recorder's own reader.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include <sys/stat.h>

#include "CardDemo.h"
#include "DataFile.h"
#include "DemoBin.h"
#include "KXDLL.h"
#include "Launcher.h"
#include "LinkReaderClient.h"
#include "Paths.h"
#include "QtTestSupport.h"
#include "Resources.h"
#include "TestWorld.h"
#include "TextUtil.h"

namespace {

using Clock = std::chrono::steady_clock;

class Replay {
public:
  Replay() : bytes_(qztest::ReadFile(CCardDemo::ReplayFilePath())) {
    const char* reason = "";
    ok_ = QzDemoParse(reinterpret_cast<const unsigned char*>(bytes_.data()), bytes_.size(), &bin_,
                      &reason) == 0;
  }
  bool Ok() const { return ok_; }
  int Raw(std::int64_t frame, int channel) const {
    return QzDemoSample(&bin_, static_cast<std::uint32_t>(frame % bin_.frames),
                        static_cast<std::uint32_t>(channel));
  }

private:
  std::string bytes_;
  QzDemoBin bin_{};
  bool ok_ = false;
};

// The physical value of a raw word: the straight line of the row through (VonUe, Von) and
// (BisUe, Bis), over the device's -10..10 V.
struct Line {
  double vonUe, bisUe, von, bis;
  double operator()(int raw) const {
    const double volts = -10.0 + (raw + 32768.0) * 20.0 / 65536.0;
    return von + (volts - vonUe) * (bis - von) / (bisUe - vonUe);
  }
};

void SetRow(CCardDemo& card, int row, const Line& l) {
  CChanDef& d = *card.GetChanDef(row);
  d.bEin = true;
  d.strName = FormatC("demo %d", row);
  d.strUnit = "u";
  d.strVonUe = FormatC("%g", l.vonUe);
  d.strBisUe = FormatC("%g", l.bisUe);
  d.strVon = FormatC("%g", l.von);
  d.strBis = FormatC("%g", l.bis);
}

// Starts the measurement and waits until it ended by itself; the stop's result.
bool RunToTheEnd(CCardDemo& card, int timeoutMs, Clock::time_point* ended = nullptr) {
  if (!card.Start()) return false;
  const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (card.IsRunning() && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (ended) *ended = Clock::now();
  const bool byItself = !card.IsRunning();
  const bool stopped = card.Stop();
  EXPECT_TRUE(byItself) << "the measurement ends after its duration";
  return stopped && byItself;
}

class DemoMeasure : public ::testing::Test {
protected:
  void SetUp() override {
    fw::SetUiLanguage(fw::Language::English);
    ASSERT_TRUE(replay.Ok()) << "demo.bin beside the programs";
    dir = qztest::MakeTempDir("measure");
    card.MessPath = dir + "/";
    card.MessDatei = "demo";
    card.SetClock("1", "msec", "", false, false);
  }
  void TearDown() override { unsetenv(QZ_DEMO_UNPACED_ENV); }
  bool Prepare() {
    int count = 0;
    message.clear();
    return card.PrepareChannels(count, message, true);
  }

  qztest::DialogRecorder boxes;
  Replay replay;
  CCardDemo card;
  std::string dir, message;
};

TEST_F(DemoMeasure, EveryChannelOfTheFileUnpacedAndAcrossTheLoop) {
  setenv(QZ_DEMO_UNPACED_ENV, "1", 1);
  card.Messdauer = 60.0;  // 60,000 frames: past the file's 48,000
  Line lines[32];
  for (int r = 0; r < 32; ++r) {
    lines[r] = Line{-10.0 + (r % 4), 10.0 - (r % 3), -1.0 * r, 10.0 * r + 1.0};
    SetRow(card, r, lines[r]);
  }
  ASSERT_TRUE(Prepare()) << message;
  ASSERT_TRUE(RunToTheEnd(card, 120000));
  EXPECT_EQ(boxes.MessageBoxCount(), 0u) << boxes.LastText();

  CDataFile file;
  ASSERT_TRUE(file.Open(card.GetDataFileName(), CDataFile::kReadFlags)) << file.GetLastError();
  ASSERT_EQ(file.GetChannelCount(), 32);
  std::vector<double> v(60000);
  for (int e = 0; e < 32; ++e) {
    ASSERT_EQ(file.GetFrameCount(e), 60000) << e;
    EXPECT_EQ(file.GetChannelName(e), FormatC("demo %d", e));
    file.SeekSample(0, e);
    ASSERT_EQ(file.ReadSamplesDouble(v.data(), e, 60000), 60000) << file.GetLastError();
    for (int f = 0; f < 60000; ++f)
      ASSERT_NEAR(v[static_cast<std::size_t>(f)], lines[e](replay.Raw(f, e)),
                  1e-9 * (10.0 * e + 2.0))
          << "channel " << e << ", frame " << f;
  }
}

TEST_F(DemoMeasure, FourChannelsInRealTimeIntoTheFileAndTheLinkOfAnotherProgram) {
  unsetenv(QZ_DEMO_UNPACED_ENV);
  card.Messdauer = 2.0;
  const int rows[4] = {0, 8, 13, 28};  // sine, ramp, noise, full-scale sine
  const Line lines[4] = {{-10, 10, -10, 10}, {-10, 10, 0, 100}, {-5, 5, -50, 50}, {0, 10, 0, 1}};
  for (int k = 0; k < 4; ++k) SetRow(card, rows[k], lines[k]);
  ASSERT_TRUE(Prepare()) << message;

  const std::string readerOut = dir + "/link.txt";
  // The measurement starts once the other program reads the link.
  const int reader = qztest::StartLinkReader(dir, readerOut, 4, 2000);
  ASSERT_GT(reader, 0) << "the reader sees the published channels";
  const auto started = Clock::now();
  Clock::time_point ended;
  const bool measured = RunToTheEnd(card, 30000, &ended);
  const int readerExit = fw::WaitForProgram(reader, 60000);
  ASSERT_TRUE(measured);
  EXPECT_EQ(boxes.MessageBoxCount(), 0u) << boxes.LastText();
  EXPECT_GE(std::chrono::duration<double>(ended - started).count(), 1.9)
      << "2,000 frames at 1 ms are paced in real time";

  // The data file: 2,000 frames a channel, each the replayed word on the row's line.
  CDataFile file;
  ASSERT_TRUE(file.Open(card.GetDataFileName(), CDataFile::kReadFlags)) << file.GetLastError();
  ASSERT_EQ(file.GetChannelCount(), 4);
  std::vector<double> v(2000);
  for (int e = 0; e < 4; ++e) {
    ASSERT_EQ(file.GetFrameCount(e), 2000) << e;
    EXPECT_DOUBLE_EQ(file.GetSampleInterval(e), 0.001);
    file.SeekSample(0, e);
    ASSERT_EQ(file.ReadSamplesDouble(v.data(), e, 2000), 2000) << file.GetLastError();
    for (int f = 0; f < 2000; ++f)
      ASSERT_NEAR(v[static_cast<std::size_t>(f)], lines[e](replay.Raw(f, rows[e])), 1e-9 * 100)
          << "channel " << e << ", frame " << f;
  }

  // The link as the other program saw it, while the measurement ran.
  ASSERT_EQ(readerExit, 0) << "the reader got 2,000 values of every channel";
  const qztest::LinkReading seen = qztest::ReadLinkReading(readerOut);
  ASSERT_GT(seen.first, 0);
  EXPECT_LT(seen.first,
            std::chrono::duration_cast<std::chrono::nanoseconds>(ended.time_since_epoch()).count())
      << "values arrived before the measurement ended";
  EXPECT_GE(seen.cycles, 2) << "over several reads";
  ASSERT_EQ(seen.channels.size(), 4u);
  for (int e = 0; e < 4; ++e) {
    const std::vector<double>& got = seen.channels[static_cast<std::size_t>(e)];
    ASSERT_GE(got.size(), 2000u);
    for (std::size_t f = 0; f < 2000; ++f) {
      const double expected = lines[e](replay.Raw(static_cast<std::int64_t>(f), rows[e]));
      ASSERT_NEAR(got[f], expected, 1e-5 * (std::fabs(expected) + 1.0))
          << "channel " << e << ", value " << f;
    }
  }
}

}  // namespace

// Whole measurements through the card, the acquisition thread and the writer: the file
// (lead block, blocks, header) decoded channel by channel, the link's rings, the analog
// outputs, measurements without storing, time-driven devices and sound beside the file.
#include <sys/stat.h>

#include <atomic>
#include <cstring>

#include "AcqTest.h"
#include "KXDLL.h"
#include "Resources.h"
#include "Sound.h"
#include "SoundInput.h"
#include "TestWorld.h"

namespace acqtest {
namespace {

double Ramp(int e, int words, std::int64_t f) {
  return words == 2 ? QzTestRamp32(e, f) : QzTestRamp16(e, f);
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

class Record : public AcqTest {};

// Whole frames in every poll, or frames cut across polls (997 words a poll, 7 a frame).
class Polls : public Record, public ::testing::WithParamInterface<int> {};

// Four analog channels (kinds 0 and 3, dividers 1, 3 and 5) and a digital bit, run to
// the end of their duration.
TEST_P(Polls, ChannelsOfEveryWidthAndDividerRunToTheirDuration) {
  QzTestPluginConfig config = plugin.Defaults();
  config.splitWords = GetParam();
  plugin.Configure(config);
  SwitchOn({0, 1, 2, 3, 7});
  card.m_nFirstDigitalChannel = 7;
  card.m_Records[1].nWorkA = card.m_Records[3].nWorkA = 3;  // 32-bit
  card.m_Records[2].strVon = "0";  // 0..100 over -10..10 V: gain 5 steps, offset 50
  card.m_Records[2].strBis = "100";
  plugin.SetWords(1, 2);
  plugin.SetWords(3, 2);
  card.m_AfterLayout = [] {
    g_Acq.Chan[1].Divider = 3;
    g_Acq.Chan[2].Divider = 5;
  };
  card.Messdauer = 40.0005;  // 40,000 frames
  ASSERT_TRUE(Run()) << card.GetAcqFailure();
  ASSERT_NE(EndNotice(), nullptr);
  EXPECT_EQ(EndNotice()->wParam, ACQ_END_NORMAL);
  EXPECT_EQ(EndNotice()->text, "");
  EXPECT_EQ(boxes.MessageBoxCount(), 0u) << boxes.LastText();
  EXPECT_EQ(plugin.State().stopCalls, 1);

  const int words[] = {1, 2, 1, 2, 1};
  const int dividers[] = {1, 3, 5, 1, 1};
  ASSERT_EQ(g_Acq.nFramesPerBlock, 16380);
  const std::int64_t s = g_Acq.nBlockSize;
  EXPECT_EQ(s, 16380 * 2 + 5460 * 4 + 3276 * 2 + 16380 * 4 + 16380 * 2);

  // Lead block, three blocks (the last one partly filled), the header behind them.
  const std::string file = dir + "/test.kdt";
  const std::string bytes = qztest::ReadFile(file);
  ASSERT_GE(bytes.size(), 32u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("PELN64\0\0", 8));
  std::int64_t h = 0;
  std::memcpy(&h, bytes.data() + 8, 8);
  EXPECT_EQ(h, 32 + 3 * s);
  EXPECT_EQ(bytes.substr(16, 16), std::string(16, '\0'));
  const std::string header = card.GetHeaderText();
  EXPECT_EQ(bytes.size(), static_cast<std::size_t>(h) + header.size());
  EXPECT_EQ(bytes.substr(static_cast<std::size_t>(h)), header);

  EXPECT_EQ(HeaderLine(header, "typ:"), "int16");
  EXPECT_EQ(HeaderLine(header, "org:"), "Block16380");
  const char* types[] = {"(none)", "int32", "(none)", "int32", "digital16.0001"};
  for (int e = 0; e < 5; ++e) {
    SCOPED_TRACE(e);
    EXPECT_EQ(HeaderLine(header, "frames:", e), std::to_string(40000 / dividers[e]));
    EXPECT_EQ(HeaderLine(header, "org:", e), "Block" + std::to_string(16380 / dividers[e]));
    EXPECT_EQ(HeaderLine(header, "channel_offset:", e),
              std::to_string(32 + g_Acq.Chan[e].BlockOffset));
    EXPECT_EQ(HeaderLine(header, "typ:", e), types[e]);
  }
  EXPECT_EQ(HeaderLine(header, "offset:", 2), "50");

  // Every region decodes to exactly the plug-in's ramp.
  std::vector<ReadChannel> read;
  std::string why;
  ASSERT_TRUE(ReadKdt(file, read, why)) << why;
  ASSERT_EQ(read.size(), 5u);
  for (int e = 0; e < 5; ++e) {
    const AcqChannel& c = g_Acq.Chan[e];
    ASSERT_EQ(read[e].frames, 40000 / dividers[e]) << e;
    for (std::int64_t i = 0; i < read[e].frames; ++i) {
      const double raw = Ramp(e, words[e], i * dividers[e]);
      const double want = e == 4 ? static_cast<double>(static_cast<std::int64_t>(raw) & 1)
                                 : raw * c.Gain + c.Offset;
      ASSERT_EQ(read[e].values[i], want) << "channel " << e << " value " << i;
    }
  }

  // The link: every taken frame of every channel, as raw * Gain + Offset.
  for (int e = 0; e < 5; ++e) {
    const AcqChannel& c = g_Acq.Chan[e];
    const std::vector<float> link = LinkValues(e);
    ASSERT_EQ(static_cast<std::int64_t>(link.size()), (40000 + dividers[e] - 1) / dividers[e]) << e;
    for (std::size_t i = 0; i < link.size(); ++i) {
      const double raw = Ramp(e, words[e], static_cast<std::int64_t>(i) * dividers[e]);
      ASSERT_EQ(link[i], static_cast<float>(raw * c.Gain + c.Offset))
          << "channel " << e << " value " << i;
    }
  }
  EXPECT_EQ(g_nSamplesReceived.load() % 7, 0) << "seven words a frame";
}

INSTANTIATE_TEST_SUITE_P(Record, Polls, ::testing::Values(0, 997),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param ? "FramesCutAcrossPolls" : "WholeFrames";
                         });

// Without storing the duration does not end the measurement; the stop does.
TEST_F(Record, WithoutStoringTheMeasurementRunsUntilItIsStopped) {
  SwitchOn({0});
  card.StorageMode = 0;
  card.Messdauer = 0.1;
  ASSERT_TRUE(StartOnly()) << message;
  ASSERT_TRUE(WaitForLinkValues(0, 20000));
  EXPECT_TRUE(card.IsRunning()) << "100 frames planned, 20,000 taken";
  EXPECT_STREQ(KX_ReadCommand(), "No storing");
  EXPECT_TRUE(card.Stop());
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(EndNotice()->wParam, ACQ_END_NORMAL);
  EXPECT_FALSE(Exists(dir + "/test.kdt"));
  const std::vector<float> link = LinkValues(0);
  ASSERT_GE(link.size(), 20000u);
  for (std::size_t i = 0; i < link.size(); ++i)
    ASSERT_EQ(link[i], static_cast<float>(QzTestRamp16(0, static_cast<std::int64_t>(i)) * kGain))
        << i;
}

// New values of the link's analog outputs go to the plug-in, once each.
TEST_F(Record, AnalogOutputsOfTheLinkReachThePlugin) {
  SwitchOn({0});
  KX_Analogout(1, 2.5);
  KX_Analogout(3, -4.0);
  ASSERT_TRUE(Run());
  const QzTestPluginState s = plugin.State();
  EXPECT_EQ(s.analogOut[1], 2.5);
  EXPECT_EQ(s.analogOut[3], -4.0);
  EXPECT_EQ(s.analogOut[0], 0.0);
  EXPECT_FALSE(KX_AnalogoutState(1)) << "taken";
}

// A card whose device gives its time: the thread counts the frames from it.
class TimeCard : public CTestCard {
public:
  double GetFirstSampleTime() override {
    const std::size_t k = std::min<std::size_t>(calls++, times.size() - 1);
    return times[k];
  }
  std::vector<double> times;
  std::atomic<std::size_t> calls{0};
};

TEST(TimeDriven, CountsFromTheDeviceTimeClampedAndNeverBackwards) {
  fw::SetUiLanguage(fw::Language::English);
  qztest::DialogRecorder boxes;
  qzacq::Plugin plugin;
  plugin.Reset();
  TimeCard card;
  card.MessPath = qztest::MakeTempDir("time") + "/";
  card.SetClock("1", "msec", "", false, false);
  card.StorageMode = 0;
  card.m_Records[0].bEin = true;
  card.m_bTimeDriven2 = true;
  // 10 frames, backwards (none), 15 frames, then a jump far beyond the raw buffer.
  card.times = {0.010, 0.005, 0.020, 1e9};
  qzacq::UseAcquisitionThread(card);
  int count = 0;
  std::string message;
  ASSERT_TRUE(card.PrepareChannels(count, message, true)) << message;
  ASSERT_TRUE(card.Start());
  ASSERT_TRUE(qztest::WaitUntil([&] { return card.calls >= 6; }, 10000));
  EXPECT_TRUE(card.IsRunning()) << "a time that runs backwards is no failure";
  card.Stop();
  EXPECT_EQ(g_nSamplesReceived.load(), 10 + 15 + QZ_DRV_RAW_BUFFER_WORDS);
  EXPECT_EQ(card.GetAcqFailure(), "");
  EXPECT_EQ(boxes.MessageBoxCount(), 0u);
}

TEST(TimeDriven, ThePluginsOwnFailureComesFirst) {
  fw::SetUiLanguage(fw::Language::English);
  qzacq::Plugin plugin;
  plugin.Reset();
  QzTestPluginConfig config = plugin.Defaults();
  config.failAfterFrames = 0;
  config.failCode = -3;
  plugin.Configure(config);
  TimeCard card;
  card.MessPath = qztest::MakeTempDir("time") + "/";
  card.SetClock("1", "msec", "", false, false);
  card.StorageMode = 0;
  card.m_Records[0].bEin = true;
  card.m_bTimeDriven2 = true;
  card.times = {5.0};
  // The plug-in runs before the first poll, so that this poll is the failing one.
  card.m_StartThread = [](CCard* c) {
    c->m_pDrvRun();
    StartAcquisitionThread(c);
  };
  int count = 0;
  std::string message;
  ASSERT_TRUE(card.PrepareChannels(count, message, true)) << message;
  ASSERT_TRUE(card.Start());
  ASSERT_TRUE(qztest::WaitUntil([&] { return !card.IsRunning(); }, 10000));
  EXPECT_FALSE(card.Stop());
  EXPECT_EQ(card.GetAcqFailure(), "Werte:-3\n");
  EXPECT_EQ(g_nSamplesReceived.load(), 0);
}

// The card's sound switch records the microphone beside the data file while it measures.
TEST_F(Record, SoundIsRecordedBesideTheDataFileWhileMeasuring) {
  fw::SetSoundInputKind(fw::SoundInputKind::Simulated);
  GetSoundInput().SetDevice(0);
  g_bSoundRecorder = true;
  SwitchOn({0});
  QzTestPluginConfig config = plugin.Defaults();
  config.paced = 1;
  plugin.Configure(config);
  card.Messdauer = 1.6;  // 17,640 sound samples: two whole blocks
  const bool ok = Run();
  g_bSoundRecorder = false;
  ASSERT_TRUE(ok) << card.GetAcqFailure();
  EXPECT_FALSE(GetSoundInput().IsRecording()) << "the stop ends it";
  const std::string sound = qztest::ReadFile(dir + "/test.ksd");
  ASSERT_GE(sound.size(), 32u);
  const unsigned char head[32] = {'K', 'S', 'N', 'D', 1};
  EXPECT_EQ(std::memcmp(sound.data(), head, 32), 0);
  const std::size_t block = CSoundInput::kBufferSamples * 2;
  EXPECT_EQ((sound.size() - 32) % block, 0u);
  EXPECT_GE((sound.size() - 32) / block, 1u);
  EXPECT_LE((sound.size() - 32) / block, 3u);
  for (std::size_t i = 0; i < (sound.size() - 32) / 2; ++i) {
    std::int16_t v;
    std::memcpy(&v, sound.data() + 32 + 2 * i, 2);
    ASSERT_EQ(v, fw::SimulatedSoundSample(i)) << i;
  }
  EXPECT_EQ(boxes.MessageBoxCount(), 0u) << boxes.LastText();
}

}  // namespace
}  // namespace acqtest

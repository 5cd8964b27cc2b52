// Start and stop triggers: the pre-trigger ring before it is full and after it wrapped,
// the seen-first rule, falling edges, digital words, a stop while waiting, and the stop
// trigger with its post-trigger time. The file is read back by the import's reader.
#include "AcqTest.h"
#include "TestWorld.h"

namespace acqtest {
namespace {

class Trigger : public AcqTest {
protected:
  // The file's header and its channels read back.
  void ReadBack() {
    header = card.GetHeaderText();
    std::string why;
    ASSERT_TRUE(ReadKdt(dir + "/test.kdt", read, why)) << why;
  }
  std::string header;
  std::vector<ReadChannel> read;
};

// P = 3,000 frames before the trigger, which fires at frame 1,001: the ring holds only the
// 1,002 frames so far, and the file is every frame from the first.
TEST_F(Trigger, FiringBeforeTheRingIsFullKeepsEveryFrameSoFar) {
  SwitchOn({0});
  card.SecVorTrigger = 2.9995;
  card.TriggerKanalStart = 0;
  card.LevelStartTrigger = 1000.5 * kGain;
  card.Messdauer = 5.0005;
  ASSERT_TRUE(Run()) << card.GetAcqFailure();
  ReadBack();
  EXPECT_EQ(HeaderLine(header, "PTBlocks:"), "1");
  EXPECT_EQ(HeaderLine(header, "PTReadPos:"), "0");
  EXPECT_EQ(HeaderLine(header, "PTFrames:"), "1002");
  EXPECT_EQ(HeaderLine(header, "StartTriggerAt:"), "1001");
  ASSERT_EQ(read.size(), 1u);
  ASSERT_EQ(read[0].frames, 5000);
  for (std::int64_t i = 0; i < 5000; ++i)
    ASSERT_EQ(read[0].values[i], QzTestRamp16(0, i) * kGain) << i;
}

// P = 30,000 frames in a ring of two blocks; the trigger at frame 40,000 finds the ring
// wrapped in the middle of block 0, whose later half must still hold the first pass.
TEST_F(Trigger, FiringAfterTheRingWrappedReadsTheRingInOrder) {
  SwitchOn({0, 1});
  card.m_Records[0].nWorkA = 3;  // 32 bits: the ramp does not wrap
  plugin.SetWords(0, 2);
  card.SecVorTrigger = 29.9995;
  card.TriggerKanalStart = 0;
  card.LevelStartTrigger = 39999.5 * kGain;
  card.Messdauer = 50.0005;
  ASSERT_TRUE(Run()) << card.GetAcqFailure();
  ReadBack();
  ASSERT_EQ(g_Acq.nFramesPerBlock, 16384);
  EXPECT_EQ(HeaderLine(header, "PTBlocks:"), "2");
  EXPECT_EQ(HeaderLine(header, "PTReadPos:"), "10001");
  EXPECT_EQ(HeaderLine(header, "PTFrames:"), "30000");
  EXPECT_EQ(HeaderLine(header, "StartTriggerAt:"), "29999");
  ASSERT_EQ(read.size(), 2u);
  ASSERT_EQ(read[0].frames, 50000);
  for (std::int64_t i = 0; i < 50000; ++i) {
    const std::int64_t frame = 10001 + i;  // the trigger frame is the 30,000th
    ASSERT_EQ(read[0].values[i], QzTestRamp32(0, frame) * kGain) << i;
    ASSERT_EQ(read[1].values[i], QzTestRamp16(1, frame) * kGain) << i;
  }
}

struct EdgeCase {
  const char* name;
  bool rising;
  std::vector<std::uint32_t> pattern;  // channel 0, repeated
  double level;                        // raw
  std::int64_t fires;                  // the trigger frame
};

class Edges : public Trigger, public ::testing::WithParamInterface<EdgeCase> {};

// With one frame before the trigger, the trigger frame is the file's first (at 0).
TEST_P(Edges, FireOnlyAfterTheOtherSideWasSeen) {
  const EdgeCase& c = GetParam();
  SwitchOn({0, 1});
  plugin.SetPattern(0, c.pattern);
  card.TriggerKanalStart = 0;
  card.FlankStartTrigger = c.rising;
  card.LevelStartTrigger = c.level * kGain;
  card.Messdauer = 0.1005;
  ASSERT_TRUE(Run()) << card.GetAcqFailure();
  ReadBack();
  EXPECT_EQ(HeaderLine(header, "StartTriggerAt:"), "0");
  EXPECT_EQ(HeaderLine(header, "PTFrames:"), "1");
  ASSERT_EQ(read.size(), 2u);
  ASSERT_EQ(read[1].frames, 100);
  EXPECT_EQ(read[1].values[0], QzTestRamp16(1, c.fires) * kGain);
  EXPECT_EQ(read[1].values[99], QzTestRamp16(1, c.fires + 99) * kGain);
}

INSTANTIATE_TEST_SUITE_P(
    Start, Edges,
    ::testing::Values(EdgeCase{"RisingAboveFromTheStart", true, {100, 100, 100, 0, 100}, 50.5, 4},
                      EdgeCase{"Rising", true, {0, 40, 60}, 50.5, 2},
                      EdgeCase{"FallingBelowFromTheStart", false, {0, 0, 100, 0}, 50.5, 3},
                      EdgeCase{"FallingAtTheLevelIsSeen", false, {50, 49}, 50.5, 1}),
    [](const ::testing::TestParamInfo<EdgeCase>& info) { return info.param.name; });

// A digital word compares the bits StartBit..StopBit only, also in a 16-bit frame word.
TEST_F(Trigger, ADigitalWordComparesTheBitsOfItsMask) {
  SwitchOn({0, 7});
  card.m_nFirstDigitalChannel = 7;
  card.m_Records[7].strStartBit = "2";
  card.m_Records[7].strStopBit = "3";
  plugin.SetPattern(1, {0x00F0, 0x00F4, 0x00FC, 0x00F0});  // bits 2..3: 0, 1, 3, 0
  card.TriggerKanalStart = 7;
  card.LevelStartTrigger = 2.0;
  card.Messdauer = 0.1005;
  ASSERT_TRUE(Run()) << card.GetAcqFailure();
  ReadBack();
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].values[0], QzTestRamp16(0, 2) * kGain) << "fires at frame 2";
}

// A stop while the trigger is still awaited keeps the pre-trigger frames.
TEST_F(Trigger, AStopWhileWaitingKeepsThePreTriggerFrames) {
  SwitchOn({0});
  QzTestPluginConfig config = plugin.Defaults();
  config.totalFrames = 700;
  plugin.Configure(config);
  card.SecVorTrigger = 1.4995;
  card.TriggerKanalStart = 0;
  card.LevelStartTrigger = 30000.5 * kGain;  // never reached
  card.Messdauer = 10.0;
  ASSERT_TRUE(StartOnly()) << message;
  ASSERT_TRUE(WaitForLinkValues(0, 700));
  EXPECT_TRUE(card.Stop());
  ReadBack();
  EXPECT_EQ(HeaderLine(header, "PTReadPos:"), "0");
  EXPECT_EQ(HeaderLine(header, "PTFrames:"), "700");
  EXPECT_EQ(HeaderLine(header, "StartTriggerAt:"), "699");
  ASSERT_EQ(read.size(), 1u);
  ASSERT_EQ(read[0].frames, 700);
  for (std::int64_t i = 0; i < 700; ++i) ASSERT_EQ(read[0].values[i], QzTestRamp16(0, i) * kGain);
}

// The stop trigger at frame 2,001 with 500 frames after it ends the file by itself.
TEST_F(Trigger, TheStopTriggerEndsTheFileAfterItsPostTriggerTime) {
  SwitchOn({0});
  card.TriggerKanalStop = 0;
  card.FlankStopTrigger = true;
  card.LevelStopTrigger = 2000.5 * kGain;
  card.SecNachTrigger = 0.5005;
  card.Messdauer = 10.0005;
  ASSERT_TRUE(Run()) << card.GetAcqFailure();
  EXPECT_EQ(EndNotice()->wParam, ACQ_END_NORMAL);
  ReadBack();
  EXPECT_EQ(HeaderLine(header, "StopTriggerAt:"), "2001");
  EXPECT_EQ(HeaderLine(header, "PTFrames:"), "(none)") << "no start trigger";
  ASSERT_EQ(read.size(), 1u);
  ASSERT_EQ(read[0].frames, 2502);
  EXPECT_EQ(read[0].values[2501], QzTestRamp16(0, 2501) * kGain);
}

}  // namespace
}  // namespace acqtest

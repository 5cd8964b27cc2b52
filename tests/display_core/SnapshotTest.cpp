// The per-cycle snapshot of the link: every reader receives every value once.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "ChannelSnapshot.h"
#include "KXDLL.h"
#include "KanalInfo.h"
#include "LinkFeeder.h"

using qztest::FeedChannel;
using qztest::FeedWave;

namespace {

FeedChannel Counter(const char* mnr, double offset, int mask = 0) {
  FeedChannel c;
  c.mnr = mnr;
  c.name = mnr;
  c.wave = FeedWave::Count;
  c.offset = offset;
  c.digMsk = mask;
  return c;
}

// Link channels A (values n), D (digital, mask 5: list entries Bit 0 and Bit 2, values
// 1000000 + n) and B (values 2000000 + n): list A, Bit 0, Bit 2, B.
class SnapshotTest : public testing::Test {
protected:
  void SetUp() override {
    g_KanalListe.RemoveAll();
    feeder.SetChannels({Counter("A", 0), Counter("D", 1000000, 5), Counter("B", 2000000)});
    feeder.Publish(false);
    BuildKanalListe(true);
    ASSERT_EQ(g_KanalListe.GetSize(), 4);
  }
  // Client 0 of the link has nothing left to read: its read positions stand at the
  // write positions frozen by the snapshot.
  static void ExpectLinkDrained() {
    KX_FreezeBuffers(KXCLIENT_DISPLAY);
    for (int c = 0; c < KX_GetNrOfChan(); ++c) EXPECT_EQ(KX_CheckChan(KXCLIENT_DISPLAY, c), 0) << c;
  }
  static std::vector<float> Expected(double offset, std::int64_t from, std::int64_t to) {
    std::vector<float> v;
    for (std::int64_t n = from; n < to; ++n) v.push_back(static_cast<float>(offset + n));
    return v;
  }
  qztest::LinkFeeder feeder;
};

TEST_F(SnapshotTest, ThreeReadersTakingDifferentCountsEachGetEveryValueOnce) {
  std::vector<int> order = {0, 1, 2};
  do {
    CChannelSnapshot snapshot;
    CSnapshotReader readers[3] = {CSnapshotReader(snapshot), CSnapshotReader(snapshot),
                                  CSnapshotReader(snapshot)};
    std::vector<float> got[3];
    std::mt19937 rng(11);
    const std::int64_t first = feeder.GetWritten();
    snapshot.Freeze();  // what came before is not ours
    snapshot.Defrost();
    std::int64_t written = first;
    // 30 cycles with new values, then cycles without until the slowest reader is through.
    for (int cycle = 0; cycle < 30 || readers[2].CheckChan(0) > 0; ++cycle) {
      ASSERT_LT(cycle, 1000);
      const int n = cycle < 30 ? static_cast<int>(rng() % 40) : 0;
      feeder.Write(n);
      snapshot.Freeze();
      ExpectLinkDrained();
      for (int r : order) {
        const int waiting = readers[r].CheckChan(0);
        // Reader 0 takes everything, reader 1 half, reader 2 at most 7 per cycle.
        const int take = r == 0 ? waiting : r == 1 ? (waiting + 1) / 2 : std::min(waiting, 7);
        std::vector<float> buffer(static_cast<std::size_t>(take) + 1);
        ASSERT_EQ(readers[r].ReadChan(0, buffer.data(), take), take);
        got[r].insert(got[r].end(), buffer.begin(), buffer.begin() + take);
      }
      // The reader that takes everything sees exactly this cycle's new values.
      written += n;
      EXPECT_EQ(static_cast<std::int64_t>(got[0].size()), written - first);
      snapshot.Defrost();
    }
    for (int r = 0; r < 3; ++r)
      EXPECT_EQ(got[r], Expected(0, first, written))
          << "reader " << r << ", first in order " << order[0];
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(SnapshotTest, EntriesReadTheirOwnLinkChannelAndBitsShareTheirs) {
  CChannelSnapshot snapshot;
  CSnapshotReader reader(snapshot);
  snapshot.Freeze();
  const std::int64_t first = feeder.GetWritten();
  feeder.Write(5);
  snapshot.Freeze();
  float buffer[16];
  // Bit 0 and Bit 2 both receive every value of the digital channel; B (list index 3)
  // reads link channel 2, not link channel 3 (which does not exist).
  const double offsets[] = {0, 1000000, 1000000, 2000000};
  for (int k = 0; k < 4; ++k) {
    ASSERT_EQ(reader.ReadChan(k, buffer, 16), 5) << k;
    EXPECT_EQ(std::vector<float>(buffer, buffer + 5), Expected(offsets[k], first, first + 5)) << k;
  }
  // Indices outside the list have no values.
  EXPECT_EQ(reader.CheckChan(-1), 0);
  EXPECT_EQ(reader.CheckChan(4), 0);
  EXPECT_EQ(reader.ReadChan(99, buffer, 16), 0);
}

TEST_F(SnapshotTest, ACountFromAnotherChannelCopiesOnlyWhatWaits) {
  CChannelSnapshot snapshot;
  CSnapshotReader logger(snapshot);
  snapshot.Freeze();
  const std::int64_t first = feeder.GetWritten();
  feeder.Write(4);
  snapshot.Freeze();
  float buffer[64];
  for (float& f : buffer) f = -1;
  // Asking for more than waits never copies stale values.
  EXPECT_EQ(logger.ReadChan(3, buffer, 50), 4);
  EXPECT_EQ(buffer[4], -1.0f);
  // A reader that takes only some values finds the rest next cycle, before the new ones.
  EXPECT_EQ(logger.ReadChan(0, buffer, 1), 1);
  feeder.Write(3);
  snapshot.Freeze();
  EXPECT_EQ(logger.CheckChan(0), 6);
  ASSERT_EQ(logger.ReadChan(0, buffer, 64), 6);
  EXPECT_EQ(std::vector<float>(buffer, buffer + 6), Expected(0, first + 1, first + 7));
  // The newest values only: everything waiting is taken.
  feeder.Write(30);
  snapshot.Freeze();
  ASSERT_EQ(logger.ReadChanFromEnd(0, buffer, 10), 10);
  EXPECT_EQ(buffer[9], static_cast<float>(first + 36));
  EXPECT_EQ(logger.CheckChan(0), 0);
  // Looking without copying, then taking part.
  feeder.Write(3);
  snapshot.Freeze();
  int count = 0;
  const float* p = logger.PeekChan(0, &count);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(p[0], static_cast<float>(first + 37));
  EXPECT_EQ(logger.Consume(0, 2), 2);
  EXPECT_EQ(logger.CheckChan(0), 1);
}

TEST_F(SnapshotTest, AReaderThatSkipsACycleStartsWithTheNewValues) {
  CChannelSnapshot snapshot;
  CSnapshotReader steady(snapshot), sometimes(snapshot);
  snapshot.Freeze();
  const std::int64_t first = feeder.GetWritten();
  feeder.Write(5);
  snapshot.Freeze();
  float buffer[64];
  EXPECT_EQ(steady.ReadChan(0, buffer, 64), 5);
  EXPECT_EQ(sometimes.ReadChan(0, buffer, 2), 2);
  feeder.Write(5);
  snapshot.Freeze();  // sometimes reads nothing in this cycle
  EXPECT_EQ(steady.ReadChan(0, buffer, 64), 5);
  feeder.Write(5);
  snapshot.Freeze();
  ASSERT_EQ(sometimes.ReadChan(0, buffer, 64), 5);
  EXPECT_EQ(buffer[0], static_cast<float>(first + 10));
  EXPECT_EQ(steady.ReadChan(0, buffer, 64), 5);
  // A reader reset by its window starts again with this cycle's values too.
  feeder.Write(4);
  snapshot.Freeze();
  EXPECT_EQ(steady.ReadChan(0, buffer, 1), 1);
  steady.Reset();
  EXPECT_EQ(steady.CheckChan(0), 4);
}

TEST_F(SnapshotTest, MoreThanItHoldsKeepsTheNewest) {
  CChannelSnapshot snapshot(g_KanalListe, 100);
  CSnapshotReader fast(snapshot), slow(snapshot);
  snapshot.Freeze();
  const std::int64_t first = feeder.GetWritten();
  feeder.Write(250);  // one cycle brings more than 100 values
  snapshot.Freeze();
  ExpectLinkDrained();
  EXPECT_EQ(snapshot.GetSkipped(), 3 * 150);  // of each of the three link channels
  float buffer[300];
  ASSERT_EQ(fast.ReadChan(0, buffer, 300), 100);
  EXPECT_EQ(buffer[0], static_cast<float>(first + 150));
  EXPECT_EQ(slow.ReadChan(0, buffer, 10), 10);
  // slow falls behind by more than the snapshot holds: its oldest values go.
  for (int cycle = 0; cycle < 3; ++cycle) {
    feeder.Write(60);
    snapshot.Freeze();
    EXPECT_EQ(fast.ReadChan(0, buffer, 300), 60);
    EXPECT_LE(slow.CheckChan(0), 100);
  }
  ASSERT_EQ(slow.ReadChan(0, buffer, 300), 100);
  EXPECT_EQ(buffer[99], static_cast<float>(first + 250 + 180 - 1));
  EXPECT_EQ(slow.GetLost(), 90 + 180 - 100);
}

// The display fell more than a ring behind: the link skipped values, and every reader is
// told the gap once, directly before the first value after it; the loss is logged once
// per channel when the stall is over.
TEST_F(SnapshotTest, ALinkGapIsToldToEveryReaderOnceAndLoggedOnce) {
  std::vector<FeedChannel> many;
  for (int i = 0; i < 2048; ++i) many.push_back(Counter(("C" + std::to_string(i)).c_str(), 0));
  feeder.SetChannels(many);
  feeder.Publish(false);
  ASSERT_TRUE(BuildKanalListe(false));
  const int cap = 7622;  // per ring with 2,048 channels
  CChannelSnapshot snapshot;
  CSnapshotReader fast(snapshot), slow(snapshot);
  snapshot.Freeze();
  feeder.Write(100);
  snapshot.Freeze();
  std::vector<float> buffer(static_cast<std::size_t>(cap));
  ASSERT_EQ(fast.ReadChan(5, buffer.data(), cap), 100);
  ASSERT_EQ(slow.ReadChan(5, buffer.data(), 10), 10);
  EXPECT_EQ(fast.TakeGap(5), 0);

  testing::internal::CaptureStderr();
  feeder.Write(cap + 500);  // the stall: 501 values more than the ring can show
  snapshot.Freeze();
  EXPECT_EQ(snapshot.GetLinkLost(), 2048 * 501);
  EXPECT_EQ(fast.TakeGap(5), 501);
  EXPECT_EQ(fast.TakeGap(5), 0) << "told once";
  ASSERT_EQ(fast.ReadChan(5, buffer.data(), cap), cap - 1);
  EXPECT_EQ(buffer[0], 100.0f + 501);
  EXPECT_EQ(buffer[static_cast<std::size_t>(cap - 2)], static_cast<float>(100 + cap + 499));
  // The slow reader had 90 waiting: they went with the gap.
  EXPECT_EQ(slow.TakeGap(5), 90 + 501);
  EXPECT_EQ(slow.GetLost(), 90 + 501);
  EXPECT_EQ(slow.CheckChan(5), cap - 1);
  feeder.Write(10);
  snapshot.Freeze();  // the stall is over
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("link channel 5 (Mnr \"C5\", \"C5\") lost 501 values"), std::string::npos)
      << log;
  std::size_t lines = 0;
  for (std::size_t at = log.find("lost 501 values"); at != std::string::npos;
       at = log.find("lost 501 values", at + 1))
    ++lines;
  EXPECT_EQ(lines, 2048u) << "one line per channel and stall";
  EXPECT_EQ(fast.TakeGap(5), 0);
  ASSERT_EQ(fast.ReadChan(5, buffer.data(), cap), 10);
  EXPECT_EQ(buffer[0], static_cast<float>(100 + cap + 500));
}

TEST_F(SnapshotTest, ANewPublicationStartsAfresh) {
  CChannelSnapshot snapshot;
  CSnapshotReader reader(snapshot);
  snapshot.Freeze();
  feeder.Write(5);
  snapshot.Freeze();
  float buffer[16];
  EXPECT_EQ(reader.ReadChan(0, buffer, 2), 2);
  // The recorder publishes two channels in the other order (code 11 follows).
  feeder.SetChannels({Counter("B", 2000000), Counter("A", 0)});
  feeder.Publish(false);
  EXPECT_TRUE(BuildKanalListe(false));
  snapshot.Reset();
  feeder.Write(3);
  snapshot.Freeze();
  ExpectLinkDrained();
  ASSERT_EQ(g_KanalListe[0].GetMnr(), "B");
  ASSERT_EQ(reader.ReadChan(0, buffer, 16), 3);  // nothing left from before
  EXPECT_EQ(buffer[0], 2000000.0f);
}

TEST_F(SnapshotTest, ReadersAndSnapshotMayEndInEitherOrder) {
  auto snapshot = std::make_unique<CChannelSnapshot>();
  auto early = std::make_unique<CSnapshotReader>(*snapshot);
  CSnapshotReader late(*snapshot);
  early.reset();
  feeder.Write(2);
  snapshot->Freeze();
  EXPECT_EQ(late.CheckChan(0), 2);
  snapshot.reset();
  float buffer[4];
  EXPECT_EQ(late.CheckChan(0), 0);
  EXPECT_EQ(late.ReadChan(0, buffer, 4), 0);
}

}  // namespace

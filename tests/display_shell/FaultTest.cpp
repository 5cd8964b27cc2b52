// The display under a hostile or broken program of the same user: while the display runs
// (in the test's process, on the offscreen platform) and the link feeder publishes and
// writes as the recorder does, the program qz_link_garbage writes one kind of garbage after
// the other into the link's shared memory and then puts the layout back. The display
// survives every kind and, within 100 of its cycles (one second) after the garbage stops,
// shows the feeder's values again: runs of consecutive counter values on both channels,
// arriving at the line recorder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChannelSnapshot.h"
#include "DisplayRun.h"
#include "KXDLL.h"
#include "KanalInfo.h"
#include "Launcher.h"
#include "LinkFeeder.h"
#include "Paths.h"

using namespace disptest;

namespace {

// The feeder's channels: counters, B's a million above A's.
constexpr float kOffsetB = 1000000.0f;

class LinkFaults : public ::testing::Test {
protected:
  void SetUp() override {
    UseWholeDisplay();
    KX_Run(false);
    run = std::make_unique<DisplayRun>();
    ASSERT_TRUE(run->ok);
    ASSERT_TRUE(feeder.Start({"--rate", "10000", "--channel", "mnr=1,name=A,wave=count",
                              "--channel", "mnr=2,name=B,wave=count,offset=1000000", "--stdin"},
                             &reason))
        << reason;
    ASSERT_NE(feeder.WaitForLine("ready", 30000, [] { Settle(5); }), "");
    feeder.Send("publish");
    feeder.Send("start");
    feeder.Send("run");
    for (int i = 0; i < 3000 && !(run->frame().IsRunning() && g_KanalListe.GetSize() == 2); ++i)
      Settle(10);
    ASSERT_TRUE(run->frame().IsRunning());
    ASSERT_EQ(g_KanalListe.GetSize(), 2);
    view = OpenLineRecorder(run->frame(), {{0}, {1}});
    ASSERT_NE(view, nullptr);
  }
  void TearDown() override {
    feeder.Send("stop");
    feeder.Send("quit");
    feeder.Wait(10000, [] { Settle(5); });
    run.reset();
  }

  // Whether, within cycles display cycles, both channels bring a run of at least 50
  // consecutive counter values of their own and the line recorder receives them.
  bool ShowsTheFeedersValues(int cycles) {
    CSnapshotReader probe(GetCycleSnapshot());
    std::int64_t before[2] = {view->GetReceivedCount(0), view->GetReceivedCount(1)};
    bool seen[2] = {false, false}, received[2] = {false, false};
    for (int c = 0; c < cycles; ++c) {
      Settle(10);
      for (int k = 0; k < 2; ++k) {
        // (A new publication starts the counts again.)
        const std::int64_t now = view->GetReceivedCount(k);
        received[k] = received[k] || now > before[k];
        before[k] = now;
      }
      for (int k = 0; k < 2; ++k) {
        int n = 0;
        const float* v = probe.PeekChan(k, &n);
        int run = 1;
        for (int i = 1; i < n; ++i) {
          const bool ownRange = k == 0 ? v[i] < kOffsetB : v[i] >= kOffsetB;
          run = ownRange && v[i] == v[i - 1] + 1.0f ? run + 1 : 1;
          if (run >= 50) seen[k] = true;
        }
        probe.Consume(k, n);
      }
      if (seen[0] && seen[1] && received[0] && received[1]) return true;
    }
    return false;
  }

  qztest::FeederProcess feeder;
  std::unique_ptr<DisplayRun> run;
  CChildWndDataViewSynchron* view = nullptr;
  std::string reason;
};

}  // namespace

TEST_F(LinkFaults, TheDisplaySurvivesEveryKindOfGarbageAndRecoversByItself) {
  ASSERT_TRUE(ShowsTheFeedersValues(3000)) << "the display never showed the feeder's values";
  const std::string garbage = fw::JoinPath(fw::ProgramFolder(), "qz_link_garbage");
  for (const char* kind : {"count-huge", "count-negative", "count-other", "capacity", "offset",
                           "positions", "texts", "numbers", "random", "zero"}) {
    SCOPED_TRACE(kind);
    const int pid = fw::StartProgram(garbage, {kind, "400"}, &reason);
    ASSERT_GT(pid, 0) << reason;
    // The display goes on with its cycles while the garbage is written.
    int status = -1;
    for (int i = 0; i < 3000 && status < 0; ++i) {
      Settle(10);
      status = fw::WaitForProgram(pid, 0);
    }
    ASSERT_EQ(status, 0) << "qz_link_garbage " << kind << " did not finish";
    EXPECT_TRUE(ShowsTheFeedersValues(100)) << "no recovery after " << kind;
  }
  // The recorder stops, lays its channels out anew and starts again: all is as before.
  feeder.Send("stop");
  ASSERT_NE(feeder.WaitForLine("ok run", 30000, [] { Settle(5); }), "");
  feeder.Send("publish");
  feeder.Send("start");
  feeder.Send("run");
  EXPECT_TRUE(ShowsTheFeedersValues(300));
  EXPECT_EQ(g_KanalListe.GetSize(), 2);
  EXPECT_EQ(g_KanalListe[0].GetName(), "A");
}

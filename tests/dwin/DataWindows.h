// The whole display in the test's process with a link fed by the in-process feeder at
// 1,000 samples per second: a counter, a sine of 9.995, a digital channel of two bits and
// a channel without measuring-point number. List: 0 "1 Zaehler", 1 "2 Sinus", 2 and 3 the
// bits 0 and 2 of "3", 4 "Ohne" (PChan 9).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ChildFrame.h"
#include "DisplayRun.h"
#include "KXDLL.h"
#include "KanalInfo.h"
#include "LinkFeeder.h"
#include "NotifyCode.h"
#include "QtTestSupport.h"

namespace dwintest {

class DataWindows : public ::testing::Test {
protected:
  void SetUp() override {
    disptest::UseWholeDisplay();
    KX_Run(false);
    qztest::FeedChannel count, sine, digital, plain;
    count.mnr = "1";
    count.name = "Zaehler";
    count.pchan = 0;
    count.wave = qztest::FeedWave::Count;
    sine.mnr = "2";
    sine.name = "Sinus";
    sine.pchan = 1;
    sine.amplitude = 9.995;
    digital.mnr = "3";
    digital.name = "Schalter";
    digital.pchan = 2;
    digital.digMsk = 0x5;
    digital.wave = qztest::FeedWave::Digital;
    digital.frequency = 100;
    plain.name = "Ohne";
    plain.pchan = 9;
    plain.amplitude = 5;
    feeder.SetRate(1000);
    feeder.SetChannels({count, sine, digital, plain});
    feeder.Publish(false);
    run = std::make_unique<disptest::DisplayRun>();
    ASSERT_TRUE(run->ok);
    ASSERT_EQ(g_KanalListe.GetSize(), 5);
  }
  void TearDown() override { run.reset(); }

  // A new window of view type type; null when the frame is not of class V.
  template <class V>
  V* Open(int type) {
    CChildFrame* f = run->frame().CreateRecorder(type);
    disptest::Settle();
    return f ? dynamic_cast<V*>(f->GetView()) : nullptr;
  }
  void Start() { run->frame().OnBroadcast(NOTIFY_STARTED, 0); }
  // One cycle of the main frame after the recorder wrote n samples per channel.
  void Feed(int n) {
    feeder.Write(n);
    run->frame().UpdateCycle();
  }

  qztest::LinkFeeder feeder;
  std::unique_ptr<disptest::DisplayRun> run;
  qztest::DialogRecorder boxes;  // a box nobody answers would wait for ever
};

}  // namespace dwintest

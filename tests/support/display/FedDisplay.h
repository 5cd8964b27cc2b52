// A test on the whole display in the test's process, its link fed by the in-process
// feeder: the feeder publishes the channels, the display starts on them; windows opened by
// view type, the start broadcast, and main-frame cycles after the feeder wrote.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "ChildFrame.h"
#include "DisplayRun.h"
#include "KXDLL.h"
#include "LinkFeeder.h"
#include "NotifyCode.h"
#include "QtTestSupport.h"

namespace disptest {

class FedDisplay : public ::testing::Test {
protected:
  // The feeder publishes channels at rate samples per second; then the display starts
  // (run->ok says whether it did).
  void StartDisplay(double rate, std::vector<qztest::FeedChannel> channels) {
    UseWholeDisplay();
    KX_Run(false);
    feeder.SetRate(rate);
    feeder.SetChannels(std::move(channels));
    feeder.Publish(false);
    run = std::make_unique<DisplayRun>();
  }
  void TearDown() override { run.reset(); }

  // A new window of view type type; null when the frame is not of class V.
  template <class V>
  V* Open(int type) {
    CChildFrame* f = run->frame().CreateRecorder(type);
    Settle();
    return f ? dynamic_cast<V*>(f->GetView()) : nullptr;
  }
  void Start() { run->frame().OnBroadcast(NOTIFY_STARTED, 0); }
  // One cycle of the main frame after the recorder wrote n samples per channel.
  void Feed(int n) {
    feeder.Write(n);
    run->frame().UpdateCycle();
  }

  qztest::LinkFeeder feeder;
  std::unique_ptr<DisplayRun> run;
  qztest::DialogRecorder boxes;  // a box nobody answers would wait for ever
};

}  // namespace disptest

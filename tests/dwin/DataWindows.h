// The whole display in the test's process with a link fed by the in-process feeder at
// 1,000 samples per second: a counter, a sine of 9.995, a digital channel of two bits and
// a channel without measuring-point number. List: 0 "1 Zaehler", 1 "2 Sinus", 2 and 3 the
// bits 0 and 2 of "3", 4 "Ohne" (PChan 9).
#pragma once

#include <gtest/gtest.h>

#include "FedDisplay.h"
#include "KanalInfo.h"

namespace dwintest {

class DataWindows : public disptest::FedDisplay {
protected:
  void SetUp() override {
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
    StartDisplay(1000, {count, sine, digital, plain});
    ASSERT_TRUE(run->ok);
    ASSERT_EQ(g_KanalListe.GetSize(), 5);
  }
};

}  // namespace dwintest

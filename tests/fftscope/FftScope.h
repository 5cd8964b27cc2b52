// The whole display in the test's process with a link fed by the in-process feeder at
// 1,024 samples per second, so that N = 1,024 gives bins of exactly 1 Hz. List: 0 "1 Sinus"
// (2 V at 64 Hz), 1 "2 Sinus2" (1 V at 128 Hz), 2 "3 Konst" (3 V, no change), 3 "4 Ohne
// Takt" (a sine published with an interval of -1, which no window can use).
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "Dc.h"
#include "FedDisplay.h"
#include "KanalInfo.h"

namespace fftscopetest {

inline qztest::FeedChannel Sine(const std::string& mnr, const std::string& name, double frequency,
                                double amplitude, double offset = 0.0) {
  qztest::FeedChannel c;
  c.mnr = mnr;
  c.name = name;
  c.unit = "V";
  c.pchan = std::atoi(mnr.c_str());
  c.frequency = frequency;
  c.amplitude = amplitude;
  c.offset = offset;
  return c;
}

class Windows : public disptest::FedDisplay {
protected:
  void SetUp() override {
    qztest::FeedChannel noClock = Sine("4", "Ohne Takt", 10, 1);
    noClock.clkrate = -1;
    StartDisplay(1024, {Sine("1", "Sinus", 64, 2), Sine("2", "Sinus2", 128, 1),
                        Sine("3", "Konst", 1, 0, 3), noClock});
    ASSERT_TRUE(run->ok);
    ASSERT_EQ(g_KanalListe.GetSize(), 4);
  }
  // The recorder publishes other channels at another rate (code 11 rebuilds the list).
  void Republish(double rate, std::vector<qztest::FeedChannel> channels) {
    KX_Run(false);
    feeder.SetRate(rate);
    feeder.SetChannels(std::move(channels));
    feeder.Publish(false);
    run->frame().OnBroadcast(NOTIFY_CHANNELS, 0);
    disptest::Settle();
  }
};

// What a window draws, painted into a bitmap of its client size (white at first; the raster
// operations work on the layer's own bitmaps).
template <class V, class Paint>
QImage Picture(V& view, Paint paint) {
  const fw::Rect c = view.GetClientRect();
  fw::Bitmap bitmap;
  bitmap.CreateBitmap(std::max(1, c.Width()), std::max(1, c.Height()));
  {
    fw::Dc dc(bitmap);
    dc.FillSolidRect(fw::Rect(0, 0, c.Width(), c.Height()), fw::RGB(255, 255, 255));
    paint(&dc);
  }
  return bitmap.GetImage();
}

// A mouse message at a client point.
inline fw::LParam At(fw::Point p) {
  return static_cast<fw::LParam>((static_cast<unsigned>(p.y) << 16) | (p.x & 0xFFFF));
}

}  // namespace fftscopetest

// The frame pacer of the device stand-ins: how many frames a device has produced since it
// was started, by the monotonic clock and the sample interval.
//
// The count is always taken from the start (floor(elapsed / interval)), never added up
// poll by poll, so it does not drift however irregular the polls are; what was not taken
// at one poll is due at the next. Unpaced, every poll may take as many frames as it
// wants (benchmarks and fast tests).
#pragma once

#include <cstdint>

namespace qzsim {

class FramePacer {
public:
  // Frames produced after elapsedNs at the interval (seconds); 0 for an interval that
  // is not above 0.
  static std::int64_t FramesAt(std::uint64_t elapsedNs, double interval);

  // From now, at the interval (paced) or as fast as taken (unpaced).
  void Start(double interval, bool paced);
  void Stop() { running_ = false; }
  bool Running() const { return running_; }
  bool Paced() const { return paced_; }

  // Frames that may be taken now, at most limit (0 when not running).
  std::int64_t Due(std::int64_t limit) const;
  // Frames taken since the start (the next one's number).
  std::int64_t Taken() const { return taken_; }
  void Take(std::int64_t frames) { taken_ += frames; }

private:
  double interval_ = 0.0;
  bool paced_ = true;
  bool running_ = false;
  std::uint64_t startNs_ = 0;
  std::int64_t taken_ = 0;
};

}  // namespace qzsim

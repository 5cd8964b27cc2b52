/*
 * Turns elapsed time into a frame count; Due only reports, and the caller confirms with Take.
 */
#include "SimPacer.h"

#include <cmath>

#include "SimLogLine.h"

namespace qzsim {

// At 0.001 s, 2500000 ns give 2 frames. The negated comparison also catches NaN.
std::int64_t FramePacer::FramesAt(std::uint64_t elapsedNs, double interval) {
  if (!(interval > 0.0) || !std::isfinite(interval)) return 0;
  // In seconds as a double: exact to the nanosecond for longer than any measurement.
  const double frames = std::floor(static_cast<double>(elapsedNs) / (interval * 1e9));
  return frames < 9.0e18 ? static_cast<std::int64_t>(frames) : INT64_MAX;
}

void FramePacer::Start(double interval, bool paced) {
  interval_ = interval;
  paced_ = paced;
  taken_ = 0;
  startNs_ = MonotonicNs();
  running_ = true;
}

std::int64_t FramePacer::Due(std::int64_t limit) const {
  if (!running_ || limit <= 0) return 0;
  if (!paced_) return limit;
  // With 250 frames elapsed, 200 taken and a limit of 30, 30 are returned and 20 stay due.
  const std::int64_t due = FramesAt(MonotonicNs() - startNs_, interval_) - taken_;
  return due <= 0 ? 0 : (due < limit ? due : limit);
}

}  // namespace qzsim

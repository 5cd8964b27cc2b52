/*
 * Sends frames at times computed from their unwrapped stamps. Start runs the passes on a new
 * thread and Play on the caller's; both fill the members through Prepare and then enter Run, which
 * calls WaitUntil before each frame it sends. Pause, Resume and Stop act on a running replay
 * through the atomic state_, which WaitUntil polls.
 */
#include "CanReplay.h"

#include <algorithm>
#include <chrono>

#include "CanFrameFile.h"
#include "Clock.h"

std::uint64_t CSteadyReplayClock::NowMicros() {
  static const std::int64_t frequency = fw::QueryPerformanceFrequency();
  const std::int64_t ticks = fw::QueryPerformanceCounter();
  // Whole seconds and the rest are converted separately, because ticks * 1000000 could overflow 64
  // bits. At 10 MHz, 25000003 ticks give 2000000 + 500000 us.
  return static_cast<std::uint64_t>(ticks / frequency) * 1000000u +
         static_cast<std::uint64_t>((ticks % frequency) * 1000000 / frequency);
}

void CSteadyReplayClock::Sleep(std::uint64_t us) {
  std::this_thread::sleep_for(std::chrono::microseconds(us));
}

void CSteadyReplayClock::Spin() { std::this_thread::yield(); }

CCANReplay::~CCANReplay() { Stop(); }

void CCANReplay::Prepare(std::vector<CCANFrame> frames, int divider, bool loop, Sender send) {
  frames_ = std::move(frames);
  times_ = UnwrapTimes(frames_);
  divider_ = std::clamp(divider, 1, 100);
  loop_ = loop;
  send_ = std::move(send);
  sent_ = 0;
  state_ = kPlaying;
}

bool CCANReplay::Start(std::vector<CCANFrame> frames, int divider, bool loop, Sender send,
                       Finished finished) {
  // A thread that ended by itself is still joinable, so the next Start is refused until Stop has
  // joined it.
  if (thread_.joinable()) return false;
  Prepare(std::move(frames), divider, loop, std::move(send));
  finished_ = std::move(finished);
  thread_ = std::thread([this] {
    if (Run() && finished_) finished_();
  });
  return true;
}

void CCANReplay::Play(std::vector<CCANFrame> frames, int divider, bool loop, Sender send) {
  if (thread_.joinable()) return;
  Prepare(std::move(frames), divider, loop, std::move(send));
  Run();
}

void CCANReplay::Pause() {
  int playing = kPlaying;
  // Only a playing replay becomes paused; a plain store could overwrite a stop that came in
  // between.
  state_.compare_exchange_strong(playing, kPaused);
}

void CCANReplay::Resume() {
  int paused = kPaused;
  state_.compare_exchange_strong(paused, kPlaying);
}

void CCANReplay::Stop() {
  // Set before the join, since a looping or waiting replay thread ends only when it sees kStopped.
  state_ = kStopped;
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  frames_.clear();
  times_.clear();
}

bool CCANReplay::WaitUntil(std::uint64_t start, std::uint64_t due) {
  for (;;) {
    const int state = state_.load();
    if (state == kStopped) return false;
    if (state == kPaused) {
      clock_.Sleep(kPauseMicros);
      continue;
    }
    const std::uint64_t elapsed = clock_.NowMicros() - start;
    if (elapsed >= due) return true;
    const std::uint64_t remaining = due - elapsed;
    // With 12000 us left and exact sleeps, the steps are 5000, 5000 and 1500 us, and the last 500
    // us are spun.
    if (remaining > kSpinMicros)
      clock_.Sleep(std::min(remaining - kSpinMicros, kStepMicros));
    else
      clock_.Spin();
  }
}

bool CCANReplay::Run() {
  // A tick is 10 us, so at divider 4 a frame stamped 250 ticks is due after 10000 us.
  const std::uint64_t perTick = 10u * static_cast<std::uint64_t>(divider_);
  // A loop over nothing to send would spin: it ends after one pass.
  const bool loop = loop_ && std::any_of(frames_.begin(), frames_.end(), [](const CCANFrame& f) {
                      return f.nId != kRemovedFrameId;
                    });
  do {
    const std::uint64_t start = clock_.NowMicros();
    for (std::size_t i = 0; i < frames_.size(); ++i) {
      const CCANFrame& f = frames_[i];
      if (f.nId == kRemovedFrameId) continue;
      if (!WaitUntil(start, times_[i] * perTick)) return false;
      if (send_) send_(f);
      ++sent_;
    }
  } while (loop && state_.load() != kStopped);
  int expected = state_.load();
  // A stop may still arrive after the last frame. The exchange settles which came first: true only
  // if this thread itself made the change to kStopped. A failed exchange reloads expected.
  while (expected != kStopped && !state_.compare_exchange_weak(expected, kStopped)) {}
  return expected != kStopped;
}

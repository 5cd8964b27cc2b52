// The replay of recorded CAN frames onto the bus, on a thread of its own, at the spacing
// the frames were recorded with (stretched by a slow-motion divider), once or in a loop,
// with pause and stop.
//
// Timing is in 64 bits from the unwrapped stamps (UnwrapTimes), so a recording that passes
// the 32-bit stamp's wrap keeps its spacing. The wait before a frame sleeps in coarse steps
// while the frame is far off and checks the play state at every step, and busy-waits only
// the last fraction of a millisecond: a stop returns at once even in a long gap at 1:100.
// A pause does not move the pass's start: frames due during the pause go out at once
// when it ends, then the spacing goes on from the pass's start.
//
// The clock is given by the caller (tests pass one of their own and wait for nothing).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "PluginApi.h"

class CCANReplayClock {
public:
  virtual ~CCANReplayClock() = default;
  // Microseconds since an arbitrary start, monotonic.
  virtual std::uint64_t NowMicros() = 0;
  // Sleeps about us microseconds (coarse; may sleep longer).
  virtual void Sleep(std::uint64_t us) = 0;
  // One step of a busy wait.
  virtual void Spin() = 0;
};

// The high-resolution counter of the machine.
class CSteadyReplayClock : public CCANReplayClock {
public:
  std::uint64_t NowMicros() override;
  void Sleep(std::uint64_t us) override;
  void Spin() override;
};

class CCANReplay {
public:
  enum State : int { kPaused = 0, kPlaying = 1, kStopped = 2 };
  // Steps of the wait: sleep while more than kSpinMicros remain, at most kStepMicros at a
  // time; a paused replay polls every kPauseMicros.
  static constexpr std::uint64_t kStepMicros = 5000;
  static constexpr std::uint64_t kSpinMicros = 500;
  static constexpr std::uint64_t kPauseMicros = 1000;

  using Sender = std::function<void(const CCANFrame&)>;
  // Called on the replay thread after the last pass (not after Stop).
  using Finished = std::function<void()>;

  explicit CCANReplay(CCANReplayClock& clock) : clock_(clock) {}
  ~CCANReplay();
  CCANReplay(const CCANReplay&) = delete;
  CCANReplay& operator=(const CCANReplay&) = delete;

  // Plays frames (those with the removed identifier word are skipped) on the replay
  // thread; divider 1 is real time, 2 half speed (held to 1..100). False while a replay
  // runs.
  bool Start(std::vector<CCANFrame> frames, int divider, bool loop, Sender send,
             Finished finished = {});
  // As Start, on the calling thread; returns after the last pass or a stop.
  void Play(std::vector<CCANFrame> frames, int divider, bool loop, Sender send);
  void Pause();
  void Resume();
  // Ends the replay and waits for its thread (the frame being waited for is not sent).
  void Stop();
  int GetState() const { return state_.load(); }
  // A replay thread exists (also after it ended by itself, until Stop).
  bool HasThread() const { return thread_.joinable(); }
  std::int64_t GetSent() const { return sent_.load(); }

private:
  void Prepare(std::vector<CCANFrame> frames, int divider, bool loop, Sender send);
  // The passes; true when they ended by themselves.
  bool Run();
  // Waits until dueMicros after start; false when the replay was stopped meanwhile.
  bool WaitUntil(std::uint64_t start, std::uint64_t dueMicros);

  CCANReplayClock& clock_;
  std::atomic<int> state_{kStopped};
  std::atomic<std::int64_t> sent_{0};
  std::vector<CCANFrame> frames_;
  std::vector<std::uint64_t> times_;
  int divider_ = 1;
  bool loop_ = false;
  Sender send_;
  Finished finished_;
  std::thread thread_;
};

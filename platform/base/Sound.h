// Sound capture: wave-input devices on ALSA, or one simulated device for tests and for
// machines without a sound card, and the capture volume of the microphone.
//
// The model is a queue of caller-owned buffers: the caller prepares buffers and adds them
// to the open device; the device fills the oldest queued buffer, marks it done and sets
// the caller's event; the caller takes it back (unprepare), and usually queues it again.
// Samples that arrive while no buffer is queued are dropped, as a real device drops them.
//
// Which devices the process sees: the environment variable QZ_SOUND_INPUT=sim selects the
// simulated device (one device, "Simulated sound input", a deterministic signal delivered
// in real time); anything else, or nothing, selects ALSA. SetSoundInputKind overrides the
// environment (the program may map one of its settings onto it; tests use it).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace fw {

// Results of the sound layer; the system tells these failures apart in its messages.
enum class SoundResult : int {
  Ok = 0,
  Error,        // any other failure
  BadDeviceId,  // device number out of range
  Allocated,    // device busy
  NoDriver,     // no driver, or the device went away
  NoMemory,
  InvalidHandle,  // the device is not open
  BadFormat,      // format refused
  StillQueued,    // the buffer is still in the device's queue
  Unprepared,     // the buffer was not prepared
};
// A short readable reason, for logs.
const char* SoundResultName(SoundResult result);

struct WaveFormat {
  std::uint16_t channels = 1;
  std::uint32_t samplesPerSec = 11025;
  std::uint16_t bitsPerSample = 16;
  std::uint16_t BlockAlign() const {
    return static_cast<std::uint16_t>(channels * bitsPerSample / 8);
  }
  std::uint32_t AvgBytesPerSec() const { return samplesPerSec * BlockAlign(); }
};

struct WaveInCaps {
  std::string productName;  // cp1252
  std::uint16_t channels = 0;
};

enum class SoundInputKind { Alsa, Simulated };
void SetSoundInputKind(SoundInputKind kind);
SoundInputKind GetSoundInputKind();

// The simulated device's signal at full level: sample n since the device was opened.
// A triangle tone of 110.25 Hz (period 100 samples, +-8000) on a staircase that climbs
// by 4 every period and repeats after 100,000 samples, so that a lost, doubled or
// reordered block shows in the samples.
std::int16_t SimulatedSoundSample(std::uint64_t n);
// The simulated device goes away (true) as a pulled USB microphone does, or is back.
void SetSimulatedSoundDeviceGone(bool gone);

// Number of wave-input devices (0 when none or ALSA finds no card).
int WaveInGetNumDevs();
SoundResult WaveInGetDevCaps(int device, WaveInCaps& caps);

// Auto-reset event: Set wakes one Wait and is consumed by it.
class SoundEvent {
public:
  void Set();
  void Reset();
  // False on time-out; timeoutMs < 0 waits for ever.
  bool Wait(int timeoutMs = -1);

private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool set_ = false;
};

// A caller-owned buffer. The device writes data and bytesRecorded, then sets kDone
// (release); the caller reads flags (acquire) before it reads what was recorded.
struct WaveBuffer {
  static constexpr std::uint32_t kDone = 0x1;
  static constexpr std::uint32_t kPrepared = 0x2;
  static constexpr std::uint32_t kInQueue = 0x10;

  std::uint8_t* data = nullptr;
  std::uint32_t bufferLength = 0;   // bytes
  std::uint32_t bytesRecorded = 0;  // valid once kDone is set
  std::atomic<std::uint32_t> flags{0};

  bool IsDone() const { return (flags.load(std::memory_order_acquire) & kDone) != 0; }
  bool IsPrepared() const { return (flags.load(std::memory_order_acquire) & kPrepared) != 0; }
};

class WaveIn {
public:
  WaveIn();
  ~WaveIn();
  WaveIn(const WaveIn&) = delete;
  WaveIn& operator=(const WaveIn&) = delete;

  // Opens device 0..WaveInGetNumDevs()-1 for 16-bit PCM with one channel; notify (may
  // be null; it must outlive the open device) is set every time a buffer is done.
  SoundResult Open(int device, const WaveFormat& format, SoundEvent* notify);
  // Stops and closes; buffers still queued are dropped from the queue unfilled.
  SoundResult Close();
  bool IsOpen() const;

  SoundResult PrepareHeader(WaveBuffer& buffer);
  // Gives the buffer back: neither prepared nor done. Refused while it is queued.
  SoundResult UnprepareHeader(WaveBuffer& buffer);
  // Queues a prepared buffer (clears done and bytesRecorded).
  SoundResult AddBuffer(WaveBuffer& buffer);
  SoundResult Start();
  // Stops capturing; the buffer being filled, if it holds samples, is marked done; empty
  // buffers stay queued.
  SoundResult Stop();
  // Stops and marks every queued buffer done (with what it holds).
  SoundResult Reset();

  struct Impl;

private:
  std::unique_ptr<Impl> impl_;
};

// Sets the capture volume of the microphone on the first mixer to fraction (0..1) of
// its range, on all channels. False with a reason when there is no such control.
bool SetMicrophoneVolume(double fraction, std::string* reason = nullptr);

}  // namespace fw

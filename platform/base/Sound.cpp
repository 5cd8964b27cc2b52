/*
 * Captures 16-bit mono sound into buffers the caller queues, either from an ALSA device or from a
 * simulated one that computes its samples from the clock. A WaveIn is opened on a device number,
 * gets prepared buffers through AddBuffer, and Start then launches one thread that reads the
 * source and fills the queue from the front. A finished buffer is marked done and the caller's
 * SoundEvent is set, so that the caller can take it and queue it again. One mutex per WaveIn
 * guards the queue and the fill state, and a stop releases it while joining the thread. The
 * capture level is set separately, in the card's mixer or as a factor on the simulated samples.
 */
#include "Sound.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string_view>
#include <thread>
#include <vector>

#include "CodePage.h"
#include "Log.h"

namespace fw {

namespace {

// -1 while SetSoundInputKind has not been called, in which case the environment decides; otherwise
// the kind as an integer.
std::atomic<int> gKindOverride{-1};
// Capture level of the simulated device's microphone (the mixer's role).
std::atomic<double> gSimLevel{1.0};
// Set: the simulated device has gone away (a capture running on it ends, as on a
// pulled USB microphone, and nothing is delivered while it is set).
std::atomic<bool> gSimGone{false};

constexpr const char* kSimulatedName = "Simulated sound input";

// Only these three exact spellings select the simulation; any other value, or none, means ALSA.
bool EnvSelectsSimulation() {
  const char* v = std::getenv("QZ_SOUND_INPUT");
  if (!v) return false;
  std::string_view s(v);
  return s == "sim" || s == "SIM" || s == "simulated";
}

// ---------------------------------------------------------------------------------
// ALSA devices: every capture PCM of every card, opened through "plughw" so that the
// library converts rate and format for cards that cannot capture 11,025 Hz mono.

struct AlsaDevice {
  int card = -1;
  int device = -1;
  std::string name;  // UTF-8, as ALSA gives it
};

// A device number elsewhere in this code is an index into this list. The list is built anew on
// each call, so a number keeps its meaning only while the cards and their order stay the same.
std::vector<AlsaDevice> ListAlsaCaptureDevices() {
  std::vector<AlsaDevice> list;
  int card = -1;
  // Starting from -1 yields the first card, and ALSA sets the number back to -1 after the last
  // one. The device loop below works the same way.
  while (snd_card_next(&card) == 0 && card >= 0) {
    char hw[32];
    std::snprintf(hw, sizeof hw, "hw:%d", card);
    snd_ctl_t* ctl = nullptr;
    // A card whose control cannot be opened is left out; the others are still listed.
    if (snd_ctl_open(&ctl, hw, 0) < 0) continue;
    snd_ctl_card_info_t* cardInfo = nullptr;
    snd_pcm_info_t* pcmInfo = nullptr;
    if (snd_ctl_card_info_malloc(&cardInfo) < 0 || snd_pcm_info_malloc(&pcmInfo) < 0) {
      if (cardInfo) snd_ctl_card_info_free(cardInfo);
      snd_ctl_close(ctl);
      break;
    }
    std::string cardName =
        snd_ctl_card_info(ctl, cardInfo) == 0 ? snd_ctl_card_info_get_name(cardInfo) : hw;
    int dev = -1;
    while (snd_ctl_pcm_next_device(ctl, &dev) == 0 && dev >= 0) {
      snd_pcm_info_set_device(pcmInfo, static_cast<unsigned>(dev));
      snd_pcm_info_set_subdevice(pcmInfo, 0);
      snd_pcm_info_set_stream(pcmInfo, SND_PCM_STREAM_CAPTURE);
      if (snd_ctl_pcm_info(ctl, pcmInfo) < 0) continue;  // no capture on this device
      AlsaDevice d;
      d.card = card;
      d.device = dev;
      d.name = cardName + ": " + snd_pcm_info_get_name(pcmInfo);
      list.push_back(std::move(d));
    }
    snd_pcm_info_free(pcmInfo);
    snd_ctl_card_info_free(cardInfo);
    snd_ctl_close(ctl);
  }
  return list;
}

// ALSA reports failures as negative errno values, hence the sign change before the comparison.
SoundResult FromAlsaError(int err) {
  switch (-err) {
    case EBUSY: return SoundResult::Allocated;
    case ENOMEM: return SoundResult::NoMemory;
    case ENOENT:
    case ENODEV:
    case ENXIO: return SoundResult::NoDriver;
    case EINVAL: return SoundResult::BadFormat;
    default: return SoundResult::Error;
  }
}

// ---------------------------------------------------------------------------------
// Sources: one open capture device. Begin/End/Read are only ever called by one thread
// at a time (the caller while no capture thread runs, else the capture thread).

class Source {
public:
  virtual ~Source() = default;
  // Must work again after End, since a stopped capture can be started anew on the same open
  // source. When it fails, Start launches no thread and does not call End.
  virtual SoundResult Begin() = 0;
  virtual void End() = 0;
  // Waits a few milliseconds for samples and reads up to maxFrames of them: the number
  // read, 0 when none came, -1 when the device is gone.
  virtual long Read(std::int16_t* out, long maxFrames) = 0;
};

// Delivers samples at the pace of the steady clock: each Read works out how many are due by now
// and hands out those not yet delivered.
class SimulatedSource final : public Source {
public:
  explicit SimulatedSource(std::uint32_t rate) : rate_(rate) {}

  SoundResult Begin() override {
    start_ = std::chrono::steady_clock::now();
    // The sample count goes on from where the last run ended, so time spent stopped adds no
    // samples and the pattern has no gap.
    startIndex_ = index_;
    return SoundResult::Ok;
  }
  void End() override {}

  long Read(std::int16_t* out, long maxFrames) override {
    if (gSimGone.load(std::memory_order_relaxed)) return -1;
    auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start_);
    // At 11,025 Hz, 20 ms after Begin gives 20000 * 11025 / 1000000 = 220 samples due. Counting
    // from the start of the run, and not from the last Read, keeps rounding errors from adding up.
    std::uint64_t due =
        startIndex_ + static_cast<std::uint64_t>(elapsed.count()) * rate_ / 1000000u;
    if (due <= index_) {
      // Real time: the next few samples come in a few milliseconds.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return 0;
    }
    // What exceeds maxFrames is not lost: index_ advances only by n, so the next Read finds the
    // rest still due.
    long n = static_cast<long>(
        std::min<std::uint64_t>(due - index_, static_cast<std::uint64_t>(maxFrames)));
    double level = std::clamp(gSimLevel.load(std::memory_order_relaxed), 0.0, 1.0);
    for (long i = 0; i < n; ++i) {
      int v = SimulatedSoundSample(index_ + static_cast<std::uint64_t>(i));
      out[i] = static_cast<std::int16_t>(level >= 1.0 ? v : static_cast<int>(v * level));
    }
    index_ += static_cast<std::uint64_t>(n);
    return n;
  }

private:
  std::uint32_t rate_;
  std::uint64_t index_ = 0;  // since the device was opened
  std::uint64_t startIndex_ = 0;
  std::chrono::steady_clock::time_point start_{};
};

// Owns the PCM handle from Open until destruction. Frames and samples are the same number here,
// because WaveIn::Open accepts mono only.
class AlsaSource final : public Source {
public:
  ~AlsaSource() override {
    if (pcm_) snd_pcm_close(pcm_);
  }

  SoundResult Open(const AlsaDevice& device, const WaveFormat& format) {
    char name[64];
    std::snprintf(name, sizeof name, "plughw:%d,%d", device.card, device.device);
    // Non-blocking mode makes a busy device fail at once with EBUSY instead of waiting for it, and
    // makes snd_pcm_readi return -EAGAIN when no samples are there.
    int err = snd_pcm_open(&pcm_, name, SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (err < 0) {
      // Keeps the destructor from closing a handle that was not opened.
      pcm_ = nullptr;
      LogLine("sound input %s: %s", name, snd_strerror(err));
      return FromAlsaError(err);
    }
    snd_pcm_hw_params_t* hw = nullptr;
    // The PCM stays open on this return; the destructor closes it.
    if (snd_pcm_hw_params_malloc(&hw) < 0) return SoundResult::NoMemory;
    unsigned bufferUs = 500000, periodUs = 50000;
    int dir = 0;
    // The chain ends at the first setting refused. The rate must be met exactly, with plughw
    // converting where the card itself cannot.
    bool ok = snd_pcm_hw_params_any(pcm_, hw) >= 0 &&
              snd_pcm_hw_params_set_access(pcm_, hw, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
              snd_pcm_hw_params_set_format(pcm_, hw, SND_PCM_FORMAT_S16_LE) >= 0 &&
              snd_pcm_hw_params_set_channels(pcm_, hw, format.channels) >= 0 &&
              snd_pcm_hw_params_set_rate(pcm_, hw, format.samplesPerSec, 0) >= 0;
    if (ok) {
      // Half a second of buffer lets the capture thread be late without an overrun, while periods
      // of 50 ms bring samples in small portions. Both are wishes: ALSA takes the nearest it can,
      // and the results are not checked.
      snd_pcm_hw_params_set_buffer_time_near(pcm_, hw, &bufferUs, &dir);
      snd_pcm_hw_params_set_period_time_near(pcm_, hw, &periodUs, &dir);
      err = snd_pcm_hw_params(pcm_, hw);
      ok = err >= 0;
    }
    snd_pcm_hw_params_free(hw);
    if (!ok) {
      LogLine("sound input %s refuses %u Hz, %u channel(s), 16 bits", name, format.samplesPerSec,
              unsigned(format.channels));
      snd_pcm_close(pcm_);
      pcm_ = nullptr;
      return SoundResult::BadFormat;
    }
    name_ = name;
    return SoundResult::Ok;
  }

  SoundResult Begin() override {
    // Preparing comes first because End leaves the stream stopped, and a stopped stream must be
    // prepared before it can start. The explicit start gets samples flowing before the first Read
    // waits for them.
    int err = snd_pcm_prepare(pcm_);
    if (err >= 0) err = snd_pcm_start(pcm_);
    if (err < 0) {
      LogLine("sound input %s does not start: %s", name_.c_str(), snd_strerror(err));
      return FromAlsaError(err);
    }
    return SoundResult::Ok;
  }

  // Stops at once and discards what the device still holds, where draining would wait for it to be
  // read.
  void End() override { snd_pcm_drop(pcm_); }

  long Read(std::int16_t* out, long maxFrames) override {
    // Waits at most 20 ms, so that the capture thread soon returns to its test of quit even when
    // the device stays silent.
    int w = snd_pcm_wait(pcm_, 20);
    if (w == 0) return 0;
    if (w < 0) return Recover(w) ? 0 : -1;
    snd_pcm_sframes_t r = snd_pcm_readi(pcm_, out, static_cast<snd_pcm_uframes_t>(maxFrames));
    if (r == -EAGAIN) return 0;
    if (r < 0) return Recover(static_cast<int>(r)) ? 0 : -1;
    return static_cast<long>(r);
  }

private:
  // Overruns and suspends are survived (the samples in between are lost); anything else
  // means the device is gone.
  bool Recover(int err) {
    // After an overrun the stream stands still until it is prepared and started again. Only the
    // first overrun of this source is logged, so repeated ones do not flood the log.
    if (err == -EPIPE) {
      if (!overrunLogged_) LogLine("sound input %s: overrun, samples lost", name_.c_str());
      overrunLogged_ = true;
      return snd_pcm_prepare(pcm_) >= 0 && snd_pcm_start(pcm_) >= 0;
    }
    if (err == -ESTRPIPE) {
      int r;
      // Retries while the device is still waking, up to 50 times 20 ms, about one second; a Stop
      // in that time waits for it. The restart below follows whether or not the resume worked,
      // since not every driver can resume.
      for (int i = 0; i < 50 && (r = snd_pcm_resume(pcm_)) == -EAGAIN; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return snd_pcm_prepare(pcm_) >= 0 && snd_pcm_start(pcm_) >= 0;
    }
    // Nothing is wrong with the stream here: Read reports 0 samples and the capture goes on.
    if (err == -EINTR || err == -EAGAIN) return true;
    LogLine("sound input %s lost: %s", name_.c_str(), snd_strerror(err));
    return false;
  }

  snd_pcm_t* pcm_ = nullptr;
  std::string name_;
  bool overrunLogged_ = false;
};

}  // namespace

// -------------------------------------------------------------------------------------

const char* SoundResultName(SoundResult result) {
  switch (result) {
    case SoundResult::Ok: return "no error";
    case SoundResult::Error: return "unspecified error";
    case SoundResult::BadDeviceId: return "device number out of range";
    case SoundResult::Allocated: return "device busy";
    case SoundResult::NoDriver: return "no device driver";
    case SoundResult::NoMemory: return "out of memory";
    case SoundResult::InvalidHandle: return "device not open";
    case SoundResult::BadFormat: return "format refused";
    case SoundResult::StillQueued: return "buffer still queued";
    case SoundResult::Unprepared: return "buffer not prepared";
  }
  // Reached only by a value outside the enumeration, such as one made by a cast.
  return "unknown error";
}

void SetSoundInputKind(SoundInputKind kind) { gKindOverride.store(static_cast<int>(kind)); }

SoundInputKind GetSoundInputKind() {
  // A kind set by SetSoundInputKind wins over the environment, which is read again on each call
  // while none is set.
  int k = gKindOverride.load();
  if (k >= 0) return static_cast<SoundInputKind>(k);
  return EnvSelectsSimulation() ? SoundInputKind::Simulated : SoundInputKind::Alsa;
}

void SetSimulatedSoundDeviceGone(bool gone) { gSimGone.store(gone, std::memory_order_relaxed); }

// A triangle wave of 100 samples on a slowly rising step, computed from the sample number alone,
// so a reader can check captured data for gaps. Sample 0 is -8000, sample 50 is 8000, and sample
// 149 is -8000 + 49 * 320 + 4 = 7684. The step grows by 4 per wave up to 3996, so the peak of
// 11996 fits 16 bits, and the whole pattern repeats after 100,000 samples.
std::int16_t SimulatedSoundSample(std::uint64_t n) {
  int phase = static_cast<int>(n % 100);
  int tone = phase < 50 ? -8000 + phase * 320 : 8000 - (phase - 50) * 320;
  int stair = static_cast<int>((n / 100) % 1000) * 4;
  return static_cast<std::int16_t>(tone + stair);
}

int WaveInGetNumDevs() {
  if (GetSoundInputKind() == SoundInputKind::Simulated) return 1;
  return static_cast<int>(ListAlsaCaptureDevices().size());
}

SoundResult WaveInGetDevCaps(int device, WaveInCaps& caps) {
  if (GetSoundInputKind() == SoundInputKind::Simulated) {
    if (device != 0) return SoundResult::BadDeviceId;
    caps.productName = kSimulatedName;
    caps.channels = 1;
    return SoundResult::Ok;
  }
  auto list = ListAlsaCaptureDevices();
  // On an error caps is left as it was.
  if (device < 0 || device >= static_cast<int>(list.size())) return SoundResult::BadDeviceId;
  caps.productName = Utf8ToCp1252(list[static_cast<std::size_t>(device)].name);
  caps.channels = 1;
  return SoundResult::Ok;
}

// -------------------------------------------------------------------------------------

void SoundEvent::Set() {
  {
    // The flag stays set when nobody is waiting, so a Set that comes before the Wait is not lost.
    // Several Sets before one Wait count as one, so a woken caller has to look at all its buffers,
    // not just one.
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
  }
  cv_.notify_one();
}

void SoundEvent::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = false;
}

// A negative time-out waits without limit and 0 only tests the flag. Testing the flag and not the
// wake-up itself covers spurious wake-ups and an event set earlier.
bool SoundEvent::Wait(int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (timeoutMs < 0) {
    cv_.wait(lock, [&] { return set_; });
  } else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return set_; })) {
    return false;
  }
  // Consumes the event under the lock, so one Set releases a single waiter.
  set_ = false;
  return true;
}

// -------------------------------------------------------------------------------------

struct WaveIn::Impl {
  std::mutex mutex;  // the queue and the buffers' fill state
  // Null means the device is not open; the public methods test this first.
  std::unique_ptr<Source> source;
  // Not owned and may be null. It must live until Close, since the capture thread sets it.
  SoundEvent* notify = nullptr;
  // Not owned, oldest first. A buffer must stay valid while it is in here. Only the front one can
  // be partly filled; those behind it hold 0 bytes.
  std::deque<WaveBuffer*> queue;
  std::thread thread;  // runs while started
  std::atomic<bool> quit{false};
  // Guarded by mutex. It stays true until the thread has been joined, so false also means that
  // thread can be assigned again.
  bool started = false;

  // Caller holds mutex.
  void MarkDoneLocked(WaveBuffer* b) {
    // The prepared bit is kept, so the caller can queue the buffer again without preparing it. The
    // release store makes the samples and bytesRecorded visible to a thread that reads the flags
    // with acquire and sees kDone.
    std::uint32_t f = b->flags.load(std::memory_order_relaxed);
    b->flags.store((f & ~WaveBuffer::kInQueue) | WaveBuffer::kDone, std::memory_order_release);
    if (!queue.empty() && queue.front() == b) queue.pop_front();
    if (notify) notify->Set();
  }

  // Spreads the samples over as many buffers as they need. With buffers of 1500 bytes, 1024
  // samples fill the first with 750 and put 274 into the second, which stays at the front with 548
  // bytes for the next call.
  void DeliverLocked(const std::int16_t* samples, long frames) {
    while (frames > 0 && !queue.empty()) {
      WaveBuffer* b = queue.front();
      std::uint32_t spaceBytes = b->bufferLength - b->bytesRecorded;
      long space = static_cast<long>(spaceBytes / sizeof(std::int16_t));
      long k = std::min(space, frames);
      if (k > 0) {
        std::memcpy(b->data + b->bytesRecorded, samples,
                    static_cast<std::size_t>(k) * sizeof(std::int16_t));
        b->bytesRecorded += static_cast<std::uint32_t>(k * sizeof(std::int16_t));
        samples += k;
        frames -= k;
      }
      // Full means no room for one more sample, so an odd length ends too: a buffer of 5 bytes is
      // done after 2 samples. Without this the loop would never get past the odd byte.
      if (b->bufferLength - b->bytesRecorded < sizeof(std::int16_t)) MarkDoneLocked(b);
    }
    // What no buffer takes is dropped, as the device itself would drop it.
  }

  void Run() {
    std::vector<std::int16_t> scratch(1024);
    // Read runs without the mutex, so callers can queue buffers while this thread waits for the
    // device.
    while (!quit.load(std::memory_order_acquire)) {
      long n = source->Read(scratch.data(), static_cast<long>(scratch.size()));
      if (n < 0) {
        // Device gone: hand back what the current buffer holds and capture nothing more.
        std::lock_guard<std::mutex> lock(mutex);
        if (!queue.empty() && queue.front()->bytesRecorded > 0) MarkDoneLocked(queue.front());
        // The thread ends but started stays true, so a later Stop still joins it and ends the
        // source; until then Start returns Ok without doing anything.
        return;
      }
      if (n == 0) continue;
      std::lock_guard<std::mutex> lock(mutex);
      // JoinThread sets quit without the mutex, so it can change between the loop's test and this
      // lock.
      if (quit.load(std::memory_order_relaxed)) return;  // stopped while reading: not delivered
      DeliverLocked(scratch.data(), n);
    }
  }

  void JoinThread() {
    quit.store(true, std::memory_order_release);
    if (thread.joinable()) thread.join();
  }

  // Called with the mutex held and returns with it held, but gives it up in between, so callers
  // must not rely on the queue being unchanged across the call.
  void StopLocked(std::unique_lock<std::mutex>& lock) {
    if (!started) return;
    // The capture thread needs the mutex to deliver or to notice quit; joining it with the mutex
    // held could wait forever.
    lock.unlock();
    JoinThread();
    // Only after the join, because the source may be used by one thread at a time.
    source->End();
    lock.lock();
    started = false;
    // The partly filled buffer goes back with what it has. Empty ones stay queued and take samples
    // after the next Start.
    if (!queue.empty() && queue.front()->bytesRecorded > 0) MarkDoneLocked(queue.front());
  }
};

WaveIn::WaveIn() : impl_(std::make_unique<Impl>()) {}

// The thread must be joined before its object is destroyed, else the program would be terminated.
// On a WaveIn that is not open, Close just returns InvalidHandle.
WaveIn::~WaveIn() { Close(); }

bool WaveIn::IsOpen() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->source != nullptr;
}

SoundResult WaveIn::Open(int device, const WaveFormat& format, SoundEvent* notify) {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  if (impl_->source) return SoundResult::Allocated;
  bool simulated = GetSoundInputKind() == SoundInputKind::Simulated;
  std::vector<AlsaDevice> alsa;
  int count = 1;
  if (!simulated) {
    alsa = ListAlsaCaptureDevices();
    count = static_cast<int>(alsa.size());
  }
  // The device number is checked before the format, so a bad number gives BadDeviceId whatever the
  // format.
  if (device < 0 || device >= count) return SoundResult::BadDeviceId;
  if (format.bitsPerSample != 16 || format.channels != 1 || format.samplesPerSec < 1000 ||
      format.samplesPerSec > 192000)
    return SoundResult::BadFormat;
  if (simulated) {
    impl_->source = std::make_unique<SimulatedSource>(format.samplesPerSec);
  } else {
    auto src = std::make_unique<AlsaSource>();
    SoundResult r = src->Open(alsa[static_cast<std::size_t>(device)], format);
    // The source is stored only on success, so after a failure the WaveIn is still closed and Open
    // can be tried again.
    if (r != SoundResult::Ok) return r;
    impl_->source = std::move(src);
  }
  impl_->notify = notify;
  impl_->queue.clear();
  impl_->started = false;
  return SoundResult::Ok;
}

// Buffers still empty are let go without being marked done and without an event; a caller that
// wants them handed back calls Reset first.
SoundResult WaveIn::Close() {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  if (!impl_->source) return SoundResult::InvalidHandle;
  impl_->StopLocked(lock);
  for (WaveBuffer* b : impl_->queue)
    b->flags.store(b->flags.load(std::memory_order_relaxed) & ~WaveBuffer::kInQueue,
                   std::memory_order_release);
  impl_->queue.clear();
  impl_->source.reset();
  impl_->notify = nullptr;
  return SoundResult::Ok;
}

SoundResult WaveIn::PrepareHeader(WaveBuffer& buffer) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (!impl_->source) return SoundResult::InvalidHandle;
  if (!buffer.data || buffer.bufferLength < sizeof(std::int16_t)) return SoundResult::Error;
  // From one sample upward any length is accepted. Preparing again does no harm, as the other
  // flags are kept.
  buffer.flags.fetch_or(WaveBuffer::kPrepared, std::memory_order_acq_rel);
  return SoundResult::Ok;
}

SoundResult WaveIn::UnprepareHeader(WaveBuffer& buffer) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (!impl_->source) return SoundResult::InvalidHandle;
  // A queued buffer is still referred to by the queue, and the capture thread may write to it.
  if (buffer.flags.load(std::memory_order_relaxed) & WaveBuffer::kInQueue)
    return SoundResult::StillQueued;
  buffer.flags.store(0, std::memory_order_release);
  return SoundResult::Ok;
}

SoundResult WaveIn::AddBuffer(WaveBuffer& buffer) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (!impl_->source) return SoundResult::InvalidHandle;
  std::uint32_t f = buffer.flags.load(std::memory_order_relaxed);
  if (!(f & WaveBuffer::kPrepared)) return SoundResult::Unprepared;
  if (f & WaveBuffer::kInQueue) return SoundResult::StillQueued;
  buffer.bytesRecorded = 0;
  // Replaces all the flags, which clears kDone from the previous round. It happens together with
  // the reset of bytesRecorded, under the mutex, before the capture thread can see the buffer.
  buffer.flags.store(WaveBuffer::kPrepared | WaveBuffer::kInQueue, std::memory_order_release);
  impl_->queue.push_back(&buffer);
  return SoundResult::Ok;
}

SoundResult WaveIn::Start() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (!impl_->source) return SoundResult::InvalidHandle;
  if (impl_->started) return SoundResult::Ok;
  SoundResult r = impl_->source->Begin();
  if (r != SoundResult::Ok) return r;
  // Must precede the thread: quit is still true from the last stop, and Run would return at once.
  impl_->quit.store(false, std::memory_order_release);
  try {
    impl_->thread = std::thread([this] { impl_->Run(); });
  } catch (const std::exception& e) {
    LogLine("sound input: no capture thread: %s", e.what());
    // Undoes Begin, so that the source is stopped again and Start can be retried.
    impl_->source->End();
    return SoundResult::NoMemory;
  }
  impl_->started = true;
  return SoundResult::Ok;
}

SoundResult WaveIn::Stop() {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  if (!impl_->source) return SoundResult::InvalidHandle;
  impl_->StopLocked(lock);
  return SoundResult::Ok;
}

// Stops and hands back every queued buffer in queue order: the partly filled one first, then the
// others with 0 bytes, each marked done with the event set.
SoundResult WaveIn::Reset() {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  if (!impl_->source) return SoundResult::InvalidHandle;
  impl_->StopLocked(lock);
  while (!impl_->queue.empty()) impl_->MarkDoneLocked(impl_->queue.front());
  return SoundResult::Ok;
}

// -------------------------------------------------------------------------------------

bool SetMicrophoneVolume(double fraction, std::string* reason) {
  // Written as a negated range test so that NaN is refused too.
  if (!(fraction >= 0.0 && fraction <= 1.0)) {
    if (reason) *reason = "level outside 0..1";
    return false;
  }
  if (GetSoundInputKind() == SoundInputKind::Simulated) {
    // Takes effect from the next Read on, also while a capture is running.
    gSimLevel.store(fraction, std::memory_order_relaxed);
    return true;
  }
  // Works on the first card ALSA lists, whichever device is open.
  int card = -1;
  if (snd_card_next(&card) < 0 || card < 0) {
    if (reason) *reason = "no sound card";
    return false;
  }
  char hw[32];
  std::snprintf(hw, sizeof hw, "hw:%d", card);
  snd_mixer_t* mixer = nullptr;
  int err = snd_mixer_open(&mixer, 0);
  // Each step runs only when the one before succeeded, so err keeps the first failure for the
  // reason below.
  if (err >= 0) err = snd_mixer_attach(mixer, hw);
  if (err >= 0) err = snd_mixer_selem_register(mixer, nullptr, nullptr);
  if (err >= 0) err = snd_mixer_load(mixer);
  if (err < 0) {
    if (reason) *reason = std::string("mixer ") + hw + ": " + snd_strerror(err);
    if (mixer) snd_mixer_close(mixer);
    return false;
  }
  // The microphone's own capture control, else the card's capture control.
  snd_mixer_elem_t* mic = nullptr;
  snd_mixer_elem_t* capture = nullptr;
  for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer); e; e = snd_mixer_elem_next(e)) {
    if (!snd_mixer_selem_is_active(e) || !snd_mixer_selem_has_capture_volume(e)) continue;
    std::string name = snd_mixer_selem_get_name(e);
    // The first match counts. Names with Boost are passed over, since "Mic Boost" is a
    // preamplifier stage and not the capture level.
    if (!mic && name.find("Mic") != std::string::npos && name.find("Boost") == std::string::npos)
      mic = e;
    if (!capture && name == "Capture") capture = e;
  }
  snd_mixer_elem_t* target = mic ? mic : capture;
  bool ok = false;
  if (!target) {
    if (reason) *reason = std::string("no microphone capture control on ") + hw;
  } else {
    long lo = 0, hi = 0;
    snd_mixer_selem_get_capture_volume_range(target, &lo, &hi);
    // Maps the fraction onto the control's own range, rounding down to a whole step: with a range
    // of 0 to 31, 0.5 gives 15 and 1.0 gives 31.
    long v = lo + static_cast<long>(std::trunc(static_cast<double>(hi - lo) * fraction));
    err = snd_mixer_selem_set_capture_volume_all(target, v);
    ok = err >= 0;
    if (!ok && reason) *reason = std::string("capture volume: ") + snd_strerror(err);
  }
  snd_mixer_close(mixer);
  return ok;
}

}  // namespace fw

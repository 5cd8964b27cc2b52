/*
 * Records from a wave-input device through two buffers that circulate between the device and a
 * worker thread. Start sets up the file, the worker, the device and the buffers in that order, and
 * once the file is ready a failure that ends it goes through Stop, which undoes whatever exists.
 * The worker hands finished blocks to OnBlock and queues the buffer again while the state is
 * running. m_cs guards the file, the recording flag and the requeuing; m_passMutex serves Stop's
 * wait for the buffers, and m_textMutex the worker's messages.
 */
#include "SoundInput.h"

#include <bit>
#include <chrono>
#include <cstring>

#include "Log.h"

namespace {

std::mutex gHandlerMutex;
CSoundInput::MessageHandler gHandler;

void DefaultHandler(const std::string& text, const std::string& caption) {
  (void)caption;
  fw::LogLine("%s", text.c_str());
}

// How long Stop waits for the worker to take the buffers back after the reset; the
// worker needs only one pass, the bound keeps a stuck disk write from hanging the stop.
constexpr auto kBuffersBackTimeout = std::chrono::milliseconds(2000);

}  // namespace

CSoundInput::CSoundInput() = default;

// A derived part is already destroyed here, so a block still arriving would reach the base
// OnBlock; that is why a derived class has to stop the input earlier.
CSoundInput::~CSoundInput() { Stop(); }

void CSoundInput::SetMessageHandler(MessageHandler handler) {
  std::lock_guard<std::mutex> lock(gHandlerMutex);
  gHandler = std::move(handler);
}

void CSoundInput::ShowText(const std::string& text, const std::string& caption) {
  MessageHandler handler;
  {
    std::lock_guard<std::mutex> lock(gHandlerMutex);
    // The handler is copied and then called outside the lock, so an open message box blocks no
    // other thread here and the handler may itself call SetMessageHandler.
    handler = gHandler;
  }
  if (handler)
    handler(text, caption);
  else
    DefaultHandler(text, caption);
}

void CSoundInput::QueueWorkerText(const std::string& text) {
  fw::LogLine("sound input: %s", text.c_str());
  // The worker calls this with m_cs held, so the lock order is m_cs, then m_textMutex; taking them
  // the other way round could deadlock.
  std::lock_guard<std::mutex> lock(m_textMutex);
  m_workerTexts.push_back(text);
}

void CSoundInput::ShowQueuedTexts() {
  std::vector<std::string> texts;
  {
    std::lock_guard<std::mutex> lock(m_textMutex);
    // Swapped out under the lock and shown after it, so the worker can go on queuing while a box
    // is open.
    texts.swap(m_workerTexts);
  }
  for (const auto& t : texts) ShowText(t);
}

bool CSoundInput::IsRecording() {
  std::lock_guard<std::mutex> lock(m_cs);
  return m_bRecording;
}

int CSoundInput::GetDeviceNames(std::vector<std::string>& list) {
  int count = fw::WaveInGetNumDevs();
  for (int i = 0; i < count; ++i) {
    fw::WaveInCaps caps;
    // With three devices of which one cannot be read, two names are appended and 3 is returned, so
    // a position in the list need not be the device number.
    if (fw::WaveInGetDevCaps(i, caps) == fw::SoundResult::Ok) list.push_back(caps.productName);
  }
  return count;
}

void CSoundInput::ShowOpenFailure(fw::SoundResult result) {
  switch (result) {
    case fw::SoundResult::BadDeviceId:
      ShowText(" Specified device identifier is out of range. ");
      break;
    case fw::SoundResult::Allocated: ShowText(" Specified resource is already allocated."); break;
    case fw::SoundResult::NoDriver: ShowText(" No device driver is present. "); break;
    case fw::SoundResult::NoMemory: ShowText(" Unable to allocate or lock memory. "); break;
    case fw::SoundResult::BadFormat:
      ShowText(" Attempted to open with an unsupported waveform-audio format. ");
      break;
    default: break;
  }
  // Follows the specific reason, and stands alone for results that have none.
  ShowText("Cannot Open Sound Input Device!");
}

int CSoundInput::Start(const std::string& fileName) {
  ShowQueuedTexts();
  // One recording at a time: a start while running ends the running one first.
  if (m_nState.load() != stateIdle || m_worker.joinable() || IsRecording()) Stop();

  if (!fileName.empty()) {
    std::string error;
    {
      std::lock_guard<std::mutex> lock(m_cs);
      if (!m_file.Open(fileName, CFile64::modeCreate | CFile64::modeWrite |
                                     CFile64::shareDenyWrite | CFile64::typeBinary)) {
        error = m_file.GetErrorText();
      } else {
        // Spelled out in bytes so that the 1 is little-endian on every machine; the bytes not
        // listed are zero.
        unsigned char header[kHeaderSize] = {'K', 'S', 'N', 'D', 1, 0, 0, 0};
        if (!m_file.Write(header, sizeof header)) {
          error = m_file.GetErrorText();
          m_file.Abort();
        } else {
          // Set only once the header is written, so a failed header leaves no recording for Stop
          // to close.
          m_bRecording = true;
        }
      }
    }
    if (!error.empty()) {
      ShowText(error);
      return -1;
    }
  }

  if (fw::WaveInGetNumDevs() <= 0) {
    ShowText("No Sound Device");
    Stop();
    return static_cast<int>(fw::SoundResult::NoDriver);
  }
  fw::WaveInCaps caps;
  // Reported but not fatal: the open below decides whether the device is usable.
  if (fw::WaveInGetDevCaps(m_nDevice, caps) != fw::SoundResult::Ok)
    ShowText("Cannot determine sound card capabilities !");

  // Clears a signal left from the last run before the new worker waits on the event.
  m_event.Reset();
  try {
    m_worker = std::thread([this] { Worker(); });
  } catch (const std::exception& e) {
    ShowText(std::string("Cannot start the sound input worker: ") + e.what(), "Error");
    Stop();
    return static_cast<int>(fw::SoundResult::NoMemory);
  }
  m_nState = stateOpening;

  fw::SoundResult r = m_waveIn.Open(m_nDevice, m_format, &m_event);
  if (r != fw::SoundResult::Ok) {
    ShowOpenFailure(r);
    Stop();
    return static_cast<int>(r);
  }
  for (Buffer& b : m_buffers) {
    b.header.data = reinterpret_cast<std::uint8_t*>(b.samples);
    // 8,192 samples take 16,384 bytes, about 0.74 s of sound per block.
    b.header.bufferLength = kBufferSamples * sizeof(std::int16_t);
    r = m_waveIn.PrepareHeader(b.header);
    if (r != fw::SoundResult::Ok || !b.header.IsPrepared()) {
      ShowText("Cannot Prepare Header !");
      Stop();
      // A header left unprepared despite an Ok result must not return 0, which means success.
      return static_cast<int>(r == fw::SoundResult::Ok ? fw::SoundResult::Error : r);
    }
    r = m_waveIn.AddBuffer(b.header);
    if (r != fw::SoundResult::Ok) {
      ShowText("Cannot Add Buffer !");
      Stop();
      return static_cast<int>(r);
    }
  }
  {
    // With the worker's requeue under the same lock, no buffer is requeued by a worker
    // that still saw the opening state.
    std::lock_guard<std::mutex> lock(m_cs);
    r = m_waveIn.Start();
    if (r == fw::SoundResult::Ok) m_nState = stateRunning;
  }
  if (r != fw::SoundResult::Ok) {
    ShowText("Cannot Start Wave In !");
    Stop();
    return static_cast<int>(r);
  }
  return 0;
}

bool CSoundInput::BuffersBack() {
  for (const Buffer& b : m_buffers)
    if (b.header.flags.load(std::memory_order_acquire) != 0) return false;
  return true;
}

// Each part is skipped when there is nothing to undo, so this works from any stage of Start and
// when idle. It joins the worker and so must not be called on it.
void CSoundInput::Stop() {
  std::string closeError;
  {
    std::lock_guard<std::mutex> lock(m_cs);
    if (m_bRecording) {
      // Recording ends before the device is reset, so the partly filled block that the reset gives
      // back is not written.
      m_bRecording = false;
      if (!m_file.Close()) closeError = m_file.GetErrorText();
    }
  }
  // Shown after m_cs is released, since an open box would otherwise hold up the worker.
  if (!closeError.empty()) ShowText(closeError);

  if (m_waveIn.IsOpen()) {
    {
      std::lock_guard<std::mutex> lock(m_cs);
      // Set before the reset, under the lock the worker requeues with, so that returning buffers
      // are not queued again.
      m_nState = stateStopping;
      m_waveIn.Stop();
      m_waveIn.Reset();  // every buffer comes back done; the worker only unprepares now
    }
    if (m_worker.joinable()) {
      std::unique_lock<std::mutex> lock(m_passMutex);
      m_passDone.wait_for(lock, kBuffersBackTimeout, [&] { return BuffersBack(); });
    }
    m_nState = stateClosing;
    m_waveIn.Close();
  }
  if (m_worker.joinable()) {
    // The state comes before the signal: the worker checks it only after waking and would
    // otherwise go back to waiting.
    m_nState = stateWorkerEnd;
    m_event.Set();
    m_worker.join();
  }
  // Buffers the worker did not take back are free again with the device closed.
  for (Buffer& b : m_buffers) b.header.flags.store(0, std::memory_order_release);
  m_nState = stateIdle;
  ShowQueuedTexts();
}

void CSoundInput::OnBlock(const std::int16_t* samples, unsigned count) {
  std::int16_t peak = 0;
  for (unsigned i = 0; i < count; ++i)
    if (samples[i] > peak) peak = samples[i];
  m_nPeak.store(peak, std::memory_order_relaxed);
  m_nBlocks.fetch_add(1, std::memory_order_relaxed);

  std::string error;
  {
    std::lock_guard<std::mutex> lock(m_cs);
    // The peak and the block count are already published, so the level works without a recording.
    if (!m_bRecording) return;
    bool ok;
    if constexpr (std::endian::native == std::endian::little) {
      ok = m_file.Write(samples, count * sizeof(std::int16_t));
    } else {
      std::vector<std::uint8_t> le(count * 2);
      for (unsigned i = 0; i < count; ++i) {
        // The low byte goes first: 0x1234 is stored as 34 12.
        auto v = static_cast<std::uint16_t>(samples[i]);
        le[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
        le[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
      }
      ok = m_file.Write(le.data(), le.size());
    }
    if (!ok) {
      // A full disk ends the sound recording; what was written stays readable.
      error = m_file.GetErrorText();
      // Later blocks now skip the file, and Stop does not close it a second time. The error text
      // was fetched first, before Close could change it.
      m_bRecording = false;
      m_file.Close();
    }
  }
  if (!error.empty()) QueueWorkerText(error);
}

void CSoundInput::Worker() {
  for (;;) {
    m_event.Wait();
    if (m_nState.load() == stateWorkerEnd) break;
    for (Buffer& b : m_buffers) {
      // One wake-up can stand for one finished buffer, both or none, so each is checked.
      if (!b.header.IsDone()) continue;
      // Called before m_cs is taken: OnBlock locks it itself, and a std::mutex cannot be locked
      // twice by one thread.
      OnBlock(b.samples, b.header.bytesRecorded / sizeof(std::int16_t));
      std::lock_guard<std::mutex> lock(m_cs);
      fw::SoundResult r = m_waveIn.UnprepareHeader(b.header);
      if (r != fw::SoundResult::Ok) {
        QueueWorkerText("Cannot UnPrepareHeader !");
        switch (r) {
          case fw::SoundResult::InvalidHandle:
            QueueWorkerText(" Specified device handle is invalid. ");
            break;
          case fw::SoundResult::NoDriver:
            QueueWorkerText("  No device driver is present.  ");
            break;
          case fw::SoundResult::NoMemory:
            QueueWorkerText("  Unable to allocate or lock memory.  ");
            break;
          case fw::SoundResult::StillQueued:
            QueueWorkerText(
                "  The buffer pointed to by the pwh parameter is still in the queue.  ");
            break;
          default: break;
        }
        continue;
      }
      // Outside the running state the buffer stays out of the queue, as Stop needs before it
      // closes the device.
      if (m_nState.load() != stateRunning) continue;
      b.header.bufferLength = kBufferSamples * sizeof(std::int16_t);
      r = m_waveIn.PrepareHeader(b.header);
      if (r != fw::SoundResult::Ok || !b.header.IsPrepared()) {
        QueueWorkerText("Cannot Prepare Header !");
        continue;
      }
      if (m_waveIn.AddBuffer(b.header) != fw::SoundResult::Ok)
        QueueWorkerText("Cannot Add Buffer !");
    }
    { std::lock_guard<std::mutex> lock(m_passMutex); }
    // Taking and releasing m_passMutex just before keeps this wake-up from falling between Stop's
    // check of the buffers and its wait, where it would be lost.
    m_passDone.notify_all();
  }
}

CSoundInput& GetSoundInput() {
  static CSoundInput input;
  return input;
}

// Binding the reference constructs the input. A number written through it takes effect at the next
// Start; an open device is not touched.
int& g_nSoundDevice = GetSoundInput().m_nDevice;

bool SetMicrophoneLevel(double fraction) {
  std::string reason;
  if (fw::SetMicrophoneVolume(fraction, &reason)) return true;
  fw::LogLine("microphone level: %s", reason.c_str());
  return false;
}

// The recorder's sound input: drives the wave-input device, keeps the peak of the last
// block for the level display and writes the samples into a sound file (".ksd") beside
// the data file.
//
// Sound file: 32-byte header ("KSND", int32 1, 24 zero bytes), then the 16-bit samples as
// they arrive (little-endian, mono, 11,025 per second). Only complete blocks of
// kBufferSamples are written: the block still filling at the stop is not.
//
// Threads: the window thread starts and stops; the worker, woken by the device's event,
// hands finished blocks to OnBlock, which writes them. The recording flag is tested and
// the file written under the sound input's critical section, and Stop clears the flag and
// closes the file under it, so the file is never closed under a write.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "File64.h"
#include "Sound.h"

class CSoundInput {
public:
  static constexpr int kSampleRate = 11025;
  static constexpr int kBufferSamples = 8192;
  static constexpr int kHeaderSize = 32;

  // States of the input.
  enum State : int {
    stateIdle = 0,
    stateOpening = 1,
    stateRunning = 2,
    stateStopping = 3,
    stateClosing = 4,
    stateWorkerEnd = 5
  };

  // Shows one text of the sound input (cp1252); an empty caption is the program's name.
  using MessageHandler = std::function<void(const std::string& text, const std::string& caption)>;

  CSoundInput();
  virtual ~CSoundInput();
  CSoundInput(const CSoundInput&) = delete;
  CSoundInput& operator=(const CSoundInput&) = delete;

  // Called on the worker with each finished block: peak and, when recording, the file.
  // A class that overrides it calls Stop in its own destructor.
  virtual void OnBlock(const std::int16_t* samples, unsigned count);

  // With a file name (cp1252; stored Windows paths are mapped): creates the sound file
  // and records into it; with an empty name only the level is kept. A running input is
  // stopped first. 0, or the failing result of the sound layer (fw::SoundResult), or -1
  // when the sound file cannot be created. Failures were shown and nothing stays open.
  int Start(const std::string& fileName);
  void Stop();

  // Appends the product name of every device whose capabilities can be read; returns the
  // number of devices.
  static int GetDeviceNames(std::vector<std::string>& list);
  // The device the next Start opens; checks nothing, neither stops nor starts.
  void SetDevice(int device) { m_nDevice = device; }
  int GetDevice() const { return m_nDevice; }

  // Largest sample of the last block (0 when all were negative); read without a lock.
  std::int16_t GetPeak() const { return m_nPeak.load(std::memory_order_relaxed); }
  // Blocks taken since construction: a level display sees from it whether the peak is
  // still fresh (a device that went away delivers none).
  std::uint32_t GetBlockCount() const { return m_nBlocks.load(std::memory_order_relaxed); }
  int GetState() const { return m_nState.load(); }
  bool IsRecording();

  // Where the texts go: the program installs the handler (the recorder application shows
  // message boxes); without one they are logged. Texts that arise on the worker are logged at once
  // and shown by the next Start or Stop on the controlling thread: the worker never waits for a
  // box.
  static void SetMessageHandler(MessageHandler handler);

  // Device number, -1 none (the application's "SoundDevice" setting).
  int m_nDevice = -1;

private:
  struct Buffer {
    std::int16_t samples[kBufferSamples];
    fw::WaveBuffer header;
  };

  void Worker();
  void ShowText(const std::string& text, const std::string& caption = {});
  void QueueWorkerText(const std::string& text);
  void ShowQueuedTexts();
  void ShowOpenFailure(fw::SoundResult result);
  bool BuffersBack();

  fw::WaveFormat m_format;
  Buffer m_buffers[2];
  fw::WaveIn m_waveIn;
  fw::SoundEvent m_event;  // "WaveInThreadEvent"
  std::thread m_worker;
  std::atomic<int> m_nState{stateIdle};
  std::atomic<std::int16_t> m_nPeak{0};
  std::atomic<std::uint32_t> m_nBlocks{0};

  std::mutex m_cs;  // the sound input's critical section
  bool m_bRecording = false;
  CFile64 m_file;

  std::mutex m_passMutex;  // worker passes, awaited by Stop
  std::condition_variable m_passDone;
  std::mutex m_textMutex;
  std::vector<std::string> m_workerTexts;
};

// The process's sound input (constructed on first use, stopped at exit).
CSoundInput& GetSoundInput();
// Its device number, read and written by the application directly.
extern int& g_nSoundDevice;

// Microphone level, fraction 0..1 of the capture control's range; false when the sound
// card has no such control.
bool SetMicrophoneLevel(double fraction);

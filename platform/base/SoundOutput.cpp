/*
 * Reads a whole sound file into memory, checks its format, then hands the samples to one
 * process-wide player that writes them to ALSA on a thread of its own. The public functions share
 * one lock, which guards the output kind, the set of reported files and the player's start and
 * stop. A new sound first ends and joins the old thread, so at most one plays at a time. Device
 * errors appear only in the log, since the playing thread returns nothing to the caller.
 */
#include "SoundOutput.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Log.h"

namespace fw {

namespace {

// A sound file that fits in memory: alarm and warning sounds are short.
constexpr std::size_t kMaxFileBytes = 64u << 20;

// Filled by ReadWave; the fields can be relied on only once it has returned true, and Play divides
// by a frame size computed from them.
struct Pcm {
  int channels = 0;
  int rate = 0;
  int bits = 0;
  std::vector<std::uint8_t> data;  // interleaved frames
};

// Little-endian whatever the host: bytes 00 01 00 00 give 256. The top byte is widened first,
// since shifting it as an int could reach the sign bit.
std::uint32_t U32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// The samples of a RIFF WAVE file; false with the reason for anything else.
bool ReadWave(const std::string& path, Pcm& pcm, std::string& why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = std::string("it cannot be opened: ") + std::strerror(errno);
    return false;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // Checked before the buffer is allocated; a negative size means the position could not be read.
  if (size < 0 || static_cast<std::uint64_t>(size) > kMaxFileBytes) {
    why = "it is too large";
    return false;
  }
  std::vector<std::uint8_t> file(static_cast<std::size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(file.data()), size)) {
    why = "it cannot be read";
    return false;
  }
  if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
      std::memcmp(file.data() + 8, "WAVE", 4) != 0) {
    why = "it is no WAVE file";
    return false;
  }
  bool haveFormat = false, haveData = false;
  // Walks the chunks in any order and skips unknown ones; the condition ensures that the 8-byte
  // chunk header is inside the file.
  for (std::size_t at = 12; at + 8 <= file.size();) {
    const std::uint32_t length = U32(file.data() + at + 4);
    const std::uint8_t* body = file.data() + at + 8;
    const std::size_t room = file.size() - at - 8;
    if (std::memcmp(file.data() + at, "fmt ", 4) == 0 && length >= 16 && length <= room) {
      const int tag = U16(body);
      pcm.channels = U16(body + 2);
      pcm.rate = static_cast<int>(U32(body + 4));
      pcm.bits = U16(body + 14);
      // 0xFFFE is the extensible format, whose first 16 bytes are laid out like those of plain PCM
      // (1).
      if (tag != 1 && tag != 0xFFFE) {
        why = "its samples are not PCM";
        return false;
      }
      haveFormat = true;
    } else if (std::memcmp(file.data() + at, "data", 4) == 0) {
      // A data chunk cut short (a recording that was not finished) plays what is there.
      pcm.data.assign(body, body + std::min<std::size_t>(length, room));
      haveData = true;
    }
    // Ends the walk at a cut chunk, and also keeps the 32-bit sum below from wrapping.
    if (length > room) break;
    // Chunks are padded to even length: a length of 5 advances by 8 + 5 + 1 = 14.
    at += 8 + length + (length & 1);
  }
  if (!haveFormat || !haveData) {
    why = "its format or data is missing";
    return false;
  }
  if ((pcm.bits != 8 && pcm.bits != 16) || pcm.channels < 1 || pcm.channels > 2 ||
      pcm.rate < 1000 || pcm.rate > 192000) {
    why = "its format is not supported";
    return false;
  }
  return true;
}

class Player {
public:
  ~Player() { Stop(); }

  void Start(Pcm pcm, const std::string& name, bool wait) {
    // Must come before the lock, because Stop takes the same mutex. It also joins the old thread:
    // assigning to a std::thread that is still joinable would terminate the program.
    Stop();
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = false;
    thread_ = std::thread([this, pcm = std::move(pcm), name] { Play(pcm, name); });
    if (wait) thread_.join();
  }

  // Returns only when the playing thread has ended; harmless when nothing plays.
  void Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

  // The environment is read once, when the player is first used; SetSoundOutputKind can replace
  // the value later.
  SoundOutputKind kind = [] {
    const char* v = std::getenv("QZ_SOUND_OUTPUT");
    return v && std::strcmp(v, "log") == 0 ? SoundOutputKind::Logged : SoundOutputKind::Alsa;
  }();
  std::set<std::string> reported;  // files whose failure was logged

private:
  void Play(const Pcm& pcm, const std::string& name) {
    snd_pcm_t* handle = nullptr;
    // Not blocking on open: a device held by someone else must not stop the caller.
    int err = snd_pcm_open(&handle, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    // Back to blocking mode, so that each write waits for room in the device buffer and paces the
    // loop.
    if (err >= 0) err = snd_pcm_nonblock(handle, 0);
    if (err >= 0)
      err = snd_pcm_set_params(handle, pcm.bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE,
                               SND_PCM_ACCESS_RW_INTERLEAVED, static_cast<unsigned>(pcm.channels),
                               static_cast<unsigned>(pcm.rate), 1, 200000);
    if (err < 0) {
      if (!deviceReported_.exchange(true))
        LogLine("sound: no output device (%s); sounds are only logged", snd_strerror(err));
      if (handle) snd_pcm_close(handle);
      return;
    }
    const std::size_t frameBytes = static_cast<std::size_t>(pcm.channels * pcm.bits / 8);
    // An incomplete last frame is dropped: 10 bytes of 16-bit stereo (4 bytes a frame) give 2
    // frames.
    const std::size_t frames = pcm.data.size() / frameBytes;
    std::size_t done = 0;
    while (done < frames && !stop_) {
      // Small pieces let a stop take effect soon: 1024 frames last about 23 ms at 44,100 Hz.
      const snd_pcm_uframes_t n = std::min<std::size_t>(frames - done, 1024);
      snd_pcm_sframes_t w = snd_pcm_writei(handle, pcm.data.data() + done * frameBytes, n);
      // A successful recovery, for instance after an underrun, returns 0, so done stays put and
      // the same piece is written again.
      if (w < 0) w = snd_pcm_recover(handle, static_cast<int>(w), 1);
      if (w < 0) {
        LogLine("sound: playing \"%s\" failed: %s", name.c_str(),
                snd_strerror(static_cast<int>(w)));
        break;
      }
      done += static_cast<std::size_t>(w);
    }
    // Drop discards what is still buffered, while drain waits until it has been heard, so a
    // synchronous call returns after the end of the sound.
    if (stop_)
      snd_pcm_drop(handle);
    else
      snd_pcm_drain(handle);
    snd_pcm_close(handle);
  }

  std::mutex mutex_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> deviceReported_{false};
};

Player& ThePlayer() {
  static Player player;
  return player;
}

std::mutex& CallMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

void SetSoundOutputKind(SoundOutputKind kind) {
  std::lock_guard<std::mutex> lock(CallMutex());
  ThePlayer().kind = kind;
}

SoundOutputKind GetSoundOutputKind() {
  std::lock_guard<std::mutex> lock(CallMutex());
  return ThePlayer().kind;
}

bool PlaySoundFile(const std::string& nativePath, unsigned flags) {
  std::lock_guard<std::mutex> lock(CallMutex());
  Player& player = ThePlayer();
  Pcm pcm;
  std::string why;
  if (!ReadWave(nativePath, pcm, why)) {
    // insert reports true only for a new name, so a repeated failure stays quiet even if its
    // reason changes.
    if (player.reported.insert(nativePath).second)
      LogLine("sound: \"%s\" cannot be played: %s", nativePath.c_str(), why.c_str());
    return false;
  }
  LogLine("sound: playing \"%s\"", nativePath.c_str());
  // Returns before Start, so a sound that is already playing goes on.
  if (player.kind == SoundOutputKind::Logged) return true;
  player.Start(std::move(pcm), nativePath, (flags & SND_ASYNC) == 0);
  return true;
}

void StopSound() {
  std::lock_guard<std::mutex> lock(CallMutex());
  ThePlayer().Stop();
}

}  // namespace fw

// The test plug-in: the demonstration device's entry points over a known ramp.
#include "TestPlugin.h"

#include <atomic>
#include <chrono>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "PluginApi.h"

namespace {

// Upper bound for both per-channel arrays. drv_init clamps the channel count to it, so loops up to
// g_state.nChannels stay inside g_words and g_patterns.
constexpr int kMaxChannels = 2048;

std::mutex g_lock;  // configuration and state; drv_getdata takes it once per call
QzTestPluginConfig g_config;
QzTestPluginState g_state;
int g_words[kMaxChannels];
std::vector<uint32_t> g_patterns[kMaxChannels];
std::vector<int16_t> g_pending;  // words made but not handed out yet (splitWords)
// Index in g_pending of the next word to hand out. Once it reaches the size, the next split call
// makes fresh frames.
std::size_t g_pendingPos = 0;
std::atomic<bool> g_running{false};
std::chrono::steady_clock::time_point g_runStart;

// Takes no lock itself, since qz_testplugin_reset calls it with g_lock held and a std::mutex must
// not be locked twice by one thread.
void Defaults() {
  // Value initialisation zeroes the fields not set below, splitWords and oneValueStep: whole
  // frames and a constant single value.
  g_config = QzTestPluginConfig{};
  g_config.framesPerCall = 1000;
  g_config.totalFrames = -1;
  g_config.failAfterFrames = -1;
  g_config.failCode = -1;
  g_config.paced = 0;
  g_config.oneValue = 1234;
  std::memset(&g_state, 0, sizeof g_state);
  // Static storage starts at 0, but a channel must count at least one word, because MakeFrames
  // divides by the words per frame.
  for (int& w : g_words) w = 1;
  for (auto& p : g_patterns) p.clear();
  g_pending.clear();
  g_pendingPos = 0;
  g_running = false;
}

// g_init is defined after the globals above, so they are constructed before Defaults touches them
// when the library loads.
struct Init {
  Init() { Defaults(); }
} g_init;

}  // namespace

extern "C" {

// Leaves the configuration, word counts and patterns alone, so a test can set them before the card
// starts.
QZ_PLUGIN_EXPORT int drv_init(int nChannels, const ChanInfo* table, double interval,
                              const char* path) {
  std::lock_guard<std::mutex> lock(g_lock);
  ++g_state.initCalls;
  g_state.nChannels = nChannels < 0 ? 0 : (nChannels > kMaxChannels ? kMaxChannels : nChannels);
  g_state.interval = interval;
  std::memset(g_state.path, 0, sizeof g_state.path);
  // strncpy writes no terminator when the source fills the space; the cleared buffer and the spare
  // last byte keep the path terminated.
  if (path) std::strncpy(g_state.path, path, sizeof g_state.path - 1);
  for (int e = 0; e < 16; ++e) {
    g_state.sourceRows[e] = (table && e < g_state.nChannels) ? table[e].nSourceRow : 0;
    g_state.kinds[e] = (table && e < g_state.nChannels) ? table[e].nKind : 0;
  }
  // The ramp restarts at frame 0 here and not in drv_run, so a stop and a new run without drv_init
  // continue it.
  g_state.framesDelivered = 0;
  return 0;
}

QZ_PLUGIN_EXPORT int drv_run(void) {
  std::lock_guard<std::mutex> lock(g_lock);
  ++g_state.runCalls;
  g_runStart = std::chrono::steady_clock::now();
  g_running = true;
  return 0;
}

QZ_PLUGIN_EXPORT int drv_stop(void) {
  std::lock_guard<std::mutex> lock(g_lock);
  ++g_state.stopCalls;
  g_running = false;
  return 0;
}

#ifndef QZ_TESTPLUGIN_NO_GETDATA
static int MakeFrames(int16_t* buffer);

// The result counts words, not frames; 0 means nothing to deliver now, and a configured failure
// passes failCode through.
QZ_PLUGIN_EXPORT int drv_getdata(int16_t* buffer) {
  std::lock_guard<std::mutex> lock(g_lock);
  ++g_state.getdataCalls;
  if (!g_running || !buffer || g_state.nChannels == 0) return 0;
  if (g_config.splitWords <= 0) return MakeFrames(buffer);
  // Frames cut across calls: made whole, handed out in pieces.
  if (g_pendingPos >= g_pending.size()) {
    g_pending.resize(QZ_DRV_RAW_BUFFER_WORDS);
    const int n = MakeFrames(g_pending.data());
    // MakeFrames runs only after the pending words are used up, so an end or a failure is reported
    // after the last piece of data.
    if (n <= 0) {
      g_pending.clear();
      g_pendingPos = 0;
      return n;
    }
    g_pending.resize(static_cast<std::size_t>(n));
    g_pendingPos = 0;
  }
  // With two one-word channels, 5 frames a call and splitWords 3, the 10 words go out as 3, 3, 3
  // and 1; the second piece starts with channel 1 of frame 1.
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(g_config.splitWords),
                                              g_pending.size() - g_pendingPos);
  std::memcpy(buffer, g_pending.data() + g_pendingPos, n * sizeof(int16_t));
  g_pendingPos += n;
  return static_cast<int>(n);
}

// The caller must hold g_lock. The frame count is the smallest of the per-call limit, the pace,
// the frames left, the distance to the failure and the buffer space.
static int MakeFrames(int16_t* buffer) {
  const int64_t done = g_state.framesDelivered;
  // framesDelivered stops advancing at the failure point, so later calls return the same code
  // until the configuration or the counter changes.
  if (g_config.failAfterFrames >= 0 && done >= g_config.failAfterFrames) return g_config.failCode;
  int wordsPerFrame = 0;
  for (int e = 0; e < g_state.nChannels; ++e) wordsPerFrame += g_words[e];
  int64_t frames = g_config.framesPerCall;
  if (g_config.paced && g_state.interval > 0.0) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - g_runStart).count();
    // At an interval of 0.001 and 0.2505 s after drv_run, 250 frames are due; with 200 delivered,
    // at most 50 follow.
    const int64_t due = static_cast<int64_t>(seconds / g_state.interval);
    frames = due - done < frames ? due - done : frames;
  }
  if (g_config.totalFrames >= 0 && done + frames > g_config.totalFrames)
    frames = g_config.totalFrames - done;
  if (g_config.failAfterFrames >= 0 && done + frames > g_config.failAfterFrames)
    frames = g_config.failAfterFrames - done;
  // Rounds down to whole frames. The divisor is at least 1, since drv_getdata turns away zero
  // channels and each channel has one or two words.
  const int64_t room = QZ_DRV_RAW_BUFFER_WORDS / wordsPerFrame;
  if (frames > room) frames = room;
  if (frames <= 0) return 0;
  int16_t* out = buffer;
  // The common case, one ramp word a channel, in a loop the compiler can vectorise: the
  // benchmark of the recording path measures the recorder, not this plug-in.
  bool plain = true;
  for (int e = 0; e < g_state.nChannels && plain; ++e)
    plain = g_words[e] == 1 && g_patterns[e].empty();
  if (plain) {
    const int n = g_state.nChannels;
    for (int64_t f = done; f < done + frames; ++f, out += n) {
      // Cutting the frame number to 32 bits changes nothing, as the low 16 bits are kept: channel
      // 2 at frame 65,000 gives 67,000 - 65,536 = 1,464.
      const uint32_t base = static_cast<uint32_t>(f);
      for (int e = 0; e < n; ++e)
        out[e] = static_cast<int16_t>(
            static_cast<uint16_t>((static_cast<uint32_t>(e) * 1000u + base) & 0xFFFFu));
    }
    g_state.framesDelivered = done + frames;
    return static_cast<int>(out - buffer);
  }
  for (int64_t f = done; f < done + frames; ++f) {
    for (int e = 0; e < g_state.nChannels; ++e) {
      const std::vector<uint32_t>& pattern = g_patterns[e];
      if (!pattern.empty()) {
        // Indexed by the absolute frame, so a pattern runs on across calls: with 3 values, frame 7
        // takes values[1].
        const uint32_t v =
            pattern[static_cast<std::size_t>(f % static_cast<int64_t>(pattern.size()))];
        *out++ = static_cast<int16_t>(v & 0xFFFFu);
        if (g_words[e] == 2) *out++ = static_cast<int16_t>(v >> 16);
      } else if (g_words[e] == 2) {
        const uint32_t v = static_cast<uint32_t>(QzTestRamp32(e, f));
        *out++ = static_cast<int16_t>(v & 0xFFFFu);
        *out++ = static_cast<int16_t>(v >> 16);
      } else {
        *out++ = QzTestRamp16(e, f);
      }
    }
  }
  g_state.framesDelivered = done + frames;
  return static_cast<int>(out - buffer);
}
#endif

QZ_PLUGIN_EXPORT int drv_getonevalue(int channel, char* text) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_state.lastOneValueChannel = channel;
  // Counts before adding, so the first reading has no step. With oneValue 1234 and step 5, the
  // third reading of channel 2 gives 1234 + 2000 + 10 = 3244.
  const int32_t calls = g_state.oneValueCalls++;
  // The caller's buffer needs at least 13 bytes, terminator included.
  if (text) std::strcpy(text, "test plug-in");
  const int32_t step = g_config.oneValueStep;
  return g_config.oneValue + (step ? 1000 * channel + step * calls : 0);
}

QZ_PLUGIN_EXPORT void drv_analogout(int channel, double volts) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (channel >= 0 && channel < 4) g_state.analogOut[channel] = volts;
}

QZ_PLUGIN_EXPORT void qz_testplugin_configure(const QzTestPluginConfig* config) {
  std::lock_guard<std::mutex> lock(g_lock);
  // Replaces the whole structure, so callers fill every field: a totalFrames left at 0 would mean
  // no frames at all, not endless.
  if (config) g_config = *config;
}

QZ_PLUGIN_EXPORT void qz_testplugin_getstate(QzTestPluginState* state) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (state) *state = g_state;
}

QZ_PLUGIN_EXPORT void qz_testplugin_setwords(int channel, int words) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (channel >= 0 && channel < kMaxChannels) g_words[channel] = words == 2 ? 2 : 1;
}

QZ_PLUGIN_EXPORT void qz_testplugin_setpattern(int channel, const uint32_t* values, int count) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (channel < 0 || channel >= kMaxChannels) return;
  if (!values || count <= 0) {
    g_patterns[channel].clear();
    return;
  }
  if (count > QZ_TESTPLUGIN_MAX_PATTERN) count = QZ_TESTPLUGIN_MAX_PATTERN;
  g_patterns[channel].assign(values, values + count);
}

QZ_PLUGIN_EXPORT void qz_testplugin_reset(void) {
  std::lock_guard<std::mutex> lock(g_lock);
  Defaults();
}

}  // extern "C"

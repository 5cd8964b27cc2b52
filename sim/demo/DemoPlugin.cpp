// DEMO.so: the stand-in for the demonstration device's plug-in "DEMO.DLL". It replays the
// file "demo.bin" (DemoBin.h), frame after frame and looping after the last, as signed
// 16-bit words interleaved in the order of the ChanInfo table: acquisition channel e
// delivers file channel nSourceRow of its record (modulo the file's channels, so tables
// with more rows than the file still get a signal).
//
// Paced (the default): drv_getdata hands out the frames that the sample interval given to
// drv_init allows since drv_run, by the monotonic clock, at most what the raw buffer holds.
// With QZ_DEMO_UNPACED set (not "" or "0") every call hands out as many frames as the raw
// buffer holds. Every measurement starts at frame 0 of the file.
//
// A replay file that cannot be used makes drv_init return a negative code (DemoBin.h; -2
// when the file cannot be read, -1 for bad arguments) and every later drv_getdata return
// the same code, which ends the measurement; the reason goes to standard error once.
//
// The card calls drv_init, drv_run and drv_stop on its window thread and drv_getdata on
// the acquisition thread; one lock keeps them apart (one take per call).
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "DemoBin.h"
#include "PluginApi.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Replay {
  std::vector<unsigned char> file;  // the whole replay file
  QzDemoBin bin{};
  std::vector<std::uint32_t> source;  // file channel of every acquisition channel
  double interval = 0.0;
  bool paced = true;
  int failure = 0;  // negative: the code drv_getdata returns
  bool running = false;
  Clock::time_point start;
  std::int64_t delivered = 0;  // frames since drv_run
};

std::mutex g_lock;
Replay g_replay;

int Fail(int code, const std::string& why) {
  std::fprintf(stderr, "DEMO: %s\n", why.c_str());
  g_replay.failure = code;
  return code;
}

bool UnpacedByEnvironment() {
  const char* v = std::getenv(QZ_DEMO_UNPACED_ENV);
  return v && *v && std::strcmp(v, "0") != 0;
}

// Reads the whole file; false with the reason.
bool ReadFile(const char* path, std::vector<unsigned char>& out, std::string& why) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) {
    why = std::string(path) + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fclose(f);
    why = std::string(path) + ": not a plain file";
    return false;
  }
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > QZ_DEMO_MAX_BYTES) {
    std::fclose(f);
    why = std::string(path) + ": larger than a replay file may be";
    return false;
  }
  out.resize(static_cast<std::size_t>(st.st_size));
  const std::size_t got = out.empty() ? 0 : std::fread(out.data(), 1, out.size(), f);
  std::fclose(f);
  if (got != out.size()) {
    why = std::string(path) + ": cannot be read";
    return false;
  }
  return true;
}

}  // namespace

extern "C" {

QZ_PLUGIN_EXPORT int drv_init(int nChannels, const ChanInfo* table, double interval,
                              const char* path) {
  std::lock_guard<std::mutex> lock(g_lock);
  Replay& r = g_replay;
  r.running = false;
  r.delivered = 0;
  r.failure = 0;
  r.source.clear();
  r.paced = !UnpacedByEnvironment();
  if (nChannels <= 0 || nChannels > static_cast<int>(QZ_DEMO_MAX_CHANNELS) || !table)
    return Fail(-1, "drv_init: no channels or no channel table");
  if (r.paced && !(interval > 0.0 && std::isfinite(interval)))
    return Fail(-1, "drv_init: the sample interval must be above 0");
  if (!path || !*path) return Fail(-1, "drv_init: no replay file named");
  r.interval = interval;
  std::string why;
  if (!ReadFile(path, r.file, why)) {
    r.file.clear();
    return Fail(-2, "cannot read the replay file " + why);
  }
  const char* reason = "";
  const int parsed = QzDemoParse(r.file.data(), r.file.size(), &r.bin, &reason);
  if (parsed != 0) {
    r.file.clear();
    return Fail(parsed, std::string(path) + ": " + reason);
  }
  r.source.resize(static_cast<std::size_t>(nChannels));
  for (int e = 0; e < nChannels; ++e) {
    const int row = table[e].nSourceRow;
    if (row < 0) return Fail(-1, "drv_init: a channel has a negative source row");
    r.source[static_cast<std::size_t>(e)] = static_cast<std::uint32_t>(row) % r.bin.channels;
  }
  return 0;
}

QZ_PLUGIN_EXPORT int drv_run(void) {
  std::lock_guard<std::mutex> lock(g_lock);
  Replay& r = g_replay;
  if (r.failure < 0) return r.failure;
  if (r.source.empty()) return Fail(-1, "drv_run without drv_init");
  r.delivered = 0;
  r.start = Clock::now();
  r.running = true;
  return 0;
}

QZ_PLUGIN_EXPORT int drv_stop(void) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_replay.running = false;
  return 0;
}

QZ_PLUGIN_EXPORT int drv_getdata(int16_t* buffer) {
  std::lock_guard<std::mutex> lock(g_lock);
  Replay& r = g_replay;
  if (r.failure < 0) return r.failure;
  if (!r.running || !buffer || r.source.empty()) return 0;
  const std::int64_t n = static_cast<std::int64_t>(r.source.size());
  std::int64_t frames = QZ_DRV_RAW_BUFFER_WORDS / n;
  if (r.paced) {
    const double seconds = std::chrono::duration<double>(Clock::now() - r.start).count();
    const double due = std::floor(seconds / r.interval) - static_cast<double>(r.delivered);
    if (due < static_cast<double>(frames)) frames = due > 0.0 ? static_cast<std::int64_t>(due) : 0;
  }
  if (frames <= 0) return 0;
  const std::uint32_t fileFrames = r.bin.frames;
  std::uint32_t frame = static_cast<std::uint32_t>(r.delivered % fileFrames);
  int16_t* out = buffer;
  for (std::int64_t k = 0; k < frames; ++k) {
    for (std::uint32_t c : r.source) *out++ = QzDemoSample(&r.bin, frame, c);
    if (++frame == fileFrames) frame = 0;
  }
  r.delivered += frames;
  return static_cast<int>(out - buffer);
}

}  // extern "C"

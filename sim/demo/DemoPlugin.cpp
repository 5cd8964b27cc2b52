// DEMO.so: the stand-in for the demonstration device's plug-in "DEMO.DLL", on the stand-ins'
// device library (sim/device). It replays the file "demo.bin" (DemoBin.h), frame after
// frame and looping after the last, as signed 16-bit words interleaved in the order of the
// ChanInfo table: acquisition channel e delivers file channel nSourceRow of its record
// (modulo the file's channels, so tables with more rows than the file still get a signal).
//
// Paced (the default): drv_getdata hands out the frames that the sample interval given to
// drv_init allows since drv_run, by the monotonic clock, at most what the raw buffer holds.
// With QZ_DEMO_UNPACED set (not "" or "0"), or the knob "unpaced", every call hands out as
// many frames as the raw buffer holds. Every measurement starts at frame 0 of the file.
//
// A replay file that cannot be used makes drv_init return a negative code (DemoBin.h; -2
// when the file cannot be read, -1 for bad arguments) and every later drv_getdata return
// the same code, which ends the measurement; the reason goes to standard error once. The
// knobs of every stand-in apply (QZSIM_DEMO_OPTIONS, docs/sim.md).
#include <cerrno>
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
#include "SimDevice.h"

namespace {

struct Replay {
  std::vector<unsigned char> file;  // the whole replay file
  QzDemoBin bin{};
  std::vector<std::uint32_t> source;  // file channel of every acquisition channel
  double interval = 0.0;
};

qzsim::DeviceSim g_sim("DEMO");
Replay g_replay;

int Fail(int code, const std::string& why) { return g_sim.Fail(code, why); }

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
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  Replay& r = g_replay;
  r.source.clear();
  r.file.clear();
  if (!g_sim.Configure()) return g_sim.FailureCode();
  if (UnpacedByEnvironment()) g_sim.SetPaced(false);
  qzsim::LogRecord line("init");
  line.Num("channels", nChannels).Real("interval", interval).Text("path", path ? path : "");
  if (nChannels <= 0 || nChannels > static_cast<int>(QZ_DEMO_MAX_CHANNELS) || !table)
    return g_sim.FinishInit(Fail(-1, "drv_init: no channels or no channel table"), line);
  if (g_sim.Paced() && !(interval > 0.0 && std::isfinite(interval)))
    return g_sim.FinishInit(Fail(-1, "drv_init: the sample interval must be above 0"), line);
  if (!path || !*path) return g_sim.FinishInit(Fail(-1, "drv_init: no replay file named"), line);
  r.interval = interval;
  std::string why;
  if (!ReadFile(path, r.file, why)) {
    r.file.clear();
    return g_sim.FinishInit(Fail(-2, "cannot read the replay file " + why), line);
  }
  const char* reason = "";
  const int parsed = QzDemoParse(r.file.data(), r.file.size(), &r.bin, &reason);
  if (parsed != 0) {
    r.file.clear();
    return g_sim.FinishInit(Fail(parsed, std::string(path) + ": " + reason), line);
  }
  r.source.resize(static_cast<std::size_t>(nChannels));
  for (int e = 0; e < nChannels; ++e) {
    const int row = table[e].nSourceRow;
    if (row < 0) {
      r.source.clear();
      return g_sim.FinishInit(Fail(-1, "drv_init: a channel has a negative source row"), line);
    }
    r.source[static_cast<std::size_t>(e)] = static_cast<std::uint32_t>(row) % r.bin.channels;
  }
  return g_sim.FinishInit(0, line);
}

QZ_PLUGIN_EXPORT int drv_run(void) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  return g_sim.Run(g_replay.interval, !g_replay.source.empty());
}

QZ_PLUGIN_EXPORT int drv_stop(void) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.Stop();
  return 0;
}

QZ_PLUGIN_EXPORT int drv_getdata(int16_t* buffer) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  const Replay& r = g_replay;
  return g_sim.Deliver(buffer, static_cast<int>(r.source.size()),
                       [&r](std::int64_t frame, int16_t* out) {
                         const std::uint32_t f = static_cast<std::uint32_t>(frame % r.bin.frames);
                         for (std::uint32_t c : r.source) *out++ = QzDemoSample(&r.bin, f, c);
                       });
}

}  // extern "C"

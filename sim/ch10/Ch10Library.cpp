// ch10.so: the stand-in for the ZAVaVoz 4 API library "ZavaVoz4API.DLL", through which
// the data-file reader opens the recordings of the recorder's medium. It exports all 277
// entry points of Ch10Api.h: the ones the reader calls work on the recordings of the
// simulated medium (sim/device/SimRecording.h); every other one logs its call and answers
// 0.
//
// Knobs ($QZSIM_CH10_SCENARIO, $QZSIM_CH10_OPTIONS; read at DatInit and at every
// DatExportInfo), one a line:
//   annotation none        the recordings report no annotation
//   annotation FILE        every recording reports the bytes of FILE as its annotation
//                          (plain or packed, as the test wants it)
//   annotation-size N      DatCh10GetAnnotationDataSize reports N bytes (the data are the
//                          annotation cut or padded with blanks to N)
// The call log: $QZSIM_CH10_LOG, else $QZSIM_LOG_DIR/CH10.log.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "Ch10Api.h"
#include "PluginApi.h"
#include "SimDevice.h"
#include "SimRecording.h"

namespace {

struct Library {
  int interfaceType = 0;
  bool initialised = false;
  // The knobs.
  bool noAnnotation = false;
  bool annotationFromFile = false;
  std::string annotation;
  long long annotationSize = -1;
  // The current recording.
  bool current = false;
  std::string name;
  qzsim::Recording rec;
  struct Named {
    int module, channel;
    std::string path;
  };
  std::vector<Named> named;
};

Library g_lib;

bool Knob(const std::string& key, const std::vector<std::string>& args, bool& known,
          std::string& reason) {
  known = true;
  if (key == "annotation") {
    if (args.size() != 1) {
      reason = "annotation takes none or a file";
      return false;
    }
    if (args[0] == "none") {
      g_lib.noAnnotation = true;
      return true;
    }
    std::ifstream in(args[0], std::ios::binary);
    if (!in) {
      reason = "annotation: cannot read " + args[0];
      return false;
    }
    g_lib.annotation.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    g_lib.annotationFromFile = true;
    return true;
  }
  if (key == "annotation-size") {
    long long n = 0;
    if (args.size() != 1 || !qzsim::ParseInt(args[0], n) || n < 0 || n > (1LL << 30)) {
      reason = "annotation-size takes a number of bytes";
      return false;
    }
    g_lib.annotationSize = n;
    return true;
  }
  known = false;
  return false;
}

void ResetKnobs() {
  g_lib.noAnnotation = false;
  g_lib.annotationFromFile = false;
  g_lib.annotation.clear();
  g_lib.annotationSize = -1;
}

qzsim::DeviceSim g_sim("CH10", Knob);

struct Call {
  Call() : lock(g_sim.Lock()) { g_sim.EnsureConfigured(ResetKnobs); }
  std::lock_guard<std::mutex> lock;
};

void LogCall(const qzsim::LogRecord& record) { g_sim.Log(record); }

// The annotation of the current recording as the knobs make it.
std::string Annotation() {
  if (!g_lib.current || g_lib.noAnnotation) return {};
  std::string a = g_lib.annotationFromFile ? g_lib.annotation : g_lib.rec.annotation;
  if (g_lib.annotationSize >= 0) a.resize(static_cast<std::size_t>(g_lib.annotationSize), ' ');
  return a;
}

const qzsim::RecordingModule* Module(int module) {
  if (!g_lib.current || module < 0 || module >= static_cast<int>(g_lib.rec.modules.size()))
    return nullptr;
  return &g_lib.rec.modules[static_cast<std::size_t>(module)];
}

const qzsim::RecordingChannel* Channel(int module, int channel) {
  const qzsim::RecordingModule* m = Module(module);
  if (!m || channel < 0 || channel >= static_cast<int>(m->channels.size())) return nullptr;
  return &m->channels[static_cast<std::size_t>(channel)];
}

bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

extern "C" {

QZ_PLUGIN_EXPORT int DatSetInterfaceType(int type) {
  Call call;
  g_lib.interfaceType = type;
  LogCall(qzsim::LogRecord("DatSetInterfaceType").Num("type", type));
  return 0;
}

QZ_PLUGIN_EXPORT int DatInit(void) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.Configure(ResetKnobs);
  g_lib.initialised = true;
  LogCall(qzsim::LogRecord("DatInit").Num("interface", g_lib.interfaceType));
  return g_sim.Failed() ? -1 : 0;
}

QZ_PLUGIN_EXPORT int DatExportInfo(const char* recording) {
  // The knobs are read anew for every recording, so that one process can try them all.
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.Configure(ResetKnobs);
  g_lib.named.clear();
  g_lib.name = recording ? recording : "";
  std::string why;
  g_lib.current = qzsim::ReadRecording(g_lib.name, g_lib.rec, &why);
  qzsim::LogRecord line("DatExportInfo");
  line.Text("name", g_lib.name).Num("result", g_lib.current ? 0 : -1);
  if (!g_lib.current) line.Text("reason", why);
  LogCall(line);
  return g_lib.current ? 0 : -1;
}

QZ_PLUGIN_EXPORT int DatCh10GetAnnotationDataSize(void) {
  Call call;
  const int n = static_cast<int>(Annotation().size());
  LogCall(qzsim::LogRecord("DatCh10GetAnnotationDataSize").Num("result", n));
  return n;
}

QZ_PLUGIN_EXPORT int DatCh10GetAnnotationData(char* buffer) {
  Call call;
  const std::string a = Annotation();
  if (buffer) std::memcpy(buffer, a.data(), a.size());
  LogCall(
      qzsim::LogRecord("DatCh10GetAnnotationData").Num("bytes", static_cast<long long>(a.size())));
  return static_cast<int>(a.size());
}

QZ_PLUGIN_EXPORT int DatCh10GetModuleCount(void) {
  Call call;
  return g_lib.current ? static_cast<int>(g_lib.rec.modules.size()) : 0;
}

QZ_PLUGIN_EXPORT int DatCh10GetMaxChannels(int module) {
  Call call;
  const qzsim::RecordingModule* m = Module(module);
  return m ? static_cast<int>(m->channels.size()) : 0;
}

QZ_PLUGIN_EXPORT int DatCh10GetChannelActive(int module, int channel) {
  Call call;
  const qzsim::RecordingChannel* c = Channel(module, channel);
  return c && c->active ? 1 : 0;
}

QZ_PLUGIN_EXPORT int DatCh10GetDataWidth(int module) {
  Call call;
  const qzsim::RecordingModule* m = Module(module);
  return m ? m->width : 0;
}

QZ_PLUGIN_EXPORT int DatCh10GetModuleType(int module) {
  Call call;
  const qzsim::RecordingModule* m = Module(module);
  return m ? m->type : -1;
}

QZ_PLUGIN_EXPORT double DatCh10GetInpRange(int module, int channel) {
  Call call;
  const qzsim::RecordingChannel* c = Channel(module, channel);
  return c ? c->range : 0.0;
}

QZ_PLUGIN_EXPORT int DatCh10GetSampleRate(void) {
  Call call;
  return g_lib.current ? g_lib.rec.sampleRate : 0;
}

QZ_PLUGIN_EXPORT int DatExportSetChannel(int module, int channel, const char* path) {
  Call call;
  const qzsim::RecordingChannel* c = Channel(module, channel);
  const bool ok = c && c->active && path && *path;
  if (ok) g_lib.named.push_back({module, channel, path});
  LogCall(qzsim::LogRecord("DatExportSetChannel")
              .Num("module", module)
              .Num("channel", channel)
              .Num("result", ok ? 0 : -1));
  return ok ? 0 : -1;
}

QZ_PLUGIN_EXPORT int64_t DatExportConvertChannels(void) {
  Call call;
  const qzsim::Recording& r = g_lib.rec;
  const std::int64_t frames = g_lib.current ? r.Frames() : -1;
  const int active = r.ActiveChannels();
  std::int64_t result = frames;
  std::vector<std::string> written;
  for (const Library::Named& n : g_lib.named) {
    if (result < 0) break;
    const int k = r.ActiveIndex(n.module, n.channel);
    const int width = r.modules[static_cast<std::size_t>(n.module)].width;
    std::string data;
    data.reserve(static_cast<std::size_t>(frames * width));
    for (std::int64_t f = 0; f < frames; ++f) {
      const std::int32_t v = r.values[static_cast<std::size_t>(f * active + k)];
      if (width == 4) {
        data.append(reinterpret_cast<const char*>(&v), 4);
      } else {
        const std::int16_t s = static_cast<std::int16_t>(v);
        data.append(reinterpret_cast<const char*>(&s), 2);
      }
    }
    const int fd = ::open(n.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || !WriteAll(fd, data)) result = -1;
    if (fd >= 0) ::close(fd);
    written.push_back(n.path);
  }
  if (result < 0)
    for (const std::string& p : written) ::unlink(p.c_str());
  LogCall(qzsim::LogRecord("DatExportConvertChannels")
              .Num("channels", static_cast<long long>(g_lib.named.size()))
              .Num("result", result));
  return result;
}

QZ_PLUGIN_EXPORT int DatExportDone(void) {
  Call call;
  g_lib.named.clear();
  LogCall(qzsim::LogRecord("DatExportDone"));
  return 0;
}

// The entry points the reader binds and never calls.
#define QZ_CH10_SKIP(name, type)
#define QZ_CH10_SKIP_OTHER(name)
#define QZ_CH10_STUB(name)            \
  QZ_PLUGIN_EXPORT int name(void) {   \
    Call call;                        \
    LogCall(qzsim::LogRecord(#name)); \
    return 0;                         \
  }
QZ_CH10_ENTRY_POINTS(QZ_CH10_SKIP, QZ_CH10_STUB)

}  // extern "C"

// The entry points written out above have the types the reader calls them with.
#define QZ_CH10_CHECK(name, type) \
  static_assert(std::is_same_v<decltype(&name), type>, #name " has the type of its contract");
QZ_CH10_ENTRY_POINTS(QZ_CH10_CHECK, QZ_CH10_SKIP_OTHER)

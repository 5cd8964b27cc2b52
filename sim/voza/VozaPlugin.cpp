// VOZA.so: the stand-in for "VOZA.DLL", the plug-in of the ZAVaVoz 4 scan-module recorder,
// on the stand-ins' device library (sim/device). It exports all 32 entry points of
// VozaApi.h and logs every call with its arguments.
//
// The simulated recorder is described by the scenario file $QZSIM_VOZA_SCENARIO (and the
// words of $QZSIM_VOZA_OPTIONS), read anew at every drv_initDLL; one knob a line:
//   connect STATUS ...        drv_initDLL's status at the first, second, ... attempt of
//                             the process; the last one holds for every later attempt
//                             (default 1: connected; 0 no recorder; -1 unknown module)
//   panel-locked [0|1]        drv_initDLL reports the recorder's panel locked
//   recorder SERIAL MAJOR MINOR [TEXT ...]
//                             the recorder unit and its description text
//   module CODE SERIAL MAJOR MINOR [LP HP AC DC]
//                             one module found by the scan (the recorder's type code and
//                             the four capability bytes), in scan order
//   module-count N            drv_scanmodul returns N whatever it wrote (it never writes
//                             more than 64 records)
//   unterminated-serial       serial numbers and the description fill their whole field
//                             without a terminating zero
//   free-space BYTES          drv_GetRecState(1): the medium's free bytes (default 0: no
//                             medium)
// A scan without a connection (the last status 0 or -1) finds nothing.
//
// The attempts are counted for the process, not for the library: a retry unloads the
// plug-in and loads it afresh, and the count survives in the environment variable
// QZSIM_VOZA_ATTEMPTS. Loading and unloading are logged ("load", "unload") from the
// library's constructor and destructor functions to the log the environment names
// ($QZSIM_VOZA_LOG, else $QZSIM_LOG_DIR/VOZA.log), so that a test sees a reload as a new
// load. The library keeps no thread-local state and builds with -fno-gnu-unique, so that
// dlclose really unloads it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "SimDevice.h"
#include "VozaCalibration.h"
#include "VozaApi.h"

namespace {

constexpr const char* kAttemptsVariable = "QZSIM_VOZA_ATTEMPTS";

struct ScanModule {
  int code = 0;
  std::string serial;
  int major = 0, minor = 0;
  std::uint8_t caps[4] = {0, 0, 1, 1};  // low pass, high pass, AC, DC
};

struct Recorder {
  std::vector<int> statuses;
  bool panelLocked = false;
  std::string serial = "LMF-0001";
  int major = 1, minor = 0;
  std::string text = "ZAVaVoz4 simulated recorder";
  std::vector<ScanModule> modules;
  bool moduleCountSet = false;  // else the count of the modules given
  int moduleCount = 0;
  bool unterminated = false;
  long long freeSpace = 0;
  int status = 0;  // the status of the last drv_initDLL
};

Recorder g_recorder;

bool IntWord(const std::vector<std::string>& args, std::size_t i, long long lo, long long hi,
             int& out) {
  long long v = 0;
  if (i >= args.size() || !qzsim::ParseInt(args[i], v) || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

std::string JoinWords(const std::vector<std::string>& args, std::size_t from) {
  std::string text;
  for (std::size_t i = from; i < args.size(); ++i) text += (text.empty() ? "" : " ") + args[i];
  return text;
}

bool RecorderKnob(const std::string& key, const std::vector<std::string>& args, bool& known,
                  std::string& reason) {
  Recorder& r = g_recorder;
  known = true;
  if (key == "connect") {
    r.statuses.clear();
    for (std::size_t i = 0; i < args.size(); ++i) {
      int s = 0;
      if (!IntWord(args, i, INT32_MIN, INT32_MAX, s)) break;
      r.statuses.push_back(s);
    }
    if (r.statuses.empty() || r.statuses.size() != args.size()) {
      reason = "connect needs one or more whole numbers";
      return false;
    }
    return true;
  }
  if (key == "free-space") {
    char* end = nullptr;
    const long long v = args.size() == 1 ? std::strtoll(args[0].c_str(), &end, 10) : -1;
    if (args.size() != 1 || !end || *end != '\0' || v < 0) {
      reason = "free-space takes a number of bytes";
      return false;
    }
    r.freeSpace = v;
    return true;
  }
  if (key == "panel-locked") {
    int on = 1;
    if (args.size() > 1 || (args.size() == 1 && !IntWord(args, 0, 0, 1, on))) {
      reason = "panel-locked takes 0 or 1";
      return false;
    }
    r.panelLocked = on != 0;
    return true;
  }
  if (key == "recorder") {
    if (args.size() < 3 || !IntWord(args, 1, 0, 999, r.major) ||
        !IntWord(args, 2, 0, 99, r.minor)) {
      reason = "recorder needs SERIAL MAJOR MINOR [TEXT]";
      return false;
    }
    r.serial = args[0];
    r.text = JoinWords(args, 3);
    return true;
  }
  if (key == "module") {
    ScanModule m;
    if (args.size() != 4 && args.size() != 8) {
      reason = "module needs CODE SERIAL MAJOR MINOR [LP HP AC DC]";
      return false;
    }
    bool ok = IntWord(args, 0, INT32_MIN, INT32_MAX, m.code) && IntWord(args, 2, 0, 999, m.major) &&
              IntWord(args, 3, 0, 99, m.minor);
    for (std::size_t i = 0; ok && args.size() == 8 && i < 4; ++i) {
      int cap = 0;
      ok = IntWord(args, 4 + i, 0, 255, cap);
      m.caps[i] = static_cast<std::uint8_t>(cap);
    }
    if (!ok) {
      reason = "module needs CODE SERIAL MAJOR MINOR [LP HP AC DC] as numbers";
      return false;
    }
    m.serial = args[1];
    r.modules.push_back(m);
    return true;
  }
  if (key == "module-count") {
    if (args.size() != 1 || !IntWord(args, 0, INT32_MIN, INT32_MAX, r.moduleCount)) {
      reason = "module-count needs one whole number";
      return false;
    }
    r.moduleCountSet = true;
    return true;
  }
  if (key == "unterminated-serial") {
    if (!args.empty()) {
      reason = "unterminated-serial takes no value";
      return false;
    }
    r.unterminated = true;
    return true;
  }
  return vozasim::CalibrationKnob(key, args, known, reason);
}

void ResetRecorder() {
  const int status = g_recorder.status;
  vozasim::ResetCalibration();
  g_recorder = Recorder{};
  g_recorder.status = status;  // a new reading of the knobs keeps the connection
}

qzsim::DeviceSim g_sim("VOZA", RecorderKnob);

// A field of the recorder: the text, cut to the field; without terminating zero when the
// knob asks for it (the rest of the field is then filled with the text's last character).
void FillField(char* field, std::size_t size, const std::string& text) {
  std::memset(field, 0, size);
  if (g_recorder.unterminated) {
    const std::string fill = text.empty() ? std::string(1, 'X') : text;
    for (std::size_t i = 0; i < size; ++i) field[i] = fill[std::min(i, fill.size() - 1)];
    return;
  }
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// The attempt number of this drv_initDLL in the process (1, 2, ...).
int NextAttempt() {
  const char* v = std::getenv(kAttemptsVariable);
  const int attempt = (v ? std::atoi(v) : 0) + 1;
  setenv(kAttemptsVariable, std::to_string(attempt).c_str(), 1);
  return attempt;
}

// The load and unload lines: written without the device object, which is built after
// and destroyed before them.
void LogLifetime(const char* kind) {
  std::string path = qzsim::EnvText("QZSIM_VOZA_LOG");
  if (path.empty()) {
    const std::string dir = qzsim::EnvText("QZSIM_LOG_DIR");
    if (dir.empty()) return;
    path = dir + "/VOZA.log";
  }
  const std::string line =
      qzsim::LogRecord(kind).Num("pid", static_cast<long long>(::getpid())).Stamped(0) + "\n";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ssize_t ignored = ::write(fd, line.data(), line.size());
  (void)ignored;
  ::close(fd);
}

__attribute__((constructor)) void OnLoad() { LogLifetime("load"); }
__attribute__((destructor)) void OnUnload() { LogLifetime("unload"); }

// Every entry point begins so: the lock, the knobs read once.
struct Call {
  Call() : lock(g_sim.Lock()) { g_sim.EnsureConfigured(ResetRecorder); }
  std::lock_guard<std::mutex> lock;
};

void LogCall(qzsim::LogRecord record) { g_sim.Log(record); }

}  // namespace

extern "C" {

QZ_PLUGIN_EXPORT int drv_initDLL(int32_t* status, uint8_t* panelLocked) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.Configure(ResetRecorder);
  Recorder& r = g_recorder;
  const int attempt = NextAttempt();
  int s = 1;
  if (!r.statuses.empty())
    s = r.statuses[std::min<std::size_t>(static_cast<std::size_t>(attempt - 1),
                                         r.statuses.size() - 1)];
  if (g_sim.Failed()) s = QZ_VOZA_STATUS_NO_CONNECTION;  // knobs that cannot be read
  r.status = s;
  if (status) *status = s;
  if (panelLocked) *panelLocked = r.panelLocked ? 1 : 0;
  LogCall(qzsim::LogRecord("initDLL")
              .Num("attempt", attempt)
              .Num("status", s)
              .Bool("panel", r.panelLocked));
  return 0;
}

QZ_PLUGIN_EXPORT int drv_scanmodul(char* recorderText, VozaRecorderRecord* recorder,
                                   VozaScanRecord* modules, int ethernet) {
  Call call;
  Recorder& r = g_recorder;
  const bool connected =
      r.status != QZ_VOZA_STATUS_NO_CONNECTION && r.status != QZ_VOZA_STATUS_UNKNOWN_MODULE;
  if (recorderText) {
    if (connected)
      FillField(recorderText, QZ_VOZA_RECORDER_TEXT_BYTES, r.text);
    else
      std::memset(recorderText, 0, QZ_VOZA_RECORDER_TEXT_BYTES);
  }
  if (recorder) {
    std::memset(recorder, 0, sizeof *recorder);
    if (connected) {
      FillField(recorder->unit.szSerial, sizeof recorder->unit.szSerial, r.serial);
      recorder->unit.nFirmwareMajor = r.major;
      recorder->unit.nFirmwareMinor = r.minor;
    }
  }
  int written = 0;
  if (connected && modules) {
    for (const ScanModule& m : r.modules) {
      if (written == QZ_VOZA_MAX_SCAN_MODULES) break;
      VozaScanRecord& rec = modules[written++];
      std::memset(&rec, 0, sizeof rec);
      rec.nType = m.code;
      FillField(rec.szSerial, sizeof rec.szSerial, m.serial);
      rec.nFirmwareMajor = m.major;
      rec.nFirmwareMinor = m.minor;
      rec.bLowPass = m.caps[0];
      rec.bHighPass = m.caps[1];
      rec.bACCoupling = m.caps[2];
      rec.bDCCoupling = m.caps[3];
    }
  }
  const int count = !connected ? 0 : r.moduleCountSet ? r.moduleCount : written;
  LogCall(qzsim::LogRecord("scanmodul")
              .Bool("ethernet", ethernet != 0)
              .Num("written", written)
              .Num("count", count));
  return count;
}

QZ_PLUGIN_EXPORT int drv_init(int nChannels, const ChanInfo* table,
                              const VozaAmplifierRecord* amplifiers, double* interval,
                              int calibrate, int bits32, int restartMode, uint32_t window,
                              VozaOutputBlock output) {
  Call call;
  // Every record handed over, then the amplifier records of the channels that name one.
  const int n = table ? std::clamp(nChannels, 0, 2048) : 0;
  for (int i = 0; i < n; ++i) {
    const ChanInfo& r = table[i];
    LogCall(qzsim::LogRecord("initRecord")
                .Num("index", i)
                .Num("row", r.nSourceRow)
                .Num("kind", r.nKind)
                .Num("id", r.nCANId)
                .Num("start", r.nCANStartBit)
                .Num("length", r.nCANWordLength)
                .Num("format", r.nCANFormat)
                .Num("bytes", r.nCANDataBytes)
                .Num("base", r.nExtra[0])
                .Num("rep", r.nExtra[1]));
    const int row = r.nSourceRow;
    if (amplifiers && r.nKind == QZ_VOZA_KIND_AMPLIFIER && row >= 0 &&
        row < QZ_VOZA_AMPLIFIER_RECORDS) {
      const VozaAmplifierRecord& a = amplifiers[row];
      LogCall(qzsim::LogRecord("initAmplifier")
                  .Num("row", row)
                  .Num("module", a.nScanIndex)
                  .Num("channel", a.nChannel)
                  .Num("range", a.nRange)
                  .Num("divider", a.nDivider));
    }
  }
  qzsim::LogRecord line("init");
  line.Num("channels", nChannels)
      .Real("interval", interval ? *interval : 0.0)
      .Bool("calibrate", calibrate != 0)
      .Bool("bits32", bits32 != 0)
      .Num("restart", restartMode)
      .Hex("window", window)
      .Num("outputMode", output.nMode)
      .Num("outputChannels", output.nChannels);
  return g_sim.FinishInit(0, line);
}

QZ_PLUGIN_EXPORT int drv_initCAN(int scanIndex, int can4f, int rate1, int rate2, int rate3,
                                 int rate4, int rate5, int rate6, int term1, int term2, int term3,
                                 int term4, int term5, int term6) {
  Call call;
  const int rates[6] = {rate1, rate2, rate3, rate4, rate5, rate6};
  const int terms[6] = {term1, term2, term3, term4, term5, term6};
  qzsim::LogRecord line("initCAN");
  line.Num("module", scanIndex).Bool("can4f", can4f != 0);
  for (int p = 0; p < 6; ++p) line.Num("rate" + std::to_string(p + 1), rates[p]);
  for (int p = 0; p < 6; ++p) line.Bool("term" + std::to_string(p + 1), terms[p] != 0);
  LogCall(line);
  return 0;
}

QZ_PLUGIN_EXPORT int drv_initTRG(void) {
  Call call;
  LogCall(qzsim::LogRecord("initTRG"));
  return 0;
}

QZ_PLUGIN_EXPORT int64_t drv_FirstSampleTimeStamp(void) {
  Call call;
  LogCall(qzsim::LogRecord("firstSampleTimeStamp").Num("result", -1));
  return -1;
}

QZ_PLUGIN_EXPORT int drv_run(void) {
  Call call;
  LogCall(qzsim::LogRecord("run"));
  return 0;
}

QZ_PLUGIN_EXPORT int drv_stop(void) {
  Call call;
  LogCall(qzsim::LogRecord("stop"));
  return 0;
}

QZ_PLUGIN_EXPORT int drv_getdata(int16_t*) {
  Call call;
  LogCall(qzsim::LogRecord("getdata").Num("result", 0));
  return 0;
}

QZ_PLUGIN_EXPORT int drv_setipadr(int mode, int ip1, int ip2, int ip3, int ip4) {
  Call call;
  const std::string ip = std::to_string(ip1) + "." + std::to_string(ip2) + "." +
                         std::to_string(ip3) + "." + std::to_string(ip4);
  LogCall(qzsim::LogRecord("setipadr").Num("mode", mode).Text("ip", ip));
  return 0;
}

QZ_PLUGIN_EXPORT int drv_getipadr(int32_t* octets) {
  Call call;
  if (octets) std::memset(octets, 0, 4 * sizeof *octets);
  LogCall(qzsim::LogRecord("getipadr"));
  return 0;
}

QZ_PLUGIN_EXPORT int drv_getlog(CCANFrame*) {
  Call call;
  LogCall(qzsim::LogRecord("getlog").Num("result", 0));
  return 0;
}

QZ_PLUGIN_EXPORT int drv_writeLMFHeader(const char*, int length) {
  Call call;
  LogCall(qzsim::LogRecord("writeLMFHeader").Num("length", length));
  return 0;
}

QZ_PLUGIN_EXPORT int drv_StartLMFMeasurement(void) {
  Call call;
  LogCall(qzsim::LogRecord("startLMF"));
  return 0;
}

QZ_PLUGIN_EXPORT int drv_StopLMFMeasurement(void) {
  Call call;
  LogCall(qzsim::LogRecord("stopLMF"));
  return 0;
}

QZ_PLUGIN_EXPORT int drv_lockLmfPanel(int lock) {
  Call call;
  LogCall(qzsim::LogRecord("lockPanel").Num("lock", lock));
  return 0;
}

QZ_PLUGIN_EXPORT int drv_AutoZero(int scanIndex, int channel) {
  Call call;
  vozasim::StartAutoZero(scanIndex, channel);
  LogCall(qzsim::LogRecord("autoZero").Num("module", scanIndex).Num("channel", channel));
  return 0;
}

QZ_PLUGIN_EXPORT int drv_AutoZeroGetState(int scanIndex, int channel) {
  Call call;
  const int state = vozasim::AutoZeroState(scanIndex, channel);
  LogCall(qzsim::LogRecord("autoZeroState")
              .Num("module", scanIndex)
              .Num("channel", channel)
              .Num("result", state));
  return state;
}

QZ_PLUGIN_EXPORT int drv_getCANVOZA(VozaCanRecord*) {
  Call call;
  LogCall(qzsim::LogRecord("getCAN").Num("result", 0));
  return 0;
}

QZ_PLUGIN_EXPORT int drv_getFLEXRAYVOZA(VozaFlexRayRecord*) {
  Call call;
  LogCall(qzsim::LogRecord("getFlexRay").Num("result", 0));
  return 0;
}

QZ_PLUGIN_EXPORT int drv_SetOption(const char* text) {
  Call call;
  LogCall(qzsim::LogRecord("setOption").Text("text", text ? text : ""));
  return 0;
}

QZ_PLUGIN_EXPORT int64_t drv_GetRecState(int what) {
  Call call;
  const long long result = what == 1 ? g_recorder.freeSpace : 0;
  LogCall(qzsim::LogRecord("getRecState").Num("what", what).Num("result", result));
  return result;
}

QZ_PLUGIN_EXPORT int drv_SendCANmessage(int port, uint32_t id, int length, const uint8_t*) {
  Call call;
  LogCall(qzsim::LogRecord("sendCAN").Num("port", port).Hex("id", id).Num("length", length));
  return 0;
}

QZ_PLUGIN_EXPORT double drv_DatCANGetBusLoad(int scanIndex, int port) {
  Call call;
  LogCall(
      qzsim::LogRecord("busLoad").Num("module", scanIndex).Num("port", port).Real("result", 0.0));
  return 0.0;
}

QZ_PLUGIN_EXPORT int drv_SetRange(int module, int channel, double volts) {
  Call call;
  vozasim::SetRange(module, channel, volts);
  LogCall(qzsim::LogRecord("setRange")
              .Num("module", module)
              .Num("channel", channel)
              .Real("volts", volts));
  return 0;
}

QZ_PLUGIN_EXPORT double drv_GetRange(int module, int channel) {
  Call call;
  const double volts = vozasim::GetRange(module, channel);
  LogCall(qzsim::LogRecord("getRange")
              .Num("module", module)
              .Num("channel", channel)
              .Real("result", volts));
  return volts;
}

QZ_PLUGIN_EXPORT int drv_FullCal(int module, int channel) {
  Call call;
  LogCall(qzsim::LogRecord("fullCal").Num("module", module).Num("channel", channel));
  return 0;
}

QZ_PLUGIN_EXPORT int drv_GetOutBufferFree(int output, int16_t** buffer, int* valuesPerUnit) {
  Call call;
  if (buffer) *buffer = nullptr;
  if (valuesPerUnit) *valuesPerUnit = 0;
  LogCall(qzsim::LogRecord("outBufferFree").Num("output", output).Num("result", 0));
  return 0;
}

QZ_PLUGIN_EXPORT int drv_WriteOutBuffer(int output, int units) {
  Call call;
  LogCall(qzsim::LogRecord("writeOutBuffer").Num("output", output).Num("units", units));
  return 0;
}

QZ_PLUGIN_EXPORT int drv_EnumerateCH10FilesFromSMM(char* text) {
  Call call;
  if (text) text[0] = '\0';
  LogCall(qzsim::LogRecord("enumerateCH10").Num("result", 0));
  return 0;
}

QZ_PLUGIN_EXPORT int drv_PlayCH10FilesFromSMM(const char* name) {
  Call call;
  LogCall(qzsim::LogRecord("playCH10").Text("name", name ? name : "").Num("result", 0));
  return 0;
}

QZ_PLUGIN_EXPORT int drv_StopCH10FilesFromSMM(void) {
  Call call;
  LogCall(qzsim::LogRecord("stopCH10"));
  return 0;
}

}  // extern "C"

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
//   bus-count N               drv_getCANVOZA and drv_getFLEXRAYVOZA return N whatever
//                             they wrote (never more than QZ_VOZA_BUS_RECORDS records)
//   free-space BYTES          drv_GetRecState(1): the medium's free bytes (default 0: no
//                             medium)
//   stamp-start TICKS         the recorder's 100 ns clock at drv_run (default 10^9)
//   silent-after SECONDS      from that time after drv_run no frame and no bus record comes
//                             (drv_getdata returns 0: a data loss)
//   slot ID BASE REPETITION   a FlexRay slot (FlxBus.h's timing: 5 ms cycles, 64 of them)
//   payload ID BIT LENGTH intel|motorola SHAPE AMPLITUDE PERIOD_MS [OFFSET [PHASE_MS]]
//                             a signal in the payload of a slot
//   bus-load PERCENT          what drv_DatCANGetBusLoad answers (default 0)
//   video ROW [FRAMES_A_SECOND]
//                             a camera's frame clock is wired to the input of channel row
//                             ROW (default 25 frames a second; VozaFrames.h)
// and the common ones of the device library (init-result, fail-getdata, unpaced, signal).
// A scan without a connection (the last status 0 or -1) finds nothing.
//
// Frames (VozaFrames.h): after drv_run, by the clock at drv_init's interval, the words of
// the kind-1 records drv_init received. drv_FirstSampleTimeStamp is -1 until the first
// frame was handed out, then the clock's value at drv_run. CAN records are the messages of
// the simulated CAN bus ($QZSIM_CANBUS_SCENARIO, SimCanTraffic.h: every port), FlexRay
// records the scenario's slots, both stamped on the same clock; with sampled channels they
// come once the first frame was delivered, without any from drv_run on. Unpaced, the bus
// follows the frames handed out (a bus-only recorder: 100 ms a call). The "OUT6" outputs
// and the record of what they played: VozaOutputs.h.
//
// The medium (VozaMedium.h): a drv_StopLMFMeasurement after drv_StartLMFMeasurement leaves
// a recording of the programmed channels with the frames of the recorded time.
//
// Log only, answering 0 and doing nothing else: drv_initTRG, drv_setipadr, drv_getipadr
// (four zero octets), drv_getlog (no message), drv_lockLmfPanel, drv_SendCANmessage,
// drv_SetOption, drv_FullCal and drv_StopCH10FilesFromSMM.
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
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "FlxBus.h"
#include "SimCanBus.h"
#include "SimCanTraffic.h"
#include "SimDevice.h"
#include "VozaCalibration.h"
#include "VozaApi.h"
#include "VozaFrames.h"
#include "VozaMedium.h"
#include "VozaOutputs.h"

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
  bool busCountSet = false;  // else what the bus reads wrote
  int busCount = 0;
  bool unterminated = false;
  long long freeSpace = 0;
  long long stampStart = 1000000000;
  double silentAfter = -1.0;
  std::vector<qzsim::FlxSlot> slots;
  double busLoad = 0.0;
  int videoRow = -1;
  double videoRate = 25.0;
  int status = 0;  // the status of the last drv_initDLL
};

Recorder g_recorder;

// What drv_init programmed and what a measurement has handed out; kept when the knobs are
// read anew.
struct Record {
  int row = 0;
  int type = 0;  // the amplifier record's module type code
  int mode = 0;  // its input mode code
};

struct Measurement {
  std::vector<Record> records;
  int frameWords = 0;
  bool bits32 = false;
  double interval = 0.0;
  // Running state.
  bool running = false;
  std::uint64_t runNs = 0;
  long long busCalls = 0;
  std::int64_t canNow = -1;  // the time of the last drv_getCANVOZA
  bool canNowTaken = false;
  bool silentLogged = false;
  qzsim::CanTraffic can;
  std::int64_t canDone = -1;  // CAN ticks (10 us) generated up to
  std::vector<VozaCanRecord> canPending;
  std::int64_t flexRayDone = -1;  // microseconds generated up to
  std::vector<VozaFlexRayRecord> flexRayPending;
};

Measurement g_run;

// Words of a record in a frame.
int RecordWords(const Record& r, bool bits32) {
  if (qzsim::VozaIsAnh(r.type)) return 1;
  const int words = bits32 ? 2 : 1;
  return r.type == qzsim::kVozaTypeGim282 && r.mode == qzsim::kVozaModeAnalogRpm ? 2 * words
                                                                                 : words;
}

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
  if (key == "stamp-start") {
    long long v = 0;
    if (args.size() != 1 || !qzsim::ParseInt(args[0], v) || v < 0) {
      reason = "stamp-start takes a number of 100 ns ticks";
      return false;
    }
    r.stampStart = v;
    return true;
  }
  if (key == "silent-after" || key == "bus-load") {
    double v = 0;
    if (args.size() != 1 || !qzsim::ParseReal(args[0], v) || v < 0) {
      reason = key + " takes a number not below 0";
      return false;
    }
    (key == "silent-after" ? r.silentAfter : r.busLoad) = v;
    return true;
  }
  if (key == "video") {
    if (args.empty() || args.size() > 2 || !IntWord(args, 0, 0, INT32_MAX, r.videoRow) ||
        (args.size() == 2 && (!qzsim::ParseReal(args[1], r.videoRate) || !(r.videoRate > 0)))) {
      reason = "video needs ROW [FRAMES_A_SECOND above 0]";
      return false;
    }
    return true;
  }
  if (key == "slot") {
    long long id = 0, base = 0, rep = 0;
    if (args.size() != 3 || !qzsim::ParseInt(args[0], id) || id < 1 || id > 2047 ||
        !qzsim::ParseInt(args[1], base) || base < 0 || base > 63 ||
        !qzsim::ParseInt(args[2], rep) || rep < 1 || rep > 64) {
      reason = "slot needs ID (1..2047) BASE (0..63) REPETITION (1..64)";
      return false;
    }
    qzsim::FlxSlot slot;
    slot.id = static_cast<std::uint32_t>(id);
    slot.baseCycle = static_cast<int>(base);
    slot.repetition = static_cast<int>(rep);
    r.slots.push_back(slot);
    return true;
  }
  if (key == "payload") {
    qzsim::FlxPayloadSignal p;
    long long id = 0, bit = 0, length = 0, period = 0, phase = 0;
    const bool ok = args.size() >= 7 && args.size() <= 9 && qzsim::ParseInt(args[0], id) &&
                    qzsim::ParseInt(args[1], bit) && bit >= 0 && bit < 8 * qzsim::kFlxPayload &&
                    qzsim::ParseInt(args[2], length) && length >= 1 && length <= 32 &&
                    (args[3] == "intel" || args[3] == "motorola") &&
                    qzsim::ShapeFromName(args[4], p.signal.shape) &&
                    qzsim::ParseReal(args[5], p.signal.amplitude) &&
                    qzsim::ParseInt(args[6], period) && period >= 1 &&
                    (args.size() < 8 || qzsim::ParseReal(args[7], p.signal.offset)) &&
                    (args.size() < 9 || qzsim::ParseInt(args[8], phase));
    qzsim::FlxSlot* slot = nullptr;
    for (qzsim::FlxSlot& s : r.slots)
      if (ok && s.id == static_cast<std::uint32_t>(id)) slot = &s;
    if (!slot) {
      reason = ok ? "payload names a slot no slot line made"
                  : "payload needs ID BIT LENGTH intel|motorola SHAPE AMPLITUDE PERIOD_MS "
                    "[OFFSET [PHASE_MS]]";
      return false;
    }
    p.startBit = static_cast<int>(bit);
    p.length = static_cast<int>(length);
    p.motorola = args[3] == "motorola";
    p.signal.period = period;
    p.signal.phase = phase;
    slot->fields.push_back(p);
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
  if (key == "bus-count") {
    if (args.size() != 1 || !IntWord(args, 0, INT32_MIN, INT32_MAX, r.busCount)) {
      reason = "bus-count needs one whole number";
      return false;
    }
    r.busCountSet = true;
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

std::int64_t TicksOf(double seconds) {
  return static_cast<std::int64_t>(std::floor(seconds * 1e7));
}

// The words of one frame: the records in order (VozaFrames.h).
void FillFrame(std::int64_t frame, std::int16_t* out) {
  const bool bits32 = g_run.bits32;
  for (const Record& r : g_run.records) {
    const qzsim::Signal signal = r.row == g_recorder.videoRow
                                     ? qzsim::VozaVideoSignal(g_run.interval, g_recorder.videoRate)
                                     : g_sim.SignalOfRow(r.row, qzsim::DefaultAnalogSignal(r.row));
    auto counter = [&] {
      const std::uint32_t v = qzsim::VozaRpmWord(r.row, frame, bits32 ? 32 : 16);
      *out++ = static_cast<std::int16_t>(v & 0xFFFFu);
      if (bits32) *out++ = static_cast<std::int16_t>(v >> 16);
    };
    if (qzsim::VozaIsAnh(r.type)) {
      *out++ = qzsim::VozaAnh(signal, frame);
      continue;
    }
    if (r.mode == qzsim::kVozaModeRpm) {
      counter();
      continue;
    }
    // A channel under calibration measures the present value (VozaCalibration.h).
    const bool present = vozasim::PresentOn();
    if (bits32) {
      const std::uint32_t v = static_cast<std::uint32_t>(
          present ? vozasim::PresentRaw32(frame) : qzsim::VozaAnalog32(signal, frame));
      *out++ = static_cast<std::int16_t>(v & 0xFFFFu);
      *out++ = static_cast<std::int16_t>(v >> 16);
    } else {
      *out++ = present ? vozasim::PresentRaw16(frame) : qzsim::SignalRaw16(signal, frame);
    }
    if (r.type == qzsim::kVozaTypeGim282 && r.mode == qzsim::kVozaModeAnalogRpm) counter();
  }
}

// The time (100 ns ticks since drv_run) up to which the bus has sent; -1 while nothing may
// come yet (sampled channels before their first frame).
std::int64_t BusNow() {
  Measurement& m = g_run;
  if (!m.running) return -1;
  std::int64_t now = 0;
  if (m.frameWords > 0) {
    if (g_sim.Delivered() == 0) return -1;
    now = g_sim.Paced() ? static_cast<std::int64_t>((qzsim::MonotonicNs() - m.runNs) / 100)
                        : TicksOf(static_cast<double>(g_sim.Delivered()) * m.interval);
  } else {
    now = g_sim.Paced() ? static_cast<std::int64_t>((qzsim::MonotonicNs() - m.runNs) / 100)
                        : m.busCalls * 1000000;
  }
  if (g_recorder.silentAfter >= 0.0) now = std::min(now, TicksOf(g_recorder.silentAfter));
  return now;
}

void GenerateCan(std::int64_t now) {
  Measurement& m = g_run;
  const std::int64_t to = now / 100;  // 10 us ticks
  if (to <= m.canDone) return;
  m.can.Frames(m.canDone, to, [&](std::int64_t tick, const qzsim::CanSender& sender) {
    VozaCanRecord r;
    std::memset(&r, 0, sizeof r);
    r.nTime = g_recorder.stampStart + tick * 100;  // 10 us ticks
    r.nId = sender.extended ? (sender.id | 0x80000000u) : sender.id;
    m.can.Data(sender, tick, r.data);
    m.canPending.push_back(r);
  });
  m.canDone = to;
}

void GenerateFlexRay(std::int64_t now) {
  Measurement& m = g_run;
  const std::int64_t to = now / 10;  // microseconds
  if (to <= m.flexRayDone) return;
  struct Event {
    std::int64_t time;
    std::size_t slot;
    std::int64_t cycle;
  };
  std::vector<Event> fresh;
  const std::int64_t from = m.flexRayDone;
  for (std::size_t i = 0; i < g_recorder.slots.size(); ++i) {
    const qzsim::FlxSlot& s = g_recorder.slots[i];
    for (std::int64_t n = std::max<std::int64_t>(0, from / qzsim::kFlxCycleUs - 1);
         n * qzsim::kFlxCycleUs <= to; ++n) {
      const std::int64_t t = qzsim::FlxSlotTime(s, n);
      if (t > from && t <= to && qzsim::FlxSlotInCycle(s, qzsim::FlxCycleOf(n)))
        fresh.push_back({t, i, n});
    }
  }
  std::stable_sort(fresh.begin(), fresh.end(),
                   [](const Event& a, const Event& b) { return a.time < b.time; });
  for (const Event& e : fresh) {
    const qzsim::FlxSlot& s = g_recorder.slots[e.slot];
    VozaFlexRayRecord r;
    std::memset(&r, 0, sizeof r);
    r.nTime = g_recorder.stampStart + e.time * 10;
    r.nSlotHigh = static_cast<std::uint8_t>((s.id >> 8) & 7u);
    r.nSlotLow = static_cast<std::uint8_t>(s.id & 0xFFu);
    r.nCycle = static_cast<std::uint8_t>(qzsim::FlxCycleOf(e.cycle));
    qzsim::FlxFillPayload(s, e.time, r.data);
    m.flexRayPending.push_back(r);
  }
  m.flexRayDone = to;
}

// Hands out at most a buffer of pending records.
template <typename R>
int HandOut(std::vector<R>& pending, R* buffer) {
  const std::size_t n = std::min<std::size_t>(pending.size(), QZ_VOZA_BUS_RECORDS);
  if (buffer && n > 0) std::memcpy(buffer, pending.data(), n * sizeof(R));
  pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
  return g_recorder.busCountSet ? g_recorder.busCount : static_cast<int>(n);
}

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
  std::vector<Record> records;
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
      records.push_back({row, a.nModuleType, a.nInputMode});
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
  const int result = g_sim.FinishInit(0, line);
  if (result == 0) {
    g_run.records = std::move(records);
    g_run.bits32 = bits32 != 0;
    g_run.interval = interval ? *interval : 0.0;
    g_run.frameWords = 0;
    for (const Record& r : g_run.records) g_run.frameWords += RecordWords(r, g_run.bits32);
    vozasim::ProgramMedium(n, table, amplifiers, g_run.interval, g_run.bits32);
    vozasim::ProgramOutputs(output, n, table, amplifiers);
  }
  return result;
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
  const std::int64_t result =
      g_run.running && g_run.frameWords > 0 && g_sim.Delivered() > 0 ? g_recorder.stampStart : -1;
  LogCall(qzsim::LogRecord("firstSampleTimeStamp").Num("result", result));
  return result;
}

QZ_PLUGIN_EXPORT int drv_run(void) {
  Call call;
  Measurement& m = g_run;
  m.canPending.clear();
  m.flexRayPending.clear();
  m.canDone = m.flexRayDone = -1;
  m.busCalls = 0;
  m.canNowTaken = false;
  m.silentLogged = false;
  m.can = qzsim::CanTraffic();
  const std::string path = qzsim::CanBusScenario::PathFromEnvironment();
  if (!path.empty()) {
    qzsim::CanBusScenario bus;
    std::string reason;
    if (bus.Load(path, reason)) {
      std::vector<int> ports;
      for (std::size_t p = 0; p < bus.ports.size(); ++p) ports.push_back(static_cast<int>(p));
      m.can.Build(bus, ports);
    } else {
      LogCall(qzsim::LogRecord("error").Text("reason", reason));
    }
  }
  m.runNs = qzsim::MonotonicNs();
  m.running = true;
  vozasim::StartOutputs(m.interval);
  const int result = g_sim.Run(m.interval, m.interval > 0.0);
  LogCall(qzsim::LogRecord("layout")
              .Num("words", m.frameWords)
              .Num("senders", static_cast<long long>(m.can.Senders().size()))
              .Num("slots", static_cast<long long>(g_recorder.slots.size()))
              .Num("result", result));
  return result;
}

QZ_PLUGIN_EXPORT int drv_stop(void) {
  Call call;
  g_run.running = false;
  vozasim::StopOutputs(g_sim.Delivered(), [](int row, std::int64_t frame) {
    return qzsim::SignalRaw16(g_sim.SignalOfRow(row, qzsim::DefaultAnalogSignal(row)), frame);
  });
  g_sim.Stop();
  return 0;
}

QZ_PLUGIN_EXPORT int drv_getdata(int16_t* buffer) {
  Call call;
  Measurement& m = g_run;
  if (g_sim.Failed()) return g_sim.FailureCode();
  if (!m.running) return 0;
  const double silent = g_recorder.silentAfter;
  if (silent >= 0.0 && static_cast<double>(qzsim::MonotonicNs() - m.runNs) * 1e-9 >= silent) {
    if (!m.silentLogged) LogCall(qzsim::LogRecord("silent").Num("frames", g_sim.Delivered()));
    m.silentLogged = true;
    return 0;
  }
  return g_sim.Deliver(buffer, m.frameWords, FillFrame);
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

QZ_PLUGIN_EXPORT int drv_writeLMFHeader(const char* header, int length) {
  Call call;
  vozasim::SetMediumAnnotation(header, length);
  LogCall(qzsim::LogRecord("writeLMFHeader").Num("length", length));
  return 0;
}

QZ_PLUGIN_EXPORT int drv_StartLMFMeasurement(void) {
  Call call;
  vozasim::StartMedium();
  LogCall(qzsim::LogRecord("startLMF"));
  return 0;
}

QZ_PLUGIN_EXPORT int drv_StopLMFMeasurement(void) {
  Call call;
  LogCall(qzsim::LogRecord("stopLMF"));
  std::vector<int> scanned;
  for (const ScanModule& m : g_recorder.modules) scanned.push_back(m.code);
  const vozasim::MediumResult r = vozasim::StopMedium(scanned, g_run.frameWords, FillFrame);
  if (r.written)
    LogCall(qzsim::LogRecord("recording")
                .Text("file", r.path)
                .Num("frames", r.frames)
                .Num("channels", r.channels));
  else
    LogCall(qzsim::LogRecord("recording").Text("reason", r.reason));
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

QZ_PLUGIN_EXPORT int drv_getCANVOZA(VozaCanRecord* buffer) {
  Call call;
  ++g_run.busCalls;
  const std::int64_t now = BusNow();
  // The FlexRay records of the same poll reach no further than the CAN records.
  g_run.canNow = now;
  g_run.canNowTaken = true;
  if (now < 0) return 0;
  GenerateCan(now);
  return HandOut(g_run.canPending, buffer);
}

QZ_PLUGIN_EXPORT int drv_getFLEXRAYVOZA(VozaFlexRayRecord* buffer) {
  Call call;
  const std::int64_t now = g_run.canNowTaken ? g_run.canNow : BusNow();
  g_run.canNowTaken = false;
  if (now < 0) return 0;
  GenerateFlexRay(now);
  return HandOut(g_run.flexRayPending, buffer);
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
  const double load = g_recorder.busLoad;
  LogCall(
      qzsim::LogRecord("busLoad").Num("module", scanIndex).Num("port", port).Real("result", load));
  return load;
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
  int perUnit = 0;
  const int units = vozasim::OutBufferFree(output, buffer, &perUnit);
  if (valuesPerUnit) *valuesPerUnit = perUnit;
  // A buffer without room is asked for at every poll: only the answers with room are told.
  if (units != 0)
    LogCall(qzsim::LogRecord("outBufferFree")
                .Num("output", output)
                .Num("perUnit", perUnit)
                .Num("result", units));
  return units;
}

QZ_PLUGIN_EXPORT int drv_WriteOutBuffer(int output, int units) {
  Call call;
  const int result = vozasim::WriteOutBuffer(output, units);
  LogCall(qzsim::LogRecord("writeOutBuffer")
              .Num("output", output)
              .Num("units", units)
              .Num("result", result));
  return result;
}

QZ_PLUGIN_EXPORT int drv_EnumerateCH10FilesFromSMM(char* text) {
  Call call;
  const int count = vozasim::ListMediumRecordings(text);
  LogCall(qzsim::LogRecord("enumerateCH10").Num("result", count));
  return count;
}

QZ_PLUGIN_EXPORT int drv_PlayCH10FilesFromSMM(const char* name) {
  Call call;
  const bool known = name && vozasim::IsMediumRecording(name);
  LogCall(qzsim::LogRecord("playCH10").Text("name", name ? name : "").Num("result", known));
  return known ? 1 : 0;
}

QZ_PLUGIN_EXPORT int drv_StopCH10FilesFromSMM(void) {
  Call call;
  LogCall(qzsim::LogRecord("stopCH10"));
  return 0;
}

}  // extern "C"

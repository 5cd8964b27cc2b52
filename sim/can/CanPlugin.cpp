// CANVector.so and CANKVASER.so: the stand-ins for the CAN interface plug-ins
// "CANVector.DLL" (card type 11) and "CANKVASER.DLL" (card type 12), built from this one
// source (QZ_CAN_FAMILY names the maker) on the stand-ins' device library. Both sit on the
// simulated CAN bus of sim/device (SimCanBus.h, $QZSIM_CANBUS_SCENARIO): their ports are the
// bus's ports that begin with the maker's prefix ("Vector:" or "Kvaser:"), in order, and
// they hear what the bus's modules and free messages send there (SimCanTraffic.h).
//
// The ten entry points, in the card's bind order: drv_setBitrate, drv_init, drv_run,
// drv_stop, drv_getdata, drv_GetCanPorts, drv_startlog, drv_getlog, drv_stoplog,
// drv_sendcan. Build variants in the faults folder lack drv_getlog (CANVector.so) or
// drv_sendcan (CANKVASER.so).
//
// Measurement: drv_init takes the records (one per acquisition channel); from drv_run the
// bus sends in real time (paced) or as fast as it is read (knob "unpaced"), and every
// reception of the trigger identifier makes one frame of every record's newest value (one
// word for up to 16 bits, two for more, low word first). Records whose message has not
// come yet give 0. A trigger identifier nothing sends gives no frames.
//
// Log: drv_startlog starts the bus's traffic from now, drv_getlog hands out what came since
// (at most QZ_DRV_LOG_BUFFER_FRAMES a call, in time order, stamped in 10 us), drv_stoplog
// ends it. drv_sendcan sends on a port (1 or 2): the frame comes back in the log on that
// port, and the bus's trigger module (scenario item "trigger") hears it when the port runs
// at its bit rate (drv_setBitrate): 'i' on identifier 0x10 is answered with 'a' and its
// identifier, 'n' and 'b' set its identifier and bit rate in the scenario file.
//
// Knobs besides the common ones (QZSIM_CANVECTOR_OPTIONS, QZSIM_CANKVASER_OPTIONS,
// docs/sim.md):
//   ports N         report N names (0 to 3): the scenario's, then made-up ones
//   port-count N    return N whatever was written (a plug-in that miscounts)
//   fail-polls N    after N polls every drv_getdata returns -1
//   stamp-start N   the log's first stamp (10 us units), e.g. near the 32-bit wrap
//
// The call log: bitrate, init (the arguments and every record), run, stop, ports, startlog,
// getlog (the first one after a start only), stoplog (frames handed out), sendcan,
// trigger-module.
#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "PluginApi.h"
#include "SimCanBus.h"
#include "SimCanTraffic.h"
#include "SimDevice.h"

#if !defined(QZ_CAN_FAMILY_VECTOR) && !defined(QZ_CAN_FAMILY_KVASER)
#error "QZ_CAN_FAMILY_VECTOR or QZ_CAN_FAMILY_KVASER"
#endif

namespace {

#ifdef QZ_CAN_FAMILY_VECTOR
const char* const kName = "CANVECTOR";
const char* const kPrefix = "Vector:";
const char* const kMadeUp = "Vector:Sim Channel ";
#else
const char* const kName = "CANKVASER";
const char* const kPrefix = "Kvaser:";
const char* const kMadeUp = "Kvaser:Sim Channel ";
#endif

// The trigger module's fixed programming identifier.
constexpr std::uint32_t kTriggerModuleId = 0x10;
// What the log keeps when nobody reads it (the oldest frames go first).
constexpr std::size_t kMaxPendingFrames = 1u << 20;

struct Family {
  long long ports = -1;      // names reported; -1: the scenario's
  long long portCount = -1;  // the count returned; -1: the names written
  long long failPolls = -1;  // polls before drv_getdata fails
  long long stampStart = 0;
  double interval = 0.0;
  bool logReadLogged = false;
  // The measurement.
  std::vector<ChanInfo> records;
  int triggerId = -1;
  int wordsPerFrame = 0;
  std::int64_t triggerPeriod = 0;  // ticks; 0: nothing sends the trigger identifier
  long long polls = 0;
  // The bus.
  std::string scenarioPath;
  qzsim::CanBusScenario bus;
  std::vector<int> busPorts;  // the scenario's port index of the plug-in's port 1, 2
  qzsim::CanTraffic traffic;
  int bitrates[2] = {0, 0};
  // The log.
  bool logging = false;
  std::uint64_t logStartNs = 0;
  std::int64_t logTick = -1;  // the traffic is in the queue up to this tick
  std::deque<CCANFrame> pending;
  long long logDelivered = 0;
  long long logLost = 0;
};

Family g_family;

qzsim::DeviceSim g_sim(kName, [](const std::string& key, const std::vector<std::string>& args,
                                 bool& known, std::string& reason) {
  long long n = 0;
  if (key == "ports" || key == "port-count") {
    if (args.size() != 1 || !qzsim::ParseInt(args[0], n) || n < 0 || n > 3) {
      reason = key + " needs a count of 0 to 3";
      return false;
    }
    (key == "ports" ? g_family.ports : g_family.portCount) = n;
    return true;
  }
  if (key == "fail-polls" || key == "stamp-start") {
    const long long hi = key == "fail-polls" ? INT32_MAX : 0xFFFFFFFFll;
    if (args.size() != 1 || !qzsim::ParseInt(args[0], n) || n < 0 || n > hi) {
      reason = key + " needs a whole number of 0 to " + std::to_string(hi);
      return false;
    }
    (key == "fail-polls" ? g_family.failPolls : g_family.stampStart) = n;
    return true;
  }
  known = false;
  return false;
});

// The knobs return to their defaults; what the bus is and what was set stays.
void ResetFamily() {
  g_family.ports = g_family.portCount = g_family.failPolls = -1;
  g_family.stampStart = 0;
}

// Reads the bus anew: its ports with the maker's prefix and what is sent on them. A
// scenario that cannot be read is no bus (the reason in the log).
void LoadBus() {
  Family& f = g_family;
  f.scenarioPath = qzsim::CanBusScenario::PathFromEnvironment();
  f.bus = qzsim::CanBusScenario();
  std::string reason;
  if (!f.scenarioPath.empty() && !f.bus.Load(f.scenarioPath, reason))
    g_sim.Log(qzsim::LogRecord("error").Num("code", -1).Text("reason", reason));
  f.busPorts.clear();
  for (std::size_t i = 0; i < f.bus.ports.size() && f.busPorts.size() < 2; ++i)
    if (f.bus.ports[i].compare(0, std::strlen(kPrefix), kPrefix) == 0)
      f.busPorts.push_back(static_cast<int>(i));
  f.traffic.Build(f.bus, f.busPorts);
}

std::int64_t LogNow() {
  return static_cast<std::int64_t>((qzsim::MonotonicNs() - g_family.logStartNs) / 10000u);
}

void Queue(std::int64_t tick, std::uint32_t id, bool extended, int length,
           const std::uint8_t* data) {
  Family& f = g_family;
  if (f.pending.size() >= kMaxPendingFrames) {
    f.pending.pop_front();
    ++f.logLost;
  }
  CCANFrame frame{};
  frame.nId = qzsim::CanIdValue(id) | (extended ? 0x80000000u : 0u);
  frame.nLength = static_cast<std::uint32_t>(std::max(0, std::min(length, 8)));
  frame.nTime = static_cast<std::uint32_t>(static_cast<std::uint64_t>(f.stampStart + tick));
  if (data) std::memcpy(frame.data, data, frame.nLength);
  f.pending.push_back(frame);
}

// The traffic up to now joins the log's queue.
void AdvanceLog() {
  Family& f = g_family;
  if (!f.logging) return;
  const std::int64_t now = LogNow();
  f.traffic.Frames(f.logTick, now, [&](std::int64_t tick, const qzsim::CanSender& s) {
    std::uint8_t data[8];
    f.traffic.Data(s, tick, data);
    Queue(tick, s.id, s.extended, s.length, data);
  });
  if (now > f.logTick) f.logTick = now;
}

// The trigger module hears a frame sent on a port.
void TriggerModuleHears(int port, std::uint32_t id, int length, const std::uint8_t* data) {
  Family& f = g_family;
  const qzsim::CanBusTrigger& t = f.bus.trigger;
  if (!t.present || qzsim::CanIdValue(id) != kTriggerModuleId || length < 1 || !data) return;
  if (port < 1 || port > static_cast<int>(f.busPorts.size()) ||
      f.busPorts[static_cast<std::size_t>(port - 1)] != t.port || f.bitrates[port - 1] != t.bitrate)
    return;
  const int word = length >= 4 ? data[2] | data[3] << 8 : -1;
  qzsim::LogRecord line("trigger-module");
  line.Num("port", port).Text("command", std::string(1, static_cast<char>(data[0])));
  if (data[0] == 'i') {
    const std::uint8_t reply[4] = {'a', 0, static_cast<std::uint8_t>(t.id & 0xFF),
                                   static_cast<std::uint8_t>(t.id >> 8)};
    if (f.logging) Queue(f.logTick, kTriggerModuleId, false, 4, reply);
    line.Num("id", t.id);
  } else if ((data[0] == 'n' || data[0] == 'b') && word >= 0) {
    // Written into the scenario file as it is now (the module server may have written it).
    qzsim::CanBusScenario now;
    std::string reason;
    if (f.scenarioPath.empty() || !now.Load(f.scenarioPath, reason)) {
      g_sim.Log(line.Text("error", reason.empty() ? "no scenario" : reason));
      return;
    }
    if (data[0] == 'n')
      now.trigger.id = word;
    else
      now.trigger.bitrate = word * 1000;
    if (!now.Save(f.scenarioPath, reason)) line.Text("error", reason);
    f.bus.trigger = now.trigger;
    line.Num("id", now.trigger.id).Num("bitrate", now.trigger.bitrate);
  } else {
    return;
  }
  g_sim.Log(line);
}

// One frame: every record's newest value at the frame's tick.
void FillFrame(std::int64_t frame, std::int16_t* words) {
  const Family& f = g_family;
  const std::int64_t tick = frame * f.triggerPeriod;
  for (const ChanInfo& c : f.records) {
    std::int64_t value = 0, at = 0;
    if (const qzsim::CanSender* s =
            f.traffic.Latest(static_cast<std::uint32_t>(c.nCANId), tick, at)) {
      std::uint8_t data[8];
      f.traffic.Data(*s, at, data);
      value =
          qzsim::CanSignalValue(data, s->length, c.nCANStartBit, c.nCANWordLength, c.nCANFormat);
    }
    const std::uint32_t v = static_cast<std::uint32_t>(static_cast<std::uint64_t>(value));
    *words++ = static_cast<std::int16_t>(v & 0xFFFF);
    if (c.nCANWordLength > 16) *words++ = static_cast<std::int16_t>(v >> 16);
  }
}

std::string RecordText(const ChanInfo& c) {
  return std::to_string(c.nSourceRow) + "," + std::to_string(c.nKind) + "," +
         std::to_string(c.nCANId) + "," + std::to_string(c.nCANStartBit) + "," +
         std::to_string(c.nCANWordLength) + "," + std::to_string(c.nCANFormat) + "," +
         std::to_string(c.nCANDataBytes) + "," + std::to_string(c.nCAN11Bit) + "," +
         std::to_string(c.nExtra[0]) + "," + std::to_string(c.nExtra[1]) + "," +
         std::to_string(c.nExtra[2]);
}

}  // namespace

extern "C" {

QZ_PLUGIN_EXPORT int drv_setBitrate(int bitrate1, int bitrate2) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.EnsureConfigured(ResetFamily);
  g_family.bitrates[0] = bitrate1;
  g_family.bitrates[1] = bitrate2;
  g_sim.Log(qzsim::LogRecord("bitrate").Num("port1", bitrate1).Num("port2", bitrate2));
  return 1;
}

QZ_PLUGIN_EXPORT int drv_init(int nChannels, const ChanInfo* table, double interval, int triggerId,
                              int videoCtrlId, int videoDivider, int videoPort) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.Configure(ResetFamily);
  Family& f = g_family;
  f.interval = interval;
  f.triggerId = triggerId;
  f.records.clear();
  f.wordsPerFrame = 0;
  qzsim::LogRecord line("init");
  line.Num("channels", nChannels)
      .Real("interval", interval)
      .Num("trigger", triggerId)
      .Num("videoCtrl", videoCtrlId)
      .Num("videoDivider", videoDivider)
      .Num("videoPort", videoPort);
  for (int e = 0; table && e < nChannels && e < 4096; ++e) {
    const ChanInfo& c = table[e];
    line.Text("rec" + std::to_string(e), RecordText(c));
    f.records.push_back(c);
    f.wordsPerFrame += c.nCANWordLength > 16 ? 2 : 1;
  }
  LoadBus();
  return g_sim.FinishInit(0, line);
}

QZ_PLUGIN_EXPORT int drv_run(void) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.EnsureConfigured(ResetFamily);
  Family& f = g_family;
  f.polls = 0;
  f.triggerPeriod = f.traffic.PeriodOf(static_cast<std::uint32_t>(f.triggerId));
  // The frames come at the trigger's period, whatever interval the card assumed.
  const double period = static_cast<double>(f.triggerPeriod) / (1000.0 * qzsim::kCanTicksPerMs);
  return g_sim.Run(f.triggerPeriod > 0 ? period : f.interval);
}

QZ_PLUGIN_EXPORT int drv_stop(void) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.Stop();
  return 0;
}

QZ_PLUGIN_EXPORT int drv_getdata(int16_t* buffer) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  Family& f = g_family;
  if (g_sim.Failed()) return g_sim.FailureCode();
  if (f.failPolls >= 0 && f.polls++ >= f.failPolls)
    return g_sim.Fail(-1, "fail-polls: " + std::to_string(f.failPolls) + " polls");
  if (f.triggerPeriod <= 0 || f.wordsPerFrame <= 0) return 0;
  return g_sim.Deliver(buffer, f.wordsPerFrame, FillFrame);
}

QZ_PLUGIN_EXPORT int drv_GetCanPorts(char* buffer) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.Configure(ResetFamily);
  std::vector<std::string> names;
  const std::string path = qzsim::CanBusScenario::PathFromEnvironment();
  std::string reason;
  qzsim::CanBusScenario bus;
  if (!path.empty() && !bus.Load(path, reason)) g_sim.Fail(-1, reason);
  names = bus.PortsWithPrefix(kPrefix);
  if (g_family.ports >= 0) {
    names.resize(static_cast<std::size_t>(g_family.ports));
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i].empty()) names[i] = kMadeUp + std::to_string(i + 1);
  }
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) text += (i ? "\t" : "") + names[i];
  const int count = g_family.portCount >= 0 ? static_cast<int>(g_family.portCount)
                                            : static_cast<int>(names.size());
  if (buffer) {
    const std::size_t n = std::min<std::size_t>(text.size(), 256);
    std::memcpy(buffer, text.data(), n);
    if (n < 256) buffer[n] = '\0';
  }
  g_sim.Log(qzsim::LogRecord("ports").Num("count", count).Text("names", text));
  return count;
}

QZ_PLUGIN_EXPORT int drv_startlog(void) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  // The CAN viewer's start reads the knobs anew, as drv_init does, unless it joins a
  // running measurement.
  if (!g_sim.Running())
    g_sim.Configure(ResetFamily);
  else
    g_sim.EnsureConfigured(ResetFamily);
  Family& f = g_family;
  LoadBus();
  f.logging = true;
  f.logStartNs = qzsim::MonotonicNs();
  f.logTick = -1;
  f.pending.clear();
  f.logDelivered = f.logLost = 0;
  f.logReadLogged = false;
  g_sim.Log(qzsim::LogRecord("startlog").Num("stamp", f.stampStart));
  return 1;
}

QZ_PLUGIN_EXPORT int drv_getlog(CCANFrame* buffer) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  Family& f = g_family;
  if (!f.logging || !buffer) return 0;
  AdvanceLog();
  int n = 0;
  while (n < QZ_DRV_LOG_BUFFER_FRAMES && !f.pending.empty()) {
    buffer[n++] = f.pending.front();
    f.pending.pop_front();
  }
  f.logDelivered += n;
  if (!f.logReadLogged) {
    f.logReadLogged = true;
    g_sim.Log(qzsim::LogRecord("getlog").Num("frames", n));
  }
  return n;
}

QZ_PLUGIN_EXPORT int drv_stoplog(void) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  Family& f = g_family;
  g_sim.Log(qzsim::LogRecord("stoplog")
                .Bool("logging", f.logging)
                .Num("frames", f.logDelivered)
                .Num("lost", f.logLost));
  f.logging = false;
  f.pending.clear();
  return 0;
}

QZ_PLUGIN_EXPORT int drv_sendcan(int port, int id, int length, const uint8_t* data) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.EnsureConfigured(ResetFamily);
  Family& f = g_family;
  std::string bytes;
  static const char* const hex = "0123456789ABCDEF";
  const int n = data ? std::max(0, std::min(length, 8)) : 0;
  for (int i = 0; i < n; ++i) {
    if (i) bytes += ' ';
    bytes += hex[data[i] >> 4];
    bytes += hex[data[i] & 15];
  }
  const bool known = port >= 1 && port <= static_cast<int>(f.busPorts.size());
  g_sim.Log(qzsim::LogRecord("sendcan")
                .Num("port", port)
                .Num("id", id)
                .Num("length", length)
                .Text("data", bytes)
                .Bool("sent", known));
  if (!known || length < 0 || length > 8) return 0;
  const std::uint32_t u = static_cast<std::uint32_t>(id);
  AdvanceLog();
  // The controller hears its own frame: it comes back in the log on its port.
  if (f.logging) Queue(f.logTick, u, qzsim::CanIdExtended(u), n, data);
  TriggerModuleHears(port, u, n, data);
  return 1;
}

}  // extern "C"

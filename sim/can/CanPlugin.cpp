// CANVector.so and CANKVASER.so: the stand-ins for the CAN interface plug-ins
// "CANVector.DLL" (card type 11) and "CANKVASER.DLL" (card type 12), built from this one
// source (QZ_CAN_FAMILY names the maker) on the stand-ins' device library. Both sit on the
// simulated CAN bus of sim/device (SimCanBus.h, $QZSIM_CANBUS_SCENARIO).
//
// The ten entry points, in the card's bind order: drv_setBitrate, drv_init, drv_run,
// drv_stop, drv_getdata, drv_GetCanPorts, drv_startlog, drv_getlog, drv_stoplog,
// drv_sendcan. Build variants in the faults folder lack drv_getlog (CANVector.so) or
// drv_sendcan (CANKVASER.so).
//
// drv_GetCanPorts writes the names of the scenario's ports that begin with the maker's
// prefix ("Vector:" or "Kvaser:"), separated by tabs, into the 256-byte buffer (cut at its
// end, the zero byte only when there is room) and returns their count. Knobs besides the
// common ones (QZSIM_CANVECTOR_OPTIONS, QZSIM_CANKVASER_OPTIONS, docs/sim.md):
//   ports N        report N names (0 to 3): the scenario's, then made-up ones
//   port-count N   return N whatever was written (a plug-in that miscounts)
//
// The log: bitrate, init (the arguments and every record), run, stop, ports, startlog,
// getlog (the first one after a start only), stoplog, sendcan.
#include <cstring>
#include <string>
#include <vector>

#include "PluginApi.h"
#include "SimCanBus.h"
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

struct Family {
  long long ports = -1;      // names reported; -1: the scenario's
  long long portCount = -1;  // the count returned; -1: the names written
  double interval = 0.0;
  bool logReadLogged = false;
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
  known = false;
  return false;
});

void ResetFamily() { g_family = Family(); }

}  // namespace

extern "C" {

QZ_PLUGIN_EXPORT int drv_setBitrate(int bitrate1, int bitrate2) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.EnsureConfigured(ResetFamily);
  g_sim.Log(qzsim::LogRecord("bitrate").Num("port1", bitrate1).Num("port2", bitrate2));
  return 1;
}

QZ_PLUGIN_EXPORT int drv_init(int nChannels, const ChanInfo* table, double interval, int triggerId,
                              int videoCtrlId, int videoDivider, int videoPort) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.Configure(ResetFamily);
  g_family.interval = interval;
  qzsim::LogRecord line("init");
  line.Num("channels", nChannels)
      .Real("interval", interval)
      .Num("trigger", triggerId)
      .Num("videoCtrl", videoCtrlId)
      .Num("videoDivider", videoDivider)
      .Num("videoPort", videoPort);
  for (int e = 0; table && e < nChannels && e < 4096; ++e) {
    const ChanInfo& c = table[e];
    const std::string k = "rec" + std::to_string(e);
    line.Text(k, std::to_string(c.nSourceRow) + "," + std::to_string(c.nKind) + "," +
                     std::to_string(c.nCANId) + "," + std::to_string(c.nCANStartBit) + "," +
                     std::to_string(c.nCANWordLength) + "," + std::to_string(c.nCANFormat) + "," +
                     std::to_string(c.nCANDataBytes) + "," + std::to_string(c.nCAN11Bit) + "," +
                     std::to_string(c.nExtra[0]) + "," + std::to_string(c.nExtra[1]) + "," +
                     std::to_string(c.nExtra[2]));
  }
  return g_sim.FinishInit(0, line);
}

QZ_PLUGIN_EXPORT int drv_run(void) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.EnsureConfigured(ResetFamily);
  return g_sim.Run(g_family.interval);
}

QZ_PLUGIN_EXPORT int drv_stop(void) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.Stop();
  return 0;
}

// The modules' frames come with the bus traffic; until then nothing is new.
QZ_PLUGIN_EXPORT int drv_getdata(int16_t* buffer) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  (void)buffer;
  return g_sim.Failed() ? g_sim.FailureCode() : 0;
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
  g_sim.EnsureConfigured(ResetFamily);
  g_family.logReadLogged = false;
  g_sim.Log(qzsim::LogRecord("startlog"));
  return 1;
}

// The bus traffic comes with the modules' frames; until then the log stays empty.
QZ_PLUGIN_EXPORT int drv_getlog(CCANFrame* buffer) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  (void)buffer;
  if (!g_family.logReadLogged) {
    g_family.logReadLogged = true;
    g_sim.Log(qzsim::LogRecord("getlog").Num("frames", 0));
  }
  return 0;
}

QZ_PLUGIN_EXPORT int drv_stoplog(void) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.Log(qzsim::LogRecord("stoplog"));
  return 0;
}

QZ_PLUGIN_EXPORT int drv_sendcan(int port, int id, int length, const uint8_t* data) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  std::string bytes;
  static const char* const hex = "0123456789ABCDEF";
  for (int i = 0; data && i < length && i < 8; ++i) {
    if (i) bytes += ' ';
    bytes += hex[data[i] >> 4];
    bytes += hex[data[i] & 15];
  }
  g_sim.Log(qzsim::LogRecord("sendcan")
                .Num("port", port)
                .Num("id", id)
                .Num("length", length)
                .Text("data", bytes));
  return 1;
}

}  // extern "C"

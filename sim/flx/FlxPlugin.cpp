// FLX.so: the stand-in for the FlexRay card's plug-in "FLX.DLL" (card type 15), on the
// stand-ins' device library. Its six entry points: drv_init (the interval, which it may
// change, and the four bit rates), drv_run, drv_stop, drv_getdata (no sample frames: the
// card builds its frames from bus values), drv_getFLEXRAY (the bus records received since
// the last call, at most QZ_DRV_BUS_RECORDS) and drv_getCAN (bound by the card, never
// called). What it sends is FlxBus.h's: FlexRay cycles with the scenario's slotList, and the
// free messages of ports 1 to 3 of the simulated CAN bus ($QZSIM_CANBUS_SCENARIO) as CAN
// buses 1 to 3. Time stamps are microseconds since drv_run on the device's 32-bit clock.
//
// Knobs besides the common ones (QZSIM_FLX_OPTIONS, QZSIM_FLX_SCENARIO, docs/sim.md):
//   slot A|B ID BASE REPETITION     a FlexRay slot on channel A or B
//   payload A|B ID BIT LENGTH intel|motorola SHAPE AMPLITUDE PERIOD_MS [OFFSET [PHASE_MS]]
//                                   a signal in the payload of that slot
//   stall-after N                   after N calls of drv_getFLEXRAY no record comes any more
//   stamp-start US                  the device's clock reads US at drv_run (it wraps at 2^32)
//   interval SECONDS                drv_init sets the card's interval to this
//   unpaced                         every drv_getFLEXRAY brings the next second of the bus
//
// The log: init (interval, the bit rates, the reserved argument, result), run, getflexray
// (the first call after a start: its records), stall, stop (calls, records), getcan.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "FlxBus.h"
#include "PluginApi.h"
#include "SimCanBus.h"
#include "SimDevice.h"

namespace {

constexpr std::int64_t kUnpacedStepUs = 1000000;

struct Event {
  std::int64_t time = 0;
  int source = 0;  // slot index, or -1 - message index
};

struct Family {
  std::vector<qzsim::FlxSlot> slotList;
  long long stallAfter = -1;
  long long stampStart = 0;
  double interval = -1.0;  // -1: the card's is kept
  // Running state.
  std::vector<qzsim::CanBusMessage> messages;  // ports 1..3 only
  std::vector<Event> pending;
  std::uint64_t runNs = 0;
  std::int64_t generated = -1;  // events up to this time (us) are generated
  long long calls = 0;
  long long records = 0;
  bool stalled = false;
  bool firstLogged = false;
};

Family g_family;

bool SlotChannel(const std::string& word, int& channel) {
  if (word == "A" || word == "a")
    channel = QZ_BUS_FLEXRAY_A;
  else if (word == "B" || word == "b")
    channel = QZ_BUS_FLEXRAY_B;
  else
    return false;
  return true;
}

qzsim::FlxSlot* FindSlot(int channel, std::uint32_t id) {
  for (qzsim::FlxSlot& s : g_family.slotList)
    if (s.channel == channel && s.id == id) return &s;
  return nullptr;
}

bool FamilyKnob(const std::string& key, const std::vector<std::string>& a, bool& known,
                std::string& reason) {
  long long n = 0, m = 0, k = 0;
  double x = 0;
  if (key == "slot") {
    qzsim::FlxSlot s;
    if (a.size() != 4 || !SlotChannel(a[0], s.channel) || !qzsim::ParseInt(a[1], n) || n < 1 ||
        n > 2047 || !qzsim::ParseInt(a[2], m) || m < 0 || m > 63 || !qzsim::ParseInt(a[3], k) ||
        k < 1 || k > 64) {
      reason = "slot needs A|B ID (1..2047) BASE (0..63) REPETITION (1..64)";
      return false;
    }
    s.id = static_cast<std::uint32_t>(n);
    s.baseCycle = static_cast<int>(m);
    s.repetition = static_cast<int>(k);
    if (qzsim::FlxSlot* old = FindSlot(s.channel, s.id))
      *old = s;
    else
      g_family.slotList.push_back(s);
    return true;
  }
  if (key == "payload") {
    int channel = 0;
    qzsim::FlxPayloadSignal p;
    long long period = 0, phase = 0;
    const bool ok = a.size() >= 8 && a.size() <= 10 && SlotChannel(a[0], channel) &&
                    qzsim::ParseInt(a[1], n) && qzsim::ParseInt(a[2], m) && m >= 0 &&
                    m < 8 * qzsim::kFlxPayload && qzsim::ParseInt(a[3], k) && k >= 1 && k <= 32 &&
                    (a[4] == "intel" || a[4] == "motorola") &&
                    qzsim::ShapeFromName(a[5], p.signal.shape) &&
                    qzsim::ParseReal(a[6], p.signal.amplitude) && qzsim::ParseInt(a[7], period) &&
                    period >= 1 && (a.size() < 9 || qzsim::ParseReal(a[8], p.signal.offset)) &&
                    (a.size() < 10 || qzsim::ParseInt(a[9], phase));
    qzsim::FlxSlot* slot = ok ? FindSlot(channel, static_cast<std::uint32_t>(n)) : nullptr;
    if (!slot) {
      reason = ok ? "payload names a slot no slot line made"
                  : "payload needs A|B ID BIT LENGTH intel|motorola SHAPE AMPLITUDE PERIOD_MS "
                    "[OFFSET [PHASE_MS]]";
      return false;
    }
    p.startBit = static_cast<int>(m);
    p.length = static_cast<int>(k);
    p.motorola = a[4] == "motorola";
    p.signal.period = period;
    p.signal.phase = phase;
    slot->fields.push_back(p);
    return true;
  }
  if (key == "stall-after" || key == "stamp-start") {
    if (a.size() != 1 || !qzsim::ParseInt(a[0], n) || n < 0 || n > 0xFFFFFFFFLL) {
      reason = key + " needs a whole number from 0 to 4294967295";
      return false;
    }
    (key == "stall-after" ? g_family.stallAfter : g_family.stampStart) = n;
    return true;
  }
  if (key == "interval") {
    if (a.size() != 1 || !qzsim::ParseReal(a[0], x) || !(x > 0.0)) {
      reason = "interval needs a number of seconds above 0";
      return false;
    }
    g_family.interval = x;
    return true;
  }
  known = false;
  return false;
}

qzsim::DeviceSim g_sim("FLX", FamilyKnob);

void ResetFamily() { g_family = Family(); }

// The CAN bus's free messages of the first three ports.
void LoadCanMessages() {
  g_family.messages.clear();
  const std::string path = qzsim::CanBusScenario::PathFromEnvironment();
  if (path.empty()) return;
  qzsim::CanBusScenario bus;
  std::string reason;
  if (!bus.Load(path, reason)) {
    g_sim.Log(qzsim::LogRecord("error").Num("code", 0).Text("reason", reason));
    return;
  }
  for (const qzsim::CanBusMessage& m : bus.messages)
    if (m.port >= 0 && m.port < 3 && m.periodMs > 0) g_family.messages.push_back(m);
}

// Every frame sent after the last generated time up to now, into the pending queue.
void Generate(std::int64_t now) {
  Family& f = g_family;
  const std::int64_t from = f.generated + 1;
  if (now < from) return;
  std::vector<Event> fresh;
  for (std::size_t i = 0; i < f.slotList.size(); ++i) {
    const qzsim::FlxSlot& s = f.slotList[i];
    for (std::int64_t n = std::max<std::int64_t>(0, from / qzsim::kFlxCycleUs - 1);
         n * qzsim::kFlxCycleUs <= now; ++n) {
      const std::int64_t t = qzsim::FlxSlotTime(s, n);
      if (t < from || t > now || !qzsim::FlxSlotInCycle(s, qzsim::FlxCycleOf(n))) continue;
      fresh.push_back({t, static_cast<int>(i)});
    }
  }
  for (std::size_t i = 0; i < f.messages.size(); ++i) {
    const std::int64_t period = static_cast<std::int64_t>(f.messages[i].periodMs) * 1000;
    const std::int64_t offset = 3 * static_cast<std::int64_t>(i);
    for (std::int64_t k = std::max<std::int64_t>(0, (from - offset) / period);
         k * period + offset <= now; ++k) {
      const std::int64_t t = k * period + offset;
      if (t >= from) fresh.push_back({t, -1 - static_cast<int>(i)});
    }
  }
  std::stable_sort(fresh.begin(), fresh.end(),
                   [](const Event& a, const Event& b) { return a.time < b.time; });
  f.pending.insert(f.pending.end(), fresh.begin(), fresh.end());
  f.generated = now;
}

void Write(const Event& e, std::uint8_t* out) {
  BusRecord r;
  std::memset(&r, 0, sizeof r);
  const std::uint32_t stamp =
      static_cast<std::uint32_t>(static_cast<std::uint64_t>(g_family.stampStart + e.time));
  r.nTime = stamp;
  if (e.source >= 0) {
    const qzsim::FlxSlot& s = g_family.slotList[static_cast<std::size_t>(e.source)];
    r.nChannel = static_cast<std::uint8_t>(s.channel);
    r.nCycle = static_cast<std::int16_t>(qzsim::FlxCycleOf(e.time / qzsim::kFlxCycleUs));
    r.nId = s.id;
    r.nKind = QZ_BUS_KIND_FLEXRAY;
    qzsim::FlxFillPayload(s, e.time, r.data);
  } else {
    const qzsim::CanBusMessage& m = g_family.messages[static_cast<std::size_t>(-1 - e.source)];
    r.nId = m.id;
    r.nKind = static_cast<std::uint8_t>(QZ_BUS_KIND_CAN1 + m.port);
    std::memcpy(r.data, m.data, sizeof m.data);
  }
  std::memcpy(out, &r, sizeof r);
}

}  // namespace

extern "C" {

QZ_PLUGIN_EXPORT int drv_init(double* interval, int flexRay, int can1, int can2, int can3,
                              int reserved) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.Configure(ResetFamily);
  const double asked = interval ? *interval : 0.0;
  if (interval && g_family.interval > 0.0) *interval = g_family.interval;
  qzsim::LogRecord line("init");
  line.Real("interval", asked)
      .Real("deviceInterval", interval ? *interval : 0.0)
      .Num("flexray", flexRay)
      .Num("can1", can1)
      .Num("can2", can2)
      .Num("can3", can3)
      .Num("reserved", reserved)
      .Num("slotList", static_cast<long long>(g_family.slotList.size()));
  return g_sim.FinishInit(0, line);
}

QZ_PLUGIN_EXPORT int drv_run(void) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.EnsureConfigured(ResetFamily);
  LoadCanMessages();
  g_family.pending.clear();
  g_family.generated = -1;
  g_family.calls = 0;
  g_family.records = 0;
  g_family.stalled = false;
  g_family.firstLogged = false;
  g_family.runNs = qzsim::MonotonicNs();
  return g_sim.Run(1.0);
}

QZ_PLUGIN_EXPORT int drv_stop(void) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.Log(qzsim::LogRecord("stop")
                .Num("calls", g_family.calls)
                .Num("records", g_family.records)
                .Bool("stalled", g_family.stalled));
  g_sim.Stop();
  return 0;
}

// The card's frames are built from bus values: no sample frame comes from here.
QZ_PLUGIN_EXPORT int drv_getdata(int16_t* buffer) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  (void)buffer;
  return g_sim.Failed() ? g_sim.FailureCode() : 0;
}

QZ_PLUGIN_EXPORT int drv_getFLEXRAY(uint8_t* buffer) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  Family& f = g_family;
  if (!g_sim.Running() || !buffer) return 0;
  ++f.calls;
  if (f.stallAfter >= 0 && f.calls > f.stallAfter) {
    if (!f.stalled) g_sim.Log(qzsim::LogRecord("stall").Num("calls", f.calls - 1));
    f.stalled = true;
    return 0;
  }
  // Unpaced, every call brings the next second of the bus, however fast it comes.
  const std::int64_t now = g_sim.Paced()
                               ? static_cast<std::int64_t>((qzsim::MonotonicNs() - f.runNs) / 1000)
                               : f.calls * kUnpacedStepUs - 1;
  Generate(now);
  const std::size_t n = std::min<std::size_t>(f.pending.size(), QZ_DRV_BUS_RECORDS);
  for (std::size_t i = 0; i < n; ++i) Write(f.pending[i], buffer + i * sizeof(BusRecord));
  f.pending.erase(f.pending.begin(), f.pending.begin() + static_cast<std::ptrdiff_t>(n));
  f.records += static_cast<long long>(n);
  if (!f.firstLogged && n > 0) {
    f.firstLogged = true;
    g_sim.Log(qzsim::LogRecord("getflexray").Num("records", static_cast<long long>(n)));
  }
  return static_cast<int>(n);
}

QZ_PLUGIN_EXPORT int drv_getCAN(void) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.Log(qzsim::LogRecord("getcan"));
  return 0;
}

}  // extern "C"

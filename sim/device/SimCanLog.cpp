/*
 * Replays a scenario's free messages without a thread of its own: what is due is worked out from
 * the elapsed time whenever Get is called. Start loads the scenario and fixes time zero, Get
 * merges the periodic messages with the frames Send has queued, and Stop only ends delivery. The
 * free functions at the end take the device's lock around these calls and pass the resulting lines
 * to its call log.
 */
#include "SimCanLog.h"

#include <cstring>
#include <mutex>
#include <string>

#include "SimDevice.h"

namespace qzsim {

long long CanLogSim::Ms() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start_)
      .count();
}

// The product is formed in 64 bits and then cut to 32, so the stamp wraps. With 100 units per ms,
// 250 ms lies 25000 above stampStart.
std::uint32_t CanLogSim::StampAt(long long ms) const {
  return options_.stampStart + static_cast<std::uint32_t>(ms * options_.unitsPerMs);
}

LogRecord CanLogSim::Start(const Options& options) {
  *this = CanLogSim{};
  options_ = options;
  running_ = true;
  start_ = std::chrono::steady_clock::now();
  LogRecord line("startlog");
  const std::string path = CanBusScenario::PathFromEnvironment();
  CanBusScenario bus;
  std::string reason;
  if (!path.empty() && !bus.Load(path, reason)) {
    line.Text("error", reason);
  } else {
    for (const CanBusMessage& m : bus.messages) sources_.push_back({m, 0});
  }
  line.Num("messages", static_cast<long long>(sources_.size()));
  return line;
}

int CanLogSim::Get(CCANFrame* buffer, LogRecord* first, bool* firstRead) {
  if (firstRead) *firstRead = false;
  if (!running_ || !buffer) return 0;
  long long now = Ms();
  // Holding the time back instead of returning lets a late reader still get what fell due before
  // the silence.
  if (options_.silentAfterMs >= 0 && now > options_.silentAfterMs) now = options_.silentAfterMs;
  int n = 0;
  while (n < QZ_DRV_LOG_BUFFER_FRAMES) {
    // The oldest message due: a free message's next sending or a loopback.
    Source* next = nullptr;
    long long nextMs = 0;
    for (Source& s : sources_) {
      const long long period = s.message.periodMs > 0 ? s.message.periodMs : 0;
      // A message without a period goes out once, at time 0.
      if (period == 0 && s.sent > 0) continue;
      const long long at = s.sent * period;
      // The strict comparison lets the earlier source win a tie. Periods 10 and 25 read at 30 ms
      // give 0, 0, 10, 20, 25, 30.
      if (at <= now && (!next || at < nextMs)) next = &s, nextMs = at;
    }
    if (!loopback_.empty() && (!next || loopback_.front().first <= nextMs)) {
      buffer[n++] = loopback_.front().second;
      loopback_.pop_front();
      continue;
    }
    if (!next) break;
    CCANFrame& f = buffer[n++];
    f = CCANFrame{};
    f.nId = next->message.id;
    f.nLength = static_cast<std::uint32_t>(next->message.length);
    f.nTime = StampAt(nextMs);
    std::memcpy(f.data, next->message.data, sizeof f.data);
    // Only what was handed over is counted, so a backlog beyond a full buffer stays due for the
    // next call.
    ++next->sent;
  }
  delivered_ += n;
  if (n > 0 && !readLogged_) {
    readLogged_ = true;
    if (first) *first = LogRecord("getlog").Num("frames", n);
    if (firstRead) *firstRead = true;
  }
  return n;
}

LogRecord CanLogSim::Stop() {
  running_ = false;
  return LogRecord("stoplog").Num("delivered", delivered_);
}

LogRecord CanLogSim::Send(int port, int id, int length, const std::uint8_t* data) {
  // Null data or a negative length gives an empty frame and more than 8 bytes are cut to 8, while
  // the log line keeps the length as given.
  const int n = !data || length < 0 ? 0 : length > 8 ? 8 : length;
  std::string bytes;
  static const char* const hex = "0123456789ABCDEF";
  for (int i = 0; i < n; ++i) {
    if (i) bytes += ' ';
    bytes += hex[data[i] >> 4];
    bytes += hex[data[i] & 15];
  }
  if (running_) {
    CCANFrame f{};
    const long long ms = Ms();
    f.nId = static_cast<std::uint32_t>(id);
    f.nLength = static_cast<std::uint32_t>(n);
    f.nTime = StampAt(ms);
    if (n > 0) std::memcpy(f.data, data, static_cast<std::size_t>(n));
    // Appended in time order, which lets Get look at the front alone.
    loopback_.emplace_back(ms, f);
  }
  return LogRecord("sendcan")
      .Num("port", port)
      .Num("id", id)
      .Num("length", length)
      .Text("data", bytes)
      .Bool("loopback", running_);
}

int GetCanLog(DeviceSim& sim, CanLogSim& log, CCANFrame* buffer) {
  std::lock_guard<std::mutex> lock(sim.Lock());
  LogRecord first("getlog");
  bool firstRead = false;
  const int n = log.Get(buffer, &first, &firstRead);
  if (firstRead) sim.Log(first);
  return n;
}

int StopCanLog(DeviceSim& sim, CanLogSim& log) {
  std::lock_guard<std::mutex> lock(sim.Lock());
  sim.Log(log.Stop());
  return 0;
}

int SendCan(DeviceSim& sim, CanLogSim& log, int port, int id, int length,
            const std::uint8_t* data) {
  std::lock_guard<std::mutex> lock(sim.Lock());
  sim.Log(log.Send(port, id, length, data));
  return 1;
}

}  // namespace qzsim

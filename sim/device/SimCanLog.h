// The CAN log of the stand-ins whose plug-in logs CAN messages beside its samples (MC.so,
// MGC.so): drv_startlog, drv_getlog, drv_stoplog and drv_sendcan over the simulated CAN
// bus (SimCanBus.h, QZSIM_CANBUS_SCENARIO).
//
// From the start every free message of the bus is on the log once per period, the first
// at once, with time stamps counted from the start in units of 1 / unitsPerMs ms (100: the
// 10 us of CCANFrame), from stampStart on and wrapping at 2^32. Get hands the messages due,
// oldest first, at most QZ_DRV_LOG_BUFFER_FRAMES a call; after silentAfterMs nothing more
// is due. Send puts a message on the running log at its time (loopback). A bus that cannot
// be read gives no messages (the start's log line says why).
//
// The caller holds its plug-in's lock around every call. Standard library only.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "PluginApi.h"
#include "SimCanBus.h"
#include "SimLogLine.h"

namespace qzsim {

class CanLogSim {
public:
  struct Options {
    std::uint32_t stampStart = 0;
    long long silentAfterMs = -1;  // -1: never silent
    int unitsPerMs = 100;
  };

  // drv_startlog: the log line ("startlog" with messages, or error).
  LogRecord Start(const Options& options);
  // drv_getlog: the messages written; the first read that brought any gives its log line
  // in *first.
  int Get(CCANFrame* buffer, LogRecord* first, bool* firstRead);
  // drv_stoplog: the log line ("stoplog" with delivered).
  LogRecord Stop();
  // drv_sendcan: the log line ("sendcan").
  LogRecord Send(int port, int id, int length, const std::uint8_t* data);
  bool Running() const { return running_; }

private:
  struct Source {
    CanBusMessage message;
    long long sent = 0;
  };
  long long Ms() const;
  std::uint32_t StampAt(long long ms) const;

  Options options_;
  bool running_ = false;
  std::chrono::steady_clock::time_point start_;
  std::vector<Source> sources_;
  std::deque<std::pair<long long, CCANFrame>> loopback_;  // at its milliseconds
  long long delivered_ = 0;
  bool readLogged_ = false;
};

class DeviceSim;

// drv_getlog, drv_stoplog and drv_sendcan of a stand-in with one CAN log: under the
// device's lock, each call's line in the device's call log (getlog's once, on the first
// read that brought messages).
int GetCanLog(DeviceSim& sim, CanLogSim& log, CCANFrame* buffer);
int StopCanLog(DeviceSim& sim, CanLogSim& log);
int SendCan(DeviceSim& sim, CanLogSim& log, int port, int id, int length, const std::uint8_t* data);

}  // namespace qzsim

// DeviceSim: what every hardware plug-in stand-in of sim/ is built on (DEMO.so, QZDSP.so,
// NOLAR.so, TBX27.so and the families that follow). A plug-in holds one DeviceSim and
// calls it from its drv_ entry points; the DeviceSim brings
//   - the frame pacer (SimPacer.h): the frames a drv_getdata may hand out, by the
//     monotonic clock and the sample interval, without drift; unpaced on request;
//   - the signals (SimSignal.h): one known signal per source row, the family's default or
//     the one a scenario gives the row;
//   - the call log the tests read: one line per call that matters (SimLogLine.h format);
//   - the failure knobs: the result of drv_init, a negative drv_getdata after a number of
//     frames, and the family's own knobs.
// The missing entry point and the missing library are build variants (SimPlugin.cmake).
//
// Knobs (read anew at every drv_init, and at the first call of any entry point before):
//   $QZSIM_<NAME>_OPTIONS  words such as "--init-result -3 --fail-getdata 500 -7"
//   $QZSIM_<NAME>_SCENARIO a scenario file: one knob a line without the "--"
//                          ("fail-getdata 500 -7"), '#' starts a comment
//   --scenario FILE        the same file named among the options
// The scenario file is read first, the options after it (a later value wins). Knobs of
// every family:
//   init-result N              drv_init returns N; a negative N fails the device, so
//                              that every drv_getdata returns N too
//   fail-getdata FRAMES CODE   after FRAMES frames every drv_getdata returns CODE (< 0)
//   unpaced / paced            as many frames as the raw buffer holds at every poll, or
//                              frames by the clock (the default)
//   signal ROW SHAPE AMPLITUDE PERIOD [OFFSET [PHASE]]
//                              the signal of a source row (SimSignal.h: constant, sine,
//                              triangle, square, ramp; period and phase in frames)
//   log FILE                   the call log
// A knob that cannot be read makes drv_init return -1 (and drv_getdata too); the reason
// goes to standard error and the log.
//
// The call log: --log / "log FILE", else $QZSIM_<NAME>_LOG, else $QZSIM_LOG_DIR/<NAME>.log,
// else none. Opened for appending at every line (mode 0600), one write per line.
//
// Threads: the recorder calls drv_init, drv_run and drv_stop on its window thread and
// drv_getdata on the acquisition thread. An entry point takes Lock() once for its call;
// everything below expects it held.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "SimLogLine.h"
#include "SimPacer.h"
#include "SimSignal.h"

namespace qzsim {

class DeviceSim {
public:
  // A family's own knob: key and its words; false with the reason for a bad value, and
  // known false for a key the family does not have.
  using FamilyKnob =
      std::function<bool(const std::string& key, const std::vector<std::string>& args, bool& known,
                         std::string& reason)>;

  // name: the plug-in's name as the environment variables spell it ("QZDSP").
  explicit DeviceSim(std::string name, FamilyKnob family = {});

  std::mutex& Lock() { return lock_; }
  const std::string& Name() const { return name_; }

  // Reads the knobs anew: the family knobs first return to their defaults through
  // resetFamily. False when a knob cannot be read (the device is then failed with -1).
  bool Configure(const std::function<void()>& resetFamily = {});
  // Configure, unless that happened already (for entry points called without drv_init).
  void EnsureConfigured(const std::function<void()>& resetFamily = {});

  // The end of drv_init: the init-result knob replaces result when set; a negative
  // result fails the device with it; the line (kind "init" with the family's arguments)
  // is logged with the result. Returns what drv_init returns.
  int FinishInit(int result, LogRecord line);
  // The device failed: drv_getdata returns code from now on (until the next Configure);
  // the reason goes to standard error ("<NAME>: why") and the log. Returns code.
  int Fail(int code, const std::string& why);
  bool Failed() const { return failure_ < 0; }
  int FailureCode() const { return failure_; }

  // drv_run: frames count from 0 at the sample interval (not paced without one above 0).
  // A failed device stays failed; its code is returned. A device that drv_init did not
  // set up (initialised false) fails with -1.
  int Run(double interval, bool initialised = true);
  // drv_stop: no more frames; logs what was delivered.
  void Stop();
  bool Running() const { return pacer_.Running(); }
  bool Paced() const { return paced_; }
  void SetPaced(bool paced) { paced_ = paced; }

  // One drv_getdata: the frames due now (whole frames, at most the raw buffer), each
  // written by fill(frame number, its words); the failure knob applied. The words
  // written, 0 when nothing is due (or no frame layout was set up), or the negative code
  // of a failed device.
  int Deliver(std::int16_t* buffer, int wordsPerFrame,
              const std::function<void(std::int64_t frame, std::int16_t* words)>& fill);
  std::int64_t Delivered() const { return pacer_.Taken(); }

  // The signal of a source row: the scenario's, else the family's default.
  Signal SignalOfRow(int row, const Signal& familyDefault) const;
  // The frame of the next single-value read: 0, 1, 2, ... since the last Configure.
  std::int64_t NextOneValueFrame() { return oneValueFrame_++; }

  // drv_getboards: the names, separated by "\r", as many as fit in QZ_DRV_BOARD_LIST_BYTES
  // with the closing zero byte; logged ("boards"). Their number, 0 without a buffer.
  int ListBoards(char* buffer, const std::vector<std::string>& names);
  template <class Board>
  int ListBoards(char* buffer, const std::vector<Board>& boards) {
    std::vector<std::string> names;
    names.reserve(boards.size());
    for (const Board& b : boards) names.push_back(b.name);
    return ListBoards(buffer, names);
  }

  void Log(const LogRecord& record);
  // Milliseconds since the plug-in was loaded (the log's time stamps).
  std::uint64_t Ms() const;

private:
  bool ApplyKnob(const std::string& key, const std::vector<std::string>& args, std::string& reason);
  bool ApplyWords(const std::vector<std::string>& words, std::string& reason);
  bool ReadScenario(const std::string& path, std::string& reason);

  std::string name_;
  FamilyKnob family_;
  std::mutex lock_;
  bool configured_ = false;
  std::string logPath_;
  std::uint64_t loadedNs_ = 0;

  FramePacer pacer_;
  bool paced_ = true;
  bool initResultSet_ = false;
  int initResult_ = 0;
  std::int64_t failAfterFrames_ = -1;
  int failCode_ = -1;
  int failure_ = 0;
  bool dataLogged_ = false;
  int getdataCalls_ = 0;
  std::map<int, Signal> signals_;
  std::int64_t oneValueFrame_ = 0;
};

// The board of a family's list by its name; null for none or no name.
template <class Board>
const Board* FindBoard(const std::vector<Board>& boards, const char* name) {
  if (!name) return nullptr;
  for (const Board& b : boards)
    if (b.name == name) return &b;
  return nullptr;
}

}  // namespace qzsim

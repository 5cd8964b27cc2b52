/*
 * Turns option words and scenario lines into settings, then uses those settings to steer a
 * simulated device from init to stop. Configure puts the state back to defaults, picks the log
 * path and sends both knob sources through ApplyKnob. FinishInit, Run, Deliver and Stop then
 * follow the life of a measurement, with FramePacer counting the frames. They share failure_: once
 * it is negative, Run and Deliver return it until Configure clears it. Log takes no lock of its
 * own, so callers already hold the device's lock.
 */
#include "SimDevice.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "PluginApi.h"

namespace qzsim {

namespace {

// Splits option words into knobs: "--key word word --key ...".
struct Knob {
  std::string key;
  std::vector<std::string> args;
};

// A knob owns the words up to the next "--" word. "--init-result -3 --fail-getdata 500 -7" gives
// init-result with "-3" and fail-getdata with "500" and "-7"; a single dash does not start a knob,
// so negative numbers stay arguments.
bool SplitKnobs(const std::vector<std::string>& words, std::vector<Knob>& knobs,
                std::string& reason) {
  for (const std::string& w : words) {
    if (w.size() > 2 && w.compare(0, 2, "--") == 0) {
      knobs.push_back({w.substr(2), {}});
    } else if (knobs.empty()) {
      reason = "\"" + w + "\" is not an option";
      return false;
    } else {
      knobs.back().args.push_back(w);
    }
  }
  return true;
}

// False for a missing, malformed or out-of-range word. out may already hold the out-of-range
// number then, so callers use it only after true.
bool IntArg(const std::vector<std::string>& args, std::size_t i, long long lo, long long hi,
            long long& out) {
  return i < args.size() && ParseInt(args[i], out) && out >= lo && out <= hi;
}

// ParseReal can accept "inf" and "nan"; the isfinite test keeps them out of the signals.
bool RealArg(const std::vector<std::string>& args, std::size_t i, double& out) {
  return i < args.size() && ParseReal(args[i], out) && std::isfinite(out);
}

}  // namespace

DeviceSim::DeviceSim(std::string name, FamilyKnob family)
    : name_(std::move(name)), family_(std::move(family)), loadedNs_(MonotonicNs()) {}

// Whole milliseconds since construction, rounded down: 1999999 ns gives 1.
std::uint64_t DeviceSim::Ms() const { return (MonotonicNs() - loadedNs_) / 1000000ull; }

int DeviceSim::ListBoards(char* buffer, const std::vector<std::string>& names) {
  if (!buffer) return 0;
  std::string list;
  int count = 0;
  for (const std::string& name : names) {
    const std::string piece = (count ? "\r" : "") + name;
    // Stops at the first name that does not fit, so the list is a prefix of names and never holds
    // half a name.
    if (list.size() + piece.size() >= QZ_DRV_BOARD_LIST_BYTES) break;  // the zero byte stays
    list += piece;
    ++count;
  }
  std::memcpy(buffer, list.c_str(), list.size() + 1);
  Log(LogRecord("boards").Num("count", count).Text("names", list));
  return count;
}

void DeviceSim::Log(const LogRecord& record) {
  if (logPath_.empty()) return;
  const std::string line = record.Stamped(Ms()) + "\n";
  const int fd = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  // A log that cannot be opened drops the line without failing the device call that wrote it.
  if (fd < 0) return;
  // One write per line: readers never see two lines mixed.
  ssize_t ignored = ::write(fd, line.data(), line.size());
  (void)ignored;
  ::close(fd);
}

// Sets failure_ before logging, so the device is failed even when no log is configured.
int DeviceSim::Fail(int code, const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", name_.c_str(), why.c_str());
  failure_ = code;
  Log(LogRecord("error").Num("code", code).Text("reason", why));
  return code;
}

bool DeviceSim::ApplyKnob(const std::string& key, const std::vector<std::string>& args,
                          std::string& reason) {
  long long n = 0, m = 0;
  if (key == "init-result") {
    // IntArg catches a missing word; the size test also turns away surplus ones.
    if (args.size() != 1 || !IntArg(args, 0, INT32_MIN, INT32_MAX, n)) {
      reason = "init-result needs one whole number";
      return false;
    }
    initResultSet_ = true;
    initResult_ = static_cast<int>(n);
    return true;
  }
  if (key == "fail-getdata") {
    if (args.size() != 2 || !IntArg(args, 0, 0, INT64_MAX, n) ||
        !IntArg(args, 1, INT32_MIN, -1, m)) {
      reason = "fail-getdata needs a frame count and a negative code";
      return false;
    }
    failAfterFrames_ = n;
    failCode_ = static_cast<int>(m);
    return true;
  }
  if (key == "unpaced" || key == "paced") {
    if (!args.empty()) {
      reason = key + " takes no value";
      return false;
    }
    paced_ = key == "paced";
    return true;
  }
  if (key == "signal") {
    // Parsed into a local first, so a bad line leaves the row's earlier signal in place. A second
    // valid line for the same row replaces the first.
    Signal s;
    long long row = 0, period = 0, phase = 0;
    if (args.size() < 4 || args.size() > 6 || !IntArg(args, 0, 0, 1 << 20, row) ||
        !ShapeFromName(args[1], s.shape) || !RealArg(args, 2, s.amplitude) ||
        !IntArg(args, 3, 1, INT32_MAX, period) ||
        (args.size() > 4 && !RealArg(args, 4, s.offset)) ||
        (args.size() > 5 && !IntArg(args, 5, INT32_MIN, INT32_MAX, phase))) {
      reason = "signal needs ROW SHAPE AMPLITUDE PERIOD [OFFSET [PHASE]]";
      return false;
    }
    s.period = period;
    s.phase = phase;
    signals_[static_cast<int>(row)] = s;
    return true;
  }
  if (key == "log") {
    if (args.size() != 1) {
      reason = "log needs a file path";
      return false;
    }
    logPath_ = args[0];
    return true;
  }
  if (key == "scenario") {
    if (args.size() != 1) {
      reason = "scenario needs a file path";
      return false;
    }
    return ReadScenario(args[0], reason);
  }
  // The family sees only keys not handled above. If it knows the key but rejects the value, its
  // own reason stands; otherwise the reason is replaced by "unknown knob".
  bool known = false;
  if (family_ && family_(key, args, known, reason)) return true;
  if (!known) reason = "unknown knob \"" + key + "\"";
  return false;
}

bool DeviceSim::ApplyWords(const std::vector<std::string>& words, std::string& reason) {
  std::vector<Knob> knobs;
  if (!SplitKnobs(words, knobs, reason)) return false;
  // Applied in order up to the first bad knob; those before it stay in effect.
  for (const Knob& k : knobs)
    if (!ApplyKnob(k.key, k.args, reason)) return false;
  return true;
}

bool DeviceSim::ReadScenario(const std::string& path, std::string& reason) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) {
    reason = "scenario " + path + ": " + std::strerror(errno);
    return false;
  }
  char buffer[4096];
  int number = 0;
  bool ok = true;
  while (ok && std::fgets(buffer, sizeof buffer, f)) {
    ++number;
    std::string line(buffer);
    // Cuts at the first '#' anywhere in the line, so no value in a scenario, a path included, can
    // contain one.
    if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::vector<std::string> words = SplitWords(line);
    if (words.empty()) continue;
    const std::string key = words[0];
    words.erase(words.begin());
    // ApplyKnob would call this method again for such a key, and a file naming itself would
    // recurse without end.
    if (key == "scenario") {
      reason = "a scenario does not name another one";
      ok = false;
    } else if (!ApplyKnob(key, words, reason)) {
      ok = false;
    }
    // Puts the place before the cause, as in "dev.txt:3: unpaced takes no value". Blank and
    // comment lines are counted too.
    if (!ok) reason = path + ":" + std::to_string(number) + ": " + reason;
  }
  std::fclose(f);
  return ok;
}

bool DeviceSim::Configure(const std::function<void()>& resetFamily) {
  // Set even if the knobs turn out unreadable, so EnsureConfigured does not read them again and
  // wipe the failure.
  configured_ = true;
  pacer_.Stop();
  paced_ = true;
  initResultSet_ = false;
  initResult_ = 0;
  failAfterFrames_ = -1;
  failCode_ = -1;
  failure_ = 0;
  dataLogged_ = false;
  getdataCalls_ = 0;
  signals_.clear();
  oneValueFrame_ = 0;
  if (resetFamily) resetFamily();

  const std::string upper = UpperName(name_);
  // The path is settled before any knob is read: a "log" knob can still replace it, and a knob
  // error has a log to go to.
  logPath_ = EnvText("QZSIM_" + upper + "_LOG");
  if (logPath_.empty()) {
    const std::string dir = EnvText("QZSIM_LOG_DIR");
    if (!dir.empty()) logPath_ = dir + "/" + name_ + ".log";
  }
  std::string reason;
  const std::string scenario = EnvText("QZSIM_" + upper + "_SCENARIO");
  bool ok = scenario.empty() || ReadScenario(scenario, reason);
  if (ok) ok = ApplyWords(SplitWords(EnvText("QZSIM_" + upper + "_OPTIONS")), reason);
  if (!ok) {
    Fail(-1, "knobs: " + reason);
    return false;
  }
  return true;
}

void DeviceSim::EnsureConfigured(const std::function<void()>& resetFamily) {
  if (!configured_) Configure(resetFamily);
}

int DeviceSim::FinishInit(int result, LogRecord line) {
  // Unreadable knobs or an earlier Fail outrank init-result. With init-result -3 on a healthy
  // device, result becomes -3 and is kept in failure_, so later Deliver calls return -3 as well.
  if (failure_ < 0) {
    result = failure_;  // the knobs could not be read
  } else if (initResultSet_) {
    result = initResult_;
  }
  if (result < 0 && failure_ == 0) failure_ = result;
  line.Num("result", result);
  Log(line);
  return result;
}

int DeviceSim::Run(double interval, bool initialised) {
  Log(LogRecord("run").Bool("paced", paced_));
  if (failure_ < 0) return failure_;
  if (!initialised) return Fail(-1, "drv_run without drv_init");
  // FramesAt gives 0 for an interval that is zero, negative or not finite, so a paced run would
  // never deliver a frame; such a run goes unpaced instead.
  const bool paced = paced_ && interval > 0.0 && std::isfinite(interval);
  dataLogged_ = false;
  getdataCalls_ = 0;
  pacer_.Start(interval, paced);
  return 0;
}

void DeviceSim::Stop() {
  // Read before the pacer stops, so the log tells whether a run was in progress. Taken() keeps its
  // count until the next Start.
  const bool was = pacer_.Running();
  pacer_.Stop();
  Log(LogRecord("stop")
          .Bool("running", was)
          .Num("getdata", getdataCalls_)
          .Num("frames", pacer_.Taken()));
}

int DeviceSim::Deliver(std::int16_t* buffer, int wordsPerFrame,
                       const std::function<void(std::int64_t, std::int16_t*)>& fill) {
  if (failure_ < 0) return failure_;
  if (!pacer_.Running() || !buffer || wordsPerFrame <= 0 || wordsPerFrame > QZ_DRV_RAW_BUFFER_WORDS)
    return 0;
  ++getdataCalls_;
  // Whole frames only: a remainder smaller than one frame stays unused at the end of the buffer.
  std::int64_t limit = QZ_DRV_RAW_BUFFER_WORDS / wordsPerFrame;
  if (failAfterFrames_ >= 0) {
    // With "fail-getdata 500 -7" and 480 frames taken, left is 20 and this call delivers at most
    // 20. Once 500 are taken, the next call finds left at 0 and returns -7. The count starts again
    // with each Run.
    const std::int64_t left = failAfterFrames_ - pacer_.Taken();
    if (left <= 0) {
      // Storing the code makes later calls return at the top, so the "fail" line is logged once.
      failure_ = failCode_;
      Log(LogRecord("fail").Num("code", failCode_).Num("frames", pacer_.Taken()));
      return failure_;
    }
    if (left < limit) limit = left;
  }
  const std::int64_t frames = pacer_.Due(limit);
  if (frames <= 0) return 0;
  std::int16_t* out = buffer;
  // Frame numbers continue from the previous call, so a signal runs on unbroken across polls. Take
  // comes after the loop because it moves this number.
  const std::int64_t first = pacer_.Taken();
  for (std::int64_t k = 0; k < frames; ++k, out += wordsPerFrame) fill(first + k, out);
  pacer_.Take(frames);
  const int words = static_cast<int>(frames * wordsPerFrame);
  // Only the first delivery of a run is logged; Stop reports the totals.
  if (!dataLogged_) {
    dataLogged_ = true;
    Log(LogRecord("data").Num("words", words).Num("frames", frames));
  }
  return words;
}

Signal DeviceSim::SignalOfRow(int row, const Signal& familyDefault) const {
  auto it = signals_.find(row);
  return it == signals_.end() ? familyDefault : it->second;
}

}  // namespace qzsim

/*
 * Keeps ranges, a test signal and auto-zero progress in one shared state, and lists the recordings
 * in the medium folder. CalibrationKnob changes the settings, and ResetCalibration restores their
 * defaults but keeps the ranges. GetRange and SetRange also select the current channel, whose
 * range scales the raw values, so one of them has to be called for a channel before its raw values
 * are fetched. StartAutoZero starts a count that AutoZeroState advances as it is polled.
 */
#include "VozaCalibration.h"

#include <cmath>
#include <map>
#include <utility>

#include <algorithm>
#include <cstring>

#include "SimLogLine.h"
#include "SimRecording.h"
#include "SimSignal.h"
#include "VozaApi.h"

namespace vozasim {

namespace {

enum class ZeroResult { Done, Failed, Stuck };

struct State {
  double defaultRange = 10.0;
  // Keyed by module and channel; a pair without an entry uses defaultRange.
  std::map<std::pair<int, int>, double> ranges;
  std::pair<int, int> current{-1, -1};
  bool present = false;
  qzsim::Signal signal;
  ZeroResult zero = ZeroResult::Done;
  int busyPolls = 3;
  std::map<std::pair<int, int>, int> polls;  // state polls since drv_AutoZero
  bool listFull = false;
};

State g;

bool Real(const std::vector<std::string>& args, std::size_t i, double& out) {
  return i < args.size() && qzsim::ParseReal(args[i], out);
}

double CurrentRange() {
  auto it = g.ranges.find(g.current);
  return it != g.ranges.end() ? it->second : g.defaultRange;
}

}  // namespace

bool CalibrationKnob(const std::string& key, const std::vector<std::string>& args, bool& known,
                     std::string& reason) {
  known = true;
  if (key == "range") {
    if (args.size() != 1 || !Real(args, 0, g.defaultRange) || !(g.defaultRange > 0.0)) {
      reason = "range takes volts above 0";
      return false;
    }
    return true;
  }
  if (key == "present") {
    // Filled in locally first, so refused arguments leave the earlier signal in place.
    qzsim::Signal s;
    double amplitude = 0.0, period = 0.0, offset = 0.0;
    if (args.size() == 2 && args[0] == "dc" && Real(args, 1, offset)) {
      s.shape = qzsim::Shape::Constant;
      s.offset = offset;
    } else if ((args.size() == 3 || args.size() == 4) && qzsim::ShapeFromName(args[0], s.shape) &&
               Real(args, 1, amplitude) && Real(args, 2, period) && period >= 1.0 &&
               (args.size() == 3 || Real(args, 3, offset))) {
      s.amplitude = amplitude;
      // Drops the fraction, so 2.9 becomes 2; the test for at least 1 above keeps it from becoming
      // 0.
      s.period = static_cast<std::int64_t>(period);
      s.offset = offset;
    } else {
      reason = "present takes dc VOLTS or SHAPE AMPLITUDE PERIOD [OFFSET]";
      return false;
    }
    g.signal = s;
    g.present = true;
    return true;
  }
  if (key == "auto-zero") {
    // Leaving out the second word sets the count back to 3, even if another was given before.
    long long busy = 3;
    if (args.empty() || args.size() > 2 ||
        (args.size() == 2 && (!qzsim::ParseInt(args[1], busy) || busy < 0))) {
      reason = "auto-zero takes done, failed or stuck and the busy polls";
      return false;
    }
    if (args[0] == "done")
      g.zero = ZeroResult::Done;
    else if (args[0] == "failed")
      g.zero = ZeroResult::Failed;
    else if (args[0] == "stuck")
      g.zero = ZeroResult::Stuck;
    else {
      reason = "auto-zero takes done, failed or stuck";
      return false;
    }
    g.busyPolls = static_cast<int>(busy);
    return true;
  }
  if (key == "medium-list-full") {
    if (!args.empty()) {
      reason = "medium-list-full takes no value";
      return false;
    }
    g.listFull = true;
    return true;
  }
  known = false;
  return false;
}

void ResetCalibration() {
  // The ranges the recorder was given survive a new reading of the knobs.
  auto ranges = std::move(g.ranges);
  const auto current = g.current;
  // Clears the auto-zero counts as well, so AutoZeroState returns -1 until a channel is started
  // again.
  g = State{};
  g.ranges = std::move(ranges);
  g.current = current;
}

double GetRange(int module, int channel) {
  g.current = {module, channel};
  return CurrentRange();
}

void SetRange(int module, int channel, double volts) {
  g.current = {module, channel};
  g.ranges[g.current] = volts;
}

bool PresentOn() { return g.present; }

double PresentVolts(std::int64_t frame) { return qzsim::SignalValue(g.signal, frame); }

std::int16_t PresentRaw16(std::int64_t frame) {
  // With a range of 10, 5 volts give 16383.5, which rounds to the even 16384 in the default
  // rounding mode.
  const double v = std::nearbyint(PresentVolts(frame) / CurrentRange() * 32767.0);
  // Clamps before the cast, since converting a value outside the type is undefined. The limits are
  // symmetric, so -32768 never occurs.
  return static_cast<std::int16_t>(std::fmax(-32767.0, std::fmin(32767.0, v)));
}

std::int32_t PresentRaw32(std::int64_t frame) {
  const double v = std::nearbyint(PresentVolts(frame) / CurrentRange() * 2147483647.0);
  return static_cast<std::int32_t>(std::fmax(-2147483647.0, std::fmin(2147483647.0, v)));
}

// A null text asks for the count alone; otherwise text must hold QZ_VOZA_CH10_LIST_BYTES. The
// count covers all names, even when the list is cut.
int ListMediumRecordings(char* text) {
  const std::vector<std::string> names = qzsim::ListRecordings(qzsim::MediumFolder());
  if (!text) return static_cast<int>(names.size());
  std::string list;
  for (const std::string& n : names) list += (list.empty() ? "" : "\t") + n;
  if (g.listFull) {
    // Names again and again up to the last byte, without a zero.
    std::string fill = list.empty() ? std::string("x") : list + "\t";
    for (std::size_t i = 0; i < QZ_VOZA_CH10_LIST_BYTES; ++i) text[i] = fill[i % fill.size()];
    return static_cast<int>(names.size());
  }
  // Leaves one byte for the zero, so a long list may end in the middle of a name.
  const std::size_t n =
      std::min(list.size(), static_cast<std::size_t>(QZ_VOZA_CH10_LIST_BYTES - 1));
  std::memcpy(text, list.data(), n);
  text[n] = '\0';
  return static_cast<int>(names.size());
}

bool IsMediumRecording(const std::string& name) {
  const std::vector<std::string> names = qzsim::ListRecordings(qzsim::MediumFolder());
  return std::find(names.begin(), names.end(), name) != names.end();
}

void StartAutoZero(int scanIndex, int channel) { g.polls[{scanIndex, channel}] = 0; }

int AutoZeroState(int scanIndex, int channel) {
  auto it = g.polls.find({scanIndex, channel});
  if (it == g.polls.end()) return -1;  // never started
  // With busyPolls 3, the first three polls return 0 and the fourth gives the result. Stuck is
  // tested first and stays at 0 without counting.
  if (g.zero == ZeroResult::Stuck || it->second++ < g.busyPolls) return 0;
  return g.zero == ZeroResult::Done ? 1 : -1;
}

}  // namespace vozasim

// The stand-in of the MGC amplifier system's plug-in MGC.so ("MGC.DLL") on the stand-ins'
// device library (sim/device). What the system is and delivers: MgcDevice.h.
//
// Entry points, in the card's bind order: drv_selectCANHardware, drv_init (DRV_INIT_MGC),
// drv_run, drv_stop, drv_getdata, drv_OpenMGC, drv_CloseMGC, drv_WriteMGC, drv_ReadMGC,
// drv_startlog, drv_getlog, drv_stoplog, drv_sendcan.
//
// The amplifiers answer every command the card sends (docs/mgc.md lists them): the
// configuration queries from the scenario's channels, the set-up commands of a start
// change what is switched on and at which rate, "ICR" takes a rate code of the rate table
// (both codes equal), anything else is refused ("?"). drv_ReadMGC hands the answer to the
// last command once; with none it waits the read time-out and returns 1. The first rate
// ("ICR code,code,0") paces the frames. The CAN log is the simulated CAN bus's
// (SimCanLog.h), stamped in 10 us.
//
// Knobs besides those of every stand-in (QZSIM_MGC_OPTIONS, QZSIM_MGC_SCENARIO):
//   channel SLOT SUB [single] KEY=VALUE ...   a channel (the first replaces the default
//       system); keys name (with '_' for a blank), unit, zero, range, type, filter
//       (CHARACTERISTIC,FREQUENCY), highpass, supply, sensor (codes), serial, cap1, cap2
//       (the answers), tare, zeroshift, refzero, on, second (0/1), signal
//       (SHAPE,AMPLITUDE,PERIOD[,OFFSET])
//   refuse COMMAND        the command (without its line feed) is refused
//   silent [COMMAND]      no answer to the command, or to any (it is carried out)
//   answer COMMAND TEXT   the answer to a query ('_' for a blank)
//   long-answer COMMAND N an answer of N characters
//   read-timeout MS       how long a read without an answer waits (default 20)
// Log lines besides those of every stand-in: canhardware, open (interface, address,
// nt), close, command (text, in order), startlog, getlog, stoplog, sendcan.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "MgcDevice.h"
#include "PluginApi.h"
#include "SimCanLog.h"
#include "SimDevice.h"

namespace {

// What a scenario can set. The channels are live state as well: the set-up commands handled in
// Answer write their on and second flags here, so this is not read-only once the knobs have been
// parsed.
struct Knobs {
  std::vector<qzmgc::Channel> channels = qzmgc::DefaultSystem();
  // Tells ChannelKnob whether the default system is still in place and has to be dropped before
  // the first scenario channel goes in.
  bool channelsGiven = false;
  std::set<std::string> refused;
  std::set<std::string> silentCommands;
  bool silent = false;
  // Keyed by the exact command text without its line feed. Both "answer" and "long-answer" write
  // here, so the later line for one command wins.
  std::map<std::string, std::string> answers;
  long long readTimeoutMs = 20;
};

// What the commands and drv_init have set up. The entry points reach it under g_sim.Lock().
struct Device {
  int slot = -1;     // selected amplifier
  // An index into Channels(), not a sub-channel number. It can outlive a change of the channel
  // list, so Answer checks it against the size before use.
  int channel = -1;  // selected channel (index)
  // In samples per second, indexed by the third number of "ICR". Zero means not set, and drv_init
  // refuses to go on while the first one is zero.
  int rate[2] = {0, 0};
  bool formatWide = false;
  bool connected = false;
  std::string pending;
  // Kept apart from the text because an empty answer is still an answer: a list query with nothing
  // switched on gives "".
  bool hasPending = false;
  // The frame: channel indices in record order, and their width.
  std::vector<int> frame;
  bool wide = false;
  // Seconds per frame, the reciprocal of the first rate. It stays 0 until a drv_init gets through
  // its checks, which is what drv_run tests.
  double interval = 0.0;
  int canMode = 0;
};

Knobs g_knobs;
Device g_device;
qzsim::CanLogSim g_log;

std::string Blanks(std::string text) {
  std::replace(text.begin(), text.end(), '_', ' ');
  return text;
}

// Builds the channel in a local and adds it only when every word has been read, so a bad line
// leaves the channel list as it was. On failure the reason names the offending word.
bool ChannelKnob(const std::vector<std::string>& args, std::string& reason) {
  long long slot = 0, sub = 0;
  if (args.size() < 2 || !qzsim::ParseInt(args[0], slot) || slot < 0 || slot > 9999 ||
      !qzsim::ParseInt(args[1], sub) || sub < 1 || sub > 99) {
    reason = "channel needs SLOT SUB [single] KEY=VALUE ...";
    return false;
  }
  qzmgc::Channel c;
  c.slot = static_cast<int>(slot);
  c.sub = static_cast<int>(sub);
  c.name = "Channel " + args[0] + "." + args[1];
  // Set before the keys are read, so the amplitude comes from the default range of 10 and is 5. A
  // later range=200 does not scale it; a signal key is needed for that.
  c.signal = {qzsim::Shape::Sine, 0.5 * c.range, 100, 0.0, 0};
  for (std::size_t k = 2; k < args.size(); ++k) {
    const std::string& w = args[k];
    if (w == "single") {
      c.single = true;
      continue;
    }
    const std::size_t eq = w.find('=');
    // The comma expression stores the reason and yields false in one statement; the same form is
    // used for the other refusals below. Only the first '=' splits the word, so a value may
    // contain more of them.
    if (eq == std::string::npos) return (reason = "channel: " + w + " is no KEY=VALUE", false);
    const std::string key = w.substr(0, eq), value = w.substr(eq + 1);
    long long n = 0;
    double x = 0.0;
    // Writes the target only after the whole value has parsed, so a refused value leaves the field
    // alone.
    auto integer = [&](int& out) {
      if (!qzsim::ParseInt(value, n)) return false;
      out = static_cast<int>(n);
      return true;
    };
    // The trailing "true" matters: without it the result would be the assigned number, and a valid
    // 0 would count as unreadable.
    auto real = [&](double& out) { return qzsim::ParseReal(value, x) && (out = x, true); };
    auto pair = [&](int& a, int& b) {
      const std::size_t comma = value.find(',');
      long long p = 0, q = 0;
      if (comma == std::string::npos || !qzsim::ParseInt(value.substr(0, comma), p) ||
          !qzsim::ParseInt(value.substr(comma + 1), q))
        return false;
      a = static_cast<int>(p);
      b = static_cast<int>(q);
      return true;
    };
    bool ok = true;
    int flag = 0;
    if (key == "name") {
      c.name = Blanks(value);
    } else if (key == "unit") {
      c.unit = Blanks(value);
    } else if (key == "serial") {
      c.serial = Blanks(value);
    } else if (key == "cap1") {
      c.cap1 = value;
    } else if (key == "cap2") {
      c.cap2 = value;
    } else if (key == "zero") {
      ok = real(c.zero);
    } else if (key == "range") {
      ok = real(c.range);
    } else if (key == "tare") {
      ok = real(c.tare);
    } else if (key == "zeroshift") {
      ok = real(c.zeroShift);
    } else if (key == "refzero") {
      ok = real(c.referenceZero);
    } else if (key == "type") {
      ok = integer(c.type);
    } else if (key == "highpass") {
      ok = integer(c.highPass);
    } else if (key == "supply") {
      ok = integer(c.supply);
    } else if (key == "sensor") {
      ok = integer(c.sensor);
    } else if (key == "filter") {
      ok = pair(c.filterCharacteristic, c.filterFrequency);
    } else if (key == "on") {
      // As with real, the result must not depend on the flag itself, or on=0 would be reported as
      // an error. Any nonzero number switches on.
      ok = integer(flag) && (c.on = flag != 0, true);
    } else if (key == "second") {
      ok = integer(flag) && (c.second = flag != 0, true);
    } else if (key == "signal") {
      std::vector<std::string> parts;
      std::size_t at = 0;
      // The bound is inclusive so that a trailing comma gives an empty last part instead of
      // vanishing: "a,b,c," splits into four parts, the fourth empty.
      while (at <= value.size()) {
        const std::size_t comma = value.find(',', at);
        parts.push_back(
            value.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos) break;
        at = comma + 1;
      }
      long long period = 0;
      // Three parts leave the offset at 0 from the default signal; a fourth sets it. The count is
      // tested first, so the indexing below stays within the parts.
      ok = (parts.size() == 3 || parts.size() == 4) &&
           qzsim::ShapeFromName(parts[0], c.signal.shape) &&
           qzsim::ParseReal(parts[1], c.signal.amplitude) && qzsim::ParseInt(parts[2], period) &&
           (parts.size() == 3 || qzsim::ParseReal(parts[3], c.signal.offset));
      c.signal.period = period;
    } else {
      ok = false;
    }
    if (!ok) return (reason = "channel: cannot read " + w, false);
  }
  // The first good channel line throws out the default system; later ones add to the list. Nothing
  // sorts it, so the order of the lines decides the record numbers drv_init takes.
  if (!g_knobs.channelsGiven) g_knobs.channels.clear();
  g_knobs.channelsGiven = true;
  g_knobs.channels.push_back(c);
  return true;
}

// Handed to g_sim to read this plug-in's own knobs. Known and the return value are separate
// results: an unknown key gives known = false, while a known key with bad arguments keeps known
// true, returns false and fills the reason.
bool MgcKnob(const std::string& key, const std::vector<std::string>& args, bool& known,
             std::string& reason) {
  known = true;
  if (key == "channel") return ChannelKnob(args, reason);
  if (key == "refuse") {
    if (args.size() != 1) return (reason = "refuse needs a COMMAND", false);
    g_knobs.refused.insert(args[0]);
    return true;
  }
  if (key == "silent") {
    if (args.size() > 1) return (reason = "silent takes at most a COMMAND", false);
    if (args.empty())
      g_knobs.silent = true;
    else
      g_knobs.silentCommands.insert(args[0]);
    return true;
  }
  if (key == "answer") {
    if (args.size() != 2) return (reason = "answer needs COMMAND TEXT", false);
    // Only the text has its '_' turned into blanks; the command is kept as written and must match
    // what the card sends.
    g_knobs.answers[args[0]] = Blanks(args[1]);
    return true;
  }
  long long n = 0;
  if (key == "long-answer") {
    if (args.size() != 2 || !qzsim::ParseInt(args[1], n) || n < 0 || n > 100000)
      return (reason = "long-answer needs COMMAND N", false);
    g_knobs.answers[args[0]] = std::string(static_cast<std::size_t>(n), 'x');
    return true;
  }
  if (key == "read-timeout") {
    if (args.size() != 1 || !qzsim::ParseInt(args[0], n) || n < 0 || n > 60000)
      return (reason = "read-timeout needs MS", false);
    g_knobs.readTimeoutMs = n;
    return true;
  }
  known = false;
  return false;
}

qzsim::DeviceSim g_sim("MGC", MgcKnob);

// Puts back the defaults, including the default channel system and channelsGiven = false, so that
// the next channel line replaces the system again instead of adding to it.
void ResetFamily() { g_knobs = Knobs{}; }

std::vector<qzmgc::Channel>& Channels() { return g_knobs.channels; }

// The slots in order, each once.
std::vector<int> Slots(bool onlyOn) {
  // Slots come out in the order they first appear in the channel list. With onlyOn a slot counts
  // as soon as one of its channels is on: in the default system 5 is listed although 5.3 is off.
  std::vector<int> out;
  for (const qzmgc::Channel& c : Channels())
    if ((!onlyOn || c.on) && std::find(out.begin(), out.end(), c.slot) == out.end())
      out.push_back(c.slot);
  return out;
}

// Every number is followed by a comma, the last one too: slots 3 and 5 give "3,5,", and an empty
// list gives "".
std::string ListText(const std::vector<int>& numbers) {
  std::string text;
  for (int n : numbers) text += std::to_string(n) + ",";
  return text;
}

// The counterpart of ListText. A trailing comma ends the list without an extra entry, so "3,5,"
// gives 3 and 5, and an empty text gives an empty list with ok true. At the first unreadable piece
// it stops with ok false, and callers then drop the partial list.
std::vector<int> ParseNumbers(const std::string& text, bool& ok) {
  std::vector<int> out;
  ok = true;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t comma = text.find(',', at);
    long long v = 0;
    if (!qzsim::ParseInt(
            text.substr(at, comma == std::string::npos ? std::string::npos : comma - at), v)) {
      ok = false;
      return out;
    }
    out.push_back(static_cast<int>(v));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return out;
}

std::string Format(const char* format, double a, double b) {
  // Two values at ten significant digits, with signs, exponents and the comma, stay well below 64
  // characters. A format with a single conversion ignores b, which is why some callers pass 0.
  char text[64];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// The amplifiers' answer to one command (without its line feed).
std::string Answer(const std::string& command) {
  // Called with g_sim.Lock() held, as it reads and changes both g_device and the channels. Exact
  // commands are tested before the three-letter prefixes they share, because "MCS?0" would
  // otherwise be taken as a set-up list and refused.
  Device& d = g_device;
  const auto given = g_knobs.answers.find(command);
  // A scenario's answer comes before everything else, and the command is then not carried out: an
  // answer given for an "ICR" command leaves the rate unset. A refusal likewise changes nothing.
  if (given != g_knobs.answers.end()) return given->second;
  if (g_knobs.refused.count(command)) return "?";
  // The min keeps substr from throwing on a command shorter than three characters; the rest is
  // then empty.
  const std::string m = command.substr(0, 3),
                    rest = command.substr(std::min<std::size_t>(3, command.size()));
  qzmgc::Channel* c = d.channel >= 0 && d.channel < static_cast<int>(Channels().size())
                          ? &Channels()[d.channel]
                          : nullptr;
  bool ok = true;
  if (command == "MCS?0") return ListText(Slots(false));
  if (command == "MCS?1") return ListText(Slots(true));
  // The bare command switches every channel off. It needs its own case, since the list form below
  // would read an empty list and change nothing.
  if (command == "MCS") {
    for (qzmgc::Channel& x : Channels()) x.on = false;
    return "0";
  }
  if (m == "MCS") {
    const std::vector<int> slots = ParseNumbers(rest, ok);
    if (!ok) return "?";
    // The list form only adds, and only for single-channel slots. Slots with sub-channels are
    // switched by "SMS" instead, so "MCS3,5," turns on the default system's slot 3 and leaves slot
    // 5 alone.
    for (qzmgc::Channel& x : Channels())
      if (x.single && std::find(slots.begin(), slots.end(), x.slot) != slots.end()) x.on = true;
    return "0";
  }
  if (m == "PCS") {
    long long s = 0;
    if (!qzsim::ParseInt(rest, s)) return "?";
    // Selects the slot together with its first channel, so channel queries work at once; "SPS"
    // then moves to another sub-channel. An unknown slot keeps the former selection.
    for (std::size_t i = 0; i < Channels().size(); ++i)
      if (Channels()[i].slot == s) {
        d.slot = static_cast<int>(s);
        d.channel = static_cast<int>(i);
        return "0";
      }
    return "?";
  }
  if (command == "SPS?0" || command == "SMS?1") {
    if (d.slot < 0) return "?";
    std::vector<int> subs;
    bool single = false;
    for (const qzmgc::Channel& x : Channels())
      if (x.slot == d.slot && (command == "SPS?0" || x.on)) {
        subs.push_back(x.sub);
        single = single || x.single;
      }
    // A single-channel amplifier lists "1" without the comma, whereas a slot with one ordinary
    // sub-channel 1 answers "1,". That is how the two can be told apart.
    if (single && command == "SPS?0") return "1";
    return ListText(subs);
  }
  if (m == "SPS") {
    long long u = 0;
    if (d.slot < 0 || !qzsim::ParseInt(rest, u)) return "?";
    for (std::size_t i = 0; i < Channels().size(); ++i)
      if (Channels()[i].slot == d.slot && Channels()[i].sub == u) {
        d.channel = static_cast<int>(i);
        return "0";
      }
    return "?";
  }
  if (m == "SMS") {
    const std::vector<int> subs = ParseNumbers(rest, ok);
    if (!ok || d.slot < 0) return "?";
    // Unlike the slot list, this sets the exact state: sub-channels not named are switched off, so
    // a bare "SMS" turns off all those of the selected slot. Single channels are left to "MCS".
    for (qzmgc::Channel& x : Channels())
      if (x.slot == d.slot && !x.single)
        x.on = std::find(subs.begin(), subs.end(), x.sub) != subs.end();
    return "0";
  }
  // Accepted without any effect on the simulated state.
  if (command == "MSS214" || command == "TRD6500,6100" || command == "TSV10000,1,0" ||
      command == "STP")
    return "0";
  if (command == "MBF1253" || command == "MBF1255") {
    d.formatWide = command == "MBF1253";
    return "0";
  }
  if (m == "ICR") {
    const std::vector<int> v = ParseNumbers(rest, ok);
    if (!ok || v.size() != 3 || v[0] != v[1] || (v[2] != 0 && v[2] != 1) ||
        qzmgc::RateOfCode(v[0]) == 0)
      return "?";
    // The third number picks which rate is set. For example "ICR6320,6320,0" stores 9600 as the
    // first rate, while the same codes with 1 store it as the second.
    d.rate[v[2]] = qzmgc::RateOfCode(v[0]);
    return "0";
  }
  // Everything below concerns the selected channel, so without a prior "PCS" it is refused.
  if (!c) return "?";
  if (command == "mrg1" || command == "mrg0") {
    c->second = command == "mrg1";
    return "0";
  }
  if (command == "UCC?") return "\"" + c->name + "\"";
  if (command == "mrg?") return c->second ? "1" : "0";
  if (command == "AMT?") return std::to_string(c->type);
  if (command == "EUN?") return "\"" + c->unit + "\"";
  if (command == "ISV?") return Format("%.10g,%.10g", c->zero, c->range);
  if (command == "CAP?1") return c->cap1;
  if (command == "CAP?2") return c->cap2;
  if (command == "CDV?") return Format("%.10g", c->zeroShift, 0);
  if (command == "CDT?") return Format("%.10g", c->referenceZero, 0);
  if (command == "TAV?") return Format("%.10g", c->tare, 0);
  if (command == "SFC?")
    return std::to_string(c->filterCharacteristic) + "," + std::to_string(c->filterFrequency);
  if (command == "HPS?") return std::to_string(c->highPass);
  if (command == "SAD?") return std::to_string(c->supply) + "," + std::to_string(c->sensor);
  if (command == "SNR?") return "\"" + c->serial + "\"";
  return "?";
}

}  // namespace

extern "C" {

QZ_PLUGIN_EXPORT int drv_selectCANHardware(int canMode) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.EnsureConfigured(ResetFamily);
  g_device.canMode = canMode;
  g_sim.Log(qzsim::LogRecord("canhardware").Num("mode", canMode));
  return 0;
}

QZ_PLUGIN_EXPORT int drv_OpenMGC(int one, int platformNT, int interfaceKind, const char* address) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.EnsureConfigured(ResetFamily);
  g_device.connected = true;
  // A new connection starts with no amplifier selected and no answer waiting. The rates are not
  // touched.
  g_device.slot = g_device.channel = -1;
  g_device.hasPending = false;
  g_sim.Log(qzsim::LogRecord("open")
                .Num("one", one)
                .Num("nt", platformNT)
                .Num("interface", interfaceKind)
                .Text("address", address ? address : ""));
  return 0;
}

QZ_PLUGIN_EXPORT void drv_CloseMGC(void) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_device.connected = false;
  g_device.hasPending = false;
  g_sim.Log(qzsim::LogRecord("close"));
}

QZ_PLUGIN_EXPORT void drv_WriteMGC(const char* command) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  std::string text = command ? command : "";
  // The knobs and the command tests use the text without its line feed; exactly one is taken off.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  g_sim.Log(qzsim::LogRecord("command").Text("text", text).Bool("connected", g_device.connected));
  // An answer not yet read is dropped by the next command, so a late read cannot get the answer to
  // an earlier one. Without a connection nothing replaces it, and the read runs into its time-out.
  g_device.hasPending = false;
  if (!g_device.connected) return;
  // A silent system carries the command out; only its answer is lost.
  g_device.pending = Answer(text);
  g_device.hasPending = !g_knobs.silent && !g_knobs.silentCommands.count(text);
}

QZ_PLUGIN_EXPORT int drv_ReadMGC(char* buffer, int32_t* status, int32_t* length, int capacity) {
  long long wait = 0;
  {
    std::lock_guard<std::mutex> lock(g_sim.Lock());
    if (status) *status = 0;
    if (length) *length = 0;
    if (g_device.hasPending) {
      // The answer is cut to the capacity, and a negative capacity counts as 0. No terminating
      // zero is written: the caller must go by the length.
      const int n = std::min<int>(static_cast<int>(g_device.pending.size()), std::max(0, capacity));
      if (buffer && n > 0)
        std::memcpy(buffer, g_device.pending.data(), static_cast<std::size_t>(n));
      if (length) *length = n;
      // The answer is used up even when it was cut, so the remainder cannot be fetched by a second
      // read.
      g_device.hasPending = false;
      return 0;
    }
    wait = g_knobs.readTimeoutMs;
  }
  // No answer: the read gives up after its time-out.
  std::this_thread::sleep_for(std::chrono::milliseconds(wait));
  if (status) *status = -1;
  return 1;
}

QZ_PLUGIN_EXPORT int drv_init(int firstCount, int secondCount, const int32_t* firstList,
                              const int32_t* secondList, int divider, int wide) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  const int canMode = g_device.canMode;
  // The selection, the connection and the rates come from commands sent before this call, so they
  // must survive the configuration that follows.
  const Device before = g_device;
  const bool configured = g_sim.Configure(ResetFamily);
  // The knobs read anew keep what the amplifiers were told.
  g_device = before;
  g_device.canMode = canMode;
  g_device.frame.clear();
  auto text = [](const int32_t* list, int n) {
    std::string t;
    // This runs before the arguments are checked, so a null list gives an empty text and at most
    // 128 entries are read.
    for (int i = 0; list && i < n && i < 128; ++i) t += (i ? "," : "") + std::to_string(list[i]);
    return t;
  };
  qzsim::LogRecord line("init");
  line.Num("first", firstCount)
      .Text("firstList", text(firstList, firstCount))
      .Num("second", secondCount)
      .Text("secondList", text(secondList, secondCount))
      .Num("divider", divider)
      .Num("wide", wide)
      .Num("rate1", g_device.rate[0])
      .Num("rate2", g_device.rate[1]);
  // The log line is filled in by now, so a failed init is still logged with its arguments and the
  // rates it found.
  if (!configured) return g_sim.FinishInit(g_sim.FailureCode(), line);
  auto fail = [&](const std::string& why) { return g_sim.FinishInit(g_sim.Fail(-1, why), line); };
  if (firstCount < 0 || secondCount < 0 || firstCount + secondCount > 128 ||
      (firstCount > 0 && !firstList) || (secondCount > 0 && !secondList))
    return fail("channel counts or lists out of range");
  // The card must have sent "ICR code,code,0" before this call; the frame interval below is
  // divided from that rate.
  if (g_device.rate[0] <= 0) return fail("no first rate was set (ICR)");
  const int n = static_cast<int>(Channels().size());
  for (int i = 0; i < firstCount + secondCount; ++i) {
    // The second list follows on from the first: with 3 first records, i = 3 reads secondList[0].
    // Each entry is an index into Channels(), counted from 0.
    const int r = i < firstCount ? firstList[i] : secondList[i - firstCount];
    if (r < 0 || r >= n) return fail("record " + std::to_string(r) + " is no channel");
    g_device.frame.push_back(r);
  }
  // The two lists are split by rate, but a frame carries its channels in record order: first 0, 1,
  // 3 and second 2 give 0, 1, 2, 3.
  std::sort(g_device.frame.begin(), g_device.frame.end());
  g_device.wide = wide != 0;
  // Channels of the second rate are paced by the first rate too and have a value in every frame.
  // At 9600 per second the interval is about 104 us.
  g_device.interval = 1.0 / g_device.rate[0];
  return g_sim.FinishInit(0, line);
}

QZ_PLUGIN_EXPORT int drv_run(void) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  // The second argument is false as long as no drv_init has set an interval.
  return g_sim.Run(g_device.interval, g_device.interval > 0.0);
}

QZ_PLUGIN_EXPORT int drv_stop(void) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.Stop();
  return 0;
}

QZ_PLUGIN_EXPORT int drv_getdata(int16_t* buffer) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  // The size of one frame in 16-bit words: four channels take 4 words, or 8 when wide.
  const int words = static_cast<int>(g_device.frame.size()) * (g_device.wide ? 2 : 1);
  // Fills one frame per call, from the frame number alone, so a test can compute the same values.
  // It must write exactly the number of words given above.
  return g_sim.Deliver(buffer, words, [](std::int64_t frame, int16_t* out) {
    for (int r : g_device.frame) {
      const std::int32_t raw =
          qzmgc::Raw(Channels()[static_cast<std::size_t>(r)], frame, g_device.wide);
      if (!g_device.wide) {
        *out++ = static_cast<std::int16_t>(raw);
        continue;
      }
      // Split as unsigned so that the shift is well defined for negative values. Low word first:
      // -2 goes out as 0xFFFE, then 0xFFFF.
      const std::uint32_t u = static_cast<std::uint32_t>(raw);
      *out++ = static_cast<std::int16_t>(static_cast<std::uint16_t>(u & 0xFFFFu));
      *out++ = static_cast<std::int16_t>(static_cast<std::uint16_t>(u >> 16));
    }
  });
}

QZ_PLUGIN_EXPORT int drv_startlog(void) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  // The log can be started without a drv_init before it, so the configuration is made sure of
  // here.
  g_sim.EnsureConfigured(ResetFamily);
  g_sim.Log(g_log.Start({}));
  return 1;
}

QZ_PLUGIN_EXPORT int drv_getlog(CCANFrame* buffer) {
  return qzsim::GetCanLog(g_sim, g_log, buffer);
}

QZ_PLUGIN_EXPORT int drv_stoplog(void) { return qzsim::StopCanLog(g_sim, g_log); }

QZ_PLUGIN_EXPORT int drv_sendcan(int port, int id, int length, const uint8_t* data) {
  return qzsim::SendCan(g_sim, g_log, port, id, length, data);
}

}  // extern "C"

// The stand-ins of the DT boards' plug-ins, one source built twice on the stand-ins' device
// library (sim/device): DT.so ("DT.DLL", and "dt.DLL" for single values) and, with
// QZSIM_DT_VTBS, DTVTBS.so ("DTVTBS.DLL"). What the boards are and deliver: DtDevice.h.
//
// DT.so: drv_init (the ten arguments of DRV_INIT_DT), drv_run, drv_stop, drv_getboards,
// drv_getnrofchan, drv_getdata (an analog input as two words, a digital input as two
// words with the port in the first), drv_analogout, drv_digitalout, drv_digitalin (what
// drv_digitalout last wrote to the channel, else 0), drv_option, drv_getonevalue (a row's
// signal as a 16-bit count at 0, 1, 2, ... per read).
//
// DTVTBS.so: the same board entry points and drv_vtbsdata. drv_getdata delivers one word per
// channel: a row below the board's analog inputs its signal, every other row the next of
// the values drv_vtbsdata handed over last (0 before the first). drv_vtbsdata comes from
// the card's poll thread while drv_getdata runs on the acquisition thread: both take the
// device's lock.
//
// Knobs: those of every stand-in (QZSIM_DT_OPTIONS, QZSIM_DTVTBS_OPTIONS, ...; docs/sim.md)
// and
//   board NAME ANALOG DIGITAL MAXCLKRATE   a board (the first replaces the default list;
//                                          the name has no blanks)
//   no-boards                              no board is installed
// Log lines besides those of every stand-in: boards, nrofchan, analogout, digitalout,
// digitalin, option, onevalue; DTVTBS.so vtbsdata (a call whose values changed) and vtbs
// (the calls of a measurement, at drv_stop).
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "DtDevice.h"
#include "PluginApi.h"
#include "SimDevice.h"

#ifndef QZSIM_PLUGIN_NAME
#error "QZSIM_PLUGIN_NAME names the plug-in"
#endif

namespace {

#ifdef QZSIM_DT_VTBS
constexpr bool kVtbs = true;
#else
constexpr bool kVtbs = false;
#endif

struct Channel {
  int row = 0;
  int kind = QZ_CHAN_ANALOG;
  int vtbs = -1;  // DTVTBS.so: the value of drv_vtbsdata's table, -1 for an analog input
};

struct Knobs {
  std::vector<qzdt::Board> boards = qzdt::DefaultBoards();
  bool boardsGiven = false;
};

struct Device {
  std::vector<Channel> channels;
  int words = 0;
  double interval = 0.0;
  std::map<int, int> digitalOut;
  std::int16_t vtbs[qzdt::kVtbsValues] = {};
  int vtbsCount = 0;
  long long vtbsCalls = 0;
};

Knobs g_knobs;
Device g_device;

bool BoardKnob(const std::string& key, const std::vector<std::string>& args, bool& known,
               std::string& reason) {
  if (key == "no-boards") {
    known = true;
    if (!args.empty()) {
      reason = "no-boards takes no value";
      return false;
    }
    g_knobs.boards.clear();
    g_knobs.boardsGiven = true;
    return true;
  }
  if (key != "board") return false;
  known = true;
  qzdt::Board b;
  long long analog = 0, digital = 0;
  if (args.size() != 4 || args[0].empty() || !qzsim::ParseInt(args[1], analog) || analog < 0 ||
      analog > 1024 || !qzsim::ParseInt(args[2], digital) || digital < 0 || digital > 1024 ||
      !qzsim::ParseReal(args[3], b.maxClkrate) || !(b.maxClkrate > 0.0)) {
    reason = "board needs NAME ANALOG DIGITAL MAXCLKRATE";
    return false;
  }
  b.name = args[0];
  b.analog = static_cast<int>(analog);
  b.digital = static_cast<int>(digital);
  if (!g_knobs.boardsGiven) g_knobs.boards.clear();
  g_knobs.boardsGiven = true;
  g_knobs.boards.push_back(b);
  return true;
}

qzsim::DeviceSim g_sim(QZSIM_PLUGIN_NAME, BoardKnob);

void ResetFamily() { g_knobs = Knobs{}; }

const qzdt::Board* FindBoard(const char* name) { return qzsim::FindBoard(g_knobs.boards, name); }

qzsim::Signal RowSignal(int row) { return g_sim.SignalOfRow(row, qzsim::DefaultAnalogSignal(row)); }

void ChannelWords(const Channel& c, std::int64_t frame, std::int16_t*& out) {
  if (c.kind == QZ_CHAN_DIGITAL_WORD) {
    *out++ = static_cast<std::int16_t>(qzsim::DefaultDigitalWord(frame));
    *out++ = 0;
  } else if (kVtbs) {
    *out++ = c.vtbs < 0                    ? qzsim::SignalRaw16(RowSignal(c.row), frame)
             : c.vtbs < g_device.vtbsCount ? g_device.vtbs[c.vtbs]
                                           : std::int16_t{0};
  } else {
    qzdt::Split32(qzdt::Raw32(RowSignal(c.row), frame), out);
    out += 2;
  }
}

// The channel table of a drv_init; false with the reason when the board cannot acquire it.
bool TakeChannels(int n, const ChanInfo* table, const qzdt::Board& board, int inputMode,
                  std::string& why) {
  const int analog = board.AnalogInputs(inputMode);
  Device& d = g_device;
  for (int e = 0; e < n; ++e) {
    Channel c;
    c.row = table[e].nSourceRow;
    c.kind = table[e].nKind;
    const std::string which =
        "channel " + std::to_string(e) + " (row " + std::to_string(c.row) + ")";
    if (c.kind == QZ_CHAN_DIGITAL_WORD && !kVtbs) {
      if (board.digital == 0) {
        why = which + ": " + board.name + " has no digital inputs";
        return false;
      }
      d.words += 2;
    } else if (c.kind == QZ_CHAN_ANALOG && c.row >= 0) {
      if (kVtbs && c.row >= analog) {
        // The rows after the board's analog inputs carry the VTBS device's values.
        int before = 0;
        for (const Channel& p : d.channels) before += p.vtbs >= 0 ? 1 : 0;
        if (before >= qzdt::kVtbsValues) {
          why = which + ": more than 20 VTBS values";
          return false;
        }
        c.vtbs = before;
      } else if (c.row >= analog) {
        why = which + ": " + board.name + " has " + std::to_string(analog) + " analog inputs";
        return false;
      }
      d.words += kVtbs ? 1 : 2;
    } else {
      why = which + ": kind " + std::to_string(c.kind) + " is no input of the board";
      return false;
    }
    d.channels.push_back(c);
  }
  return true;
}

}  // namespace

extern "C" {

QZ_PLUGIN_EXPORT int drv_init(int nChannels, const ChanInfo* table, double* interval, int reserved,
                              const char* board, int inputMode, int rangeCode, int externClock,
                              int reserved2, int mode) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_device = Device{};
  const bool configured = g_sim.Configure(ResetFamily);
  const double seconds = interval ? *interval : 0.0;
  qzsim::LogRecord line("init");
  line.Num("channels", nChannels)
      .Real("interval", seconds)
      .Num("reserved", reserved)
      .Text("board", board ? board : "")
      .Num("inputMode", inputMode)
      .Num("range", rangeCode)
      .Num("externClock", externClock)
      .Num("reserved2", reserved2)
      .Num("mode", mode);
  for (int e = 0; table && e < nChannels && e < 64; ++e)
    line.Text("chan" + std::to_string(e),
              std::to_string(table[e].nSourceRow) + "," + std::to_string(table[e].nKind));
  if (!configured) return g_sim.FinishInit(g_sim.FailureCode(), line);
  auto fail = [&](const std::string& why) { return g_sim.FinishInit(g_sim.Fail(-1, why), line); };
  if (nChannels <= 0 || nChannels > 2048 || !table || !interval)
    return fail("no channels, no channel table or no sample interval");
  if (inputMode < 0 || inputMode > 1 || rangeCode < 0 || rangeCode > 3 || externClock < 0 ||
      externClock > 1 || mode < 0 || mode > (kVtbs ? 0 : 2))
    return fail("input mode, range, external clock or mode out of range");
  const qzdt::Board* b = FindBoard(board);
  if (!b) return fail(std::string("no board \"") + (board ? board : "") + "\"");
  std::string why;
  if (!TakeChannels(nChannels, table, *b, inputMode, why)) {
    g_device.channels.clear();
    return fail(why);
  }
  g_device.interval = seconds;
  return g_sim.FinishInit(0, line);
}

QZ_PLUGIN_EXPORT int drv_run(void) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  return g_sim.Run(g_device.interval, !g_device.channels.empty());
}

QZ_PLUGIN_EXPORT int drv_stop(void) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  if (kVtbs) g_sim.Log(qzsim::LogRecord("vtbs").Num("calls", g_device.vtbsCalls));
  g_sim.Stop();
  return 0;
}

QZ_PLUGIN_EXPORT int drv_getdata(int16_t* buffer) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  return g_sim.Deliver(buffer, g_device.words, [](std::int64_t frame, int16_t* out) {
    for (const Channel& c : g_device.channels) ChannelWords(c, frame, out);
  });
}

QZ_PLUGIN_EXPORT int drv_getboards(char* buffer) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.EnsureConfigured(ResetFamily);
  return g_sim.ListBoards(buffer, g_knobs.boards);
}

QZ_PLUGIN_EXPORT int drv_getnrofchan(const char* board, int inputMode, double* maxClkrate,
                                     int32_t* digitalInputs) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.EnsureConfigured(ResetFamily);
  const qzdt::Board* b = FindBoard(board);
  const int analog = b ? b->AnalogInputs(inputMode) : 0;
  if (b && maxClkrate) *maxClkrate = b->maxClkrate;
  if (digitalInputs) *digitalInputs = b ? b->digital : 0;
  g_sim.Log(qzsim::LogRecord("nrofchan")
                .Text("board", board ? board : "")
                .Num("inputMode", inputMode)
                .Num("analog", analog)
                .Num("digital", b ? b->digital : 0));
  return analog;
}

#ifdef QZSIM_DT_VTBS

QZ_PLUGIN_EXPORT void drv_vtbsdata(const int16_t* values, int count) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  Device& d = g_device;
  const int n = !values || count < 0 ? 0 : count > qzdt::kVtbsValues ? qzdt::kVtbsValues : count;
  ++d.vtbsCalls;
  const bool changed = n != d.vtbsCount || std::memcmp(d.vtbs, values, sizeof(int16_t) * n) != 0;
  if (n > 0) std::memcpy(d.vtbs, values, sizeof(int16_t) * n);
  d.vtbsCount = n;
  if (!changed && d.vtbsCalls > 1) return;
  std::string text;
  for (int k = 0; k < n; ++k) text += (k ? " " : "") + std::to_string(values[k]);
  g_sim.Log(qzsim::LogRecord("vtbsdata").Num("count", count).Text("values", text));
}

#else

QZ_PLUGIN_EXPORT void drv_analogout(int channel, double volts) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.Log(qzsim::LogRecord("analogout").Num("channel", channel).Real("volts", volts));
}

QZ_PLUGIN_EXPORT void drv_digitalout(int channel, int value) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_device.digitalOut[channel] = value;
  g_sim.Log(qzsim::LogRecord("digitalout").Num("channel", channel).Num("value", value));
}

QZ_PLUGIN_EXPORT int drv_digitalin(int channel) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  const auto it = g_device.digitalOut.find(channel);
  const int value = it == g_device.digitalOut.end() ? 0 : it->second;
  g_sim.Log(qzsim::LogRecord("digitalin").Num("channel", channel).Num("value", value));
  return value;
}

QZ_PLUGIN_EXPORT void drv_option(int value) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.Log(qzsim::LogRecord("option").Num("value", value));
}

QZ_PLUGIN_EXPORT int drv_getonevalue(int channel, const char* board, int rangeCode) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.EnsureConfigured(ResetFamily);
  const int value =
      channel < 0 ? 0 : qzsim::SignalRaw16(RowSignal(channel), g_sim.NextOneValueFrame());
  g_sim.Log(qzsim::LogRecord("onevalue")
                .Num("channel", channel)
                .Text("board", board ? board : "")
                .Num("range", rangeCode)
                .Num("value", value));
  return value;
}

#endif

}  // extern "C"

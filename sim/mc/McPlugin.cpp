// The stand-in of the Multichoice boards' plug-in MC.so ("MC.DLL") on the stand-ins'
// device library (sim/device). What the boards are and deliver: McDevice.h.
//
// Entry points, in the card's bind order: drv_setBitrate, drv_selectCANHardware, drv_init
// (DRV_INIT_MC), drv_run, drv_stop, drv_getboards, drv_getnrofchan (DRV_GETNROFCHAN_MC),
// drv_getdata, drv_analogout, drv_digitalout, drv_digitalin (what drv_digitalout last wrote
// to the channel, else 0), drv_option, drv_startlog, drv_getlog, drv_stoplog, drv_sendcan.
//
// The CAN log: drv_startlog reads the simulated CAN bus (QZSIM_CANBUS_SCENARIO,
// sim/device/SimCanBus.h); from then on every free message of the bus is on the log once
// per period, the first at once, with time stamps counted from the start in 10 us units
// (milliseconds with CAN hardware 3), monotonic and wrapping at 2^32. drv_getlog hands the
// messages due, oldest first, at most QZ_DRV_LOG_BUFFER_FRAMES a call. drv_sendcan puts its
// message on the log at its time (loopback) while the log runs. A bus that cannot be read
// is logged and gives no messages.
//
// Knobs besides those of every stand-in (QZSIM_MC_OPTIONS, docs/sim.md):
//   board NAME ANALOG COUNTERS PORTS MAXCLKRATE   a board (the first replaces the default
//                                                  list; NAME without blanks)
//   no-boards                                      no board is installed
//   can-stamp-start N                              the log's first time stamp (default 0)
//   can-silent-after MS                            no message after MS milliseconds
// Log lines besides those of every stand-in: boards, nrofchan, bitrate, canhardware,
// startlog (messages, or error), getlog (the first read that brought messages), stoplog
// (delivered), sendcan, analogout, digitalout, digitalin, option.
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "McDevice.h"
#include "PluginApi.h"
#include "SimCanLog.h"
#include "SimDevice.h"

namespace {

// One entry of the channel table as drv_init accepted it. The row picks the signal, period or step
// that ChannelWords computes, so it stays the card's own row, not an index within its kind.
struct Channel {
  int row = 0;
  int kind = QZ_CHAN_ANALOG;
  // Set by TakeChannels for QZ_CHAN_DIGITAL_WORD alone; other kinds leave it 0 and do not read it.
  int port = 0;  // digital port
};

// What the options can change. It is kept apart from Device because the two are reset at different
// times: this one by ResetFamily, Device by each drv_init.
struct Knobs {
  std::vector<qzmc::Board> boards = qzmc::DefaultBoards();
  // True once a board or no-boards knob has replaced the default list. Later board knobs then
  // append instead of clearing again.
  bool boardsGiven = false;
  std::uint32_t canStampStart = 0;
  long long canSilentAfterMs = -1;
};

// What the calls of the card have set up. The channels stay in table order, which is also their
// order in a frame.
struct Device {
  std::vector<Channel> channels;
  // 16-bit words of one frame, summed up by TakeChannels. It must equal what ChannelWords writes
  // for all channels together.
  int words = 0;
  double interval = 0.0;
  bool usbBasic = false;
  // Last value written per channel. drv_init empties it with the rest of the device, drv_stop does
  // not.
  std::map<int, int> digitalOut;
  int canMode = 0;
};

Knobs g_knobs;
Device g_device;
qzsim::CanLogSim g_log;

bool McKnob(const std::string& key, const std::vector<std::string>& args, bool& known,
            std::string& reason) {
  long long v = 0;
  if (key == "no-boards") {
    known = true;
    // The list ends up empty whatever came before. With boardsGiven set, a board knob after this
    // one starts from nothing: "no-boards" and then one "board" leave exactly that board.
    g_knobs.boards.clear();
    g_knobs.boardsGiven = true;
    return args.empty() || (reason = "no-boards takes no value", false);
  }
  if (key == "can-stamp-start" || key == "can-silent-after") {
    known = true;
    // The upper bound is the largest 32-bit number, so the cast to canStampStart below loses
    // nothing.
    if (args.size() != 1 || !qzsim::ParseInt(args[0], v) || v < 0 || v > 0xFFFFFFFFll) {
      reason = key + " needs a number";
      return false;
    }
    if (key == "can-stamp-start")
      g_knobs.canStampStart = static_cast<std::uint32_t>(v);
    else
      g_knobs.canSilentAfterMs = v;
    return true;
  }
  if (key != "board") return false;
  known = true;
  qzmc::Board b;
  long long analog = 0, counters = 0, ports = 0;
  // The limits keep the casts to int below exact. Writing !(x > 0.0) instead of x <= 0.0 also
  // refuses a NaN. The clock is no argument of the knob and keeps the default of Board.
  if (args.size() != 5 || args[0].empty() || !qzsim::ParseInt(args[1], analog) || analog < 0 ||
      analog > 512 || !qzsim::ParseInt(args[2], counters) || counters < 0 || counters > 512 ||
      !qzsim::ParseInt(args[3], ports) || ports < 0 || ports > 3 ||
      !qzsim::ParseReal(args[4], b.maxClkrate) || !(b.maxClkrate > 0.0)) {
    reason = "board needs NAME ANALOG COUNTERS PORTS(0-3) MAXCLKRATE";
    return false;
  }
  b.name = args[0];
  b.analog = static_cast<int>(analog);
  b.counters = static_cast<int>(counters);
  b.ports = static_cast<int>(ports);
  // Only the first board knob drops the default boards. Two board knobs therefore give a list of
  // two, not of one.
  if (!g_knobs.boardsGiven) g_knobs.boards.clear();
  g_knobs.boardsGiven = true;
  g_knobs.boards.push_back(b);
  return true;
}

qzsim::DeviceSim g_sim("MC", McKnob);

// Leaves g_device alone: the CAN mode may have been chosen before the options are read and has to
// outlast them.
void ResetFamily() { g_knobs = Knobs{}; }

// The list depends on the knobs, so both callers configure the device before they look a board up.
const qzmc::Board* FindBoard(const char* name) { return qzsim::FindBoard(g_knobs.boards, name); }

qzsim::Signal RowSignal(int row) { return g_sim.SignalOfRow(row, qzsim::DefaultAnalogSignal(row)); }

// Writes one channel's words at out and moves out past them, so that the next channel follows
// without a gap. The step per kind must match the count in TakeChannels; if they differed, all
// channels behind this one would shift within the frame.
void ChannelWords(const Channel& c, std::int64_t frame, std::int16_t*& out) {
  switch (c.kind) {
    case QZ_CHAN_ANALOG:
      if (g_device.usbBasic) {
        *out++ = qzsim::SignalRaw16(RowSignal(c.row), frame);
        return;
      }
      // Example: a count of -3 becomes the sample -48, 0xFFFFFFD0, and goes out as 0xFFD0 and then
      // 0xFFFF.
      qzmc::Split32(qzmc::AnalogRaw20(RowSignal(c.row), frame), out);
      break;
    case QZ_CHAN_DIGITAL_WORD:
      out[0] = static_cast<std::int16_t>(qzmc::DigitalPort(c.port, frame));
      out[1] = 0;
      break;
    // The step follows from the row in the whole table: row 18 moves 18 % 4 + 1 = 3 per frame and
    // stands at 300 in frame 100.
    case QZ_CHAN_MC_INCREMENTAL: qzmc::Split32(qzmc::IncrementalPosition(c.row, frame), out); break;
    // Counter and pulse width share this case. TakeChannels refuses every kind not handled here,
    // so nothing else gets this far.
    default: qzmc::Split32(qzmc::CounterCount(c.row, frame), out); break;
  }
  out += 2;
}

// The device channels of a drv_init; false with the reason when the board cannot acquire
// them.
bool TakeChannels(int n, const ChanInfo* table, const McIncParams* inc, const qzmc::Board& board,
                  int inputMode, int lzb, std::string& why) {
  // Rows are numbered through in the order analog inputs, counters, incremental inputs, digital
  // bits. On "USBBasic 16", single-ended, these are rows 0-15, 16-17, 18-19 and from 20 on.
  // Differential mode halves the analog inputs, so there the counters already begin at row 8.
  const int analog = board.AnalogInputs(inputMode);
  const int counters = board.CounterInputs(), incremental = board.IncrementalInputs();
  // Compares the board's full number of inputs, not the number left by the input mode, so a
  // differential set-up is still recognised.
  const bool usb12 = qzmc::IsUsbBasic(board.name) && board.analog == 12;
  Device& d = g_device;
  for (int e = 0; e < n; ++e) {
    Channel c;
    c.row = table[e].nSourceRow;
    c.kind = table[e].nKind;
    const std::string which =
        "channel " + std::to_string(e) + " (row " + std::to_string(c.row) + ")";
    // Position behind the analog inputs; negative for an analog row, which the other kinds then
    // refuse.
    const int r = c.row - analog;
    switch (c.kind) {
      case QZ_CHAN_ANALOG:
        if (c.row < 0 || c.row >= analog) {
          why = which + ": " + board.name + " has " + std::to_string(analog) + " analog inputs";
          return false;
        }
        // Depends on usbBasic, which drv_init must therefore set before it calls this function.
        d.words += d.usbBasic ? 1 : 2;
        break;
      case QZ_CHAN_COUNTER:
      case QZ_CHAN_MC_PULSE_WIDTH:
        // With the LZB flag set, only analog channels are accepted; the same test stands in the
        // incremental and digital cases. Pulse width is further limited to the USB basic board
        // with 12 inputs.
        if (lzb || r < 0 || r >= counters || (c.kind == QZ_CHAN_MC_PULSE_WIDTH && !usb12)) {
          why = which + ": no such counter input on " + board.name;
          return false;
        }
        d.words += 2;
        break;
      case QZ_CHAN_MC_INCREMENTAL: {
        const int interpolation = inc ? inc[e].nInterpolation : 0;
        // The incremental inputs lie directly behind the counters: r is 2 or 3 on a board that
        // reports 6. A board reporting another count has none, so the range is empty and each such
        // row is refused.
        if (lzb || r < counters || r >= counters + incremental ||
            (interpolation != 1 && interpolation != 2 && interpolation != 4)) {
          why = which + ": no such incremental input on " + board.name + " or interpolation " +
                std::to_string(interpolation) + " none of 1, 2, 4";
          return false;
        }
        d.words += 2;
        break;
      }
      case QZ_CHAN_DIGITAL_WORD: {
        const int bit = r - counters - incremental;
        const int first = usb12 ? 8 : 16;
        // Port 0 takes the first 16 bits (8 on the 12-input USB board), each later port 16. Row 40
        // on "USBBasic 16", single-ended: r = 24, bit = 20, port = 1 + 4 / 16 = 1. A negative bit,
        // a row before the digital ones, must be caught first, since it would otherwise pass as
        // port 0.
        c.port = bit < 0 ? -1 : bit < first ? 0 : 1 + (bit - first) / 16;
        if (lzb || c.port < 0 || c.port >= board.ports) {
          why = which + ": no such digital port on " + board.name;
          return false;
        }
        d.words += 2;
        break;
      }
      default:
        why = which + ": kind " + std::to_string(c.kind) + " is no input of the board";
        return false;
    }
    // Reached only by accepted channels. When a later entry is refused, the earlier ones are still
    // in the list, and drv_init clears them.
    d.channels.push_back(c);
  }
  return true;
}

}  // namespace

extern "C" {

QZ_PLUGIN_EXPORT int drv_setBitrate(int bitrate1, int bitrate2) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.EnsureConfigured(ResetFamily);
  // The rates go to the log line only; drv_startlog does not hand them to the simulated CAN log.
  g_sim.Log(qzsim::LogRecord("bitrate").Num("port1", bitrate1).Num("port2", bitrate2));
  return 0;
}

QZ_PLUGIN_EXPORT int drv_selectCANHardware(int canMode) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.EnsureConfigured(ResetFamily);
  // Takes effect at the next drv_startlog, which derives the unit of the time stamps from it.
  g_device.canMode = canMode;
  g_sim.Log(qzsim::LogRecord("canhardware").Num("mode", canMode));
  return 0;
}

QZ_PLUGIN_EXPORT int drv_init(int nChannels, const ChanInfo* table, const McIncParams* inc,
                              double* interval, int reserved, const char* board, int inputMode,
                              int rangeCode, int externClock, int canDivider, int lzb) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  // The CAN mode is carried over the reset because drv_selectCANHardware may come before drv_init.
  // Channels, word count and digital outputs start empty, so that a second drv_init does not add
  // to the first.
  const int canMode = g_device.canMode;
  g_device = Device{};
  g_device.canMode = canMode;
  // The result is looked at only after the line is filled, so that a failed configuration also
  // reports the arguments of the call.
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
      .Num("canDivider", canDivider)
      .Num("lzb", lzb);
  // Runs before the arguments are checked, hence the test for a null table. At most 64 channels
  // are listed, which bounds the line even for an absurd count. An entry reads row,kind and, with
  // an incremental table, also interpolation,zero pulse.
  for (int e = 0; table && e < nChannels && e < 64; ++e)
    line.Text("chan" + std::to_string(e), std::to_string(table[e].nSourceRow) + "," +
                                              std::to_string(table[e].nKind) +
                                              (inc ? "," + std::to_string(inc[e].nInterpolation) +
                                                         "," + std::to_string(inc[e].nZeroPulse)
                                                   : std::string()));
  if (!configured) return g_sim.FinishInit(g_sim.FailureCode(), line);
  auto fail = [&](const std::string& why) { return g_sim.FinishInit(g_sim.Fail(-1, why), line); };
  // Must come before TakeChannels, which reads the table without testing it. The incremental table
  // is required even when no incremental channel is asked for.
  if (nChannels <= 0 || nChannels > 2048 || !table || !inc || !interval)
    return fail("no channels, no channel table, no incremental table or no sample interval");
  if (inputMode < 0 || inputMode > 1 || rangeCode < 0 || rangeCode > 3 || externClock < 0 ||
      externClock > 1 || canDivider < 0 || canDivider > 255 || lzb < 0 || lzb > 1)
    return fail("input mode, range, external clock, CAN divider or LZB flag out of range");
  const qzmc::Board* b = FindBoard(board);
  if (!b) return fail(std::string("no board \"") + (board ? board : "") + "\"");
  // Has to precede TakeChannels: it decides whether an analog channel counts as one word or two.
  g_device.usbBasic = qzmc::IsUsbBasic(b->name);
  std::string why;
  if (!TakeChannels(nChannels, table, inc, *b, inputMode, lzb, why)) {
    // Drops the channels accepted before the refused one; drv_run would otherwise take the device
    // as set up.
    g_device.channels.clear();
    return fail(why);
  }
  // Set only on success; after a refusal the interval stays 0 and the channel list empty.
  g_device.interval = seconds;
  return g_sim.FinishInit(0, line);
}

QZ_PLUGIN_EXPORT int drv_run(void) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  // The second argument tells whether the last drv_init left any channels.
  return g_sim.Run(g_device.interval, !g_device.channels.empty());
}

QZ_PLUGIN_EXPORT int drv_stop(void) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.Stop();
  return 0;
}

QZ_PLUGIN_EXPORT int drv_getdata(int16_t* buffer) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  // The callback fills one frame. Its out is a copy of its own, which ChannelWords moves on from
  // channel to channel.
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
                                     int32_t* boardClock, int32_t* counters, int32_t* ports) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.EnsureConfigured(ResetFamily);
  const qzmc::Board* b = FindBoard(board);
  // An unknown board gives 0 analog inputs, 0 counters and 0 ports, but leaves the caller's clock
  // rate and board clock as they were.
  const int analog = b ? b->AnalogInputs(inputMode) : 0;
  if (b && maxClkrate) *maxClkrate = b->maxClkrate;
  if (b && boardClock) *boardClock = b->clock;
  // The reported count, not CounterInputs: a board with 6 answers 6 here, though only two of its
  // rows are counters.
  if (counters) *counters = b ? b->counters : 0;
  if (ports) *ports = b ? b->ports : 0;
  g_sim.Log(qzsim::LogRecord("nrofchan")
                .Text("board", board ? board : "")
                .Num("inputMode", inputMode)
                .Num("analog", analog)
                .Num("counters", b ? b->counters : 0)
                .Num("ports", b ? b->ports : 0));
  return analog;
}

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
  // Looked up with find, since operator[] would add an entry for a channel that was only read.
  const auto it = g_device.digitalOut.find(channel);
  const int value = it == g_device.digitalOut.end() ? 0 : it->second;
  g_sim.Log(qzsim::LogRecord("digitalin").Num("channel", channel).Num("value", value));
  return value;
}

QZ_PLUGIN_EXPORT void drv_option(int value) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.Log(qzsim::LogRecord("option").Num("value", value));
}

QZ_PLUGIN_EXPORT int drv_startlog(void) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.EnsureConfigured(ResetFamily);
  qzsim::CanLogSim::Options options;
  options.stampStart = g_knobs.canStampStart;
  options.silentAfterMs = g_knobs.canSilentAfterMs;
  // Example: 250 ms are 25000 units in general, but 250 with CAN mode 3. The mode is read here, so
  // changing it later does not affect a log already started.
  options.unitsPerMs = qzmc::StampUnitsPerMs(g_device.canMode);
  g_sim.Log(g_log.Start(options));
  // The answer is 1 even when the bus could not be read; that shows only in the logged line.
  return 1;
}

// The buffer needs room for QZ_DRV_LOG_BUFFER_FRAMES frames, the most one call hands over.
QZ_PLUGIN_EXPORT int drv_getlog(CCANFrame* buffer) {
  return qzsim::GetCanLog(g_sim, g_log, buffer);
}

QZ_PLUGIN_EXPORT int drv_stoplog(void) { return qzsim::StopCanLog(g_sim, g_log); }

QZ_PLUGIN_EXPORT int drv_sendcan(int port, int id, int length, const uint8_t* data) {
  return qzsim::SendCan(g_sim, g_log, port, id, length, data);
}

}  // extern "C"

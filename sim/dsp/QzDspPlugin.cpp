// QZDSP.so: the stand-in for the DSP card's plug-in "QZDSP.DLL", on the stand-ins' device
// library (sim/device). It runs the two DSP programs of the card (QzDspDevice.h): drv_init
// checks that the program file it is given is ours and matches the program code, copies
// the counter settings records, and sets the plug-in's integer (the knob "integer N",
// default 1). drv_getdata delivers every channel of the ChanInfo table, a 32-bit counter
// as two words low word first; drv_getonevalue the present raw value of a row.
//
// Knobs: those of every stand-in (QZSIM_QZDSP_OPTIONS, QZSIM_QZDSP_SCENARIO; docs/sim.md)
// and "integer N".
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "PluginApi.h"
#include "QzDspDevice.h"
#include "SimDevice.h"

namespace {

struct Channel {
  int row = 0;
  int kind = 0;
  int words = 1;
};

struct Dsp {
  int program = 0;
  double interval = 0.0;
  std::int32_t integer = 1;  // the knob's value, handed to the card at drv_init
  CounterSettings counters[qzdsp::kCounters16] = {};
  std::vector<Channel> channels;
  int words = 0;
};

Dsp g_dsp;
std::int32_t g_integerKnob = 1;

qzsim::DeviceSim g_sim("QZDSP", [](const std::string& key, const std::vector<std::string>& args,
                                   bool& known, std::string& reason) {
  if (key != "integer") return false;
  known = true;
  long long n = 0;
  if (args.size() != 1 || !qzsim::ParseInt(args[0], n) || n < 1 || n > 1000000) {
    reason = "integer needs a whole number from 1";
    return false;
  }
  g_integerKnob = static_cast<std::int32_t>(n);
  return true;
});

void ResetFamily() { g_integerKnob = 1; }

// "QZDSP <code>" as the file's first words.
bool ProgramFileMatches(const char* path, int code, std::string& why) {
  std::FILE* f = std::fopen(path, "r");
  if (!f) {
    why = std::string("the DSP program file ") + path + " is not there";
    return false;
  }
  char word[16] = {};
  int fileCode = 0;
  const bool read = std::fscanf(f, "%15s %d", word, &fileCode) == 2;
  std::fclose(f);
  if (!read || std::strcmp(word, "QZDSP") != 0 || fileCode != code) {
    why = std::string(path) + " is not the DSP program " + std::to_string(code);
    return false;
  }
  return true;
}

double PeriodOf(int row, std::int64_t frame) {
  return qzsim::SignalValue(g_sim.SignalOfRow(row, qzsim::DefaultCounterPeriod(row)), frame);
}

// The words of one channel at a frame.
void ChannelWords(const Channel& c, std::int64_t frame, std::int16_t* out) {
  if (c.kind == QZ_CHAN_ANALOG) {
    *out = qzsim::SignalRaw16(g_sim.SignalOfRow(c.row, qzsim::DefaultAnalogSignal(c.row)), frame);
  } else if (c.kind == QZ_CHAN_DIGITAL_WORD) {
    *out = static_cast<std::int16_t>(qzsim::DefaultDigitalWord(frame));
  } else if (c.words == 2) {
    qzdsp::SplitCount32(qzdsp::Count32(PeriodOf(c.row, frame), g_dsp.integer), out);
  } else {
    *out =
        qzdsp::Counter16Raw(PeriodOf(c.row, frame), g_dsp.counters[c.row - qzdsp::kFirstCounter]);
  }
}

// The kind a row has in a program, 0 for a row the program does not have.
int KindOfRow(int program, int row) {
  const int digital = program == qzdsp::kProgram32 ? 42 : 37;
  if (row < 0 || row >= digital + 16) return 0;
  if (row < qzdsp::kFirstCounter) return QZ_CHAN_ANALOG;
  if (row < digital) return QZ_CHAN_COUNTER;
  return QZ_CHAN_DIGITAL_WORD;
}

}  // namespace

extern "C" {

QZ_PLUGIN_EXPORT int drv_init(int code, const char* programFile, int nChannels,
                              const ChanInfo* table, double interval, int reserved,
                              CounterSettings* counters, int32_t* integer) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  Dsp& d = g_dsp;
  d.channels.clear();
  d.words = 0;
  d.program = 0;
  const bool configured = g_sim.Configure(ResetFamily);
  qzsim::LogRecord line("init");
  line.Num("code", code)
      .Text("path", programFile ? programFile : "")
      .Num("channels", nChannels)
      .Real("interval", interval)
      .Num("reserved", reserved)
      .Num("integer", g_integerKnob);
  if (!configured) return g_sim.FinishInit(g_sim.FailureCode(), line);
  if (code != qzdsp::kProgram16 && code != qzdsp::kProgram32)
    return g_sim.FinishInit(g_sim.Fail(-1, "unknown program code " + std::to_string(code)), line);
  std::string why;
  if (!programFile || !ProgramFileMatches(programFile, code, why))
    return g_sim.FinishInit(g_sim.Fail(-2, programFile ? why : "no DSP program file"), line);
  if (nChannels < 0 || nChannels > 2048 || (nChannels > 0 && !table))
    return g_sim.FinishInit(g_sim.Fail(-1, "bad channel table"), line);
  d.program = code;
  d.interval = interval;
  d.integer = g_integerKnob;
  if (integer) *integer = g_integerKnob;
  if (counters) std::memcpy(d.counters, counters, sizeof d.counters);
  for (int e = 0; e < nChannels; ++e) {
    Channel c;
    c.row = table[e].nSourceRow;
    c.kind = table[e].nKind;
    if (KindOfRow(code, c.row) != c.kind) {
      d.channels.clear();
      return g_sim.FinishInit(
          g_sim.Fail(-1, "channel " + std::to_string(e) + ": row " + std::to_string(c.row) +
                             " is no channel of kind " + std::to_string(c.kind)),
          line);
    }
    if (c.kind == QZ_CHAN_COUNTER && !qzdsp::IsCounter32(code, c.row) && !counters) {
      d.channels.clear();
      return g_sim.FinishInit(g_sim.Fail(-1, "counters without their settings"), line);
    }
    c.words = qzdsp::IsCounter32(code, c.row) ? 2 : 1;
    d.words += c.words;
    d.channels.push_back(c);
  }
  return g_sim.FinishInit(0, line);
}

QZ_PLUGIN_EXPORT int drv_run(void) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  return g_sim.Run(g_dsp.interval, !g_dsp.channels.empty());
}

QZ_PLUGIN_EXPORT int drv_stop(void) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.Stop();
  return 0;
}

QZ_PLUGIN_EXPORT int drv_getdata(int16_t* buffer) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  const Dsp& d = g_dsp;
  return g_sim.Deliver(buffer, d.words, [&d](std::int64_t frame, int16_t* out) {
    for (const Channel& c : d.channels) {
      ChannelWords(c, frame, out);
      out += c.words;
    }
  });
}

QZ_PLUGIN_EXPORT int drv_getonevalue(int channel, char* text) {
  (void)text;  // the caller's text is left as it is
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.EnsureConfigured(ResetFamily);
  const int program = g_dsp.program ? g_dsp.program : qzdsp::kProgram16;
  const std::int64_t frame = g_sim.NextOneValueFrame();
  Channel c;
  c.row = channel;
  c.kind = KindOfRow(program, channel);
  c.words = qzdsp::IsCounter32(program, channel) ? 2 : 1;
  int value = 0;
  if (c.kind == QZ_CHAN_COUNTER && c.words == 2) {
    value = static_cast<int>(qzdsp::Count32(PeriodOf(channel, frame), g_dsp.integer));
  } else if (c.kind != 0) {
    std::int16_t words[2] = {};
    ChannelWords(c, frame, words);
    value = words[0];
  }
  g_sim.Log(qzsim::LogRecord("onevalue").Num("channel", channel).Num("value", value));
  return value;
}

}  // extern "C"

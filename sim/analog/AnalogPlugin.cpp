// The stand-in of the plain analog cards' plug-ins, built twice on the stand-ins' device
// library (sim/device): NOLAR.so ("NOLAR.DLL") and TBX27.so ("TBX27.DLL", with
// drv_getonevalue). drv_init(channels, ChanInfo table, sample interval, 0); every channel
// is an analog input (kind 1) delivering its source row's signal, DefaultAnalogSignal(row)
// in raw counts unless a scenario gives the row another (SimSignal.h). drv_getonevalue
// gives a row's signal at the frame of the read (0, 1, 2, ... per read).
//
// Knobs: those of every stand-in (QZSIM_NOLAR_OPTIONS, QZSIM_TBX27_OPTIONS, ...;
// docs/sim.md).
#include <mutex>
#include <string>
#include <vector>

#include "PluginApi.h"
#include "SimDevice.h"

#ifndef QZSIM_PLUGIN_NAME
#error "QZSIM_PLUGIN_NAME names the plug-in"
#endif

namespace {

struct Card {
  std::vector<int> rows;  // source row of every channel
  double interval = 0.0;
};

qzsim::DeviceSim g_sim(QZSIM_PLUGIN_NAME);
Card g_card;

std::int16_t RowValue(int row, std::int64_t frame) {
  return qzsim::SignalRaw16(g_sim.SignalOfRow(row, qzsim::DefaultAnalogSignal(row)), frame);
}

}  // namespace

extern "C" {

QZ_PLUGIN_EXPORT int drv_init(int nChannels, const ChanInfo* table, double interval, int reserved) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_card.rows.clear();
  const bool configured = g_sim.Configure();
  qzsim::LogRecord line("init");
  line.Num("channels", nChannels).Real("interval", interval).Num("reserved", reserved);
  if (!configured) return g_sim.FinishInit(g_sim.FailureCode(), line);
  if (nChannels <= 0 || nChannels > 2048 || !table)
    return g_sim.FinishInit(g_sim.Fail(-1, "no channels or no channel table"), line);
  for (int e = 0; e < nChannels; ++e) {
    if (table[e].nKind != QZ_CHAN_ANALOG || table[e].nSourceRow < 0) {
      g_card.rows.clear();
      return g_sim.FinishInit(
          g_sim.Fail(-1, "channel " + std::to_string(e) + " is no analog input"), line);
    }
    g_card.rows.push_back(table[e].nSourceRow);
  }
  g_card.interval = interval;
  return g_sim.FinishInit(0, line);
}

QZ_PLUGIN_EXPORT int drv_run(void) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  return g_sim.Run(g_card.interval, !g_card.rows.empty());
}

QZ_PLUGIN_EXPORT int drv_stop(void) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.Stop();
  return 0;
}

QZ_PLUGIN_EXPORT int drv_getdata(int16_t* buffer) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  return g_sim.Deliver(buffer, static_cast<int>(g_card.rows.size()),
                       [](std::int64_t frame, int16_t* out) {
                         for (int row : g_card.rows) *out++ = RowValue(row, frame);
                       });
}

#ifdef QZSIM_WITH_GETONEVALUE
QZ_PLUGIN_EXPORT int drv_getonevalue(int channel, char* text) {
  (void)text;  // the caller's text is left as it is
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  g_sim.EnsureConfigured();
  const int value = channel < 0 ? 0 : RowValue(channel, g_sim.NextOneValueFrame());
  g_sim.Log(qzsim::LogRecord("onevalue").Num("channel", channel).Num("value", value));
  return value;
}
#endif

}  // extern "C"

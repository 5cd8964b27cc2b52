// CAN.so: the stand-in for "CAN.DLL", the plug-in through which the CAN card reads the
// present value of a single channel (table tooltips, voltmeter). Two entry points:
// drv_init (the CAN form; the card passes channel count 0) and drv_getonevalue, which gives
// the raw value of the channel's signal (the knob "signal ROW ...", else the default analog
// signal of the row) at 0, 1, 2, ... for successive reads. Log: init, onevalue.
#include "PluginApi.h"
#include "SimDevice.h"

namespace {

qzsim::DeviceSim g_sim("CAN");

}  // namespace

extern "C" {

QZ_PLUGIN_EXPORT int drv_init(int nChannels, const ChanInfo* table, double interval, int triggerId,
                              int videoCtrlId, int videoDivider, int videoPort) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  (void)table;
  g_sim.Configure();
  return g_sim.FinishInit(0, qzsim::LogRecord("init")
                                 .Num("channels", nChannels)
                                 .Real("interval", interval)
                                 .Num("trigger", triggerId)
                                 .Num("videoCtrl", videoCtrlId)
                                 .Num("videoDivider", videoDivider)
                                 .Num("videoPort", videoPort));
}

QZ_PLUGIN_EXPORT int drv_getonevalue(int channel, char* text) {
  std::lock_guard<std::mutex> lock(g_sim.Lock());
  (void)text;
  g_sim.EnsureConfigured();
  const qzsim::Signal s = g_sim.SignalOfRow(channel, qzsim::DefaultAnalogSignal(channel));
  const int value = qzsim::SignalRaw16(s, g_sim.NextOneValueFrame());
  g_sim.Log(qzsim::LogRecord("onevalue").Num("channel", channel).Num("value", value));
  return value;
}

}  // extern "C"

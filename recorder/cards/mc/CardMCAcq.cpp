/*
 * Turns the switched-on rows of the MC channel table into an acquisition layout, runs the
 * measurement through a plug-in and writes the text header of the data file. LayOutChannels walks
 * the rows in table order and hands each to the Add function of its region, which sets storage
 * kind, gain and offset in g_Acq.Chan. PrepareChannels checks that layout and publishes it, and
 * Start passes the same tables to the driver. During the measurement AddBusValuesToFrame appends
 * VTC, GPS and CAN words to a frame. The VTC values come from a poll thread through the atomics in
 * m_VtcValues, and Stop joins that thread before it closes the port.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <system_error>

#include "CardMC.h"
#include "CardStrings.h"
#include "CardsStrings.h"
#include "Clock.h"
#include "KXDLL.h"
#include "Log.h"
#include "NotifyCode.h"
#include "RecorderGlobals.h"
#include "TextUtil.h"

namespace {

double Number(const std::string& text) { return ParseNumberWithPrefix(text); }

// Seconds of the longest sample interval of the internal clock.
constexpr double kLongestInterval = 0.33;

// The position in the list is the code stored in nZeroPulse: "None" gives 0 and "Signal" gives 2.
// The comparison is exact, case included, and other text gives -1.
int ZeroPulseIndex(const std::string& text) {
  static const char* const names[] = {"None", "Start", "Signal"};
  for (int i = 0; i < 3; ++i)
    if (text == names[i]) return i;
  return -1;
}

// A bit number of the digital cells, 0 to 15.
bool BitNumber(const std::string& text, int& out) {
  // The range test reads out, so it has to stay behind WholeNumber; && skips it when the text is
  // not a number.
  return CCanSignalCard::WholeNumber(text, out) && out >= 0 && out <= 15;
}

// The steady clock does not jump when the system time is set, so differences of two results are
// reliable; a single result means nothing by itself.
long long SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// ---- The plug-in -----------------------------------------------------------------------------

bool CCardMC::LoadDriver() {
  if (!LoadPlugin(kPluginName)) return false;
  // The chain stops at the first entry that cannot be bound, and the later pointers are then not
  // touched. FinishCanDriverBinding gets the joint result and decides what LoadDriver returns.
  const bool bound =
      BindEntry("drv_setBitrate", m_pDrvSetBitrate) &&
      BindEntry("drv_selectCANHardware", m_pDrvSelectCanHardware) &&
      BindEntry("drv_init", m_pDrvInit) && BindEntry("drv_run", m_pDrvRun) &&
      BindEntry("drv_stop", m_pDrvStop) && BindEntry("drv_getboards", m_pDrvGetBoards) &&
      BindEntry("drv_getnrofchan", m_pDrvGetNrOfChan) && BindEntry("drv_getdata", m_pDrvGetData) &&
      BindEntry("drv_analogout", m_pDrvAnalogOut) &&
      BindEntry("drv_digitalout", m_pDrvDigitalOut) &&
      BindEntry("drv_digitalin", m_pDrvDigitalIn) && BindEntry("drv_option", m_pDrvOption) &&
      BindEntry("drv_startlog", m_pDrvStartLog) && BindEntry("drv_getlog", m_pDrvGetLog) &&
      BindEntry("drv_stoplog", m_pDrvStopLog);
  return FinishCanDriverBinding(bound, kPluginName);
}

void CCardMC::SetOption(int value) {
  if (m_pDrvOption) m_pDrvOption(value);
}

// A 0 can come from the driver or mean that no driver entry is bound; the caller cannot tell the
// two apart.
int CCardMC::ReadDigitalIn(int channel) { return m_pDrvDigitalIn ? m_pDrvDigitalIn(channel) : 0; }

void CCardMC::WriteDigitalOut(int channel, int value) {
  if (m_pDrvDigitalOut) m_pDrvDigitalOut(channel, value);
}

void CCardMC::WriteAnalogOut(int channel, double volts) {
  if (m_pDrvAnalogOut) m_pDrvAnalogOut(channel, volts);
}

bool CCardMC::StartLog() {
  const bool started = CCard::StartLog();
  // The option goes out after the base class has tried to start the log, and also when that
  // attempt failed; the return value speaks of the log alone.
  if (CANmode == 3) SetOption(3);
  return started;
}

// The row passed in is ignored: the export starts at the first CAN row of the current layout,
// whatever the caller names.
void CCardMC::ExportCanDatabase(int) { CCard::ExportCanDatabase(m_Layout.first[kCan]); }

// ---- The acquisition layout ------------------------------------------------------------------

void CCardMC::AppendHeaderChannel(int row, int acqChannel) {
  // Rows beyond kMaxAcqChannels are dropped without a message. Both arrays share the index
  // m_nHeaderChannels, so they must be filled together; several rows may name the same acquisition
  // channel.
  if (m_nHeaderChannels >= kMaxAcqChannels) return;
  m_FileToAcq[m_nHeaderChannels] = acqChannel;
  m_HeaderChannels[m_nHeaderChannels++] = row;
}

// Joins two straight lines, raw code to volts (s, m) and volts to physical value (k, z), into one
// gain and offset. On a m_bUsbBasic card with a range of -10 to 10 V and 0 to 10 V standing for 0
// to 100, s is 20 / 65535 and k is 10. The gain is then about 0.0030518 and the offset about
// 0.0015259, so code -32768 gives -100 and code 32767 gives 100.
bool CCardMC::AddAnalogChannel(int row, std::string& message) {
  CChanDef& d = *GetChanDef(row);
  const double range = m_dRangeHigh - m_dRangeLow;
  const double s = m_bUsbBasic ? range / 65535.0 : range / 1048576.0;
  const double m = m_dRangeLow + (m_bUsbBasic ? 32768.0 : 524288.0) * s;
  const double vonUe = Number(d.strVonUe), bisUe = Number(d.strBisUe);
  const double von = Number(d.strVon), bis = Number(d.strBis);
  const double k = (bis - von) / (bisUe - vonUe);
  const double z = von - vonUe * k;
  // Equal voltages have already been divided by at this point, which in floating point yields an
  // infinity or NaN instead of stopping the program. The two isfinite tests also refuse numbers
  // whose quotient grows out of range.
  if (bisUe == vonUe || !std::isfinite(k * s) || !std::isfinite(k * m + z)) {
    message = FillText(CardText("Kanal %s: \"von Ue1\" und \"bis Ue2\" sind gleich, der Kanal "
                                "l\xE4sst sich nicht umrechnen.",
                                "Channel %s: \"von Ue1\" and \"bis Ue2\" are equal, the channel "
                                "cannot be converted."),
                       {ChannelLabel(d, row)});
    return false;
  }
  const int e = AddAcquisitionChannel(row, QZ_CHAN_ANALOG, m_bUsbBasic ? 1 : 2);
  if (e < 0) return (message = TooManyChannelsText(), false);
  AcqChannel& c = g_Acq.Chan[e];
  c.Kind = m_bUsbBasic ? 0 : 4;
  c.Gain = k * s;
  c.Offset = k * m + z;
  d.nKind = 1;
  return true;
}

// Besides the layout entry this writes the unit into the record, so a preview needs the saved copy
// in LayOutChannels. The gain grows with the number of teeth: 60 teeth give 60 * 1e-7 = 6e-6 in
// mode 1 and 6e-6 / 60 = 1e-7 in mode 2. The remaining modes ignore the teeth and use 1e-7 alone.
bool CCardMC::AddCounterChannel(int row, std::string& message) {
  CChanDef& d = *GetChanDef(row);
  const int mode = GetCounterModeIndex(d.strZMode);
  // A mode outside the list says nothing of how the two words are to be read.
  if (mode < 0) {
    message = FillText(CardText("Kanal %s: der Z\xE4hlermodus \"%s\" ist keiner der Modi.",
                                "Channel %s: the counter mode \"%s\" is none of the modes."),
                       {ChannelLabel(d, row), d.strZMode});
    return false;
  }
  // Mode 3 gets a channel kind of its own only on m_bUsb12 cards; elsewhere it is laid out as an
  // ordinary counter. The gain is the same in both cases.
  const bool pulseWidth = mode == 3 && m_bUsb12;
  const int e =
      AddAcquisitionChannel(row, pulseWidth ? QZ_CHAN_MC_PULSE_WIDTH : QZ_CHAN_COUNTER, 2);
  if (e < 0) return (message = TooManyChannelsText(), false);
  double teeth = Number(d.strZaehne);
  // Without this a tooth count of 0 would make the gain 0 and every value of modes 1 and 2 with
  // it.
  if (teeth == 0.0) teeth = 1.0;
  AcqChannel& c = g_Acq.Chan[e];
  c.Offset = 0.0;
  if (mode == 1) {
    d.strUnit = "Hz";
    c.Kind = 6;
    c.Gain = teeth * 1e-7;
  } else if (mode == 2) {
    d.strUnit = "UPM";
    c.Kind = 6;
    c.Gain = teeth * 1e-7 / 60.0;
  } else {
    d.strUnit = "sec";
    c.Kind = 3;
    c.Gain = 1e-7;
  }
  return true;
}

bool CCardMC::AddIncrementalChannel(int row, std::string& message) {
  CChanDef& d = *GetChanDef(row);
  const int e = AddAcquisitionChannel(row, QZ_CHAN_MC_INCREMENTAL, 2);
  if (e < 0) return (message = TooManyChannelsText(), false);
  // The parameters are stored under the acquisition index e, not under the row, because Start
  // hands m_IncParams to the driver next to m_ChanInfo, which uses the same index.
  m_IncParams[e].nInterpolation = AtoiC(d.strICInterpol);
  m_IncParams[e].nZeroPulse = ZeroPulseIndex(d.strICNull);
  AcqChannel& c = g_Acq.Chan[e];
  c.Kind = 3;
  c.Gain = Number(d.strICIncrement);
  c.Offset = 0.0;
  return true;
}

bool CCardMC::AddDigitalChannel(int row, std::string& message) {
  CChanDef& d = *GetChanDef(row);
  int port = 0, bit = 0, start = 0, stop = 0;
  // A row that belongs to no port is passed over and still counts as success, so the layout goes
  // on with the next row.
  if (!DigitalPortOfRow(row, port, bit)) return true;
  if (!BitNumber(d.strStartBit, start) || !BitNumber(d.strStopBit, stop) || start > stop) {
    message = FillText(CardText("Kanal %s: StartBit \"%s\" und StopBit \"%s\" liegen nicht in 0 "
                                "bis 15 oder StartBit liegt nach StopBit.",
                                "Channel %s: StartBit \"%s\" and StopBit \"%s\" are not 0 to 15 "
                                "or StartBit lies after StopBit."),
                       {ChannelLabel(d, row), d.strStartBit, d.strStopBit});
    return false;
  }
  d.nKind = 4;
  // Rows of one port share a single acquisition channel: the first creates it, the later ones only
  // add a header entry that points to it. Two rows with bits 0 to 3 and 4 to 7 of one port give
  // one channel in the frame and two header sections with the masks 000f and 00f0.
  if (m_nPortChannel[port] >= 0) {
    AppendHeaderChannel(row, m_nPortChannel[port]);
    return true;
  }
  const int e = AddAcquisitionChannel(row, QZ_CHAN_DIGITAL_WORD, 2);
  if (e < 0) return (message = TooManyChannelsText(), false);
  m_nPortChannel[port] = e;
  AcqChannel& c = g_Acq.Chan[e];
  c.Kind = 5;
  c.Gain = 1.0;
  c.Offset = 0.0;
  c.Divider = 1;
  d.strVon = "0.0";
  d.strBis = "1.0";
  return true;
}

bool CCardMC::AddVtcChannel(int row, std::string& message) {
  CChanDef& d = *GetChanDef(row);
  const int type = CVtcDevice::TypeCode(d.strVTBSTyp);
  if (type < 0) {
    message = FillText(CardText("Kanal %s: der VTC-Typ \"%s\" ist keiner der zw\xF6lf Typen.",
                                "Channel %s: the VTC type \"%s\" is none of the twelve types."),
                       {ChannelLabel(d, row), d.strVTBSTyp});
    return false;
  }
  const int e = AddAcquisitionChannel(row, QZ_CHAN_MC_VTC, 1);
  // AddChannel is reached only with a valid e. The order of these calls fixes the place of each
  // value in m_VtcValues, and AddBusValuesToFrame writes the values out in that same order.
  if (e < 0 || !m_Vtc.AddChannel(CVtcDevice::ParseAddress(d.strVTBSAdr), type))
    return (message = TooManyChannelsText(), false);
  AcqChannel& c = g_Acq.Chan[e];
  c.Kind = 0;
  c.Gain = Number(d.strVTBSFaktor);
  c.Offset = Number(d.strVTBSOffset);
  // ScaleValue receives the gain and offset of the user, so both must be set before this call.
  CVtcDevice::ScaleValue(type, c.Gain, c.Offset);
  // The value takes one 16-bit word of the bus part of a frame. m_nExtraChannels counts the
  // channels that the driver does not deliver; Start subtracts them from the count it passes on.
  g_Acq.nBusWords += 1;
  ++m_nExtraChannels;
  return true;
}

bool CCardMC::AddGpsChannel(int row, std::string& message) {
  CChanDef& d = *GetChanDef(row);
  const int k = row - m_Layout.first[kGps];
  // The comparison relies on the angles standing at the front of the receiver's numbering, up to
  // longitude. They take two words, the other values one.
  const bool angle = k <= CGpsReceiver::longitude;
  const int e = AddAcquisitionChannel(row, QZ_CHAN_MC_GPS_FIRST + k, angle ? 2 : 1);
  if (e < 0) return (message = TooManyChannelsText(), false);
  m_Gps.bEnable[k] = true;
  AcqChannel& c = g_Acq.Chan[e];
  c.Offset = 0.0;
  if (angle) {
    c.Kind = 3;
    // With scale 1 the stored number becomes degrees: 300000000 / 6000000 = 50. With another scale
    // it stays as it is, and WriteHeader marks it with the MinE5 line instead of the Deg line.
    c.Gain = m_Gps.nGPSScale == 1 ? 1.0 / 6000000.0 : 1.0;
  } else {
    c.Kind = 0;
    c.Gain = (k == CGpsReceiver::satellites || k == CGpsReceiver::quality) ? 1.0 : 0.1;
  }
  const int words = angle ? 2 : 1;
  g_Acq.nBusWords += words;
  m_nGpsWords += words;
  ++m_nExtraChannels;
  d.nKind = 5;
  return true;
}

// Rebuilds the layout from nothing, so repeated calls do not pile up channels. Channels follow the
// row order, and Start gives the driver the count less m_nExtraChannels; this takes for granted
// that the VTC, GPS and CAN rows lie behind the card's own. With plain set, the records come back
// unchanged, but g_Acq and the member tables are still overwritten.
bool CCardMC::LayOutChannels(std::string& message, bool plain) {
  ComputeFlags();
  SetDefaultRange();
  ResetAcquisition();
  m_bFileToAcqMap = true;
  m_b32BitHeader = false;
  m_nExtraChannels = 0;
  m_nGpsWords = 0;
  std::fill(std::begin(m_nPortChannel), std::end(m_nPortChannel), -1);
  std::memset(m_IncParams, 0, sizeof m_IncParams);
  m_Vtc.ClearChannels();
  m_Vtc.SetDialect(VTCTyp == 2 ? CVtcDevice::kVtic : CVtcDevice::kVtc);
  m_Gps.ClearChannelSelection();
  ClearCanSignals();
  // The preview of the disk time must not write into the records.
  std::vector<CChanDef> saved;
  if (plain) saved.assign(m_pRecords.get(), m_pRecords.get() + m_Layout.total);
  bool ok = true;
  // The loop ends at the first row that fails, so message describes that row. It does not return
  // directly, since the restore below must also run after a failure.
  for (int r = 0; r < m_Layout.total && ok; ++r) {
    const CChanDef& d = *GetChanDef(r);
    if (!d.bEin) continue;
    switch (RegionOfRow(r)) {
      case kAnalog: ok = AddAnalogChannel(r, message); break;
      case kCounter: ok = AddCounterChannel(r, message); break;
      case kIncremental: ok = AddIncrementalChannel(r, message); break;
      case kDigital: ok = AddDigitalChannel(r, message); break;
      case kVtc: ok = AddVtcChannel(r, message); break;
      case kGps: ok = AddGpsChannel(r, message); break;
      case kCan:
        ok = AddCanChannel(r, message);
        if (ok) ++m_nExtraChannels;
        break;
      default: break;
    }
  }
  if (plain) std::copy(saved.begin(), saved.end(), m_pRecords.get());
  return ok;
}

// Returns false without a message while a measurement runs. The records may already carry new
// units and ranges when a later check refuses the setup, because the layout is made first.
bool CCardMC::PrepareChannels(int& count, std::string& message, bool start) {
  if (IsRunning()) return false;
  m_Layout = ComputeLayout();
  if (!LayOutChannels(message, false)) return false;
  if (g_Acq.nAcqChannels == 0) {
    count = m_Layout.total;
    message = NoChannelsText();
    return false;
  }
  bool analog = false;
  for (int e = 0; e < g_Acq.nAcqChannels; ++e) analog |= m_ChanInfo[e].nKind == QZ_CHAN_ANALOG;
  if (!analog) {
    message = CardsString(IDS_NO_ANALOG_CHANNEL);
    return false;
  }
  // Only the internal clock has a lower limit. An interval of 0.5 s is refused, while 0.33 s,
  // about 3 Hz, still passes.
  if (!ExternTakt && GetSampleInterval() > kLongestInterval) {
    message = FillText("Taktrate zu niedrig\nmin:%g sec / %g Hz", {"0.33", "3"});
    return false;
  }
  // Publishing waits until the base class has agreed too, so the channels of a refused setup are
  // not passed on.
  if (!CCard::PrepareChannels(count, message, start)) return false;
  PublishChannels();
  BroadcastCodes({NOTIFY_NOT_RUNNING, NOTIFY_CHANNELS, NOTIFY_REFRESH, NOTIFY_CHANNELS_END});
  return true;
}

// Goes through acquisition channels, not rows, so of several digital rows on one port only the one
// in nSourceRow is published. It also fixes the ranges that WriteHeader writes later.
void CCardMC::PublishChannels() {
  KX_SetNrOfChan(g_Acq.nAcqChannels);
  KX_SetXUnit(ExternTakt ? ClkEinheit.c_str() : "");
  for (int e = 0; e < g_Acq.nAcqChannels; ++e) {
    const int r = m_ChanInfo[e].nSourceRow;
    CChanDef* d = GetChanDef(r);
    if (!d) continue;
    std::string low, high;
    switch (m_ChanInfo[e].nKind) {
      case QZ_CHAN_COUNTER:
      case QZ_CHAN_MC_PULSE_WIDTH:
        low = "0.0";
        high = (!m_bUsb12 || r == 13) ? "6000.0" : "1.0";
        // The fixed range replaces what the record held in von and bis, so the header shows the
        // same limits as the display definition.
        d->strVon = low;
        d->strBis = high;
        break;
      case QZ_CHAN_MC_INCREMENTAL: {
        const std::string t = FormatC("%g", Number(d->strICIncrement) * 2e31);
        low = "-" + t;
        high = t;
        d->strVon = low;
        d->strBis = high;
        break;
      }
      case QZ_CHAN_CAN: break;
      default:
        ComputeMeasuringRange(r);
        low = GetRangeLowText();
        high = GetRangeHighText();
        break;
    }
    // The header's range of the channel.
    if (m_ChanInfo[e].nKind != QZ_CHAN_CAN) {
      // WriteHeader takes ylow and yhigh of counter, incremental, VTC and GPS channels from these
      // fields, so they must be filled before it runs. CAN channels are left out because low and
      // high are empty for them and would wipe their range.
      d->strRangeLow = low;
      d->strRangeHigh = high;
    }
    // The time between two stored values of the channel: a divider of 10 at an interval of 0.001 s
    // gives 0.01 s.
    const double clk = g_Acq.Chan[e].EffectiveDivider() * GetSampleInterval();
    if (m_ChanInfo[e].nKind == QZ_CHAN_CAN)
      KX_SetChanDef(e, r, d->strMnr.c_str(), d->strName.c_str(), d->strUnit.c_str(),
                    d->strPol.c_str(), clk, Number(d->strCANVon), Number(d->strCANBis),
                    Number(d->strRangeLow), Number(d->strRangeHigh), 0);
    else
      KX_SetChanDef(e, r, d->strMnr.c_str(), d->strName.c_str(), d->strUnit.c_str(),
                    d->strPol.c_str(), clk, Number(d->strVon), Number(d->strBis), Number(low),
                    Number(high), 0);
  }
}

// Leaves -1 when no estimate is possible, for instance with no channel switched on or a layout
// that fails. Otherwise it is free blocks times frames per block times interval: 1000000000 bytes,
// blocks of 10000 bytes with 100 frames and 0.001 s give 100000 * 100 * 0.001 = 10000 s.
void CCardMC::GetDiskRecordTime(double& seconds) {
  seconds = -1.0;
  if (GetSwitchedOnCount() == 0) return;
  // While measuring, the tables are the thread's: the estimate comes from their layout.
  if (!IsRunning()) {
    std::string message;
    if (!LayOutChannels(message, true) || g_Acq.nAcqChannels == 0 || !ComputeBlockLayout(message))
      return;
  }
  // Guards the division below; while measuring, the block size is read without having been
  // computed here.
  if (g_Acq.nBlockSize <= 0) return;
  seconds = static_cast<double>(GetDiskFreeBytes() / g_Acq.nBlockSize) * g_Acq.nFramesPerBlock *
            GetSampleInterval();
}

// ---- Start and stop --------------------------------------------------------------------------

bool CCardMC::Start() {
  if (IsRunning()) return false;
  // State and values are cleared before the poll can start, so frames taken before the first
  // answer carry 0 and not values of the previous measurement.
  m_Vtc.ResetState();
  for (auto& v : m_VtcValues) v.store(0, std::memory_order_relaxed);
  const bool poll = m_Vtc.GetChannelCount() > 0;
  // A port that does not open costs only the VTC values. StartPoll finds it closed and returns,
  // and the words stay 0 in the frames.
  if (poll && !m_Vtc.OpenPort(m_VtcPort))
    Tell(CCardMessage::kWarning,
         m_Vtc.GetStatusText() + CardText("\nDie Messung l\xE4uft ohne die VTC-Werte.",
                                          "\nThe measurement runs without the VTC values."));
  // The flag says that CAN signals are switched on, not that the log runs: it stays set when
  // StartCanLog fails, and Stop then still calls StopCanLog. It has to be set before StartSequence
  // because the callback reads it.
  m_bCanLog = HasCanSignals();
  const bool started = StartSequence(
      [this] {
        if (m_bCanLog) {
          // A log that does not start leaves the signals at 0; the status text says so.
          if (!StartCanLog(CANmode == 3))
            fw::LogLine("MC: the CAN log did not start; the CAN signals stay 0");
        }
        // Number of frames per millisecond, rounded down and held within 1 to 255. An interval of
        // 0.0003 s gives 3, 0.002 s gives 0 and is raised to 1, and 0.000001 s gives 1000 and is
        // cut to 255. AddBusValuesToFrame divides by it, so it must never be 0.
        m_nCanDivider = 1;
        if (CANmode == 3 && !g_bVideoRecording && GetSampleInterval() > 0.0)
          m_nCanDivider = std::clamp(static_cast<int>(0.001 / GetSampleInterval()), 1, 255);
        // The driver gets the address of a copy; whatever it writes there is not carried back into
        // the settings.
        double interval = GetSampleInterval();
        const int result = m_pDrvInit(g_Acq.nAcqChannels - m_nExtraChannels, m_ChanInfo,
                                      m_IncParams, &interval, 0, Board.c_str(), Differential,
                                      m_nRangeCode, ExternTakt ? 1 : 0, m_nCanDivider, LZB ? 1 : 0);
        if (result != 0) {
          // The log was started above, so a failed card start has to end it here before the
          // callback reports failure.
          if (m_bCanLog) StopCanLog();
          Tell(CCardMessage::kError, FormatC("Keine Karteninitialisierung:%d", result));
          return false;
        }
        m_nVtcStartMs = SteadyMs();
        // The two seconds of GpsStatusText count from here, so a receiver has time for its first
        // sentence before a missing one is reported.
        m_nGpsSentencesSeen = 0;
        m_nGpsChangeMs = SteadyMs();
        return true;
      },
      {}, [this] { StartPoll(); });
  // Undoes what was set up ahead of StartSequence; otherwise the port would stay open and
  // ReadBusData would still see the CAN flag.
  if (!started) {
    m_VtcPort.Close();
    m_bCanLog = false;
  }
  return started;
}

// Creating a thread can throw std::system_error. It is caught here so that the measurement goes on
// without VTC values, and the port is closed since nobody would read it.
void CCardMC::StartPoll() {
  if (!m_VtcPort.IsOpen()) return;
  try {
    m_PollThread = std::thread(PollVtcDevice, this);
    fw::SetThreadPriority(m_PollThread, fw::ThreadPriority::Highest);
  } catch (const std::system_error& e) {
    m_VtcPort.Close();
    Tell(CCardMessage::kWarning,
         FillText(CardText("Der VTC-Abfragethread kann nicht gestartet werden (%s).\nDie Messung "
                           "l\xE4uft ohne die VTC-Werte.",
                           "The VTC poll thread cannot be started (%s).\nThe measurement runs "
                           "without the VTC values."),
                  {e.what()}));
  }
}

// Runs on m_PollThread. Relaxed atomics suffice because each value stands alone; a frame may
// therefore mix values of two successive polls. The bound kVtcRecords keeps the callback inside
// m_VtcValues whatever count it is given.
void CCardMC::PollVtcDevice(CCardMC* card) {
  card->m_Vtc.Poll(
      card->m_VtcPort, [card] { return card->IsRunning(); },
      [card](const std::int16_t* values, int count) {
        for (int k = 0; k < count && k < kVtcRecords; ++k)
          card->m_VtcValues[static_cast<std::size_t>(k)].store(values[k],
                                                               std::memory_order_relaxed);
      });
}

// Can be called repeatedly, since a thread that was never started or is already joined is not
// joinable. The running flag must fall before the join, because the poll is given IsRunning as its
// condition and the join waits for it to end.
void CCardMC::EndPoll() {
  if (!m_PollThread.joinable()) return;
  ClearRunning();
  m_PollThread.join();
}

bool CCardMC::Stop() {
  // The poll thread and the acquisition thread end before the log stops and the plug-in
  // goes; COM1 is closed only once nothing polls it.
  ClearRunning();
  EndPoll();
  m_VtcPort.Close();
  JoinAcquisitionThread();
  if (m_bCanLog) StopCanLog();
  m_bCanLog = false;
  return CCard::Stop();
}

std::string CCardMC::GetStatusText() {
  if (!IsRunning()) return {};
  std::string text = m_Vtc.GetChannelCount() > 0 ? m_Vtc.GetStatusText() : std::string();
  const std::string can = m_bCanLog ? CanLogStatusText() : std::string();
  // The separator is added only between two texts that are both present, so the line never begins
  // or ends with it.
  if (!can.empty()) text += (text.empty() ? "" : "; ") + can;
  const std::string gps = m_nGpsWords > 0 ? GpsStatusText() : std::string();
  if (!gps.empty()) text += (text.empty() ? "" : "; ") + gps;
  return text;
}

// A warning of the receiver comes before the silence check. Silence is measured from the call that
// last saw a new sentence count, so the function changes state and its precision depends on how
// often it is called. A gap of 5400 ms is shown as 5 s.
std::string CCardMC::GpsStatusText() {
  if (!m_Gps.GetWarning().empty()) return m_Gps.GetWarning();
  const long long now = SteadyMs(), count = m_Gps.GetSentenceCount();
  if (count != m_nGpsSentencesSeen) {
    m_nGpsSentencesSeen = count;
    m_nGpsChangeMs = now;
  }
  // A receiver sends about once a second; two seconds without a sentence is told.
  if (now - m_nGpsChangeMs < 2000) return {};
  if (count == 0)
    return CardText("GPS: keine Daten seit dem Start", "GPS: no data since the start");
  return FillText(CardText("GPS: keine Daten seit %s s", "GPS: no data for %s s"),
                  {FormatC("%lld", (now - m_nGpsChangeMs) / 1000)});
}

// ---- The bus words of a frame ----------------------------------------------------------------

void CCardMC::ReadBusData() {
  if (m_bCanLog) ReadCanLog();
}

// The order VTC, GPS, CAN and the number of words must agree with what the Add functions counted
// in nBusWords, because out carries no length.
void CCardMC::AddBusValuesToFrame(std::int64_t frameNumber, std::int16_t* out) {
  for (int k = 0; k < m_Vtc.GetChannelCount(); ++k)
    *out++ = m_VtcValues[static_cast<std::size_t>(k)].load(std::memory_order_relaxed);
  if (m_nGpsWords > 0) {
    // One sample record serves all GPS words of the frame, so they belong together. Words the
    // receiver has not supplied are filled with 0, which keeps the CAN words behind them in place.
    const GpsSample gps = m_Gps.GetSampleRecord();
    for (int k = 0; k < m_nGpsWords; ++k)
      *out++ = static_cast<std::int16_t>(k < gps.nWords ? gps.words[k] : 0);
  }
  if (!HasCanSignals()) return;
  // In mode 3 the time is a count of divided frames: with a divider of 3, frame 10 gives 3.
  // Otherwise it is in steps of 10 microseconds: frame 5000 at 0.001 s gives 500000.
  const std::int64_t t = CANmode == 3 ? frameNumber / m_nCanDivider
                                      : static_cast<std::int64_t>(static_cast<double>(frameNumber) *
                                                                  GetSampleInterval() * 100000.0);
  CanFrameWords(t, out);
}

// ---- The data header -------------------------------------------------------------------------

void CCardMC::WriteHeader() {
  // Writes one section for each header entry, not for each acquisition channel, so digital rows
  // that share a port each get their own.
  ComputeFlags();
  BeginHeader(true, false);
  std::string& h = m_strHeader;
  h += "$MDevice:MC\r\n";
  WriteVersionLine(h);
  if (g_bVideoRecording) {
    std::string video = GetDataFileName();
    // Only the last ".kdt" in the name is exchanged; a name without it goes into the header
    // unchanged.
    const std::size_t dot = video.rfind(".kdt");
    if (dot != std::string::npos) video.replace(dot, 4, ".ksd");
    h += "Video:" + HeaderValue(video) + "\r\n";
    h += FormatC("VideoT0:%g\r\n", 0.0);
  }
  h += "endheader:\r\n";
  const std::int64_t frames = GetFramesWritten();
  for (int k = 0; k < m_nHeaderChannels && k < kMaxAcqChannels; ++k) {
    const int r = m_HeaderChannels[k];
    const int e = HeaderAcqChannel(k);
    CChanDef* d = GetChanDef(r);
    if (!d || e < 0 || e >= g_Acq.nAcqChannels) continue;
    const AcqChannel& c = g_Acq.Chan[e];
    const int kind = m_ChanInfo[e].nKind;
    const Region region = RegionOfRow(r);
    auto offsetLine = [&] {
      // BlockOffset does not include the lead block, so its size is added for the header.
      h += FormatC("channel_offset:%d\r\n", c.BlockOffset + kLeadBlockSize);
    };
    auto scale = [&](const std::string& low, const std::string& high) {
      h += FormatC("ampli:%.12g\r\n", c.Gain);
      h += FormatC("offset:%.12g\r\n", c.Offset);
      h += "ylow:" + HeaderValue(low) + "\r\n";
      h += "yhigh:" + HeaderValue(high) + "\r\n";
    };
    h += "beginchannel:\r\n";
    switch (region) {
      case kAnalog: {
        offsetLine();
        double gain = 0.0, offset = 0.0;
        // Analog channels are described in 16-bit scaling. Their gain and offset are computed anew
        // here and not taken from c.Gain, which on cards other than m_bUsbBasic rests on 1048576
        // steps.
        Convert16BitVoltage(m_dRangeLow, m_dRangeHigh, *d, gain, offset);
        h += FormatC("ampli:%.12g\r\n", gain);
        h += FormatC("offset:%.12g\r\n", offset);
        ComputeMeasuringRange(r);
        h += "ylow:" + GetRangeLowText() + "\r\n";
        h += "yhigh:" + GetRangeHighText() + "\r\n";
        h += "$W38RangeTrue:" + GetRangeHighText() + "\r\n";
        h += "$W38SensorName:" + HeaderValue(d->strSensor) + "\r\n";
        h += "$W38SensorSerialno::" + HeaderValue(d->strSensorSn) + "\r\n";
        h += "$W38Amplifier:" + HeaderValue(d->strAmplifier) + "\r\n";
        h += FormatC("$W38SensorSensitivity:%g\r\n", Number(d->strBisUe) - Number(d->strVonUe));
        h += FormatC("$W38SensorNominalValue:%g\r\n", Number(d->strBis) - Number(d->strVon));
        h += "$W38SensorOffset:" + HeaderValue(d->strWork3) + "\r\n";
        h += "$W38SensorNominalUnit:" + HeaderValue(d->strUnit) + "\r\n";
        break;
      }
      case kCounter:
      case kIncremental:
        h += c.Kind == 6 ? "typ:real\r\n" : "typ:int32\r\n";
        offsetLine();
        scale(d->strRangeLow, d->strRangeHigh);
        break;
      case kDigital: {
        offsetLine();
        int start = 0, stop = 0;
        BitNumber(d->strStartBit, start);
        BitNumber(d->strStopBit, stop);
        const unsigned bits = stop >= start ? static_cast<unsigned>(stop - start + 1) : 0u;
        // Bits 4 to 7 make four bits, (16 - 1) << 4, and the line reads digital16.00f0; bits 0 to
        // 15 give ffff. A start behind the stop leaves zero bits and an empty mask.
        const unsigned mask = bits >= 16 ? 0xFFFFu : ((1u << bits) - 1u) << start;
        h += FormatC("typ:digital16.%04x\r\n", mask & 0xFFFFu);
        break;
      }
      case kVtc:
        offsetLine();
        h += "typ:int16\r\n";
        scale(d->strRangeLow, d->strRangeHigh);
        break;
      case kGps: {
        offsetLine();
        // Reverses the sum made in AddGpsChannel to get back the receiver's own index.
        const int g = kind - QZ_CHAN_MC_GPS_FIRST;
        const bool degrees = m_Gps.nGPSScale == 1;
        if (g == CGpsReceiver::latitude)
          h += degrees ? "typ:int32\r\nGPSlatDeg:0\r\n" : "typ:int32\r\nGPSlatMinE5:0\r\n";
        if (g == CGpsReceiver::longitude)
          h += degrees ? "typ:int32\r\nGPSlongDeg:0\r\n" : "typ:int32\r\nGPSlongMinE5:0\r\n";
        scale(d->strRangeLow, d->strRangeHigh);
        break;
      }
      case kCan:
        h += CanTypeLine(c);
        h += "CanUsbDelay:" + HeaderValue(g_strCanUsbDelay) + "\r\n";
        offsetLine();
        scale(d->strRangeLow, d->strRangeHigh);
        break;
      default: break;
    }
    h += FormatC("org:Block%d\r\n", c.ValuesPerBlock);
    AppendNameLines(h, *d);
    h += FormatC("pchan:%d\r\n", r);
    h += "$Pol.:" + HeaderValue(d->strPol) + "\r\n";
    if (region == kDigital) {
      h += FormatC("clk:%g\r\n", GetSampleInterval());
      h += FormatC("frames:%lld\r\n", static_cast<long long>(frames));
    } else {
      h += "$von Ue1:" + HeaderValue(d->strVonUe) + "\r\n";
      h += "$bis Ue2:" + HeaderValue(d->strBisUe) + "\r\n";
      h += "$von Phys.:" + HeaderValue(d->strVon) + "\r\n";
      h += "$bis Phys.:" + HeaderValue(d->strBis) + "\r\n";
      // The two range texts belong to the row computed last, so this call must come directly
      // before they are read.
      ComputeMeasuringRange(r);
      h += "$Mb.von:" + GetRangeLowText() + "\r\n";
      h += "$Mb.bis:" + GetRangeHighText() + "\r\n";
      AppendClockLines(h, c, frames);
    }
    h += d->GetHeaderLines();
    h += "endchannel:\r\n";
  }
}

// The ZAVaVoz 4 card's measurement: the start, the bus records of the acquisition thread
// and their values in the frames, the status text, the stop, the end after a data loss and
// the data-file header.
//
// The frame is the preparation's (CardVOZAPrepare.cpp): the plug-in's amplifier words, then
// the CAN, FlexRay and GPS words the card writes behind them. A card of one bus module and
// nothing else (bus-only) gets no amplifier word: the thread counts its frames by the bus
// time (the card is time-driven) and the frames hold card words only.
#include <algorithm>
#include <bit>
#include <cstring>

#include "AcqThread.h"
#include "CardStrings.h"
#include "CardVOZA.h"
#include "Cursor.h"
#include "DataFile.h"
#include "KXDLL.h"
#include "Log.h"
#include "NotifyCode.h"
#include "RecorderGlobals.h"
#include "TextUtil.h"
#include "VozaBusData.h"
#include "Wnd.h"

// ---- Start -------------------------------------------------------------------------------------

void CCardVOZA::LoadBusSignals() {
  for (int family = 0; family < 2; ++family) {
    const std::vector<VozaBusSignal>& wanted = family == 0 ? m_CanSignals : m_FlexRaySignals;
    const std::int32_t* positions = family == 0 ? m_CanWordPos : m_FlexRayWordPos;
    CBusSignalFamily& rings = family == 0 ? m_pBus->Can() : m_pBus->FlexRay();
    rings.Clear();
    for (const VozaBusSignal& s : wanted) {
      BusSignalDescriptor d;
      d.id = static_cast<std::uint32_t>(s.id);
      d.baseCycle = s.baseCycle;
      d.cycleRep = s.cycleRep;
      // The sign of a signed signal is its top bit: the layout's sign mask holds it (the
      // bits above the signal alone would never be set in the masked value).
      SetBusSignalLayout(d, s.firstByte * 8 + s.bitOffset, std::popcount(s.mask), s.format);
      d.wide = s.wide;
      d.realBits = true;
      rings.Add(d, positions[s.ring]);
    }
    rings.BuildIndex();
  }
}

bool CCardVOZA::Start() {
  // The running flag comes first: a second start changes nothing, the bus origin included.
  if (IsRunning() || m_AcqThread.joinable()) return false;
  const fw::WaitCursor wait;
  m_pBus->Restart();
  m_dLastDeviceTime = 0.0;
  if (!LoadDriver() || !m_pDrvRun || !m_pDrvGetData) return false;
  ScanModules(false);
  if (!CCard::Start()) {
    // The base forgot the entry points with the rest of the start: bind them again (the
    // plug-in itself stays loaded).
    LoadDriver();
    return false;
  }
  BuildAmplifierTable();
  m_bTimeDriven = m_bBusOnly;
  auto undo = [this] {
    m_pPlayFile.reset();
    if (bIncludeGPS) m_Gps.Stop();
    AbandonStart();
    LoadDriver();
  };
  if (!OpenPlayFile()) {
    undo();
    Tell(CCardMessage::kError, PlayFileNotOpenText());
    return false;
  }
  const int channels = GetConfiguredChannelCount();
  for (int c = 0; c < channels && c < kMaxChannels; ++c) m_bChanged[c] = false;
  RepaintTable();
  ConfigureCANBuses();
  LoadBusSignals();
  BroadcastNotify(NOTIFY_STATE, g_Acq.StartTrigger.Armed ? RECORDER_STATE_WAIT_START_TRIGGER
                                                         : RECORDER_STATE_RUNNING);
  m_bRunning = true;
  StartSoundRecording();
  const int run = m_pDrvRun();
  if (run != 0) fw::LogLine("ZAVaVoz 4: drv_run = %d", run);
  if (m_OutputBlock.nMode == 1) FeedOutputBuffer();
  return StartAcquisitionOrUndo(fw::ThreadPriority::TimeCritical, undo);
}

// ---- Stop ---------------------------------------------------------------------------------------

bool CCardVOZA::Stop() {
  // The base stops the plug-in, finishes the file and keeps the plug-in bound.
  const bool ok = CCard::Stop();
  m_pPlayFile.reset();
  return ok;
}

void CCardVOZA::StopOnDataLoss() {
  fw::LogLine("ZAVaVoz 4: no data; the measurement ends and the program with it");
  // The thread finishes its file once the flag is clear; nothing is closed under it.
  ClearRunning();
  if (WaitForAcquisitionThread(10000))
    Stop();
  else
    fw::LogLine("ZAVaVoz 4: the acquisition thread did not end; its file stays as it is");
  QuitAfterDataLoss();
}

// ---- The acquisition thread's side --------------------------------------------------------------

void CCardVOZA::ReadBusData() {
  auto firstSample = [this] {
    return m_pFirstSampleTimeStamp ? m_pFirstSampleTimeStamp() : std::int64_t{-1};
  };
  if (m_nCanWords > 0 && m_pGetCANVOZA) {
    const int n = std::min(m_pGetCANVOZA(m_pBus->CanBuffer()), QZ_VOZA_BUS_RECORDS);
    if (n > 0 && g_bCANRawRecording && GetCanRawFile().IsOpen())
      GetCanRawFile().Write(m_pBus->CanBuffer(),
                            static_cast<std::uint32_t>(n) * sizeof(VozaCanRecord));
    m_pBus->ReadCan(m_pBus->CanBuffer(), n, firstSample);
  }
  if (m_nFlexRayWords > 0 && m_pGetFLEXRAYVOZA) {
    const int n = std::min(m_pGetFLEXRAYVOZA(m_pBus->FlexRayBuffer()), QZ_VOZA_BUS_RECORDS);
    m_pBus->ReadFlexRay(m_pBus->FlexRayBuffer(), n, firstSample);
  }
}

void CCardVOZA::AddBusValuesToFrame(std::int64_t frameNumber, std::int16_t* frameEnd) {
  std::int16_t* frame = frameEnd - (g_Acq.nWordsPerFrame - g_Acq.nBusWords);
  m_pBus->WriteFrame(frameNumber, m_dSampleInterval, frame);
  if (m_nGpsWords > 0) {
    const GpsSample gps = m_Gps.GetSampleRecord();
    const int n = std::min(gps.nWords, m_nGpsWords);
    std::memcpy(frame + g_Acq.nWordsPerFrame - m_nGpsWords, gps.words,
                sizeof(std::int16_t) * static_cast<std::size_t>(n));
  }
}

double CCardVOZA::GetFirstSampleTime() { return static_cast<double>(m_pBus->BusTime()) * 1e-7; }

std::string CCardVOZA::GetStatusText() {
  const CVOZAModul* bus = FindBusModule();
  if (bus && m_pDatCANGetBusLoad)
    m_strStatus = FormatC("RmgTime: %2.0fsec  CAN Load: %3.f%%", GetRemainingTime(),
                          m_pDatCANGetBusLoad(bus->m_nScanIndex, 0));
  else
    m_strStatus = FormatC("RmgTime: %2.0fsec", GetRemainingTime());
  return m_strStatus;
}

// ---- The data-file header -----------------------------------------------------------------------

namespace {

// The gain text of a range ("17dBV,7.07Vrms,10Vpeak" -> "10Vpeak").
std::string GainText(const std::string& range) {
  const std::size_t comma = range.rfind(',');
  return comma == std::string::npos ? range : range.substr(comma + 1);
}

}  // namespace

void CCardVOZA::WriteHeader() {
  BeginHeader(true, true);
  std::string& h = m_strHeader;
  h += "$MDevice:ZAVaVoz4\r\n";
  WriteVersionLine(h);
  AppendCommentLines(h);
  h += "endheader:\r\n";

  const std::string fileType = m_b32BitHeader ? "int32" : "int16";
  const std::int64_t frames = m_nFramesWritten.load();
  for (int e = 0; e < m_nHeaderChannels && e < kMaxAcqChannels; ++e) {
    const int p = m_HeaderChannels[e];
    const CChanDef* d = GetChanDef(p);
    const int mi = p >= 0 && p < kMaxChannels ? m_ChannelModule[p] : -1;
    if (!d || mi < 0 || mi >= GetModuleCount()) continue;
    const CVOZAModul& m = m_Modules[static_cast<std::size_t>(mi)];
    const AcqChannel& c = g_Acq.Chan[e];
    const bool gps = m.GetType() == VOZA_GPS;
    const bool bus = m.IsBusModule();
    const bool rpm = d->strVOZAInputMode == "RPM" || (e > 0 && m_HeaderChannels[e - 1] == p);
    h += "beginchannel:\r\n";
    // The type a value is stored with: the reader takes a channel without a line by the
    // file's type.
    const int g = p - m.m_nFirstChannel;
    const bool degrees = m_Gps.nGPSScale == 1;
    if (gps && g == 0) {
      h += degrees ? "typ:int32\r\nGPSlatDeg:0\r\n" : "typ:int32\r\nGPSlatMinE5:0\r\n";
    } else if (gps && g == 1) {
      h += degrees ? "typ:int32\r\nGPSlongDeg:0\r\n" : "typ:int32\r\nGPSlongMinE5:0\r\n";
    } else if (p == m_nVideoClockChannel && !bus && !gps) {
      h += "VideoFrameChannel:0\r\ntyp:int32\r\n";
    } else {
      const int format = d->GetCANFormatCode();
      const std::string type =
          bus && c.Kind == 8 && (format == 10 || format == 12) ? "real" : StoredSampleType(c);
      if (type != fileType || (bus && c.Kind != 0)) h += "typ:" + type + "\r\n";
    }
    h += FormatC("channel_offset:%d\r\n", c.BlockOffset + kLeadBlockSize);
    h += FormatC("$ModuleIdx:%d\r\n$ModuleChannel:%d\r\n", m.m_nScanIndex, g);
    h += FormatC("ampli:%.12g\r\n", rpm ? 1.0 : c.Gain);
    h += FormatC("offset:%.12g\r\n", rpm ? 0.0 : c.Offset);
    h += "ylow:" + HeaderValue(d->strVon) + "\r\n";
    h += "yhigh:" + HeaderValue(d->strBis) + "\r\n";
    h += FormatC("org:Block%d\r\n", c.ValuesPerBlock);
    AppendNameLines(h, *d);
    h += FormatC("pchan:%d\r\n", p);
    h += "$Pol.:" + HeaderValue(d->strPol) + "\r\n";
    h += "$W38Label:" + HeaderValue(d->strLabel) + "\r\n";
    const std::string typeName = HeaderValue(m.GetTypeName());
    const std::string serial = HeaderValue(m.m_strSerial);
    h += "$Modul:" + typeName + "\r\n$W38Amplifier:" + typeName + "\r\n";
    h += "$ModulSN:" + serial + "\r\n";
    h += "$von Ue1:" + HeaderValue(d->strVonUe) + "\r\n";
    h += "$bis Ue2:" + HeaderValue(d->strBisUe) + "\r\n";
    h += "$von Phys.:" + HeaderValue(d->strVon) + "\r\n";
    h += "$bis Phys.:" + HeaderValue(d->strBis) + "\r\n";
    // The channel's own measuring range (the sensor conversion's): the card keeps none.
    const std::string rangeHigh = HeaderValue(d->strRangeHigh);
    h += "$Mb.von:" + HeaderValue(d->strRangeLow) + "\r\n";
    h += "$Mb.bis:" + rangeHigh + "\r\n";
    if (bus) {
      h += "$W38CANIdent:" + HeaderValue(d->strCANId) + "\r\n";
      h += "$W38CANWortl\xE4nge:" + HeaderValue(d->strCANWortLaenge) + "\r\n";
      h += "$W38CANStartBit:" + HeaderValue(d->strCANStartBit) + "\r\n";
      h += "$W38CANFaktor:" + HeaderValue(d->strCANFaktor) + "\r\n";
      h += "$W38CANOffset:" + HeaderValue(d->strCANOffset) + "\r\n";
      h += "$W38CANDlc:" + HeaderValue(d->strCANDatenBytes) + "\r\n";
      h += "$W38CANFormat:" + HeaderValue(d->strCANFormat) + "\r\n";
      h += "$W38AmplifierSN:" + serial + "\r\n";
    } else {
      const bool sgu9 = m.GetType() == VOZA_SGU9;
      h += "$W38RangeWanted:" + HeaderValue(d->strCANBis) + "\r\n";
      h += "$W38RangeTrue:" + rangeHigh + "\r\n";
      h += "$W38Amplifier:" + typeName + "\r\n";
      h += "$W38AmplifierSN:" + serial + "\r\n";
      h += "$W38SensorName:" + HeaderValue(d->strSensor) + "\r\n";
      h += "$W38SensorSerialno:" + HeaderValue(d->strSensorSn) + "\r\n";
      h += "$W38CalDate:" + HeaderValue(d->strCalDate) + "\r\n";
      if (sgu9) {
        h += "$W38SensorSensitivity:" + HeaderValue(d->strVOZASens) + "\r\n";
        h += "$W38SensorNominalValue:" + HeaderValue(d->strVOZANennwert) + "\r\n";
      } else {
        const double volts =
            ParseNumberWithPrefix(d->strBisUe) - ParseNumberWithPrefix(d->strVonUe);
        const double phys = ParseNumberWithPrefix(d->strBis) - ParseNumberWithPrefix(d->strVon);
        h += FormatC("$W38SensorSensitivity:%.6g\r\n$W38SensorNominalValue:%.6g\r\n", volts, phys);
      }
      h += "$W38SensorNominalUnit:" + HeaderValue(d->strUnit) + "\r\n";
      h += "$W38SensorOffset:\r\n";
      h += "$W38SensorCouplType:" + HeaderValue(d->strVOZAInputMode) + "\r\n";
      h += "$W38Coupling:" + HeaderValue(d->strVOZACoupling) + "\r\n";
      if (sgu9) {
        h += "$W38SensorBridgeType:" + HeaderValue(d->strVOZABridge) + "\r\n";
        h += "$W38SensorSupply:" + HeaderValue(d->strVOZASupply) + "\r\n";
      }
      h += "$W38Gain:" + HeaderValue(GainText(d->strVOZABereich)) + "\r\n";
      h += "$W38FilterFreq:" + HeaderValue(d->strVOZAFilter) + "\r\n";
    }
    h += FormatC("clk:%.16g\r\n", c.EffectiveDivider() * m_dSampleInterval);
    h += FormatC("frames:%lld\r\n", static_cast<long long>(frames / c.EffectiveDivider()));
    h += "endchannel:\r\n";
  }
}

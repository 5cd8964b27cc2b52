// CCardCAN: a measurement (the acquisition tables of the switched-on channels, their
// publication, the start through the CAN plug-in, the data header), the ".dbc" exports and
// the trigger module of video recordings.
#include <algorithm>
#include <cstring>

#include "CanDatabase.h"
#include "CanStrings.h"
#include "CardCAN.h"
#include "DlgCANTriggerModul.h"
#include "KXDLL.h"
#include "Log.h"
#include "NotifyCode.h"
#include "RecorderGlobals.h"
#include "TextUtil.h"

namespace {

double Number(const std::string& text) { return ParseNumberWithPrefix(text); }

bool IsFullSize(int type) {
  return type == CCANModul::kThermoScan || type == CCANModul::kADScan ||
         type == CCANModul::kDualScan;
}

}  // namespace

// ---- Preparation ---------------------------------------------------------------------------

bool CCardCAN::PrepareChannels(int& count, std::string& message, bool start) {
  ResetAcquisition();
  for (int c = 0; c < kMaxChannels; ++c) {
    CChanDef& d = m_pRecords[c];
    int module = -1, row = -1;
    // A record outside every block (a damaged configuration) has no module to be read
    // from, and its header lines would name one that is not there.
    if (!d.bEin || !ModuleOfChannel(c, module, row)) continue;
    d.nKind = 2;
    const int bits = AtoiC(d.strCANWortLaenge);
    const bool wide = bits > 16;
    const int e = AddAcquisitionChannel(c, QZ_CHAN_CAN, wide ? 2 : 1);
    if (e < 0) {
      count = c;
      message = TooManyChannelsText();
      return false;
    }
    ChanInfo& r = m_ChanInfo[e];
    const int format = d.GetCANFormatCode();
    r.nCANId = CChanDef::CanIdOfText(d.strCANId);
    r.nCANStartBit = AtoiC(d.strCANStartBit);
    r.nCANWordLength = bits;
    r.nCANFormat = format;
    r.nCANDataBytes = AtoiC(d.strCANDatenBytes);
    r.nCAN11Bit = AtoiC(d.strCAN11Bit);
    AcqChannel& a = g_Acq.Chan[e];
    a.Kind = wide ? 3 : 0;
    a.Unsigned = format == 0 || format == 2;
    a.Gain = Number(d.strCANFaktor);
    a.Offset = Number(d.strCANOffset);
  }
  if (g_Acq.nAcqChannels == 0) {
    count = kMaxChannels;
    message = NoChannelsText();
    return false;
  }
  if (IsFreeTableWithOneModule()) {
    // The frames come with the trigger identifier: read as the table's identifiers are.
    bool found = false;
    for (int e = 0; e < g_Acq.nAcqChannels && !found; ++e)
      found = m_ChanInfo[e].nCANId == CANTriggerId;
    if (!found) {
      count = 0;
      message = CardText(
          "CAN Triggerid kommt in der Kanaltabelle nicht vor\nBitte benutzen Sie das "
          "Tabellencontextmen\xFC um den Triggerkanal zu definieren.",
          "CAN Trigger id is not defined in channel table\nPlease use table context menu to "
          "define triger id.");
      return false;
    }
  }
  UpdateClockFromModules();
  // The start flag goes through: a start asks before it replaces a recording.
  if (!CCard::PrepareChannels(count, message, start)) return false;

  KX_SetNrOfChan(g_Acq.nAcqChannels);
  KX_SetXUnit(ExternTakt ? ClkEinheit.c_str() : "");
  for (int e = 0; e < g_Acq.nAcqChannels; ++e) {
    const int c = m_ChanInfo[e].nSourceRow;
    int module = -1, row = -1;
    CChanDef& d = m_pRecords[c];
    std::string low, high;
    if (ModuleOfChannel(c, module, row))
      MeasuringRangeOf(Modules[static_cast<std::size_t>(module)], row, d, low, high);
    KX_SetChanDef(e, c, d.strMnr.c_str(), d.strName.c_str(), d.strUnit.c_str(), d.strPol.c_str(),
                  g_Acq.Chan[e].EffectiveDivider() * GetSampleInterval(), Number(d.strCANVon),
                  Number(d.strCANBis), Number(low), Number(high), 0);
  }
  BroadcastCodes({NOTIFY_NOT_RUNNING, NOTIFY_CHANNELS, NOTIFY_REFRESH, NOTIFY_CHANNELS_END});
  return true;
}

// ---- Start ------------------------------------------------------------------------------------

bool CCardCAN::Start() {
  if (IsRunning()) return false;
  if (g_bVideoRecording && CANVideoCtrlId == 0) {
    Tell(CCardMessage::kError, CanString(IDS_CAN_NO_VIDEO_CTRL_ID));
    return false;
  }
  ScanModules(false);
  for (const CCANModul& m : Modules) {
    if (m.Typ == CCANModul::kFreeTable || !m.IsChanged()) continue;
    // The blocks show what differs; a start that does nothing must say why.
    Tell(CCardMessage::kError,
         CardText("Die Einstellungen der Module weichen von der Konfiguration ab (rot "
                  "markiert).\nBitte programmieren Sie die Module vor dem Start.",
                  "The settings of the modules differ from the configuration (marked "
                  "red).\nPlease program the modules before the start."));
    return false;
  }
  return StartSequence(
      [this] {
        m_pDrvSetBitrate(AtoiC(g_strCANBitrate1), AtoiC(g_strCANBitrate2));
        // The plug-in's answer is not looked at: a device that failed fails its polls.
        m_pDrvInit(g_Acq.nAcqChannels, m_ChanInfo, GetSampleInterval(), CANTriggerId,
                   CANVideoCtrlId, GetVideoDivider(), AtoiC(CANVideoPort));
        return true;
      },
      [this] {
        if (!LoadDriver()) return false;
        UpdateClockFromModules();
        return true;
      });
}

// ---- Data header ---------------------------------------------------------------------------

void CCardCAN::WriteHeader() {
  // The lead block is left to the writer, which puts the header offset in when it writes.
  BeginHeader(true, false);
  std::string& h = m_strHeader;
  h += "$MDevice:CAN\r\n";
  WriteVersionLine(h);
  if (GetVideoDivider() != 0) h += FormatC("VideoT0:%g\r\n", 0.0);
  h += "endheader:\r\n";
  const std::int64_t frames = GetFramesWritten();
  for (int k = 0; k < m_nHeaderChannels && k < kMaxAcqChannels; ++k) {
    const int c = m_HeaderChannels[k];
    const int e = HeaderAcqChannel(k);
    int module = -1, row = -1;
    if (c < 0 || c >= kMaxChannels || e < 0 || e >= kMaxAcqChannels ||
        !ModuleOfChannel(c, module, row))
      continue;
    const CCANModul& m = Modules[static_cast<std::size_t>(module)];
    const CChanDef& d = m_pRecords[c];
    const AcqChannel& a = g_Acq.Chan[e];
    h += "beginchannel:\r\n";
    // The reader takes int16 unless told.
    const char* type = StoredSampleType(a);
    if (std::strcmp(type, "int16") != 0) h += std::string("typ:") + type + "\r\n";
    h += FormatC("channel_offset:%d\r\n", a.BlockOffset + kLeadBlockSize);
    AppendScaleLines(h, a, d);
    h += FormatC("org:Block%d\r\n", a.ValuesPerBlock);
    AppendNameLines(h, d);
    h += FormatC("pchan:%d\r\n", c);
    h += "$Pol.:" + HeaderValue(d.strPol) + "\r\n";
    h += "$Modul:" + m.GetTypeName() + "\r\n";
    h += "$ModulClk:" + HeaderValue(m.clkmsec) + "msec\r\n";
    h += FormatC("$ModulCANid:%d\r\n", m.CANid);
    h += FormatC("$ModulSN:%05d\r\n", m.SerialNo);
    h += "$von Ue1:" + HeaderValue(d.strVonUe) + "\r\n";
    h += "$bis Ue2:" + HeaderValue(d.strBisUe) + "\r\n";
    h += "$von Phys.:" + HeaderValue(d.strVon) + "\r\n";
    h += "$bis Phys.:" + HeaderValue(d.strBis) + "\r\n";
    // Computed here, not taken from the record: the table may draw it at the same time.
    std::string low, high;
    MeasuringRangeOf(m, row, d, low, high);
    h += "$Mb.von:" + low + "\r\n";
    h += "$Mb.bis:" + high + "\r\n";
    h += "$W38RangeTrue:" + high + "\r\n";
    AppendClockLines(h, a, frames);
    h += d.GetHeaderLines();
    h += "endchannel:\r\n";
  }
}

// ---- ".dbc" exports ------------------------------------------------------------------------

void CCardCAN::ExportCanDatabase(int firstRow) {
  for (const CCANModul& m : Modules)
    if (m.Typ == CCANModul::kFreeTable) firstRow = m.FirstChannel;
  CCard::ExportCanDatabase(firstRow);
}

std::string CCardCAN::DbcText(int module) const {
  std::string out = candb::kHead;
  if (module < 0 || module >= static_cast<int>(Modules.size())) return out;
  const CCANModul& m = Modules[static_cast<std::size_t>(module)];
  // Byte order by Format / 2, as the table's start bits have it, sign by its lowest bit.
  const bool motorola = m.Format / 2 == 1;
  const bool isSigned = (m.Format & 1) != 0;
  struct Message {
    int first, count;
    bool numbered;  // signal names with the measuring-point number
  };
  std::vector<Message> messages;
  if (m.Typ == CCANModul::kThermoScanMini) {
    messages = {{0, 4, true}, {4, 4, false}};
  } else if (m.Typ == CCANModul::kADScanMini) {
    messages = {{0, std::min(m.GetChannelCount(), 4), true}};
  }
  for (const Message& msg : messages) {
    std::string name;
    for (int k = msg.first; k < msg.first + msg.count; ++k) name += FormatC("QZ%d_", k);
    if (!name.empty()) name.pop_back();
    out += FormatC("BO_ %u %s: %d QZ__XXX\r\n", candb::MessageId(m.GetChannelCANId(msg.first)),
                   name.c_str(), 8);
    for (int k = msg.first; k < msg.first + msg.count; ++k) {
      const CChanDef* d = GetChanDef(m.FirstChannel + k);
      if (!d) continue;
      std::string signal = d->strName;
      if (msg.numbered && !d->strMnr.empty()) signal = d->strMnr + "_" + d->strName;
      if (signal.empty()) signal = FormatC("QZ%d", k);
      const int position = k - msg.first;
      out += " SG_ " + candb::Identifier(signal) + " : " +
             FormatC("%d|16@", position * 16 + (motorola ? 7 : 0)) +
             candb::OrderAndSign(motorola, isSigned) + " (" + candb::Number(d->strCANFaktor) + "," +
             candb::Number(d->strCANOffset) + ") [" + candb::Number(d->strCANVon) + "|" +
             candb::Number(d->strCANBis) + "] \"" + candb::Quoted(d->strUnit) + "\" QZ__XXX\r\n";
    }
  }
  return out;
}

void CCardCAN::ExportDbc(int module) {
  if (module < 0 || module >= static_cast<int>(Modules.size())) return;
  if (IsFullSize(Modules[static_cast<std::size_t>(module)].Typ)) {
    Tell(CCardMessage::kInformation, CanString(IDS_CAN_EXPORT_MINI_ONLY));
    return;
  }
  std::string path;
  if (!candb::ChooseFile(GetTableView(), path)) return;
  candb::WriteFile(path, DbcText(module));
}

// ---- Trigger module ------------------------------------------------------------------------

void CCardCAN::EditTriggerModule() {
  if (IsRunning()) return;
  if (!LoadDriver()) {
    Tell(CCardMessage::kError,
         "Fehler beim Laden von CanVector.dll oder CanKvaser.dll\nError "
         "loading CanVector.dll or CanKvaser.dll");
    return;
  }
  m_pDrvSetBitrate(AtoiC(g_strCANBitrate1), AtoiC(g_strCANBitrate2));
  CanLogFunctions plugin;
  plugin.setBitrate = m_pDrvSetBitrate;
  plugin.startLog = m_pDrvStartLog;
  plugin.getLog = m_pDrvGetLog;
  plugin.sendCan = m_pDrvSendCan;
  plugin.stopLog = m_pDrvStopLog;
  {
    CDlgCANTriggerModul dlg(plugin, GetTableView());
    // It opens with the module the card knows: closed unchanged, it keeps it.
    dlg.m_strId = CDlgCANTriggerModul::FormatId(CANVideoCtrlId, dlg.m_nBase);
    dlg.m_strPort = CANVideoPort;
    dlg.DoModal();
    CANVideoCtrlId = dlg.GetIdValue();
    CANVideoPort = dlg.m_strPort;
  }
  UnloadDriver();
}

// The FlexRay card's measurement: the channel preparation (acquisition tables, signal
// descriptors, GPS words), the publication, the start, and the bus data of the
// acquisition thread.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "AcqThread.h"
#include "CardStrings.h"
#include "CardsStrings.h"
#include "CardFLX.h"
#include "FlexRayStrings.h"
#include "KXDLL.h"
#include "Log.h"
#include "NotifyCode.h"
#include "NumberText.h"
#include "RecorderGlobals.h"
#include "TextUtil.h"
#include "Wnd.h"

namespace {

bool ReadWhole(const std::string& text, long long& out, bool hex = false) {
  return ReadWholeNumber(text, out, hex);
}

// A start bit "a" or "a+b" (start bit a+b).
bool ReadStartBit(const std::string& text, int& out) {
  // The search for the plus starts after the first non-blank character, so a leading sign stays
  // with the number: "+12" has no second part, while "12+3" splits at index 2 and gives 15. For a
  // blank text npos + 1 wraps to 0 and nothing is found.
  const std::size_t plus = text.find('+', text.find_first_not_of(' ') + 1);
  long long a = 0, b = 0;
  if (!ReadWhole(text.substr(0, plus), a)) return false;
  if (plus != std::string::npos && !ReadWhole(text.substr(plus + 1), b)) return false;
  // The sum is held in 64 bits, so a value above the int range is refused here and not cut off by
  // the cast below.
  if (a < 0 || b < 0 || a + b > 0x7FFFFFFF) return false;
  out = static_cast<int>(a + b);
  return true;
}

double Number(const std::string& text) { return ParseNumberWithPrefix(text); }

// What a GPS channel g records: its kind for the plug-in table, words and gain.
struct GpsValue {
  int kind;
  int words;
  double gain;
  // 1.6666666666666668e-7 is 1 / 6000000: the raw position counts 100000ths of a minute and a
  // degree has 60 minutes, so a raw 300000000 becomes 50 degrees.
  double gainDegrees;  // with GPS scale setting 1
};
// The course comes in whole degrees from the receiver, so its gain is 1.
const GpsValue kGpsValues[CCardFLX::kGpsChannels] = {{8, 2, 1.0, 1.6666666666666668e-7},
                                                     {9, 2, 1.0, 1.6666666666666668e-7},
                                                     {10, 1, 0.1, 0.1},
                                                     {11, 1, 0.1, 0.1},
                                                     {12, 1, 1.0, 1.0},
                                                     {13, 1, 1.0, 1.0},
                                                     {14, 1, 1.0, 1.0},
                                                     {15, 1, 0.1, 0.1}};

}  // namespace

// ---- Preparation ---------------------------------------------------------------------------

void CCardFLX::AddError(int channel, const std::string& text) {
  // The channel number stands twice ahead of the text, so channel 7 gives "7,7,Error:...".
  // PrepareChannels treats a non-empty list as a failure.
  m_ErrorList.push_back(FormatC("%d,%d,Error:", channel, channel) + text);
}

// Checks the texts of one bus channel before it writes to the tables, then fills slot e and adds
// the signal to its bus family. After false the caller does not advance its counters, so the next
// channel takes the same slot and word position.
bool CCardFLX::PrepareBusChannel(int channel, int block, int e, int wordPos) {
  CChanDef& d = m_pRecords[channel];
  const std::string name =
      FormatC("%d", channel) + (d.strName.empty() ? "" : " (" + d.strName + ")");
  // Files the error and returns false, so that a check can end the method in one statement.
  auto fail = [&](const char* german, const char* english, const std::string& value) {
    AddError(channel, FillText(CardText(german, english), {name, value}));
    return false;
  };
  long long id = 0;
  // The identifier is read as hexadecimal: "1A" becomes 26.
  if (!ReadWhole(d.strCANId, id, true) || id < 0)
    return fail("Kanal %s: die Kennung \"%s\" ist keine Zahl.",
                "Channel %s: the identifier \"%s\" is no number.", d.strCANId);
  int start = 0;
  if (!ReadStartBit(d.strCANStartBit, start))
    return fail("Kanal %s: das Startbit \"%s\" ist keine Zahl.",
                "Channel %s: the start bit \"%s\" is no number.", d.strCANStartBit);
  long long length = 0;
  if (!ReadWhole(d.strCANWortLaenge, length) || length < 1 || length > 32)
    return fail("Kanal %s: die L\xE4nge \"%s\" liegt nicht zwischen 1 und 32 Bit.",
                "Channel %s: the length \"%s\" is not between 1 and 32 bits.", d.strCANWortLaenge);
  const int format = d.GetCANFormatCode();
  // Start and length can each be valid and still run past the data together, and the format has a
  // say in it, so the fit is tested once all three are known.
  if (!BusSignalFits(start, static_cast<int>(length), format))
    return fail("Kanal %s: Startbit und L\xE4nge (%s) liegen nicht in den 256 Datenbytes.",
                "Channel %s: start bit and length (%s) do not lie in the 256 data bytes.",
                d.strCANStartBit + "/" + d.strCANWortLaenge);
  // An empty cycle text keeps the default, base 0 and repetition 1. CAN signals go on with the
  // same defaults.
  long long base = 0, rep = 1;
  if (IsFlexRayBlock(block)) {
    if (!d.strBaseCycle.empty() && !ReadWhole(d.strBaseCycle, base))
      return fail("Kanal %s: der Basiszyklus \"%s\" ist keine Zahl.",
                  "Channel %s: the base cycle \"%s\" is no number.", d.strBaseCycle);
    if (!d.strCycleRep.empty() && (!ReadWhole(d.strCycleRep, rep) || rep < 1))
      return fail("Kanal %s: die Zykluswiederholung \"%s\" ist kleiner als 1.",
                  "Channel %s: the cycle repetition \"%s\" is below 1.", d.strCycleRep);
  }
  if (!IsNumberWithPrefix(d.strCANFaktor) || !IsNumberWithPrefix(d.strCANOffset))
    return fail("Kanal %s: Faktor oder Offset (%s) ist keine Zahl.",
                "Channel %s: factor or offset (%s) is no number.",
                d.strCANFaktor + "/" + d.strCANOffset);

  ChanInfo& info = m_ChanInfo[e];
  // The slot is emptied first, because a channel that failed in Add may have left its values here.
  info = ChanInfo{};
  info.nSourceRow = channel;
  info.nKind = QZ_CHAN_CAN;
  info.nCANId = static_cast<std::int32_t>(id);
  info.nCANStartBit = start;
  info.nCANWordLength = static_cast<std::int32_t>(length);
  info.nCANFormat = format;
  info.nCANDataBytes = AtoiC(d.strCANDatenBytes);
  info.nCAN11Bit = AtoiC(d.strCAN11Bit);
  info.nExtra[0] = static_cast<std::int32_t>(base);
  info.nExtra[1] = static_cast<std::int32_t>(rep);

  // Up to 16 bits fit into one frame word (kind 0), longer signals take kind 3. PrepareChannels
  // derives the word count from this kind.
  const bool wide = length > 16;
  AcqChannel& c = g_Acq.Chan[e];
  c.Kind = wide ? 3 : 0;
  c.Unsigned = format == 0 || format == 2;
  c.Gain = Number(d.strCANFaktor);
  c.Offset = Number(d.strCANOffset);
  c.Divider = d.bSubClk ? Teiler : 1;

  BusSignalDescriptor desc;
  desc.id = static_cast<std::uint32_t>(id);
  // The CAN blocks come after the two FlexRay blocks, so block 2, captioned CAN 1, becomes bus 0
  // of the CAN family.
  desc.bus = IsFlexRayBlock(block) ? block : block - 2;
  desc.baseCycle = static_cast<int>(base);
  desc.cycleRep = static_cast<int>(rep);
  SetBusSignalLayout(desc, start, static_cast<int>(length), format);
  CBusSignalFamily& family = IsFlexRayBlock(block) ? m_pBus->FlexRay() : m_pBus->Can();
  // This ties the signal to its place in the frame, so wordPos must be the frame's word count
  // before this channel is added.
  if (!family.Add(desc, wordPos)) {
    AddError(channel,
             FillText(CardText("Kanal %s: mehr als %s Signale oder Ringe eines Busses.",
                               "Channel %s: more than %s signals or rings of one bus family."),
                      {name, FormatC("%d/%d", CBusSignalFamily::kMaxDescriptors,
                                     CBusSignalFamily::kMaxRings)}));
    return false;
  }
  d.nKind = 2;
  return true;
}

// Fills slot e like PrepareBusChannel, but has no texts to check and cannot fail. The words added
// to gpsWords become the length of the GPS part that AddBusValuesToFrame copies.
void CCardFLX::PrepareGpsChannel(int channel, int e, int& gpsWords) {
  // The clamp keeps the index inside kGpsValues and bEnable whatever the channel number.
  const int g = std::clamp(channel - m_nFirstGpsChannel, 0, kGpsChannels - 1);
  const GpsValue& v = kGpsValues[g];
  ChanInfo& info = m_ChanInfo[e];
  info = ChanInfo{};
  info.nSourceRow = channel;
  info.nKind = v.kind;
  AcqChannel& c = g_Acq.Chan[e];
  c.Kind = v.words == 2 ? 3 : 0;
  c.Gain = m_Gps.nGPSScale == 1 ? v.gainDegrees : v.gain;
  c.Offset = 0.0;
  c.Divider = m_pRecords[channel].bSubClk ? Teiler : 1;
  m_Gps.bEnable[g] = true;
  m_pRecords[channel].nKind = 5;
  gpsWords += v.words;
}

// Rebuilds the acquisition description from the rows that are switched on. A faulty bus channel is
// recorded and skipped, so one pass can collect the errors of several rows; the method then
// returns false with message untouched and the texts in m_ErrorList.
bool CCardFLX::PrepareChannels(int& count, std::string& message, bool start) {
  // The acquisition thread reads the tables and rings while it measures.
  if (IsRunning()) return false;
  EndCellEdit(true);
  m_ErrorList.clear();
  m_WarningList.clear();
  m_pBus->Can().Clear();
  m_pBus->FlexRay().Clear();
  g_Acq.ResetDescription();
  g_Acq.bBusFlag = true;
  g_Acq.nIdleSleepMs = 10;
  m_nHeaderChannels = 0;
  m_bFileToAcqMap = false;
  m_b32BitHeader = b32Bit;
  m_nCANSignals = m_nFlexRaySignals = m_nCANRings = m_nFlexRayRings = 0;
  m_Gps.ClearChannelSelection();
  int gpsWords = 0;
  bool tablesFull = false;

  const int channels = std::min(GetChannelCount(), kRecords);
  for (int ch = 0; ch < channels; ++ch) {
    CChanDef& d = m_pRecords[ch];
    if (!d.bEin) continue;
    const int block = BlockOfChannel(ch);
    if (block < 0) continue;
    const int e = g_Acq.nAcqChannels;
    const int wordPos = g_Acq.nWordsPerFrame;
    // The channel's kind is not known yet, so room for the larger size, two words, is demanded
    // before it is prepared.
    if (e >= kMaxAcqChannels || wordPos + 2 > kMaxWordsPerFrame) {
      tablesFull = true;
      break;
    }
    if (block < kBusBlocks) {
      if (!PrepareBusChannel(ch, block, e, wordPos)) continue;
    } else {
      PrepareGpsChannel(ch, e, gpsWords);
    }
    // Word count, slot and header entry advance together and only after success, so
    // m_HeaderChannels[j] is the table channel behind g_Acq.Chan[j]. PublishChannels relies on
    // this pairing.
    g_Acq.nWordsPerFrame += FrameBytesOfKind(g_Acq.Chan[e].Kind) / 2;
    ++g_Acq.nAcqChannels;
    m_HeaderChannels[m_nHeaderChannels++] = ch;
  }
  m_pBus->Can().BuildIndex();
  m_pBus->FlexRay().BuildIndex();
  m_nCANSignals = m_pBus->Can().DescriptorCount();
  m_nCANRings = m_pBus->Can().RingCount();
  m_nFlexRaySignals = m_pBus->FlexRay().DescriptorCount();
  m_nFlexRayRings = m_pBus->FlexRay().RingCount();
  m_nFrameWords = g_Acq.nWordsPerFrame;
  m_nGpsWords = gpsWords;

  if (tablesFull) {
    message = CardText("Zu viele Kan\xE4le f\xFCr einen Abtastrahmen.",
                       "Too many channels for one sample frame.");
    return false;
  }
  if (!m_ErrorList.empty()) return false;
  // An empty table is an error only for a real start; otherwise the checks go on and zero channels
  // can be published.
  if (g_Acq.nAcqChannels == 0 && start) {
    count = GetChannelCount();
    message = CardsString(IDS_NO_CHANNELS_DEFINED);
    return false;
  }
  // A short interval is a high rate, so an interval below the minimum gives the text about too
  // high a rate.
  if (m_dSampleInterval < kMinInterval) {
    message = FillText(CardsString(IDS_RATE_TOO_HIGH),
                       {FormatC("%g", kMinInterval), FormatC("%g", 99999.99999999999)});
    return false;
  }
  if (m_dSampleInterval > kMaxInterval) {
    message = FlxString(IDS_FLX_RATE_TOO_LOW);
    return false;
  }
  if (g_bVideoRecording) {
    message = CardText(
        "Kein Video-Taktkanal definiert.\nBitte bewegen Sie die Maus auf den gew\xFCnschten "
        "Video-Taktkanal und dr\xFC"
        "cken Sie die rechte Maustaste, um das Kontextmen\xFC zu zeigen.",
        "No video clock channel defined.\nPlease move the mouse to the desired video clock "
        "channel and press right mouse button to show context menu.");
    return false;
  }
  if (g_Acq.nAcqChannels > 0 && !CheckBeforeStart(message, start)) return false;
  KX_SetNrOfChan(g_Acq.nAcqChannels);
  KX_SetXUnit(ExternTakt ? ClkEinheit.c_str() : "");
  PublishChannels();
  for (int code : {NOTIFY_NOT_RUNNING, NOTIFY_CHANNELS, NOTIFY_REFRESH, NOTIFY_CHANNELS_END})
    BroadcastNotify(code, 0);
  return true;
}

// A channel's clock is its effective divider times the sample interval: 10 at 0.001 s publishes
// 0.01 s. The channels must therefore be published again whenever the interval changes, as Start
// does.
void CCardFLX::PublishChannels() {
  KX_SetNrOfChan(m_nHeaderChannels);
  for (int j = 0; j < m_nHeaderChannels; ++j) {
    const int ch = m_HeaderChannels[j];
    const CChanDef& d = m_pRecords[ch];
    KX_SetChanDef(j, ch, d.strMnr.c_str(), d.strName.c_str(), d.strUnit.c_str(), d.strPol.c_str(),
                  g_Acq.Chan[j].EffectiveDivider() * m_dSampleInterval, Number(d.strCANVon),
                  Number(d.strCANBis), -99.0, 99.0, 0);
  }
}

// ---- Start ------------------------------------------------------------------------------------

bool CCardFLX::Start() {
  // A second start would start a second thread on the same tables.
  if (IsRunning() || m_AcqThread.joinable()) return false;
  m_pBus->Restart();
  m_dLastDeviceTime = 0.0;
  if (!LoadDriver()) return false;
  if (!CCard::Start()) return false;
  RepaintTable();
  // The driver gets the address of m_dSampleInterval and may change it, so the wanted value is
  // kept for the comparison and for putting it back after a failure.
  const double asked = m_dSampleInterval;
  // The bus CAN 3 runs at 500 kbit/s, whatever its stored text says.
  const int result =
      m_pDrvInit(&m_dSampleInterval, AtoiC(FlxBR), AtoiC(CAN1BR), AtoiC(CAN2BR), 500, 0);
  fw::LogLine("FlexRay: drv_init(%g s, %s, %s, %s, 500) = %d", asked, FlxBR.c_str(), CAN1BR.c_str(),
              CAN2BR.c_str(), result);
  // CCard::Start has succeeded by now, so a failure from here on has to take it back.
  // StartAcquisitionOrUndo gets the same function for its own failures.
  auto undo = [this] {
    if (bIncludeGPS) m_Gps.Stop();
    AbandonStart();
  };
  if (result != 0) {
    undo();
    m_dSampleInterval = asked;
    Tell(CCardMessage::kError, FormatC("Flx:%d", result));
    return false;
  }
  if (m_dSampleInterval != asked) {
    // The device runs at its own interval: the frames, the planned duration and the
    // channels' clocks follow it.
    const double device = m_dSampleInterval;
    // The negated form also refuses a NaN from the device, for which both comparisons are false.
    if (!(device >= kMinInterval && device <= kMaxInterval)) {
      fw::LogLine("FlexRay: the device's interval %g s is outside %g..%g s", device, kMinInterval,
                  kMaxInterval);
      undo();
      m_dSampleInterval = asked;
      Tell(CCardMessage::kError, FormatC("Flx: %g s", device));
      return false;
    }
    InitAcquisitionState();
    PublishChannels();
    for (int code : {NOTIFY_NOT_RUNNING, NOTIFY_CHANNELS, NOTIFY_REFRESH, NOTIFY_CHANNELS_END})
      BroadcastNotify(code, 0);
  }
  BroadcastNotify(NOTIFY_STATE, g_Acq.StartTrigger.Armed ? RECORDER_STATE_WAIT_START_TRIGGER
                                                         : RECORDER_STATE_RUNNING);
  m_bRunning = true;
  StartSoundRecording();
  m_pDrvRun();
  return StartAcquisitionOrUndo(fw::ThreadPriority::Normal, undo);
}

// ---- The acquisition thread's side --------------------------------------------------------------

void CCardFLX::ReadBusData() {
  if (!m_pDrvGetFlexRay) return;
  // The driver writes into the bus's own record buffer and returns the number of records. Zero and
  // negative results are not passed on.
  const int n = m_pDrvGetFlexRay(m_pBus->RecordBuffer());
  if (n > 0) m_pBus->ReadRecords(n);
}

// The bus time is scaled to seconds: 2500000 gives 2.5.
double CCardFLX::GetFirstSampleTime() { return static_cast<double>(m_pBus->BusTime()) * 1e-6; }

// frameEnd points one past the last word of the frame. The bus signals go to the positions counted
// from its start, the GPS words to its end.
void CCardFLX::AddBusValuesToFrame(std::int64_t frameNumber, std::int16_t* frameEnd) {
  std::int16_t* frame = frameEnd - m_nFrameWords;
  m_pBus->WriteFrame(frameNumber, m_dSampleInterval, frame);
  if (m_nGpsWords > 0) {
    const GpsSample gps = m_Gps.GetSampleRecord();
    // The GPS rows are numbered after the bus rows, so their words close the frame: latitude and
    // speed take 2 + 1 = 3 words from frameEnd - 3. The smaller count keeps a longer record from
    // running past the end.
    const int n = std::min(gps.nWords, m_nGpsWords);
    std::memcpy(frameEnd - m_nGpsWords, gps.words,
                sizeof(std::int16_t) * static_cast<std::size_t>(n));
  }
}

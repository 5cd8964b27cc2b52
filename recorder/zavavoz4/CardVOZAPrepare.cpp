// The ZAVaVoz 4 card's channel preparation: the checks of the channel table against the
// configured modules, the acquisition tables, the plug-in's channel records, the bus-signal
// descriptors, the output playback block, and the publication to the link; the sensor
// conversion it calls (range choice, gain and offset, calibration dates).
//
// The frame layout (docs/zavavoz4.md): the plug-in delivers the words of its amplifier
// records (kind 1) first and contiguous; the card appends the CAN words, the FlexRay words
// and the GPS words itself. Acquisition channels, plug-in records, data-file channels and
// link channels all follow that order.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "CardStrings.h"
#include "CardVOZA.h"
#include "DataFile.h"
#include "KXDLL.h"
#include "MessageBus.h"
#include "NotifyCode.h"
#include "RecorderGlobals.h"
#include "TextUtil.h"
#include "VozaLists.h"

namespace {

// Every table text is read through this short name. The code relies on an unreadable or empty
// entry giving some number here and tests for 0 or for equal ends where a zero would divide.
double Number(const std::string& text) { return ParseNumberWithPrefix(text); }

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// "a" or "a+b".
bool ReadStartBit(const std::string& text, int& out) {
  // Without a plus sign substr takes the whole text and b stays 0. "16+4" gives 20, the same start
  // bit as "20".
  const std::size_t plus = text.find('+');
  long long a = 0, b = 0;
  if (!ReadWholeNumber(text.substr(0, plus), a, false)) return false;
  if (plus != std::string::npos && !ReadWholeNumber(text.substr(plus + 1), b, false)) return false;
  // The parts are summed as 64-bit numbers and held to the int range before the cast, so a large
  // entry is refused instead of turning negative.
  if (a < 0 || b < 0 || a + b > 0x7FFFFFFF) return false;
  out = static_cast<int>(a + b);
  return true;
}

// PrepareBusSignal takes formats 0 and 2 as unsigned, 1 and 3 as signed, so 2 and 3 are the
// counterparts of 0 and 1 in the other byte order. A wrong group here makes SignalFitsBytes count
// in the wrong direction.
bool IsMotorolaFormat(int format) {
  return format == 2 || format == 3 || format == 12 || format == 13;
}

// Every bit of the signal lies in its data bytes (Motorola signals run from the start byte
// towards byte 0).
bool SignalFitsBytes(int startBit, int length, int format, int dataBytes) {
  // The signal touches "bytes" bytes, partly used ones included. Start bit 12 with 10 bits begins
  // in byte 1 at bit 4 and touches (4 + 10 + 7) / 8 = 2 bytes: bytes 1 and 2 in the forward
  // direction, which needs at least 3 data bytes, or bytes 1 and 0 for Motorola.
  const int b = startBit / 8;
  const int bytes = (startBit % 8 + length + 7) / 8;
  if (IsMotorolaFormat(format)) return b < dataBytes && b - (bytes - 1) >= 0;
  return b + bytes <= dataBytes;
}

// Divider of a "1:n" text; what does not read, or is below 1, counts as 1.
int DividerOf(const std::string& clkDiv) {
  // "1:10" gives 10. The result is at least 1, so callers can multiply an interval by it or divide
  // a frame count by it without a test of their own.
  const std::size_t colon = clkDiv.find(':');
  if (colon == std::string::npos) return 1;
  long long n = 0;
  if (!ReadWholeNumber(clkDiv.substr(colon + 1), n, false) || n < 1 || n > 0x7FFFFFFF) return 1;
  return static_cast<int>(n);
}

// MIC6 belongs to this group although its range texts come from a list of its own (RangesOfType).
bool IsDicGroup(int type) {
  return type == VOZA_DIC6B || type == VOZA_DIC6L || type == VOZA_DIC24 || type == VOZA_DEBU ||
         type == VOZA_DIC24PLUS || type == VOZA_MIC6;
}

// These types go through the first pass of PrepareChannels. A type added here also needs a list in
// RangesOfType: without one PeakOfRange fails and an analog channel is refused for an unknown
// range.
bool IsAmplifier(int type) {
  return IsDicGroup(type) || type == VOZA_GIM282 || type == VOZA_CHG6 || type == VOZA_SGU9 ||
         type == VOZA_ANH100 || type == VOZA_ANH101;
}

// ANH channels take one word even in 32-bit mode and reach full scale at 127.5 counts, so word
// count, kind, gain and published range each ask this first.
bool IsAnh(int type) { return type == VOZA_ANH100 || type == VOZA_ANH101; }

// The range list of an amplifier type (nullptr for the others).
const vozalists::RangeList* RangesOfType(int type) {
  using namespace vozalists;
  // The nullptr for the other types is part of the contract: ComputeSensorRange leaves bus, output
  // and GPS rows alone because of it.
  switch (type) {
    case VOZA_DIC6B:
    case VOZA_DIC6L:
    case VOZA_DIC24:
    case VOZA_DEBU:
    case VOZA_DIC24PLUS: return &DicRanges();
    case VOZA_MIC6: return &Mic6Ranges();
    case VOZA_GIM282: return &Gim282Ranges();
    case VOZA_CHG6: return &Chg6Ranges();
    case VOZA_SGU9: return &Sgu9Ranges();
    case VOZA_ANH100:
    case VOZA_ANH101: return &AnhRanges();
    default: return nullptr;
  }
}

// The ranges the sensor conversion chooses from: the lines of the range list up to the
// largest the type's sensor ranges name (the MIC6 chooses among the DIC ranges).
int SensorRangeCount(int type) {
  // ComputeSensorRange uses this count as the limit of an index into the type's own list, so the
  // MIC6 list must hold at least as many peaks as the DIC list.
  if (type == VOZA_MIC6) return static_cast<int>(vozalists::DicRanges().peaks.size());
  const vozalists::RangeList* list = RangesOfType(type);
  return list ? static_cast<int>(list->peaks.size()) : 0;
}

// The peak of a range text in a type's list; false when the text is not in it.
bool PeakOfRange(int type, const std::string& text, double& peak) {
  const vozalists::RangeList* list = RangesOfType(type);
  if (!list) return false;
  // The text is matched to a line and the line number picks the peak, so both lists must keep the
  // same order. A line beyond the peaks counts as unknown.
  const int line = CCard::FindTextLine(list->items, text);
  if (line < 0 || line >= static_cast<int>(list->peaks.size())) return false;
  peak = list->peaks[static_cast<std::size_t>(line)];
  return true;
}

// The values of the GPS module in its channel order: plug-in kind 8 + k, words, gain.
struct GpsValue {
  // Words the value takes in the frame. PrepareGpsValue adds them to the bus words and the GPS
  // words alike, and AddBusValuesToFrame finds the GPS block from their sum.
  int words;
  double gain;
  double low, high;  // the link's range when the row names none
};
// The index is the channel's place in the GPS module, so the order must not change. The first two
// entries are the two-word positions; PrepareGpsValue takes their gain from nGPSScale and not from
// this table.
const GpsValue kGpsValues[8] = {
    {2, 1.0, -90.0, 90.0}, {2, 1.0, -180.0, 180.0}, {1, 0.1, 0.0, 10000.0}, {1, 0.1, 0.0, 100.0},
    {1, 0.1, 0.0, 360.0},  {1, 1.0, 0.0, 32.0},     {1, 1.0, 0.0, 8.0},     {1, 0.1, 0.0, 50.0}};

}  // namespace

// ---- Error and warning lists ---------------------------------------------------------------

void CCardVOZA::AddError(const std::string& text, int channel, int acqIndex) {
  // The text begins with the row and the acquisition index, as in "12,3,Error:...". One entry in
  // this list is enough to make PrepareChannels refuse the preparation.
  m_ErrorList.push_back(FormatC("%d,%d,Error:", channel, acqIndex) + text);
  // Marks the row in the table; Start clears the marks once the measurement begins.
  if (channel >= 0 && channel < kMaxChannels) m_bChanged[channel] = true;
}

// A warning is only listed: it marks no row and does not stop the preparation.
void CCardVOZA::AddWarning(const std::string& text, int channel, int acqIndex) {
  m_WarningList.push_back(FormatC("%d,%d,Warning:", channel, acqIndex) + text);
}

// ---- Sensor conversion ---------------------------------------------------------------------

void CCardVOZA::ComputeSensorRange(int c, int acqIndex) {
  // From the wanted range of a row this picks the amplifier range and writes back its text, the
  // range it really covers, and the gain and offset from counts to physical values.
  // PrepareAmplifierChannel takes the last two. A negative acqIndex computes the same without the
  // warning about a range that is too big.
  if (c < 0 || c >= kMaxChannels || c >= GetConfiguredChannelCount()) return;
  const int mi = m_ChannelModule[c];
  if (mi < 0 || mi >= GetModuleCount()) return;
  const int type = m_Modules[static_cast<std::size_t>(mi)].GetType();
  const vozalists::RangeList* list = RangesOfType(type);
  if (!list) return;  // bus, output and GPS modules
  CChanDef& d = m_ChanDefs[c];
  // On amplifier rows these two fields hold the range the user wants to see, not anything of a CAN
  // signal.
  const double wFrom = Number(d.strCANVon), wTo = Number(d.strCANBis);
  // Counts at full scale, by which the gains below are divided: 2^31 in 32-bit mode, 2^15
  // otherwise.
  const double full = b32Bit ? 2147483648.0 : 32768.0;
  const int ranges = SensorRangeCount(type);
  // Picks the first range whose peak is not below the wanted one, or the last range when none is
  // large enough. With peaks 1, 3 and 10, a wanted 2 gives index 1 and a wanted 20 gives index 2.
  // This needs the peaks in ascending order.
  auto choose = [&](double peak) {
    int r = 0;
    while (r < ranges - 1 && list->peaks[static_cast<std::size_t>(r)] < peak) ++r;
    return r;
  };

  // The bridge amplifier is scaled by the sensor's nominal value, sensitivity and supply, not by
  // two points of a line, and has no offset.
  if (type == VOZA_SGU9) {
    double peak = wTo;
    if (std::fabs(wFrom) > peak) peak = std::fabs(wFrom);
    const double n = Number(d.strVOZANennwert), s = Number(d.strVOZASens);
    double e = Number(d.strVOZASupply);
    // An active sensor does not depend on the supply, so the factor becomes 1. The same value
    // keeps a zero supply out of the division; PrepareAmplifierChannel reports the passive sensor
    // without supply itself.
    if (e == 0.0 || StartsWith(d.strVOZAActiv, "Act")) e = 1.0;
    // Without a nominal value or a sensitivity there is no scale: gain and offset become 0, and
    // the range texts of the row stay as they were.
    if (n == 0.0 || s == 0.0) {
      m_SensorGain[c] = m_SensorOffset[c] = 0.0;
      return;
    }
    // Physical units per unit of sensor output. Nominal 100, sensitivity 2 and supply 5 give k =
    // 100 / (5 * 2) = 10; a wanted peak of 50 then asks for a range of 50 / 10 * 0.001 = 0.005.
    const double k = std::fabs(n) / (e * std::fabs(s));
    const int r = choose(peak / k * 0.001);
    const double range = list->peaks[static_cast<std::size_t>(r)];
    // Continues the example: with a chosen range of 0.01 the full scale covers 10 * 0.01 * 1000 =
    // 100 units, so in 16-bit mode one count is 100 / 32768.
    double gain = k * range * 1000.0 / full;
    // Nominal value and sensitivity of opposite sign turn the signal over. The low text below then
    // lies above the high one, which IsWantedRangeInside allows for by swapping them.
    if (s * n < 0.0) gain = -gain;
    m_SensorGain[c] = gain;
    m_SensorOffset[c] = 0.0;
    d.strVOZABereich = GetTextLine(list->items, r);
    d.strRangeLow = FormatC("%g", -gain * full);
    d.strRangeHigh = FormatC("%g", gain * full);
    return;
  }

  double v1 = Number(d.strVonUe), v2 = Number(d.strBisUe);
  double p1 = Number(d.strVon), p2 = Number(d.strBis);
  // Two equal ends define no line. The points 0/0 and 1/1 take their place, so the electrical
  // value is shown unscaled and nothing is divided by zero.
  if (v2 - v1 == 0.0 || p2 - p1 == 0.0) {
    v1 = p1 = 0.0;
    v2 = p2 = 1.0;
  }
  // The line from physical to electrical values, since the range is chosen on the electrical side.
  // With 0..10 for 0..100, a is 0.1 and b is 0, and a wanted -50..80 becomes -5..8.
  const double a = (v2 - v1) / (p2 - p1);
  const double b = v1 - a * p1;
  const double e1 = a * wFrom + b, e2 = a * wTo + b;
  const double peak = std::fabs(e1) > e2 ? std::fabs(e1) : e2;
  const int r = choose(peak);
  const double range = list->peaks[static_cast<std::size_t>(r)];
  // Only the preparation passes an index and gets the warning. The largest range is used all the
  // same, so the signal can exceed what the channel covers.
  if (acqIndex >= 0 && type != VOZA_CHG6 &&
      peak > list->peaks[static_cast<std::size_t>(ranges - 1)])
    AddWarning(CardText("Bereich zu gross", "Range to big."), c, acqIndex);
  const double g = (p2 - p1) / (v2 - v1);
  // The opposite direction, counts to physical. For 4..20 as 0..100, g is 100 / 16 = 6.25 and the
  // offset 0 - 6.25 * 4 = -25, the physical value at zero input.
  m_SensorGain[c] = g * range / full;
  m_SensorOffset[c] = p1 - g * v1;
  d.strVOZABereich = GetTextLine(list->items, r);
  const double lo = m_SensorOffset[c] - g * range, hi = m_SensorOffset[c] + g * range;
  // A falling line has a negative g, so the two ends are ordered before they are written.
  d.strRangeLow = FormatC("%g", std::min(lo, hi));
  d.strRangeHigh = FormatC("%g", std::max(lo, hi));
}

// Runs before the passes of PrepareChannels, when no row has an acquisition index yet, so it
// numbers the enabled rows itself in table order. Outside sensor mode it returns at once and
// leaves the expiry flags unchanged.
void CCardVOZA::CheckSensorCalDates() {
  if (!m_bSensorMode) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Year, month and day packed as decimal places, so that comparing two numbers compares two
  // dates.
  const long today = (local.tm_year + 1900) * 10000L + (local.tm_mon + 1) * 100L + local.tm_mday;
  int on = 0;
  const int channels = std::min(GetChannelCount(), static_cast<int>(kMaxChannels));
  for (int c = 0; c < channels; ++c) {
    m_bCalExpired[c] = false;
    const CChanDef& d = m_ChanDefs[c];
    if (!d.bEin) continue;
    if (!d.strCalDate.empty()) {
      // Day, month and year, each one character after the previous; a part the text does
      // not hold reads as 0.
      const std::string& t = d.strCalDate;
      long parts[3] = {};
      std::size_t pos = 0;
      // The character after each number is skipped whatever it is, so any single separator works.
      // The limit on v stops a long run of digits before it can overflow.
      for (long& part : parts) {
        long v = 0;
        while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9' && v < 100000)
          v = v * 10 + (t[pos++] - '0');
        part = v;
        ++pos;
      }
      // A sensor is still valid on the date itself. A text without a year reads as year 0 and
      // therefore counts as expired.
      if (parts[2] * 10000L + parts[1] * 100L + parts[0] < today) {
        m_bCalExpired[c] = true;
        AddWarning(CardText("Kalibrierdatum des Sensors \xFC"
                            "berschritten.",
                            "Out of sensor cal. date."),
                   c, on);
      }
    }
    ++on;
  }
}

// Compares with the texts ComputeSensorRange wrote, so it must follow that call to speak for the
// current entries. Both ends count as inside.
bool CCardVOZA::IsWantedRangeInside(int c) const {
  if (c < 0 || c >= kMaxChannels) return false;
  const CChanDef& d = m_ChanDefs[c];
  double lo = Number(d.strRangeLow), hi = Number(d.strRangeHigh);
  if (lo > hi) std::swap(lo, hi);
  const double wFrom = Number(d.strCANVon), wTo = Number(d.strCANBis);
  return lo <= wFrom && wFrom <= hi && lo <= wTo && wTo <= hi;
}

// ---- Output playback -----------------------------------------------------------------------

int CCardVOZA::PrepareOutputChannels(int first, bool takeRanges) {
  // Fills the output block for the mode already set in it. Mode 1 returns the number of channels
  // played, or -1 when the file does not open, -2 when it has no samples and -3 when its interval
  // differs. The other modes return 0, and their result is nChannels.
  VozaOutputBlock& b = m_OutputBlock;
  if (b.nMode == 1) {
    CDataFile file;
    // The name is used as a C string next, so the last byte is forced to be its end.
    b.szFile[sizeof b.szFile - 1] = '\0';
    if (!file.Open(b.szFile, CDataFile::kReadFlags)) return -1;
    const int count = std::max(0, file.GetChannelCount());
    // The block has room for eight outputs, the module six: more file channels are not
    // played.
    b.nChannels = std::min(count, static_cast<int>(kOutputChannels));
    // The output rows take their names and units from the file in any case, their scaling only on
    // request. PrepareChannels does not ask for it, so the scaling in the table stays in force.
    for (int i = 0; i < b.nChannels && first + i < kMaxChannels; ++i) {
      CChanDef& d = m_ChanDefs[first + i];
      d.strMnr = file.GetChannelMnr(i);
      d.strName = file.GetChannelName(i);
      d.strUnit = file.GetChannelUnit(i);
      if (takeRanges) {
        // These are the keys WriteHeader writes, so a file recorded by this card brings its
        // scaling along.
        d.strVonUe = file.GetHeaderValue("$von Ue1:", i);
        d.strBisUe = file.GetHeaderValue("$bis Ue2:", i);
        d.strVon = file.GetHeaderValue("$von Phys.:", i);
        d.strBis = file.GetHeaderValue("$bis Phys.:", i);
      }
    }
    // Length and interval of the first file channel stand for the whole file; FeedOutputBuffer
    // fills up a shorter channel with zeros.
    b.nSamples = count > 0 ? file.GetFrameCount(0) : 0;
    b.dInterval = count > 0 ? file.GetSampleInterval(0) : 0.0;
    file.Close();
    // The comparison is exact and uses the interval as asked, because PrepareChannels stores the
    // rounded one only later. A file without channels has interval 0 and ends here too.
    if (b.dInterval != m_dSampleInterval) return -3;
    if (b.nSamples == 0) return -2;
    return b.nChannels;
  }
  // In these modes each output names its source: the name in the output row is looked up among the
  // configured channels, and the source's module and place go into the block.
  if (b.nMode == 2 || b.nMode == 3) {
    b.nChannels = 0;
    // An output no channel is found for plays nothing (not what a former preparation or
    // module 0's first channel would give).
    for (VozaOutputChannel& e : b.channel) e.nScanIndex = e.nPosition = -1;
    for (int k = 0; k < kOutputChannels && first + k < kMaxChannels; ++k) {
      std::string mnr = m_ChanDefs[first + k].strMnr;
      // Leading blanks are dropped; a name of blanks only becomes empty, since find_first_not_of
      // then returns npos.
      mnr.erase(0, mnr.find_first_not_of(" \t"));
      // The first output without a name ends the routing, and the outputs behind it keep their -1.
      if (mnr.empty()) break;
      const int channels = GetConfiguredChannelCount();
      for (int j = 0; j < channels; ++j) {
        // The first channel with this name wins when several share it.
        if (m_ChanDefs[j].strMnr != mnr) continue;
        const CVOZAModul& m = m_Modules[static_cast<std::size_t>(m_ChannelModule[j])];
        // An output is no source (an output found itself by its own number).
        if (m.GetType() == VOZA_OUT6) continue;
        b.channel[k].nScanIndex = m.m_nScanIndex;
        b.channel[k].nPosition = j - m.m_nFirstChannel;
        // Counts the outputs that found a source. It is no upper index: an output with an unknown
        // name stays at -1 while later ones are still routed.
        ++b.nChannels;
        break;
      }
    }
  }
  return 0;
}

// ---- The preparation -----------------------------------------------------------------------

int CCardVOZA::AcqPositionOfRow(int row) const {
  // For an "Analog+RPM" row, which has two acquisition channels, this is the analog one. A row
  // that is off gives -1 even if an earlier preparation gave it a place.
  if (row < 0 || row >= kMaxChannels || !m_ChanDefs[row].bEin) return -1;
  return m_RowAcq[row];
}

// The Add and Prepare methods only append and count up, so every table and counter they touch must
// start from here. Skipping one would carry channels of the last preparation into the new frame.
void CCardVOZA::ResetPreparation() {
  g_Acq.ResetDescription();
  g_Acq.bBusFlag = false;
  g_Acq.nVideoThreshold7 = AcqTables::kDefaultVideoThreshold7;
  g_Acq.nVideoThreshold3 = AcqTables::kDefaultVideoThreshold3;
  m_nHeaderChannels = 0;
  m_nPluginRecords = 0;
  m_nPluginWords = 0;
  m_bFileToAcqMap = false;
  m_b32BitHeader = b32Bit;
  m_CanSignals.clear();
  m_FlexRaySignals.clear();
  m_nCanWords = m_nFlexRayWords = m_nGpsWords = 0;
  m_Gps.ClearChannelSelection();
  m_bBusPresent = false;
  m_bPlayRecordings = m_bPlayNewest = false;
  m_bTablesFull = false;
  // -1 means "not in the frame"; AddAcqChannel depends on it to recognise the first channel of a
  // row.
  std::fill(std::begin(m_RowAcq), std::end(m_RowAcq), -1);
  std::fill(std::begin(m_RowWord), std::end(m_RowWord), -1);
  std::fill(std::begin(m_CanWordPos), std::end(m_CanWordPos), 0);
  std::fill(std::begin(m_FlexRayWordPos), std::end(m_FlexRayWordPos), 0);
}

// The one place where the frame grows: it appends an acquisition channel of the given width, its
// header entry and, on request, a plug-in record. It returns the new index, or -1 when the tables
// are full.
int CCardVOZA::AddAcqChannel(int row, int pluginKind, int words, bool pluginRecord) {
  const int e = g_Acq.nAcqChannels;
  // Tested before anything is changed, so a refused channel leaves no half entry. The flag then
  // ends the passes, since later channels would only repeat the error.
  if (e >= kMaxAcqChannels || g_Acq.nWordsPerFrame + words > kMaxWordsPerFrame) {
    AddError(FormatC("Mehr als %d Worte im Abtastrahmen. / More than %d words in a frame.",
                     kMaxWordsPerFrame, kMaxWordsPerFrame),
             row, e);
    m_bTablesFull = true;
    return -1;
  }
  g_Acq.Chan[e] = AcqChannel{};
  // Only the first channel of a row is noted. The counter half of an "Analog+RPM" row comes second
  // and must not replace the analog one.
  if (m_RowAcq[row] < 0) {
    m_RowAcq[row] = e;
    // The word index is the frame length before this channel's words are added, so this must stay
    // above the increment.
    m_RowWord[row] = g_Acq.nWordsPerFrame;
  }
  g_Acq.nWordsPerFrame += words;
  ++g_Acq.nAcqChannels;
  // Grows together with the acquisition channels, so one index serves both tables. WriteHeader
  // recognises a counter half by finding the same row twice in succession.
  m_HeaderChannels[m_nHeaderChannels++] = row;
  if (pluginRecord) {
    ChanInfo& r = m_ChanInfo[m_nPluginRecords++];
    r = ChanInfo{};
    r.nSourceRow = row;
    r.nKind = pluginKind;
  }
  return e;
}

// n is the running index the messages carry; it advances by one for each channel added, so by two
// for "Analog+RPM". On false an error is in the list.
bool CCardVOZA::PrepareAmplifierChannel(int c, int& n, double interval) {
  const CVOZAModul& m = m_Modules[static_cast<std::size_t>(m_ChannelModule[c])];
  const int type = m.GetType();
  CChanDef& d = m_ChanDefs[c];
  d.nKind = 3;
  if (c >= kAmplifierRecords) {
    AddError(CardText("Der Kanal hat keinen Verst\xE4rkerdatensatz (ab 1024).",
                      "The channel has no amplifier record (1024 and above)."),
             c, n);
    return false;
  }
  // The bridge amplifier knows no other coupling; the forced text also reaches the file header.
  // CheckCouplingAndFilter leaves this type out.
  if (type == VOZA_SGU9) d.strVOZACoupling = "DC";
  const bool video = c == m_nVideoClockChannel && !IsAnh(type);
  const bool rpm = d.strVOZAInputMode == "RPM";
  const bool analogRpm = type == VOZA_GIM282 && d.strVOZAInputMode == "Analog+RPM";
  const bool digital = d.strVOZAInputMode == "Digital";
  const int words = b32Bit ? 2 : 1;

  double gain = 0.0, offset = 0.0;
  // Counter, digital and video clock channels have no analog scale, so an unknown range text does
  // not refuse them.
  if (!rpm && !digital && !video) {
    if (m_bSensorMode) {
      // The error is listed and the work goes on, so that further errors of the table are found in
      // the same run.
      if (type == VOZA_SGU9 && Number(d.strVOZASupply) == 0.0 && !StartsWith(d.strVOZAActiv, "Act"))
        AddError(CardText("Passiver Sensor ben\xF6tigt Br\xFC"
                          "ckenspannung > 0V ",
                          "Passive sensor needs Bridge power > 0V"),
                 c, n);
      ComputeSensorRange(c, n);
      gain = m_SensorGain[c];
      offset = m_SensorOffset[c];
    } else {
      double peak = 0.0;
      if (!PeakOfRange(type, d.strVOZABereich, peak)) {
        AddError(FillText(CardText("Der Bereich \"%s\" ist unbekannt.",
                                   "The range \"%s\" is not known."),
                          {d.strVOZABereich}),
                 c, n);
        return false;
      }
      // Physical value per count. A peak of 10 gives 10 / 127.5 on an ANH channel and 10 / 32767
      // on a 16-bit one.
      gain = IsAnh(type) ? peak / 127.5 : peak / (b32Bit ? 2147483647.0 : 32767.0);
    }
  }
  // Called only after the range is settled, so a channel refused for its range takes no words in
  // the frame.
  const int e = AddAcqChannel(c, QZ_VOZA_KIND_AMPLIFIER, IsAnh(type) ? 1 : words, true);
  if (e < 0) return false;
  ++n;
  AcqChannel& a = g_Acq.Chan[e];
  a.Divider = DividerOf(d.strClkDiv);
  const int accuracy = std::max(1, static_cast<int>(d.nVOZAZAccuray));
  // Shared by pure counter channels and the counter half of "Analog+RPM". GetPublishedRange knows
  // a counter by just these two codings: kind 1 in 32-bit mode, kind 0 with sub-kind 1 otherwise.
  auto setRpm = [&](AcqChannel& r) {
    r.Kind = b32Bit ? 1 : 0;
    r.SubKind = b32Bit ? 0 : 1;
    int teeth = AtoiC(d.strZaehne);
    if (teeth <= 0) teeth = 1;
    // Holds only for the interval the card runs at, which is why the rounded one is passed in. In
    // 16-bit mode accuracy 1, 60 teeth and 0.0001 s give 960 / (0.0001 * 60) = 160000. A tooth
    // count of 0 or less was set to 1 to keep the division valid.
    r.Gain = (b32Bit ? 1920.0 : 960.0) * accuracy / (interval * teeth);
    r.Offset = 0.0;
    r.PeriodAverage = accuracy;
  };
  if (video) {
    a.Kind = b32Bit ? 3 : 7;
    a.Gain = 1.0;
    if (type == VOZA_SGU9) {
      // The thresholds belong to the whole acquisition, not to the channel. Both are set whatever
      // the sample width, replacing the defaults of ResetPreparation.
      g_Acq.nVideoThreshold7 = 10000;
      g_Acq.nVideoThreshold3 = 715827882;
    } else {
      g_Acq.nVideoThreshold7 = -1638;
      g_Acq.nVideoThreshold3 = -107374182;
    }
  } else if (rpm) {
    setRpm(a);
  } else if (digital) {
    a.Kind = b32Bit ? 3 : 0;
    // Sub-kind 2 makes GetPublishedRange show the full unsigned range instead of a scaled one.
    a.SubKind = 2;
    a.Gain = 1.0;
  } else {
    // An ANH channel keeps kind 0 in 32-bit mode too, because it has a single word.
    a.Kind = IsAnh(type) ? 0 : (b32Bit ? 3 : 0);
    a.Gain = gain;
    a.Offset = offset;
  }
  if (analogRpm) {
    // The counter words follow the analog words of the same record: a channel of their own
    // in the file and the link, of the same row.
    const int r = AddAcqChannel(c, 0, words, false);
    if (r < 0) return false;
    ++n;
    setRpm(g_Acq.Chan[r]);
    // Copied from the analog half, so that both channels of the row are thinned alike.
    g_Acq.Chan[r].Divider = a.Divider;
  }
  return true;
}

// Checks the whole row before it calls AddAcqChannel, so a faulty signal takes neither frame words
// nor a record. Ports from 4 on are FlexRay, the lower ones CAN.
bool CCardVOZA::PrepareBusSignal(int c, int port, int& n) {
  CChanDef& d = m_ChanDefs[c];
  const bool flexRay = port >= 4;
  d.nKind = 2;
  auto fail = [&](const std::string& text) {
    AddError(text, c, n);
    return false;
  };
  long long id = 0;
  if (!ReadWholeNumber(d.strCANId, id, true) || id < 0)
    return fail(FillText(
        CardText("Die Kennung \"%s\" ist keine Zahl.", "The identifier \"%s\" is no number."),
        {d.strCANId}));
  int start = 0;
  if (!ReadStartBit(d.strCANStartBit, start))
    return fail(FillText(
        CardText("Das Startbit \"%s\" ist keine Zahl.", "The start bit \"%s\" is no number."),
        {d.strCANStartBit}));
  long long length = 0;
  if (!ReadWholeNumber(d.strCANWortLaenge, length, false) || length < 1 || length > 32)
    return fail(FillText(CardText("Die L\xE4nge \"%s\" liegt nicht zwischen 1 und 32 Bit.",
                                  "The length \"%s\" is not between 1 and 32 bits."),
                         {d.strCANWortLaenge}));
  // An empty field means 8 data bytes; a filled one must read and lie in range.
  long long bytes = 8;
  if (!d.strCANDatenBytes.empty() &&
      (!ReadWholeNumber(d.strCANDatenBytes, bytes, false) || bytes < 1 || bytes > kMaxBusDataBytes))
    return fail(FillText(
        CardText("Die Datenbytes \"%s\" sind ung\xFCltig.", "The data bytes \"%s\" are not valid."),
        {d.strCANDatenBytes}));
  const int format = d.GetCANFormatCode();
  if (!SignalFitsBytes(start, static_cast<int>(length), format, static_cast<int>(bytes)))
    return fail(FillText(CardText("Startbit und L\xE4nge (%s) liegen nicht in den Datenbytes.",
                                  "Start bit and length (%s) do not lie in the data bytes."),
                         {d.strCANStartBit + "/" + d.strCANWortLaenge}));
  long long base = 0, rep = 1;
  // Unlike the checks above, a cycle entry that does not read is no error: it falls back to base
  // cycle 0 and repetition 1.
  if (flexRay) {
    if (!ReadWholeNumber(d.strBaseCycle, base, false) || base < 0 || base > 63) base = 0;
    if (!ReadWholeNumber(d.strCycleRep, rep, false) || rep < 1) rep = 1;
  }
  // A real value takes two words whatever length the row gives, and only on CAN.
  const bool real32 = !flexRay && format == 10;
  const bool wide = length > 16 || real32;
  // References to the counters and lists of the chosen family, so the code below serves CAN and
  // FlexRay alike and still numbers each family from 0.
  int& busWords = flexRay ? m_nFlexRayWords : m_nCanWords;
  std::vector<VozaBusSignal>& signals = flexRay ? m_FlexRaySignals : m_CanSignals;
  if (busWords + (wide ? 2 : 1) > kMaxBusWords)
    return fail(FormatC(flexRay ? "Mehr als %d FlexRay-Worte. / More than %d FlexRay words."
                                : "Mehr als %d CAN-Worte. / More than %d CAN words.",
                        kMaxBusWords, kMaxBusWords));
  if (static_cast<int>(signals.size()) >= kMaxBusSignals)
    return fail(
        FormatC("Mehr als %d Signale. / More than %d signals.", kMaxBusSignals, kMaxBusSignals));

  const int e = AddAcqChannel(c, QZ_VOZA_KIND_BUS, wide ? 2 : 1, true);
  if (e < 0) return false;
  ++n;
  // AddAcqChannel has just appended this record, so it is the last one. Another call in between
  // would make the index point elsewhere.
  ChanInfo& r = m_ChanInfo[m_nPluginRecords - 1];
  r.nCANId = static_cast<std::int32_t>(id);
  r.nCANStartBit = start;
  r.nCANWordLength = static_cast<std::int32_t>(length);
  r.nCANFormat = format;
  r.nCANDataBytes = static_cast<std::int32_t>(bytes);
  r.nCAN11Bit = AtoiC(d.strCAN11Bit);
  r.nExtra[0] = static_cast<std::int32_t>(base);
  r.nExtra[1] = static_cast<std::int32_t>(rep);

  AcqChannel& a = g_Acq.Chan[e];
  // Kind 8 marks the real value, which WriteHeader stores as type "real"; 3 is a two-word integer
  // and 0 a one-word one.
  a.Kind = real32 ? 8 : (wide ? 3 : 0);
  a.Unsigned = format == 0 || format == 2;
  a.Gain = Number(d.strCANFaktor);
  a.Offset = Number(d.strCANOffset);
  // All bus signals share this one divider; the row's own divider text is not read for them.
  a.Divider = Teiler > 0 ? Teiler : 1;

  VozaBusSignal s;
  s.id = static_cast<std::int32_t>(id);
  s.baseCycle = static_cast<std::int32_t>(base);
  s.cycleRep = static_cast<std::int32_t>(rep);
  // Start bit 20 is split into byte 2 and bit 4. LoadBusSignals joins them again as 2 * 8 + 4.
  s.bitOffset = start % 8;
  // 32 bits need a case of their own, because shifting a 32-bit value by 32 is undefined in C++. A
  // length of 12 gives 0xFFF.
  s.mask = length >= 32 ? 0xFFFFFFFFu : (1u << length) - 1u;
  // The bits above the signal, set only for a signed format: 0xFFFFF000 for 12 bits. A signal of
  // 32 bits has none left to extend.
  s.signMask = (format == 1 || format == 3) && length < 32 ? ~s.mask : 0u;
  s.firstByte = start / 8;
  s.format = format;
  s.wide = wide;
  s.dataBytes = static_cast<std::int32_t>(bytes);
  s.port = port;
  s.channel = e;
  // The word's place in the frame: the bus words follow the plug-in's.
  std::int32_t* positions = flexRay ? m_FlexRayWordPos : m_CanWordPos;
  // Index of the signal's first word within its family. LoadBusSignals looks up the frame position
  // with it, so it must be taken before busWords advances.
  s.ring = busWords;
  // AddAcqChannel has already lengthened the frame, hence the subtraction. A wide signal that took
  // the frame from 10 to 12 words gets positions 10 and 11.
  for (int w = 0; w < (wide ? 2 : 1); ++w)
    positions[busWords++] = g_Acq.nWordsPerFrame - (wide ? 2 : 1) + w;
  signals.push_back(s);
  // Counts the words the card appends itself. AddBusValuesToFrame subtracts them from the frame
  // length to get the plug-in's share and from it the start of the frame.
  g_Acq.nBusWords += wide ? 2 : 1;
  m_bBusPresent = true;
  return true;
}

bool CCardVOZA::PrepareGpsValue(int c, int k, int& n) {
  // A place beyond the GPS values is passed over: false, but no entry in the error list.
  if (k < 0 || k >= kGpsChannels) return false;
  const GpsValue& v = kGpsValues[k];
  const int e = AddAcqChannel(c, QZ_VOZA_KIND_GPS_FIRST + k, v.words, true);
  if (e < 0) return false;
  ++n;
  m_ChanDefs[c].nKind = 5;
  AcqChannel& a = g_Acq.Chan[e];
  a.Kind = k <= 1 ? 3 : 0;
  // With scale 1 the first two values are shown in degrees, so a stored 300000000 becomes 50. With
  // another scale the stored number is shown as it is.
  a.Gain = k <= 1 ? (m_Gps.nGPSScale == 1 ? 1.0 / 6000000.0 : 1.0) : v.gain;
  a.Divider = DividerOf(m_ChanDefs[c].strClkDiv);
  m_Gps.bEnable[k] = true;
  g_Acq.nBusWords += v.words;
  // AddBusValuesToFrame copies the GPS words to the very end of the frame, so the GPS pass has to
  // remain the last one.
  m_nGpsWords += v.words;
  return true;
}

int CCardVOZA::PortOfChannel(const CVOZAModul& m, int c) const {
  // Adds up the channel counts of the ports until the place falls below the sum. With 8 channels
  // on each port, place 9 passes the first end at 8 and lands on port 1. A place beyond all groups
  // goes to the last port.
  const int place = c - m.m_nFirstChannel;
  int port = 0, end = m.GetGroupCount(0);
  while (port < m.GetPortCount() - 1 && place >= end) end += m.GetGroupCount(++port);
  return port;
}

std::string CCardVOZA::PlayFileNotOpenText() {
  return CardText(
      "Datei f\xFCr zum Abspielen \xFC"
      "ber das OUT6 Modul l\xE4\xDFt sich nicht \xF6"
      "ffnen. \n Bitte \xFC"
      "berpr\xFC"
      "fen sie den Dateinamen.",
      "The file to be played through the OUT6 module cannot be opened.\nPlease check the "
      "file name.");
}

bool CCardVOZA::PrepareChannels(int& count, std::string& message, bool start) {
  // The acquisition thread reads the tables while it measures.
  if (IsRunning()) return false;
  // An open cell edit is ended before the rows are read below.
  EndCellEdit(true);
  m_ErrorList.clear();
  m_WarningList.clear();
  // Must follow the clearing of the lists, since it adds warnings of its own.
  CheckSensorCalDates();
  ResetPreparation();

  // The interval the rates are computed with: the rounding below (to a multiple of 10 Hz)
  // is applied first, so that counter gains hold for the interval the recorder runs at.
  const double asked = m_dSampleInterval;
  const bool intervalValid = asked > 0.0 && std::isfinite(asked) && asked <= 0.002;
  // An asked 0.00003 s is 33333.3 Hz; plus 5, divided by 10 and cut off, that is 3333, so the
  // recorder runs at 33330 Hz. The upper limit of 0.002 s keeps the rounded rate at 500 Hz or
  // more, so it cannot become 0.
  const double interval =
      intervalValid ? 1.0 / (10.0 * std::floor((1.0 / asked + 5.0) / 10.0)) : asked;
  // No interval at all is told once below, not as a rate too high for every module.
  const bool intervalGiven = asked > 0.0 && std::isfinite(asked);

  const int channels = GetConfiguredChannelCount();
  int n = 0;
  // Four passes in the frame's order: amplifier channels, CAN, FlexRay, GPS.
  for (int pass = 0; pass < 4 && !m_bTablesFull; ++pass) {
    // Each pass walks the whole table and takes only its own kind, so within a kind the table
    // order is kept while the kinds follow the frame's order.
    for (int c = 0; c < channels; ++c) {
      CChanDef& d = m_ChanDefs[c];
      if (!d.bEin) continue;
      const int mi = m_ChannelModule[c];
      if (mi < 0 || mi >= GetModuleCount()) continue;
      const CVOZAModul& m = m_Modules[static_cast<std::size_t>(mi)];
      const int type = m.GetType();
      const bool amplifier = IsAmplifier(type);
      const bool bus = m.IsBusModule();
      const int port = bus ? PortOfChannel(m, c) : -1;
      // Modules with no words in the frame, such as the output module, get -1 and match no pass.
      const int wanted = amplifier ? 0 : bus ? (port >= 4 ? 2 : 1) : type == VOZA_GPS ? 3 : -1;
      if (wanted != pass) continue;
      const int divider = amplifier ? DividerOf(d.strClkDiv) : 1;
      // The module only has to keep up with the divided rate: a minimum of 0.00001 s passes at an
      // interval of 0.000005 s with divider 2. The small addend absorbs rounding in the product.
      if (amplifier && intervalGiven && m.GetMinSamplePeriod() > divider * asked + 1e-8)
        AddError(CardText("Samplerate ist zu hoch.", "Samplerate ist zu hoch."), c, n);
      if ((amplifier || bus) && m.m_nScanIndex == -1) {
        AddError(CardText("Modul ist nicht vorhanden", "Modul doesn't exist."), c, n);
        // No channel is added for a missing module, but the message index still advances. n can
        // therefore run ahead of nAcqChannels and must not be used as an index into the tables.
        ++n;
        continue;
      }
      bool done = false;
      if (amplifier)
        done = PrepareAmplifierChannel(c, n, interval);
      else if (bus)
        done = PrepareBusSignal(c, port, n);
      else
        done = PrepareGpsValue(c, c - m.m_nFirstChannel, n);
      if (m_bTablesFull) break;
      // n - 1 is the channel just added, for an "Analog+RPM" row its counter half.
      if (amplifier && done) CheckCouplingAndFilter(c, m, n - 1);
    }
  }
  // These two look at whole modules and need the row positions, so they wait until all passes are
  // done.
  CheckIcpRanges();
  CheckCounterPairs();
  // The message stays empty because the reasons are in the error list. Warnings alone do not stop
  // here.
  if (!m_ErrorList.empty()) {
    message.clear();
    return false;
  }

  // The output module.
  for (const CVOZAModul& m : m_Modules) {
    if (m.GetType() != VOZA_OUT6) continue;
    m_OutputBlock.nMode = m.OUT6;
    m_OutputBlock.nScanIndex = m.m_nScanIndex;
    std::memset(m_OutputBlock.szFile, 0, sizeof m_OutputBlock.szFile);
    // The buffer was zeroed and one byte is held back, so a name that is too long is cut but still
    // terminated.
    std::strncpy(m_OutputBlock.szFile, m.OUT6File.c_str(), sizeof m_OutputBlock.szFile - 1);
    if (m.OUT6 == 1 && m.OUT6File.empty()) {
      message = CardText(
          "Es ist kein Dateiname f\xFCr den Play Mode des OUT6 Modules definiert.\n\nBitte "
          "definieren Sie einen Namen iin den Moduleigenschaften.",
          "No file name is defined for the play mode of the OUT6 module.\n\nPlease define a "
          "name in the module properties.");
      return false;
    }
    const int result = PrepareOutputChannels(m.m_nFirstChannel, false);
    // Recordings play through outputs this preparation routed.
    m_bPlayNewest = m.OUT6PlayLastRec;
    // PrepareOutputChannels returns 0 for mode 3 in any case, so the number of routed outputs
    // decides.
    if (m.OUT6 == 3 && m_OutputBlock.nChannels != 0) m_bPlayRecordings = true;
    if (result == -1) {
      message = PlayFileNotOpenText();
      return false;
    }
    if (result == -2) {
      message = CardText(
          "Datei zum Abspielen \xFC"
          "ber das OUT6 Modul enth\xE4lt keine Messwerte.",
          "The file to be played through the OUT6 module holds no samples.");
      return false;
    }
    if (result == -3) {
      message = CardText(
          "Datei zum Abspielen \xFC"
          "ber das OUT6 Modul hat zur Messung unpassende Taktrate .",
          "The file to be played through the OUT6 module has a sample rate that does not "
          "fit the measurement.");
      return false;
    }
    if (m.OUT6 == 1) {
      for (int k = 0; k < m_OutputBlock.nChannels && k < kOutputChannels; ++k) {
        const int c = m.m_nFirstChannel + k;
        if (c >= kMaxChannels) break;
        const CChanDef& d = m_ChanDefs[c];
        const double u1 = Number(d.strVonUe), u2 = Number(d.strBisUe);
        const double p1 = Number(d.strVon), p2 = Number(d.strBis);
        // Equal ends would divide by zero in the gain below.
        if (p2 == p1) {
          message = FillText(CardText("Kanal %s: die Skalierung der Ausgabe hat Von = Bis.",
                                      "Channel %s: the output scaling has from = to."),
                             {FormatC("%d", c)});
          return false;
        }
        // File value to output counts, where 5 on the electrical side is 6553.6 * 5 = 32768. For
        // -5..5 over -100..100 the gain is 327.68 and the offset 32768 - 100 * 327.68 = 0.
        // OutputCount saturates what lies outside 16 bits.
        const double gain = 6553.6 * (u2 - u1) / (p2 - p1);
        m_OutputBlock.channel[k].dGain = gain;
        m_OutputBlock.channel[k].dOffset = 6553.6 * u2 - p2 * gain;
      }
    }
  }

  // An empty table is an error only for a start; otherwise the preparation goes on and publishes
  // no channels.
  if (g_Acq.nAcqChannels == 0 && start) {
    count = channels;
    message = CardText("Keine Kan\xE4le definiert", "No channels defined.");
    return false;
  }
  if (!intervalGiven) {
    message = CardString(IDS_DEFINE_CLOCKRATE);
    return false;
  }
  if (asked > 0.002) {
    message =
        CardText("Taktrate muss gr\xF6sser als 500 Hz sein", "Clkrate must be greater as 500 Hz");
    return false;
  }
  // Stored only now, so the refusals above leave the interval as it was asked. It must precede
  // PublishChannels, which computes the link's intervals and counter range from it.
  m_dSampleInterval = interval;

  if (g_bVideoRecording) {
    if (m_nVideoClockChannel < 0 || m_nVideoClockChannel >= kMaxChannels) {
      TellMainWindow(WM_VOZA_REPROGRAM, 1);
      message =
          "No video clock channel defined.\nPlease move the mouse to the desired video clock "
          "channel and press right mouse button to show context menu.";
      return false;
    }
    // The video clock row must be enabled, or the passes above gave it no place in the frame.
    if (!m_ChanDefs[m_nVideoClockChannel].bEin) {
      TellMainWindow(WM_VOZA_REPROGRAM, 1);
      message = "video clock channel is not activated.";
      return false;
    }
  }
  // Without acquisition channels the base is not asked, so that a preparation of an empty table
  // can still succeed.
  if (g_Acq.nAcqChannels > 0 && !CCard::PrepareChannels(count, message, start)) return false;
  g_Acq.bBusFlag = m_bBusPresent || m_nGpsWords > 0;
  // The link gets the new channels before the listeners are told of them below.
  PublishChannels();
  for (int code : {NOTIFY_NOT_RUNNING, NOTIFY_CHANNELS, NOTIFY_REFRESH, NOTIFY_CHANNELS_END})
    BroadcastNotify(code, 0);
  return true;
}

void CCardVOZA::CheckCouplingAndFilter(int c, const CVOZAModul& m, int n) {
  const int type = m.GetType();
  // Neither coupling nor filter is checked for these two types.
  if (type == VOZA_SGU9 || type == VOZA_DIC24PLUS) return;
  const CChanDef& d = m_ChanDefs[c];
  const std::string& coupling = d.strVOZACoupling;
  const std::string& filter = d.strVOZAFilter;
  // The two texts with a frequency count as AC only on the GIM282.
  const bool ac =
      coupling == "AC" || (type == VOZA_GIM282 && (coupling == "AC 0.2Hz" || coupling == "AC 2Hz"));
  if (coupling == "DC" && !m.OptDC)
    AddError(CardText("DC Coupling wird nicht unterst\xFCtzt",
                      "DC Coupling is not supported by this modul."),
             c, n);
  if (ac && !m.m_bAC)
    AddError(CardText("AC Coupling wird nicht unterst\xFCtzt",
                      "AC coupling is not supported by this modul"),
             c, n);
  // Only the module's filter options are skipped for ANH; the clash of DC and high pass below
  // applies to it too.
  if (!IsAnh(type)) {
    // Any filter text other than these two counts as a low pass, so an unknown text is refused on
    // a module without one.
    if (filter == "HP 22Hz" && !m.m_bHighPass)
      AddError(CardText("HP Filter wird nicht unterst\xFCtzt",
                        "HP Filter is not supported by this modul."),
               c, n);
    else if (filter != "HP 22Hz" && filter != "No Filter" && !m.m_bLowPass)
      AddError(CardText("LP Filter wird nicht unterst\xFCtzt",
                        "LP Filter is not supported by this modul."),
               c, n);
  }
  if (coupling == "DC" && filter == "HP 22Hz")
    AddError(CardText("DC und HP Filter sind nicht gemeinsam m\xF6glich",
                      "DC and HP filter together not possible."),
             c, n);
}

void CCardVOZA::CheckIcpRanges() {
  for (const CVOZAModul& m : m_Modules) {
    if (m.GetType() != VOZA_DIC24 && m.GetType() != VOZA_DIC24PLUS) continue;
    const int first = m.m_nFirstChannel,
              last = std::min(first + m.GetChannelCount(), int(kMaxChannels));
    bool icp = false;
    for (int c = first; c < last; ++c)
      icp |= m_ChanDefs[c].bEin && m_ChanDefs[c].strVOZACoupling == "ICP";
    // One enabled ICP channel is enough to warn about every enabled channel of the module that
    // uses the 10 V range, also those not set to ICP themselves.
    if (!icp) continue;
    for (int c = first; c < last; ++c)
      if (m_ChanDefs[c].bEin && m_ChanDefs[c].strVOZABereich == "17dBV,7.07Vrms,10Vpeak")
        AddWarning(
            "10V + ICP betreibt das Modul ausserhalb des spezifizierten Bereiches. Nutzung auf "
            "eigene Gefahr.",
            c, std::max(0, m_RowAcq[c]));
  }
}

void CCardVOZA::CheckCounterPairs() {
  for (const CVOZAModul& m : m_Modules) {
    const int type = m.GetType();
    const bool six = type == VOZA_DIC6B || type == VOZA_DIC6L || type == VOZA_CHG6 ||
                     type == VOZA_DEBU || type == VOZA_MIC6;
    if (!six && type != VOZA_GIM282) continue;
    // Only this many places of the module are searched for counters.
    const int places = six ? 6 : 10;
    std::vector<int> counters;
    for (int k = 0; k < places; ++k) {
      const int c = m.m_nFirstChannel + k;
      if (c >= kMaxChannels) break;
      // Takes pure "RPM" rows only; the counter half of "Analog+RPM" is not counted here.
      if (m_ChanDefs[c].bEin && m_ChanDefs[c].strVOZAInputMode == "RPM") counters.push_back(k);
    }
    // Two counters must be neighbours starting at an even place: 2 and 3 pass, 1 and 2 or 0 and 3
    // do not. A single counter may sit anywhere.
    if (counters.size() == 2 && (counters[0] % 2 != 0 || counters[1] != counters[0] + 1)) {
      const int c = m.m_nFirstChannel + counters[0];
      AddError(
          CardText("Z\xE4hlerkan\xE4le 1/2  3/4 oder 5/6.", "Counter channel 1/2  3/4 oder 5/6."),
          c, std::max(0, m_RowAcq[c]));
    } else if (counters.size() > 2) {
      // The error goes to the last counter found, the one to be given up.
      const int c = m.m_nFirstChannel + counters.back();
      AddError(CardText("Maximal sind 2 Z\xE4hlerkan\xE4le.", "Not more than 2 counter channels."),
               c, std::max(0, m_RowAcq[c]));
    }
  }
}

// Runs after the interval and all gains are final. A row with two acquisition channels is
// published twice under the same row number, each time with its own range.
void CCardVOZA::PublishChannels() {
  KX_SetNrOfChan(g_Acq.nAcqChannels);
  // A unit is passed for the x axis only with an external clock.
  KX_SetXUnit(ExternTakt ? ClkEinheit.c_str() : "");
  for (int e = 0; e < g_Acq.nAcqChannels && e < m_nHeaderChannels; ++e) {
    const int c = m_HeaderChannels[e];
    const CChanDef& d = m_ChanDefs[c];
    const AcqChannel& a = g_Acq.Chan[e];
    double low = 0.0, high = 0.0;
    GetPublishedRange(e, low, high);
    KX_SetChanDef(e, c, d.strMnr.c_str(), d.strName.c_str(), d.strUnit.c_str(), d.strPol.c_str(),
                  a.EffectiveDivider() * m_dSampleInterval, low, high, low, high, 0);
  }
}

// The first case that fits decides, so the order matters: counters come first because the counter
// half of "Analog+RPM" shares its row with an analog channel and would otherwise get that one's
// range.
void CCardVOZA::GetPublishedRange(int e, double& low, double& high) const {
  const int c = m_HeaderChannels[e];
  const CChanDef& d = m_ChanDefs[c];
  const AcqChannel& a = g_Acq.Chan[e];
  const CVOZAModul* m = c < GetConfiguredChannelCount() && m_ChannelModule[c] >= 0 &&
                                m_ChannelModule[c] < GetModuleCount()
                            ? &m_Modules[static_cast<std::size_t>(m_ChannelModule[c])]
                            : nullptr;
  const bool counter = a.Kind == 1 || (a.Kind == 0 && a.SubKind == 1);
  if (counter) {
    low = 0.0;
    // The upper end is the sample rate in whole numbers: 10000 for an interval of 0.0001 s.
    high = std::round(1.0 / m_dSampleInterval);
    return;
  }
  // Kind 2 was set by PrepareBusSignal. The range is taken as entered, with nothing in its place
  // when the fields are empty.
  if (d.nKind == 2) {
    low = Number(d.strCANVon);
    high = Number(d.strCANBis);
    return;
  }
  if (m && m->GetType() == VOZA_GPS) {
    // The clamp keeps the index inside the table of GPS values.
    const int k = std::clamp(c - m->m_nFirstChannel, 0, kGpsChannels - 1);
    low = Number(d.strCANVon);
    high = Number(d.strCANBis);
    if (d.strCANVon.empty() || d.strCANBis.empty() || low == high) {
      // The table gives the first two ranges in degrees. When the stored number is shown unscaled
      // they are enlarged to match, so -90 becomes -540000000.
      const double scale = k <= 1 && m_Gps.nGPSScale != 1 ? 6000000.0 : 1.0;
      low = kGpsValues[k].low * scale;
      high = kGpsValues[k].high * scale;
    }
    return;
  }
  // Strain gauges, and every channel in sensor mode, show the range the user wants to see;
  // without one that reads, what the conversion covers.
  if (m_bSensorMode || (m && m->GetType() == VOZA_SGU9)) {
    low = Number(d.strCANVon);
    high = Number(d.strCANBis);
    // Empty, equal or infinite ends do not return here, and the range then comes from the scaling
    // below.
    if (!d.strCANVon.empty() && !d.strCANBis.empty() && low != high && std::isfinite(low) &&
        std::isfinite(high))
      return;
  }
  // Digital channels and the 16-bit video clock carry raw words, shown over the whole unsigned
  // range.
  if (a.SubKind == 2 || a.Kind == 7) {
    low = 0.0;
    high = b32Bit ? 4294967295.0 : 65535.0;
    return;
  }
  // A linear channel: what its full scale covers (ANH channels count +-127.5).
  const double full = m && IsAnh(m->GetType()) ? 127.5 : (a.Kind == 3 ? 2147483647.0 : 32767.0);
  // With a gain of 10 / 32767 and no offset this gives -10..10.
  low = a.Offset - a.Gain * full;
  high = a.Offset + a.Gain * full;
  // A negative gain, as a falling sensor line produces, turns the two ends round.
  if (low > high) std::swap(low, high);
}

// Calibration of one channel against the recorder, its present values, and auto zero of
// strain-gauge channels (the card's part; the dialog is the recorder's, reached through
// CCard::RunCalibrationDialog).
#include <algorithm>
#include <cmath>

#include "CardStrings.h"
#include "CardVOZA.h"
#include "Clock.h"
#include "Cursor.h"
#include "TextUtil.h"
#include "VozaLists.h"

namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The bridge supply a sensitivity refers to: 1 for active sensors and an unset supply.
double BridgeSupply(const CChanDef& d) {
  // An unparsed or empty supply counts as 0 if the parser gives 0 for it, and the result is then
  // 1, so the sensitivity division in CalibrateChannel does not divide by 0. Any text beginning
  // with "Act" also gives 1, whatever supply is set.
  const double e = ParseNumberWithPrefix(d.strVOZASupply);
  return e == 0.0 || StartsWith(d.strVOZAActiv, "Act") ? 1.0 : e;
}

// The first range above p, else the largest.
double RangeAbove(const std::vector<double>& ranges, double p) {
  // The list has to be ascending for the first hit to be the smallest fitting range. The
  // comparison is strict: with ranges 1, 5 and 10, p = 5 gives 10.
  for (double r : ranges)
    if (r > p) return r;
  return ranges.empty() ? 0.0 : ranges.back();
}

}  // namespace

// Strain-gauge channels qualify in both modes; the voltage types listed below need sensor mode,
// because their result is stored in the sensor scaling points. CalibrateChannel relies on this
// check before it uses the channel's module index.
bool CCardVOZA::CanCalibrate(int channel) const {
  if (channel < 0 || channel >= kMaxChannels || channel >= GetConfiguredChannelCount())
    return false;
  const int mi = m_ChannelModule[channel];
  if (mi < 0 || mi >= GetModuleCount()) return false;
  const int type = m_Modules[static_cast<std::size_t>(mi)].GetType();
  if (type == VOZA_SGU9) return true;
  return m_bSensorMode &&
         (type == VOZA_DIC6B || type == VOZA_DIC24 || type == VOZA_ANH100 || type == VOZA_ANH101);
}

// Turns a channel into the module index and the place within the module that the plug-in calls
// take. A module whose first channel is 12 gives place 2 for channel 14. Without a module both the
// result and place are -1.
int CCardVOZA::CalibrationModule(int channel, int& place) const {
  const int mi = channel >= 0 && channel < kMaxChannels ? m_ChannelModule[channel] : -1;
  if (mi < 0 || mi >= GetModuleCount()) return place = -1;
  place = channel - m_Modules[static_cast<std::size_t>(mi)].m_nFirstChannel;
  return mi;
}

// Runs in a fixed order: switch the other channels off, program the recorder, allocate the
// buffers, name the calibration channel, start the driver, run the dialog, stop, store the points,
// then restore and program again. Nothing happens while a measurement runs, since the recorder
// would be reprogrammed under it.
void CCardVOZA::CalibrateChannel(int c) {
  if (!CanCalibrate(c) || m_bRunning) return;
  CChanDef& d = m_ChanDefs[c];
  // GetPresentStatistics returns this value until the first full block arrives, so the mean of an
  // earlier calibration must not remain here.
  m_dCalMean = 0.0;
  m_bCalReadFailed = false;
  // Only the channel under calibration runs.
  std::vector<bool> on(static_cast<std::size_t>(kMaxChannels));
  for (int i = 0; i < kMaxChannels; ++i) {
    // The switch states are saved for all records, not just the configured ones, and are put back
    // after the dialog.
    on[static_cast<std::size_t>(i)] = m_ChanDefs[i].bEin;
    m_ChanDefs[i].bEin = false;
  }
  d.bEin = true;
  // Used twice: now for the single channel and at the end for the restored set. The count and
  // message of the preparation are not evaluated.
  auto program = [this] {
    int count = 0;
    std::string message;
    PrepareChannels(count, message, false);
    ProgramModules(false);
  };
  program();

  m_nCalFill = 0;
  m_CalRing.assign(kCalRingWords, 0);
  m_CalValues.assign(kCalRingWords, 0.0f);
  m_CalRead.assign(QZ_DRV_RAW_BUFFER_WORDS, 0);

  int place = 0;
  const int mi = CalibrationModule(c, place);
  const bool sgu9 = m_Modules[static_cast<std::size_t>(mi)].GetType() == VOZA_SGU9;
  CalibrationPoints points;
  points.channel = c;
  points.unit = d.strUnit;
  points.von = d.strVon;
  points.bis = d.strBis;
  points.vonUe = d.strVonUe;
  points.bisUe = d.strBisUe;
  // The mode selects the evaluation in GetPresentStatistics: 0 takes the mean, while 1 and 2 take
  // the root mean square on the DIC types handled there.
  if (sgu9 || d.strVOZACoupling == "DC")
    m_nCouplingMode = 0;
  else if (d.strVOZACoupling == "AC")
    m_nCouplingMode = 1;
  else if (d.strVOZACoupling == "ICP")
    m_nCouplingMode = 2;
  points.couplingMode = sgu9 ? 0 : m_nCouplingMode;
  // Set after the buffers have their size, because GetPresentStatistics starts reading once this
  // index matches and the ring is not empty.
  m_nCalChannel = c;

  m_dCalRange = m_pGetRange ? m_pGetRange(mi, place) : 0.0;
  if (m_pFullCal) m_pFullCal(mi, place);
  LoadSingleValueDriver();
  const bool ok = RunCalibrationDialog(points);
  // The driver is stopped whether or not the dialog was confirmed, and before the modules are
  // programmed again.
  if (m_pDrvStop) m_pDrvStop();
  if (ok) {
    const double v1 = ParseNumberWithPrefix(points.vonUe), v2 = ParseNumberWithPrefix(points.bisUe);
    const double p1 = ParseNumberWithPrefix(points.von), p2 = ParseNumberWithPrefix(points.bis);
    if (sgu9) {
      if (points.loadedTaken) {
        // Signal change times 1000, per unit of supply. From 0 to 0.01 with a supply of 5 this is
        // 0.01 * 1000 / 5 = 2.
        d.strVOZASens = FormatC("%.6g", (v2 - v1) * 1000.0 / BridgeSupply(d));
        d.strVOZANennwert = FormatC("%.6g", p2 - p1);
      }
    } else {
      // Each point is stored on its own, so one that was not taken keeps the channel's earlier
      // texts.
      if (points.unloadedTaken) {
        d.strVonUe = points.vonUe;
        d.strVon = points.von;
      }
      if (points.loadedTaken) {
        d.strBisUe = points.bisUe;
        d.strBis = points.bis;
      }
    }
    TellTableModified();
  }
  // Ends the measuring: from here GetPresentStatistics returns the last result for real channels
  // and does not touch the released buffers.
  m_nCalChannel = -1;
  m_CalRing = {};
  m_CalValues = {};
  m_CalRead = {};
  // The calibrated channel gets its old state back too, so one that was off is off again before
  // the modules are programmed.
  for (int i = 0; i < kMaxChannels; ++i) m_ChanDefs[i].bEin = on[static_cast<std::size_t>(i)];
  program();
  RepaintTable();
}

bool CCardVOZA::LoadSingleValueDriver() {
  if (m_pDrvRun) m_pDrvRun();
  return true;
}

// The first text gets the mean or effective value and the second the standard deviation, despite
// its name; the other two stay as the caller passed them. m_bCalibrationView decides whether the
// range may also go down.
bool CCardVOZA::ReadPresentValue(int channel, std::string& volts, std::string& physical,
                                 std::string&, std::string&) {
  double deviation = 0.0;
  const double mean = GetPresentStatistics(channel, &deviation, m_bCalibrationView);
  volts = FormatC("%.12g", mean);
  physical = FormatC("%.12g", deviation);
  return true;
}

// Does not wait for a full block: each call adds what the driver has ready, and until enough words
// are collected the previous result is returned. deviation may be null.
double CCardVOZA::GetPresentStatistics(int c, double* deviation, bool rangeFollows) {
  auto last = [&] {
    if (deviation) *deviation = m_dCalDeviation;
    return m_dCalMean;
  };
  if (c != m_nCalChannel || m_CalRing.empty() || !m_pDrvGetData || m_bCalReadFailed) return last();
  // One second of samples, held to what the ring and the value buffer take.
  const int perValue = b32Bit ? 2 : 1;
  const double interval = GetSampleInterval();
  // An interval of 0.001 s gives 1000 values, which are 2000 words in 32-bit mode. An interval of
  // 0 or above one second gives 0 here and is raised to one value below.
  int n = interval > 0.0 ? static_cast<int>(1.0 / interval) : 0;
  n = std::clamp(n, 1, kCalRingWords / perValue);
  const int words = n * perValue;

  for (;;) {
    // Every read gets room for the most a plug-in writes in one call; only what the ring
    // still takes is kept.
    const int got = m_pDrvGetData(m_CalRead.data());
    if (got < 0) {
      // The failure sticks, so repeated calls do not repeat the message. CalibrateChannel clears
      // it for the next calibration.
      m_bCalReadFailed = true;
      Tell(CCardMessage::kError,
           FillText(CardText("Der Rekorder liefert keine Messwerte mehr (%s).",
                             "The recorder delivers no more values (%s)."),
                    {std::to_string(got)}));
      return last();
    }
    // Nothing more is waiting. The words collected so far stay in the ring for the next call.
    if (got == 0) break;
    const int keep = std::min(std::min(got, QZ_DRV_RAW_BUFFER_WORDS), kCalRingWords - m_nCalFill);
    std::copy_n(m_CalRead.begin(), keep, m_CalRing.begin() + m_nCalFill);
    m_nCalFill += keep;
    if (m_nCalFill >= words) break;
  }
  if (m_nCalFill < words) return last();
  // The next block starts from the beginning of the ring; words beyond the ones evaluated here are
  // dropped.
  m_nCalFill = 0;

  float* x = m_CalValues.data();
  for (int i = 0; i < n; ++i) {
    if (b32Bit) {
      // The 32-bit value arrives low word first. The unsigned cast stops a low word such as 0xFFFF
      // from being sign-extended over the high word.
      const std::uint32_t lo = static_cast<std::uint16_t>(m_CalRing[2 * i]);
      const std::uint32_t hi = static_cast<std::uint16_t>(m_CalRing[2 * i + 1]);
      const auto v = static_cast<std::int32_t>(lo | (hi << 16));
      x[i] = static_cast<float>(v * m_dCalRange / 2147483647.5);
    } else {
      // The divisor lies halfway between the magnitudes 32767 and 32768, so both ends of the word
      // come out close to the range. In a range of 10, the word 16384 becomes about 5.0.
      x[i] = static_cast<float>(m_CalRing[i] * m_dCalRange / 32767.5);
    }
  }

  int place = 0;
  const int mi = CalibrationModule(c, place);
  const int type = mi >= 0 ? m_Modules[static_cast<std::size_t>(mi)].GetType() : 0;
  const bool dic = type == VOZA_DIC6B || type == VOZA_DIC24;
  if (type != VOZA_SGU9 && !dic) return last();
  int s = 0, e = n;
  if (dic && m_nCouplingMode != 0) {
    // Whole periods: from the first upward zero crossing to the last one.
    for (int i = 0; i < n - 1; ++i)
      if (x[i] <= 0.0f && 0.0f < x[i + 1]) {
        s = i;
        break;
      }
    for (int j = n - 1; j > s; --j)
      if (x[j - 1] <= 0.0f && 0.0f < x[j]) {
        e = j;
        break;
      }
  }
  // At least 1, since the second search stops above s and a block has at least one value; the
  // divisions by m rely on this.
  const int m = e - s;
  double sum = 0.0, squares = 0.0, peak = 0.0;
  for (int i = s; i < e; ++i) {
    sum += x[i];
    squares += static_cast<double>(x[i]) * x[i];
    peak = std::max(peak, static_cast<double>(std::fabs(x[i])));
  }
  const double mean = sum / m;
  double spread = 0.0;
  for (int i = s; i < e; ++i) spread += (x[i] - mean) * (x[i] - mean);
  // An AC signal has a mean near 0, so its effective value is returned instead. The deviation is
  // taken about the mean in both cases.
  const double result = dic && m_nCouplingMode != 0 ? std::sqrt(squares / m) : mean;
  const double sdev = std::sqrt(spread / m);

  // The range follows the signal: up at once, down only while the dialog lets it.
  const std::vector<double>& table =
      type == VOZA_SGU9 ? vozalists::Sgu9Ranges().peaks : vozalists::DicRanges().peaks;
  // Ten percent headroom: a peak of 4.8 asks for more than 5.28, so of the ranges 5 and 10 it gets
  // 10.
  const double choice = RangeAbove(table, 1.1 * peak);
  const bool change = rangeFollows ? choice != m_dCalRange : choice > m_dCalRange;
  if (change) {
    if (m_pSetRange) m_pSetRange(mi, place, choice);
    // The order matters: the new range settles, waiting samples are read away and the ring is
    // emptied before m_dCalRange changes. Otherwise old samples would be scaled with the new
    // range.
    fw::Sleep(kRangeSettleMs);
    m_pDrvGetData(m_CalRead.data());  // what the old range measured
    m_nCalFill = 0;
    m_dCalRange = choice;
  }
  // Still valid after a range change, because the values were scaled with the range they were
  // measured in.
  m_dCalMean = result;
  m_dCalDeviation = sdev;
  return last();
}

// Zeroes the selected strain-gauge channels in two passes, first starting them and then asking for
// each result. Both plug-in entries are needed, since a start without a state could not be
// followed up.
void CCardVOZA::AutoZero(int) {
  if (!m_pAutoZero || !m_pAutoZeroGetState) return;
  fw::WaitCursor wait;
  struct Zeroed {
    int channel, scanIndex, place;
  };
  std::vector<Zeroed> channels;
  for (const CVOZAModul& m : m_Modules) {
    if (m.GetType() != VOZA_SGU9) continue;
    for (int k = 0; k < m.GetChannelCount(); ++k) {
      const int c = m.m_nFirstChannel + k;
      const CChanDef* d = GetChanDef(c);
      if (!d || !IsRowSelected(c)) continue;
      // In sensor mode a channel missing either of its range texts is passed over.
      if (m_bSensorMode && (d->strRangeLow.empty() || d->strRangeHigh.empty())) continue;
      channels.push_back({c, m.m_nScanIndex, k});
    }
  }
  // Starting them together lets one common wait serve the whole selection instead of one wait per
  // channel.
  for (const Zeroed& z : channels) m_pAutoZero(z.scanIndex, z.place);
  if (!channels.empty()) fw::Sleep(static_cast<std::uint32_t>(m_nAutoZeroWaitMs));
  for (const Zeroed& z : channels) {
    // A recorder that never answers must not hang the program: each channel has its time.
    const std::uint32_t since = fw::GetTickCount();
    int state = 0;
    // The elapsed time is an unsigned difference, so it stays right when the tick counter wraps.
    // The timeout is tested after the state, so each channel is asked at least once.
    for (;;) {
      fw::Sleep(30);
      state = m_pAutoZeroGetState(z.scanIndex, z.place);
      if (state != 0 ||
          fw::GetTickCount() - since >= static_cast<std::uint32_t>(m_nAutoZeroTimeoutMs))
        break;
    }
    // 0 means no answer within the time and -1 is treated like it; any other state ends the wait
    // without a message.
    if (state == 0 || state == -1)
      AddError(CardText("Autozero kann nicht durcfgef\xFChrt werden.\n\xDC"
                        "berpr\xFC"
                        "fen Sie den Sensor und die Sensorverkableung.",
                        "Can't execute auto zero.\nCheck your Sensor, sensor cables"),
               z.channel, 0);
  }
  if (m_pSetOption) m_pSetOption("");
}

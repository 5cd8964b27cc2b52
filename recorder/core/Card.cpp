/*
 * Carries what the card classes share of a measurement: channel rows, clock, triggers, the checks
 * before a start, the plug-in and the files of a recording. Functions here address channels by
 * table row, while g_Acq and the published channels count just the rows that are on;
 * AcqPositionOfRow translates. CheckBeforeStart has to pass before Start prepares the buffer,
 * header and data files, and StartAcquisitionOrUndo then creates the thread. Stop goes the other
 * way: it clears m_bRunning and joins the thread before it closes files or unloads the plug-in.
 * The comment and the marks share m_markLock.
 */
#include "Card.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AcqThread.h"
#include "CanDatabase.h"
#include "CardStrings.h"
#include "Clock.h"
#include "CommandIds.h"
#include "CommonDialogs.h"
#include "Dialog.h"
#include "DlgInterface.h"
#include "DlgTimeout.h"
#include "KXDLL.h"
#include "Log.h"
#include "NotifyCode.h"
#include "Paths.h"
#include "Profile.h"
#include "RecorderGlobals.h"
#include "SettingsForm.h"
#include "SoundInput.h"
#include "TextUtil.h"

namespace {

// A static inside a function is built at its first use, so a factory can be registered before the
// statics of this file would be ready. The setter and ShowCommentEditor work on the same object
// through the reference.
std::function<std::unique_ptr<fw::Dialog>()>& CommentEditorFactory() {
  static std::function<std::unique_ptr<fw::Dialog>()> factory;
  return factory;
}

constexpr int kCommentTemplate = 145;
// A dialog from a registered factory needs an edit control with this id too, because the comment
// text is put in and read back through it.
constexpr int kCommentEdit = 1057;

// The number in a text, as users type them ('.' or ',', prefix letters).
double Number(const std::string& text) { return ParseNumberWithPrefix(text); }

bool StartsWithDigit(const std::string& text) {
  return !text.empty() && text[0] >= '0' && text[0] <= '9';
}

}  // namespace

// ---- Construction and destruction ----------------------------------------------------

CCard::CCard() {
  std::memset(m_AcqPos, 0xFF, sizeof m_AcqPos);  // -1: off
  SetDefaultRange();
}

CCard::~CCard() {
  // The document never deletes a measuring card; should it happen, the thread must not
  // outlive the object it works on.
  assert(!IsRunning() && "a card is destroyed while it measures");
  if (IsRunning() || m_AcqThread.joinable()) {
    if (IsRunning()) fw::LogLine("card destroyed while measuring; the measurement is ended");
    // The flag has to be cleared before the join: the thread runs until it sees the flag down, and
    // the join waits for its end.
    m_bRunning = false;
    JoinAcquisitionThread();
  }
  if (m_pCommentEditor) m_pCommentEditor->DestroyWindow();
  m_pCommentEditor.reset();
  // The module list keeps its place and column widths for the next card.
  if (m_pModuleWindow) m_pModuleWindow->CloseList();
  m_pModuleWindow.reset();
  m_Blocks.clear();
  m_pChanDef = nullptr;
  m_nChanDefCount = 0;
  if (m_DataFile.IsOpen()) m_DataFile.Close();
  if (m_CanRawFile.IsOpen()) m_CanRawFile.Close();
  m_Gps.Stop();
  // The entry points of the card class are gone with it; only the library is freed.
  m_BoundEntries.clear();
  m_Plugin.Free();
}

// The card keeps the pointer and copies nothing, so the records must stay in place until they are
// replaced here or the card is gone. A null array counts as 0 rows, and the count is held between
// 0 and kMaxChannels.
void CCard::SetChannelRecords(CChanDef* records, int count) {
  m_pChanDef = records;
  m_nChanDefCount = records ? std::max(0, std::min(count, kMaxChannels)) : 0;
}

// The bounds test for the whole class: a row of -1, as an unset trigger has it, or one past the
// end gives nullptr, and callers test for that instead of the range.
CChanDef* CCard::GetChanDef(int row) const {
  if (!m_pChanDef || row < 0 || row >= m_nChanDefCount) return nullptr;
  return &m_pChanDef[row];
}

void CCard::SetFormView(fw::Wnd* view) {
  m_pFormView = view;
  m_hFormView = view ? view->GetSafeHwnd() : 0;
}

// ---- Base behaviour of the virtual operations ------------------------------------------

bool CCard::SetupHardware() { return false; }
// The stop entry lies in the library, so it has to be called before UnloadDriver frees it.
void CCard::StopLog() {
  if (m_pDrvStopLog) m_pDrvStopLog();
  UnloadDriver();
}

// The base LoadDriver returns false, so a log starts only for a card class that loads a driver of
// its own. The bit rates are set before the log starts; a plug-in without a start entry counts as
// a failure.
bool CCard::StartLog() {
  if (!LoadDriver()) return false;
  if (m_pDrvSetBitrate) m_pDrvSetBitrate(AtoiC(g_strCANBitrate1), AtoiC(g_strCANBitrate2));
  return m_pDrvStartLog && m_pDrvStartLog() != 0;
}

void CCard::FeedOutputBuffer() {}
std::string CCard::GetStatusText() { return {}; }
double CCard::GetFirstSampleTime() { return 0.0; }
void CCard::HighlightModule(fw::Wnd*, int) {}
bool CCard::RecordsOnDevice() { return false; }
bool CCard::CanBeVideoClock(int) { return false; }
void CCard::SetVideoClockChannel(int) { m_nVideoClockChannel = -1; }
void CCard::StopOnDataLoss() {}
void CCard::ToggleGPS() { bIncludeGPS = !bIncludeGPS; }

bool CCard::GPSSettingsDialog() {
  CGpsReceiver& gps = m_Gps;
  CDlgGPSInterface dlg(m_pTableView);
  const int com = AtoiC(gps.strCom);
  // A negative port number is turned into 0 first, as the cast to unsigned would make a huge
  // number of it.
  dlg.m_nCom = static_cast<unsigned>(com < 0 ? 0 : com);
  dlg.m_strBitRate = gps.strBitRate;
  dlg.m_strDatabits = gps.strDatabits;
  dlg.m_strStopBits = gps.strStopBits;
  dlg.m_strParity = gps.strParity;
  dlg.m_nScale = gps.nGPSScale;
  if (dlg.DoModal() != fw::IDOK) return false;
  gps.strCom = FormatC("%u", dlg.m_nCom);
  gps.strBitRate = dlg.m_strBitRate;
  gps.strDatabits = dlg.m_strDatabits;
  gps.strStopBits = dlg.m_strStopBits;
  gps.strParity = dlg.m_strParity;
  gps.nGPSScale = dlg.m_nScale;
  // Scale 0 and scale 1 each have a unit, which goes into the two rows from nFirstChannel on; 0xB0
  // is the degree sign in Latin-1. Any other scale leaves the units as they are.
  const char* unit = dlg.m_nScale == 0 ? "Min*100000" : dlg.m_nScale == 1 ? "\xB0" : nullptr;
  if (unit)
    for (int r = gps.nFirstChannel; r <= gps.nFirstChannel + 1; ++r)
      if (CChanDef* d = GetChanDef(r)) d->strUnit = unit;
  return true;
}
void CCard::AutoZero(int) {}
bool CCard::HasDeviceStorage() { return false; }
int CCard::ScrollPosOfChannel(const fw::Rect&, int) { return 0; }
void CCard::ShowChannel(int, int) {}
void CCard::ClearChannels() {}
bool CCard::ModuleProperties(int) { return true; }
void CCard::DeleteModule(int) {}
void CCard::AddModule(int) {}
void CCard::ReadBusData() {}
bool CCard::LoadDriver() { return false; }
void CCard::ToggleFreeCANTable() { FreeCANTable = !FreeCANTable; }
void CCard::DrawRowMarker(fw::Dc*, int) {}
void CCard::SetOption(int) {}
bool CCard::ProgramModules(bool) { return true; }
int CCard::ReadDigitalIn(int) { return 0; }
void CCard::WriteDigitalOut(int, int) {}
void CCard::WriteAnalogOut(int, double) {}
bool CCard::LoadSingleValueDriver() { return false; }
void CCard::GetExtraChannelHeader(std::string& text, int) { text.clear(); }
void CCard::CommitCell(int, int) {}
void CCard::SetFourPointInput(bool) {}
void CCard::AddBusValuesToFrame(std::int64_t, std::int16_t*) {}

void CCard::ClearChannel(int row) {
  CChanDef* d = GetChanDef(row);
  if (!d) return;
  d->Reset();
  // After the reset the voltage limits take the card's input range, for instance "-10" and "10"
  // with range code 0.
  d->strVonUe = FormatC("%.12g", m_dRangeLow);
  d->strBisUe = FormatC("%.12g", m_dRangeHigh);
}

// ---- Switched-on rows -------------------------------------------------------------------

int CCard::AcqPositionOfRow(int row) const {
  // Counts the rows that are on before this one. With rows 0, 2 and 5 on, row 5 has position 2,
  // and row 3 gives -1. PublishChannels counts in the same order, so both reach the same entry of
  // g_Acq.Chan.
  const CChanDef* d = GetChanDef(row);
  if (!d || !d->bEin) return -1;
  int pos = 0;
  for (int r = 0; r < row; ++r)
    if (m_pChanDef[r].bEin) ++pos;
  return pos;
}

int CCard::GetSwitchedOnCount() const {
  int n = 0;
  for (int r = 0; r < m_nChanDefCount; ++r)
    if (m_pChanDef[r].bEin) ++n;
  return n;
}

// ---- Triggers ------------------------------------------------------------------------

bool CCard::MatchTriggerChannel(const std::string& text, std::int32_t& trigger) {
  // An empty text returns at once and leaves the trigger as it was, unlike a text without a match,
  // which sets it to -1 below.
  if (text.empty()) return false;
  // Numbers are compared by value, so "3" finds a row numbered "3.0". Without such a row the text
  // is still tried as a name, since a name may begin with a digit. With duplicates the lowest row
  // wins.
  if (StartsWithDigit(text)) {
    const double wanted = AtofC(text);
    for (int r = 0; r < m_nChanDefCount; ++r) {
      const CChanDef& d = m_pChanDef[r];
      // A row without a number has none to match, also not 0.
      if (d.bEin && !d.strMnr.empty() && AtofC(d.strMnr) == wanted) {
        trigger = r;
        return true;
      }
    }
  }
  for (int r = 0; r < m_nChanDefCount; ++r) {
    if (m_pChanDef[r].bEin && m_pChanDef[r].strName == text) {
      trigger = r;
      return true;
    }
  }
  // Without a match the trigger is off: -1 is the row that the checks before a start skip and the
  // trigger texts show as none.
  trigger = -1;
  return false;
}

bool CCard::SetStartTriggerChannel(const std::string& text) {
  return MatchTriggerChannel(text, TriggerKanalStart);
}

bool CCard::SetStopTriggerChannel(const std::string& text) {
  return MatchTriggerChannel(text, TriggerKanalStop);
}

namespace {
std::string ChannelText(const CChanDef& d) {
  return d.strMnr.empty() ? d.strName : d.strMnr + " " + d.strName;
}
}  // namespace

std::string CCard::GetStartTriggerText() {
  const CChanDef* d = TriggerKanalStart >= 0 ? GetChanDef(TriggerKanalStart) : nullptr;
  return d ? ChannelText(*d) : "-NONE-";
}

std::string CCard::GetStopTriggerText() {
  const CChanDef* d = TriggerKanalStop >= 0 ? GetChanDef(TriggerKanalStop) : nullptr;
  return d ? ChannelText(*d) : "-";
}

void CCard::GetChannelNameList(std::vector<std::string>& list) {
  for (int r = 0; r < m_nChanDefCount; ++r)
    if (m_pChanDef[r].bEin) list.push_back(ChannelText(m_pChanDef[r]));
}

// ---- Clock ------------------------------------------------------------------------------

void CCard::SetClock(const std::string& rate, const std::string& unit, const std::string& clk2,
                     bool fromText, bool direct) {
  Clkrate = rate;
  ClkUnitScale = unit;
  Clk2 = clk2;
  if (fromText) {
    double v = Number(unit);
    // Here unit holds the whole text, number included. The search starts at position 1 because a
    // number has to stand before "Hz". "50 Hz" gives 1/50 = 0.02 s, and 0 Hz gives 0 instead of a
    // division by zero.
    if (unit.find("Hz", 1) != std::string::npos) v = v != 0.0 ? 1.0 / v : 0.0;
    m_dSampleInterval = v;
    return;
  }
  const double v = Number(Clkrate);
  // A rate of 0 has to leave here, before the frequency units divide by it. The interval of 0 that
  // it stores is refused later by CheckBeforeStart.
  if (direct || v == 0.0 || ClkUnitScale.empty()) {
    m_dSampleInterval = v;
    return;
  }
  // The interval is kept in seconds: 100 usec gives 100 * 1e-6 = 0.0001 and 10 kHz gives 0.001 /
  // 10 = 0.0001. An unknown unit takes the number as seconds.
  if (ClkUnitScale == "usec")
    m_dSampleInterval = v * 1e-6;
  else if (ClkUnitScale == "msec")
    m_dSampleInterval = v * 0.001;
  else if (ClkUnitScale == "Hz")
    m_dSampleInterval = 1.0 / v;
  else if (ClkUnitScale == "kHz")
    m_dSampleInterval = 0.001 / v;
  else if (ClkUnitScale == "MHz")
    m_dSampleInterval = 1e-6 / v;
  else
    m_dSampleInterval = v;
}

double CCard::GetRemainingTime() {
  // Both counts are atomics and are read while the thread goes on counting. With 1000 frames
  // planned, 400 in the file and 0.01 s per frame, 6 s remain.
  return static_cast<double>(g_Acq.nFramesPlanned.load() - g_Acq.nFramesInFile.load()) *
         m_dSampleInterval;
}

void CCard::SetDefaultRange() {
  // The codes 0 to 3 have limits here; with any other code the limits set before stay in force.
  switch (m_nRangeCode) {
    case 0:
      m_dRangeLow = -10.0;
      m_dRangeHigh = 10.0;
      break;
    case 1:
      m_dRangeLow = 0.0;
      m_dRangeHigh = 10.0;
      break;
    case 2:
      m_dRangeLow = -5.0;
      m_dRangeHigh = 5.0;
      break;
    case 3:
      m_dRangeLow = 0.0;
      m_dRangeHigh = 5.0;
      break;
    default: break;
  }
}

std::int64_t CCard::GetDiskFreeBytes() {
  struct statvfs s;
  // An unreadable path reports 0 bytes free, so the space check before a start refuses a recording
  // that needs any.
  if (statvfs(fw::NativePath(MessPath).c_str(), &s) != 0) return 0;
  // f_bavail counts the blocks an ordinary user may still take, without the reserve kept for root.
  return static_cast<std::int64_t>(s.f_bavail) * static_cast<std::int64_t>(s.f_frsize);
}

void CCard::GetDiskRecordTime(double& seconds) {
  const int on = GetSwitchedOnCount();
  if (on == 0) {
    // -1 tells the caller that no channel is on; it also avoids the division by zero below.
    seconds = -1.0;
    return;
  }
  const std::int64_t perChannel = GetDiskFreeBytes() / on;
  // Reckons two bytes for a value and one value per channel in each sample interval. With
  // 8,000,000 bytes free, 4 channels and 0.001 s this is 1,000,000 values per channel, or 1000 s.
  seconds = static_cast<double>(perChannel / 2) * m_dSampleInterval;
}

bool CCard::SetVideoFrameRate(double framesPerSecond) {
  // A rate of 0 or below (the video program did not answer or answered nonsense) gives
  // no video clock rather than a division by zero.
  if (!(framesPerSecond > 0.0) || !std::isfinite(framesPerSecond) || !(m_dSampleInterval > 0.0)) {
    m_nVideoDivider = 0;
    m_dVideoFrameInterval = 0.0;
    Tell(CCardMessage::kWarning,
         FormatC("%s (%g)",
                 CardText("Der Videorekorder meldet keine g\xFCltige Bildrate: "
                          "kein Videotakt",
                          "The video recorder reports no valid frame rate: no video "
                          "clock")
                     .c_str(),
                 framesPerSecond));
    return false;
  }
  // The divider is the number of samples for one video frame: 25 frames per second at 0.001 s give
  // 40.
  double d = std::round(1.0 / (framesPerSecond * m_dSampleInterval));
  // A frame rate faster than the sample clock still takes every sample, not none.
  if (!(d >= 1.0)) d = 1.0;
  // A double beyond the range of int has no defined conversion, so the divider is capped at the
  // largest int first.
  if (d > 2147483647.0) d = 2147483647.0;
  m_nVideoDivider = static_cast<int>(d);
  // Holds a rate in frames per second, the one that the rounded divider really gives. 30 frames
  // per second at 0.001 s lead to the divider 33, and this becomes about 30.3.
  m_dVideoFrameInterval = 1.0 / (m_dSampleInterval * m_nVideoDivider);
  return true;
}

// ---- Ranges -----------------------------------------------------------------------------

void CCard::ComputeMeasuringRange(int channel) {
  // Cleared first, so a row without complete scaling leaves empty texts instead of the range of
  // the channel computed before.
  m_strRangeLow.clear();
  m_strRangeHigh.clear();
  const CChanDef* d = GetChanDef(channel);
  if (!d || d->strVon.empty() || d->strBis.empty() || d->strVonUe.empty() || d->strBisUe.empty())
    return;
  const double von = Number(d->strVon), bis = Number(d->strBis);
  const double vonUe = Number(d->strVonUe), bisUe = Number(d->strBisUe);
  // Equal voltage limits give no straight line: no range rather than inf or NaN.
  if (bisUe == vonUe) return;
  // Draws the line through the two scaling points and reads it at the ends of the card's input
  // range. With 0 to 100 for 0 to 5 V, k is 20 and dd is 0, so a card of -10 to 10 V measures -200
  // to 200.
  const double k = (bis - von) / (bisUe - vonUe);
  const double dd = bis - bisUe * k;
  const double lo = k * m_dRangeLow + dd, hi = k * m_dRangeHigh + dd;
  if (!std::isfinite(lo) || !std::isfinite(hi)) return;
  m_strRangeLow = FormatC("%g", lo);
  m_strRangeHigh = FormatC("%g", hi);
}

void CCard::ComputeCANRange(int row) {
  CChanDef* d = GetChanDef(row);
  if (!d) return;
  // A row without a number gets its row index as number, so this call changes the record beyond
  // its range texts.
  if (d->strMnr.empty()) d->strMnr = FormatC("%d", row);
  const double f = Number(d->strCANFaktor), o = Number(d->strCANOffset);
  // The word length is typed by the user; it is held between 0 and 64 bits before it becomes a
  // power of two.
  const int n = std::max(0, std::min(AtoiC(d->strCANWortLaenge), 64));
  const std::string& fmt = d->strCANFormat;
  double low, high;
  if (fmt == "Signed Intel" || fmt == "Signed Motorola") {
    const double half = n > 0 ? std::ldexp(1.0, n - 1) : 0.5;
    low = o - half * f;
    high = o + half * f;
  } else if (fmt.compare(0, 4, "Real") == 0) {
    low = -10.0;
    high = 10.0;
  } else {
    low = o;
    high = o + std::ldexp(1.0, n) * f;
  }
  const double m = std::max(std::fabs(low), std::fabs(high));
  // The logarithm of 0 is minus infinity, so a range of zero takes the exponent 1 instead. It then
  // ends at 10 * 10 = 100.
  const double e = m > 0.0 ? std::floor(std::log10(m)) : 1.0;
  const double p = std::pow(10.0, e);
  const double g = m / p;
  double h;
  // The larger limit is split into a power of ten and a mantissa, and the mantissa is drawn to 1,
  // 2, 5 or 10. A signed 16-bit value with factor 0.1 and offset 0 has the limit 3276.8, hence p =
  // 1000, g = 3.2768 and h = 2, which makes the range -2000 to 2000.
  if (g > 1.0 && g < 2.0)
    h = 1.0;
  else if (g >= 2.0 && g < 4.0)
    h = 2.0;
  else if (g >= 4.0 && g < 8.0)
    h = 5.0;
  else
    h = 10.0;
  const double value = h * p;
  d->strCANBis = FormatC("%g", value);
  // A range that does not go below zero starts at 0; any other is made symmetric around it.
  d->strCANVon = FormatC("%g", low >= 0.0 ? 0.0 : -value);
}

// ---- Present value ------------------------------------------------------------------------

bool CCard::ReadPresentValue(int channel, std::string& volts, std::string& physical,
                             std::string& channelText, std::string& unitText) {
  // False for a row that does not exist or a plug-in without this entry; the four texts then stay
  // as the caller passed them.
  if (!GetChanDef(channel) || !m_pDrvGetOneValue) return false;
  char text[256] = {};
  return PresentValueTexts(channel, m_pDrvGetOneValue(channel, text), volts, physical, channelText,
                           unitText);
}

bool CCard::PresentValueTexts(int channel, int rawValue, std::string& volts, std::string& physical,
                              std::string& channelText, std::string& unitText) {
  const CChanDef* d = GetChanDef(channel);
  if (!d) return false;
  // Only the low 16 bits count, read as a signed number from -32768 to 32767.
  const int raw = static_cast<std::int16_t>(rawValue);
  const double step = (m_dRangeHigh - m_dRangeLow) / 65536.0;
  // Raw 0 lies in the middle of the input range. For -10 to 10 V a step is 20 / 65536 V, so raw
  // 16384 gives 5 V and raw -32768 gives -10 V.
  const double v = m_dRangeLow + 32768.0 * step + raw * step;
  volts = FormatC("%7.3f V", v);
  // The stars remain when a scaling text is empty, when both voltage limits are equal or when the
  // result is not finite. The call still succeeds, as the voltage is known.
  physical = "****";
  if (!d->strVonUe.empty() && !d->strBisUe.empty() && !d->strVon.empty() && !d->strBis.empty()) {
    const double vonUe = Number(d->strVonUe), bisUe = Number(d->strBisUe);
    if (bisUe != vonUe) {
      const double von = Number(d->strVon), bis = Number(d->strBis);
      const double p = von + (v - vonUe) * (bis - von) / (bisUe - vonUe);
      if (std::isfinite(p)) physical = FormatC("%8.3f", p);
    }
  }
  channelText = FormatC("Kanal:%d\r\n", d->nIndex) + d->strName;
  // Without a unit the caller's text is left untouched, so it should be empty before the call.
  if (!d->strUnit.empty()) unitText = "[" + d->strUnit + "]";
  return true;
}

// ---- Publication ----------------------------------------------------------------------------

void CCard::PublishChannels() {
  KX_SetNrOfChan(GetSwitchedOnCount());
  int e = 0;
  for (int r = 0; r < m_nChanDefCount; ++r) {
    const CChanDef& d = m_pChanDef[r];
    if (!d.bEin) continue;
    ComputeMeasuringRange(r);
    // The divider comes from g_Acq, so the acquisition tables have to be laid out for the present
    // rows before this runs. A divider of 10 at 0.001 s publishes a channel interval of 0.01 s.
    // Positions past the table count with a divider of 1.
    const int divider = e < kMaxAcqChannels ? g_Acq.Chan[e].EffectiveDivider() : 1;
    // The channel goes out under its position e, with its table row r beside it. The range texts
    // are those that ComputeMeasuringRange has just left for this row, so that call has to come
    // first.
    KX_SetChanDef(e, r, d.strMnr.c_str(), d.strName.c_str(), d.strUnit.c_str(), d.strPol.c_str(),
                  divider * m_dSampleInterval, -1.0, 1.0, Number(m_strRangeLow),
                  Number(m_strRangeHigh), 0);
    ++e;
  }
}

// ---- Checks before a start ----------------------------------------------------------------

bool CCard::PrepareChannels(int&, std::string& message, bool start) {
  return CheckBeforeStart(message, start);
}

namespace {

bool FolderWritable(const std::string& storedPath) {
  const std::string path = fw::NativePath(storedPath);
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // Creating a file in a folder takes the right to search it as well as the right to write, hence
  // both bits.
  return access(path.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

bool CCard::CheckBeforeStart(std::string& message, bool start) {
  // In the modes 1 and 3 data goes to files. The tests of folder, existing files, measuring time
  // and disk space apply to these modes alone.
  const bool storing = StorageMode == 1 || StorageMode == 3;
  if (storing) {
    if (!FolderWritable(MessPath)) {
      message = CardString(IDS_CHECK_DATA_PATH);
      return false;
    }
    // A recording left unfinished is a recording: finished, it is asked about like any.
    if (start) FinishUnfinishedFiles();
    if (!CheckExistingFiles(start)) {
      message = CardString(IDS_CHANGE_FILE_NAME);
      return false;
    }
  }
  // A negative or endless interval is no clock either.
  if (!(m_dSampleInterval > 0.0) || !std::isfinite(m_dSampleInterval)) {
    message = CardString(IDS_DEFINE_CLOCKRATE);
    return false;
  }
  const double planned = Messdauer / m_dSampleInterval;
  // Written with the negation so that a NaN is refused too. 0.0005 s at an interval of 0.001 s are
  // half a frame and fail.
  if (storing && !(planned >= 1.0)) {
    message = CardText("Die Messzeit ist k\xFCrzer als ein Abtastintervall.",
                       "The measuring time is shorter than one sample interval.");
    return false;
  }
  if (!ComputeBlockLayout(message)) return false;

  // Trigger levels are converted with the channel's gain; a trigger row that is off or a
  // gain of 0 would make the thread read a channel that is not there or divide by zero.
  struct TriggerCheck {
    std::int32_t row;
    bool start;
  };
  for (const TriggerCheck t :
       {TriggerCheck{TriggerKanalStart, true}, TriggerCheck{TriggerKanalStop, false}}) {
    // A negative row means the trigger is not used.
    if (t.row < 0) continue;
    const int e = AcqPositionOfRow(t.row);
    const CChanDef* d = GetChanDef(t.row);
    const std::string name = d ? ChannelText(*d) : FormatC("%d", t.row);
    // The position has to be proved valid here, because it indexes g_Acq.Chan and m_ChanInfo right
    // below.
    if (e < 0 || e >= g_Acq.nAcqChannels) {
      message = FillText(CardText("Der Triggerkanal %s ist nicht eingeschaltet.",
                                  "The trigger channel %s is not switched on."),
                         {name});
      return false;
    }
    const AcqChannel& c = g_Acq.Chan[e];
    // A digital word as start trigger and a frequency channel as either trigger pass without a
    // gain; a digital word as stop trigger still needs one. Whether a channel is a frequency is
    // told by Kind when b32Bit is set and by SubKind otherwise.
    const bool digitalWord = t.start && m_ChanInfo[e].nKind == QZ_CHAN_DIGITAL_WORD;
    const bool frequency = (b32Bit && c.Kind == 1) || (!b32Bit && c.SubKind == 1);
    if (!digitalWord && !frequency && (c.Gain == 0.0 || !std::isfinite(c.Gain))) {
      message = FillText(CardText("Der Triggerkanal %s hat die Verst\xE4rkung 0: sein "
                                  "Triggerpegel l\xE4sst sich nicht umrechnen.",
                                  "The trigger channel %s has a gain of 0: its trigger level "
                                  "cannot be converted."),
                         {name});
      return false;
    }
  }

  if (storing) {
    const std::int64_t free = GetDiskFreeBytes();
    if (m_nBytesNeeded > free) {
      message = CardText("Die Daten passen nicht auf mehr auf den definierten Datentr\xE4ger",
                         "No more free bytes on disk for the defined file length");
      return false;
    }
  }
  if (m_bNumberedFiles && Teiler > 1) {
    // The cap stays just below the largest 64-bit integer, about 9.22e18, so the conversion cannot
    // overflow for a very long measuring time.
    const std::int64_t frames = static_cast<std::int64_t>(std::min(planned, 9.2e18));
    std::int32_t g = Teiler;
    while (g > 1 && frames % g != 0) --g;
    // The search goes down to the largest divider that splits the frames evenly and offers it in
    // the message. With 1000 frames and Teiler 7, 6 leaves a rest and 5 fits; 1 ends the search at
    // the latest.
    if (g != Teiler) {
      message = FillText(CardString(IDS_DIVIDER_MISMATCH), {FormatC("%d", g)});
      return false;
    }
  }
  return true;
}

// ---- Start and stop -----------------------------------------------------------------------

bool CCard::Start() {
  if (!PrepareFileName()) {
    AbandonStart();
    return false;
  }
  // The nothrow form gives null instead of an exception, so a lack of memory ends in a message and
  // an abandoned start.
  g_Acq.pBlockBuffer.reset(new (std::nothrow) std::uint8_t[kBlockBufferBytes]);
  if (!g_Acq.pBlockBuffer) {
    Tell(CCardMessage::kError, "Not enough RAM");
    AbandonStart();
    return false;
  }
  std::memset(g_Acq.pBlockBuffer.get(), 0, kBlockBufferBytes);
  m_tStartTime = std::time(nullptr);
  m_bRingAdvanced = false;
  ClearAcqNotices();
  m_nFramesWritten = 0;
  g_Acq.nBlockIndex = 0;
  g_Acq.nFramesInFile = 0;
  // The frame counts are set to zero before this header is written; Stop writes it again once the
  // final count is known.
  WriteHeader();
  if (!CreateDataFiles()) {
    PostToMainWnd(WM_BRING_TO_FRONT);
    Tell(CCardMessage::kError, CardString(IDS_CANT_OPEN_DATAFILE));
    AbandonStart();
    return false;
  }
  InitAcquisitionState();
  DescribeFile();
  g_nSamplesReceived = 0;
  // A GPS receiver that does not start gives at most a warning; the measurement goes on without
  // it.
  if (bIncludeGPS && !m_Gps.Start() && !m_Gps.GetWarning().empty())
    Tell(CCardMessage::kWarning, m_Gps.GetWarning());
  return true;
}

// Undoes a start that fails before the thread exists. It frees the block buffer without a join, so
// it must not be called while an acquisition thread runs.
void CCard::AbandonStart() {
  m_bRunning = false;
  // A data file created for the start holds no frames: finished so, it is a valid file.
  CloseDataFile();
  m_bFileOpen = false;
  SyncDataFiles();
  g_Acq.pBlockBuffer.reset();
  UnloadDriver();
}

bool CCard::StartAcquisitionOrUndo(fw::ThreadPriority priority, const std::function<void()>& undo) {
  if (StartAcquisitionThread(this, priority)) return true;
  m_bRunning = false;
  // At this point the plug-in may already be measuring, so it is stopped before the card class
  // takes back its own steps in undo. That function is called without a test and must not be
  // empty.
  if (m_pDrvStop) m_pDrvStop();
  StopSoundRecording();
  undo();
  BroadcastNotify(NOTIFY_STATE, RECORDER_STATE_OFF);
  Tell(CCardMessage::kError,
       CardText("Die Messung kann nicht starten.", "The measurement cannot start."));
  return false;
}

void CCard::JoinAcquisitionThread() {
  // A thread that joins itself fails with an exception, so a call from the worker does nothing.
  // After a join the thread is no longer joinable, which lets Stop and the destructor both call
  // this.
  if (m_AcqThread.joinable() && m_AcqThread.get_id() != std::this_thread::get_id())
    m_AcqThread.join();
}

bool CCard::WaitForAcquisitionThread(int timeoutMs) {
  const std::uint32_t start = fw::GetTickCount();
  // The unsigned difference of two tick counts stays right when the counter wraps: from 0xFFFFFFF6
  // to 0x14 it is 30. A negative timeout becomes 0, which tests the end flag without waiting.
  const std::uint32_t limit = static_cast<std::uint32_t>(std::max(0, timeoutMs));
  while (!m_bAcqThreadEnded.load() && fw::GetTickCount() - start < limit) fw::Sleep(10);
  // After a timeout the thread still runs and is not joined, so the caller must not free anything
  // it uses. Once the end flag is set, the join has little left to wait for.
  if (!m_bAcqThreadEnded.load()) return false;
  JoinAcquisitionThread();
  return true;
}

bool CCard::Stop() {
  // The thread has posted its end by now; should it still run, it ends at its next
  // frame once the flag is clear, and nothing is closed under it.
  m_bRunning = false;
  JoinAcquisitionThread();
  if (bIncludeGPS) m_Gps.Stop();
  if (m_pDrvStop) m_pDrvStop();
  // Read after the join, when the thread adds no more frames; the header written next needs the
  // final count.
  m_nFramesWritten = g_Acq.nFramesInFile.load();
  WriteHeader();
  const bool closed = CloseDataFile();
  // The measurement ends with its files on the disk.
  SyncDataFiles();
  if (!m_bKeepDriver) UnloadDriver();
  g_Acq.nFramePos = 0;
  // The exchange reads the flag and clears it in one step. When the ring has already moved on to
  // its next file, it must not move a second time here.
  if (!m_bRingAdvanced.exchange(false)) NextRingFile();
  StopSoundRecording();
  g_Acq.pBlockBuffer.reset();
  // A measurement that the thread ended on a failure is not a good one.
  return closed && !HasAcqFailure();
}

// ---- Plug-in binding ----------------------------------------------------------------------

bool CCard::LoadPlugin(const char* windowsName) {
  // The entry points of an earlier library have to be forgotten before another one takes its
  // place.
  UnloadDriver();
  std::string reason;
  if (!m_Plugin.Load(windowsName, &reason)) {
    Tell(CCardMessage::kInformation, reason, "Error");
    return false;
  }
  return true;
}

void CCard::UnloadDriver() {
  // Each callback resets an entry point bound from the library. They run before the library is
  // freed, so that no pointer is left into code that is gone; the tests for null entries in this
  // class depend on that.
  for (auto& forget : m_BoundEntries) forget();
  m_BoundEntries.clear();
  m_Plugin.Free();
}

int CCard::GetLog(CCANFrame* buffer) { return m_pDrvGetLog ? m_pDrvGetLog(buffer) : 0; }

void CCard::SendCan(int id, int length, const std::uint8_t* data) {
  if (m_pDrvSendCan) m_pDrvSendCan(1, id, length, data);
}

// ---- Comment, marks, sound ------------------------------------------------------------------

void CCard::SetCommentEditorFactory(std::function<std::unique_ptr<fw::Dialog>()> factory) {
  CommentEditorFactory() = std::move(factory);
}

void CCard::ShowCommentEditor() {
  if (!m_pCommentEditor) {
    auto& factory = CommentEditorFactory();
    std::unique_ptr<fw::Dialog> dlg =
        factory ? factory() : std::make_unique<fw::Dialog>(kCommentTemplate);
    if (!dlg || !dlg->Create()) return;
    dlg->SetWindowPos(nullptr, 200, 50, 0, 0, fw::SWP_NOSIZE | fw::SWP_NOZORDER);
    // The text is filled in only when the editor is created. Later calls just show the same window
    // again, with whatever the user has typed.
    dlg->SetDlgItemText(kCommentEdit, m_strComment);
    // Kept only after it was created and filled, so a failed creation leaves the member empty and
    // the next call tries again.
    m_pCommentEditor = std::move(dlg);
  }
  m_pCommentEditor->ShowWindow(fw::SW_SHOW);
}

void CCard::TakeCommentText() {
  if (!m_pCommentEditor) return;
  // The dialog is asked before the lock is taken, so that nobody waits for m_markLock while the
  // window answers.
  std::string text = m_pCommentEditor->GetDlgItemText(kCommentEdit);
  std::lock_guard<std::mutex> lock(m_markLock);
  m_strComment = std::move(text);
}

std::string CCard::GetCommentText() {
  std::lock_guard<std::mutex> lock(m_markLock);
  return m_strComment;
}

void CCard::AddMarker() {
  std::lock_guard<std::mutex> lock(m_markLock);
  // A mark is the number of frames in the current file at this moment, so it counts from the start
  // of that file and not of the whole ring.
  m_Marks.push_back(g_Acq.nFramesInFile.load());
}

std::vector<std::int64_t> CCard::GetMarks() {
  std::lock_guard<std::mutex> lock(m_markLock);
  return m_Marks;
}

bool CCard::CanExportCanDatabase() {
  for (int r = 0; r < m_nChanDefCount; ++r)
    if (m_Selection[r] && !m_pChanDef[r].strCANId.empty()) return true;
  return false;
}

std::string CCard::GetInputModeText(bool differential) {
  return differential ? "Differential" : "Single-ended";
}

void CCard::ShowRebootHint() { Tell(CCardMessage::kInformation, CardString(IDS_REBOOT_HINT)); }

namespace {
std::string SoundFileName(const std::string& dataFile) {
  std::string name = dataFile;
  // "a.kdt" becomes "a.ksd". The ending is compared with case, and a name with another ending
  // keeps it: "a.dat" becomes "a.dat.ksd".
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".kdt") == 0)
    name.replace(name.size() - 4, 4, ".ksd");
  else
    name += ".ksd";
  return name;
}
}  // namespace

void CCard::StartSoundRecording() {
  const bool storing = StorageMode == 1 || StorageMode == 3;
  if (!g_bSoundRecorder || !storing) return;
  CSoundInput& sound = GetSoundInput();
  if (sound.GetDevice() < 0) return;
  // Numbered files that restart by themselves are recorded without sound.
  if (m_bNumberedFiles && AutoRestart) return;
  fw::Profile profile("Tolvar");
  // The stored level is a percentage, 100 when none is stored, and is held between 0 and 100
  // before it is scaled: 80 sets the microphone to 0.8.
  const int level = std::max(0, std::min(profile.GetInt("Einstellungen", "MicLevel", 100), 100));
  SetMicrophoneLevel(level / 100.0);
  sound.Start(SoundFileName(GetDataFileName()));
}

void CCard::StopSoundRecording() {
  const bool storing = StorageMode == 1 || StorageMode == 3;
  if (g_bSoundRecorder && storing) GetSoundInput().Stop();
}

void CCard::QuitAfterDataLoss() {
  fw::LogLine("data loss: the configuration is saved and the program ends");
  // SendMessage returns only after the save command was handled, so the configuration is written
  // before the others are told to quit.
  if (g_hMainWnd) fw::SendMessage(g_hMainWnd, fw::WM_COMMAND, fw::ID_FILE_SAVE, 0);
  BroadcastNotify(NOTIFY_QUIT, 0);
  CDlgTimeout notice(m_pTableView);
  notice.DoModal();
  // Everything of the measurement is on the disk: nothing that static objects or Qt
  // would tear down at a normal exit is needed any more.
  std::fflush(nullptr);
  // _Exit runs no destructors and does not flush the C streams, which is why fflush has to come
  // right before it. The status 1 marks the end as a failure.
  std::_Exit(1);
}

// ---- CAN database export -----------------------------------------------------------------------

void CCard::ExportCanDatabase(int firstRow) {
  std::string path;
  if (!candb::ChooseFile(m_pTableView, path)) return;

  std::vector<int> rows;
  GetSelectedChannels(rows);
  if (rows.empty()) {
    const int last = std::min(GetChannelCount(), m_nChanDefCount);
    // With nothing selected, at most 256 rows from firstRow on are exported, limited by the
    // channel count and the records present.
    for (int r = std::max(firstRow, 0); r < firstRow + 256 && r < last; ++r) rows.push_back(r);
  }

  // Rows whose texts name one identifier ("0x100" and "256") are one message: a file may
  // hold a message once, and "0x100" is no identifier of the format.
  std::string out = candb::kHead, valueTypes;
  std::vector<bool> done(rows.size(), false);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const CChanDef* first = GetChanDef(rows[i]);
    if (done[i] || !first || first->strCANId.empty()) continue;
    const int id = CChanDef::CanIdOfText(first->strCANId);
    std::vector<int> message;
    // Starts at row i, as the rows before it are already written or have no identifier. Marking
    // the rows found keeps them from opening a second message later.
    for (std::size_t j = i; j < rows.size(); ++j) {
      const CChanDef* d = GetChanDef(rows[j]);
      if (!done[j] && d && !d->strCANId.empty() && CChanDef::CanIdOfText(d->strCANId) == id) {
        message.push_back(rows[j]);
        done[j] = true;
      }
    }
    std::string name;
    for (int r : message) name += FormatC("QZ%d_", r);
    // Each row adds its index and an underscore; the last underscore is dropped, so the rows 3 and
    // 4 give "QZ3_QZ4".
    if (!name.empty()) name.pop_back();
    // The first row of a message decides its length for all of them: 8 bytes when the cell is
    // empty, otherwise the number held between 0 and 8.
    const int bytes = first->strCANDatenBytes.empty()
                          ? 8
                          : std::max(0, std::min(AtoiC(first->strCANDatenBytes), 8));
    out += FormatC("BO_ %u %s: %d QZ__XXX\r\n", candb::MessageId(id), name.c_str(), bytes);
    for (int r : message) {
      // Each row in message passed the null test when it was collected, so it is used here without
      // another one.
      const CChanDef& d = *GetChanDef(r);
      int start = AtoiC(d.strCANStartBit);
      const int length = AtoiC(d.strCANWortLaenge);
      const int code = d.GetCANFormatCode();
      // Reals are signed in either byte order; the value type below says they are floats.
      const bool motorola = code == 2 || code == 3 || code == 12 || code == 13;
      // The codes 0 and 2 are the unsigned ones, Intel and Motorola.
      const bool isSigned = code != 0 && code != 2;
      // A Motorola start bit is converted for the file; an Intel one is written as it stands in
      // the table.
      if (motorola) start = ConvertCANStartBit(start, length);
      const std::string signal =
          candb::Identifier(d.strName.empty() ? FormatC("QZ%d", r) : d.strName);
      // A signed Intel row "Speed" from bit 0 with 16 bits, factor 0.1, offset 0 and range -2000
      // to 2000 gives: SG_ Speed : 0|16@1- (0.1,0) [-2000|2000], followed by its unit in quotes.
      out += " SG_ " + signal + " : " + FormatC("%d|%d@", start, length) +
             candb::OrderAndSign(motorola, isSigned) + " (" + candb::Number(d.strCANFaktor) + "," +
             candb::Number(d.strCANOffset) + ") [" + candb::Number(d.strCANVon) + "|" +
             candb::Number(d.strCANBis) + "] \"" + candb::Quoted(d.strUnit) + "\" QZ__XXX\r\n";
      // The value type is 2 for a 64-bit and 1 for a 32-bit float. These lines are gathered apart,
      // because they name messages and signals and follow after all of them in the file.
      if (code >= 10 && code <= 13)
        valueTypes += FormatC("SIG_VALTYPE_ %u %s : %d;\r\n", candb::MessageId(id), signal.c_str(),
                              code == 11 || code == 13 ? 2 : 1);
    }
  }
  if (!valueTypes.empty()) out += "\r\n" + valueTypes;
  // The result is not needed here, since WriteFile tells the user about a failure itself.
  candb::WriteFile(path, out);
}

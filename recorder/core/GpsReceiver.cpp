/*
 * Keeps the last known GPS values and publishes them as a packed record for another thread to
 * copy. Start opens the port and runs ReaderThread, which hands each line to ParseSentence; that
 * updates the values it can read and calls Pack. Pack builds the record from the values enabled in
 * bEnable and stores it under the sequence counter seq_, against which GetSampleRecord checks its
 * copy. An empty or malformed field leaves the former value standing, so the record repeats old
 * values while the receiver has no new ones.
 */
#include "GpsReceiver.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Clock.h"
#include "Log.h"
#include "SettingsForm.h"
#include "TextArchive.h"
#include "TextUtil.h"

namespace {

// One knot is 1852 m per hour, so the factor is 1852 / 3600.
constexpr double kKnotsToMs = 0.5144444444444445;

// Empty fields are kept so that positions stay fixed: "a,,b" gives "a", "" and "b". An empty line
// gives one empty field, so element 0 exists for every input. The views point into the caller's
// line and must not outlive it.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> f;
  size_t p = 0;
  for (;;) {
    size_t c = line.find(',', p);
    f.push_back(line.substr(p, c == std::string_view::npos ? std::string_view::npos : c - p));
    if (c == std::string_view::npos) break;
    p = c + 1;
  }
  return f;
}

bool IsDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A plain decimal number with '.' ("022.4", "-3.5"); empty or malformed fields give false.
bool Number(std::string_view s, double* out) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  bool digits = false, point = false;
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9') {
      digits = true;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // A lone sign or point gets through the loop but holds no digit.
  if (!digits) return false;
  *out = AtofC(s);
  return true;
}

bool Integer(std::string_view s, int* out) {
  // Six digits at most keep the value within an int; a sign is refused too.
  if (!IsDigits(s) || s.size() > 6) return false;
  *out = AtoiC(s);
  return true;
}

// ddmm.mmmm or dddmm.mmmm to minutes: the degrees are two characters when exactly four
// precede the decimal point, three when five do.
bool Minutes(std::string_view s, double* out) {
  size_t point = s.find('.');
  size_t whole = point == std::string_view::npos ? s.size() : point;
  // "4916.45" has four characters before the point, so 49 degrees and 16.45 minutes give 49 * 60 +
  // 16.45 = 2956.45.
  size_t degreeDigits = whole == 4 ? 2 : whole == 5 ? 3 : 0;
  if (degreeDigits == 0 || !IsDigits(s.substr(0, whole))) return false;
  double minutes = 0;
  if (!Number(s.substr(degreeDigits), &minutes)) return false;
  *out = AtoiC(s.substr(0, degreeDigits)) * 60.0 + minutes;
  return true;
}

// Truncation towards zero into the record's integer range; out-of-range values stay at
// the range's end instead of wrapping.
template <typename T>
T Trunc(double v) {
  // Only NaN differs from itself; it would pass both range checks below and make the cast
  // undefined.
  if (!(v == v)) return 0;
  double t = std::trunc(v);
  if (t > static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  if (t < static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  return static_cast<T>(t);
}

}  // namespace

CGpsReceiver::CGpsReceiver() {
  static const char* const names[8] = {"Latitude",  "Longitude", "Alt", "Speed",
                                       "Direction", "",          "",    ""};
  static const char* const units[8] = {"\xB0", "\xB0", "m", "m/s", "\xB0", "", "", ""};
  for (int i = 0; i < 8; ++i) {
    strChannelNames[i] = names[i];
    strUnits[i] = units[i];
  }
}

// Destroying a std::thread that is still joinable would terminate the program.
CGpsReceiver::~CGpsReceiver() { Stop(); }

void CGpsReceiver::ClearChannelSelection() {
  for (bool& b : bEnable) b = false;
}

bool CGpsReceiver::Start() {
  // A reader still running must be joined first, as assigning to a joinable reader_ terminates the
  // program.
  Stop();
  warning_.clear();
  int port = AtoiC(strCom);
  char parity = strParity.empty() ? '\0' : strParity[0];
  if (!m_Port.Open(port, AtoiC(strBitRate), AtoiC(strDatabits), parity, AtoiC(strStopBits))) {
    warning_ = FormatC("GPS: COM%d: ", port) + m_Port.GetLastError();
    fw::LogLine("%s", warning_.c_str());
    return false;
  }
  // Stop leaves the flag set, so it is cleared before the new thread first tests it.
  stop_.store(false);
  sentences_.store(0);
  reader_ = std::thread([this] { ReaderThread(); });
  return true;
}

void CGpsReceiver::Stop() {
  stop_.store(true);
  // The join comes before the close so that the port is not closed under a running ReadLine.
  if (reader_.joinable()) reader_.join();
  m_Port.Close();
}

void CGpsReceiver::ReaderThread() {
  fw::SetCurrentThreadPriority(fw::ThreadPriority::Lowest);
  char line[CSerialPort::kBufferSize];
  while (!stop_.load(std::memory_order_relaxed)) {
    // Each empty read waits for the port's read time-out, so this does not spin.
    int n = m_Port.ReadLine(line);
    if (n > 0 && ParseSentence(std::string_view(line, static_cast<size_t>(n))))
      sentences_.fetch_add(1, std::memory_order_relaxed);
    // When the port is no longer open the thread ends by itself; IsRunning stays true until Stop
    // has joined it.
    if (!m_Port.IsOpen()) break;
  }
}

// Runs on the reader thread; a call from elsewhere while that thread runs would break the
// single-writer rule of Pack. A sentence of another type changes no value but is still packed and
// counted.
bool CGpsReceiver::ParseSentence(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  std::vector<std::string_view> f = SplitFields(line);
  double d = 0;
  int i = 0;
  if (f[0] == "$GPRMC") {
    if (f.size() < 9) return false;
    // 22.4 knots become 11.52 m/s, which Pack stores as 115.
    if (Number(f[7], &d)) speed_ = static_cast<float>(d * kKnotsToMs);
    if (Number(f[8], &d)) course_ = static_cast<float>(d);
  } else if (f[0] == "$GPGGA") {
    if (f.size() < 11) return false;
    if (Minutes(f[2], &d)) lat_ = d;
    if (Minutes(f[4], &d)) lon_ = d;
    if (Integer(f[6], &i)) quality_ = i;
    if (Integer(f[7], &i)) sats_ = i;
    if (Number(f[8], &d)) hdop_ = static_cast<float>(d);
    if (Number(f[9], &d)) alt_ = static_cast<float>(d);
  }
  Pack();
  return true;
}

void CGpsReceiver::Pack() {
  std::uint8_t bytes[20] = {};
  int n = 0;
  auto put32 = [&](std::int32_t v) {
    std::memcpy(bytes + n, &v, 4);
    n += 4;
  };
  auto put16 = [&](std::int16_t v) {
    std::memcpy(bytes + n, &v, 2);
    n += 2;
  };
  // A disabled value takes no room, so the later ones move up: with only latitude and speed
  // enabled, speed lies at byte 4 and the record has 3 words.
  if (bEnable[latitude]) put32(Trunc<std::int32_t>(lat_ * 100000.0));
  if (bEnable[longitude]) put32(Trunc<std::int32_t>(lon_ * 100000.0));
  // The int16 ends at 32767, so an altitude above 3276.7 m stays at that value.
  if (bEnable[altitude]) put16(Trunc<std::int16_t>(static_cast<double>(alt_) * 10.0));
  if (bEnable[speed]) put16(Trunc<std::int16_t>(static_cast<double>(speed_) * 10.0));
  if (bEnable[course]) put16(Trunc<std::int16_t>(static_cast<double>(course_)));
  if (bEnable[satellites]) put16(Trunc<std::int16_t>(sats_));
  if (bEnable[quality]) put16(Trunc<std::int16_t>(quality_));
  if (bEnable[hdop]) put16(Trunc<std::int16_t>(static_cast<double>(hdop_) * 10.0));

  std::uint32_t words[5];
  std::memcpy(words, bytes, sizeof words);
  std::uint32_t s = seq_.load(std::memory_order_relaxed);
  // The odd count marks the record as being changed. The release fence keeps the data stores below
  // from becoming visible ahead of it, and the release store of the even count publishes them.
  seq_.store(s + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  for (int k = 0; k < 5; ++k) packed_[k].store(words[k], std::memory_order_relaxed);
  packedWords_.store(n / 2, std::memory_order_relaxed);
  seq_.store(s + 2, std::memory_order_release);
}

GpsSample CGpsReceiver::GetSampleRecord() const {
  GpsSample out;
  std::uint32_t words[5];
  for (;;) {
    std::uint32_t s1 = seq_.load(std::memory_order_acquire);
    // Odd means that Pack is in the middle of its stores, so the copy is not even begun.
    if (s1 & 1) {
      std::this_thread::yield();
      continue;
    }
    for (int k = 0; k < 5; ++k) words[k] = packed_[k].load(std::memory_order_relaxed);
    out.nWords = packedWords_.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    // An unchanged count proves that no Pack overlapped the copy; otherwise it is taken again. The
    // acquire fence keeps this second load behind the data loads.
    if (seq_.load(std::memory_order_relaxed) == s1) break;
  }
  std::memcpy(out.words, words, sizeof out.words);
  return out;
}

void CGpsReceiver::Serialize(TextArchive& ar) {
  if (ar.IsStoring()) {
    WriteSetting(ar, "Com:", strCom);
    WriteSetting(ar, "BitRate:", strBitRate);
    WriteSetting(ar, "Databits:", strDatabits);
    WriteSetting(ar, "Parity:", strParity);
    WriteSetting(ar, "StopBits:", strStopBits);
    WriteSettingInt(ar, "GPSScale:", nGPSScale);
    WriteEnd(ar);
    return;
  }
  std::string line;
  while (ar.ReadString(line)) {
    if (IsEndLine(line)) break;
    // The chain stops at the first call that returns true; a line that none of them takes is
    // passed over.
    ReadSetting(line, "Com:", strCom) || ReadSetting(line, "BitRate:", strBitRate) ||
        ReadSetting(line, "Databits:", strDatabits) || ReadSetting(line, "Parity:", strParity) ||
        ReadSetting(line, "StopBits:", strStopBits) || ReadSettingInt(line, "GPSScale:", nGPSScale);
  }
}

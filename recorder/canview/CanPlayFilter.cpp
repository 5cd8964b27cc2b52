/*
 * Turns the filter text into identifier ranges and thins out a replay's frames in two different
 * ways. Apply keeps the vector's length and overwrites the identifier word of each unwanted frame,
 * so the stamps of all frames stay in place, while ApplyTimeWindow erases frames at both ends.
 * Parse hands its ranges over only after the whole text has been read, so a refused text leaves
 * the filter empty.
 */
#include "CanPlayFilter.h"

#include <algorithm>
#include <cmath>
#include <charconv>

#include "CanFrameFile.h"
#include "TextUtil.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsSeparator(char c) { return c == '\r' || c == '\n' || c == ',' || c == ';'; }

int DigitValue(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One number at pos (moved past it); false with the reason.
bool ParseNumber(const std::string& s, std::size_t& pos, std::uint32_t& value,
                 std::string& reason) {
  const std::size_t start = pos;
  const bool hex = pos < s.size() && (s[pos] == 'x' || s[pos] == 'X');
  if (hex) ++pos;
  std::uint64_t v = 0;
  const std::size_t digits = pos;
  for (int d; pos < s.size() && (d = DigitValue(s[pos], hex)) >= 0; ++pos) {
    v = v * (hex ? 16 : 10) + static_cast<unsigned>(d);
    // Checked after each digit, so the 64-bit v cannot overflow: it is at most 0xFFFFFFFF before
    // the next digit is taken in.
    if (v > 0xFFFFFFFFull) {
      reason = FormatC("Filter: the number at character %zu is too large", start + 1);
      return false;
    }
  }
  // A lone "x" or a leading '-' ends here, and so does "170-", whose missing end gives the second
  // message.
  if (pos == digits) {
    if (pos < s.size())
      reason = FormatC("Filter: character %zu ('%c') is no identifier", pos + 1, s[pos]);
    else
      reason = "Filter: an identifier is missing at the end";
    return false;
  }
  value = static_cast<std::uint32_t>(v);
  return true;
}

}  // namespace

std::string CCANPlayFilter::RemoveBlanks(const std::string& text) {
  std::string out;
  for (char c : text)
    if (!IsBlank(c)) out += c;
  return out;
}

bool CCANPlayFilter::Parse(const std::string& text, std::string& reason) {
  ranges_.clear();
  // Character positions in the messages count in this text: "1 7a" becomes "17a", and the 'a' is
  // reported as character 3.
  const std::string s = RemoveBlanks(text);
  std::vector<CCANIdRange> ranges;
  std::size_t pos = 0;
  while (pos < s.size()) {
    if (IsSeparator(s[pos])) {
      ++pos;
      continue;
    }
    CCANIdRange r;
    if (!ParseNumber(s, pos, r.first, reason)) return false;
    r.last = r.first;
    if (pos < s.size() && s[pos] == '-') {
      ++pos;
      if (!ParseNumber(s, pos, r.last, reason)) return false;
    }
    if (pos < s.size() && !IsSeparator(s[pos])) {
      reason = FormatC("Filter: character %zu ('%c') is no separator", pos + 1, s[pos]);
      return false;
    }
    // A range that ends before it begins holds no identifier.
    if (r.last < r.first) continue;
    if (ranges.size() >= kMaxEntries) {
      reason = FormatC("Filter: more than %zu entries", kMaxEntries);
      return false;
    }
    ranges.push_back(r);
  }
  ranges_ = std::move(ranges);
  return true;
}

bool CCANPlayFilter::Contains(std::uint32_t idWord) const {
  return std::any_of(ranges_.begin(), ranges_.end(), [idWord](const CCANIdRange& r) {
    return idWord >= r.first && idWord <= r.last;
  });
}

void CCANPlayFilter::Apply(std::vector<CCANFrame>& frames, int mode) const {
  if (mode != 1 && mode != 2) return;
  for (CCANFrame& f : frames) {
    if (f.nId == kRemovedFrameId) continue;
    // In mode 1 an identifier outside the ranges gives false != true and is removed; in mode 2 one
    // inside gives true != false. An empty filter therefore removes every frame in mode 1 and none
    // in mode 2.
    if (Contains(f.nId) != (mode == 1)) f.nId = kRemovedFrameId;
  }
}

bool ParseSeconds(const std::string& text, double& seconds) {
  std::string s = CCANPlayFilter::RemoveBlanks(text);
  std::replace(s.begin(), s.end(), ',', '.');
  if (s.empty()) return false;
  // The C locale's reading whatever the process locale is.
  double v = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The number must use up the whole text, so "1.5s" is refused; "inf" and "nan" do parse and are
  // caught by isfinite. On failure seconds keeps its value.
  if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(v) || v < 0)
    return false;
  seconds = v;
  return true;
}

void ApplyTimeWindow(std::vector<CCANFrame>& frames, double from, double to) {
  const std::vector<std::uint64_t> times = UnwrapTimes(frames);
  // Stamps count 10 us, so 1.5 s is 150000 ticks.
  const double fromTicks = from * 100000.0, toTicks = to * 100000.0;
  std::size_t first = 0;
  while (first < frames.size() && static_cast<double>(times[first]) < fromTicks) ++first;
  std::size_t end = first;
  while (end < frames.size() && static_cast<double>(times[end]) <= toTicks) ++end;
  // The tail goes first, because erasing the head would shift the index end. When to lies before
  // from, end equals first and no frame is left.
  frames.erase(frames.begin() + static_cast<std::ptrdiff_t>(end), frames.end());
  frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(first));
}

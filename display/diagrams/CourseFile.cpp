/*
 * Turns the bytes of a course file into a CourseFile by moving one cursor through them: a text
 * line is cut out and matched, and a picture's raw bytes are copied and jumped over as one block.
 * Bad entries are gathered as text in damage, and whatever was read before them stays in the
 * result.
 */
#include "CourseFile.h"

#include <charconv>
#include <cmath>

#include "SettingsForm.h"
#include "TextUtil.h"

namespace {

// Four numbers, each followed by one separator character.
bool ParseFour(std::string_view v, double (&out)[4]) {
  const char* p = v.data();
  const char* end = v.data() + v.size();
  for (int i = 0; i < 4; ++i) {
    while (p < end && *p == ' ') ++p;
    // from_chars takes no leading blanks, hence the loop before it, but it does accept "inf" and
    // "nan", which the finite test turns away.
    const auto r = std::from_chars(p, end, out[i], std::chars_format::general);
    if (r.ec != std::errc() || !std::isfinite(out[i])) return false;
    p = r.ptr;
    if (i < 3) {
      if (p >= end) return false;
      ++p;
    }
  }
  return true;
}

}  // namespace

CourseFile CourseFile::Parse(std::string_view bytes) {
  CourseFile course;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t eol = bytes.find('\n', pos);
    const std::size_t lineEnd = eol == std::string_view::npos ? bytes.size() : eol;
    std::string_view line = bytes.substr(pos, lineEnd - pos);
    pos = eol == std::string_view::npos ? bytes.size() : eol + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view v;
    if (MatchKey(line, "GPSRange:", &v)) {
      double n[4];
      // x low, y high, x high, y low: kept only with a span on both axes.
      if (ParseFour(v, n) && n[2] > n[0] && n[1] > n[3] && std::isfinite(n[2] - n[0]) &&
          std::isfinite(n[1] - n[3])) {
        course.hasRange = true;
        course.xLow = n[0];
        course.yHigh = n[1];
        course.xHigh = n[2];
        course.yLow = n[3];
      } else {
        course.damage += course.damage.empty() ? "" : "; ";
        course.damage += "GPSRange without a usable range";
      }
    } else if (MatchKey(line, "Map:", &v)) {
      const std::size_t comma = v.find(',');
      long long n = -1;
      if (comma != std::string_view::npos) {
        const std::string_view count = v.substr(comma + 1);
        const auto r = std::from_chars(count.data(), count.data() + count.size(), n);
        if (r.ec != std::errc()) n = -1;
      }
      // pos already stands behind the Map line, so this counts only what can be picture. With 100
      // bytes in all and the line ending at 40, a count of 70 exceeds the 60 left and ends the
      // reading.
      const std::size_t rest = bytes.size() - pos;
      if (n < 0 || static_cast<unsigned long long>(n) > rest) {
        // The count cannot be trusted: what follows is not read as lines either.
        course.damage += course.damage.empty() ? "" : "; ";
        course.damage += "Map with a byte count of " + std::to_string(n) + " for " +
                         std::to_string(rest) + " bytes left";
        break;
      }
      course.hasMap = true;
      course.mapName = StripControlChars(v.substr(0, comma));
      course.mapBytes.assign(bytes.substr(pos, static_cast<std::size_t>(n)));
      // Without this jump the picture would be searched for line ends and keys.
      pos += static_cast<std::size_t>(n);
    }
  }
  return course;
}

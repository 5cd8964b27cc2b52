// The GPS course file (".krs") of the course map: "GPSRange:" with the coordinate range
// (x low, y high, x high, y low) and "Map:name,n" followed by the n bytes of the map
// picture, lines ending "\r\n". Reading takes what is valid: a range that is not four
// finite numbers with a span is left out, and so is a picture whose byte count is negative
// or reaches past the end of the file.
#pragma once

#include <string>
#include <string_view>

struct CourseFile {
  // At most this much of a file is read; a picture beyond it is damaged.
  static constexpr std::size_t kMaxBytes = 256u << 20;

  bool hasRange = false;
  double xLow = 0, yHigh = 0, xHigh = 0, yLow = 0;
  bool hasMap = false;
  std::string mapName;   // the picture's name as stored (its extension tells BMP from JPEG)
  std::string mapBytes;  // the picture
  std::string damage;    // what was left out, for the log (empty when nothing)

  // From the bytes of a course file (its first kMaxBytes).
  static CourseFile Parse(std::string_view bytes);
};

/*
 * Converts a border line between its arrays and text in two settings: a block inside a larger
 * archive, closed by an end line, and a file of its own that runs to its end. Both share PointLine
 * for writing and ParsePoint for reading, so a point looks the same in either. Reading appends
 * through Add, which guards the array bounds; the points stay in the order read, unsorted.
 */
#include "BorderLine.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "Archive.h"
#include "SettingsForm.h"
#include "TextUtil.h"

namespace {

float Finite(double v) {
  // The limit lies below the largest float, about 3.4e38, so the cast cannot overflow.
  return std::isfinite(v) && std::fabs(v) < 3.0e38 ? static_cast<float>(v) : 0.0f;
}

// "x,y": x is the number at the start, y the number after the one character that ends x.
void ParsePoint(std::string_view line, float* px, float* py) {
  // For "50,1.5" the scan stops at index 2 and y is read from index 3; "50" alone gives y = 0.
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  while (i < line.size() && std::strchr("0123456789+-.eE", line[i]) != nullptr) ++i;
  *px = Finite(AtofC(line));
  *py = i < line.size() ? Finite(AtofC(line.substr(i + 1))) : 0.0f;
}

std::string PointLine(float px, float py) {
  return FormatC("%.12g,%.12g", static_cast<double>(px), static_cast<double>(py));
}

}  // namespace

bool CBorderLine::Add(float px, float py) {
  if (count >= kMaxPoints) return false;
  x[count] = px;
  y[count] = py;
  ++count;
  return true;
}

bool CBorderLine::StoreLoad(TextArchive& ar, bool store) {
  if (store) {
    WriteLine(ar, "Bl:");
    for (int i = 0; i < count; ++i) WriteLine(ar, PointLine(x[i], y[i]));
    WriteEnd(ar);
    return true;
  }
  count = 0;
  std::string line;
  while (ar.ReadString(line)) {
    if (IsEndLine(line)) break;
    float px = 0, py = 0;
    ParsePoint(line, &px, &py);
    Add(px, py);  // an eleventh point has no room: read and dropped
  }
  return true;
}

bool WriteBorderLineFile(const std::string& path, const CBorderLine& line) {
  fw::Archive ar(fw::Archive::store, path);
  for (int i = 0; i < line.count; ++i) ar.WriteString(PointLine(line.x[i], line.y[i]) + "\n");
  return ar.Commit();
}

BorderLineFileResult ReadBorderLineFile(const std::string& path, CBorderLine* line) {
  fw::Archive ar(fw::Archive::load, path);
  if (!ar.Open()) return BorderLineFileResult::kCannotOpen;
  // Points collect in a local line, so *line keeps its old content until the outcome is known.
  CBorderLine read;
  std::string text;
  int lines = 0;
  while (ar.ReadString(text)) {
    if (text.find_first_not_of(" \t") == std::string::npos) continue;  // an empty last line
    if (++lines > CBorderLine::kMaxPoints) {
      *line = CBorderLine();
      return BorderLineFileResult::kTooManyLines;
    }
    float px = 0, py = 0;
    ParsePoint(text, &px, &py);
    read.Add(px, py);
  }
  *line = read;
  return BorderLineFileResult::kRead;
}

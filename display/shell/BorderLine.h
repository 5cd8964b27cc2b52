// CBorderLine: the envelope of an FFT window's row, at most ten points (frequency in Hz,
// value in the row's y unit), ascending by frequency. It is copied whole between the
// window and the border-line editor, stored as the row's "Bl:" block in the layout and
// kept alone in ".kbl" files (one "x,y" line per point).
#pragma once

#include <string>

#include "TextArchive.h"

struct CBorderLine {
  static constexpr int kMaxPoints = 10;

  int count = 0;
  float x[kMaxPoints] = {};
  float y[kMaxPoints] = {};

  // Storing: "Bl:", one "%.12g,%.12g" line per point, "End:". Loading (the "Bl:" line is
  // the caller's): one point per line until "End:"; points past the tenth are read and
  // dropped, values that are no finite numbers give 0.
  bool StoreLoad(TextArchive& ar, bool store);
  // Appends the point (false when ten are held).
  bool Add(float px, float py);
};

// Writes the points of line as a ".kbl" file (whole or not at all); false when the file
// could not be written.
bool WriteBorderLineFile(const std::string& path, const CBorderLine& line);

enum class BorderLineFileResult { kRead, kCannotOpen, kTooManyLines };
// Reads a ".kbl" file: a point per line, at most ten. An eleventh line leaves *line empty
// (kTooManyLines); a file that cannot be read leaves it as it was (kCannotOpen).
BorderLineFileResult ReadBorderLineFile(const std::string& path, CBorderLine* line);

// What the fuzz targets of the data-file reader do with a file that opened: every channel's
// texts, every channel read from the start in steps (up to limit samples), from its middle
// as floats and as bits, then the conversion's pattern (channel 0 placed, every channel read
// per step).
#pragma once

#include <cstdint>

#include "DataFile.h"

namespace qztest {

inline void ReadEveryChannel(CDataFile& reader, int limit) {
  double values[300];
  float floats[300];
  for (int c = 0; c < reader.GetChannelCount(); ++c) {
    (void)reader.GetChannelName(c);
    (void)reader.GetChannelUnit(c);
    reader.SeekSample(0, c);
    for (int total = 0, n; total < limit && (n = reader.ReadSamplesDouble(values, c, 97)) > 0;)
      total += n;
    reader.SeekSample(reader.GetFrameCount(c) / 2, c);
    (void)reader.ReadSamplesFloat(floats, c, 300);
    reader.SeekSample(1, c);
    (void)reader.ReadSamplesDouble(values, c, 5, 3);
  }
  for (std::int64_t pos = 0; pos < 400; pos += 64) {
    reader.SeekSample(pos, 0);
    for (int c = 0; c < reader.GetChannelCount(); ++c)
      (void)reader.ReadSamplesDouble(values, c, 64);
  }
}

}  // namespace qztest

// Writes sorted MDF 3.30 files from the public format description, for the tests of the
// MDF 3 import: ID, HD with its comment, and per data group one channel group with CN
// and CC blocks and the records. Block fields are little-endian; the ID block's byte
// order is the default of the channel values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mdftest {

struct Mdf3Channel {
  std::string name;          // short name, at most 31 characters
  std::string longName;      // long name block; none when empty
  std::string unit;          // unit of the conversion block
  uint16_t channelType = 0;  // 0 data, 1 time
  uint16_t bitStart = 0;     // bit position in the record
  uint16_t bitCount = 0;
  uint16_t dataType = 0;    // 0 unsigned, 1 signed, 2 float, 3 double, 9..16 explicit order
  int conversion = -1;      // -1 no conversion block, 65535 1:1, 0 linear
  double p1 = 0.0;          // linear: offset
  double p2 = 1.0;          // linear: factor
  double sampleRate = 0.0;  // seconds
};

struct Mdf3Group {
  std::vector<Mdf3Channel> channels;
  uint16_t recordSize = 0;
  std::string records;     // recordSize bytes per record
  uint16_t recordIds = 0;  // 0 sorted
};

struct Mdf3File {
  bool bigEndian = false;
  std::string author = "tester", organization = "QZ", project = "mdf", subject = "bench";
  std::string comment;
  std::string date = "21:12:2026", time = "16:06:53";
  std::vector<Mdf3Group> groups;
};

bool WriteMdf3(const std::string& path, const Mdf3File& file, std::string* error = nullptr);

}  // namespace mdftest

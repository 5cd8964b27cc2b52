// The outside program that records FlexRay (and CAN) frames into FIBEX signal files
// (".kfs"), as far as the data-file reader relies on it: a 560-byte header, the FIBEX text
// embedded in the file, and bus records (frames and time records) up to the end of the
// file. The writer sends a schedule of frames cycle by cycle with fresh values of their
// signals and returns the samples the reader must deliver for each signal.
//
// Besides, generated FIBEX texts of any size for the benchmark, the fuzz targets and the
// tests of large documents.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kfs {

// Where a signal lies in its frame and how its raw value is scaled (raw x factor + offset).
// Low-high order: bit i of the raw value is bit bitPosition + i of the payload (bytes from
// 0, bits from the lowest). High-low order: the raw value shifted by bitPosition mod 8 is
// a 32-bit word whose lowest byte is payload byte bitPosition / 8 and whose higher bytes
// stand before it.
struct SignalCode {
  int bitPosition = 0;
  int bitLength = 8;
  bool highLow = false;
  bool isSigned = false;  // two's complement in bitLength bits (at most 32)
  double factor = 1.0;
  double offset = 0.0;
};

// A frame of the schedule: sent in the cycles of its filter (cycle counter - base cycle a
// multiple of the repetition; 0 every cycle) with new values of its signals. In the other
// cycles, when jam is set, the same slot carries other bytes that belong to no signal.
struct FrameCode {
  int slot = 1;  // FlexRay slot, or the CAN identifier
  int baseCycle = 0;
  int repetition = 1;
  int payloadLength = 8;
  bool jam = true;
  std::vector<SignalCode> signals;
};

struct Recording {
  std::string fibex;
  double interval = 0.001;
  std::vector<FrameCode> frames;
  // Distances of the time records that follow each cycle, in turn.
  std::vector<std::uint32_t> gaps = {2000, 1000, 25000};
  int cycles = 300;
  // Records of other slots and other kinds between the frames.
  bool strangers = true;
  std::uint32_t seed = 1;
};

struct Written {
  std::string bytes;
  std::int64_t samples = 0;
  // values[f][s]: the samples of signal s of frame f.
  std::vector<std::vector<std::vector<double>>> values;
};

Written BuildKfs(const Recording& recording);

// The header of a signal file: the first record at records, the text at textAt.
std::string KfsHeader(std::int64_t records, double interval, std::int64_t samples,
                      std::int32_t textAt, std::uint32_t textLength);
// One bus record.
std::string KfsRecord(int kind, int cycle, std::uint32_t time, int slot,
                      const std::string& payload);

// A FIBEX 2 text (VERSION 2.0.1) of one FlexRay cluster with one channel: frames frames in
// slots from 1, each triggered once, and signals signals spread over them in turn, each with
// its own coding and a unit.
std::string GenerateFibex2(int signals, int frames);

}  // namespace kfs

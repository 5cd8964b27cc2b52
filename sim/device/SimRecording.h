// The recordings of the simulated ZAVaVoz 4 recorder's medium: what VOZA.so leaves on its
// medium when a medium recording stops, and what ch10.so (the stand-in of the ZAVaVoz 4
// API library) reads. A recording is one file of ours, little-endian:
//
//   offset size
//   0      8    "QZSIMC10"
//   8      4    version, 1
//   12     4    sample rate in Hz
//   16     8    frames
//   24     8    start time, seconds since 1970 (UTC)
//   32     4    module count
//   36     4    annotation bytes A (the header record the recorder received, as it came)
//   40     ...  per module: type code (4), channel count C (4), data width 2 or 4 (4),
//               then per channel: active 0/1 (1), input range in volts (double, 8)
//   ...    A    the annotation
//   ...         the frames: per frame, per module in order, per active channel in order,
//               one signed value of the module's data width
//
// Reading checks every count and size against the file before it is used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qzsim {

struct RecordingChannel {
  bool active = true;
  double range = 10.0;  // volts
};

struct RecordingModule {
  int type = 0;   // the recorder's type code (VozaApi.h)
  int width = 2;  // bytes per value
  std::vector<RecordingChannel> channels;
};

struct Recording {
  int sampleRate = 1000;
  std::int64_t startTime = 0;
  std::vector<RecordingModule> modules;
  std::string annotation;
  // Values of the active channels, in frame order: values[frame * active + k].
  std::vector<std::int32_t> values;

  // Active channels over all modules, in recording order.
  int ActiveChannels() const;
  std::int64_t Frames() const;
  // Position of (module, channel) among the active channels, -1 when not active.
  int ActiveIndex(int module, int channel) const;
};

// The file name extension of the recordings on the medium.
constexpr const char* kRecordingExtension = ".ch10";

// Writes the recording; false with the reason. The file goes to a temporary name beside
// and is renamed, so that a reader never sees half a recording.
bool WriteRecording(const std::string& path, const Recording& rec, std::string* reason);
// Reads a recording; false with the reason for a file that is not one or is damaged.
bool ReadRecording(const std::string& path, Recording& rec, std::string* reason);

// The medium folder: $QZSIM_VOZA_MEDIUM, else $QZSIM_LOG_DIR/medium, else "" (no medium
// folder: recordings are kept nowhere).
std::string MediumFolder();
// The recordings of the medium folder, file names without folder, oldest name first.
std::vector<std::string> ListRecordings(const std::string& folder);

}  // namespace qzsim

/*
 * Holds one programming and one recording clock in the shared state g and turns them into a
 * recording file at the stop. ProgramMedium copies the amplifier channels out of the caller's
 * tables, StartMedium notes the time, and StopMedium works out the number of frames from the
 * elapsed time, has the caller's function fill each frame and picks one value per recorded channel
 * out of its words. No sample is taken while the recording runs. Word offsets are summed in the
 * order of the programming, so the fill function has to write its records in that same order.
 */
#include "VozaMedium.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

#include "SimLogLine.h"
#include "SimRecording.h"
#include "VozaFrames.h"

namespace vozasim {

namespace {

// One amplifier channel the recorder records, in the order of drv_init's table.
struct MediumChannel {
  int scanIndex = 0;
  int channel = 0;
  int type = 0;
  int mode = 0;
  double range = 10.0;
};

// The programming and the annotation outlive a stop, so a further start records the same setup
// again.
struct Medium {
  std::vector<MediumChannel> channels;
  double interval = 0.0;
  bool bits32 = false;
  std::string annotation;
  bool recording = false;
  // Gives the elapsed time only; startTime gives the file name and the recording's date.
  std::uint64_t startNs = 0;
  std::time_t startTime = 0;
};

Medium g;

// The recorder's input ranges (peak values) by module type code, in the order of the range
// codes the amplifier record carries.
std::vector<double> RangesOf(int type) {
  // The index is the range code: code 3 is 0.1 here, but 0.5 in the GIM282 list below.
  static const std::vector<double> dic = {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10};
  switch (type) {
    case 0:   // DIC6B
    case 1:   // DIC6L
    case 2:   // DIC24
    case 5:   // DEBU
    case 10:  // DIC24 Plus
      return dic;
    case 17: {  // MIC6
      std::vector<double> mic = dic;
      mic.push_back(14.14);
      return mic;
    }
    case 99: return {0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50};                      // GIM282
    case 3: return {2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000};       // CHG6, pC
    case 6: return {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5};  // SGU9
    case 8:
    case 9: return {1, 2};  // ANH100, ANH101
    // One entry, so every code gives 10; no list is empty, which back() in RangeVolts relies on.
    default: return {10};
  }
}

// A code outside the list (-1: a text the card did not find) gives the widest range.
double RangeVolts(int type, int code) {
  const std::vector<double> ranges = RangesOf(type);
  // back() is the widest range only because each list ascends: type 8 with code 5 gives 2.
  if (code < 0 || code >= static_cast<int>(ranges.size())) return ranges.back();
  return ranges[static_cast<std::size_t>(code)];
}

// The words of a record in a frame (VozaFrames.h) and where its value is among them.
int Words(const MediumChannel& c, bool bits32) {
  // Tested before the sample width, as these modules keep one word in 32-bit mode too.
  if (qzsim::VozaIsAnh(c.type)) return 1;
  const int words = bits32 ? 2 : 1;
  // In 32-bit mode such a record has four words, two analog and then two counter. The sum over all
  // records must equal the plug-in's frameWords, or StopMedium refuses to write.
  return c.type == qzsim::kVozaTypeGim282 && c.mode == qzsim::kVozaModeAnalogRpm ? 2 * words
                                                                                 : words;
}

std::int32_t ValueAt(const std::int16_t* words, const MediumChannel& c, bool bits32) {
  if (qzsim::VozaIsAnh(c.type) || !bits32) return words[0];
  // The casts to 16 bits unsigned stop the low word's sign from spreading: words -1 and 0 give
  // 65535, not -1.
  const std::uint32_t v = static_cast<std::uint16_t>(words[0]) |
                          (static_cast<std::uint32_t>(static_cast<std::uint16_t>(words[1])) << 16);
  return static_cast<std::int32_t>(v);
}

// The recording's name from its start, one not yet in the folder.
std::string FreeName(const std::string& folder, std::time_t start) {
  std::tm local{};
  localtime_r(&start, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
  std::string path = folder + "/" + stamp + qzsim::kRecordingExtension;
  // A second recording started in the same second gets "-2". An error other than an existing file
  // also ends the search, and the write then reports it.
  for (int n = 2; ::access(path.c_str(), F_OK) == 0; ++n)
    path = folder + "/" + stamp + "-" + std::to_string(n) + qzsim::kRecordingExtension;
  return path;
}

}  // namespace

void ProgramMedium(int nChannels, const ChanInfo* table, const VozaAmplifierRecord* amplifiers,
                   double interval, bool bits32) {
  g.channels.clear();
  g.interval = interval;
  g.bits32 = bits32;
  for (int i = 0; table && amplifiers && i < nChannels; ++i) {
    const int row = table[i].nSourceRow;
    // The same selection as in drv_init, so both lists hold the same records in the same order.
    if (table[i].nKind != QZ_VOZA_KIND_AMPLIFIER || row < 0 || row >= QZ_VOZA_AMPLIFIER_RECORDS)
      continue;
    const VozaAmplifierRecord& a = amplifiers[row];
    MediumChannel c;
    c.scanIndex = a.nScanIndex;
    c.channel = a.nChannel;
    c.type = a.nModuleType;
    c.mode = a.nInputMode;
    c.range = RangeVolts(a.nModuleType, a.nRange);
    g.channels.push_back(c);
  }
}

void SetMediumAnnotation(const char* record, int length) {
  // Taken by length, so zero bytes inside the record are kept; null or a length of 0 or less
  // clears the annotation.
  g.annotation.assign(record && length > 0 ? record : "",
                      record && length > 0 ? static_cast<std::size_t>(length) : 0);
}

void StartMedium() {
  if (g.recording) return;  // a recording runs: it goes on
  g.recording = true;
  g.startNs = qzsim::MonotonicNs();
  g.startTime = std::time(nullptr);
}

MediumResult StopMedium(const std::vector<int>& scanned, int frameWords, FrameFunction fill) {
  MediumResult result;
  if (!g.recording) {
    result.reason = "no recording runs";
    return result;
  }
  // Cleared before anything can fail: a stop that writes nothing still ends the recording, and the
  // next start begins a new clock.
  g.recording = false;
  const double seconds = static_cast<double>(qzsim::MonotonicNs() - g.startNs) * 1e-9;
  const std::string folder = qzsim::MediumFolder();
  if (folder.empty()) {
    result.reason = "no medium folder";
    return result;
  }
  // Creates the last folder level only; a missing parent ends up in the reason.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    result.reason = folder + ": " + std::strerror(errno);
    return result;
  }

  qzsim::Recording rec;
  rec.startTime = static_cast<std::int64_t>(g.startTime);
  rec.annotation = g.annotation;
  // Whole hertz, at least 1: 0.0003 s is stored as 3333 and 5 s as 1. The frame count below uses
  // the exact interval.
  if (g.interval > 0.0)
    rec.sampleRate = std::max(1, static_cast<int>(std::lround(1.0 / g.interval)));
  // Modules in scan order: every one the scan found or the programming names.
  std::size_t modules = scanned.size();
  // With three modules scanned, a channel at scan index 4 makes five modules.
  for (const MediumChannel& c : g.channels)
    if (c.scanIndex >= 0) modules = std::max(modules, static_cast<std::size_t>(c.scanIndex) + 1);
  modules = std::min<std::size_t>(modules, QZ_VOZA_MAX_SCAN_MODULES);
  rec.modules.resize(modules);
  for (std::size_t m = 0; m < modules; ++m)
    rec.modules[m].type = m < scanned.size() ? scanned[m] : 0;
  // Guards the indexes used below. A channel that fails it is left out of the file, but its words
  // still count in the frame.
  auto recorded = [&](const MediumChannel& c) {
    return c.scanIndex >= 0 && static_cast<std::size_t>(c.scanIndex) < modules && c.channel >= 0 &&
           c.channel < QZ_VOZA_AMPLIFIER_RECORDS;
  };
  for (const MediumChannel& c : g.channels) {
    if (!recorded(c)) continue;
    qzsim::RecordingModule& m = rec.modules[static_cast<std::size_t>(c.scanIndex)];
    // The programmed type replaces the scanned one, so the widths below must be set after this
    // loop.
    m.type = c.type;
    // Channel 3 alone makes four entries, of which 0 to 2 stay inactive.
    if (m.channels.size() <= static_cast<std::size_t>(c.channel))
      m.channels.resize(static_cast<std::size_t>(c.channel) + 1, {false, 10.0});
    m.channels[static_cast<std::size_t>(c.channel)] = {true, c.range};
  }
  for (qzsim::RecordingModule& m : rec.modules)
    m.width = g.bits32 && !qzsim::VozaIsAnh(m.type) ? 4 : 2;

  // Where each record's words begin in a frame and where its value goes among the active
  // channels.
  std::vector<int> place, offset;
  int words = 0;
  for (const MediumChannel& c : g.channels) {
    // Needs all channels entered above, since an active channel added later could shift the index.
    place.push_back(recorded(c) ? rec.ActiveIndex(c.scanIndex, c.channel) : -1);
    // With 16-bit samples, a GIM282 record in "Analog+RPM" followed by an analog one gives offsets
    // 0 and 2, and 3 words.
    offset.push_back(words);
    words += Words(c, g.bits32);
  }
  const int active = rec.ActiveChannels();
  // Without an active channel the check is skipped and a recording with no frames is written.
  if (active > 0 && (words != frameWords || !fill)) {
    result.reason = "the frames do not match the programming";
    return result;
  }
  std::int64_t frames = 0;
  // Also keeps the division by active from meeting zero. Three channels keep at most 4194304 / 3 =
  // 1398101 frames.
  if (active > 0 && g.interval > 0.0)
    frames = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(seconds / g.interval)),
                                      0, kMaxMediumValues / active);
  rec.values.assign(static_cast<std::size_t>(frames * active), 0);
  std::vector<std::int16_t> frame(static_cast<std::size_t>(std::max(1, frameWords)));
  for (std::int64_t f = 0; f < frames; ++f) {
    fill(f, frame.data());
    // Values lie frame by frame: with 3 active channels, frame 2 and place 1 go to index 7.
    for (std::size_t i = 0; i < g.channels.size(); ++i)
      if (place[i] >= 0)
        rec.values[static_cast<std::size_t>(f * active + place[i])] =
            ValueAt(frame.data() + offset[i], g.channels[i], g.bits32);
  }

  result.path = FreeName(folder, g.startTime);
  result.frames = frames;
  result.channels = active;
  // On failure the path and counts stay set, so callers must test written.
  result.written = qzsim::WriteRecording(result.path, rec, &result.reason);
  return result;
}

}  // namespace vozasim

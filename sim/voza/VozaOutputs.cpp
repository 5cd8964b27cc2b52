/*
 * Models the output buffers by counting: values committed minus values the clock has drained since
 * the start are what still fills a buffer. In mode 1 the caller gets room and memory from
 * OutBufferFree, fills it and commits it with WriteOutBuffer, which appends the values to the
 * record file at once. In mode 2 nothing is buffered: ProgramOutputs finds each output's source
 * row and StopOutputs writes the whole run. Both paths share g and work only between StartOutputs
 * and StopOutputs.
 */
#include "VozaOutputs.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <vector>

#include "SimLogLine.h"
#include "SimPacer.h"

namespace vozasim {

namespace {

constexpr std::int64_t kCapacity = static_cast<std::int64_t>(kOutputUnits) * kOutputValuesPerUnit;

struct Output {
  int sourceRow = -1;                 // mode 2: the amplifier record's source row
  std::int64_t written = 0;           // values committed since drv_run
  std::vector<std::int16_t> staging;  // what drv_GetOutBufferFree hands out
};

struct State {
  int mode = 0;
  bool running = false;
  double interval = 0.0;
  std::uint64_t startNs = 0;
  std::array<Output, kOutputs> outputs;
};

State g;

// Values the output has played by now: by the clock, never more than it was given.
std::int64_t Played(const Output& o) {
  // Counts on from the start without pausing for an empty buffer. With 1024 written and 2000 due,
  // 1024 are played, so the queue is 0 and not negative.
  const std::int64_t due =
      qzsim::FramePacer::FramesAt(qzsim::MonotonicNs() - g.startNs, g.interval);
  return std::min(o.written, due);
}

void Append(int output, const std::int16_t* values, std::size_t count) {
  const std::string path = OutputRecordPath(output);
  if (path.empty() || count == 0) return;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  // Without the file the values go unrecorded, but the output keeps its timing.
  if (fd < 0) return;
  // The counts little-endian, as the machines of the tests store them.
  const char* p = reinterpret_cast<const char*>(values);
  std::size_t left = count * sizeof *values;
  while (left > 0) {
    // A write may take only part of the data; the loop sends the rest.
    const ssize_t n = ::write(fd, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace

void ProgramOutputs(const VozaOutputBlock& block, int records, const ChanInfo* table,
                    const VozaAmplifierRecord* amplifiers) {
  g.mode = block.nMode;
  for (int k = 0; k < kOutputs; ++k) {
    Output& o = g.outputs[static_cast<std::size_t>(k)];
    o.sourceRow = -1;
    const VozaOutputChannel& e = block.channel[k];
    if (block.nMode != 2 || e.nScanIndex < 0 || !table || !amplifiers) continue;
    // The first matching record wins.
    for (int i = 0; i < records && o.sourceRow < 0; ++i) {
      const int row = table[i].nSourceRow;
      if (table[i].nKind != QZ_VOZA_KIND_AMPLIFIER || row < 0 || row >= QZ_VOZA_AMPLIFIER_RECORDS)
        continue;
      const VozaAmplifierRecord& a = amplifiers[row];
      if (a.nScanIndex == e.nScanIndex && a.nChannel == e.nPosition) o.sourceRow = row;
    }
  }
}

void StartOutputs(double interval) {
  g.running = true;
  g.interval = interval;
  g.startNs = qzsim::MonotonicNs();
  for (int k = 0; k < kOutputs; ++k) {
    g.outputs[static_cast<std::size_t>(k)].written = 0;
    const std::string path = OutputRecordPath(k);
    // Append creates the file anew, so an output that plays nothing leaves none.
    if (!path.empty()) ::unlink(path.c_str());
  }
}

void StopOutputs(std::int64_t frames,
                 const std::function<std::int16_t(int row, std::int64_t frame)>& source) {
  // A second stop would otherwise append the mode 2 values again.
  if (!g.running) return;
  g.running = false;
  if (g.mode != 2 || !source) return;
  std::vector<std::int16_t> values;
  for (int k = 0; k < kOutputs; ++k) {
    const int row = g.outputs[static_cast<std::size_t>(k)].sourceRow;
    if (row < 0) continue;
    values.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, frames)));
    for (std::size_t f = 0; f < values.size(); ++f)
      values[f] = source(row, static_cast<std::int64_t>(f));
    Append(k, values.data(), values.size());
  }
}

int OutBufferFree(int output, std::int16_t** buffer, int* valuesPerUnit) {
  if (buffer) *buffer = nullptr;
  if (valuesPerUnit) *valuesPerUnit = 0;
  if (output < 0 || output >= kOutputs) return -1;
  if (!g.running || g.mode != 1) return 0;
  Output& o = g.outputs[static_cast<std::size_t>(output)];
  const std::int64_t queued = o.written - Played(o);
  // Rounds down to whole units: 1500 values drained from a full buffer free one unit.
  const int units = static_cast<int>((kCapacity - queued) / kOutputValuesPerUnit);
  if (units <= 0) return 0;
  // Sized once and never again, so the pointer handed out stays valid. Each call gives the same
  // start, so a caller must commit before it fills more.
  if (o.staging.empty()) o.staging.resize(static_cast<std::size_t>(kCapacity));
  if (buffer) *buffer = o.staging.data();
  if (valuesPerUnit) *valuesPerUnit = kOutputValuesPerUnit;
  return units;
}

int WriteOutBuffer(int output, int units) {
  if (output < 0 || output >= kOutputs || units < 0) return -1;
  if (!g.running || g.mode != 1) return units == 0 ? 0 : -1;
  Output& o = g.outputs[static_cast<std::size_t>(output)];
  const std::int64_t queued = o.written - Played(o);
  // Empty staging means no memory was handed out yet. The room is measured again; it only grows
  // between commits, so units granted earlier still fit.
  if (o.staging.empty() ||
      static_cast<std::int64_t>(units) * kOutputValuesPerUnit > kCapacity - queued)
    return -1;
  const std::size_t count = static_cast<std::size_t>(units) * kOutputValuesPerUnit;
  Append(output, o.staging.data(), count);
  o.written += static_cast<std::int64_t>(count);
  return 0;
}

}  // namespace vozasim

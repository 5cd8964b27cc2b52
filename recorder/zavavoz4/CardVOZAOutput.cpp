// Output mode 1 of the "OUT6" module: a data file plays through the outputs while the card
// measures. Output k plays file channel k, scaled to output counts by the gain and offset
// the preparation put into the output block (CardVOZAPrepare.cpp). The start feeds the
// plug-in's buffers once after drv_run, the acquisition thread before its first poll and
// after each idle sleep.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "CardVOZA.h"
#include "DataFile.h"

namespace {

// Values of one read from the file.
constexpr int kOutputChunk = 131072;

// A file value in output counts: toward zero, saturated at the ends of the 16-bit range
// (a value beyond them must not wrap to the other end); a value that is no number plays 0.
std::int16_t OutputCount(float value, double gain, double offset) {
  const double v = static_cast<double>(value) * gain + offset;
  if (std::isnan(v)) return 0;
  return static_cast<std::int16_t>(std::clamp(std::trunc(v), -32768.0, 32767.0));
}

}  // namespace

bool CCardVOZA::OpenPlayFile() {
  m_pPlayFile.reset();
  std::fill(std::begin(m_OutputPos), std::end(m_OutputPos), 0);
  if (m_OutputBlock.nMode != 1) return true;
  // The file was there at the preparation; one that no longer opens fails the start.
  const char* name = m_OutputBlock.szFile;
  auto file = std::make_unique<CDataFile>();
  if (!file->Open(std::string(name, strnlen(name, sizeof m_OutputBlock.szFile)),
                  CDataFile::kReadFlags))
    return false;
  m_OutputValues.resize(kOutputChunk);
  m_pPlayFile = std::move(file);
  return true;
}

void CCardVOZA::FeedOutputBuffer() {
  if (!IsRunning() || m_OutputBlock.nMode != 1 || !m_pPlayFile || !m_pGetOutBufferFree ||
      !m_pWriteOutBuffer)
    return;
  const int outputs = std::clamp(m_OutputBlock.nChannels, 0, static_cast<int>(kOutputChannels));
  const std::int64_t samples = m_OutputBlock.nSamples;
  for (int k = 0; k < outputs; ++k) {
    std::int16_t* buffer = nullptr;
    int perUnit = 0;
    const int units = m_pGetOutBufferFree(k, &buffer, &perUnit);
    // A buffer without room is fed at a later poll.
    if (units <= 0 || perUnit <= 0 || !buffer) continue;
    const std::int64_t room = static_cast<std::int64_t>(units) * perUnit;
    std::int64_t& position = m_OutputPos[k];
    const std::int64_t fromFile = std::clamp<std::int64_t>(samples - position, 0, room);
    const double gain = m_OutputBlock.channel[k].dGain;
    const double offset = m_OutputBlock.channel[k].dOffset;
    if (fromFile > 0) m_pPlayFile->SeekSample(position, k);
    for (std::int64_t done = 0; done < fromFile;) {
      const int want = static_cast<int>(std::min<std::int64_t>(fromFile - done, kOutputChunk));
      const int got =
          std::clamp(m_pPlayFile->ReadSamplesFloat(m_OutputValues.data(), k, want, -1), 0, want);
      std::int16_t* out = buffer + done;
      for (int i = 0; i < got; ++i) out[i] = OutputCount(m_OutputValues[i], gain, offset);
      // A channel shorter than the first one (or a read that failed) plays zeros.
      std::fill(out + got, out + want, std::int16_t{0});
      done += want;
    }
    // After the file's end the outputs play zeros.
    std::fill(buffer + fromFile, buffer + room, std::int16_t{0});
    m_pWriteOutBuffer(k, units);
    position += fromFile;
  }
}

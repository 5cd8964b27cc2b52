// RIFF WAVE files (".wav", type 15): PCM with 8 or 16 bits per sample, interleaved frames
// in the "data" chunk. The "fmt " chunk must come first; other chunks before "data" are
// passed over, each with its pad byte when its size is odd, as RIFF asks.
#include <algorithm>
#include <cstring>

#include "DataFile.h"
#include "TextUtil.h"

namespace {

constexpr int kMaxChunks = 10;  // chunks passed over in the search for "data"

std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// A chunk's size with its pad byte.
std::int64_t Padded(std::uint32_t size) { return static_cast<std::int64_t>(size) + (size & 1u); }

}  // namespace

bool CDataFile::OpenWave() {
  const std::int64_t length = GetLength();
  if (length < 0) return FailShown("cant read wav\n");
  m_Fmt.nFileLength = length;
  std::uint8_t h[36];
  if (ReadAt(0, h, sizeof h) != static_cast<std::int64_t>(sizeof h))
    return FailShown("cant read wav\n");
  if (std::memcmp(h, "RIFF", 4) != 0) return FailShown("bad RIFF format\n");
  if (std::memcmp(h + 8, "WAVE", 4) != 0) return FailShown("bad WAVE format\n");
  if (std::memcmp(h + 12, "fmt", 3) != 0) return FailShown("bad fmt format\n");
  const std::uint32_t fmtSize = Le32(h + 16);
  const int tag = Le16(h + 20);
  const int channels = Le16(h + 22);
  const std::uint32_t rate = Le32(h + 24);
  const int bits = Le16(h + 34);
  if (tag != 1) return FailShown("bad wav wFormatTag\n");
  if (bits != 16 && bits != 8) return FailShown("bad wav nBitsPerSample\n");
  if (fmtSize < 16)
    return FailShown("The \"fmt \" chunk of the WAVE file is shorter than 16 bytes");
  if (channels == 0) return FailShown("The WAVE file has no channels");
  if (channels > kMaxChannels)
    return FailShown(
        FormatC("The WAVE file has %d channels; at most %d can be read", channels, kMaxChannels));
  if (rate == 0) return FailShown("The WAVE file has a sample rate of 0");

  std::int64_t pos = 20 + Padded(fmtSize);
  if (pos > length) return FailShown("cant seek\n");
  std::uint32_t dataSize = 0;
  for (int skipped = 0;; ++skipped) {
    if (skipped > kMaxChunks) return FailShown("too many chunks\n");
    std::uint8_t head[8];
    if (ReadAt(pos, head, sizeof head) != static_cast<std::int64_t>(sizeof head))
      return FailShown("cant read chunk\n");
    pos += 8;
    if (std::memcmp(head, "data", 4) == 0) {
      dataSize = Le32(head + 4);
      break;
    }
    pos += Padded(Le32(head + 4));
    if (pos > length) return FailShown("cant seek\n");
  }

  const int width = bits / 8;
  m_Header.nSampleCode = bits == 16 ? scInt16 : 14;
  m_Header.nChannels = channels;
  m_Header.dSampleInterval = 1.0 / static_cast<double>(rate);
  m_nBytesPerSample = width;
  m_nFrameStride = static_cast<std::int64_t>(width) * channels;
  m_nDataStart = pos;
  m_Fmt.nWaveBits = bits;
  // A recording that was cut off (or a writer that streams) leaves a data size larger than
  // the file: the frames the file holds are read.
  const std::int64_t bytes = std::min<std::int64_t>(dataSize, length - pos);
  m_Header.nFrames = bytes / m_nFrameStride;
  for (int i = 0; i < channels; ++i) {
    CDataFileChannel& c = m_Channels[static_cast<std::size_t>(i)];
    c.nDataOffset = pos;
    c.nFrames = m_Header.nFrames;
    c.dSampleInterval = m_Header.dSampleInterval;
  }
  return true;
}

int CDataFile::ReadWaveSamples(double* out, int channel, int count, int bit) {
  return ReadFrameSamples(out, channel, count, bit,
                          m_Fmt.nWaveBits == 8 ? fsUInt8Centred : fsInt16);
}

// What the bus, ASCII-header, WAVE, text column and UFF readers share: the read-ahead view
// of the file, the line scanner over it, the clamp of a read to the channel, and the reader
// of interleaved frames of one small sample per channel.
#include <algorithm>
#include <cstring>

#include "DataFile.h"
#include "TextUtil.h"

namespace {

// A miss reads at least this much ahead: the conversion reads every channel of a step of
// 8,192 frames in turn, and all of them then come from one system call.
constexpr std::int64_t kViewAhead = 4 << 20;
// Frames are read in pieces of at most this many bytes.
constexpr std::int64_t kPieceBytes = 4 << 20;

}  // namespace

const std::uint8_t* CDataFile::ViewBytes(std::int64_t offset, std::size_t count, std::size_t* got) {
  *got = 0;
  CImportFormatState& f = m_Fmt;
  const std::int64_t n = static_cast<std::int64_t>(count);
  if (offset < 0 || n <= 0 || offset >= f.nFileLength) return f.view.data();
  const std::int64_t viewEnd = f.nViewStart + f.nViewLength;
  // A view that reaches the end of the file serves every request inside it.
  const bool inside = f.nViewStart >= 0 && offset >= f.nViewStart && offset < viewEnd &&
                      (offset + n <= viewEnd || viewEnd >= f.nFileLength);
  if (!inside) {
    const std::int64_t length = std::min(std::max(n, kViewAhead), f.nFileLength - offset);
    if (f.view.size() < static_cast<std::size_t>(length))
      f.view.resize(static_cast<std::size_t>(length));
    const std::int64_t read = ReadAt(offset, f.view.data(), static_cast<std::size_t>(length));
    if (read < 0) {
      f.nViewStart = -1;
      f.nViewLength = 0;
      return f.view.data();
    }
    f.nViewStart = offset;
    f.nViewLength = read;
  }
  const std::int64_t at = offset - f.nViewStart;
  *got = static_cast<std::size_t>(std::clamp<std::int64_t>(f.nViewLength - at, 0, n));
  return f.view.data() + at;
}

CLineScanner CDataFile::MakeLineScanner(std::size_t maxLength, bool throughView) {
  // Chunks no larger than the file: small files cost small buffers.
  const std::size_t fileBytes =
      static_cast<std::size_t>(std::max<std::int64_t>(m_Fmt.nFileLength, 0)) + 1;
  if (!throughView)
    return CLineScanner(
        [this](std::int64_t offset, void* data, std::size_t n) { return ReadAt(offset, data, n); },
        maxLength, std::min<std::size_t>(1 << 20, fileBytes));
  return CLineScanner(
      [this](std::int64_t offset, void* data, std::size_t n) -> std::int64_t {
        std::size_t got = 0;
        const std::uint8_t* p = ViewBytes(offset, n, &got);
        if (got > 0) std::memcpy(data, p, got);
        return static_cast<std::int64_t>(got);
      },
      maxLength, std::min<std::size_t>(64 * 1024, fileBytes));
}

int CDataFile::SamplesLeft(int channel, int count) const {
  const CDataFileChannel& c = m_Channels[static_cast<std::size_t>(channel)];
  if (count <= 0 || c.nPosition >= c.nFrames) return 0;
  return static_cast<int>(std::min<std::int64_t>(count, c.nFrames - c.nPosition));
}

int CDataFile::ReadFrameSamples(double* out, int channel, int count, int bit, FrameSample kind) {
  CDataFileChannel& c = m_Channels[static_cast<std::size_t>(channel)];
  const int n = SamplesLeft(channel, count);
  const std::int64_t stride = m_nFrameStride;
  const int width = kind == fsUInt8Centred ? 1 : 2;
  if (n == 0 || stride <= 0) return 0;
  const std::int64_t piece = std::max<std::int64_t>(1, kPieceBytes / stride);
  const double a = kind == fsInt16Scaled ? c.dAmplification : 1.0;
  const double o = kind == fsInt16Scaled ? c.dOffset : 0.0;
  const std::int64_t first = m_nDataStart + static_cast<std::int64_t>(channel) * width;
  int done = 0;
  while (done < n) {
    const int frames = static_cast<int>(std::min<std::int64_t>(n - done, piece));
    const std::int64_t at = first + (c.nPosition + done) * stride;
    // The last frame needs only the bytes up to this channel's sample.
    const std::size_t bytes = static_cast<std::size_t>((frames - 1) * stride + width);
    std::size_t got = 0;
    const std::uint8_t* raw = ViewBytes(at, bytes, &got);
    const int have = got < static_cast<std::size_t>(width)
                         ? 0
                         : static_cast<int>(std::min<std::int64_t>(
                               frames, (static_cast<std::int64_t>(got) - width) / stride + 1));
    double* dst = out + done;
    for (int i = 0; i < have; ++i) {
      const std::uint8_t* p = raw + static_cast<std::int64_t>(i) * stride;
      std::int64_t v;
      if (kind == fsUInt8Centred) {
        v = static_cast<std::int64_t>(p[0]) - 128;
      } else {
        std::int16_t w;
        std::memcpy(&w, p, 2);
        v = w;
      }
      dst[i] = bit >= 0 ? BitValue(v, bit) : static_cast<double>(v) * a + o;
    }
    done += have;
    if (have < frames) break;
  }
  c.nPosition += done;
  return done;
}

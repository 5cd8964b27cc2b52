// Files with a 1024-byte ASCII header block (".dmd", ".tgt", ".acq", type 12): entries of a
// key, "=" and a value; at "HEADER SIZE=" one channel header per channel; then frames of a
// frame header, whose 16-bit field at offset 10 holds FR, followed by FR signed 16-bit
// samples of channel 0, FR of channel 1, and so on.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "DataFile.h"
#include "DataFileText.h"
#include "TextUtil.h"

namespace {

constexpr int kHeaderBlock = 1024;
constexpr int kFrFieldEnd = 12;  // FR lies at bytes 10 and 11
constexpr std::int64_t kMaxChannelHeader = 64 * 1024;
constexpr std::int64_t kMaxFrameHeader = 64 * 1024;
constexpr std::int64_t kMaxSamples = std::int64_t(1) << 53;  // exact as a double

// The value of an entry. Keys also occur inside longer keys ("HEADER SIZE=" inside
// "CHANNEL HEADER SIZE="): an entry that begins a line or the block wins; the first
// occurrence anywhere is taken only when no entry begins with the key.
bool FindEntry(const char* block, int n, const char* key, const char** value) {
  const std::size_t k = std::strlen(key);
  for (int i = 0; i + static_cast<int>(k) <= n; ++i) {
    if (i > 0 && block[i - 1] != '\n' && block[i - 1] != '\r' && block[i - 1] != '\0') continue;
    if (std::memcmp(block + i, key, k) == 0) {
      *value = block + i + k;
      return true;
    }
  }
  return CDataFile::FindKeyValue(block, key, value, n);
}

// A number of an entry; false when the block lacks the key.
bool EntryNumber(const char* block, int n, const char* key, double* number) {
  const char* v = nullptr;
  if (!FindEntry(block, n, key, &v)) return false;
  *number = ParseDoubleSkipBlanks(v, nullptr);
  return true;
}

// A whole number of bytes or samples in [lo, hi]; false when it is missing or outside.
bool EntryCount(const char* block, int n, const char* key, std::int64_t lo, std::int64_t hi,
                std::int64_t* count) {
  double v = 0.0;
  if (!EntryNumber(block, n, key, &v) || !(v >= static_cast<double>(lo)) ||
      !(v <= static_cast<double>(hi)))
    return false;
  *count = static_cast<std::int64_t>(v);
  return true;
}

// The text of an entry up to its zero (or the end of the header), every CR removed.
std::string EntryText(const char* block, int n, const char* key) {
  const char* v = nullptr;
  if (!FindEntry(block, n, key, &v)) return {};
  std::string s;
  for (const char* end = block + n; v < end && *v != '\0'; ++v)
    if (*v != '\r') s += *v;
  return s;
}

}  // namespace

bool CDataFile::OpenAsciiHeader() {
  m_Header.nSampleCode = scInt16;
  const std::int64_t length = GetLength();
  if (length < 0) return Fail(GetErrorText());
  m_Fmt.nFileLength = length;
  // One byte more than the block, kept zero: the entries end there at the latest.
  std::vector<char> block(kHeaderBlock + 1, '\0');
  const std::int64_t n = ReadAt(0, block.data(), kHeaderBlock);
  if (n < 0) return false;
  if (n < kHeaderBlock) return Fail("The file is shorter than its 1024-byte header block");
  const char* b = block.data();

  std::int64_t headerSize = 0, channelHeaderSize = 0, frameHeaderSize = 0, frames = 0;
  double interval = 0.0, channels = 0.0;
  if (!EntryCount(b, kHeaderBlock, "HEADER SIZE=", 0, length, &headerSize))
    return Fail("The header block has no valid \"HEADER SIZE=\"");
  if (!EntryCount(b, kHeaderBlock, "CHANNEL HEADER SIZE=", 0, kMaxChannelHeader,
                  &channelHeaderSize))
    return Fail(FormatC("The header block has no \"CHANNEL HEADER SIZE=\" of 0 to %lld bytes",
                        static_cast<long long>(kMaxChannelHeader)));
  if (!EntryCount(b, kHeaderBlock, "FRAME HEADER SIZE=", kFrFieldEnd, kMaxFrameHeader,
                  &frameHeaderSize))
    return Fail(FormatC("The header block has no \"FRAME HEADER SIZE=\" of %d to %lld bytes",
                        kFrFieldEnd, static_cast<long long>(kMaxFrameHeader)));
  if (!EntryCount(b, kHeaderBlock, "HISTORY LENGTH=", 0, kMaxSamples, &frames))
    return Fail("The header block has no valid \"HISTORY LENGTH=\"");
  EntryNumber(b, kHeaderBlock, "SAMPLE INTERVAL=", &interval);
  if (!EntryNumber(b, kHeaderBlock, "CHANNELS=", &channels) || !(channels >= 1.0) ||
      !(channels < kMaxChannels + 1.0))
    return Fail(FormatC("The header block names no channel count of 1 to %d", kMaxChannels));
  const int count = static_cast<int>(channels);  // "8.0" counts 8

  const std::int64_t dataStart = headerSize + count * channelHeaderSize;
  if (dataStart > length) return Fail("The channel headers reach beyond the end of the file");
  std::vector<char> ch(static_cast<std::size_t>(channelHeaderSize) + 1, '\0');
  const int chn = static_cast<int>(channelHeaderSize);
  for (int i = 0; i < count; ++i) {
    if (ReadAt(headerSize + i * channelHeaderSize, ch.data(), static_cast<std::size_t>(chn)) != chn)
      return Fail(FormatC("The header of channel %d cannot be read", i + 1));
    CDataFileChannel& c = m_Channels[static_cast<std::size_t>(i)];
    c.strName = EntryText(ch.data(), chn, "CHANNEL NAME=");
    c.strUnit = EntryText(ch.data(), chn, "UNITS=");
    double fullScale = 0.0;
    // The maker's scale: full scale / 16348 (not 16384) per step.
    if (EntryNumber(ch.data(), chn, "FULL SCALE=", &fullScale))
      c.dAmplification = fullScale * 0.00006116956202593589;
    c.nFrames = frames;
    c.dSampleInterval = interval;
    c.nDataOffset = dataStart;
  }

  m_Header.nChannels = count;
  m_Header.nFrames = frames;
  m_Header.dSampleInterval = interval;
  m_nDataStart = dataStart;
  m_nBytesPerSample = 2;
  m_Fmt.nFrameHeaderSize = frameHeaderSize;
  if (frames == 0) return true;

  std::uint8_t fh[kFrFieldEnd];
  if (ReadAt(dataStart, fh, sizeof fh) != kFrFieldEnd)
    return Fail("The file ends before its first frame header");
  const std::int64_t fr = fh[10] | fh[11] << 8;
  if (fr == 0) return Fail("The first frame of the file holds 0 samples per channel");
  const std::int64_t frameSize = frameHeaderSize + 2 * count * fr;
  // The last sample of the last channel must lie inside the file.
  const std::int64_t lastFrame = (frames - 1) / fr, lastIndex = (frames - 1) % fr;
  const std::int64_t room = length - dataStart;
  if (lastFrame > room / frameSize ||
      lastFrame * frameSize + frameHeaderSize + ((count - 1) * fr + lastIndex + 1) * 2 > room)
    return Fail(
        FormatC("The file claims %lld samples per channel that it does not hold: it is "
                "cut short or damaged",
                static_cast<long long>(frames)));
  m_Fmt.nSamplesPerFrame = fr;
  m_Fmt.nFrameSize = frameSize;
  m_nFrameStride = frameSize;
  return true;
}

int CDataFile::ReadAsciiHeaderSamples(double* out, int channel, int count, int bit) {
  CDataFileChannel& c = m_Channels[static_cast<std::size_t>(channel)];
  const int n = SamplesLeft(channel, count);
  const std::int64_t fr = m_Fmt.nSamplesPerFrame;
  if (n == 0 || fr <= 0) return 0;
  int done = 0;
  while (done < n) {
    const std::int64_t p = c.nPosition + done;
    const std::int64_t frame = p / fr, index = p % fr;
    const std::int64_t at = m_nDataStart + frame * m_Fmt.nFrameSize;
    std::size_t got = 0;
    const std::uint8_t* fh = ViewBytes(at, kFrFieldEnd, &got);
    if (got < static_cast<std::size_t>(kFrFieldEnd)) break;
    if ((fh[10] | fh[11] << 8) != fr) {
      // Reported once the samples before it are delivered.
      if (done == 0) Fail("Asymetrischen Frameheader gefunden\nBitte QZ anrufen!");
      break;
    }
    const int piece = static_cast<int>(std::min<std::int64_t>(fr - index, n - done));
    const std::int64_t first = at + m_Fmt.nFrameHeaderSize + (channel * fr + index) * 2;
    const std::uint8_t* raw = ViewBytes(first, static_cast<std::size_t>(piece) * 2, &got);
    const int have = static_cast<int>(got / 2);
    for (int i = 0; i < have; ++i) {
      std::int16_t w;
      std::memcpy(&w, raw + 2 * i, 2);
      out[done + i] = bit >= 0 ? BitValue(w, bit) : static_cast<double>(w) * c.dAmplification;
    }
    done += have;
    if (have < piece) break;
  }
  c.nPosition += done;
  return done;
}

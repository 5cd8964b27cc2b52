// Bus files (".bus", type 6): a 180-byte big-endian header with floats in a foreign binary
// format, one 80-byte record per channel, and interleaved frames of one signed 16-bit
// sample per channel.
#include <cmath>
#include <cstring>

#include "DataFile.h"
#include "DataFileText.h"
#include "TextUtil.h"

namespace {

constexpr int kBusHeader = 180;
constexpr int kBusChannelRecord = 80;

// The bytes go through a copy, so p needs no alignment and the header stays unchanged: 00 00 00 B4
// gives 180. The result is signed, so a count with its top bit set comes out negative, which
// OpenBus tests for.
std::int32_t BigEndian32(const std::uint8_t* p) {
  std::uint8_t b[4];
  std::memcpy(b, p, 4);
  SwapBytes32(b);
  std::int32_t v;
  std::memcpy(&v, b, 4);
  return v;
}

// A zero-terminated text of at most n bytes.
std::string FieldText(const std::uint8_t* p, std::size_t n) {
  // A text that fills its field has no zero; the search stops at n and the whole field is taken.
  const void* zero = std::memchr(p, 0, n);
  const std::size_t length =
      zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - p) : n;
  return std::string(reinterpret_cast<const char*>(p), length);
}

}  // namespace

float CDataFile::ConvertForeignFloat(const std::uint8_t* bytes) {
  // Stored big-endian: the first three bytes are the mantissa (a fraction of 2^24), the last
  // one holds the sign (bit 7) and the exponent to base 2, excess 64.
  const std::uint32_t mantissa = (static_cast<std::uint32_t>(bytes[0]) << 16) |
                                 (static_cast<std::uint32_t>(bytes[1]) << 8) | bytes[2];
  // A zero mantissa gives plain 0, whatever the sign and exponent bits hold.
  if (mantissa == 0) return 0.0f;
  const int exponent = bytes[3] & 0x7F;
  // 80 00 00 41 has the mantissa 2^23 and the exponent 65, so the value is 2^23 * 2^(65 - 88) =
  // 1.0; with C1 as the last byte it is -1.0. A 24-bit mantissa fits a float exactly, so the cast
  // below loses nothing.
  const double v = std::ldexp(static_cast<double>(mantissa), exponent - 64 - 24);
  return static_cast<float>((bytes[3] & 0x80) ? -v : v);
}

bool CDataFile::OpenBus() {
  m_Fmt.nFileLength = GetLength();
  if (m_Fmt.nFileLength < 0) return Fail(GetErrorText());
  std::uint8_t h[kBusHeader];
  const std::int64_t n = ReadAt(0, h, sizeof h);
  if (n < 0) return false;
  if (n < kBusHeader) return Fail("The file is shorter than the 180-byte header of a bus file");

  const std::int64_t dataStart = BigEndian32(h + 0);
  const std::int64_t channels = BigEndian32(h + 4);
  const std::int64_t perBlock = BigEndian32(h + 12);
  const std::int64_t blocks = BigEndian32(h + 16);
  const std::int64_t intervals = BigEndian32(h + 20);
  const double unit = ConvertForeignFloat(h + 36);

  if (channels <= 0 || channels > kMaxChannels)
    return Fail(FormatC("The bus file names %lld channels; 1 to %d can be read",
                        static_cast<long long>(channels), kMaxChannels));
  if (perBlock < 0 || blocks < 0) return Fail("The bus file has a negative frame count");
  // With 3 channels the records end at 180 + 3 * 80 = 420, the lowest data start accepted. A start
  // equal to the file length passes too, but then just zero frames fit.
  const std::int64_t records = kBusHeader + channels * kBusChannelRecord;
  if (dataStart < records || dataStart > m_Fmt.nFileLength)
    return Fail(
        FormatC("The data start %lld of the bus file lies inside its header or beyond "
                "its end",
                static_cast<long long>(dataStart)));
  const std::int64_t frames = perBlock * blocks;  // both below 2^31: no overflow
  const std::int64_t stride = 2 * channels;
  // Dividing the room in the file avoids frames * stride, which can overflow when frames is near
  // 2^62. With 4 channels, 800 bytes behind the data start hold 100 frames.
  if (frames > (m_Fmt.nFileLength - dataStart) / stride)
    return Fail(
        FormatC("The bus file claims %lld frames that it does not hold: the file is cut "
                "short or damaged",
                static_cast<long long>(frames)));

  std::vector<std::uint8_t> rec(static_cast<std::size_t>(channels * kBusChannelRecord));
  const std::int64_t got = ReadAt(kBusHeader, rec.data(), rec.size());
  if (got < 0) return false;
  if (got < static_cast<std::int64_t>(rec.size()))
    return Fail("The channel records of the bus file are cut short");

  // The header and channel members are filled from here on, after the checks, so a rejected file
  // leaves no half-filled channel table.
  m_Header.nChannels = static_cast<int>(channels);
  m_Header.nFrames = frames;
  m_Header.nSampleCode = scInt16;
  // 1000 intervals with a unit of 1000 give 1000 * 1000 * 1e-9 = 0.001.
  m_Header.dSampleInterval = static_cast<double>(intervals) * unit * 0.000000001;
  m_nDataStart = dataStart;
  m_nFrameStride = stride;
  m_nBytesPerSample = 2;
  for (int i = 0; i < m_Header.nChannels; ++i) {
    const std::uint8_t* r = rec.data() + static_cast<std::size_t>(i) * kBusChannelRecord;
    CDataFileChannel& c = m_Channels[static_cast<std::size_t>(i)];
    const double f0 = ConvertForeignFloat(r + 0), f1 = ConvertForeignFloat(r + 4);
    const double f2 = ConvertForeignFloat(r + 8), f3 = ConvertForeignFloat(r + 12);
    c.strName = FieldText(r + 16, 8);
    c.strUnit = FieldText(r + 24, 44);
    // The scaling f3 * (raw * f0 / 32000 + f1) + f2, multiplied out into one factor and one
    // offset. With f0 = 10, f3 = 2 and f1 = f2 = 0, a raw 16000 becomes 10.
    c.dAmplification = f3 * f0 / 32000.0;
    c.dOffset = f1 * f3 + f2;
    c.nFrames = frames;
    c.dSampleInterval = m_Header.dSampleInterval;
    c.nDataOffset = dataStart;
  }
  return true;
}

int CDataFile::ReadBusSamples(double* out, int channel, int count, int bit) {
  return ReadFrameSamples(out, channel, count, bit, fsInt16Scaled);
}

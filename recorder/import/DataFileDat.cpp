// Binary ".dat" files (type 2): a 34-byte header, a 70-byte record per channel and 16-bit
// words (12-bit values in codes 0 and 2) or floats, stored interleaved, channel by channel
// or as a ring buffer, optionally followed by a text of header values (read by
// LoadHeaderText / FindDatHeaderValue in DataFile.cpp and DataFileText.cpp).
//
// Everything the header claims is checked against the file at Open: the samples of every
// frame must lie before the end of the file, and the ring inside the frames it holds.
#include <algorithm>
#include <cstring>

#include "DataFile.h"
#include "TextUtil.h"

namespace {

constexpr int kDatHeader = 34;
constexpr int kDatChannelRecord = 70;
constexpr int kPieceSamples = 65536;  // samples of all channels converted in one pass

template <typename T>
T LoadLe(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// A zero-terminated text of at most n bytes.
std::string FixedText(const std::uint8_t* p, std::size_t n) {
  const void* zero = std::memchr(p, 0, n);
  const std::size_t len =
      zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - p) : n;
  return std::string(reinterpret_cast<const char*>(p), len);
}

// "4711 Force": the measuring-point number before the first blank, the name after it.
void SplitMnrName(CDataFileChannel& c, const std::string& text) {
  const std::size_t blank = text.find(' ');
  if (!text.empty() && text[0] >= '0' && text[0] <= '9' && blank != std::string::npos) {
    c.strMnr = text.substr(0, blank);
    c.strName = text.substr(blank + 1);
  } else {
    c.strName = text;
  }
}

}  // namespace

bool CDataFile::OpenDat() {
  ResetForeignState();
  m_Fmt.nFileLength = GetLength();
  if (m_Fmt.nFileLength < 0) return Fail(GetErrorText());
  std::uint8_t head[kDatHeader];
  if (ReadAt(0, head, sizeof head) != kDatHeader)
    return Fail("The file is too short for the header of a binary \".dat\" file");
  const int version = LoadLe<std::uint16_t>(head);
  if (version != 25 && version != 32 && version != 33 && version != 34)
    return Fail(FormatC("Version %d of a binary \".dat\" file is not known", version));
  const std::uint16_t flags = LoadLe<std::uint16_t>(head + 2);
  const int channels = LoadLe<std::int16_t>(head + 4);
  if (channels < 0 || channels > kMaxChannels)
    return Fail(
        FormatC("The file claims %d channels (0 to %d are possible)", channels, kMaxChannels));
  const std::int32_t frames = LoadLe<std::int32_t>(head + 6);
  if (frames < 0) return Fail("The file has a negative frame count");

  std::vector<std::uint8_t> records(static_cast<std::size_t>(channels) * kDatChannelRecord);
  if (ReadAt(kDatHeader, records.data(), records.size()) !=
      static_cast<std::int64_t>(records.size()))
    return Fail("The channel records of the file are cut short");

  m_Header.nSampleCode = flags & 0x07;
  // 16-bit words (codes 1, and 0 and 2 of 12 bits) or floats (7): no other samples exist.
  if (m_Header.nSampleCode > 2 && m_Header.nSampleCode != scReal)
    return Fail(FormatC("The samples of the file have the unknown type %d", m_Header.nSampleCode));
  m_Header.wFlags &= static_cast<std::uint16_t>(~0x07);
  if (flags & 0x10) m_Header.wFlags |= CDataFileHeader::kRingFile;
  if (flags & 0x40) m_Header.wFlags |= CDataFileHeader::kChannelWise;
  m_Header.nFrames = frames;
  // Printed with seven digits and read back, so that 0.001 stored as a float is 0.001.
  m_Header.dSampleInterval = AtofC(FormatC("%.7g", static_cast<double>(LoadLe<float>(head + 10))));
  // The unit has the two bytes before the ring start.
  m_Header.strXUnit = FixedText(head + 14, 2);
  m_Header.nRingLength = LoadLe<std::int32_t>(head + 20);
  if (m_Header.wFlags & CDataFileHeader::kRingFile) {
    m_nRingStart = LoadLe<std::int32_t>(head + 16);
    // The ring lies inside the frames the file holds; anything else would read the text
    // behind the samples as values.
    if (m_Header.nRingLength < 0 || m_Header.nRingLength > frames ||
        (m_Header.nRingLength > 0 && (m_nRingStart < 0 || m_nRingStart >= m_Header.nRingLength)))
      return Fail(
          FormatC("The ring of the file (start %lld, length %lld frames) does not fit its "
                  "%d frames",
                  static_cast<long long>(m_nRingStart),
                  static_cast<long long>(m_Header.nRingLength), frames));
  }

  for (int i = 0; i < channels; ++i) {
    const std::uint8_t* r = records.data() + static_cast<std::size_t>(i) * kDatChannelRecord;
    CDataFileChannel& c = m_Channels[static_cast<std::size_t>(i)];
    SplitMnrName(c, FixedText(r, 21));
    c.strUnit = FixedText(r + 21, 11);
    c.dAmplification = LoadLe<float>(r + 34);
    c.dOffset = LoadLe<float>(r + 38);
    if (r[61] & 0x40) c.nSampleCode = scDigital;  // marked only: the words are read as any other
    c.nFrames = frames;
    c.dSampleInterval = m_Header.dSampleInterval;
    c.nPosition = 0;
  }
  m_Header.nChannels = channels;
  m_nBytesPerSample = m_Header.nSampleCode == scReal ? 4 : 2;
  m_nFrameStride = static_cast<std::int64_t>(channels) * m_nBytesPerSample;
  m_nDataStart = kDatHeader + static_cast<std::int64_t>(kDatChannelRecord) * channels;
  // frames < 2^31 and the stride < 2^15: the product fits.
  if (m_nDataStart + m_nFrameStride * frames > m_Fmt.nFileLength)
    return Fail(
        FormatC("The file claims %d frames of %d channels that it does not hold: it is "
                "cut short or damaged",
                frames, channels));
  return true;
}

int CDataFile::ReadDatSamples(double* out, int channel, int count, int bit) {
  CDataFileChannel& c = m_Channels[static_cast<std::size_t>(channel)];
  const int got = ReadDatFrames(out, channel, c.nPosition, count, bit);
  c.nPosition += got;
  return got;
}

// Reads count samples of a channel from a physical frame: the ring mapping of
// ReadSamplesDouble passes the frames it has mapped, ReadDatSamples the channel's position.
int CDataFile::ReadDatFrames(double* out, int channel, std::int64_t frame, int count, int bit) {
  const CDataFileChannel& c = m_Channels[static_cast<std::size_t>(channel)];
  if (frame < 0 || frame >= m_Header.nFrames || count <= 0) return 0;
  const int n = static_cast<int>(std::min<std::int64_t>(count, m_Header.nFrames - frame));
  const int code = m_Header.nSampleCode;
  const bool floats = code == scReal;
  const unsigned mask = code == 0 || code == 2 ? 0x0FFFu : 0xFFFFu;
  const double a = c.dAmplification, o = c.dOffset;
  const int width = m_nBytesPerSample;
  auto convert = [&](const std::uint8_t* p) -> double {
    if (floats) {
      const float f = LoadLe<float>(p);
      return bit >= 0 ? BitValue(SaturatedInt(f), bit) : static_cast<double>(f) * a + o;
    }
    const auto v = static_cast<std::int16_t>(LoadLe<std::uint16_t>(p) & mask);
    return bit >= 0 ? BitValue(v, bit) : static_cast<double>(v) * a + o;
  };

  int done = 0;
  if (m_Header.wFlags & CDataFileHeader::kChannelWise) {
    // The channel's samples lie one after the other.
    const std::int64_t base =
        m_nDataStart + (static_cast<std::int64_t>(channel) * m_Header.nFrames) * width;
    while (done < n) {
      const int piece = std::min(n - done, kPieceSamples);
      std::size_t got = 0;
      const std::uint8_t* raw =
          ReadBytes(base + (frame + done) * width, static_cast<std::size_t>(piece) * width, &got);
      const int have = static_cast<int>(got / static_cast<std::size_t>(width));
      for (int i = 0; i < have; ++i)
        out[done + i] = convert(raw + static_cast<std::size_t>(i) * width);
      done += have;
      if (have < piece) break;
    }
    return done;
  }
  // Interleaved: the channel's word of every frame, in pieces of at most 65,536 samples.
  const int perPiece = std::max(1, kPieceSamples / std::max(1, m_Header.nChannels));
  const std::int64_t stride = m_nFrameStride;
  const std::size_t at = static_cast<std::size_t>(channel) * width;
  while (done < n) {
    const int piece = std::min(n - done, perPiece);
    std::size_t got = 0;
    const std::uint8_t* raw = ViewBytes(m_nDataStart + (frame + done) * stride,
                                        static_cast<std::size_t>(piece * stride), &got);
    const int have = static_cast<int>(got / static_cast<std::size_t>(stride));
    for (int i = 0; i < have; ++i)
      out[done + i] = convert(raw + static_cast<std::size_t>(i) * stride + at);
    done += have;
    if (have < piece) break;
  }
  return done;
}

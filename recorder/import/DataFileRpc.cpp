// RPC III time histories (type 3, ".rsp", ".rsp1", ".rpc"): a header of 128-byte parameter
// records (a 32-byte keyword and a 96-byte value, both text) in 512-byte blocks, then
// signed 16-bit samples in groups: PTS_PER_GROUP values of channel 0, then of channel 1,
// and so on, after which the next group begins.
//
// A file that does not begin with the records of a binary short-integer time history
// opens with no channels. A group size of 0 or samples the file does not hold fail Open.
#include <algorithm>
#include <cstring>

#include "DataFile.h"
#include "DataFileText.h"
#include "TextUtil.h"

namespace {

constexpr int kRecord = 128;
constexpr int kKeyword = 32;
constexpr int kValue = 96;
constexpr int kBlock = 512;

struct RpcRecord {
  std::string key;    // up to the first zero
  std::string value;  // up to the first zero, trailing blanks cut
};

RpcRecord ParseRecord(const std::uint8_t* r) {
  auto text = [](const std::uint8_t* p, std::size_t n) {
    const void* zero = std::memchr(p, 0, n);
    std::size_t len =
        zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - p) : n;
    while (len > 0 &&
           (p[len - 1] == ' ' || p[len - 1] == '\t' || p[len - 1] == '\r' || p[len - 1] == '\n'))
      --len;
    return std::string(reinterpret_cast<const char*>(p), len);
  };
  return {text(r, kKeyword), text(r + kKeyword, kValue)};
}

// Compared over the length of the expected text.
bool Begins(const std::string& s, const char* expected) {
  return s.compare(0, std::strlen(expected), expected) == 0;
}

// The channel number (from 1) behind a keyword such as "DESC.CHAN_"; 0 when there is none.
int ChannelNumber(const std::string& key, const char* prefix) {
  const std::size_t n = std::strlen(prefix);
  if (key.compare(0, n, prefix) != 0 || key.size() <= n || !CDataFile::IsDigitChar(key[n]))
    return 0;
  long v = 0;
  for (std::size_t i = n; i < key.size() && CDataFile::IsDigitChar(key[i]); ++i) {
    v = v * 10 + (key[i] - '0');
    if (v > CDataFile::kMaxChannels) return -1;
  }
  return static_cast<int>(v);
}

}  // namespace

bool CDataFile::OpenRpc() {
  ResetForeignState();
  m_Header.nSampleCode = scInt16;
  m_Fmt.nFileLength = GetLength();
  if (m_Fmt.nFileLength < 0) return Fail(GetErrorText());
  std::uint8_t block[kBlock];
  // A file that is no RPC III time history opens without channels.
  if (ReadAt(0, block, sizeof block) != kBlock) return true;
  const RpcRecord r0 = ParseRecord(block), r1 = ParseRecord(block + kRecord),
                  r2 = ParseRecord(block + 2 * kRecord);
  if (!Begins(r0.key, "FORMAT") || !Begins(r0.value, "BINARY") ||
      !Begins(r1.key, "NUM_HEADER_BLOCKS") || !Begins(r2.key, "NUM_PARAMS"))
    return true;
  // "BINARY_IEEE_BIG_END" holds the same samples with the high byte first.
  m_bRpcBigEndian = Begins(r0.value, "BINARY_IEEE_BIG");
  const long headerBlocks = AtoiC(r1.value);
  const long params = AtoiC(r2.value);
  if (headerBlocks < 1 || headerBlocks * kBlock > m_Fmt.nFileLength)
    return Fail(FormatC("The RPC III header claims %ld header blocks, which the file does not hold",
                        headerBlocks));

  // The parameters from record 3 on, as many as NUM_PARAMS counts (it counts the first
  // three as well, a writer that leaves them out loses nothing) and never past the header
  // blocks, whose end is the start of the samples.
  const long records = std::min<long>(headerBlocks * 4, std::max<long>(3, params) + 4);
  double deltaT = 0.0;
  long ptsPerFrame = 0, frames = 0, channels = 0;
  int highest = 0;
  // Block by block: NUM_PARAMS is a number from the file and sizes no buffer.
  for (long i = 3; i < records; ++i) {
    if (i % 4 == 0 && ReadAt(i * kRecord, block, sizeof block) != kBlock)
      return Fail("The RPC III header is cut short");
    const RpcRecord r = ParseRecord(block + (i % 4) * kRecord);
    const std::string& k = r.key;
    const char* v = r.value.c_str();
    int n = 0;
    // Another kind of file (a sequence of frames, floating-point values) has no channels
    // this reader can read.
    if (Begins(k, "FILE_TYPE")) {
      if (!Begins(r.value, "TIME_H")) return true;
    } else if (Begins(k, "DATA_TYPE")) {
      if (!Begins(r.value, "SHORT_INTEGER")) return true;
    } else if (Begins(k, "DELTA_T")) {
      deltaT = AtofC(v);
    } else if (Begins(k, "PTS_PER_FRAME")) {
      ptsPerFrame = AtoiC(v);
    } else if (Begins(k, "PTS_PER_GROUP")) {
      m_nRpcGroup = AtoiC(v);
    } else if (Begins(k, "CHANNELS")) {
      channels = AtoiC(v);
    } else if (Begins(k, "FRAMES")) {
      frames = AtoiC(v);
    } else if ((n = ChannelNumber(k, "DESC.CHAN_")) != 0) {
      if (n < 0) continue;  // beyond the table
      CDataFileChannel& c = m_Channels[static_cast<std::size_t>(n - 1)];
      const std::string desc = r.value.substr(0, kValue);
      const std::size_t blank = desc.find(' ');
      if (!desc.empty() && IsDigitChar(desc[0]) && blank != std::string::npos) {
        c.strMnr = desc.substr(0, blank);
        c.strName = desc.substr(blank + 1);
      } else {
        c.strName = desc;
      }
      highest = std::max(highest, n);
    } else if ((n = ChannelNumber(k, "UNITS.CHAN_")) != 0) {
      if (n > 0) m_Channels[static_cast<std::size_t>(n - 1)].strUnit = r.value;
    } else if ((n = ChannelNumber(k, "SCALE.CHAN_")) != 0) {
      if (n > 0) m_Channels[static_cast<std::size_t>(n - 1)].dAmplification = AtofC(v);
    }
    // MAP.CHAN_, UPPER_LIMIT.CHAN_, LOWER_LIMIT.CHAN_, DATE and the rest: not used.
  }

  if (channels == 0) channels = highest;
  if (channels < 0 || channels > kMaxChannels)
    return Fail(FormatC("The RPC III file claims %ld channels (at most %d are possible)", channels,
                        kMaxChannels));
  std::int64_t points = 0;
  if (frames < 0 || ptsPerFrame < 0 ||
      __builtin_mul_overflow(static_cast<std::int64_t>(frames),
                             static_cast<std::int64_t>(ptsPerFrame), &points))
    return Fail(FormatC("The RPC III file claims %ld frames of %ld points", frames, ptsPerFrame));
  if (channels > 0 && m_nRpcGroup <= 0)
    return Fail(FormatC("The RPC III file has %d points per group: its samples cannot be placed",
                        m_nRpcGroup));
  m_nDataStart = static_cast<std::int64_t>(headerBlocks) * kBlock;
  if (channels > 0 && points > 0) {
    // The last sample of the last channel must lie inside the file.
    const std::int64_t G = m_nRpcGroup, N = channels;
    const std::int64_t group = (points - 1) / G, index = (points - 1) % G;
    std::int64_t last = 0;
    const bool overflow =
        __builtin_mul_overflow(group, N, &last) || __builtin_add_overflow(last, N - 1, &last) ||
        __builtin_mul_overflow(last, G, &last) || __builtin_add_overflow(last, index + 1, &last) ||
        __builtin_mul_overflow(last, 2, &last);
    if (overflow || last > m_Fmt.nFileLength - m_nDataStart)
      return Fail(
          FormatC("The RPC III file claims %lld points of %ld channels that it does not "
                  "hold: it is cut short or damaged",
                  static_cast<long long>(points), channels));
  }
  for (int i = 0; i < channels; ++i) {
    CDataFileChannel& c = m_Channels[static_cast<std::size_t>(i)];
    c.nFrames = points;
    c.dSampleInterval = deltaT;
    c.nPosition = 0;
  }
  m_Header.nChannels = static_cast<int>(channels);
  m_Header.nFrames = points;
  m_Header.dSampleInterval = deltaT;
  m_nBytesPerSample = 2;
  return true;
}

int CDataFile::ReadRpcSamples(double* out, int channel, int count, int bit) {
  CDataFileChannel& c = m_Channels[static_cast<std::size_t>(channel)];
  const int n = SamplesLeft(channel, count);
  const std::int64_t G = m_nRpcGroup, N = m_Header.nChannels;
  const double a = c.dAmplification;
  int done = 0;
  while (done < n) {
    const std::int64_t p = c.nPosition + done;
    const std::int64_t group = p / G, index = p % G;
    const int piece = static_cast<int>(std::min<std::int64_t>(G - index, n - done));
    const std::int64_t at = m_nDataStart + ((group * N + channel) * G + index) * 2;
    std::size_t got = 0;
    const std::uint8_t* raw = ViewBytes(at, static_cast<std::size_t>(piece) * 2, &got);
    const int have = static_cast<int>(got / 2);
    for (int i = 0; i < have; ++i) {
      std::uint8_t b[2] = {raw[2 * i], raw[2 * i + 1]};
      if (m_bRpcBigEndian) SwapBytes16(b);
      std::int16_t v;
      std::memcpy(&v, b, 2);
      out[done + i] = bit >= 0 ? BitValue(v, bit) : static_cast<double>(v) * a;
    }
    done += have;
    if (have < piece) break;
  }
  c.nPosition += done;
  return done;
}

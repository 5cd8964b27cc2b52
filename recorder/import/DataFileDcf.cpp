// "dcf" files (type 8): an 8-byte lead with the signature "GTQZ", then per channel a
// 112-byte record followed directly by its samples (16-bit integers, floats or doubles),
// read with the linear organisation of the own format (ReadLinear).
//
// A record whose size is below its own 112 bytes, or whose samples run past the end of
// the file, fails Open.
#include <algorithm>
#include <cstring>

#include "DataFile.h"
#include "TextUtil.h"

namespace {

constexpr int kDcfLead = 8;
constexpr int kDcfRecord = 112;

template <typename T>
T LoadLe(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// A text of at most max bytes after its length byte.
std::string CountedText(const std::uint8_t* p, int max) {
  const int n = std::min<int>(p[0], max);
  return std::string(reinterpret_cast<const char*>(p + 1), static_cast<std::size_t>(n));
}

}  // namespace

bool CDataFile::OpenDcf() {
  ResetForeignState();
  m_Fmt.nFileLength = GetLength();
  if (m_Fmt.nFileLength < 0) return Fail(GetErrorText());
  std::uint8_t lead[kDcfLead];
  if (ReadAt(0, lead, sizeof lead) != kDcfLead || std::memcmp(lead, "GTQZ", 4) != 0)
    return Fail("The file is no \"dcf\" file (the signature \"GTQZ\" is missing)");
  m_Header.wFlags &= static_cast<std::uint16_t>(~0x07);

  std::int64_t at = kDcfLead;
  int count = 0;
  std::uint8_t r[kDcfRecord];
  while (count < kMaxChannels) {
    if (ReadAt(at, r, sizeof r) != kDcfRecord) break;
    const std::uint32_t size = LoadLe<std::uint32_t>(r + 4);
    if (size == 0) break;
    const int no = count + 1;
    if (size < static_cast<std::uint32_t>(kDcfRecord))
      return Fail(FormatC("The record of channel %d is shorter (%u bytes) than its own %d bytes",
                          no, size, kDcfRecord));
    CDataFileChannel& c = m_Channels[static_cast<std::size_t>(count)];
    const int type = LoadLe<std::uint16_t>(r + 8);
    int code = 0;
    if (type == 2)
      code = scInt16;
    else if (type == 4)
      code = scReal;
    else if (type == 5)
      code = scReal64;
    else
      return Fail(FormatC("Channel %d has the unknown value type %d", no, type));
    c.dSampleInterval = AtofC(FormatC("%.7g", LoadLe<double>(r + 24)));
    c.dAmplification = LoadLe<double>(r + 32);
    c.dOffset = LoadLe<double>(r + 40);
    c.strUnit = CountedText(r + 64, 15);
    c.strName = CountedText(r + 80, 31);
    c.nSampleCode = code;
    c.nDataOffset = at + kDcfRecord;
    const std::int64_t bytes = static_cast<std::int64_t>(size) - kDcfRecord;
    c.nFrames = bytes / CodeWidth(code);
    c.nPosition = 0;
    if (c.nDataOffset + bytes > m_Fmt.nFileLength)
      return Fail(
          FormatC("Channel %d claims %lld bytes of samples that the file does not hold: it "
                  "is cut short or damaged",
                  no, static_cast<long long>(bytes)));
    at = c.nDataOffset + bytes;
    ++count;
  }
  m_Header.nChannels = count;
  return CheckLinearChannels();
}

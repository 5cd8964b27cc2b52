// DIAdem channel files (types 5, 10, 16: ".r32" floats, ".r64" doubles, ".w16" unsigned
// 16-bit words): the values of each channel lie one after the other in the data file; a
// text header beside it (the name with ".dat" for its last four characters, found
// whatever its letter case) describes them in lines of a number code, a comma and a value,
// optionally as UTF-16 text. An implicit channel is a time axis computed, not read.
//
// Every channel's values must lie inside the data file; a value index below 1, a negative
// count or more channels than the table holds fail Open.
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "DataFile.h"
#include "TextUtil.h"

namespace {

constexpr int kDiademLine = 512;  // characters of a header line taken in

int DiademWidth(int type) {
  return type == CDataFile::ftDiademR64 ? 8 : type == CDataFile::ftDiademW16 ? 2 : 4;
}

// The code of a line ("200,") compared over its four characters, any case.
bool Code(const std::string& line, const char* code) {
  return line.size() >= 4 && ::strncasecmp(line.c_str(), code, 4) == 0;
}

bool BeginsNoCase(const char* value, const char* word) {
  return ::strncasecmp(value, word, std::strlen(word)) == 0;
}

}  // namespace

bool CDataFile::OpenDiadem() {
  ResetForeignState();
  m_Fmt.nFileLength = GetLength();
  if (m_Fmt.nFileLength < 0) return Fail(GetErrorText());
  const std::string& name = m_FileList.front();
  const std::string headerName = FindCompanionFile(name, ".dat");
  if (headerName.empty())
    return Fail("The DIAdem header file (\".dat\" beside \"" + name + "\") cannot be found");
  CFile64 header;
  if (!header.Open(headerName, modeRead | shareDenyWrite)) return Fail(header.GetErrorText());

  m_Header.dSampleInterval = 1.0;
  int channel = -1;  // the channel whose lines are read
  bool utf16 = false, first = true;
  std::vector<char> buffer(kDiademLine + 3);
  while (header.ReadString(buffer.data(), buffer.size()) != CFile64::lineEnd) {
    // The line reader drops carriage returns and appends CR LF and a zero: the first CR
    // ends the text, which may hold zero bytes (UTF-16).
    const char* cr = static_cast<const char*>(std::memchr(buffer.data(), '\r', buffer.size()));
    std::string line(buffer.data(), cr ? static_cast<std::size_t>(cr - buffer.data()) : 0);
    if (first) {
      first = false;
      if (line.size() >= 2 && static_cast<unsigned char>(line[0]) == 0xFF &&
          static_cast<unsigned char>(line[1]) == 0xFE) {
        utf16 = true;
        line.erase(0, 1);
      }
    }
    if (utf16) {
      // The low bytes of the 16-bit characters, up to a zero or 256 characters.
      std::string low;
      for (std::size_t i = 1; i < line.size() && line[i] != '\0' && low.size() < 256; i += 2)
        low += line[i];
      line = low;
    }
    const std::size_t lf = line.find('\n');
    if (lf != std::string::npos) line.resize(lf);

    if (::strncasecmp(line.c_str(), "#BEGINCHANNELHEADER", 19) == 0) {
      if (channel + 1 >= kMaxChannels)
        return Fail(FormatC("The DIAdem header describes more than %d channels", kMaxChannels));
      ++channel;
      CDataFileChannel& c = m_Channels[static_cast<std::size_t>(channel)];
      c.dAmplification = 1.0;
      c.dOffset = 0.0;
      continue;
    }
    if (line.size() < 4) continue;
    const char* v = line.c_str() + 4;
    if (Code(line, "104,") || Code(line, "105,")) continue;  // date and time of the start
    if (channel < 0) continue;  // channel codes before the first channel belong to none
    CDataFileChannel& c = m_Channels[static_cast<std::size_t>(channel)];
    if (Code(line, "200,")) {
      c.strName = v;
    } else if (Code(line, "202,")) {
      c.strUnit = v;
    } else if (Code(line, "210,")) {
      if (BeginsNoCase(v, "IMPLIZIT") || BeginsNoCase(v, "IMPLICIT")) c.bImplicit = true;
    } else if (Code(line, "220,")) {
      c.nFrames = std::strtoll(v, nullptr, 10);
      m_Header.nFrames = c.nFrames;
    } else if (Code(line, "221,")) {
      c.nDataOffset = std::strtoll(v, nullptr, 10);
    } else if (Code(line, "240,")) {
      c.dOffset = AtofC(v);
    } else if (Code(line, "241,")) {
      const double f = AtofC(v);
      // An implicit channel's step is the sample interval of the file.
      if (c.bImplicit) {
        if (f != 0.0) m_Header.dSampleInterval = f;
      } else {
        c.dAmplification = f;
      }
    }
    // 213 (storage method) and the other codes: not used.
  }
  if (!header.GetErrorText().empty()) return Fail(header.GetErrorText());

  const int count = channel + 1;
  const int width = DiademWidth(m_nFileType);
  for (int i = 0; i < count; ++i) {
    CDataFileChannel& c = m_Channels[static_cast<std::size_t>(i)];
    c.dSampleInterval = m_Header.dSampleInterval;
    c.nPosition = 0;
    if (c.nFrames < 0)
      return Fail(FormatC("Channel %d of the DIAdem header has a negative value count", i + 1));
    if (c.bImplicit || c.nFrames == 0) continue;
    // The 1-based index of the first value: the values up to the last must be in the file.
    std::int64_t end = 0;
    if (c.nDataOffset < 1 || __builtin_add_overflow(c.nDataOffset - 1, c.nFrames, &end) ||
        __builtin_mul_overflow(end, static_cast<std::int64_t>(width), &end) ||
        end > m_Fmt.nFileLength)
      return Fail(
          FormatC("Channel %d of the DIAdem header claims %lld values from value %lld that "
                  "the data file does not hold",
                  i + 1, static_cast<long long>(c.nFrames), static_cast<long long>(c.nDataOffset)));
  }
  m_Header.nChannels = count;
  m_nBytesPerSample = width;
  return true;
}

int CDataFile::ReadDiademSamples(double* out, int channel, int count, int bit) {
  CDataFileChannel& c = m_Channels[static_cast<std::size_t>(channel)];
  const int n = SamplesLeft(channel, count);
  const std::int64_t p = c.nPosition;
  if (c.bImplicit) {
    const double dx = m_Header.dSampleInterval;
    for (int i = 0; i < n; ++i) {
      const double t = static_cast<double>(p + i) * dx;
      out[i] = bit >= 0 ? BitValue(SaturatedInt(t), bit) : t;
    }
    c.nPosition += n;
    return n;
  }
  const int code = m_nFileType == ftDiademR64   ? scReal64
                   : m_nFileType == ftDiademW16 ? scUInt16
                                                : scReal;
  const int width = CodeWidth(code);
  constexpr int kPiece = 65536;
  int done = 0;
  while (done < n) {
    const int piece = std::min(n - done, kPiece);
    std::size_t got = 0;
    const std::uint8_t* raw = ReadBytes((c.nDataOffset - 1 + p + done) * width,
                                        static_cast<std::size_t>(piece) * width, &got);
    const int have = static_cast<int>(got / static_cast<std::size_t>(width));
    ConvertRaw(raw, have, code, c, bit, out + done);
    done += have;
    if (have < piece) break;
  }
  c.nPosition += done;
  return done;
}

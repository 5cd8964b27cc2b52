// TEAC data sets (type 19): a ".dat" file of frames of 32-bit signed words, described by a
// text file beside it with the extension ".hdr" (found whatever its letter case). The
// "SERIES " list names the words of a frame; a word named "CAN" or "GPS" carries bus or GPS
// data instead of a channel. The GPS words of 32 frames form one 128-byte text record from
// which the six GPS channels are decoded (DecodeGpsField).
//
// The channels are the words that are neither "CAN" nor "GPS", in their order, each read
// from its own word of the frame, followed by the six GPS channels when there is a GPS word.
#include <algorithm>
#include <cstring>

#include "DataFile.h"
#include "ImportDecoders.h"
#include "TextUtil.h"

namespace {

constexpr int kTeacLine = 1024;       // characters of a ".hdr" line taken in
constexpr int kPieceSamples = 65536;  // samples of all words converted in one pass
constexpr int kGpsWords = 32;         // GPS words of one record

std::string TrimTrailing(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

struct GpsChannel {
  const char* name;
  const char* unit;
  double ampli;
};
// "°" in the system's code page.
constexpr GpsChannel kGpsChannels[] = {
    {"Satellites", "", 1.0}, {"Latitude", "\xB0", 0.000001}, {"Longitude", "\xB0", 0.000001},
    {"Altitude", "m", 1.0},  {"Speed", "m/s", 1.0},          {"Direction", "\xB0", 1.0},
};

}  // namespace

bool CDataFile::OpenTeac() {
  ResetForeignState();
  m_nFirstGpsChannel = -1;
  m_Fmt.nFileLength = GetLength();
  if (m_Fmt.nFileLength < 0) return Fail(GetErrorText());
  const std::string& name = m_FileList.front();
  const std::string headerName = FindCompanionFile(name, ".hdr");
  if (headerName.empty())
    return Fail("The TEAC header file (\".hdr\" beside \"" + name + "\") cannot be found");
  CFile64 header;
  if (!header.Open(headerName, modeRead | shareDenyWrite)) return Fail(header.GetErrorText());

  std::vector<std::string> series, units, slopes, offsets;
  long rate = 0;
  bool haveRate = false;
  std::int64_t frames = 0;
  std::vector<char> buffer(kTeacLine + 3);
  while (header.ReadString(buffer.data(), buffer.size()) != CFile64::lineEnd) {
    // The line reader appends CR LF: the line is the text before them.
    std::string line(buffer.data());
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    std::size_t a = 0;
    while (a < line.size() && line[a] == ' ') ++a;
    line.erase(0, a);
    if (line.empty()) continue;
    const char* v = nullptr;
    if (MatchBlankKey(line.c_str(), "SERIES ", &v)) {
      series.clear();
      SplitToArray(v, series, ",");
    } else if (MatchBlankKey(line.c_str(), "VERT_UNITS ", &v)) {
      units.clear();
      SplitToArray(v, units, ",");
    } else if (MatchBlankKey(line.c_str(), "SLOPE ", &v)) {
      slopes.clear();
      SplitToArray(v, slopes, ",");
    } else if (MatchBlankKey(line.c_str(), "Y_OFFSET ", &v)) {
      offsets.clear();
      SplitToArray(v, offsets, ",");
    } else if (MatchBlankKey(line.c_str(), "RATE ", &v)) {
      rate = AtoiC(v);
      haveRate = true;
    } else if (MatchBlankKey(line.c_str(), "NUM_SAMPS ", &v)) {
      frames = std::strtoll(v, nullptr, 10);
    } else if (MatchBlankKey(line.c_str(), "STORAGE_MODE ", &v)) {
      if (TrimTrailing(v) != "INTERLACED")
        return FailShown("Non Interlaced TEAC Dataset is not yet supported");
    } else if (MatchBlankKey(line.c_str(), "FILE_TYPE ", &v)) {
      if (TrimTrailing(v) != "LONG")
        return FailShown("FILE_TYPE is not LONG. This is not yet supported");
    }
    // DATASET, HORZ_UNITS, CAMERA_USE and the rest: not used.
  }
  if (!header.GetErrorText().empty()) return Fail(header.GetErrorText());

  // The sample interval is 1 / RATE: a rate of 0 (or below) gives no interval at all.
  if (haveRate && rate <= 0)
    return Fail(FormatC("The TEAC header gives the sample rate %ld: it must be above 0", rate));
  const int words = static_cast<int>(std::min<std::size_t>(series.size(), kMaxChannels + 1));
  if (words > kMaxChannels)
    return Fail(FormatC("The TEAC header names more than %d words per frame", kMaxChannels));
  m_Header.nTeacCanWord = m_Header.nTeacGpsWord = -1;
  int count = 0;
  for (int w = 0; w < words; ++w) {
    const std::string& s = series[static_cast<std::size_t>(w)];
    if (s == "CAN") {
      if (m_Header.nTeacCanWord < 0) m_Header.nTeacCanWord = w;
      continue;
    }
    if (s == "GPS") {
      if (m_Header.nTeacGpsWord < 0) m_Header.nTeacGpsWord = w;
      continue;
    }
    // The words of bus and GPS data are taken out of the list: every channel keeps its own
    // word of the frame, its unit and its scaling.
    CDataFileChannel& c = m_Channels[static_cast<std::size_t>(count++)];
    const std::size_t i = static_cast<std::size_t>(w);
    c.strName = s;
    if (i < units.size()) c.strUnit = units[i];
    if (i < slopes.size()) c.dAmplification = AtofC(slopes[i]);
    if (i < offsets.size()) c.dOffset = AtofC(offsets[i]);
    c.nDataOffset = 4 * static_cast<std::int64_t>(w);
  }
  if (m_Header.nTeacGpsWord >= 0) {
    if (count + 6 > kMaxChannels)
      return Fail(FormatC("The TEAC data set has more than %d channels", kMaxChannels));
    m_nFirstGpsChannel = count;
    for (const GpsChannel& g : kGpsChannels) {
      CDataFileChannel& c = m_Channels[static_cast<std::size_t>(count++)];
      c.strName = g.name;
      c.strUnit = g.unit;
      c.dAmplification = g.ampli;
      c.bGpsDecoded = true;
    }
  }
  m_Header.nTeacWordsPerFrame = words;
  m_nFrameStride = 4 * static_cast<std::int64_t>(words);
  m_nBytesPerSample = 4;
  m_nDataStart = 0;
  if (haveRate) m_Header.dSampleInterval = 1.0 / static_cast<double>(rate);
  if (frames < 0) return Fail("The TEAC header gives a negative sample count");
  // Without words the frames hold nothing; otherwise the file must hold them all.
  if (words > 0 && frames > m_Fmt.nFileLength / m_nFrameStride)
    return Fail(
        FormatC("The TEAC header claims %lld frames that the data file does not hold: "
                "it is cut short or damaged",
                static_cast<long long>(frames)));
  m_Header.nFrames = frames;
  m_Header.nChannels = count;
  for (int i = 0; i < count; ++i) {
    CDataFileChannel& c = m_Channels[static_cast<std::size_t>(i)];
    c.nFrames = frames;
    c.dSampleInterval = m_Header.dSampleInterval;
    c.nPosition = 0;
  }
  return true;
}

int CDataFile::ReadTeacSamples(double* out, int channel, int count, int bit) {
  CDataFileChannel& c = m_Channels[static_cast<std::size_t>(channel)];
  const int n = SamplesLeft(channel, count);
  const std::int64_t stride = m_nFrameStride;
  const std::int64_t p = c.nPosition;
  int done = 0;
  if (c.bGpsDecoded) {
    // Records are the GPS words of frames 32k .. 32k + 31 counted from the start of the file,
    // whatever position a read starts at; each frame holds the value of the last record
    // complete at it, 0 before the first.
    const std::int64_t word = 4 * static_cast<std::int64_t>(m_Header.nTeacGpsWord);
    for (; done < n; ++done) {
      const std::int64_t record = (p + done + 1) / kGpsWords - 1;
      if (record < 0) {
        out[done] = 0.0;
        continue;
      }
      if (record != m_nTeacGpsRecord || channel != m_nTeacGpsChannel) {
        std::size_t got = 0;
        const std::uint8_t* raw = ViewBytes(record * kGpsWords * stride,
                                            static_cast<std::size_t>(kGpsWords * stride), &got);
        if (got < static_cast<std::size_t>(kGpsWords * stride)) break;
        std::uint8_t text[kGpsRecordSize];
        for (int i = 0; i < kGpsWords; ++i) std::memcpy(text + 4 * i, raw + i * stride + word, 4);
        double value = 0.0;
        DecodeGpsField(channel, value, text);
        m_nTeacGpsRecord = record;
        m_nTeacGpsChannel = channel;
        m_dTeacGpsValue = value;
      }
      out[done] = bit >= 0 ? BitValue(SaturatedInt(m_dTeacGpsValue), bit) : m_dTeacGpsValue;
    }
    c.nPosition += done;
    return done;
  }
  // A channel's own word of every frame. (The ".hdr" keys give no channel a CAN signal, so
  // no channel is decoded from the CAN word.)
  const int perPiece = std::max(1, kPieceSamples / std::max(1, m_Header.nTeacWordsPerFrame));
  const double a = c.dAmplification, o = c.dOffset;
  const std::size_t at = static_cast<std::size_t>(c.nDataOffset);
  while (done < n) {
    const int piece = std::min(n - done, perPiece);
    std::size_t got = 0;
    const std::uint8_t* raw =
        ViewBytes((p + done) * stride, static_cast<std::size_t>(piece * stride), &got);
    const int have = static_cast<int>(got / static_cast<std::size_t>(stride));
    for (int i = 0; i < have; ++i) {
      std::int32_t v;
      std::memcpy(&v, raw + static_cast<std::size_t>(i) * stride + at, 4);
      out[done + i] = bit >= 0 ? BitValue(v, bit) : static_cast<double>(v) * a + o;
    }
    done += have;
    if (have < piece) break;
  }
  c.nPosition += done;
  return done;
}

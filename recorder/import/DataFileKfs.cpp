// FIBEX signal files (".kfs", type 17): a recording of bus frames with the FIBEX description
// of the signals they carry. Every signal of the description's list is a channel; a
// channel's samples are its signal decoded from the recorded frames, the last value held and
// sampled at the rate the time records set.
//
// The 560-byte header (little-endian): at 8 the position of the first bus record, at 16 the
// sample interval (double, seconds), at 24 the samples per channel, at 32 the position and
// at 36 the length of the embedded FIBEX text. Bus records follow one another to the end
// of the file: a 10-byte head (payload length, kind 1 frame or 3 time record, FlexRay cycle
// counter, unused, time of a time record, slot of a frame) and the payload.
//
// Every channel decodes on its own: it has its own next record, last time-record time,
// value held and samples still owed by the last time record, so that channels can be read
// in any order and in steps of any size.
#include <algorithm>
#include <climits>
#include <cstring>

#include "DataFile.h"
#include "TextUtil.h"

namespace {

constexpr std::int64_t kHeaderSize = 560;
constexpr std::int64_t kRecordHead = 10;
constexpr int kKindFrame = 1;
constexpr int kKindTime = 3;

std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

template <typename T>
T Load(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void AddNote(std::string& notes, const std::string& line) {
  if (!notes.empty()) notes += '\n';
  notes += line;
}

// The samples a time record stands for: its distance to the one before in units of 990
// between 1,500 and 20,000 (the recording's rate), one sample otherwise.
std::int64_t SamplesOfTimeRecord(std::uint32_t distance) {
  return distance > 1500 && distance < 20000 ? distance / 990 : 1;
}

bool Matches(const CKfsSignal& s, int slot, int cycle) {
  if (s.bByIdentifier) return slot == s.nIdentifier;
  if (slot != s.nSlotId && slot != s.nSecondSlotId) return false;
  const int repetition = s.nCycleRepetition;
  if (repetition == 0 || repetition == -1) return true;
  return (static_cast<std::int64_t>(cycle) - s.nBaseCycle) % repetition == 0;
}

// The signal's physical value in a payload of length bytes; bytes outside it read as 0.
double Extract(const CKfsSignal& s, const std::uint8_t* payload, int length) {
  auto at = [&](std::int64_t i) -> std::uint32_t { return i >= 0 && i < length ? payload[i] : 0u; };
  const std::int64_t k = s.nByte;
  std::uint32_t v;
  if (s.bHighLow) {
    v = (at(k) | at(k - 1) << 8 | at(k - 2) << 16 | at(k - 3) << 24) >> s.nShift;
  } else if (s.bWide) {
    std::uint64_t w = 0;
    for (int j = 0; j < 8; ++j) w |= static_cast<std::uint64_t>(at(k + j)) << (8 * j);
    v = static_cast<std::uint32_t>(w >> s.nShift);
  } else {
    v = (at(k) | at(k + 1) << 8 | at(k + 2) << 16 | at(k + 3) << 24) >> s.nShift;
  }
  v &= s.nMask;
  double raw;
  if (s.bWide) {
    if (s.bSigned && (v & s.nSignMask)) v |= s.nSignMask;
    raw = s.bSigned ? static_cast<double>(static_cast<std::int32_t>(v)) : static_cast<double>(v);
  } else if (s.bSigned) {
    if ((v & s.nSignMask) & 0xFFFFu) v |= s.nSignMask;
    raw = static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
  } else {
    raw = static_cast<std::uint16_t>(v);
  }
  return raw * s.dFactor + s.dOffset;
}

}  // namespace

int CDataFile::GetSignalCount() const {
  return m_Kfs.pDatabase ? static_cast<int>(m_Kfs.pDatabase->GetSignalList().size()) : 0;
}

bool CDataFile::GetSignalTexts(int signal, std::string& name, std::string& second,
                               std::string& unit) const {
  name.clear(), second.clear(), unit.clear();
  if (signal < 0 || signal >= GetSignalCount()) return false;
  const FibexSignalEntry& e = m_Kfs.pDatabase->GetSignalList()[static_cast<std::size_t>(signal)];
  // A line end in a name would break the conversion's header row.
  MidTrim(name, e.strShortName.c_str(), 0, INT_MAX);
  MidTrim(second, e.strLongName.c_str(), 0, INT_MAX);
  MidTrim(unit, e.strUnit.c_str(), 0, INT_MAX);
  return true;
}

bool CDataFile::LoadSignalList(std::string& notes) {
  m_Kfs.pDatabase = std::make_unique<CFibexDatabase>();
  std::uint8_t h[kHeaderSize];
  if (m_Fmt.nFileLength < kHeaderSize)
    return Fail(FormatC("The file of %lld bytes is shorter than the %lld bytes of its header",
                        static_cast<long long>(m_Fmt.nFileLength),
                        static_cast<long long>(kHeaderSize)));
  if (ReadAt(0, h, sizeof h) != kHeaderSize) return Fail("Cannot read the file's header");
  const std::int64_t firstRecord = Load<std::int64_t>(h + 8);
  const std::int64_t samples = Load<std::int64_t>(h + 24);
  const std::int32_t textAt = Load<std::int32_t>(h + 32);
  const std::uint32_t textLength = Le32(h + 36);
  if (firstRecord < 0 || firstRecord > m_Fmt.nFileLength)
    return Fail(FormatC("The bus records at %lld lie outside the file of %lld bytes",
                        static_cast<long long>(firstRecord),
                        static_cast<long long>(m_Fmt.nFileLength)));
  if (samples < 0)
    return Fail(
        FormatC("The file gives %lld samples per channel", static_cast<long long>(samples)));
  if (textLength > kMaxHeaderText)
    return Fail(FormatC("The FIBEX text of %u bytes is longer than %lld bytes", textLength,
                        static_cast<long long>(kMaxHeaderText)));
  if (textAt < 0 || static_cast<std::int64_t>(textAt) + textLength > m_Fmt.nFileLength)
    return Fail(FormatC("The FIBEX text of %u bytes at %d lies outside the file of %lld bytes",
                        textLength, textAt, static_cast<long long>(m_Fmt.nFileLength)));
  m_Kfs.nFirstRecord = firstRecord;
  m_Header.dSampleInterval = Load<double>(h + 16);
  m_Header.nFrames = samples;

  std::string text(textLength, '\0');
  if (ReadAt(textAt, text.data(), text.size()) != static_cast<std::int64_t>(text.size()))
    return Fail("Cannot read the file's FIBEX text");
  CFibexDatabase& db = *m_Kfs.pDatabase;
  db.Reset();
  if (!db.ParseBuffer(text.data(), text.size()))
    AddNote(notes, "The FIBEX text of the file is damaged (" + db.GetParseError().Text() +
                       "); the signals before the damage are read");
  if (!db.GetWarning().empty()) AddNote(notes, db.GetWarning());
  std::vector<std::string> clusters;
  db.GetClusterNames(clusters);
  for (const std::string& cluster : clusters)
    if (db.GetClusterSignalCount(cluster) > 0) {
      db.BuildSignalList(cluster);
      break;
    }
  return true;
}

bool CDataFile::OpenSignalList() {
  m_Kfs.Clear();
  m_Fmt.nFileLength = GetLength();
  if (m_Fmt.nFileLength < 0) return Fail(GetErrorText());
  std::string notes;
  if (!LoadSignalList(notes)) return false;
  m_Header.nSampleCode = scInt16;
  int channels = GetSignalCount();
  if (channels > kMaxChannels) {
    AddNote(notes,
            "FIBEX File has more than 4096 signals defined.\nPlease contact QZ to extend the "
            "number of channels.");
    channels = kMaxChannels;
  }
  if (channels == 0) AddNote(notes, "The FIBEX text of the file lists no signals");
  m_Header.nChannels = channels;
  m_Kfs.decoding.resize(static_cast<std::size_t>(channels));
  m_Kfs.channels.resize(static_cast<std::size_t>(channels));
  for (int i = 0; i < channels; ++i) {
    CDataFileChannel& c = m_Channels[static_cast<std::size_t>(i)];
    GetSignalTexts(i, c.strName, c.strMnr, c.strUnit);
    c.nFrames = m_Header.nFrames;
    c.dSampleInterval = m_Header.dSampleInterval;
    SelectFibexSignal(i);
  }
  m_strUserMessage = notes;
  return true;
}

void CDataFile::SelectFibexSignal(int channel) {
  const FibexSignalEntry& e = m_Kfs.pDatabase->GetSignalList()[static_cast<std::size_t>(channel)];
  CKfsSignal& s = m_Kfs.decoding[static_cast<std::size_t>(channel)];
  s = CKfsSignal();
  const std::int64_t position =
      static_cast<std::int64_t>(e.nPduBitPosition) + static_cast<std::int64_t>(e.nBitPosition);
  const int n = e.nBitLength;
  // Nothing is cut from a negative place or with no bits.
  s.bDecodable = e.bDecodable && position >= 0 && n >= 1;
  if (!s.bDecodable) return;
  s.nSlotId = e.nSlotId;
  s.nSecondSlotId = e.nSecondSlotId;
  s.nIdentifier = e.nIdentifier;
  s.bByIdentifier = e.nSlotId < 0 && e.nSecondSlotId < 0 && e.nIdentifier >= 0;
  s.nBaseCycle = e.nBaseCycle;
  s.nCycleRepetition = e.nCycleRepetition;
  s.nByte = position / 8;
  s.nShift = static_cast<int>(position % 8);
  s.nMask = n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u;
  s.nSignMask = n > 32 ? 0u : 0xFFFFFFFFu << (n - 1);
  s.bSigned =
      e.strCodedType == "A_INT8" || e.strCodedType == "A_INT16" || e.strCodedType == "A_INT32";
  s.bHighLow = e.bHighLowByteOrder;
  s.bWide = n > 16;
  s.dFactor = AtofC(e.strFactor);
  if (s.dFactor == 0.0) s.dFactor = 1.0;
  s.dOffset = AtofC(e.strOffset);
}

std::int64_t CDataFile::DecodeFibex(int channel, double* out, std::int64_t count, int bit) {
  CKfsChannelState& st = m_Kfs.channels[static_cast<std::size_t>(channel)];
  const CKfsSignal& sig = m_Kfs.decoding[static_cast<std::size_t>(channel)];
  std::int64_t done = 0;
  auto emit = [&](std::int64_t k) {
    const std::int64_t m = std::min(k, count - done);
    if (out) {
      const double v = bit >= 0 ? BitValue(SaturatedInt(st.dValue), bit) : st.dValue;
      std::fill(out + done, out + done + m, v);
    }
    done += m;
    st.nSample += m;
    st.nPending = k - m;
  };
  if (st.nPending > 0) emit(st.nPending);
  while (done < count) {
    std::size_t got = 0;
    const std::uint8_t* r = ViewBytes(st.nRecord, kRecordHead + 255, &got);
    // A record cut by the end of the file ends the recording.
    if (got < static_cast<std::size_t>(kRecordHead) ||
        got < static_cast<std::size_t>(kRecordHead) + r[0])
      break;
    const int length = r[0];
    st.nRecord += kRecordHead + length;
    if (r[1] == kKindTime) {
      const std::uint32_t time = Le32(r + 4);
      const std::uint32_t distance = time - st.nLastTime;
      st.nLastTime = time;
      emit(SamplesOfTimeRecord(distance));
    } else if (r[1] == kKindFrame && sig.bDecodable && Matches(sig, r[8] | r[9] << 8, r[2])) {
      st.dValue = Extract(sig, r + kRecordHead, length);
    }
  }
  return done;
}

int CDataFile::ReadFibexSamples(double* out, int channel, int count, int bit) {
  const int n = SamplesLeft(channel, count);
  if (n == 0) return 0;
  CDataFileChannel& c = m_Channels[static_cast<std::size_t>(channel)];
  CKfsChannelState& st = m_Kfs.channels[static_cast<std::size_t>(channel)];
  // A channel placed before where its decoding stands starts again from the first record;
  // one placed behind it decodes up to there without delivering.
  if (st.nRecord < 0 || st.nSample > c.nPosition) {
    st = CKfsChannelState();
    st.nRecord = m_Kfs.nFirstRecord;
  }
  if (st.nSample < c.nPosition) DecodeFibex(channel, nullptr, c.nPosition - st.nSample, bit);
  if (st.nSample != c.nPosition) return 0;  // the recording ends before
  const int got = static_cast<int>(DecodeFibex(channel, out, n, bit));
  c.nPosition += got;
  return got;
}

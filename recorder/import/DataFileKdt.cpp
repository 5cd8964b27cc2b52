// The system's own data file ".kdt": the 32-byte lead block with "PELN64" and the header
// offset, the text header of key and value lines behind the samples, and the three sample
// organisations (linear, run-length coded "compress1", blocks with a pre-trigger ring).
//
// Everything the header says about where samples lie is checked against the file before
// Open succeeds, so that the reads below only have to clamp to the channel's count.
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <unordered_set>

#include "DataFile.h"
#include "DataFileText.h"
#include "Paths.h"
#include "SettingsForm.h"
#include "TextUtil.h"

namespace {

constexpr int kPiece = 65536;                      // samples converted in one pass
constexpr std::int64_t kMaxBlockCache = 16 << 20;  // bytes of one cached block stride

// Puts the value together from the least significant byte upwards, so the result does not depend
// on the machine's byte order. A value above INT64_MAX comes back as -1, which the callers' test
// for offsets below 32 turns away.
std::int64_t LoadInt64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v > static_cast<std::uint64_t>(INT64_MAX) ? -1 : static_cast<std::int64_t>(v);
}

const char* SkipLeading(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

// Text without a number gives 0, and characters behind the digits are ignored: " 120 x" gives 120.
// strtoll holds a number that is too large at the limit of its range, so the checks on counts and
// offsets still see a huge value.
std::int64_t ParseInt64(const char* v) {
  v = SkipLeading(v);
  char* end = nullptr;
  long long n = std::strtoll(v, &end, 10);
  return end == v ? 0 : n;
}

// A value text for a message: never longer than a line of the message.
std::string Shown(const char* text) {
  std::string s(text);
  if (s.size() > 40) s = s.substr(0, 40) + "...";
  return s;
}

// "linear", "compress1" or "block<size>", any case; other words change nothing.
void ParseOrg(const char* v, int& org, int& blockSize) {
  // Only the start of the text is compared, so "block4096" selects the block organisation with
  // size 4096. The other two words leave blockSize as it was.
  if (strncasecmp(v, "linear", 6) == 0) {
    org = CDataFile::orgLinear;
  } else if (strncasecmp(v, "compress1", 9) == 0) {
    org = CDataFile::orgCompress1;
  } else if (strncasecmp(v, "block", 5) == 0) {
    org = CDataFile::orgBlock;
    blockSize = AtoiC(v + 5);
  }
}

void SetPolarity(CDataFileChannel& c, const char* v) {
  v = SkipLeading(v);
  c.strPol = v;
  const std::size_t n = c.strPol.size();
  // A lone "-" does not count as negative, because a further character must follow it. "-x" is
  // negative, while a second minus with text behind it, as in "--x", makes it positive again.
  c.bNegativePolarity = n > 1 && c.strPol[0] == '-';
  if (n > 2 && c.strPol[1] == '-') c.bNegativePolarity = false;
}

// These four lines also end a calibration table in ParseKdtHeader, so a new block keyword has to
// be added both here and in the chain of tests there.
bool IsStructureLine(const char* line) {
  return MatchKey(line, "beginheader:") || MatchKey(line, "endheader:") ||
         MatchKey(line, "beginchannel:") || MatchKey(line, "endchannel:");
}

// Keys recognised and passed over.
constexpr const char* kFileConsumed[] = {
    "starttime:",     "datenart:", "unit:",    "starttrigger:", "stoptrigger:",  "StartTriggerAt:",
    "StopTriggerAt:", "kurs:",     "VideoT0:", "Video:",        "VideoLatency:", "VX2FLXclk:",
};
// Keys listed here are dropped on purpose. Without their entry, KdtChannelKey would take such a
// line for the continuation of the last "$" line and append it to that text.
constexpr const char* kChannelConsumed[] = {
    "pchan:",           "ylow:",
    "yhigh:",           "minscale:",
    "maxscale:",        "xoffset:",
    "calclow:",         "calchigh:",
    "length:",          "xtra:",
    "klassen:",         "CanUsbDelay:",
    "GPSlatMinE5:",     "GPSlatDeg:",
    "GPSlongMinE5:",    "GPSlongDeg:",
    "VideoClkChannel:", "VideoFrameChannel:",
    "DCTMin:",          "DCTMax:",
    "DCTMean:",         "DCTSDev:",
    "DCTDiff:",
};
// Matched behind the line's first character (the writer puts "$" there); not kept.
constexpr const char* kModuleKeys[] = {
    "ModulIdx:", "ModuleIdx:", "ModulKanal:", "ModuleChannel:", "Modul:",
};

// tableHead lasts for the one line behind "DCT:", which is passed over without a look at its
// content; tableRows lasts until "DCTend:" or a block line.
enum TableState { tableNone, tableHead, tableRows };

}  // namespace

// ---- opening ---------------------------------------------------------------------------

bool CDataFile::OpenKdt() {
  // Stands when the text header has no "clk:" line. It must be set before parsing, because each
  // channel copies the file's interval when its block opens.
  m_Header.dSampleInterval = 1.0;
  std::uint8_t lead[32];
  std::int64_t n = ReadAt(0, lead, sizeof lead);
  if (n < 0) return false;
  if (n < 32) return Fail("The file is shorter than the 32-byte lead block of a data file");
  // The signature is compared without regard to case. "PELN" alone is enough to go on; the "64"
  // decides whether all eight offset bytes count and whether an offset of zero may mean an
  // unfinished recording.
  const bool peln64 = strncasecmp(reinterpret_cast<const char*>(lead), "PELN64", 6) == 0;
  // Older files hold a 32-bit offset.
  if (!peln64) std::memset(lead + 12, 0, 4);
  if (strncasecmp(reinterpret_cast<const char*>(lead), "PELN", 4) != 0)
    return Fail("The file is not a data file of this system (no \"PELN64\" signature)");
  // Bytes 8 to 15 hold the offset. For the older files bytes 12 to 15 were just cleared, so the
  // same 64-bit load yields their 32-bit value.
  const std::int64_t offset = LoadInt64(lead + 8);
  const std::int64_t length = GetLength();
  if (length < 0) return Fail(GetErrorText());
  if (offset == 0) return peln64 ? OpenUnfinishedKdt(length) : FailShown("Headeroffset == 0");
  // An offset equal to the file length passes here and leaves an empty text header. Anything below
  // 32 would point into the lead block.
  if (offset < 32 || offset > length)
    return Fail(
        FormatC("The header offset %lld lies outside the file of %lld bytes: the file "
                "is cut short or damaged",
                static_cast<long long>(offset), static_cast<long long>(length)));
  if (length - offset > kMaxHeaderText)
    return Fail(
        FormatC("The text header of %lld bytes is longer than %lld bytes: the header "
                "offset is damaged",
                static_cast<long long>(length - offset), static_cast<long long>(kMaxHeaderText)));
  // ParseKdtHeader reads lines from the current file position, so the file must stand at the text
  // header before it is called.
  if (Seek(static_cast<std::uint64_t>(offset), begin) != offset)
    return Fail("Cannot place the file at its text header: " + GetErrorText());
  m_nHeaderOffset = offset;
  m_nDataEnd = offset;  // the samples lie between the lead block and the text header
  // The order matters: FinishKdtHeader works on the channels that the parser has filled and on
  // m_nDataEnd, which has to be set by then.
  return ParseKdtHeader() && FinishKdtHeader();
}

// A file whose recording has not finished it (it still records, or it was killed): the
// recorder keeps its lead block and text header for the frames on the disk beside it, in
// "<data file>.unfinished" (recorder/core/DataFileSync.h). Every frame it names is read.
bool CDataFile::OpenUnfinishedKdt(std::int64_t length) {
  CFile64 side;
  if (!side.Open(fw::NativePath(GetFilePath()) + ".unfinished", modeRead))
    return FailShown("Headeroffset == 0");
  const std::int64_t size = side.GetLength();
  std::string text;
  // A side file of a wrong size or a short read leaves the text empty. The offset then becomes -1,
  // and both cases end in the same message about a damaged description.
  if (size >= 32 && size <= kMaxHeaderText + 32) {
    text.resize(static_cast<std::size_t>(size));
    if (side.Read(text.data(), text.size()) != size) text.clear();
  }
  // The side file starts with the same 32-byte lead block as a finished data file, so its offset
  // is also at byte 8. It says where the samples will end in the data file, not where the text
  // lies in the side file.
  const std::int64_t offset =
      text.size() >= 32 ? LoadInt64(reinterpret_cast<const std::uint8_t*>(text.data()) + 8) : -1;
  if (offset < 32 || std::strncmp(text.data(), "PELN64", 6) != 0)
    return Fail("The data file was not finished, and the description beside it is damaged");
  m_bUnfinished = true;
  m_strUnfinishedHeader = text.substr(32);
  m_nHeaderOffset = offset;
  // The description may name more than the disk holds. Taking the smaller value makes
  // CheckChannelData refuse samples behind the real end of the file.
  m_nDataEnd = std::min(offset, length);  // what the disk holds of the blocks it names
  SetReadText(m_strUnfinishedHeader);
  return ParseKdtHeader() && FinishKdtHeader();
}

// Walks the text line by line with a small state: inside the header, inside a channel, inside a
// calibration table. File keys set defaults that a channel copies when its block opens, and the
// channel's own keys then replace them. Whether the result fits the file is left to
// FinishKdtHeader.
bool CDataFile::ParseKdtHeader() {
  m_Header.lines.clear();
  for (CDataFileChannel& c : m_Channels) c.lines.clear();

  // A line longer than the buffer comes back cut; the reader then goes on with the next.
  std::vector<char> buffer(kLineBuffer + 2);
  bool inHeader = false, inChannel = false;
  int channel = -1;
  int lastDollar = -1;
  int table = tableNone;
  // Cleared first so that, once the loop has ended, any text in it comes from reading these lines;
  // a read error and the normal end both leave the loop through lineEnd.
  error_.clear();
  for (;;) {
    if (ReadString(buffer.data(), buffer.size()) == lineEnd) break;
    // The line reader drops every CR of the text and appends CR LF: the first CR is the end.
    char* line = buffer.data();
    if (char* cr = static_cast<char*>(std::memchr(line, '\r', buffer.size()))) *cr = '\0';
    line = const_cast<char*>(SkipLeading(line));
    // Blank lines are dropped before the table state is looked at, so an empty line behind "DCT:"
    // does not use up the table's head line.
    if (*line == '\0') continue;

    if (table != tableNone) {
      // A calibration table ends at "DCTend:"; a block line also ends it, so that a table
      // without its end never swallows the channels behind it.
      if (!IsStructureLine(line)) {
        if (table == tableHead)
          table = tableRows;
        else if (MatchKey(line, "DCTend:"))
          table = tableNone;
        continue;
      }
      // There is no continue here: the block line that ended the table still has to be handled by
      // the tests below.
      table = tableNone;
    }

    if (MatchKey(line, "beginheader:")) {
      inHeader = true;
      lastDollar = -1;
    } else if (MatchKey(line, "endheader:")) {
      inHeader = false;
    } else if (MatchKey(line, "beginchannel:")) {
      // The index counts from 0, so the open channel is number channel + 1 in the message and the
      // one being opened is channel + 2.
      if (inChannel)
        return Fail(FormatC("The text header opens channel %d inside channel %d", channel + 2,
                            channel + 1));
      if (channel + 1 >= kMaxChannels)
        return Fail(FormatC("The file holds more than %d channels", kMaxChannels));
      ++channel;
      CDataFileChannel& c = m_Channels[static_cast<std::size_t>(channel)];
      // The channel takes the file's values as they stand at this moment. A file key that follows
      // later does not change channels already opened. With "typ:real" in the header, a channel
      // without its own "typ:" line is read as real.
      c.nOrganisation = m_Header.nOrganisation;
      c.nBlockSize = m_Header.nBlockSize;
      c.nSampleCode = m_Header.nSampleCode;
      c.nFrames = m_Header.nFrames;
      c.dSampleInterval = m_Header.dSampleInterval;
      inChannel = true;
      // The index counts in this channel's own list of lines, so one from the block before must
      // not carry over.
      lastDollar = -1;
    } else if (MatchKey(line, "endchannel:")) {
      if (!inChannel) return Fail("The text header closes a channel that it did not open");
      inChannel = false;
    } else if (inChannel) {
      // Tested before inHeader, because a channel block may stand inside the header block;
      // "frames:" or "clk:" then belongs to the channel and not to the file.
      KdtChannelKey(channel, line, lastDollar);
    } else if (inHeader) {
      if (MatchKey(line, "DCT:")) {
        table = tableHead;
      } else if (!KdtFileKey(line, lastDollar)) {
        return false;
      }
    }
  }
  if (!error_.empty()) return Fail("Cannot read the text header: " + error_);
  if (inChannel)
    return Fail(
        FormatC("The text header ends inside the block of channel %d: the file is cut "
                "short",
                channel + 1));
  m_Header.nChannels = channel + 1;
  return true;
}

// Returns false only for an unknown sample type; an unknown key is either appended to the last "$"
// line or ignored.
bool CDataFile::KdtFileKey(const char* line, int& lastDollar) {
  const char* v = nullptr;
  if (MatchKey(line, "typ:", &v)) {
    static const struct {
      const char* word;
      int code;
    } kWords[] = {
        {"int16", scInt16},   {"uint16", scUInt16}, {"int32", scInt32},
        {"uint32", scUInt32}, {"real", scReal},     {"real64", scReal64},
    };
    // The word must match exactly, including its case, and an unknown one stops Open, since the
    // type decides the width of the samples of channels that do not name their own.
    for (const auto& w : kWords) {
      if (std::strcmp(v, w.word) == 0) {
        m_Header.nSampleCode = w.code;
        return true;
      }
    }
    return Fail("The data file has an unknown sample type \"" + Shown(v) + "\"");
  }
  if (MatchKey(line, "org:", &v)) {
    ParseOrg(v, m_Header.nOrganisation, m_Header.nBlockSize);
  } else if (MatchKey(line, "clk:", &v)) {
    m_Header.dSampleInterval = AtofC(v);
  } else if (MatchKey(line, "frames:", &v)) {
    m_Header.nFrames = ParseInt64(v);
  } else if (MatchKey(line, "PTBlocks:", &v)) {
    m_Header.nPTBlocks = ParseInt64(v);
  } else if (MatchKey(line, "PTReadPos:", &v)) {
    m_Header.nPTReadPos = ParseInt64(v);
  } else if (MatchKey(line, "PTFrames:", &v)) {
    m_Header.nPTFrames = ParseInt64(v);
  } else if (line[0] == '$') {
    // The "$" lines are kept whole in addition to the few values taken from them, so the text
    // stays available as it was written.
    m_Header.lines.emplace_back(line);
    lastDollar = static_cast<int>(m_Header.lines.size()) - 1;
    if (MatchKey(line, "$Takt:", &v)) {
      m_Header.dClockBase = AtofC(v);
    } else if (MatchKey(line, "$NewClkrate:", &v)) {
      m_Header.dNewClockRate = AtofC(v);
    } else if (MatchKey(line, "$Pol.:", &v)) {
      // Sets the polarity of the whole channel array, including entries not opened yet. A "$Pol.:"
      // line met later in a channel block replaces it for that channel.
      for (CDataFileChannel& c : m_Channels) SetPolarity(c, v);
    }
  } else {
    for (const char* key : kFileConsumed)
      if (MatchKey(line, key)) return true;
    // A line of its own continues the last "$" line of the block.
    if (lastDollar >= 0) {
      // Joined with CR LF, so "$Note: a" followed by a line "b" is stored as one entry of two text
      // lines.
      std::string& l = m_Header.lines[static_cast<std::size_t>(lastDollar)];
      l += "\r\n";
      l += line;
    }
  }
  return true;
}

// The order of the tests counts: keys that start with "$" and carry a value are tried first, then
// the module keys and the keys to drop, and only what remains is stored as a "$" line or as its
// continuation.
void CDataFile::KdtChannelKey(int channel, const char* line, int& lastDollar) {
  CDataFileChannel& c = m_Channels[static_cast<std::size_t>(channel)];
  const char* v = nullptr;
  if (MatchKey(line, "name:", &v)) {
    v = SkipLeading(v);
    // A name that begins with a digit is split at its first blank: "12 Speed" gives strMnr "12"
    // and strName "Speed". Without a blank, as in "12", the whole text is the name.
    const char* blank = std::strchr(v, ' ');
    if (IsDigitChar(v[0]) && blank != nullptr) {
      c.strMnr.assign(v, static_cast<std::size_t>(blank - v));
      c.strName = blank + 1;
    } else {
      c.strName = v;
    }
  } else if (MatchKey(line, "unit:", &v)) {
    c.strUnit = v;
  } else if (MatchKey(line, "mnr:", &v)) {
    c.strMnr = SkipLeading(v);
  } else if (MatchKey(line, "frames:", &v)) {
    c.nFrames = ParseInt64(v);
  } else if (MatchKey(line, "clk:", &v)) {
    c.dSampleInterval = AtofC(v);
    // A zero interval is replaced by 1.0 so that the channel keeps a usable time step.
    if (c.dSampleInterval == 0.0) c.dSampleInterval = 1.0;
  } else if (MatchKey(line, "ampli:", &v)) {
    c.dAmplification = AtofC(v);
  } else if (MatchKey(line, "offset:", &v)) {
    c.dOffset = AtofC(v);
  } else if (MatchKey(line, "channel_offset:", &v)) {
    c.nDataOffset = ParseInt64(v);
  } else if (MatchKey(line, "compressed:")) {
    c.nOrganisation = orgCompress1;
  } else if (MatchKey(line, "org:", &v)) {
    ParseOrg(v, c.nOrganisation, c.nBlockSize);
  } else if (MatchKey(line, "typ:", &v)) {
    static const struct {
      const char* word;
      int code;
    } kWords[] = {
        {"int16", scInt16}, {"uint16", scUInt16}, {"int32", scInt32},     {"uint32", scUInt32},
        {"real", scReal},   {"real64", scReal64}, {"digital", scDigital},
    };
    if (strncasecmp(v, "digital16.", 10) == 0) {
      c.nSampleCode = scDigital16;
      // The mask is hexadecimal and cut to the 16 bits of a sample: "digital16.00F0" gives 0xF0,
      // which stands for bits 4 to 7.
      c.nDigitalMask = static_cast<int>(ParseLongSkipBlanks(v + 10, nullptr, 16) & 0xFFFF);
    } else {
      // Unlike the file's "typ:" key, this one ignores case, and an unknown word leaves the type
      // the channel took over from the header.
      for (const auto& w : kWords)
        if (strcasecmp(v, w.word) == 0) c.nSampleCode = w.code;
    }
  } else if (MatchKey(line, "$Pol.:", &v)) {
    SetPolarity(c, v);
    c.lines.emplace_back(line);
    lastDollar = static_cast<int>(c.lines.size()) - 1;
  } else if (line[0] != '\0' && MatchKey(line + 1, "W38CANIdent:", &v)) {
    // The key is matched from the second character on, and the line is not stored. lastDollar
    // stays as it is, so a continuation line behind it still goes to the last stored "$" line.
    c.nCanId = static_cast<int>(ParseLongSkipBlanks(v, nullptr, 10));
  } else if (line[0] != '\0' && MatchKey(line + 1, "W38CANStartBit:", &v)) {
    c.nCanStartBit = AtoiC(v);
  } else if (line[0] != '\0' && MatchKey(line + 1, "W38CANWortl\xE4nge:", &v)) {
    // The key holds the single byte 0xE4, the Latin-1 form of the letter. The escape ends there
    // because "n" is not a hexadecimal digit. In UTF-8 the letter would be two bytes and would not
    // match.
    c.nCanBitCount = AtoiC(v);
  } else if (line[0] != '\0' && MatchKey(line + 1, "W38CANFormat:", &v)) {
    static const char* const kFormats[] = {"Unsigned Intel", "Signed Intel", "Unsigned Motorola",
                                           "Signed Motorola"};
    // The position in the list is the stored format number: 0 and 1 are Intel, 2 and 3 Motorola,
    // and the odd ones are signed. The order of the list must therefore not change.
    for (int i = 0; i < 4; ++i)
      if (strncasecmp(v, kFormats[i], std::strlen(kFormats[i])) == 0) c.nCanFormat = i;
  } else {
    if (line[0] != '\0')
      for (const char* key : kModuleKeys)
        if (MatchKey(line + 1, key, &v)) {
          // A chapter 10 recording finds the channel's values by these.
          const std::string_view k(key);
          if (k == "ModulIdx:" || k == "ModuleIdx:")
            c.nModule = AtoiC(v);
          else if (k == "ModulKanal:" || k == "ModuleChannel:")
            c.nModuleChannel = AtoiC(v);
          return;
        }
    for (const char* key : kChannelConsumed)
      if (MatchKey(line, key)) return;
    if (line[0] == '$') {
      c.lines.emplace_back(line);
      lastDollar = static_cast<int>(c.lines.size()) - 1;
    } else if (lastDollar >= 0) {
      std::string& l = c.lines[static_cast<std::size_t>(lastDollar)];
      l += "\r\n";
      l += line;
    }
  }
}

// Works out the block stride and its start over all channels first, then checks each channel.
// CheckChannelData divides by the stride, so the two loops cannot be merged.
bool CDataFile::FinishKdtHeader() {
  const int count = m_Header.nChannels;
  // One block stride holds one block of every block channel; channels sharing a data
  // offset share their region.
  m_nBlockStride = 0;
  m_nBlockBase = -1;
  std::unordered_set<std::int64_t> offsets;
  for (int i = 0; i < count; ++i) {
    const CDataFileChannel& c = m_Channels[static_cast<std::size_t>(i)];
    if (c.nOrganisation != orgBlock) continue;
    // Must be positive, because the checks and the block reads divide by it.
    if (c.nBlockSize <= 0)
      return Fail(
          FormatC("Channel %d of the data file has the block size %d", i + 1, c.nBlockSize));
    // A channel without samples needs nothing of the file (the recording ended before
    // its region was written).
    if (c.nDataOffset < 0 || (c.nDataOffset > m_nDataEnd && c.nFrames != 0))
      return Fail(FormatC("The data of channel %d lies outside the samples of the file", i + 1));
    // The smallest data offset of the block channels is where block 0 begins; BlockBytes counts
    // its cached strides from there.
    if (m_nBlockBase < 0 || c.nDataOffset < m_nBlockBase) m_nBlockBase = c.nDataOffset;
    // A data offset seen before adds nothing to the stride. Three int16 channels with 1000 samples
    // per block, two of them at the same offset, give 2 * 2 * 1000 = 4000 bytes and not 6000.
    if (!offsets.insert(c.nDataOffset).second) continue;
    m_nBlockStride += static_cast<std::int64_t>(CodeWidth(EffectiveCode(c))) * c.nBlockSize;
  }
  if (m_nBlockBase < 0) m_nBlockBase = 32;
  for (int i = 0; i < count; ++i)
    if (!CheckChannelData(i)) return false;
  for (CDataFileChannel& c : m_Channels) c.nPosition = 0;
  // The reads below go through the file in its own order most of the time.
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  return true;
}

// The samples the header describes must lie inside the file before the text header.
bool CDataFile::CheckChannelData(int channel) {
  const CDataFileChannel& c = m_Channels[static_cast<std::size_t>(channel)];
  const int no = channel + 1;
  const int code = EffectiveCode(c);
  const std::int64_t width = CodeWidth(code);
  const std::int64_t end = m_nDataEnd;
  const std::int64_t frames = c.nFrames;
  const std::int64_t off = c.nDataOffset;
  if (frames < 0)
    return Fail(FormatC("Channel %d of the data file has a negative sample count", no));
  // A channel without samples may have an offset behind the end of the data, as nothing will be
  // read there.
  if (frames == 0) return off >= 0 || Fail(FormatC("Channel %d has a negative data offset", no));
  if (off < 0 || off > end)
    return Fail(FormatC("The data of channel %d lies outside the samples of the file", no));
  const std::int64_t room = end - off;
  auto tooLong = [&]() {
    return Fail(
        FormatC("Channel %d of the data file claims %lld samples that the file does not "
                "hold: the file is cut short or damaged",
                no, static_cast<long long>(frames)));
  };
  switch (c.nOrganisation) {
    case orgLinear: {
      // Dividing avoids an overflow of frames * width. With 100 bytes of room and a width of 4, 26
      // frames exceed 25, and room + 1 simply stands for too much. Packed bits round up, so 9
      // frames take 2 bytes.
      const std::int64_t bytes = code == scDigital
                                     ? frames / 8 + (frames % 8 != 0)
                                     : (frames > room / width ? room + 1 : frames * width);
      if (bytes > room) return tooLong();
      return true;
    }
    case orgBlock: {
      const std::int64_t B = c.nBlockSize;
      // The pre-trigger numbers are given for the file's block size. A channel with a smaller
      // block has k times fewer frames: with 4096 for the file and 1024 for the channel, k is 4
      // and 8000 pre-trigger frames become 2000. ReadBlocks repeats this calculation, so both must
      // change together.
      const std::int64_t k = std::max<std::int64_t>(1, m_Header.nBlockSize / B);
      const std::int64_t PF = m_Header.nPTFrames / k, PR = m_Header.nPTReadPos / k;
      const std::int64_t PTB = m_Header.nPTBlocks;
      const std::int64_t stride = m_nBlockStride;
      if (PTB < 0 || PR < 0 || PF < 0 || PTB > end)
        return Fail("The pre-trigger values of the data file are damaged");
      std::int64_t need = 0;  // bytes from off that the channel's samples reach
      if (PF > 0) {
        // Pre-trigger frames need at least one ring block. The division also keeps (PTB - 1) *
        // stride below within the room, so it cannot overflow.
        if (PTB == 0 || PTB - 1 > room / stride) return tooLong();
        const std::int64_t ring = PTB * B;
        // ReadBlocks wraps by a single subtraction. That is enough only while the read position
        // lies below the ring's size and the frames do not exceed it.
        if (PR >= ring || PF > ring)
          return Fail(
              FormatC("The pre-trigger values (blocks %lld, read position %lld, frames "
                      "%lld) do not fit the ring of channel %d",
                      static_cast<long long>(PTB), static_cast<long long>(PR),
                      static_cast<long long>(PF), no));
        // The whole ring must be in the file, whatever part is used. Its last block counts only up
        // to the end of this channel's samples, since other channels may follow in the stride.
        need = (PTB - 1) * stride + B * width;
      }
      std::int64_t tail = frames - (PF > 0 ? PF : 0);
      if (tail > 0) {
        // The frames behind the pre-trigger part start in block PTB. With B = 1000, PF = 1500, PTB
        // = 3 and 4000 frames, the tail is 2500, the last block 2 + 3 = 5 and the last index 499.
        // For a stride of 8000 and a width of 2 this needs 5 * 8000 + 500 * 2 = 41000 bytes.
        const std::int64_t lastBlock = (tail - 1) / B + (PF > 0 ? PTB : 0);
        const std::int64_t lastIndex = (tail - 1) % B;
        if (lastBlock > room / stride) return tooLong();
        need = std::max(need, lastBlock * stride + (lastIndex + 1) * width);
      }
      if (need > room) return tooLong();
      return true;
    }
    case orgCompress1:
      // Only the room for the first block's 6-byte head is checked here. How far the runs reach
      // shows only when the chain is followed, so LoadRunBlock checks each block as it is read.
      if (off < 32 || room < 6) return tooLong();
      return true;
    default: return true;
  }
}

// ---- reading ---------------------------------------------------------------------------

int CDataFile::ReadKdtSamples(double* out, int channel, int count, int bit) {
  CDataFileChannel& c = m_Channels[static_cast<std::size_t>(channel)];
  const std::int64_t pos = c.nPosition;
  if (pos >= c.nFrames) return 0;
  // The minimum is taken in 64 bits before the cast, so a channel with more samples than an int
  // can hold does not wrap.
  const int n = static_cast<int>(std::min<std::int64_t>(count, c.nFrames - pos));
  int got = 0;
  switch (c.nOrganisation) {
    case orgLinear: got = ReadLinear(out, channel, pos, n, bit); break;
    case orgBlock: got = ReadBlocks(out, channel, pos, n, bit); break;
    case orgCompress1: got = ReadCompressed(out, channel, pos, n, bit); break;
    default: break;
  }
  // Moves only by what was delivered, so after a short read the next call goes on at the first
  // sample not yet returned.
  c.nPosition += got;
  return got;
}

int CDataFile::ReadLinear(double* out, int channel, std::int64_t position, int count, int bit) {
  const CDataFileChannel& c = m_Channels[static_cast<std::size_t>(channel)];
  const int code = EffectiveCode(c);
  int done = 0;
  if (code == scDigital) {
    // Eight samples to a byte, least significant bit first: sample p is bit p mod 8 of
    // byte p / 8.
    while (done < count) {
      const int piece = std::min(count - done, kPiece);
      const std::int64_t p = position + done;
      const int first = static_cast<int>(p % 8);
      // Rounds up to whole bytes including the bits skipped at the front. For sample 13 and a
      // piece of 10, first is 5 and (5 + 10 + 7) / 8 = 2 bytes are read from byte 1 on.
      const std::size_t bytes = static_cast<std::size_t>((first + piece + 7) / 8);
      std::size_t got = 0;
      const std::uint8_t* raw = ReadBytes(c.nDataOffset + p / 8, bytes, &got);
      const int have = std::min<int>(piece, static_cast<int>(got) * 8 - first);
      for (int i = 0; i < have; ++i) {
        const int b = first + i;
        const int v = (raw[b >> 3] >> (b & 7)) & 1;
        // A packed sample has only bit 0, so a request for a higher bit gives 0. A negative bit,
        // meaning the whole value, gives the same result as bit 0.
        out[done + i] = bit > 0 ? 0.0 : static_cast<double>(v);
      }
      // Without any bytes, have is 0 or negative because of the bits skipped at the front; it must
      // not be added to done.
      if (have <= 0) break;
      done += have;
      if (have < piece) break;
    }
    return done;
  }
  switch (code) {
    case scInt16:
    case scUInt16:
    case scInt32:
    case scUInt32:
    case scReal:
    case scReal64:
    case scDigital16: break;
    default: return Fail(FormatC("Channel %d has samples of an unknown type", channel + 1)), 0;
  }
  const int width = CodeWidth(code);
  while (done < count) {
    const int piece = std::min(count - done, kPiece);
    std::size_t got = 0;
    const std::uint8_t* raw = ReadBytes(c.nDataOffset + (position + done) * width,
                                        static_cast<std::size_t>(piece) * width, &got);
    // Only whole samples count: bytes of a sample cut off at the end are dropped, and the short
    // piece ends the loop.
    const int have = static_cast<int>(got / static_cast<std::size_t>(width));
    ConvertRaw(raw, have, code, c, bit, out + done);
    done += have;
    if (have < piece) break;
  }
  return done;
}

// Returns the bytes from the cached block stride when they lie in it completely, otherwise through
// ReadBytes. A pointer into the cache holds only until a call for another block refills it, so the
// caller converts the samples at once.
const std::uint8_t* CDataFile::BlockBytes(std::int64_t block, std::int64_t offset,
                                          std::size_t count, std::size_t* got) {
  // Callers read every channel of a block in turn: one read of the whole block stride
  // serves them all.
  if (m_nBlockStride > 0 && m_nBlockStride <= kMaxBlockCache) {
    const std::int64_t start = m_nBlockBase + block * m_nBlockStride;
    if (start != m_nCacheStart && start >= 0 && start < m_nDataEnd) {
      // The last stride may be cut off by the end of the samples, so fewer bytes than a full
      // stride are read and m_nCacheLength keeps the real number.
      const std::int64_t length = std::min(m_nBlockStride, m_nDataEnd - start);
      if (m_BlockCache.size() < static_cast<std::size_t>(length))
        m_BlockCache.resize(static_cast<std::size_t>(length));
      std::int64_t n = ReadAt(start, m_BlockCache.data(), static_cast<std::size_t>(length));
      // After a failed read the start becomes -1, which matches no block, so old bytes are not
      // handed out and the next call tries the read again.
      m_nCacheStart = n < 0 ? -1 : start;
      m_nCacheLength = n < 0 ? 0 : n;
      // The next block is asked for now, so that the disk reads it while this one is
      // converted (the kernel's read-ahead is smaller than a block of many channels).
      if (n > 0 && start + length < m_nDataEnd)
        ::posix_fadvise(fd_, static_cast<off_t>(start + length),
                        static_cast<off_t>(std::min(m_nBlockStride, m_nDataEnd - start - length)),
                        POSIX_FADV_WILLNEED);
    }
    if (start == m_nCacheStart && offset >= m_nCacheStart &&
        offset + static_cast<std::int64_t>(count) <= m_nCacheStart + m_nCacheLength) {
      *got = count;
      return m_BlockCache.data() + (offset - m_nCacheStart);
    }
  }
  return ReadBytes(offset, count, got);
}

// Turns a sample number into a block and an index in it, one piece at a time. The first PF samples
// come from the ring of PTB blocks, the later ones from the blocks behind it. It relies on the
// limits that CheckChannelData has enforced.
int CDataFile::ReadBlocks(double* out, int channel, std::int64_t position, int count, int bit) {
  const CDataFileChannel& c = m_Channels[static_cast<std::size_t>(channel)];
  const int code = EffectiveCode(c);
  if (code == scDigital)
    return Fail(
               FormatC("Channel %d holds packed bits, which block files cannot hold", channel + 1)),
           0;
  const std::int64_t width = CodeWidth(code);
  const std::int64_t B = c.nBlockSize;
  const std::int64_t k = std::max<std::int64_t>(1, m_Header.nBlockSize / B);
  const std::int64_t PF = m_Header.nPTFrames / k, PR = m_Header.nPTReadPos / k;
  const std::int64_t PTB = m_Header.nPTBlocks;
  const std::int64_t ring = PTB * B;
  int done = 0;
  while (done < count) {
    const std::int64_t p = position + done;
    const std::int64_t missing = count - done;
    std::int64_t block, index, piece;
    if (PF > 0 && p < PF) {  // the pre-trigger frames, read around the ring
      // Sample 0 lies at the read position PR, and the ring goes on at its start. With B = 1000,
      // PTB = 3 and PR = 2500, sample 700 gives 3200 - 3000 = 200, which is block 0, index 200.
      std::int64_t q = p + PR;
      if (q >= ring) q -= ring;
      block = q / B;
      index = q % B;
      // Stops at the end of the block, of the request or of the pre-trigger part, whichever comes
      // first. The ring ends at a block's end, so no piece runs across the wrap.
      piece = std::min({B - index, missing, PF - p});
    } else if (PF > 0) {
      const std::int64_t r = p - PF;
      block = r / B + PTB;
      index = r % B;
      piece = std::min(B - index, missing);
    } else {
      block = p / B;
      index = p % B;
      piece = std::min(B - index, missing);
    }
    piece = std::min<std::int64_t>(piece, kPiece);
    std::size_t got = 0;
    const std::uint8_t* raw =
        BlockBytes(block, c.nDataOffset + block * m_nBlockStride + index * width,
                   static_cast<std::size_t>(piece * width), &got);
    const int have = static_cast<int>(got / static_cast<std::size_t>(width));
    ConvertRaw(raw, have, code, c, bit, out + done);
    done += have;
    if (have < piece) break;
  }
  return done;
}

bool CDataFile::LoadRunBlock(CRunDecoder& d, int channel, std::int64_t offset, int runSize) {
  // Blocks follow each other through the file; a link back would never end.
  if (offset < 32 || offset > m_nDataEnd - 6 || offset <= d.nBlock)
    return Fail(FormatC("The compressed samples of channel %d are damaged (block at %lld)",
                        channel + 1, static_cast<long long>(offset)));
  std::uint8_t head[6];
  if (ReadAt(offset, head, sizeof head) != 6) return Fail("Cannot read a compressed block");
  const int runs = head[0] | (head[1] << 8);
  // The head holds the number of runs in two bytes and the file offset of the next block in four,
  // low byte first. Widening before the shifts keeps offsets from 2 GiB upwards positive.
  const std::int64_t next =
      static_cast<std::int64_t>(head[2]) | (static_cast<std::int64_t>(head[3]) << 8) |
      (static_cast<std::int64_t>(head[4]) << 16) | (static_cast<std::int64_t>(head[5]) << 24);
  const std::int64_t bytes = static_cast<std::int64_t>(runs) * runSize;
  // Checked before the buffer is sized, so a damaged run count cannot lead to a read into the text
  // header.
  if (offset + 6 + bytes > m_nDataEnd)
    return Fail(FormatC("The compressed samples of channel %d are cut short", channel + 1));
  d.runs.resize(static_cast<std::size_t>(bytes));
  if (ReadAt(offset + 6, d.runs.data(), d.runs.size()) != bytes)
    return Fail("Cannot read a compressed block");
  d.nBlock = offset;
  d.nNext = next;
  d.nRuns = runs;
  // Stands before the first run with nothing left, so NextRun steps to run 0 by its normal path.
  d.nRun = -1;
  d.nLeft = 0;
  return true;
}

// Moves the decoder to a run with samples left; false at the end of the chain or on damage.
bool CDataFile::NextRun(CRunDecoder& d, int channel, int runSize, int code) {
  // A loop and not a single step, because runs of length 0 and blocks without runs have to be
  // passed over.
  while (d.nLeft == 0) {
    if (d.nRun + 1 < d.nRuns) {
      ++d.nRun;
      const std::uint8_t first = d.runs[static_cast<std::size_t>(d.nRun) * runSize];
      // The first byte of a run is its length, up to 255. For packed bits, bit 7 carries the
      // value, which leaves 7 bits and at most 127 samples.
      d.nLeft = code == scDigital ? (first & 0x7F) : first;
      continue;
    }
    // A next offset of 0 ends the chain. A decoder that has not loaded a block yet has a negative
    // nBlock and starts at the channel's data offset instead.
    if (d.nBlock >= 0 && d.nNext == 0) return false;
    const std::int64_t next =
        d.nBlock < 0 ? m_Channels[static_cast<std::size_t>(channel)].nDataOffset : d.nNext;
    if (!LoadRunBlock(d, channel, next, runSize)) {
      // Leaves the decoder in the state of a finished chain, so later calls return false at once
      // and do not read the damaged block again.
      d.nNext = 0;
      d.nRuns = 0;
      if (d.nBlock < 0) d.nBlock = 0;
      return false;
    }
  }
  return true;
}

int CDataFile::ReadCompressed(double* out, int channel, std::int64_t position, int count, int bit) {
  const CDataFileChannel& c = m_Channels[static_cast<std::size_t>(channel)];
  const int code = EffectiveCode(c);
  // Bytes of one run: the length byte plus 2 for an int16 or 4 for a real, while a packed bit
  // shares the length byte. 0 marks types that cannot be read this way.
  const int runSize = code == scInt16 ? 3 : code == scReal ? 5 : code == scDigital ? 1 : 0;
  if (runSize == 0)
    return Fail(FormatC("Channel %d: compressed samples of this type cannot be read", channel + 1)),
           0;
  auto& slot = m_Decoders[static_cast<std::size_t>(channel)];
  if (!slot) slot = std::make_unique<CRunDecoder>();
  CRunDecoder& d = *slot;
  // Runs can only be followed forwards, so a position behind the decoder's own starts again at the
  // first block. Reading on in order continues from the kept state.
  if (position < d.nSample) d = CRunDecoder();
  // Forward to the position.
  while (d.nSample < position) {
    if (!NextRun(d, channel, runSize, code)) return 0;
    // Skips without writing. For runs of 100 and 50 samples and position 120, the first run is
    // used up, 20 are taken from the second and 30 stay for the output.
    const std::int64_t take = std::min<std::int64_t>(d.nLeft, position - d.nSample);
    d.nLeft -= static_cast<int>(take);
    d.nSample += take;
  }
  int done = 0;
  while (done < count) {
    if (!NextRun(d, channel, runSize, code)) break;
    // A run longer than the request keeps its rest in nLeft, and the next call for this channel
    // continues with it.
    const int take = std::min(d.nLeft, count - done);
    const std::uint8_t* run = d.runs.data() + static_cast<std::size_t>(d.nRun) * runSize;
    double v = 0.0;
    switch (code) {
      case scInt16: {
        const std::int16_t raw = static_cast<std::int16_t>(run[1] | (run[2] << 8));
        // A bit number of 0 or more asks for that single bit of the raw value; only the whole
        // value is scaled with the channel's factor and offset.
        v = bit >= 0 ? BitValue(raw, bit) : raw * c.dAmplification + c.dOffset;
        break;
      }
      case scReal: {
        float raw;
        std::memcpy(&raw, run + 1, 4);
        // Real samples are returned as stored, without factor and offset. For a single bit they
        // are first turned into an integer.
        v = bit >= 0 ? BitValue(SaturatedInt(raw), bit) : raw;
        break;
      }
      default:  // packed bits: bit 7 is the value
        v = bit > 0 ? 0.0 : ((run[0] & 0x80) ? 1.0 : 0.0);
        break;
    }
    std::fill(out + done, out + done + take, v);
    d.nLeft -= take;
    d.nSample += take;
    done += take;
  }
  return done;
}

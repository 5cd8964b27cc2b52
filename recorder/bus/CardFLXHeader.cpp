// The FlexRay card's data-file header: the general lines, the device, the comment with
// its time markers, one block per recorded channel with its bus-signal definition.
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "CardFLX.h"
#include "TextUtil.h"

namespace {

// The keys by which the reader finds the header's parts: a comment line that begins with
// one would end the header or open a channel.
bool StartsWithStructureKey(std::string_view line) {
  for (const char* key : {"beginheader:", "endheader:", "beginchannel:", "endchannel:"})
    if (line.substr(0, std::strlen(key)) == key) return true;
  return false;
}

// A text of the comment for the header: control characters other than line ends and tabs
// left out, and a blank before every further line that would read as one of the
// header's keys.
std::string CommentText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  bool lineStart = false;  // the first line follows a key of its own
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\r' && c != '\n' && c != '\t') || u == 0x7F) continue;
    if (lineStart && c != '\r' && c != '\n' && StartsWithStructureKey(text.substr(i))) out += ' ';
    out += c;
    lineStart = c == '\n' || c == '\r';
  }
  return out;
}

// The time stamp after a separator, "dd.mm.yyyy h:mm:ss" as the comment editor writes it
// (the hour with one or two digits): six numbers, each followed by one character other
// than a digit or a line end, the last by the line end or the comment's end. pos is moved
// behind the stamp. False when the text there is no stamp.
bool ReadStamp(std::string_view text, std::size_t& pos, std::tm& t) {
  int values[6] = {};
  std::size_t i = pos;
  for (int k = 0; k < 6; ++k) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    int v = 0, digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
      v = v * 10 + (text[i] - '0');
      ++i;
      ++digits;
    }
    values[k] = v;
    if (k < 5) {
      if (i >= text.size() || text[i] == '\r' || text[i] == '\n' ||
          (text[i] >= '0' && text[i] <= '9'))
        return false;
      ++i;
    }
  }
  t = std::tm{};
  t.tm_mday = values[0];
  t.tm_mon = values[1] - 1;
  t.tm_year = values[2] - 1900;
  t.tm_hour = values[3];
  t.tm_min = values[4];
  t.tm_sec = values[5];
  t.tm_isdst = -1;
  pos = i;
  return true;
}

}  // namespace

void CCardFLX::WriteHeader() {
  BeginHeader(true, true);
  std::string& h = m_strHeader;
  h += "$MDevice:QZCANFlx\r\n";
  WriteVersionLine(h);
  const std::string comment = GetCommentText();
  if (!comment.empty()) {
    h += "$Comment:" + CommentText(comment) + "\r\n";
    static const std::string_view kSeparator = "----------";
    const std::string_view text(comment);
    int marker = 0;
    std::size_t p = text.find(kSeparator);
    while (p != std::string_view::npos) {
      std::size_t pos = p + kSeparator.size();
      // The stamp stands on the line after the separator.
      for (int k = 0; k < 2 && pos < text.size() && (text[pos] == '\r' || text[pos] == '\n'); ++k)
        ++pos;
      std::tm stamp{};
      const bool dated = ReadStamp(text, pos, stamp);
      for (int k = 0; k < 2 && pos < text.size() && (text[pos] == '\r' || text[pos] == '\n'); ++k)
        ++pos;
      const std::size_t next = text.find(kSeparator, pos);
      const std::string_view body =
          text.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
      if (dated) {
        const std::time_t at = std::mktime(&stamp);
        const double seconds = std::difftime(at, m_tStartTime);
        if (at != static_cast<std::time_t>(-1) && seconds >= 0.0) {
          h += FormatC("$Marke%d:%g:", marker++, static_cast<double>(static_cast<float>(seconds)));
          h += CommentText(body);
          if (body.empty() || body.back() != '\n') h += "\r\n";
        }
      }
      p = next;
    }
  }
  h += "endheader:\r\n";

  const char* fileType = m_b32BitHeader ? "int32" : "int16";
  const std::int64_t frames = m_nFramesWritten.load();
  for (int i = 0; i < m_nHeaderChannels && i < kMaxAcqChannels; ++i) {
    const int ch = m_HeaderChannels[i];
    const CChanDef* d = GetChanDef(ch);
    if (!d) continue;
    const AcqChannel& c = g_Acq.Chan[i];
    h += "beginchannel:\r\n";
    h += FormatC("channel_offset:%d\r\n", c.BlockOffset + kLeadBlockSize);
    if (ch < m_nFirstGpsChannel) {
      // 32-bit and unsigned channels say so: the reader takes a channel without its own
      // type by the file's.
      const char* type = StoredSampleType(c);
      if (std::strcmp(type, fileType) != 0) h += std::string("typ:") + type + "\r\n";
      h += FormatC("ampli:%.12g\r\n", c.Gain);
      h += FormatC("offset:%.12g\r\n", c.Offset);
      h += "ylow:" + HeaderValue(d->strVon) + "\r\n";
      h += "yhigh:" + HeaderValue(d->strBis) + "\r\n";
      h += FormatC("org:Block%d\r\n", c.ValuesPerBlock);
      AppendNameLines(h, *d);
      h += FormatC("pchan:%d\r\n", ch);
      h += "$Pol.:" + HeaderValue(d->strPol) + "\r\n";
      h += "$W38Label:" + HeaderValue(d->strLabel) + "\r\n";
      h += "$von Ue1:" + HeaderValue(d->strVonUe) + "\r\n";
      h += "$bis Ue2:" + HeaderValue(d->strBisUe) + "\r\n";
      h += "$von Phys.:" + HeaderValue(d->strVon) + "\r\n";
      h += "$bis Phys.:" + HeaderValue(d->strBis) + "\r\n";
      h += "$Mb.von:" + HeaderValue(d->strRangeLow) + "\r\n";
      h += "$Mb.bis:" + HeaderValue(d->strRangeHigh) + "\r\n";
      h += "$W38CANIdent:" + HeaderValue(d->strCANId) + "\r\n";
      h += "$W38CANWortl\xE4nge:" + HeaderValue(d->strCANWortLaenge) + "\r\n";
      h += "$W38CANStartBit:" + HeaderValue(d->strCANStartBit) + "\r\n";
      h += "$W38CANFaktor:" + HeaderValue(d->strCANFaktor) + "\r\n";
      h += "$W38CANOffset:" + HeaderValue(d->strCANOffset) + "\r\n";
      h += "$W38CANDlc:" + HeaderValue(d->strCANDatenBytes) + "\r\n";
      h += "$W38CANFormat:" + HeaderValue(d->strCANFormat) + "\r\n";
    } else {
      const int g = ch - m_nFirstGpsChannel;
      const bool degrees = m_Gps.nGPSScale == 1;
      if (g == 0) h += degrees ? "typ:int32\r\nGPSlatDeg:0\r\n" : "typ:int32\r\nGPSlatMinE5:0\r\n";
      if (g == 1)
        h += degrees ? "typ:int32\r\nGPSlongDeg:0\r\n" : "typ:int32\r\nGPSlongMinE5:0\r\n";
      h += FormatC("ampli:%.12g\r\n", c.Gain);
      h += FormatC("offset:%.12g\r\n", c.Offset);
      h += "ylow:" + HeaderValue(d->strRangeLow) + "\r\n";
      h += "yhigh:" + HeaderValue(d->strRangeHigh) + "\r\n";
      h += FormatC("org:Block%d\r\n", c.ValuesPerBlock);
      AppendNameLines(h, *d);
      h += FormatC("pchan:%d\r\n", ch);
    }
    AppendClockLines(h, c, frames);
    h += "endchannel:\r\n";
  }
}

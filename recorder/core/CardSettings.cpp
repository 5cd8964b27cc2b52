// The card's settings block "StdEinst:" and the text header of its data files.
#include <cstring>
#include <ctime>
#include <string_view>

#include "Card.h"
#include "RecorderGlobals.h"
#include "SettingsForm.h"
#include "TextArchive.h"
#include "TextUtil.h"

namespace {

// The result says whether the line carried this key, so that calls can be chained with ||; on
// false, out keeps its value.
bool ReadSettingNumber(std::string_view line, const char* key, double& out) {
  std::string_view value;
  if (!MatchKey(line, key, &value)) return false;
  out = ParseNumberWithPrefix(value);
  return true;
}

// The keys by which the reader finds the header's parts: a comment line that begins with
// one would end the header or open a channel.
bool StartsWithStructureKey(std::string_view line) {
  // substr cuts at the end of the line, so a line shorter than the key compares unequal instead of
  // being read past its end.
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
    // Where char is signed, a Windows-1252 umlaut is negative and would pass for a control
    // character; the unsigned value prevents that.
    const unsigned char u = static_cast<unsigned char>(c);
    // A dropped character leaves lineStart as it was, so a key hidden behind a control character
    // at the start of a line still gets its blank.
    if ((u < 0x20 && c != '\r' && c != '\n' && c != '\t') || u == 0x7F) continue;
    // In "a\r\nendheader:" the carriage return sets lineStart, the line feed is exempt here and
    // sets it again, and the blank goes before the 'e'. A key in the middle of a line passes
    // unchanged.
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
    // Four digits at most, so v cannot overflow. A fifth digit in one of the first five numbers is
    // then met where the separator should be and fails the stamp.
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
  // tm counts months from 0 and years from 1900: "5.03.2024 9:07:30" gives tm_mon 2 and tm_year
  // 124.
  t.tm_mon = values[1] - 1;
  t.tm_year = values[2] - 1900;
  t.tm_hour = values[3];
  t.tm_min = values[4];
  t.tm_sec = values[5];
  // The stamp is local time without a mark for summer time; -1 lets mktime decide.
  t.tm_isdst = -1;
  // pos moves on success alone, so after a false result the caller goes on from where it stood.
  pos = i;
  return true;
}

}  // namespace

// Storing writes one line per setting and closes the block with the end line. Loading takes the
// lines in whatever order they come until the end line or the end of the archive: a setting whose
// line is missing keeps its present value, and a line with an unknown key is passed over.
void CCard::Serialize(TextArchive& ar) {
  // Taken before loading can change the flag. Below, the step from off to on is turned into a
  // command to the main window, while recording that was on already stays on.
  const bool videoBefore = g_bVideoRecording;
  if (ar.IsStoring()) {
    WriteLine(ar, "StdEinst:");
    WriteSetting(ar, "ZarveskFileName:", ZarveskFileName);
    WriteSettingBool(ar, "ZarveskPlayVideo:", ZarveskPlayVideo);
    WriteSettingInt(ar, "ZarveskAutoStart:", ZarveskAutoStart);
    WriteSettingInt(ar, "TriggerKanalStop:", TriggerKanalStop);
    WriteSettingInt(ar, "TriggerKanalStart:", TriggerKanalStart);
    WriteSettingInt(ar, "AutoRestart:", AutoRestart);
    WriteSettingInt(ar, "ExternTakt:", ExternTakt);
    WriteSettingInt(ar, "OverwriteRing:", OverwriteRing);
    WriteSettingInt(ar, "AnzahlDateien:", AnzahlDateien);
    WriteSettingInt(ar, "CurrentNo:", CurrentNo);
    WriteSetting(ar, "ClkEinheit:", ClkEinheit);
    WriteSetting(ar, "ClkUnitScale:", ClkUnitScale);
    WriteSetting(ar, "Clkrate:", Clkrate);
    WriteSettingG(ar, "LevelStopTrigger:", LevelStopTrigger);
    WriteSettingG(ar, "LevelStartTrigger:", LevelStartTrigger);
    WriteSetting(ar, "MessDatei:", MessDatei);
    WriteSetting(ar, "MessPath:", MessPath);
    WriteSettingG(ar, "Messdauer:", Messdauer);
    WriteSettingG(ar, "SecVorTrigger:", SecVorTrigger);
    WriteSettingG(ar, "SecNachTrigger:", SecNachTrigger);
    WriteSettingInt(ar, "Teiler:", Teiler);
    WriteSetting(ar, "Clk2:", Clk2);
    WriteSettingBool(ar, "FlankStartTrigger:", FlankStartTrigger);
    WriteSettingBool(ar, "FlankStopTrigger:", FlankStopTrigger);
    WriteSettingBool(ar, "SoundRecorder:", g_bSoundRecorder);
    WriteSettingBool(ar, "VideoRecorder:", g_bVideoRecording);
    WriteSettingBool(ar, "32Bit:", b32Bit);
    WriteSettingBool(ar, "FreeCANTable:", FreeCANTable);
    WriteSettingInt(ar, "StorageMode:", StorageMode);
    if (bIncludeGPS) {
      WriteLine(ar, "GPS:");
      m_Gps.Serialize(ar);
    }
    WriteEnd(ar);
  } else {
    std::string line;
    int currentNo = CurrentNo;
    while (ar.ReadString(line)) {
      if (IsEndLine(line)) break;
      // The GPS part reads its own lines from the same archive, so this loop goes on with whatever
      // follows them. Without this line bIncludeGPS keeps its value.
      if (MatchKey(line, "GPS:")) {
        bIncludeGPS = true;
        m_Gps.Serialize(ar);
        continue;
      }
      // The || chain stops at the first key that matches, so one line sets one setting. The
      // results matter for that stop and are otherwise dropped.
      ReadSetting(line, "ZarveskFileName:", ZarveskFileName) ||
          ReadSettingBool(line, "ZarveskPlayVideo:", ZarveskPlayVideo) ||
          ReadSettingInt(line, "ZarveskAutoStart:", ZarveskAutoStart) ||
          ReadSettingInt(line, "TriggerKanalStop:", TriggerKanalStop) ||
          ReadSettingInt(line, "TriggerKanalStart:", TriggerKanalStart) ||
          ReadSettingInt(line, "AutoRestart:", AutoRestart) ||
          ReadSettingInt(line, "ExternTakt:", ExternTakt) ||
          ReadSettingInt(line, "OverwriteRing:", OverwriteRing) ||
          ReadSettingInt(line, "AnzahlDateien:", AnzahlDateien) ||
          ReadSettingInt(line, "CurrentNo:", currentNo) ||
          ReadSetting(line, "ClkEinheit:", ClkEinheit) ||
          ReadSetting(line, "ClkUnitScale:", ClkUnitScale) ||
          ReadSetting(line, "Clkrate:", Clkrate) ||
          ReadSettingNumber(line, "LevelStopTrigger:", LevelStopTrigger) ||
          ReadSettingNumber(line, "LevelStartTrigger:", LevelStartTrigger) ||
          ReadSetting(line, "MessDatei:", MessDatei) || ReadSetting(line, "MessPath:", MessPath) ||
          ReadSettingNumber(line, "Messdauer:", Messdauer) ||
          ReadSettingNumber(line, "SecVorTrigger:", SecVorTrigger) ||
          ReadSettingNumber(line, "SecNachTrigger:", SecNachTrigger) ||
          ReadSettingInt(line, "Teiler:", Teiler) || ReadSetting(line, "Clk2:", Clk2) ||
          ReadSettingBool(line, "FlankStartTrigger:", FlankStartTrigger) ||
          ReadSettingBool(line, "FlankStopTrigger:", FlankStopTrigger) ||
          ReadSettingBool(line, "SoundRecorder:", g_bSoundRecorder) ||
          ReadSettingBool(line, "VideoRecorder:", g_bVideoRecording) ||
          ReadSettingBool(line, "32Bit:", b32Bit) ||
          ReadSettingBool(line, "FreeCANTable:", FreeCANTable) ||
          ReadSettingInt(line, "StorageMode:", StorageMode);
    }
    CurrentNo = currentNo;
    // Storage modes above 1 need a card with storage of its own: a loaded 3 becomes 1 on a card
    // without it.
    if (!HasDeviceStorage() && StorageMode > 1) StorageMode = 1;
  }
  if (!g_bVideoProgramPresent) g_bVideoRecording = false;
  // This runs after storing as well as loading; a divider of 0 or below becomes 1.
  if (Teiler < 1) Teiler = 1;
  // A configuration never starts video recording by itself: the main frame switches it
  // on through its own command, with the hand-shake that belongs to it.
  if (ar.IsLoading() && g_bVideoRecording && !videoBefore) {
    g_bVideoRecording = false;
    PostToMainWnd(WM_VIDEO_SWITCH);
  }
}

std::string CCard::HeaderValue(const std::string& text) { return StripControlChars(text); }

// Names the width and sign in which a channel's values are stored. WriteHeader compares the name
// with the file's type and writes it when the two differ.
const char* CCard::StoredSampleType(const AcqChannel& c) {
  switch (c.Kind) {
    // Signed only when Unsigned is not set and SubKind is 0 or 2; SubKind 1 gives "uint16" even
    // with Unsigned false.
    case 0: return (c.Unsigned || (c.SubKind != 0 && c.SubKind != 2)) ? "uint16" : "int16";
    case 4: return "int16";
    case 5: return c.Unsigned ? "uint16" : "int16";
    case 1: return "uint32";
    case 3:
    case 8:
      // The sub-kind counts for kind 3 alone; a kind 8 channel goes by its Unsigned flag.
      return c.Unsigned || (c.Kind == 3 && c.SubKind == kSubKindOffsetHalves) ? "uint32" : "int32";
    case 7: return "int32";
    default: return "real";  // kinds 2 and 6, and kinds beyond 8 (converted as 2)
  }
}

// Turns a position in the header's channel list into an index of g_Acq.Chan; without a map the two
// are equal. WriteHeader skips a channel whose result is out of range.
int CCard::HeaderAcqChannel(int k) const { return m_bFileToAcqMap ? m_FileToAcq[k] : k; }

// Closes the general part at once, so what WriteHeader appends afterwards stands behind
// "endheader:". BeginHeader leaves the part open for further general lines.
void CCard::StartHeader(bool triggerPositions) {
  BeginHeader(triggerPositions, false);
  m_strHeader += "endheader:\r\n";
}

void CCard::BeginHeader(bool triggerPositions, bool utcTime) {
  std::memset(m_LeadBlock, 0, sizeof m_LeadBlock);
  // Six letters without a terminating zero; the rest of the block stays zero from the memset.
  std::memcpy(m_LeadBlock, "PELN64", 6);

  std::string h = "beginheader:\r\n";
  const char* fileType = m_b32BitHeader ? "int32" : "int16";
  h += std::string("typ:") + fileType + "\r\n";
  h += FormatC("org:Block%d\r\n", g_Acq.nFramesPerBlock);
  std::tm t{};
  const std::time_t start = m_tStartTime;
  localtime_r(&start, &t);
  // Day unpadded, month with two digits, hour padded with a blank: the 5th of March 2024 at
  // 9:07:30 gives "5.03.2024  9:07:30", with two blanks before the 9.
  h += FormatC("starttime:%d.%02d.%4d %2d:%02d:%02d\r\n", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900,
               t.tm_hour, t.tm_min, t.tm_sec);
  if (utcTime) {
    // Reuses t, so the local time has to be formatted before this call.
    gmtime_r(&start, &t);
    h += FormatC("starttimeUTC:%d.%02d.%4d %2d:%02d:%02d\r\n", t.tm_mday, t.tm_mon + 1,
                 t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  }
  if (ExternTakt) h += "unit:" + HeaderValue(ClkEinheit) + "\r\n";
  // Channel 0 is a valid trigger channel; a negative number means none, and the three lines are
  // left out.
  if (TriggerKanalStart >= 0)
    h += FormatC("PTBlocks:%lld\r\nPTReadPos:%lld\r\nPTFrames:%lld\r\n",
                 static_cast<long long>(g_Acq.PTBlocks), static_cast<long long>(g_Acq.PTReadPos),
                 static_cast<long long>(g_Acq.PTFrames));
  // Position 0 is a valid trigger position and is written; a negative one leaves the line out.
  if (triggerPositions && g_Acq.StartTriggerAt >= 0)
    h += FormatC("StartTriggerAt:%lld\r\n", static_cast<long long>(g_Acq.StartTriggerAt));
  if (triggerPositions && g_Acq.StopTriggerAt >= 0)
    h += FormatC("StopTriggerAt:%lld\r\n", static_cast<long long>(g_Acq.StopTriggerAt));
  // Replaces the whole header, so whatever an earlier call built is gone.
  m_strHeader = std::move(h);
}

void CCard::AppendScaleLines(std::string& h, const AcqChannel& c, const CChanDef& d) {
  h += FormatC("ampli:%.12g\r\n", c.Gain);
  h += FormatC("offset:%.12g\r\n", c.Offset);
  h += "ylow:" + HeaderValue(d.strVon) + "\r\n";
  h += "yhigh:" + HeaderValue(d.strBis) + "\r\n";
}

void CCard::AppendNameLines(std::string& h, const CChanDef& d) {
  h += "mnr:" + HeaderValue(d.strMnr) + "\r\n";
  h += "name:" + HeaderValue(d.strName) + "\r\n";
  h += "unit:" + HeaderValue(d.strUnit) + "\r\n";
}

void CCard::AppendRangeLines(std::string& h, int row, const CChanDef& d) {
  h += "$Pol.:" + HeaderValue(d.strPol) + "\r\n";
  h += "$von Ue1:" + HeaderValue(d.strVonUe) + "\r\n";
  h += "$bis Ue2:" + HeaderValue(d.strBisUe) + "\r\n";
  h += "$von Phys.:" + HeaderValue(d.strVon) + "\r\n";
  h += "$bis Phys.:" + HeaderValue(d.strBis) + "\r\n";
  // Has to run for this row first: the two lines below take their texts from m_strRangeLow and
  // m_strRangeHigh.
  ComputeMeasuringRange(row);
  h += "$Mb.von:" + m_strRangeLow + "\r\n";
  h += "$Mb.bis:" + m_strRangeHigh + "\r\n";
}

// Converts base clock figures to the channel's own: with a divider of 4, an interval of 0.001 and
// 10003 frames it writes "clk:0.004" and "frames:2500", the remainder being dropped. The divider
// must not be 0.
void CCard::AppendClockLines(std::string& h, const AcqChannel& c, std::int64_t frames) const {
  h += FormatC("clk:%g\r\n", c.EffectiveDivider() * m_dSampleInterval);
  h += FormatC("frames:%lld\r\n", static_cast<long long>(frames / c.EffectiveDivider()));
}

// Writes the whole comment first, then a "$Marke" line for each part that follows a separator and
// carries a time stamp not before the start of the measurement. With a start at 12:00:00, a part
// stamped 12:01:30 on the same day begins "$Marke0:90:".
void CCard::AppendCommentLines(std::string& h) {
  const std::string comment = GetCommentText();
  if (!comment.empty()) {
    h += "$Comment:" + CommentText(comment) + "\r\n";
    static const std::string_view kSeparator = "----------";
    // A view into comment, as is each body below, so comment must stay alive and unchanged until
    // the loop ends.
    const std::string_view text(comment);
    int marker = 0;
    std::size_t p = text.find(kSeparator);
    while (p != std::string_view::npos) {
      // At most two line end characters are skipped, enough for one CR LF, here and again between
      // the stamp and the text.
      std::size_t pos = p + kSeparator.size();
      // The stamp stands on the line after the separator.
      for (int k = 0; k < 2 && pos < text.size() && (text[pos] == '\r' || text[pos] == '\n'); ++k)
        ++pos;
      std::tm stamp{};
      const bool dated = ReadStamp(text, pos, stamp);
      for (int k = 0; k < 2 && pos < text.size() && (text[pos] == '\r' || text[pos] == '\n'); ++k)
        ++pos;
      // The part runs to the next separator or, when there is none, to the end of the comment;
      // npos then also ends the loop.
      const std::size_t next = text.find(kSeparator, pos);
      const std::string_view body =
          text.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
      if (dated) {
        const std::time_t at = std::mktime(&stamp);
        const double seconds = std::difftime(at, m_tStartTime);
        // mktime gives -1 for a time it cannot represent. A part left out here does not advance
        // marker, so the written marks are numbered without gaps.
        if (at != static_cast<std::time_t>(-1) && seconds >= 0.0) {
          h += FormatC("$Marke%d:%g:", marker++, static_cast<double>(static_cast<float>(seconds)));
          h += CommentText(body);
          // A body that ends with a line feed brings its line end along; a second one would put an
          // empty line into the header.
          if (body.empty() || body.back() != '\n') h += "\r\n";
        }
      }
      p = next;
    }
  }
}

// Builds the complete header in m_strHeader: the general part from StartHeader, then one block for
// each listed channel that has both a definition and an acquisition channel.
void CCard::WriteHeader() {
  StartHeader(true);
  std::string& h = m_strHeader;
  const char* fileType = m_b32BitHeader ? "int32" : "int16";
  // Read once, so that the frame counts of the channels come from the same total even if more
  // frames are written meanwhile.
  const std::int64_t frames = m_nFramesWritten.load();
  for (int k = 0; k < m_nHeaderChannels && k < kMaxAcqChannels; ++k) {
    const int r = m_HeaderChannels[k];
    const CChanDef* d = GetChanDef(r);
    const int e = HeaderAcqChannel(k);
    if (!d || e < 0 || e >= kMaxAcqChannels) continue;
    const AcqChannel& c = g_Acq.Chan[e];
    h += "beginchannel:\r\n";
    // The written offset includes the lead block in front of the data.
    h += FormatC("channel_offset:%d\r\n", c.BlockOffset + kLeadBlockSize);
    if (r >= m_nFirstDigitalChannel) {
      const int bit = r - m_nFirstDigitalChannel;
      // A digital channel is one bit of a word, written as a hexadecimal mask: with the first
      // digital row at 16, row 18 is bit 2 and gives "digital16.0004". Shifting by 32 or more
      // would be undefined, hence the 0. Such channels get no scale lines.
      h += FormatC("typ:digital16.%04x\r\n", bit < 32 ? 1u << bit : 0u);
    } else {
      // A channel stored otherwise than the file's type says names its own, or a reader
      // would take its values with the wrong width or sign.
      const char* type = StoredSampleType(c);
      if (std::strcmp(type, fileType) != 0) h += std::string("typ:") + type + "\r\n";
      AppendScaleLines(h, c, *d);
    }
    h += FormatC("org:Block%d\r\n", c.ValuesPerBlock);
    AppendNameLines(h, *d);
    AppendRangeLines(h, r, *d);
    h += FormatC("pchan:%d\r\n", r);
    AppendClockLines(h, c, frames);
    std::string extra;
    GetExtraChannelHeader(extra, r);
    h += extra;
    h += "endchannel:\r\n";
  }
}

void CCard::WriteVersionLine(std::string& header) {
  header += "$MVersion:" + g_strProductVersion + "\r\n";
}

namespace {

// The lines of a text whose lines end with a carriage return (a line feed after it
// belongs to the line end); text after the last carriage return is no line.
std::vector<std::string> CrLines(const std::string& text) {
  // "a\r\nb\rc" gives "a" and "b"; the "c" has no carriage return behind it and is left out.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t cr = text.find('\r', start);
    if (cr == std::string::npos) break;
    lines.push_back(text.substr(start, cr - start));
    start = cr + 1;
    if (start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

}  // namespace

// n counts from 0. An index out of range gives the same empty string as an empty line.
std::string CCard::GetTextLine(const std::string& text, int n) {
  if (n < 0) return {};
  std::vector<std::string> lines = CrLines(text);
  return n < static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(n)] : std::string();
}

// Finds the first line equal to the whole text, case included, and gives its index as GetTextLine
// counts it, or -1.
int CCard::FindTextLine(const std::string& text, const std::string& line) {
  std::vector<std::string> lines = CrLines(text);
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == line) return static_cast<int>(i);
  return -1;
}

// Text column files (".txt", ".asc", ".csv", type 9), laid out by the text import settings:
// the numbers of each line wherever they stand (free layout), or fields between
// separators with optional names and units rows (separated layout).
//
// Open scans the file once and keeps the offsets of the data rows (CTextRowIndex), so that
// sample p of every channel is data row p, LF and CR LF files read alike, and a read at any
// position finds its row at once. A read decodes a run of rows for every channel at once
// and keeps it: the conversion reads the channels of one step in turn from the same rows.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "DataFile.h"
#include "DataFileText.h"
#include "TextUtil.h"

namespace {

// Characters kept of a line; a longer line ends the scan of the free layout.
constexpr std::size_t kTextLine = 32766;
// Values of the decoded rows kept with the reader (8 bytes each).
constexpr std::int64_t kCacheValues = 8 << 20;
// Rows decoded at least per miss.
constexpr std::int64_t kCacheRowsMin = 4096;

const double kMissing = std::numeric_limits<double>::quiet_NaN();

const char* const kTooFewValues =
    "Zu wenige Werte in Zeile\n Bite \xFC"
    "bepr\xFC"
    "fen Sie ob alle Zeile gleich viele Werte "
    "haben\noder ob die Anzahl der \xDC"
    "berschriften mit der Anzahl der Werte in den "
    "Wertezeilen \xFC"
    "bereinstimmt";

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A row without values: empty, or beginning with a quote, an apostrophe, "#", ":" or a letter.
bool IsSkippedRow(const char* line) {
  const char c = line[0];
  return c == '\0' || c == '"' || c == '\'' || c == '#' || c == ':' || IsLetter(c);
}

// "*" stands for "0"; with the decimal comma "," is the decimal point.
void NormaliseNumbers(std::string& s, bool decimalComma) {
  for (char& c : s) {
    if (c == '*')
      c = '0';
    else if (decimalComma && c == ',')
      c = '.';
  }
}

// The numbers of a line of the free layout: a number begins at a sign, a digit or "."; the
// scan ends at the end of the line or where no number can be read.
int ScanNumbers(const char* p, double* values, int max) {
  int n = 0;
  while (*p) {
    if (*p == '-' || *p == '+' || *p == '.' || IsDigit(*p)) {
      const char* end = p;
      const double v = ParseDoubleSkipBlanks(p, &end);
      if (end == p) break;
      if (n < max) values[n] = v;
      ++n;
      p = end;
    } else {
      ++p;
    }
  }
  return n;
}

// A whole number with an optional sign; *end behind it (p when there is none).
long ParseWhole(const char* p, const char** end) {
  const char* q = p;
  bool minus = false;
  if (*q == '+' || *q == '-') minus = *q++ == '-';
  if (!IsDigit(*q)) {
    *end = p;
    return 0;
  }
  long v = 0;
  while (IsDigit(*q)) {
    if (v < 100000000L) v = v * 10 + (*q - '0');
    ++q;
  }
  *end = q;
  return minus ? -v : v;
}

// A time field: day, month, year, hours, minutes and seconds, one character between each;
// the seconds of the day.
double ParseTimeField(const char* p) {
  while (*p == ' ') ++p;
  long parts[5] = {};
  for (int i = 0; i < 5; ++i) {
    const char* end = p;
    parts[i] = ParseWhole(p, &end);
    if (end == p || *end == '\0')
      return static_cast<double>(parts[3]) * 3600.0 + static_cast<double>(parts[4]) * 60.0;
    p = end + 1;
  }
  const double seconds = ParseDoubleSkipBlanks(p, nullptr);
  return seconds + static_cast<double>(parts[3]) * 3600.0 + static_cast<double>(parts[4]) * 60.0;
}

// The fields of a separated row from the first channel's field on, each given to take
// (text of the field, zero-terminated, blanks before it skipped). Returns the count.
template <typename Take>
int ForEachField(const char* field, char separator, int max, Take take) {
  std::string piece;
  int n = 0;
  for (const char* p = field; p && n < max; ++n) {
    while (*p == ' ') ++p;
    const char* cut = separator ? std::strchr(p, separator) : nullptr;
    piece.assign(p, cut ? static_cast<std::size_t>(cut - p) : std::strlen(p));
    take(n, piece);
    p = cut ? cut + 1 : nullptr;
  }
  return n;
}

std::string Unquoted(std::string s) {
  if (!s.empty() && s.front() == '"') s.erase(0, 1);
  if (!s.empty() && s.back() == '"') s.pop_back();
  return s;
}

// The interval as the 32-bit float setting means it ("0.001", not 0.0010000000474974513).
double ExactInterval(float f) { return AtofC(FormatC("%.7g", static_cast<double>(f))); }

}  // namespace

bool CDataFile::OpenTextColumns() {
  const CTextImportSettings& s = m_TextSettings;
  const bool separated = s.nLayout == CTextImportSettings::layoutSeparated;
  m_Header.dSampleInterval = ExactInterval(s.fSampleInterval);
  m_Header.nSampleCode = s.nValues64 ? scReal64 : scReal;
  m_Fmt.nFileLength = GetLength();
  if (m_Fmt.nFileLength < 0) return Fail(GetErrorText());

  CTextRowIndex& rows = m_Fmt.textRows;
  std::vector<std::string> names, units;
  std::string countRow;  // the row whose values give the channel count
  bool haveCountRow = false;
  CLineScanner lines = MakeLineScanner(kTextLine);
  lines.Restart(0);
  for (std::int64_t row = 1; lines.Next(); ++row) {
    const char* line = lines.Text();
    if (!separated) {
      if (lines.IsCut()) break;  // a line too long for the reader ends the rows
      if (IsSkippedRow(line)) continue;
      rows.Add(lines.Offset());
      countRow = line;  // the last row counts
      haveCountRow = true;
      continue;
    }
    const char* field = SkipFields(line, s.nFirstColumn, s.cSeparator);
    if (s.bNamesRow && row == s.nNamesRow && field) {
      SplitToArray(field, names, std::string(1, s.cSeparator));
      for (std::string& n : names) n = Unquoted(n);
    }
    if (s.bUnitsRow && row == s.nUnitsRow && field) {
      SplitToArray(field, units, std::string(1, s.cSeparator));
      for (std::string& u : units) u = Unquoted(u);
    }
    if (row < s.nFirstDataRow || IsSkippedRow(line)) continue;
    if (!haveCountRow) {
      countRow = field ? field : "";
      haveCountRow = field != nullptr;
    }
    rows.Add(lines.Offset());
  }
  if (lines.Failed()) return false;  // the reason is set by the read

  std::int64_t channels = 0;
  if (separated && s.bNamesRow && !names.empty()) {
    channels = static_cast<std::int64_t>(names.size());
  } else if (haveCountRow) {
    if (separated) {
      std::vector<std::string> fields;
      SplitToArray(countRow, fields, std::string(1, s.cSeparator));
      channels = static_cast<std::int64_t>(fields.size());
    } else {
      std::string row = countRow;
      NormaliseNumbers(row, s.nDecimalComma == 1);
      channels = ScanNumbers(row.c_str(), nullptr, 0);
    }
  }
  if (channels > kMaxChannels) {
    m_strUserMessage = FormatC("The file holds %lld columns; the first %d are read",
                               static_cast<long long>(channels), kMaxChannels);
    channels = kMaxChannels;
  }
  m_Header.nChannels = static_cast<int>(channels);
  m_Header.nFrames = rows.rows;
  for (int i = 0; i < m_Header.nChannels; ++i) {
    CDataFileChannel& c = m_Channels[static_cast<std::size_t>(i)];
    if (static_cast<std::size_t>(i) < names.size()) c.strName = names[static_cast<std::size_t>(i)];
    if (static_cast<std::size_t>(i) < units.size()) c.strUnit = units[static_cast<std::size_t>(i)];
    c.nFrames = rows.rows;
    c.dSampleInterval = m_Header.dSampleInterval;
  }
  m_nDataStart = rows.marks.empty() ? 0 : rows.marks.front();
  return true;
}

// Decodes data rows [first, first + count): into the cache for every channel (channel -1),
// or the values of one channel into out. NaN marks a row without the channel's value. False
// when the rows cannot be read (the file changed since Open), with the reason set.
bool CDataFile::DecodeTextRows(std::int64_t first, std::int64_t count, int channel, double* out) {
  const CTextImportSettings& s = m_TextSettings;
  const bool separated = s.nLayout == CTextImportSettings::layoutSeparated;
  const bool comma = s.nDecimalComma == 1;
  const int channels = m_Header.nChannels;
  const CTextRowIndex& rows = m_Fmt.textRows;
  CImportFormatState& f = m_Fmt;
  if (channel < 0) {
    f.nCacheFirst = -1;
    f.cache.assign(static_cast<std::size_t>(count * channels), kMissing);
  }
  auto put = [&](std::int64_t r, int ch, double v) {
    if (channel < 0)
      f.cache[static_cast<std::size_t>(ch * count + r)] = v;
    else if (ch == channel)
      out[r] = v;
  };
  if (channel >= 0) std::fill(out, out + count, kMissing);

  CLineScanner lines = MakeLineScanner(kTextLine, true);
  lines.Restart(rows.MarkOffset(first));
  std::int64_t pass = CTextRowIndex::RowsToPass(first);
  std::int64_t r = 0;
  std::vector<double> numbers(static_cast<std::size_t>(channels) + 1);
  std::string text;
  const int want = channel < 0 ? channels : channel + 1;
  while (r < count && lines.Next()) {
    if (!separated && lines.IsCut()) break;
    if (IsSkippedRow(lines.Text())) continue;
    if (pass > 0) {
      --pass;
      continue;
    }
    if (!separated) {
      text = lines.Text();
      NormaliseNumbers(text, comma);
      const int n = std::min(ScanNumbers(text.c_str(), numbers.data(), want), want);
      for (int ch = 0; ch < n; ++ch) put(r, ch, numbers[static_cast<std::size_t>(ch)]);
    } else if (const char* field = SkipFields(lines.Text(), s.nFirstColumn, s.cSeparator)) {
      ForEachField(field, s.cSeparator, want, [&](int ch, std::string& piece) {
        if (channel >= 0 && ch != channel) return;
        NormaliseNumbers(piece, comma);
        const double v = piece.find(':') != std::string::npos
                             ? ParseTimeField(piece.c_str())
                             : ParseDoubleSkipBlanks(piece.c_str(), nullptr);
        put(r, ch, v);
      });
    }
    ++r;
  }
  if (lines.Failed()) return false;
  if (r < count) {
    Fail("The text file changed since it was opened: it holds fewer rows now");
    return false;
  }
  if (channel < 0) {
    f.nCacheFirst = first;
    f.nCacheRows = count;
    f.nCacheChannels = channels;
  }
  return true;
}

int CDataFile::ReadTextColumnSamples(double* out, int channel, int count, int bit) {
  CDataFileChannel& c = m_Channels[static_cast<std::size_t>(channel)];
  const int n = SamplesLeft(channel, count);
  if (n == 0) return 0;
  const std::int64_t p = c.nPosition;
  CImportFormatState& f = m_Fmt;
  const int channels = m_Header.nChannels;
  const bool cached = f.nCacheFirst >= 0 && p >= f.nCacheFirst &&
                      p + n <= f.nCacheFirst + f.nCacheRows && channel < f.nCacheChannels;
  bool fromCache = cached;
  if (!cached) {
    const std::int64_t most = kCacheValues / std::max(channels, 1);
    if (n <= most) {
      const std::int64_t rows =
          std::min({std::max<std::int64_t>(n, kCacheRowsMin), most, c.nFrames - p});
      if (!DecodeTextRows(p, rows, -1, nullptr)) return 0;
      fromCache = true;
    } else if (!DecodeTextRows(p, n, channel, out)) {
      return 0;
    }
  }
  const double* src =
      fromCache
          ? f.cache.data() + static_cast<std::size_t>(channel) * f.nCacheRows + (p - f.nCacheFirst)
          : out;
  int done = 0;
  for (; done < n; ++done) {
    double v = src[done];
    if (std::isnan(v)) {
      if (m_TextSettings.nMissingMode == CTextImportSettings::missingError) {
        if (done == 0) Fail(kTooFewValues);
        break;
      }
      v = 0.0;
    }
    out[done] = bit >= 0 ? BitValue(SaturatedInt(v), bit) : v;
  }
  c.nPosition += done;
  return done;
}

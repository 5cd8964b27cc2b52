// Universal File Format data sets 58 and 58b (".unv", ".uff", ".uf", ".bunv", type 13): one
// channel per data set, eleven text records of fixed columns, then the values: as text in
// fixed-width fields (6 of 13 characters per line for 32-bit values, 4 of 20 for 64-bit
// ones) or, for 58b, as binary floats or doubles in the byte order the data set names.
//
// Open keeps the offsets of every data set's value lines (CTextRowIndex), so that a read
// finds the line of any value whatever the line ends (LF or CR LF) and line lengths.
#include <algorithm>
#include <cstring>

#include "DataFile.h"
#include "DataFileText.h"
#include "TextUtil.h"

namespace {

constexpr std::size_t kUffLine = 255;

bool IsBlankRest(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return *p == '\0';
}

// "    -1": the line around every data set.
bool IsDelimiter(const char* line) {
  return std::strncmp(line, "    -1", 6) == 0 && IsBlankRest(line + 6);
}

// "    58", or "    58b" with the binary fields behind it.
bool IsDataSet58(const char* line) {
  return std::strncmp(line, "    58", 6) == 0 && (line[6] == 'b' || IsBlankRest(line + 6));
}

std::string Field(const char* line, int first, int count) {
  std::string s;
  CDataFile::MidTrim(s, line, first, count);
  return s;
}

std::int64_t FieldInt64(const char* line, int first, int count) {
  const std::string s = Field(line, first, count);
  char* end = nullptr;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  return end == s.c_str() ? 0 : v;
}

template <typename T>
T LoadValue(const std::uint8_t* p, bool bigEndian) {
  std::uint8_t b[sizeof(T)];
  std::memcpy(b, p, sizeof b);
  if (bigEndian) std::reverse(b, b + sizeof b);
  T v;
  std::memcpy(&v, b, sizeof v);
  return v;
}

}  // namespace

bool CDataFile::OpenUff() {
  const std::int64_t length = GetLength();
  if (length < 0) return Fail(GetErrorText());
  m_Fmt.nFileLength = length;
  std::vector<CUffChannel>& sets = m_Fmt.uff;
  enum { outside, delimited, values } state = outside;
  CLineScanner lines = MakeLineScanner(kUffLine);
  lines.Restart(0);
  std::string unusable;  // notes for the user of data sets that cannot be read

  while (lines.Next()) {
    const char* line = lines.Text();
    if (state == outside) {
      if (IsDelimiter(line)) state = delimited;
      continue;
    }
    if (state == values) {
      if (IsDelimiter(line))
        state = outside;
      else if (!sets.empty() && !sets.back().bBinary && sets.back().strUnusable.empty())
        sets.back().lines.Add(lines.Offset());
      continue;
    }
    // Behind a delimiter: a further delimiter keeps it open, a data set 58 begins, any other
    // data set is passed over.
    if (IsDelimiter(line)) continue;
    if (!IsDataSet58(line)) {
      state = outside;
      continue;
    }
    const int index = static_cast<int>(sets.size());
    const int no = index + 1;
    if (index >= kMaxChannels) {
      unusable += FormatC("The file holds more than %d data sets; the first %d are read\n",
                          kMaxChannels, kMaxChannels);
      break;
    }
    sets.emplace_back();
    CUffChannel& u = sets.back();
    CDataFileChannel& c = m_Channels[static_cast<std::size_t>(index)];
    std::int64_t binaryBytes = 0;
    if (line[6] == 'b') {
      u.bBinary = true;
      u.bBigEndian = FieldInt64(line, 7, 6) == 2;
      if (FieldInt64(line, 13, 6) != 2) return FailShown("Unsupported floating point format");
      binaryBytes = FieldInt64(line, 31, 12);
      if (binaryBytes < 0) return FailShown("Something wrong with UFF58b");
    }
    for (int record = 1; record <= 11; ++record) {
      if (!lines.Next())
        return lines.Failed() ? false : Fail(FormatC("UFF data set %d is cut short", no));
      const char* r = lines.Text();
      if (record == 6) {
        if (AtoiC(r) != 1) return FailShown("Kein Zeitsignal");
        c.strName = Field(r, 31, 10);
      } else if (record == 7) {
        const int type = static_cast<int>(FieldInt64(r, 0, 10));
        if (type == 2) {
          c.nSampleCode = scReal;
        } else if (type == 4) {
          c.nSampleCode = scReal64;
        } else {
          u.strUnusable = FormatC("Datentyp %d wird nicht unterst\xFCtzt", type);
          unusable += u.strUnusable + "\n";
        }
        c.nFrames = FieldInt64(r, 10, 10);
        c.dSampleInterval = AtofC(Field(r, 43, 13));
        if (c.nFrames < 0) return Fail(FormatC("UFF data set %d has a negative value count", no));
      } else if (record == 9) {
        c.strName = Field(r, 26, 20);
        c.strUnit = Field(r, 47, 10);
      }
    }
    c.nDataOffset = lines.NextOffset();
    c.bUffText = !u.bBinary;
    const bool wide = c.nSampleCode == scReal64;
    if (u.bBinary) {
      const std::int64_t width = wide ? 8 : 4;
      if (binaryBytes > length - c.nDataOffset ||
          (u.strUnusable.empty() && c.nFrames > binaryBytes / width))
        return FailShown("Something wrong with UFF58b");
      lines.Restart(c.nDataOffset + binaryBytes);
    } else {
      u.nPerLine = wide ? 4 : 6;
      u.nFieldWidth = wide ? 20 : 13;
    }
    state = values;
  }
  if (lines.Failed()) return false;  // the reason is set by the read

  m_Header.nChannels = static_cast<int>(sets.size());
  for (int i = 0; i < m_Header.nChannels; ++i) {
    const CUffChannel& u = sets[static_cast<std::size_t>(i)];
    const CDataFileChannel& c = m_Channels[static_cast<std::size_t>(i)];
    if (!u.bBinary && u.strUnusable.empty() && c.nFrames > u.lines.rows * u.nPerLine)
      return Fail(
          FormatC("UFF data set %d claims %lld values but holds %lld lines of them: the "
                  "file is cut short or damaged",
                  i + 1, static_cast<long long>(c.nFrames), static_cast<long long>(u.lines.rows)));
  }
  // Data sets that cannot be read do not stop the others; the caller may show why.
  if (!unusable.empty()) m_strUserMessage = unusable;
  return true;
}

int CDataFile::ReadUffSamples(double* out, int channel, int count, int bit) {
  CDataFileChannel& c = m_Channels[static_cast<std::size_t>(channel)];
  if (static_cast<std::size_t>(channel) >= m_Fmt.uff.size()) return 0;
  CUffChannel& u = m_Fmt.uff[static_cast<std::size_t>(channel)];
  if (!u.strUnusable.empty()) return Fail(u.strUnusable), 0;
  const int n = SamplesLeft(channel, count);
  if (n == 0) return 0;
  const std::int64_t p = c.nPosition;
  const bool wide = c.nSampleCode == scReal64;
  int done = 0;
  if (u.bBinary) {
    const std::size_t width = wide ? 8 : 4;
    std::size_t got = 0;
    const std::uint8_t* raw = ViewBytes(c.nDataOffset + p * static_cast<std::int64_t>(width),
                                        static_cast<std::size_t>(n) * width, &got);
    done = static_cast<int>(got / width);
    for (int i = 0; i < done; ++i)
      out[i] = wide ? LoadValue<double>(raw + i * width, u.bBigEndian)
                    : LoadValue<float>(raw + i * width, u.bBigEndian);
    if (done == 0) Fail("Something wrong with UFF58b");
  } else {
    const std::int64_t per = u.nPerLine;
    const std::int64_t line = p / per;
    int field = static_cast<int>(p % per);
    CLineScanner lines = MakeLineScanner(kUffLine, true);
    std::int64_t at = line;  // the value line read next
    if (line == u.nNextLine) {
      lines.Restart(u.nNextOffset);
    } else {
      lines.Restart(u.lines.MarkOffset(line));
      for (std::int64_t pass = CTextRowIndex::RowsToPass(line); pass > 0; --pass) lines.Next();
    }
    std::string text;
    while (done < n && lines.Next()) {
      ++at;
      const std::size_t length = lines.Length();
      for (; field < per && done < n; ++field) {
        const std::size_t column = static_cast<std::size_t>(field * u.nFieldWidth);
        if (column >= length) break;
        text.assign(lines.Text() + column, std::min<std::size_t>(u.nFieldWidth, length - column));
        // Fortran writers may give doubles a "D" exponent.
        std::replace(text.begin(), text.end(), 'D', 'E');
        std::replace(text.begin(), text.end(), 'd', 'E');
        out[done++] = AtofC(text);
      }
      if (field < per && done < n) break;  // a line shorter than its values
      field = 0;
    }
    // A read that ends inside a line starts that line again next time; one that ended early
    // starts from the index.
    const bool lineDone = (p + done) % per == 0;
    u.nNextLine = done < n ? -1 : lineDone ? at : at - 1;
    u.nNextOffset = lineDone ? lines.NextOffset() : lines.Offset();
    if (done == 0)
      Fail(
          FormatC("The values of UFF data set %d end before value %lld: the file changed or "
                  "a value line is too short",
                  channel + 1, static_cast<long long>(p)));
  }
  if (bit >= 0)
    for (int i = 0; i < done; ++i) out[i] = BitValue(SaturatedInt(out[i]), bit);
  c.nPosition += done;
  return done;
}

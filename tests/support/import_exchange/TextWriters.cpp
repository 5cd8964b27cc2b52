// Text column and UFF files written line by line.
#include "TextWriters.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace exchangefmt {

namespace {

// The value of a number text, as a C-locale reader reads it.
double Parse(const std::string& text) {
  // The parsing below accepts only a point and an "E" exponent, so commas and the "D" of UFF
  // doubles are replaced in a copy first: "1,5D+02" reads as 150.
  std::string t = text;
  std::replace(t.begin(), t.end(), ',', '.');
  std::replace(t.begin(), t.end(), 'D', 'E');
  // std::from_chars skips neither blanks nor a plus sign, so both are stepped over here. A text
  // without a number leaves v at 0.0.
  const char* p = t.c_str();
  while (*p == ' ') ++p;
  if (*p == '+') ++p;
  double v = 0.0;
  std::from_chars(p, t.c_str() + t.size(), v);
  return v;
}

std::string Format(const char* fmt, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

// Cuts a longer text as well as filling a shorter one, so the result has exactly width characters.
std::string Pad(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

}  // namespace

// ---- text column files -----------------------------------------------------------------------

TextTable BuildTextColumns(const TextColumns& cols) {
  TextTable t;
  t.values.resize(static_cast<std::size_t>(cols.channels));
  const bool free = cols.separator == '\0';
  // The free layout puts a blank, a tab and a blank between fields, so a reader has to take a
  // mixed run of white space as one separator.
  const std::string sep = free ? std::string(" \t ") : std::string(1, cols.separator);
  // Lines finished so far. After a call of line() it is the number, counted from 1, of the line
  // just written, which is what namesRow and unitsRow store.
  int row = 0;
  auto line = [&](const std::string& s) {
    t.bytes += s;
    t.bytes += cols.eol;
    ++row;
  };
  for (const std::string& p : cols.preamble) line(p);
  // Each leading field brings its own separator behind it, so the first channel is appended
  // without one.
  auto lead = [&](const std::string& s) {
    std::string out;
    for (int i = 0; i < cols.leadingColumns; ++i) out += s + sep;
    return out;
  };
  if (cols.namesRow) {
    std::string s = lead("Nr");
    for (int c = 0; c < cols.channels; ++c) {
      const std::string name = "Kanal " + std::to_string(c + 1);
      // The table keeps the bare name; quotes go into the bytes only, since a reader is expected
      // to strip them.
      t.names.push_back(name);
      s += (c ? sep : "") + (cols.quoteNames ? "\"" + name + "\"" : name);
    }
    line(s);
    t.namesRow = row;
  }
  if (cols.unitsRow) {
    std::string s = lead("-");
    for (int c = 0; c < cols.channels; ++c) {
      // Even channels get the degree sign as the single Latin-1 byte B0. The literal is split
      // because "\xB0C" would be read as one longer hex escape.
      const std::string unit = c % 2 ? "bar"
                                     : "\xB0"
                                       "C";
      t.units.push_back(unit);
      s += (c ? sep : "") + (cols.quoteNames ? "\"" + unit + "\"" : unit);
    }
    line(s);
    t.unitsRow = row;
  }
  for (std::int64_t r = 0; r < cols.rows; ++r) {
    std::string s = lead(std::to_string(r + 1));
    for (int c = 0; c < cols.channels; ++c) {
      std::string text;
      double value;
      // A text from the callback takes precedence over the time column and the number pattern.
      if (cols.text) {
        text = cols.text(r, c);
        value = Parse(text);
      } else if (cols.timeColumn && c == 0) {
        // Counts in tenths of a second, 3.7 s per row. Row index 20 gives 432000 + 740 = 432740
        // tenths, thus 12:01:14.0. The day changes with the row, but the expected value is the
        // time of day alone, here 43274.
        const std::int64_t tenths = 36000LL * 12 + r * 37;  // from 12:00:00.0
        const int h = static_cast<int>(tenths / 36000), m = static_cast<int>(tenths / 600 % 60);
        const double sec = static_cast<double>(tenths % 600) / 10.0;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%02d.%02d.2024 %02d:%02d:%04.1f",
                      1 + static_cast<int>(r % 28), 3, h, m, sec);
        text = buf;
        // seconds + hours x 3600 + minutes x 60, in this order of additions
        value = Parse(Format("%.1f", sec)) + h * 3600.0 + m * 60.0;
      } else {
        // Multiples of 1/8, shifted down by 100 per channel: r = 3, c = 1 gives 1112 / 8 - 100 =
        // 39.
        value = static_cast<double>((r * 37 + c * 1001) % 2000) / 8.0 - 100.0 * c;
        // One row in seven uses exponent notation, so both spellings occur in a column. The value
        // is read back from the text, so any rounding by the format is part of the expectation.
        text = (r % 7 == 3) ? Format("%.6e", value) : Format("%.9g", value);
        value = Parse(text);
      }
      // Must come after the value is set; only the bytes change.
      if (cols.decimalComma) std::replace(text.begin(), text.end(), '.', ',');
      t.values[static_cast<std::size_t>(c)].push_back(value);
      s += (c ? sep : "") + text;
    }
    // This line is not counted yet, hence the + 1. Zero means not set, so later rows leave it
    // alone, and a table without rows keeps 0.
    if (t.firstDataRow == 0) t.firstDataRow = row + 1;
    // The last row bypasses line() to end the file without a line end.
    if (r + 1 == cols.rows && !cols.finalEol) {
      t.bytes += s;
      ++row;
      break;
    }
    line(s);
    // No comment follows the last row: with 100 rows and commentEvery = 10 the last one stands
    // after row 90. Where a blank line is due too, it comes after the comment.
    if (cols.commentEvery && (r + 1) % cols.commentEvery == 0 && r + 1 < cols.rows)
      line("# comment after row " + std::to_string(r + 1));
    if (cols.blankEvery && (r + 1) % cols.blankEvery == 0 && r + 1 < cols.rows) line("");
  }
  return t;
}

// ---- UFF files ---------------------------------------------------------------------------------

std::vector<double> UffValues(int set, std::int64_t count) {
  std::vector<double> v(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    // For the non-negative arguments used here x is a whole number from -10000 to 10000.
    const double x = static_cast<double>((i * 7919 + set * 13) % 20001 - 10000);
    // Mixes magnitudes by index: tiny at i % 5 == 2, up to 1e16 at 4, otherwise thirds, which no
    // binary format holds exactly. Index 2 of set 0 gives 5838 * 1e-7.
    v[static_cast<std::size_t>(i)] = (i % 5 == 2) ? x * 1e-7 : (i % 5 == 4 ? x * 1e12 : x / 3.0);
  }
  return v;
}

UffBuilt BuildUff(const UffFile& f) {
  UffBuilt b;
  std::string& s = b.bytes;
  auto line = [&](const std::string& text) { s += text + f.eol; };
  auto otherSet = [&](const char* type, const std::vector<std::string>& lines) {
    line("    -1");
    line(type);
    for (const std::string& l : lines) line(l);
    line("    -1");
  };
  if (f.otherSets)
    otherSet("   151", {"model file", "written by the tests", "qz", "01-Jan-24 10:00:00", "qz",
                        "01-Jan-24 10:00:00", "tests"});
  for (std::size_t k = 0; k < f.sets.size(); ++k) {
    const UffSet& u = f.sets[k];
    // An override changes only the count stated in the header; the samples written still follow
    // u.values.
    const std::int64_t count = u.count.value_or(static_cast<std::int64_t>(u.values.size()));
    const int width = u.doubles ? 8 : 4;
    std::string binary;
    std::vector<double> expected;
    // The samples are encoded before any header line because the "58b" line states their size in
    // bytes.
    if (u.binary) {
      for (double v : u.values) {
        std::uint8_t bytes[8];
        if (u.doubles) {
          std::memcpy(bytes, &v, 8);
          expected.push_back(v);
        } else {
          // A 32-bit set can deliver only the narrowed value, so that is what is expected.
          const float x = static_cast<float>(v);
          std::memcpy(bytes, &x, 4);
          expected.push_back(static_cast<double>(x));
        }
        // Turns the host's byte order round, which matches the header only on a little-endian
        // host.
        if (u.bigEndian) std::reverse(bytes, bytes + width);
        binary.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(width));
      }
    }
    line("    -1");
    if (u.binary) {
      char head[96];
      // The 11 is the number of header lines between this one and the samples; adding or dropping
      // a line below means changing it.
      std::snprintf(
          head, sizeof head, "    58b%6d%6d%12d%12lld%6d%6d%12d%12d", u.bigEndian ? 2 : 1,
          u.floatFormat.value_or(2), 11,
          static_cast<long long>(u.binaryBytes.value_or(static_cast<std::int64_t>(binary.size()))),
          0, 0, 0, 0);
      line(head);
    } else {
      line("    58");
    }
    line(Pad("Record 1 of set " + std::to_string(k + 1), 80));
    line("NONE");
    line("01-Jan-24 10:00:00");
    line("NONE");
    line("NONE");
    char r[160];
    std::snprintf(r, sizeof r, "%5d%10d%5d%10d %-10s%10d%4d %-10s%10d%4d", u.functionType, 1, 1, 0,
                  u.name.c_str(), 1, 3, "NONE", 0, 0);
    line(r);
    std::snprintf(r, sizeof r, "%10d%10lld%10d%13.5E%13.5E%13.5E",
                  u.dataType.value_or(u.doubles ? 4 : 2), static_cast<long long>(count), 1, 0.0,
                  u.interval, 0.0);
    line(r);
    std::snprintf(r, sizeof r, "%10d%5d%5d%5d %-20s %-20s", 17, 0, 0, 0, "Time", "s");
    line(r);
    std::snprintf(r, sizeof r, "%10d%5d%5d%5d %-20s %-20s", 1, 0, 0, 0, u.label.c_str(),
                  u.unit.c_str());
    line(r);
    std::snprintf(r, sizeof r, "%10d%5d%5d%5d %-20s %-20s", 0, 0, 0, 0, "NONE", "NONE");
    line(r);
    // The same text serves two axis records and completes the 11 header lines.
    line(r);
    if (u.binary) {
      // Raw bytes, so not passed through line(). The line end behind them is outside the stated
      // byte count and puts the closing "-1" on a line of its own.
      s += binary;
      s += f.eol;
    } else {
      // Four fields of 20 characters or six of 13 keep a line within 80 columns.
      const int per = u.doubles ? 4 : 6;
      std::string l;
      for (std::size_t i = 0; i < u.values.size(); ++i) {
        std::string field = Format(u.doubles ? "%20.12E" : "%13.5E", u.values[i]);
        if (u.dExponent) std::replace(field.begin(), field.end(), 'E', 'D');
        expected.push_back(Parse(field));
        l += field;
        // Also flushes a part-filled last line: ten 32-bit values make lines of six and four.
        if ((i + 1) % per == 0 || i + 1 == u.values.size()) {
          line(l);
          l.clear();
        }
      }
    }
    line("    -1");
    b.values.push_back(expected);
    // Data set 164 follows the first set 58, so with several sets a reader must skip it between
    // them.
    if (f.otherSets && k == 0)
      otherSet("   164",
               {"         1 SI - mks (Newton)  2",
                "    1.00000000000000000E+00    1.00000000000000000E+00    1.00000000000000000E+00",
                "    2.73149999999999977E+02"});
  }
  return b;
}

}  // namespace exchangefmt

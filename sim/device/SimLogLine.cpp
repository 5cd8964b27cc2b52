/*
 * Holds the text side of the simulation: building log lines, parsing numbers and words, and
 * reading the environment and the clock. A LogRecord starts with its kind, and each field method
 * appends a blank, the key, '=' and the value, returning the record so that calls chain. Stamped
 * depends on that layout to find where the time goes. The parsers report failure by returning
 * false and leave out untouched.
 */
#include "SimLogLine.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace qzsim {

// Escaping line ends keeps a record on one line whatever the text holds. A byte 0x1B becomes \x1b.
std::string QuoteText(std::string_view text) {
  static const char hex[] = "0123456789abcdef";
  std::string out = "\"";
  // Unsigned, so UTF-8 bytes from 0x80 up are not negative and do not fall under the control byte
  // test.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\x";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

// The sign is removed first and the digits are read as unsigned, so "-0x10" gives -16 while "--5"
// fails.
bool ParseInt(std::string_view text, long long& out) {
  if (text.empty()) return false;
  bool negative = false;
  std::size_t i = 0;
  if (text[0] == '-') {
    negative = true;
    i = 1;
  }
  int base = 10;
  // Needs at least one character after the prefix. A bare "0x" is read as decimal, stops at the
  // 'x' and fails the test for the end.
  if (text.size() > i + 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  const char* begin = text.data() + i;
  const char* end = text.data() + text.size();
  unsigned long long value = 0;
  auto [p, ec] = std::from_chars(begin, end, value, base);
  if (ec != std::errc() || p != end || begin == end) return false;
  // Keeps the cast and the negation in range; the lowest accepted number is -9223372036854775807.
  if (value > static_cast<unsigned long long>(INT64_MAX)) return false;
  out = negative ? -static_cast<long long>(value) : static_cast<long long>(value);
  return true;
}

bool ParseReal(std::string_view text, double& out) {
  if (text.empty()) return false;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  // from_chars does not accept a leading plus, so it is skipped here; a lone "+" then fails as
  // empty.
  if (*begin == '+') ++begin;
  double value = 0.0;
  auto [p, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || p != end || begin == end) return false;
  out = value;
  return true;
}

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  // The last word has no separator after it when the text ends there.
  if (!word.empty()) words.push_back(word);
  return words;
}

std::string UpperName(std::string_view name) {
  std::string text(name);
  // Changes ASCII letters only, whatever the locale; digits and other bytes stay.
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string EnvText(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? std::string(v) : std::string();
}

std::uint64_t MonotonicNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  // Widened before multiplying, so the product is computed in 64 bits.
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ull +
         static_cast<std::uint64_t>(ts.tv_nsec);
}

LogRecord::LogRecord(std::string_view kind) : line_(kind) {}

LogRecord& LogRecord::Num(std::string_view key, long long value) {
  line_ += ' ';
  line_ += key;
  line_ += '=';
  line_ += std::to_string(value);
  return *this;
}

LogRecord& LogRecord::Hex(std::string_view key, std::uint64_t value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(value));
  line_ += ' ';
  line_ += key;
  line_ += '=';
  line_ += buffer;
  return *this;
}

LogRecord& LogRecord::Real(std::string_view key, double value) {
  char buffer[64];
  auto [p, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  line_ += ' ';
  line_ += key;
  line_ += '=';
  // If the conversion fails, the value is left empty but the key stays.
  line_.append(buffer, ec == std::errc() ? p : buffer);
  return *this;
}

// A separate overload because converting to double first would print the double's longer digits.
LogRecord& LogRecord::Real(std::string_view key, float value) {
  char buffer[64];
  auto [p, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  line_ += ' ';
  line_ += key;
  line_ += '=';
  line_.append(buffer, ec == std::errc() ? p : buffer);
  return *this;
}

LogRecord& LogRecord::Bool(std::string_view key, bool value) {
  line_ += ' ';
  line_ += key;
  line_ += value ? "=true" : "=false";
  return *this;
}

LogRecord& LogRecord::Text(std::string_view key, std::string_view utf8) {
  line_ += ' ';
  line_ += key;
  line_ += '=';
  line_ += QuoteText(utf8);
  return *this;
}

// "run paced=true" at 12 becomes "run ms=12 paced=true"; a kind without fields gets the stamp at
// its end. The kind must contain no blank. The record itself is unchanged.
std::string LogRecord::Stamped(std::uint64_t ms) const {
  std::string line = line_;
  const std::size_t blank = line.find(' ');
  line.insert(blank == std::string::npos ? line.size() : blank, " ms=" + std::to_string(ms));
  return line;
}

}  // namespace qzsim

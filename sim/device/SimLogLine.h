// The log line of every stand-in in sim/ (the outside programs and the device plug-ins):
// "<kind> ms=<since start> key=value ...", one write per line. Numbers are decimal
// (handles 0x hexadecimal, floats in their shortest exact form, C locale); texts are in
// double quotes with C escapes and are UTF-8. tests/support/sim reads it back.
//
// No dependencies beyond the standard library: the device plug-ins link it too, and a
// plug-in brings nothing of the recorder or the platform layer with it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qzsim {

// Builds one log line (without the time stamp, which the writer inserts after the kind).
class LogRecord {
public:
  explicit LogRecord(std::string_view kind);
  LogRecord& Num(std::string_view key, long long value);
  LogRecord& Hex(std::string_view key, std::uint64_t value);
  LogRecord& Real(std::string_view key, double value);
  // A float in its own shortest form (0.001f is "0.001", not its double's digits).
  LogRecord& Real(std::string_view key, float value);
  LogRecord& Bool(std::string_view key, bool value);
  LogRecord& Text(std::string_view key, std::string_view utf8);
  const std::string& Line() const { return line_; }
  // The line with " ms=<ms>" after its kind.
  std::string Stamped(std::uint64_t ms) const;

private:
  std::string line_;
};

// Quotes a text for the log: '"', '\\' and control bytes escaped, other bytes as they are.
std::string QuoteText(std::string_view text);

// Parses a whole number (decimal, or hexadecimal with 0x) that must fill the text.
bool ParseInt(std::string_view text, long long& out);
// Parses a floating-point number (C locale) that must fill the text.
bool ParseReal(std::string_view text, double& out);

// Words separated by blanks, tabs and line ends.
std::vector<std::string> SplitWords(std::string_view text);
// "Lorcam" -> "LORCAM", for the names of the environment variables QZSIM_<NAME>_...
std::string UpperName(std::string_view name);
// The value of an environment variable, "" when it is not set.
std::string EnvText(const std::string& name);

// The monotonic clock in nanoseconds.
std::uint64_t MonotonicNs();

}  // namespace qzsim

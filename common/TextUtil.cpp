/*
 * Formats, parses and rewrites numbers and short texts. Number output runs through FormatC, which
 * switches the calling thread to the C locale for the length of one call, and floating-point input
 * through AtofC, which passes the same locale to strtod_l. Whole numbers are parsed by hand and
 * need no locale.
 */
#include "TextUtil.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

std::string g_strProductVersion;

namespace {

// One C locale for the whole process; uselocale() switches only the calling thread.
locale_t CLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

class ThreadCLocale {
public:
  // uselocale returns the thread's previous locale, which the destructor puts back. If the C
  // locale could not be created, old_ is null and nothing is switched either way.
  ThreadCLocale() : old_(CLocale() ? uselocale(CLocale()) : static_cast<locale_t>(nullptr)) {}
  ~ThreadCLocale() {
    if (old_) uselocale(old_);
  }
  ThreadCLocale(const ThreadCLocale&) = delete;
  ThreadCLocale& operator=(const ThreadCLocale&) = delete;

private:
  locale_t old_;
};

std::string VFormatC(const char* format, va_list args) {
  ThreadCLocale c;
  char small[256];
  // The first pass uses up its va_list, and a text of 256 or more characters needs the arguments
  // again.
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<size_t>(n));
  return out;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::string FormatC(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = VFormatC(format, args);
  va_end(args);
  return out;
}

double AtofC(std::string_view text) {
  std::string copy(text);  // strtod needs a terminated text
  return strtod_l(copy.c_str(), nullptr, CLocale());
}

int AtoiC(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    // Held at INT_MAX + 1, so long rows of digits cannot overflow v and -2147483648 is still
    // reached; without a minus the result is cut to INT_MAX below.
    if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  return static_cast<int>(v);
}

void SplitToArray(std::string_view text, std::vector<std::string>& list,
                  std::string_view separators) {
  constexpr size_t kMaxPiece = 8192;
  size_t p = 0;
  for (;;) {
    // "a;;b;" split at ';' gives "a", "" and "b"; an empty text gives one empty piece.
    size_t end = text.find_first_of(separators, p);
    size_t n = (end == std::string_view::npos ? text.size() : end) - p;
    if (n < kMaxPiece) list.emplace_back(text.substr(p, n));
    if (end == std::string_view::npos || end + 1 >= text.size()) break;
    p = end + 1;
  }
}

std::string FillText(std::string_view text, const std::vector<std::string>& args,
                     std::string_view marks) {
  std::string out;
  out.reserve(text.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size()) {
      const char c = text[i + 1];
      if (c == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (marks.find(c) != std::string_view::npos) {
        // Inserted text is not scanned again, so a '%' inside an argument stays as it is.
        if (next < args.size()) out += args[next];
        ++next;
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string GetFolderPart(std::string_view path) {
  size_t pos = path.find_last_of("\\/");
  if (pos == std::string_view::npos) return std::string(path);
  return std::string(path.substr(0, pos));
}

// "1.234,5" becomes "1234.5", but "1,234" becomes "1.234": a single mark is taken as the decimal
// point, not as a thousands separator.
void NormalizeDecimal(std::string& text) {
  size_t pos = text.find_last_of(".,");
  if (pos == std::string::npos || pos == 0) return;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < pos; ++i)
    if (text[i] != '.' && text[i] != ',') out += text[i];
  out += '.';
  out.append(text, pos + 1, std::string::npos);
  text.swap(out);
}

double ParseNumberWithPrefix(std::string_view text) {
  std::string number(text);
  NormalizeDecimal(number);
  // A lone leading comma (",5") is the decimal point as well.
  for (char& c : number)
    if (c == ',') c = '.';
  // AtofC stops at the prefix letter: "2,5k" has become "2.5k", reads as 2.5 and is then scaled to
  // 2500.
  double v = AtofC(number);
  if (!text.empty()) {
    switch (text.back()) {
      case 'M': v *= 1e6; break;
      case 'k': v *= 1e3; break;
      case 'm': v *= 1e-3; break;
      case 'u': v *= 1e-6; break;
      default: break;
    }
  }
  return v;
}

std::string FormatNumberUnit(double value) {
  double a = std::fabs(value);
  const char* prefix = "";
  double factor = 1.0;
  // The limits lie off the round powers, so 1000 stays "1000 " while 1200 becomes "1.2 k".
  if (a > 1.1e6) {
    prefix = "M";
    factor = 1e-6;
  } else if (a > 1100.0) {
    prefix = "k";
    factor = 1e-3;
  } else if (a < 0.0009) {
    prefix = "u";
    factor = 1e6;
  } else if (a < 0.9) {
    prefix = "m";
    factor = 1e3;
  }
  return FormatC("%g %s", value * factor, prefix);
}

bool AnalyzeNumberText(std::string_view text, int* width, int* decimals, int* exponent) {
  *exponent = 0;
  if (text.empty()) {
    *width = 0;
    *decimals = -1;
    return true;
  }
  // "-12.50e3" gives width 6, decimals 2 and exponent 3.
  int w = 0;
  int d = 0;
  bool afterPoint = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n' || c == '\r') continue;
    if (c == 'e' || c == 'E') {
      *exponent = AtoiC(text.substr(i + 1));
      break;
    }
    if (c >= '0' && c <= '9') {
      ++w;
      if (afterPoint) ++d;
    } else if (c == '+' || c == '-') {
      ++w;
    } else if (c == '.') {
      ++w;
      afterPoint = true;
    } else {
      return false;
    }
  }
  *width = w;
  *decimals = d;
  return true;
}

void ComputeLabelDigits(double a, double b, int width, int* decimals, int* exponent) {
  double v = a > b ? std::fabs(a) : std::fabs(b);
  // log10(0) is minus infinity, so 0 is treated like 1.
  double e = v == 0.0 ? 0.0 : std::log10(v);
  int t = static_cast<int>(std::trunc(e * 0.3333333333333333));
  // trunc rounds towards zero; one less keeps the scaled value at 1 or more: 0.002 has e = -2.7, t
  // = -1 and f = -3, so it is shown as 2 with exponent -3.
  if (e < 0) t -= 1;
  int f = 3 * t;
  if (e < -1 || e > 4) {
    // For 50000 and width 8, e is 4.7 and f is 3: need = 1 + 3 = 4 leaves 4 decimals.
    int need = static_cast<int>(std::trunc(e - f)) + 3;
    *decimals = width - (need > 2 ? need : 2);
    *exponent = f;
  } else {
    *decimals = width - static_cast<int>(std::trunc(e)) - 2;
    *exponent = -1;
  }
}

void FormatValueText(std::string& out, const char* format, float value) {
  size_t len = std::strlen(format);
  if (std::strchr(format, 'e') == nullptr) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    out = FormatC(format, static_cast<double>(value));
#pragma GCC diagnostic pop
    // Without a point the zeros belong to the number: "100" must not shrink to "1".
    if (out.find('.') != std::string::npos) {
      while (!out.empty() && out.back() == '0') out.pop_back();
      if (!out.empty() && out.back() == '.') out.pop_back();
    }
  } else {
    // "%8.2fe  3" ends in "  3", so 50000 is divided by 1000 and comes out as "50.00e  3".
    int exp = AtoiC(std::string_view(format + (len >= 3 ? len - 3 : 0)));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    out = FormatC(format, static_cast<double>(value) / std::pow(10.0, exp));
#pragma GCC diagnostic pop
  }
  size_t first = out.find_first_not_of(' ');
  out.erase(0, first == std::string::npos ? out.size() : first);
}

int ConvertCANStartBit(int startBit, int length) {
  // c counts from the top bit of byte 0 to the signal's top bit; the next line flips the bit
  // number within its byte. Start bit 0 with length 4 gives c = 4 and result 3; start bit 8 with
  // length 16 gives c = 0 and result 7. This holds while c is not negative.
  int c = (startBit / 8) * 8 + 8 - startBit % 8 - length;
  return (c / 8) * 8 - c % 8 + 7;
}

bool ReadWholeNumber(std::string_view text, long long& out, bool hex) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  const std::size_t end = text.find_last_not_of(' ') + 1;
  int base = 10;
  bool negative = false;
  if (text[i] == '-' || text[i] == '+') {
    negative = text[i] == '-';
    ++i;
  }
  // A bare "0x" stays decimal and fails at the 'x'. The sign comes before the prefix: "-0x1F"
  // gives -31.
  if (hex && end - i > 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= end) return false;
  long long v = 0;
  for (; i < end; ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return false;
    v = v * base + digit;
    // Tested after each digit, so v cannot overflow however long the text is; out is written only
    // for a valid number.
    if (v > 0xFFFFFFFFLL) return false;
  }
  out = negative ? -v : v;
  return true;
}

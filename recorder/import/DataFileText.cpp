// Text and byte routines of the data-file reader: number parsers, umlauts, splitting, byte
// swaps, and the key and field routines the header parsers share.
#include "DataFileText.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "DataFile.h"

namespace {

locale_t CLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// At most ten blanks, as the header parsers of the foreign formats allow.
const char* SkipTenBlanks(const char* p) {
  for (int i = 0; i < 10 && *p == ' '; ++i) ++p;
  return p;
}

const char* SkipAllBlanks(const char* p) {
  while (*p == ' ') ++p;
  return p;
}

bool IsSpaceChar(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Length of the decimal number at p ([sign] digits [. digits] [e [sign] digits]), 0 when
// there is none. The exponent counts only when it has a digit.
std::size_t DecimalLength(const char* p) {
  std::size_t i = 0;
  if (p[i] == '+' || p[i] == '-') ++i;
  std::size_t digits = 0;
  while (p[i] >= '0' && p[i] <= '9') ++i, ++digits;
  if (p[i] == '.') {
    ++i;
    while (p[i] >= '0' && p[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (p[i] == 'e' || p[i] == 'E') {
    std::size_t j = i + 1;
    if (p[j] == '+' || p[j] == '-') ++j;
    if (p[j] >= '0' && p[j] <= '9') {
      while (p[j] >= '0' && p[j] <= '9') ++j;
      i = j;
    }
  }
  return i;
}

// ü ä Ä ö Ö Ü ß of the DOS code page to Windows-1252.
char OemToAnsi(char ch) {
  switch (static_cast<unsigned char>(ch)) {
    case 0x81: return static_cast<char>(0xFC);
    case 0x84: return static_cast<char>(0xE4);
    case 0x8E: return static_cast<char>(0xC4);
    case 0x94: return static_cast<char>(0xF6);
    case 0x99: return static_cast<char>(0xD6);
    case 0x9A: return static_cast<char>(0xDC);
    case 0xE1: return static_cast<char>(0xDF);
    default: return ch;
  }
}

}  // namespace

void ConvertOemUmlauts(char* text) {
  if (text == nullptr) return;
  for (char* p = text; *p; ++p) *p = OemToAnsi(*p);
}

void ConvertOemUmlauts(std::string& text) {
  for (char& ch : text) ch = OemToAnsi(ch);
}

long ParseLongSkipBlanks(const char* text, const char** end, int base) {
  if (end) *end = text;
  if (text == nullptr) return 0;
  const char* p = SkipTenBlanks(text);
  // strtol would skip further white space itself; more than ten blanks is no number.
  if (IsSpaceChar(*p)) return 0;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) base = 16;
  if (base < 2 || base > 36) base = 10;
  char* stop = nullptr;
  errno = 0;
  long v = std::strtol(p, &stop, base);
  if (stop == p) return 0;
  if (end) *end = SkipAllBlanks(stop);
  return v;
}

double ParseDoubleSkipBlanks(const char* text, const char** end) {
  if (end) *end = text;
  if (text == nullptr) return 0.0;
  const char* p = SkipTenBlanks(text);
  std::size_t n = DecimalLength(p);
  if (n == 0) return 0.0;
  char small[64];
  std::string large;
  const char* number = small;
  if (n < sizeof small) {
    std::memcpy(small, p, n);
    small[n] = '\0';
  } else {
    large.assign(p, n);
    number = large.c_str();
  }
  double v = strtod_l(number, nullptr, CLocale());
  if (end) *end = SkipAllBlanks(p + n);
  return v;
}

int SplitAtChar(std::vector<std::string>& list, const std::string& text, char separator) {
  int count = 0;
  std::size_t start = 0;
  for (;;) {
    std::size_t cut = text.find(separator, start);
    if (cut == std::string::npos) {
      list.push_back(text.substr(start));
      return count + 1;
    }
    list.push_back(text.substr(start, cut - start));
    ++count;
    start = cut + 1;
  }
}

void SwapBytes32(void* bytes) {
  auto* b = static_cast<std::uint8_t*>(bytes);
  std::uint8_t t = b[0];
  b[0] = b[3];
  b[3] = t;
  t = b[1];
  b[1] = b[2];
  b[2] = t;
}

void SwapBytes16(void* bytes) {
  auto* b = static_cast<std::uint8_t*>(bytes);
  std::uint8_t t = b[0];
  b[0] = b[1];
  b[1] = t;
}

// ---- key and field routines of CDataFile ------------------------------------------------

bool CDataFile::MatchBlankKey(const char* line, const char* key, const char** value) {
  if (line == nullptr || key == nullptr) return false;
  std::size_t i = 0;
  for (; key[i] != ' '; ++i) {
    if (key[i] == '\0' || line[i] != key[i]) return false;
  }
  if (line[i] != ' ') return false;
  ++i;
  // Further blanks of the key are stepped over in the line without comparing them, but
  // never beyond the line's end.
  for (std::size_t k = i; key[k] == ' ' && line[i] != '\0'; ++k) ++i;
  if (value) *value = line + i;
  return true;
}

bool CDataFile::FindKeyValue(const char* buffer, const char* key, const char** value, int n) {
  if (buffer == nullptr || key == nullptr || std::strchr(key, '=') == nullptr) return false;
  std::size_t k = 0;
  for (int i = 0; i < n; ++i) {
    if (buffer[i] == key[k]) {
      if (key[k] == '=') {
        if (value) *value = buffer + i + 1;
        return true;
      }
      ++k;
    } else {
      k = 0;  // the byte that broke the run is not tried as a new start
    }
  }
  return false;
}

const char* CDataFile::SkipBlanks(const char* p) {
  if (p == nullptr) return nullptr;
  return SkipAllBlanks(p);
}

const char* CDataFile::SkipFields(const char* text, int count, char separator) {
  if (text == nullptr) return nullptr;
  const char* p = SkipAllBlanks(text);
  for (int i = 0; i < count; ++i) {
    if (separator == '\0') return nullptr;
    const char* cut = std::strchr(p, separator);
    if (cut == nullptr) return nullptr;
    p = SkipAllBlanks(cut + 1);
  }
  return p;
}

bool CDataFile::MidTrim(std::string& out, const char* source, int first, int count) {
  out.clear();
  if (source == nullptr) return true;
  const std::size_t length = std::strlen(source);
  if (first < 0) {
    count += first;
    first = 0;
  }
  if (count <= 0 || static_cast<std::size_t>(first) >= length) return true;
  std::size_t n =
      std::min(static_cast<std::size_t>(count), length - static_cast<std::size_t>(first));
  std::size_t a = static_cast<std::size_t>(first), b = a + n;
  while (a < b && IsSpaceChar(source[a])) ++a;
  while (b > a && IsSpaceChar(source[b - 1])) --b;
  out.assign(source + a, b - a);
  return true;
}

bool CDataFile::SameNumberText(const char* a, const char* b) {
  auto normal = [](const char* t) {
    std::string s = t ? t : "";
    std::size_t x = 0, y = s.size();
    while (x < y && s[x] == ' ') ++x;
    while (y > x && s[y - 1] == ' ') --y;
    s = s.substr(x, y - x);
    if (s.empty()) return s;
    std::size_t z = 0;
    while (z < s.size() && s[z] == '0') ++z;
    s.erase(0, z);
    if (s.empty()) s = "0";
    return s;
  };
  return normal(a) == normal(b);
}

// ---- header text of binary ".dat" files -------------------------------------------------
// Items are "$key:<channel>:value" for one channel or "$key::value" for the whole file; a
// value runs to the next "$", without the line end just before it.

std::string CDataFile::FindDatHeaderValue(const std::string& text, const std::string& key,
                                          int channel) {
  if (key.empty()) return {};
  const std::size_t n = text.size();
  std::size_t pos = 0;
  while ((pos = text.find(key, pos)) != std::string::npos) {
    std::size_t p = pos + key.size();
    pos = p;
    std::size_t start = std::string::npos;
    if (p < n && IsDigitChar(text[p])) {
      std::size_t q = p;
      long number = 0;
      while (q < n && IsDigitChar(text[q])) {
        if (number < INT_MAX) number = number * 10 + (text[q] - '0');
        ++q;
      }
      if (q < n && text[q] == ':' && number == channel) start = q + 1;
    } else if (p < n && text[p] == ':') {
      start = p + 1;
    }
    if (start == std::string::npos) continue;
    std::size_t stop = text.find('$', start);
    if (stop == std::string::npos) return text.substr(start);
    std::string value = text.substr(start, stop - start);
    if (value.size() >= 2 && value.compare(value.size() - 2, 2, "\r\n") == 0)
      value.resize(value.size() - 2);
    return value;
  }
  return {};
}

void CDataFile::ListDatHeaderKeys(const std::string& text, int channel, std::string& out) {
  if (channel < 0) return;
  const std::size_t n = text.size();
  std::size_t pos = 0;
  while ((pos = text.find('$', pos)) != std::string::npos) {
    std::size_t colon = text.find(':', pos);
    if (colon == std::string::npos) return;
    const std::size_t start = pos;
    pos = start + 1;
    if (colon - start >= 20) continue;
    std::size_t p = colon + 1;
    bool accept = false;
    if (p < n && IsDigitChar(text[p])) {
      long number = 0;
      while (p < n && IsDigitChar(text[p])) {
        if (number < INT_MAX) number = number * 10 + (text[p] - '0');
        ++p;
      }
      accept = number == channel;
    } else {
      accept = p < n && text[p] == ':';
    }
    if (accept) {
      out.append(text, start, colon - start);
      out += '\t';
    }
  }
}

/*
 * Decides which character may follow the number typed so far, and whether a whole text is a
 * finished number. The filter has to let unfinished steps through, so a text that passed it still
 * needs the second check before use.
 */
#include "NumberText.h"

namespace {

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsPrefix(unsigned char c) { return c == 'M' || c == 'k' || c == 'm' || c == 'u'; }
bool IsExp(unsigned char c) { return c == 'e' || c == 'E'; }
bool Contains(std::string_view s, char a, char b) {
  return s.find(a) != std::string_view::npos || s.find(b) != std::string_view::npos;
}

}  // namespace

bool AcceptNumberChar(std::string_view text, unsigned char ch) {
  constexpr unsigned char kBack = 8;
  if (ch == 127) return true;
  bool digitOrBack = IsDigit(ch) || ch == kBack;
  if (text.empty()) return digitOrBack || ch == '-';
  auto last = static_cast<unsigned char>(text.back());
  if (text.size() == 1) {
    if (last == '-') return digitOrBack;
    return digitOrBack || IsExp(ch) || IsPrefix(ch) || ch == '.';
  }
  // The order of these tests matters: 1e may take a minus, but 1e- and 1e5 fall through to the
  // exponent test and take only digits or Backspace.
  if (IsExp(last)) return digitOrBack || ch == '-';
  if (IsPrefix(last)) return ch == kBack;
  if (Contains(text, 'e', 'E')) return digitOrBack;
  if (text.find('.') != std::string_view::npos) return digitOrBack || IsExp(ch) || IsPrefix(ch);
  return digitOrBack || IsExp(ch) || IsPrefix(ch) || ch == '.';
}

bool IsNumberWithPrefix(std::string_view t) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!t.empty() && blank(t.front())) t.remove_prefix(1);
  while (!t.empty() && blank(t.back())) t.remove_suffix(1);
  // The prefix comes off first, so that the scan below can insist on reaching the end: "5 k"
  // becomes "5", and a lone "k" becomes empty and fails for lack of digits.
  if (!t.empty() && IsPrefix(static_cast<unsigned char>(t.back()))) {
    t.remove_suffix(1);
    while (!t.empty() && blank(t.back())) t.remove_suffix(1);
  }
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  // Points left of the last one group thousands, as the parser reads them.
  int digits = 0;
  // "1.234,5" passes with five digits.
  for (; i < t.size(); ++i) {
    auto c = static_cast<unsigned char>(t[i]);
    if (IsDigit(c))
      ++digits;
    else if (c != '.' && c != ',')
      break;
  }
  if (digits == 0) return false;
  if (i < t.size() && IsExp(static_cast<unsigned char>(t[i]))) {
    ++i;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    int expDigits = 0;
    while (i < t.size() && IsDigit(static_cast<unsigned char>(t[i]))) {
      ++i;
      ++expDigits;
    }
    if (expDigits == 0) return false;
  }
  // Leftover characters, such as the x in 12x, make the text invalid.
  return i == t.size();
}

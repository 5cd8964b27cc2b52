#include "NumEdit.h"

#include <string>

bool CNumEdit::Accepts(std::string_view text, unsigned char ch) {
  const bool digit = ch >= '0' && ch <= '9';
  // Backspace, and the Delete key, which the platform reports as the character 127 (it
  // removes text and adds none).
  if (digit || ch == 8 || ch == 127) return true;
  // Every other control character (copy and paste keys included) is dropped.
  if (ch < 0x20) return false;
  const bool exponent = ch == 'e' || ch == 'E';
  if (text.empty()) return ch == '-';
  if (text == "-") return false;
  if (text.size() == 1) return exponent || ch == '.';
  const char last = text.back();
  if (last == 'e' || last == 'E') return ch == '-';
  if (text.find_first_of("eE") != std::string_view::npos) return false;
  if (text.find('.') != std::string_view::npos) return exponent;
  return exponent || ch == '.';
}

void CNumEdit::OnChar(unsigned ch, unsigned repeat, unsigned flags) {
  int start = 0, end = 0;
  GetSel(start, end);
  const std::string text = start != end ? std::string() : GetWindowText();
  if (ch <= 0xFF && Accepts(text, static_cast<unsigned char>(ch)))
    fw::Edit::OnChar(ch, repeat, flags);
}

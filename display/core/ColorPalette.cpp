/*
 * Keeps the sixteen-entry colour table and turns it into profile text and back. Indexed access is
 * guarded here, so a bad index does not reach the array. FormatProfileText and ReadProfileText
 * mirror each other: colours within 24 bits come back unchanged.
 */
#include "ColorPalette.h"

#include <cstdio>

CColorPalette::CColorPalette()
    : m_colors{
          fw::RGB(0, 0, 0),   fw::RGB(255, 0, 0),   fw::RGB(0, 255, 0),   fw::RGB(255, 255, 0),
          fw::RGB(0, 0, 255), fw::RGB(255, 0, 255), fw::RGB(0, 255, 255), fw::RGB(255, 255, 255),
          fw::RGB(0, 0, 0),   fw::RGB(127, 0, 0),   fw::RGB(0, 127, 0),   fw::RGB(127, 127, 0),
          fw::RGB(0, 0, 127), fw::RGB(127, 0, 127), fw::RGB(0, 127, 127), fw::RGB(127, 127, 127)} {}

fw::ColorRef CColorPalette::GetColor(int index) const {
  if (index < 0) return m_colors[0];
  if (index >= kCount) return static_cast<fw::ColorRef>(index);
  return m_colors[static_cast<std::size_t>(index)];
}

void CColorPalette::SetColor(int index, fw::ColorRef color) {
  if (index >= 0 && index < kCount) m_colors[static_cast<std::size_t>(index)] = color;
}

std::string CColorPalette::FormatProfileText() const {
  std::string text;
  char item[16];
  for (fw::ColorRef c : m_colors) {
    std::snprintf(item, sizeof item, "%d,", static_cast<int>(c));
    text += item;
  }
  return text;
}

int CColorPalette::ReadProfileText(std::string_view text) {
  std::size_t pos = 0;
  int n = 0;
  while (n < kCount && pos < text.size()) {
    long long value = 0;
    std::size_t digits = 0;
    // The limit of 12 digits keeps value far from overflow; a run that reaches it is refused
    // below, even one of leading zeros.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 12) {
      value = value * 10 + (text[pos] - '0');
      ++pos;
      ++digits;
    }
    // A colour is 24 bits; anything else (a damaged profile) stops the reading.
    if (digits == 0 || digits >= 12 || value > 0xFFFFFF) break;
    m_colors[static_cast<std::size_t>(n++)] = static_cast<fw::ColorRef>(value);
    // Skips one character of whatever kind: "255,65280" yields 255, then 65280, and pos ends past
    // the text, which ends the loop with n = 2.
    ++pos;  // the separator
  }
  return n;
}

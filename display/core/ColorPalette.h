// The sixteen colours every data window and diagram draws with: entries 0 to 11 are the
// signal colours (a channel takes entry index mod 16 by its position), 12 the diagram
// label, 13 the window background, 14 the diagram background, 15 the grid. Copied by
// value; diagrams hold a pointer to their view's palette.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "Color.h"

class CColorPalette {
public:
  static constexpr int kCount = 16;
  static constexpr int kLabel = 12;
  static constexpr int kWindowBack = 13;
  static constexpr int kDiagBack = 14;
  static constexpr int kGrid = 15;

  CColorPalette();
  virtual ~CColorPalette() = default;
  CColorPalette(const CColorPalette&) = default;
  CColorPalette& operator=(const CColorPalette&) = default;

  // Entry 0 for a negative index; an index above 15 is itself taken as a colour value.
  fw::ColorRef GetColor(int index) const;
  void SetColor(int index, fw::ColorRef color);  // indices outside 0..15 are ignored

  fw::ColorRef GetWindowBackColor() const {
    return m_colors[static_cast<std::size_t>(m_nWindowBack)];
  }
  fw::ColorRef GetDiagBackColor() const { return m_colors[kDiagBack]; }
  fw::ColorRef GetGridColor() const { return m_colors[kGrid]; }
  fw::ColorRef GetLabelColor() const { return m_colors[kLabel]; }
  void SetWindowBackColor(fw::ColorRef c) { m_colors[static_cast<std::size_t>(m_nWindowBack)] = c; }
  void SetDiagBackColor(fw::ColorRef c) { m_colors[kDiagBack] = c; }
  void SetGridColor(fw::ColorRef c) { m_colors[kGrid] = c; }
  void SetLabelColor(fw::ColorRef c) { m_colors[kLabel] = c; }

  // The sixteen entries as a block (the colour dialogs copy them so).
  const std::array<fw::ColorRef, kCount>& GetColors() const { return m_colors; }
  void SetColors(const std::array<fw::ColorRef, kCount>& colors) { m_colors = colors; }

  // The profile form of the main frame's default palettes: sixteen "%d," items.
  std::string FormatProfileText() const;
  // Reads decimal COLORREF values, each followed by one separator character, into the
  // entries from 0 on; entries the text does not reach keep their value. A value that
  // is no number, or lies outside 0..0xFFFFFF, ends the reading there (the entries
  // from it on keep their value). Returns the number of entries read.
  int ReadProfileText(std::string_view text);

  bool operator==(const CColorPalette& o) const { return m_colors == o.m_colors; }

private:
  std::array<fw::ColorRef, kCount> m_colors;
  int m_nWindowBack = kWindowBack;
};

// CDib: one device-independent bitmap (the contents of a ".bmp" file) in memory, drawn
// stretched into a rectangle with smooth scaling. The display draws ".bmp" backgrounds
// and picture objects through it (other pictures go through the JPEG decoder).
//
// Reading checks every field of the headers against the file before anything is kept: a
// damaged file is refused whole with the reason ("Invalid bitmap file", "read error 1")
// and leaves the bitmap empty, so Draw refuses it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Dc.h"

class CDib {
public:
  CDib() = default;

  // Replaces the contents by the bitmap of an open file (read from its start). False, with
  // GetError() set and the bitmap empty, for a file that is no usable bitmap.
  bool Read(std::FILE* file);
  // The same for a file by its (stored or native) path; false also when it cannot be
  // opened (GetError() is then "read error 1").
  bool ReadFile(const std::string& path);
  // Draws the whole bitmap stretched into the rectangle; false when empty.
  bool Draw(fw::Dc* dc, int x, int y, int width, int height) const;
  // Frees everything; the bitmap is empty afterwards.
  void Clear();

  bool IsEmpty() const { return m_Bits.empty(); }
  int GetWidth() const { return m_Header.biWidth; }
  int GetHeight() const { return m_Header.biHeight; }
  int GetBitCount() const { return m_Header.biBitCount; }
  std::size_t GetImageSize() const { return m_Bits.size(); }
  int GetColorCount() const { return static_cast<int>(m_Colors.size()); }
  const fw::RgbQuad* GetColors() const { return m_Colors.empty() ? nullptr : m_Colors.data(); }
  const std::string& GetError() const { return m_strError; }

  static constexpr const char* kInvalid = "Invalid bitmap file";
  static constexpr const char* kReadError = "read error 1";

private:
  bool Fail(const char* text);

  fw::BitmapInfoHeader m_Header;
  std::vector<fw::RgbQuad> m_Colors;
  std::vector<std::uint8_t> m_Bits;
  std::string m_strError;
};

// Whether a picture's name is read as a bitmap: ".bmp" after its first character, in any
// case ("Plan.BMP" too); every other name is a JPEG picture.
bool IsBmpName(const std::string& name);

// CFontInfo: a font that writes and reads its whole logical font as a "Font:" block of
// the layout document (one "Key:value" line per field, closed by "End:").
#pragma once

#include <string_view>

#include "Gdi.h"
#include "TextArchive.h"

class CFontInfo : public fw::Font {
public:
  CFontInfo() = default;
  explicit CFontInfo(const fw::LogFont& lf) { CreateFontIndirect(lf); }

  // Storing writes "Font:", the fields and "End:". Loading (the "Font:" line was read by
  // the caller) starts from an all-zero logical font and reads lines up to "End:" or the
  // end of the stream. Values outside what a logical font can hold are clamped, so that a
  // damaged layout never makes an unusable font. Always true.
  bool StoreLoad(TextArchive& ar, bool store);
  // True for the line that opens a "Font:" block.
  static bool IsFontBlock(std::string_view line);
};

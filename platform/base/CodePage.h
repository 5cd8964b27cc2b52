// The system's 8-bit code page (Windows-1252) and UTF-8. Every one of the 256 bytes
// survives the round trip: the five bytes the code page leaves undefined map to the C1
// control characters of the same value.
#pragma once

#include <string>
#include <string_view>

namespace fw {

std::string Cp1252ToUtf8(std::string_view text);
// Characters the code page cannot hold become replacement.
std::string Utf8ToCp1252(std::string_view text, char replacement = '?');
// The Unicode code point of one byte of the code page.
char32_t Cp1252CodePoint(unsigned char byte);

}  // namespace fw

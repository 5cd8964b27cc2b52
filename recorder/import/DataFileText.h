// Text and byte routines of the data-file reader that are not members of CDataFile: the
// number parsers of the header readers, the DOS umlaut conversion of channel texts, the
// in-place splitter and the byte swaps of big-endian values.
//
// Texts are 8-bit Windows-1252. Numbers are read in the C locale whatever locale the
// process runs in.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Replaces, in place, the DOS code-page umlauts 0x81 0x84 0x8E 0x94 0x99 0x9A 0xE1 by their
// Windows-1252 forms 0xFC 0xE4 0xC4 0xF6 0xD6 0xDC 0xDF. None of the results is itself
// converted, so a text may pass more than once.
void ConvertOemUmlauts(std::string& text);
void ConvertOemUmlauts(char* text);

// Skips at most ten leading blanks, reads the integer that begins there (in base, or in
// base 16 when the text continues with "0x") and sets *end behind the number and the
// blanks after it. No number: 0, and *end is text. Values beyond the range of long are
// clamped.
long ParseLongSkipBlanks(const char* text, const char** end, int base);
// The same for a decimal number: optional sign, digits, point, digits, exponent. Nothing
// else is taken for a number (no "inf", "nan" or hexadecimal floats).
double ParseDoubleSkipBlanks(const char* text, const char** end);

// Cuts text at every separator; appends each piece, empty ones included, to list (a text
// with k separators gives k + 1 pieces). The number of pieces appended.
int SplitAtChar(std::vector<std::string>& list, const std::string& text, char separator);

// Reverse the byte order of a 32-bit or 16-bit value in place.
void SwapBytes32(void* bytes);
void SwapBytes16(void* bytes);

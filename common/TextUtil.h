// Text and number utilities shared by the recorder and the display.
//
// Texts are 8-bit Windows-1252. Every number is formatted and parsed in the C locale,
// whatever locale the process runs in (Qt sets the user's): "%g" always writes '.'.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// ---- C-locale formatting and parsing -------------------------------------------------

// printf into a string, in the C locale.
std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));
// atof in the C locale: leading blanks skipped, the longest number prefix read, 0 when none.
double AtofC(std::string_view text);
// atoi: leading blanks, optional sign, decimal digits; 0 when none; clamped to the int range.
int AtoiC(std::string_view text);

// ---- Lists and paths -------------------------------------------------------------------

// Appends every piece between separators (any character of separators) to list.
// Consecutive separators give empty pieces; a separator at the very end gives no empty
// last piece. Pieces of 8,192 characters or more are skipped.
void SplitToArray(std::string_view text, std::vector<std::string>& list,
                  std::string_view separators);

// The part left of the last folder separator ('\' of stored paths or '/' of native ones),
// without it; the whole text when there is none.
std::string GetFolderPart(std::string_view path);

// Puts the arguments in place of the text's marks in turn: "%" followed by one of the
// letters of marks ("sdg": "%s", "%d" and "%g"; "s": only "%s", any other "%" stays as it
// is); "%%" is '%'. A mark without an argument is dropped. For texts from string tables
// and files, which are never used as printf formats.
std::string FillText(std::string_view text, const std::vector<std::string>& args,
                     std::string_view marks = "sdg");

inline void ToggleFlag(bool& flag) { flag = !flag; }

// ---- Numbers typed by users --------------------------------------------------------------

// The last '.' or ',' is the decimal point: when it is found at a position above 0, every
// '.' and ',' left of it is removed and it becomes '.'; otherwise the text is unchanged.
void NormalizeDecimal(std::string& text);

// A whole number that fills the text (blanks around allowed, an optional sign),
// hexadecimal after "0x" when hex; false for anything else or a magnitude above 2^32 - 1.
bool ReadWholeNumber(std::string_view text, long long& out, bool hex = false);

// A number with '.' or ',' as decimal point and an optional last letter
// M (1e6), k (1e3), m (1e-3) or u (1e-6). Reads back every text of FormatNumberUnit.
double ParseNumberWithPrefix(std::string_view text);

// "%g %s": the value scaled by a prefix and the prefix letter ("1.5 k", "250 m", "7 ");
// 0 gives "0 u".
std::string FormatNumberUnit(double value);

// Scans a number text: width counts signs, digits and points (line ends skipped),
// decimals the digits after the first '.', exponent the integer after 'e'/'E' (which ends
// the scan; 0 without one). Any other character gives false and leaves width and
// decimals unset. An empty text gives width 0 and decimals -1.
bool AnalyzeNumberText(std::string_view text, int* width, int* decimals, int* exponent);
inline bool AnalyseNumberText(std::string_view text, int* width, int* decimals, int* exponent) {
  return AnalyzeNumberText(text, width, decimals, exponent);
}

// Decimals and engineering exponent (-1: none) for scale labels between a and b in a
// field of the given width.
void ComputeLabelDigits(double a, double b, int width, int* decimals, int* exponent);

// Formats a scale value. A format without 'e' is printed as it is and loses trailing
// zeros after a point (and then the point); a format with 'e' (built as "%%%d.%dfe%3d")
// prints value / 10^exponent, the exponent being the format's last three characters.
// Leading blanks are removed.
void FormatValueText(std::string& out, const char* format, float value);

// Start bit of a Motorola signal as the ".dbc" export writes it.
int ConvertCANStartBit(int startBit, int length);

// There is no Windows 6 here; callers take their other branch.
inline bool IsWindowsVersion6() { return false; }

// The product version of the running program; empty until the application fills it.
extern std::string g_strProductVersion;

// The one place where the system's 8-bit Windows-1252 texts meet Qt's Unicode strings.
// Every one of the 256 bytes survives the round trip (the five bytes the code page leaves
// undefined stand for the C1 controls of the same value); Unicode characters the code
// page lacks become '?'.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace fw {

QString ToQt(std::string_view cp1252);
std::string FromQt(const QString& text);

// Windows-1252 letter case, for comparisons that ignore it ("ä" equals "Ä").
char Cp1252Lower(char c);
bool EqualNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// The system's line breaks ("\r\n", lone "\r" or "\n") as Qt's "\n", and back as "\r\n".
QString ToQtLines(std::string_view cp1252);
std::string FromQtLines(const QString& text);

}  // namespace fw

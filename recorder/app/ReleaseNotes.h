// The release notes of the recorder and what its version-tracking command shows of them.
//
// The notes are the program's "vertxt" resources 104 (German) and 105 (English): lines
// ending in "\r\n", version headers beginning with '-' and carrying their version number
// ("-1.00 First Linux release"). The version-tracking command shows all of them, or after
// an update only what changed since the version of the last run (CDlgVersionTracking).
#pragma once

#include <string>
#include <string_view>

// The notes of the language, in the system's code page.
std::string LoadTolvarReleaseNotes(bool english);

// What the version-tracking command shows. The notes are split at every "\r", each piece
// cleaned of "\n" and ended with "\r\n".
//  - stored equals product: all lines, no caption;
//  - otherwise, stored read as a number above 0: the lines from the top down to the first
//    version header ('-' first, a digit somewhere; its number starts at the first digit)
//    whose number is not greater than stored; caption "Änderung seit Version <stored>";
//  - otherwise (first start, "0.00"): nothing.
// False when nothing is to be shown.
bool SelectReleaseNotes(std::string_view notes, const std::string& stored,
                        const std::string& product, std::string* text, std::string* caption);

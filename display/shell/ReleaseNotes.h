// The release notes of the display and what the version-tracking command shows of them.
#pragma once

#include <string>
#include <string_view>

// The notes of the language, as the program carries them (lines ending in "\r\n",
// the system's code page).
std::string LoadSkorvaReleaseNotes(bool english);

// What the version-tracking command shows. Lines are split at every "\r" (a line of
// 8,192 characters or more is left out), each cleaned of "\n" and ended with "\r\n".
//  - stored equals product: all notes, no caption;
//  - stored, read as a number, greater than 0: the notes from the top down to the first
//    version header ('-' first, a digit somewhere; its number starts at the first digit)
//    whose number is not greater than stored; caption "Änderung seit Version <stored>";
//  - otherwise (first start, "0.00", not a number): nothing.
// False when nothing is to be shown (also when the selected text is empty).
bool SelectReleaseNotes(std::string_view notes, const std::string& stored,
                        const std::string& product, std::string* text, std::string* caption);

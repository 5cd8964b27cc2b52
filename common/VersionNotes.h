// What the version-tracking command of both programs shows of their release notes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Lines are split at every "\r", each cleaned of "\n" and ended with "\r\n" (with maxLine
// above 0, a line of maxLine characters or more is left out).
//  - stored equals product: all lines (*sinceStored false);
//  - otherwise, stored read as a number above 0: the lines from the top down to the first
//    version header ('-' first, a digit somewhere; its number starts at the first digit)
//    whose number is not greater than stored (*sinceStored true);
//  - otherwise (first start, "0.00", not a number): nothing.
// False when nothing is to be shown (also when the selected text is empty).
bool SelectNotesSince(std::string_view notes, const std::string& stored, const std::string& product,
                      std::size_t maxLine, std::string* text, bool* sinceStored);

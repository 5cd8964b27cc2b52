// Numbers typed by users: the key filter of the number fields (exponent and unit prefix
// letter) and the check of a finished number text.
#pragma once

#include <string_view>

// Whether ch may be typed into a number field that holds text (pass an empty text while
// a selection is not empty: typing replaces it). Judged by the whole text and its last
// character, not by the caret. Backspace (8) counts as a character; Delete (127) always
// passes, since it edits and adds nothing.
bool AcceptNumberChar(std::string_view text, unsigned char ch);

// Whether text is one finished number as ParseNumberWithPrefix reads it: an optional sign,
// digits with points ('.' or ','; the last one is the decimal point), an optional exponent
// and an optional last prefix letter M, k, m or u (a blank may stand before it). Blanks
// around are allowed. Half-typed texts such as "-", "1e" or "1e-" are no numbers.
bool IsNumberWithPrefix(std::string_view text);

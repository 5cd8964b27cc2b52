// CNumEdit: an edit field that takes only the characters of a decimal number: a sign,
// digits, one decimal point and one exponent with its own sign. Each typed character is
// judged against the text as it stands (a selection counts as an empty text); text set
// by the program is not filtered.
#pragma once

#include <string_view>

#include "Edit.h"

class CNumEdit : public fw::Edit {
public:
  // Whether ch may be typed into a field holding text (backspace is 8).
  static bool Accepts(std::string_view text, unsigned char ch);

protected:
  void OnChar(unsigned ch, unsigned repeat, unsigned flags) override;
};

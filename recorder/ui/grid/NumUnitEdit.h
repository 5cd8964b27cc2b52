// The number field of the recorder's dialogs: numbers with an exponent and a unit prefix
// letter (the key filter of the table's number cells), Enter reported to the parent.
// Nothing is checked while typing; DDV_NumberWithPrefix checks the finished text when
// the dialog is confirmed.
#pragma once

#include <string>

#include "Edit.h"

namespace fw {
class DataExchange;
}

// Sent to the parent when Enter is pressed in the field, before the dialog handles Enter.
constexpr std::uint32_t WM_NUMEDIT_RETURN = fw::WM_USER + 17;

class CNumUnitEdit : public fw::Edit {
public:
  // Whether the field holds one finished number (an empty field is none).
  bool HoldsNumber() const;

protected:
  bool PreTranslateMessage(fw::Msg& msg) override;
  void OnChar(unsigned ch, unsigned repeat, unsigned flags) override;
};

// After the DDX_Text of a number field: when saving, a text that is not empty and no
// finished number (ParseNumberWithPrefix reads it) shows the standard message and keeps
// the dialog open with the focus back in the field. allowEmpty: an empty field passes.
void DDV_NumberWithPrefix(fw::DataExchange* dx, const std::string& text, bool allowEmpty = true);

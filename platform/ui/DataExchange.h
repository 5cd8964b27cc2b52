// Dialog data exchange: members to controls and back (DoDataExchange), with the range
// checks that show the standard message in the running language and put the focus back
// into the field. Numbers are written and read in the C locale.
#pragma once

#include <string>

#include "Wnd.h"

namespace fw {

class Dialog;

class DataExchange {
public:
  DataExchange(Dialog* dialog, bool saveAndValidate);

  const bool m_bSaveAndValidate;
  Dialog* const m_pDlgWnd;

  // The control id (nullptr, with a log line, when the dialog has none).
  Wnd* PrepareCtrl(int id);
  Wnd* PrepareEditCtrl(int id);
  // After the message of a bad value: the focus goes back to the last prepared control
  // (an edit gets its text selected) and the exchange stops.
  void Fail();
  bool Failed() const { return failed_; }
  Wnd* LastControl() const { return last_; }

private:
  Wnd* last_ = nullptr;
  bool lastIsEdit_ = false;
  bool failed_ = false;
};

// Texts, numbers of the system (edit fields and editable combo boxes).
void DDX_Text(DataExchange* dx, int id, std::string& value);
void DDX_Text(DataExchange* dx, int id, int& value);
void DDX_Text(DataExchange* dx, int id, unsigned& value);
void DDX_Text(DataExchange* dx, int id, double& value);
void DDX_Text(DataExchange* dx, int id, float& value);
// Check boxes: BST_UNCHECKED, BST_CHECKED, BST_INDETERMINATE (or a flag).
void DDX_Check(DataExchange* dx, int id, int& value);
void DDX_Check(DataExchange* dx, int id, bool& value);
// A radio group addressed by its first button: the index of the checked button in tab
// order, -1 for none.
void DDX_Radio(DataExchange* dx, int id, int& value);
// Combo boxes: by text (the entry of exactly that text, else the first found by prefix,
// else the edit text), by exact text, or by index; reading gives the edit text, or the
// selected entry's text (or "" without one).
void DDX_CBString(DataExchange* dx, int id, std::string& value);
void DDX_CBStringExact(DataExchange* dx, int id, std::string& value);
void DDX_CBIndex(DataExchange* dx, int id, int& index);
// List boxes.
void DDX_LBString(DataExchange* dx, int id, std::string& value);
void DDX_LBIndex(DataExchange* dx, int id, int& index);
// Track bars.
void DDX_Slider(DataExchange* dx, int id, int& pos);
// Makes control the window of id (once; later exchanges leave it).
void DDX_Control(DataExchange* dx, int id, Wnd& control);

// Range checks, after the DDX_Text of the field they check.
void DDV_MinMaxInt(DataExchange* dx, int value, int min, int max);
void DDV_MinMaxUInt(DataExchange* dx, unsigned value, unsigned min, unsigned max);
void DDV_MinMaxDouble(DataExchange* dx, double value, double min, double max);
void DDV_MinMaxFloat(DataExchange* dx, float value, float min, float max);
void DDV_MaxChars(DataExchange* dx, const std::string& value, int maxChars);

// Number texts in the C locale, whatever the process locale is: leading and trailing
// blanks allowed, nothing else around the number.
bool ParseInt(const std::string& text, long long& value);
bool ParseUnsigned(const std::string& text, long long& value);
bool ParseDouble(const std::string& text, double& value);
// Shortest text that reads back as the same value ("0.05", "120", "1e+10").
std::string FormatDouble(double value, int significant = 15);

}  // namespace fw

/*
 * Moves values between a dialog's members and its controls, in the direction given by
 * m_bSaveAndValidate, and checks them on the way back. Each DDX_ function prepares its control,
 * which the exchange remembers, so that a DDV_ check called right after it reports on that same
 * field. A bad value ends in Complain, which shows the message and calls Fail. From then on the
 * other DDX_ and DDV_ functions do nothing, so later members stay untouched and no second message
 * appears. DDX_Control, which binds a window instead of moving a value, does not look at the
 * failure.
 */
#include "DataExchange.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>

#include "Button.h"
#include "ComboBox.h"
#include "Dialog.h"
#include "Edit.h"
#include "ListBox.h"
#include "Log.h"
#include "MessageBox.h"
#include "Resources.h"
#include "SliderCtrl.h"

namespace fw {

namespace {

std::string Trimmed(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  std::size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// Without a precision, to_chars writes the fewest digits that read back as the same double, so a
// limit of 0.1 appears as 0.1 in the message.
std::string Shortest(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// The standard texts of the checks, in the running language (cp1252).
std::string Text(const char* de, const char* en) {
  // German is the fallback for every language other than English.
  return GetUiLanguage() == Language::English ? en : de;
}

void Complain(DataExchange* dx, const std::string& text) {
  // The box comes before Fail, so the focus that Fail sets is not taken away again by the message.
  MessageBox(dx->m_pDlgWnd, text, {}, MB_OK | MB_ICONEXCLAMATION);
  dx->Fail();
}

std::string Replace2(std::string t, const std::string& a, const std::string& b) {
  auto i = t.find("%1");
  if (i != std::string::npos) t.replace(i, 2, a);
  i = t.find("%2");
  if (i != std::string::npos) t.replace(i, 2, b);
  return t;
}

}  // namespace

bool ParseInt(const std::string& text, long long& value) {
  std::string t = Trimmed(text);
  // from_chars skips no blanks and takes no '+', so both are removed beforehand.
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  if (t.empty()) return false;
  long long v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v, 10);
  // The whole text has to be used up: "12a" stops at the 'a' and fails, as does a number too large
  // for long long. value is written only on success.
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
  value = v;
  return true;
}

bool ParseUnsigned(const std::string& text, long long& value) {
  std::string t = Trimmed(text);
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  // ParseInt would accept a minus sign, so it is refused here; even "-0" fails.
  if (t.empty() || t[0] == '-') return false;
  return ParseInt(t, value);
}

bool ParseDouble(const std::string& text, double& value) {
  std::string t = Trimmed(text);
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  if (t.empty()) return false;
  double v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  // from_chars also reads "inf" and "nan", which are no usable field values; isfinite turns them
  // down.
  if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

std::string FormatDouble(double value, int significant) {
  char buf[64];
  // Rounds to the given number of significant digits: with 15, the sum 0.1 + 0.2 is written as
  // 0.3. The buffer has ample room for the 15 and 6 digits used in this layer.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, significant);
  return std::string(buf, r.ptr);
}

DataExchange::DataExchange(Dialog* dialog, bool save)
    : m_bSaveAndValidate(save), m_pDlgWnd(dialog) {}

Wnd* DataExchange::PrepareCtrl(int id) {
  Wnd* c = m_pDlgWnd ? m_pDlgWnd->GetDlgItem(id) : nullptr;
  if (!c) {
    LogLine("ui: dialog %d has no control %d to exchange",
            m_pDlgWnd ? m_pDlgWnd->GetTemplateId() : 0, id);
    return nullptr;
  }
  // Set only when the control exists, because Fail and LastControl rely on it. lastIsEdit_ starts
  // false and PrepareEditCtrl raises it afterwards.
  last_ = c;
  lastIsEdit_ = false;
  return c;
}

Wnd* DataExchange::PrepareEditCtrl(int id) {
  Wnd* c = PrepareCtrl(id);
  lastIsEdit_ = c != nullptr;
  return c;
}

void DataExchange::Fail() {
  // The flag is set even when there is no control to focus, so the rest of the exchange stops in
  // any case.
  failed_ = true;
  if (!last_ || !m_pDlgWnd) return;
  m_pDlgWnd->GotoDlgCtrl(last_);
  // A combo box is also prepared as an edit, but it is no Edit and therefore just gets the focus.
  if (auto* e = dynamic_cast<Edit*>(last_); e && lastIsEdit_) e->SetSel(0, -1);
}

void DDX_Text(DataExchange* dx, int id, std::string& value) {
  if (dx->Failed()) return;
  Wnd* c = dx->PrepareEditCtrl(id);
  if (!c) return;
  if (dx->m_bSaveAndValidate)
    value = c->GetWindowText();
  else
    c->SetWindowText(value);
}

namespace {

template <class T>
void IntegerText(DataExchange* dx, int id, T& value, bool isSigned) {
  if (dx->Failed()) return;
  Wnd* c = dx->PrepareEditCtrl(id);
  if (!c) return;
  if (!dx->m_bSaveAndValidate) {
    c->SetWindowText(std::to_string(value));
    return;
  }
  // Read as long long so that the range is checked before narrowing. "3000000000" is above INT_MAX
  // and gives the message for an int, while an unsigned takes it, its limit being 4294967295.
  long long v = 0;
  bool ok = isSigned ? ParseInt(c->GetWindowText(), v) : ParseUnsigned(c->GetWindowText(), v);
  long long lo = isSigned ? INT_MIN : 0, hi = isSigned ? INT_MAX : static_cast<long long>(UINT_MAX);
  if (!ok || v < lo || v > hi) {
    Complain(dx, isSigned
                     ? Text("Bitte geben Sie eine ganze Zahl ein.", "Please enter a whole number.")
                     : Text("Bitte geben Sie eine positive ganze Zahl ein.",
                            "Please enter a positive whole number."));
    return;
  }
  value = static_cast<T>(v);
}

template <class T>
void RealText(DataExchange* dx, int id, T& value, int significant) {
  if (dx->Failed()) return;
  Wnd* c = dx->PrepareEditCtrl(id);
  if (!c) return;
  if (!dx->m_bSaveAndValidate) {
    // A float is widened to double here; its 6 digits hide the noise of that step, so 0.1f appears
    // as 0.1 and not as 0.100000001490116.
    c->SetWindowText(FormatDouble(value, significant));
    return;
  }
  double v = 0;
  if (!ParseDouble(c->GetWindowText(), v)) {
    Complain(dx, Text("Bitte geben Sie eine Zahl ein.", "Please enter a number."));
    return;
  }
  value = static_cast<T>(v);
}

}  // namespace

void DDX_Text(DataExchange* dx, int id, int& value) { IntegerText(dx, id, value, true); }
void DDX_Text(DataExchange* dx, int id, unsigned& value) { IntegerText(dx, id, value, false); }
void DDX_Text(DataExchange* dx, int id, double& value) { RealText(dx, id, value, 15); }
void DDX_Text(DataExchange* dx, int id, float& value) { RealText(dx, id, value, 6); }

void DDX_Check(DataExchange* dx, int id, int& value) {
  if (dx->Failed()) return;
  auto* b = dynamic_cast<Button*>(dx->PrepareCtrl(id));
  if (!b) return;
  if (dx->m_bSaveAndValidate)
    value = b->GetCheck();
  else
    b->SetCheck(value);
}

void DDX_Check(DataExchange* dx, int id, bool& value) {
  // v starts from value, so a missing check box leaves the flag as it was. Read back, the
  // indeterminate state counts as true.
  int v = value ? BST_CHECKED : BST_UNCHECKED;
  DDX_Check(dx, id, v);
  if (dx->m_bSaveAndValidate && !dx->Failed()) value = v != BST_UNCHECKED;
}

void DDX_Radio(DataExchange* dx, int id, int& value) {
  if (dx->Failed()) return;
  auto* first = dynamic_cast<Button*>(dx->PrepareCtrl(id));
  if (!first || !first->IsRadio()) {
    if (first) LogLine("ui: control %d is no radio button", id);
    return;
  }
  std::vector<Button*> group = first->RadioGroup();
  // The group may hold buttons before the addressed one, and indices count from the latter: with
  // first at position 1 and the button at position 3 checked, value becomes 2. If first is not in
  // the group, start ends at its size and no button is read or changed.
  std::size_t start = 0;
  while (start < group.size() && group[start] != first) ++start;
  if (dx->m_bSaveAndValidate) {
    value = -1;
    for (std::size_t i = start; i < group.size(); ++i)
      if (group[i]->GetCheck() == BST_CHECKED) {
        value = static_cast<int>(i - start);
        break;
      }
  } else {
    // Every button from start on is set, so a value of -1 clears them all.
    for (std::size_t i = start; i < group.size(); ++i)
      group[i]->SetCheck(static_cast<int>(i - start) == value ? BST_CHECKED : BST_UNCHECKED);
  }
}

void DDX_CBString(DataExchange* dx, int id, std::string& value) {
  if (dx->Failed()) return;
  auto* cb = dynamic_cast<ComboBox*>(dx->PrepareEditCtrl(id));
  if (!cb) return;
  if (dx->m_bSaveAndValidate) {
    value = cb->GetWindowText();
    return;
  }
  // The entry of exactly this text before one that merely starts with it.
  const int exact = cb->FindStringExact(-1, value);
  if (exact != CB_ERR)
    cb->SetCurSel(exact);
  else if (cb->SelectString(-1, value) == CB_ERR && cb->IsEditable())
    cb->SetWindowText(value);
}

void DDX_CBStringExact(DataExchange* dx, int id, std::string& value) {
  if (dx->Failed()) return;
  auto* cb = dynamic_cast<ComboBox*>(dx->PrepareEditCtrl(id));
  if (!cb) return;
  if (dx->m_bSaveAndValidate) {
    value = cb->GetWindowText();
    return;
  }
  // A combo box that cannot be edited keeps its present selection when no entry has exactly this
  // text.
  int i = cb->FindStringExact(-1, value);
  if (i != CB_ERR)
    cb->SetCurSel(i);
  else if (cb->IsEditable())
    cb->SetWindowText(value);
}

void DDX_CBIndex(DataExchange* dx, int id, int& index) {
  if (dx->Failed()) return;
  auto* cb = dynamic_cast<ComboBox*>(dx->PrepareCtrl(id));
  if (!cb) return;
  if (dx->m_bSaveAndValidate)
    index = cb->GetCurSel();
  else
    cb->SetCurSel(index);
}

void DDX_LBString(DataExchange* dx, int id, std::string& value) {
  if (dx->Failed()) return;
  auto* lb = dynamic_cast<ListBox*>(dx->PrepareCtrl(id));
  if (!lb) return;
  if (dx->m_bSaveAndValidate) {
    int i = lb->GetCurSel();
    value = i >= 0 ? lb->GetText(i) : std::string();
  } else if (lb->SelectString(-1, value) == LB_ERR) {
    // Without this the former selection would stay and be read back as if it were the value.
    lb->SetCurSel(-1);
  }
}

void DDX_LBIndex(DataExchange* dx, int id, int& index) {
  if (dx->Failed()) return;
  auto* lb = dynamic_cast<ListBox*>(dx->PrepareCtrl(id));
  if (!lb) return;
  if (dx->m_bSaveAndValidate)
    index = lb->GetCurSel();
  else
    lb->SetCurSel(index);
}

void DDX_Slider(DataExchange* dx, int id, int& pos) {
  if (dx->Failed()) return;
  auto* s = dynamic_cast<SliderCtrl*>(dx->PrepareCtrl(id));
  if (!s) return;
  if (dx->m_bSaveAndValidate)
    pos = s->GetPos();
  else
    s->SetPos(pos);
}

void DDX_Control(DataExchange* dx, int id, Wnd& control) {
  // The exchange runs again for each load and save, but a window can be bound only once, so a
  // bound control is left alone.
  if (control.IsCreated()) return;
  if (!control.SubclassDlgItem(id, dx->m_pDlgWnd))
    LogLine("ui: control %d of dialog %d cannot be bound", id,
            dx->m_pDlgWnd ? dx->m_pDlgWnd->GetTemplateId() : 0);
}

void DDV_MinMaxInt(DataExchange* dx, int value, int min, int max) {
  // By the time a check runs, the preceding DDX_Text has already stored the number in the member.
  // A rejected value therefore stays there, and Failed() is what tells that it must not be used.
  if (!dx->m_bSaveAndValidate || dx->Failed()) return;
  if (value < min || value > max)
    Complain(dx, Replace2(Text("Bitte geben Sie eine ganze Zahl zwischen %1 und %2 ein.",
                               "Please enter a whole number between %1 and %2."),
                          std::to_string(min), std::to_string(max)));
}

void DDV_MinMaxUInt(DataExchange* dx, unsigned value, unsigned min, unsigned max) {
  if (!dx->m_bSaveAndValidate || dx->Failed()) return;
  if (value < min || value > max)
    Complain(dx, Replace2(Text("Bitte geben Sie eine ganze Zahl zwischen %1 und %2 ein.",
                               "Please enter a whole number between %1 and %2."),
                          std::to_string(min), std::to_string(max)));
}

void DDV_MinMaxDouble(DataExchange* dx, double value, double min, double max) {
  if (!dx->m_bSaveAndValidate || dx->Failed()) return;
  // Written as a negated range test so that NaN, for which both comparisons are false, is rejected
  // too.
  if (!(value >= min && value <= max))
    Complain(dx, Replace2(Text("Bitte geben Sie eine Zahl zwischen %1 und %2 ein.",
                               "Please enter a number between %1 and %2."),
                          Shortest(min), Shortest(max)));
}

void DDV_MinMaxFloat(DataExchange* dx, float value, float min, float max) {
  DDV_MinMaxDouble(dx, value, min, max);
}

void DDV_MaxChars(DataExchange* dx, const std::string& value, int maxChars) {
  if (dx->Failed()) return;
  if (!dx->m_bSaveAndValidate) {
    // The field's own limit, so that typing stops there.
    if (auto* e = dynamic_cast<Edit*>(dx->LastControl())) e->SetLimitText(maxChars);
    return;
  }
  // The texts are cp1252, where a byte is a character, so size() is the count wanted. The German
  // literal is split after \xF6 because the following 'c' would otherwise be read as another hex
  // digit.
  if (static_cast<int>(value.size()) > maxChars)
    Complain(dx, Replace2(Text("Bitte geben Sie h\xF6"
                               "chstens %1 Zeichen ein.",
                               "Please enter no more than %1 characters."),
                          std::to_string(maxChars), {}));
}

}  // namespace fw

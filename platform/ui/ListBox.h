// List boxes: single, multiple (LBS_MULTIPLESEL) and extended (LBS_EXTENDEDSEL)
// selection, multi-column (LBS_MULTICOLUMN), with the searches of the combo box.
#pragma once

#include <vector>

#include "Control.h"

class QListWidget;

namespace fw {

class ListBox : public Control {
public:
  bool Create(std::uint32_t style, const Rect& rect, Wnd* parent, int id);
  int AddString(const std::string& text);
  int InsertString(int index, const std::string& text);
  int DeleteString(int index);
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;  // single selection: the selected entry or LB_ERR
  int SetCurSel(int index);
  int GetSel(int index) const;                // > 0 when selected
  int SetSel(int index, bool select = true);  // index -1: every entry
  int GetSelCount() const;
  // The selected entries in list order, at most max of them.
  int GetSelItems(int max, int* items) const;
  std::vector<int> GetSelItems() const;
  int GetText(int index, std::string& text) const;
  std::string GetText(int index) const;
  int GetTextLen(int index) const;
  int FindString(int startAfter, const std::string& prefix) const;
  int FindStringExact(int startAfter, const std::string& text) const;
  int SelectString(int startAfter, const std::string& prefix);
  int SetItemData(int index, std::uintptr_t data);
  std::uintptr_t GetItemData(int index) const;
  void SetColumnWidth(int width);
  int GetTopIndex() const;
  int SetTopIndex(int index);

protected:
  unsigned CtlColorType() const override { return CTLCOLOR_LISTBOX; }
  unsigned FocusCode(bool gained) const override { return gained ? LBN_SETFOCUS : LBN_KILLFOCUS; }

private:
  QListWidget* List() const;
  std::vector<std::string> Items() const;
};

}  // namespace fw

// Combo boxes: drop-down lists (CBS_DROPDOWNLIST) and editable ones (CBS_DROPDOWN), with
// the list searches the system uses: prefix search that starts after a given entry and
// wraps, ignoring case; exact search; owner-drawn entries (CBS_OWNERDRAWFIXED).
#pragma once

#include "Control.h"

class QComboBox;
class QPainter;
class QRect;
class QStyleOptionViewItem;

namespace fw {

class ComboBox : public Control {
public:
  // rect.Height() includes the dropped-down list, as in a dialog template.
  bool Create(std::uint32_t style, const Rect& rect, Wnd* parent, int id);

  int AddString(const std::string& text);                // sorted with CBS_SORT; returns the index
  int InsertString(int index, const std::string& text);  // -1: at the end
  int DeleteString(int index);                           // the number left, CB_ERR for a bad index
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;     // CB_ERR without selection
  int SetCurSel(int index);  // -1 clears the selection (and an editable box's text)
  int GetLBText(int index, std::string& text) const;  // length, or CB_ERR
  std::string GetLBText(int index) const;
  int GetLBTextLen(int index) const;
  // First entry starting with prefix (ignoring case), searched from the entry after
  // startAfter to the end and on from the top; -1 searches the whole list. CB_ERR if none.
  int FindString(int startAfter, const std::string& prefix) const;
  // The same for the whole text.
  int FindStringExact(int startAfter, const std::string& text) const;
  // FindString, then selects the entry found (the selection stays when none is found).
  int SelectString(int startAfter, const std::string& prefix);
  int SetItemData(int index, std::uintptr_t data);
  std::uintptr_t GetItemData(int index) const;
  // The edit text of an editable box; the selected entry's text (or "") of a list.
  std::string GetWindowText() const override;
  void ShowDropDown(bool show = true);
  bool GetDroppedState() const;
  void LimitText(int max);
  // index -1: the closed box; otherwise the height of the entries (owner-drawn boxes).
  int SetItemHeight(int index, int height);
  int GetItemHeight(int index) const;
  bool IsEditable() const;
  bool IsOwnerDrawn() const { return (GetStyle() & CBS_OWNERDRAWFIXED) != 0; }

  // Owner-drawn boxes: the defaults ask the parent (OnDrawItem, OnMeasureItem).
  virtual void DrawItem(DrawItemStruct* dis);
  virtual void MeasureItem(MeasureItemStruct* mis);

  // For the widget.
  void OnDropDown();
  void OnCloseUp();
  void PaintClosedItem(QPainter& p, const QRect& area);
  void PaintItem(QPainter* p, const QStyleOptionViewItem& option, int row);
  int ItemHeight();

protected:
  void ApplyText(const std::string& text) override;
  void ApplyGeometry(int x, int y, int cx, int cy) override;
  unsigned CtlColorType() const override { return CTLCOLOR_LISTBOX; }
  unsigned FocusCode(bool gained) const override { return gained ? CBN_SETFOCUS : CBN_KILLFOCUS; }

private:
  QComboBox* Box() const;
  void PaintOwnerItem(QPainter& p, const QRect& area, int row, unsigned state);
};

// The list searches shared by combo and list boxes (texts in cp1252).
int FindInList(const std::vector<std::string>& items, int startAfter, const std::string& text,
               bool exact);

}  // namespace fw

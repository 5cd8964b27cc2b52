// Report-style list views: columns, rows of texts, grid lines, full-row selection,
// colours, and the click (NM_CLICK) and begin-drag (LVN_BEGINDRAG) notices.
#pragma once

#include <vector>

#include "Control.h"

class QTableWidget;

namespace fw {

class ListCtrl : public Control {
public:
  bool Create(std::uint32_t style, const Rect& rect, Wnd* parent, int id);
  // width -1: as wide as the heading.
  int InsertColumn(int column, const std::string& heading, int format = LVCFMT_LEFT, int width = -1,
                   int subItem = -1);
  bool DeleteColumn(int column);
  int GetColumnCount() const;
  int GetColumnWidth(int column) const;
  bool SetColumnWidth(int column, int width);
  int InsertItem(int item, const std::string& text);  // returns the row, -1 on failure
  bool SetItemText(int item, int subItem, const std::string& text);
  std::string GetItemText(int item, int subItem) const;
  bool DeleteItem(int item);
  bool DeleteAllItems();
  int GetItemCount() const;
  // The next row after start (-1: from the top) with the flags (LVNI_SELECTED), or -1.
  int GetNextItem(int start, unsigned flags) const;
  int GetSelectedCount() const;
  std::vector<int> GetSelectedItems() const;                   // in row order
  bool SetItemState(int item, unsigned state, unsigned mask);  // LVIS_SELECTED, LVIS_FOCUSED
  unsigned GetItemState(int item, unsigned mask) const;
  bool EnsureVisible(int item, bool partialOk = false);
  unsigned SetExtendedStyle(unsigned exStyle);  // LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT
  unsigned GetExtendedStyle() const;
  bool SetTextColor(ColorRef color);
  bool SetBkColor(ColorRef color);
  bool SetTextBkColor(ColorRef color);
  ColorRef GetTextColor() const;
  ColorRef GetBkColor() const;
  bool SetItemData(int item, std::uintptr_t data);
  std::uintptr_t GetItemData(int item) const;

  // For the widget.
  void OnBeginDrag(int row);

protected:
  unsigned CtlColorType() const override { return CTLCOLOR_LISTBOX; }

private:
  QTableWidget* Table() const;
  void ApplyRowColors(int row);
};

}  // namespace fw

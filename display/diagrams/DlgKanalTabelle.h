// CDlgKanalTabelle (IDD 171): the display's modeless channel table. It lists every entry
// of the display channel list, sorted by measuring-point number, and is the source of the
// channel drag onto data windows, diagrams and formula boxes.
//
// Closing it posts WM_USER + 7 to its parent (the main frame), which hides it and keeps
// its menu state; it is never destroyed by its close box.
#pragma once

#include <vector>

#include "Dialog.h"
#include "KanalInfo.h"
#include "ListCtrl.h"

class CDlgKanalTabelle : public fw::Dialog {
public:
  static constexpr std::uint32_t WM_KANALTABELLE_CLOSED = fw::WM_USER + 7;

  explicit CDlgKanalTabelle(fw::Wnd* parent = nullptr);
  ~CDlgKanalTabelle() override;

  bool Create(fw::Wnd* parent);
  // The program's channel table once it was created (the formula box's channel key shows
  // it); null before and after.
  static CDlgKanalTabelle* GetCurrent();
  // Rebuilds the list from g_KanalListe: "Nr" or "MNr" (the measuring-point numbers when
  // any channel has one), "Name", "Einheit", "von", "bis".
  void FillList();
  // The list indices a drag of the list would carry: the selected rows in row order, or
  // the dragged row without a selection; at most as many as a drag block holds.
  std::vector<int> DragIndices(int draggedRow) const;
  // Runs the drag of the row (what the list's begin-drag does); the drop's effect.
  unsigned BeginDrag(int draggedRow);

  fw::ListCtrl& List() { return m_List; }
  // The copy the rows show, in row order (each remembers its list index).
  const std::vector<CKanalInfo>& Rows() const { return m_Rows; }

  // Sorts copies ascending by the decimal value of their measuring-point number (an empty
  // one counts as -1); equal numbers keep their order.
  static void SortByMnr(std::vector<CKanalInfo>& rows);

  bool OnInitDialog() override;
  void OnCancel() override;
  void OnClose() override;
  void OnSize(unsigned type, int cx, int cy) override;

private:
  fw::ListCtrl m_List;
  std::vector<CKanalInfo> m_Rows;
  char m_cSort = '>';
};

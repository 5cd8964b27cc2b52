// The in-place editor of one table cell: an edit field, a drop-down list or a list box
// opened exactly over the cell. The card creates one host per edit, opens it with the
// cell rectangle (GetCellRect moved by the scroll offset), the string that holds the
// cell text and, for choice cells, the choices; the control reports navigation keys to
// its parent view with WM_GRIDCELL; the card ends the edit with Close and deletes the host.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Gdi.h"
#include "Geometry.h"
#include "MessageBus.h"

namespace fw {
class Wnd;
}

class CGridEdit;
class CGridCombo;
class CGridListBox;

// Cell types (the card chooses one per column). Edit fields pick their key filter by
// bits: bit 0 numbers with exponent and unit letter, else bit 1 digits and 'x'.
constexpr int GRIDCELL_TEXT = 0;
constexpr int GRIDCELL_NUMBER = 1;
constexpr int GRIDCELL_DIGITS = 2;
constexpr int GRIDCELL_COMBO = 4;
constexpr int GRIDCELL_COMBO_REPAINT = 5;  // the table is repainted when it closes
constexpr int GRIDCELL_LIST = 6;

// Sent (GRID_SELCHANGE: posted) by the open control to its parent: wParam = code, lParam 0.
constexpr std::uint32_t WM_GRIDCELL = fw::WM_USER + 5;
constexpr unsigned GRID_UP = 0;         // Up arrow (edit, combo)
constexpr unsigned GRID_DOWN = 1;       // Down arrow (edit, combo), Enter (all)
constexpr unsigned GRID_RIGHT = 2;      // Tab
constexpr unsigned GRID_LEFT = 3;       // Shift+Tab
constexpr unsigned GRID_RBUTTON = 5;    // right mouse button pressed in the edit
constexpr unsigned GRID_SELCHANGE = 6;  // the combo's selection changed
constexpr unsigned GRID_ESCAPE = 7;     // Esc in the edit

// Control ids of the editors.
constexpr int IDC_GRID_EDIT = 1234;
constexpr int IDC_GRID_LIST = 1;

class CGridCellEditor {
public:
  CGridCellEditor();
  virtual ~CGridCellEditor();
  CGridCellEditor(const CGridCellEditor&) = delete;
  CGridCellEditor& operator=(const CGridCellEditor&) = delete;

  // Opens the control of type over rect (client coordinates of parent), showing the text
  // of *target. choices: one entry per '\r'-terminated piece (choice types only). False
  // (nothing open) when the parent has no window or the control cannot be made; an open
  // control is closed without commit first.
  bool Open(const fw::Rect& rect, fw::Wnd* parent, std::string* target, const std::string& choices,
            int type);
  // Ends the edit. With commit the control's text goes into the target; returns whether
  // the target changed. A number cell whose text is not a number keeps the old value and
  // says so in a message box.
  bool Close(bool commit);

  bool IsOpen() const;
  // The open control (edit, combo or list), or nullptr.
  fw::Wnd* GetControl() const;
  int GetType() const { return m_nType; }

private:
  std::unique_ptr<CGridEdit> m_pEdit;
  std::unique_ptr<CGridCombo> m_pCombo;
  std::unique_ptr<CGridListBox> m_pList;
  std::string* m_pTarget = nullptr;
  fw::Font m_Font;
  bool m_bRepaintOnClose = false;
  fw::Hwnd m_hParent = 0;  // the view, by handle: it may go before the editor
  int m_nType = GRIDCELL_TEXT;
};

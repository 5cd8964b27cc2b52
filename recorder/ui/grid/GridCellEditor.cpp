#include "GridCellEditor.h"

#include <vector>

#include "GridCombo.h"
#include "GridEdit.h"
#include "GridListBox.h"
#include "MessageBox.h"
#include "NumberText.h"
#include "Resources.h"
#include "Wnd.h"

namespace {

constexpr int kDropDownHeight = 90;  // room for the list below a choice cell

// One entry per '\r'-terminated piece; what follows the last '\r' is no entry.
std::vector<std::string> SplitChoices(const std::string& choices) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (choices[i] == '\r') {
      out.push_back(choices.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

std::string NotANumberText() {
  return fw::GetUiLanguage() == fw::Language::English ? "Please enter a number."
                                                      : "Bitte geben Sie eine Zahl ein.";
}

}  // namespace

CGridCellEditor::CGridCellEditor() {
  m_Font.CreateFont(14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
}

CGridCellEditor::~CGridCellEditor() { Close(false); }

bool CGridCellEditor::IsOpen() const { return m_pEdit || m_pCombo || m_pList; }

fw::Wnd* CGridCellEditor::GetControl() const {
  if (m_pEdit) return m_pEdit.get();
  if (m_pCombo) return m_pCombo.get();
  return m_pList.get();
}

bool CGridCellEditor::Open(const fw::Rect& cell, fw::Wnd* parent, std::string* target,
                           const std::string& choices, int type) {
  if (IsOpen()) Close(false);
  if (!parent || !parent->IsCreated()) return false;
  fw::Rect r = cell;
  r.DeflateRect(1, 1);
  m_pTarget = target;
  m_nType = type;
  m_bRepaintOnClose = false;
  const std::string text = target ? *target : std::string();

  if (type == GRIDCELL_COMBO || type == GRIDCELL_COMBO_REPAINT) {
    r.bottom += kDropDownHeight;
    auto combo = std::make_unique<CGridCombo>();
    if (!combo->Create(fw::WS_CHILD | fw::WS_VISIBLE | fw::WS_VSCROLL | fw::CBS_DROPDOWNLIST, r,
                       parent, IDC_GRID_LIST))
      return false;
    m_bRepaintOnClose = type == GRIDCELL_COMBO_REPAINT;
    combo->SetFont(m_Font);
    for (const std::string& c : SplitChoices(choices)) combo->AddString(c);
    // The stored value itself wins over a longer entry that begins like it ("AC" is not
    // "AC+DC"); an empty cell preselects nothing, so committing it changes nothing.
    if (!text.empty()) {
      int exact = combo->FindStringExact(0, text);
      if (exact != fw::CB_ERR)
        combo->SetCurSel(exact);
      else
        combo->SelectString(0, text);
    }
    m_hParent = parent->GetSafeHwnd();
    combo->SetFocus();
    m_pCombo = std::move(combo);
    return true;
  }

  if (type == GRIDCELL_LIST) {
    r.bottom += kDropDownHeight;
    auto list = std::make_unique<CGridListBox>();
    if (!list->Create(fw::WS_CHILD | fw::WS_VISIBLE | fw::WS_VSCROLL | fw::LBS_MULTICOLUMN, r,
                      parent, IDC_GRID_LIST))
      return false;
    for (const std::string& c : SplitChoices(choices)) list->AddString(c);
    m_hParent = parent->GetSafeHwnd();
    list->SetFocus();
    m_pList = std::move(list);
    return true;
  }

  std::uint32_t style = fw::WS_CHILD | fw::WS_VISIBLE | fw::ES_AUTOHSCROLL;
  if (type == GRIDCELL_NUMBER || type == GRIDCELL_DIGITS) style |= fw::ES_RIGHT;
  auto edit = std::make_unique<CGridEdit>(type);
  if (!edit->Create(style, r, parent, IDC_GRID_EDIT)) return false;
  edit->SetWindowText(text);
  edit->SetFocus();
  edit->SetSel(0, -1);
  edit->SetFont(m_Font);
  m_hParent = parent->GetSafeHwnd();
  m_pEdit = std::move(edit);
  return true;
}

bool CGridCellEditor::Close(bool commit) {
  bool changed = false;
  // A control whose window went with its view has no text to give.
  if (fw::Wnd* c = GetControl(); c && !c->IsCreated()) commit = false;
  auto take = [&](const std::string& text) {
    if (!m_pTarget) return;
    changed = text != *m_pTarget;
    *m_pTarget = text;
  };

  if (m_pEdit) {
    if (commit) {
      std::string text = m_pEdit->GetWindowText();
      // A number is checked once it is finished, when the cell is left: a half-typed or
      // pasted text that is no number does not replace the value the cell holds.
      if ((m_nType & 1) && !text.empty() && !IsNumberWithPrefix(text))
        fw::MessageBox(fw::Wnd::FromHandle(m_hParent), "\"" + text + "\"\n" + NotANumberText(), {},
                       fw::MB_OK | fw::MB_ICONEXCLAMATION);
      else
        take(text);
    }
    // The control may be in the middle of its own key handling: nothing of it is touched
    // after this.
    std::unique_ptr<CGridEdit> gone = std::move(m_pEdit);
    gone->DestroyWindow();
  } else if (m_pCombo) {
    if (commit) take(m_pCombo->GetWindowText());
    std::unique_ptr<CGridCombo> gone = std::move(m_pCombo);
    gone->DestroyWindow();
    // The view may be gone already (an editor deleted after its window).
    if (fw::Wnd* view = fw::Wnd::FromHandle(m_hParent); m_bRepaintOnClose && view)
      view->Invalidate(true);
  } else if (m_pList) {
    if (commit) {
      int sel = m_pList->GetCurSel();
      take(sel >= 0 ? m_pList->GetText(sel) : std::string());
    }
    std::unique_ptr<CGridListBox> gone = std::move(m_pList);
    gone->DestroyWindow();
  }
  m_bRepaintOnClose = false;
  return changed;
}

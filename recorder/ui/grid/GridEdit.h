// The edit field of a table cell: key filter by cell type, navigation keys reported to
// the parent view, Copy and Paste commands on its own text.
#pragma once

#include "Edit.h"

class CGridEdit : public fw::Edit {
public:
  explicit CGridEdit(int type);
  int GetType() const { return m_nType; }
  // Whether the type's filter lets ch in, given the present text and selection.
  bool AcceptChar(unsigned char ch) const;

protected:
  bool PreTranslateMessage(fw::Msg& msg) override;
  void OnChar(unsigned ch, unsigned repeat, unsigned flags) override;
  void OnKillFocus(fw::Wnd* newWnd) override;

private:
  int m_nType;
  bool m_bShift = false;
};

// The list box of a list cell: Enter and Tab reported to the parent view; the arrow keys
// move its own selection.
#pragma once

#include "ListBox.h"

class CGridListBox : public fw::ListBox {
protected:
  bool PreTranslateMessage(fw::Msg& msg) override;
  void OnKillFocus(fw::Wnd* newWnd) override;

private:
  bool m_bShift = false;
};

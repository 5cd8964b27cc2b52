// The drop-down list of a choice cell: navigation keys reported to the parent view, a
// changed selection posted to it.
#pragma once

#include "ComboBox.h"

class CGridCombo : public fw::ComboBox {
public:
  bool Create(std::uint32_t style, const fw::Rect& rect, fw::Wnd* parent, int id);

protected:
  bool PreTranslateMessage(fw::Msg& msg) override;
  void OnKillFocus(fw::Wnd* newWnd) override;

private:
  bool m_bShift = false;
};

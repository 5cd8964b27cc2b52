// Static text (and the frames some dialogs draw into).
#pragma once

#include "Control.h"

namespace fw {

class Static : public Control {
public:
  bool Create(const std::string& text, std::uint32_t style, const Rect& rect, Wnd* parent,
              int id = IDC_STATIC);

protected:
  void ApplyText(const std::string& text) override;
  void ApplyStyle(std::uint32_t oldStyle) override;
  LResult DefWindowProc(std::uint32_t msg, WParam wParam, LParam lParam) override;
};

}  // namespace fw

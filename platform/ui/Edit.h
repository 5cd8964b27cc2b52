// Edit fields: single-line or multi-line (ES_MULTILINE), read-only, right-aligned,
// digits only (ES_NUMBER), with a maximum length. Multi-line texts use "\r\n".
#pragma once

#include "Control.h"

class QLineEdit;
class QPlainTextEdit;

namespace fw {

class Edit : public Control {
public:
  bool Create(std::uint32_t style, const Rect& rect, Wnd* parent, int id);
  std::string GetWindowText() const override;
  // start = 0, end = -1 selects everything; start = -1 removes the selection.
  void SetSel(int start, int end, bool noScroll = false);
  void GetSel(int& start, int& end) const;
  void ReplaceSel(const std::string& text, bool canUndo = false);
  // 0: no limit beyond the default.
  void SetLimitText(int max);
  void LimitText(int max) { SetLimitText(max); }
  int GetLimitText() const { return limit_; }
  bool SetReadOnly(bool readOnly = true);
  bool IsMultiLine() const;
  int GetLineCount() const;
  void Copy();
  void Cut();
  void Paste();
  void Clear();
  void Undo();

protected:
  void ApplyText(const std::string& text) override;
  void ApplyStyle(std::uint32_t oldStyle) override;
  unsigned CtlColorType() const override;
  unsigned FocusCode(bool gained) const override { return gained ? EN_SETFOCUS : EN_KILLFOCUS; }
  LResult DefWindowProc(std::uint32_t msg, WParam wParam, LParam lParam) override;

private:
  QLineEdit* Line() const;
  QPlainTextEdit* Multi() const;
  int limit_ = 0;
};

}  // namespace fw

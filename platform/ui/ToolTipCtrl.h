// Tooltips of controls. "\r" and "\n" break lines; with a maximum width, longer lines
// are broken between words.
#pragma once

#include <QPointer>
#include <string>
#include <vector>

class QWidget;

namespace fw {

class Wnd;
struct Msg;

class ToolTipCtrl {
public:
  bool Create(Wnd* parent, unsigned style = 0);
  bool AddTool(Wnd* tool, const std::string& text);
  // The text of a string table entry in the running language.
  bool AddTool(Wnd* tool, int stringId);
  void UpdateTipText(const std::string& text, Wnd* tool);
  // Pixels; -1: no maximum.
  int SetMaxTipWidth(int width);
  int GetMaxTipWidth() const { return maxWidth_; }
  void Activate(bool active);
  // Qt sees the mouse itself; kept so that callers read as they are described.
  void RelayEvent(const Msg*) {}
  int GetToolCount() const { return static_cast<int>(tools_.size()); }
  // The text as it is shown (cp1252, lines joined by "\n"); "" for an unknown tool.
  std::string GetShownText(Wnd* tool) const;

private:
  struct Tool {
    QPointer<QWidget> widget;
    std::string text;
  };
  std::string Format(const std::string& text) const;
  void Apply(const Tool& t) const;

  std::vector<Tool> tools_;
  int maxWidth_ = -1;
  bool active_ = true;
  bool created_ = false;
};

}  // namespace fw

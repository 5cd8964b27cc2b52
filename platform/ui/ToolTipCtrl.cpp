/*
 * Keeps a list of widgets with their raw tip text and gives Qt the text made ready for display.
 * Adding a tool, changing its text, setting the width and switching tips on or off all end in
 * Apply, which wraps the text with Format and sets it on the widget. Because the raw text stays in
 * the list, a later change of width or state starts again from the original. Create must succeed
 * before tools are accepted.
 */
#include "ToolTipCtrl.h"

#include <QFontMetrics>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

#include "QtText.h"
#include "Resources.h"
#include "Wnd.h"

namespace fw {

bool ToolTipCtrl::Create(Wnd* parent, unsigned) {
  created_ = parent != nullptr;
  return created_;
}

bool ToolTipCtrl::AddTool(Wnd* tool, const std::string& text) {
  if (!created_ || !tool || !tool->Widget()) return false;
  // A widget has at most one entry, so adding it again replaces its text. UpdateTipText relies on
  // this.
  for (auto& t : tools_) {
    if (t.widget == tool->Widget()) {
      t.text = text;
      Apply(t);
      return true;
    }
  }
  tools_.push_back({tool->Widget(), text});
  Apply(tools_.back());
  return true;
}

bool ToolTipCtrl::AddTool(Wnd* tool, int stringId) { return AddTool(tool, LoadString(stringId)); }

void ToolTipCtrl::UpdateTipText(const std::string& text, Wnd* tool) { AddTool(tool, text); }

int ToolTipCtrl::SetMaxTipWidth(int width) {
  int old = maxWidth_;
  maxWidth_ = width;
  for (const auto& t : tools_) Apply(t);
  return old;
}

void ToolTipCtrl::Activate(bool active) {
  active_ = active;
  for (const auto& t : tools_) Apply(t);
}

std::string ToolTipCtrl::Format(const std::string& text) const {
  // The system's line breaks, then word breaks within the maximum width.
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      // "\r\n" is one break, so its second character is skipped; "\n\n" still gives an empty line
      // between.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += text[i];
    }
  }
  QFontMetrics fm(QToolTip::font());
  std::string out;
  for (std::size_t li = 0; li < lines.size(); ++li) {
    if (li) out += '\n';
    const std::string& line = lines[li];
    if (maxWidth_ <= 0 || fm.horizontalAdvance(ToQt(line)) <= maxWidth_) {
      out += line;
      continue;
    }
    std::string cur;
    std::size_t i = 0;
    while (i < line.size()) {
      std::size_t j = line.find(' ', i);
      if (j == std::string::npos) j = line.size();
      std::string word = line.substr(i, j - i);
      std::string candidate = cur.empty() ? word : cur + " " + word;
      // A break needs something in cur, so a single word wider than the maximum stays whole on its
      // own line.
      if (!cur.empty() && fm.horizontalAdvance(ToQt(candidate)) > maxWidth_) {
        out += cur + '\n';
        cur = word;
      } else {
        cur = candidate;
      }
      i = j + 1;
    }
    out += cur;
  }
  return out;
}

void ToolTipCtrl::Apply(const Tool& t) const {
  // The QPointer becomes null when Qt deletes the widget; the entry stays in the list and is
  // passed over here.
  if (!t.widget) return;
  if (!active_) {
    t.widget->setToolTip(QString());
    return;
  }
  QString s = ToQt(Format(t.text));
  // Plain text always, even when it looks like markup.
  if (Qt::mightBeRichText(s))
    s = QStringLiteral("<p style='white-space:pre'>") +
        s.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
        QStringLiteral("</p>");
  t.widget->setToolTip(s);
}

std::string ToolTipCtrl::GetShownText(Wnd* tool) const {
  if (!tool || !tool->Widget()) return {};
  for (const auto& t : tools_)
    if (t.widget == tool->Widget()) return active_ ? Format(t.text) : std::string();
  return {};
}

}  // namespace fw

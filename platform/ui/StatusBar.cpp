/*
 * Keeps a list of panes, each with its own label in a Qt status bar; the stored pane is the master
 * and the label only its display. SetIndicators builds the panes once Create has succeeded. From
 * then on the program and the update rules change a pane's fields, and ApplyPane brings the label
 * into line. A disabled pane keeps its text but shows none. Pane 0 goes back to the idle message
 * when SetMessage is given an empty text.
 */
#include "StatusBar.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

#include "CmdTarget.h"
#include "QtText.h"
#include "Resources.h"

namespace fw {

StatusBar::StatusBar() = default;

StatusBar::~StatusBar() {
  // The main window is the bar's Qt parent and may have deleted it already; the guarded copy is
  // then null and nothing is deleted twice.
  QPointer<QStatusBar> bar = bar_;
  WidgetGone();
  if (bar) delete bar.data();
}

bool StatusBar::Create(FrameWnd* parent, std::uint32_t style, int id) {
  if (IsCreated() || !parent || !parent->MainWindow()) return false;
  auto* sb = new QStatusBar(parent->MainWindow());
  sb->setSizeGripEnabled(true);
  // Attached without WS_VISIBLE; the bit is added at the end, once the bar is in the frame and
  // shown.
  if (!Attach(sb, id, (style | WS_CHILD) & ~WS_VISIBLE, false)) {
    delete sb;
    return false;
  }
  bar_ = sb;
  parent->MainWindow()->setStatusBar(sb);
  parent->AddBar(this);
  sb->setVisible((style & WS_VISIBLE) != 0);
  if (style & WS_VISIBLE) ModifyStyle(0, WS_VISIBLE);
  return true;
}

std::string StatusBar::IdleMessage() {
  std::string s = LoadString(IDS_IDLEMESSAGE);
  if (!s.empty()) return s;
  return GetUiLanguage() == Language::English ? "Ready" : "Bereit";
}

bool StatusBar::SetIndicators(const int* ids, int count) {
  if (!bar_ || count < 0 || (count > 0 && !ids)) return false;
  for (Pane& p : panes_) delete p.label;  // children of the live bar
  panes_.clear();
  QFontMetrics fm(bar_->font());
  for (int i = 0; i < count; ++i) {
    Pane p;
    p.id = ids[i];
    p.label = new QLabel(bar_);
    p.label->setTextFormat(Qt::PlainText);
    // Only a separator in first place becomes the message pane; a zero id further on gives an
    // empty pane of the least width, 8.
    if (i == 0 && p.id == ID_SEPARATOR) {
      // The message pane takes what the others leave.
      p.style = SBPS_NOBORDERS | SBPS_STRETCH;
      p.text = IdleMessage();
      bar_->addWidget(p.label, 1);
    } else {
      p.text = p.id ? LoadString(p.id) : std::string();
      p.width = std::max(8, fm.horizontalAdvance(ToQt(p.text)) + 4);
      p.label->setFrameShape(QFrame::Panel);
      p.label->setFrameShadow(QFrame::Sunken);
      p.label->setAlignment(Qt::AlignCenter);
      bar_->addPermanentWidget(p.label);
    }
    ApplyPane(p);
    panes_.push_back(p);
  }
  return true;
}

void StatusBar::ApplyPane(Pane& p) {
  if (!bar_ || !p.label) return;
  bool shown = !(p.style & SBPS_DISABLED);
  p.label->setText(shown ? ToQt(p.text) : QString());
  if (!(p.style & SBPS_STRETCH) && p.width > 0) {
    // Adds the frame on both sides and 6 pixels more: a width of 40 with a 1-pixel frame gives 48.
    // A width of 0 leaves the label as wide as it was.
    int frame = 2 * p.label->frameWidth() + 6;
    p.label->setFixedWidth(p.width + frame);
  }
  p.label->setFrameShape((p.style & SBPS_NOBORDERS) ? QFrame::NoFrame : QFrame::Panel);
}

int StatusBar::CommandToIndex(int id) const {
  for (std::size_t i = 0; i < panes_.size(); ++i)
    if (panes_[i].id == id) return static_cast<int>(i);
  return -1;
}

int StatusBar::GetItemID(int index) const {
  if (index < 0 || index >= GetCount()) return -1;
  return panes_[static_cast<std::size_t>(index)].id;
}

void StatusBar::SetPaneInfo(int index, int id, unsigned style, int width) {
  if (index < 0 || index >= GetCount()) return;
  Pane& p = panes_[static_cast<std::size_t>(index)];
  p.id = id;
  p.style = style;
  p.width = std::max(0, width);
  ApplyPane(p);
}

void StatusBar::GetPaneInfo(int index, int& id, unsigned& style, int& width) const {
  id = 0;
  style = 0;
  width = 0;
  if (index < 0 || index >= GetCount()) return;
  const Pane& p = panes_[static_cast<std::size_t>(index)];
  id = p.id;
  style = p.style;
  width = p.width;
}

bool StatusBar::SetPaneText(int index, const std::string& text, bool) {
  if (index < 0 || index >= GetCount()) return false;
  Pane& p = panes_[static_cast<std::size_t>(index)];
  if (p.text == text) return true;
  p.text = text;
  ApplyPane(p);
  return true;
}

std::string StatusBar::GetPaneText(int index) const {
  if (index < 0 || index >= GetCount()) return {};
  return panes_[static_cast<std::size_t>(index)].text;
}

std::string StatusBar::GetMessageText() const {
  // A temporary Qt message covers pane 0 without changing its stored text, so it is asked for
  // first.
  if (bar_ && !bar_->currentMessage().isEmpty()) return FromQt(bar_->currentMessage());
  return GetPaneText(0);
}

void StatusBar::SetMessage(const std::string& text) {
  if (panes_.empty()) return;
  SetPaneText(0, text.empty() ? IdleMessage() : text);
}

void StatusBar::ApplyText(const std::string& text) { SetMessage(text); }

void StatusBar::OnUpdateCmdUI(FrameWnd* target) {
  for (std::size_t i = 0; i < panes_.size(); ++i) {
    Pane& p = panes_[i];
    if (p.id == ID_SEPARATOR) continue;
    CmdUI ui(p.id);
    ui.SetPlace(nullptr, this, nullptr, static_cast<int>(i));
    target->OnCmdMsg(p.id, CN_UPDATE_COMMAND_UI, &ui);
    if (!ui.RuleRan()) continue;  // panes without rules keep what the program set
    // The rule is program code and may have called SetIndicators, which would leave p dangling;
    // the pane is fetched again by index.
    if (i >= panes_.size()) return;
    Pane& cur = panes_[i];
    unsigned style = ui.IsEnabled() ? (cur.style & ~SBPS_DISABLED) : (cur.style | SBPS_DISABLED);
    // Style and text are compared with the stored ones so that a pass that changes nothing does
    // not touch the label.
    bool changed = style != cur.style;
    cur.style = style;
    if (ui.Text() && *ui.Text() != cur.text) {
      cur.text = *ui.Text();
      changed = true;
    }
    if (changed) ApplyPane(cur);
  }
}

}  // namespace fw

/*
 * Shows command buttons, separators and placed controls in a Qt tool bar of a frame. The items_
 * list is the master copy: a new id, kind or picture goes through Rebuild, which makes the button
 * actions anew, while state such as checked or hidden goes through ApplyItem to the existing
 * action. A click is posted to the frame as WM_COMMAND, and OnUpdateCmdUI lets the command rules
 * set state and text. The frame is held as a handle and looked up at each use, so it may go first.
 * CreateEx must succeed before buttons can be loaded.
 */
#include "ToolBar.h"

#include <QAction>
#include <QEvent>
#include <QMainWindow>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include "CmdTarget.h"
#include "QtText.h"
#include "Resources.h"

namespace fw {

namespace {

// The bits are tested in turn, so bottom wins over left and left over right; with none of them set
// the bar goes to the top.
Qt::ToolBarArea AreaOfSide(std::uint32_t side) {
  if (side & CBRS_ALIGN_BOTTOM) return Qt::BottomToolBarArea;
  if (side & CBRS_ALIGN_LEFT) return Qt::LeftToolBarArea;
  if (side & CBRS_ALIGN_RIGHT) return Qt::RightToolBarArea;
  return Qt::TopToolBarArea;
}

// Bars without CBRS_TOOLTIPS show no tips (Qt would show the button's text).
class NoTips : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject*, QEvent* e) override { return e->type() == QEvent::ToolTip; }
};

}  // namespace

ToolBar::ToolBar() = default;

ToolBar::~ToolBar() {
  // Leaves the frame's list of bars first, while this object is still whole. The lookup gives
  // nothing if the frame is already gone.
  if (auto* f = dynamic_cast<FrameWnd*>(Wnd::FromHandle(frame_))) f->RemoveBar(this);
  // The guarded copies are null if Qt has already deleted the widgets with their parent, and they
  // also notice when deleting one takes the other along.
  QPointer<QToolBar> bar = bar_;
  QPointer<QWidget> holder = floatWindow_;
  WidgetGone();
  if (bar) delete bar.data();
  if (holder) delete holder.data();
}

bool ToolBar::Create(FrameWnd* parent, std::uint32_t style, int id) {
  return CreateEx(parent, 0, style, {}, id);
}

bool ToolBar::CreateEx(FrameWnd* parent, unsigned, std::uint32_t style, Rect, int id) {
  if (IsCreated() || !parent || !parent->MainWindow()) return false;
  auto* tb = new QToolBar(parent->MainWindow());
  // QMainWindow saves and restores bar positions by object name, so the name is built from the id
  // to stay the same between runs.
  tb->setObjectName(QStringLiteral("qzbar%1").arg(id));
  tb->setMovable((style & CBRS_GRIPPER) != 0);
  tb->setFloatable(true);
  if (!Attach(tb, id, (style | WS_CHILD) & ~WS_VISIBLE, false)) {
    delete tb;
    return false;
  }
  bar_ = tb;
  barStyle_ = style;
  side_ = (style & CBRS_ALIGN_ANY) ? (style & CBRS_ALIGN_ANY) : CBRS_TOP;
  frame_ = parent->GetSafeHwnd();
  parent->AddBar(this);
  parent->MainWindow()->addToolBar(AreaOfSide(side_), tb);
  tb->setIconSize(QSize(imageSize_.cx, imageSize_.cy));
  tb->setVisible((style & WS_VISIBLE) != 0);
  if (style & WS_VISIBLE) ModifyStyle(0, WS_VISIBLE);
  return true;
}

FrameWnd* ToolBar::GetOwnerFrame() const {
  return dynamic_cast<FrameWnd*>(Wnd::FromHandle(frame_));
}

bool ToolBar::LoadToolBar(int id) {
  const res::Toolbar* t = FindToolbar(id);
  if (!t || !bar_) return false;
  items_.clear();
  imageSize_ = Size(t->buttonCx, t->buttonCy);
  buttonSize_ = Size(t->buttonCx + 7, t->buttonCy + 7);
  strip_ = LoadToolbarImage(id);
  int image = 0;
  for (int i = 0; i < t->count; ++i) {
    Item it;
    it.id = t->buttons[i];
    if (it.id == 0) {
      it.style = TBBS_SEPARATOR;
      it.image = 0;
    } else {
      // Pictures in the strip belong to buttons only: the ids 100, 0, 101 get pictures 0 and 1,
      // and the separator takes none.
      it.image = image++;
    }
    items_.push_back(it);
  }
  bar_->setIconSize(QSize(imageSize_.cx, imageSize_.cy));
  Rebuild();
  return true;
}

bool ToolBar::SetButtons(const int* ids, int count) {
  if (!bar_ || count < 0) return false;
  items_.clear();
  for (int i = 0; i < count; ++i) {
    Item it;
    // A null ids gives a row of separators, which SetButtonInfo can fill in later.
    it.id = ids ? ids[i] : 0;
    it.style = it.id == 0 ? TBBS_SEPARATOR : TBBS_BUTTON;
    it.image = it.id == 0 ? 0 : i;
    items_.push_back(it);
  }
  Rebuild();
  return true;
}

void ToolBar::SetSizes(Size button, Size image) {
  buttonSize_ = button;
  imageSize_ = image;
  if (bar_) bar_->setIconSize(QSize(image.cx, image.cy));
  Rebuild();
}

// Takes all actions off the bar and adds one per item, in order. ApplyItem puts back the state
// kept in the items, but enabling lives in the action alone, so new button actions start enabled
// until EnableButton or the next update pass.
void ToolBar::Rebuild() {
  if (!bar_) return;
  // The actions that carry placed controls stay (deleting one would take its control).
  for (QAction* a : bar_->actions()) {
    bar_->removeAction(a);
    bool keep = false;
    for (const Item& it : items_)
      if (it.controlAction == a) keep = true;
    // deleteLater waits for the event loop, so an action that is still sending its signal is not
    // destroyed under it.
    if (!keep && a->parent() == bar_) a->deleteLater();
  }
  Hwnd self = GetSafeHwnd();
  for (Item& it : items_) {
    it.action = nullptr;
    // Tested before the separator style, because the item that holds the room for a control may
    // itself be a separator.
    if (it.control) {
      if (!it.controlAction) {
        auto* wa = new QWidgetAction(bar_);
        // QWidgetAction takes ownership of the control here, so this one action is kept in the
        // item and reused by later rebuilds.
        wa->setDefaultWidget(it.control);
        it.controlAction = wa;
      }
      bar_->addAction(it.controlAction);
      it.action = it.controlAction;
      it.control->show();
    } else if (it.style & TBBS_SEPARATOR) {
      // For a separator, image is a width in pixels and not a picture index.
      if (it.image > 0) {
        // Room for a control of that width.
        auto* room = new QWidget(bar_);
        room->setFixedWidth(it.image);
        it.action = bar_->addWidget(room);
      } else {
        it.action = bar_->addSeparator();
      }
    } else {
      auto* a = new QAction(bar_);
      std::string prompt = LoadString(it.id);
      // The string holds the status text, a line break and the tip: with "Save the file" before
      // the break and "Save" after it, the first is the status and the second the tip. Without a
      // break there is no tip.
      std::string tip = prompt.find('\n') == std::string::npos
                            ? std::string()
                            : prompt.substr(prompt.find('\n') + 1);
      std::string status = prompt.substr(0, prompt.find('\n'));
      // The whole cell must lie within the strip: picture 3 at 16 pixels needs a width of 64.
      // Otherwise the button stays without an icon.
      if (!strip_.isNull() && it.image >= 0 && (it.image + 1) * imageSize_.cx <= strip_.width())
        a->setIcon(QIcon(QPixmap::fromImage(
            strip_.copy(it.image * imageSize_.cx, 0, imageSize_.cx, imageSize_.cy))));
      a->setText(it.text.empty() ? ToQt(tip) : ToQt(it.text));
      if (barStyle_ & CBRS_TOOLTIPS) a->setToolTip(ToQt(tip));
      if (barStyle_ & CBRS_FLYBY) a->setStatusTip(ToQt(status));
      a->setProperty("qzCommand", it.id);
      int id = it.id;
      // Captures the handle instead of this, so a bar that is gone by the time of the click is
      // simply not found.
      QObject::connect(a, &QAction::triggered, a, [self, id] {
        if (auto* tb = dynamic_cast<ToolBar*>(Wnd::FromHandle(self))) tb->ClickedButton(id);
      });
      bar_->addAction(a);
      it.action = a;
      if (auto* b = qobject_cast<QToolButton*>(bar_->widgetForAction(a))) {
        if (buttonSize_.cx > 0 && buttonSize_.cy > 0)
          b->setMinimumSize(buttonSize_.cx, buttonSize_.cy);
        b->setToolButtonStyle(a->icon().isNull() && !it.text.empty() ? Qt::ToolButtonTextOnly
                                                                     : Qt::ToolButtonIconOnly);
        // The button is the filter's parent, so both go together.
        if (!(barStyle_ & CBRS_TOOLTIPS)) b->installEventFilter(new NoTips(b));
      }
    }
    ApplyItem(it);
  }
}

void ToolBar::ApplyItem(Item& it) {
  if (!it.action) return;
  it.action->setVisible(!it.hidden);
  if ((it.style & TBBS_SEPARATOR) || it.control) return;
  bool down = it.checked || it.pressed;
  // Qt shows a checked state only on a checkable action, so a plain button is made checkable while
  // it is down. setChecked does not emit triggered, so no command runs from here.
  it.action->setCheckable(down || (it.style & TBBS_CHECKBOX));
  it.action->setChecked(down);
  if (auto* b = qobject_cast<QToolButton*>(bar_->widgetForAction(it.action))) {
    // Indeterminate: the picture greyed while the button stays usable.
    b->setProperty("qzIndeterminate", it.indeterminate);
    // Taken from the action, whose icon is never greyed, so leaving the indeterminate state brings
    // the normal picture back.
    QIcon icon = it.action->icon();
    if (it.indeterminate && !icon.isNull())
      b->setIcon(QIcon(icon.pixmap(QSize(imageSize_.cx, imageSize_.cy), QIcon::Disabled)));
    else
      b->setIcon(icon);
  }
}

void ToolBar::ClickedButton(int id) {
  int i = CommandToIndex(id);
  if (i >= 0) {
    Item& it = items_[static_cast<std::size_t>(i)];
    if (it.style & TBBS_CHECKBOX) it.checked = !it.checked;
    // Qt has already flipped a checkable action on the click; this sets it back to what the item
    // says until a rule decides.
    ApplyItem(it);
  }
  // Posted: the command runs once the click is over, and only when its rule enables it.
  if (frame_) fw::PostMessage(frame_, WM_COMMAND, MakeLong(static_cast<unsigned>(id), 0), 0);
}

int ToolBar::CommandToIndex(int id) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].id == id) return static_cast<int>(i);
  return -1;
}

int ToolBar::GetItemID(int index) const {
  if (index < 0 || index >= GetCount()) return 0;
  const Item& it = items_[static_cast<std::size_t>(index)];
  // A bare separator reads as 0; one with a width or a control gives its id, by which PlaceControl
  // finds it.
  return (it.style & TBBS_SEPARATOR) && !it.control && it.image <= 0 ? 0 : it.id;
}

void ToolBar::GetItemRect(int index, Rect* rect) const {
  *rect = Rect();
  if (!bar_ || index < 0 || index >= GetCount()) return;
  QAction* a = items_[static_cast<std::size_t>(index)].action;
  if (!a) return;
  QRect g = bar_->actionGeometry(a);
  if (QWidget* w = bar_->widgetForAction(a)) g = w->geometry();
  *rect = Rect(g.x(), g.y(), g.x() + g.width(), g.y() + g.height());
}

void ToolBar::SetButtonInfo(int index, int id, unsigned style, int image) {
  if (index < 0 || index >= GetCount()) return;
  Item& it = items_[static_cast<std::size_t>(index)];
  it.id = id;
  it.style = style;
  it.image = image;
  Rebuild();
}

void ToolBar::GetButtonInfo(int index, int& id, unsigned& style, int& image) const {
  id = 0;
  style = 0;
  image = 0;
  if (index < 0 || index >= GetCount()) return;
  const Item& it = items_[static_cast<std::size_t>(index)];
  id = it.id;
  style = it.style;
  image = it.image;
}

unsigned ToolBar::GetButtonStyle(int index) const {
  if (index < 0 || index >= GetCount()) return 0;
  return items_[static_cast<std::size_t>(index)].style;
}

void ToolBar::SetButtonStyle(int index, unsigned style) {
  if (index < 0 || index >= GetCount()) return;
  Item& it = items_[static_cast<std::size_t>(index)];
  // Only a change to or from a separator needs a different kind of action; other bits are applied
  // to the existing one.
  bool rebuild = (it.style & TBBS_SEPARATOR) != (style & TBBS_SEPARATOR);
  it.style = style;
  if (rebuild)
    Rebuild();
  else
    ApplyItem(it);
}

bool ToolBar::SetButtonText(int index, const std::string& text) {
  if (index < 0 || index >= GetCount()) return false;
  Item& it = items_[static_cast<std::size_t>(index)];
  // Update rules set their texts on every idle pass; a text that stays costs nothing.
  if (it.text == text && it.action && it.action->text() == ToQt(text)) return true;
  it.text = text;
  if (it.action && !(it.style & TBBS_SEPARATOR) && !it.control) {
    it.action->setText(ToQt(text));
    if (auto* b = qobject_cast<QToolButton*>(bar_->widgetForAction(it.action)))
      b->setToolButtonStyle(it.action->icon().isNull() ? Qt::ToolButtonTextOnly
                                                       : Qt::ToolButtonIconOnly);
  }
  return true;
}

std::string ToolBar::GetButtonText(int index) const {
  if (index < 0 || index >= GetCount()) return {};
  return items_[static_cast<std::size_t>(index)].text;
}

bool ToolBar::PlaceControl(int id, Wnd* control) {
  int i = CommandToIndex(id);
  if (i < 0 || !control || !control->Outer()) return false;
  items_[static_cast<std::size_t>(i)].control = control->Outer();
  Rebuild();
  return true;
}

bool ToolBar::HideButton(int id, bool hide) {
  int i = CommandToIndex(id);
  if (i < 0) return false;
  Item& it = items_[static_cast<std::size_t>(i)];
  if (it.hidden == hide) return true;
  it.hidden = hide;
  ApplyItem(it);
  return true;
}

bool ToolBar::IsButtonHidden(int id) const {
  int i = CommandToIndex(id);
  return i >= 0 && items_[static_cast<std::size_t>(i)].hidden;
}

bool ToolBar::EnableButton(int id, bool enable) {
  int i = CommandToIndex(id);
  if (i < 0) return false;
  if (QAction* a = items_[static_cast<std::size_t>(i)].action) a->setEnabled(enable);
  return true;
}

bool ToolBar::CheckButton(int id, bool check) {
  int i = CommandToIndex(id);
  if (i < 0) return false;
  Item& it = items_[static_cast<std::size_t>(i)];
  it.checked = check;
  ApplyItem(it);
  return true;
}

bool ToolBar::PressButton(int id, bool press) {
  int i = CommandToIndex(id);
  if (i < 0) return false;
  Item& it = items_[static_cast<std::size_t>(i)];
  it.pressed = press;
  ApplyItem(it);
  return true;
}

bool ToolBar::Indeterminate(int id, bool on) {
  int i = CommandToIndex(id);
  if (i < 0) return false;
  Item& it = items_[static_cast<std::size_t>(i)];
  it.indeterminate = on;
  ApplyItem(it);
  return true;
}

unsigned ToolBar::GetState(int id) const {
  int i = CommandToIndex(id);
  if (i < 0) return 0;
  const Item& it = items_[static_cast<std::size_t>(i)];
  unsigned st = 0;
  if (it.checked) st |= TBSTATE_CHECKED;
  if (it.pressed) st |= TBSTATE_PRESSED;
  if (it.hidden) st |= TBSTATE_HIDDEN;
  if (it.indeterminate) st |= TBSTATE_INDETERMINATE;
  if (it.action && it.action->isEnabled()) st |= TBSTATE_ENABLED;
  return st;
}

void ToolBar::EnableDocking(std::uint32_t sides) {
  if (!bar_) return;
  Qt::ToolBarAreas a;
  if (sides & CBRS_ALIGN_TOP) a |= Qt::TopToolBarArea;
  if (sides & CBRS_ALIGN_BOTTOM) a |= Qt::BottomToolBarArea;
  if (sides & CBRS_ALIGN_LEFT) a |= Qt::LeftToolBarArea;
  if (sides & CBRS_ALIGN_RIGHT) a |= Qt::RightToolBarArea;
  // The side the bar was created on stays allowed, whatever sides says.
  bar_->setAllowedAreas(a | AreaOfSide(side_));
  bar_->setMovable(sides != 0 || (barStyle_ & CBRS_GRIPPER));
}

bool ToolBar::IsFloating() const { return floatWindow_ || (bar_ && bar_->isFloating()); }

void ToolBar::OnUpdateCmdUI(FrameWnd* target, bool disableIfNoHandler) {
  if (!bar_) return;
  // Kept in a local because a rule may destroy this object; the check after the rule compares the
  // handle before it touches a member.
  Hwnd self = GetSafeHwnd();
  for (std::size_t i = 0; i < items_.size(); ++i) {
    Item& it = items_[i];
    if (it.id <= 0 || (it.style & TBBS_SEPARATOR) || it.control || !it.action) continue;
    CmdUI ui(it.id);
    ui.SetPlace(this, nullptr, nullptr, static_cast<int>(i));
    bool enabled = UpdateCommandUI(target, ui, disableIfNoHandler);
    // A rule may rebuild or destroy the bar.
    if (Wnd::FromHandle(self) != this || i >= items_.size() || !items_[i].action) return;
    Item& cur = items_[i];
    if (cur.action->isEnabled() != enabled) cur.action->setEnabled(enabled);
    bool changed = false;
    if (ui.Check()) {
      // 1 means checked and 2 indeterminate, so the two are never both set here; any other value
      // clears both.
      int c = *ui.Check();
      bool checked = c == 1, indet = c == 2;
      if (cur.checked != checked || cur.indeterminate != indet) {
        cur.checked = checked;
        cur.indeterminate = indet;
        changed = true;
      }
    }
    // hidden is the opposite of Visible, so equal values mean the item is out of date: when both
    // are true, the button is shown again.
    if (ui.Visible() && cur.hidden == *ui.Visible()) {
      cur.hidden = !*ui.Visible();
      changed = true;
    }
    if (ui.Text()) SetButtonText(static_cast<int>(i), *ui.Text());
    if (changed) ApplyItem(cur);
  }
}

bool ToolBar::OnCommand(WParam w, LParam l) {
  // Controls on the bar talk to the bar's frame, as buttons do.
  if (FrameWnd* f = GetOwnerFrame()) {
    // The command counts as handled whatever the frame's procedure returns; only without a frame
    // does the default handling run.
    f->WindowProc(WM_COMMAND, w, l);
    return true;
  }
  return Wnd::OnCommand(w, l);
}

}  // namespace fw

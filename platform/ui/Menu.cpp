/*
 * Keeps menus as Qt menus whose actions carry their command id in a property, built from a
 * resource or item by item. Wrappers for sub-menus share one root Menu, which holds the owner
 * window and the tracking flag. When a wired menu is about to show, the root rebuilds the
 * recent-file entries and asks the owner for the state of the commands. A chosen item is posted to
 * the owner as WM_COMMAND, by the action's own handler or, while TrackPopupMenu runs, by that
 * function alone.
 */
#include "Menu.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <vector>

#include "App.h"
#include "CommandIds.h"
#include "MessageBox.h"
#include "QtText.h"
#include "RecentFileList.h"
#include "Resources.h"

namespace fw {

namespace {

constexpr const char* kIdProperty = "qzCommand";
// Marks the entries UpdateItems generates. The first of them has the same id as the placeholder it
// stands in for, so the id alone could not tell them apart.
constexpr const char* kMruProperty = "qzMru";

// Returns 0 for whatever has no command: a null action, a separator, a sub-menu or an action
// without the property.
int ActionId(const QAction* a) {
  if (!a || a->isSeparator() || a->menu()) return 0;
  QVariant v = a->property(kIdProperty);
  return v.isValid() ? v.toInt() : 0;
}

// Qt shows what follows a tab as the shortcut column, as the system's menus do.
QString MenuText(const std::string& text) { return ToQt(text); }

}  // namespace

Menu::Menu() : root_(this) {}

// Wraps a menu that belongs to another one. Only CreatePopupMenu and LoadMenu set owns_, so
// destroying such a wrapper leaves the Qt menu alone.
Menu::Menu(QWidget* widget, Menu* root) : widget_(widget), root_(root) {}

Menu::~Menu() {
  // The wrappers go before the Qt menu, since they refer to sub-menus that are deleted along with
  // it.
  subs_.clear();
  if (owns_ && widget_) delete widget_.data();
}

QMenu* Menu::GetQMenu() const { return qobject_cast<QMenu*>(widget_.data()); }

// The owner is stored at the root, so setting it through a sub-menu's wrapper changes it for the
// whole menu tree.
void Menu::SetOwner(Wnd* owner) { root_->owner_ = owner ? owner->GetSafeHwnd() : 0; }

bool Menu::CreatePopupMenu() {
  if (widget_) return false;
  auto* m = new QMenu;
  widget_ = m;
  owns_ = true;
  Wire(m);
  return true;
}

void Menu::Wire(QMenu* menu) {
  // The handler keeps a plain pointer to the root and not to this wrapper, so the root Menu must
  // outlive the Qt menu or stay in place as long as it can open.
  Menu* root = root_;
  QObject::connect(menu, &QMenu::aboutToShow, menu, [root, menu] { root->UpdateItems(menu); });
}

namespace {

// Posts the command of a chosen item to the menu's owner (a posted command runs only when
// its update rule enables it on arrival).
void PostChoice(Hwnd owner, int id) {
  // Ids of 0 (nothing chosen, a separator) and below are dropped, and so is a choice without an
  // owner.
  if (owner && id > 0) PostMessage(owner, WM_COMMAND, MakeLong(static_cast<unsigned>(id), 0), 0);
}

}  // namespace

bool Menu::LoadMenu(int id) {
  const res::Menu* m = FindMenu(id);
  if (!m || widget_) return false;
  auto* top = new QMenu;
  widget_ = top;
  owns_ = true;
  // The resource is a flat list with depths; stack[d] is the menu that takes items of depth d.
  // After a popup "File" at depth 0 the stack is top, File: an item of depth 1 goes into File, and
  // the next item of depth 0 cuts the stack back to top.
  std::vector<QMenu*> stack{top};
  Menu* root = root_;
  for (int i = 0; i < m->count; ++i) {
    const res::MenuItem& it = m->items[i];
    std::size_t depth = it.depth;
    // A depth beyond the innermost open popup is clamped to it, so the resize below can only
    // shrink the stack and never adds a null menu.
    if (depth >= stack.size()) depth = stack.size() - 1;
    stack.resize(depth + 1);
    QMenu* parent = stack.back();
    QString text = MenuText(ResText(it.text));
    switch (it.type) {
      case res::MenuItemType::Popup: {
        // Each sub-menu is a Qt child of the menu above it, so deleting the top menu deletes the
        // whole tree.
        auto* sub = new QMenu(text, parent);
        parent->addMenu(sub);
        if (it.flags & res::MF_GRAYED) sub->menuAction()->setEnabled(false);
        Wire(sub);
        stack.push_back(sub);
        break;
      }
      case res::MenuItemType::Separator: parent->addSeparator(); break;
      case res::MenuItemType::Item: {
        QAction* a = parent->addAction(text);
        a->setProperty(kIdProperty, it.id);
        if (it.flags & res::MF_GRAYED) a->setEnabled(false);
        if (it.flags & res::MF_CHECKED) {
          a->setCheckable(true);
          a->setChecked(true);
        }
        std::string prompt = LoadString(it.id);
        // The string with the command's own id is its prompt, and only the first line is the
        // status text: "Opens a file\nOpen" shows "Opens a file".
        if (!prompt.empty()) a->setStatusTip(ToQt(prompt.substr(0, prompt.find('\n'))));
        int cmd = it.id;
        QObject::connect(a, &QAction::triggered, a, [root, cmd] {
          // Qt sends this signal during TrackPopupMenu too. Without the check the choice would be
          // posted twice, or posted although the caller asked only for the id.
          if (!root->tracking_) PostChoice(root->owner_, cmd);
        });
        break;
      }
    }
  }
  return true;
}

void Menu::InstallInBar(QMenuBar* bar) {
  if (!bar) return;
  bar->clear();
  if (QMenu* m = GetQMenu()) {
    // The bar shows the same actions, not copies, so later changes to them appear in the bar at
    // once. They still belong to this menu, which must live as long as the bar shows them.
    for (QAction* a : m->actions()) bar->addAction(a);
  }
}

int Menu::GetMenuItemCount() const {
  return widget_ ? static_cast<int>(widget_->actions().size()) : -1;
}

// A sub-menu gives -1; a separator and a position out of range both give 0.
int Menu::GetMenuItemID(int pos) const {
  if (!widget_ || pos < 0 || pos >= widget_->actions().size()) return 0;
  QAction* a = widget_->actions()[pos];
  if (a->menu()) return -1;
  return ActionId(a);
}

Menu* Menu::GetSubMenu(int pos) {
  if (!widget_ || pos < 0 || pos >= widget_->actions().size()) return nullptr;
  QMenu* m = widget_->actions()[pos]->menu();
  if (!m) return nullptr;
  // The wrapper is made on first request and reused afterwards. It belongs to this Menu, so
  // callers must not delete it or keep it beyond DeleteMenu or the life of this object.
  auto& slot = subs_[m];
  if (!slot) slot.reset(new Menu(m, root_));
  return slot.get();
}

QAction* Menu::FindAction(unsigned item, unsigned flags, QWidget** container) const {
  if (!widget_) return nullptr;
  if (flags & MF_BYPOSITION) {
    auto pos = static_cast<qsizetype>(item);
    if (pos >= widget_->actions().size()) return nullptr;
    if (container) *container = widget_;
    return widget_->actions()[pos];
  }
  // By command: this menu first, then its sub-menus, depth first.
  std::vector<QWidget*> todo{widget_};
  while (!todo.empty()) {
    QWidget* w = todo.back();
    todo.pop_back();
    const auto acts = w->actions();
    for (QAction* a : acts) {
      // Id 0 never matches, because ActionId gives 0 for separators and sub-menus. A sub-menu
      // entry can therefore be reached only by position.
      if (ActionId(a) == static_cast<int>(item) && item != 0) {
        if (container) *container = w;
        return a;
      }
    }
    // Pushed in reverse so that the first sub-menu is taken from the stack first.
    for (auto it = acts.rbegin(); it != acts.rend(); ++it)
      if ((*it)->menu()) todo.push_back((*it)->menu());
  }
  return nullptr;
}

std::string Menu::GetMenuString(unsigned item, unsigned flags) const {
  QAction* a = FindAction(item, flags, nullptr);
  return a ? FromQt(a->menu() ? a->menu()->title() : a->text()) : std::string();
}

// pos is a position with MF_BYPOSITION and otherwise the command to insert before; 0xFFFFFFFF
// appends. A command found only inside a sub-menu makes the call fail.
bool Menu::InsertMenu(unsigned pos, unsigned flags, int id, const std::string& text) {
  auto* m = GetQMenu();
  if (!m) return false;
  QAction* before = nullptr;
  if (pos != 0xFFFFFFFFu) {
    QWidget* c = nullptr;
    before = FindAction(pos, flags & MF_BYPOSITION, &c);
    if (before && c != m) return false;  // only into this menu itself
  }
  QAction* a = nullptr;
  if (flags & MF_SEPARATOR) {
    a = new QAction(m);
    a->setSeparator(true);
  } else {
    a = new QAction(MenuText(text), m);
    a->setProperty(kIdProperty, id);
    if (flags & MF_GRAYED) a->setEnabled(false);
    if (flags & MF_CHECKED) {
      a->setCheckable(true);
      a->setChecked(true);
    }
    Menu* root = root_;
    QObject::connect(a, &QAction::triggered, a, [root, id] {
      if (!root->tracking_) PostChoice(root->owner_, id);
    });
  }
  // A null before appends, so a position past the end, such as 5 in a menu of three items, puts
  // the new item last.
  m->insertAction(before, a);
  return true;
}

bool Menu::AppendMenu(unsigned flags, int id, const std::string& text) {
  return InsertMenu(0xFFFFFFFFu, flags, id, text);
}

bool Menu::ModifyMenu(unsigned item, unsigned flags, int newId, const std::string& text) {
  QAction* a = FindAction(item, flags & MF_BYPOSITION, nullptr);
  if (!a) return false;
  if (a->menu()) {
    // A sub-menu entry only gets a new title; newId is not used for it.
    a->menu()->setTitle(MenuText(text));
  } else {
    a->setText(MenuText(text));
    if (newId) a->setProperty(kIdProperty, newId);
  }
  return true;
}

bool Menu::DeleteMenu(unsigned item, unsigned flags) {
  QWidget* c = nullptr;
  QAction* a = FindAction(item, flags & MF_BYPOSITION, &c);
  if (!a) return false;
  if (QMenu* sub = a->menu()) {
    // subs_ is keyed by the menu's address, so the wrapper must go before the menu is deleted. A
    // later menu at the same address would otherwise get the stale wrapper. Pointers from
    // GetSubMenu to it are invalid from here on.
    subs_.erase(sub);
    if (sub->parent() == c) {
      delete sub;  // takes its menu action along
      return true;
    }
  }
  c->removeAction(a);
  // An action that another object owns is only taken out of the menu, not deleted.
  if (a->parent() == c) delete a;
  return true;
}

// Returns the previous state, or -1 when there is no such item. Qt has a single disabled state, so
// MF_DISABLED and MF_GRAYED have the same effect. For a command item the result holds until the
// next UpdateMenuItems, which sets the enabled state again.
int Menu::EnableMenuItem(unsigned item, unsigned flags) {
  QAction* a = FindAction(item, flags & MF_BYPOSITION, nullptr);
  if (!a) return -1;
  int old = a->isEnabled() ? MF_ENABLED : MF_GRAYED;
  a->setEnabled(!(flags & (MF_GRAYED | MF_DISABLED)));
  return old;
}

int Menu::CheckMenuItem(unsigned item, unsigned flags) {
  QAction* a = FindAction(item, flags & MF_BYPOSITION, nullptr);
  if (!a) return -1;
  int old = a->isChecked() ? MF_CHECKED : MF_UNCHECKED;
  // Made checkable first, since Qt shows no check mark on an action that is not. It stays
  // checkable after the mark is removed.
  a->setCheckable(true);
  a->setChecked((flags & MF_CHECKED) != 0);
  return old;
}

unsigned Menu::GetMenuState(unsigned item, unsigned flags) const {
  QAction* a = FindAction(item, flags & MF_BYPOSITION, nullptr);
  if (!a) return 0xFFFFFFFFu;
  unsigned st = 0;
  if (!a->isEnabled()) st |= MF_GRAYED;
  if (a->isChecked()) st |= MF_CHECKED;
  if (a->menu()) st |= MF_POPUP;
  if (a->isSeparator()) st |= MF_SEPARATOR;
  return st;
}

void UpdateMenuItems(QMenu* menu, Wnd* target) {
  if (!menu || !target) return;
  const auto acts = menu->actions();
  int index = 0;
  for (QAction* a : acts) {
    // Counted before the skip below, so the place given to CmdUI includes separators and
    // sub-menus: behind one item and a separator it is 2.
    ++index;
    int id = ActionId(a);
    if (id <= 0 || a->property(kMruProperty).isValid()) continue;
    CmdUI ui(id);
    ui.SetPlace(nullptr, nullptr, nullptr, index - 1);
    // The enabled state is set for each command item, while check, text and visibility change only
    // when the update rule supplied them. A check value other than 0 shows as checked.
    a->setEnabled(UpdateCommandUI(target, ui, true));
    if (ui.Check()) {
      a->setCheckable(true);
      a->setChecked(*ui.Check() != 0);
    }
    if (ui.Text()) a->setText(MenuText(*ui.Text()));
    if (ui.Visible()) a->setVisible(*ui.Visible());
  }
}

void Menu::UpdateItems(QMenu* menu) {
  if (!menu) return;
  // The recent-file entries stand where the menu holds ID_FILE_MRU_FILE1.
  QAction* anchor = nullptr;
  for (QAction* a : menu->actions()) {
    // The placeholder stays in the menu, hidden while there are entries, so that the next update
    // finds the place again.
    if (ActionId(a) == ID_FILE_MRU_FILE1 && !a->property(kMruProperty).isValid()) anchor = a;
  }
  if (anchor) {
    for (QAction* a : menu->actions()) {
      if (a->property(kMruProperty).isValid()) {
        // actions() returned its own list, so removing from the menu does not disturb the loop.
        // deleteLater keeps the action alive until control is back in the event loop, in case it
        // is still in use.
        menu->removeAction(a);
        a->deleteLater();
      }
    }
    App* app = App::Current();
    RecentFileList* list = app ? app->GetRecentFileList() : nullptr;
    int n = list ? list->GetSize() : 0;
    bool any = false;
    Menu* root = root_;
    for (int i = 0; i < n; ++i) {
      std::string name = list->GetDisplayName(i);
      if (name.empty()) continue;
      // The id follows the index in the list, not the number of entries shown: if the second of
      // three names is empty, the others get offsets 0 and 2.
      int id = ID_FILE_MRU_FILE1 + i;
      auto* a = new QAction(MenuText(name), menu);
      a->setProperty(kIdProperty, id);
      a->setProperty(kMruProperty, true);
      QObject::connect(a, &QAction::triggered, a, [root, id] {
        if (!root->tracking_) PostChoice(root->owner_, id);
      });
      menu->insertAction(anchor, a);
      any = true;
    }
    // Without entries the resource's item stands, greyed.
    anchor->setVisible(!any);
  }
  UpdateMenuItems(menu, GetOwner());
  // Must come after UpdateMenuItems, which treats the placeholder as an ordinary command and could
  // enable it.
  if (anchor) anchor->setEnabled(false);
}

namespace {

// Lists the tree in display order, a sub-menu's items right behind its entry and one level deeper.
// The ids follow GetMenuItemID: 0 for a separator, -1 for a sub-menu.
void Collect(QMenu* menu, int depth, std::vector<PopupMenuItem>& out) {
  for (QAction* a : menu->actions()) {
    PopupMenuItem it;
    it.depth = depth;
    it.enabled = a->isEnabled();
    it.checked = a->isChecked();
    it.visible = a->isVisible();
    if (a->isSeparator()) {
      it.id = 0;
    } else if (a->menu()) {
      it.id = -1;
      it.text = FromQt(a->menu()->title());
    } else {
      it.id = ActionId(a);
      it.text = FromQt(a->text());
    }
    out.push_back(it);
    if (a->menu()) Collect(a->menu(), depth + 1, out);
  }
}

// The chosen id must be an enabled, shown item of the menu (hooks may answer anything).
bool Offered(QMenu* menu, int id) {
  for (QAction* a : menu->actions()) {
    if (a->menu()) {
      // Nothing below a disabled sub-menu counts as offered, as the user could not open it.
      if (a->isEnabled() && Offered(a->menu(), id)) return true;
    } else if (ActionId(a) == id) {
      return a->isEnabled() && a->isVisible();
    }
  }
  return false;
}

}  // namespace

int Menu::TrackPopupMenu(unsigned flags, int x, int y, Wnd* owner) {
  QMenu* m = GetQMenu();
  if (!m) return 0;
  SetOwner(owner);
  Hwnd ownerHandle = owner ? owner->GetSafeHwnd() : 0;
  // Silences the actions' own handlers until the menu closes; the choice is delivered only at the
  // end of this function. The owner set above stays in place afterwards.
  root_->tracking_ = true;
  int chosen = 0;
  if (DialogHooks* h = GetDialogHooks()) {
    // The states are those of the moment the menu opens, sub-menus included.
    UpdateItems(m);
    // The hook shows no Qt menu, so aboutToShow does not come and the updates are made by hand.
    // findChildren searches all levels, which reaches nested sub-menus too.
    for (QMenu* sub : m->findChildren<QMenu*>()) UpdateItems(sub);
    PopupMenuCall call;
    Collect(m, 0, call.items);
    call.pt = {x, y};
    call.flags = flags;
    call.owner = ownerHandle;
    int id = h->TrackPopupMenu(call);
    if (id > 0 && Offered(m, id)) chosen = id;
  } else {
    // Blocks until the menu closes. Dismissing it returns null, which ActionId turns into 0.
    QAction* a = m->exec(QPoint(x, y));
    chosen = ActionId(a);
  }
  root_->tracking_ = false;
  // With TPM_RETURNCMD the caller gets the id and nothing is posted. Otherwise the command is
  // posted and the result only says whether something was chosen.
  if (flags & TPM_RETURNCMD) return chosen;
  PostChoice(ownerHandle, chosen);
  return chosen ? 1 : 0;
}

}  // namespace fw

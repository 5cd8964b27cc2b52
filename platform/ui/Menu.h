// Menus from the program's menu resources: the menu bar of a frame and pop-up menus shown
// at a screen point. Items carry command ids; what an item looks like (enabled, checked,
// text, shown) comes from the update rules of its owner's command route, asked each time
// the menu opens. A chosen item posts WM_COMMAND(id) to the owner, so the command runs only
// when its rule still enables it.
#pragma once

#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <string>

#include "Wnd.h"

class QMenu;
class QMenuBar;
class QWidget;
class QAction;

namespace fw {

// Item flags (ModifyMenu, AppendMenu, EnableMenuItem, CheckMenuItem, DeleteMenu).
constexpr unsigned MF_BYCOMMAND = 0x0000;
constexpr unsigned MF_BYPOSITION = 0x0400;
constexpr unsigned MF_STRING = 0x0000;
constexpr unsigned MF_ENABLED = 0x0000;
constexpr unsigned MF_GRAYED = 0x0001;
constexpr unsigned MF_DISABLED = 0x0002;
constexpr unsigned MF_UNCHECKED = 0x0000;
constexpr unsigned MF_CHECKED = 0x0008;
constexpr unsigned MF_POPUP = 0x0010;
constexpr unsigned MF_SEPARATOR = 0x0800;
// TrackPopupMenu flags.
constexpr unsigned TPM_LEFTALIGN = 0x0000;
constexpr unsigned TPM_RIGHTBUTTON = 0x0002;
constexpr unsigned TPM_NONOTIFY = 0x0080;
constexpr unsigned TPM_RETURNCMD = 0x0100;

class Menu {
public:
  Menu();
  ~Menu();
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  // Builds the menu of resource id: the top-level pop-ups become its sub-menus (for a
  // frame's menu bar, or for GetSubMenu(0)->TrackPopupMenu). False when there is none.
  bool LoadMenu(int id);
  // An empty pop-up menu to fill with AppendMenu.
  bool CreatePopupMenu();
  bool IsLoaded() const { return widget_ != nullptr; }

  int GetMenuItemCount() const;
  // Command id of the item at pos; -1 for a sub-menu, 0 for a separator or a bad pos.
  int GetMenuItemID(int pos) const;
  // The sub-menu at pos (a handle that lives as long as this menu); null when none.
  Menu* GetSubMenu(int pos);
  std::string GetMenuString(unsigned item, unsigned flags) const;

  bool AppendMenu(unsigned flags, int id = 0, const std::string& text = {});
  bool InsertMenu(unsigned pos, unsigned flags, int id = 0, const std::string& text = {});
  // Changes text (and id) of an item, found by command anywhere below or by position.
  bool ModifyMenu(unsigned item, unsigned flags, int newId, const std::string& text);
  // Removes an item (found by command anywhere below, or by position). False when none.
  bool DeleteMenu(unsigned item, unsigned flags);
  bool RemoveMenu(unsigned item, unsigned flags) { return DeleteMenu(item, flags); }
  // Previous state (MF_GRAYED or MF_CHECKED), or -1 when the item is not there.
  int EnableMenuItem(unsigned item, unsigned flags);
  int CheckMenuItem(unsigned item, unsigned flags);
  unsigned GetMenuState(unsigned item, unsigned flags) const;

  // Shows the menu at the screen point and posts WM_COMMAND(chosen id) to owner; with
  // TPM_RETURNCMD returns the chosen id instead (0: nothing chosen). Item states come
  // from owner's update rules. Goes through the dialog hooks, so tests can choose.
  int TrackPopupMenu(unsigned flags, int x, int y, Wnd* owner);

  // ---- for the layer

  // The window whose route answers the update rules and receives the commands.
  void SetOwner(Wnd* owner);
  Wnd* GetOwner() const { return root_->owner_ ? Wnd::FromHandle(root_->owner_) : nullptr; }
  // Shows this (loaded) menu as the menu bar of a frame window.
  void InstallInBar(QMenuBar* bar);
  // Runs the update rules for the items of one Qt menu of this tree.
  void UpdateItems(QMenu* menu);
  QMenu* GetQMenu() const;

private:
  Menu(QWidget* widget, Menu* root);
  QAction* FindAction(unsigned item, unsigned flags, QWidget** container) const;
  void Wire(QMenu* menu);

  QPointer<QWidget> widget_;  // QMenu (pop-up) or a hidden QMenu holding the bar's pop-ups
  bool owns_ = false;
  Menu* root_;
  Hwnd owner_ = 0;
  std::map<QMenu*, std::unique_ptr<Menu>> subs_;
  bool tracking_ = false;
};

// Runs the update rules of target's route for the items of menu (enabled, checked, text,
// shown); items without a rule are enabled when a handler exists on the route.
void UpdateMenuItems(QMenu* menu, Wnd* target);

}  // namespace fw

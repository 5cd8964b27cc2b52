// Command tables and their update rules.
//
// Every object that commands reach (windows, documents, the application) is a CmdTarget
// with a table: command id -> handler, plus an update rule that says whether the command
// is enabled, checked and visible right now. Frames route a command from the focused view
// through its document and the frames to the application (OnCmdMsg); menus and tool bars
// ask the same route for the update rules when they are shown and when the program is
// idle, and a command that arrives as a message (posted, sent or from an accelerator) runs
// only when its update rule enables it at that moment.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fw {

class ToolBar;
class StatusBar;
class Menu;

// OnCmdMsg's code for the question "what does the update rule say?" (with a CmdUI).
constexpr unsigned CN_UPDATE_COMMAND_UI = 0xFFFFFFFFu;
// Codes of plain commands: 0 from a menu or button, 1 from an accelerator.
constexpr unsigned CN_COMMAND = 0;

// What an update rule sets for one command, and where the command is shown.
class CmdUI {
public:
  explicit CmdUI(int id) : id_(id) {}

  int GetID() const { return id_; }
  void Enable(bool on = true);
  // 0 unchecked, 1 checked (a tool-bar button shows pressed), 2 indeterminate.
  void SetCheck(int check = 1);
  void SetRadio(bool on = true) { SetCheck(on ? 1 : 0); }
  void SetText(const std::string& text);
  // Hides or shows the menu item or tool-bar button.
  void Show(bool visible = true);

  // Where the command is being shown (one of them, or none for a command being run).
  ToolBar* GetToolBar() const { return toolBar_; }
  StatusBar* GetStatusBar() const { return statusBar_; }
  Menu* GetMenu() const { return menu_; }
  int GetIndex() const { return index_; }
  void SetPlace(ToolBar* bar, StatusBar* status, Menu* menu, int index) {
    toolBar_ = bar;
    statusBar_ = status;
    menu_ = menu;
    index_ = index;
  }

  // The answers (read by menus, bars and the command check).
  bool IsEnabled() const { return enabled_; }
  bool EnableSet() const { return enableSet_; }
  std::optional<int> Check() const { return check_; }
  const std::optional<std::string>& Text() const { return text_; }
  std::optional<bool> Visible() const { return visible_; }
  // An update rule ran for the command.
  bool RuleRan() const { return ruleRan_; }
  void MarkRuleRan() { ruleRan_ = true; }
  // A handler for the command lies on the route (menus and bars enable such commands
  // when no rule speaks for them, and disable the others).
  bool HandlerFound() const { return handlerFound_; }
  void MarkHandlerFound() { handlerFound_ = true; }

private:
  int id_;
  ToolBar* toolBar_ = nullptr;
  StatusBar* statusBar_ = nullptr;
  Menu* menu_ = nullptr;
  int index_ = -1;
  bool enabled_ = true;
  bool enableSet_ = false;
  std::optional<int> check_;
  std::optional<std::string> text_;
  std::optional<bool> visible_;
  bool ruleRan_ = false;
  bool handlerFound_ = false;
};

class CmdTarget;

// One line of a class's command table: id, handler, update rule (both members of T).
template <class T>
struct CommandRule {
  int id;
  void (T::*handler)();
  void (T::*update)(CmdUI*) = nullptr;
};

class CmdTarget {
public:
  CmdTarget() = default;
  virtual ~CmdTarget() = default;
  CmdTarget(const CmdTarget&) = delete;
  CmdTarget& operator=(const CmdTarget&) = delete;

  // WM_COMMAND of a menu, accelerator, tool-bar button or push button (code 0 or 1).
  // A later mapping of the same id replaces the earlier one.
  void MapCommand(int id, std::function<void()> handler);
  void MapCommandRange(int first, int last, std::function<void(int id)> handler);
  // The update rule of a command (or range): called with the CmdUI to fill in.
  void MapUpdateCommandUI(int id, std::function<void(CmdUI*)> rule);
  void MapUpdateCommandUIRange(int first, int last, std::function<void(CmdUI*)> rule);
  // WM_COMMAND notification code of control id (EN_CHANGE, CBN_SELCHANGE, ...).
  void MapControl(int id, unsigned code, std::function<void()> handler);

  // A whole table of a class at once: MapCommands(this, kCommands).
  template <class T, std::size_t N>
  void MapCommands(T* self, const CommandRule<T> (&rules)[N]) {
    MapCommands(self, rules, N);
  }
  template <class T>
  void MapCommands(T* self, const CommandRule<T>* rules, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const CommandRule<T>& r = rules[i];
      if (r.handler) MapCommand(r.id, [self, h = r.handler] { (self->*h)(); });
      if (r.update) MapUpdateCommandUI(r.id, [self, u = r.update](CmdUI* ui) { (self->*u)(ui); });
    }
  }

  // Routing. Without ui: runs the handler of id/code and returns true when one ran. With
  // ui (code CN_UPDATE_COMMAND_UI): runs the update rule and returns true when one ran;
  // a handler met on the way is noted in ui. Frames, views and documents extend this to
  // pass the command on; the base looks at this object's own table only.
  virtual bool OnCmdMsg(int id, unsigned code, CmdUI* ui);

  // Asks the route of this target for the update rule of id (true: enabled). A command
  // without a rule is enabled; without a rule and without a handler it is enabled only
  // when disableWithoutHandler is false.
  bool QueryCommandEnabled(int id, bool disableWithoutHandler = false);

protected:
  // This object's own table only (what the base OnCmdMsg does).
  bool DispatchOwn(int id, unsigned code, CmdUI* ui);

private:
  enum class EntryKind { Command, Update, Control };
  struct Entry {
    int first, last;
    EntryKind kind;
    unsigned code;  // Control only
    std::function<void(int)> command;
    std::function<void(CmdUI*)> update;
  };
  Entry* FindEntry(int first, int last, EntryKind kind, unsigned code);
  std::vector<Entry> entries_;
};

// Runs the update rule of id on target's route into ui (what menus and bars do).
// Returns whether the command is enabled: the rule's answer, or without a rule whether a
// handler exists (when autoDisable) or true.
bool UpdateCommandUI(CmdTarget* target, CmdUI& ui, bool autoDisable);

}  // namespace fw

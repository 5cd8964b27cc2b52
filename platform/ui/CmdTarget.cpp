/*
 * Keeps handlers and update rules in one table and searches it in the order of mapping, where the
 * first match wins. The Map functions replace an entry with the same key or append a new one.
 * UpdateCommandUI sends a CmdUI along the virtual OnCmdMsg and reads the answer from the marks
 * that DispatchOwn and the rule leave in it.
 */
#include "CmdTarget.h"

namespace fw {

void CmdUI::Enable(bool on) {
  enabled_ = on;
  // enabled_ starts as true, so this flag tells an explicit answer from the default.
  enableSet_ = true;
}

void CmdUI::SetCheck(int check) { check_ = check; }

void CmdUI::SetText(const std::string& text) { text_ = text; }

void CmdUI::Show(bool visible) { visible_ = visible; }

// Both ends of the range must match. Mapping 5 after the range 1 to 10 therefore appends an entry,
// and a search for 5 still meets the range first. The pointer holds only until entries_ grows.
CmdTarget::Entry* CmdTarget::FindEntry(int first, int last, EntryKind kind, unsigned code) {
  for (Entry& e : entries_) {
    if (e.first == first && e.last == last && e.kind == kind &&
        (kind != EntryKind::Control || e.code == code))
      return &e;
  }
  return nullptr;
}

void CmdTarget::MapCommand(int id, std::function<void()> handler) {
  MapCommandRange(id, id, [h = std::move(handler)](int) { h(); });
}

void CmdTarget::MapCommandRange(int first, int last, std::function<void(int)> handler) {
  if (Entry* e = FindEntry(first, last, EntryKind::Command, 0)) {
    e->command = std::move(handler);
    return;
  }
  entries_.push_back({first, last, EntryKind::Command, 0, std::move(handler), {}});
}

void CmdTarget::MapUpdateCommandUI(int id, std::function<void(CmdUI*)> rule) {
  MapUpdateCommandUIRange(id, id, std::move(rule));
}

void CmdTarget::MapUpdateCommandUIRange(int first, int last, std::function<void(CmdUI*)> rule) {
  if (Entry* e = FindEntry(first, last, EntryKind::Update, 0)) {
    e->update = std::move(rule);
    return;
  }
  entries_.push_back({first, last, EntryKind::Update, 0, {}, std::move(rule)});
}

void CmdTarget::MapControl(int id, unsigned code, std::function<void()> handler) {
  auto fn = [h = std::move(handler)](int) { h(); };
  if (Entry* e = FindEntry(id, id, EntryKind::Control, code)) {
    e->command = std::move(fn);
    return;
  }
  entries_.push_back({id, id, EntryKind::Control, code, std::move(fn), {}});
}

bool CmdTarget::DispatchOwn(int id, unsigned code, CmdUI* ui) {
  if (ui) {
    bool handler = false;
    for (const Entry& e : entries_) {
      if (id < e.first || id > e.last) continue;
      if (e.kind == EntryKind::Update) {
        auto rule = e.update;  // the rule may change the table
        ui->MarkRuleRan();
        rule(ui);
        return true;
      }
      // A handler is only remembered here, since a rule may stand further down the table.
      if (e.kind == EntryKind::Command) handler = true;
    }
    if (handler) ui->MarkHandlerFound();
    // False lets an overriding OnCmdMsg go on looking for a rule elsewhere.
    return false;
  }
  for (const Entry& e : entries_) {
    if (id < e.first || id > e.last) continue;
    bool match = e.kind == EntryKind::Command   ? (code == 0 || code == 1)
                 : e.kind == EntryKind::Control ? e.code == code
                                                : false;
    if (match) {
      auto fn = e.command;  // the handler may change the table
      fn(id);
      return true;
    }
  }
  return false;
}

bool CmdTarget::OnCmdMsg(int id, unsigned code, CmdUI* ui) { return DispatchOwn(id, code, ui); }

bool UpdateCommandUI(CmdTarget* target, CmdUI& ui, bool autoDisable) {
  if (!target) return !autoDisable;
  // The result is not needed, because ui records whether a rule ran or a handler was met.
  target->OnCmdMsg(ui.GetID(), CN_UPDATE_COMMAND_UI, &ui);
  if (ui.RuleRan()) return ui.IsEnabled();
  return autoDisable ? ui.HandlerFound() : true;
}

bool CmdTarget::QueryCommandEnabled(int id, bool disableWithoutHandler) {
  CmdUI ui(id);
  return UpdateCommandUI(this, ui, disableWithoutHandler);
}

}  // namespace fw

/*
 * Plays the notes program and its user inside a test process. NotesRun saves the language to the
 * "Lang" profile before it starts the application, and Stop or the destructor ends it. Hooks
 * records pop-up menus and gives the prepared answers, with 0 or false when none is set. The view
 * getters search the active document and give null without one.
 */
#include "DocViewFixture.h"

#include <QCoreApplication>
#include <cstdio>

#include "Paths.h"
#include "Profile.h"
#include "View.h"

namespace docviewtest {

int Hooks::TrackPopupMenu(const fw::PopupMenuCall& call) {
  popups.push_back(call);
  if (popupChoices.empty()) return 0;
  int id = popupChoices.front();
  popupChoices.pop_front();
  return id;
}

bool Hooks::PageSetupDialog(fw::PageSetupCall& call) {
  if (!pageSetupOk) return false;
  call = pageSetupAnswer;
  return true;
}

unsigned Hooks::DoDragDrop(const fw::DragCall& call) { return onDrag ? onDrag(call) : 0; }

NotesRun::NotesRun(std::vector<std::string> args, int language)
    : app_(std::make_unique<notes::NotesApp>()) {
  fw::Profile lang("Lang");
  lang.WriteInt("", "Lang", language);
  lang.Save();
  args_.push_back("qz_notes");
  for (auto& a : args) args_.push_back(a);
  // Taken only once args_ is complete: a later push_back could move the strings and leave these
  // pointers dangling.
  for (auto& a : args_) argv_.push_back(a.data());
  argv_.push_back(nullptr);
  ok = app_->Start(static_cast<int>(args_.size()), argv_.data());
  Settle(10);
}

NotesRun::~NotesRun() { Stop(); }

// Gives the code of Finish, or 0 on a second call or after a failed start.
int NotesRun::Stop() {
  if (stopped_) return 0;
  stopped_ = true;
  int code = 0;
  if (ok) {
    app_->CloseAllDocuments(true);
    if (app_->frame) app_->frame->DestroyWindow();
    code = app_->Finish();
  }
  Settle(10);
  app_.reset();
  Settle(10);
  return code;
}

notes::NotesDoc* NotesRun::Doc() {
  return app_ && app_->frame ? dynamic_cast<notes::NotesDoc*>(app_->frame->GetActiveDocument())
                             : nullptr;
}

notes::NotesForm* NotesRun::Form() {
  if (notes::NotesDoc* d = Doc())
    for (fw::ViewBase* v : d->GetViews())
      if (auto* f = dynamic_cast<notes::NotesForm*>(v)) return f;
  return nullptr;
}

notes::NotesTable* NotesRun::Table() {
  if (notes::NotesDoc* d = Doc())
    for (fw::ViewBase* v : d->GetViews())
      if (auto* t = dynamic_cast<notes::NotesTable*>(v)) return t;
  return nullptr;
}

void Settle(int ms) {
  qztest::ProcessEvents(ms);
  // Processing events alone can leave deferred deletions pending, so they are sent explicitly.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  qztest::ProcessEvents(0);
}

std::string ProfilePath(const std::string& name) {
  return fw::JoinPath(fw::ConfigFolder(), name + ".ini");
}

}  // namespace docviewtest

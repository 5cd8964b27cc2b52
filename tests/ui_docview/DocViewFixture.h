// What the UI layer tests of the second half share: the notes program running inside the
// test (its application object started without an event loop of its own) and a recorder
// of the system dialogs that also answers pop-up menus, the page set-up and drags.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MessageBox.h"
#include "Notes.h"
#include "QtTestSupport.h"

namespace docviewtest {

class Hooks : public qztest::DialogRecorder {
public:
  int TrackPopupMenu(const fw::PopupMenuCall& call) override;
  bool PageSetupDialog(fw::PageSetupCall& call) override;
  unsigned DoDragDrop(const fw::DragCall& call) override;

  std::deque<int> popupChoices;  // 0: closed without a choice
  std::vector<fw::PopupMenuCall> popups;
  bool pageSetupOk = false;
  fw::PageSetupCall pageSetupAnswer;
  // What a drag does: deliver it somewhere and give the effect.
  std::function<unsigned(const fw::DragCall&)> onDrag;
};

// The notes program, started as its main would start it.
class NotesRun {
public:
  // language: the "Lang" value the program finds (0 German, 1 English).
  explicit NotesRun(std::vector<std::string> args = {}, int language = 0);
  ~NotesRun();
  bool ok = false;
  notes::NotesApp& app() { return *app_; }
  notes::MainFrame& frame() { return *app_->frame; }
  // The active document and its two views.
  notes::NotesDoc* Doc();
  notes::NotesForm* Form();
  notes::NotesTable* Table();
  // Ends the program as its exit would (ExitInstance, the profile written).
  int Stop();

private:
  std::unique_ptr<notes::NotesApp> app_;
  std::vector<std::string> args_;
  std::vector<char*> argv_;
  bool stopped_ = false;
};

// Lets posted messages, deferred deletions and the idle update run.
void Settle(int ms = 30);
std::string ProfilePath(const std::string& name);

}  // namespace docviewtest

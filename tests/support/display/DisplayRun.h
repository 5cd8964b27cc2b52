// The whole display inside a test: every part registered (the line recorder as window
// kind 0, the layout document, the channel table, the dialogs), the application started
// as its main would start it, and helpers to open a line recorder on chosen channels and
// read back what a row drew.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ChildWndDataViewSynchron.h"
#include "DiagrammSynchron.h"
#include "MainFrame.h"
#include "SkorvaApp.h"

namespace disptest {

// The shell's hooks and kinds cleared, then RegisterSkorvaParts; editing allowed; the
// display's settings start afresh.
void UseWholeDisplay();

// The display program running inside the test, started as its main would start it (with
// args after the program's name), without an event loop of its own.
class DisplayRun {
public:
  // Without the splash window by default (it takes the first key or click for itself).
  explicit DisplayRun(std::vector<std::string> args = {"/nologo"});
  ~DisplayRun();
  bool ok = false;
  CSkorvaApp& app() { return *app_; }
  CMainFrame& frame() { return *app_->GetMainFrame(); }
  int Stop();

private:
  std::unique_ptr<CSkorvaApp> app_;
  std::vector<std::string> args_;
  std::vector<char*> argv_;
  bool stopped_ = false;
};

// Lets posted messages, timers and deferred deletions run.
void Settle(int ms = 30);

// The line recorder of frame slot index (null when that slot holds another window).
CChildWndDataViewSynchron* LineRecorder(CMainFrame& frame, int index);
// Opens a new line recorder window with one row per list index in rows (each row the
// channels of its entry); null when no window could be made.
CChildWndDataViewSynchron* OpenLineRecorder(CMainFrame& frame,
                                            const std::vector<std::vector<int>>& rows);

// Where record kanal of row drew its trace across the time axis at one column (along):
// the smallest and largest pixel across the axis that holds the record's colour, and how
// many such pixels there are (0: none). Read from the row's off-screen picture.
struct TraceSpan {
  int lo = 0;
  int hi = -1;
  int count = 0;
};
TraceSpan TraceAt(const CDiagramm& row, int kanal, int along);

}  // namespace disptest

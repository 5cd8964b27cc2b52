// What the display's program registers with its shell: the data windows by view type and
// the layout document. The shell's own tests register stand-in windows and layout
// handlers instead, to test the main frame and the view base alone.
//
//  - Window kinds: one factory per view type 0..6 (0 line recorder, 1 combined page,
//    2 data logger, 3 min/max window, 4 level monitor, 5 scope, 6 FFT window). The add
//    commands, New and the layout reader make frames through it; a kind that is not
//    registered cannot be added (its command is disabled).
//  - The layout document (".skv"): CMainFrame::SaveLayout and LoadLayout hand their work
//    to it; codes 8 and 9 of the recorder come through them.
//
// Everything is set once at program start (the program's main, or a registration
// function of the part) and read on the user-interface thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

class CChildFrame;
class CMainFrame;

// ---- window kinds

constexpr int kViewTypeCount = 7;

// A new, not yet created frame of one kind (its constructor fixes its view type).
using ChildFrameFactory = std::function<std::unique_ptr<CChildFrame>()>;

// Registers (or replaces, or with an empty factory removes) the kind of viewType 0..6;
// false for another view type.
bool RegisterWindowKind(int viewType, ChildFrameFactory factory);
bool IsWindowKindRegistered(int viewType);
// A new frame of the kind; null when viewType is not registered.
std::unique_ptr<CChildFrame> NewWindowOfKind(int viewType);

// ---- the rest

struct ShellHooks {
  // The layout document: save writes the main frame's document path (false: not
  // written, the reason already shown); load replaces all windows by the document's and
  // returns whether it could be read (report: show a failure).
  std::function<bool(CMainFrame&)> saveLayout;
  std::function<bool(CMainFrame&, const std::string& path, bool report)> loadLayout;
};

ShellHooks& GetShellHooks();

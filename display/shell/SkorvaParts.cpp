/*
 * Hands the shell a factory for each window kind from 0 to 6 and points its save and load hooks at
 * the layout document functions, so that the shell can make these windows and handle layouts
 * through the registry and the hooks alone.
 */
#include "SkorvaParts.h"

#include "ChildFrameSynchron.h"
#include "ChildWndFrameTime.h"
#include "DataWindowFrames.h"
#include "LayoutDocument.h"
#include "MainFrame.h"
#include "ShellHooks.h"

void RegisterSkorvaParts() {
  // The factory makes a new frame at each call and passes its ownership to the caller.
  RegisterWindowKind(0, [] { return std::unique_ptr<CChildFrame>(new CChildFrameSynchron()); });
  RegisterWindowKind(1, [] { return std::unique_ptr<CChildFrame>(new CChildWndFrameTime()); });
  RegisterWindowKind(2, [] { return std::unique_ptr<CChildFrame>(new CChildWndFrameLogger()); });
  RegisterWindowKind(3, [] { return std::unique_ptr<CChildFrame>(new CChildWndFrameMinMax()); });
  RegisterWindowKind(4, [] { return std::unique_ptr<CChildFrame>(new CChildWndFramePegel()); });
  RegisterWindowKind(5, [] { return std::unique_ptr<CChildFrame>(new CChildWndFrameScope()); });
  RegisterWindowKind(6, [] { return std::unique_ptr<CChildFrame>(new CChildWndFrameFFT()); });
  ShellHooks& hooks = GetShellHooks();
  hooks.saveLayout = [](CMainFrame& frame) { return SaveLayoutDocument(frame); };
  hooks.loadLayout = [](CMainFrame& frame, const std::string& path, bool report) {
    return LoadLayoutDocument(frame, path, report);
  };
}

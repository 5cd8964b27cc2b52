// Message boxes and the hooks through which tests replace every modal system dialog
// (message boxes, file, colour and font dialogs) by a recorder of calls.
//
// A message box asked for on a worker thread is carried to the GUI thread and the worker
// waits for the answer.
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "Color.h"
#include "Gdi.h"
#include "Geometry.h"
#include "MessageBus.h"

namespace fw {

class Wnd;

// Buttons.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_RETRYCANCEL = 0x5;
constexpr unsigned MB_TYPEMASK = 0xF;
// Icons.
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONSTOP = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONEXCLAMATION = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_ICONMASK = 0xF0;
// Default button.
constexpr unsigned MB_DEFBUTTON1 = 0x000;
constexpr unsigned MB_DEFBUTTON2 = 0x100;
constexpr unsigned MB_DEFBUTTON3 = 0x200;
constexpr unsigned MB_DEFMASK = 0xF00;
// Accepted and without effect: every box comes to the front.
constexpr unsigned MB_SETFOREGROUND = 0x10000;
constexpr unsigned MB_TOPMOST = 0x40000;

// Shows a message box (texts in cp1252) and returns IDOK, IDCANCEL, IDYES, IDNO, IDABORT,
// IDRETRY or IDIGNORE. An empty caption is the program's name.
int MessageBox(Wnd* owner, const std::string& text, const std::string& caption = {},
               unsigned type = MB_OK);
int MessageBox(const std::string& text, unsigned type = MB_OK);
// The text of a string table entry of the running language.
int MessageBox(int stringId, unsigned type = MB_OK);
// The caption of boxes without one (default: the Qt application name).
void SetMessageBoxCaption(const std::string& caption);

// What the system asked to show.
struct MessageBoxCall {
  std::string text;
  std::string caption;
  unsigned type = MB_OK;
  Hwnd owner = 0;
  bool onUiThread = true;        // false: asked for on a worker thread
  std::thread::id askingThread;  // the thread that asked
};

struct FileDialogCall {
  bool open = true;
  std::string defExt;
  std::string fileName;    // initial name (native path)
  std::string initialDir;  // native path
  std::string filter;      // as the caller passed it: "Name (*.x)|*.x||"
  std::string title;
  unsigned flags = 0;
  std::vector<std::string> result;  // chosen paths (native, cp1252)
};

// A pop-up menu about to be shown (TrackPopupMenu), with the states its update rules gave.
struct PopupMenuItem {
  int id = 0;        // 0: separator; -1: sub-menu title
  std::string text;  // cp1252, with '&' and "\t" as in the resource
  int depth = 0;     // 0: items of the menu itself
  bool enabled = true;
  bool checked = false;
  bool visible = true;
};
struct PopupMenuCall {
  std::vector<PopupMenuItem> items;
  Point pt;  // screen coordinates
  unsigned flags = 0;
  Hwnd owner = 0;
};

// The page set-up dialog: printer name, margins in hundredths of a millimetre (left, top,
// right, bottom) and orientation (1 portrait, 2 landscape); changed in place on OK.
struct PageSetupCall {
  std::string printerName;
  Rect margins;
  int orientation = 1;
};

// A drag about to start: what it offers (format names: "text/plain" and the program's
// private types) and the effects the source allows.
struct DragCall {
  std::vector<std::string> formats;
  std::string text;      // the plain text (cp1252), when offered
  unsigned allowed = 0;  // DROPEFFECT_ bits
  Hwnd source = 0;
  const class DataObject* data = nullptr;  // valid during the call
};

// Replaces the system dialogs; the default of every hook is the user's "Cancel".
class DialogHooks {
public:
  virtual ~DialogHooks() = default;
  virtual int MessageBox(const MessageBoxCall& call);
  // True for OK, with call.result filled.
  virtual bool FileDialog(FileDialogCall& call);
  virtual bool ColorDialog(ColorRef& color);
  virtual bool FontDialog(LogFont& font);
  // The id of the chosen item; 0 when the menu was closed without a choice.
  virtual int TrackPopupMenu(const PopupMenuCall& call);
  // True for OK, with call changed.
  virtual bool PageSetupDialog(PageSetupCall& call);
  // The effect the drop had (DROPEFFECT_NONE: let go where nothing takes it).
  virtual unsigned DoDragDrop(const DragCall& call);
};

// nullptr: the real dialogs.
void SetDialogHooks(DialogHooks* hooks);
DialogHooks* GetDialogHooks();

// The answer a box of this type gets when nobody can be asked.
int DefaultAnswer(unsigned type);
// The answer of the box's default button (MB_DEFBUTTONn; the first button when none is
// given): what pressing Enter gives.
int DefaultButtonAnswer(unsigned type);

// An unattended run: no display (the offscreen platform), or a run from the command line
// that starts and ends by itself. No window waits for a person then: a message box's text
// goes to the log (standard error) and the box takes the answer of its default button;
// other modal dialogs are not shown and give Cancel. Dialog hooks a test installed come
// first.
void SetUnattended(bool on);
bool IsUnattended();
// For modal dialogs: true (and a line in the log) when the dialog must not wait now.
bool SkipUnattendedDialog(const std::string& what);

}  // namespace fw

/*
 * Takes a message box from the thread that asks for it to an answer id. MessageBox fills a
 * MessageBoxCall and settles its caption, then answers at once in an unattended run, shows the box
 * if already on the window thread, or sends the call there through RunOnUiThread. ShowOnUi chooses
 * between the installed hooks, the unattended answer and a real QMessageBox, in that order. The
 * hooks pointer and the unattended flag are atomic and the caption has a mutex, because asking
 * threads and the window thread share them.
 */
#include "MessageBox.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QMessageBox>
#include <atomic>
#include <mutex>

#include "CodePage.h"
#include "Log.h"
#include "QtText.h"
#include "Resources.h"
#include "UiThread.h"
#include "Wnd.h"

namespace fw {

namespace {

std::atomic<DialogHooks*> gHooks{nullptr};
std::atomic<bool> gUnattended{false};

// The ids of a box's buttons, in their order.
std::vector<int> ButtonIds(unsigned type) {
  // The order must match the order in which ShowReal adds its buttons, since the MB_DEFBUTTON bits
  // are an index into both lists.
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
  }
}

const char* AnswerName(int id) {
  switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDYES: return "Yes";
    case IDNO: return "No";
    case IDABORT: return "Abort";
    case IDRETRY: return "Retry";
    case IDIGNORE: return "Ignore";
    default: return "?";
  }
}

// Nobody is there: the box's text goes to the log, and its default button answers.
int AnswerUnattended(const MessageBoxCall& call) {
  const int answer = DefaultButtonAnswer(call.type);
  // Line breaks become blanks in a copy, so that one box stays on one log line.
  std::string text = call.text;
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  // The log's lines begin with the program's name already.
  const bool named =
      !call.caption.empty() &&
      (!QCoreApplication::instance() || ToQt(call.caption) != QCoreApplication::applicationName());
  LogLine("%s%s%s [%s]", named ? Cp1252ToUtf8(call.caption).c_str() : "", named ? ": " : "",
          Cp1252ToUtf8(text).c_str(), AnswerName(answer));
  return answer;
}
std::mutex gCaptionMutex;
std::string gCaption;

struct ButtonText {
  const char* de;
  const char* en;
};

QString Label(const ButtonText& t) {
  return ToQt(GetUiLanguage() == Language::English ? t.en : t.de);
}

int ShowReal(const MessageBoxCall& call, Wnd* owner) {
  // The box is modal to the owner's top-level window, even when the owner is a child control;
  // without an owner the active window takes that part.
  QWidget* parent =
      owner && owner->Widget() ? owner->Widget()->window() : QApplication::activeWindow();
  QMessageBox box(parent);
  box.setWindowTitle(ToQt(call.caption));
  box.setText(ToQtLines(call.text));
  switch (call.type & MB_ICONMASK) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  static const ButtonText kOk{"OK", "OK"}, kCancel{"Abbrechen", "Cancel"}, kYes{"&Ja", "&Yes"},
      kNo{"&Nein", "&No"}, kAbort{"&Abbrechen", "&Abort"}, kRetry{"&Wiederholen", "&Retry"},
      kIgnore{"&Ignorieren", "&Ignore"};
  // Keeps the order of adding. Qt places buttons by role and platform, so their position on screen
  // can't be used to find the default button or the answer.
  std::vector<std::pair<QPushButton*, int>> buttons;
  auto add = [&](const ButtonText& t, QMessageBox::ButtonRole role, int id) {
    buttons.emplace_back(box.addButton(Label(t), role), id);
  };
  switch (call.type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      add(kOk, QMessageBox::AcceptRole, IDOK);
      add(kCancel, QMessageBox::RejectRole, IDCANCEL);
      break;
    case MB_ABORTRETRYIGNORE:
      add(kAbort, QMessageBox::RejectRole, IDABORT);
      add(kRetry, QMessageBox::AcceptRole, IDRETRY);
      add(kIgnore, QMessageBox::AcceptRole, IDIGNORE);
      break;
    case MB_YESNOCANCEL:
      add(kYes, QMessageBox::YesRole, IDYES);
      add(kNo, QMessageBox::NoRole, IDNO);
      add(kCancel, QMessageBox::RejectRole, IDCANCEL);
      break;
    case MB_YESNO:
      add(kYes, QMessageBox::YesRole, IDYES);
      add(kNo, QMessageBox::NoRole, IDNO);
      break;
    case MB_RETRYCANCEL:
      add(kRetry, QMessageBox::AcceptRole, IDRETRY);
      add(kCancel, QMessageBox::RejectRole, IDCANCEL);
      break;
    default: add(kOk, QMessageBox::AcceptRole, IDOK); break;
  }
  // MB_DEFBUTTON3 is 0x200, and shifted by 8 gives index 2, the third button added. An index past
  // the end sets no default and leaves the choice to Qt.
  std::size_t def = ((call.type & MB_DEFMASK) >> 8);
  if (def < buttons.size()) box.setDefaultButton(buttons[def].first);
  // The close box answers like Cancel, or like the only button.
  QAbstractButton* escape = buttons.back().first;
  // The last match wins: with Yes, No and Cancel, escape is first No and then Cancel.
  for (auto& [b, id] : buttons)
    if (id == IDCANCEL || id == IDNO) escape = b;
  if ((call.type & MB_TYPEMASK) == MB_YESNO) escape = nullptr;
  if (escape) box.setEscapeButton(escape);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  for (auto& [b, id] : buttons)
    if (b == clicked) return id;
  // Reached when the box ended without one of its own buttons being clicked.
  return DefaultAnswer(call.type);
}

int ShowOnUi(const MessageBoxCall& call, Wnd* owner) {
  // Loaded once, so the pointer tested is the pointer called even if the hooks are changed
  // meanwhile.
  if (DialogHooks* h = gHooks.load()) return h->MessageBox(call);
  if (gUnattended.load()) return AnswerUnattended(call);
  return ShowReal(call, owner);
}

}  // namespace

int DefaultButtonAnswer(unsigned type) {
  const std::vector<int> ids = ButtonIds(type);
  // MB_YESNOCANCEL with MB_DEFBUTTON2 is 0x103: the default bits give index 1, so the answer is
  // IDNO. An index beyond the list falls back to the first button.
  const std::size_t def = (type & MB_DEFMASK) >> 8;
  return def < ids.size() ? ids[def] : ids.front();
}

void SetUnattended(bool on) { gUnattended = on; }
bool IsUnattended() { return gUnattended.load(); }

bool SkipUnattendedDialog(const std::string& what) {
  // Installed hooks win over the unattended state: false lets the dialog go on.
  if (gHooks.load() || !gUnattended.load()) return false;
  LogLine("%s not shown: nobody to answer it [Cancel]", Cp1252ToUtf8(what).c_str());
  return true;
}

// Takes the declining choice and ignores the MB_DEFBUTTON bits, unlike DefaultButtonAnswer: a
// plain MB_YESNO gives IDNO here and IDYES there.
int DefaultAnswer(unsigned type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return IDCANCEL;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNOCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    case MB_RETRYCANCEL: return IDCANCEL;
    default: return IDOK;
  }
}

void SetMessageBoxCaption(const std::string& caption) {
  std::lock_guard<std::mutex> lock(gCaptionMutex);
  gCaption = caption;
}

int MessageBox(Wnd* owner, const std::string& text, const std::string& caption, unsigned type) {
  MessageBoxCall call;
  call.text = text;
  call.caption = caption;
  // The caller's caption comes first, then the one from SetMessageBoxCaption, then the application
  // name. The lock covers just the copy and is not held while a box waits for its answer.
  if (call.caption.empty()) {
    std::lock_guard<std::mutex> lock(gCaptionMutex);
    call.caption = gCaption;
  }
  if (call.caption.empty() && QCoreApplication::instance())
    call.caption = FromQt(QCoreApplication::applicationName());
  call.type = type;
  call.owner = owner ? owner->GetSafeHwnd() : 0;
  call.askingThread = std::this_thread::get_id();
  // Comes before the hooks and the unattended test, so without an application object neither is
  // asked.
  if (!QApplication::instance()) {
    LogLine("message box without a user interface: %s", text.c_str());
    return DefaultAnswer(type);
  }
  // Nothing to wait for on the window thread.
  if (!gHooks.load() && gUnattended.load()) return AnswerUnattended(call);
  if (IsUiThread()) return ShowOnUi(call, owner);
  call.onUiThread = false;
  // Set beforehand, so that a call that never ran on the window thread still returns a valid
  // answer for this type.
  int answer = DefaultAnswer(type);
  // The handle travels instead of the pointer, so the window thread can look the owner up again
  // and does not use a window destroyed meanwhile.
  Hwnd ownerHandle = call.owner;
  bool ran = RunOnUiThread([&] {
    // The owner may have gone while the call travelled.
    Wnd* o = ownerHandle ? Wnd::FromHandle(ownerHandle) : nullptr;
    answer = ShowOnUi(call, o);
  });
  if (!ran) LogLine("message box not shown (no user-interface thread): %s", text.c_str());
  return answer;
}

int MessageBox(const std::string& text, unsigned type) {
  return MessageBox(nullptr, text, {}, type);
}

int MessageBox(int stringId, unsigned type) {
  std::string text;
  // A missing string still gives a visible box: id 120 shows "(string 120)".
  if (!LoadString(stringId, text)) text = "(string " + std::to_string(stringId) + ")";
  return MessageBox(nullptr, text, {}, type);
}

// A box with just an OK button can't be cancelled, so its default answer is IDOK.
int DialogHooks::MessageBox(const MessageBoxCall& call) { return DefaultAnswer(call.type); }
bool DialogHooks::FileDialog(FileDialogCall&) { return false; }
bool DialogHooks::ColorDialog(ColorRef&) { return false; }
bool DialogHooks::FontDialog(LogFont&) { return false; }
int DialogHooks::TrackPopupMenu(const PopupMenuCall&) { return 0; }
bool DialogHooks::PageSetupDialog(PageSetupCall&) { return false; }
unsigned DialogHooks::DoDragDrop(const DragCall&) { return 0; }

// Stores the bare pointer without taking ownership: the hooks object must live until another
// pointer or nullptr is set.
void SetDialogHooks(DialogHooks* hooks) { gHooks = hooks; }
DialogHooks* GetDialogHooks() { return gHooks.load(); }

}  // namespace fw

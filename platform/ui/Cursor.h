// Mouse cursors: the standard shapes by their ids, cursors from the resources, and the
// wait cursor while long work runs.
#pragma once

#include <QCursor>

namespace fw {

constexpr int IDC_ARROW = 32512;
constexpr int IDC_IBEAM = 32513;
constexpr int IDC_WAIT = 32514;
constexpr int IDC_CROSS = 32515;
constexpr int IDC_SIZENWSE = 32642;
constexpr int IDC_SIZENESW = 32643;
constexpr int IDC_SIZEWE = 32644;
constexpr int IDC_SIZENS = 32645;
constexpr int IDC_SIZEALL = 32646;
constexpr int IDC_NO = 32648;
constexpr int IDC_HAND = 32649;

class Cursor {
public:
  Cursor() = default;  // the arrow
  explicit Cursor(const QCursor& c) : cursor_(c) {}
  const QCursor& ToQt() const { return cursor_; }

private:
  QCursor cursor_;
};

// A standard cursor (IDC_*) or one of the program's cursor resources (the arrow when the
// resource is missing).
Cursor LoadCursor(int id);
// Sets the cursor of the window whose mouse message is being handled (or of the window
// that has the capture); returns the one it had.
Cursor SetCursor(const Cursor& cursor);

// The wait cursor over the whole program while the object lives.
class WaitCursor {
public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
  // Shows the wait cursor again (after a message box, say).
  void Restore();

private:
  bool active_ = false;
};

}  // namespace fw

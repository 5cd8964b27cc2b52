// Helpers for Qt tests: run the event loop until something happened, and record the
// system dialogs instead of showing them.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Color.h"
#include "Geometry.h"
#include "MessageBox.h"

class QImage;

namespace fw {
class Dialog;
}

namespace qztest {

// Runs the event loop (posted messages included) until pred holds or timeoutMs passed;
// returns pred().
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 5000);
// Runs the event loop for about ms milliseconds.
void ProcessEvents(int ms = 0);

// Pixels of r within tolerance of a colour in every channel (text is drawn smoothed, so few
// pixels have it exactly).
int CountColor(const QImage& image, const fw::Rect& r, fw::ColorRef c, int tolerance = 0);

// For dialogs that the code under test runs modally itself (a card's set-up): drive runs
// once on the next modal dialog of this program as soon as it is up, and should end it
// (OnOK, EndDialog). A dialog still open timeoutMs after it came up is cancelled, with a
// test failure, so that a failing test never hangs. Call before the code that opens it.
void OnNextModalDialog(std::function<void(fw::Dialog& dialog)> drive, int timeoutMs = 10000);

// Records every message box, file, colour and font dialog; answers from queues the test
// fills (or the defaults: the box's "Cancel", no file, no colour, no font). Installed on
// construction, removed on destruction.
class DialogRecorder : public fw::DialogHooks {
public:
  DialogRecorder();
  ~DialogRecorder() override;

  int MessageBox(const fw::MessageBoxCall& call) override;
  bool FileDialog(fw::FileDialogCall& call) override;
  bool ColorDialog(fw::ColorRef& color) override;
  bool FontDialog(fw::LogFont& font) override;

  // Answers to give, in order; when empty the default answer of the box's type.
  void AnswerNext(int id);
  void ChooseFiles(std::vector<std::string> paths);  // next file dialog answers OK
  void ChooseColor(fw::ColorRef color);
  void ChooseFont(const fw::LogFont& font);

  std::vector<fw::MessageBoxCall> MessageBoxes() const;
  std::vector<fw::FileDialogCall> FileDialogs() const;
  std::size_t MessageBoxCount() const;
  // The text of the last box ("" without any).
  std::string LastText() const;
  void Clear();

private:
  mutable std::mutex m_;
  std::deque<int> answers_;
  std::deque<std::vector<std::string>> files_;
  std::deque<fw::ColorRef> colors_;
  std::deque<fw::LogFont> fonts_;
  std::vector<fw::MessageBoxCall> boxes_;
  std::vector<fw::FileDialogCall> fileCalls_;
  fw::DialogHooks* previous_;
};

}  // namespace qztest

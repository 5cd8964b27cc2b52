/*
 * Takes the place of the system dialogs while it exists: its hooks record message boxes and file
 * dialogs and answer from the queues, first in, first out. Construction saves the hooks in place
 * and destruction puts them back, so nested recorders must go in reverse order. The queues and
 * records are only touched with m_ locked.
 */
#include "QtTestSupport.h"

namespace qztest {

DialogRecorder::DialogRecorder() : previous_(fw::GetDialogHooks()) { fw::SetDialogHooks(this); }

DialogRecorder::~DialogRecorder() { fw::SetDialogHooks(previous_); }

int DialogRecorder::MessageBox(const fw::MessageBoxCall& call) {
  std::lock_guard<std::mutex> lock(m_);
  boxes_.push_back(call);
  if (answers_.empty()) return fw::DefaultAnswer(call.type);
  int a = answers_.front();
  answers_.pop_front();
  return a;
}

bool DialogRecorder::FileDialog(fw::FileDialogCall& call) {
  std::lock_guard<std::mutex> lock(m_);
  if (!files_.empty()) {
    call.result = files_.front();
    files_.pop_front();
  }
  // Recorded after the choice, so the copy holds the paths. With nothing queued, a result that the
  // caller had already filled in counts as chosen; an empty queued list means cancel.
  fileCalls_.push_back(call);
  return !call.result.empty();
}

bool DialogRecorder::ColorDialog(fw::ColorRef& color) {
  std::lock_guard<std::mutex> lock(m_);
  if (colors_.empty()) return false;
  color = colors_.front();
  colors_.pop_front();
  return true;
}

bool DialogRecorder::FontDialog(fw::LogFont& font) {
  std::lock_guard<std::mutex> lock(m_);
  if (fonts_.empty()) return false;
  font = fonts_.front();
  fonts_.pop_front();
  return true;
}

void DialogRecorder::AnswerNext(int id) {
  std::lock_guard<std::mutex> lock(m_);
  answers_.push_back(id);
}

void DialogRecorder::ChooseFiles(std::vector<std::string> paths) {
  std::lock_guard<std::mutex> lock(m_);
  files_.push_back(std::move(paths));
}

void DialogRecorder::ChooseColor(fw::ColorRef color) {
  std::lock_guard<std::mutex> lock(m_);
  colors_.push_back(color);
}

void DialogRecorder::ChooseFont(const fw::LogFont& font) {
  std::lock_guard<std::mutex> lock(m_);
  fonts_.push_back(font);
}

std::vector<fw::MessageBoxCall> DialogRecorder::MessageBoxes() const {
  std::lock_guard<std::mutex> lock(m_);
  return boxes_;
}

std::vector<fw::FileDialogCall> DialogRecorder::FileDialogs() const {
  std::lock_guard<std::mutex> lock(m_);
  return fileCalls_;
}

std::size_t DialogRecorder::MessageBoxCount() const {
  std::lock_guard<std::mutex> lock(m_);
  return boxes_.size();
}

std::string DialogRecorder::LastText() const {
  std::lock_guard<std::mutex> lock(m_);
  return boxes_.empty() ? std::string() : boxes_.back().text;
}

// Queued files, colours and fonts survive this; of the answers only those for message boxes are
// dropped.
void DialogRecorder::Clear() {
  std::lock_guard<std::mutex> lock(m_);
  boxes_.clear();
  fileCalls_.clear();
  answers_.clear();
}

}  // namespace qztest

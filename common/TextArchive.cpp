/*
 * Cuts a text in memory into lines from a moving read position, or appends to it when storing.
 */
#include "TextArchive.h"

bool StringArchive::ReadString(std::string& line) {
  if (storing_ || pos_ >= text_.size()) return false;
  size_t end = text_.find('\n', pos_);
  size_t next = end == std::string::npos ? text_.size() : end + 1;
  if (end == std::string::npos) end = text_.size();
  if (end > pos_ && text_[end - 1] == '\r') --end;
  // With a limit of 254, a line of 300 comes as 254 and then 46 characters.
  if (maxChars_ != std::string::npos && end - pos_ > maxChars_) {
    line.assign(text_, pos_, maxChars_);
    pos_ += maxChars_;
    return true;
  }
  line.assign(text_, pos_, end - pos_);
  pos_ = next;
  return true;
}

void StringArchive::WriteString(std::string_view text) {
  if (storing_) text_.append(text);
}

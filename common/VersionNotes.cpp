/*
 * Splits release notes into cleaned lines and copies either all of them or the run above the first
 * version header that is not newer than the stored number. Both outputs are reset first, so an
 * early return leaves an empty text.
 */
#include "VersionNotes.h"

#include <vector>

#include "TextUtil.h"

namespace {

// "A\r\nB\r\n" is cut into "A", "\nB" and "\n", which become "A\r\n", "B\r\n" and a bare "\r\n"
// that is removed again.
std::vector<std::string> SplitNotes(std::string_view notes, std::size_t maxLine) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= notes.size()) {
    const std::size_t cr = notes.find('\r', start);
    const std::size_t end = cr == std::string_view::npos ? notes.size() : cr;
    const std::string_view raw = notes.substr(start, end - start);
    if (maxLine == 0 || raw.size() < maxLine) {
      std::string line;
      for (char c : raw)
        if (c != '\n') line += c;
      lines.push_back(line + "\r\n");
    }
    if (cr == std::string_view::npos) break;
    start = cr + 1;
  }
  // What follows the text's last line end is no line of its own.
  if (!lines.empty() && lines.back() == "\r\n") lines.pop_back();
  return lines;
}

}  // namespace

bool SelectNotesSince(std::string_view notes, const std::string& stored, const std::string& product,
                      std::size_t maxLine, std::string* text, bool* sinceStored) {
  text->clear();
  *sinceStored = false;
  const std::vector<std::string> lines = SplitNotes(notes, maxLine);
  if (stored == product) {
    for (const std::string& l : lines) *text += l;
    return !text->empty();
  }
  const double storedNumber = AtofC(stored);
  // Written as a negation so that NaN is refused too.
  if (!(storedNumber > 0)) return false;
  // Relies on the newest version standing first: with stored "2.1", the lines under "- 2.3" are
  // copied and the header "- 2.1" ends the loop. Reading l[0] is valid even for a blank line,
  // since each element ends in "\r\n".
  for (const std::string& l : lines) {
    const std::size_t digit = l.find_first_of("0123456789");
    if (l[0] == '-' && digit != std::string::npos &&
        !(AtofC(std::string_view(l).substr(digit)) > storedNumber))
      break;
    *text += l;
  }
  *sinceStored = true;
  return !text->empty();
}

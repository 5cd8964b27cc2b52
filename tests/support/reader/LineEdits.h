// The edits that the fuzz targets of the settings texts (configurations ".tvr", layouts
// ".skv") make to a valid text, so that the search starts inside the format: the input is
// a list of edits of four bytes each, followed by as many bytes as its length says. The
// bytes are a line number (two bytes, modulo the lines), an action, a length, then:
//   0  the line's value (behind its first ':') becomes the bytes
//   1  the line goes
//   2  the line is doubled
//   3  the bytes are a new line before it
//   4  the text ends before it
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qztest {

inline std::string EditLines(const std::string& base, const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at <= base.size();) {
    const std::size_t nl = base.find('\n', at);
    lines.push_back(base.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  for (std::size_t i = 0; i + 4 <= size && !lines.empty();) {
    const std::size_t line = (std::size_t(data[i]) | std::size_t(data[i + 1]) << 8) % lines.size();
    const int action = data[i + 2] % 5;
    const std::size_t length = std::min<std::size_t>(data[i + 3], size - i - 4);
    const std::string bytes(reinterpret_cast<const char*>(data + i + 4), length);
    i += 4 + length;
    std::string& l = lines[line];
    switch (action) {
      case 0: {
        const std::size_t colon = l.find(':');
        l = (colon == std::string::npos ? l : l.substr(0, colon + 1)) + bytes;
        break;
      }
      case 1: lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(line)); break;
      case 2: lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(line), l); break;
      case 3: lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(line), bytes); break;
      default: lines.resize(line); break;
    }
  }
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

}  // namespace qztest

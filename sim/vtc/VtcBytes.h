// How VtcSim's log writes the bytes of a request or reply: two lower-case hexadecimal
// digits a byte, separated by blanks ("28 72 63 29"). Tests that compare with the log
// format what they expect the same way.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace qzsim {

inline std::string HexBytes(std::string_view bytes) {
  std::string out;
  char piece[4];
  for (unsigned char c : bytes) {
    std::snprintf(piece, sizeof piece, "%02x", c);
    if (!out.empty()) out += ' ';
    out += piece;
  }
  return out;
}

}  // namespace qzsim

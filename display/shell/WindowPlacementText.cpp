/*
 * Turns a window placement into six numbers and back. The rectangle and the show state survive the
 * round trip; the minimised and maximised positions are not written, so reading sets them to fixed
 * values.
 */
#include "WindowPlacementText.h"

#include <algorithm>
#include <cstdio>

std::string FormatWindowPlacement(const fw::WindowPlacement& wp) {
  int minimised = 0, maximised = 0;
  if (wp.showCmd == fw::SW_SHOWMINIMIZED || wp.showCmd == fw::SW_MINIMIZE ||
      wp.showCmd == fw::SW_SHOWMINNOACTIVE) {
    minimised = 1;
    maximised = (wp.flags & fw::WPF_RESTORETOMAXIMIZED) ? 1 : 0;
  } else if (wp.showCmd == fw::SW_SHOWMAXIMIZED) {
    maximised = 1;
  }
  const fw::Rect& r = wp.rcNormalPosition;
  // Six ints of at most 11 characters, five spaces and the end mark need 72 bytes.
  char text[96];
  std::snprintf(text, sizeof text, "%d %d %d %d %d %d", r.left, r.top, r.right, r.bottom, minimised,
                maximised);
  return text;
}

bool ParseWindowPlacement(std::string_view text, fw::WindowPlacement* wp) {
  int v[6];
  std::size_t pos = 0;
  for (int& value : v) {
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
    if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return false;
    long long n = 0;
    // Holding n at 2^32 keeps a long row of digits from overflowing; the clamp below then makes
    // 99999 into 32767.
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
      n = std::min(n * 10 + (text[pos] - '0'), 1LL << 32);
    if (negative) n = -n;
    value = static_cast<int>(std::clamp(n, -32768LL, 32767LL));
    // Any one character passes as separator, but a second space makes the next number fail. Text
    // after the sixth number is ignored.
    ++pos;  // the separator
  }
  // Equal edges pass: an empty rectangle is accepted.
  if (v[2] < v[0] || v[3] < v[1]) return false;
  fw::WindowPlacement out;
  out.rcNormalPosition = fw::Rect(v[0], v[1], v[2], v[3]);
  out.ptMinPosition = fw::Point(0, 0);
  out.ptMaxPosition = fw::Point(-1, -1);  // minus the border
  if (v[4] != 0) {
    out.showCmd = fw::SW_SHOWMINNOACTIVE;
    out.flags = v[5] != 0 ? fw::WPF_RESTORETOMAXIMIZED : fw::WPF_SETMINPOSITION;
  } else if (v[5] != 0) {
    out.showCmd = fw::SW_SHOWMAXIMIZED;
    out.flags = fw::WPF_RESTORETOMAXIMIZED;
  } else {
    out.showCmd = fw::SW_SHOWNORMAL;
    out.flags = fw::WPF_SETMINPOSITION;
  }
  *wp = out;
  return true;
}

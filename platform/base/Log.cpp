/*
 * Builds the line in a fixed stack buffer, cuts text that does not fit, adds a missing final
 * newline and leaves the caller's errno unchanged.
 */
#include "Log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace fw {

void LogLine(const char* format, ...) {
  // One write per line, so that lines of several threads never interleave.
  char line[2048];
  int saved = errno;
  int n = std::snprintf(line, sizeof line, "%s: ", program_invocation_short_name);
  if (n < 0) n = 0;
  if (static_cast<std::size_t>(n) >= sizeof line) n = sizeof line - 1;
  va_list args;
  va_start(args, format);
  int m = std::vsnprintf(line + n, sizeof line - n, format, args);
  va_end(args);
  std::size_t len = static_cast<std::size_t>(n) + (m < 0 ? 0 : static_cast<std::size_t>(m));
  // vsnprintf returns the length before cutting, so len may exceed the buffer; 2046 leaves room
  // for the newline.
  if (len > sizeof line - 2) len = sizeof line - 2;
  if (len == 0 || line[len - 1] != '\n') line[len++] = '\n';
  ssize_t ignored = ::write(STDERR_FILENO, line, len);
  (void)ignored;
  errno = saved;
}

}  // namespace fw

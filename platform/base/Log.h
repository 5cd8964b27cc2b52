// One line of diagnostics to standard error, prefixed with the program name.
#pragma once

namespace fw {

void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace fw

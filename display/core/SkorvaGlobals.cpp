#include "SkorvaGlobals.h"

#include <vector>

unsigned g_nBroadcastMsg = 0;
std::string g_strProgramDir;
bool g_bEnglish = false;
bool g_bEditAllowed = true;

std::string FormatArgs(const std::string& format, std::initializer_list<std::string> args) {
  std::vector<std::string> a(args);
  std::size_t next = 0;
  std::string out;
  out.reserve(format.size());
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      if (format[i + 1] == 's') {
        if (next < a.size()) out += a[next];
        ++next;
        ++i;
        continue;
      }
      if (format[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

// Crash report: when the program is killed by a fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGTRAP, SIGSYS) or aborts (SIGABRT, also an uncaught C++ exception), a plain-text
// report is appended to the report file: program, version and time, the program's own
// information texts, the signal with its number and name, the fault address with module,
// segment and offset, the registers and the call stack. Call-stack entries are named from
// the module's address map "<module>.trp" beside it (generated at build time by
// qz_add_address_map in cmake/QzAddressMap.cmake) when it is there.
//
// The report is written by the signal handler, on an alternate stack, with
// async-signal-safe calls only: nothing is allocated, no stdio, no locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fw {

// Installs the handlers and keeps the previous ones; sets the default report path (the
// program file's path with its extension replaced by "KLG", or ".KLG" appended when it
// has none). Call once, first thing in main, on the main thread (which gets the
// alternate stack). True when installed (also when it already was).
bool InstallCrashHandler();
// Puts the previous handlers back (at the program's normal end).
void RemoveCrashHandler();

// The report file: a bare name lies in the program folder ("Tolvar.Klg"); an absolute
// path is used as it is; empty goes back to the default. False when the path is too long.
bool SetCrashReportFile(const std::string& name);
std::string GetCrashReportFile();
// The product version in the report's header line ("Unknown" until set).
void SetCrashReportVersion(const std::string& version);
// Texts written after the header line: the recorder's device information and the text
// of its last module scan (the display passes none). Each names a NUL-terminated buffer
// that keeps its address for the rest of the process (a fixed char array); its contents
// may change at any time. At most 4,096 characters of each are written; null: nothing.
void SetCrashReportInfo(const char* deviceInfo, const char* moduleScan);

// The map reader of the report (async-signal-safe). Each line of the map holds
// 8 hexadecimal digits (an offset inside the module), one separator and the name from
// the tenth character on. The line taken is the last one whose number is not greater
// than offset, provided a later line has a greater number. True with the name (cut to
// nameSize - 1 characters) and offset minus the line's number; false with an empty name
// and 0 when no line is taken (no map, offset below the first or beyond the last line).
// Short, long or damaged lines do no harm: lines without a leading number are skipped,
// lines shorter than ten characters give an empty name, long lines are cut.
bool LookupAddressMap(const char* mapPath, std::uint64_t offset, char* name, std::size_t nameSize,
                      std::uint64_t* displacement);

}  // namespace fw

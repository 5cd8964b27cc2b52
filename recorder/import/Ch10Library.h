// The ZAVaVoz 4 API library, through which the data-file reader opens the recorder's
// chapter 10 recordings (type 14). The library is "c:\zarvesk\ch10.dll": loaded by its
// bare name from the program folder as every plug-in (ch10.so), once per process, with
// all 277 entry points of Ch10Api.h bound; it stays loaded.
#pragma once

#include <mutex>
#include <string>

#include "Ch10Api.h"

namespace ch10 {

// Where the stored programs looked for the library; only its file name is used.
constexpr const char* kLibraryPath = "c:\\zarvesk\\ch10.dll";

// Loads the library and binds every entry point, in the order of the contract. 0 bound;
// -1 the library cannot be loaded; -2 an entry point is missing (the library is let go
// again). *message receives the text the user is told ("DLL '...' not loaded", "Function
// '...' not found in DLL 'ZavaVoz4API.DLL' "); it also goes to the log.
int Init_ZAVaVoz4API_DLL(const std::string& path, std::string* message);
// Init_ZAVaVoz4API_DLL(kLibraryPath), then the interface type and DatInit. False with the
// binder's message.
bool BindCh10Library(std::string* message);
bool IsBound();
// The bound address of an entry point (by its position in the contract).
void* GetDatProc(int index);

// Positions of the entry points in the contract.
enum Index {
#define QZ_CH10_INDEX_USED(name, type) k##name,
#define QZ_CH10_INDEX_OTHER(name) k##name,
  QZ_CH10_ENTRY_POINTS(QZ_CH10_INDEX_USED, QZ_CH10_INDEX_OTHER)
#undef QZ_CH10_INDEX_USED
#undef QZ_CH10_INDEX_OTHER
      kEntryPointCount
};
static_assert(kEntryPointCount == QZ_CH10_ENTRY_POINT_COUNT, "277 entry points");
// The name of an entry point, "" outside the contract.
const char* EntryPointName(int index);

template <typename F>
F Proc(Index index) {
  return reinterpret_cast<F>(GetDatProc(index));
}

// The library keeps one current recording: everything from DatExportInfo to the last
// query of a recording runs under this lock.
std::mutex& RecordingLock();

// What the annotation of a recording gave.
struct HeaderText {
  bool readable = false;  // DatExportInfo took the recording
  int size = 0;           // annotation bytes, 0 when none or out of range
  bool found = false;     // text holds a header text
  std::string text;
};
// Makes the recording current and reads its annotation: a plain header text (beginning
// "beginheader:") as it is, a packed one ("c1:" and a line feed, zero bytes written as
// "DEAF") expanded. Needs the library bound and the lock held.
HeaderText ReadCh10HeaderText(const std::string& recording);

// Turns every "DEAF" of a packed record back into one zero byte, in one pass.
std::string UnescapeZeroBytes(std::string_view packed);

}  // namespace ch10

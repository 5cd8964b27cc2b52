/*
 * Loads the chapter 10 library, keeps the addresses of its entry points in one process-wide table
 * and reads a recording's annotation text through them. BindCh10Library has to succeed first: it
 * loads the library, resolves the names, passes the interface type, calls the library's init and
 * only then marks the table as bound. ReadCh10HeaderText calls through that table and turns the
 * annotation, plain or packed, into a HeaderText. One mutex guards the binding, a second one the
 * library's current recording.
 */
#include "Ch10Library.h"

#include <cstring>
#include <vector>

#include "DataFile.h"
#include "Library.h"
#include "Log.h"
#include "LzwCodec.h"

namespace ch10 {

namespace {

// Expanded from the same list as the Index enum, so position i means the same entry point here, in
// the enum and in Bound::procs.
constexpr const char* kNames[] = {
#define QZ_CH10_NAME_USED(name, type) #name,
#define QZ_CH10_NAME_OTHER(name) #name,
    QZ_CH10_ENTRY_POINTS(QZ_CH10_NAME_USED, QZ_CH10_NAME_OTHER)
#undef QZ_CH10_NAME_USED
#undef QZ_CH10_NAME_OTHER
};
static_assert(std::size(kNames) == QZ_CH10_ENTRY_POINT_COUNT, "one name per entry point");

struct Bound {
  fw::Library library;
  void* procs[QZ_CH10_ENTRY_POINT_COUNT] = {};
  bool bound = false;
};

Bound& Lib() {
  static Bound b;
  return b;
}

std::mutex& BindLock() {
  static std::mutex m;
  return m;
}

void Tell(std::string* out, const std::string& text) {
  // The text goes in as an argument, not as the format, so a percent sign in a path stays literal.
  fw::LogLine("*** %s", text.c_str());
  if (out) *out = text;
}

// "c:\zarvesk\ch10.dll" -> "ch10.dll": the loader takes bare names only.
std::string BareName(const std::string& path) {
  const std::size_t sep = path.find_last_of("\\/");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

}  // namespace

const char* EntryPointName(int index) {
  return index >= 0 && index < QZ_CH10_ENTRY_POINT_COUNT ? kNames[index] : "";
}

int Init_ZAVaVoz4API_DLL(const std::string& path, std::string* message) {
  Bound& b = Lib();
  std::string why;
  if (!b.library.Load(BareName(path), &why)) {
    fw::LogLine("ch10: %s", why.c_str());
    Tell(message, "DLL '" + path + "' not loaded");
    return -1;
  }
  for (int i = 0; i < QZ_CH10_ENTRY_POINT_COUNT; ++i) {
    b.procs[i] = b.library.Symbol(kNames[i]);
    if (b.procs[i] == nullptr) {
      Tell(message,
           std::string("Function '") + kNames[i] + "' not found in DLL 'ZavaVoz4API.DLL' ");
      // The slots filled so far point into the library that is about to be freed; cleared, they
      // make GetDatProc return null instead.
      for (void*& p : b.procs) p = nullptr;
      b.library.Free();
      return -2;
    }
  }
  return 0;
}

bool BindCh10Library(std::string* message) {
  std::lock_guard<std::mutex> lock(BindLock());
  Bound& b = Lib();
  if (b.bound) return true;
  if (Init_ZAVaVoz4API_DLL(kLibraryPath, message) != 0) return false;
  Proc<QZ_CH10_SETINTERFACETYPE>(kDatSetInterfaceType)(QZ_CH10_INTERFACE_TYPE);
  Proc<QZ_CH10_INIT>(kDatInit)();
  // Set last, so a failed bind leaves it false and the next call tries again.
  b.bound = true;
  return true;
}

bool IsBound() {
  std::lock_guard<std::mutex> lock(BindLock());
  return Lib().bound;
}

void* GetDatProc(int index) {
  return index >= 0 && index < QZ_CH10_ENTRY_POINT_COUNT ? Lib().procs[index] : nullptr;
}

std::mutex& RecordingLock() {
  static std::mutex m;
  return m;
}

std::string UnescapeZeroBytes(std::string_view packed) {
  std::string out;
  out.reserve(packed.size());
  for (std::size_t i = 0; i < packed.size();) {
    // Near the end compare sees fewer than four characters and finds no match, so a cut-off "DEA"
    // is copied as it stands. "1DEAF2" becomes three bytes.
    if (packed.compare(i, 4, "DEAF") == 0) {
      out += '\0';
      i += 4;
    } else {
      out += packed[i++];
    }
  }
  return out;
}

HeaderText ReadCh10HeaderText(const std::string& recording) {
  HeaderText h;
  h.readable = Proc<QZ_CH10_EXPORTINFO>(kDatExportInfo)(recording.c_str()) >= 0;
  if (!h.readable) return h;
  const int n = Proc<QZ_CH10_GETANNOTATIONDATASIZE>(kDatCh10GetAnnotationDataSize)();
  // The recording still counts as readable here; only size and found keep their defaults.
  if (n < 1 || n > QZ_CH10_MAX_ANNOTATION_BYTES) return h;
  // Four times the size, as the library has always been given.
  std::vector<char> buffer(static_cast<std::size_t>(n) * 4 + 1, '\0');
  Proc<QZ_CH10_GETANNOTATIONDATA>(kDatCh10GetAnnotationData)(buffer.data());
  h.size = n;
  // The view covers the n reported bytes only: with n = 10 the buffer has 41 bytes and the last 31
  // stay out of the text.
  const std::string_view data(buffer.data(), static_cast<std::size_t>(n));
  if (data.substr(0, 4) == std::string_view("c1:\n", 4)) {
    const std::string packed = UnescapeZeroBytes(data.substr(4));
    // The expanded text grows as it needs: a header near the packed limit unpacks to
    // more than any fixed buffer would hold.
    std::vector<std::uint8_t> text;
    CLzwCodec codec;
    const int got = codec.Expand(reinterpret_cast<const std::uint8_t*>(packed.data()),
                                 static_cast<int>(packed.size()), text,
                                 static_cast<std::size_t>(CDataFile::kMaxHeaderText));
    if (got < 0) {
      fw::LogLine("ch10: the annotation of %s does not unpack: %s", recording.c_str(),
                  codec.ErrorText().c_str());
      // Size is already set, so the caller sees an annotation that exists but gave no text.
      return h;
    }
    h.text.assign(reinterpret_cast<const char*>(text.data()), text.size());
    h.found = true;
  } else if (data.substr(0, 12) == "beginheader:") {
    h.text.assign(data);
    h.found = true;
  }
  return h;
}

}  // namespace ch10

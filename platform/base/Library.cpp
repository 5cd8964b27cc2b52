/*
 * Turns a Windows-style library name into a shared object in the program folder and holds its
 * dlopen handle. Load releases what is held, checks the name, asks Locate for a path and opens it;
 * handle_ and path_ are set together only after dlopen succeeds, so a failed Load leaves the
 * object empty. Symbol searches the held handle, and pointers it returned may dangle after Free,
 * another Load or destruction.
 */
#include "Library.h"

#include <algorithm>
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <vector>

#include "Paths.h"

namespace fw {

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// "DEMO.DLL" -> "DEMO.so"; "" when the name is not a bare file name.
std::string SharedObjectName(const std::string& windowsName) {
  if (windowsName.empty() || windowsName.find_first_of("/\\:") != std::string::npos ||
      windowsName.find('\0') != std::string::npos)
    return {};
  std::string base = windowsName;
  // Only the last extension goes: "A.B.DLL" becomes "A.B.so", and a name without a dot just gains
  // ".so".
  std::size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.erase(dot);
  if (base.empty() || base == "." || base == "..") return {};
  return base + ".so";
}

}  // namespace

Library::~Library() { Free(); }

std::string Library::Locate(const std::string& windowsName) {
  std::string wanted = SharedObjectName(windowsName);
  if (wanted.empty()) return {};
  std::string folder = ProgramFolder();
  std::vector<std::string> found;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d))
      if (SameText(e->d_name, wanted)) found.emplace_back(e->d_name);
    ::closedir(d);
  }
  // The exact spelling first, then a fixed order, so that the choice never depends on
  // the order of the folder.
  std::sort(found.begin(), found.end());
  auto exact = std::find(found.begin(), found.end(), wanted);
  // Moves the exact match to the front and keeps the rest sorted: for "Demo.so", {DEMO.so,
  // Demo.so, demo.so} becomes {Demo.so, DEMO.so, demo.so}.
  if (exact != found.end()) std::rotate(found.begin(), exact, exact + 1);
  for (const std::string& name : found) {
    std::string path = JoinPath(folder, name);
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
  }
  return {};
}

bool Library::Load(const std::string& windowsName, std::string* reason) {
  Free();
  if (SharedObjectName(windowsName).empty()) {
    if (reason)
      *reason =
          "\"" + windowsName + "\": only bare library names are loaded, from the program folder";
    return false;
  }
  std::string path = Locate(windowsName);
  if (path.empty()) {
    if (reason)
      *reason = "\"" + windowsName + "\": no " + SharedObjectName(windowsName) +
                " in the program folder " + ProgramFolder();
    return false;
  }
  ::dlerror();
  // RTLD_NOW reports unresolved functions here instead of at their first call; RTLD_LOCAL keeps
  // the library's symbols out of the lookup for libraries loaded later.
  void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* err = ::dlerror();
    if (reason) *reason = err ? err : (path + ": cannot be loaded");
    return false;
  }
  handle_ = h;
  path_ = path;
  return true;
}

void Library::Free() {
  if (handle_) ::dlclose(handle_);
  handle_ = nullptr;
  path_.clear();
}

void* Library::Symbol(const char* name) const { return Symbol(name, nullptr); }

void* Library::Symbol(const char* name, std::string* reason) const {
  if (!handle_ || !name) {
    if (reason) *reason = handle_ ? "no symbol name" : "no library loaded";
    return nullptr;
  }
  ::dlerror();
  void* p = ::dlsym(handle_, name);
  if (!p && reason) {
    const char* err = ::dlerror();
    *reason = err ? err : std::string(name) + ": not found in " + path_;
  }
  return p;
}

}  // namespace fw

// Loading plug-in libraries named the Windows way ("DEMO.DLL").
// Only the program folder is searched: a bare name maps to <base>.so there, matched
// without regard to case; names with a folder part are refused. Never the current
// folder, never a search path.
#pragma once

#include <string>

namespace fw {

class Library {
public:
  Library() = default;
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // Loads "DEMO.DLL" as <program folder>/demo.so (any case). False with the system's
  // reason on failure; a library already loaded is released first.
  bool Load(const std::string& windowsName, std::string* reason = nullptr);
  void Free();
  bool IsLoaded() const { return handle_ != nullptr; }
  // The exported symbol, or nullptr.
  void* Symbol(const char* name) const;
  // The same, with the system's reason when the symbol is missing.
  void* Symbol(const char* name, std::string* reason) const;
  template <typename F>
  F Function(const char* name) const {
    return reinterpret_cast<F>(Symbol(name));
  }
  // Full path of the loaded file.
  const std::string& Path() const { return path_; }

  // Finds the file a Windows name would load, without loading it; "" when none.
  static std::string Locate(const std::string& windowsName);

private:
  void* handle_ = nullptr;
  std::string path_;
};

}  // namespace fw

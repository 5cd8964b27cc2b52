/*
 * Turns a program name or a fixed Windows path into an absolute native path and starts the file
 * found there. Paths stay in the code page until just before the system calls, which get UTF-8.
 * Both start functions end in StartAt, which checks the file first; IsCompanionProgramPresent
 * repeats the file checks on its own, so the two must be kept in step.
 */
#include "CompanionPrograms.h"

#include <sys/stat.h>
#include <unistd.h>

#include "App.h"
#include "CodePage.h"
#include "Launcher.h"
#include "Paths.h"
#include "QtText.h"

namespace {

// With '/' refused, a name cannot lead out of the companion folder; "." and ".." consist of
// permitted characters and are therefore ruled out separately.
bool IsPlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::vector<std::string> ToOsArgs(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  out.reserve(args.size());
  for (const std::string& a : args) out.push_back(fw::Cp1252ToUtf8(a));
  return out;
}

int StartAt(const std::string& cp1252Path, const std::vector<std::string>& args,
            std::string* reason) {
  const std::string os = fw::Cp1252ToUtf8(cp1252Path);
  struct stat st {};
  // A relative path is refused because its meaning would depend on the current directory.
  if (os.empty() || os[0] != '/' || ::stat(os.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      ::access(os.c_str(), X_OK) != 0) {
    if (reason) *reason = "not installed: " + os;
    return -1;
  }
  return fw::StartProgram(os, ToOsArgs(args), reason);
}

}  // namespace

std::string CompanionFolder() {
  std::string folder;
  if (fw::App* app = fw::App::Current())
    folder = app->GetProfileString("Einstellungen", "CompanionFolder");
  if (folder.empty()) return fw::ProgramFolder();
  // Trailing slashes are removed after the conversion, but a lone "/" is kept as the root folder.
  folder = fw::NativePath(folder);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string CompanionProgramPath(const std::string& name) {
  if (!IsPlainName(name)) return {};
  return fw::JoinPath(CompanionFolder(), name);
}

bool IsCompanionProgramPresent(const std::string& name) {
  const std::string path = fw::Cp1252ToUtf8(CompanionProgramPath(name));
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

int StartCompanionProgram(const std::string& name, const std::vector<std::string>& args,
                          std::string* reason) {
  const std::string path = CompanionProgramPath(name);
  if (path.empty()) {
    if (reason) *reason = "not a program name: " + name;
    return -1;
  }
  return StartAt(path, args, reason);
}

int StartFixedProgram(const std::string& windowsPath, const std::vector<std::string>& args,
                      std::string* reason) {
  std::string native = fw::NativePath(windowsPath);
  const std::size_t slash = native.rfind('/');
  std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
  // The name is the tail of the native path, so cutting four characters from the path cuts them
  // from the name: "mgcconf.exe" becomes "mgcconf". A file called just ".exe" is left as it is.
  if (name.size() > 4 && fw::EqualNoCase(name.substr(name.size() - 4), ".exe"))
    native.resize(native.size() - 4);
  return StartAt(native, args, reason);
}

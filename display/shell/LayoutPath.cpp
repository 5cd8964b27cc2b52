/*
 * Handles paths purely as text, without touching the disk. The path functions cut at the last '\'
 * or '/' first and then judge the file name alone, so dots in folder names do not count. A caller
 * passes the recorder's text to IsConfigurationPath or straight to DeriveLayoutPath, and gives the
 * resulting path to SplitProjectPath for the title.
 */
#include "LayoutPath.h"

namespace {

std::size_t LastSeparator(std::string_view path) { return path.find_last_of("\\/"); }

// text equals lower (lower case ASCII) in any case.
bool EqualsAnyCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

std::string_view FileNamePart(std::string_view path) {
  const std::size_t s = LastSeparator(path);
  return s == std::string_view::npos ? path : path.substr(s + 1);
}

std::string_view FolderPart(std::string_view path) {
  const std::size_t s = LastSeparator(path);
  return s == std::string_view::npos ? std::string_view() : path.substr(0, s);
}

bool DeriveLayoutPath(std::string_view configPath, std::string* layoutPath) {
  const std::string_view name = FileNamePart(configPath);
  if (name.empty()) return false;
  // A dot that starts the name (".tvr") or a folder's dot ("C:\v1.2\run") is no extension.
  const std::size_t dot = name.find_last_of('.');
  // The folder's length plus the kept part of the name: "C:\v1.2\run.tvr" has 15 characters, 7 of
  // them the name with its dot at 3, so 15 - 7 + 3 = 11 are kept.
  const std::size_t keep = configPath.size() - name.size() +
                           (dot == std::string_view::npos || dot == 0 ? name.size() : dot);
  *layoutPath = std::string(configPath.substr(0, keep)) + ".skv";
  return true;
}

bool IsConfigurationPath(std::string_view text) {
  const std::string_view name = FileNamePart(text);
  static constexpr std::string_view kExt = ".tvr";
  // The strict comparison refuses a file named just ".tvr".
  return name.size() > kExt.size() && EqualsAnyCase(name.substr(name.size() - kExt.size()), kExt);
}

bool IsBackupName(std::string_view path) {
  const std::string_view name = FileNamePart(path);
  static constexpr std::string_view kBackup = "backup";
  return name.size() >= kBackup.size() && EqualsAnyCase(name.substr(0, kBackup.size()), kBackup);
}

void SplitProjectPath(std::string_view path, std::string* project, std::string* test,
                      std::string* file) {
  *file = std::string(FileNamePart(path));
  const std::string_view parent = FolderPart(path);
  *test = std::string(FileNamePart(parent));
  const std::string_view grand = FolderPart(parent);
  *project = std::string(FileNamePart(grand));
  // "C:" alone is a drive, not a folder name.
  if (grand.empty() && !parent.empty() && parent.back() == ':') test->clear();
  // "C:\Test7\run.tvr" gives the grandparent "C:", which is a drive and must not appear as the
  // project.
  if (project->size() == 2 && (*project)[1] == ':' && FolderPart(grand).empty()) project->clear();
}

std::string ShortenDataFileText(std::string_view text) {
  // A text of 31 characters already loses its first one and comes out 33 long.
  if (text.size() <= 30) return std::string(text);
  return "..." + std::string(text.substr(text.size() - 30));
}

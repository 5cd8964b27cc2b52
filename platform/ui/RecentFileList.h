// The recent-file list of the File menu: the last opened or saved paths, newest first,
// kept in the application profile (section "Recent File List", values "File1".."FileN").
#pragma once

#include <string>
#include <vector>

namespace fw {

class Profile;

class RecentFileList {
public:
  explicit RecentFileList(int size = 4, std::string section = "Recent File List",
                          std::string entryPrefix = "File");

  // How many entries the list holds at most.
  int GetSize() const { return static_cast<int>(entries_.size()); }
  // The path of entry i (0 newest); "" when unused or out of range.
  const std::string& GetEntry(int i) const;
  const std::string& operator[](int i) const { return GetEntry(i); }
  // The number of used entries.
  int GetCount() const;

  // Puts path in front (moving it when it is already there); the oldest falls out.
  void Add(const std::string& path);
  void Remove(int index);

  void ReadList(const Profile& profile);
  // Writes the used entries and removes the others.
  void WriteList(Profile& profile) const;

  // The menu text of entry i: "&1 path", '&' in the path doubled; "" when unused.
  std::string GetDisplayName(int i) const;

private:
  std::vector<std::string> entries_;
  std::string section_, prefix_;
};

}  // namespace fw

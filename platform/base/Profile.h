// The application profile: the registry key HKCU\Software\QZ\<name> kept as the file
// $XDG_CONFIG_HOME/QZ/<name>.ini, sub-keys as [sections] (the empty section holds the
// key's own values). Texts are 8-bit Windows-1252 inside the system and UTF-8 in the file.
// Save writes the whole file to a temporary file and renames it over the old one.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace fw {

class Profile {
public:
  Profile() = default;
  // Opens the profile of a program name ("Tolvar") and reads it when it exists.
  explicit Profile(const std::string& name);
  // Opens an ini file at an explicit path (the display's ini file in its program folder).
  static Profile FromFile(const std::string& path);

  std::string GetString(const std::string& section, const std::string& key,
                        const std::string& def = {}) const;
  int GetInt(const std::string& section, const std::string& key, int def = 0) const;
  bool Has(const std::string& section, const std::string& key) const;
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInt(const std::string& section, const std::string& key, int value);
  void Remove(const std::string& section, const std::string& key);
  std::vector<std::string> Keys(const std::string& section) const;

  // Reads the file again (values written since are lost); false when it is unreadable.
  bool Reload(std::string* reason = nullptr);
  // Writes the file whole; false with the reason when it cannot be written.
  bool Save(std::string* reason = nullptr) const;
  const std::string& Path() const { return path_; }

private:
  std::string path_;
  std::map<std::string, std::map<std::string, std::string>> sections_;
};

}  // namespace fw

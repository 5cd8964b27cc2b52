// Folders of the suite and the mapping of stored Windows paths to native ones.
#pragma once

#include <string>
#include <string_view>

namespace fw {

// "" or "-<QZ_INSTANCE>" (characters other than [A-Za-z0-9_.] become '_').
std::string InstanceSuffix();

// Folder of the running executable, without a trailing '/'.
std::string ProgramFolder();
// Path of the running executable.
std::string ProgramPath();

// The per-user runtime folder of the message bus: $XDG_RUNTIME_DIR/qz<suffix>, else
// /tmp/qz-<uid><suffix>. A name that belongs to another user is passed over (with one log
// line saying whose it is) for the same name with "~1" to "~15" appended: the first of
// these that is ours, else the first that does not exist, which is created mode 0700.
// Refused (returns "" with the reason) when ours is not a folder or is open to others.
std::string RuntimeFolder(std::string* reason = nullptr);

// How many names the runtime folder and shared memory objects may take: the name itself
// and the name with "~1" to "~15" appended (OwnName).
constexpr int kOwnNameCandidates = 16;
std::string OwnName(const std::string& name, int candidate);
// Says once per process that taken (a folder or shared memory object, named by kind)
// belongs to the user owner and that used is used instead.
void LogOthersOnce(const std::string& kind, const std::string& taken, unsigned owner,
                   const std::string& used);
// "name (uid N)", or "uid N" for a user without a name.
std::string DescribeUser(unsigned uid);

// $XDG_CONFIG_HOME/QZ (default ~/.config/QZ); created on demand by the profile.
std::string ConfigFolder();

// The user's home folder; stands for "c:\" as the default data folder.
std::string HomeFolder();
// Default folder for data files and logs: $XDG_DATA_HOME/QZ (default ~/.local/share/QZ).
std::string UserDataFolder();
// The user's cache folder for files the programs can make again: $XDG_CACHE_HOME/QZ
// (default ~/.cache/QZ); not created here.
std::string UserCacheFolder();

// Maps a path as stored in documents to a native path: a leading drive letter "C:" is the
// home folder, any other letter X: is the folder <home>/X; backslashes become '/'.
// Native paths come back unchanged. Used for every stored path the system opens.
std::string NativePath(std::string_view storedPath);

// Makes the folder and those above it that are missing (mode 0700); true when it is a
// folder afterwards, else false with errno telling why (ENOTDIR: a file has the name).
bool MakeFolders(const std::string& folder);

// Joins a folder and a name with exactly one '/'.
std::string JoinPath(std::string_view folder, std::string_view name);

}  // namespace fw

/*
 * Works out where the program and its per-user files live, and turns path texts into native ones.
 * The folder functions prefer an environment variable and otherwise build on the home folder or
 * /tmp. RuntimeFolder also creates its folder and checks owner and mode, while the config, data
 * and cache functions just return a name, which MakeFolders can create. RuntimeFolder and the
 * program path functions signal failure with an empty string, so test their result first.
 */
#include "Paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <mutex>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "Log.h"

namespace fw {

namespace {

// An unset variable and one set to nothing give the same empty string, so callers need a single
// empty() test before their fallback.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : std::string();
}

void SetReason(std::string* reason, const std::string& text) {
  if (reason) *reason = text;
}

}  // namespace

std::string InstanceSuffix() {
  std::string inst = Env("QZ_INSTANCE");
  if (inst.empty()) return {};
  // The suffix ends up inside file names, so a '/' must not get through: "a/b c" gives "-a_b_c".
  for (char& c : inst) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '.';
    if (!ok) c = '_';
  }
  return "-" + inst;
}

std::string ProgramPath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink writes no terminating zero, so the length comes from n.
  return std::string(buf, static_cast<std::size_t>(n));
}

std::string ProgramFolder() {
  std::string path = ProgramPath();
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  // A program directly under the root keeps "/", since cutting at the slash would leave nothing.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string DescribeUser(unsigned uid) {
  struct passwd pw;
  struct passwd* found = nullptr;
  char buf[1024];
  const std::string number = "uid " + std::to_string(uid);
  // getpwuid_r also returns 0 when there is no such user, with found left null, so both are
  // tested.
  if (::getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name)
    return std::string(found->pw_name) + " (" + number + ")";
  return number;
}

std::string OwnName(const std::string& name, int candidate) {
  return candidate == 0 ? name : name + "~" + std::to_string(candidate);
}

void LogOthersOnce(const std::string& kind, const std::string& taken, unsigned owner,
                   const std::string& used) {
  static std::mutex mutex;
  static std::set<std::string> told;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // The pair is the key, so a change of the name in use is logged again. The lock ends before
    // the user lookup and the log call.
    if (!told.insert(taken + "\n" + used).second) return;
  }
  LogLine("%s %s belongs to user %s; using %s", kind.c_str(), taken.c_str(),
          DescribeUser(owner).c_str(), used.c_str());
}

std::string RuntimeFolder(std::string* reason) {
  std::string base = Env("XDG_RUNTIME_DIR");
  std::string first;
  if (!base.empty())
    first = JoinPath(base, "qz" + InstanceSuffix());
  else
    first = "/tmp/qz-" + std::to_string(::geteuid()) + InstanceSuffix();

  // Another user may have made any of these names first (under /tmp anyone can): such a
  // name is passed over, never used and never in the way. The first one of ours counts,
  // so that every program of this user finds the same folder whatever comes and goes;
  // when there is none yet, the first name nobody has becomes ours.
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string free, taken;
    unsigned owner = 0;
    for (int k = 0; k < kOwnNameCandidates; ++k) {
      const std::string folder = OwnName(first, k);
      struct stat st;
      // lstat looks at the name itself, so a symbolic link of ours is refused below as not a
      // folder, wherever it points.
      if (::lstat(folder.c_str(), &st) != 0) {
        if (errno != ENOENT) {
          SetReason(reason,
                    "cannot examine the runtime folder " + folder + ": " + std::strerror(errno));
          return {};
        }
        // Just remembered for now, because a later candidate may already be ours and must win:
        // with "~1" missing and "~2" ours, "~2" is returned.
        if (free.empty()) free = folder;
        continue;
      }
      if (st.st_uid != ::geteuid()) {
        if (taken.empty()) {
          taken = folder;
          owner = st.st_uid;
        }
        continue;
      }
      // Ours: it guards who may reach our windows and mappings, so it must be ours alone.
      if (!S_ISDIR(st.st_mode)) {
        SetReason(reason, "the runtime folder " + folder + " is not a folder");
        return {};
      }
      if ((st.st_mode & 077) != 0) {
        char mode[16];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        SetReason(reason, "the runtime folder " + folder + " is open to other users (mode " + mode +
                              "); it must be 0700");
        return {};
      }
      if (!taken.empty()) LogOthersOnce("the runtime folder", taken, owner, folder);
      return folder;
    }
    // No candidate is ours. After the mkdir below the next attempt finds the new folder through
    // the same owner and mode checks, so it is not returned unexamined.
    if (free.empty()) {
      SetReason(reason, "every name of the runtime folder " + first + " belongs to another user");
      return {};
    }
    // Made between our look and now, by us or by someone else: look again.
    if (::mkdir(free.c_str(), 0700) != 0 && errno != EEXIST) {
      SetReason(reason, "cannot create the runtime folder " + free + ": " + std::strerror(errno));
      return {};
    }
  }
  SetReason(reason, "the runtime folder " + first + " keeps changing");
  return {};
}

std::string HomeFolder() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  if (struct passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

std::string ConfigFolder() {
  std::string base = Env("XDG_CONFIG_HOME");
  if (base.empty()) base = JoinPath(HomeFolder(), ".config");
  return JoinPath(base, "QZ");
}

std::string UserDataFolder() {
  std::string base = Env("XDG_DATA_HOME");
  if (base.empty()) base = JoinPath(HomeFolder(), ".local/share");
  return JoinPath(base, "QZ");
}

std::string UserCacheFolder() {
  std::string base = Env("XDG_CACHE_HOME");
  if (base.empty()) base = JoinPath(HomeFolder(), ".cache");
  return JoinPath(base, "QZ");
}

std::string NativePath(std::string_view stored) {
  std::string rest;
  std::string out;
  bool drive = stored.size() >= 2 && stored[1] == ':' &&
               ((stored[0] >= 'A' && stored[0] <= 'Z') || (stored[0] >= 'a' && stored[0] <= 'z'));
  if (drive) {
    // Clearing bit 0x20 turns 'd' (0x64) into 'D' (0x44), so "d:\logs" and "D:\logs" both become
    // <home>/D/logs.
    char letter = static_cast<char>(stored[0] & ~0x20);  // upper case
    out = HomeFolder();
    if (letter != 'C') out = JoinPath(out, std::string(1, letter));
    rest.assign(stored.substr(2));
  } else {
    rest.assign(stored);
  }
  for (char& c : rest)
    if (c == '\\') c = '/';
  if (!drive) return rest;
  // "C:" alone, "C:\" and "C:file" all lie in the drive's folder.
  while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  if (rest.empty()) return out;
  return JoinPath(out, rest);
}

// Slashes at the joint are dropped from both sides before one is added: "/a//" and "/b" give
// "/a/b". A folder of "/" keeps its own slash and gets no second one.
std::string JoinPath(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  if (name.empty()) return std::string(folder);
  std::string out(folder);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  std::size_t skip = 0;
  while (skip < name.size() && name[skip] == '/') ++skip;
  if (out != "/") out += '/';
  out.append(name.substr(skip));
  return out;
}

// Climbs by recursion to the nearest folder that exists and creates on the way back: with just /a
// there, "/a/b/c" makes /a/b first.
bool MakeFolders(const std::string& folder) {
  if (folder.empty()) return true;
  struct stat st;
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) || (errno = ENOTDIR, false);
  std::size_t slash = folder.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash)))
    return false;
  // EEXIST is accepted because another process may have made the folder since the stat, and
  // because with a trailing '/' the recursion has already made it.
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace fw

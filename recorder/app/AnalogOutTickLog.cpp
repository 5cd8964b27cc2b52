/*
 * Collects tick distances in memory and writes them out in one go. Append measures each tick from
 * the one before, so the first entry after Clear is the distance from tick 0. DefaultPath prepares
 * the folder and returns a code-page path, which WriteFile turns back into UTF-8 for the system
 * calls.
 */
#include "AnalogOutTickLog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CodePage.h"
#include "Paths.h"

namespace {

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// mkdir -p with mode 0700 for the folders it creates.
bool MakeFolders(const std::string& folder, std::string* reason) {
  // Tries each prefix of the path in turn: "/a/b" gives "", "/a" and "/a/b". The empty one is
  // skipped and an existing one passes through EEXIST.
  std::string path;
  std::size_t pos = 0;
  while (pos <= folder.size()) {
    std::size_t next = folder.find('/', pos);
    if (next == std::string::npos) next = folder.size();
    path = folder.substr(0, next);
    if (!path.empty() && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
      if (reason) *reason = Errno(("cannot create " + path).c_str());
      return false;
    }
    pos = next + 1;
  }
  // EEXIST is also returned for a plain file of that name, so the result must still prove to be a
  // folder.
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (reason) *reason = "not a folder: " + folder;
    return false;
  }
  return true;
}

}  // namespace

void CAnalogOutTickLog::Clear() {
  m_Entries.clear();
  m_Entries.shrink_to_fit();
  m_nLastTick = 0;
}

bool CAnalogOutTickLog::Append(std::uint32_t tickNow) {
  if (IsFull()) return false;
  // Unsigned subtraction survives a wrap of the tick: from 0xFFFFFFF0 to 0x10 gives 32. Longer
  // gaps keep their remainder, so 70,000 ms is stored as 4,464.
  m_Entries.push_back(static_cast<std::uint16_t>((tickNow - m_nLastTick) & 0xFFFFu));
  m_nLastTick = tickNow;
  return true;
}

bool CAnalogOutTickLog::WriteFile(const std::string& path, std::string* reason) const {
  const std::string os = fw::Cp1252ToUtf8(path);
  // Non-blocking so that a FIFO in the file's place cannot hold the recorder up.
  const int fd = ::open(os.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) {
    if (reason) *reason = Errno(("cannot open " + os).c_str());
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (reason) *reason = "not a regular file: " + os;
    return false;
  }
  // Emptied only after fstat has shown a regular file; O_TRUNC would act before that check.
  bool ok = ::ftruncate(fd, 0) == 0;
  // Little-endian on disk whatever the machine.
  std::vector<unsigned char> bytes;
  bytes.reserve(m_Entries.size() * 2);
  for (std::uint16_t e : m_Entries) {
    bytes.push_back(static_cast<unsigned char>(e & 0xFF));
    bytes.push_back(static_cast<unsigned char>(e >> 8));
  }
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Taken before close, which may change errno.
  if (!ok && reason) *reason = Errno(("cannot write " + os).c_str());
  // A write error can surface as late as close, so its failure counts as well.
  if (::close(fd) != 0 && ok) {
    ok = false;
    if (reason) *reason = Errno(("cannot write " + os).c_str());
  }
  return ok;
}

std::string CAnalogOutTickLog::DefaultPath(std::string* reason) {
  const std::string folder = fw::UserDataFolder();
  if (folder.empty() || !MakeFolders(folder, reason)) return {};
  return fw::Utf8ToCp1252(fw::JoinPath(folder, "AnalogOutTiming.bin"));
}

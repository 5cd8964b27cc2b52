#include "SharedMapping.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Paths.h"

// Lifetime by two flock files in the runtime folder:
//   <name>.guard  held exclusively for the short time of an attach or detach, so that
//                 the "am I the first / the last" decision is never raced;
//   <name>.users  held shared by every attached mapping. Locks die with their process,
//                 so when it can be taken exclusively nobody is attached any more and a
//                 leftover object (from crashed processes) is stale.
// flock locks belong to an open file description: two SharedMapping objects of one
// process count as two users, exactly like two processes.

namespace fw {

namespace {

void SetReason(std::string* reason, const std::string& text) {
  if (reason) *reason = text;
}

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

int FlockRetry(int fd, int op) {
  int r;
  do r = ::flock(fd, op);
  while (r != 0 && errno == EINTR);
  return r;
}

int OpenLockFile(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

}  // namespace

SharedMapping::~SharedMapping() { Close(); }

bool SharedMapping::Open(const std::string& name, std::size_t size, std::string* reason) {
  Close();
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == ".." ||
      name.size() > 200) {
    SetReason(reason, "invalid mapping name \"" + name + "\"");
    return false;
  }
  if (size == 0) {
    SetReason(reason, "mapping \"" + name + "\": size 0");
    return false;
  }
  std::string why;
  std::string folder = RuntimeFolder(&why);
  if (folder.empty()) {
    SetReason(reason, "mapping \"" + name + "\": " + why);
    return false;
  }
  std::string shmName = "/" + name + InstanceSuffix();
  std::string guardPath = JoinPath(folder, name + ".guard");
  std::string usersPath = JoinPath(folder, name + ".users");

  int guard = OpenLockFile(guardPath);
  if (guard < 0) {
    SetReason(reason, Errno("mapping \"" + name + "\": cannot open " + guardPath));
    return false;
  }
  if (FlockRetry(guard, LOCK_EX) != 0) {
    SetReason(reason, Errno("mapping \"" + name + "\": cannot lock " + guardPath));
    ::close(guard);
    return false;
  }
  int users = OpenLockFile(usersPath);
  if (users < 0) {
    SetReason(reason, Errno("mapping \"" + name + "\": cannot open " + usersPath));
    ::close(guard);
    return false;
  }

  auto fail = [&](const std::string& text, int shmFd, bool created) {
    SetReason(reason, "mapping \"" + name + "\": " + text);
    if (shmFd >= 0) ::close(shmFd);
    if (created) ::shm_unlink(shmName.c_str());
    ::close(users);  // drops our lock on the users file
    ::close(guard);
    return false;
  };

  bool alone = FlockRetry(users, LOCK_EX | LOCK_NB) == 0;
  if (!alone && errno != EWOULDBLOCK) return fail(Errno("cannot lock " + usersPath), -1, false);

  int fd = -1;
  bool created = false;
  if (!alone) {
    fd = ::shm_open(shmName.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno != ENOENT) return fail(Errno("cannot open " + shmName), -1, false);
  } else {
    // Nobody is attached: whatever is left is stale contents of crashed processes.
    ::shm_unlink(shmName.c_str());
  }
  if (fd < 0) {
    fd = ::shm_open(shmName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return fail(Errno("cannot create " + shmName), -1, false);
    created = true;
    // Reserve the memory now: a sparse object would fail later with SIGBUS on first touch
    // when shared memory runs out; this way it fails here, with a reason.
    int e = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
    if (e == EOPNOTSUPP || e == EINVAL)
      e = ::ftruncate(fd, static_cast<off_t>(size)) == 0 ? 0 : errno;
    if (e != 0) {
      errno = e;
      return fail(Errno("cannot reserve " + std::to_string(size) + " bytes of shared memory"), fd,
                  true);
    }
  } else {
    struct stat st;
    if (::fstat(fd, &st) != 0) return fail(Errno("cannot examine " + shmName), fd, false);
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
      return fail("the shared memory object " + shmName +
                      " belongs to another user or is open to others; refused",
                  fd, false);
    if (static_cast<std::size_t>(st.st_size) < size)
      return fail("exists with " + std::to_string(st.st_size) + " bytes, fewer than the " +
                      std::to_string(size) + " asked for",
                  fd, false);
  }

  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return fail(Errno("cannot map " + shmName), fd, created);
  ::close(fd);  // the mapping keeps the object

  if (FlockRetry(users, LOCK_SH) != 0) {
    ::munmap(p, size);
    return fail(Errno("cannot lock " + usersPath), -1, created);
  }
  FlockRetry(guard, LOCK_UN);
  ::close(guard);

  data_ = p;
  size_ = size;
  existed_ = !created;
  lockFd_ = users;
  shmName_ = shmName;
  lockPath_ = guardPath;
  return true;
}

void SharedMapping::Close() {
  if (!data_) return;
  ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
  int guard = OpenLockFile(lockPath_);
  if (guard >= 0 && FlockRetry(guard, LOCK_EX) == 0) {
    // The last one out discards the contents. (A failed conversion drops our shared
    // lock, which is what closing does anyway.)
    if (FlockRetry(lockFd_, LOCK_EX | LOCK_NB) == 0) ::shm_unlink(shmName_.c_str());
  }
  ::close(lockFd_);
  lockFd_ = -1;
  if (guard >= 0) ::close(guard);
  existed_ = false;
}

}  // namespace fw

#include "SharedMapping.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Log.h"
#include "Paths.h"

// Lifetime by flock locks on the shared memory object itself: every attached mapping holds
// a shared lock on it for as long as it is open. Locks die with their process, so when the
// object can be locked exclusively nobody is attached any more and it is stale (left by
// crashed processes); any process of the user can tell that, of any instance. Whoever
// holds the exclusive lock may remove it: nobody else can then lock it, remove it or put
// another object under its name. A process that got its shared lock checks that the object
// still has its name (a link count above 0), else it was removed meanwhile and it starts
// again.
//
// <name>.guard in the runtime folder is held exclusively for the short time of an attach
// or detach of this instance, so that the "am I the first / the last" decision is never
// raced by our own processes.
//
// flock locks belong to an open file description: two SharedMapping objects of one
// process count as two users, exactly like two processes.

namespace fw {

namespace {

constexpr const char* kShmFolder = "/dev/shm";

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

// Removes the object fd holds, when nobody is attached to it; fd must hold no lock.
// True when it was removed (or was already gone).
bool RemoveWhenStale(int fd, const std::string& object) {
  if (FlockRetry(fd, LOCK_EX | LOCK_NB) != 0) return false;
  // Under the exclusive lock nobody else removes the object or reuses its name: when the
  // name still leads to it, it is ours to remove.
  struct stat held, named;
  const std::string path = std::string(kShmFolder) + object;
  if (::fstat(fd, &held) == 0 && held.st_nlink > 0 && ::lstat(path.c_str(), &named) == 0 &&
      named.st_ino == held.st_ino && named.st_dev == held.st_dev)
    ::shm_unlink(object.c_str());
  FlockRetry(fd, LOCK_UN);
  return true;
}

// The user's objects of mapping name left by processes that are all gone, of every
// instance: a killed recorder's 64 MiB would otherwise stay until that instance starts
// again.
void RemoveStale(const std::string& name) {
  const std::string prefix = name + "." + std::to_string(::geteuid());
  DIR* dir = ::opendir(kShmFolder);
  if (!dir) return;
  while (struct dirent* e = ::readdir(dir)) {
    const std::string entry = e->d_name;
    if (entry.compare(0, prefix.size(), prefix) != 0) continue;
    const char next = entry.size() > prefix.size() ? entry[prefix.size()] : '\0';
    if (next != '\0' && next != '-' && next != '~') continue;
    const std::string object = "/" + entry;
    const int fd = ::shm_open(object.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) continue;
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid()) RemoveWhenStale(fd, object);
    ::close(fd);
  }
  ::closedir(dir);
}

// The owner of an object we may not open.
bool OwnerOf(const std::string& object, unsigned& uid) {
  struct stat st;
  if (::lstat((std::string(kShmFolder) + object).c_str(), &st) != 0) return false;
  uid = st.st_uid;
  return true;
}

// Whether the object fd holds still has its name (it was not removed meanwhile).
bool StillNamed(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && st.st_nlink > 0;
}

}  // namespace

std::string SharedMemoryObject(const std::string& name, int candidate) {
  return OwnName("/" + name + "." + std::to_string(::geteuid()) + InstanceSuffix(), candidate);
}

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
  std::string guardPath = JoinPath(folder, name + ".guard");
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
  auto fail = [&](const std::string& text, int shmFd, const std::string& created) {
    SetReason(reason, "mapping \"" + name + "\": " + text);
    if (shmFd >= 0) ::close(shmFd);  // drops our lock on it
    if (!created.empty()) ::shm_unlink(created.c_str());
    ::close(guard);
    return false;
  };

  RemoveStale(name);

  // The object: the first of our names that one of ours has attached, else a new one
  // under the first name nobody has. A name of another user's object is passed over.
  int fd = -1;
  bool created = false;
  std::string object, taken;
  unsigned owner = 0;
  for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
    std::string free;
    for (int k = 0; fd < 0 && k < kOwnNameCandidates; ++k) {
      const std::string candidate = SharedMemoryObject(name, k);
      int f = ::shm_open(candidate.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
      unsigned uid = ::geteuid();
      if (f < 0) {
        if (errno == ENOENT) {
          if (free.empty()) free = candidate;
          continue;
        }
        if (errno != EACCES || !OwnerOf(candidate, uid) || uid == ::geteuid())
          return fail(Errno("cannot open " + candidate), -1, {});
      } else {
        struct stat st;
        if (::fstat(f, &st) != 0) return fail(Errno("cannot examine " + candidate), f, {});
        uid = st.st_uid;
        if (uid == ::geteuid() && (st.st_mode & 077) != 0)
          return fail("the shared memory object " + candidate + " is open to others; refused", f,
                      {});
      }
      if (uid != ::geteuid()) {
        if (f >= 0) ::close(f);
        if (taken.empty()) {
          taken = candidate;
          owner = uid;
        }
        continue;
      }
      // Ours: stale (removed now, its name free) or attached by one of ours.
      if (RemoveWhenStale(f, candidate)) {
        ::close(f);
        if (free.empty()) free = candidate;
        continue;
      }
      if (FlockRetry(f, LOCK_SH) != 0) return fail(Errno("cannot lock " + candidate), f, {});
      if (!StillNamed(f)) {
        ::close(f);  // removed while we waited: look again
        free.clear();
        break;
      }
      fd = f;
      object = candidate;
    }
    if (fd >= 0 || free.empty()) continue;
    const int f =
        ::shm_open(free.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (f < 0) {
      if (errno == EEXIST) continue;  // made meanwhile: look again
      return fail(Errno("cannot create " + free), -1, {});
    }
    if (FlockRetry(f, LOCK_SH) != 0) return fail(Errno("cannot lock " + free), f, free);
    if (!StillNamed(f)) {
      ::close(f);
      continue;
    }
    // Reserve the memory now: a sparse object would fail later with SIGBUS on first touch
    // when shared memory runs out; this way it fails here, with a reason.
    int e = ::posix_fallocate(f, 0, static_cast<off_t>(size));
    if (e == EOPNOTSUPP || e == EINVAL)
      e = ::ftruncate(f, static_cast<off_t>(size)) == 0 ? 0 : errno;
    if (e != 0) {
      errno = e;
      return fail(Errno("cannot reserve " + std::to_string(size) + " bytes of shared memory"), f,
                  free);
    }
    fd = f;
    object = free;
    created = true;
  }
  if (fd < 0) {
    if (!taken.empty())
      return fail("every name of the shared memory object " + SharedMemoryObject(name, 0) +
                      " belongs to another user",
                  -1, {});
    return fail("the shared memory object " + SharedMemoryObject(name, 0) + " keeps changing", -1,
                {});
  }
  if (!created) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return fail(Errno("cannot examine " + object), fd, {});
    if (static_cast<std::size_t>(st.st_size) < size)
      return fail("exists with " + std::to_string(st.st_size) + " bytes, fewer than the " +
                      std::to_string(size) + " asked for",
                  fd, {});
  }

  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return fail(Errno("cannot map " + object), fd, created ? object : "");
  FlockRetry(guard, LOCK_UN);
  ::close(guard);
  if (!taken.empty()) LogOthersOnce("the shared memory object", taken, owner, object);

  data_ = p;
  size_ = size;
  existed_ = !created;
  lockFd_ = fd;
  shmName_ = object;
  lockPath_ = guardPath;
  return true;
}

void SharedMapping::Close() {
  if (!data_) return;
  ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
  int guard = OpenLockFile(lockPath_);
  if (guard >= 0) FlockRetry(guard, LOCK_EX);
  // The last one out discards the contents: converting our shared lock into an exclusive
  // one succeeds only when nobody else holds one.
  if (FlockRetry(lockFd_, LOCK_EX | LOCK_NB) == 0) ::shm_unlink(shmName_.c_str());
  ::close(lockFd_);
  lockFd_ = -1;
  if (guard >= 0) ::close(guard);
  existed_ = false;
}

}  // namespace fw

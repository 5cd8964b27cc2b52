/*
 * Keeps a data file recoverable when its recording breaks off, by a description beside it that
 * holds the lead block and the header. CDataFileSync takes descriptions through Begin, Update and
 * End and queues them as jobs for one worker thread, which syncs the data before it replaces the
 * description. m_lock guards the queue, the current file and the flags, but is not held during a
 * job's disk work. After a break, FinishUnfinishedDataFiles searches a folder for descriptions,
 * and FinishUnfinishedDataFile sets the file's length, appends the header and writes the lead
 * block.
 */
#include "DataFileSync.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Log.h"
#include "Paths.h"

namespace {

constexpr std::size_t kLead = 32;
constexpr const char kSuffix[] = ".unfinished";
// A description longer than this is no description (the reader's limit of a header).
constexpr std::int64_t kMaxTail = (64 << 20) + kLead;

std::string Errno(const char* what, const std::string& path, int err) {
  return std::string(what) + " \"" + path + "\": " + std::strerror(err);
}

bool WriteAll(int fd, const char* data, std::size_t size, std::int64_t at) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    at += n;
  }
  return true;
}

bool ReadAll(int fd, char* data, std::size_t size, std::int64_t at) {
  while (size > 0) {
    const ssize_t n = ::pread(fd, data, size, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
    at += n;
  }
  return true;
}

// Reads bytes 8 to 15, lowest first: hex 20 01 and six zeros give 288. An offset beyond INT64_MAX
// becomes -1, which the callers' tests against kLead reject.
std::int64_t HeaderOffsetOf(const char* lead) {
  std::uint64_t h = 0;
  for (int i = 7; i >= 0; --i) h = (h << 8) | static_cast<unsigned char>(lead[8 + i]);
  return h > static_cast<std::uint64_t>(INT64_MAX) ? -1 : static_cast<std::int64_t>(h);
}

std::string FolderOf(const std::string& path) {
  const std::size_t cut = path.rfind('/');
  return cut == std::string::npos ? std::string(".") : cut == 0 ? "/" : path.substr(0, cut);
}

// The folder's entries (new names, removed names) reach the disk.
void SyncFolder(const std::string& path) {
  const int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);
  ::close(dir);
}

// The whole description of an unfinished file, or false.
bool ReadDescription(const std::string& side, std::string& tail, std::string* reason) {
  const int fd = ::open(side.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing description is no failure: reason stays as it was, which FinishUnfinishedDataFile
    // takes as nothing to do.
    if (errno != ENOENT && reason) *reason = Errno("Cannot open", side, errno);
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok && (st.st_size < static_cast<off_t>(kLead) || st.st_size > kMaxTail)) {
    if (reason) *reason = "\"" + side + "\" is no description of a data file";
    ok = false;
  } else if (ok) {
    tail.resize(static_cast<std::size_t>(st.st_size));
    ok = ReadAll(fd, tail.data(), tail.size(), 0);
    if (!ok && reason) *reason = Errno("Cannot read", side, errno);
  }
  ::close(fd);
  if (ok && (std::memcmp(tail.data(), "PELN64", 6) != 0 ||
             HeaderOffsetOf(tail.data()) < static_cast<std::int64_t>(kLead))) {
    if (reason) *reason = "\"" + side + "\" is no description of a data file";
    ok = false;
  }
  return ok;
}

// The file whole, through "<path>.new" renamed over it.
bool WriteWhole(const std::string& path, const std::string& bytes, bool sync, std::string* reason) {
  // The rename replaces the name in one step, so a reader finds either the old file or the
  // complete new one; a failure leaves path as it was.
  const std::string next = path + ".new";
  const int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  bool ok =
      fd >= 0 && WriteAll(fd, bytes.data(), bytes.size(), 0) && (!sync || ::fdatasync(fd) == 0);
  // Kept now, because close may change errno.
  const int err = errno;
  if (fd >= 0) ::close(fd);
  if (ok && ::rename(next.c_str(), path.c_str()) == 0) return true;
  if (reason) *reason = Errno("Cannot write", path, ok ? errno : err);
  ::unlink(next.c_str());
  return false;
}

}  // namespace

std::string UnfinishedFileName(const std::string& dataFile) { return dataFile + kSuffix; }

bool WriteDescription(const std::string& dataFile, const std::string& description) {
  std::string reason;
  if (WriteWhole(UnfinishedFileName(fw::NativePath(dataFile)), description, false, &reason))
    return true;
  fw::LogLine("%s", reason.c_str());
  return false;
}

bool RemoveDataFile(const std::string& dataFile, std::string* reason) {
  const std::string native = fw::NativePath(dataFile);
  const std::string side = UnfinishedFileName(native);
  ::unlink(side.c_str());
  ::unlink((side + ".new").c_str());
  if (::unlink(native.c_str()) != 0 && errno != ENOENT) {
    if (reason) *reason = Errno("Cannot remove", dataFile, errno);
    return false;
  }
  return true;
}

FinishResult FinishUnfinishedDataFile(const std::string& dataFile, std::string* reason) {
  const std::string native = fw::NativePath(dataFile);
  const std::string side = UnfinishedFileName(native);
  std::string tail;
  // reason has to come in empty, because text left in it would turn a missing description into
  // Failed.
  if (!ReadDescription(side, tail, reason))
    return reason && !reason->empty() ? FinishResult::Failed : FinishResult::Nothing;
  auto fail = [&](const char* what, int err) {
    if (reason) *reason = Errno(what, dataFile, err);
    return FinishResult::Failed;
  };
  const int fd = ::open(native.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) return fail("Cannot open", errno);
    // The data file is gone: its description describes nothing.
    ::unlink(side.c_str());
    return FinishResult::Nothing;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // The recording that writes the file holds this lock.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      if (reason) *reason = "\"" + dataFile + "\" is being recorded";
      return FinishResult::Busy;
    }
    return fail("Cannot lock", errno);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail("Cannot query", errno);
  if (!S_ISREG(st.st_mode)) return fail("Cannot finish", EINVAL);
  // Finished already (the recording ended between its last write and the removal of the
  // description): a header offset inside the file with a header there.
  char lead[kLead] = {};
  if (st.st_size >= static_cast<off_t>(kLead) && ReadAll(fd, lead, kLead, 0)) {
    const std::int64_t h = HeaderOffsetOf(lead);
    char begin[12] = {};
    if (std::memcmp(lead, "PELN64", 6) == 0 && h >= static_cast<std::int64_t>(kLead) &&
        h + 12 <= st.st_size && ReadAll(fd, begin, sizeof begin, h) &&
        std::memcmp(begin, "beginheader:", 12) == 0) {
      ::unlink(side.c_str());
      return FinishResult::Nothing;
    }
  }
  // At least 32, as ReadDescription rejects less. With offset 288 and a description of 132 bytes,
  // the file is cut or extended to 288 bytes, gets the 100 header bytes there and ends at 388.
  const std::int64_t h = HeaderOffsetOf(tail.data());
  // Cut behind the blocks the description covers (a block that was not on the disk yet
  // reads as zeros), the header behind them, and the lead block last.
  if (::ftruncate(fd, static_cast<off_t>(h)) != 0) return fail("Cannot set the length of", errno);
  if (!WriteAll(fd, tail.data() + kLead, tail.size() - kLead, h))
    return fail("Cannot write the header of", errno);
  // The header must be on the disk before a lead block points to it. The description is removed
  // only after both are synced, so a run that breaks off can start again from it.
  if (::fdatasync(fd) != 0) return fail("Cannot sync", errno);
  if (!WriteAll(fd, tail.data(), kLead, 0)) return fail("Cannot write the lead block of", errno);
  if (::fdatasync(fd) != 0) return fail("Cannot sync", errno);
  ::unlink(side.c_str());
  ::unlink((side + ".new").c_str());
  SyncFolder(native);
  return FinishResult::Finished;
}

std::vector<FinishedFile> FinishUnfinishedDataFiles(const std::string& folder) {
  std::vector<FinishedFile> out;
  const std::string native = fw::NativePath(folder);
  DIR* dir = ::opendir(native.empty() ? "." : native.c_str());
  if (!dir) return out;
  // Names are gathered first, because finishing a file removes entries from the very folder being
  // read.
  std::vector<std::string> names;
  const std::size_t n = sizeof kSuffix - 1;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    // A leftover ".unfinished.new" does not end in the suffix and is passed over.
    if (name.size() > n && name.compare(name.size() - n, n, kSuffix) == 0)
      names.push_back(name.substr(0, name.size() - n));
  }
  ::closedir(dir);
  for (const std::string& name : names) {
    const std::string path = fw::JoinPath(native, name);
    std::string reason;
    const FinishResult r = FinishUnfinishedDataFile(path, &reason);
    if (r == FinishResult::Finished)
      fw::LogLine("the unfinished data file %s was finished", path.c_str());
    else if (r == FinishResult::Failed)
      fw::LogLine("the unfinished data file %s could not be finished: %s", path.c_str(),
                  reason.c_str());
    if (r != FinishResult::Nothing) out.push_back({path, r, reason});
  }
  return out;
}

// ---- CDataFileSync ---------------------------------------------------------------------

struct CDataFileSync::File {
  int fd = -1;
  std::string side;    // the description's name
  bool named = false;  // the description's name reached the disk
  bool failed = false;
  bool warned = false;  // a failure was logged
};

CDataFileSync::~CDataFileSync() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Work still empties the queue after this and only then returns, so jobs already put are
    // carried out before the join ends.
    m_bQuit = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
  for (Job& job : m_jobs)
    if (job.kind == Job::End) Close(*job.file, job.finished);
  // A file that was never ended keeps its description, from which FinishUnfinishedDataFile can
  // complete it.
  if (m_current && m_current->fd >= 0) ::close(m_current->fd);
}

void CDataFileSync::Begin(int fd, const std::string& dataFile) {
  auto file = std::make_shared<File>();
  // The copy lets the caller close fd while jobs still wait. Both descriptors share one open file,
  // so a flock taken through fd lasts until this copy is closed too.
  file->fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  file->side = UnfinishedFileName(fw::NativePath(dataFile));
  if (file->fd < 0) {
    fw::LogLine("%s: no description while it is written (%s)", dataFile.c_str(),
                std::strerror(errno));
    file->failed = true;
  }
  std::shared_ptr<File> before;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    before.swap(m_current);
    m_current = file;
  }
  // Without an End the earlier file counts as unfinished, and its description stays.
  if (before) Put({Job::End, before, {}, false});
}

void CDataFileSync::Update(std::string tail) {
  std::shared_ptr<File> file;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    file = m_current;
  }
  // Put locks m_lock itself and std::mutex is not recursive, so the pointer is copied under the
  // lock and the job put after it. With no current file the text is dropped.
  if (file) Put({Job::Describe, file, std::move(tail)});
}

void CDataFileSync::End(bool finished) {
  std::shared_ptr<File> file;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Leaves m_current empty, so a second End or a late Update does nothing.
    file.swap(m_current);
  }
  if (file) Put({Job::End, file, {}, finished});
}

void CDataFileSync::Drain() {
  std::unique_lock<std::mutex> lock(m_lock);
  // An empty queue is not enough: Work takes a job out before doing it, and m_bBusy covers that
  // time.
  m_idle.wait(lock, [this] { return m_jobs.empty() && !m_bBusy; });
}

// Only the last waiting job can be replaced, and only for the same file, so no description moves
// across an End. With A1 waiting, A2 takes its place; behind A1 and the End of A, a B1 is queued
// on its own.
void CDataFileSync::Put(Job job) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Of descriptions that wait, only the newest matters.
    if (job.kind == Job::Describe && !m_jobs.empty() && m_jobs.back().kind == Job::Describe &&
        m_jobs.back().file == job.file)
      m_jobs.back().tail.swap(job.tail);
    else
      m_jobs.push_back(std::move(job));
    if (!m_thread.joinable()) m_thread = std::thread(&CDataFileSync::Work, this);
  }
  m_wake.notify_one();
}

void CDataFileSync::Work() {
  std::unique_lock<std::mutex> lock(m_lock);
  for (;;) {
    m_wake.wait(lock, [this] { return m_bQuit || !m_jobs.empty(); });
    if (m_jobs.empty()) return;  // quit, and nothing left
    Job job = std::move(m_jobs.front());
    m_jobs.pop_front();
    m_bBusy = true;
    // The disk can take long, so it is used without the lock, and Begin, Update and End need not
    // wait for it. Until the join, only this thread changes a File whose jobs are queued.
    lock.unlock();
    if (job.kind == Job::Describe)
      Describe(*job.file, job.tail);
    else
      Close(*job.file, job.finished);
    lock.lock();
    m_bBusy = false;
    if (m_jobs.empty()) m_idle.notify_all();
  }
}

void CDataFileSync::Describe(File& file, const std::string& tail) {
  if (file.failed || file.fd < 0) return;
  // The bytes described must be on the disk before the description says so.
  if (::fdatasync(file.fd) != 0 && errno != EINVAL) {
    if (!file.warned)
      fw::LogLine("%s: the data file cannot be synced (%s); its description stays as it was",
                  file.side.c_str(), std::strerror(errno));
    file.warned = true;
    return;
  }
  std::string reason;
  if (!WriteWhole(file.side, tail, true, &reason)) {
    // A full disk: the last whole description stays.
    if (!file.warned) fw::LogLine("%s; the last one stays", reason.c_str());
    file.warned = true;
    return;
  }
  // One folder sync per file is enough: should a later rename be lost, an older whole description
  // is still found under the name.
  if (!file.named) {
    SyncFolder(file.side);
    file.named = true;
  }
}

void CDataFileSync::Close(File& file, bool finished) {
  if (file.fd < 0) return;
  // EINVAL comes from a descriptor that does not support syncing and counts as synced, as in
  // Describe.
  const bool synced = ::fdatasync(file.fd) == 0 || errno == EINVAL;
  ::close(file.fd);
  file.fd = -1;
  // The description goes only when the recording ended as finished and its data was synced;
  // otherwise it stays for FinishUnfinishedDataFile.
  if (finished && synced) {
    ::unlink(file.side.c_str());
    ::unlink((file.side + ".new").c_str());
  }
}

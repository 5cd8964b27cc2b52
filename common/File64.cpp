/*
 * Wraps a POSIX descriptor as a file with 64-bit positions and adds a text-line reader and a
 * writer for several streams. The line reader pulls whole buffers, so the descriptor runs ahead of
 * what the caller has been given; reads, writes, seeks and position queries correct for that. The
 * streams stay apart from this position, as they write at offsets of their own. Partly filled
 * stream buffers reach the file only through CloseStreams, so it has to run before Close or Abort.
 */
#include "File64.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Paths.h"

namespace {

int Whence(int origin) {
  switch (origin) {
    case CFile64::current: return SEEK_CUR;
    case CFile64::end: return SEEK_END;
    default: return SEEK_SET;
  }
}

}  // namespace

std::int64_t SeekFile64(int fd, std::int64_t offset, int moveMethod) {
  return ::lseek(fd, static_cast<off_t>(offset), Whence(moveMethod));
}

CFile64::CFile64(int fd) : fd_(fd), owns_(false) {}

// Open is virtual, but during construction CFile64's own version runs, also for a derived object.
// Its result is not passed on; IsOpen() tells whether it worked.
CFile64::CFile64(const std::string& path, unsigned flags) { Open(path, flags); }

CFile64::~CFile64() {
  if (fd_ >= 0 && owns_) ::close(fd_);
}

// Returns false so that callers can write "return Fail(...)", or "Fail(...), -1" for counts and
// positions. The error members are mutable, which lets const queries report too. With err 0 the
// system's text is left out.
bool CFile64::Fail(const char* what, int err) const {
  errno_ = err;
  error_ = std::string(what);
  if (!path_.empty()) error_ += " \"" + path_ + "\"";
  if (err) error_ += std::string(": ") + std::strerror(err);
  return false;
}

std::string CFile64::GetFileTitle() const {
  std::string t = path_;
  size_t dot = t.rfind('.');
  if (dot != std::string::npos) t.erase(dot);
  size_t sep = t.find_last_of("\\/");
  // A colon counts only when there is no slash of either kind: "C:run" gives "run".
  if (sep == std::string::npos) sep = t.rfind(':');
  if (sep != std::string::npos) t.erase(0, sep + 1);
  return t;
}

bool CFile64::Open(const std::string& path, unsigned flags) {
  if (fd_ >= 0) Close();
  error_.clear();
  errno_ = 0;
  path_ = path;
  int oflags = O_CLOEXEC;
  switch (flags & 3) {
    case 1: oflags |= O_WRONLY; break;
    case 2: oflags |= O_RDWR; break;
    default: oflags |= O_RDONLY; break;
  }
  // For example 0x1001 (write, create) empties an existing file, while 0x3002 (read and write,
  // create, no truncate) keeps its contents.
  if (flags & modeCreate) {
    oflags |= O_CREAT;
    if (!(flags & modeNoTruncate)) oflags |= O_TRUNC;
  }
  // Only the system call gets the mapped path; path_ and the error texts keep the one the caller
  // passed.
  std::string native = fw::NativePath(path);
  int fd = ::open(native.c_str(), oflags, 0666);
  if (fd < 0) {
    Fail("Cannot open", errno);
    // Cleared after Fail, which quotes the path in its text.
    path_.clear();
    return false;
  }
  struct stat st {};
  // The system opens a folder for reading without complaint, so it has to be recognised here.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    Fail("Cannot open a folder as a file", EISDIR);
    path_.clear();
    return false;
  }
  fd_ = fd;
  owns_ = true;
  return true;
}

bool CFile64::Close() {
  FreeLineBuffer();
  bool ok = true;
  if (fd_ >= 0 && owns_ && ::close(fd_) != 0) ok = Fail("Cannot close", errno);
  // Forgotten even when close failed: closing the same number again could hit a file opened since.
  fd_ = -1;
  owns_ = false;
  path_.clear();
  return ok;
}

void CFile64::Abort() {
  FreeLineBuffer();
  if (fd_ >= 0 && owns_) ::close(fd_);
  fd_ = -1;
  owns_ = false;
  path_.clear();
}

// Moves the descriptor back to the position the caller sees, then frees the buffer. The position
// must be taken first, because it is worked out from the fill counts that FreeLineBuffer zeroes.
// Text from SetReadText took nothing from the file and stays.
bool CFile64::DropReadAhead() {
  if (!line_ || memoryText_) return true;
  std::int64_t here = GetPosition();
  FreeLineBuffer();
  if (here < 0 || ::lseek(fd_, static_cast<off_t>(here), SEEK_SET) < 0)
    return Fail("Cannot seek", errno);
  return true;
}

bool CFile64::Write(const void* data, std::size_t count) {
  if (fd_ < 0) return Fail("File not open", EBADF);
  if (!DropReadAhead()) return false;
  auto p = static_cast<const std::uint8_t*>(data);
  while (count > 0) {
    ssize_t n = ::write(fd_, p, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail("Cannot write", errno);
    }
    // Without this a write that accepts nothing would repeat forever.
    if (n == 0) return Fail("Cannot write", ENOSPC);
    p += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

std::int64_t CFile64::Read(void* data, std::size_t count) {
  if (fd_ < 0) return Fail("File not open", EBADF), -1;
  if (!DropReadAhead()) return -1;
  return ReadRaw(data, count);
}

// Repeats short reads until count bytes or the end of the file. An error gives -1 even if some
// bytes had arrived. It must not call DropReadAhead, since FillLineBuffer uses it to fill the very
// buffer that would be freed.
std::int64_t CFile64::ReadRaw(void* data, std::size_t count) {
  auto p = static_cast<std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd_, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail("Cannot read", errno), -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

std::int64_t CFile64::Seek(std::uint64_t distance, int origin, bool forward) {
  if (fd_ < 0) return Fail("File not open", EBADF), -1;
  // "Current" is the position the caller sees, also after lines were read ahead.
  std::int64_t base = 0;
  if (origin == current) {
    base = GetPosition();
  } else if (origin == end) {
    base = GetLength();
  }
  // Only now, as GetPosition above needs the buffer's counts. This also ends a text set by
  // SetReadText, so later lines come from the file.
  FreeLineBuffer();
  if (base < 0) return -1;
  if (distance > static_cast<std::uint64_t>(INT64_MAX)) return Fail("Cannot seek", EINVAL), -1;
  auto d = static_cast<std::int64_t>(distance);
  if (!forward && d > base) return Fail("Cannot seek before the beginning", EINVAL), -1;
  // Tested before the addition, because signed overflow is undefined.
  if (forward && d > INT64_MAX - base) return Fail("Cannot seek", EOVERFLOW), -1;
  std::int64_t target = forward ? base + d : base - d;
  off_t r = ::lseek(fd_, static_cast<off_t>(target), SEEK_SET);
  if (r < 0) return Fail("Cannot seek", errno), -1;
  return r;
}

std::int64_t CFile64::Seek32(std::uint32_t low, std::int32_t high, int origin) {
  if (fd_ < 0) return Fail("File not open", EBADF), -1;
  // The halves are joined as unsigned values and the sign appears in the last cast: high -1 with
  // low 0xFFFFFFF6 gives -10.
  auto distance = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32) | low);
  // SEEK_CUR counts from the descriptor's own position, which read-ahead may have moved on, so it
  // is first set back to the caller's.
  if (origin == current) {
    std::int64_t here = GetPosition();
    if (here < 0) return -1;
    FreeLineBuffer();
    if (::lseek(fd_, static_cast<off_t>(here), SEEK_SET) < 0) return Fail("Cannot seek", errno), -1;
  }
  FreeLineBuffer();
  off_t r = ::lseek(fd_, static_cast<off_t>(distance), Whence(origin));
  if (r < 0) return Fail("Cannot seek", errno), -1;
  return r;
}

std::int64_t CFile64::SeekToBegin() { return Seek(0, begin); }
std::int64_t CFile64::SeekToEnd() { return Seek(0, end); }

bool CFile64::SetLength(std::int64_t length) {
  FreeLineBuffer();
  if (fd_ < 0) return Fail("File not open", EBADF);
  if (length < 0) return Fail("Cannot set the length", EINVAL);
  // The position ends up at the new length as well. A file made longer reads as zeros in the added
  // part.
  if (::lseek(fd_, static_cast<off_t>(length), SEEK_SET) < 0) return Fail("Cannot seek", errno);
  if (::ftruncate(fd_, static_cast<off_t>(length)) != 0)
    return Fail("Cannot set the length", errno);
  return true;
}

// Asks fstat instead of seeking to the end, so the position stays put. Bytes still waiting in
// stream buffers are not counted.
std::int64_t CFile64::GetLength() const {
  if (fd_ < 0) return Fail("File not open", EBADF), -1;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return Fail("Cannot query the length", errno), -1;
  return st.st_size;
}

std::int64_t CFile64::GetPosition() const {
  if (fd_ < 0) return Fail("File not open", EBADF), -1;
  off_t pos = ::lseek(fd_, 0, SEEK_CUR);
  if (pos < 0) return Fail("Cannot query the position", errno), -1;
  // With 1000 bytes read ahead and 40 handed out, the descriptor stands at 1000 and the result is
  // 1000 - (1000 - 40) = 40.
  if (line_ && !memoryText_) pos -= static_cast<off_t>(lineFill_ - linePos_);
  return pos;
}

bool CFile64::Flush() {
  if (fd_ < 0) return true;
  // EINVAL and EROFS mean that this kind of descriptor cannot be synced, which is not counted as a
  // failure.
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) return Fail("Cannot flush", errno);
  return true;
}

// Does not wait: F_SETLK fails at once when another process holds a conflicting lock. A count of 0
// reaches to the end of the file, however far it grows. The lock belongs to the process and is
// lost when the process closes any descriptor of the file, a duplicate included.
bool CFile64::LockRange(std::int64_t position, std::int64_t count) {
  if (fd_ < 0) return Fail("File not open", EBADF);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(position);
  fl.l_len = static_cast<off_t>(count);
  if (::fcntl(fd_, F_SETLK, &fl) != 0) {
    // A file opened for reading only takes a read lock.
    fl.l_type = F_RDLCK;
    if (::fcntl(fd_, F_SETLK, &fl) != 0) return Fail("Cannot lock", errno);
  }
  return true;
}

bool CFile64::UnlockRange(std::int64_t position, std::int64_t count) {
  if (fd_ < 0) return Fail("File not open", EBADF);
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(position);
  fl.l_len = static_cast<off_t>(count);
  if (::fcntl(fd_, F_SETLK, &fl) != 0) return Fail("Cannot unlock", errno);
  return true;
}

std::unique_ptr<CFile64> CFile64::Duplicate() const {
  if (fd_ < 0) return Fail("File not open", EBADF), nullptr;
  // Both descriptors share one file position, so reading or seeking through one object moves the
  // other as well.
  int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return Fail("Cannot duplicate", errno), nullptr;
  auto copy = std::make_unique<CFile64>(fd);
  // The duplicate descriptor is the copy's own, whether or not this one owns its handle.
  copy->owns_ = true;
  copy->path_ = path_;
  return copy;
}

bool CFile64::GetStatus(CFileStatus64& status) const {
  status = CFileStatus64{};
  if (fd_ < 0) return Fail("File not open", EBADF);
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return Fail("Cannot query the status", errno);
  status.m_ctime = st.st_ctime;
  status.m_mtime = st.st_mtime;
  status.m_atime = st.st_atime;
  // Taken from the owner's write permission, not from whether this process may write.
  if (!(st.st_mode & S_IWUSR)) status.m_attribute |= 0x01;
  if (S_ISDIR(st.st_mode)) status.m_attribute |= 0x10;
  return true;
}

// Static, so the reason goes to the caller's string and not to GetErrorText(); a null reason is
// allowed.
bool CFile64::Remove(const std::string& path, std::string* reason) {
  std::string native = fw::NativePath(path);
  if (::unlink(native.c_str()) != 0) {
    if (reason) *reason = "Cannot remove \"" + path + "\": " + std::strerror(errno);
    return false;
  }
  return true;
}

// ---- line reader ------------------------------------------------------------------------

void CFile64::FreeLineBuffer() {
  // Drops the read-ahead without moving the descriptor back; whoever needs the caller's position
  // takes it beforehand.
  line_.reset();
  lineSize_ = lineFill_ = linePos_ = 0;
  lineEof_ = false;
  memoryText_ = false;
}

bool CFile64::FillLineBuffer() {
  if (memoryText_ || lineEof_ || fd_ < 0) return false;
  std::int64_t n = ReadRaw(line_.get(), lineSize_);
  linePos_ = 0;
  lineFill_ = n > 0 ? static_cast<std::size_t>(n) : 0;
  // Stays set after the end or an error, so the file is not read again until the buffer is freed.
  if (n <= 0) lineEof_ = true;
  return n > 0;
}

void CFile64::SetReadText(std::string_view text) {
  FreeLineBuffer();
  lineSize_ = text.size();
  // The extra byte is zero, since make_unique clears the array, and so strlen below stops at the
  // end of the copy at the latest.
  line_ = std::make_unique<char[]>(lineSize_ + 1);
  std::memcpy(line_.get(), text.data(), text.size());
  // The copy ends at the text's first zero, as a zero-terminated text would.
  lineFill_ = std::strlen(line_.get());
  linePos_ = 0;
  memoryText_ = true;
}

CFile64::LineStatus CFile64::ReadString(char* buffer, std::size_t bufferSize) {
  if (buffer == nullptr || bufferSize < 4) return lineEnd;
  buffer[0] = '\0';
  if (!line_) {
    if (fd_ < 0) return lineEnd;
    line_ = std::make_unique<char[]>(kLineBufferSize);
    lineSize_ = kLineBufferSize;
    lineFill_ = linePos_ = 0;
    lineEof_ = false;
  }
  // Leaves room for CR, LF and the zero: with a buffer of 8 bytes, "abcdefg" comes back as "abcde"
  // with CR LF, and lineCut.
  const std::size_t max = bufferSize - 3;
  std::size_t n = 0;
  bool any = false;  // a character of the line was consumed (CRs included)
  bool cut = false;
  for (;;) {
    if (linePos_ >= lineFill_) {
      // A text set by SetReadText ends here; its last line counts even without a line feed.
      if (memoryText_) break;
      if (!FillLineBuffer()) break;
    }
    char c = line_[linePos_++];
    any = true;
    if (c == '\r') continue;
    if (c == '\n') break;
    if (n < max) {
      buffer[n++] = c;
    } else {
      cut = true;
    }
  }
  // An empty line has consumed its line feed and so comes back as CR LF, not as lineEnd.
  if (!any) return lineEnd;
  buffer[n++] = '\r';
  buffer[n++] = '\n';
  buffer[n] = '\0';
  return cut ? lineCut : lineOk;
}

// ---- stream writer ----------------------------------------------------------------------

bool CFile64::OpenStreams(int count, std::size_t size, const std::int64_t* startPositions) {
  // Streams still open are written out before their buffers are replaced.
  CloseStreams();
  if (count <= 0 || size == 0 || startPositions == nullptr)
    return Fail("Cannot open streams", EINVAL);
  streamCount_ = count;
  streamSize_ = size;
  streamBuf_.clear();
  for (int i = 0; i < count; ++i) streamBuf_.push_back(std::make_unique<std::uint8_t[]>(size));
  streamPos_.assign(startPositions, startPositions + count);
  streamFill_.assign(static_cast<std::size_t>(count), 0);
  return true;
}

bool CFile64::FlushStream(int s) {
  std::size_t fill = streamFill_[static_cast<std::size_t>(s)];
  if (fill == 0) return true;
  const std::uint8_t* p = streamBuf_[static_cast<std::size_t>(s)].get();
  std::int64_t pos = streamPos_[static_cast<std::size_t>(s)];
  std::size_t done = 0;
  while (done < fill) {
    // pwrite leaves the descriptor's position alone, so streams do not disturb Read, Write or the
    // line reader.
    ssize_t n = ::pwrite(fd_, p + done, fill - done,
                         static_cast<off_t>(pos + static_cast<std::int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail("Cannot write", errno);
    }
    if (n == 0) return Fail("Cannot write", ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  // Advanced only when everything is written; after a failure the buffer and its position remain,
  // and another flush writes the same bytes to the same place.
  streamPos_[static_cast<std::size_t>(s)] += static_cast<std::int64_t>(fill);
  streamFill_[static_cast<std::size_t>(s)] = 0;
  return true;
}

bool CFile64::WriteStream(int stream, const void* data, std::size_t length) {
  if (stream < 0 || stream >= streamCount_) return Fail("No such stream", EINVAL);
  if (fd_ < 0) return Fail("File not open", EBADF);
  auto p = static_cast<const std::uint8_t*>(data);
  auto s = static_cast<std::size_t>(stream);
  // Data larger than the room left go in buffer-sized pieces.
  while (length > 0) {
    // With buffers of 8 bytes, 6 of them filled, 12 new bytes go in as 2, 8 and 2: two flushes,
    // and 2 bytes left waiting.
    std::size_t room = streamSize_ - streamFill_[s];
    std::size_t n = length < room ? length : room;
    std::memcpy(streamBuf_[s].get() + streamFill_[s], p, n);
    streamFill_[s] += n;
    p += n;
    length -= n;
    if (streamFill_[s] == streamSize_ && !FlushStream(stream)) return false;
  }
  return true;
}

bool CFile64::CloseStreams() {
  bool ok = true;
  // FlushStream stands before the &&, so the other streams are still written after one has failed.
  if (fd_ >= 0)
    for (int i = 0; i < streamCount_; ++i) ok = FlushStream(i) && ok;
  streamBuf_.clear();
  streamPos_.clear();
  streamFill_.clear();
  streamCount_ = 0;
  streamSize_ = 0;
  return ok;
}

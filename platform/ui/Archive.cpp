/*
 * Moves whole files between disk and one buffer, text_. A loading archive needs Open before the
 * first line is taken: it fills text_ and sets pos_ to the start, and each ReadString moves pos_
 * on. A storing archive only lets text_ grow until Commit hands it to WriteFileReplacing. Open and
 * Commit report success without doing anything in the other mode.
 */
#include "Archive.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CodePage.h"
#include "Paths.h"

namespace fw {

namespace {

// Call this before close or unlink, which can overwrite errno.
std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The operating system's name of a stored path (cp1252 inside the system, UTF-8 outside).
std::string OsName(const std::string& path) { return Cp1252ToUtf8(NativePath(path)); }

bool ReadWhole(const std::string& os, std::string& out, std::string* reason) {
  // Without blocking: opening a FIFO for reading would wait for a writer for ever.
  int fd = ::open(os.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (reason) *reason = Errno("cannot open");
    return false;
  }
  struct stat st {};
  // Asking the open descriptor, not the path, makes sure that the file examined is the one read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (reason) *reason = S_ISDIR(st.st_mode) ? "is a folder" : "is not a plain file";
    ::close(fd);
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (static_cast<unsigned long long>(st.st_size) > Archive::kMaxSize) {
    if (reason) *reason = "too large for a document";
    ::close(fd);
    return false;
  }
  out.clear();
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (reason) *reason = Errno("cannot read");
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    // The file can grow after fstat, so the limit is checked again on the bytes really read.
    if (out.size() > Archive::kMaxSize) {
      if (reason) *reason = "too large for a document";
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  return true;
}

}  // namespace

bool WriteFileReplacing(const std::string& os, std::string_view bytes, std::string* reason) {
  std::string folder = ".";
  auto slash = os.find_last_of('/');
  if (slash != std::string::npos) folder = slash == 0 ? "/" : os.substr(0, slash);
  // The name is built on os so that both files share a file system, which rename needs. mkstemp
  // fills in the X characters in place, so buf then holds the real name.
  std::string buf = os + ".tmpXXXXXX";
  int fd = ::mkstemp(buf.data());
  if (fd < 0) {
    if (reason) *reason = Errno(("cannot create a file in " + folder).c_str());
    return false;
  }
  // Keep the rights of the file being replaced; new files get the usual ones.
  struct stat st {};
  // mkstemp creates the file for its owner alone; without this mode every save would take away the
  // others' access.
  mode_t mode = ::stat(os.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  ::fchmod(fd, mode);
  std::size_t done = 0;
  // write may accept only part of the bytes, so done marks where the next call goes on.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (reason) *reason = Errno("cannot write");
      ::close(fd);
      ::unlink(buf.c_str());
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // The data must be on disk before the rename, or a crash could leave the document's name on an
  // incomplete file.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    if (reason) *reason = Errno("cannot write");
    ::unlink(buf.c_str());
    return false;
  }
  if (::rename(buf.c_str(), os.c_str()) != 0) {
    if (reason) *reason = Errno("cannot replace the file");
    ::unlink(buf.c_str());
    return false;
  }
  return true;
}

Archive::Archive(Mode mode, std::string path, Document* doc)
    : mode_(mode), path_(std::move(path)), doc_(doc) {}

bool Archive::Open(std::string* reason) {
  if (mode_ != load) return true;
  pos_ = 0;
  return ReadWhole(OsName(path_), text_, reason);
}

bool Archive::ReadString(std::string& line) { return ReadString(line, std::string::npos); }

// With maxChars 3, "abcdef\r\n" gives "abc" and then "def". The second piece is not longer than 3,
// so its line end is consumed with it and no empty line follows.
bool Archive::ReadString(std::string& line, std::size_t maxChars) {
  if (mode_ != load || pos_ >= text_.size()) return false;
  std::size_t end = text_.find('\n', pos_);
  std::size_t next = end == std::string::npos ? text_.size() : end + 1;
  if (end == std::string::npos) end = text_.size();
  if (end > pos_ && text_[end - 1] == '\r') --end;
  if (maxChars != std::string::npos && end - pos_ > maxChars) {
    line.assign(text_, pos_, maxChars);
    pos_ += maxChars;
    return true;
  }
  line.assign(text_, pos_, end - pos_);
  pos_ = next;
  return true;
}

// The test looks at text_, not at the argument, so a "\r" ending one call and a "\n" starting the
// next still make one line end.
void Archive::WriteString(std::string_view text) {
  if (mode_ != store) return;
  text_.reserve(text_.size() + text.size() + 8);
  for (char c : text) {
    // A "\r\n" already in the text stays one line end.
    if (c == '\n' && (text_.empty() || text_.back() != '\r')) text_ += '\r';
    text_ += c;
  }
}

bool Archive::Commit(std::string* reason) {
  if (mode_ != store) return true;
  if (failed_) {
    if (reason) *reason = error_;
    return false;
  }
  return WriteFileReplacing(OsName(path_), text_, reason);
}

void Archive::SetError(const std::string& reason) {
  // The first reason is kept; later calls do not replace it.
  if (!failed_) error_ = reason.empty() ? std::string("the contents are not usable") : reason;
  failed_ = true;
}

}  // namespace fw

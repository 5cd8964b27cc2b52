// A file with 64-bit positions and lengths, a buffered text-line reader and a
// multi-stream buffered writer. The data-file reader of the import derives from it.
//
// Failures are reported by return values (false, or -1 for counts and positions); the
// reason, with the system's error and the path, is kept in GetErrorText() and the
// system's error number in GetErrorCode(). Nothing throws.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct CFileStatus64 {
  std::time_t m_ctime = 0;       // last status change (the creation time is not kept here)
  std::time_t m_mtime = 0;       // last write
  std::time_t m_atime = 0;       // last access
  std::uint8_t m_attribute = 0;  // 0x01 read-only, 0x10 folder
};

class CFile64 {
public:
  // Open flags, the values stored documents and callers use.
  enum OpenFlags : unsigned {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeBinary = 0x8000,
  };
  enum SeekOrigin { begin = 0, current = 1, end = 2 };
  // Results of ReadString. A cut line is still a line: loops on the result go on.
  enum LineStatus : int { lineEnd = 0, lineOk = 1, lineCut = 2 };

  static constexpr int kLineBufferSize = 262140;

  CFile64() = default;
  // Wraps an open descriptor; it is not closed by the destructor.
  explicit CFile64(int fd);
  CFile64(const std::string& path, unsigned flags);
  virtual ~CFile64();
  CFile64(const CFile64&) = delete;
  CFile64& operator=(const CFile64&) = delete;

  virtual std::string GetFileTitle() const;
  virtual std::string GetFilePath() const { return path_; }
  // Opens a path (stored Windows paths are mapped to native ones). Access by flags & 3:
  // 0 read, 1 write, 2 both; without modeCreate an existing file, with modeCreate and
  // modeNoTruncate open or create, with modeCreate alone create anew. The sharing bits
  // and typeBinary have no meaning here; descriptors are never inherited by programs
  // started later. False with the reason when the system refuses.
  virtual bool Open(const std::string& path, unsigned flags);
  // Seek by the two halves of a signed 64-bit distance; -1 on failure.
  virtual std::int64_t Seek32(std::uint32_t low, std::int32_t high, int origin);

  bool IsOpen() const { return fd_ >= 0; }
  int GetHandle() const { return fd_; }
  // Frees the line buffer, closes the descriptor, forgets it and the path. False when
  // the system reports an error on close (the descriptor is gone all the same).
  bool Close();
  // Closes without reporting and forgets the descriptor.
  void Abort();

  // Writes all count bytes; false on a system failure or a full disk.
  bool Write(const void* data, std::size_t count);
  // Bytes read (fewer at the end of the file), -1 on failure. After ReadString, reading
  // and writing go on behind the last line handed out.
  std::int64_t Read(void* data, std::size_t count);
  // Distance from the beginning, or from the current position or the end, forward or
  // backward. New position, -1 on failure (also for a target before the beginning).
  std::int64_t Seek(std::uint64_t distance, int origin, bool forward = true);
  std::int64_t SeekToBegin();
  std::int64_t SeekToEnd();
  bool SetLength(std::int64_t length);
  std::int64_t GetLength() const;
  // The position of the next byte the caller gets: while the line reader holds bytes of
  // the file that it has not handed out yet, they are not counted as read.
  std::int64_t GetPosition() const;
  bool Flush();
  bool LockRange(std::int64_t position, std::int64_t count);
  bool UnlockRange(std::int64_t position, std::int64_t count);
  // A second object over a duplicate of the descriptor, same path and owning flag.
  std::unique_ptr<CFile64> Duplicate() const;
  bool GetStatus(CFileStatus64& status) const;
  static bool Remove(const std::string& path, std::string* reason = nullptr);

  // Reads one text line into buffer (bufferSize bytes, at least 4): carriage returns are
  // dropped, a line feed ends the line, and the line is returned with CR LF and a zero
  // appended, also when the last line has no line feed. A line longer than
  // bufferSize - 3 characters gives its first bufferSize - 3 characters (with CR LF) and
  // lineCut; the rest of it is skipped and the next call returns the next line.
  // lineEnd at the end of the data (or on a read error, see GetErrorText()).
  LineStatus ReadString(char* buffer, std::size_t bufferSize);
  // Makes a copy of text the line reader's data; ReadString then returns its lines and
  // never reads the file.
  void SetReadText(std::string_view text);

  // Stream writer: count streams, each with a buffer of size bytes and its own file
  // position; a stream's buffer is written at its position whenever it is full.
  bool OpenStreams(int count, std::size_t size, const std::int64_t* startPositions);
  bool WriteStream(int stream, const void* data, std::size_t length);
  // Writes every non-empty buffer and frees them; false when a write failed.
  bool CloseStreams();

  const std::string& GetErrorText() const { return error_; }
  int GetErrorCode() const { return errno_; }

protected:
  bool Fail(const char* what, int err) const;
  // Reads and writes continue where the caller is, not behind the line reader's read-ahead.
  bool DropReadAhead();
  std::int64_t ReadRaw(void* data, std::size_t count);
  void FreeLineBuffer();
  bool FillLineBuffer();
  bool FlushStream(int stream);

  int fd_ = -1;
  bool owns_ = false;
  std::string path_;

  // Line reader.
  std::unique_ptr<char[]> line_;
  std::size_t lineSize_ = 0;
  std::size_t lineFill_ = 0;
  std::size_t linePos_ = 0;
  bool memoryText_ = false;
  bool lineEof_ = false;

  // Stream writer.
  int streamCount_ = 0;
  std::size_t streamSize_ = 0;
  std::vector<std::unique_ptr<std::uint8_t[]>> streamBuf_;
  std::vector<std::int64_t> streamPos_;
  std::vector<std::size_t> streamFill_;

  mutable std::string error_;
  mutable int errno_ = 0;
};

// Moves the file position of a descriptor; the new position or -1.
std::int64_t SeekFile64(int fd, std::int64_t offset, int moveMethod);

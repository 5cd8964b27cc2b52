// The text archive documents are read from and written to, line by line, in the system's
// code page. On disk every line ends with CR LF.
//
// Loading reads the whole file first; storing collects the text and writes it whole to a
// temporary file beside the document, which then replaces the old file, so that a failed
// or interrupted save never leaves half a document behind.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fw {

class Document;

class Archive {
public:
  enum Mode { load, store };

  Archive(Mode mode, std::string path, Document* doc = nullptr);

  bool IsStoring() const { return mode_ == store; }
  bool IsLoading() const { return mode_ == load; }
  Document* GetDocument() const { return doc_; }
  // The document's path (cp1252, possibly a stored Windows path).
  const std::string& GetPath() const { return path_; }

  // Loading: reads the file; false with the reason when it cannot be read (missing,
  // unreadable, a folder, larger than the limit).
  bool Open(std::string* reason = nullptr);
  // The next line without its "\r\n" or "\n"; false at the end.
  bool ReadString(std::string& line);
  // The same, taking at most maxChars characters: the rest of a longer line comes as
  // the next line (the reading the system's text files expect of 254-character buffers).
  bool ReadString(std::string& line, std::size_t maxChars);
  // Everything that was read (loading) or written so far (storing), as it is in memory.
  const std::string& GetText() const { return text_; }
  bool AtEnd() const { return pos_ >= text_.size(); }

  // Storing: appends the text; "\n" becomes "\r\n" on disk.
  void WriteString(std::string_view text);
  // Storing: writes everything to the file; false with the reason (the old file stays).
  bool Commit(std::string* reason = nullptr);

  // A reader or writer that finds the contents unusable marks the archive; the document
  // then reports the reason and the load or save fails.
  void SetError(const std::string& reason);
  bool Failed() const { return failed_; }
  const std::string& GetError() const { return error_; }

  // Files above this size are refused (documents are settings, not data).
  static constexpr std::size_t kMaxSize = 64u * 1024 * 1024;

private:
  Mode mode_;
  std::string path_;
  Document* doc_;
  std::string text_;
  std::size_t pos_ = 0;
  bool failed_ = false;
  std::string error_;
};

// Writes bytes to path through a temporary file in the same folder and a rename; false with
// the reason (errno text) when that fails; the old file is then untouched. path is native.
bool WriteFileReplacing(const std::string& nativePath, std::string_view bytes, std::string* reason);

}  // namespace fw

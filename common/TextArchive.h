// The archive that settings blocks are written to and read from, line by line.
//
// A block's Serialize takes a TextArchive: while storing it appends text, while loading it
// hands out one line after the other (without the line end). Documents read their whole
// file into a StringArchive and write the stored text back in one piece, so that a
// settings file is never left half written.
#pragma once

#include <string>
#include <string_view>

class TextArchive {
public:
  virtual ~TextArchive() = default;
  virtual bool IsStoring() const = 0;
  bool IsLoading() const { return !IsStoring(); }
  // The next line without its "\n" or "\r\n"; false at the end of the text.
  virtual bool ReadString(std::string& line) = 0;
  // Appends the text as it is; the writer adds the line feeds.
  virtual void WriteString(std::string_view text) = 0;
};

// A TextArchive over a text in memory: the one way documents join their file's text
// (fw::Archive::GetText) to the blocks they read and write.
class StringArchive : public TextArchive {
public:
  // An empty archive for storing.
  StringArchive() : storing_(true) {}
  // An archive that loads from text. With maxChars a line gives at most that many
  // characters at a time and the rest comes as the next line, the reading that files of
  // fixed-size line buffers expect (the display's layout: 254).
  explicit StringArchive(std::string text, size_t maxChars = std::string::npos)
      : storing_(false), text_(std::move(text)), maxChars_(maxChars) {}

  bool IsStoring() const override { return storing_; }
  bool ReadString(std::string& line) override;
  void WriteString(std::string_view text) override;

  // The stored text (or the text being loaded).
  const std::string& Text() const { return text_; }
  // Position of the next line to be read.
  size_t ReadPosition() const { return pos_; }

private:
  bool storing_;
  std::string text_;
  size_t maxChars_ = std::string::npos;
  size_t pos_ = 0;
};

// Text lines of a file with their byte offsets, for the text-based formats of the reader
// (text columns, UFF data sets), and the sparse index of row offsets built from them at
// Open, so that a read finds the line of any sample without scanning from the start.
//
// A line ends at a line feed; carriage returns are dropped (LF and CR LF files read the
// same). Each line's offset and the offset of the line after it are the real byte
// positions in the file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CLineScanner {
public:
  // Reads n bytes at offset into data; the number read, 0 at the end, -1 on an error.
  using ReadFn = std::function<std::int64_t(std::int64_t offset, void* data, std::size_t n)>;

  // maxLength: characters kept of a line; the rest of a longer line is passed over and the
  // line is marked cut. The file is read in pieces that start small and grow to chunk
  // bytes, so that a scanner asked for a few lines reads little.
  CLineScanner(ReadFn read, std::size_t maxLength, std::size_t chunk = 1 << 20);

  // Starts again at a byte offset (the start of a line).
  void Restart(std::int64_t offset);
  // The next line; false at the end of the file or on a read error (Failed tells which).
  bool Next();
  bool Failed() const { return m_bFailed; }

  // The line handed out last: zero-terminated, without its CR and LF.
  const char* Text() const { return m_Line.data(); }
  std::size_t Length() const { return m_nLength; }
  bool IsCut() const { return m_bCut; }
  std::int64_t Offset() const { return m_nLineOffset; }
  // Where the line after it begins.
  std::int64_t NextOffset() const { return m_nNext; }

private:
  bool Fill();

  ReadFn m_Read;
  std::size_t m_nMax;
  std::vector<char> m_Chunk;
  std::size_t m_nChunkMax;  // the largest piece
  std::size_t m_nFill = 0;  // bytes in the chunk
  std::size_t m_nPos = 0;   // next byte of the chunk
  std::int64_t m_nChunkStart = 0;
  bool m_bEof = false;
  bool m_bFailed = false;

  std::vector<char> m_Line;
  std::size_t m_nLength = 0;
  bool m_bCut = false;
  std::int64_t m_nLineOffset = 0;
  std::int64_t m_nNext = 0;
};

// Offsets of every kStep-th row of a sequence of rows, and their count: row r is found by
// going to mark r / kStep and passing over r % kStep rows, whatever the file's size.
struct CTextRowIndex {
  static constexpr std::int64_t kStep = 64;
  std::vector<std::int64_t> marks;
  std::int64_t rows = 0;

  void Add(std::int64_t offset) {
    if (rows % kStep == 0) marks.push_back(offset);
    ++rows;
  }
  std::int64_t MarkOffset(std::int64_t row) const {
    return marks[static_cast<std::size_t>(row / kStep)];
  }
  static std::int64_t RowsToPass(std::int64_t row) { return row % kStep; }
};

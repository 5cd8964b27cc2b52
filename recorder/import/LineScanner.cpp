// Text lines of a file with their real byte offsets (LF or CR LF line ends).
#include "LineScanner.h"

#include <algorithm>
#include <cstring>

// The line buffer holds one byte more than the longest kept line, so that Next can put the ending
// zero behind a full line. A chunk of 0 becomes 1, or Fill would ask for no bytes and take the
// answer for the end of the file.
CLineScanner::CLineScanner(ReadFn read, std::size_t maxLength, std::size_t chunk)
    : m_Read(std::move(read)),
      m_nMax(maxLength),
      m_nChunkMax(chunk > 0 ? chunk : 1),
      m_Line(maxLength + 1, '\0') {}

namespace {
constexpr std::size_t kFirstPiece = 4096;
}

void CLineScanner::Restart(std::int64_t offset) {
  m_nChunkStart = offset;
  m_nFill = m_nPos = 0;
  m_bEof = false;
  m_bFailed = false;
  m_nLength = 0;
  m_bCut = false;
  m_Line[0] = '\0';
  m_nLineOffset = m_nNext = offset;
}

bool CLineScanner::Fill() {
  // The old chunk is passed over by the bytes it really held, not by its size, so that a short
  // read leaves no gap in the offsets.
  m_nChunkStart += static_cast<std::int64_t>(m_nFill);
  m_nPos = m_nFill = 0;
  // With the default chunk the pieces grow 4096, 8192, 16384 and so on up to 1 MiB. Restart keeps
  // the grown buffer.
  const std::size_t piece = m_Chunk.empty() ? std::min(kFirstPiece, m_nChunkMax)
                                            : std::min(m_Chunk.size() * 2, m_nChunkMax);
  if (m_Chunk.size() < piece) m_Chunk.resize(piece);
  const std::int64_t n = m_Read(m_nChunkStart, m_Chunk.data(), m_Chunk.size());
  if (n < 0) {
    m_bFailed = true;
    return false;
  }
  if (n == 0) {
    m_bEof = true;
    return false;
  }
  m_nFill = static_cast<std::size_t>(n);
  return true;
}

bool CLineScanner::Next() {
  m_nLength = 0;
  m_bCut = false;
  m_Line[0] = '\0';
  if (m_bFailed) return false;
  m_nLineOffset = m_nChunkStart + static_cast<std::int64_t>(m_nPos);
  bool any = false;
  for (;;) {
    if (m_nPos >= m_nFill) {
      if (m_bEof || !Fill()) {
        if (m_bFailed || !any) return false;
        break;  // the last line has no line feed
      }
    }
    const char* p = m_Chunk.data() + m_nPos;
    const std::size_t avail = m_nFill - m_nPos;
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', avail));
    const std::size_t take = lf ? static_cast<std::size_t>(lf - p) : avail;
    // The line's bytes without its CRs, as far as the line buffer reaches.
    for (std::size_t i = 0; i < take;) {
      // A CR is dropped wherever it stands, not only before the LF. Each turn copies up to the
      // next CR and steps over it.
      const char* cr = static_cast<const char*>(std::memchr(p + i, '\r', take - i));
      const std::size_t segment = cr ? static_cast<std::size_t>(cr - (p + i)) : take - i;
      const std::size_t copy = std::min(segment, m_nMax - m_nLength);
      if (copy > 0) std::memcpy(m_Line.data() + m_nLength, p + i, copy);
      m_nLength += copy;
      if (copy < segment) m_bCut = true;
      i += segment + (cr ? 1 : 0);
    }
    any = true;
    m_nPos += take;
    if (lf) {
      ++m_nPos;
      break;
    }
  }
  m_Line[m_nLength] = '\0';
  m_nNext = m_nChunkStart + static_cast<std::int64_t>(m_nPos);
  return true;
}

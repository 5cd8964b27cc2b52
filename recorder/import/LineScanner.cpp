// Text lines of a file with their real byte offsets (LF or CR LF line ends).
#include "LineScanner.h"

#include <cstring>

CLineScanner::CLineScanner(ReadFn read, std::size_t maxLength, std::size_t chunk)
    : m_Read(std::move(read)), m_nMax(maxLength), m_Chunk(chunk > 0 ? chunk : 1),
      m_Line(maxLength + 1, '\0') {}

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
  m_nChunkStart += static_cast<std::int64_t>(m_nFill);
  m_nPos = m_nFill = 0;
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
    for (std::size_t i = 0; i < take; ++i) {
      const char c = p[i];
      if (c == '\r') continue;
      if (m_nLength < m_nMax)
        m_Line[m_nLength++] = c;
      else
        m_bCut = true;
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

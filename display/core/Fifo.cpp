/*
 * Moves blocks of floats through a ring buffer with a read and a write index that wrap at the
 * buffer's size. Write first makes room, by advancing the read index or by starting over, and then
 * leaves the copying to Put. Read copies out the same way, in at most two pieces. SetSize must
 * come first: until then nothing can be held and Write reports all its values as dropped.
 */
#include "Fifo.h"

#include <algorithm>
#include <cstring>

void CFifo::SetSize(int n) {
  Reset();
  n = std::max(n, 0);
  if (n != m_nSize) {
    m_pBuffer.reset(n > 0 ? new float[static_cast<std::size_t>(n)] : nullptr);
    m_nSize = n;
  }
}

int CFifo::GetCount() const {
  // With size 8, read index 6 and write index 2 the difference is -4, and adding 8 gives the 4
  // values held.
  int count = m_nWrite - m_nRead;
  if (count < 0) count += m_nSize;
  return count;
}

int CFifo::GetFree() const { return m_nSize > 0 ? m_nSize - 1 - GetCount() : 0; }

void CFifo::Put(const float* values, int count) {
  const int room = m_nSize - m_nWrite;
  // With size 8 and write index 6, five values go to slots 6 and 7 and then 0 to 2; the index
  // becomes 11 - 8 = 3.
  const int first = std::min(count, room);
  std::memcpy(m_pBuffer.get() + m_nWrite, values, static_cast<std::size_t>(first) * sizeof(float));
  if (count > first)
    std::memcpy(m_pBuffer.get(), values + first,
                static_cast<std::size_t>(count - first) * sizeof(float));
  m_nWrite += count;
  if (m_nWrite >= m_nSize) m_nWrite -= m_nSize;
}

int CFifo::Write(const float* values, int n) {
  if (n <= 0 || !values) return 0;
  const int capacity = m_nSize - 1;  // what the FIFO can hold at all
  if (capacity <= 0) return n;
  int dropped = 0;
  // Everything held is lost as well, so it is counted before Reset. With size 5, 3 values held and
  // 6 written, 3 + 2 = 5 are dropped and the last 4 stay.
  if (n > capacity) {
    // Only the newest values fit: the FIFO holds exactly those afterwards.
    dropped = GetCount() + (n - capacity);
    values += n - capacity;
    n = capacity;
    Reset();
  } else if (n > GetFree()) {
    const int make = n - GetFree();
    m_nRead += make;
    if (m_nRead >= m_nSize) m_nRead -= m_nSize;
    dropped = make;
  }
  Put(values, n);
  return dropped;
}

int CFifo::Read(float* destination, int n) {
  n = std::min(n, GetCount());
  if (n <= 0 || !destination) return 0;
  const int room = m_nSize - m_nRead;
  const int first = std::min(n, room);
  std::memcpy(destination, m_pBuffer.get() + m_nRead,
              static_cast<std::size_t>(first) * sizeof(float));
  if (n > first)
    std::memcpy(destination + first, m_pBuffer.get(),
                static_cast<std::size_t>(n - first) * sizeof(float));
  m_nRead += n;
  if (m_nRead >= m_nSize) m_nRead -= m_nSize;
  return n;
}

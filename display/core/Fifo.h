// A first-in-first-out ring of 32-bit floats: it collects one channel's samples until a
// block of fixed length (an FFT frame) is complete. Equal indices mean empty, so a FIFO of
// size n holds at most n - 1 values.
#pragma once

#include <memory>

class CFifo {
public:
  CFifo() = default;
  virtual ~CFifo() = default;
  CFifo(const CFifo&) = delete;
  CFifo& operator=(const CFifo&) = delete;

  // Empties the FIFO and, when n differs from the size, gives it a buffer of n values
  // (a negative n counts as 0: a FIFO that holds nothing).
  void SetSize(int n);
  void Reset() { m_nWrite = m_nRead = 0; }

  int GetSize() const { return m_nSize; }
  int GetCount() const;
  // Values that still fit.
  int GetFree() const;

  // Appends n values. When they do not fit, the oldest values held make room, and of more
  // values than the FIFO can hold only the newest stay: a live display wants the latest
  // samples. Returns how many values (old or new) were dropped for that.
  int Write(const float* values, int n);
  // Takes up to n values out, oldest first; returns how many were copied.
  int Read(float* destination, int n);

private:
  // Copies count values in at the write index (count fits), wrapping once.
  void Put(const float* values, int count);

  std::unique_ptr<float[]> m_pBuffer;
  int m_nWrite = 0;
  int m_nRead = 0;
  int m_nSize = 0;
};

// 12-bit LZW packing of byte buffers in memory.
//
// The recording-media header of the scan-module recorder is packed with it and the file
// import unpacks it, so the bit stream is a file format: codes 0..255 are bytes, new
// strings get 256..4094, 4095 ends the stream (followed by one zero code that pushes the
// last bits out), codes are written most significant bit first, strings are found through
// a hash table of 5,021 slots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CLzwCodec {
public:
  static constexpr int kTableSize = 5021;
  static constexpr int kEndCode = 4095;
  static constexpr int kMaxCode = 4094;

  // Output needed for an input of length bytes in the worst case.
  static std::size_t MaxPackedSize(std::size_t length) { return length + length / 2 + 4; }

  // Packs length (>= 1) bytes into output (capacity bytes). Returns the packed length, or
  // -1 when the input is empty or the output too small (reason in ErrorText()).
  int Compress(const std::uint8_t* input, int length, std::uint8_t* output, int capacity);
  // Unpacks a stream. Returns the number of bytes written, or -1 for a corrupt or cut
  // stream or an output that is too small (reason in ErrorText()). Nothing is shown to
  // the user here; the caller decides.
  int Expand(const std::uint8_t* input, int inputLength, std::uint8_t* output, int capacity);
  // Unpacks a stream into output, which grows as the text needs it, up to limit bytes.
  // Returns the number of bytes, or -1 as Expand (also when limit is reached).
  int Expand(const std::uint8_t* input, int inputLength, std::vector<std::uint8_t>& output,
             std::size_t limit);

  const std::string& ErrorText() const { return error_; }

private:
  int FindSlot(int prefix, int byte) const;
  bool Fail(const char* reason);

  std::vector<int> code_;
  std::vector<int> prefix_;
  std::vector<std::uint8_t> append_;
  std::uint8_t decode_[4000];
  std::string error_;
  bool full_ = false;  // the last Expand failed only for want of room
};

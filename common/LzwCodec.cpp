/*
 * Packs bytes into a stream of 12-bit LZW codes and expands it again. Codes up to 255 stand for
 * single bytes; longer strings are numbered from 256 in the order both sides meet them, so no
 * table is stored. Compress looks strings up by hashing, while Expand indexes the same member
 * arrays by code, so one object serves one call at a time. Failures pass through Fail and give -1.
 */
#include "LzwCodec.h"

#include <algorithm>
#include <cstdint>

namespace {

class BitWriter {
public:
  BitWriter(std::uint8_t* out, int capacity) : out_(out), capacity_(capacity) {}
  bool Put(int code) {
    // Pending bits sit at the top and the code goes right below them. Codes 0x041 and 0x100 become
    // the bytes 04 11 00.
    acc_ |= static_cast<std::uint32_t>(code) << (20 - bits_);
    bits_ += 12;
    while (bits_ >= 8) {
      if (n_ >= capacity_) return false;
      out_[n_++] = static_cast<std::uint8_t>(acc_ >> 24);
      acc_ <<= 8;
      bits_ -= 8;
    }
    return true;
  }
  int Count() const { return n_; }

private:
  std::uint8_t* out_;
  int capacity_;
  int n_ = 0;
  std::uint32_t acc_ = 0;
  int bits_ = 0;
};

class BitReader {
public:
  BitReader(const std::uint8_t* in, int length) : in_(in), length_(length) {}
  // False when the input ends before the code is complete.
  bool Get(int* code) {
    // bits_ also counts the zero padding, real_ only input bits, which is how Get notices the end.
    while (bits_ <= 24) {
      if (pos_ < length_) {
        acc_ |= static_cast<std::uint32_t>(in_[pos_++]) << (24 - bits_);
        real_ += 8;
      }
      bits_ += 8;  // past the end the stream reads as zero bits
    }
    if (real_ < 12) return false;
    *code = static_cast<int>(acc_ >> 20);
    acc_ <<= 12;
    bits_ -= 12;
    real_ -= 12;
    return true;
  }

private:
  const std::uint8_t* in_;
  int length_;
  int pos_ = 0;
  std::uint32_t acc_ = 0;
  int bits_ = 0;
  int real_ = 0;  // bits in the accumulator that came from the input
};

}  // namespace

bool CLzwCodec::Fail(const char* reason) {
  error_ = reason;
  code_.clear();
  prefix_.clear();
  append_.clear();
  return false;
}

// Returns the slot holding the pair, or the free slot where it belongs; code_ tells which. The
// search stops only at one of these, so the table must have more slots than there are strings.
int CLzwCodec::FindSlot(int prefix, int byte) const {
  int i = (byte << 4) ^ prefix;
  // From slot 0 a step of kTableSize would land on slot 0 again, hence 1.
  int step = i == 0 ? 1 : kTableSize - i;
  while (code_[i] != -1 && (prefix_[i] != prefix || append_[i] != byte)) {
    i -= step;
    if (i < 0) i += kTableSize;
  }
  return i;
}

int CLzwCodec::Compress(const std::uint8_t* input, int length, std::uint8_t* output, int capacity) {
  error_.clear();
  if (length < 1 || input == nullptr) return Fail("LZW: nothing to pack"), -1;
  if (output == nullptr || capacity < 0) return Fail("LZW: no output buffer"), -1;
  code_.assign(kTableSize, -1);
  prefix_.assign(kTableSize, 0);
  append_.assign(kTableSize, 0);

  BitWriter out(output, capacity);
  int next = 256;
  int string = input[0];
  // string is the code of the longest match so far. "ABAB" puts out 65, 66 and 256, the last being
  // "AB", defined at the first step.
  for (int k = 1; k < length; ++k) {
    int c = input[k];
    int i = FindSlot(string, c);
    if (code_[i] != -1) {
      string = code_[i];
      continue;
    }
    // Once the codes run out the table stays as it is; Expand stops at the same point.
    if (next <= kMaxCode) {
      code_[i] = next++;
      prefix_[i] = string;
      append_[i] = static_cast<std::uint8_t>(c);
    }
    if (!out.Put(string)) return Fail("LZW: output buffer too small"), -1;
    string = c;
  }
  // The extra zero code pushes out the last four bits of the end code when they are still pending.
  if (!out.Put(string) || !out.Put(kEndCode) || !out.Put(0))
    return Fail("LZW: output buffer too small"), -1;
  code_.clear();
  prefix_.clear();
  append_.clear();
  return out.Count();
}

int CLzwCodec::Expand(const std::uint8_t* input, int inputLength, std::uint8_t* output,
                      int capacity) {
  error_.clear();
  // Set only when the output is too small, which tells the overload below that a larger buffer may
  // help.
  full_ = false;
  if (input == nullptr || inputLength <= 0) return Fail("LZW: empty stream"), -1;
  if (output == nullptr || capacity <= 0)
    return full_ = true, Fail("LZW: output buffer too small"), -1;
  // Decoding needs only the prefix and byte of each code, indexed by the code.
  prefix_.assign(kEndCode, 0);
  append_.assign(kEndCode, 0);

  BitReader in(input, inputLength);
  int old = 0;
  if (!in.Get(&old)) return Fail("LZW: stream ends before its end code"), -1;
  if (old == kEndCode) return Fail("LZW: stream holds no data"), -1;
  if (old > 255) return Fail("LZW: corrupt stream (first code is not a byte)"), -1;
  int n = 0;
  std::uint8_t c = static_cast<std::uint8_t>(old);
  output[n++] = c;
  int next = 256;

  for (;;) {
    int code = 0;
    if (!in.Get(&code)) return Fail("LZW: stream ends before its end code"), -1;
    if (code == kEndCode) break;
    if (code > next || (code == next && next > kMaxCode))
      return Fail("LZW: corrupt stream (code not yet defined)"), -1;

    int len = 0;
    int s = code;
    // Expand defines each string one code later than Compress. "AAA" is packed as 65, 256, and 256
    // arrives while it is still undefined.
    if (code == next) {  // the string being defined right now: old string + its first byte
      decode_[len++] = c;
      s = old;
    }
    // Follows the prefixes from the last byte to the first. A prefix is always a smaller code than
    // its string, so the walk ends at a byte.
    while (s > 255) {
      if (len >= static_cast<int>(sizeof decode_))
        return Fail("Fatal error during code expansion.\n"), -1;
      decode_[len++] = append_[s];
      s = prefix_[s];
    }
    if (len >= static_cast<int>(sizeof decode_))
      return Fail("Fatal error during code expansion.\n"), -1;
    decode_[len++] = static_cast<std::uint8_t>(s);
    c = decode_[len - 1];
    if (len > capacity - n) return full_ = true, Fail("LZW: output buffer too small"), -1;
    while (len > 0) output[n++] = decode_[--len];

    if (next <= kMaxCode) {
      prefix_[next] = old;
      append_[next] = c;
      ++next;
    }
    old = code;
  }
  prefix_.clear();
  append_.clear();
  return n;
}

int CLzwCodec::Expand(const std::uint8_t* input, int inputLength, std::vector<std::uint8_t>& output,
                      std::size_t limit) {
  // Room for a text four times the packed size to begin with; doubled while it is short.
  std::size_t room = std::min<std::size_t>(
      limit, std::max<std::size_t>(4096, static_cast<std::size_t>(std::max(inputLength, 0)) * 4));
  for (;;) {
    output.resize(room);
    const int n = Expand(input, inputLength, output.data(),
                         static_cast<int>(std::min<std::size_t>(room, INT32_MAX)));
    if (n >= 0) {
      output.resize(static_cast<std::size_t>(n));
      return n;
    }
    // Each retry decodes from the start. With 1000 packed bytes and a limit of 10000, the room
    // goes 4096, 8192, 10000.
    if (!full_ || room >= limit || room >= INT32_MAX) {
      output.clear();
      return -1;
    }
    room = std::min(limit, room * 2);
  }
}

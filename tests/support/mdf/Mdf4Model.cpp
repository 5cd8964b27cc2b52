/*
 * Computes test contents from nothing but a channel's definition, its index and the record number,
 * so the writing and the checking side agree without storing any values. StoredBits gives the raw
 * bits; MakeRecords packs them into records with PutBits, and ExpectedValue decodes the same bits
 * into a number. Both sides must use the same channel index, as it is part of the formula.
 */
#include "Mdf4Model.h"

#include <cstring>

namespace mdftest {

namespace {

uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

bool IsFloat(const Mdf4Channel& ch) { return ch.dataType == 4 || ch.dataType == 5; }

}  // namespace

uint64_t StoredBits(const Mdf4Channel& ch, int c, int64_t r) {
  if (ch.dataType == 4 || ch.dataType == 5) {
    if (ch.channelType == 2) {  // a time master counts up in steps of 1 ms
      const double t = double(r) * 0.001;
      uint64_t u;
      std::memcpy(&u, &t, 8);
      return u;
    }
    // Multiples of 0.125 between -125 and 125 plus c, which a 32-bit float holds exactly for small
    // c. Record 10 of channel 1 gives (381 - 1000) * 0.125 + 1 = -76.375.
    const double v = double((r * 37 + c * 11) % 2001 - 1000) * 0.125 + double(c);
    if (ch.bitCount == 32) {
      const float f = float(v);
      uint32_t u;
      std::memcpy(&u, &f, 4);
      return u;
    }
    uint64_t u;
    const double d = v * 1.0e-3 + double(r) * 1.0e6;
    std::memcpy(&u, &d, 8);
    return u;
  }
  const uint64_t x = Mix(uint64_t(r) * 131 + uint64_t(c));
  // A shift by 64 would be undefined, so full-width channels skip the mask.
  return ch.bitCount >= 64 ? x : x & ((uint64_t(1) << ch.bitCount) - 1);
}

std::string MakeRecords(const std::vector<Mdf4Channel>& channels, uint32_t dataBytes,
                        uint32_t invalBytes, int64_t first, int64_t count) {
  const size_t rs = dataBytes + invalBytes;
  std::string out(size_t(count) * rs, '\0');
  for (int64_t r = 0; r < count; ++r) {
    auto* rec = reinterpret_cast<uint8_t*>(out.data()) + size_t(r) * rs;
    for (size_t c = 0; c < channels.size(); ++c) {
      const Mdf4Channel& ch = channels[c];
      if (ch.channelType == 3 || ch.channelType == 6 || ch.bitCount == 0) continue;
      if (ch.dataType > 5) {  // a text: some letters
        for (uint32_t i = 0; i < ch.bitCount / 8; ++i) rec[ch.byteOffset + i] = uint8_t('a' + i);
        continue;
      }
      const bool be = ch.dataType == 1 || ch.dataType == 3 || ch.dataType == 5;
      // The record number counts from the start of the stream, so pieces made in separate calls
      // join without a break. PutBits keeps the neighbouring bits, which lets channels share a
      // byte.
      PutBits(rec, ch.byteOffset, ch.bitOffset, int(ch.bitCount), StoredBits(ch, int(c), first + r),
              be);
    }
  }
  return out;
}

double ExpectedValue(const Mdf4Channel& ch, int c, int64_t r) {
  double raw;
  if (ch.channelType == 3 || ch.channelType == 6) {
    raw = double(r);
  } else if (IsFloat(ch)) {
    const uint64_t u = StoredBits(ch, c, r);
    if (ch.bitCount == 32) {
      const uint32_t w = uint32_t(u);
      float f;
      std::memcpy(&f, &w, 4);
      raw = f;
    } else {
      std::memcpy(&raw, &u, 8);
    }
  } else {
    uint64_t u = StoredBits(ch, c, r);
    const bool isSigned = ch.dataType == 2 || ch.dataType == 3;
    // Sign extension: the 4 bits 1010 have bit 3 set, so all bits from 4 up are set and the value
    // becomes -6. At 64 bits nothing is left to extend.
    if (isSigned && ch.bitCount < 64 && ((u >> (ch.bitCount - 1)) & 1))
      u |= ~uint64_t(0) << ch.bitCount;
    raw = isSigned ? double(int64_t(u)) : double(u);
  }
  const Mdf4Conversion& cc = ch.conversion;
  if (cc.type == 1 && cc.values.size() >= 2 && !(cc.values[0] == 0.0 && cc.values[1] == 1.0))
    return raw * cc.values[1] + cc.values[0];
  return raw;
}

Mdf4Channel IntChannel(const std::string& name, uint8_t dataType, uint32_t byteOffset,
                       uint32_t bitCount, uint8_t bitOffset) {
  Mdf4Channel ch;
  ch.name = name;
  ch.dataType = dataType;
  ch.byteOffset = byteOffset;
  ch.bitCount = bitCount;
  ch.bitOffset = bitOffset;
  return ch;
}

Mdf4Channel FloatChannel(const std::string& name, bool bigEndian, uint32_t byteOffset,
                         uint32_t bitCount) {
  return IntChannel(name, bigEndian ? 5 : 4, byteOffset, bitCount);
}

Mdf4Channel TimeChannel(uint32_t byteOffset) {
  Mdf4Channel ch = FloatChannel("time", false, byteOffset, 64);
  ch.channelType = 2;
  ch.syncType = 1;
  // Type 0 leaves the values unchanged; the block is there to carry the unit.
  ch.conversion = Mdf4Conversion{0, {}, std::string(1, 's'), 0};
  return ch;
}

Mdf4Channel Linear(Mdf4Channel ch, double offset, double factor, const std::string& unit) {
  ch.conversion.type = 1;
  ch.conversion.values = {offset, factor};
  ch.conversion.unit = unit;
  return ch;
}

}  // namespace mdftest

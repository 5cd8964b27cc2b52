// Deterministic contents for MDF 4 test files: the bits every channel stores in every
// record, the records they make, and the value the reader must deliver for each.
#pragma once

#include "Mdf4Writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mdftest {

// The stored bits of channel number c in record r (masked to the channel's width).
uint64_t StoredBits(const Mdf4Channel& ch, int c, int64_t r);
// Records [first, first + count) of a group (dataBytes + invalBytes each, invalidation
// bytes zero).
std::string MakeRecords(const std::vector<Mdf4Channel>& channels, uint32_t dataBytes,
                        uint32_t invalBytes, int64_t first, int64_t count);
// What the reader delivers for channel c in record r: the raw value through the linear
// or 1:1 conversion; other conversions deliver the raw value.
double ExpectedValue(const Mdf4Channel& ch, int c, int64_t r);

// Channel definitions in short.
Mdf4Channel IntChannel(const std::string& name, uint8_t dataType, uint32_t byteOffset,
                       uint32_t bitCount, uint8_t bitOffset = 0);
Mdf4Channel FloatChannel(const std::string& name, bool bigEndian, uint32_t byteOffset,
                         uint32_t bitCount);
Mdf4Channel TimeChannel(uint32_t byteOffset);  // double master, sync type time
Mdf4Channel Linear(Mdf4Channel ch, double offset, double factor, const std::string& unit = "");

}  // namespace mdftest

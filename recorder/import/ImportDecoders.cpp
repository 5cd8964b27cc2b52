// The CAN and GPS decoders of the import: a CAN signal cut out of a recorded CAN message
// (Intel or Motorola byte order, signed or unsigned), and one quantity read out of a
// recorded GPS text record of fixed columns. Neither reads outside the eight bytes of the
// message or the 128 bytes of the record.
#include <cstring>

#include "DataFile.h"
#include "DataFileText.h"

namespace {

// Byte i of the message; bytes outside it count as 0.
std::uint64_t MessageByte(const CCanImportMessage& m, int i) {
  return i >= 0 && i < 8 ? m.d[i] : 0u;
}

}  // namespace

void CDataFile::SelectCanChannel(int channel) {
  m_nCanValue = 0;
  m_dGpsValue = 0.0;
  m_nTeacGpsIndex = 0;
  m_CanParams = CCanSignalParams();
  const CDataFileChannel* c = GetChannel(channel);
  if (c == nullptr || c->nCanId < 0 || c->nCanFormat < 0 || c->nCanFormat > 3) return;
  // A start bit outside the message or no bits select nothing: the shift would be negative.
  if (c->nCanStartBit < 0 || c->nCanStartBit > 63 || c->nCanBitCount <= 0) return;
  CCanSignalParams& p = m_CanParams;
  p.bSelected = true;
  p.nId = static_cast<std::uint32_t>(c->nCanId);
  p.nByte = c->nCanStartBit / 8;
  p.nShift = c->nCanStartBit % 8;
  p.nBits = c->nCanBitCount;
  const int n = p.nBits >= 32 ? 32 : p.nBits;
  p.nMask = n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u;
  p.nMode = c->nCanFormat;
  p.nSignMask = (p.nMode == 1 || p.nMode == 3) ? ~((1u << (n - 1)) - 1u) : 0u;
}

void CDataFile::DecodeCanSignal(int /*channel*/, std::int32_t& value,
                                const CCanImportMessage& message) const {
  const CCanSignalParams& p = m_CanParams;
  if (!p.bSelected || message.nId != p.nId) return;
  const bool motorola = p.nMode >= 2;
  const int b = p.nByte;
  std::uint32_t v;
  if (p.nBits <= 16) {
    std::uint32_t raw = 0;
    for (int k = 0; k < 4; ++k)
      raw |= static_cast<std::uint32_t>(MessageByte(message, motorola ? b - k : b + k)) << (8 * k);
    // An arithmetic shift of the 32-bit number; the mask keeps only the signal's bits.
    v = static_cast<std::uint32_t>(static_cast<std::int32_t>(raw) >> p.nShift) & p.nMask;
  } else {
    std::uint64_t raw = 0;
    const int bytes = motorola ? 5 : 8;
    for (int k = 0; k < bytes; ++k)
      raw |= MessageByte(message, motorola ? b - k : b + k) << (8 * k);
    v = static_cast<std::uint32_t>(raw >> p.nShift) & p.nMask;
  }
  if (v & p.nSignMask) v |= p.nSignMask;
  value = static_cast<std::int32_t>(v);
}

void CDataFile::DecodeGpsField(int channel, double& value, const std::uint8_t* record) const {
  if (record == nullptr || m_nFirstGpsChannel < 0) return;
  const int q = channel - m_nFirstGpsChannel;
  if (q < gpsSatellites || q > gpsDirection) return;
  // A copy with a zero behind it: no number runs past the record.
  char text[kGpsRecordSize + 1];
  std::memcpy(text, record, kGpsRecordSize);
  text[kGpsRecordSize] = '\0';
  auto number = [&](int column) {
    const char* p = text + column;
    while (*p == ' ') ++p;
    return ParseDoubleSkipBlanks(p, nullptr);
  };
  auto whole = [&](int column) {
    const char* p = text + column;
    while (*p == ' ') ++p;
    return static_cast<double>(ParseLongSkipBlanks(p, nullptr, 10));
  };
  constexpr double kPerMinute = 0.016666666666666666;
  switch (q) {
    case gpsSatellites: value = whole(4); break;
    case gpsLatitude:
      value = number(27) + number(30) * kPerMinute;
      if (text[38] == 'S') value = -value;
      break;
    case gpsLongitude:
      value = number(40) + number(44) * kPerMinute;
      if (text[52] == 'W') value = -value;
      break;
    case gpsAltitude: value = whole(54); break;
    case gpsSpeed: value = whole(60); break;
    case gpsDirection: value = whole(67); break;
    default: break;
  }
}

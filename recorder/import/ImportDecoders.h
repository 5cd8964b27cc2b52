// Records of the CAN and GPS decoders of the import (CDataFile::SelectCanChannel,
// DecodeCanSignal, DecodeGpsField in ImportDecoders.cpp), which cut a CAN signal out of a
// recorded CAN message and read one quantity out of a recorded GPS text record.
#pragma once

#include <cstdint>

// A recorded CAN message as the reader passes it to the decoder.
struct CCanImportMessage {
  std::uint32_t nId = 0;
  std::uint8_t d[8] = {};
};

// The decoding parameters of the selected CAN channel.
struct CCanSignalParams {
  bool bSelected = false;
  std::uint32_t nId = 0;
  int nByte = 0;   // start bit / 8
  int nShift = 0;  // start bit mod 8
  int nBits = 0;
  std::uint32_t nMask = 0;  // the lowest bit-count bits
  int nMode = 0;  // 0 Intel unsigned, 1 Intel signed, 2 Motorola unsigned, 3 Motorola signed
  std::uint32_t nSignMask = 0;  // bits n-1 to 31 of the signed modes
};

// A GPS record: text in fixed columns.
constexpr int kGpsRecordSize = 128;
// Quantities of the GPS channels, in the order of the channels after the first one.
enum GpsQuantity {
  gpsSatellites = 0,
  gpsLatitude = 1,
  gpsLongitude = 2,
  gpsAltitude = 3,
  gpsSpeed = 4,
  gpsDirection = 5,
};

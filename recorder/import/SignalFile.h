// What the data-file reader keeps of an open FIBEX signal file (".kfs", type 17): the
// FIBEX database of the file's embedded description, whose signal list gives the channels,
// and for every channel how its signal is cut out of the recorded frames and where its
// decoding stands. Built at Open, freed by Close (DataFileKfs.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "FibexDatabase.h"

// How a channel's signal is found and decoded.
struct CKfsSignal {
  bool bDecodable = false;
  bool bByIdentifier = false;  // a CAN signal: the record's slot field holds the identifier
  int nSlotId = -1;
  int nSecondSlotId = -1;
  int nIdentifier = -1;
  int nBaseCycle = 0;
  int nCycleRepetition = 0;  // 0 and -1: every cycle
  std::int64_t nByte = 0;    // of the lowest bit in the payload
  int nShift = 0;
  std::uint32_t nMask = 0;
  std::uint32_t nSignMask = 0;
  bool bSigned = false;
  bool bHighLow = false;
  bool bWide = false;  // more than 16 bits
  double dFactor = 1.0;
  double dOffset = 0.0;
};

// Where a channel's decoding stands: the next record, the time of the last time record, the
// value held, the samples of the last time record not yet delivered, and the samples
// delivered or passed over since the first record.
struct CKfsChannelState {
  std::int64_t nRecord = -1;  // -1: not started
  std::uint32_t nLastTime = 0;
  double dValue = 0.0;
  std::int64_t nPending = 0;
  std::int64_t nSample = 0;
};

struct CSignalFileState {
  std::unique_ptr<CFibexDatabase> pDatabase;
  std::int64_t nFirstRecord = 0;
  std::vector<CKfsSignal> decoding;  // per channel
  std::vector<CKfsChannelState> channels;

  void Clear() { *this = CSignalFileState(); }
};

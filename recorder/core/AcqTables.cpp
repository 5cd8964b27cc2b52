/*
 * Defines the shared acquisition tables and rewinds them between layouts and blocks.
 */
#include "AcqTables.h"

AcqTables g_Acq;
std::atomic<std::int64_t> g_nSamplesReceived{0};

void AcqTables::ResetDescription() {
  nAcqChannels = 0;
  nWordsPerFrame = 0;
  nBusWords = 0;
  for (AcqChannel& c : Chan) c = AcqChannel{};
}

void AcqTables::ResetBlockPointers() {
  std::uint8_t* base = pBlockBuffer.get();
  // The second bound keeps an oversized channel count inside Chan.
  for (int e = 0; e < nAcqChannels && e < kMaxAcqChannels; ++e)
    Chan[e].BlockPtr = base ? base + Chan[e].BlockOffset : nullptr;
}

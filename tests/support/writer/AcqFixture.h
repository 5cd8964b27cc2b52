// Measurements recorded through the recorder's own classes (CTestCard, the acquisition
// thread, the data-file writer) on the test plug-in, for the acquisition tests and the
// data-file reader's round trips.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KdtFixture.h"
#include "Library.h"
#include "TestCard.h"
#include "TestPlugin.h"

namespace qzacq {

// The test plug-in's controls, reached through the same library the card loads.
class Plugin {
public:
  Plugin();
  bool Loaded() const { return lib_.IsLoaded(); }
  // Back to the defaults (ramp, unpaced, 1,000 frames a call, endless).
  void Reset();
  void Configure(const QzTestPluginConfig& config);
  QzTestPluginConfig Defaults() const;
  void SetWords(int channel, int words);
  void SetPattern(int channel, const std::vector<std::uint32_t>& values);
  QzTestPluginState State() const;

private:
  fw::Library lib_;
};

// Lets the card start the real acquisition thread.
void UseAcquisitionThread(CTestCard& card);

// Prepares and starts the card, waits until the measurement has ended by itself (or
// stops it after timeoutMs), then calls the card's stop. False with the reason when
// something on the way failed; stopResult gets what CCard::Stop returned.
bool Record(CTestCard& card, std::string& why, int timeoutMs = 20000, bool* stopResult = nullptr);

// The writer's file for the reader's round trips (block organisation only): five channels
// (kinds 0 and 3, dividers 1, 3 and 5, a digital bit) and a start trigger whose
// pre-trigger ring has wrapped.
kdt::WrittenFile WriterSource(kdt::Org org, const std::string& folder);

}  // namespace qzacq

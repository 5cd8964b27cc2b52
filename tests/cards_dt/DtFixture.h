// What the DT boards' tests share: the board settings of the profile, and the VTC/VTIC
// device simulator (sim/vtc) running on a pseudo-terminal that COM1 names.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "SimStandIn.h"

namespace dttest {

// Writes keys of the profile section "DTBoard" (the others are removed first).
void WriteDtProfile(std::initializer_list<std::pair<const char*, std::string>> keys);

// VtcSim started with the options; COM1 (QZ_COM1) names its pseudo-terminal for as long
// as it lives.
class VtcSimulator {
public:
  explicit VtcSimulator(const std::vector<std::string>& options);
  ~VtcSimulator();
  bool Ok() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }
  qztest::StandIn& Program() { return program_; }
  std::vector<qztest::SimLogEntry> Entries(const std::string& kind) const {
    return program_.Entries(kind);
  }

private:
  qztest::StandIn program_{"VtcSim"};
  std::string path_;
};

}  // namespace dttest

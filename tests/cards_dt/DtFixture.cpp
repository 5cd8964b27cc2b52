/*
 * Replaces the board settings in the test profile, and runs the device simulator, exporting its
 * pseudo-terminal's path as QZ_COM1 once the simulator has reported ready.
 */
#include "DtFixture.h"

#include <cstdlib>

#include "CardProfile.h"
#include "Profile.h"

namespace dttest {

void WriteDtProfile(std::initializer_list<std::pair<const char*, std::string>> keys) {
  fw::Profile profile(cardprofile::kProgramProfile);
  for (const std::string& key : profile.Keys("DTBoard")) profile.Remove("DTBoard", key);
  for (const auto& [key, value] : keys) profile.WriteString("DTBoard", key, value);
  profile.Save();
}

VtcSimulator::VtcSimulator(const std::vector<std::string>& options) {
  qztest::SimLogEntry ready;
  if (program_.Start(options) && program_.WaitForEntry("ready", {}, 10000, &ready))
    path_ = ready.Get("path");
  // The path stays empty when no ready entry came within 10 s; Ok() is then false.
  if (!path_.empty()) ::setenv("QZ_COM1", path_.c_str(), 1);
}

VtcSimulator::~VtcSimulator() {
  ::unsetenv("QZ_COM1");
  program_.Stop();
}

}  // namespace dttest

#include "McFixture.h"

#include <cstdlib>
#include <fstream>

#include "CardProfile.h"
#include "Profile.h"

namespace mctest {

void WriteMcProfile(std::initializer_list<std::pair<const char*, std::string>> keys) {
  fw::Profile profile(cardprofile::kProgramProfile);
  // Without this, a setting left by an earlier test would add blocks and shift the rows.
  for (const std::string& key : profile.Keys("MCBoard")) profile.Remove("MCBoard", key);
  for (const auto& [key, value] : keys) profile.WriteString("MCBoard", key, value);
  profile.Save();
}

std::unique_ptr<CCardMC> MakeMc(const std::string& dir) {
  std::unique_ptr<CCard> card = boards::MakeCard(CCardMC::kCardType, dir);
  // The cast is unchecked and relies on kCardType giving a CCardMC.
  return std::unique_ptr<CCardMC>(static_cast<CCardMC*>(card.release()));
}

CanBus::CanBus(const std::string& dir, const std::string& text) {
  const std::string path = dir + "/canbus.txt";
  std::ofstream(path, std::ios::binary) << text;
  ::setenv("QZSIM_CANBUS_SCENARIO", path.c_str(), 1);
}

CanBus::~CanBus() { ::unsetenv("QZSIM_CANBUS_SCENARIO"); }

}  // namespace mctest

// What the Multichoice card's tests share: the card's profile section, a card made from it,
// and the simulated CAN bus file the stand-in's CAN log reads.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "BoardsFixture.h"
#include "CardMC.h"

namespace mctest {

// Writes keys of the profile section "MCBoard" (the others are removed first).
void WriteMcProfile(std::initializer_list<std::pair<const char*, std::string>> keys);

// A Multichoice card (type 8) from the profile, storing into dir at 1 ms.
std::unique_ptr<CCardMC> MakeMc(const std::string& dir);

// Writes the simulated CAN bus and names it in QZSIM_CANBUS_SCENARIO for as long as it lives.
class CanBus {
public:
  CanBus(const std::string& dir, const std::string& text);
  ~CanBus();
};

}  // namespace mctest

/*
 * Keeps one creator per card type in a process-wide table and makes cards from it. Register fills
 * a free slot, Create looks one up and calls it, and Replace goes through Delete first, so a
 * measuring card stays in its holder. The mutex covers the table, not the holders handed to Delete
 * and Replace.
 */
#include "CardFactory.h"

#include <array>
#include <mutex>

#include "Card.h"

namespace {

struct Registry {
  std::mutex lock;
  // Indexed by the card type itself, hence the one extra slot.
  std::array<CCardFactory::Creator, CCardFactory::kLastType + 1> creators;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

bool ValidType(int t) { return t >= CCardFactory::kFirstType && t <= CCardFactory::kLastType; }

const char* const kRunningReason = "the card is measuring; stop the measurement first";

}  // namespace

bool CCardFactory::Register(int cardType, Creator creator) {
  if (!ValidType(cardType) || !creator) return false;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.lock);
  auto& slot = r.creators[static_cast<std::size_t>(cardType)];
  if (slot) return false;
  slot = std::move(creator);
  return true;
}

bool CCardFactory::IsRegistered(int cardType) {
  if (!ValidType(cardType)) return false;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.lock);
  return static_cast<bool>(r.creators[static_cast<std::size_t>(cardType)]);
}

std::unique_ptr<CCard> CCardFactory::Create(int cardType) {
  if (!ValidType(cardType)) return nullptr;
  // The creator is copied under the lock and called after it, so a creator that asks the factory
  // again does not block on the mutex.
  Creator creator;
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.lock);
    creator = r.creators[static_cast<std::size_t>(cardType)];
  }
  return creator ? creator() : nullptr;
}

bool CCardFactory::Delete(std::unique_ptr<CCard>& holder, std::string* reason) {
  if (holder && holder->IsRunning()) {
    if (reason) *reason = kRunningReason;
    return false;
  }
  holder.reset();
  return true;
}

bool CCardFactory::Replace(std::unique_ptr<CCard>& holder, int cardType, std::string* reason) {
  // The old card goes before the new one is made: card classes keep device settings in
  // the profile and write them back in their destructors.
  if (!Delete(holder, reason)) return false;
  holder = Create(cardType);
  return true;
}

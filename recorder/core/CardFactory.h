// The card factory: the card class for each card type (1 to 15, named in CardType.h).
//
// The core knows no device folder. Each device folder registers its card classes here,
// through a registration function of its own that the program calls once at start
// (for example RegisterPluginCards() of recorder/cards); a static registration object
// would be dropped by the linker from a static library. The document creates its card
// through the factory and replaces it when the card type changes.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "CardType.h"

class CCard;

class CCardFactory {
public:
  static constexpr int kFirstType = CardType::First;
  static constexpr int kLastType = CardType::Last;

  // Makes a card of one type. It may give nullptr when the device cannot be had (a
  // card that holds no plug-in after its construction).
  using Creator = std::function<std::unique_ptr<CCard>()>;

  // False when the type is outside 1..15, has a class already, or creator is empty.
  static bool Register(int cardType, Creator creator);
  static bool IsRegistered(int cardType);
  // A new card of the type; nullptr for 0, 13 and types nobody registered.
  static std::unique_ptr<CCard> Create(int cardType);
  // Replaces the card in holder by a new one of cardType (holder stays empty when the
  // type has no card). Refused, with the reason, while the present card measures: the
  // acquisition thread works on that object.
  static bool Replace(std::unique_ptr<CCard>& holder, int cardType, std::string* reason = nullptr);
  // Deletes the card in holder; refused while it measures.
  static bool Delete(std::unique_ptr<CCard>& holder, std::string* reason = nullptr);
};

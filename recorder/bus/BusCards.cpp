/*
 * Registers one maker per bus card type; both CAN types build a CCardCAN, so each maker captures
 * its type.
 */
#include "BusCards.h"

#include <memory>

#include "CardCAN.h"
#include "CardFLX.h"
#include "CardFactory.h"

void RegisterBusCards() {
  for (int type : {CardType::CanVector, CardType::CanKvaser})
    CCardFactory::Register(type, [type] { return std::make_unique<CCardCAN>(type); });
  CCardFactory::Register(CardType::FlexRay, [] { return std::make_unique<CCardFLX>(); });
}

/*
 * Fills the card factory with a creator for each card class, so that a card can be made from its
 * type code alone. Codes that already have a creator are left as they are, which makes repeated
 * calls harmless.
 */
#include "PluginCards.h"

#include <memory>

#include "CardDSP.h"
#include "CardDSP32.h"
#include "CardDT.h"
#include "CardDTVTBS.h"
#include "CardDemo.h"
#include "CardFactory.h"
#include "CardMC.h"
#include "CardMGC.h"
#include "CardNOLAR.h"
#include "CardTBX27.h"

namespace {

template <class Card>
void Enter() {
  if (!CCardFactory::IsRegistered(Card::kCardType))
    CCardFactory::Register(Card::kCardType, [] { return std::make_unique<Card>(); });
}

}  // namespace

void RegisterPluginCards() {
  Enter<CCardDSP>();
  Enter<CCardDT>();
  Enter<CCardTBX27>();
  Enter<CCardNOLAR>();
  Enter<CCardDSP32>();
  Enter<CCardDTVTBS>();
  Enter<CCardDemo>();
  if (!CCardFactory::IsRegistered(CCardMGC::kCardType))
    CCardFactory::Register(CCardMGC::kCardType, [] { return std::make_unique<CCardMGC>(); });
  if (!CCardFactory::IsRegistered(CCardMC::kCardType))
    CCardFactory::Register(CCardMC::kCardType, [] { return std::make_unique<CCardMC>(); });
  // A second code for the same class: the creator passes no argument, so the new card is not told
  // which code was asked for.
  if (!CCardFactory::IsRegistered(CCardMC::kCardType2))
    CCardFactory::Register(CCardMC::kCardType2, [] { return std::make_unique<CCardMC>(); });
}

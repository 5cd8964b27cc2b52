#include "PluginCards.h"

#include <memory>

#include "CardDemo.h"
#include "CardFactory.h"

void RegisterPluginCards() {
  if (!CCardFactory::IsRegistered(CCardDemo::kCardType))
    CCardFactory::Register(CCardDemo::kCardType, [] { return std::make_unique<CCardDemo>(); });
}
